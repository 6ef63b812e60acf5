// A host's export right after a real-time roll, with the calls in the host's order and on its
// threads, driven through the SDK's interfaces by the test host's direct mode: the export starts
// from silence whatever the roll left sounding.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "tools/TinyKit.h"

#include "tools/expansion/PluginState.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace mivo;
using namespace mivo::expansion;

/** The host's output lines that start with "render: ". */
juce::StringArray rendersOf(const juce::StringArray& output)
{
    juce::StringArray renders;

    for (const auto& l : output)
        if (l.startsWith("render: "))
            renders.add(l);

    return renders;
}

struct ExportOrderTest : public ::testing::Test
{
    void SetUp() override { kit.install(temp.folder); }

    /** A state of the test's kit with these effects ("Name:Id=Value,...") in the slots. */
    juce::File writeState(const juce::StringArray& effectTexts)
    {
        std::vector<EffectChoice> effects;

        for (const auto& text : effectTexts)
        {
            EffectChoice e;
            EXPECT_TRUE(EffectChoice::parse(text, e).wasOk()) << text;
            effects.push_back(e);
        }

        const auto state = temp.folder.getChildFile("state.bin");
        const auto written = PluginState::writeWithSampleMap(test::InstalledTinyKit::reference, state, false, effects);
        EXPECT_TRUE(written.wasOk()) << written.getErrorMessage();
        return state;
    }

    /** The direct mode's steps through the bundle: its render lines, and its whole output in all. */
    juce::StringArray renderSteps(const juce::StringArray& steps, juce::String& all)
    {
        int exitCode = -1;
        juce::StringArray args { "--direct" };
        args.addArray(steps);
        const auto output = test::runHostOnBundle(args, exitCode);
        all = output.joinIntoString("\n");
        EXPECT_EQ(exitCode, 0) << all;
        return rendersOf(output);
    }

    test::ScopedTempFolder temp;
    test::InstalledTinyKit kit;
};
} // namespace

