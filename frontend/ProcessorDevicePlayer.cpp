/*
 * Connects the driver to the device's audio and MIDI callbacks, and reads rate and block size back
 * from the player's current processor, or 0 without one.
 */
#include "frontend/ProcessorDevicePlayer.h"

namespace mivo
{
void ProcessorDevicePlayer::attach(AudioProcessorDriver& driver, juce::AudioDeviceManager& manager)
{
    // Set before the callbacks are registered, so the first block already finds its processor.
    if (auto* processor = dynamic_cast<juce::AudioProcessor*>(&driver))
        player.setProcessor(processor);

    manager.addAudioCallback(&player);
    manager.addMidiInputDeviceCallback({}, &player);
}

double ProcessorDevicePlayer::getCurrentSampleRate() const
{
    auto* p = player.getCurrentProcessor();
    return p != nullptr ? p->getSampleRate() : 0.0;
}

int ProcessorDevicePlayer::getCurrentBlockSize() const
{
    auto* p = player.getCurrentProcessor();
    return p != nullptr ? p->getBlockSize() : 0;
}
} // namespace mivo
