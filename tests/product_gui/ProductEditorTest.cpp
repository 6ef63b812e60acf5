// The product's editor as a host shows it: the VST3 bundle in the test host with the editor open,
// driven by clicks and drags through the editor's window while the groove plays.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "product_gui/HostRecord.h"
#include "tools/TinyKit.h"

#include "controller/files/FrontendHandler.h"
#include "tools/expansion/KitExpansion.h"
#include "tools/expansion/OnsetCheck.h"
#include "tools/expansion/PluginState.h"
#include "tools/expansion/SyntheticKit.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace mivo;
using namespace mivo::expansion;
using mivo::test::HostRecord;

constexpr double rate = 48000.0;

/** Two banks built the way the demo builds its expansion: "Groove Drums" plays every note of the
    project's groove, "Tiny Drums" is the tests' small kit. */
struct InstalledBanks
{
    void install(const juce::File& scratch)
    {
        tiny.install(scratch);

        SyntheticKit::Options options;
        options.numInstruments = 12; // notes 36 to 47: every drum of the groove
        const auto kit = scratch.getChildFile("kits/Groove");
        ASSERT_TRUE(SyntheticKit::write(kit, "Groove Kit", options));

        KitExpansion::Report report;
        const auto r = KitExpansion::build({ kit }, grooveRoot(), "Groove Drums", report);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        ASSERT_EQ(report.references, juce::StringArray({ grooveMap }));
    }

    ~InstalledBanks() { grooveRoot().deleteRecursively(); }

    static juce::File grooveRoot() { return test::pluginExpansionsFolder().getChildFile("Groove"); }

    static constexpr const char* grooveMap = "{EXP::Groove Drums}Groove Kit";
    test::InstalledTinyKit tiny;
};

// The bank grid's tiles sit in two columns, in the order of the banks' names.
const juce::String firstBank = "BankGrid 0.25 0.5";
const juce::String secondBank = "BankGrid 0.75 0.5";

/** The steps that choose a bank and its map with clicks, and wait for the map. The widgets take
    the script's changes in a later message: each choice waits a moment before the next click,
    and a menu's item is chosen once the menu is open. */
juce::StringArray chooseBankAndMap(const juce::String& bankTile, const juce::String& mapName, const juce::String& reference)
{
    return { "probe click " + bankTile,
             "until 3000 get SampleMapSelector items = " + mapName,
             "wait 300",
             "probe click SampleMapSelector",
             "until 5000 menu " + mapName + " !~ error:",
             "until 15000 map ~ " + reference,
             "until 5000 map != " + reference + " 0",
             "wait 300" };
}

/** The steps that choose the effect of a slot with clicks. */
juce::StringArray chooseEffect(int slot, const juce::String& effect)
{
    const auto selector = "Slot" + juce::String(slot) + "Selector";
    return { "probe click " + selector, "until 5000 menu " + effect + " !~ error:",
             "until 3000 effect " + juce::String(slot) + " = " + effect, "wait 300" };
}

/** The steps that save the current settings through the bar's save button: the browser asks
    for a bank and a category first when none is chosen, then for the preset's name. */
juce::StringArray saveAs(const juce::String& name, const juce::String& bank = {}, const juce::String& category = {})
{
    // The waits leave a loaded machine (CI runs every area at once) time to open each question;
    // typing and pressing are tried again until a question has the focus and its button shows.
    juce::StringArray steps { "probe click PresetSave", "wait 700" };

    for (const auto& text : { bank, category, name })
        if (text.isNotEmpty())
            steps.addArray({ "until 15000 type " + text + " !~ error:", "until 15000 press OK !~ error:", "wait 600" });

    steps.addArray({ "until 15000 preset = " + name, "probe click BrowserButton", "wait 300" });
    return steps;
}

class ProductEditor : public ::testing::Test
{
protected:
    void SetUp() override { banks.install(temp.folder); }

    /** The host with the editor open runs the steps (and the options); its record. */
    HostRecord run(juce::StringArray steps, const juce::StringArray& options = { "--seconds", "0.5" })
    {
        return test::runEditorSteps(temp.folder, std::move(steps), options, rate);
    }

    juce::File groove() const { return juce::File(MIVO_SOURCE_DIR).getChildFile("tools/expansion/groove.mid"); }

    /** Two presets in "Mine/Kits" saved from the interface that differ in their first slot:
        "A Delay" and "B Wobble". */
    void saveDelayAndWobblePresets()
    {
        auto steps = chooseEffect(1, "Delay");
        steps.addArray(saveAs("User Preset", "Mine", "Kits"));
        const auto saving = run(steps);

        const auto folder = FrontendHandler::getUserPresetDirectory().getChildFile("Mine/Kits");
        const auto saved = folder.getChildFile("User Preset.preset");
        ASSERT_TRUE(saved.existsAsFile()) << saving.text();
        ASSERT_TRUE(saved.copyFileTo(folder.getChildFile("A Delay.preset")));
        ASSERT_TRUE(folder.getChildFile("B Wobble.preset").replaceWithText(saved.loadFileAsString().replace("Network=\"Delay\"", "Network=\"Wobble\"")));
        ASSERT_TRUE(saved.deleteFile());
    }

    test::ScopedTempFolder temp;
    InstalledBanks banks;
};
} // namespace

TEST_F(ProductEditor, OpensAtTheInterfaceSizeAndShowsTheInterface)
{
    const auto shot = temp.folder.getChildFile("editor.png");
    const auto record = run({ "wait 300", "probe size", "probe screenshot " + shot.getFullPathName() });

    EXPECT_TRUE(record.output.contains("editor: 1000 x 680")) << record.text();
    EXPECT_EQ(record.reply("size"), "1000 680");

    const auto image = juce::ImageFileFormat::loadFrom(shot);
    ASSERT_TRUE(image.isValid()) << record.text();
    EXPECT_EQ(image.getWidth(), 1000);
    EXPECT_EQ(image.getHeight(), 680);

    // The banks are listed, the first one open.
    EXPECT_EQ(record.reply("errors"), "0");
}

