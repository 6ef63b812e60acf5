/*
 * Checks the settings helpers against fixed tables: input checking, titles and help texts, MIDI
 * channel names, and the option lists drawn from an audio device. Expected values are written out
 * rather than computed, so a changed wording or range fails here. The tests share no state. The
 * device tests use a fake device that must be opened before its current buffer size and active
 * channels can be read back.
 */
#include <gtest/gtest.h>

#include "common/FakeAudioDeviceType.h"
#include "controller/settings/SettingsKeyTable.h"

using namespace mivo;
using namespace mivo::MivoSettings;

TEST (SettingsSchema, AutosaveIntervalRefusesTheUpperBound)
{
    // Text the window shows on refusal. The upper bound it names is itself refused, so the
    // accepted range is 1 <= x < 30.
    const juce::String message ("The autosave interval must be between 1 and 30 minutes");

    struct Case { juce::var value; bool ok; };
    // Numbers and text must be judged alike: 30 and "30" fail, 29.5 and "29.5" pass. "1e-40"
    // catches a reader that stops at the leading 1 and takes it for a valid minute.
    const Case cases[] = { { 30, false }, { "30", false }, { 1, true }, { "29.5", true }, { 29.5, true },
                           { "abc", false }, { 0.999, false }, { "1e-40", false } };

    for (const auto& c : cases)
    {
        const auto r = checkInput (OtherSettingIds::AutosaveInterval, c.value);
        EXPECT_EQ (r.wasOk(), c.ok) << c.value.toString();

        if (! c.ok)
            EXPECT_EQ (r.getErrorMessage(), message);
    }
}

TEST (SettingsSchema, PrettifiedTitlesGiveTheIdBack)
{
    // A space goes in where a capital follows a small letter or a digit. A run of capitals stays
    // whole, which is why "AAXCategoryFX" keeps AAXCategory together and splits only before FX.
    const std::pair<const char*, const char*> cases[] = {
        { "EnableAutosave", "Enable Autosave" },
        { "VST3Category", "VST3 Category" },
        { "AAXCategoryFX", "AAXCategory FX" },
        { "UUID", "UUID" },
        { "UseGlobalAppDataFolderMacOS", "Use Global App Data Folder Mac OS" },
        { "OtherSettings", "Other Settings" },
    };

    for (const auto& [id, title] : cases)
    {
        EXPECT_EQ (prettifyId (juce::Identifier (id)), title);
        // Removing the spaces must restore the id, so a title can be mapped back to its key.
        EXPECT_EQ (prettifyId (juce::Identifier (id)).removeCharacters (" "), id);
    }
}

TEST (SettingsSchema, HelpTextsStartWithTheTitle)
{
    EXPECT_EQ (getMarkdownText (OtherSettingIds::AutosaveInterval),
               "### Autosave Interval\nThe interval for the autosaver in minutes. This must be a number between `1` and `30`.\n");
    // Keys without help, a settings file id and an unknown key give an empty string, not a bare
    // heading.
    EXPECT_EQ (getMarkdownText (UserSettingIds::CompanyURL), "");
    EXPECT_EQ (getMarkdownText (UserSettingIds::CompanyCopyright), "");
    EXPECT_EQ (getMarkdownText (SnexWorkbenchSettingIds::AddFade), "");
    EXPECT_EQ (getMarkdownText (SettingFileIds::OtherSettings), "");
    EXPECT_EQ (getMarkdownText (juce::Identifier ("NoSuchKey")), "");

    const auto aax = getMarkdownText (ProjectSettingIds::AAXCategoryFX);
    EXPECT_TRUE (aax.contains ("| ID | Description |"));
    EXPECT_TRUE (aax.contains ("> This setting will have no effect for virtual instruments."));
    EXPECT_TRUE (getMarkdownText (ScriptingSettingIds::CompileTimeout).contains ("while(true)\n x++;\n"));

    // Every key that takes input from the window, except the three placeholders, has help.
    for (const auto& row : getAllKeys())
    {
        if (row.key == UserSettingIds::CompanyURL || row.key == UserSettingIds::CompanyCopyright
            || row.key == SnexWorkbenchSettingIds::AddFade)
            continue;

        EXPECT_TRUE (getMarkdownText (row.key).startsWith ("### " + prettifyId (row.key) + "\n")) << row.key.toString();
    }
}

