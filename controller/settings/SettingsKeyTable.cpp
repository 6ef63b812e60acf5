#include "controller/settings/SettingsKeyTable.h"

#include "toolkit/text/RegexHelpers.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>
#include <limits>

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

    if (std::isfinite (minutes) && minutes >= 1.0f && minutes < 30.0f)
        return juce::Result::ok();

    return juce::Result::fail ("The autosave interval must be between 1 and 30 minutes");
}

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

juce::Result checkBundleIdentifier (const juce::var& value)
{
    return checkPattern (value, "com\\.[\\w_]+\\.[\\w_]+$");
}

juce::Result checkAppGroupId (const juce::var& value)
{
    return checkPattern (value, "group\\.[\\w_]+\\.[\\w_]+$");
}

juce::Result checkFourCharacterCode (const juce::var& value)
{
    const auto text = value.toString();

    if (text.length() == 4 && matchesRegex ("[A-Z][a-z][a-z][a-z]", text))
        return juce::Result::ok();

    return juce::Result::fail ("The code doesn't match the required formula. Use something like 'Abcd'\n"
                               "This is required for exported AU plugins to pass the AU validation.");
}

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
struct TableBuilder
{
    TableBuilder() { rows.ensureStorageAllocated (expectedNumRows); }

    // Room for every row at once (a few to spare): each growth moved all rows made so far.
    static constexpr int expectedNumRows = 96;

    const juce::StringArray yesNo { "Yes", "No" };
    // The Yes/No rows share their default texts instead of making one per row.
    const juce::var yesValue { "Yes" }, noValue { "No" };
    juce::Array<KeyInfo> rows;
    juce::Identifier file;

    void text (const juce::Identifier& key, const juce::var& def, CheckFunction check = nullptr)
    {
        add (key, ValueType::text, def, {}, check);
    }

    void textWithoutDefault (const juce::Identifier& key, CheckFunction check = nullptr)
    {
        add (key, ValueType::text, DefaultSource::none, {}, {}, check);
    }

    void yes (const juce::Identifier& key) { add (key, ValueType::yesNo, yesValue, yesNo, nullptr); }
    void no (const juce::Identifier& key) { add (key, ValueType::yesNo, noValue, yesNo, nullptr); }

    void folder (const juce::Identifier& key, const juce::var& def, CheckFunction check = nullptr)
    {
        add (key, ValueType::folder, def, {}, check);
    }

    void folderWithoutDefault (const juce::Identifier& key, CheckFunction check = nullptr)
    {
        add (key, ValueType::folder, DefaultSource::none, {}, {}, check);
    }

    void choice (const juce::Identifier& key, const juce::var& def, const juce::StringArray& choices)
    {
        add (key, ValueType::choice, def, choices, nullptr);
    }

    void add (const juce::Identifier& key, ValueType type, const juce::var& def,
              const juce::StringArray& choices, CheckFunction check)
    {
        add (key, type, DefaultSource::fixed, def, choices, check);
    }

    void add (const juce::Identifier& key, ValueType type, DefaultSource source, const juce::var& def,
              const juce::StringArray& choices, CheckFunction check)
    {
        rows.add ({ file, key, type, source, def, choices, check });
    }
};

