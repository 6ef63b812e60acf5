/*
 * Checks the settings data object through a test controller: what its tree answers, what reaches
 * the XML files in the app data folder, and what a reported change does to the engine and the
 * audio driver. Stored files are planted before a controller is built, because loading happens
 * during construction, and a later edit needs reloadAllFromFiles. Storing and applying are
 * separate steps: setSetting puts a value into the tree, while settingWasChanged carries out the
 * effect. Results are read from the controller's members, such as its device manager, autosaver
 * and recorded message boxes.
 */
#include <gtest/gtest.h>

#include "common/SettingsTestController.h"
#include "common/TestHelpers.h"
#include "controller/files/FrontendHandler.h"
#include "controller/logging/DebugLogger.h"
#include "controller/services/ControllerServices.h"

using namespace mivo;
using namespace mivo::MivoSettings;
using mivo::test::SettingsTestController;

namespace
{
// Keeps the children's order, so one comparison against a list covers names, count and order
// together.
juce::StringArray childTypes (const juce::ValueTree& t)
{
    juce::StringArray types;

    for (const auto& c : t)
        types.add (c.getType().toString());

    return types;
}

// Resolves against the directory the handler reports, so a planted file lies where the settings
// code looks for it and a saved one can be read back from there.
juce::File appData (const juce::String& name)
{
    return FrontendHandler::getAppDataDirectory().getChildFile (name);
}
} // namespace

TEST (SettingsData, FreshTreeHoldsTheDefaults)
{
    SettingsTestController mc;
    auto& tree = mc.settings().getTree();

    EXPECT_EQ (tree.getType().toString(), "SettingRoot");
    // Three categories are in the tree, fewer than the settings files that exist. A key of another
    // file, such as CompileTimeout below, is therefore answered from its default and not from a
    // tree node.
    EXPECT_EQ (childTypes (tree), juce::StringArray ({ "OtherSettings", "AudioSettings", "MidiSettings" }));
    EXPECT_EQ (childTypes (tree.getChildWithName ("OtherSettings")),
               juce::StringArray ({ "UseOpenGL", "GlobalSamplePath", "EnableAutosave", "AutosaveInterval",
                                    "AudioThreadGuardEnabled", "ExternalEditorPath", "AutoShowWorkspace",
                                    "EnableShaderLineNumbers" }));
    // The two device categories exist but stay empty, since the values of their keys come from the
    // driver.
    EXPECT_EQ (tree.getChildWithName ("AudioSettings").getNumChildren(), 0);
    EXPECT_EQ (tree.getChildWithName ("MidiSettings").getNumChildren(), 0);

    auto& data = mc.settings();
    // The default is held as the text "Yes"; reading decodes it, so callers get a real truth
    // value.
    EXPECT_EQ (data.getSetting (OtherSettingIds::EnableAutosave), juce::var (true));
    EXPECT_EQ ((double) data.getSetting (ScriptingSettingIds::CompileTimeout), 5.0);
    EXPECT_EQ ((double) data.getSetting (ScriptingSettingIds::CodeFontSize), 17.0);
    EXPECT_EQ (data.getSetting (ScriptingSettingIds::EnableCallstack), juce::var (false));

    // Keys without a default are the void value: they read as an empty text, never "undefined".
    EXPECT_TRUE (data.getSetting (ProjectSettingIds::DefaultUserPreset).isVoid());
    EXPECT_EQ (data.getSetting (ProjectSettingIds::DefaultUserPreset).toString(), "");
    // This key does have a node in the tree, but no default to fill it with, so it reads like a
    // missing value.
    EXPECT_EQ (data.getSetting (OtherSettingIds::EnableShaderLineNumbers).toString(), "");
    EXPECT_EQ (data.getSetting ("NoSuchKey").toString(), "");

    // Without a device manager the driver's keys fall back.
    EXPECT_EQ (data.getSetting (AudioSettingIds::Device).toString(), "No Device");
    EXPECT_EQ (data.getSetting (AudioSettingIds::Output).toString(), "");
}

