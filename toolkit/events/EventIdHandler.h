#pragma once

#include "toolkit/events/MivoEventBuffer.h"
#include "toolkit/events/UnorderedStack.h"

#include <atomic>
#include <memory>

namespace mivo
{
/** Numbers the engine's note events so that every note-off carries the id of the note-on it ends.

    It keeps the sounding note-ons of incoming MIDI in a channel × note table (with an overlap
    store for notes that are pressed again before they were released), and the note-ons that
    scripts make in a table of their own. It also holds the registry of choke-group listeners.

    No allocation after construction and no lock: assignEventIds() runs on the audio thread.
    Scripts make artificial notes on the audio thread, the scripting thread and the message
    thread at once, so the id counter and the artificial tables are atomic words.
*/
class EventIdHandler
{
public:
    /** A member of a choke group: when one member passes a note-on, the others of its group end theirs. */
    class ChokeListener
    {
    public:
        virtual ~ChokeListener() { masterReference.clear(); }

        /** Another listener of the same group sent a choke message. */
        virtual void chokeMessageSent() = 0;

        void setChokeGroup(int newGroup) noexcept { chokeGroup = newGroup; }
        int getChokeGroup() const noexcept { return chokeGroup; }

    private:
        int chokeGroup = 0; // 0: no group
        JUCE_DECLARE_WEAK_REFERENCEABLE(ChokeListener)
    };

    static constexpr int numArtificialSlots = 16384;
    static constexpr int artificialSlotMask = numArtificialSlots - 1;
    static constexpr int numOverlapSlots = 256;
    static constexpr int maxCountedOverlaps = numOverlapSlots - 1;

    explicit EventIdHandler(MivoEventBuffer& masterEventBuffer);
    ~EventIdHandler();

    /** Gives ids to the note-ons of the master buffer and pairs its note-offs with them, in buffer order.
        A note-off without a known note-on gets a fresh id and is marked ignored.
    */
    void assignEventIds() noexcept;

    /** Gives a script-made note-on the next id (written into the caller's event) and keeps a copy. */
    void storeArtificialNoteOn(MivoEvent& noteOn) noexcept;

    /** Takes the stored artificial note-on of that id out of its slot (an Empty event when none). */
    MivoEvent takeArtificialNoteOn(uint16_t eventId) noexcept;

    /** The id of the last artificial note-on of the channel (taken modulo 16) and note; 0 when none. */
    uint16_t getLastArtificialNoteOnId(int channel, int noteNumber) const noexcept;

    bool hasArtificialNoteOn(uint16_t eventId) const noexcept;

    /** The id that a note-off must carry, or 0 when no note-on for it is known. Removes nothing. */
    uint16_t lookUpNoteOffId(const MivoEvent& noteOff) const noexcept;
    uint16_t getEventIdForNoteOff(const MivoEvent& noteOff) const noexcept { return lookUpNoteOffId(noteOff); }

    void registerChokeListener(ChokeListener* listener);
    void addChokeListener(ChokeListener* listener) { registerChokeListener(listener); }
    void deregisterChokeListener(ChokeListener* listener);

    /** Calls every other live listener of the source's group; a source in group 0 calls nobody. */
    void broadcastChoke(ChokeListener& source);

    int getNumChokeListeners() const noexcept { return chokeListeners.size(); }

    /** The id the next note-on will get. */
    uint16_t peekNextEventId() const noexcept
    {
        // Right after the wrap the counter stands on 0, which is never handed out.
        const auto id = currentEventId.load();
        return id == 0 ? uint16_t(1) : id;
    }

    /** Brings the pages of the artificial table and of the note tables into memory for writing,
        keeping what they hold; the first call does it (from the thread that prepares the audio,
        never the audio thread). The tables start as untouched zero pages, so a handler that never
        plays costs no memory for them. */
    void prepareTables() noexcept;

    /** How many overlapping note-ons are kept (at most 255). */
    int getNumOverlappingNoteOns() const noexcept { return overlappingNoteOns.size(); }

private:
    uint16_t takeNextEventId() noexcept;
    void appendOverlap(const MivoEvent& noteOn) noexcept;
    void removeOverlap(int index) noexcept;
    int findOverlap(const MivoEvent& noteOff) const noexcept;

    MivoEvent& realNoteOnSlot(const MivoEvent& e) noexcept;
    const MivoEvent& realNoteOnSlot(const MivoEvent& e) const noexcept;

    juce::Array<juce::WeakReference<ChokeListener>> chokeListeners;
    MivoEventBuffer& masterBuffer;
    /** One stored event as two words, so that a slot is written and taken without a lock. */
    /** Zeroed as a whole when the handler is made (see the constructor). */
    struct ArtificialSlot
    {
        std::atomic<uint64_t> words[2];
    };

    struct FreeSlots
    {
        void operator()(ArtificialSlot* slots) const noexcept;
    };

    std::unique_ptr<ArtificialSlot[], FreeSlots> artificialEvents;
    std::atomic<bool> tablesPrepared { false };
    // Channel × note tables in the same block of fresh zero pages, after the artificial slots:
    // zero bytes are zero ids and empty events, so a handler that never plays touches none of it.
    std::atomic<uint16_t> (*lastArtificialEventIds)[128] = nullptr;
    MivoEvent (*realNoteOnEvents)[128] = nullptr;
    std::atomic<uint16_t> currentEventId { 1 };
    UnorderedStack<MivoEvent, numOverlapSlots> overlappingNoteOns;

    JUCE_DECLARE_NON_COPYABLE(EventIdHandler)
};
} // namespace mivo