TEST_F(ProductEditor, ABankAndAMapChosenByClicksPlayTheGrooveWithItsOnsetsAndMoveTheMeters)
{
    auto steps = chooseBankAndMap(firstBank, "Groove Kit", InstalledBanks::grooveMap);
    steps.addArray({ "probe expansion", "play", "until 10000 value MeterLeft != 0.0", "until 3000 value MeterRight != 0.0",
                     "wait-play", "until 5000 value MeterLeft = 0.0", "until 3000 value MeterRight = 0.0" });

    const auto wav = temp.folder.getChildFile("groove.wav");
    const auto record = run(steps, { "--midi", groove().getFullPathName(), "--tail", "2", "--wav", wav.getFullPathName() });
    EXPECT_EQ(record.reply("expansion"), "Groove Drums");

    const auto audio = test::readWav(wav);
    ASSERT_GT(audio.getNumSamples(), (int) rate) << record.text();
    EXPECT_GT(audio.getMagnitude(0, audio.getNumSamples()), 0.05f);

    const auto result = OnsetCheck::compare(audio, rate, OnsetCheck::readNoteOnTimes(groove()));
    EXPECT_TRUE(result.passes()) << result.describe() << "\n" << record.text();
}

TEST_F(ProductEditor, DelayInTheFirstSlotAndItsFirstKnobChangeTheEffectAndTheNetworkParameter)
{
    auto steps = chooseEffect(1, "Delay");
    steps.addArray({ "probe attribute HardcodedMasterFX1 0", "probe get Slot1Knob1 text", "probe get Slot2Knob1 visible",
                     "probe drag Slot1Knob1 0 -60", "wait 100", "probe attribute HardcodedMasterFX1 0",
                     "probe value Slot1Knob1" });

    const auto record = run(steps);
    EXPECT_EQ(record.reply("effect 1"), "Delay");
    EXPECT_EQ(record.reply("get Slot1Knob1 text"), "Time");
    EXPECT_EQ(record.reply("get Slot2Knob1 visible"), "0") << "an empty slot shows no knobs";

    const auto before = record.reply("attribute HardcodedMasterFX1 0", 0).getDoubleValue();
    const auto after = record.reply("attribute HardcodedMasterFX1 0", 1).getDoubleValue();
    EXPECT_DOUBLE_EQ(before, 8.0) << "the delay's time starts at its default";
    EXPECT_GT(after, before) << "an upward drag turns the knob up";
    EXPECT_DOUBLE_EQ(record.reply("value Slot1Knob1").getDoubleValue(), after);
}

TEST_F(ProductEditor, AUserPresetBringsBackTheBankMapSlotsAndKnobs)
{
    // A second preset in the category to step over: stepping needs two.
    const auto presets = FrontendHandler::getUserPresetDirectory();
    ASSERT_TRUE(presets.getChildFile("Mine/Kits").createDirectory());
    ASSERT_TRUE(presets.getChildFile("Mine/Kits/Another.preset").replaceWithText("<Preset Version=\"1.0.0\"/>\n"));

    auto steps = chooseBankAndMap(firstBank, "Groove Kit", InstalledBanks::grooveMap);
    steps.addArray(chooseEffect(1, "Delay"));
    steps.addArray({ "probe drag Slot1Knob2 0 40", "probe drag SampleStartKnob 0 -30", "probe drag MasterGainFader 0 -40",
                     "probe drag MasterWidthFader 0 30", "wait 100", "probe attribute HardcodedMasterFX1 1",
                     "probe value SampleStartKnob", "probe attribute Master Gain 0", "probe attribute Master Gain 2" });
    steps.addArray(saveAs("User Preset", "Mine", "Kits"));

    // Everything changed: another bank and map, another effect, other knob values.
    steps.addArray(chooseBankAndMap(secondBank, "Tiny Kit", test::InstalledTinyKit::reference));
    steps.addArray(chooseEffect(1, "Reverb"));
    steps.addArray(chooseEffect(2, "Chorus"));
    steps.addArray({ "probe drag SampleStartKnob 0 -30", "probe drag MasterGainFader 0 60", "probe drag MasterWidthFader 0 -60",
                     "wait 100", "probe value SampleStartKnob", "probe attribute Master Gain 0", "probe attribute Master Gain 2",
                     "probe expansion" });

    // Next goes to the other preset, and next again comes back to the saved one.
    steps.addArray({ "probe click PresetNext", "until 3000 preset = Another", "wait 300", "probe click PresetNext",
                     "until 3000 preset = User Preset", "until 5000 effect 1 = Delay",
                     "until 15000 map ~ " + juce::String(InstalledBanks::grooveMap), "until 3000 expansion = Groove Drums",
                     "probe effect 2", "probe attribute HardcodedMasterFX1 1", "probe value Slot1Knob2", "probe value SampleStartKnob",
                     "probe value Slot1Selector", "probe attribute Master Gain 0", "probe attribute Master Gain 2",
                     "probe value MasterGainFader", "probe value MasterWidthFader" });

    const auto record = run(steps);
    const auto savedMix = record.reply("attribute HardcodedMasterFX1 1", 0);
    const auto savedStart = record.reply("value SampleStartKnob", 0);
    EXPECT_NE(savedMix.getDoubleValue(), 0.35) << "the drag moved the mix off its default";
    EXPECT_NE(record.reply("value SampleStartKnob", 1), savedStart) << "changed before the load";
    EXPECT_EQ(record.reply("expansion", 0), "Tiny Drums");

    EXPECT_EQ(record.reply("attribute HardcodedMasterFX1 1", 1), savedMix);
    EXPECT_NEAR(record.reply("value Slot1Knob2").getDoubleValue(), savedMix.getDoubleValue(), 1e-6);
    EXPECT_EQ(record.reply("value SampleStartKnob", 2), savedStart);
    EXPECT_EQ(record.reply("value Slot1Selector").getIntValue(), 3) << "the selector shows the delay again";
    EXPECT_EQ(record.replies("effect 2").strings.getLast(), "") << "the chorus picked after the save is gone";

    // The master faders: moved before the save, moved again after it, back with the preset.
    for (const auto* attribute : { "attribute Master Gain 0", "attribute Master Gain 2" })
    {
        const auto saved = record.reply(attribute, 0);
        EXPECT_NE(record.reply(attribute, 1), saved) << attribute << " changed before the load";
        EXPECT_EQ(record.reply(attribute, 2), saved) << attribute;
    }

    EXPECT_GT(record.reply("attribute Master Gain 0", 0).getDoubleValue(), -2.5) << "an upward drag turns the gain up";
    EXPECT_LT(record.reply("attribute Master Gain 2", 0).getDoubleValue(), 100.0) << "a downward drag narrows";
    EXPECT_NEAR(record.reply("value MasterGainFader").getDoubleValue(), record.reply("attribute Master Gain 0", 2).getDoubleValue(), 1e-4);
    EXPECT_NEAR(record.reply("value MasterWidthFader").getDoubleValue(), record.reply("attribute Master Gain 2", 2).getDoubleValue(), 1e-4);
    EXPECT_TRUE(presets.getChildFile("Mine/Kits/User Preset.preset").existsAsFile());
}