// Values are put straight into the nodes here, going round setSetting, to show what reading alone
// makes of them.
TEST (SettingsData, StoredTextIsDecodedOnlyWhenExact)
{
    SettingsTestController mc;
    auto other = mc.settings().getTree().getChildWithName ("OtherSettings");
    // The lower-case spelling is not decoded and comes back as the same text.
    other.getChildWithName ("EnableAutosave").setProperty ("value", "yes", nullptr);
    EXPECT_EQ (mc.settings().getSetting (OtherSettingIds::EnableAutosave), juce::var ("yes"));

    // A key two categories hold answers from the first.
    juce::ValueTree midi = mc.settings().getTree().getChildWithName ("MidiSettings");
    juce::ValueTree copy ("UseOpenGL");
    // Had the MIDI node answered, "Yes" would have decoded to true. The expected false is the
    // default "No" under OtherSettings, which stands before MidiSettings in the tree.
    copy.setProperty ("value", "Yes", nullptr);
    midi.appendChild (copy, nullptr);
    EXPECT_EQ (mc.settings().getSetting (OtherSettingIds::UseOpenGL), juce::var (false));
}

TEST (SettingsData, DeviceSetupFileGivesEmptyCategories)
{
    // Both device categories share this file, and its root names neither of them. It must be on
    // disk before the controller is built, and the device name must be one the controller offers.
    ASSERT_TRUE (appData ("DeviceSettings.xml").replaceWithText ("<?xml version=\"1.0\"?>\n<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Fake Device\"/>"));

    SettingsTestController mc ({ "Fake Device" });
    auto& tree = mc.settings().getTree();
    // Nothing from the setup element is turned into setting nodes; the values below are asked of
    // the running device.
    EXPECT_EQ (tree.getChildWithName ("AudioSettings").getNumChildren(), 0);
    EXPECT_EQ (tree.getChildWithName ("MidiSettings").getNumChildren(), 0);

    EXPECT_EQ (mc.settings().getSetting (AudioSettingIds::Driver).toString(), "Fake");
    EXPECT_EQ (mc.settings().getSetting (AudioSettingIds::Device).toString(), "Fake Device");
    // Compared with the device's own rate, so the test holds whatever rate the fake device starts
    // with.
    EXPECT_EQ ((double) mc.settings().getSetting (AudioSettingIds::Samplerate), mc.manager.getCurrentAudioDevice()->getCurrentSampleRate());
    EXPECT_EQ (mc.settings().getSetting (AudioSettingIds::Output).toString(), "Output 1 + 2");
}

TEST (SettingsData, CategoriesRoundTripThroughTheirFiles)
{
    EXPECT_EQ (Data::getFileForSetting (SettingFileIds::AudioSettings).getFileName(), "DeviceSettings.xml");
    EXPECT_EQ (Data::getFileForSetting (SettingFileIds::MidiSettings).getFileName(), "DeviceSettings.xml");
    EXPECT_EQ (Data::getFileForSetting (SettingFileIds::GeneralSettings).getFileName(), "GeneralSettings.xml");
    EXPECT_EQ (Data::getFileForSetting (SettingFileIds::OtherSettings).getFileName(), "OtherSettings.xml");
    // An unknown category gives the empty file object, not a path made up from the name.
    EXPECT_EQ (Data::getFileForSetting ("NoSuchCategory"), juce::File());

    {
        // The inner scope ends this controller's life before the second one is built, so the
        // values found at the end have come through the file.
        SettingsTestController mc;
        ASSERT_TRUE (mc.settings().setSetting (OtherSettingIds::AutosaveInterval, 12).wasOk());
        auto opengl = mc.settings().getTree().getChildWithName ("OtherSettings").getChildWithName ("UseOpenGL");
        opengl.setProperty ("options", "Yes\nNo", nullptr);
        opengl.setProperty ("value", true, nullptr);   // what an on/off editor writes

        // The return value tells whether the category was written. The two refusals below belong
        // to files that the key table marks as not written.
        EXPECT_TRUE (mc.settings().saveCategory (SettingFileIds::OtherSettings));
        EXPECT_FALSE (mc.settings().saveCategory (SettingFileIds::AudioSettings)) << "the driver's file";
        EXPECT_FALSE (mc.settings().saveCategory (SettingFileIds::GeneralSettings));
    }

    const auto text = appData ("OtherSettings.xml").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    // The pattern stops before the tag closes, so it leaves open whether the options property is
    // stored too. The next two patterns include the closing "/>" and so demand that value is the
    // only attribute.
    EXPECT_TRUE (text.contains ("<UseOpenGL value=\"Yes\"")) << text;
    EXPECT_TRUE (text.contains ("<AutosaveInterval value=\"12\"/>")) << text;
    EXPECT_TRUE (text.contains ("<EnableShaderLineNumbers value=\"\"/>")) << "void is written empty: " << text;
    EXPECT_FALSE (text.contains ("undefined"));
    // The refused save must not leave even an empty file behind, since the driver reads its setup
    // from there.
    EXPECT_FALSE (appData ("DeviceSettings.xml").existsAsFile());

    SettingsTestController again;
    // The number 12 went out as an attribute and returns as text, hence the comparison by text.
    // The "Yes" on the next line is decoded to true again.
    EXPECT_EQ (again.settings().getSetting (OtherSettingIds::AutosaveInterval).toString(), "12");
    EXPECT_EQ (again.settings().getSetting (OtherSettingIds::UseOpenGL), juce::var (true));
}

