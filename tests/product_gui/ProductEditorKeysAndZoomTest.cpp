// The product's editor in the test host, driven by keys and clicks: Escape in the save flow's
// name questions, and the zoom box of the settings page across a restart.

#include "common/TestHelpers.h"
#include "integration/HostRun.h"
#include "product_gui/HostRecord.h"
#include "tools/TinyKit.h"

#include "controller/files/FrontendHandler.h"

#include <gtest/gtest.h>

namespace
{
using namespace mivo;
using mivo::test::HostRecord;

class ProductEditorKeysAndZoom : public ::testing::Test
{
protected:
    void SetUp() override { kit.install(temp.folder); }

    HostRecord run(juce::StringArray steps, const juce::StringArray& options = { "--seconds", "0.5" })
    {
        return test::runEditorSteps(temp.folder, std::move(steps), options);
    }

    test::ScopedTempFolder temp;
    test::InstalledTinyKit kit;
};
} // namespace

// The save button asks for a bank, a category and the preset's name in turn. Escape in any of
// them cancels, as its Cancel button does: the question goes, nothing of it is made, and no
// later question comes.
TEST_F(ProductEditorKeysAndZoom, EscapeInANameQuestionCancelsItAsCancelDoes)
{
    struct Case
    {
        int confirmed; // the questions answered with Return before the one Escape leaves
        const char* question;
    };

    const Case cases[] = { { 0, "bank" }, { 1, "category" }, { 2, "preset name" } };
    const juce::StringArray answers { "Mine", "Kits", "Soft" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.question);
        const auto presets = FrontendHandler::getUserPresetDirectory();
        ASSERT_TRUE(presets.getChildFile("Mine").deleteRecursively());

        juce::StringArray steps { "wait 300", "probe click PresetSave", "wait 700" };

        for (int i = 0; i < c.confirmed; ++i)
            steps.addArray({ "until 15000 type " + answers[i] + " !~ error:", "until 15000 key return !~ error:", "wait 600" });

        // A name typed, then Escape; the dialog's buttons are gone with it.
        steps.addArray({ "until 15000 type Typed !~ error:", "probe key escape", "wait 600",
                         "until 2000 press OK ~ error: no showing button", "until 2000 press Cancel ~ error: no showing button",
                         "wait 600", "probe preset" });

        const auto record = run(steps);
        EXPECT_EQ(record.reply("key escape"), "ok") << record.text();
        EXPECT_EQ(record.reply("preset"), "-");

        // What the answered questions made, and nothing of the cancelled one.
        juce::File made = presets;

        for (int i = 0; i < 3; ++i)
        {
            const auto next = i < 2 ? made.getChildFile(answers[i]) : made.getChildFile(answers[i] + ".preset");
            EXPECT_EQ(next.exists(), i < c.confirmed) << next.getFullPathName();
            EXPECT_FALSE(made.getChildFile(i < 2 ? "Typed" : "Typed.preset").exists()) << made.getFullPathName();
            made = next;
        }
    }
}

// The zoom chosen in the box stays across a restart: the window opens at it, and the box shows it.
TEST_F(ProductEditorKeysAndZoom, TheZoomBoxShowsTheZoomInUseAfterARestart)
{
    const juce::StringArray items { "50%", "75%", "100%" };

    for (const auto& item : { juce::String("75%"), juce::String("50%"), juce::String("100%") })
    {
        SCOPED_TRACE(item);
        const auto chosen = run({ "wait 300", "probe click BrowserButton", "wait 300", "probe click ZoomSelector",
                                  "until 5000 menu " + item + " !~ error:", "wait 500", "probe size", "probe value ZoomSelector" });
        const auto zoom = item.getIntValue();
        const auto size = juce::String(10 * zoom) + " " + juce::String(680 * zoom / 100);
        EXPECT_EQ(chosen.reply("size"), size);
        EXPECT_EQ(chosen.reply("value ZoomSelector").getIntValue(), items.indexOf(item) + 1);

        const auto restarted = run({ "wait 500", "probe size", "probe value ZoomSelector", "probe get ZoomSelector items" });
        EXPECT_EQ(restarted.reply("size"), size) << "the window opens at the saved zoom";
        EXPECT_EQ(restarted.reply("value ZoomSelector").getIntValue(), items.indexOf(item) + 1) << "the box shows it";
    }
}
