// The plug-in's module as hosts load and end it: instances made, activated, played and torn down
// together, the module unloaded and the process ended right after, driven through the SDK's
// interfaces by the test host's direct mode.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "tools/TinyKit.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace mivo;

/** Runs the test host's direct mode on the bundle with the steps. */
juce::StringArray runDirect(const juce::StringArray& steps, int& exitCode)
{
    juce::StringArray args { "--direct" };
    args.addArray(steps);
    return test::runHostOnBundle(args, exitCode);
}

/** An expansion with many sample maps, as a drum pack has: each interface lists them when its
    first timer tick opens the bank, and sorts their names. */
struct InstalledDrumPack
{
    static constexpr int numKits = 12;

    void install(const juce::File& scratch)
    {
        juce::Array<juce::File> kits;
        expansion::SyntheticKit::Options options;
        options.numInstruments = 24;

        for (int k = 0; k < numKits; ++k)
        {
            kits.add(scratch.getChildFile("kits/Kit" + juce::String(k)));
            ASSERT_TRUE(expansion::SyntheticKit::write(kits.getLast(), "Kit " + juce::String(k), options));
        }

        expansion::KitExpansion::Report report;
        const auto r = expansion::KitExpansion::build(kits, root(), "Drum Pack", report);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        ASSERT_EQ(report.references.size(), numKits);
    }

    ~InstalledDrumPack() { root().deleteRecursively(); }

    static juce::File root() { return test::pluginExpansionsFolder().getChildFile("Drum Pack"); }
};

struct PluginLifetimeTest : public ::testing::Test
{
    void SetUp() override { pack.install(temp.folder); }

    test::ScopedTempFolder temp;
    InstalledDrumPack pack;
};
} // namespace

// Two instances made, activated and played one block, torn down at once, the module unloaded and
// the process ended right after, in the orders hosts end their instances: whatever the instances
// started (their interfaces' first ticks list the pack's maps) is over before anything of them
// goes, and before the module's own objects. MIVO_LIFETIME_RUNS sets the processes per order.
TEST_F(PluginLifetimeTest, TwoInstancesTornDownAtOnceLeaveNothingRunning)
{
    const int runs = juce::jmax(1, juce::SystemStats::getEnvironmentVariable("MIVO_LIFETIME_RUNS", "10").getIntValue());

    struct Order
    {
        const char* name;
        const char* teardown;
    };

    const Order orders[] = {
        { "each component ended before its controller", "teardown" },
        { "both sides terminated, then released", "teardown sdk" },
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE(order.name);
        const juce::StringArray round { "create 2", "setup realtime", "active 1", "processing 1", "play 10 36", order.teardown };
        juce::StringArray steps;

        // Back to back in one process: the second round builds with the first one's leftovers gone.
        for (int i = 0; i < 2; ++i)
            steps.addArray(round);

        steps.add("unload");

        int failures = 0;
        juce::String firstFailure;

        for (int run = 0; run < runs; ++run)
        {
            int exitCode = -1;
            const auto output = runDirect(steps, exitCode);

            if (exitCode != 0 || ! output.contains("direct: done") || output.contains("torn down: 0 instances"))
                if (failures++ == 0)
                    firstFailure = "exit code " + juce::String(exitCode) + "\n" + output.joinIntoString("\n");
        }

        std::cout << "lifetime (" << order.name << "): " << failures << " of " << runs << " runs failed" << std::endl;
        EXPECT_EQ(failures, 0) << firstFailure;
    }
}
