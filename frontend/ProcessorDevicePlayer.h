#pragma once

#include "controller/files/AudioProcessorDriver.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace mivo
{
/** The stand-alone wrapper's processor player as the driver sees it: attached, it plays the
    driver when the driver is the plug-in's processor, and reports that processor's rate and
    block size. The player is the wrapper's and outlives the adapter. */
class ProcessorDevicePlayer : public AudioProcessorDriver::DevicePlayer
{
public:
    explicit ProcessorDevicePlayer(juce::AudioProcessorPlayer& p) noexcept : player(p) {}

    void attach(AudioProcessorDriver& driver, juce::AudioDeviceManager& manager) override;
    double getCurrentSampleRate() const override;
    int getCurrentBlockSize() const override;

private:
    juce::AudioProcessorPlayer& player;
};
} // namespace mivo