TEST (SettingsSchema, MidiChannelNames)
{
    const auto& names = getMidiChannelNames();
    // Index 0 stands for all channels, so from 1 to 16 the index equals the channel number.
    ASSERT_EQ (names.size(), 17);
    EXPECT_EQ (names[0], "All channels");
    EXPECT_EQ (names[3], "Channel 3");
    EXPECT_EQ (names[16], "Channel 16");
    EXPECT_EQ (getChoicesForSetting (MidiSettingIds::MidiChannels), names);
}

TEST (SettingsSchema, PairNamesShareOnlyWholeWords)
{
    // The shared start is cut back to a word boundary. "Out 11" and "Out 12" share "Out 1" by
    // letters, but cutting there would give "Out 11 + 2".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "Output 1", "Output 2", "Output 1 + 2" },
        { "Out 11", "Out 12", "Out 11 + 12" },
        { "Left", "Right", "Left + Right" },
        { "OUT 3", "out 4", "OUT 3 + 4" },   // the shared start ignores case
        { "Out", "Out 2", "Out + Out 2" },   // never the whole first name
    };

    for (const auto& [a, b, pair] : cases)
        EXPECT_EQ (getPairName (a, b), pair) << a << " / " << b;
}

TEST (SettingsSchema, DeviceOptionLists)
{
    test::FakeAudioDevice::Options o;
    // Five outputs leave the last without a partner, so it is listed alone.
    o.outputs = { "Output 1", "Output 2", "Output 3", "Output 4", "Output 5" };
    o.rates = { 22050.0, 44100.0, 48000.0, 96000.0, 32000.0 };
    o.sizes = { 32, 64, 96, 128, 192, 256, 512, 1024, 2048 };
    // A default size missing from the device's own list must still be offered.
    o.defaultSize = 333;
    test::FakeAudioDevice device ("Fake", "FakeType", o);

    EXPECT_EQ (getChannelPairNames (&device), juce::StringArray ({ "Output 1 + 2", "Output 3 + 4", "Output 5" }));
    EXPECT_EQ (getUsableSampleRates (&device), juce::Array<double> ({ 44100.0, 48000.0, 96000.0 }));

    juce::BigInteger outputs;
    // Channel bits count from 0: bits 2 and 3 are "Output 3" and "Output 4".
    outputs.setRange (2, 2, true);
    // An empty string means the device opened. The current size becomes 96, which is why 96
    // survives the shortening below while 192 goes.
    ASSERT_EQ (device.open ({}, outputs, 48000.0, 96), "");

    // A long list keeps the usual sizes, plus the current and the default one, ascending.
    EXPECT_EQ (getUsableBufferSizes (&device), juce::Array<int> ({ 64, 96, 128, 256, 333, 512, 1024 }));
    EXPECT_EQ (getCurrentOutputPairName (&device), "Output 3 + 4");

    device.close();
    device.open ({}, {}, 44100.0, 128);
    EXPECT_EQ (getCurrentOutputPairName (&device), "") << "no active channel";

    EXPECT_TRUE (getChannelPairNames (nullptr).isEmpty());
    EXPECT_TRUE (getUsableSampleRates (nullptr).isEmpty());
    EXPECT_TRUE (getUsableBufferSizes (nullptr).isEmpty());
    EXPECT_EQ (getCurrentOutputPairName (nullptr), "");

    test::FakeAudioDevice::Options few;
    // Shortening would leave just 64, 200 and 300, so the full list is kept and only sorted.
    few.sizes = { 100, 200, 300, 400, 500, 600, 700, 64 };   // long, but only one usual size
    few.defaultSize = 200;
    test::FakeAudioDevice odd ("Odd", "FakeType", few);
    odd.open ({}, {}, 44100.0, 300);
    EXPECT_EQ (getUsableBufferSizes (&odd), juce::Array<int> ({ 64, 100, 200, 300, 400, 500, 600, 700 }));
}
