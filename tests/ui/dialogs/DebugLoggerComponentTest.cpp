/*
 * Checks the bar that shows a DebugLogger's status: it appears while logging runs, flashes on a
 * failed check, and passes its level and button choices to the logger. The tests use the logger's
 * real log folder, which is emptied before and after each of them, and read the written file back
 * to confirm what was logged.
 */
#include "common/TestHelpers.h"
#include "controller/logging/DebugLogger.h"
#include "ui/dialogs/DebugLoggerComponent.h"

#include <gtest/gtest.h>

namespace mivo
{
namespace
{
struct DebugLoggerBarTest : ::testing::Test
{
    void SetUp() override { DebugLogger::getLogFolder().deleteRecursively(); }

    void TearDown() override
    {
        // Logging stops first, so the log file is no longer being written when its folder is
        // deleted.
        logger.stopLogging();
        DebugLogger::getLogFolder().deleteRecursively();
    }

    juce::String logText() { return logger.getLogFile().loadFileAsString(); }

    /** The records written after the header. */
    juce::String records()
    {
        // If the header's last line is not found, JUCE returns an empty string, so a contains
        // check on the records fails instead of matching header text.
        return logText().fromFirstOccurrenceOf("Sandboxed: ** No**  \n\n", false, false);
    }

    DebugLogger logger { nullptr };
    Processor processor { nullptr, "Sampler1" };
};
} // namespace
} // namespace mivo

namespace mivo
{
TEST_F(DebugLoggerBarTest, StatusComponentFollowsTheLogger)
{
    juce::Array<juce::File> revealed;
    // The reveal function is static and captures a local array, so it has to be cleared again
    // before the test returns.
    DebugLogger::setRevealFunction([&](const juce::File& f) { revealed.add(f); });

    {
        DebugLoggerComponent bar(&logger);
        bar.setSize(1000, 60);
        EXPECT_FALSE(bar.isVisible());
        EXPECT_EQ(bar.warningLevel.getText(), "High");
        EXPECT_EQ(bar.warningLevel.getNumItems(), 3);

        logger.startLogging();
        EXPECT_TRUE(bar.isVisible());
        EXPECT_EQ(bar.createComponentSnapshot(bar.getLocalBounds()).getWidth(), 1000) << "paints headless";

        bar.warningLevel.setSelectedId(2, juce::sendNotificationSync);
        // Combo box ids start at 1 and levels at 0, so id 2 selects level 1.
        EXPECT_EQ(logger.getWarningLevel(), 1);

        logger.checkAssertion(&processor, 1, false, 3.0);
        // The flush comes before the records are read from the file below.
        logger.flush();
        EXPECT_TRUE(bar.isFlashing());
        EXPECT_TRUE(test::pumpUntil([&] { return !bar.isFlashing(); }, 2000)) << "the flash lasts 100 ms";
        EXPECT_TRUE(records().contains("New Warning level selected: 1(CI: `0`)"));

        // The path is taken while logging still runs, to compare it with the file revealed on
        // stop.
        const auto file = logger.getLogFile();
        bar.openFolderButton.triggerClick();
        bar.stopButton.triggerClick();
        test::pumpUntil([&] { return revealed.size() == 2; });
        EXPECT_FALSE(logger.isLogging());
        EXPECT_FALSE(bar.isVisible());
        ASSERT_EQ(revealed.size(), 2);
        EXPECT_EQ(revealed[0], DebugLogger::getLogFolder());
        EXPECT_EQ(revealed[1], file);
    }

    logger.startLogging(); // the bar is gone: its listener entry is skipped
    DebugLogger::setRevealFunction(nullptr);
}
} // namespace mivo

namespace mivo
{
TEST_F(DebugLoggerBarTest, StatusComponentLaysOutAlongTheRightEdge)
{
    DebugLoggerComponent bar(&logger);
    bar.setSize(1000, 90);
    // The buttons end at 880 + 100 = 980, 20 pixels from the right edge; the combo box ends at 720
    // + 140 = 860, 20 pixels before them.
    EXPECT_EQ(bar.openFolderButton.getBounds(), juce::Rectangle<int>(880, 5, 100, 20));
    EXPECT_EQ(bar.stopButton.getBounds(), juce::Rectangle<int>(880, 35, 100, 20));
    EXPECT_EQ(bar.warningLevel.getBounds(), juce::Rectangle<int>(720, 25, 140, 30));

    bar.setSize(300, 40); // the text area has no height left, painting still works
    EXPECT_EQ(bar.createComponentSnapshot(bar.getLocalBounds()).getHeight(), 40);
}
} // namespace mivo
