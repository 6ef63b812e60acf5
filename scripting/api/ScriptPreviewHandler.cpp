/*
 * Plays script buffers through the controller's preview and reports progress to a script function.
 * Playing stops the running preview, builds a job, makes it current under the lock and only then
 * starts the new preview. The job's timer polls the position for progress, while the end arrives
 * through the preview listener and is passed on as an async update.
 */
#include "scripting/api/ScriptPreviewHandler.h"

#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/buffers/VariantBuffer.h"

namespace mivo
{
using Job = ScriptPreviewHandler::Job;

Job::Job(ScriptEngineOwner* o, MainController* mc, const juce::var& data, const juce::var& f)
    : ControlledObject(mc), SimpleTimer(mc->getPooledUIUpdater(), false), bufferData(data), callback(o, nullptr, f, 2)
{
    callback.keepCallableAlive();

    // Two channels at most; buffers of unequal length play as long as the shortest.
    auto take = [this](const juce::var& v, float*& target) {
        // The channel pointers refer to the script's own samples; the bufferData member keeps
        // those buffers referenced as long as the job lives.
        auto* b = VariantBufferHelpers::getBuffer(v);

        if (b == nullptr || b->getSize() <= 0)
            return;

        target = b->getWritePointer();
        // A length of -1 means no buffer was taken yet. Buffers of 48000 and 44100 samples give
        // 44100.
        length = length < 0 ? b->getSize() : juce::jmin(length, b->getSize());
    };

    if (auto* list = data.getArray())
    {
        if (list->size() > 0)
            take(list->getReference(0), left);

        if (list->size() > 1)
            take(list->getReference(1), right);
    }
    else
        take(data, left);

    // If only the second entry had samples it moves to the left, so canPlay needs to test the left
    // channel alone.
    if (left == nullptr)
        std::swap(left, right);

    if (right == nullptr)
        right = left;
}

Job::~Job()
{
    stop();
    callback.clear();
}

// The result refers to the script's samples without copying them, so it must not outlive them.
juce::AudioSampleBuffer Job::getBuffer() const
{
    float* channels[2] = { left, right };
    return juce::AudioSampleBuffer(channels, 2, juce::jmax(0, length));
}

void Job::report(bool playing, double position)
{
    arguments[0] = playing;
    arguments[1] = position;

    if (callback.isArmed())
        callback.call(arguments, 2);

    if (! playing)
        stop();
}

void Job::timerCallback()
{
    const int position = getMainController()->getPreviewPosition();

    // The preview ended between two ticks: the final report comes from the handler.
    if (position < 0 || length <= 0)
        return;

    // The casts avoid an integer division: 12000 of 48000 gives 0.25 instead of 0.
    report(true, (double) position / (double) length);
}

// ScriptPreviewHandler --------------------------------------------------------------------------

ScriptPreviewHandler::ScriptPreviewHandler(ScriptEngineOwner* o, MainController* mc) : ControlledObject(mc), owner(o)
{
    mc->addPreviewListener(this);
}

ScriptPreviewHandler::~ScriptPreviewHandler()
{
    cancelPendingUpdate();

    auto* mc = getMainController();
    mc->stopBufferPreview();
    mc->removePreviewListener(this);

    std::unique_ptr<Job> old;

    {
        const juce::ScopedLock sl(jobLock);
        old = std::move(currentJob);
    }
}

void ScriptPreviewHandler::playBuffer(const juce::var& bufferData, const juce::var& f, double fileSampleRate)
{
    auto* mc = getMainController();

    // Written as a negation so that NaN also falls back to the engine's rate, along with 0 and
    // negative rates.
    if (! (fileSampleRate > 0.0))
        if (auto* chain = mc->getMainSynthChain())
            fileSampleRate = chain->getSampleRate();

    // Stops before the new data is examined, so a call with nothing playable still ends the
    // running preview.
    mc->stopBufferPreview();

    auto job = std::make_unique<Job>(owner, mc, bufferData, f);

    if (! job->canPlay())
        return;

    const auto buffer = job->getBuffer();
    job->start();

    // Current before the preview starts, so an early end still finds the job to report.
    std::unique_ptr<Job> old;

    {
        const juce::ScopedLock sl(jobLock);
        old = std::move(currentJob);
        currentJob = std::move(job);
    }

    // The old job is destroyed after the lock is released.
    old.reset();
    previewPlaying.store(true);
    mc->startBufferPreview(buffer, fileSampleRate);
}

void ScriptPreviewHandler::previewStateChanged(bool isPlaying, const juce::AudioSampleBuffer&)
{
    // The exchange lets one end through per start; repeated stop messages schedule nothing.
    if (isPlaying)
        previewPlaying.store(true);
    else if (previewPlaying.exchange(false))
        triggerAsyncUpdate();
}

// Stays true after the final report, since the job is kept until another replaces it or the
// handler goes.
bool ScriptPreviewHandler::hasCurrentJob() const
{
    const juce::ScopedLock sl(jobLock);
    return currentJob != nullptr;
}

void ScriptPreviewHandler::handleAsyncUpdate()
{
    const juce::ScopedLock sl(jobLock);

    if (currentJob != nullptr)
        currentJob->report(false, 1.0);
}
} // namespace mivo
