#include "controller/settings/SettingsData.h"

#include "controller/MainController.h"
#include "controller/files/AudioProcessorDriver.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/KnownXmlFiles.h"
#include "controller/logging/DebugLogger.h"
#include "controller/services/ControllerServices.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "pools/expansion/ExpansionHandler.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace mivo::MivoSettings
{
namespace
{
AudioProcessorDriver* asDriver(MainController* mc)
{
    return dynamic_cast<AudioProcessorDriver*>(mc);
}

Data::MidiInputControl createSystemMidiInputs(MainController* mc)
{
    Data::MidiInputControl c;
    c.getDevices = [] { return juce::MidiInput::getAvailableDevices(); };
    c.setEnabled = [mc](const juce::String& identifier, bool enabled)
    {
        if (auto* driver = asDriver(mc); driver != nullptr && driver->deviceManager != nullptr)
            driver->deviceManager->setMidiInputDeviceEnabled(identifier, enabled);
    };
    return c;
}
} // namespace

Data::Data(MainController* controller) : SafeChangeBroadcaster("Settings"), mc(controller)
{
    midiInputs = createSystemMidiInputs(mc);

    for (const auto& categoryId : getCategoryIds())
        data.appendChild(juce::ValueTree(categoryId), nullptr);

    reloadAllFromFiles();
}

Data::~Data() = default;

juce::File Data::getFileForSetting(const juce::Identifier& categoryId)
{
    const auto* file = findFile(categoryId);

    if (file == nullptr)
        return {};

    // The categories this tree writes get a file of their own, so that Save keeps what it says.
    const auto name = file->shippedFileName.isNotEmpty() ? file->shippedFileName
                                                         : (file->isWritten ? categoryId.toString() + ".xml" : juce::String());

    return name.isNotEmpty() ? FileHandlerBase::getPlainChildFile(FrontendHandler::getAppDataDirectory(), name) : juce::File();
}

juce::ValueTree loadValueTreeFromFile(const juce::File& file, const juce::Identifier& categoryId)
{
    if (file == juce::File())
        return {};

    // The audio and MIDI settings share a file, and every instance reads them as it starts.
    const auto parsed = KnownXmlFiles::read(file);
    return parsed.xml != nullptr ? convertFromXml(*parsed.xml, categoryId) : juce::ValueTree();
}

juce::ValueTree convertFromXml(const juce::XmlElement& element, const juce::Identifier& categoryId)
{
    // The device setup belongs to the audio driver: nothing of it becomes a setting.
    if (element.hasTagName("DEVICESETUP")
        && (categoryId == SettingFileIds::AudioSettings || categoryId == SettingFileIds::MidiSettings))
        return juce::ValueTree(categoryId);

    return juce::ValueTree::fromXml(element);
}

std::unique_ptr<juce::XmlElement> getConvertedXml(const juce::ValueTree& categoryNode)
{
    auto copy = categoryNode.createCopy();

    if (copy.hasType(SettingFileIds::ProjectSettings))
        copy.removeChild(copy.getChildWithName(ProjectSettingIds::RedirectSampleFolder), nullptr);

    // A key without a value is stored as an empty text, never as "undefined".
    for (auto child : copy)
        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto name = child.getPropertyName(i);

            if (child[name].isVoid() || child[name].isUndefined())
                child.setProperty(name, juce::String(), nullptr);
        }

    return copy.createXml();
}

void Data::loadSettingsFromFile(const juce::Identifier& categoryId)
{
    auto node = loadValueTreeFromFile(getFileForSetting(categoryId), categoryId);

    if (! node.isValid() || ! node.hasType(categoryId))
        node = juce::ValueTree(categoryId);

    data.removeChild(data.getChildWithName(categoryId), nullptr);
    data.appendChild(node, nullptr);
    addMissingSettings(node, categoryId);
}

void Data::reloadAllFromFiles()
{
    for (const auto& categoryId : getCategoryIds())
        loadSettingsFromFile(categoryId);
}

void Data::addMissingSettings(juce::ValueTree& categoryNode, const juce::Identifier& categoryId) const
{
    for (const auto& key : getKeysForCategory(categoryId))
        addSetting(categoryNode, key);
}

void Data::addSetting(juce::ValueTree& categoryNode, const juce::Identifier& key) const
{
    if (categoryNode.getChildWithName(key).isValid())
        return;

    juce::ValueTree child(key);
    child.setProperty(valueId, getDefaultSetting(key), nullptr);
    categoryNode.appendChild(child, nullptr);
}

bool Data::saveCategory(const juce::Identifier& categoryId)
{
    const auto* file = findFile(categoryId);

    if (file == nullptr || ! file->isWritten)
        return false;

    auto node = data.getChildWithName(categoryId);

    if (! node.isValid())
        return false;

    for (auto child : node)
        if (child[optionsId].toString() == "Yes\nNo")
            child.setProperty(valueId, (bool) decodeStoredValue(child[valueId]) ? "Yes" : "No", nullptr);

    const auto target = getFileForSetting(categoryId);

    if (target == juce::File())
        return false;

    auto xml = getConvertedXml(node);
    return FileHandlerBase::replaceTextFile(target, xml->toString());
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
    auto* driver = asDriver(mc);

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

    if (key == AudioSettingIds::Output)
        return getCurrentOutputPairName(device);

    if (key == AudioSettingIds::Samplerate)
        return device != nullptr ? device->getCurrentSampleRate() : (mc != nullptr ? mc->getHostSampleRate() : 0.0);

    if (key == AudioSettingIds::BufferSize)
        return device != nullptr ? device->getCurrentBufferSizeSamples() : (mc != nullptr ? mc->getHostBlockSize() : 0);

    if (key == MidiSettingIds::MidiInput)
        return driver != nullptr ? (juce::int64) driver->getMidiInputState().toInt64() : (juce::int64) 0;

    return {};
}

