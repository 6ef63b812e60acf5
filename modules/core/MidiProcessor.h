#pragma once

#include "modules/core/Chain.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/events/MivoEventBuffer.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/notifications/LockfreeQueue.h"

#include <array>
#include <atomic>
#include <memory>

namespace mivo
{
/** A module that sees a sound generator's events before its voices start: it may change an
    event, mark it ignored or add events for now or later. */
class MidiProcessor : public Processor
{
public:
    MidiProcessor(MainController* mc, const juce::String& id);
    ~MidiProcessor() override;

    juce::Colour getColour() const override { return juce::Colour(0xffc65638); }
    juce::Path getSymbol() const override;

    virtual bool processesWholeBlock() const { return false; }
    virtual void processMivoEvent(MivoEvent& e) = 0;
    virtual void preprocessWholeBlock(MivoEventBuffer& /*events*/, int /*numSamples*/) {}
    virtual void setOwnerSynth(SoundGeneratorSeam* synth) { ownerSynth = synth; }

    /** Audio thread, before the chain hands the block's events to processMivoEvent: false when
        the processor cannot handle them now (another thread holds what it needs), and the
        chain then keeps the whole block for the next one. */
    virtual bool beginEventBlock(const MivoEventBuffer& /*events*/) { return true; }

    /** After the block's events, for every processor whose beginEventBlock answered true. */
    virtual void endEventBlock() {}

    SoundGeneratorSeam* getOwnerSynth() const noexcept { return ownerSynth; }

    /** Into the owner's future events; false without an owner with a MIDI chain. */
    bool addEventToOwnerSynth(const MivoEvent& e);

    /** Moves a pending future event of the owner's MIDI chain; false when no event has the id. */
    bool setPendingEventTimestamp(uint16_t eventId, int64_t timestamp);

    int getTimerSlot() const noexcept { return timerSlot; }
    void setTimerSlot(int newSlot) noexcept { timerSlot = newSlot; }

private:
    bool flag = true;
    int value = 0;
    int timerSlot = -1;
    SoundGeneratorSeam* ownerSynth = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MidiProcessor)
};

/** Runs a generator's MIDI processors over its event buffer: whole-block processors first, then
    each event through every processor in order; events beyond the block wait in a future buffer. */
