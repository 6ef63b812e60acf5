#pragma once

#include "controller/ControlledObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/mixins/EngineMixins.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace mivo
{
/** What Engine.playBuffer plays through: one or two script buffers go to the controller's
    buffer preview, and a job reports (playing, position) to the script's function at the
    interface rate while they play, ending with (false, 1.0). Each call replaces the job before
    it; a replaced job goes without a final report.
*/
class ScriptPreviewHandler : public ControlledObject,
                             public BufferPreviewListener,
                             private juce::AsyncUpdater
{
public:
    /** The buffers, the callback and the timer of one preview. */
    class Job : public ControlledObject,
                public PooledUIUpdater::SimpleTimer
    {
    public:
        Job(ScriptEngineOwner* owner, MainController* mc, const juce::var& bufferData, const juce::var& callback);
        ~Job() override;

        /** At least one channel with samples. */
        bool canPlay() const noexcept { return left != nullptr && length > 0; }

        /** Both channels over the shortest buffer (a mono buffer plays on both). */
        juce::AudioSampleBuffer getBuffer() const;

        /** Stores the values and hands them to the script; a report that it stopped ends the timer. */
        void report(bool playing, double position);

        void timerCallback() override;

        int getLength() const noexcept { return length; }

    private:
        float* left = nullptr;
        float* right = nullptr;
        int length = -1;
        juce::var arguments[2];
        juce::var bufferData;
        WeakCallbackHolder callback;
    };

    ScriptPreviewHandler(ScriptEngineOwner* owner, MainController* mc);
    ~ScriptPreviewHandler() override;

    /** Stops the playing preview and plays the buffer (or [left, right]) at the file's sample
        rate (the engine's rate when it is not above 0). Nothing plays, and nothing is reported,
        for anything else than buffers with samples. */
    void playBuffer(const juce::var& bufferData, const juce::var& callback, double fileSampleRate);

    /** The controller's preview ended: the current job makes its final report. */
    void previewStateChanged(bool isPlaying, const juce::AudioSampleBuffer&) override;

    bool hasCurrentJob() const;

private:
    void handleAsyncUpdate() override;

    ScriptEngineOwner* const owner;
    // Only the end of a preview that was seen playing ends the job (not the state a new listener is told).
    std::atomic<bool> previewPlaying { false };
    juce::CriticalSection jobLock;
    std::unique_ptr<Job> currentJob;

    JUCE_DECLARE_NON_COPYABLE(ScriptPreviewHandler)
};
} // namespace mivo
