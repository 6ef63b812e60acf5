#include "controller/settings/SettingsData.h"

#include "controller/MainController.h"
#include "controller/files/AudioProcessorDriver.h"
#include "controller/files/FrontendHandler.h"
#include "controller/logging/DebugLogger.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace mivo::MivoSettings
{
Data::Data(MainController* controller) : mc(controller)
{
    for (const auto& fileId : getCategoryIds())
    {
        juce::ValueTree file(fileId);

        for (const auto& key : getKeysForCategory(fileId))
        {
            juce::ValueTree child(key);
            child.setProperty(valueId, getDefaultSetting(key), nullptr);
            file.appendChild(child, nullptr);
        }

        data.appendChild(file, nullptr);
    }
}

juce::ValueTree Data::getStoredChild(const juce::Identifier& key) const
{
    for (const auto& file : data)
    {
        auto child = file.getChildWithName(key);

        if (child.isValid() && child.hasProperty(valueId))
            return child;
    }

    return {};
}

juce::var Data::getSetting(const juce::Identifier& key) const
{
    if (auto child = getStoredChild(key); child.isValid())
        return decodeStoredValue(child[valueId]);

    return decodeStoredValue(getDefaultSetting(key));
}

juce::Result Data::setSetting(const juce::Identifier& key, const juce::var& value)
{
    const auto* row = findKey(key);

    if (row == nullptr)
        return juce::Result::fail("Unknown setting: " + key.toString());

    const auto check = checkInput(key, value);

    if (check.failed())
        return check;

    auto file = data.getChildWithName(row->fileId);

    if (! file.isValid())
    {
        file = juce::ValueTree(row->fileId);
        data.appendChild(file, nullptr);
    }

    auto child = file.getChildWithName(key);

    if (! child.isValid())
    {
        child = juce::ValueTree(key);
        file.appendChild(child, nullptr);
    }

    child.setProperty(valueId, value, nullptr);
    return juce::Result::ok();
}

juce::var Data::getDefaultSetting(const juce::Identifier& key) const
{
    const auto* row = findKey(key);

    if (row == nullptr)
        return {};

    switch (row->defaultSource)
    {
        case DefaultSource::fixed: return getFixedDefault(key);
        case DefaultSource::none: return {};
        case DefaultSource::scriptFolder: return getGlobalScriptPathDefault(FrontendHandler::getAppDataDirectory());
        case DefaultSource::debugLogger:
            return getEnableDebugModeDefault(mc != nullptr && mc->getDebugLogger().isLogging());
        case DefaultSource::audioDriver: return getDriverValue(key);
    }

    return {};
}

juce::var Data::getDriverValue(const juce::Identifier& key) const
{
    auto* driver = dynamic_cast<AudioProcessorDriver*>(mc);

    if (key == MidiSettingIds::MidiChannels)
    {
        auto* settings = mc != nullptr ? mc->getGlobalSettingManager() : nullptr;
        return getMidiChannelsDefault(settings != nullptr ? settings->getChannelData() : 1);
    }

    // The plug-in has no device of its own: the host's figures are the ones in use.
    auto* dm = driver != nullptr ? driver->deviceManager : nullptr;
    auto* device = dm != nullptr ? dm->getCurrentAudioDevice() : nullptr;

    if (key == AudioSettingIds::Driver)
        return dm != nullptr ? dm->getCurrentAudioDeviceType() : juce::String();

    if (key == AudioSettingIds::Device)
        return getDeviceDefault(device != nullptr ? device->getName() : juce::String());

    if (key == AudioSettingIds::Samplerate)
        return device != nullptr ? device->getCurrentSampleRate() : (mc != nullptr ? mc->getHostSampleRate() : 0.0);

    if (key == AudioSettingIds::BufferSize)
        return device != nullptr ? device->getCurrentBufferSizeSamples() : (mc != nullptr ? mc->getHostBlockSize() : 0);

    if (key == MidiSettingIds::MidiInput)
        return driver != nullptr ? (juce::int64) driver->getMidiInputState().toInt64() : (juce::int64) 0;

    return {};
}
} // namespace mivo::MivoSettings
