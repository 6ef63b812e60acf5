// The product's host parameters as a host meets them: the VST3 bundle in the test host with the
// editor open. The host lists the interface's main controls, its automation moves the controls and
// the sound, a drag on a knob reaches it as one gesture, and a saved state brings the values back.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "product_gui/HostRecord.h"
#include "tools/TinyKit.h"

#include "controller/files/FrontendHandler.h"
#include "tools/expansion/KitExpansion.h"
#include "tools/expansion/SyntheticKit.h"

#include <gtest/gtest.h>

#include <cmath>

#include <juce_audio_formats/juce_audio_formats.h>

// A named namespace: the folder's sources compile in one unit, where file-local names would meet.
namespace product_host_parameters
{
using namespace mivo;
using mivo::test::HostRecord;

constexpr double hostRate = 48000.0;

class Fixture : public ::testing::Test
{
protected:
    void SetUp() override { kit.install(temp.folder); }

    HostRecord run(juce::StringArray steps, const juce::StringArray& options = { "--seconds", "0.5" })
    {
        return test::runEditorSteps(temp.folder, std::move(steps), options, hostRate);
    }

    /** Clicks choose the tiny kit's bank and map and wait until the map is there. */
    static juce::StringArray chooseTinyKit()
    {
        const juce::String reference = test::InstalledTinyKit::reference;
        return { "probe click BankGrid 0.25 0.5", "until 3000 get SampleMapSelector items = Tiny Kit", "wait 300",
                 "probe click SampleMapSelector", "until 5000 menu Tiny Kit !~ error:", "until 15000 map ~ " + reference,
                 "until 5000 map != " + reference + " 0", "wait 300" };
    }

    static juce::StringArray chooseEffect(int slot, const juce::String& effect)
    {
        const auto selector = "Slot" + juce::String(slot) + "Selector";
        return { "probe click " + selector, "until 5000 menu " + effect + " !~ error:",
                 "until 3000 effect " + juce::String(slot) + " = " + effect, "wait 300" };
    }

    test::ScopedTempFolder temp;
    test::InstalledTinyKit kit;
};

/** The normalised value in a parameter reply ("-12.0 (value 0.5000, ...)" -> 0.5). */
double parameterValue(const juce::String& reply)
{
    return reply.fromFirstOccurrenceOf("(value ", false, false).upToFirstOccurrenceOf(",", false, false).getDoubleValue();
}

juce::String parameterText(const juce::String& reply)
{
    return reply.upToLastOccurrenceOf(" (value", false, false);
}

float peakBetween(const juce::AudioBuffer<float>& audio, double from, double to)
{
    const int start = juce::jlimit(0, audio.getNumSamples(), (int) (from * hostRate));
    const int end = juce::jlimit(start, audio.getNumSamples(), (int) (to * hostRate));
    return end > start ? audio.getMagnitude(start, end - start) : 0.0f;
}
} // namespace product_host_parameters

using ProductHostParameters = product_host_parameters::Fixture;
using product_host_parameters::peakBetween;
using product_host_parameters::hostRate;
using product_host_parameters::parameterText;
using product_host_parameters::parameterValue;
using namespace mivo;

