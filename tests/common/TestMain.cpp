#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TestHelpers.h"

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

    const auto config = pattern + "/.config";
    const auto tmp = pattern + "/tmp";
    mkdir(tmp.c_str(), 0700);
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Temporary files too: test programs that ctest runs side by side never share a name.
    setenv("TMPDIR", tmp.c_str(), 1);
    return pattern;
}
} // namespace

int main(int argc, char** argv)
{
    const auto home = makeFreshHome();
    int result = 0;

    {
        ::testing::InitGoogleTest(&argc, argv);
        // The test thread is the message thread; tests pump it with the helpers.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (std::getenv("MIVO_KEEP_TEST_HOME") == nullptr)
        juce::File(home).deleteRecursively();

    return result;
}
