/*
 * Describes the settings keys in one place and answers questions about them: which file a key
 * belongs to, its type, default, choices and check. The rows exist as constant data that refers to
 * identifiers by address; lookups scan that data, and a file's full KeyInfo rows are built once,
 * when first needed, and then stay unchanged, so pointers handed out remain valid. Around the
 * table sit the checks applied to input, the decoding of stored values, and helpers that turn an
 * audio device or engine state into names, lists and defaults.
 */
#include "controller/settings/SettingsKeyTable.h"

#include "toolkit/text/RegexHelpers.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>
#include <limits>
#include <mutex>

namespace mivo
{
namespace MivoSettings
{
namespace
{
//==============================================================================
// Value checks. Each returns the first failing rule's message.

juce::Result checkAutosaveInterval (const juce::var& value)
{
    // Read as text like the editor holds it, narrowed to float; 30 itself is refused.
    auto minutes = value.toString().getFloatValue();

    if (std::fpclassify (minutes) == FP_SUBNORMAL)
        minutes = 0.0f;

    if (value.isVoid() || value.isUndefined())
        minutes = 0.0f;

    // Text with no leading number reads as 0 and fails at the lower bound; '1' and '29.5' pass.
    if (std::isfinite (minutes) && minutes >= 1.0f && minutes < 30.0f)
        return juce::Result::ok();

    return juce::Result::fail ("The autosave interval must be between 1 and 30 minutes");
}

// Counts the parts as dots plus one, after removing the letter v in either case: 'v1.2.3' becomes
// '1.2.3' and gives 3, while '1.0' gives 2 and is refused. What stands between the dots is not
// looked at.
juce::Result checkVersion (const juce::var& value)
{
    const auto text = value.toString().removeCharacters ("vV");
    int numParts = 1;

    for (auto c : text)
        if (c == '.')
            ++numParts;

    if (numParts == 3)
        return juce::Result::ok();

    return juce::Result::fail ("The version number is not a valid semantic version number. Use something like 1.0.0.\n"
                               " This is required for the user presets to detect whether it should ask for updating the "
                               "presets after a version bump.");
}

juce::Result checkPattern (const juce::var& value, const char* pattern)
{
    const auto text = value.toString();

    if (matchesRegex (pattern, text))
        return juce::Result::ok();

    return juce::Result::fail (text + " doesn't match the required format.");
}

// Asks for 'com.' and two more parts of letters, digits or underscores. 'com.mycompany.product'
// fits; 'com.my-company.product' does not, as the hyphen is outside the character class, and
// neither does 'com.a.b.c' with its extra part.
juce::Result checkBundleIdentifier (const juce::var& value)
{
    return checkPattern (value, "com\\.[\\w_]+\\.[\\w_]+$");
}

juce::Result checkAppGroupId (const juce::var& value)
{
    return checkPattern (value, "group\\.[\\w_]+\\.[\\w_]+$");
}

// The length test pins the text to the four characters the pattern describes, so a longer text
// that merely contains such a run, like 'xAbcd', is refused whether or not the regex has to match
// the whole text.
juce::Result checkFourCharacterCode (const juce::var& value)
{
    const auto text = value.toString();

    if (text.length() == 4 && matchesRegex ("[A-Z][a-z][a-z][a-z]", text))
        return juce::Result::ok();

    return juce::Result::fail ("The code doesn't match the required formula. Use something like 'Abcd'\n"
                               "This is required for exported AU plugins to pass the AU validation.");
}

// An empty text contains no forbidden character and so passes the first test, which is why
// emptiness is tested separately.
juce::Result checkName (const juce::var& value)
{
    const auto text = value.toString();

    if (! text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890 _-"))
        return juce::Result::fail ("Illegal Project name\nThe Project name must not contain exotic characters");

    if (text.isEmpty())
        return juce::Result::fail ("The project name / company name must not be empty");

    return juce::Result::ok();
}

// A path typed by hand may be relative or empty; juce::File only takes absolute paths.
bool isExistingFolder (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
}

// The order matters: the second test builds a juce::File from the path, and by then the first has
// established that the path is absolute.
juce::Result checkMivoPath (const juce::var& value)
{
    const auto path = value.toString();

    if (! isExistingFolder (path))
        return juce::Result::fail ("The MIVO path is not a valid directory");

    if (! juce::File (path).getChildFile ("mv_core").isDirectory())
        return juce::Result::fail ("The MIVO path does not contain the MIVO source code");

    return juce::Result::ok();
}

juce::Result checkGlobalScriptPath (const juce::var& value)
{
    if (! isExistingFolder (value.toString()))
        return juce::Result::fail ("The global script folder is not a valid directory");

    return juce::Result::ok();
}

//==============================================================================
// The rows as constant data: finding a key and listing a file's keys read only these, and the
// rows with their texts and lists are made per file when one of its keys is first asked for.

enum class ChoiceList : uint8_t { none, yesNo, aax, vst3, expansionTypes, visualStudio, midiChannels };

// A default in a form that can be a compile-time constant, which a juce::var cannot. The kind says
// which other member counts: text or string for the two kinds of those names, number for integer
// and real, and no member for yes, no and none. makeDefault() turns it into the var.
struct DefaultSpec
{
    enum class Kind : uint8_t { none, text, string, integer, real, yes, no };

    Kind kind = Kind::none;
    const char* text = nullptr;
    const juce::String* string = nullptr;
    double number = 0.0;
};

// One key as constant data. The key is held by address because the address of a static object is
// known at compile time, while the Identifier itself is constructed at run time. The object needs
// static storage, or the constexpr tables would not compile.
struct RowSpec
{
    const juce::Identifier* key;
    ValueType type;
    DefaultSource source;
    DefaultSpec def;
    ChoiceList choices;
    CheckFunction check;
};

constexpr DefaultSpec textDefault (const char* t) { return { DefaultSpec::Kind::text, t, nullptr, 0.0 }; }

constexpr RowSpec text (const juce::Identifier& key, const char* def, CheckFunction check = nullptr)
{
    return { &key, ValueType::text, DefaultSource::fixed, textDefault (def), ChoiceList::none, check };
}

// Without a default, getFixedDefault() answers void. That differs from a default of "", as
// GlobalSamplePath has, which answers an empty string.
constexpr RowSpec textWithoutDefault (const juce::Identifier& key, CheckFunction check = nullptr)
{
    return { &key, ValueType::text, DefaultSource::none, {}, ChoiceList::none, check };
}

// Yes/No defaults are kept as texts, matching the two entries of the choice list;
// decodeStoredValue() is what turns such texts into truth values.
constexpr RowSpec yes (const juce::Identifier& key)
{
    return { &key, ValueType::yesNo, DefaultSource::fixed, { DefaultSpec::Kind::yes }, ChoiceList::yesNo, nullptr };
}

constexpr RowSpec no (const juce::Identifier& key)
{
    return { &key, ValueType::yesNo, DefaultSource::fixed, { DefaultSpec::Kind::no }, ChoiceList::yesNo, nullptr };
}

constexpr RowSpec folder (const juce::Identifier& key, const char* def, CheckFunction check = nullptr)
{
    return { &key, ValueType::folder, DefaultSource::fixed, textDefault (def), ChoiceList::none, check };
}

constexpr RowSpec folderWithoutDefault (const juce::Identifier& key, CheckFunction check = nullptr)
{
    return { &key, ValueType::folder, DefaultSource::none, {}, ChoiceList::none, check };
}

constexpr RowSpec choice (const juce::Identifier& key, DefaultSpec def, ChoiceList choices)
{
    return { &key, ValueType::choice, DefaultSource::fixed, def, choices, nullptr };
}

// The value depends on the open device, so the row carries just the source, and getFixedDefault()
// answers void for it.
constexpr RowSpec fromDriver (const juce::Identifier& key, ValueType type, ChoiceList choices = ChoiceList::none)
{
    return { &key, type, DefaultSource::audioDriver, {}, choices, nullptr };
}

// The kind decides the type inside the var: AutosaveInterval gets the int 5 and CompileTimeout the
// double 5.0, though both pass through a double here.
constexpr RowSpec number (const juce::Identifier& key, ValueType type, DefaultSpec::Kind kind, double def,
                          CheckFunction check = nullptr)
{
    return { &key, type, DefaultSource::fixed, { kind, nullptr, nullptr, def }, ChoiceList::none, check };
}

namespace P = ProjectSettingIds;
namespace U = UserSettingIds;
namespace C = CompilerSettingIds;
namespace E = ExpansionSettingIds;
namespace A = AudioSettingIds;
namespace S = ScriptingSettingIds;
namespace O = OtherSettingIds;
using Kind = DefaultSpec::Kind;

// The order of the rows is the order in which getKeysForCategory() and getAllKeys() list the keys.
// A key without a row in one of these tables is unknown to findKey() and so has no default,
// choices or check.
constexpr RowSpec projectRows[] = {
    textWithoutDefault (P::Name, checkName),
    text (P::Version, "1.0.0", checkVersion),
    textWithoutDefault (P::Description),
    text (P::BundleIdentifier, "com.mycompany.product", checkBundleIdentifier),
    text (P::PluginCode, "Abcd", checkFourCharacterCode),
    yes (P::EmbedAudioFiles),
    yes (P::EmbedImageFiles),
    no (P::SupportFullDynamicsMLAC),
    textWithoutDefault (P::AdditionalDspLibraries),
    textWithoutDefault (P::OSXStaticLibs),
    textWithoutDefault (P::WindowsStaticLibFolder),
    textWithoutDefault (P::ExtraDefinitionsWindows),
    textWithoutDefault (P::ExtraDefinitionsOSX),
    textWithoutDefault (P::ExtraDefinitionsIOS),
    textWithoutDefault (P::ExtraDefinitionsLinux),
    textWithoutDefault (P::AppGroupID, checkAppGroupId),
    folderWithoutDefault (P::RedirectSampleFolder),
    choice (P::AAXCategoryFX, textDefault ("AAX_ePlugInCategory_Modulation"), ChoiceList::aax),
    choice (P::VST3Category, textDefault (""), ChoiceList::vst3),
    no (P::SupportMonoFX),
    no (P::EnableMidiInputFX),
    no (P::EnableMidiOut),
    no (P::EnableSoundGeneratorsFX),
    no (P::VST3Support),
    no (P::UseRawFrontend),
    choice (P::ExpansionType, { Kind::string, nullptr, &ExpansionTypeNames::disabled, 0.0 }, ChoiceList::expansionTypes),
    no (P::LinkExpansionsToProject),
    no (P::ReadOnlyFactoryPresets),
    no (P::ForceStereoOutput),
    no (P::AdminPermissions),
    yes (P::EmbedUserPresets),
    no (P::OverwriteOldUserPresets),
    no (P::EnableGlobalPreprocessor),
    no (P::UseGlobalAppDataFolderWindows),
    no (P::UseGlobalAppDataFolderMacOS),
    textWithoutDefault (P::DefaultUserPreset),
};

constexpr RowSpec userRows[] = {
    text (U::Company, "My Company", checkName),
    text (U::CompanyCode, "Abcd", checkFourCharacterCode),
    text (U::CompanyURL, "https://www.mycompany.com"),
    text (U::CompanyCopyright, "(c) 2024, My Company"),
    textWithoutDefault (U::TeamDevelopmentID),
};

constexpr RowSpec compilerRows[] = {
    folderWithoutDefault (C::MivoPath, checkMivoPath),
    choice (C::VisualStudioVersion, textDefault ("Visual Studio 2017"), ChoiceList::visualStudio),
    yes (C::UseIPP),
    no (C::LegacyCPUSupport),
    yes (C::RebuildPoolFiles),
    yes (C::Support32BitMacOS),
    folderWithoutDefault (C::CustomNodePath),
    folderWithoutDefault (C::FaustPath),
    no (C::FaustExternalEditor),
    no (C::EnableLoris),
};

// Description has the same text as the project's key, and findKey() reaches the project rows
// first, so a lookup by key returns the project's row; this one appears in the listings.
constexpr RowSpec expansionRows[] = {
    textWithoutDefault (E::UUID),
    textWithoutDefault (E::Tags),
    textWithoutDefault (E::Description),
};

constexpr RowSpec audioRows[] = {
    fromDriver (A::Driver, ValueType::text),
    fromDriver (A::Device, ValueType::text),
    fromDriver (A::Output, ValueType::text),
    fromDriver (A::Samplerate, ValueType::number),
    fromDriver (A::BufferSize, ValueType::wholeNumber),
};

constexpr RowSpec midiRows[] = {
    fromDriver (MidiSettingIds::MidiInput, ValueType::bitMask),
    fromDriver (MidiSettingIds::MidiChannels, ValueType::choice, ChoiceList::midiChannels),
};

constexpr RowSpec scriptingRows[] = {
    no (S::EnableCallstack),
    no (S::EnableOptimizations),
    { &S::GlobalScriptPath, ValueType::folder, DefaultSource::scriptFolder, {}, ChoiceList::none, checkGlobalScriptPath },
    number (S::CompileTimeout, ValueType::number, Kind::real, 5.0),
    number (S::CodeFontSize, ValueType::number, Kind::real, 17.0),
    { &S::EnableDebugMode, ValueType::yesNo, DefaultSource::debugLogger, {}, ChoiceList::yesNo, nullptr },
    no (S::SaveConnectedFilesOnCompile),
    yes (S::EnableMousePositioning),
};

// EnableShaderLineNumbers is a Yes/No key with no default, so getFixedDefault() gives void for it
// rather than 'No'.
constexpr RowSpec otherRows[] = {
    no (O::UseOpenGL),
    folder (O::GlobalSamplePath, ""),
    yes (O::EnableAutosave),
    number (O::AutosaveInterval, ValueType::wholeNumber, Kind::integer, 5, checkAutosaveInterval),
    yes (O::AudioThreadGuardEnabled),
    { &O::ExternalEditorPath, ValueType::file, DefaultSource::fixed, textDefault (""), ChoiceList::none, nullptr },
    yes (O::AutoShowWorkspace),
    { &O::EnableShaderLineNumbers, ValueType::yesNo, DefaultSource::none, {}, ChoiceList::yesNo, nullptr },
};

constexpr RowSpec docRows[] = {
    folder (DocumentationSettingIds::DocRepository, ""),
    yes (DocumentationSettingIds::RefreshOnStartup),
};

constexpr RowSpec snexRows[] = {
    yes (SnexWorkbenchSettingIds::PlayOnRecompile),
    yes (SnexWorkbenchSettingIds::AddFade),
};

struct FileRows
{
    const juce::Identifier* file;
    const RowSpec* rows;
    int numRows;
};

// Taking the array by reference lets the compiler deduce its length, so numRows cannot fall out of
// step with the table; userRows, for one, gives 5.
template <size_t N>
constexpr FileRows rowsOf (const juce::Identifier& file, const RowSpec (&rows)[N])
{
    return { &file, rows, (int) N };
}

// The files with keys, in declaration order.
constexpr FileRows filesWithRows[] = {
    rowsOf (SettingFileIds::ProjectSettings, projectRows),
    rowsOf (SettingFileIds::UserSettings, userRows),
    rowsOf (SettingFileIds::CompilerSettings, compilerRows),
    rowsOf (SettingFileIds::ExpansionSettings, expansionRows),
    rowsOf (SettingFileIds::AudioSettings, audioRows),
    rowsOf (SettingFileIds::MidiSettings, midiRows),
    rowsOf (SettingFileIds::ScriptingSettings, scriptingRows),
    rowsOf (SettingFileIds::OtherSettings, otherRows),
    rowsOf (SettingFileIds::DocSettings, docRows),
    rowsOf (SettingFileIds::SnexWorkbenchSettings, snexRows),
};

constexpr int numFilesWithRows = (int) std::size (filesWithRows);

const juce::StringArray& getChoiceList (ChoiceList list)
{
    static const juce::StringArray none, yesNo { "Yes", "No" };

    switch (list)
    {
        case ChoiceList::none: return none;
        case ChoiceList::yesNo: return yesNo;
        case ChoiceList::aax:
        {
            static const juce::StringArray aax {
                "AAX_ePlugInCategory_EQ", "AAX_ePlugInCategory_Dynamics", "AAX_ePlugInCategory_PitchShift",
                "AAX_ePlugInCategory_Reverb", "AAX_ePlugInCategory_Delay", "AAX_ePlugInCategory_Modulation",
                "AAX_ePlugInCategory_Harmonic", "AAX_ePlugInCategory_NoiseReduction", "AAX_ePlugInCategory_Dither",
                "AAX_ePlugInCategory_SoundField", "AAX_EPlugInCategory_Effect"
            };
            return aax;
        }
        case ChoiceList::vst3:
        {
            static const juce::StringArray vst3 {
                "Analyzer", "Delay", "Distortion", "Dynamics", "EQ", "Filter", "Generator", "Mastering", "Modulation",
                "Pitch Shift", "Restoration", "Reverb", "Spatial", "Surround", "Tools", "Drum", "Synth", "Sampler"
            };
            return vst3;
        }
        case ChoiceList::expansionTypes:
        {
            static const auto types = ExpansionTypeNames::getAll();
            return types;
        }
        case ChoiceList::visualStudio:
        {
            static const juce::StringArray versions { "Visual Studio 2017", "Visual Studio 2022" };
            return versions;
        }
        case ChoiceList::midiChannels: return getMidiChannelNames();
    }

    return none;
}

juce::var makeDefault (const DefaultSpec& d, const juce::var& yesValue, const juce::var& noValue)
{
    switch (d.kind)
    {
        case DefaultSpec::Kind::none: return {};
        case DefaultSpec::Kind::yes: return yesValue;
        case DefaultSpec::Kind::no: return noValue;
        case DefaultSpec::Kind::text: return juce::String (d.text);
        case DefaultSpec::Kind::string: return *d.string;
        case DefaultSpec::Kind::integer: return (int) d.number;
        case DefaultSpec::Kind::real: return d.number;
    }

    return {};
}

juce::Array<KeyInfo> makeRows (const FileRows& f)
{
    // The Yes/No rows of every file share their default texts instead of making one per row.
    static const juce::var yesValue { "Yes" }, noValue { "No" };
    juce::Array<KeyInfo> rows;
    rows.ensureStorageAllocated (f.numRows);

    for (int i = 0; i < f.numRows; ++i)
    {
        const auto& s = f.rows[i];
        rows.add ({ *f.file, *s.key, s.type, s.source, makeDefault (s.def, yesValue, noValue),
                    getChoiceList (s.choices), s.check });
    }

    return rows;
}

// One file's rows, made when one of its keys is first asked for; they never change after.
const juce::Array<KeyInfo>& getRows (int fileIndex)
{
    // call_once() makes threads that want the same file wait until its rows are complete, while
    // different files are built independently. A once_flag can be neither copied nor moved, which
    // rules out a container that relocates its elements.
    struct Lazy
    {
        std::once_flag once;
        juce::Array<KeyInfo> rows;
    };

    static Lazy tables[numFilesWithRows];
    // The index is used unchecked, so a -1 from indexOfFileWithRows() has to be handled before
    // coming here.
    auto& t = tables[fileIndex];
    std::call_once (t.once, [&] { t.rows = makeRows (filesWithRows[fileIndex]); });
    return t.rows;
}

// Gives -1 for GeneralSettings, a known file without rows. Identifiers compare by the address of
// their pooled text, so the scan compares no characters.
int indexOfFileWithRows (const juce::Identifier& fileId)
{
    for (int i = 0; i < numFilesWithRows; ++i)
        if (*filesWithRows[i].file == fileId)
            return i;

    return -1;
}

int indexOfKey (const FileRows& f, const juce::Identifier& key)
{
    for (int i = 0; i < f.numRows; ++i)
        if (*f.rows[i].key == key)
            return i;

    return -1;
}

// The order differs from filesWithRows: GeneralSettings stands at index 3 here and has no entry
// there, so an index from one table does not fit the other. The audio and MIDI settings name the
// same XML file.
juce::Array<FileInfo> buildFileTable()
{
    namespace F = SettingFileIds;
    const FileInfo files[] = {
        { F::ProjectSettings, "Project", {}, true, true },
        { F::UserSettings, "Project", {}, true, true },
        { F::CompilerSettings, "Development", {}, true, true },
        { F::GeneralSettings, {}, "GeneralSettings.xml", false, false },
        { F::ExpansionSettings, "Project", {}, true, true },
        { F::AudioSettings, "Audio & Midi", "DeviceSettings.xml", false, false },
        { F::MidiSettings, "Audio & Midi", "DeviceSettings.xml", false, false },
        { F::ScriptingSettings, "Development", {}, true, true },
        { F::OtherSettings, "Development", {}, true, true },
        { F::DocSettings, "Documentation", {}, true, true },
        { F::SnexWorkbenchSettings, "SNEX Workbench", {}, true, true },
    };

    return juce::Array<FileInfo> (files, (int) std::size (files));
}
} // namespace

// The first call builds the rows of each file in turn. The result holds copies, so a KeyInfo found
// here has another address than the one findKey() returns for the same key.
const juce::Array<KeyInfo>& getAllKeys()
{
    static const auto table = []
    {
        juce::Array<KeyInfo> all;

        for (int i = 0; i < numFilesWithRows; ++i)
            all.addArray (getRows (i));

        return all;
    }();

    return table;
}

const juce::Array<FileInfo>& getAllFiles()
{
    static const auto table = buildFileTable();
    return table;
}

// Scans the constant rows first and builds KeyInfo rows just for the file that has the key; an
// unknown key builds nothing. The first match in file order wins. The pointer leads into an array
// that does not change once built, so it may be kept.
const KeyInfo* findKey (const juce::Identifier& key)
{
    for (int i = 0; i < numFilesWithRows; ++i)
        if (const auto index = indexOfKey (filesWithRows[i], key); index >= 0)
            return &getRows (i).getReference (index);

    return nullptr;
}

const FileInfo* findFile (const juce::Identifier& fileId)
{
    for (const auto& row : getAllFiles())
        if (row.id == fileId)
            return &row;

    return nullptr;
}

juce::Array<juce::Identifier> getCategoryIds()
{
    return { SettingFileIds::OtherSettings, SettingFileIds::AudioSettings, SettingFileIds::MidiSettings };
}

// Reads the keys from the constant rows, so listing them builds no KeyInfo. A file needs both rows
// and the listsKeys mark, so one can have keys that findKey() finds and still list nothing here.
juce::Array<juce::Identifier> getKeysForCategory (const juce::Identifier& fileId)
{
    juce::Array<juce::Identifier> keys;
    const auto* file = findFile (fileId);
    const auto index = indexOfFileWithRows (fileId);

    if (file == nullptr || ! file->listsKeys || index < 0)
        return keys;

    const auto& f = filesWithRows[index];
    keys.ensureStorageAllocated (f.numRows);

    for (int i = 0; i < f.numRows; ++i)
        keys.add (*f.rows[i].key);

    return keys;
}

// The default comes back undecoded: for UseIPP it is the text 'Yes', not true. Void stands for an
// unknown key, a key without a default, or one whose default the engine supplies.
juce::var getFixedDefault (const juce::Identifier& key)
{
    const auto* row = findKey (key);
    return row != nullptr && row->defaultSource == DefaultSource::fixed ? row->defaultValue : juce::var();
}

juce::StringArray getChoicesForSetting (const juce::Identifier& key)
{
    const auto* row = findKey (key);
    return row != nullptr ? row->choices : juce::StringArray();
}

// Takes the key of a setting and asks whether its value is a path; it does not test for the ids in
// SettingFileIds.
bool isFileId (const juce::Identifier& key)
{
    const auto* row = findKey (key);
    return row != nullptr && row->isPath();
}

bool isToggleListProperty (const juce::Identifier& key)
{
    return key == MidiSettingIds::MidiInput;
}

// Accepts whatever has no check, unknown keys included, so an ok result says just that no rule was
// broken.
juce::Result checkInput (const juce::Identifier& key, const juce::var& value)
{
    const auto* row = findKey (key);
    return row != nullptr && row->check != nullptr ? row->check (value) : juce::Result::ok();
}

juce::String getWrongInputText (const juce::String& checkMessage)
{
    return checkMessage + "\nPress OK to load the default value.";
}

// The comparison is exact, so 'yes' passes through as text, and a var that is already a bool or a
// number is returned as it is.
juce::var decodeStoredValue (const juce::var& stored)
{
    if (stored.isString())
    {
        const auto text = stored.toString();

        if (text == "Yes")
            return true;

        if (text == "No")
            return false;
    }

    return stored;
}

// A space goes in where an uppercase letter follows a character that is not one: 'EmbedAudioFiles'
// gives 'Embed Audio Files' and 'VST3Support' gives 'VST3 Support'. A run of capitals stays
// together, so 'UseOpenGL' becomes 'Use Open GL'.
juce::String prettifyId (const juce::Identifier& id)
{
    const auto text = id.toString();
    juce::String result;
    juce::juce_wchar previous = 0;

    for (auto c : text)
    {
        if (previous != 0 && juce::CharacterFunctions::isUpperCase (c) && ! juce::CharacterFunctions::isUpperCase (previous))
            result << ' ';

        result << juce::String::charToString (c);
        previous = c;
    }

    return result;
}

// Names two channels without repeating their common words. 'Output 1' and 'Output 2' share the
// first 7 characters, so the result is 'Output 1 + 2'; 'Left' and 'Right' share nothing and give
// 'Left + Right'.
juce::String getPairName (const juce::String& first, const juce::String& second)
{
    // The longest shared start shorter than the whole first name, cut back to a word break.
    int shared = 0;

    // Stopping one character before the end of the first name leaves something of the second to
    // show when both are equal: 'Out 1' twice gives 'Out 1 + 1'.
    while (shared < first.length() - 1 && shared < second.length()
           && juce::CharacterFunctions::toLowerCase (first[shared]) == juce::CharacterFunctions::toLowerCase (second[shared]))
        ++shared;

    // For 'Out 11' and 'Out 12' the scan stops after 'Out 1'; going back to the space gives 'Out
    // 11 + 12' instead of 'Out 11 + 2'.
    while (shared > 0 && ! juce::CharacterFunctions::isWhitespace (first[shared - 1]))
        --shared;

    return first.trim() + " + " + second.substring (shared).trim();
}

juce::StringArray getChannelPairNames (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    const auto names = device->getOutputChannelNames();
    juce::StringArray pairs;

    // An odd channel at the end stands alone, so three channels give two entries.
    // getCurrentOutputPairName() uses the position in this list as the pair number.
    for (int i = 0; i < names.size(); i += 2)
        pairs.add (i + 1 < names.size() ? getPairName (names[i], names[i + 1]) : names[i].trim());

    return pairs;
}

juce::Array<double> getUsableSampleRates (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    const auto offered = device->getAvailableSampleRates();
    juce::Array<double> rates;

    // The result follows this list's order, not the device's, and drops other rates: 22050, 48000
    // and 44100 become 44100 and 48000.
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        if (offered.contains (rate))
            rates.add (rate);

    return rates;
}

juce::Array<int> getUsableBufferSizes (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    auto sizes = device->getAvailableBufferSizes();

    // A long list is cut to the common sizes, but only if at least three of them are offered; a
    // driver with eight sizes, of which just 64 and 128 are common, keeps its own list.
    if (sizes.size() > 7)
    {
        juce::Array<int> usual;

        for (const int size : { 64, 128, 256, 512, 1024 })
            if (sizes.contains (size))
                usual.add (size);

        if (usual.size() >= 3)
            sizes = usual;
    }

    // Added after the cut, so the size in use and the default stay in the list even if uncommon: a
    // current size of 480 ends up between 256 and 512 once sorted.
    sizes.addIfNotAlreadyThere (device->getCurrentBufferSizeSamples());
    sizes.addIfNotAlreadyThere (device->getDefaultBufferSize());

    if (sizes.size() >= 2)
        sizes.sort();

    return sizes;
}

juce::String getCurrentOutputPairName (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};

