#pragma once

#include "controller/files/GlobalSettingManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace mivo
{
/** The machine settings plus what a stand-alone run needs: the audio device setup stored in
    "DeviceSettings.xml". In the plug-in the host owns the device: the device manager and the
    player stay null and every device operation does nothing.
*/
class AudioProcessorDriver : public GlobalSettingManager
{
public:
    /** What plays the plug-in from the device: the stand-alone wrapper's processor player, seen
        through an adapter of the plug-in layer, which knows the processor. */
    class DevicePlayer
    {
    public:
        virtual ~DevicePlayer() = default;

        /** Plays the driver (when it is the plug-in's processor) through the device manager's
            audio and MIDI input callbacks. */
        virtual void attach(AudioProcessorDriver& driver, juce::AudioDeviceManager& manager) = 0;

        /** The rate and block size of the processor played; 0 while there is none. */
        virtual double getCurrentSampleRate() const = 0;
        virtual int getCurrentBlockSize() const = 0;
    };

    AudioProcessorDriver() = default;
    ~AudioProcessorDriver() override;

    /** The stored device document, or null when the file is missing or not well-formed. */
    static std::unique_ptr<juce::XmlElement> getSettings();
    /** The stored device document as this process last parsed it while the file is unchanged (every
        instance reads it as it starts), logging a file that exists but cannot be read. */
    std::shared_ptr<const juce::XmlElement> readDeviceSettings() const;
    static juce::File getDeviceSettingsFile();

    /** Handed over by the stand-alone wrapper, which owns both. */
    void setDeviceManagerAndPlayer(juce::AudioDeviceManager* manager, DevicePlayer* devicePlayer) noexcept
    {
        deviceManager = manager;
        player = devicePlayer;
    }

    /** Opens the device from a stored document, falling back to the defaults; every problem is logged. */
    void initialiseAudioDevice(const juce::XmlElement* deviceSetup);
    void saveDeviceSettings();
    void resetToDefault();

    juce::BigInteger getMidiInputState() const;
    void toggleMidiInput(const juce::String& inputName, bool enabled);

    void setAudioDevice(const juce::String& deviceName);
    void setAudioDeviceType(const juce::String& typeName);
    void setCurrentSampleRate(double sampleRate);
    void setCurrentBlockSize(int blockSize);
    void setOutputChannelPair(int pairIndex);

    double getCurrentSampleRate() const;
    int getCurrentBlockSize() const;

    /** The buffer sizes to offer for the device, ascending: a long list is cut down to the usual
        powers of two, and the current and default sizes are always among them. Empty for null. */
    static juce::Array<int> getBufferSizesForDevice(juce::AudioIODevice* device);

    /** The device's output channels as stereo pairs ("Out 1 + 2"), an odd last one alone. */
    static juce::StringArray getChannelPairs(juce::AudioIODevice* device);

    /** Those of the standard rates (44.1 to 192 kHz) that the device offers, in rising order. */
    static juce::Array<double> getSampleRatesForDevice(juce::AudioIODevice* device);

    juce::AudioDeviceManager* deviceManager = nullptr;
    DevicePlayer* player = nullptr;

private:
    void applySetup(const juce::AudioDeviceManager::AudioDeviceSetup& setup);
};
} // namespace mivo
