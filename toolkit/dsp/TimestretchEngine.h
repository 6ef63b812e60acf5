#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace mivo
{
/** The interface of a time-stretch engine: input samples in, exactly the requested output samples out,
    with a pitch shift of its own. The ratio of a call is its output count over its input count. */
class timestretch_engine_base
{
public:
    virtual ~timestretch_engine_base() = default;

    virtual juce::Identifier getEngineId() const = 0;

    /** Consumes numInput samples per channel and writes exactly numOutput samples per channel. */
    virtual void process (const float* const* input, int numInput, float* const* output, int numOutput) = 0;

    virtual void reset() = 0;

    /** Prepares for the layout; a reset follows. */
    virtual void configure (int numChannels, double sampleRate) = 0;

    virtual void setTransposeSemitones (double semitones, double tonalityLimit) = 0;
    virtual void setTransposeFactor (double factor, double tonalityLimit) = 0;

    /** While off, process consumes and analyses input but leaves the outputs alone. */
    virtual void setEnableOutput (bool shouldOutput) = 0;

    /** Input samples to feed, at the given stretch ratio (input per output), before the output lines up
        with the start of the input. */
    virtual double getLatency (double ratio) const = 0;
};

/** The engine the system provides: Rubber Band's real-time stretcher. It is registered under its own id
    and answers the id older settings name, so saved options still find it. */
class rubberband_stretcher : public timestretch_engine_base
{
public:
    static const juce::Identifier engineId;
    static const juce::Identifier legacyEngineId;

    /** Largest input handed to the library at once; longer calls are split. */
    static constexpr int maxChunkSize = 2048;

    /** The transpositions the engine follows, as factors; others are held at these limits (the most a
        streamed voice plays up, four octaves down). */
    static constexpr double minTransposeFactor = 1.0 / 16.0;
    static constexpr double maxTransposeFactor = 8.0;

    /** The library's own stretch (output per input, the transposition included) is kept within these: below
        the lower one it changes its window size, which makes it allocate at every crossing; the upper one is
        the largest its buffers are made for. A transposition that would leave them is held at the edge. */
    static constexpr double minLibraryRatio = 0.2;
    static constexpr double maxLibraryRatio = 32.0;

    rubberband_stretcher();
    ~rubberband_stretcher() override;

    juce::Identifier getEngineId() const override { return engineId; }
    void process (const float* const* input, int numInput, float* const* output, int numOutput) override;
    void reset() override;
    void configure (int numChannels, double sampleRate) override;
    void setTransposeSemitones (double semitones, double tonalityLimit) override;
    void setTransposeFactor (double factor, double tonalityLimit) override;
    void setEnableOutput (bool shouldOutput) override { outputEnabled = shouldOutput; }
    double getLatency (double ratio) const override;

    static bool matchesId (const juce::Identifier& id) { return id == engineId || id == legacyEngineId; }

private:
    void setTimeRatio (double outputPerInput);
    void retrieve (float* const* output, int offset, int numOutput);
    void feed (const float* const* input, int numInput, float* const* output, int offset, int numOutput);
    void processShifted (const float* const* input, int numInput, float* const* output, int numOutput);

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    int numChannels = 2;
    double sampleRate = 44100.0;
    double currentTimeRatio = 1.0;
    double currentPitchScale = 1.0;
    bool outputEnabled = true;

    // The library's resampler builds its state again (allocating) at every change of its pitch scale and
    // after each reset, so the library only stretches (its pitch scale stays 1) and the transposition is
    // resampled here: the stretch runs longer by the factor and this shortens it back. A note that was never
    // transposed since its reset takes the library's output as it is.
    bool shifting = false;
    juce::LagrangeInterpolator shifters[2];
    std::vector<float> shiftMemory;
    int shiftFill = 0;

    // Scratch for output that is thrown away (pre-roll) and for the channels the caller did not give.
    std::vector<float> discardMemory;
    std::vector<float*> channelPointers;
};
} // namespace mivo
