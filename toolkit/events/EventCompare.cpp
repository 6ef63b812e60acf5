/*
 * Turns a mode number into a stateless predicate over two events, handed out as a plain function
 * pointer, and into the mode's name for display or lookup.
 */
#include "toolkit/events/EventCompare.h"

#include <cstring>

namespace mivo::EventCompare
{
static_assert(sizeof(MivoEvent) == 16, "the bitwise comparison covers the whole record");

bool bitwiseEqual(const MivoEvent& a, const MivoEvent& b) noexcept
{
    // Any differing byte makes the events unequal, even where the other predicates here would
    // match them.
    return std::memcmp(&a, &b, sizeof(MivoEvent)) == 0;
}

bool sameEventId(const MivoEvent& a, const MivoEvent& b) noexcept
{
    return a.getEventId() == b.getEventId();
}

bool sameNoteNumberAndVelocity(const MivoEvent& a, const MivoEvent& b) noexcept
{
    return a.isNoteOn() && b.isNoteOn() && a.getNoteNumber() == b.getNoteNumber() && a.getVelocity() == b.getVelocity();
}

bool sameNoteNumberAndChannel(const MivoEvent& a, const MivoEvent& b) noexcept
{
    // Note number 0 counts as unset, so an event on note 0 matches nothing here, not even itself.
    return a.getNoteNumber() != 0 && b.getNoteNumber() != 0 && a.getChannel() == b.getChannel();
}

bool equalData(const MivoEvent&, const MivoEvent&) noexcept
{
    return false;
}

Function forMode(int mode) noexcept
{
    switch (mode)
    {
        case BitwiseEqual: return bitwiseEqual;
        case EventId: return sameEventId;
        case NoteNumberAndVelocity: return sameNoteNumberAndVelocity;
        case NoteNumberAndChannel: return sameNoteNumberAndChannel;
        case EqualData: return equalData;
        default: return nullptr;
    }
}

const char* getModeName(int mode) noexcept
{
    // Indexed by the enum value, so a new mode needs its name at the same position, before
    // numModes; -1 and 5 both give the empty string.
    static const char* names[] = { "BitwiseEqual", "EventId", "NoteNumberAndVelocity", "NoteNumberAndChannel", "EqualData" };
    return juce::isPositiveAndBelow(mode, (int) numModes) ? names[mode] : "";
}
} // namespace mivo::EventCompare
