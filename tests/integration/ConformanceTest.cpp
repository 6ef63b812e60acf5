#include <gtest/gtest.h>

#include "integration/HostRun.h"

#include <thread>
#include <vector>

TEST(Vst3Conformance, TheComponentSurvivesWhatDemandingHostsDo)
{
    const juce::StringArray checks { "bus counts", "bus info", "bus activation", "bus arrangements", "sample sizes",
                                     "state transitions", "variable blocks on another thread", "silence flags",
                                     "repeated suspend and resume" };

    for (int blockSize : { 512, 100, 1 })
    {
        int exitCode = -1;
        const auto lines = mivo::test::runHostOnBundle(
            { "--block", juce::String(blockSize), "--seconds", "0.1", "--conformance" }, exitCode);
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

// The plug-in's JUCE message thread runs its timers while the host's thread builds and deletes
// instances: a timer that reached a half-built controller killed about one host in sixteen on a
// busy machine, before its first line. Many hosts at once make the machine busy.
TEST(Vst3Conformance, ManyHostsBuildingInstancesAtOnceAllEndCleanly)
{
    constexpr int numHosts = 16;
    std::vector<juce::StringArray> outputs(numHosts);
    std::vector<int> exitCodes(numHosts, -1);
    std::vector<std::thread> hosts;

    for (int i = 0; i < numHosts; ++i)
        hosts.emplace_back([&, i]() {
            outputs[(size_t) i] = mivo::test::runHostOnBundle({ "--seconds", "0.05", "--state" }, exitCodes[(size_t) i]);
        });

    for (auto& t : hosts)
        t.join();

    for (int i = 0; i < numHosts; ++i)
    {
        EXPECT_EQ(exitCodes[(size_t) i], 0) << "host " << i << ":\n" << outputs[(size_t) i].joinIntoString("\n");
        EXPECT_TRUE(outputs[(size_t) i].contains("done")) << "host " << i;
    }
}
