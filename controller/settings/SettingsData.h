#pragma once

#include "toolkit/identifiers/IdentifierTable.h"
#include "controller/settings/SettingsKeyTable.h"
#include "toolkit/notifications/SafeChangeBroadcaster.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace mivo
{
class MainController;

namespace MivoSettings
{
/** The settings tree ("SettingRoot") of one plug-in instance: one child per settings file it
    holds ("OtherSettings", "AudioSettings", "MidiSettings"), and below each file one child per
    key with the property "value".

    getSetting() is what the engine reads (the controller's getGlobalSetting). A key that was
    never set answers its default: the key table's fixed value, or the value the running engine
    gives (script folder, debug logger, audio driver). Yes/No values read as truth values.
    A change message goes out (asynchronously) when the audio device changed under a setting.
*/
class Data : public SafeChangeBroadcaster
{
public:
    static inline const juce::Identifier rootId = ::mivo::IdentifierTable::get("SettingRoot");
    static inline const juce::Identifier valueId = ::mivo::IdentifierTable::get("value");
    static inline const juce::Identifier optionsId = ::mivo::IdentifierTable::get("options");

    /** The system's MIDI inputs and how one is switched; tests replace it (there is no MIDI
        hardware on a build machine). */
    struct MidiInputControl
    {
        std::function<juce::Array<juce::MidiDeviceInfo>()> getDevices;
        std::function<void(const juce::String& identifier, bool enabled)> setEnabled;
    };

    explicit Data(MainController* mc);
    ~Data() override;

    /** The stored value, or the key's default when it was never set; void for unknown keys. */
    juce::var getSetting(const juce::Identifier& key) const;

    /** Checks and stores a value; the failed check's message when it is refused. */
    juce::Result setSetting(const juce::Identifier& key, const juce::var& value);

    /** The key's default as the running engine gives it (not decoded). */
    juce::var getDefaultSetting(const juce::Identifier& key) const;

    juce::ValueTree& getTree() noexcept { return data; }

    /** Replaces a category's node by the one its file holds (or an empty one), then completes it
        with the defaults of the missing keys. */
    void loadSettingsFromFile(const juce::Identifier& categoryId);
    void reloadAllFromFiles();

    /** "DeviceSettings.xml" for the audio and MIDI settings, "GeneralSettings.xml" for the general
        ones, "<category id>.xml" for the categories this tree writes; all in the product's
        app-data folder. */
    static juce::File getFileForSetting(const juce::Identifier& categoryId);

    void addMissingSettings(juce::ValueTree& categoryNode, const juce::Identifier& categoryId) const;
    void addSetting(juce::ValueTree& categoryNode, const juce::Identifier& key) const;

    /** Writes one category to its file (through a temporary file); audio, MIDI and general
        settings belong to their owners and are skipped. False when nothing could be written. */
    bool saveCategory(const juce::Identifier& categoryId);

    /** Carries a changed value into the running engine (device, autosaver, debug log...). */
    void settingWasChanged(const juce::Identifier& key, const juce::var& newValue);

    void setMidiInputControl(MidiInputControl c) { midiInputs = std::move(c); }

private:
    juce::ValueTree getStoredChild(const juce::Identifier& key) const;
    juce::var getDriverValue(const juce::Identifier& key) const;
    void checkDeviceAfterChange();
    void applyMidiChannels(const juce::String& channelName);
    void applyMidiInputMask(juce::int64 mask);
    void updateExpansionLink(bool shouldLink);

    MainController* mc;
    juce::ValueTree data { rootId };
    MidiInputControl midiInputs;

    JUCE_DECLARE_NON_COPYABLE(Data)
};

/** The file parsed as XML and converted; an invalid tree when it cannot be read. */
juce::ValueTree loadValueTreeFromFile(const juce::File& file, const juce::Identifier& categoryId);

/** The element as a tree; a device setup read for the audio or MIDI settings gives their empty node. */
juce::ValueTree convertFromXml(const juce::XmlElement& element, const juce::Identifier& categoryId);

/** The category as it is stored: the project's "RedirectSampleFolder" names a folder of one
    machine and stays out. Void values are written as empty texts. */
std::unique_ptr<juce::XmlElement> getConvertedXml(const juce::ValueTree& categoryNode);
} // namespace MivoSettings
} // namespace mivo
