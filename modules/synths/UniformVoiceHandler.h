#pragma once

#include <array>
#include <cstdint>

namespace mivo
{
/** One voice index per sounding note for all generators of a container, so that per-voice state
    of different generators (polyphonic networks, voice-indexed data) refers to the same note.
    Used from the audio thread only: no locks, no allocation. */
class UniformVoiceHandler
{
public:
    static constexpr int numEntries = 256;

    /** The index the note-on with this event id holds; the first call for an id takes the lowest
        free index. -1 when every index is taken. */
    int getOrAssignVoiceIndex(uint16_t eventId) noexcept;

    /** The index the event id holds, or -1. */
    int getVoiceIndex(uint16_t eventId) const noexcept;

    /** Frees the index of the event id (its note ended in every generator). */
    void releaseVoice(uint16_t eventId) noexcept;

    void clear() noexcept;

    int getNumActiveVoices() const noexcept;

private:
    // Event id + 1 per index; 0 marks a free index (event id 0 is valid).
    std::array<uint32_t, numEntries> entries {};
};
} // namespace mivo
