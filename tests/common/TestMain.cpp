#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TestHelpers.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions();

// Read by LeakSanitizer as it starts, besides a file that LSAN_OPTIONS names.
extern "C" const char* __lsan_default_suppressions()
{
    // A thread keeps the identifiers it looked up last without a destructor (TextIdentifiers), so
    // one that ended leaves its few names referenced: once JUCE's string pool is gone at exit, such
    // a pooled name looks leaked. An object of ours that leaks an identifier is still reported.
    return "leak:juce::StringPool::getPooledString\n";
}
#endif

namespace
{
// Every test process gets its own HOME and XDG_CONFIG_HOME, so nothing a test
// writes can reach the real user's settings.
std::string makeFreshHome()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/mivo-test-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();

    const auto tmp = pattern + "/tmp";
    mkdir(tmp.c_str(), 0700);
    // Temporary files too: test programs that ctest runs side by side never share a name.
    setenv("TMPDIR", tmp.c_str(), 1);
    return pattern;
}

/** Points HOME and XDG_CONFIG_HOME at a fresh folder for every test (and every repetition of
    it), so that settings one test saves never reach the next, whatever order they run in. */
class FreshHomePerTest : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshHomePerTest(std::string processHome) : root(std::move(processHome) + "/homes") {}

    void OnTestStart(const ::testing::TestInfo&) override { startFreshHome(); }

    void startFreshHome()
    {
        mkdir(root.c_str(), 0700);
        current = root + "/" + std::to_string(++numTests);
        const auto config = current + "/.config";
        mkdir(current.c_str(), 0700);
        mkdir(config.c_str(), 0700);
        setenv("HOME", current.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // JUCE reads both on every request for a special folder, and the engine keeps no
        // folder of its own from them: nothing else to reset.
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (std::getenv("MIVO_KEEP_TEST_HOME") == nullptr)
            juce::File(current).deleteRecursively();
    }

private:
    const std::string root;
    std::string current;
    int numTests = 0;
};
} // namespace

int main(int argc, char** argv)
{
    const auto home = makeFreshHome();
    int result = 0;

    {
        ::testing::InitGoogleTest(&argc, argv);
        // Before JUCE starts: anything it reads at start-up already sees a fresh home.
        auto* perTest = new FreshHomePerTest(home);
        perTest->startFreshHome();
        ::testing::UnitTest::GetInstance()->listeners().Append(perTest);
        // The test thread is the message thread; tests pump it with the helpers.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (std::getenv("MIVO_KEEP_TEST_HOME") == nullptr)
        juce::File(home).deleteRecursively();

    return result;
}