TEST_F(ProductEditor, NextAndPreviousStepThroughThePresets)
{
    saveDelayAndWobblePresets();
    ASSERT_FALSE(HasFatalFailure());

    const auto record = run({ "probe click PresetNext", "until 5000 preset = A Delay", "until 5000 effect 1 = Delay",
                              "probe click PresetNext", "until 5000 preset = B Wobble", "until 5000 effect 1 = Wobble",
                              "probe click PresetPrevious", "until 5000 preset = A Delay", "until 5000 effect 1 = Delay",
                              "probe value Slot1Selector" });
    EXPECT_EQ(record.reply("value Slot1Selector").getIntValue(), 3);
}

TEST_F(ProductEditor, AHostStateRestoredIntoASecondInstanceGivesTheSameControlsAndSlotEffects)
{
    const auto state = temp.folder.getChildFile("state.bin");
    const juce::StringArray probes { "probe effect 1", "probe effect 3", "probe value Slot1Knob1", "probe value Slot3Knob2",
                                     "probe value SampleStartKnob", "probe value LoopButton", "probe value Slot1Selector",
                                     "probe value Slot3Selector", "probe expansion", "probe map", "probe value MasterGainFader",
                                     "probe value MasterWidthFader", "probe attribute Master Gain 0", "probe attribute Master Gain 2" };

    auto steps = chooseBankAndMap(secondBank, "Tiny Kit", test::InstalledTinyKit::reference);
    steps.addArray(chooseEffect(1, "Delay"));
    steps.addArray(chooseEffect(3, "Reverb"));
    steps.addArray({ "probe drag Slot1Knob1 0 -50", "probe drag Slot3Knob2 0 30", "probe drag SampleStartKnob 0 -20",
                     "probe click LoopButton", "probe drag MasterGainFader 0 -40", "probe drag MasterWidthFader 0 -30",
                     "wait 200" });
    steps.addArray(probes);
    steps.add("save-state " + state.getFullPathName());
    const auto first = run(steps);

    auto restoredSteps = juce::StringArray { "until 15000 map ~ " + juce::String(test::InstalledTinyKit::reference), "wait 300" };
    restoredSteps.addArray(probes);
    const auto second = run(restoredSteps, { "--seconds", "0.5", "--load-state", state.getFullPathName() });

    for (const auto& p : probes)
    {
        const auto request = p.fromFirstOccurrenceOf("probe ", false, false);

        // Values compare as numbers: "3" and "3.0" are one selector index.
        if (request.startsWith("value ") || request.startsWith("attribute "))
            EXPECT_NEAR(second.reply(request).getDoubleValue(), first.reply(request).getDoubleValue(), 1e-6) << request;
        else
            EXPECT_EQ(second.reply(request), first.reply(request)) << request;
    }

    EXPECT_EQ(first.reply("effect 1"), "Delay");
    EXPECT_EQ(first.reply("effect 3"), "Reverb");
    EXPECT_EQ(first.reply("value LoopButton").getIntValue(), 1);
    EXPECT_EQ(first.reply("value Slot3Selector").getIntValue(), 6);
    EXPECT_GT(first.reply("attribute Master Gain 0").getDoubleValue(), -2.5) << "the gain fader moved off its default";
    EXPECT_GT(first.reply("attribute Master Gain 2").getDoubleValue(), 100.0) << "the width fader moved off its default";
}

TEST_F(ProductEditor, ThePresetBrowserListsTheSavedPresetsAndLoadsOneWithAClick)
{
    auto steps = chooseEffect(1, "Delay");
    steps.addArray(saveAs("User Preset", "Mine", "Kits"));
    const auto saving = run(steps);

    // Two presets in one bank and category, differing in their first slot.
    const auto folder = FrontendHandler::getUserPresetDirectory();
    const auto saved = folder.getChildFile("Mine/Kits/User Preset.preset");
    ASSERT_TRUE(saved.existsAsFile()) << saving.text();
    const auto category = folder.getChildFile("Bank A/Keys");
    ASSERT_TRUE(category.createDirectory());
    ASSERT_TRUE(category.getChildFile("Soft.preset").replaceWithText(saved.loadFileAsString().replace("Network=\"Delay\"", "Network=\"Wobble\"")));
    ASSERT_TRUE(saved.moveFileTo(category.getChildFile("Warm.preset")));

    // The browser tile (660 x 524, columns of a quarter, a quarter and a half) shows its first
    // rows 100 pixels down, 28 apart: the bank, then the category, then the second preset are
    // clicked ("Bank A" lists before the saved, now empty "Mine").
    const auto record = run({ "probe click BrowserButton", "wait 400", "probe click PresetBrowser 0.13 0.19", "wait 300",
                              "probe click PresetBrowser 0.38 0.19", "wait 300", "probe click PresetBrowser 0.75 0.245",
                              "until 5000 preset = Warm", "until 5000 effect 1 = Delay", "probe click PresetBrowser 0.75 0.19",
                              "until 5000 preset = Soft", "until 5000 effect 1 = Wobble" });
    EXPECT_TRUE(record.allMet()) << record.text();
}

