#pragma once

#include <cstdint>

namespace mivo
{
/** Which MIDI channels an instance listens to: all of them, or the channels whose flag is set.

    The integer form is the mask that the settings file ("MIDI_CHANNELS") and the plug-in state
    ("MidiChannelFilterData") store: bit 0 is the all-channels flag, bits 1 to 16 channels 1 to 16.
    By default all channels are accepted and no single channel is set.
*/
class MidiChannelSelection
{
public:
    static constexpr int numChannels = 16;

    /** Index 0..15 for channels 1..16; other indices read as false. */
    bool isChannelEnabled(int channelIndex) const noexcept;
    /** Index 0..15 for channels 1..16; other indices change nothing. */
    void setEnableMidiChannel(int channelIndex, bool shouldBeEnabled) noexcept;

    bool areAllChannelsEnabled() const noexcept { return allChannels; }
    void setEnableAllChannels(bool shouldBeEnabled) noexcept { allChannels = shouldBeEnabled; }

    /** Whether an event on this 1-based MIDI channel passes the selection. */
    bool acceptsChannel(int midiChannel) const noexcept;

    int exportMask() const noexcept;
    /** Bits above 16 (from a damaged or future file) are ignored. */
    void restoreFromMask(int mask) noexcept;

    bool operator==(const MidiChannelSelection& other) const noexcept { return exportMask() == other.exportMask(); }
    bool operator!=(const MidiChannelSelection& other) const noexcept { return ! (*this == other); }

private:
    bool channels[numChannels] {};
    bool allChannels = true;
};
} // namespace mivo
