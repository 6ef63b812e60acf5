// The plug-in's module as hosts load and end it: instances made, activated, played and torn down
// together, the module unloaded and the process ended right after, driven through the SDK's
// interfaces by the test host's direct mode.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "tools/TinyKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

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

/** Runs host processes side by side, many at once, each with a fresh copy of the test's home: a
    fault of the teardown shows on a busy machine. Counts the runs the check finds wrong and
    those that crashed (no exit code 0), and keeps the first wrong one's output. */
struct ParallelRuns
{
    /** Twice the machine's cores, so that the processes themselves make it busy; as many as the
        cores under a sanitizer, whose processes take several times the memory. */
    static int numLanes()
    {
        const int cores = juce::jmax(3, juce::SystemStats::getNumCpus());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return cores;
#else
        return 2 * cores;
#endif
    }

    /** The direct mode's steps for the run with the given index. */
    using Steps = std::function<juce::StringArray(int run)>;
    using Check = std::function<bool(int exitCode, const juce::StringArray& output)>;

    ParallelRuns(const juce::File& scratch, int numRuns, Steps stepsFor, Check isRight)
    {
        const auto home = juce::File(juce::SystemStats::getEnvironmentVariable("HOME", {}));
        const auto homes = scratch.getChildFile("homes");

        if (! home.getChildFile(".config").isDirectory() || homes.createDirectory().failed())
        {
            firstFailure = "no home to copy, or no folder for the copies";
            failures = numRuns;
            return;
        }

        // Instances a host keeps are its leak, not the module's: the leak check is off.
        auto asanOptions = juce::SystemStats::getEnvironmentVariable("ASAN_OPTIONS", {});
        asanOptions << (asanOptions.isEmpty() ? "" : ":") << "detect_leaks=0";

        std::atomic<int> next { 0 };
        std::mutex failureLock;

        const auto lane = [&](int index) {
            for (int run = next++; run < numRuns; run = next++)
            {
                const auto runHome = homes.getChildFile(juce::String(index) + "-" + juce::String(run));
                const bool copied = home.getChildFile(".config").copyDirectoryTo(runHome.getChildFile(".config"));

                juce::StringArray args { "/usr/bin/env", "HOME=" + runHome.getFullPathName(),
                                         "XDG_CONFIG_HOME=" + runHome.getChildFile(".config").getFullPathName(),
                                         "ASAN_OPTIONS=" + asanOptions, MIVO_VST3HOST_PATH, MIVO_PLUGIN_BUNDLE_PATH, "--direct" };
                const auto steps = stepsFor(run);
                args.addArray(steps);

                int exitCode = -1;
                const auto output = copied ? test::runProcess(args, exitCode) : juce::StringArray { "no copy of the home" };
                runHome.deleteRecursively();

                const std::lock_guard<std::mutex> l(failureLock);
                crashes += exitCode != 0 ? 1 : 0;

                if (! isRight(exitCode, output) && failures++ == 0)
                    firstFailure = steps.joinIntoString(" | ") + "\nexit code " + juce::String(exitCode) + "\n"
                                   + output.joinIntoString("\n");
            }
        };

        std::vector<std::thread> threads;

        for (int i = numLanes(); --i >= 0;)
            threads.emplace_back(lane, i);

        for (auto& t : threads)
            t.join();
    }

    int failures = 0, crashes = 0;
    juce::String firstFailure;
};

/** The runs a test makes by default, or as many as the variable says. */
int runsFrom(const char* variable, int fallback)
{
    return juce::jmax(1, juce::SystemStats::getEnvironmentVariable(variable, juce::String(fallback)).getIntValue());
}

/** A sanitizer's report reaches the host's output (and fails the process at its end). */
bool hasSanitizerReport(const juce::StringArray& output)
{
    for (const auto& line : output)
        if (line.contains("ThreadSanitizer") || line.contains("AddressSanitizer") || line.contains("LeakSanitizer")
            || line.contains("runtime error:") || line.contains("pure virtual method called"))
            return true;

    return false;
}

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

// The SDK's own hosting with a host that keeps one reference to each component for good (the SDK's
// harness takes one more than it gives back): two instances made, activated, played one block and
// torn down at once, the module left and unloaded, the process ended right after. The module's exit
// stops what the plug-in started, the scripting threads' queued work (the interfaces list the pack's
// maps) unrun: no thread of the module is left, and none runs beside the process's exit handlers.
// MIVO_KEPT_RUNS sets the number of processes.
TEST_F(PluginLifetimeTest, InstancesAHostKeepsPastTheModulesExitLeaveNoThreadRunning)
{
    const int runs = runsFrom("MIVO_KEPT_RUNS", 300);

    const ParallelRuns result(
        temp.folder, runs,
        [](int) {
            return juce::StringArray { "create 2", "setup realtime", "active 1", "processing 1", "play 10", "teardown kept",
                                       "unload", "threads" };
        },
        [](int exitCode, const juce::StringArray& output) {
            return exitCode == 0 && output.contains("direct: done") && output.contains("threads: 0 besides the host's")
                   && ! hasSanitizerReport(output);
        });

    std::cout << "kept instances at the module's exit: " << result.failures << " of " << runs << " runs failed, "
              << result.crashes << " crashed" << std::endl;
    EXPECT_EQ(result.failures, 0) << result.firstFailure;
}

// An instance taken apart on any thread of its host while the plug-in's own message thread serves
// its timers (the offline switch the host made is applied there just then): in every order hosts end
// their instances and on the host's main thread, its process thread or a thread made for the
// teardown, nothing of the instance runs on the message thread while it goes. Enough processes to
// catch a fault of one run in 300, several at once. MIVO_TEARDOWN_RUNS sets the processes.
TEST(PluginTeardown, InstancesTornDownOnAnyHostThreadInEveryOrderNeverMeetTheirMessageThread)
{
    const int runs = runsFrom("MIVO_TEARDOWN_RUNS", 1080);
    const test::ScopedTempFolder temp;

    const juce::StringArray threads[] = { {}, { "on process" }, { "on new" } };
    const juce::StringArray orders[] = { { "teardown" }, { "teardown sdk" }, { "1:teardown", "teardown sdk" } };
    constexpr int numThreads = (int) std::size(threads), numOrders = (int) std::size(orders);

    const ParallelRuns result(
        temp.folder, runs,
        [&](int run) {
            juce::StringArray steps { "create 2", "setup realtime", "active 1", "processing 1", "setup offline 44100 256" };
            steps.addArray(threads[run % numThreads]);
            steps.add("render 10");
            steps.addArray(orders[(run / numThreads) % numOrders]);
            return steps;
        },
        [](int exitCode, const juce::StringArray& output) {
            return exitCode == 0 && output.contains("direct: done") && ! hasSanitizerReport(output);
        });

    std::cout << "instances torn down beside their message thread: " << result.failures << " of " << runs
              << " runs failed, " << result.crashes << " crashed" << std::endl;
    EXPECT_EQ(result.failures, 0) << result.firstFailure;
}