TEST_F(ProductEditor, SavedPresetsAreNamedListedSteppedThroughAndComeBackAfterAReload)
{
    const juce::StringArray states { "probe effect 1", "probe effect 2", "probe effect 3", "probe attribute HardcodedMasterFX1 0" };
    auto steps = chooseEffect(1, "Delay");
    steps.addArray(saveAs("First", "Mine", "Kits"));
    steps.addArray(states);
    steps.add("probe get PresetBar text");

    // A change since the save shows in the bar; the next save asks only for the name.
    steps.addArray(chooseEffect(2, "Reverb"));
    steps.addArray({ "probe drag Slot1Knob1 0 -40", "until 3000 get PresetBar text = First *" });
    steps.addArray(saveAs("Second"));
    steps.addArray(states);
    steps.addArray(chooseEffect(3, "Chorus"));
    steps.addArray(saveAs("Third"));
    steps.addArray(states);
    steps.add("until 3000 get PresetBar text = Third");

    // A save under a name that is taken asks first: cancelled, the file stays as it was.
    steps.addArray({ "probe click PresetSave", "wait 300", "probe type First", "probe press OK", "wait 300",
                     "probe press Cancel", "wait 200", "until 1000 preset = Third", "probe click BrowserButton", "wait 300" });

    // Next wraps from the last of the category to the first, previous back again.
    steps.addArray({ "probe click PresetNext", "until 5000 preset = First", "until 5000 effect 1 = Delay",
                     "probe click PresetNext", "until 5000 preset = Second", "until 5000 effect 2 = Reverb",
                     "probe click PresetPrevious", "until 5000 preset = First", "probe click PresetPrevious",
                     "until 5000 preset = Third", "until 5000 effect 3 = Chorus" });
    const auto first = run(steps);

    EXPECT_EQ(first.reply("get PresetBar text"), "First");
    EXPECT_EQ(first.reply("press Cancel"), "ok") << "the taken name brought a question";

    const auto folder = FrontendHandler::getUserPresetDirectory().getChildFile("Mine/Kits");
    const auto firstFile = folder.getChildFile("First.preset").loadFileAsString();
    EXPECT_TRUE(firstFile.contains("Delay")) << first.text();
    EXPECT_FALSE(firstFile.contains("Reverb")) << "the cancelled save replaced nothing";

    juce::StringArray files;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*.preset"))
        files.add(f.getFileName());
    files.sort(true);
    juce::StringArray saved;
    for (const auto& f : FrontendHandler::getUserPresetDirectory().findChildFiles(juce::File::findFiles, true, "*.preset"))
        saved.add(f.getRelativePathFrom(FrontendHandler::getUserPresetDirectory()));
    EXPECT_EQ(files, juce::StringArray({ "First.preset", "Second.preset", "Third.preset" })) << saved.joinIntoString(", ");

    // A new host: next loads each in turn, and each brings back the modules as they were saved.
    juce::StringArray loads;
    for (const auto* name : { "First", "Second", "Third" })
    {
        loads.addArray({ "probe click PresetNext", "until 5000 preset = " + juce::String(name), "wait 500" });
        loads.addArray(states);
        loads.add("until 3000 get PresetBar text = " + juce::String(name));
    }

    const auto second = run(loads);

    for (int i = 0; i < 3; ++i)
        for (const auto& p : states)
        {
            const auto request = p.fromFirstOccurrenceOf("probe ", false, false);
            EXPECT_EQ(second.reply(request, i), first.reply(request, i)) << request << " of preset " << i;
        }

    EXPECT_EQ(second.reply("effect 1", 0), "Delay");
    EXPECT_EQ(second.reply("effect 2", 1), "Reverb");
    EXPECT_EQ(second.reply("effect 3", 2), "Chorus");
    EXPECT_NE(second.reply("attribute HardcodedMasterFX1 0", 1), second.reply("attribute HardcodedMasterFX1 0", 0));
}

namespace
{
/** True when the two pictures have the same pixels in the area. */
bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;

    return true;
}
} // namespace

TEST_F(ProductEditor, ThePresetPageCoversTheInterfaceShowsThePlugInSettingsAndFitsAtEachZoom)
{
    const auto shot = [&](const char* name) { return temp.folder.getChildFile(name).getFullPathName(); };

    auto steps = juce::StringArray { "wait 300", "probe screenshot " + shot("interface.png"), "probe click BrowserButton", "wait 400",
                                     "probe screenshot " + shot("page.png"), "probe layout BrowserPage", "probe click BrowserButton",
                                     "wait 300" };

    // Everything below the page changes: effects, faders, the bank and its map.
    steps.addArray(chooseBankAndMap(secondBank, "Tiny Kit", test::InstalledTinyKit::reference));
    steps.addArray(chooseEffect(1, "Delay"));
    steps.addArray(chooseEffect(5, "Reverb"));
    steps.addArray({ "probe drag MasterGainFader 0 -40", "wait 200", "probe screenshot " + shot("changed.png"),
                     "probe click BrowserButton", "wait 400", "probe screenshot " + shot("page-again.png"),
                     "probe click ZoomSelector", "until 5000 menu 75% !~ error:", "wait 600", "probe size",
                     "probe layout BrowserPage", "probe screenshot " + shot("page-75.png") });
    const auto record = run(steps);

    const auto interface = juce::ImageFileFormat::loadFrom(juce::File(shot("interface.png")));
    const auto changed = juce::ImageFileFormat::loadFrom(juce::File(shot("changed.png")));
    const auto page = juce::ImageFileFormat::loadFrom(juce::File(shot("page.png")));
    const auto again = juce::ImageFileFormat::loadFrom(juce::File(shot("page-again.png")));
    ASSERT_TRUE(interface.isValid() && changed.isValid() && page.isValid() && again.isValid()) << record.text();

    // The page's area below the bar, down to the footer.
    const juce::Rectangle<int> area(0, 72, 1000, 568);
    EXPECT_FALSE(samePixels(interface, changed, area)) << "the interface below changed";
    EXPECT_FALSE(samePixels(interface, page, area)) << "the page covers the interface";
    EXPECT_TRUE(samePixels(page, again, area)) << "no pixel of the interface shows through the page";

    // No driver rows, the plug-in's own settings, nothing overlapping or cut.
    for (int i = 0; i < 2; ++i)
    {
        const auto layout = record.reply("layout BrowserPage", i);
        EXPECT_TRUE(layout.startsWith("ok ")) << "zoom step " << i << ": " << layout;

        for (const auto* shown : { "label_Streaming_Mode", "label_Max_Voices", "Clear_MIDI_CC", "Save_Preset" })
            EXPECT_TRUE(layout.contains(shown)) << shown << " in " << layout;

        for (const auto* driver : { "label_Driver", "label_Audio_Device", "label_Output", "label_Buffer_Size", "label_Sample_Rate" })
            EXPECT_FALSE(layout.contains(driver)) << driver << " in " << layout;
    }

    EXPECT_EQ(record.reply("size"), "750 510");
}

