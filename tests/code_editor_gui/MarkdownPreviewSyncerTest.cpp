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

/** When the preview's text changed, and to what: each change is one render. */
struct RenderLog : mivo::MarkdownRenderer::Listener
{
    explicit RenderLog(mivo::MarkdownRenderer& r) : renderer(r), shown(r.getCurrentText()) { renderer.addListener(this); }
    ~RenderLog() override { renderer.removeListener(this); }

    void parseFinished(const juce::Result&) override
    {
        // A style change parses the shown text again: no render.
        if (renderer.getCurrentText() == shown)
            return;
        shown = renderer.getCurrentText();
        renders.push_back({juce::Time::getMillisecondCounterHiRes(), shown});
    }

    struct Render
    {
        double time;
        juce::String text;
    };
    mivo::MarkdownRenderer& renderer;
    juce::String shown;
    std::vector<Render> renders;
};

TEST(MarkdownPreviewSyncer, ABurstOfEditsRendersOnceHalfASecondAfterTheLastOne)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    SyncRig rig;
    RenderLog log(rig.preview->renderer);
    std::vector<double> edits;
    for (int i = 0; i < 10; ++i)
    {
        // Taken before the edit: the syncer's own clock starts inside it.
        edits.push_back(juce::Time::getMillisecondCounterHiRes());
        rig.code.insertText(0, "x");
        mivo::test::pumpMessages(40);
    }
    if (juce::Time::getMillisecondCounterHiRes() - edits.back() < MarkdownPreviewSyncer::renderDelayMilliseconds)
    {
        EXPECT_TRUE(rig.syncer->isTimerRunning());
        EXPECT_NE(rig.preview->renderer.getCurrentText(), rig.code.getAllContent());
    }
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return rig.preview->renderer.getCurrentText() == rig.code.getAllContent(); }, 10000));
    mivo::test::pumpMessages(700);
    EXPECT_FALSE(rig.syncer->isTimerRunning());

    // Each render comes at least the delay after the last edit before it. Only a pause of that
    // length inside the burst (a stalled machine) may render a text on the way; the final text
    // renders once.
    int pauses = 0;
    for (size_t i = 1; i < edits.size(); ++i)
        pauses += edits[i] - edits[i - 1] >= MarkdownPreviewSyncer::renderDelayMilliseconds ? 1 : 0;
    ASSERT_FALSE(log.renders.empty());
    EXPECT_LE((int) log.renders.size(), pauses + 1);
    EXPECT_EQ(log.renders.back().text, rig.code.getAllContent());
    for (auto& r : log.renders)
    {
        double lastEdit = 0.0;
        for (auto e : edits)
            if (e < r.time)
                lastEdit = e;
        EXPECT_GE(r.time - lastEdit, (double) MarkdownPreviewSyncer::renderDelayMilliseconds) << r.text.length();
    }
}

TEST(MarkdownPreviewSyncer, ATimerThatComesEarlyWaitsOutTheRestOfTheDelay)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    SyncRig rig;
    RenderLog log(rig.preview->renderer);
    const auto edit = juce::Time::getMillisecondCounterHiRes();
    rig.code.insertText(0, "x");

    // A loaded timer thread can count time from before the timer was restarted.
    rig.syncer->timerCallback();
    if (juce::Time::getMillisecondCounterHiRes() - edit < MarkdownPreviewSyncer::renderDelayMilliseconds)
    {
        EXPECT_TRUE(log.renders.empty());
        EXPECT_TRUE(rig.syncer->isTimerRunning());
    }

    EXPECT_TRUE(mivo::test::pumpUntil([&] { return rig.preview->renderer.getCurrentText() == rig.code.getAllContent(); }, 10000));
    ASSERT_EQ(log.renders.size(), 1u);
    EXPECT_GE(log.renders[0].time - edit, (double) MarkdownPreviewSyncer::renderDelayMilliseconds);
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