TEST (SettingsData, ReloadCompletesAFileWithMissingKeys)
{
    // One key of eight is present. Loading must keep its 7 and add the other seven from their
    // defaults.
    ASSERT_TRUE (appData ("OtherSettings.xml").replaceWithText ("<OtherSettings><AutosaveInterval value=\"7\"/></OtherSettings>"));

    SettingsTestController mc;
    auto other = mc.settings().getTree().getChildWithName ("OtherSettings");
    EXPECT_EQ (other.getNumChildren(), 8);
    // Stored keys keep their place and the added ones follow, so the order differs from that of a
    // fresh tree.
    EXPECT_EQ (other.getChild (0).getType().toString(), "AutosaveInterval") << "file order first";
    EXPECT_EQ (mc.settings().getSetting (OtherSettingIds::AutosaveInterval).toString(), "7");

    // Garbage and a wrong root element rebuild the category from defaults.
    for (const char* content : { "not xml at all <", "<ProjectSettings><AutosaveInterval value=\"9\"/></ProjectSettings>" })
    {
        // The tree still holds 7 on the first pass, so reading 5 proves that the old value was
        // dropped. In the second text a 9 would show up if the root's name were ignored.
        ASSERT_TRUE (appData ("OtherSettings.xml").replaceWithText (content));
        mc.settings().reloadAllFromFiles();
        EXPECT_EQ ((int) mc.settings().getSetting (OtherSettingIds::AutosaveInterval), 5) << content;
        EXPECT_EQ (childTypes (mc.settings().getTree()), juce::StringArray ({ "OtherSettings", "AudioSettings", "MidiSettings" }));
    }
}

TEST (SettingsData, ProjectCategoryLeavesTheMachineFolderOut)
{
    // Built by hand, because the project category is not part of the settings tree. Both nodes get
    // the same value, so the key alone decides which one is left out.
    juce::ValueTree project (SettingFileIds::ProjectSettings);

    for (auto* key : { "Name", "RedirectSampleFolder" })
    {
        juce::ValueTree c { juce::Identifier (key) };
        c.setProperty ("value", "/some/folder", nullptr);
        project.appendChild (c, nullptr);
    }

    auto xml = getConvertedXml (project);
    EXPECT_NE (xml->getChildByName ("Name"), nullptr);
    EXPECT_EQ (xml->getChildByName ("RedirectSampleFolder"), nullptr);
    EXPECT_TRUE (project.getChildWithName ("RedirectSampleFolder").isValid()) << "kept in memory";
}

//==============================================================================