//==============================================================================

void Data::settingWasChanged(const juce::Identifier& key, const juce::var& newValue)
{
    if (mc == nullptr)
        return;

    const auto text = newValue.toString();
    auto* driver = asDriver(mc);

    if (key == ScriptingSettingIds::EnableCallstack)
        mc->applyCallstackSetting();
    else if (key == OtherSettingIds::UseOpenGL)
        mc->showMessageBox("Reopen MIVO window", "Restart MIVO (or reopen this window) in order to apply the new Graphics setting", 0);
    else if (key == OtherSettingIds::EnableAutosave || key == OtherSettingIds::AutosaveInterval)
        mc->getAutoSaver().updateFromSettings();
    else if (key == ScriptingSettingIds::EnableOptimizations)
    {
        if (auto* globals = mc->getGlobalVariableObject())
            for (const auto& p : globals->getProperties())
                globals->setProperty(p.name, juce::var());

        mc->recompileAllScripts();
    }
    else if (key == ScriptingSettingIds::EnableDebugMode)
    {
        if ((bool) decodeStoredValue(newValue))
            mc->getDebugLogger().startLogging();
        else
            mc->getDebugLogger().stopLogging();
    }
    else if (driver != nullptr && key == AudioSettingIds::Samplerate)
        driver->setCurrentSampleRate(text.getDoubleValue());
    else if (driver != nullptr && key == AudioSettingIds::BufferSize)
        driver->setCurrentBlockSize(text.getIntValue());
    else if (driver != nullptr && key == AudioSettingIds::Driver)
    {
        if (text.isEmpty())
            return;

        driver->setAudioDeviceType(text);
        checkDeviceAfterChange();
    }
    else if (driver != nullptr && key == AudioSettingIds::Device)
    {
        if (text.isEmpty())
            return;

        driver->setAudioDevice(text);
        checkDeviceAfterChange();
    }
    else if (driver != nullptr && key == AudioSettingIds::Output)
    {
        if (text.isEmpty() || driver->deviceManager == nullptr)
            return;

        const int index = getChannelPairNames(driver->deviceManager->getCurrentAudioDevice()).indexOf(text);

        if (index >= 0)
            driver->setOutputChannelPair(index);
    }
    else if (key == MidiSettingIds::MidiInput)
        applyMidiInputMask((juce::int64) newValue);
    else if (key == MidiSettingIds::MidiChannels)
        applyMidiChannels(text);
    else if (key == ProjectSettingIds::LinkExpansionsToProject)
        updateExpansionLink((bool) decodeStoredValue(newValue));
}

void Data::checkDeviceAfterChange()
{
    auto* driver = asDriver(mc);

    if (driver == nullptr || driver->deviceManager == nullptr)
        return;

    if (driver->deviceManager->getCurrentAudioDevice() == nullptr)
    {
        mc->showMessageBox("Error initialising driver", "The audio driver could not be opened. The default settings will be loaded.", 3);
        driver->resetToDefault();
    }

    sendChangeMessage();
}

void Data::applyMidiInputMask(juce::int64 mask)
{
    if (! midiInputs.getDevices || ! midiInputs.setEnabled)
        return;

    const auto devices = midiInputs.getDevices();

    for (int i = 0; i < devices.size() && i < 64; ++i)
        if (devices[i].name.isNotEmpty())
            midiInputs.setEnabled(devices[i].identifier, ((juce::uint64) mask >> i) & 1u);
}

void Data::applyMidiChannels(const juce::String& channelName)
{
    const int index = getMidiChannelNames().indexOf(channelName);
    const int mask = index >= 0 ? (1 << index) : 0;

    if (auto* gsm = mc->getGlobalSettingManager())
        gsm->setChannelData(mask);

    // Bit 0 is "all channels", bit k channel k.
    if (auto* chain = mc->getMainSynthChain())
    {
        auto& channels = chain->getActiveChannelData();
        channels[16] = (mask & 1) != 0;

        for (int c = 0; c < 16; ++c)
            channels[(size_t) c] = (mask & (1 << (c + 1))) != 0;
    }
}

void Data::updateExpansionLink(bool shouldLink)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                            .getChildFile(getSetting(UserSettingIds::Company).toString())
                            .getChildFile(getSetting(ProjectSettingIds::Name).toString())
                            .getChildFile("Expansions");

    juce::File target;

    if (auto* handler = mc->getExpansionHandlerIfCreated(); handler != nullptr && shouldLink)
        target = handler->getExpansionFolder();

    FileHandlerBase::createLinkFile(folder, target);
}
} // namespace mivo::MivoSettings
