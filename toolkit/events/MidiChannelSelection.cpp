/*
 * Checks the channel indices that callers pass in and turns the selection into an integer mask and
 * back, restoring every exported flag.
 */
#include "toolkit/events/MidiChannelSelection.h"

namespace mivo
{
bool MidiChannelSelection::isChannelEnabled(int channelIndex) const noexcept
{
    return channelIndex >= 0 && channelIndex < numChannels && channels[channelIndex];
}

void MidiChannelSelection::setEnableMidiChannel(int channelIndex, bool shouldBeEnabled) noexcept
{
    if (channelIndex >= 0 && channelIndex < numChannels)
        channels[channelIndex] = shouldBeEnabled;
}

bool MidiChannelSelection::acceptsChannel(int midiChannel) const noexcept
{
    return allChannels || isChannelEnabled(midiChannel - 1);
}

int MidiChannelSelection::exportMask() const noexcept
{
    int mask = allChannels ? 1 : 0;

    // Index i lands in bit i + 1 because bit 0 is taken: the all-channels flag with channels 1 and
    // 3 gives 1 + 2 + 8 = 11.
    for (int i = 0; i < numChannels; ++i)
        if (channels[i])
            mask |= 1 << (i + 1);

    return mask;
}

void MidiChannelSelection::restoreFromMask(int mask) noexcept
{
    allChannels = (mask & 1) != 0;

    for (int i = 0; i < numChannels; ++i)
        channels[i] = (mask & (1 << (i + 1))) != 0;
}
} // namespace mivo