TEST_F(ProductEditor, PresetsSavedWithABankChosenAreListedAfterTheHostReloads)
{
    // Saved with a bank's map loaded: the browser still lists the product's own preset folder.
    const auto state = temp.folder.getChildFile("state.bin");
    auto steps = chooseBankAndMap(firstBank, "Groove Kit", InstalledBanks::grooveMap);
    steps.addArray(saveAs("Groove", "Mine", "Kits"));
    steps.addArray(chooseEffect(1, "Delay"));
    steps.addArray(saveAs("Groove Delay"));
    steps.add("save-state " + state.getFullPathName());
    run(steps);

    // The rows of the bank, the category and the second preset ("Groove Delay" lists first),
    // clicked after the reload.
    const auto record = run({ "until 15000 map ~ " + juce::String(InstalledBanks::grooveMap), "until 3000 expansion = Groove Drums",
                              "wait 300", "probe click BrowserButton", "wait 400", "probe click PresetBrowser 0.13 0.19",
                              "wait 300", "probe click PresetBrowser 0.38 0.19", "wait 300", "probe click PresetBrowser 0.75 0.245",
                              "until 5000 preset = Groove", "until 5000 effect 1 != Delay", "probe effect 1",
                              "wait 500", "until 3000 get PresetBar text = Groove" },
                            { "--seconds", "0.5", "--load-state", state.getFullPathName() });
    EXPECT_TRUE(record.allMet()) << record.text();
    EXPECT_EQ(record.reply("effect 1"), "") << "the preset saved before the delay";
    EXPECT_EQ(record.replies("get PresetBar text").strings.getLast(), "Groove") << "loaded, so not changed";
}

TEST_F(ProductEditor, AloneInItsCategoryAChangedPresetComesBackWithNextAndPrevious)
{
    // The host plays a moment first: a script loads presets only once audio has run.
    auto steps = juce::StringArray { "play", "wait 300" };
    steps.addArray(chooseEffect(1, "Delay"));
    steps.addArray(saveAs("Solo", "Mine", "Solo"));

    // After a load the selector takes the loaded effect in a later message: a choice made before
    // it shows it would pick the effect it still shows, which changes nothing.
    for (const auto* button : { "PresetNext", "PresetPrevious" })
    {
        steps.addArray(chooseEffect(1, "Reverb"));
        steps.addArray({ "until 3000 get PresetBar text = Solo *", "probe click " + juce::String(button),
                         "until 5000 effect 1 = Delay", "until 3000 get PresetBar text = Solo", "wait 300" });
    }

    // Unchanged, the step has nothing to do.
    steps.addArray({ "probe click PresetNext", "wait 500", "probe effect 1", "probe preset" });
    const auto record = run(steps);
    EXPECT_EQ(record.replies("effect 1").strings.getLast(), "Delay");
}

TEST_F(ProductEditor, AloneInItsCategoryAChangedPresetComesBackAlsoWhenAnotherCategoryHoldsItsName)
{
    // The same name in another category: the step itself must bring the preset back.
    const auto other = FrontendHandler::getUserPresetDirectory().getChildFile("Mine/Kits/Nine FX.preset");
    ASSERT_TRUE(other.getParentDirectory().createDirectory());
    ASSERT_TRUE(other.replaceWithText("<Preset Version=\"1.0.0\"/>\n"));
    const auto otherText = other.loadFileAsString();

    auto steps = juce::StringArray { "play", "wait 300" };
    steps.addArray(chooseEffect(1, "Delay"));
    steps.addArray(saveAs("Nine FX", "Mine", "Solo"));

    for (const auto* button : { "PresetNext", "PresetPrevious" })
    {
        steps.addArray(chooseEffect(1, "Reverb"));
        steps.addArray({ "until 3000 get PresetBar text = Nine FX *", "probe click " + juce::String(button),
                         "until 5000 effect 1 = Delay", "until 3000 get PresetBar text = Nine FX", "wait 300" });
    }

    steps.add("probe preset");
    const auto record = run(steps);
    EXPECT_EQ(record.reply("preset"), "Nine FX");
    EXPECT_TRUE(FrontendHandler::getUserPresetDirectory().getChildFile("Mine/Solo/Nine FX.preset").existsAsFile());
    EXPECT_EQ(other.loadFileAsString(), otherText) << "the other one was not touched";
}

TEST_F(ProductEditor, TheBrowsersMoreMenuLooksLikeTheEditorsOtherMenus)
{
    const auto shot = [&](const char* name) { return temp.folder.getChildFile(name).getFullPathName(); };

    // A slot's menu and the browser's "More" menu, each as it shows.
    const auto record = run({ "probe click Slot1Selector", "until 5000 menu-shot " + shot("slot-menu.png") + " !~ error:",
                              "until 5000 menu Delay !~ error:", "until 3000 effect 1 = Delay", "wait 300",
                              "probe click BrowserButton", "wait 400", "probe press More",
                              "until 5000 menu-shot " + shot("more-menu.png") + " !~ error:" });

    const auto slot = juce::ImageFileFormat::loadFrom(juce::File(shot("slot-menu.png")));
    const auto more = juce::ImageFileFormat::loadFrom(juce::File(shot("more-menu.png")));
    ASSERT_TRUE(slot.isValid() && more.isValid()) << record.text();

    // Left of the items' texts only the menu's background shows: the same in both.
    const auto background = slot.getPixelAt(4, slot.getHeight() / 2);
    EXPECT_EQ(more.getPixelAt(4, more.getHeight() / 2), background);
    EXPECT_LT(background.getBrightness(), 0.3f) << "the editor's menus are dark";
}

TEST_F(ProductEditor, ReturnConfirmsEachQuestionOfTheSaveFlow)
{
    // Bank, category and name each confirmed with Return alone; then a taken name, whose
    // replace question Return confirms as well.
    juce::StringArray steps { "play", "wait 300", "probe click PresetSave", "wait 700" };

    for (const auto* text : { "Mine", "Keys", "Soft" })
        steps.addArray({ "until 15000 type " + juce::String(text) + " !~ error:", "until 15000 key return !~ error:", "wait 600" });

    steps.addArray({ "until 15000 preset = Soft", "probe click BrowserButton", "wait 300" });
    steps.addArray(chooseEffect(1, "Delay"));
    steps.addArray({ "probe click PresetSave", "wait 700", "until 15000 type Soft !~ error:", "until 15000 key return !~ error:",
                     "wait 600", "until 15000 key return !~ error:", "wait 600", "probe preset" });

    const auto record = run(steps);
    const auto soft = FrontendHandler::getUserPresetDirectory().getChildFile("Mine/Keys/Soft.preset");
    EXPECT_TRUE(soft.existsAsFile()) << record.text();
    EXPECT_TRUE(soft.loadFileAsString().contains("Delay")) << "the replace question was confirmed";
    EXPECT_FALSE(soft.getSiblingFile("tempFileBeforeMove.preset").exists());
    EXPECT_EQ(record.replies("preset").strings.getLast(), "Soft");
}