    // Truncated toward zero: channels 0 and 1 are pair 0, no active channel gives -1.
    const int index = (device->getActiveOutputChannels().getHighestBit() - 1) / 2;
    // Channels 2 and 3 give (3 - 1) / 2 = 1, the second pair. StringArray answers an index outside
    // its range, -1 included, with an empty string, so having no active channel needs no test of
    // its own.
    return getChannelPairNames (device)[index];
}

// The position is the channel number, with 0 for all channels; getMidiChannelsDefault() indexes
// the list by it, so the order must not change.
const juce::StringArray& getMidiChannelNames()
{
    static const auto names = []
    {
        juce::StringArray list { "All channels" };

        for (int i = 1; i <= 16; ++i)
            list.add ("Channel " + juce::String (i));

        return list;
    }();

    return names;
}

juce::String getMidiChannelsDefault (int midiChannelWord)
{
    // The magnitude, taken as unsigned so that the lowest int has one too.
    auto bits = (uint32_t) midiChannelWord;

    // -8 arrives as 4294967288 and becomes 8 here; negating the signed value instead would
    // overflow for the lowest int.
    if (midiChannelWord < 0)
        bits = 0u - bits;

    int highest = -1;

    for (int bit = 0; bit < 32; ++bit)
        if ((bits >> bit) & 1u)
            highest = bit;

    // The highest set bit picks the name: 1 (bit 0) gives 'All channels', 8 (bit 3) gives 'Channel
    // 3', and 6 (bits 1 and 2) gives 'Channel 2'. For 0 the index stays -1 and, as with bits above
    // 16, the result is an empty string.
    return getMidiChannelNames()[highest];
}

juce::String getEnableDebugModeDefault (bool debugLoggerIsLogging)
{
    return debugLoggerIsLogging ? "Yes" : "No";
}

juce::String getDeviceDefault (const juce::String& openDeviceName)
{
    return openDeviceName.isNotEmpty() ? openDeviceName : juce::String ("No Device");
}

// Asking for the default has a side effect: a missing folder is created. The path is returned
// without looking at whether that succeeded.
juce::String getGlobalScriptPathDefault (const juce::File& appDataFolder)
{
    const auto folder = appDataFolder.getChildFile ("scripts");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder.getFullPathName();
}

namespace
{
// The fallback covers only values that are not finite. A void var or a text without a number reads
// as 0, so the caller's own limit decides: the compile timeout becomes 2 and the autosave interval
// 5 minutes.
double readNumber (const juce::var& stored, double fallback)
{
    const auto value = stored.isString() ? stored.toString().getDoubleValue() : (double) stored;
    return std::isfinite (value) ? value : fallback;
}
} // namespace

double getCompileTimeoutSeconds (const juce::var& stored)
{
    return juce::jmax (2.0, readNumber (stored, 5.0));
}

// There is a lower limit but no upper one: 12 gives 14, and 40 stays 40.
float getCodeFontSize (const juce::var& stored)
{
    return (float) juce::jmax (14.0, readNumber (stored, 17.0));
}

// A value out of range falls back to the default instead of moving to the nearest limit: 0.5 gives
// 5 minutes, or 300000 ms, while 30 is still accepted and gives 1800000.
int getAutosavePeriodMilliseconds (const juce::var& stored)
{
    auto minutes = readNumber (stored, 5.0);

    if (minutes < 1.0 || minutes > 30.0)
        minutes = 5.0;

    return juce::roundToInt (minutes * 60000.0);
}
} // namespace MivoSettings
} // namespace mivo