TEST (SettingsChanges, MidiChannelsLeaveOnlyTheChosenChannel)
{
    SettingsTestController mc;
    auto& channels = mc.chain.getActiveChannelData();

    // In the channel word bit 0 means all channels and bit n means channel n, so channel 3 gives 1
    // << 3 = 8.
    mc.settings().settingWasChanged (MidiSettingIds::MidiChannels, "Channel 3");
    EXPECT_EQ (mc.getChannelData(), 8);

    // The slots are shifted against the bits: slots 0 to 15 are channels 1 to 16, so channel 3
    // sits in slot 2, and slot 16 stands for all channels.
    for (int c = 0; c < 17; ++c)
        EXPECT_EQ (channels[(size_t) c], c == 2) << "slot " << c;

    EXPECT_EQ (mc.settings().getSetting (MidiSettingIds::MidiChannels).toString(), "Channel 3");

    mc.settings().settingWasChanged (MidiSettingIds::MidiChannels, "All channels");
    EXPECT_EQ (mc.getChannelData(), 1);
    EXPECT_TRUE (channels[16]);

    mc.settings().settingWasChanged (MidiSettingIds::MidiChannels, "All Channels");   // not a name of the list
    // An unmatched name clears the word to 0; the 1 from the call before is not kept.
    EXPECT_EQ (mc.getChannelData(), 0);
}

TEST (SettingsChanges, AutosaverReadsTheTreeAndFallsBackToFiveMinutes)
{
    ASSERT_TRUE (appData ("OtherSettings.xml").replaceWithText ("<OtherSettings><AutosaveInterval value=\"45\"/></OtherSettings>"));
    SettingsTestController mc;

    // A file can bring in a value that the input check would refuse. The 45 is not cut to the
    // upper bound but replaced by 5 minutes: 5 * 60000 = 300000 ms.
    mc.settings().settingWasChanged (OtherSettingIds::AutosaveInterval, 45);
    EXPECT_TRUE (mc.getAutoSaver().isRunning());
    EXPECT_EQ (mc.getAutoSaver().getTimerIntervalMs(), 300000);

    // The tree has to be updated first, because the autosaver takes its period from there and not
    // from the value passed to settingWasChanged.
    ASSERT_TRUE (mc.settings().setSetting (OtherSettingIds::AutosaveInterval, 12).wasOk());
    mc.settings().settingWasChanged (OtherSettingIds::AutosaveInterval, 12);
    EXPECT_EQ (mc.getAutoSaver().getTimerIntervalMs(), 12 * 60000);

    ASSERT_TRUE (mc.settings().setSetting (OtherSettingIds::EnableAutosave, "No").wasOk());
    mc.settings().settingWasChanged (OtherSettingIds::EnableAutosave, "No");
    EXPECT_FALSE (mc.getAutoSaver().isRunning());
}

TEST (SettingsChanges, OpenGlAndDebugMode)
{
    SettingsTestController mc;
    mc.settings().settingWasChanged (OtherSettingIds::UseOpenGL, "Yes");
    // Stops the test on a wrong count, since the next lines index the first box.
    ASSERT_EQ (mc.boxes.size(), 1u);
    EXPECT_EQ (mc.boxes[0].title, "Reopen MIVO window");
    EXPECT_EQ (mc.boxes[0].text, "Restart MIVO (or reopen this window) in order to apply the new Graphics setting");
    EXPECT_EQ (mc.boxes[0].icon, 0);

    // A truth value and the stored text form are both understood, as the "No" below shows.
    mc.settings().settingWasChanged (ScriptingSettingIds::EnableDebugMode, true);
    EXPECT_TRUE (mc.getDebugLogger().isLogging());
    mc.settings().settingWasChanged (ScriptingSettingIds::EnableDebugMode, "No");
    EXPECT_FALSE (mc.getDebugLogger().isLogging());
}

