#pragma once

#include "controller/ControlledObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/events/MivoEventBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

namespace mivo
{
class HostProcessor;

/** How an offline render runs. */
struct AudioRenderOptions
{
    /** The pause after each progress report that gives other threads time. */
    bool pauseAfterReports = true;
};

/** The "AudioExportThread": plays a script's list of message holders through the whole
    instrument, block by block and as fast as it can, into one buffer per output channel, and
    reports progress and the end to the script's function with an object holding "channels",
    "finished" and "progress".

    The render starts at construction when the list holds events; its length is the time of the
    last event. While it runs it owns the engine: it holds the audio lock and a kill-state ticket
    (so the host's own blocks are silent) and is the controller's audio thread. Destroying the
    renderer asks it to stop and waits for it: it is never killed while it holds the engine.
*/
class AudioRenderer : public juce::Thread,
                      public ControlledObject
{
public:
    static constexpr int threadPriority = 8;
    static constexpr int maxChannels = 16;
    static constexpr int leadInBlocks = 4;
    static constexpr int tailBlocks = 50;
    static constexpr int reportIntervalMs = 90;
    static constexpr int pauseAfterReportMs = 60;
    static constexpr int silenceWaitMs = 400;

    using Options = AudioRenderOptions;

    /** Reads the events and starts the thread (nothing starts without events or block size). */
    AudioRenderer(ScriptEngineOwner* owner, MainController* mc, const juce::var& eventList, const juce::var& callback,
                  Options options = {});

    /** Stops the render (no final report) and waits until the thread has let go of the engine. */
    ~AudioRenderer() override;

    /** What Engine.renderAudio does: the running render in the slot stops before the new one starts. */
    static AudioRenderer* startRender(std::unique_ptr<AudioRenderer>& slot, ScriptEngineOwner* owner, MainController* mc,
                                      const juce::var& eventList, const juce::var& callback, Options options = {});

    void run() override;

    int getNumSamplesToRender() const noexcept { return numSamplesToRender; }
    int getNumActualSamples() const noexcept { return numActualSamples; }
    int getNumChannels() const noexcept { return numChannels; }
    int getBlockSize() const noexcept { return blockSize; }

    /** The samples of a channel (numSamplesToRender long), also after the render; null beyond the channels. */
    juce::VariantBuffer* getRenderedSamples(int channel) const noexcept { return storage[channel].get(); }

    /** Set once the last block was rendered and the channels have their final length. */
    bool hasCompleted() const noexcept { return completed.load(); }

private:
    bool render();
    void renderBlocks(HostProcessor* processor);
    void processBlock(HostProcessor* processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void setNonRealtime(HostProcessor* processor, bool shouldBeNonRealtime);
    void report(bool finished, double progress);
    void cleanUp();

    const Options options;
    juce::Array<juce::var> channels;
    juce::ReferenceCountedArray<juce::VariantBuffer> storage;
    std::array<float*, maxChannels> channelPointers {};
    MivoEventBuffer events;
    WeakCallbackHolder callback;

    int numSamplesToRender = 0;
    int numActualSamples = 0;
    int numChannels = 0;
    int blockSize = 0;
    std::atomic<bool> completed { false };

    JUCE_DECLARE_NON_COPYABLE(AudioRenderer)
};
} // namespace mivo