TEST_F(ProductEditor, DeletingTheLoadedPresetLeavesTheBarShowingThatNoneIsLoaded)
{
    auto steps = juce::StringArray { "play", "wait 300" };
    steps.addArray(chooseEffect(1, "Delay"));
    steps.addArray(saveAs("Nine FX", "Mine", "Solo"));
    steps.addArray({ "until 3000 get PresetBar text = Nine FX", "probe click BrowserButton", "wait 400",
                     "until 5000 press Delete !~ error:", "wait 400", "until 5000 press OK !~ error:",
                     "until 3000 get PresetBar text = Choose A Preset", "probe preset" });

    const auto record = run(steps);
    EXPECT_EQ(record.replies("preset").strings.getLast(), "-") << "no preset is loaded";
    EXPECT_FALSE(FrontendHandler::getUserPresetDirectory().getChildFile("Mine/Solo/Nine FX.preset").exists());
}

namespace
{
/** The texts the inspection finds drawn by one widget, in their order. */
juce::StringArray textsDrawnBy(const juce::String& inspection, const juce::String& owner)
{
    juce::StringArray result;
    const auto parsed = juce::JSON::parse(inspection);

    if (const auto* texts = parsed["texts"].getArray())
        for (const auto& t : *texts)
            if (t["owner"].toString() == owner)
                result.add(t["text"].toString());

    return result;
}

/** The map the sampler of a saved plug-in state names. */
juce::String mapOfState(const juce::File& chunkFile)
{
    juce::MemoryBlock chunk;

    if (! chunkFile.loadFileAsData(chunk))
        return "(no state)";

    const auto tree = juce::ValueTree::readFromData(chunk.getData(), chunk.getSize());
    return tree.getChildWithName("Modules").getChildWithProperty("ID", "Sampler")["SampleMapID"].toString();
}

/** Where the run asks for the pictures to look at (MIVO_SCREENSHOT_DIR), or the test's folder. */
juce::String shotPath(const juce::File& fallback, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable("MIVO_SCREENSHOT_DIR", {});
    return (dir.isNotEmpty() ? juce::File(dir) : fallback).getChildFile(name).getFullPathName();
}
} // namespace

// Another bank opened lists its maps, while the map of the first goes on playing: the box names
// that map until one of the listed maps is chosen.
TEST_F(ProductEditor, AnotherBankListsItsMapsWhileTheBoxNamesTheMapThatPlays)
{
    auto steps = chooseBankAndMap(firstBank, "Groove Kit", InstalledBanks::grooveMap);
    steps.addArray({ "probe click " + secondBank, "until 3000 get SampleMapSelector items = Tiny Kit", "until 3000 expansion = Tiny Drums",
                     "wait 300", "probe get SampleMapSelector text", "probe map", "probe inspect",
                     "probe screenshot " + shotPath(temp.folder, "bank-switch.png") });

    // The listed map chosen, the box shows it.
    steps.addArray({ "probe click SampleMapSelector", "until 5000 menu Tiny Kit !~ error:",
                     "until 15000 map ~ " + juce::String(test::InstalledTinyKit::reference), "wait 300",
                     "probe get SampleMapSelector text", "probe value SampleMapSelector", "probe inspect" });
    const auto record = run(steps);

    EXPECT_TRUE(record.reply("map", 0).startsWith(juce::String(InstalledBanks::grooveMap) + " "));
    EXPECT_NE(record.reply("map", 0), juce::String(InstalledBanks::grooveMap) + " 0") << "the map still plays";
    EXPECT_EQ(record.reply("get SampleMapSelector text", 0), "Groove Kit (Groove Drums)");
    EXPECT_EQ(textsDrawnBy(record.reply("inspect", 0), "SampleMapSelector"), juce::StringArray({ "Groove Kit (Groove Drums)" }));

    EXPECT_EQ(record.reply("value SampleMapSelector").getIntValue(), 1);
    EXPECT_EQ(textsDrawnBy(record.reply("inspect", 1), "SampleMapSelector"), juce::StringArray({ "Tiny Kit" }));
}

// Two banks that hold a map of the same name: the box ticks the one that plays only in its own
// bank's list, so the other bank's map of that name can be chosen, and then it plays.
TEST_F(ProductEditor, AMapNameTwoBanksShareIsTickedOnlyInTheListOfTheBankThatPlaysIt)
{
    ASSERT_TRUE(test::InstalledTinyKit::root().deleteRecursively());
    const auto otherRoot = test::pluginExpansionsFolder().getChildFile("Other");
    const juce::String otherMap = "{EXP::Other Drums}Groove Kit";
    const auto kit = temp.folder.getChildFile("kits/Other/Groove Kit");
    ASSERT_TRUE(SyntheticKit::write(kit, "Groove Kit"));
    KitExpansion::Report report;
    ASSERT_TRUE(KitExpansion::build({ kit }, otherRoot, "Other Drums", report).wasOk());
    ASSERT_EQ(report.references, juce::StringArray({ otherMap }));

    // The first bank's map plays; the second bank lists its own map of that name unticked.
    auto steps = chooseBankAndMap(firstBank, "Groove Kit", InstalledBanks::grooveMap);
    steps.addArray({ "probe click " + secondBank, "until 3000 expansion = Other Drums", "wait 300", "probe value SampleMapSelector",
                     "probe get SampleMapSelector text", "probe screenshot " + shotPath(temp.folder, "shared-name-other-bank-box.png"),
                     "probe click SampleMapSelector",
                     "until 5000 menu-shot " + shotPath(temp.folder, "shared-name-other-bank.png") + " !~ error:",
                     "until 5000 menu Groove Kit !~ error:", "until 15000 map ~ " + otherMap, "until 5000 map != " + otherMap + " 0",
                     "wait 300", "probe value SampleMapSelector", "probe inspect" });

    // Back in the first bank, its map of that name is unticked while the second's plays.
    const auto state = temp.folder.getChildFile("state.bin");
    steps.addArray({ "probe click " + firstBank, "until 3000 expansion = Groove Drums", "wait 300", "probe value SampleMapSelector",
                     "probe get SampleMapSelector text", "probe map", "save-state " + state.getFullPathName() });
    const auto record = test::runEditorSteps(temp.folder, steps, { "--seconds", "0.5" }, rate);

    // Saved so and restored, the map that plays is still the second bank's: that bank opens with
    // it ticked, and the first bank's list leaves its map of that name unticked.
    const auto restored = test::runEditorSteps(temp.folder, { "until 15000 map ~ " + otherMap, "until 5000 map != " + otherMap + " 0",
                                                              "until 3000 expansion = Other Drums", "wait 500", "probe value SampleMapSelector",
                                                              "probe click " + firstBank, "until 3000 expansion = Groove Drums", "wait 300",
                                                              "probe value SampleMapSelector", "probe get SampleMapSelector text" },
                                               { "--seconds", "0.5", "--load-state", state.getFullPathName() }, rate);
    otherRoot.deleteRecursively();
    EXPECT_EQ(restored.reply("value SampleMapSelector", 0).getIntValue(), 1);
    EXPECT_EQ(restored.reply("value SampleMapSelector", 1).getIntValue(), 0);
    EXPECT_EQ(restored.reply("get SampleMapSelector text"), "Groove Kit (Other Drums)");

    EXPECT_EQ(record.reply("value SampleMapSelector", 0).getIntValue(), 0) << "ticked in the list of the bank that does not play it";
    EXPECT_EQ(record.reply("get SampleMapSelector text", 0), "Groove Kit (Groove Drums)");
    EXPECT_EQ(record.reply("value SampleMapSelector", 1).getIntValue(), 1);
    EXPECT_EQ(textsDrawnBy(record.reply("inspect"), "SampleMapSelector"), juce::StringArray({ "Groove Kit" }));
    EXPECT_EQ(record.reply("value SampleMapSelector", 2).getIntValue(), 0);
    EXPECT_EQ(record.reply("get SampleMapSelector text", 1), "Groove Kit (Other Drums)");
    const auto maps = record.replies("map");
    EXPECT_TRUE(maps[maps.size() - 1].startsWith(otherMap + " ")) << "the second bank's map plays on";
}

