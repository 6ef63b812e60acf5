/*
 * Keeps the audio device setup of a stand-alone run: reads the stored XML document, opens the
 * device from it or from the defaults, changes settings and writes the state back. Everything
 * works on two raw pointers set from outside, and with a null device manager the device operations
 * return without effect. setDeviceManagerAndPlayer() therefore has to come before
 * initialiseAudioDevice(). The setters for device name, rate, block size and output pair copy the
 * current setup, change that part and hand the copy to applySetup().
 */
#include "controller/files/AudioProcessorDriver.h"
#include "controller/settings/SettingsKeyTable.h"

#include "controller/files/FileHandlerBase.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/KnownXmlFiles.h"
#include "toolkit/text/CheckedText.h"

namespace mivo
{
AudioProcessorDriver::~AudioProcessorDriver()
{
    // Saving needs the manager pointer, so it comes before the pointers are cleared. The manager
    // must still be alive here unless it was unset beforehand; clearing deletes nothing, as the
    // wrapper owns both objects.
    saveDeviceSettings();
    deviceManager = nullptr;
    player = nullptr;
}

juce::File AudioProcessorDriver::getDeviceSettingsFile()
{
    return FileHandlerBase::getPlainChildFile(FrontendHandler::getAppDataDirectory(), "DeviceSettings.xml");
}

// Parses the file anew on every call and gives the caller its own document, while
// readDeviceSettings() shares a read-only one.
std::unique_ptr<juce::XmlElement> AudioProcessorDriver::getSettings()
{
    const auto file = getDeviceSettingsFile();

    if (!file.existsAsFile())
        return {};

    return CheckedText::parseXmlFile(file);
}

std::shared_ptr<const juce::XmlElement> AudioProcessorDriver::readDeviceSettings() const
{
    // A missing file is the usual first start, not a problem.
    auto parsed = KnownXmlFiles::read(getDeviceSettingsFile());

    if (parsed.exists && parsed.xml == nullptr)
        logSettingsProblem("DeviceSettings.xml could not be read, the default device is used");

    return parsed.xml;
}

void AudioProcessorDriver::initialiseAudioDevice(const juce::XmlElement* deviceSetup)
{
    if (deviceManager == nullptr)
        return;

    auto openDefault = [this]()
    {
        logSettingsProblem("Audio Driver Default Initialisation");
        const auto error = deviceManager->initialiseWithDefaultDevices(0, 2);

        if (error.isNotEmpty())
            logSettingsProblem("Error initialising with default settings: " + error);
    };

    // A document with another root tag is treated like a missing one, so initialise() never
    // receives foreign XML.
    if (deviceSetup == nullptr || !deviceSetup->hasTagName("DEVICESETUP"))
    {
        openDefault();
    }
    else
    {
        // No inputs and two outputs are requested. The true lets the manager pick a default device
        // when the stored one fails, so an empty error does not prove that the stored device is
        // running; the branches below check that.
        const auto error = deviceManager->initialise(0, 2, deviceSetup, true, {}, nullptr);

        if (error.isNotEmpty() || deviceManager->getCurrentAudioDevice() == nullptr)
        {
            logSettingsProblem("Error initialising with stored settings: " + error);
            openDefault();
        }
        else if (const auto storedType = deviceSetup->getStringAttribute("deviceType");
                 storedType.isNotEmpty() && storedType != deviceManager->getCurrentAudioDeviceType())
        {
            // The device manager fell back by itself: say so instead of dropping the stored choice silently.
            logSettingsProblem("Stored audio device type " + storedType.quoted() + " is not available, using "
                               + deviceManager->getCurrentAudioDeviceType().quoted());
        }
    }

    // Runs even when no device could be opened, so the player is already connected if a later
    // setter opens one.
    if (player != nullptr)
        player->attach(*this, *deviceManager);
}

void AudioProcessorDriver::saveDeviceSettings()
{
    if (deviceManager == nullptr)
        return;

    // createStateXml() answers null while no device settings were explicitly chosen; the existing
    // file then stays as it is.
    if (auto xml = deviceManager->createStateXml())
    {
        juce::XmlElement::TextFormat format;
        format.newLineChars = "\n";

        if (!FileHandlerBase::replaceTextFile(getDeviceSettingsFile(), xml->toString(format)))
            logSettingsProblem("DeviceSettings.xml could not be written");
    }
}

juce::BigInteger AudioProcessorDriver::getMidiInputState() const
{
    // Bit numbers are positions in the current device list: with three inputs, the first and third
    // enabled, bits 0 and 2 are set.
    juce::BigInteger state;

    if (deviceManager == nullptr)
        return state;

    const auto inputs = juce::MidiInput::getAvailableDevices();

    for (int i = 0; i < inputs.size(); ++i)
        state.setBit(i, deviceManager->isMidiInputDeviceEnabled(inputs[i].identifier));

    return state;
}

void AudioProcessorDriver::toggleMidiInput(const juce::String& inputName, bool enabled)
{
    if (deviceManager == nullptr || inputName.isEmpty())
        return;

    // Names need not be unique, so every input with this name is switched.
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        if (input.name == inputName)
            deviceManager->setMidiInputDeviceEnabled(input.identifier, enabled);
}

void AudioProcessorDriver::resetToDefault()
{
    if (deviceManager == nullptr)
        return;

    // Taken before the manager is initialised again, so the loop below puts back the earlier MIDI
    // choice.
    const auto state = getMidiInputState();
    const auto inputs = juce::MidiInput::getAvailableDevices();

    deviceManager->initialiseWithDefaultDevices(0, 2);

    // An empty state has highest bit -1 and skips the loop. With only bit 1 set, inputs 0 and 1
    // are written and later ones are left alone.
    for (int i = 0; i <= state.getHighestBit(); ++i)
        if (juce::isPositiveAndBelow(i, inputs.size()))
            deviceManager->setMidiInputDeviceEnabled(inputs[i].identifier, state[i]);
}

void AudioProcessorDriver::applySetup(const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // Callers have checked deviceManager for null. The true marks the setup as explicitly chosen,
    // which makes createStateXml() include it.
    const auto error = deviceManager->setAudioDeviceSetup(setup, true);

    if (error.isNotEmpty())
        logSettingsProblem("Audio device setting not applied: " + error);
}

void AudioProcessorDriver::setAudioDevice(const juce::String& deviceName)
{
    if (deviceManager == nullptr)
        return;

    auto setup = deviceManager->getAudioDeviceSetup();
    setup.outputDeviceName = deviceName;
    applySetup(setup);
}

void AudioProcessorDriver::setAudioDeviceType(const juce::String& typeName)
{
    if (deviceManager != nullptr)
        deviceManager->setCurrentAudioDeviceType(typeName, true);
}

void AudioProcessorDriver::setCurrentSampleRate(double sampleRate)
{
    if (deviceManager == nullptr)
        return;

    auto setup = deviceManager->getAudioDeviceSetup();
    setup.sampleRate = sampleRate;
    applySetup(setup);
}

void AudioProcessorDriver::setCurrentBlockSize(int blockSize)
{
    if (deviceManager == nullptr)
        return;

    auto setup = deviceManager->getAudioDeviceSetup();
    setup.bufferSize = blockSize;
    applySetup(setup);
}

void AudioProcessorDriver::setOutputChannelPair(int pairIndex)
{
    if (deviceManager == nullptr || pairIndex < 0 || pairIndex > 63)
        return;

    auto setup = deviceManager->getAudioDeviceSetup();
    setup.outputChannels.clear();
    // Pair 0 maps to channels 0 and 1, pair 63 to channels 126 and 127.
    setup.outputChannels.setBit(2 * pairIndex);
    setup.outputChannels.setBit(2 * pairIndex + 1);
    // With the default flag left on, the manager would choose the channels itself and ignore the
    // bits set above.
    setup.useDefaultOutputChannels = false;
    applySetup(setup);
}

double AudioProcessorDriver::getCurrentSampleRate() const
{
    return player != nullptr ? player->getCurrentSampleRate() : 0.0;
}

int AudioProcessorDriver::getCurrentBlockSize() const
{
    return player != nullptr ? player->getCurrentBlockSize() : 0;
}

juce::Array<int> AudioProcessorDriver::getBufferSizesForDevice(juce::AudioIODevice* device)
{
    return MivoSettings::getUsableBufferSizes(device);
}

juce::StringArray AudioProcessorDriver::getChannelPairs(juce::AudioIODevice* device)
{
    return MivoSettings::getChannelPairNames(device);
}

juce::Array<double> AudioProcessorDriver::getSampleRatesForDevice(juce::AudioIODevice* device)
{
    return MivoSettings::getUsableSampleRates(device);
}
} // namespace mivo