juce::Array<KeyInfo> buildKeyTable()
{
    const juce::StringArray aaxCategories {
        "AAX_ePlugInCategory_EQ", "AAX_ePlugInCategory_Dynamics", "AAX_ePlugInCategory_PitchShift",
        "AAX_ePlugInCategory_Reverb", "AAX_ePlugInCategory_Delay", "AAX_ePlugInCategory_Modulation",
        "AAX_ePlugInCategory_Harmonic", "AAX_ePlugInCategory_NoiseReduction", "AAX_ePlugInCategory_Dither",
        "AAX_ePlugInCategory_SoundField", "AAX_EPlugInCategory_Effect"
    };

    const juce::StringArray vst3Categories {
        "Analyzer", "Delay", "Distortion", "Dynamics", "EQ", "Filter", "Generator", "Mastering", "Modulation",
        "Pitch Shift", "Restoration", "Reverb", "Spatial", "Surround", "Tools", "Drum", "Synth", "Sampler"
    };

    TableBuilder t;
    const auto& yesNo = t.yesNo;

    {
        namespace P = ProjectSettingIds;
        t.file = SettingFileIds::ProjectSettings;
        t.textWithoutDefault (P::Name, checkName);
        t.text (P::Version, "1.0.0", checkVersion);
        t.textWithoutDefault (P::Description);
        t.text (P::BundleIdentifier, "com.mycompany.product", checkBundleIdentifier);
        t.text (P::PluginCode, "Abcd", checkFourCharacterCode);
        t.yes (P::EmbedAudioFiles);
        t.yes (P::EmbedImageFiles);
        t.no (P::SupportFullDynamicsMLAC);
        t.textWithoutDefault (P::AdditionalDspLibraries);
        t.textWithoutDefault (P::OSXStaticLibs);
        t.textWithoutDefault (P::WindowsStaticLibFolder);
        t.textWithoutDefault (P::ExtraDefinitionsWindows);
        t.textWithoutDefault (P::ExtraDefinitionsOSX);
        t.textWithoutDefault (P::ExtraDefinitionsIOS);
        t.textWithoutDefault (P::ExtraDefinitionsLinux);
        t.textWithoutDefault (P::AppGroupID, checkAppGroupId);
        t.folderWithoutDefault (P::RedirectSampleFolder);
        t.choice (P::AAXCategoryFX, "AAX_ePlugInCategory_Modulation", aaxCategories);
        t.choice (P::VST3Category, "", vst3Categories);
        t.no (P::SupportMonoFX);
        t.no (P::EnableMidiInputFX);
        t.no (P::EnableMidiOut);
        t.no (P::EnableSoundGeneratorsFX);
        t.no (P::VST3Support);
        t.no (P::UseRawFrontend);
        t.choice (P::ExpansionType, ExpansionTypeNames::disabled, ExpansionTypeNames::getAll());
        t.no (P::LinkExpansionsToProject);
        t.no (P::ReadOnlyFactoryPresets);
        t.no (P::ForceStereoOutput);
        t.no (P::AdminPermissions);
        t.yes (P::EmbedUserPresets);
        t.no (P::OverwriteOldUserPresets);
        t.no (P::EnableGlobalPreprocessor);
        t.no (P::UseGlobalAppDataFolderWindows);
        t.no (P::UseGlobalAppDataFolderMacOS);
        t.textWithoutDefault (P::DefaultUserPreset);
    }

    {
        namespace U = UserSettingIds;
        t.file = SettingFileIds::UserSettings;
        t.text (U::Company, "My Company", checkName);
        t.text (U::CompanyCode, "Abcd", checkFourCharacterCode);
        t.text (U::CompanyURL, "https://www.mycompany.com");
        t.text (U::CompanyCopyright, "(c) 2024, My Company");
        t.textWithoutDefault (U::TeamDevelopmentID);
    }

    {
        namespace C = CompilerSettingIds;
        t.file = SettingFileIds::CompilerSettings;
        t.folderWithoutDefault (C::MivoPath, checkMivoPath);
        t.choice (C::VisualStudioVersion, "Visual Studio 2017", { "Visual Studio 2017", "Visual Studio 2022" });
        t.yes (C::UseIPP);
        t.no (C::LegacyCPUSupport);
        t.yes (C::RebuildPoolFiles);
        t.yes (C::Support32BitMacOS);
        t.folderWithoutDefault (C::CustomNodePath);
        t.folderWithoutDefault (C::FaustPath);
        t.no (C::FaustExternalEditor);
        t.no (C::EnableLoris);
    }

    {
        namespace E = ExpansionSettingIds;
        t.file = SettingFileIds::ExpansionSettings;
        t.textWithoutDefault (E::UUID);
        t.textWithoutDefault (E::Tags);
        t.textWithoutDefault (E::Description);
    }

    {
        namespace A = AudioSettingIds;
        t.file = SettingFileIds::AudioSettings;

        for (auto* key : { &A::Driver, &A::Device, &A::Output })
            t.add (*key, ValueType::text, DefaultSource::audioDriver, {}, {}, nullptr);

        t.add (A::Samplerate, ValueType::number, DefaultSource::audioDriver, {}, {}, nullptr);
        t.add (A::BufferSize, ValueType::wholeNumber, DefaultSource::audioDriver, {}, {}, nullptr);
    }

    {
        t.file = SettingFileIds::MidiSettings;
        t.add (MidiSettingIds::MidiInput, ValueType::bitMask, DefaultSource::audioDriver, {}, {}, nullptr);
        t.add (MidiSettingIds::MidiChannels, ValueType::choice, DefaultSource::audioDriver, {},
               getMidiChannelNames(), nullptr);
    }

    {
        namespace S = ScriptingSettingIds;
        t.file = SettingFileIds::ScriptingSettings;
        t.no (S::EnableCallstack);
        t.no (S::EnableOptimizations);
        t.add (S::GlobalScriptPath, ValueType::folder, DefaultSource::scriptFolder, {}, {}, checkGlobalScriptPath);
        t.add (S::CompileTimeout, ValueType::number, 5.0, {}, nullptr);
        t.add (S::CodeFontSize, ValueType::number, 17.0, {}, nullptr);
        t.add (S::EnableDebugMode, ValueType::yesNo, DefaultSource::debugLogger, {}, yesNo, nullptr);
        t.no (S::SaveConnectedFilesOnCompile);
        t.yes (S::EnableMousePositioning);
    }

    {
        namespace O = OtherSettingIds;
        t.file = SettingFileIds::OtherSettings;
        t.no (O::UseOpenGL);
        t.folder (O::GlobalSamplePath, "");
        t.yes (O::EnableAutosave);
        t.add (O::AutosaveInterval, ValueType::wholeNumber, 5, {}, checkAutosaveInterval);
        t.yes (O::AudioThreadGuardEnabled);
        t.add (O::ExternalEditorPath, ValueType::file, "", {}, nullptr);
        t.yes (O::AutoShowWorkspace);
        t.add (O::EnableShaderLineNumbers, ValueType::yesNo, DefaultSource::none, {}, yesNo, nullptr);
    }

    {
        t.file = SettingFileIds::DocSettings;
        t.folder (DocumentationSettingIds::DocRepository, "");
        t.yes (DocumentationSettingIds::RefreshOnStartup);
    }

    {
        t.file = SettingFileIds::SnexWorkbenchSettings;
        t.yes (SnexWorkbenchSettingIds::PlayOnRecompile);
        t.yes (SnexWorkbenchSettingIds::AddFade);
    }

    return std::move (t.rows);
}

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

