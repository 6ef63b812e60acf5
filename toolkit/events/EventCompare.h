#pragma once

#include "toolkit/events/MivoEvent.h"

namespace mivo::EventCompare
{
/** How an event store decides that a stored event is the one looked for. Plain function pointers,
    so that choosing one never allocates. */
using Function = bool (*)(const MivoEvent&, const MivoEvent&) noexcept;

enum Mode
{
    BitwiseEqual = 0,
    EventId,
    NoteNumberAndVelocity,
    NoteNumberAndChannel,
    EqualData,
    numModes
};

/** All 16 bytes. */
bool bitwiseEqual(const MivoEvent& a, const MivoEvent& b) noexcept;

/** Only the event ids, whatever the types: a note-off finds its note-on. */
bool sameEventId(const MivoEvent& a, const MivoEvent& b) noexcept;

/** Both note-ons with the same note number and velocity. */
bool sameNoteNumberAndVelocity(const MivoEvent& a, const MivoEvent& b) noexcept;

/** Both note numbers set and the channels equal; the note numbers are not compared. */
bool sameNoteNumberAndChannel(const MivoEvent& a, const MivoEvent& b) noexcept;

/** Never equal: a lookup in this mode finds nothing. */
bool equalData(const MivoEvent& a, const MivoEvent& b) noexcept;

/** The function of a mode, null for a value outside the modes. */
Function forMode(int mode) noexcept;

/** "BitwiseEqual" ... "EqualData", in mode order. */
const char* getModeName(int mode) noexcept;
} // namespace mivo::EventCompare
