#include "modules/core/MidiProcessor.h"

#include "controller/EngineLocks.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/core/FactoryType.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
using ListenerEvent = Chain::Handler::Listener::EventType;

MidiProcessor::MidiProcessor(MainController* mc, const juce::String& id) : Processor(mc, id, 1)
{
    juce::ignoreUnused(flag, value);
}

MidiProcessor::~MidiProcessor()
{
    ownerSynth = nullptr;
    masterReference.clear();
}

juce::Path MidiProcessor::getSymbol() const
{
    juce::Path p;
    p.addEllipse(0.0f, 0.0f, 10.0f, 10.0f);
    return p;
}

bool MidiProcessor::addEventToOwnerSynth(const MivoEvent& e)
{
    auto chain = ownerSynth != nullptr ? ownerSynth->getMidiChain() : nullptr;

    if (chain == nullptr)
        return false;

    chain->addFutureEvent(e);
    return true;
}

bool MidiProcessor::setPendingEventTimestamp(uint16_t eventId, int64_t timestamp)
{
    auto chain = ownerSynth != nullptr ? ownerSynth->getMidiChain() : nullptr;

    if (chain == nullptr)
        return false;

    for (auto& e : chain->getFutureEvents())
    {
        if (e.getEventId() == eventId)
        {
            e.setTimestamp(timestamp);
            return true;
        }
    }

    return false;
}

// MidiProcessorChain ---------------------------------------------------------------------------

MidiProcessorChain::MidiProcessorChain(MainController* mc, const juce::String& id, Processor* parent)
    : MidiProcessor(mc, id), parentProcessor(parent), handler(this)
{
    setFactoryType(new MidiProcessorFactoryType(parent != nullptr ? parent : this));
    setOwnerSynth(dynamic_cast<SoundGeneratorSeam*>(parent));
    setEditorState(MIVO_STATIC_ID("Visible"), false);
}

MidiProcessorChain::~MidiProcessorChain()
{
    handler.clearAndDeleteDeferred(this);
}

void MidiProcessorChain::MidiProcessorChainHandler::add(Processor* newProcessor, Processor* sibling)
{
    auto mp = dynamic_cast<MidiProcessor*>(newProcessor);

    if (mp == nullptr)
        return;

    int index = chain->processors.indexOf(dynamic_cast<MidiProcessor*>(sibling));

    if (index == -1)
        index = chain->processors.size();

    mp->prepareToPlay(chain->getSampleRate(), chain->getLargestBlockSize());
    mp->setParentProcessor(chain);

    // A processor added without the factory learns its sound generator from the chain.
    if (mp->getOwnerSynth() == nullptr)
        mp->setOwnerSynth(chain->getOwnerSynth());

    {
        auto mc = chain->getMainController();
        const bool onAir = chain->isOnAir();
        std::unique_ptr<ScopedEngineLock> il, al;

        if (mc != nullptr)
        {
            il = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::IteratorLock, onAir);
            al = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock, onAir);
        }

        mp->setIsOnAir(onAir);
        chain->processors.insert(index, mp);

        if (mp->processesWholeBlock())
        {
            // Whole-block processors stay in front, the others keep their order.
            for (int i = index - 1; i >= 0; --i)
            {
                if (chain->processors[i]->processesWholeBlock())
                    break;

                chain->processors.swap(i, index);
                index = i;
            }

            bool present = false;

            for (const auto& w : chain->wholeBlockProcessors)
                present |= w.get() == mp;

            if (! present)
                chain->wholeBlockProcessors.add(mp);
        }
    }

    Processor::treeChanged();

    notifyListeners(ListenerEvent::ProcessorAdded, newProcessor);
}

void MidiProcessorChain::MidiProcessorChainHandler::remove(Processor* processor, bool deleteProcessor)
{
    auto mp = dynamic_cast<MidiProcessor*>(processor);

    if (mp == nullptr)
        return;

    notifyListeners(ListenerEvent::ProcessorRemoved, processor);

    {
        auto mc = chain->getMainController();
        const bool onAir = chain->isOnAir();
        std::unique_ptr<ScopedEngineLock> il, al;

        if (mc != nullptr)
        {
            il = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::IteratorLock, onAir);
            al = std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock, onAir);
        }

        mp->setIsOnAir(false);

        for (int i = chain->wholeBlockProcessors.size(); --i >= 0;)
        {
            auto w = chain->wholeBlockProcessors[i].get();

            if (w == mp || w == nullptr)
                chain->wholeBlockProcessors.remove(i);
        }

        chain->processors.removeFirstMatchingValue(mp);
    }

    Processor::treeChanged();

    if (deleteProcessor)
        delete processor;
}

Processor* MidiProcessorChain::MidiProcessorChainHandler::getProcessor(int index)
{
    return juce::isPositiveAndBelow(index, chain->processors.size()) ? chain->processors[index] : nullptr;
}

const Processor* MidiProcessorChain::MidiProcessorChainHandler::getProcessor(int index) const
{
    return juce::isPositiveAndBelow(index, chain->processors.size()) ? chain->processors[index] : nullptr;
}

void MidiProcessorChain::MidiProcessorChainHandler::clear()
{
    notifyListeners(ListenerEvent::ChainCleared, nullptr);
    chain->processors.clear();
    chain->wholeBlockProcessors.clear();
    Processor::treeChanged();
}

void MidiProcessorChain::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay(sampleRate, samplesPerBlock);
    getEventBuffers();

    for (auto p : processors)
        p->prepareToPlay(sampleRate, samplesPerBlock);
}