TEST_F(ProductHostParameters, TheHostListsTheMainControlsAndASlotKnobTakesTheEffectsNameAndRange)
{
    auto steps = juce::StringArray { "param Master Gain", "param Master Width", "param Sample Start", "param Sample End",
                                     "param Sample Loop", "param Slot 3 Bypass", "param Slot 1 Knob 1" };
    steps.addArray(chooseEffect(1, "Delay"));
    // The host reads the names again: the first knob is the delay's time now, the fourth still neutral.
    steps.addArray({ "until 3000 param Slot 1 Time ~ (value", "param Slot 1 Knob 4", "probe get Slot1Knob1 max" });

    const auto record = run(steps, { "--seconds", "0.5", "--list-parameters" });

    EXPECT_TRUE(record.output.contains("plug-in parameters: 59")) << record.text();
    EXPECT_TRUE(record.output.contains("parameter 0: Sample Start = 0")) << record.text();
    EXPECT_TRUE(record.output.contains("parameter 3: Master Gain = -2.50")) << record.text();
    EXPECT_TRUE(record.output.contains("parameter 5: Slot 1 Bypass = Off")) << record.text();
    EXPECT_TRUE(record.output.contains("parameter 58: Slot 9 Knob 5 = 0.00")) << record.text();
    EXPECT_TRUE(record.output.contains("parameter 59: Bypass = Off")) << record.text();

    EXPECT_EQ(parameterText(record.reply("param Master Gain")), "-2.50");
    EXPECT_TRUE(record.reply("param Master Gain").endsWith("label  dB)")) << record.reply("param Master Gain");
    EXPECT_EQ(parameterText(record.reply("param Master Width")), "100");
    EXPECT_NEAR(parameterValue(record.reply("param Master Width")), 0.5, 1e-4);
    // The sample range in percent of the sample, as the knobs write it.
    EXPECT_EQ(parameterText(record.reply("param Sample End")), "100");
    EXPECT_TRUE(record.reply("param Sample End").endsWith("label %)")) << record.reply("param Sample End");
    EXPECT_EQ(record.reply("param Sample Loop"), "Off (value 0.0000, steps 2, label )");
    EXPECT_EQ(record.reply("param Slot 3 Bypass"), "Off (value 0.0000, steps 2, label )");

    // The time's text is the delay's note value, over the delay's range, not the hidden knob's 0 to 1.
    const auto time = record.reply("param Slot 1 Time");
    EXPECT_EQ(parameterText(time), "1/8") << time;
    EXPECT_GT(record.reply("get Slot1Knob1 max").getDoubleValue(), 1.0);
    EXPECT_TRUE(record.reply("param Slot 1 Knob 4").startsWith("0.00 (value")) << record.reply("param Slot 1 Knob 4");
}

TEST_F(ProductHostParameters, HostAutomationMovesTheKnobOnScreenAndTheEffect)
{
    auto steps = chooseEffect(2, "Delay");
    steps.addArray({ "param Slot 2 Mix = 0.8", "until 3000 attribute HardcodedMasterFX2 1 = 0.800000", "probe value Slot2Knob2",
                     "param Slot 2 Bypass = 1", "until 3000 value Slot2Bypass ~ 1", "until 3000 param Slot 2 Bypass ~ On (",
                     "param Master Width = 0.25", "until 3000 attribute Master Gain 2 = 50.000000", "probe value MasterWidthFader" });

    const auto record = run(steps);
    EXPECT_NEAR(record.reply("value Slot2Knob2").getDoubleValue(), 0.8, 1e-4) << record.text();
    EXPECT_NEAR(record.reply("value MasterWidthFader").getDoubleValue(), 50.0, 1e-3) << record.text();
}

TEST_F(ProductHostParameters, ADragOnAKnobReachesTheHostAsOneGesture)
{
    auto steps = chooseEffect(1, "Delay");
    steps.addArray({ "gestures Slot 1 Mix", "probe drag Slot1Knob2 0 -60", "wait 200", "gestures Slot 1 Mix",
                     "probe value Slot1Knob2", "param Slot 1 Mix", "gestures Master Gain", "probe drag MasterGainFader 0 -40",
                     "wait 200", "gestures Master Gain" });

    const auto record = run(steps);

    for (const auto& name : { "Slot 1 Mix", "Master Gain" })
    {
        SCOPED_TRACE(name);
        const auto heard = record.reply(juce::String("gestures ") + name, 1);
        SCOPED_TRACE(heard.toStdString());
        const auto events = juce::StringArray::fromTokens(heard, " ", "");
        ASSERT_GE(events.size(), 3) << record.text();
        EXPECT_EQ(events[0], "b");
        EXPECT_EQ(events[events.size() - 1], "e");
        EXPECT_EQ(events.indexOf("b", false, 1), -1) << "one gesture for the whole drag";
        EXPECT_EQ(events.indexOf("e"), events.size() - 1);

        for (int i = 1; i < events.size() - 1; ++i)
            EXPECT_TRUE(events[i].startsWith("v")) << events[i];
    }

    // The host's value is where the knob came to rest.
    const auto mix = record.reply("param Slot 1 Mix");
    EXPECT_GT(parameterValue(mix), 0.35 + 1e-3) << "an upward drag turns the mix up";
    // In whole percents, as the knob writes it.
    EXPECT_EQ(parameterText(mix), juce::String((int) std::floor(record.reply("value Slot1Knob2").getDoubleValue() * 100.0 + 1.0e-4)) + "%")
        << record.text();
}