const juce::Array<KeyInfo>& getAllKeys()
{
    static const auto table = buildKeyTable();
    return table;
}

const juce::Array<FileInfo>& getAllFiles()
{
    static const auto table = buildFileTable();
    return table;
}

const KeyInfo* findKey (const juce::Identifier& key)
{
    for (const auto& row : getAllKeys())
        if (row.key == key)
            return &row;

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

juce::Array<juce::Identifier> getKeysForCategory (const juce::Identifier& fileId)
{
    juce::Array<juce::Identifier> keys;
    const auto* file = findFile (fileId);

    if (file == nullptr || ! file->listsKeys)
        return keys;

    for (const auto& row : getAllKeys())
        if (row.fileId == fileId)
            keys.add (row.key);

    return keys;
}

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

bool isFileId (const juce::Identifier& key)
{
    const auto* row = findKey (key);
    return row != nullptr && row->isPath();
}

bool isToggleListProperty (const juce::Identifier& key)
{
    return key == MidiSettingIds::MidiInput;
}

juce::Result checkInput (const juce::Identifier& key, const juce::var& value)
{
    const auto* row = findKey (key);
    return row != nullptr && row->check != nullptr ? row->check (value) : juce::Result::ok();
}

juce::String getWrongInputText (const juce::String& checkMessage)
{
    return checkMessage + "\nPress OK to load the default value.";
}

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

juce::String getPairName (const juce::String& first, const juce::String& second)
{
    // The longest shared start shorter than the whole first name, cut back to a word break.
    int shared = 0;

    while (shared < first.length() - 1 && shared < second.length()
           && juce::CharacterFunctions::toLowerCase (first[shared]) == juce::CharacterFunctions::toLowerCase (second[shared]))
        ++shared;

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

    if (sizes.size() > 7)
    {
        juce::Array<int> usual;

        for (const int size : { 64, 128, 256, 512, 1024 })
            if (sizes.contains (size))
                usual.add (size);

        if (usual.size() >= 3)
            sizes = usual;
    }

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
    return getChannelPairNames (device)[index];
}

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

    if (midiChannelWord < 0)
        bits = 0u - bits;

    int highest = -1;

    for (int bit = 0; bit < 32; ++bit)
        if ((bits >> bit) & 1u)
            highest = bit;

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

juce::String getGlobalScriptPathDefault (const juce::File& appDataFolder)
{
    const auto folder = appDataFolder.getChildFile ("scripts");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder.getFullPathName();
}

namespace
{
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

float getCodeFontSize (const juce::var& stored)
{
    return (float) juce::jmax (14.0, readNumber (stored, 17.0));
}

int getAutosavePeriodMilliseconds (const juce::var& stored)
{
    auto minutes = readNumber (stored, 5.0);

    if (minutes < 1.0 || minutes > 30.0)
        minutes = 5.0;

    return juce::roundToInt (minutes * 60000.0);
}
} // namespace MivoSettings
} // namespace mivo