void MidiProcessorChain::processMivoEvent(MivoEvent& e)
{
    if (isBypassed())
    {
        if (e.isTimerEvent())
            e.ignoreEvent(true);

        return;
    }

    for (int i = 0; i < processors.size(); ++i)
    {
        auto p = processors[i];

        if (p->isBypassed())
        {
            if (e.isTimerEvent() && e.getChannel() == p->getTimerSlot())
                e.ignoreEvent(true);
        }
        else if (! e.isIgnored())
            p->processMivoEvent(e);
    }
}

bool MidiProcessorChain::isOnAudioThread() const noexcept
{
    auto* mc = getMainController();
    return mc == nullptr || mc->getKillStateHandler().isAudioThread();
}

void MidiProcessorChain::addArtificialEvent(const MivoEvent& e)
{
    if (isOnAudioThread())
        getFutureEvents().addEvent(e);
    else
        incoming.push({ e, -1 }); // a full queue drops it, as a full future buffer does
}

void MidiProcessorChain::setArtificialTimestamp(uint16_t eventId, int64_t timestamp)
{
    if (isOnAudioThread())
        retime(blockInProcess, eventId, timestamp);
    else
    {
        MivoEvent marker;
        marker.setEventId(eventId);
        incoming.push({ marker, juce::jmax<int64_t>(0, timestamp) });
    }
}

bool MidiProcessorChain::retime(MivoEventBuffer* currentBlock, uint16_t eventId, int64_t timestamp) noexcept
{
    for (auto* b : { buffers != nullptr ? &buffers->future : nullptr, currentBlock })
    {
        if (b == nullptr)
            continue;

        for (auto& e : *b)
        {
            if (e.getEventId() == eventId)
            {
                e.setTimestamp(timestamp);
                return true;
            }
        }
    }

    return false;
}

void MidiProcessorChain::takeIncomingEvents(MivoEventBuffer& currentBlock) noexcept
{
    IncomingEvent item;

    while (incoming.pop(item))
    {
        if (item.newTimestamp < 0)
            getFutureEvents().addEvent(item.e);
        else
            retime(&currentBlock, item.e.getEventId(), item.newTimestamp);
    }
}

bool MidiProcessorChain::beginEventBlocks(const MivoEventBuffer& events) noexcept
{
    if (events.isEmpty())
        return true;

    for (int i = 0; i < processors.size(); ++i)
    {
        if (! processors[i]->beginEventBlock(events))
        {
            for (int j = 0; j < i; ++j)
                processors[j]->endEventBlock();

            return false;
        }
    }

    return true;
}

void MidiProcessorChain::hold(MivoEvent e) noexcept
{
    // Late already: a held event plays at the start of the block that takes it.
    e.setTimestamp(0);

    if (! getEventBuffers().held.push(e))
        numLostHeldEvents.fetch_add(1, std::memory_order_relaxed);
}

void MidiProcessorChain::holdForNextBlock(MivoEventBuffer& events, int numTakenFromHeld) noexcept
{
    // No processor has seen these yet: every one gets them in a later block, in the same order.
    // The leading ones came from the held events and are still there, in their place.
    for (int i = numTakenFromHeld; i < events.getNumEvents(); ++i)
        hold(events[i]);

    events.clear();
}

int MidiProcessorChain::takeHeldEvents(MivoEventBuffer& events) noexcept
{
    if (buffers == nullptr || buffers->held.isEmpty())
        return 0;

    auto& heldEvents = buffers->held;
    auto& mergeScratch = buffers->mergeScratch;

    // The oldest held events first, at the block's start; they leave the held ones only once the
    // block is taken. The block's own events follow them when all of them fit behind, else they
    // wait behind the rest: never before an event that came earlier.
    mergeScratch.copyFrom(events);
    events.clear();

    const int numTaken = juce::jmin(heldEvents.size(), maxReleasedPerBlock);

    for (int i = 0; i < numTaken; ++i)
        events.addEvent(heldEvents[i]);

    const bool ownEventsFit = numTaken == heldEvents.size()
                              && numTaken + mergeScratch.getNumEvents() <= MivoEventBuffer::capacity;

    for (const auto& e : mergeScratch)
    {
        if (ownEventsFit)
            events.addEvent(e);
        else
            hold(e);
    }

    mergeScratch.clear();
    return numTaken;
}

void MidiProcessorChain::processEventBuffer(MivoEventBuffer& events, int numSamples)
{
    takeIncomingEvents(events);

    for (const auto& w : wholeBlockProcessors)
    {
        if (auto p = w.get())
        {
            p->preprocessWholeBlock(events, numSamples);
            events.alignTimestampsToRaster(numSamples);
        }
    }

    const int numTakenFromHeld = takeHeldEvents(events);

    if (events.isEmpty() && (buffers == nullptr || buffers->future.isEmpty()))
        return;

    auto& futureEvents = getFutureEvents();

    blockInProcess = &events;

    if (beginEventBlocks(events))
    {
        buffers->held.dropOldest(numTakenFromHeld);

        for (int i = 0; i < events.getNumEvents(); ++i)
        {
            auto& e = events[i];

            if (! e.isIgnored())
                processMivoEvent(e);
        }

        for (auto* p : processors)
            p->endEventBlock();
    }
    else
    {
        holdForNextBlock(events, numTakenFromHeld);
    }

    blockInProcess = nullptr;

    events.sortByTimestamp();
    futureEvents.sortByTimestamp();

    futureEvents.moveEventsBeforeTimestamp(events, numSamples);
    events.moveEventsFromTimestamp(futureEvents, numSamples);
    futureEvents.moveTimestampsBack(numSamples);
}
} // namespace mivo
