#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{
juce::StringArray runConformance(int blockSize, int& exitCode)
{
    juce::ChildProcess process;
    const juce::StringArray args { MIVO_VST3HOST_PATH, MIVO_PLUGIN_BUNDLE_PATH, "--block", juce::String(blockSize),
                                   "--seconds", "0.1", "--conformance" };
    exitCode = -1;

    if (! process.start(args))
        return {};

    auto lines = juce::StringArray::fromLines(process.readAllProcessOutput());
    process.waitForProcessToFinish(120000);
    exitCode = (int) process.getExitCode();
    return lines;
}
} // namespace

TEST(Vst3Conformance, TheComponentSurvivesWhatDemandingHostsDo)
{
    const juce::StringArray checks { "bus counts", "bus info", "bus activation", "bus arrangements", "sample sizes",
                                     "state transitions", "variable blocks on another thread", "silence flags",
                                     "repeated suspend and resume" };

    for (int blockSize : { 512, 100, 1 })
    {
        int exitCode = -1;
        const auto lines = runConformance(blockSize, exitCode);
        SCOPED_TRACE(lines.joinIntoString("\n").toStdString());

        EXPECT_EQ(exitCode, 0) << "block size " << blockSize;

        for (const auto& check : checks)
            EXPECT_TRUE(lines.contains("conformance " + check + ": ok")) << check << ", block size " << blockSize;

        int parameterChecks = 0;

        for (const auto& l : lines)
        {
            EXPECT_FALSE(l.contains("FAILED")) << l;

            if (l.startsWith("conformance parameter changes inside the block (") && l.endsWith("): ok"))
                ++parameterChecks;
        }

        EXPECT_EQ(parameterChecks, 1);
    }
}