TEST_F(ProductHostParameters, AutomatingTheMasterGainDownSilencesThePlayedKit)
{
    const auto midi = temp.folder.getChildFile("hits.mid");
    std::vector<test::Hit> hits;

    for (double t = 0.0; t < 3.5; t += 0.25)
        hits.push_back({ t, 36, 110 });

    test::writeHitsMidi(midi, hits);

    // The gain drops to its bottom (-60 dB) while the kit plays.
    auto steps = chooseTinyKit();
    steps.addArray({ "play", "wait 1500", "param Master Gain = 0", "until 3000 attribute Master Gain 0 = -60.000000",
                     "probe value MasterGainFader", "wait-play" });

    const auto wav = temp.folder.getChildFile("out.wav");
    const auto record = run(steps, { "--midi", midi.getFullPathName(), "--tail", "0.5", "--wav", wav.getFullPathName() });
    EXPECT_NEAR(record.reply("value MasterGainFader").getDoubleValue(), -60.0, 1e-3);

    const auto audio = test::readWav(wav);
    ASSERT_GT(audio.getNumSamples(), (int) (3.0 * hostRate)) << record.text();
    const auto before = peakBetween(audio, 0.0, 1.0);
    const auto after = peakBetween(audio, 2.8, 3.6);
    EXPECT_GT(before, 0.05f) << record.text();
    EXPECT_LT(after, before * 0.01f) << "at least 40 dB down";
}

TEST_F(ProductHostParameters, ASavedStateBringsTheParameterValuesBack)
{
    const auto state = temp.folder.getChildFile("state.bin");
    auto steps = chooseEffect(3, "Delay");
    // The delay's time goes in whole steps: 0.6 of 0 to 18 is 11.
    steps.addArray({ "param Master Gain = 0.25", "param Slot 3 Time = 0.6", "param Sample Loop = 1", "wait 300",
                     "param Master Gain", "param Slot 3 Time", "param Sample Loop", "probe attribute HardcodedMasterFX3 0",
                     "save-state " + state.getFullPathName() });
    const auto first = run(steps);

    const auto second = run({ "until 3000 effect 3 = Delay", "until 3000 param Slot 3 Time ~ (value", "wait 300",
                              "param Master Gain", "param Slot 3 Time", "param Sample Loop", "probe value LoopButton",
                              "probe attribute HardcodedMasterFX3 0" },
                            { "--seconds", "0.5", "--load-state", state.getFullPathName() });

    for (const auto& name : { "param Master Gain", "param Slot 3 Time", "param Sample Loop" })
        EXPECT_EQ(parameterText(second.reply(name)), parameterText(first.reply(name))) << name << "\n" << second.text();

    EXPECT_EQ(parameterText(first.reply("param Slot 3 Time")), "1/16");
    EXPECT_EQ(first.reply("attribute HardcodedMasterFX3 0"), "11.000000");
    EXPECT_EQ(second.reply("attribute HardcodedMasterFX3 0"), "11.000000");
    EXPECT_NEAR(parameterValue(second.reply("param Slot 3 Time")), 11.0 / 18.0, 1e-3);

    EXPECT_NEAR(parameterValue(first.reply("param Master Gain")), 0.25, 1e-4);
    EXPECT_NEAR(parameterValue(second.reply("param Master Gain")), 0.25, 1e-4);
    EXPECT_NEAR(parameterValue(second.reply("param Sample Loop")), 1.0, 1e-6);
    EXPECT_EQ(second.reply("value LoopButton").getIntValue(), 1);
}

