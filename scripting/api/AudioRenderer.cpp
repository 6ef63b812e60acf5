/*
 * Renders a list of script events offline on a thread of its own and hands the resulting channel
 * buffers to a script callback. The constructor copies the events, sizes the buffers and starts
 * the thread; run then goes through render, which takes over the engine, and renderBlocks, which
 * does the audio work. The samples live in storage, while the objects in channels are views on
 * them that the script receives. The final report comes only after a complete render, once lock,
 * offline mode and ticket have been released, and cleanUp follows on every path.
 */
#include "scripting/api/AudioRenderer.h"

#include "controller/KillStateHandler.h"
#include "controller/samples/SampleManager.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/api/HostProcessor.h"
#include "scripting/api/MessageHolder.h"
#include "toolkit/ThreadPriority.h"

namespace mivo
{
AudioRenderer::AudioRenderer(ScriptEngineOwner* owner, MainController* mc, const juce::var& eventList, const juce::var& f,
                             Options o)
    : juce::Thread("AudioExportThread"), ControlledObject(mc), options(o), callback(owner, nullptr, f, 1)
{
    callback.highPriority = true;
    callback.keepCallableAlive();

    // Entries that are not message holders are skipped; the events are copies, so later changes to
    // the holders do not reach the render.
    if (auto* list = eventList.getArray())
        for (const auto& v : *list)
            if (auto* holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*>(v.getObject()))
                events.addEvent(holder->getMessageCopy());

    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    // Returning here leaves the thread unstarted and the sizes at their initial zero or the values
    // set so far; no report is sent.
    if (events.isEmpty() || chain == nullptr || chain->getLargestBlockSize() <= 0)
        return;

    blockSize = chain->getLargestBlockSize();

    // The last event marks the end; the render covers whole blocks.
    numActualSamples = events[events.getNumEvents() - 1].getTimestamp();
    // Rounds up to whole blocks: 1000 samples with blocks of 512 give 2 blocks, so 1024 samples.
    // Each pass in renderBlocks therefore handles exactly blockSize samples.
    numSamplesToRender = (numActualSamples + blockSize - 1) / blockSize * blockSize;

    // The pointer table holds 16 channels: a wider chain renders its first 16.
    numChannels = juce::jlimit(1, maxChannels, chain->getNumOutputChannels());

    // Makes room for the lead-in: with blocks of 512 the events move 2048 samples later, and
    // renderBlocks takes 512 back after each of its 4 lead-in blocks.
    for (auto& e : events)
        e.addToTimestamp(leadInBlocks * blockSize);

    events.alignTimestampsToRaster(numSamplesToRender);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = storage.add(new juce::VariantBuffer(numSamplesToRender));
        auto* channel = new juce::VariantBuffer(0);
        // The view shares the samples of the storage buffer, so it can be shortened after the
        // render without touching the full-length data.
        channel->referToBuffer(samples, 0, numSamplesToRender);
        channels.add(juce::var(channel));
    }

    // Has to stay last: the new thread reads the events, sizes and buffers set above.
    startThread(threadPriorityFor(threadPriority));
}

AudioRenderer::~AudioRenderer()
{
    // Never a forced stop: a killed thread would keep the audio lock and the ticket for good.
    signalThreadShouldExit();
    // Wakes the thread if it is in the wait of render, so stopping does not have to sit out
    // silenceWaitMs.
    notify();
    waitForThreadToExit(-1);

    channels.clear();
    storage.clear();
    events.clear();
    callback.clear();
}

AudioRenderer* AudioRenderer::startRender(std::unique_ptr<AudioRenderer>& slot, ScriptEngineOwner* owner, MainController* mc,
                                          const juce::var& eventList, const juce::var& f, Options o)
{
    // The old renderer must be gone first. Its destructor blocks until its thread has ended,
    // whereas assigning directly would construct and start the new render while the old one still
    // runs.
    slot.reset();
    slot = std::make_unique<AudioRenderer>(owner, mc, eventList, f, o);
    return slot.get();
}

void AudioRenderer::run()
{
    if (render())
        report(true, 1.0);

    cleanUp();
}

bool AudioRenderer::render()
{
    auto* mc = getMainController();
    auto& ksh = mc->getKillStateHandler();

    // The plug-in renders through its own processor, as the host would.
    const auto host = HostProcessor::find(mc);
    auto* processor = host.get();

    // While the ticket is out the host's blocks are silent and only this thread renders.
    SuspendHelpers::ScopedTicket ticket(mc);

    report(false, 0.0);

    // States are compared by their order, so any state from VoicesSuspended on ends the wait.
    while (ksh.isActive() && ksh.getState() < MainController::KillStateHandler::VoicesSuspended)
    {
        if (threadShouldExit())
            return false;

        wait(silenceWaitMs);
    }

    if (threadShouldExit())
        return false;

    // The clock stops at the first sample once the host's blocks no longer run it.
    auto& clock = mc->getMasterClock();
    clock.changeState(0, true, false);
    clock.changeState(0, false, false);

    ksh.setAudioExportThread(getCurrentThreadId());

    struct OfflineScope
    {
        // Binds offline mode to the scope, so both ways out of it switch back to realtime. This
        // happens before the ticket, declared earlier, is given back.
        OfflineScope(AudioRenderer& r, HostProcessor* p) : renderer(r), processor(p) { renderer.setNonRealtime(processor, true); }
        ~OfflineScope() { renderer.setNonRealtime(processor, false); }
        AudioRenderer& renderer;
        HostProcessor* processor;
    };

    {
        const OfflineScope offline(*this, processor);

        {
            const ScopedEngineLock sl(*mc, LockHelpers::AudioLock);
            renderBlocks(processor);
        }

        // An aborted render leaves through here with the export thread still set; cleanUp resets
        // it.
        if (! completed.load())
            return false;

        // Cuts the padding of the last block from the views: in the example of 1000 samples, from
        // 1024 back to 1000. The storage buffers keep the full length.
        for (auto& c : channels)
            if (auto* b = VariantBufferHelpers::getBuffer(c))
                b->referToBuffer(b->getReferencedBuffer(), 0, numActualSamples);

        ksh.setAudioExportThread(nullptr);
    }

    return true;
}

