/*
 * Runs the JUCE suite registered as "Zstd Unit Tests" from a GoogleTest case. The test finds the
 * suite by name, points TMPDIR at a folder of its own, and then runs the suite twice with a runner
 * that keeps the log in memory. Results are checked after each run; the folder is counted once,
 * after both runs.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "common/TestHelpers.h"

#include <cstdlib>

namespace
{
struct CollectingRunner : public juce::UnitTestRunner
{
    void logMessage(const juce::String& message) override { messages.add(message); }
    juce::StringArray messages;
};

// Points JUCE's temporary folder at a folder of the test's own while it lives.
struct ScopedTempDirectory
{
    ScopedTempDirectory()
    {
        if (const char* old = std::getenv("TMPDIR"))
            previous = old;

        setenv("TMPDIR", temp.folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempDirectory()
    {
        // An empty saved value stands for "was not set". This body runs before the members are
        // destroyed, so TMPDIR no longer names the folder when temp goes.
        if (previous.isEmpty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previous.toRawUTF8(), 1);
    }

    int countFiles() const
    {
        return temp.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories);
    }

    mivo::test::ScopedTempFolder temp;
    juce::String previous;
};
} // namespace

TEST(ZStdUnitTests, IsRegisteredAndPassesWithoutLeavingFiles)
{
    juce::Array<juce::UnitTest*> ours;

    for (auto* test : juce::UnitTest::getAllTests())
        if (test->getName() == "Zstd Unit Tests")
            ours.add(test);

    ASSERT_EQ(ours.size(), 1);
    EXPECT_TRUE(ours.getFirst()->getCategory().isEmpty());

    ScopedTempDirectory tempDirectory;
    // Without this check, a suite writing to some other folder would still pass the count of zero
    // at the end.
    ASSERT_EQ(juce::File::getSpecialLocation(juce::File::tempDirectory), tempDirectory.temp.folder);

    for (int run = 0; run < 2; ++run)
    {
        CollectingRunner runner;
        runner.setAssertOnFailure(false);
        runner.setPassesAreLogged(false);
        runner.runTests(ours);

        // Stops here on a different count, because getResult() gives null for an index out of
        // range and the lines below dereference it.
        ASSERT_EQ(runner.getNumResults(), 13);

        for (int i = 0; i < runner.getNumResults(); ++i)
        {
            const auto* result = runner.getResult(i);
            EXPECT_EQ(result->failures, 0) << result->subcategoryName << ": " << result->messages.joinIntoString("; ");
            EXPECT_GE(result->passes, 2) << result->subcategoryName;
        }

        EXPECT_EQ(runner.getResult(0)->subcategoryName, "Testing buffered compression");
        EXPECT_EQ(runner.getResult(3)->subcategoryName, "Testing direct compression");
        EXPECT_EQ(runner.getResult(12)->subcategoryName, "Testing conversion without compression");

        const auto log = runner.messages.joinIntoString("\n");
        EXPECT_TRUE(log.contains("Uncompressed size: ")) << log;
        EXPECT_TRUE(log.contains("Gzip size: ")) << log;
    }

    EXPECT_EQ(tempDirectory.countFiles(), 0);
}
