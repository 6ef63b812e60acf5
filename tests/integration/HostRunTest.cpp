#include <gtest/gtest.h>

#include "integration/HostRun.h"

// The tests judge the host by its exit code and its output lines: both must say how it really
// ended. A child killed by a signal once read as "exit code 0, no output" and passed for a run.
TEST(HostRun, TellsHowTheChildEndedWithAllItsOutput)
{
    struct Case
    {
        const char* script;
        int exitCode;
        int numLines;
        const char* lastLine;
    };

    const Case cases[] = {
        { "echo one; echo two >&2; exit 3", 3, 2, "two" },
        { "echo before; kill -SEGV $$", 128 + SIGSEGV, 2, "host: ended by signal 11 (Segmentation fault)" },
        { "kill -KILL $$", 128 + SIGKILL, 1, "host: ended by signal 9 (Killed)" },
        // Far more than a pipe holds, written faster than it is read.
        { "i=0; while [ $i -lt 30000 ]; do echo \"line $i of the output\"; i=$((i+1)); done", 0, 30000,
          "line 29999 of the output" },
    };

    for (const auto& c : cases)
    {
        int exitCode = -1;
        const auto lines = mivo::test::runProcess({ "/bin/sh", "-c", c.script }, exitCode);
        SCOPED_TRACE(c.script);

        EXPECT_EQ(exitCode, c.exitCode);
        ASSERT_EQ(lines.size(), c.numLines) << lines.joinIntoString("\n").substring(0, 2000);
        EXPECT_EQ(lines[lines.size() - 1], c.lastLine);
    }
}

TEST(HostRun, AChildThatNeverEndsIsKilledAndSaysSo)
{
    int exitCode = 0;
    const auto lines = mivo::test::runProcess({ "/bin/sh", "-c", "echo started; exec sleep 60" }, exitCode, 1);

    EXPECT_NE(exitCode, 0);
    EXPECT_EQ(lines[0], "started");
    EXPECT_TRUE(lines.contains("host: no end after 1 s, killed")) << lines.joinIntoString("\n");
}

TEST(HostRun, AProgramThatCannotStartIsNoSuccess)
{
    int exitCode = 0;
    const auto lines = mivo::test::runProcess({ "/nonexistent/mivo_host" }, exitCode);

    EXPECT_NE(exitCode, 0);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith("host: cannot start /nonexistent/mivo_host")) << lines[0];
}
