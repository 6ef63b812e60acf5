/*
 * Pins the settings key table: each key's file, type, default, choices and check, and each file's
 * key order, page and file names. Lookups by key, by file and over the whole table are compared
 * with hand-written expectations and with one another, so a row changed in one place shows up in
 * another. The later tests cover the functions that use the table's values: input checks with
 * their exact messages, decoding of stored text, limits applied at run time, and defaults worked
 * out from engine state. Apart from the temporary folders used for path checks, the tests work on
 * constant data.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/settings/SettingsKeyTable.h"
#include "toolkit/identifiers/EngineIdentifiers.h"

#include <map>
#include <set>

using namespace mivo;
using namespace mivo::MivoSettings;

namespace
{
// Read during this unit's static initialisation: the shared constants must already exist.
const juce::String keyTextSeenAtStartUp = ProjectSettingIds::BundleIdentifier.toString();
// Goes through a function, so the choice list behind it has to exist this early as well. The
// outcome is kept in a constant because by the time a test body runs everything has been
// initialised and the order could no longer be seen.
const bool yesNoChoicesSeenAtStartUp = getChoicesForSetting (OtherSettingIds::UseOpenGL).size() == 2;

// Turned into standard strings so that gtest can compare whole lists and print both sides readably
// on a mismatch.
std::vector<std::string> names (const juce::Array<juce::Identifier>& ids)
{
    std::vector<std::string> result;

    for (const auto& id : ids)
        result.push_back (id.toString().toStdString());

    return result;
}

// An empty text gives an empty list, which is how the tables below state that a file lists no
// keys. Words must be parted by exactly one space, since two in a row would yield an empty entry;
// literals continued on the next line therefore end with a single space.
std::vector<std::string> split (const char* spaceSeparated)
{
    std::vector<std::string> result;

    for (const auto& s : juce::StringArray::fromTokens (spaceSeparated, " ", ""))
        result.push_back (s.toStdString());

    return result;
}

// The void value, meaning that no default exists. It is not the same as the default "", which is a
// text that happens to be empty.
const juce::var none;

// With yesNo the exact pair is compared. With list it is enough that something is there, as the
// contents are spelled out in ChoiceListsInOrder.
enum class Choices { none, yesNo, list };

// One expected row of the key table, held apart from the real row type so that the expectations do
// not depend on it.
struct KeyCase
{
    const char* file;
    const char* key;
    ValueType type;
    DefaultSource source;
    // Holds the type as well as the value: 5.0 is a floating-point default, 5 a whole number and
    // "Yes" a text, and the test tells them apart.
    juce::var def;
    Choices choices;
};

// Every key with its file, type and default, as the settings files define them.
const std::vector<KeyCase>& allKeyCases()
{
    using T = ValueType;
    using D = DefaultSource;
    // Built on the first call, so it plays no part in the start-up order tested here.
    // BundleIdentifier, CompanyURL and CompanyCopyright have no row;
    // PlaceholderDefaultsAreFilledAndPassTheirChecks looks after them. A new key needs a row here
    // and a place in the key list of its file further down.
    static const std::vector<KeyCase> cases = {
        { "ProjectSettings", "Name", T::text, D::none, none, Choices::none },
        { "ProjectSettings", "Version", T::text, D::fixed, "1.0.0", Choices::none },
        { "ProjectSettings", "Description", T::text, D::none, none, Choices::none },
        { "ProjectSettings", "PluginCode", T::text, D::fixed, "Abcd", Choices::none },
        { "ProjectSettings", "EmbedAudioFiles", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "ProjectSettings", "EmbedImageFiles", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "ProjectSettings", "SupportFullDynamicsMLAC", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "AdditionalDspLibraries", T::text, D::none, none, Choices::none },
        { "ProjectSettings", "OSXStaticLibs", T::text, D::none, none, Choices::none },
        { "ProjectSettings", "WindowsStaticLibFolder", T::text, D::none, none, Choices::none },
        { "ProjectSettings", "ExtraDefinitionsWindows", T::text, D::none, none, Choices::none },
        { "ProjectSettings", "ExtraDefinitionsOSX", T::text, D::none, none, Choices::none },
        { "ProjectSettings", "ExtraDefinitionsIOS", T::text, D::none, none, Choices::none },
        { "ProjectSettings", "ExtraDefinitionsLinux", T::text, D::none, none, Choices::none },
        { "ProjectSettings", "AppGroupID", T::text, D::none, none, Choices::none },
        { "ProjectSettings", "RedirectSampleFolder", T::folder, D::none, none, Choices::none },
        { "ProjectSettings", "AAXCategoryFX", T::choice, D::fixed, "AAX_ePlugInCategory_Modulation", Choices::list },
        { "ProjectSettings", "VST3Category", T::choice, D::fixed, "", Choices::list },
        { "ProjectSettings", "SupportMonoFX", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "EnableMidiInputFX", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "EnableMidiOut", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "EnableSoundGeneratorsFX", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "VST3Support", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "UseRawFrontend", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "ExpansionType", T::choice, D::fixed, "Disabled", Choices::list },
        { "ProjectSettings", "LinkExpansionsToProject", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "ReadOnlyFactoryPresets", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "ForceStereoOutput", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "AdminPermissions", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "EmbedUserPresets", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "ProjectSettings", "OverwriteOldUserPresets", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "EnableGlobalPreprocessor", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "UseGlobalAppDataFolderWindows", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "UseGlobalAppDataFolderMacOS", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ProjectSettings", "DefaultUserPreset", T::text, D::none, none, Choices::none },
        { "UserSettings", "Company", T::text, D::fixed, "My Company", Choices::none },
        { "UserSettings", "CompanyCode", T::text, D::fixed, "Abcd", Choices::none },
        { "UserSettings", "TeamDevelopmentID", T::text, D::none, none, Choices::none },
        { "CompilerSettings", "MivoPath", T::folder, D::none, none, Choices::none },
        { "CompilerSettings", "VisualStudioVersion", T::choice, D::fixed, "Visual Studio 2017", Choices::list },
        { "CompilerSettings", "UseIPP", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "CompilerSettings", "LegacyCPUSupport", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "CompilerSettings", "RebuildPoolFiles", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "CompilerSettings", "Support32BitMacOS", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "CompilerSettings", "CustomNodePath", T::folder, D::none, none, Choices::none },
        { "CompilerSettings", "FaustPath", T::folder, D::none, none, Choices::none },
        { "CompilerSettings", "FaustExternalEditor", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "CompilerSettings", "EnableLoris", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ExpansionSettings", "UUID", T::text, D::none, none, Choices::none },
        { "ExpansionSettings", "Tags", T::text, D::none, none, Choices::none },
        { "ScriptingSettings", "EnableCallstack", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ScriptingSettings", "EnableOptimizations", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ScriptingSettings", "GlobalScriptPath", T::folder, D::scriptFolder, none, Choices::none },
        { "ScriptingSettings", "CompileTimeout", T::number, D::fixed, 5.0, Choices::none },
        { "ScriptingSettings", "CodeFontSize", T::number, D::fixed, 17.0, Choices::none },
        { "ScriptingSettings", "EnableDebugMode", T::yesNo, D::debugLogger, none, Choices::yesNo },
        { "ScriptingSettings", "SaveConnectedFilesOnCompile", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "ScriptingSettings", "EnableMousePositioning", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "OtherSettings", "UseOpenGL", T::yesNo, D::fixed, "No", Choices::yesNo },
        { "OtherSettings", "GlobalSamplePath", T::folder, D::fixed, "", Choices::none },
        { "OtherSettings", "EnableAutosave", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "OtherSettings", "AutosaveInterval", T::wholeNumber, D::fixed, 5, Choices::none },
        { "OtherSettings", "AudioThreadGuardEnabled", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "OtherSettings", "ExternalEditorPath", T::file, D::fixed, "", Choices::none },
        { "OtherSettings", "AutoShowWorkspace", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "OtherSettings", "EnableShaderLineNumbers", T::yesNo, D::none, none, Choices::yesNo },
        { "DocSettings", "DocRepository", T::folder, D::fixed, "", Choices::none },
        { "DocSettings", "RefreshOnStartup", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "AudioSettings", "Driver", T::text, D::audioDriver, none, Choices::none },
        { "AudioSettings", "Device", T::text, D::audioDriver, none, Choices::none },
        { "AudioSettings", "Output", T::text, D::audioDriver, none, Choices::none },
        { "AudioSettings", "Samplerate", T::number, D::audioDriver, none, Choices::none },
        { "AudioSettings", "BufferSize", T::wholeNumber, D::audioDriver, none, Choices::none },
        { "MidiSettings", "MidiInput", T::bitMask, D::audioDriver, none, Choices::none },
        { "MidiSettings", "MidiChannels", T::choice, D::audioDriver, none, Choices::list },
        { "SnexWorkbenchSettings", "PlayOnRecompile", T::yesNo, D::fixed, "Yes", Choices::yesNo },
        { "SnexWorkbenchSettings", "AddFade", T::yesNo, D::fixed, "Yes", Choices::yesNo },
    };
    return cases;
}
} // namespace

// The values were taken before main began. If the shared constants were set up later than this
// unit, the text would have been read too early and the pair of choices might not have been there.
TEST (SettingsKeyTable, ConstantsExistBeforeOtherStaticInitialisers)
{
    EXPECT_EQ (keyTextSeenAtStartUp, "BundleIdentifier");
    EXPECT_TRUE (yesNoChoicesSeenAtStartUp);
}

TEST (SettingsKeyTable, EveryKeyAnswersItsFileTypeDefaultAndChoices)
{
    for (const auto& c : allKeyCases())
    {
        SCOPED_TRACE (c.key);
        // Looked up by an identifier made from the text: equal texts share one pooled string.
        const auto* row = findKey (juce::Identifier (c.key));
        // The row is dereferenced next, so a missing key has to end the test here.
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->type, c.type);
        EXPECT_EQ (row->defaultSource, c.source);

        // Description is the text that two files share, so its file is left to
        // FoundRowsAgreeWithTheWholeTable, which expects the first of the two.
        if (juce::String (c.key) != "Description")
            EXPECT_EQ (row->fileId.toString(), c.file);

        const auto def = getFixedDefault (juce::Identifier (c.key));
        // Equality alone is too weak, because juce::var converts while comparing: the number 5
        // equals the text "5". The type is therefore checked before the value.
        EXPECT_TRUE (def.hasSameTypeAs (c.def)) << def.toString();
        EXPECT_EQ (def, c.def);

        const auto choices = getChoicesForSetting (juce::Identifier (c.key));

        if (c.choices == Choices::yesNo)
            EXPECT_EQ (choices, juce::StringArray ({ "Yes", "No" }));
        else if (c.choices == Choices::none)
            EXPECT_TRUE (choices.isEmpty());
        else
            EXPECT_FALSE (choices.isEmpty());
    }
}

// The check of the fixed defaults matters because a user whose input is refused is offered the
// default instead. For example, 5 minutes lies inside the autosave range and "Abcd" has the form
// asked of a code. Rows whose default comes from elsewhere are passed over, having no fixed value
// to check.
TEST (SettingsKeyTable, PlaceholderDefaultsAreFilledAndPassTheirChecks)
{
    for (const auto& key : { ProjectSettingIds::BundleIdentifier, UserSettingIds::CompanyURL, UserSettingIds::CompanyCopyright })
    {
        const auto def = getFixedDefault (key);
        // Type and presence are asked for here, not the wording, so these texts can change without
        // touching the test as long as they pass their checks.
        EXPECT_TRUE (def.isString());
        EXPECT_TRUE (def.toString().isNotEmpty()) << key.toString();
    }

    // Every fixed default passes its own key's check.
    for (const auto& row : getAllKeys())
        if (row.defaultSource == DefaultSource::fixed)
            EXPECT_TRUE (checkInput (row.key, row.defaultValue).wasOk()) << row.key.toString();
}

// Each lookup has its own neutral answer for an id it doesn't know, so callers can ask without
// testing the id first; only the two that return pointers need a null check.
TEST (SettingsKeyTable, UnknownIdsAnswerNothing)
{
    const juce::Identifier unknown ("NoSuchKey");
    EXPECT_EQ (findKey (unknown), nullptr);
    EXPECT_TRUE (getFixedDefault (unknown).isVoid());
    EXPECT_TRUE (getChoicesForSetting (unknown).isEmpty());
    EXPECT_FALSE (isFileId (unknown));
    // An unknown key has no check, and having no check means that any value is accepted.
    EXPECT_TRUE (checkInput (unknown, "anything").wasOk());
    EXPECT_TRUE (getKeysForCategory (unknown).isEmpty());
    EXPECT_EQ (findFile (unknown), nullptr);

    // Case matters: "name" is not the key "Name".
    EXPECT_EQ (findKey (juce::Identifier ("name")), nullptr);
}

TEST (SettingsKeyTable, FilesListTheirKeysInFileOrder)
{
    struct Case { const char* file; const char* keys; };
    // AudioSettings and MidiSettings expect empty lists although their keys do have rows in the
    // whole table: the driver answers those keys, so the files don't list them.
    const Case cases[] = {
        { "ProjectSettings",
          "Name Version Description BundleIdentifier PluginCode EmbedAudioFiles EmbedImageFiles SupportFullDynamicsMLAC "
          "AdditionalDspLibraries OSXStaticLibs WindowsStaticLibFolder ExtraDefinitionsWindows ExtraDefinitionsOSX "
          "ExtraDefinitionsIOS ExtraDefinitionsLinux AppGroupID RedirectSampleFolder AAXCategoryFX VST3Category "
          "SupportMonoFX EnableMidiInputFX EnableMidiOut EnableSoundGeneratorsFX VST3Support UseRawFrontend ExpansionType "
          "LinkExpansionsToProject ReadOnlyFactoryPresets ForceStereoOutput AdminPermissions EmbedUserPresets "
          "OverwriteOldUserPresets EnableGlobalPreprocessor UseGlobalAppDataFolderWindows UseGlobalAppDataFolderMacOS "
          "DefaultUserPreset" },
        { "CompilerSettings",
          "MivoPath VisualStudioVersion UseIPP LegacyCPUSupport RebuildPoolFiles Support32BitMacOS CustomNodePath "
          "FaustPath FaustExternalEditor EnableLoris" },
        { "UserSettings", "Company CompanyCode CompanyURL CompanyCopyright TeamDevelopmentID" },
        { "ExpansionSettings", "UUID Tags Description" },
        { "ScriptingSettings",
          "EnableCallstack EnableOptimizations GlobalScriptPath CompileTimeout CodeFontSize EnableDebugMode "
          "SaveConnectedFilesOnCompile EnableMousePositioning" },
        { "OtherSettings",
          "UseOpenGL GlobalSamplePath EnableAutosave AutosaveInterval AudioThreadGuardEnabled ExternalEditorPath "
          "AutoShowWorkspace EnableShaderLineNumbers" },
        { "DocSettings", "DocRepository RefreshOnStartup" },
        { "SnexWorkbenchSettings", "PlayOnRecompile AddFade" },
        { "AudioSettings", "" },
        { "MidiSettings", "" },
        { "GeneralSettings", "" },
    };

    // Order counts in this comparison, since a file's list decides the order in which its nodes
    // are created, as the fresh tree in the data tests shows.
    for (const auto& c : cases)
        EXPECT_EQ (names (getKeysForCategory (juce::Identifier (c.file))), split (c.keys)) << c.file;

    // Every listed key appears in exactly one key list, except the shared text "Description".
    size_t listed = 0;

    for (const auto& file : getAllFiles())
        listed += (size_t) getKeysForCategory (file.id).size();

    // The sum runs over all files and not just the cases above, so a new file with keys fails here
    // even if nobody added a case for it. The terms make 74, in which Description counts twice,
    // once for the project and once for the expansion file.
    EXPECT_EQ (listed, 36u + 10u + 5u + 3u + 8u + 8u + 2u + 2u);
}

TEST (SettingsKeyTable, FoundRowsAgreeWithTheWholeTable)
{
    // A key is found in the rows of its file, made apart from the whole table: both must give
    // the same row, the first file's for a key that two files hold.
    std::set<juce::String> seen;
    // The vectors keep the order in which the rows stand in the table, which is compared with the
    // order of each file's list at the end.
    std::map<juce::String, std::vector<std::string>> keysByFile;

    for (const auto& row : getAllKeys())
    {
        SCOPED_TRACE (row.key.toString().toStdString());
        // Must come before the duplicate test below. The second Description row is skipped there,
        // yet it still has to be counted for its own file.
        keysByFile[row.fileId.toString()].push_back (row.key.toString().toStdString());

        // The insertion fails for a text met before. Such a row is passed over because findKey
        // answers with the first file's row, which would not match this one.
        if (! seen.insert (row.key.toString()).second)
            continue;

        const auto* found = findKey (row.key);
        ASSERT_NE (found, nullptr);
        // Different addresses show that the found row is a second copy. Since nothing but equal
        // contents ties the two together, the fields are compared one by one.
        EXPECT_NE (found, &row);
        EXPECT_EQ (found->fileId, row.fileId);
        EXPECT_EQ (found->key, row.key);
        EXPECT_EQ (found->type, row.type);
        EXPECT_EQ (found->defaultSource, row.defaultSource);
        EXPECT_TRUE (found->defaultValue.hasSameTypeAs (row.defaultValue));
        EXPECT_EQ (found->defaultValue, row.defaultValue);
        EXPECT_EQ (found->choices, row.choices);
        EXPECT_EQ (found->check, row.check);
        // A repeated lookup must give the same address, so that a caller may hold on to the
        // pointer instead of searching again.
        EXPECT_EQ (findKey (row.key), found) << "a found row stays where it is";
    }

    // The expansion constant leads to the project's row: the lookup sees only the text, not the
    // group the constant was taken from.
    EXPECT_EQ (findKey (ExpansionSettingIds::Description)->fileId, SettingFileIds::ProjectSettings);

    // Files that don't list their keys are left out. AudioSettings, for one, has rows gathered in
    // the map but an empty list, so comparing the two would fail.
    for (const auto& file : getAllFiles())
        if (file.listsKeys)
            EXPECT_EQ (names (getKeysForCategory (file.id)), keysByFile[file.id.toString()]) << file.id.toString();
}

TEST (SettingsKeyTable, FilesInDeclarationOrderWithPagesAndShippedFiles)
{
    std::vector<std::string> ids;

    for (const auto& f : getAllFiles())
        ids.push_back (f.id.toString().toStdString());

    // This order decides which file wins for a shared key: ProjectSettings stands before
    // ExpansionSettings and therefore owns Description.
    EXPECT_EQ (ids, split ("ProjectSettings UserSettings CompilerSettings GeneralSettings ExpansionSettings AudioSettings "
                           "MidiSettings ScriptingSettings OtherSettings DocSettings SnexWorkbenchSettings"));

    // The shipped name and the written flag go together in these cases: a file with a shipped name
    // is not written by the settings code, and one without is. That is the rule behind the refused
    // saves in the data tests.
    struct Case { const char* file; const char* page; const char* shipped; bool written; };
    const Case cases[] = {
        { "ProjectSettings", "Project", "", true },
        { "UserSettings", "Project", "", true },
        { "CompilerSettings", "Development", "", true },
        { "GeneralSettings", "", "GeneralSettings.xml", false },
        { "AudioSettings", "Audio & Midi", "DeviceSettings.xml", false },
        { "MidiSettings", "Audio & Midi", "DeviceSettings.xml", false },
        { "ScriptingSettings", "Development", "", true },
        { "OtherSettings", "Development", "", true },
        { "DocSettings", "Documentation", "", true },
        { "SnexWorkbenchSettings", "SNEX Workbench", "", true },
    };

    for (const auto& c : cases)
    {
        const auto* file = findFile (juce::Identifier (c.file));
        // The message names the file, as this loop sets no trace and the pointer is used right
        // after.
        ASSERT_NE (file, nullptr) << c.file;
        EXPECT_EQ (file->page, c.page) << c.file;
        EXPECT_EQ (file->shippedFileName, c.shipped) << c.file;
        EXPECT_EQ (file->isWritten, c.written) << c.file;
    }

    // Only these three become nodes of the settings tree, and not in the order of the file table.
    // The order matters when two categories hold the same key, because the first one answers.
    EXPECT_EQ (names (getCategoryIds()), split ("OtherSettings AudioSettings MidiSettings"));
}

// Order is part of the contract here, since a position in a list can carry meaning, as it does for
// the MIDI channels.
TEST (SettingsKeyTable, ChoiceListsInOrder)
{
    EXPECT_EQ (getChoicesForSetting (ProjectSettingIds::ExpansionType), juce::StringArray ({ "Disabled", "FilesOnly", "Full", "Custom" }));
    EXPECT_EQ (getChoicesForSetting (CompilerSettingIds::VisualStudioVersion),
               juce::StringArray ({ "Visual Studio 2017", "Visual Studio 2022" }));

    const auto aax = getChoicesForSetting (ProjectSettingIds::AAXCategoryFX);
    ASSERT_EQ (aax.size(), 11);
    EXPECT_EQ (aax[0], "AAX_ePlugInCategory_EQ");
    // This entry is also the key's default, so the two spellings have to stay alike.
    EXPECT_EQ (aax[5], "AAX_ePlugInCategory_Modulation");
    EXPECT_EQ (aax[9], "AAX_ePlugInCategory_SoundField");
    EXPECT_EQ (aax[10], "AAX_EPlugInCategory_Effect");   // capital E after "AAX_"
    // Joining the list compares it in one go: an entry lost, added or swapped anywhere changes the
    // text, including those not picked out above.
    EXPECT_EQ (aax.joinIntoString (","),
               "AAX_ePlugInCategory_EQ,AAX_ePlugInCategory_Dynamics,AAX_ePlugInCategory_PitchShift,"
               "AAX_ePlugInCategory_Reverb,AAX_ePlugInCategory_Delay,AAX_ePlugInCategory_Modulation,"
               "AAX_ePlugInCategory_Harmonic,AAX_ePlugInCategory_NoiseReduction,AAX_ePlugInCategory_Dither,"
               "AAX_ePlugInCategory_SoundField,AAX_EPlugInCategory_Effect");

    // The default of this key is the empty text, which is not one of these names, so a fresh
    // project starts with no category chosen.
    EXPECT_EQ (getChoicesForSetting (ProjectSettingIds::VST3Category).joinIntoString (","),
               "Analyzer,Delay,Distortion,Dynamics,EQ,Filter,Generator,Mastering,Modulation,Pitch Shift,"
               "Restoration,Reverb,Spatial,Surround,Tools,Drum,Synth,Sampler");

    // The index of a name is also its bit in the channel word: "Channel 3" is entry 3 and stands
    // for 1 << 3 = 8, while entry 0 stands for bit 0, all channels. Sorting or extending the list
    // at the front would break that match.
    const auto channels = getChoicesForSetting (MidiSettingIds::MidiChannels);
    ASSERT_EQ (channels.size(), 17);
    EXPECT_EQ (channels[0], "All channels");
    EXPECT_EQ (channels[1], "Channel 1");
    EXPECT_EQ (channels[16], "Channel 16");

    // Every key with a choice list is a Yes/No key or one of the five choice keys.
    std::set<std::string> withLists;

    // A first entry of "Yes" is taken as the mark of a Yes/No key. Empty lists have to be sorted
    // out as well, since they would otherwise differ from "Yes" and be collected.
    for (const auto& row : getAllKeys())
        if (! row.choices.isEmpty() && row.choices[0] != "Yes")
            withLists.insert (row.key.toString().toStdString());

    EXPECT_EQ (withLists, (std::set<std::string> { "VisualStudioVersion", "ExpansionType", "VST3Category",
                                                     "AAXCategoryFX", "MidiChannels" }));
}

// The expected names are the keys typed as folder or file in the table at the top, so isFileId has
// to answer for both types.
TEST (SettingsKeyTable, PathKeysAndToggleList)
{
    std::set<std::string> paths;

    for (const auto& row : getAllKeys())
        if (isFileId (row.key))
            paths.insert (row.key.toString().toStdString());

    EXPECT_EQ (paths, (std::set<std::string> { "MivoPath", "GlobalScriptPath", "RedirectSampleFolder", "CustomNodePath",
                                                "FaustPath", "GlobalSamplePath", "ExternalEditorPath", "DocRepository" }));
    // The one path in the set that points to a file; the other seven are folders.
    EXPECT_EQ (findKey (OtherSettingIds::ExternalEditorPath)->type, ValueType::file);

    // MidiInput is a bit mask in which several entries can be on together, whereas MidiChannels
    // holds a single name from its list.
    EXPECT_TRUE (isToggleListProperty (MidiSettingIds::MidiInput));
    EXPECT_FALSE (isToggleListProperty (MidiSettingIds::MidiChannels));
}

// The messages are shown to the user, so they are compared word for word, line breaks included.
TEST (SettingsKeyTable, ChecksRefuseWithTheExactMessages)
{
    const juce::String autosave ("The autosave interval must be between 1 and 30 minutes");
    // A version needs exactly three parts between dots. A leading "V" is accepted and a part may
    // be empty, but two or four parts are refused.
    const juce::String version ("The version number is not a valid semantic version number. Use something like 1.0.0.\n"
                                " This is required for the user presets to detect whether it should ask for updating "
                                "the presets after a version bump.");
    // Shared by PluginCode and CompanyCode. The form is one capital followed by three small
    // letters, so "Wxyz" passes while "ABcd", "ABCD" and the five letters of "Abcde" do not.
    const juce::String code ("The code doesn't match the required formula. Use something like 'Abcd'\n"
                             "This is required for exported AU plugins to pass the AU validation.");
    // Letters, digits, blanks, underscores and hyphens pass. A dot, a slash, an exclamation mark
    // or an accented letter brings this message, for company names too.
    const juce::String exotic ("Illegal Project name\nThe Project name must not contain exotic characters");
    // An empty or void name gets its own message instead of the one about characters.
    const juce::String empty ("The project name / company name must not be empty");

    // An empty message stands for an accepted value, so one field gives both the expected outcome
    // and the wording.
    struct Case { juce::Identifier key; juce::var value; juce::String message; };
    // Numbers may come as text, and "29.5" is accepted without rounding. The text "abc" and the
    // void value convert to 0, which is below the range. Not-a-number needs its own case because
    // it compares false with both bounds. For the identifiers the pattern may begin anywhere but
    // must reach the end, so "xcom.a.b" passes and "com.a.b." does not. Their message starts with
    // the refused value, which is why it begins with a blank for empty input.
    const Case cases[] = {
        { OtherSettingIds::AutosaveInterval, 1, {} },
        { OtherSettingIds::AutosaveInterval, 30, autosave },  // the upper bound itself is refused
        { OtherSettingIds::AutosaveInterval, "29.5", {} },
        { OtherSettingIds::AutosaveInterval, "12", {} },
        { OtherSettingIds::AutosaveInterval, 0, autosave },
        { OtherSettingIds::AutosaveInterval, 31, autosave },
        { OtherSettingIds::AutosaveInterval, "abc", autosave },
        { OtherSettingIds::AutosaveInterval, std::numeric_limits<double>::quiet_NaN(), autosave },
        { OtherSettingIds::AutosaveInterval, std::numeric_limits<double>::infinity(), autosave },
        { OtherSettingIds::AutosaveInterval, juce::var(), autosave },

        { ProjectSettingIds::Version, "1.0.0", {} },
        { ProjectSettingIds::Version, "V2.1.3", {} },
        { ProjectSettingIds::Version, "1..2", {} },          // three parts, one empty
        { ProjectSettingIds::Version, "1.0", version },
        { ProjectSettingIds::Version, "1.0.0.1", version },
        { ProjectSettingIds::Version, "", version },

        { ProjectSettingIds::BundleIdentifier, "com.mycompany.product", {} },
        { ProjectSettingIds::BundleIdentifier, "xcom.a.b", {} },     // a search, not a whole match
        { ProjectSettingIds::BundleIdentifier, "com.a", "com.a doesn't match the required format." },
        { ProjectSettingIds::BundleIdentifier, "com.a.b.", "com.a.b. doesn't match the required format." },
        { ProjectSettingIds::AppGroupID, "group.my_company.product", {} },
        { ProjectSettingIds::AppGroupID, "", " doesn't match the required format." },
        { ProjectSettingIds::AppGroupID, "grp.a.b", "grp.a.b doesn't match the required format." },

        { ProjectSettingIds::PluginCode, "Abcd", {} },
        { ProjectSettingIds::PluginCode, "abcd", code },
        { ProjectSettingIds::PluginCode, "ABcd", code },
        { ProjectSettingIds::PluginCode, "Abcde", code },
        { ProjectSettingIds::PluginCode, "", code },
        { UserSettingIds::CompanyCode, "Wxyz", {} },
        { UserSettingIds::CompanyCode, "ABCD", code },

        { ProjectSettingIds::Name, "My Synth_2-final", {} },
        { ProjectSettingIds::Name, "Synth!", exotic },
        { ProjectSettingIds::Name, "v1.0", exotic },
        { ProjectSettingIds::Name, juce::String::fromUTF8 ("Caf\xc3\xa9"), exotic },
        { ProjectSettingIds::Name, "", empty },
        { ProjectSettingIds::Name, juce::var(), empty },
        { UserSettingIds::Company, "My Company", {} },
        { UserSettingIds::Company, "", empty },
        { UserSettingIds::Company, "Acme/Evil", exotic },

        { ProjectSettingIds::DefaultUserPreset, "anything at all!", {} },
        { ProjectSettingIds::Description, "", {} },
    };

    // The failure text shows key and value, since many cases share a key or a message.
    for (const auto& c : cases)
    {
        const auto result = checkInput (c.key, c.value);
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.key.toString() << " = " << c.value.toString();
        EXPECT_EQ (result.wasOk(), c.message.isEmpty()) << c.key.toString() << " = " << c.value.toString();
    }

    // The offer to load the default is added by this function; checkInput returns the bare reason.
    EXPECT_EQ (getWrongInputText (autosave),
               "The autosave interval must be between 1 and 30 minutes\nPress OK to load the default value.");
}

// These checks depend on what is on disk, so the folders are made first and the expected message
// changes as their content changes.
TEST (SettingsKeyTable, FolderChecksLookAtTheFileSystem)
{
    mivo::test::ScopedTempFolder temp;
    const auto root = temp.folder;
    // Exists but holds nothing yet, which makes it possible to tell a folder without sources from
    // a path that is no folder.
    const auto source = root.getChildFile ("mivo_source");
    ASSERT_TRUE (source.createDirectory());
    // A path that exists but is not a directory, so a check for mere existence would not be
    // enough.
    const auto file = root.getChildFile ("plain.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));

    const juce::String notFolder ("The MIVO path is not a valid directory");
    const juce::String noSource ("The MIVO path does not contain the MIVO source code");
    const juce::String noScripts ("The global script folder is not a valid directory");

    struct Case { juce::Identifier key; juce::String path; juce::String message; };
    // The directory test comes first: only the existing, empty source folder gets as far as the
    // message about missing sources. The script folder just has to be a directory, so the root
    // passes whatever it contains. Relative and empty paths count as no directory for both keys.
    const std::vector<Case> before = {
        { CompilerSettingIds::MivoPath, source.getFullPathName(), noSource },
        { CompilerSettingIds::MivoPath, root.getChildFile ("missing").getFullPathName(), notFolder },
        { CompilerSettingIds::MivoPath, file.getFullPathName(), notFolder },
        { CompilerSettingIds::MivoPath, "relative/folder", notFolder },
        { CompilerSettingIds::MivoPath, "", notFolder },
        { ScriptingSettingIds::GlobalScriptPath, root.getFullPathName(), {} },
        { ScriptingSettingIds::GlobalScriptPath, file.getFullPathName(), noScripts },
        { ScriptingSettingIds::GlobalScriptPath, "scripts", noScripts },
        { ScriptingSettingIds::GlobalScriptPath, "", noScripts },
    };

    for (const auto& c : before)
        EXPECT_EQ (checkInput (c.key, c.path).getErrorMessage(), c.message) << c.key.toString() << " " << c.path;

    // A file called "mv_core" is not the source folder.
    ASSERT_TRUE (source.getChildFile ("mv_core").replaceWithText ("x"));
    EXPECT_EQ (checkInput (CompilerSettingIds::MivoPath, source.getFullPathName()).getErrorMessage(), noSource);

    // The file has to go first, because a directory of the same name cannot be created beside it.
    ASSERT_TRUE (source.getChildFile ("mv_core").deleteFile());
    ASSERT_TRUE (source.getChildFile ("mv_core").createDirectory());
    EXPECT_TRUE (checkInput (CompilerSettingIds::MivoPath, source.getFullPathName()).wasOk());
}

// Only the exact texts "Yes" and "No" are decoded; everything else passes through with its type
// kept.
TEST (SettingsKeyTable, StoredValuesReadAsTruthValuesOrUnchanged)
{
    EXPECT_EQ (decodeStoredValue ("Yes"), juce::var (true));
    EXPECT_EQ (decodeStoredValue ("No"), juce::var (false));
    // Asked separately because a number 0 would also compare equal to false.
    EXPECT_TRUE (decodeStoredValue ("No").isBool());
    EXPECT_EQ (decodeStoredValue ("yes"), juce::var ("yes"));
    EXPECT_TRUE (decodeStoredValue ("yes").isString());
    EXPECT_EQ (decodeStoredValue (17.0), juce::var (17.0));
    // Void must stay void, since that is how a reader recognises a key without a value.
    EXPECT_TRUE (decodeStoredValue (juce::var()).isVoid());

    // A fresh tree answers defaults through the same reading.
    EXPECT_EQ (decodeStoredValue (getFixedDefault (ProjectSettingIds::EmbedAudioFiles)), juce::var (true));
}

// Stored values can come from files that were never checked, so the code that uses them applies
// its own limits.
TEST (SettingsKeyTable, RunTimeReadingsClampStoredValues)
{
    struct Case { juce::var stored; int autosaveMs; };
    // Inside the range the minutes are multiplied by 60000, so "10" gives 600000. Anything else
    // falls back to 5 minutes instead of moving to the nearest bound: 45 becomes 300000, not
    // 1800000. A stored 30 is used here, although checkInput doesn't accept it as new input.
    const Case autosave[] = {
        { 5, 300000 }, { 1, 60000 }, { 30, 1800000 }, { 45, 300000 }, { 0, 300000 }, { -3, 300000 },
        { "10", 600000 }, { "junk", 300000 }, { juce::var(), 300000 },
    };

    for (const auto& c : autosave)
        EXPECT_EQ (getAutosavePeriodMilliseconds (c.stored), c.autosaveMs) << c.stored.toString();

    // Two rules apply to the timeout: a value that is too small is raised to 2 seconds, while an
    // infinite one is replaced by the default of 5.
    EXPECT_DOUBLE_EQ (getCompileTimeoutSeconds (1.0), 2.0);
    EXPECT_DOUBLE_EQ (getCompileTimeoutSeconds (5.0), 5.0);
    EXPECT_DOUBLE_EQ (getCompileTimeoutSeconds ("12.5"), 12.5);
    EXPECT_DOUBLE_EQ (getCompileTimeoutSeconds (std::numeric_limits<double>::infinity()), 5.0);
    // The font size works alike: 10 is raised to 14, and not-a-number gives the default of 17.
    EXPECT_FLOAT_EQ (getCodeFontSize (10), 14.0f);
    EXPECT_FLOAT_EQ (getCodeFontSize (17.0), 17.0f);
    EXPECT_FLOAT_EQ (getCodeFontSize (std::numeric_limits<double>::quiet_NaN()), 17.0f);
}

TEST (SettingsKeyTable, EngineDependentDefaults)
{
    struct Case { int word; const char* expected; };
    // Channel bits 1 to 16 are looked at before bit 0, and the lowest one set wins. So 3, with
    // bits 0 and 1, gives "Channel 1" and not "All channels", and -2, with every bit but 0 set,
    // gives "Channel 1" too. Bit 17 and the sign bit name no channel, which leaves the text empty.
    const Case channels[] = {
        { 0, "" }, { 1, "All channels" }, { 2, "Channel 1" }, { 3, "Channel 1" }, { 1 << 16, "Channel 16" },
        { (1 << 16) | 1, "Channel 16" }, { 1 << 17, "" }, { -2, "Channel 1" }, { std::numeric_limits<int>::min(), "" },
    };

    for (const auto& c : channels)
        EXPECT_EQ (getMidiChannelsDefault (c.word), c.expected) << c.word;

    // Answers with the stored text form and not a truth value, so it can pass through the same
    // decoding as every other Yes/No key.
    EXPECT_EQ (getEnableDebugModeDefault (true), "Yes");
    EXPECT_EQ (getEnableDebugModeDefault (false), "No");
    // An empty device name is replaced by a readable text, the same one the data tests get without
    // a device manager.
    EXPECT_EQ (getDeviceDefault (""), "No Device");
    EXPECT_EQ (getDeviceDefault ("Built-in Output"), "Built-in Output");

    mivo::test::ScopedTempFolder temp;
    // Neither this folder nor its parent has been created, so whatever exists after the next call
    // was made by it.
    const auto appData = temp.folder.getChildFile ("Orvandel/Orvandel Lumivex");
    const auto path = getGlobalScriptPathDefault (appData);
    EXPECT_EQ (path, appData.getChildFile ("scripts").getFullPathName());
    // Asking for the default also creates the folder. Without that the returned path would fail
    // the key's own check on the next line, which demands an existing directory.
    EXPECT_TRUE (juce::File (path).isDirectory());
    EXPECT_TRUE (checkInput (ScriptingSettingIds::GlobalScriptPath, path).wasOk());
}

TEST (SettingsKeyTable, SettingKeysAndStateIdentifiersKeepTheirCase)
{
    // The audio key "Samplerate" is not the pooled-audio property "SampleRate".
    EXPECT_NE (AudioSettingIds::Samplerate, PooledAudioFileIds::SampleRate);
    // Constants from different groups are equal when their texts are, so an identifier alone
    // cannot say which file is meant. Code that needs the expansion's Description has to go by the
    // file's key list, as findKey leads to the project's row.
    EXPECT_EQ (ProjectSettingIds::Description, ExpansionSettingIds::Description);
    EXPECT_EQ (ProjectSettingIds::Name, ExpansionIds::Name);
    EXPECT_EQ (UserSettingIds::CompanyURL, ExpansionIds::CompanyURL);
}
