#pragma once

#include "controller/settings/SettingsKeyTable.h"

#include <juce_data_structures/juce_data_structures.h>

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
*/
class Data
{
public:
    static inline const juce::Identifier rootId { "SettingRoot" };
    static inline const juce::Identifier valueId { "value" };

    explicit Data(MainController* mc);

    /** The stored value, or the key's default when it was never set; void for unknown keys. */
    juce::var getSetting(const juce::Identifier& key) const;

    /** Checks and stores a value; the failed check's message when it is refused. */
    juce::Result setSetting(const juce::Identifier& key, const juce::var& value);

    /** The key's default as the running engine gives it (not decoded). */
    juce::var getDefaultSetting(const juce::Identifier& key) const;

    juce::ValueTree& getTree() noexcept { return data; }

private:
    juce::ValueTree getStoredChild(const juce::Identifier& key) const;
    juce::var getDriverValue(const juce::Identifier& key) const;

    MainController* mc;
    juce::ValueTree data { rootId };

    JUCE_DECLARE_NON_COPYABLE(Data)
};
} // namespace MivoSettings
} // namespace mivo