void AudioRenderer::renderBlocks(HostProcessor* processor)
{
    juce::AudioBuffer<float> scratch(numChannels, blockSize);
    scratch.clear();

    juce::MidiBuffer midi;
    MivoEventBuffer blockEvents;

    int remaining = numSamplesToRender;
    int position = 0;
    int leadIn = leadInBlocks;
    auto lastReport = juce::Time::getMillisecondCounter();

    while (remaining > 0 && ! threadShouldExit())
    {
        const int n = juce::jmin(remaining, blockSize);

        // The engine writes straight into the storage buffers at the current position, without a
        // copy afterwards.
        for (int c = 0; c < numChannels; ++c)
            channelPointers[(size_t) c] = storage[c]->getWritePointer() + position;

        blockEvents.clear();
        midi.clear();
        events.moveEventsBeforeTimestamp(blockEvents, position + n);
        // Event times count from the start of the render, but a block needs its own offsets: at
        // position 512 an event at 700 becomes 188.
        blockEvents.moveTimestampsBack(position);

        for (const auto& e : blockEvents)
            midi.addEvent(e.toMidiMessage(), e.getTimestamp());

        if (leadIn > 0)
        {
            // The instrument settles into the new state before the first written sample.
            scratch.clear();
            juce::AudioBuffer<float> view(scratch.getArrayOfWritePointers(), numChannels, n);
            processBlock(processor, view, midi);
            --leadIn;
            // The position stands still during the lead-in, so the pending events move towards it
            // instead.
            events.moveTimestampsBack(n);
        }
        else
        {
            juce::AudioBuffer<float> out(channelPointers.data(), numChannels, n);
            processBlock(processor, out, midi);
            position += n;
            remaining -= n;
        }

        const auto now = juce::Time::getMillisecondCounter();

        // The unsigned difference stays right when the millisecond counter wraps. Restarting it
        // after the report keeps the callback and the pause out of the interval.
        if (now - lastReport > (juce::uint32) reportIntervalMs)
        {
            report(false, 1.0 - (double) remaining / (double) numSamplesToRender);

            if (options.pauseAfterReports)
                sleep(pauseAfterReportMs);

            lastReport = juce::Time::getMillisecondCounter();
        }
    }

    // Samples are left only after a stop request; completed then stays false, as it does for a
    // stop during the tails.
    if (remaining > 0)
        return;

    // The tails ring out into the scratch buffer, so the next render starts from silence.
    for (int i = 0; i < tailBlocks; ++i)
    {
        if (threadShouldExit())
            return;

        scratch.clear();
        midi.clear();
        processBlock(processor, scratch, midi);
    }

    completed.store(true);
}

void AudioRenderer::processBlock(HostProcessor* processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (processor != nullptr)
        processor->processBlock(buffer, midi);
    else
        getMainController()->processBlockCommon(buffer, midi);
}

// Without a host processor, only the sample manager is told about the offline mode.
void AudioRenderer::setNonRealtime(HostProcessor* processor, bool shouldBeNonRealtime)
{
    if (processor != nullptr)
        processor->setNonRealtime(shouldBeNonRealtime);
    else
        getMainController()->getSampleManager().setNonRealtime(shouldBeNonRealtime);
}

void AudioRenderer::report(bool finished, double progress)
{
    if (! callback.isArmed())
        return;

    juce::Array<juce::var> list;

    for (const auto& c : channels)
        list.add(c);

    auto* object = new juce::DynamicObject();
    object->setProperty("channels", list);
    object->setProperty("finished", finished);
    object->setProperty("progress", progress);
    const juce::var argument(object);

    // Script threads drop jobs offered by audio threads: this one steps out of that list meanwhile.
    auto& ksh = getMainController()->getKillStateHandler();
    const bool offMessageThread = ! ksh.isCurrentThreadTheMessageThread();

    if (offMessageThread)
        ksh.removeCurrentThreadAsAudioThread();

    callback.callWithSingleArgument(argument);

    // The finished report does not rejoin the list, because cleanUp takes the thread off it
    // anyway.
    if (! finished && offMessageThread)
        ksh.addCurrentThreadAsAudioThread();
}

void AudioRenderer::cleanUp()
{
    auto& ksh = getMainController()->getKillStateHandler();

    // The id is compared so that only this thread's own entry is removed; after a complete render
    // it is already null.
    if (ksh.getAudioExportThread() == getCurrentThreadId())
        ksh.setAudioExportThread(nullptr);

    ksh.removeCurrentThreadAsAudioThread();

    // Drops only this object's references to the views; buffers the script still holds stay alive.
    // The storage is kept because getRenderedSamples serves it after the render.
    channels.clear();
    channelPointers.fill(nullptr);
    events.clear();
}
} // namespace mivo