TEST_F(ProductHostParameters, AnOfflineExportFollowsTheLanesOfGainAndASlotKnobAndASessionReloadExportsTheSame)
{
    const auto midi = temp.folder.getChildFile("hits.mid");
    std::vector<test::Hit> hits;

    for (double t = 0.0; t < 3.5; t += 0.25)
        hits.push_back({ t, 36, 110 });

    test::writeHitsMidi(midi, hits);

    // The gain lane holds the bottom (-60 dB) for the first second and a half, then jumps to the
    // middle (-12 dB); the width effect's knob rises from none to the most.
    const juce::StringArray lanes { "--lane", "Master Gain=0:0,1.5:0,1.52:0.5", "--lane", "Slot 1 Width=0:0,3:1" };
    const auto state = temp.folder.getChildFile("session.bin");
    const auto exported = temp.folder.getChildFile("export.wav");
    const auto reloaded = temp.folder.getChildFile("reloaded.wav");

    auto steps = chooseTinyKit();
    steps.addArray(chooseEffect(1, "Width"));
    steps.addArray({ "until 3000 param Slot 1 Width ~ (value", "save-state " + state.getFullPathName(), "play", "wait-play",
                     "probe value MasterGainFader", "probe value Slot1Knob1", "probe attribute HardcodedMasterFX1 0" });

    juce::StringArray options { "--offline", "--midi", midi.getFullPathName(), "--tail", "0.5", "--wav", exported.getFullPathName() };
    options.addArray(lanes);
    const auto first = run(steps, options);

    // The lanes' last points: gain at -12 dB, the knob at the top of its range, the effect with it.
    EXPECT_NEAR(first.reply("value MasterGainFader").getDoubleValue(), -12.0, 1e-3) << first.text();
    const auto knob = first.reply("value Slot1Knob1").getDoubleValue();
    EXPECT_GT(knob, 0.0) << first.text();
    EXPECT_NEAR(first.reply("attribute HardcodedMasterFX1 0").getDoubleValue(), knob, 1e-3);

    const auto audio = test::readWav(exported);
    ASSERT_GT(audio.getNumSamples(), (int) (3.5 * hostRate)) << first.text();
    const auto quiet = peakBetween(audio, 0.0, 1.45);
    const auto loud = peakBetween(audio, 1.6, 3.5);
    EXPECT_GT(loud, 0.02f) << first.text();
    EXPECT_LT(quiet, loud * 0.03f) << "the gain lane's bottom is 48 dB below its middle";

    // The session again: the state, then the same lanes.
    juce::StringArray reloadOptions { "--offline", "--midi", midi.getFullPathName(), "--tail", "0.5",
                                      "--wav", reloaded.getFullPathName(), "--load-state", state.getFullPathName() };
    reloadOptions.addArray(lanes);
    const juce::String reference = test::InstalledTinyKit::reference;
    const auto second = run({ "until 15000 map ~ " + reference, "until 5000 map != " + reference + " 0", "until 3000 effect 1 = Width",
                              "until 3000 param Slot 1 Width ~ (value", "wait 300", "play", "wait-play" },
                            reloadOptions);

    const auto again = test::readWav(reloaded);
    ASSERT_EQ(again.getNumSamples(), audio.getNumSamples()) << second.text();
    ASSERT_EQ(again.getNumChannels(), audio.getNumChannels());

    double worst = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            worst = juce::jmax(worst, (double) std::abs(audio.getSample(c, i) - again.getSample(c, i)));

    // Within -40 dB: a lane point that meets a loading job's ticket is applied a block later (the
    // offline render does not wait for a worker), which a busy machine makes happen in one run only;
    // how far the two runs then differ depends on the level where that point falls.
    EXPECT_LT(worst, 1.0e-2) << "the reloaded session exports what the first one did";
}

TEST_F(ProductHostParameters, HostAutomationRedrawsTheFaderOnScreen)
{
    const auto atDefault = temp.folder.getChildFile("default.png");
    const auto atTop = temp.folder.getChildFile("top.png");
    const auto atBottom = temp.folder.getChildFile("bottom.png");

    const auto record = run({ "wait 300", "probe screenshot " + atDefault.getFullPathName(), "param Master Gain = 1",
                              "until 3000 value MasterGainFader = 12.0", "wait 300", "probe screenshot " + atTop.getFullPathName(),
                              "param Master Gain = 0", "until 3000 value MasterGainFader = -60.0", "wait 300",
                              "probe screenshot " + atBottom.getFullPathName() });

    const auto a = juce::ImageFileFormat::loadFrom(atDefault);
    const auto top = juce::ImageFileFormat::loadFrom(atTop);
    const auto bottom = juce::ImageFileFormat::loadFrom(atBottom);
    ASSERT_TRUE(a.isValid() && top.isValid() && bottom.isValid()) << record.text();

    auto differing = [](const juce::Image& x, const juce::Image& y, juce::Rectangle<int> area) {
        int n = 0;

        for (int py = area.getY(); py < area.getBottom(); ++py)
            for (int px = area.getX(); px < area.getRight(); ++px)
                if (x.getPixelAt(px, py) != y.getPixelAt(px, py))
                    ++n;

        return n;
    };

    // The gain fader (its strip in the master panel and the slider over it) moves; the width
    // fader beside it and the effect slots below stay as they were.
    const juce::Rectangle<int> gainFader { 752, 92, 48, 176 };
    const juce::Rectangle<int> widthFader { 808, 92, 48, 150 };
    const juce::Rectangle<int> slots { 20, 292, 960, 340 };

    EXPECT_GT(differing(a, top, gainFader), 100);
    EXPECT_GT(differing(top, bottom, gainFader), 100);
    EXPECT_EQ(differing(a, top, widthFader), 0);
    EXPECT_EQ(differing(a, bottom, slots), 0);
}
