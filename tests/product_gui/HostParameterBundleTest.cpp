// Host parameters of the bundle as a host sees them: the test bundle runs an interface script with
// a combo box, a button and a stepped knob marked as plug-in parameters on the product's module
// tree; the test host lists, reads and automates them, then plays notes whose callbacks change one.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "product_gui/HostRecord.h"

#include <gtest/gtest.h>

namespace
{
using mivo::test::HostRecord;

HostRecord runParameterBundle(const juce::File& folder, const juce::StringArray& steps, const juce::StringArray& options)
{
    const auto file = folder.getNonexistentChildFile("steps", ".txt");
    EXPECT_TRUE(file.replaceWithText(steps.joinIntoString("\n")));

    juce::StringArray args { MIVO_VST3HOST_PATH, MIVO_PARAMETER_TEST_BUNDLE_PATH, "--rate", "48000", "--block", "512",
                             "--editor", "--ui", file.getFullPathName() };
    args.addArray(options);
    int exitCode = -1;
    HostRecord record(mivo::test::runProcess(args, exitCode));
    EXPECT_EQ(exitCode, 0) << record.text();
    EXPECT_TRUE(record.allMet()) << record.text();
    return record;
}

/** The text part of a parameter reply ("B (value 0.5000, steps 3, label )" -> "B"). */
juce::String textOf(const juce::String& reply)
{
    return reply.upToLastOccurrenceOf(" (value", false, false);
}

TEST(HostParameterBundle, TheBundleListsThePluginControlsInComponentOrder)
{
    mivo::test::ScopedTempFolder temp;
    const auto record = runParameterBundle(temp.folder, { "param Mode", "param Power Switch", "param Amount" },
                                           { "--seconds", "0.2", "--list-parameters" });

    // "Hidden" is not marked; "Power" is named by its parameter name.
    EXPECT_TRUE(record.output.contains("plug-in parameters: 3")) << record.text();
    EXPECT_TRUE(record.output.contains("parameter 0: Mode = A")) << record.text();
    EXPECT_TRUE(record.output.contains("parameter 1: Power Switch = Off")) << record.text();
    EXPECT_TRUE(record.output.contains("parameter 2: Amount = 0.0")) << record.text();

    EXPECT_EQ(record.reply("param Mode"), "A (value 0.0000, steps 3, label )");
    EXPECT_EQ(record.reply("param Power Switch"), "Off (value 0.0000, steps 2, label )");
    // The knob is continuous for the host (no step count), with its suffix as the label, as the
    // script wrote it.
    EXPECT_EQ(record.reply("param Amount"), "0.0 (value 0.0000, steps 2147483647, label  dB)");
}

TEST(HostParameterBundle, HostAutomationReachesTheScriptAndScriptChangesReachTheHost)
{
    mivo::test::ScopedTempFolder temp;
    const auto midi = juce::File(MIVO_SOURCE_DIR).getChildFile("tools/expansion/groove.mid");
    ASSERT_TRUE(midi.existsAsFile());

    const auto record = runParameterBundle(temp.folder,
                                           {
                                               "param Mode = 0.5",
                                               "until 3000 param Mode ~ B (",
                                               "param Mode = 1",
                                               "until 3000 param Mode ~ C (",
                                               "param Power Switch = 0.7",
                                               "until 3000 param Power Switch ~ On (",
                                               "probe value Log",
                                               // The same value twice runs the callback once.
                                               "param Amount = 0.25",
                                               "until 3000 value Log ~ 2.5;",
                                               "param Amount = 0.25",
                                               "wait 300",
                                               "probe value Log",
                                               "probe value Mode",
                                               "probe value Power",
                                               "play",
                                               "wait-play",
                                               // The groove's notes set Amount on the audio thread.
                                               "until 3000 param Amount !~ 2.5 (",
                                               "probe value Amount",
                                           },
                                           { "--seconds", "3", "--midi", midi.getFullPathName() });

    EXPECT_EQ(record.reply("value Log", 1), record.reply("value Log", 0) + "2.5;") << record.text();
    EXPECT_EQ(record.reply("value Mode"), "3.0") << record.text();
    EXPECT_EQ(record.reply("value Power"), "1.0") << record.text();

    // Amount ends at the last note's number / 10, and the host shows that value.
    const auto scriptValue = record.reply("value Amount").getDoubleValue();
    EXPECT_GE(scriptValue, 3.5) << record.text();
    EXPECT_EQ(textOf(record.reply("param Amount")), juce::String(scriptValue, 1)) << record.text();
}
} // namespace
