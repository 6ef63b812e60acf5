/*
 * Runs the VST3 bundle in the test host's conformance mode at three block sizes and reads the
 * verdicts from its output lines. Both a clean exit code and an "ok" line for every named check
 * are required, so a check that was silently skipped fails too.
 */
#include <gtest/gtest.h>

#include "integration/HostRun.h"

TEST(Vst3Conformance, TheComponentSurvivesWhatDemandingHostsDo)
{
    const juce::StringArray checks { "bus counts", "bus info", "bus activation", "bus arrangements", "sample sizes",
                                     "state transitions", "variable blocks on another thread", "silence flags",
                                     "repeated suspend and resume" };

    for (int blockSize : { 512, 100, 1 })
    {
        // Starting at -1 means a run that never sets the code counts as failed.
        int exitCode = -1;
        const auto lines = mivo::test::runHostOnBundle(
            { "--block", juce::String(blockSize), "--seconds", "0.1", "--conformance" }, exitCode);
        SCOPED_TRACE(lines.joinIntoString("\n").toStdString());

        EXPECT_EQ(exitCode, 0) << "block size " << blockSize;

        for (const auto& check : checks)
            EXPECT_TRUE(lines.contains("conformance " + check + ": ok")) << check << ", block size " << blockSize;

        // This line carries varying text in its brackets, so it is matched by its start and end
        // and must appear exactly once.
        int parameterChecks = 0;

        for (const auto& l : lines)
        {
            EXPECT_FALSE(l.contains("FAILED")) << l;

            if (l.startsWith("conformance parameter changes inside the block (") && l.endsWith("): ok"))
                ++parameterChecks;
        }

        EXPECT_EQ(parameterChecks, 1);

        // The deactivation check ran (without an expansion installed nothing sounds before it).
        EXPECT_TRUE(lines.contains("conformance reset on deactivation (nothing sounding before): ok")
                    || lines.contains("conformance reset on deactivation: ok"))
            << "block size " << blockSize;
    }
}
