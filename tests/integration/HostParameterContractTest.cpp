// The plug-in's host parameters as a DAW meets them, through the VST3 interfaces alone (the SDK
// host mivo_sdkhost): an expansion installed, a map loaded and an effect in every slot, so that
// every parameter has something to act on.

#include "integration/HostParameterContract.h"

#include <gtest/gtest.h>
#include <map>

using mivo::test::HostParameterContract;

class HostParametersAct : public HostParameterContract, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(HostParametersAct, EveryParameterChangesTheSoundInABlockAndAKnobWithoutAControlDoesNot)
{
    int exitCode = -1;
    // The wobble's smoothing shapes how its level follows the notes and its rate is each note's
    // pitch from the note on; the width effect at its default width keeps the image as it is, to
    // a rounding: with these hits none of them is heard for sure, but each must reach its module.
    juce::StringArray options { "--acts" };

    for (const auto* exempt : { "Slot 9 Smoothing", "Slot 9 Rate", "Slot 8 Bypass" })
        options.addArray({ "--sound-exempt", exempt });

    // Offline, a host that also sets the controller's value (as some do when they draw a lane).
    if (juce::String(GetParam()) == "offline")
        options.addArray({ "--offline", "--acts-with-controller" });

    const auto lines = run(options, exitCode);
    SCOPED_TRACE(lines.joinIntoString("\n").toStdString());
    EXPECT_EQ(exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, HostParametersAct, ::testing::Values("offline", "realtime"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(HostParameterContract, RandomValuesSavedAndOverwrittenComeBackWithTheSoundAndNoEditOutsideAGesture)
{
    // In real time as a validator drives it (the sound back within -54 dB: the host set the sample
    // range with no editor open), and offline, where the sound comes back to the bit.
    for (const auto& options : { juce::StringArray { "--round-trip" }, juce::StringArray { "--round-trip-second-thread" },
                                 juce::StringArray { "--round-trip", "--offline" } })
    {
        int exitCode = -1;
        const auto lines = run(options, exitCode);
        SCOPED_TRACE(lines.joinIntoString("\n").toStdString());
        EXPECT_EQ(exitCode, 0) << options.joinIntoString(" ");
    }
}

TEST_F(HostParameterContract, ValuesThatAreNoNumberChangeNothingAndTheSoundStaysFinite)
{
    int exitCode = -1;
    const auto lines = run({ "--non-finite" }, exitCode);
    SCOPED_TRACE(lines.joinIntoString("\n").toStdString());
    EXPECT_EQ(exitCode, 0);
}

TEST_F(HostParameterContract, TheLastValuesSentAgainAfterARestoreReachTheControls)
{
    int exitCode = -1;
    const auto lines = run({ "--resend" }, exitCode);
    SCOPED_TRACE(lines.joinIntoString("\n").toStdString());
    EXPECT_EQ(exitCode, 0);
}

TEST_F(HostParameterContract, AStateSavedRightAfterTheControllerTookAValueHoldsIt)
{
    int exitCode = -1;
    const auto lines = run({ "--state-at-once" }, exitCode);
    SCOPED_TRACE(lines.joinIntoString("\n").toStdString());
    EXPECT_EQ(exitCode, 0);
}

namespace
{
/** The lines of --list that describe the plug-in's own parameters, by title. */
std::map<juce::String, juce::String> parameterLinesByTitle(const juce::StringArray& lines)
{
    std::map<juce::String, juce::String> byTitle;

    for (const auto& l : lines)
        if (l.startsWith("parameter "))
            byTitle[l.fromFirstOccurrenceOf("\"", false, false).upToFirstOccurrenceOf("\"", false, false)] = l;

    return byTitle;
}
} // namespace

TEST_F(HostParameterContract, AfterARestoreEachKnobReadsAsItsEffectShowsItWithItsEffectsDefault)
{
    int exitCode = -1;
    const auto lines = run({ "--list-after-restore" }, exitCode);
    SCOPED_TRACE(lines.joinIntoString("\n").toStdString());
    ASSERT_EQ(exitCode, 0);
    const auto byTitle = parameterLinesByTitle(lines);

    struct Case
    {
        const char* title;
        const char* units;
        double defaultValue; // the effect's default, normalised
        const char* texts;   // at 0, 0.5 and 1
    };

    // The instance ran with empty slots first: each knob had the default 0 then. A toggle is on
    // above the middle, the gate's "Active" too. The units are the knob's suffix; a unit of its
    // display mode's own is in the text. The high-pass reads the frequency its value maps to.
    const Case cases[] = {
        { "Sample Loop", "", 0.0, "\"Off\" \"Off\" \"On\"" },
        { "Slot 1 Bypass", "", 0.0, "\"Off\" \"Off\" \"On\"" },
        { "Slot 1 Mix", "", 0.5, "\"0%\" \"50%\" \"100%\"" },
        { "Slot 1 Feedback", "", 0.3 / 0.95, "\"0%\" \"48%\" \"95%\"" },
        { "Slot 1 Rate", " Hz", 0.387356, "\"0.05\" \"1.00\" \"10.00\"" },
        { "Slot 2 Time", "", 8.0 / 18.0, "\"1/1\" \"1/8T\" \"1/64T\"" },
        { "Slot 2 Mix", "", 0.35, "\"0%\" \"50%\" \"100%\"" },
        { "Slot 3 LowPass", "", 1.0, "\"20.0 Hz\" \"1.0 kHz\" \"20.0 kHz\"" },
        { "Slot 3 HighPass", "", 0.0, "\"20.0 Hz\" \"2.4 kHz\" \"20.0 kHz\"" },
        { "Slot 4 Active", "", 1.0, "\"Off\" \"Off\" \"On\"" },
        { "Sample Start", "%", 0.0, "\"0\" \"50\" \"100\"" },
        { "Sample End", "%", 1.0, "\"0\" \"50\" \"100\"" },
        { "Slot 5 Mix", "", 0.25, "\"0%\" \"50%\" \"100%\"" },
        { "Slot 9 Smoothing", "", 36.6 / 500.0, "\"0.00 ms\" \"250.00 ms\" \"500.00 ms\"" },
        { "Slot 9 Knob 4", "", 0.0, "\"0.00\" \"0.50\" \"1.00\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        const auto found = byTitle.find(c.title);
        ASSERT_NE(found, byTitle.end());
        const auto& line = found->second;
        EXPECT_TRUE(line.contains("units \"" + juce::String(c.units) + "\"")) << line;
        EXPECT_NEAR(line.fromFirstOccurrenceOf(" default ", false, false).getDoubleValue(), c.defaultValue, 1.0e-4) << line;
        EXPECT_TRUE(line.endsWith(" texts " + juce::String(c.texts))) << line;
    }
}
