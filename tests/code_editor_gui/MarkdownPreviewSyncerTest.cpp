#include "code_editor/editor/MarkdownPreviewSyncer.h"
#include "markdown_gui/PreviewRig.h"
#include "ui/widgets/WidgetWindow.h"

namespace mcl::test
{
namespace
{
juce::String longPage()
{
    juce::String s;
    for (int i = 0; i < 40; ++i)
        s << "## Section " << i << "\n\nSome text of section " << i << " that fills a line.\n\n";
    return s;
}

struct SyncRig
{
    SyncRig() : holder(temp.folder), window(1100, 500)
    {
        code.replaceAllContent(longPage());
        doc = std::make_unique<TextDocument>(code);
        editor = std::make_unique<FullEditor>(*doc, temp.folder.getChildFile("settings.json"));
        preview = std::make_unique<mivo::MarkdownPreview>(holder);
        preview->setViewOptions(0);
        window.add(*editor, {0, 0, 500, 500});
        window.add(*preview, {500, 0, 600, 500});
        preview->setNewText(code.getAllContent(), true);
        syncer = std::make_unique<MarkdownPreviewSyncer>(*editor, *preview);
        mivo::test::pumpMessages(50);
    }

    ~SyncRig()
    {
        syncer = nullptr;
        preview = nullptr;
        editor = nullptr;
    }

    mivo::test::ScopedTempFolder temp;
    mivo::test::FolderDocHolder holder;
    mivo::test::WidgetWindow window;
    juce::CodeDocument code;
    std::unique_ptr<TextDocument> doc;
    std::unique_ptr<FullEditor> editor;
    std::unique_ptr<mivo::MarkdownPreview> preview;
    std::unique_ptr<MarkdownPreviewSyncer> syncer;
};

TEST(MarkdownPreviewSyncer, ABurstOfEditsRendersOnceHalfASecondAfterTheLastOne)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    SyncRig rig;
    for (int i = 0; i < 10; ++i)
    {
        rig.code.insertText(0, "x");
        mivo::test::pumpMessages(40);
    }
    EXPECT_TRUE(rig.syncer->isTimerRunning());
    EXPECT_NE(rig.preview->renderer.getCurrentText(), rig.code.getAllContent());
    mivo::test::pumpMessages(250);
    EXPECT_NE(rig.preview->renderer.getCurrentText(), rig.code.getAllContent());
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return rig.preview->renderer.getCurrentText() == rig.code.getAllContent(); }, 1000));
    EXPECT_FALSE(rig.syncer->isTimerRunning());
}

TEST(MarkdownPreviewSyncer, AHiddenPreviewIsNotRenderedButTheTimerStops)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    SyncRig rig;
    const auto before = rig.preview->renderer.getCurrentText();
    rig.preview->setVisible(false);
    rig.code.insertText(0, "changed ");
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return !rig.syncer->isTimerRunning(); }, 1500));
    EXPECT_EQ(rig.preview->renderer.getCurrentText(), before);
}

TEST(MarkdownPreviewSyncer, ScrollingEitherSideScrollsTheOtherWithoutFeedback)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    SyncRig rig;
    auto& e = rig.editor->editor;

    // the editor scrolls: the preview follows, and its own scroll event leaves the editor alone
    e.setFirstLineOnScreen(60);
    const int first = e.getFirstLineOnScreen();
    EXPECT_EQ(rig.preview->viewport.getViewPositionY(), juce::roundToInt(rig.preview->renderer.getYPositionForLine(first)));
    EXPECT_GT(rig.preview->viewport.getViewPositionY(), 0);
    EXPECT_EQ(e.getFirstLineOnScreen(), first);

    // the preview scrolls: the editor shows the source line of its top
    auto& bar = rig.preview->viewport.getVerticalScrollBar();
    const int before = rig.preview->viewport.getViewPositionY();
    bar.setCurrentRangeStart(bar.getCurrentRangeStart() * 0.5);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return rig.preview->viewport.getViewPositionY() < before; }, 1000));
    mivo::test::pumpMessages(50);
    const int expected = rig.preview->renderer.getLineNumberForY((float) rig.preview->viewport.getViewPositionY());
    EXPECT_LT(expected, first);
    EXPECT_GT(expected, 0);
    // the editor rounds the row to its own layout; the preview stays where its bar put it
    EXPECT_NEAR(e.getFirstLineOnScreen(), expected, 1);
    EXPECT_EQ(rig.preview->viewport.getViewPositionY(), juce::roundToInt(bar.getCurrentRangeStart()));
}
TEST(MarkdownPreviewSyncer, APreviewDeletedByItsOwnerIsLeftAloneAfterwards)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    SyncRig rig;
    rig.code.insertText(0, "x");
    ASSERT_TRUE(rig.syncer->isTimerRunning());

    rig.syncer->previewDeleted();
    EXPECT_FALSE(rig.syncer->isTimerRunning());
    rig.preview = nullptr;

    // Edits and scrolling on the editor side, then the syncer's own end, touch no preview.
    rig.code.insertText(0, "more ");
    EXPECT_FALSE(rig.syncer->isTimerRunning());
    rig.editor->editor.setFirstLineOnScreen(30);
    mivo::test::pumpMessages(100);
    rig.syncer = nullptr;
}

} // namespace
} // namespace mcl::test