// A host state whose bank was removed tells which map of which bank is missing, and keeps naming
// it: saved again and restored once the bank is back, the map plays.
TEST_F(ProductEditor, AStateWhoseBankWasRemovedTellsWhichMapIsMissingAndPlaysItOnceTheBankIsBack)
{
    const auto first = temp.folder.getChildFile("first.bin");
    ASSERT_TRUE(PluginState::writeWithSampleMap(InstalledBanks::grooveMap, first).wasOk());
    ASSERT_TRUE(InstalledBanks::grooveRoot().deleteRecursively());

    const auto saved = temp.folder.getChildFile("saved.bin");
    const auto missing = run({ "until 5000 overlay ~ Groove Kit", "probe overlay", "probe console", "probe map",
                               "probe get SampleMapSelector text",
                               "probe editor-screenshot " + shotPath(temp.folder, "missing-bank.png"),
                               "save-state " + saved.getFullPathName() },
                             { "--seconds", "0.5", "--load-state", first.getFullPathName() });

    for (const auto* told : { "\"Groove Kit\"", "\"Groove Drums\"", "not installed" })
    {
        EXPECT_TRUE(missing.reply("overlay").contains(told)) << missing.text();
        EXPECT_TRUE(missing.reply("console").contains(told)) << missing.text();
    }

    EXPECT_TRUE(missing.reply("map").startsWith(juce::String(InstalledBanks::grooveMap) + " 0")) << missing.text();
    EXPECT_EQ(missing.reply("get SampleMapSelector text"), "Choose a sample map") << "nothing plays";
    EXPECT_EQ(mapOfState(saved), InstalledBanks::grooveMap) << "saved again, the state still names the map";

    // The bank installed again: the state saved without it plays its map, and nothing is missing.
    banks.install(temp.folder);
    const auto back = run({ "until 15000 map ~ " + juce::String(InstalledBanks::grooveMap), "until 5000 map != "
                            + juce::String(InstalledBanks::grooveMap) + " 0", "until 3000 expansion = Groove Drums",
                            "wait 300", "probe overlay", "probe get SampleMapSelector text" },
                          { "--seconds", "0.5", "--load-state", saved.getFullPathName() });
    EXPECT_EQ(back.reply("overlay"), "-");
    EXPECT_EQ(back.reply("get SampleMapSelector text"), "Choose a sample map");
}

// The interface's screenshot draws what the window shows, the missing map's overlay included;
// a click the overlay takes leaves the page shut, and the probe's error on it fails the run there.
TEST_F(ProductEditor, TheScreenshotShowsTheOverlayAndAProbeErrorFailsTheRunAtItsStep)
{
    const auto state = temp.folder.getChildFile("state.bin");
    ASSERT_TRUE(PluginState::writeWithSampleMap(InstalledBanks::grooveMap, state).wasOk());
    ASSERT_TRUE(InstalledBanks::grooveRoot().deleteRecursively());

    const auto interface = shotPath(temp.folder, "overlay-interface.png");
    const auto window = shotPath(temp.folder, "overlay-window.png");
    const auto record = run({ "until 5000 overlay ~ Groove Kit", "wait 300", "probe screenshot " + interface,
                              "probe editor-screenshot " + window },
                            { "--seconds", "0.5", "--load-state", state.getFullPathName() });

    const auto drawn = juce::ImageFileFormat::loadFrom(juce::File(interface));
    const auto shown = juce::ImageFileFormat::loadFrom(juce::File(window));
    ASSERT_TRUE(drawn.isValid() && shown.isValid()) << record.text();
    ASSERT_EQ(drawn.getBounds(), shown.getBounds());
    EXPECT_TRUE(samePixels(drawn, shown, drawn.getBounds())) << "the screenshot lacks what the window draws over the interface";

    const auto steps = temp.folder.getChildFile("failing-steps.txt");
    ASSERT_TRUE(steps.replaceWithText(juce::StringArray { "until 5000 overlay ~ Groove Kit", "probe click BrowserButton", "wait 300",
                                                          "probe layout BrowserPage", "probe size" }
                                          .joinIntoString("\n")));
    int exitCode = 0;
    const HostRecord failed(test::runHostOnBundle({ "--rate", "48000", "--block", "512", "--editor", "--ui", steps.getFullPathName(),
                                                    "--seconds", "0.5", "--load-state", state.getFullPathName() },
                                                  exitCode));
    EXPECT_EQ(exitCode, 1) << failed.text();
    EXPECT_TRUE(failed.output.contains("error: the step \"probe layout BrowserPage\" failed: BrowserPage is not on screen")) << failed.text();
    EXPECT_TRUE(failed.replies("size").isEmpty()) << "a step after the failed one ran";
    EXPECT_TRUE(failed.output.contains("editor closed")) << failed.text();
}