TEST (SettingsChanges, DeviceKeysReconfigureTheDriver)
{
    test::FakeAudioDevice::Options o;
    SettingsTestController mc ({ "Fake Device", "Second Device", "Broken Device" }, o);
    ASSERT_NE (mc.manager.getCurrentAudioDevice(), nullptr);
    auto& data = mc.settings();

    data.settingWasChanged (AudioSettingIds::Output, "Output 3 + 4");
    // The pair's numbers start at 1 while the mask's bits start at 0, so outputs 3 and 4 are bits
    // 2 and 3.
    EXPECT_EQ (mc.manager.getCurrentAudioDevice()->getActiveOutputChannels().toInteger(), 0b1100);
    EXPECT_EQ (data.getSetting (AudioSettingIds::Output).toString(), "Output 3 + 4");

    data.settingWasChanged (AudioSettingIds::Output, "Output 7 + 8");
    EXPECT_EQ (mc.manager.getCurrentAudioDevice()->getActiveOutputChannels().toInteger(), 0b1100) << "unknown pair: unchanged";

    // Rates and buffer sizes arrive as text and are turned into numbers before they reach the
    // device.
    data.settingWasChanged (AudioSettingIds::Samplerate, "48000");
    EXPECT_EQ (mc.manager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    data.settingWasChanged (AudioSettingIds::BufferSize, "256");
    EXPECT_EQ (mc.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);

    data.settingWasChanged (AudioSettingIds::Device, "Second Device");
    EXPECT_EQ (mc.manager.getCurrentAudioDevice()->getName(), "Second Device");
    // Successful changes raise no box, so the single box counted below belongs to the failed
    // device.
    EXPECT_TRUE (mc.boxes.empty());

    // A device that cannot open: one error box, then the default device.
    data.settingWasChanged (AudioSettingIds::Device, "Broken Device");
    ASSERT_EQ (mc.boxes.size(), 1u);
    EXPECT_EQ (mc.boxes[0].title, "Error initialising driver");
    EXPECT_EQ (mc.boxes[0].text, "The audio driver could not be opened. The default settings will be loaded.");
    EXPECT_EQ (mc.boxes[0].icon, 3);
    // A failed switch must not leave the manager without a device.
    ASSERT_NE (mc.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (mc.manager.getCurrentAudioDevice()->getName(), "Fake Device");

    data.settingWasChanged (AudioSettingIds::Device, "");
    EXPECT_EQ (mc.manager.getCurrentAudioDevice()->getName(), "Fake Device") << "an empty name does nothing";
}

TEST (SettingsChanges, MidiInputMaskFollowsTheSystemList)
{
    SettingsTestController mc;
    // Records the calls made to setEnabled. A device that is never switched has no entry at all,
    // which the exact map comparison below relies on.
    std::map<juce::String, bool> enabled;

    Data::MidiInputControl control;
    control.getDevices = [] {
        juce::Array<juce::MidiDeviceInfo> list;
        list.add (juce::MidiDeviceInfo ("Keys", "id-keys"));
        list.add (juce::MidiDeviceInfo ("", "id-nameless"));
        list.add (juce::MidiDeviceInfo ("Pads", "id-pads"));
        return list;
    };
    control.setEnabled = [&] (const juce::String& id, bool on) { enabled[id] = on; };
    mc.settings().setMidiInputControl (control);

    // Bit n belongs to entry n of the system list. Keys is entry 0 and its bit is clear; Pads is
    // entry 2 and its bit is set. The nameless entry 1 gets no call but still uses up its bit, and
    // bits beyond the list have no effect.
    mc.settings().settingWasChanged (MidiSettingIds::MidiInput, (juce::int64) 0b1110100);
    EXPECT_EQ (enabled, (std::map<juce::String, bool> { { "id-keys", false }, { "id-pads", true } }));

    mc.settings().settingWasChanged (MidiSettingIds::MidiInput, (juce::int64) 1);
    EXPECT_TRUE (enabled["id-keys"]);
    EXPECT_FALSE (enabled["id-pads"]);
}

TEST (SettingsChanges, ScaleFactorStaysInTheAcceptedRange)
{
    SettingsTestController mc;
    // Values outside 0.25 to 2.0 are moved to the nearer bound. The order matters: the last case
    // leaves 2.0 behind, and the check after the loop expects exactly that value to survive.
    const std::pair<double, float> cases[] = { { 0.7, 0.7f }, { 0.0, 0.25f }, { -3.0, 0.25f }, { 9.0, 2.0f } };

    for (const auto& [asked, kept] : cases)
    {
        mc.setGlobalScaleFactor (asked, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (mc.getGlobalScaleFactor(), kept) << asked;
    }

    mc.setGlobalScaleFactor (std::numeric_limits<double>::quiet_NaN(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (mc.getGlobalScaleFactor(), 2.0f) << "not a number changes nothing";
}
