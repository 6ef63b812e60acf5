/*
 * Plays one buffer on top of the output, reading it at a fractional position that moves on with
 * each block. Starting swaps a finished copy in under the audio lock, processPreview then mixes
 * and advances it, and stopping only begins a fade that processPreview completes. A position of
 * -1.0 means that no preview runs. The end is flagged on the audio thread, and handleAsyncUpdate
 * later frees the buffer and tells the listeners.
 */
#include "controller/services/BufferPreview.h"

#include "controller/EngineLocks.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <memory>

namespace mivo
{
using KSH = MainController::KillStateHandler;

BufferPreviewHandler::BufferPreviewHandler(MainController& controller) : mc(controller)
{
    endNotifier.addPooledListener(this);
}

BufferPreviewHandler::~BufferPreviewHandler()
{
    // A pending update would otherwise call into the destroyed handler; clearing the references
    // makes a start still waiting for the loading thread find null.
    cancelPendingUpdate();
    masterReference.clear();
}

void BufferPreviewHandler::startBufferPreview(const juce::AudioBuffer<float>& buffer, double sampleRate, Callback callback)
{
    auto& ksh = mc.getKillStateHandler();

    // On the loading thread even a long buffer is started directly, as queueing it there again
    // would gain nothing.
    if (buffer.getNumSamples() > maxSamplesInPlace && ksh.getCurrentThreadType() != KSH::SampleLoadingThread)
    {
        // Copying a long buffer under the audio lock would stall the audio thread: do it with
        // the voices killed, on the loading thread.
        auto copy = std::make_shared<juce::AudioBuffer<float>>(buffer);
        juce::WeakReference<BufferPreviewHandler> safeThis(this);

        ksh.killVoicesAndCall(
            mc.getMainSynthChain(),
            [safeThis, copy, sampleRate, callback](Processor*) {
                if (auto* h = safeThis.get())
                    h->startInPlace(*copy, sampleRate, callback);

                return SafeFunctionCall::OK;
            },
            KSH::SampleLoadingThread);
        return;
    }

    startInPlace(buffer, sampleRate, std::move(callback));
}

void BufferPreviewHandler::startInPlace(const juce::AudioBuffer<float>& buffer, double sampleRate, Callback callback)
{
    // Copied before the audio lock is taken, so the samples are only moved while it is held.
    juce::AudioBuffer<float> copy(buffer);

    // The controller makes its pooled clock after this handler.
    if (endNotifier.getUpdater() == nullptr)
        endNotifier.setUpdater(mc.getPooledUIUpdater());

    {
        ScopedEngineLock sl(mc, LockHelpers::AudioLock);
        previewBuffer = std::move(copy);
        previewCallback = std::move(callback);

        const auto processingRate = mc.getProcessingSampleRate();

        // The guard keeps a zero rate out of the division. A 44100 Hz buffer at 88200 Hz gives
        // 0.5, so the position moves one source sample every two output samples.
        if (processingRate > 0.0 && sampleRate > 0.0)
            previewSpeed = sampleRate / processingRate;

        // A start during a fade cancels it, so the new buffer begins at full gain.
        fadeOut.store(false);
        previewFadeGain = 1.0f;
        stoppedByAudio.store(false);
        previewPosition.store(0.0);
    }

    notifyListeners();
}

void BufferPreviewHandler::stopBufferPreview()
{
    if (previewPosition.load() == -1.0)
        return;

    bool fadeStarted = false;

    {
        ScopedEngineLock sl(mc, LockHelpers::AudioLock);
        previewCallback = {};

        // Tested again under the lock, because the audio thread may have ended the preview since
        // the first test.
        if (previewPosition.load() != -1.0 && ! fadeOut.load())
        {
            previewFadeGain = 1.0f;
            fadeOut.store(true);
            // The listeners are not told here: they hear of this stop once processPreview has
            // finished the fade.
            fadeStarted = true;
        }
    }

    // A second stop during the fade tells the listeners at once; the fade itself ends later.
    if (! fadeStarted)
    {
        const juce::ScopedLock sl(listenerLock);

        for (auto& l : previewListeners)
            if (auto* listener = l.get())
                listener->previewStateChanged(false, previewBuffer);
    }
}

void BufferPreviewHandler::addPreviewListener(BufferPreviewListener* l)
{
    jassert(l != nullptr);

    {
        const juce::ScopedLock sl(listenerLock);
        previewListeners.addIfNotAlreadyThere(l);
    }

    l->previewStateChanged(isPreviewRunning(), previewBuffer);
}

void BufferPreviewHandler::removePreviewListener(BufferPreviewListener* l)
{
    const juce::ScopedLock sl(listenerLock);
    previewListeners.removeAllInstancesOf(l);
}

void BufferPreviewHandler::notifyListeners()
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // The state is read when the update is delivered, so several quick changes can reach the
        // listeners as one call with the latest state.
        triggerAsyncUpdate();
        return;
    }

    const bool running = isPreviewRunning();
    const juce::ScopedLock sl(listenerLock);

    for (auto& l : previewListeners)
        if (auto* listener = l.get())
            listener->previewStateChanged(running, previewBuffer);
}

void BufferPreviewHandler::handleAsyncUpdate()
{
    if (stoppedByAudio.exchange(false))
    {
        // The audio thread only marks the end; the memory is released here.
        ScopedEngineLock sl(mc, LockHelpers::AudioLock);

        // A preview started since the end was flagged has a position of 0 or more and keeps its
        // buffer.
        if (previewPosition.load() == -1.0)
        {
            previewBuffer.setSize(0, 0);
            previewCallback = {};
        }
    }

    notifyListeners();
}

void BufferPreviewHandler::processPreview(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    auto pos = previewPosition.load();

    if (pos == -1.0)
        return;

    const int length = previewBuffer.getNumSamples();
    const int numChannels = juce::jmin(previewBuffer.getNumChannels(), output.getNumChannels());
    // An empty buffer ends at once, before any sample is read.
    bool finished = length == 0;

    // The fade ramps only the preview: the instrument's own output keeps its level.
    const bool fading = fadeOut.load();
    const float startGain = fading ? previewFadeGain : 1.0f;
    // Each block multiplies the gain by 0.75, so a fade from 1.0 falls below 0.001 in the 25th
    // block, whatever the block size.
    const float endGain = fading ? juce::jmax(previewFadeGain * fadeFactorPerBlock, 0.0f) : 1.0f;
    const float gainDelta = numSamples > 0 ? (endGain - startGain) / float(numSamples) : 0.0f;

    for (int i = 0; i < numSamples && ! finished; ++i)
    {
        const int idx = int(pos);
        // The last sample has no successor and is blended with itself. At position 2.25 the output
        // is 0.75 of sample 2 plus 0.25 of sample 3.
        const int next = juce::jmin(idx + 1, length - 1);
        const float frac = float(pos - idx);
        const float gain = startGain + gainDelta * float(i);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* src = previewBuffer.getReadPointer(c);
            output.addSample(c, startSample + i, gain * ((1.0f - frac) * src[idx] + frac * src[next]));
        }

        pos += previewSpeed;
        finished = pos >= double(length);
    }

    if (fading)
    {
        previewFadeGain = endGain;
        finished = finished || endGain <= fadeEndGain;
    }

    if (finished)
    {
        previewPosition.store(-1.0);
        fadeOut.store(false);
        // Set before the post, so the update it causes finds the flag and releases the buffer.
        stoppedByAudio.store(true);

        // A posted message would lock and allocate on the audio thread.
        endNotifier.postUpdate();
    }
    else
    {
        previewPosition.store(pos);
    }
}
} // namespace mivo
