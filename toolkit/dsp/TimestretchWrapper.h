#pragma once

#include "toolkit/dsp/TimestretchEngine.h"
#include "toolkit/dsp/TimestretchEnginePool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

namespace mivo
{
/** The time-stretch engine of one player (a streaming voice, the stretch player node): picks an engine by id, guards it with a lock (the
    audio thread only tries it), resamples the engine's output when asked and pre-rolls the engine at
    note start so that its output is valid at once. */
class timestretch_wrapper
{
public:
    using Factory = std::function<std::unique_ptr<timestretch_engine_base> (const juce::Identifier&)>;

    /** The engine of an empty preferred id. */
    static const juce::Identifier& getDefaultEngineId() { return rubberband_stretcher::engineId; }

    /** Input handed to the engine at once during the pre-roll. */
    static constexpr int preRollChunk = 512;

    /** Output is switched on again once this much pre-roll input has been fed. */
    static constexpr int preRollOutputStart = 1536;

    /** The smallest stretch ratio the sampler uses; sizes the pre-roll scratch. */
    static constexpr double minimumRatio = 0.0625;

    explicit timestretch_wrapper (bool enabled = false);
    ~timestretch_wrapper();

    /** The engines the system provides: the engine of the id, null for an unknown id. */
    static std::unique_ptr<timestretch_engine_base> createBuiltInEngine (const juce::Identifier& id);

    /** Another source of engines, asked after the built-in ones. */
    void registerEngine (const Factory& f);
    void setEngine (bool enabled, const juce::Identifier& preferredId);
    bool isEnabled() const noexcept { return hasEngine.load(); }
    timestretch_engine_base* getEngine() const noexcept { return engine.get(); }

    /** Off the audio thread, holding no engine: from now on the engines come from the pool, one per note.
        setEngine then only says whether to stretch; borrowEngine takes an engine and returnEngine gives it back. */
    void setEnginePool (std::shared_ptr<timestretch_engine_pool> newPool);

    /** Audio thread, at note start: with a pool and stretching on, takes an engine unless one is held. True
        when an engine is held (false while another thread holds the lock). Never waits or allocates. */
    bool borrowEngine() noexcept;

    /** Audio thread, when the note ends: a borrowed engine goes back to its pool. Never waits or allocates. */
    void returnEngine() noexcept;

    void prepare (int numChannels, double sampleRate);

    /** Requires an engine. */
    void reset();

    /** The audio thread's reset at note start: false (nothing done) while the engine is being replaced. */
    bool tryReset();

    /** 1 for none; otherwise memory (two channels, size / 2 floats each) holds the engine's output. */
    void setResampleRatio (double ratio, float* memory, int numFloats);

    /** Audio thread: skips the block (outputs untouched) while the engine is being replaced. */
    void process (const float* const* input, int numInput, float* const* output, int numOutput);

    /** Feeds the engine its latency worth of input (no more than numAvailable) with the output off; returns
        the input consumed. It only tries the lock, and its scratch is made by prepare: it never waits or allocates. */
    double skipLatency (const float* const* input, double ratio, int numAvailable = std::numeric_limits<int>::max());

    /** These only try the lock, as process does: while the engine is replaced or configured the transposition
        waits for the next block and the latency reads 0. */
    void setTransposeSemitones (double semitones, double tonality);
    void setTransposeFactor (double factor, double tonality);
    double getLatency (double ratio) const;

    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    void setEngineObject (std::unique_ptr<timestretch_engine_base> newEngine);

    juce::Array<Factory> factories;
    double resampleRatio = 0.0;

    // Plain pointers and one block rather than two audio buffers: a sampler holds a wrapper per
    // voice, and each buffer carries room for 32 channel pointers.
    float* resampleChannels[2] { nullptr, nullptr }; // the caller's memory
    int resampleLength = 0;
    int numChannels = 0;
    double sampleRate = 0.0;
    mutable juce::CriticalSection lock;
    std::unique_ptr<timestretch_engine_base> engine;
    std::atomic<bool> hasEngine { false };
    juce::HeapBlock<float> preRollScratch; // two channels of preRollLength samples, one after the other
    int preRollLength = 0;

    std::shared_ptr<timestretch_engine_pool> pool;
    std::atomic<bool> wantsEngine { false };

    JUCE_DECLARE_NON_COPYABLE (timestretch_wrapper)
};
} // namespace mivo
