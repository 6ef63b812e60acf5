#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/data/ExternalData.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace scriptnode::core
{
/** Records its input (one or two channels) into a buffer of "RecordingLength" milliseconds and
    hands the finished recording to its audio-file slot as "{INTERNAL}".

    The buffer is sized and handed over only on the message thread, by a timer on the data
    object's UI updater; the audio thread writes under a try-read of the recorder's lock and never
    past the buffer it finds. A finished recording stays finished until it was handed over, so a
    new start cannot overwrite a buffer that is being copied.
*/
class recorder : public data::base
{
public:
    static constexpr int NumAudioFiles = 1;

    enum State
    {
        Idle = 0,
        Recording = 1,
        Finished = 2
    };

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("recorder");
        return id;
    }

    static juce::String getDescription() { return "Record the signal input into a audio file slot"; }

    /** The reference a handed-over recording gets. */
    static juce::String getInternalReference() { return "{INTERNAL}"; }

    recorder() = default;
    ~recorder() override;

    void setExternalData(const snex::ExternalData& d, int) override;
    void prepare(PrepareSpecs ps);
    void reset() { position = 0; }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() == 1 || d.getNumChannels() == 2)
            record(d.getRawDataPointers(), d.getNumChannels(), d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        float* channels[2] = { frame.begin(), C > 1 ? frame.begin() + 1 : nullptr };
        record(channels, C, 1);
    }

    /** The "State" callback: above 0.5 starts (from the first sample), else stops and rewinds. */
    static void setState(void* obj, double v);
    /** The "RecordingLength" callback, in milliseconds; the buffer follows on the next tick. */
    static void setRecordingLength(void* obj, double v);

    void createParameters(ParameterDataList& list);

    /** Message thread: resizes the buffer and hands over a finished recording (the timer's work). */
    void updateOnMessageThread();

    int getState() const noexcept { return state.load(); }
    int getPosition() const noexcept { return position.load(); }
    int getBufferLength() const noexcept { return recordBuffer.getNumSamples(); }
    bool hasUpdater() const noexcept { return updater != nullptr; }

private:
    struct InternalUpdater : public mivo::PooledUIUpdater::SimpleTimer
    {
        // Started once whole: networks are built on any thread, and a tick may call it at once.
        InternalUpdater(recorder& r, mivo::PooledUIUpdater* u) : SimpleTimer(u, false), parent(r) { start(); }
        void timerCallback() override { parent.updateOnMessageThread(); }

        recorder& parent;
    };

    void record(float* const* channels, int numInputChannels, int numSamples);
    void resizeBuffer();
    void flushRecording();

    std::unique_ptr<InternalUpdater> updater;
    std::atomic<bool> resizePending { false }, flushPending { false };
    std::atomic<int> position { 0 };
    std::atomic<double> recordingLength { 0.0 };
    std::atomic<int> state { Idle };
    double sampleRate = 0.0;
    int numChannels = 0;
    mivo::ReadWriteSpinLock lock;
    juce::AudioSampleBuffer recordBuffer;
    snex::ExternalData audioFile;
};
} // namespace scriptnode::core
