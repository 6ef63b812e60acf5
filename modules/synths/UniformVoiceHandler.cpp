/*
 * Maps event ids to voice indices in a fixed table, by linear scan.
 */
#include "modules/synths/UniformVoiceHandler.h"

namespace mivo
{
int UniformVoiceHandler::getOrAssignVoiceIndex(uint16_t eventId) noexcept
{
    // Widened before adding, so id 65535 gives 65536 instead of wrapping to 0, the free mark.
    const uint32_t key = uint32_t(eventId) + 1;
    int firstFree = -1;

    for (int i = 0; i < numEntries; ++i)
    {
        if (entries[size_t(i)] == key)
            return i;

        // The scan goes on past a free entry because the id may sit higher up; stopping here could
        // give one note two indices.
        if (firstFree < 0 && entries[size_t(i)] == 0)
            firstFree = i;
    }

    if (firstFree >= 0)
        entries[size_t(firstFree)] = key;

    return firstFree;
}

int UniformVoiceHandler::getVoiceIndex(uint16_t eventId) const noexcept
{
    const uint32_t key = uint32_t(eventId) + 1;

    for (int i = 0; i < numEntries; ++i)
        if (entries[size_t(i)] == key)
            return i;

    return -1;
}

void UniformVoiceHandler::releaseVoice(uint16_t eventId) noexcept
{
    const uint32_t key = uint32_t(eventId) + 1;

    for (auto& e : entries)
        if (e == key)
            e = 0;
}

void UniformVoiceHandler::clear() noexcept
{
    entries.fill(0);
}

int UniformVoiceHandler::getNumActiveVoices() const noexcept
{
    int n = 0;
    for (auto e : entries)
        n += e != 0 ? 1 : 0;
    return n;
}
} // namespace mivo
