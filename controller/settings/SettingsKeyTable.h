#pragma once

#include "controller/settings/SettingIds.h"

namespace juce
{
class AudioIODevice;
}

namespace mivo
{
/** The vocabulary of the settings files as data: per key its file, value type, default, choice
    list, path test and value check; per file its page, shipped file and ordered key list. The
    settings tree and the settings window read everything from here.

    Lookups compare identifiers by identity only. Nothing here touches the running engine:
    defaults that depend on it are marked by their DefaultSource, and the pure rules that
    compute them are the helper functions at the end.
*/
namespace MivoSettings
{
enum class ValueType
{
    text,        // stored as text
    yesNo,       // stored as "Yes" or "No", read back as a truth value
    folder,      // an absolute folder path, as text
    file,        // an absolute file path, as text
    number,      // a floating-point number
    wholeNumber, // an integer
    choice,      // the text of one entry of the choice list
    bitMask      // a 64-bit integer, one bit per entry of a list
};

enum class DefaultSource
{
    fixed,          // the row's default value (which may be the empty text)
    none,           // the empty (void) value
    scriptFolder,   // the folder "scripts" in the product's app-data folder, created on demand
    debugLogger,    // "Yes" while the debug logger is logging, else "No"
    audioDriver     // read from the audio driver when asked
};

using CheckFunction = juce::Result (*) (const juce::var& value);

struct KeyInfo
{
    juce::Identifier fileId;
    juce::Identifier key;
    ValueType type;
    DefaultSource defaultSource;
    juce::var defaultValue;
    juce::StringArray choices;
    CheckFunction check = nullptr;   // nullptr: the key takes any value

    bool isPath() const noexcept { return type == ValueType::folder || type == ValueType::file; }
};

struct FileInfo
{
    juce::Identifier id;
    juce::String page;              // settings window page, empty when the file has none
    juce::String shippedFileName;   // file in the app-data folder of the shipped instrument, or empty
    bool isWritten;                 // the settings tree never writes audio, MIDI and general settings
    bool listsKeys;                 // audio, MIDI and general settings have no key list
};

/** Every key, files in declaration order, keys of a file in file order. A key that two files
    hold ("Description") has a row for each.
*/
const juce::Array<KeyInfo>& getAllKeys();

/** Every settings file in declaration order. */
const juce::Array<FileInfo>& getAllFiles();

/** The first row of the key, or nullptr for an unknown key. */
const KeyInfo* findKey (const juce::Identifier& key);

/** The row of a settings file, or nullptr for an unknown id. */
const FileInfo* findFile (const juce::Identifier& fileId);

/** The settings files the plug-in creates its settings tree with, in order:
    "OtherSettings", "AudioSettings", "MidiSettings".
*/
juce::Array<juce::Identifier> getCategoryIds();

/** The ordered key list of a file; empty for "AudioSettings", "MidiSettings", "GeneralSettings"
    and unknown ids.
*/
juce::Array<juce::Identifier> getKeysForCategory (const juce::Identifier& fileId);

/** The fixed default: the row's value, the void value for keys without a default, for keys
    whose default comes from the running engine and for unknown keys.
*/
juce::var getFixedDefault (const juce::Identifier& key);

/** "Yes", "No" for Yes/No keys, the fixed list of a choice key, empty for every other key. */
juce::StringArray getChoicesForSetting (const juce::Identifier& key);

/** True for the folder and file keys. */
bool isFileId (const juce::Identifier& key);

/** True for "MidiInput", which the settings window shows as a list of toggles. */
bool isToggleListProperty (const juce::Identifier& key);

/** Checks a value entered for a key: ok, or failed with the message the window shows.
    Keys without a rule take any value. Never throws.
*/
juce::Result checkInput (const juce::Identifier& key, const juce::var& value);

/** The text the "Wrong input" box shows for a refused value. */
juce::String getWrongInputText (const juce::String& checkMessage);

/** A stored value as readers get it: "Yes" becomes true, "No" false, anything else unchanged. */
juce::var decodeStoredValue (const juce::var& stored);

/** The display title of a key or category: a space before every capital that follows a
    character which is not one ("EnableAutosave" gives "Enable Autosave", "UUID" stays).
    Removing the spaces gives the id back. */
juce::String prettifyId (const juce::Identifier& id);

/** The markdown help of a key: "### " + its title, then its lines; empty for keys without help,
    categories and unknown ids. */
juce::String getMarkdownText (const juce::Identifier& key);

//==============================================================================
// Option lists of an audio device (null gives empty lists).

/** The output channels two at a time ("Output 1 + 2"), an odd last one alone. */
juce::StringArray getChannelPairNames (juce::AudioIODevice* device);

/** Of 44.1, 48, 88.2, 96, 176.4 and 192 kHz those the device offers, in that order. */
juce::Array<double> getUsableSampleRates (juce::AudioIODevice* device);

/** The device's buffer sizes (the usual powers of two of a long list), with its current and
    default sizes, ascending. */
juce::Array<int> getUsableBufferSizes (juce::AudioIODevice* device);

/** The pair of the highest active output channel, or "" when none is active. */
juce::String getCurrentOutputPairName (juce::AudioIODevice* device);

/** The pair name of two channel names: the first, " + ", the second after the part they share
    up to a word break ("Out 11", "Out 12" give "Out 11 + 12"). */
juce::String getPairName (const juce::String& first, const juce::String& second);

//==============================================================================
// Defaults computed from the running engine, given what the engine reports.

/** "All channels", then "Channel 1" to "Channel 16". */
const juce::StringArray& getMidiChannelNames();

/** The channel-list entry at the index of the highest set bit of the driver's MIDI channel word
    (its magnitude); empty for a word of 0 or a bit beyond the list.
*/
juce::String getMidiChannelsDefault (int midiChannelWord);

/** "Yes" while the debug logger is logging, else "No". */
juce::String getEnableDebugModeDefault (bool debugLoggerIsLogging);

/** The name of the open audio device, or "No Device" when none is open. */
juce::String getDeviceDefault (const juce::String& openDeviceName);

/** The full path of the folder "scripts" inside the app-data folder; the folder is created when
    it does not exist.
*/
juce::String getGlobalScriptPathDefault (const juce::File& appDataFolder);

//==============================================================================
// Run-time readings of stored values.

/** The longest script execution time in seconds: the stored value, but at least 2. */
double getCompileTimeoutSeconds (const juce::var& stored);

/** The code font size: the stored value, but at least 14. */
float getCodeFontSize (const juce::var& stored);

/** The auto-saver's period: the interval in minutes × 60,000, where an interval outside 1 to 30
    counts as 5.
*/
int getAutosavePeriodMilliseconds (const juce::var& stored);
} // namespace MivoSettings
} // namespace mivo