TEST_F(ProductEditor, ASlotKnobWritesItsValueAsItsEffectShowsItAndTheHostReadsTheSame)
{
    auto steps = chooseEffect(1, "Delay");
    steps.addArray({ "probe value-text Slot1Knob1", "probe value-text Slot1Knob2", "probe value-text Slot1Knob3",
                     "until 3000 param Slot 1 Time ~ (value", "param Slot 1 Mix",
                     "probe drag Slot1Knob2 0 -30", "wait 200", "probe value-text Slot1Knob2", "probe value Slot1Knob2",
                     "probe screenshot " + temp.folder.getChildFile("delay-knobs.png").getFullPathName() });

    const auto record = run(steps);
    EXPECT_EQ(record.reply("effect 1"), "Delay");
    // The time is a note value, mix and feedback whole percents.
    EXPECT_EQ(record.reply("value-text Slot1Knob1"), "1/8");
    EXPECT_EQ(record.reply("value-text Slot1Knob2", 0), "35%");
    EXPECT_EQ(record.reply("value-text Slot1Knob3"), "40%");

    // The host writes the same text; its label is the knob's suffix, which the effect leaves empty.
    EXPECT_TRUE(record.reply("param Slot 1 Time").startsWith("1/8 (value")) << record.reply("param Slot 1 Time");
    EXPECT_TRUE(record.reply("param Slot 1 Mix").startsWith("35% (value")) << record.reply("param Slot 1 Mix");
    EXPECT_TRUE(record.reply("param Slot 1 Mix").endsWith("label )")) << record.reply("param Slot 1 Mix");

    const auto mix = record.reply("value Slot1Knob2").getDoubleValue();
    EXPECT_GT(mix, 0.35) << "an upward drag turns the mix up";
    EXPECT_EQ(record.reply("value-text Slot1Knob2", 1), juce::String((int) std::floor(mix * 100.0 + 1.0e-4)) + "%");
}

namespace
{
/** The faults of the browser's columns as the probe reads them ("Title: row, *highlighted |
    buttons; ..."): a column with a highlighted row shows Add, Rename and Delete, one without
    shows no Rename or Delete. */
juce::StringArray buttonFaults(const juce::String& browser)
{
    juce::StringArray faults;

    for (const auto& column : juce::StringArray::fromTokens(browser, ";", ""))
    {
        const auto rows = column.upToLastOccurrenceOf(" | ", false, false);
        const auto buttons = column.fromLastOccurrenceOf(" | ", false, false).trim();
        const bool highlighted = rows.contains(": *") || rows.contains(", *");

        if (highlighted ? buttons != "Add Rename Delete" : buttons.contains("Rename") || buttons.contains("Delete"))
            faults.add(column.trim());
    }

    return faults;
}
} // namespace

// The browser's lists show where the loaded preset is however it was loaded (the arrows with
// the page open or shut, a save), an added category leaves that place shown, and each column's
// buttons follow its highlight by one rule.
TEST_F(ProductEditor, ThePresetBrowsersListsShowTheLoadedPresetAndItsButtonsFollowTheHighlight)
{
    saveDelayAndWobblePresets();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(FrontendHandler::getUserPresetDirectory().getChildFile("Other/Pads").createDirectory());

    const auto shot = [this](const juce::String& name) { return "probe screenshot " + shotPath(temp.folder, name); };
    const auto record = run({ // The arrow with the page open, then with the page shut and the page opened.
                              "probe click BrowserButton", "wait 400", "probe click PresetNext", "until 5000 preset = A Delay", "wait 300",
                              "probe browser", shot("browser-after-arrow.png"), "probe click BrowserButton", "wait 300",
                              "probe click PresetNext", "until 5000 preset = B Wobble", "probe click BrowserButton", "wait 400",
                              "probe browser",
                              // Another bank chosen, the arrow brings the lists back to the preset.
                              "probe click PresetBrowser 0.13 0.245", "wait 300", "probe browser", "probe click PresetPrevious",
                              "until 5000 preset = A Delay", "wait 300", "probe browser",
                              // A category added.
                              "probe click PresetBrowser 0.29 0.955", "until 15000 type Drums !~ error:", "until 15000 press OK !~ error:",
                              "wait 600", "probe browser", shot("browser-after-add.png") });

    const auto browser = record.replies("browser");
    ASSERT_EQ(browser.size(), 5) << record.text();
    SCOPED_TRACE(browser.joinIntoString("\n"));
    EXPECT_EQ(browser[0], "Bank: *Mine, Other | Add Rename Delete; Category: *Kits | Add Rename Delete; Preset: *A Delay, B Wobble | Add Rename Delete");
    EXPECT_EQ(browser[1], "Bank: *Mine, Other | Add Rename Delete; Category: *Kits | Add Rename Delete; Preset: A Delay, *B Wobble | Add Rename Delete");
    EXPECT_EQ(browser[2], "Bank: Mine, *Other | Add Rename Delete; Category: Pads | Add; Preset:  | ");
    EXPECT_EQ(browser[3], browser[0]);
    EXPECT_EQ(browser[4], "Bank: *Mine, Other | Add Rename Delete; Category: Drums, *Kits | Add Rename Delete; Preset: *A Delay, B Wobble | Add Rename Delete");
    EXPECT_TRUE(FrontendHandler::getUserPresetDirectory().getChildFile("Mine/Drums").isDirectory());

    for (const auto& b : browser)
        EXPECT_EQ(buttonFaults(b).joinIntoString("\n"), "") << b;

    // Saved alone in its category, the lists then moved to another bank: the arrow steps onto the
    // preset itself, and the lists come back to it.
    auto session = saveAs("First", "Other", "Pads");
    session.addArray({ "probe click BrowserButton", "wait 400", "probe browser", "probe click PresetBrowser 0.13 0.19", "wait 300",
                       "probe browser", "probe click PresetNext", "wait 800", "probe preset", "probe browser",
                       shot("browser-after-arrow-onto-itself.png") });
    const auto stepped = run(session);
    const auto lists = stepped.replies("browser");
    ASSERT_EQ(lists.size(), 3) << stepped.text();
    SCOPED_TRACE(lists.joinIntoString("\n"));
    EXPECT_EQ(lists[0], "Bank: Mine, *Other | Add Rename Delete; Category: *Pads | Add Rename Delete; Preset: *First | Add Rename Delete");
    EXPECT_TRUE(lists[1].startsWith("Bank: *Mine, Other | Add Rename Delete; Category: Drums, Kits | Add; Preset:  | ")) << lists[1];
    EXPECT_EQ(stepped.reply("preset"), "First");
    EXPECT_EQ(lists[2], lists[0]);
}
