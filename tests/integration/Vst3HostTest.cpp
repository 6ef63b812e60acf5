/*
 * Runs the plug-in host program as a child process and checks its exit code and what it prints.
 * Each test goes through runHost, directly or by way of runOnBundle, which puts the bundle path
 * ahead of the options. Both hand back the exit code together with the printed lines. The tests
 * then look for whole lines, or pick lines by prefix and parse numbers out of them, so a change in
 * the host's wording breaks them just as a change in behaviour does.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "integration/HostRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>

namespace
{
struct HostRun
{
    // Starts at a value that none of the tests expect (they use 0, 1 and 2), so a run that sets no
    // code cannot pass for a success.
    int exitCode = -1;
    juce::StringArray lines;

    // Compares whole lines, case included: "output buses: 1" is not found in a line that reads
    // "output buses: 10".
    bool hasLine(const juce::String& line) const { return lines.contains(line); }

    // Keeps the order in which the lines were printed and gives an empty array when nothing
    // matches, so callers check the size before they take element 0.
    juce::StringArray linesStartingWith(const juce::String& prefix) const
    {
        juce::StringArray result;
        for (const auto& l : lines)
            if (l.startsWith(prefix))
                result.add(l);
        return result;
    }

    juce::String text() const { return lines.joinIntoString("\n"); }
};

// The arguments are taken by value because the program path has to go in front of them; the
// caller's array stays as it was.
HostRun runHost(juce::StringArray args)
{
    args.insert(0, MIVO_VST3HOST_PATH);

    HostRun run;
    // The exit code is filled in by the same call that returns the lines, so both belong to one
    // finished process.
    run.lines = mivo::test::runProcess(args, run.exitCode);
    return run;
}

HostRun runOnBundle(const juce::StringArray& options)
{
    juce::StringArray args { MIVO_PLUGIN_BUNDLE_PATH };
    args.addArray(options);
    return runHost(args);
}

// Rounds up to the next multiple of 8 by integer division, then caps at 512. 500 gives 507 / 8 =
// 63 and 63 * 8 = 504; 1 gives 8; 513 would give 520 and is cut to 512.
int expectedControllerBlock(int hostBlock)
{
    return juce::jmin((hostBlock + 7) / 8 * 8, 512);
}
} // namespace

TEST(Vst3Host, TheBundleIsTheProductWithOneStereoOutput)
{
    const auto run = runOnBundle({});
    // Attaches the host's whole output to any failure in this scope; without it a failed line
    // check would only say "false".
    SCOPED_TRACE(run.text().toStdString());

    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.hasLine("name: Orvandel Lumivex"));
    EXPECT_TRUE(run.hasLine("vendor: Orvandel"));
    EXPECT_TRUE(run.hasLine("version: 1.0.0"));
    EXPECT_TRUE(run.hasLine("category: Instrument|Synth"));
    EXPECT_TRUE(run.hasLine("instrument: yes"));
    EXPECT_TRUE(run.hasLine("midi input: yes"));
    EXPECT_TRUE(run.hasLine("input buses: 0"));
    EXPECT_TRUE(run.hasLine("output buses: 1"));
    EXPECT_TRUE(run.hasLine("output bus 0: Channel 1+2, 2 channels, Stereo"));
    // Only the presence of a single such line is checked, so adding or removing plug-in parameters
    // does not break this test.
    EXPECT_EQ(run.linesStartingWith("parameters: ").size(), 1);
}

TEST(Vst3Host, PreparingWith500SampleBlocksReachesTheControllerAs504)
{
    const auto run = runOnBundle({ "--rate", "48000", "--block", "500", "--seconds", "0.1" });
    SCOPED_TRACE(run.text().toStdString());

    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.hasLine("prepared: rate=48000 block=500"));
    // 500 is no multiple of 8, so the two lines must differ: the host keeps the size it was asked
    // for, and the controller sees the rounded one.
    EXPECT_TRUE(run.hasLine("controller: rate=48000 block=504 rounded=yes"));
}

TEST(Vst3Host, EveryBlockSizeAndSampleRateIsProcessed)
{
    // The sizes sit on both sides of the rounding steps and of the cap: 7, 8 and 9 lead to 8, 8
    // and 16, while 511, 512 and 513 all lead to 512.
    const int blocks[] = { 1, 2, 7, 8, 9, 13, 64, 100, 500, 511, 512, 513, 1000, 2048, 4095, 4096 };
    juce::StringArray blockList;
    for (int b : blocks)
        blockList.add(juce::String(b));

    const auto run = runOnBundle({ "--sweep-rates", "44100,48000,96000", "--sweep-blocks", blockList.joinIntoString(",") });
    SCOPED_TRACE(run.text().toStdString());
    ASSERT_EQ(run.exitCode, 0);

    // Each preparation is followed by the controller's view of it, then the processing result.
    std::map<std::pair<int, int>, int> controllerBlocks;
    // Counted apart from the map, because a pair reported twice would overwrite its map entry and
    // go unnoticed there.
    int numProcessed = 0;

    // The bound keeps lines i + 1 and i + 2 in range; with fewer than three lines the body does
    // not run at all.
    for (int i = 0; i + 2 < run.lines.size(); ++i)
    {
        if (! run.lines[i].startsWith("prepared: "))
            continue;

        // getIntValue stops at the first character that is no digit, so "48000 block=500" gives
        // 48000.
        const auto rate = run.lines[i].fromFirstOccurrenceOf("rate=", false, false).getIntValue();
        const auto block = run.lines[i].fromFirstOccurrenceOf("block=", false, false).getIntValue();
        const auto& controller = run.lines[i + 1];
        const auto& result = run.lines[i + 2];

        // A preparation that is not followed by a sweep result is left out here and shows up as a
        // shortfall in the total below.
        if (! result.startsWith("sweep: "))
            continue;

        // The space after the rate ends the number, so a longer rate that merely begins with the
        // same digits does not match.
        EXPECT_TRUE(controller.startsWith("controller: rate=" + juce::String(rate) + " ")) << controller;
        controllerBlocks[{ rate, block }] = controller.fromFirstOccurrenceOf("block=", false, false).getIntValue();
        EXPECT_TRUE(result.endsWith(" ok")) << result;
        ++numProcessed;
    }

    // 3 rates times 16 sizes make 48 results. Without this count, output with no sweep lines would
    // skip every check in the loop above.
    EXPECT_EQ(numProcessed, 3 * (int) std::size(blocks));

    for (int rate : { 44100, 48000, 96000 })
        for (int b : blocks)
            EXPECT_EQ((controllerBlocks[{ rate, b }]), expectedControllerBlock(b)) << "rate " << rate << ", block " << b;
}

TEST(Vst3Host, BlocksOfChangingSizeAreProcessed)
{
    const auto run = runOnBundle({ "--block", "4096", "--seconds", "0.1", "--variable-blocks" });
    SCOPED_TRACE(run.text().toStdString());

    ASSERT_EQ(run.exitCode, 0);
    const auto result = run.linesStartingWith("variable blocks: ");
    // Must hold before result[0] is used, and it also rules out a second report from the same run.
    ASSERT_EQ(result.size(), 1);
    EXPECT_TRUE(result[0].endsWith(" ok"));
}

TEST(Vst3Host, StateIsOneControlDataTreeThatASecondInstanceRestores)
{
    const auto run = runOnBundle({ "--seconds", "0.1", "--state" });
    SCOPED_TRACE(run.text().toStdString());

    ASSERT_EQ(run.exitCode, 0);
    const auto tree = run.linesStartingWith("state tree: ");
    ASSERT_EQ(tree.size(), 1);
    EXPECT_TRUE(tree[0].startsWith("state tree: ControlData "));
    // The space in front makes the name match from its first letter, so an attribute whose name
    // merely ends in "Version" does not count.
    EXPECT_TRUE(tree[0].contains(" Version=1.0.0"));
    EXPECT_TRUE(tree[0].contains(" Program=0"));
    EXPECT_TRUE(tree[0].contains(" MidiChannelFilterData="));
    EXPECT_TRUE(tree[0].contains(" HostTempo=-1"));
    EXPECT_TRUE(tree[0].contains(" UserPreset="));
    EXPECT_FALSE(tree[0].contains("CurrentExpansion")) << "no expansion is current";
    EXPECT_TRUE(tree[0].contains(" [InterfaceData]")) << "no custom data model: the interface data is saved";
    EXPECT_FALSE(tree[0].contains("[CustomJSON]"));
    // The comparison with the second instance happens inside the host; the test reads only the
    // verdicts it prints.
    EXPECT_TRUE(run.hasLine("second instance: the same parameters"));
    EXPECT_TRUE(run.hasLine("state restore: second instance matches"));
    EXPECT_TRUE(run.hasLine("state damaged: truncated and foreign chunks left the state unchanged"));
}

TEST(Vst3Host, PlaysAMidiFileIntoAWavFile)
{
    mivo::test::ScopedTempFolder temp;
    const auto midi = temp.folder.getChildFile("demo.mid");
    // The test does not create the "out" folder; the WAV file can only appear if the host does.
    const auto wav = temp.folder.getChildFile("out/demo.wav");

    // This run needs no bundle, so it calls runHost directly. The render below depends on the file
    // it writes.
    const auto written = runHost({ "--write-demo-midi", midi.getFullPathName() });
    ASSERT_EQ(written.exitCode, 0) << written.text();
    ASSERT_TRUE(midi.existsAsFile());

    const auto run = runOnBundle({ "--rate", "44100", "--block", "333", "--midi", midi.getFullPathName(), "--wav",
                                   wav.getFullPathName() });
    SCOPED_TRACE(run.text().toStdString());
    ASSERT_EQ(run.exitCode, 0);

    const auto rendered = run.linesStartingWith("rendered: ");
    ASSERT_EQ(rendered.size(), 1);
    EXPECT_TRUE(rendered[0].contains("MIDI events from demo.mid"));
    // The expected count is 8 s less 10/960 of a half-second beat, plus 1 s: 8.9947917 * 44100 =
    // 396670.3125, rounded up to 396671. That is 1191 blocks of 333 and 68 samples more, so the
    // length must not be rounded to whole blocks.
    const auto numSamples = rendered[0].fromFirstOccurrenceOf("rendered: ", false, false).getLargeIntValue();

    // Four bars at 120 bpm and one second of tail.
    EXPECT_EQ(numSamples, (juce::int64) std::ceil((8.0 - 10.0 / 960.0 * 0.5 + 1.0) * 44100.0));

    juce::WavAudioFormat format;
    // Passing true makes the format delete the stream if it cannot open it; otherwise the reader
    // owns it. A missing or unreadable file gives a null reader, which the next check catches.
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(new juce::FileInputStream(wav), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    EXPECT_EQ(reader->lengthInSamples, numSamples);
}

TEST(Vst3Host, ReportsBadInputClearly)
{
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        // Empty means that only the exit code is checked for this case.
        juce::String expected;
    };

    // Exit code 2 stands for arguments that are rejected as they are written, 1 for well-formed
    // ones that name something the host cannot find. An unknown control is therefore 1, while a
    // lane without points or with the value 1.5 is 2.
    const Case cases[] = {
        { { "/nonexistent/Missing.vst3" }, 1, "error: no plug-in bundle at /nonexistent/Missing.vst3" },
        { { MIVO_PLUGIN_BUNDLE_PATH, "--block", "0" }, 2, {} },
        { { MIVO_PLUGIN_BUNDLE_PATH, "--sweep-rates", "44100,abc" }, 2, {} },
        { { MIVO_PLUGIN_BUNDLE_PATH, "--unknown" }, 2, {} },
        { { MIVO_PLUGIN_BUNDLE_PATH, "--midi", "/nonexistent/file.mid" }, 1, "error: cannot read the MIDI file /nonexistent/file.mid" },
        { { MIVO_PLUGIN_BUNDLE_PATH, "--lane", "Master Gain" }, 2, {} },
        { { MIVO_PLUGIN_BUNDLE_PATH, "--lane", "Master Gain=1:0.5,0.5:0.2" }, 2, {} },
        { { MIVO_PLUGIN_BUNDLE_PATH, "--lane", "Master Gain=0:1.5" }, 2, {} },
        { { MIVO_PLUGIN_BUNDLE_PATH, "--lane", "Master Gain=0:-1" }, 2, {} },
        { { MIVO_PLUGIN_BUNDLE_PATH, "--seconds", "0.05", "--lane", "No Such Control=0:0.5" }, 1,
          "error: no parameter \"No Such Control\" for the lane" },
        { {}, 2, {} },
    };

    for (const auto& c : cases)
    {
        // Calls runHost because the cases bring their own bundle path: the first names a missing
        // one and the last passes nothing.
        const auto run = runHost(c.args);
        SCOPED_TRACE(c.args.joinIntoString(" ").toStdString() + "\n" + run.text().toStdString());
        EXPECT_EQ(run.exitCode, c.exitCode);

        if (c.expected.isNotEmpty())
            EXPECT_TRUE(run.hasLine(c.expected));
    }
}

// The step list runs without an editor too; a step it cannot run is an error that names it.
TEST(Vst3Host, RunsStepsWithoutAnEditorAndRefusesBadOnes)
{
    mivo::test::ScopedTempFolder temp;

    struct Case
    {
        juce::StringArray steps;
        int exitCode;
        juce::String expected;
    };

    // Lengths are in milliseconds and the run is at 48000 Hz, so 100 ms is 4800 samples and 50 ms
    // is 2400. The rejected values 0, 60001 and 128 each lie one step outside the allowed range.
    const Case cases[] = {
        { { "reactivate", "render 100" }, 0, "render: 4800 samples, digital silence" },
        { { "render 50 60" }, 0, "render: 2400 samples, note 60, digital silence" },
        { { "render 0" }, 1, "error: render needs a length of 1 to 60000 ms and at most a note number 0-127: \"0\"" },
        { { "render 60001" }, 1, "error: render needs a length of 1 to 60000 ms and at most a note number 0-127: \"60001\"" },
        { { "render 100 128" }, 1, "error: render needs a length of 1 to 60000 ms and at most a note number 0-127: \"100 128\"" },
        { { "play", "reactivate" }, 1, "error: reactivate while playing: wait-play first" },
        { { "play", "render 10" }, 1, "error: render while playing: wait-play first" },
        { { "frobnicate now" }, 1, "error: unknown step \"frobnicate now\"" },
        // A request the probe cannot answer fails the run there: the render after it never runs.
        { { "probe size", "render 100" }, 1, "error: the step \"probe size\" failed: no editor is open" },
        { { "until 200 size = 1000 680", "render 100" }, 1, "error: the step \"until 200 size = 1000 680\" failed: no editor is open" },
        // A query may find nothing: its error is printed and the steps go on.
        { { "query size", "render 100" }, 0, "probe: size -> error: no editor is open" },
    };

    for (const auto& c : cases)
    {
        // Gives a new name for each case, since the step files of earlier cases are still in the
        // folder.
        const auto file = temp.folder.getNonexistentChildFile("steps", ".txt");
        ASSERT_TRUE(file.replaceWithText(c.steps.joinIntoString("\n")));
        const auto run = runOnBundle({ "--rate", "48000", "--seconds", "0.2", "--ui", file.getFullPathName() });
        SCOPED_TRACE(c.steps.joinIntoString(" | ").toStdString() + "\n" + run.text().toStdString());

        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.hasLine(c.expected));
        EXPECT_FALSE(run.hasLine("editor closed"));

        // This matters for the failing cases that end in "render 100"; the other failing ones
        // would print a different line or none.
        if (c.exitCode != 0)
            EXPECT_FALSE(run.hasLine("render: 4800 samples, digital silence")) << "a step after the failed one ran";
    }
}

// The direct mode drives the module through the SDK's interfaces alone, step by step, on the
// threads and instances the steps name; a step it cannot run is an error that names it.
TEST(Vst3Host, DirectModeRunsTheStepsOnTheInstancesTheyNameAndRefusesBadOnes)
{
    struct Case
    {
        juce::StringArray steps;
        int exitCode;
        juce::StringArray expected;
    };

    // The common start that brings two instances to the processing state; the cases that test a
    // missing or bad step leave it out.
    const juce::StringArray started { "create 2", "setup realtime", "active 1", "processing 1" };
    // Works on a copy, so steps added for one case do not leak into the next.
    const auto with = [&started](const juce::StringArray& more) {
        auto steps = started;
        steps.addArray(more);
        return steps;
    };

    // A plain step acts on both instances and prints a line for each, while "2:" in front picks
    // one and drops the instance number from the output. 20 ms giving 960 samples means that
    // "setup realtime" without a rate runs at 48000 Hz.
    const Case cases[] = {
        { with({ "render 20" }), 0,
          { "created: 2 instances", "render: 960 samples (instance 1), digital silence", "render: 960 samples (instance 2), digital silence",
            "direct: done" } },
        { with({ "on process", "2:render 10", "2:teardown", "teardown sdk", "unload" }), 0,
          { "on: process", "render: 480 samples, digital silence", "torn down: 1 instance", "unloaded" } },
        { with({ "setup offline 44100 256", "on new", "render 10" }), 0, { "setup: offline rate=44100 block=256", "on: new" } },
        { { "render 20" }, 1, { "error: nothing to process: create first", "direct: failed" } },
        { { "create 1", "2:active 1" }, 1, { "error: no instance 2 for \"2:active 1\"" } },
        { { "create 1", "render 0" }, 1, { "error: render needs a length of up to 60000 ms and at most a note number 0-127: \"render 0\"" } },
        { { "create 1", "setup sometimes" }, 1, { "error: unknown step \"setup sometimes\"" } },
        { { "state /no/such/chunk" }, 1, { "error: cannot read /no/such/chunk" } },
        { { "frobnicate now" }, 1, { "error: unknown step \"frobnicate now\"" } },
    };

    for (const auto& c : cases)
    {
        juce::StringArray options { "--direct" };
        options.addArray(c.steps);
        const auto run = runOnBundle(options);
        SCOPED_TRACE(c.steps.joinIntoString(" | ").toStdString() + "\n" + run.text().toStdString());

        EXPECT_EQ(run.exitCode, c.exitCode);

        // Each expected line must appear somewhere in the output; their order is not checked.
        for (const auto& line : c.expected)
            EXPECT_TRUE(run.hasLine(line)) << line;
    }
}