// Ardour stops the roll and, on its process thread, takes the plug-in out of processing and back
// (setProcessing 0, setActive 0, setActive 1, setProcessing 1) before the first block of the
// export, which it renders offline or in real time without the pace. The roll played a note
// into the reverb in real time, on that thread or on another one of its process threads.
TEST_F(ExportOrderTest, TheFirstExportAfterARealTimeRollStartsSilent)
{
    const auto state = writeState({ "Reverb:Mix=0.5,Size=0.9,Damping=0.3" });

    struct Case
    {
        const char* name;
        juce::StringArray rollThread, exportThread; // the steps that choose the threads
        juce::StringArray reactivation;
    };

    // Ardour's own order when the engine goes into freewheeling: a new setup between the two.
    const auto plain = [](const char* mode) {
        return juce::StringArray { "processing 0", "active 0", "active 1", "processing 1", "mode " + juce::String(mode) };
    };
    const juce::StringArray withSetup { "processing 0", "active 0", "setup offline", "active 1", "processing 1" };

    const Case cases[] = {
        { "one process thread, offline", { "on process" }, {}, plain("offline") },
        { "one process thread, freewheel", { "on process" }, {}, plain("freewheel") },
        { "one process thread, set up offline between", { "on process" }, {}, withSetup },
        { "the export's calls on another process thread", { "on process" }, { "on new" }, withSetup },
        { "rolled on the host's thread, export on a process thread", {}, { "on process" }, withSetup },
        { "the export in larger blocks", { "on process" }, {},
          { "processing 0", "active 0", "setup offline 48000 8192", "active 1", "processing 1" } },
        { "the export in smaller blocks", { "on process" }, {},
          { "processing 0", "active 0", "setup offline 48000 64", "active 1", "processing 1" } },
        { "the export at another rate", { "on process" }, {},
          { "processing 0", "active 0", "setup offline 44100 512", "active 1", "processing 1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::StringArray steps { "create 1", "state " + state.getFullPathName(), "setup realtime", "active 1", "processing 1" };
        steps.addArray(c.rollThread);

        // The map streams in while the roll begins; the roll ends with its note still ringing.
        steps.addArray({ "play 600", "render 300 36", "render 100" });
        steps.addArray(c.exportThread);
        steps.addArray(c.reactivation);
        steps.add("render 500");

        juce::String all;
        const auto renders = renderSteps(steps, all);
        ASSERT_EQ(renders.size(), 3) << all;
        EXPECT_TRUE(renders[1].contains(", peak ")) << "sounding when the roll stops: " << all;
        std::cout << "export (" << c.name << "): " << renders[2] << std::endl;
        EXPECT_TRUE(renders[2].endsWith(" samples, digital silence")) << all;
    }
}

// Ardour 7 neither deactivates nor sets up anew before an export: after a few more real-time
// blocks its blocks simply come offline, first a preroll of silence, then the exported stretch.
// It takes the plug-in out of processing and back only after the export, so only the second
// export in a row followed a reset. Both start silent.
TEST_F(ExportOrderTest, AnExportWhoseBlocksTurnOfflineWithoutAReactivationStartsSilent)
{
    const auto state = writeState({ "Delay:Time=8,Mix=0.3,Feedback=0.45", "Reverb:Mix=0.45,Size=0.9,Damping=0.3,Width=0.9" });

    struct Case
    {
        const char* name;
        const char* prerollMs; // nullptr: none
        juce::StringArray exportThread;
    };

    const Case cases[] = {
        { "Ardour's preroll of 2 s", "2000", {} },
        { "no preroll", nullptr, {} },
        { "the export's blocks on another process thread", "2000", { "on new" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::StringArray steps { "create 1", "state " + state.getFullPathName(), "setup realtime 48000 1024", "active 1", "processing 1",
                                  "on process", "play 600", "render 300 36", "render 100" };

        // Each export: two real-time blocks after the stop, then offline blocks; the
        // reactivation follows the export.
        const auto addExport = [&] {
            steps.addArray({ "mode realtime", "play 43" });
            steps.addArray(c.exportThread);
            steps.add("mode offline");

            if (c.prerollMs != nullptr)
                steps.add("play " + juce::String(c.prerollMs));

            steps.add("render 1000");
            steps.addArray({ "processing 0", "active 0", "active 1", "processing 1" });
        };

        addExport();
        addExport();

        juce::String all;
        const auto renders = renderSteps(steps, all);
        ASSERT_EQ(renders.size(), 4) << all;
        EXPECT_TRUE(renders[1].contains(", peak ")) << "sounding when the roll stops: " << all;
        std::cout << "exports (" << c.name << "): " << renders[2] << " / " << renders[3] << std::endl;
        EXPECT_TRUE(renders[2].endsWith(" samples, digital silence")) << "the first export: " << all;
        EXPECT_TRUE(renders[3].endsWith(" samples, digital silence")) << "the second export: " << all;
    }
}

// The other way round: when a host's blocks turn back to real time after an offline render
// without a reactivation, the musician does not hear the render's tail.
TEST_F(ExportOrderTest, BlocksThatTurnBackToRealTimeAfterAnOfflineRenderStartSilent)
{
    const auto state = writeState({ "Reverb:Mix=0.45,Size=0.9,Damping=0.3,Width=0.9" });

    juce::String all;
    const auto renders = renderSteps({ "create 1", "state " + state.getFullPathName(), "setup realtime 48000 1024", "active 1",
                                       "processing 1", "on process", "mode offline", "play 600", "render 300 36", "render 100",
                                       "mode realtime", "render 300" },
                                     all);
    ASSERT_EQ(renders.size(), 3) << all;
    EXPECT_TRUE(renders[1].contains(", peak ")) << "sounding when the render ends: " << all;
    EXPECT_TRUE(renders[2].endsWith(" samples, digital silence")) << all;
}
