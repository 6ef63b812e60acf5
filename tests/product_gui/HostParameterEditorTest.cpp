// The strict validator's round trip of the host parameters with the plug-in's editor open in a
// window of the host, whose run loop then carries the plug-in's messages (as a Linux DAW's does).

#include "integration/HostParameterContract.h"

#include <gtest/gtest.h>

using mivo::test::HostParameterContract;

TEST_F(HostParameterContract, WithTheEditorOpenRandomValuesSavedAndOverwrittenComeBackAndNoEditIsOutsideAGesture)
{
    for (const auto& options : { juce::StringArray { "--editor", "--round-trip" },
                                 juce::StringArray { "--editor", "--round-trip-second-thread" } })
    {
        int exitCode = -1;
        const auto lines = run(options, exitCode);
        SCOPED_TRACE(lines.joinIntoString("\n").toStdString());
        EXPECT_EQ(exitCode, 0) << options.joinIntoString(" ");
        EXPECT_TRUE(lines.joinIntoString("\n").contains("with the editor open: ok")) << options.joinIntoString(" ");
    }
}