class MidiProcessorChain : public MidiProcessor,
                           public Chain
{
public:
    class MidiProcessorChainHandler : public Chain::Handler
    {
    public:
        explicit MidiProcessorChainHandler(MidiProcessorChain* c) : chain(c) {}

        void add(Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove(Processor* processor, bool deleteProcessor = true) override;
        Processor* getProcessor(int index) override;
        const Processor* getProcessor(int index) const override;
        int getNumProcessors() const override { return chain->processors.size(); }
        void clear() override;

    private:
        MidiProcessorChain* chain;
    };

    MidiProcessorChain(MainController* mc, const juce::String& id, Processor* parent);
    ~MidiProcessorChain() override;

    juce::Identifier getType() const override { return MIVO_STATIC_ID("MidiProcessorChain"); }
    juce::String getName() const override { return "Midi Processor Chain"; }
    juce::String getDescription() const override { return "chain"; }
    float getAttribute(int) const override { return 1.0f; }
    void setInternalAttribute(int, float) override {}

    Processor* getChildProcessor(int index) override { return handler.getProcessor(index); }
    const Processor* getChildProcessor(int index) const override { return handler.getProcessor(index); }
    int getNumChildProcessors() const override { return handler.getNumProcessors(); }

    Processor* getParentProcessor() override { return parentProcessor; }
    const Processor* getParentProcessor() const override { return parentProcessor; }
    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processMivoEvent(MivoEvent& e) override;

    void processEventBuffer(MivoEventBuffer& events, int numSamples);
    void addFutureEvent(const MivoEvent& e) { getFutureEvents().addEvent(e); }
    MivoEventBuffer& getFutureEvents() { return getEventBuffers().future; }

    /** An event a script made, from any thread: the audio thread puts it straight into the
        future events; other threads queue it, and the audio thread takes it over at the start of
        the next block, so the future buffer only ever changes on the audio thread. */
    void addArtificialEvent(const MivoEvent& e);

    /** Gives the pending event of that id (future events, else the current block's) the time
        stamp; from another thread the change waits for the next block like an added event. */
    void setArtificialTimestamp(uint16_t eventId, int64_t timestamp);

    /** Events (and retimings) queued by other threads that the audio thread has not taken yet. */
    int getNumQueuedArtificialEvents() const noexcept { return (int) incoming.size(); }

    /** Events of blocks that a processor could not handle in time, waiting for the next blocks. */
    int getNumHeldEvents() const noexcept { return buffers != nullptr ? buffers->held.size() : 0; }

    /** Held events that found the held store full and were lost. */
    int getNumLostHeldEvents() const noexcept { return numLostHeldEvents.load(); }

    /** How many events wait at most while a processor cannot take its blocks. */
    static constexpr int heldEventCapacity = 4096;

    /** How many held events at most go out with one block: the block keeps room for the events
        that the processors add for now and for those that come due from the future. */
    static constexpr int maxReleasedPerBlock = MivoEventBuffer::capacity / 2;

private:
    struct IncomingEvent
    {
        MivoEvent e;
        int64_t newTimestamp = -1; // -1: add e; else move the event with e's id there
    };

    bool isOnAudioThread() const noexcept;
    bool retime(MivoEventBuffer* currentBlock, uint16_t eventId, int64_t timestamp) noexcept;
    void takeIncomingEvents(MivoEventBuffer& currentBlock) noexcept;
    bool beginEventBlocks(const MivoEventBuffer& events) noexcept;
    void holdForNextBlock(MivoEventBuffer& events, int numTakenFromHeld) noexcept;
    int takeHeldEvents(MivoEventBuffer& events) noexcept;
    void hold(MivoEvent e) noexcept;

    Processor* parentProcessor;
    MidiProcessorChainHandler handler;
    juce::Array<MidiProcessor*> processors;
    juce::Array<juce::WeakReference<MidiProcessor>> wholeBlockProcessors;
    MivoEventBuffer* blockInProcess = nullptr;

    /** Events of refused blocks, oldest first, in a ring that never grows (audio thread only). */
    class HeldEvents
    {
    public:
        int size() const noexcept { return count.load(std::memory_order_relaxed); }
        bool isEmpty() const noexcept { return size() == 0; }

        /** False when full. */
        bool push(const MivoEvent& e) noexcept
        {
            const int n = size();

            if (n >= heldEventCapacity)
                return false;

            events[size_t((first + n) % heldEventCapacity)] = e;
            count.store(n + 1, std::memory_order_relaxed);
            return true;
        }

        /** The i-th oldest. */
        const MivoEvent& operator[](int i) const noexcept { return events[size_t((first + i) % heldEventCapacity)]; }

        void dropOldest(int numToDrop) noexcept
        {
            numToDrop = juce::jlimit(0, size(), numToDrop);
            first = (first + numToDrop) % heldEventCapacity;
            count.store(size() - numToDrop, std::memory_order_relaxed);
        }

    private:
        std::array<MivoEvent, heldEventCapacity> events {};
        int first = 0;
        std::atomic<int> count { 0 }; // read by other threads for their display
    };

    /** The events past the current block, and the blocks that a processor could not take: they
        wait in held, in order, and go first next time. Made when the chain is prepared (72 KB,
        every page written then, that a chain which never plays does not need); a chain driven
        by hand before that (never by the audio thread, which only runs prepared trees) makes
        them at once. */
    struct EventBuffers
    {
        MivoEventBuffer future, mergeScratch;
        HeldEvents held;
    };

    EventBuffers& getEventBuffers()
    {
        if (buffers == nullptr)
            buffers = std::make_unique<EventBuffers>();

        return *buffers;
    }

    std::unique_ptr<EventBuffers> buffers;
    std::atomic<int> numLostHeldEvents { 0 };
    LockfreeQueue<IncomingEvent> incoming { 512, LockfreeQueue<IncomingEvent>::Producers::many };
};
} // namespace mivo
