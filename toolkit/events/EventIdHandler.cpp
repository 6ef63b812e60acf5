#include "toolkit/events/EventIdHandler.h"

#include "toolkit/buffers/FreshZeroPages.h"

#include <cstring>
#include <memory>
#include <type_traits>

namespace mivo
{
namespace
{
constexpr size_t artificialTableBytes = (size_t) EventIdHandler::numArtificialSlots * 2 * sizeof(uint64_t);
constexpr size_t noteTableBytes = 16 * 128 * sizeof(MivoEvent);
constexpr size_t idTableBytes = 16 * 128 * sizeof(std::atomic<uint16_t>);
constexpr size_t tableBlockBytes = artificialTableBytes + noteTableBytes + idTableBytes;

// Events made by scripts may carry note numbers up to 255; the tables have 128 columns.
inline int noteColumn(const MivoEvent& e) noexcept { return juce::jmin(e.getNoteNumber(), 127); }

// Such notes bypass the real note-on table (the overlap store matches them exactly), so they
// cannot take over the slot of note 127.
inline bool fitsNoteTable(const MivoEvent& e) noexcept { return e.getNoteNumber() < 128; }

inline int realChannelRow(const MivoEvent& e) noexcept { return juce::jlimit(0, 15, e.getChannel() - 1); }

inline int artificialChannelRow(const MivoEvent& e) noexcept { return e.getChannel() & 15; }
} // namespace

EventIdHandler::EventIdHandler(MivoEventBuffer& masterEventBuffer)
    : masterBuffer(masterEventBuffer)
{
    // The atomics are plain words, so zero bytes are zero values: the table comes as fresh zero
    // pages (writing 256 KB of zeros here made every handler pay for pages most never use).
    static_assert(std::is_trivially_default_constructible_v<ArtificialSlot>);
    static_assert(std::is_trivially_destructible_v<ArtificialSlot>);
    static_assert(sizeof(ArtificialSlot) == 2 * sizeof(uint64_t));
    static_assert(std::atomic<uint64_t>::is_always_lock_free);

    // The same holds for the note tables behind it: an event of zero bytes is the empty event.
    static_assert(std::is_trivially_copyable_v<MivoEvent> && std::is_trivially_destructible_v<MivoEvent>);
    static_assert(std::is_trivially_default_constructible_v<std::atomic<uint16_t>>);
    static_assert(artificialTableBytes % alignof(MivoEvent) == 0 && (artificialTableBytes + noteTableBytes) % alignof(std::atomic<uint16_t>) == 0);

    auto* block = static_cast<char*>(FreshZeroPages::allocate(tableBlockBytes));
    auto* slots = reinterpret_cast<ArtificialSlot*>(block);
    std::uninitialized_default_construct_n(slots, numArtificialSlots);
    artificialEvents.reset(slots);

    realNoteOnEvents = reinterpret_cast<MivoEvent(*)[128]>(block + artificialTableBytes);

    auto* ids = reinterpret_cast<std::atomic<uint16_t>*>(block + artificialTableBytes + noteTableBytes);
    std::uninitialized_default_construct_n(ids, 16 * 128);
    lastArtificialEventIds = reinterpret_cast<std::atomic<uint16_t>(*)[128]>(ids);
}

EventIdHandler::~EventIdHandler() = default;

void EventIdHandler::FreeSlots::operator()(ArtificialSlot* slots) const noexcept
{
    FreshZeroPages::release(slots, tableBlockBytes);
}

void EventIdHandler::prepareTables() noexcept
{
    if (tablesPrepared.exchange(true))
        return;

    // Every page of the tables made resident, keeping what they hold while other threads read and
    // write them: the audio thread then never takes a first-touch fault (which can wait for
    // another thread's mapping calls) when a script stores a note.
    FreshZeroPages::populate(artificialEvents.get(), tableBlockBytes);
}

uint16_t EventIdHandler::takeNextEventId() noexcept
{
    // 0 means "no id": the counter wraps past it and takes the next one.
    auto id = currentEventId.fetch_add(1, std::memory_order_relaxed);

    if (id == 0)
        id = currentEventId.fetch_add(1, std::memory_order_relaxed);

    return id;
}

MivoEvent& EventIdHandler::realNoteOnSlot(const MivoEvent& e) noexcept
{
    return realNoteOnEvents[realChannelRow(e)][noteColumn(e)];
}

const MivoEvent& EventIdHandler::realNoteOnSlot(const MivoEvent& e) const noexcept
{
    return realNoteOnEvents[realChannelRow(e)][noteColumn(e)];
}

void EventIdHandler::appendOverlap(const MivoEvent& noteOn) noexcept
{
    // A full store keeps overwriting its spare last slot without counting it.
    overlappingNoteOns.pushKeepingSpareSlot(noteOn);
}

void EventIdHandler::removeOverlap(int index) noexcept
{
    overlappingNoteOns.removeElement(index);
}

int EventIdHandler::findOverlap(const MivoEvent& noteOff) const noexcept
{
    return overlappingNoteOns.indexOf([&noteOff](const MivoEvent& candidate) {
        return candidate.getNoteNumber() == noteOff.getNoteNumber() && candidate.getChannel() == noteOff.getChannel();
    });
}

void EventIdHandler::assignEventIds() noexcept
{
    for (auto& e : masterBuffer)
    {
        switch (e.getType())
        {
            case MivoEvent::Type::AllNotesOff:
            {
                // Held notes stay findable for their note-offs, now in the overlap store.
                for (int row = 0; row < 16; ++row)
                {
                    for (auto& slot : realNoteOnEvents[row])
                    {
                        if (slot.isEmpty())
                            continue;

                        const bool alreadyThere = overlappingNoteOns.indexOf([&slot](const MivoEvent& o) { return o == slot; }) >= 0;

                        if (! alreadyThere)
                            appendOverlap(slot);

                        slot = {};
                    }
                }
                break;
            }

            case MivoEvent::Type::NoteOn:
            {
                e.setEventId(takeNextEventId());

                if (auto& slot = realNoteOnSlot(e); fitsNoteTable(e) && slot.isEmpty())
                    slot = e;
                else
                    appendOverlap(e);

                break;
            }

            case MivoEvent::Type::NoteOff:
            {
                auto& slot = realNoteOnSlot(e);

                if (fitsNoteTable(e) && ! slot.isEmpty())
                {
                    e.setEventId(slot.getEventId());
                    e.setTransposeAmount(slot.getTransposeAmount());
                    slot = {};
                }
                else if (const int index = findOverlap(e); index >= 0)
                {
                    e.setEventId(overlappingNoteOns[index].getEventId());
                    e.setTransposeAmount(overlappingNoteOns[index].getTransposeAmount());
                    removeOverlap(index);
                }
                else
                {
                    // A stray note-off stays in the buffer but later stages skip it.
                    e.setEventId(takeNextEventId());
                    e.ignoreEvent(true);
                }
                break;
            }

            default:
                break;
        }
    }
}

void EventIdHandler::storeArtificialNoteOn(MivoEvent& noteOn) noexcept
{
    const auto id = takeNextEventId();
    noteOn.setEventId(id);

    uint64_t words[2];
    std::memcpy(words, &noteOn, sizeof(words));

    auto& slot = artificialEvents[id & artificialSlotMask];
    slot.words[1].store(words[1], std::memory_order_relaxed);
    slot.words[0].store(words[0], std::memory_order_release);
    lastArtificialEventIds[artificialChannelRow(noteOn)][noteColumn(noteOn)].store(id, std::memory_order_relaxed);
}

MivoEvent EventIdHandler::takeArtificialNoteOn(uint16_t eventId) noexcept
{
    auto& slot = artificialEvents[eventId & artificialSlotMask];

    // An empty slot is left as it is; the first word (it holds the type) decides who takes a full
    // one, and the second is read after it: the store writes it first.
    if (slot.words[0].load(std::memory_order_acquire) == 0)
        return {};

    uint64_t words[2];
    words[0] = slot.words[0].exchange(0, std::memory_order_acquire);

    if (words[0] == 0)
        return {};

    words[1] = slot.words[1].load(std::memory_order_relaxed);

    MivoEvent e;
    std::memcpy(&e, words, sizeof(words));
    return e;
}

bool EventIdHandler::hasArtificialNoteOn(uint16_t eventId) const noexcept
{
    // The type lives in the first word; an emptied slot reads Empty.
    uint64_t first = artificialEvents[eventId & artificialSlotMask].words[0].load(std::memory_order_acquire);
    MivoEvent e;
    std::memcpy(static_cast<void*>(&e), &first, sizeof(first)); // the event is plain words
    return ! e.isEmpty();
}

uint16_t EventIdHandler::getLastArtificialNoteOnId(int channel, int noteNumber) const noexcept
{
    if (! juce::isPositiveAndBelow(noteNumber, 128))
        return 0;

    return lastArtificialEventIds[channel & 15][noteNumber].load(std::memory_order_relaxed);
}

uint16_t EventIdHandler::lookUpNoteOffId(const MivoEvent& noteOff) const noexcept
{
    if (noteOff.isArtificial())
    {
        if (noteOff.getEventId() != 0)
            return noteOff.getEventId();

        return lastArtificialEventIds[artificialChannelRow(noteOff)][noteColumn(noteOff)].load(std::memory_order_relaxed);
    }

    if (const auto& slot = realNoteOnSlot(noteOff); fitsNoteTable(noteOff) && ! slot.isEmpty())
        return slot.getEventId();

    if (const int index = findOverlap(noteOff); index >= 0)
        return overlappingNoteOns[index].getEventId();

    return 0;
}

void EventIdHandler::registerChokeListener(ChokeListener* listener)
{
    if (listener == nullptr)
        return;

    // Entries of listeners that died without deregistering go now, outside block processing.
    chokeListeners.removeIf([](const juce::WeakReference<ChokeListener>& r) { return r.get() == nullptr; });

    for (const auto& r : chokeListeners)
        if (r.get() == listener)
            return;

    chokeListeners.add(listener);
}

void EventIdHandler::deregisterChokeListener(ChokeListener* listener)
{
    chokeListeners.removeIf([listener](const juce::WeakReference<ChokeListener>& r)
    {
        return r.get() == listener || r.get() == nullptr;
    });
}

void EventIdHandler::broadcastChoke(ChokeListener& source)
{
    const int group = source.getChokeGroup();

    if (group == 0)
        return;

    // The count is read at every step: a callback may register or remove listeners.
    for (int i = 0; i < chokeListeners.size(); ++i)
    {
        auto* l = chokeListeners.getReference(i).get();

        if (l != nullptr && l != &source && l->getChokeGroup() == group)
            l->chokeMessageSent();
    }
}
} // namespace mivo
