#include <gtest/gtest.h>

#include "integration/RunProcess.h"

// The test host asked for the editor where no X server is to be had fails the run and says why,
// instead of crashing in the window code.
TEST(HostEditorWithoutDisplay, TheRunFailsNamingTheMissingDisplay)
{
    int exitCode = -1;
    const auto lines = mivo::test::runProcess({ "/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", MIVO_VST3HOST_PATH,
                                                MIVO_PLUGIN_BUNDLE_PATH, "--editor", "--seconds", "0.1" },
                                              exitCode, 120);
    SCOPED_TRACE(lines.joinIntoString("\n").toStdString());

    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(lines.joinIntoString("\n").contains("host: ended by signal"));
    EXPECT_TRUE(lines.contains("error: no display to open the editor on: set DISPLAY or run under xvfb-run"));
}
