/*
 * Drives the markdown editor panel, its insertion popups and the editable documentation preview
 * through real windows, peer events and a loopback server. The fixtures put these parts under one
 * controller: a workbench has editor tabs beside a preview, smaller windows host an editor alone,
 * and a recorder stands in for message boxes and file choosers. Tests on windows trigger an
 * action, pump the message loop until its later effect shows, and then compare text, files, titles
 * or recorded questions. The chooser, updater and documentation folder hooks are static and so
 * shared by the tests: code that replaces one has to put the old value back.
 */
#include <gtest/gtest.h>

#include "common/LoopbackHttpServer.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/settings/SettingIds.h"
#include "controller/settings/SettingsData.h"
#include "ui/floating_tiles/TileTestRig.h"
#include "markdown/database/DocumentationCacheFile.h"
#include "markdown/database/GlobalPathProvider.h"
#include "markdown/database/ProjectDocDatabaseHolder.h"
#include "markdown_gui/PreviewRig.h"
#include "ui/dialogs/MarkdownEditorPanel.h"
#include "ui/dialogs/MarkdownEditorPopupComponents.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/MivoMarkdownPreview.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/dialogs/docs/DocUpdater.h"
#include "ui/dialogs/settings/SettingWindows.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/FloatingTilePopup.h"
#include "ui/floating_tiles/panels/MarkdownPreviewPanel.h"

using mivo::MarkdownEditorPanel;
using mivo::MarkdownEditorPopupComponents;
using mivo::MessageBoxRequest;
using mivo::MivoMarkdownPreview;

namespace markdown_editing_test
{
/** Answers the boxes and file choosers and records what was asked. */
struct Answers
{
    // Both hooks capture this and write into the members, so an instance has to stay at one
    // address for as long as it is installed. Tests create it as a local before the first action
    // that could ask something.
    Answers()
        : boxes([this](const MessageBoxRequest& r) {
              asked.add(r.title);
              icons.add(r.iconType);
              // The flag is read when the box comes up, not when the hook is installed, so a test
              // can refuse one question and accept the next by changing okAnswer between two
              // actions.
              return juce::var(okAnswer);
          })
    {
        // The previous hook is read before the next statement overwrites it. Nested instances
        // therefore unwind correctly as long as they are destroyed in reverse order, which locals
        // are.
        savedChooser = MarkdownEditorPanel::chooserHook();
        MarkdownEditorPanel::chooserHook() = [this](const MarkdownEditorPanel::ChooserRequest& r, std::function<void(juce::File)> done) {
            choosers.add(r.title);
            // The callback runs before the hook returns, so no chooser stays open. If a test
            // leaves `chosen` untouched, it is an empty juce::File, which stands for a cancelled
            // chooser.
            done(chosen);
        };
    }

    // Restoring is needed because the installed lambda points at this object, which is about to
    // go.
    ~Answers() { MarkdownEditorPanel::chooserHook() = savedChooser; }

    // Counts the boxes since construction, not since the last wait. After a first box a test has
    // to wait for 2 to see the next one; waiting for 1 again would return at once.
    bool waitForBoxes(int n) { return mivo::test::pumpUntil([this, n] { return asked.size() >= n; }); }

    bool okAnswer = true;
    juce::File chosen;
    juce::StringArray asked, choosers;
    // Filled together with `asked`, so icons[i] belongs to the box titled asked[i].
    juce::Array<int> icons;
    // Declared after the arrays its callback fills. Members are destroyed in reverse order, so
    // this goes before them.
    mivo::ScopedMessageBoxHook boxes;
    MarkdownEditorPanel::ChooserFunction savedChooser;
};

/** A controller with a settings tree, as the plug-in has. */
struct SettingsController : public mivo::test::TileController,
                            public mivo::GlobalSettingManager
{
    // Both bases are complete when the body runs, which is why `this` can be handed over here. A
    // plain TileController skips this step and serves as the controller without settings.
    SettingsController() { createSettingsData(this); }
};

/** A folder of pages whose documentation server is a loopback one, never an outside address. */
struct ServedDocHolder : public mivo::test::FolderDocHolder
{
    using FolderDocHolder::FolderDocHolder;
    // Asks the server on each call. The server is a member and is built after the base class, so
    // the address can be used only once construction has finished.
    juce::URL getBaseURL() const override { return juce::URL(server.getBaseURL()); }
    mivo::test::LoopbackHttpServer server;
};

/** An editor with the documentation tools: a tab container as the root tile, and a preview on
    a folder of pages beside it in one window that shows the engine's dialogs. */
struct Workbench : public juce::Component,
                   public mivo::ComponentWithBackendConnection,
                   public mivo::ModalBaseWindow
{
    // Without a repository the docs folder is named but not filled, which is the starting point
    // for the setup questions. The root holds one tab with a spacer, and tests replace that spacer
    // at index 0 with an editor.
    explicit Workbench(bool repositoryExists = true)
        : docs(temp.folder.getChildFile("docs")),
          holder(withPages(docs, repositoryExists)),
          root(&mc, nullptr, mivo::test::json(R"({"Type": "Tabs", "Content": [{"Type": "Spacer"}]})"))
    {
        // Set before the preview is created, so that the preview starts with a holder that is not
        // forced onto cached data.
        holder.setForceCachedDataUse(false);
        preview = std::make_unique<MivoMarkdownPreview>(&mc, holder);
        addAndMakeVisible(root);
        addAndMakeVisible(*preview);
        // The tabs cover x from 0 to 700 and the preview from 700 to 1300, which fills the 1300
        // wide window. Neither covers the other, so a wheel or mouse event at a component's centre
        // reaches the intended one.
        root.setBounds(0, 0, 700, 600);
        preview->setBounds(700, 0, 600, 600);
        setBounds(20, 20, 1300, 600);
        // A component counts as showing only with a peer, so the window goes onto the desktop
        // before the wait. Peer events and keyboard focus depend on that peer as well.
        addToDesktop(0);
        setVisible(true);
        mivo::test::pumpUntil([this] { return isShowing(); });
    }

    ~Workbench() override
    {
        // A dialog still shown refers to the holder and the controller.
        clearModalComponent();
        // Dropped after the dialog and while the window still has its peer. The root, the
        // controller and the holder are still alive at this point.
        preview = nullptr;
        removeFromDesktop();
    }

    mivo::FloatingTile* getRootFloatingTile() override { return &root; }

    // Static because it runs inside the initialiser list, before the object is complete. Returning
    // the folder in both cases lets it wrap the holder's argument, so the pages are on disk before
    // the holder is constructed.
    static juce::File withPages(const juce::File& folder, bool shouldWrite)
    {
        if (shouldWrite)
            mivo::test::writeDocumentationPages(folder);

        return folder;
    }

    // Relies on the root's panel being the "Tabs" from the constructor's JSON, since the result of
    // the cast is dereferenced directly.
    mivo::FloatingTabComponent& tabs() { return *dynamic_cast<mivo::FloatingTabComponent*>(root.getPanel()); }

    // Gives nullptr both for a missing tile and for a tile with another kind of panel, such as the
    // spacer, so tests check the result before using it.
    MarkdownEditorPanel* editorTab(int index)
    {
        auto* tile = tabs().getComponent(index);
        return tile != nullptr ? dynamic_cast<MarkdownEditorPanel*>(tile->getPanel()) : nullptr;
    }

    // The order of these members matters. The docs path is derived from the temporary folder, the
    // holder is built on the docs, and the root takes the controller's address. Destruction runs
    // the other way, so tiles and preview go before the controller and holder they were given.
    mivo::test::ScopedTempFolder temp;
    juce::File docs;
    ServedDocHolder holder;
    SettingsController mc;
    mivo::FloatingTile root;
    std::unique_ptr<MivoMarkdownPreview> preview;
};

/** A markdown editor panel alone in a tile window. */
struct PanelWindow : public mivo::test::TileWindow
{
    // The editor takes its tile as an argument, so the tile has to exist first. Ownership then
    // passes to the tile and the pointer is read back from it, which makes `panel` valid only
    // while the tile keeps this content.
    PanelWindow() : TileWindow({}, 700, 500)
    {
        auto* tile = &root;
        tile->setReadyContent(std::make_unique<MarkdownEditorPanel>(tile));
        panel = dynamic_cast<MarkdownEditorPanel*>(tile->getPanel());
        mivo::test::pumpMessages(30);
    }

    MarkdownEditorPanel* panel = nullptr;
};

// A factory with two known ids. Their order matters to the icon popup test, where list entry 1 is
// "star" and entry 2 is "gear".
struct TestIcons : public mivo::PathFactory
{
    juce::String getId() const override { return "TestIcons"; }
    juce::StringArray getIdList() const override { return { "star", "gear" }; }

    juce::Path createPath(const juce::String& id) const override
    {
        juce::Path p;

        // Any id outside the list, including one in another case, yields an empty path. Both known
        // ids draw the same star, as the tests look at names and at whether there is an outline,
        // not at the shape.
        if (getIdList().contains(id))
            p.addStar({ 10.0f, 10.0f }, 5, 4.0f, 10.0f);

        return p;
    }
};
} // namespace markdown_editing_test

using namespace markdown_editing_test;

TEST(MarkdownEditorPanel, TheToolbarSitsInTheTopSquaresAndTheEditorBelowAtMost2000Wide)
{
    PanelWindow w;
    ASSERT_NE(w.panel, nullptr);
    auto& p = *w.panel;
    // Expected positions are taken relative to the tile's content area, so a change in what the
    // tile puts above it does not disturb the numbers below.
    const int top = w.root.getContentBounds().getY();

    // A button is 26 wide and sits 10 inside its square. The second square starts at 46 + 20 = 66,
    // so newFile is at 76. Two squares later saveFile is at 76 + 2 * 46 = 168, and the second gap
    // puts createLink at 168 + 46 + 20 = 234. The settings square is aligned to the right edge
    // instead, at 700 - 46 = 654, which gives 664.
    struct Case
    {
        int button, x;
    };

    // Squares of 46 with a 20 pixel gap after the first and the fourth.
    const Case cases[] = { { MarkdownEditorPanel::livePreview, 10 },  { MarkdownEditorPanel::newFile, 76 },
                           { MarkdownEditorPanel::saveFile, 168 },    { MarkdownEditorPanel::createLink, 234 },
                           { MarkdownEditorPanel::createTable, 326 }, { MarkdownEditorPanel::settings, 700 - 46 + 10 } };

    for (const auto& c : cases)
        EXPECT_EQ(p.getButton(c.button).getBounds(), juce::Rectangle<int>(c.x, top + 10, 26, 26)) << c.button;

    EXPECT_EQ(p.getFullEditor().getBounds(), juce::Rectangle<int>(0, top + 46, 700, 500 - top - 46));

    // At 2400 the editor stops growing at 2000 and is centred: the remaining 400 pixels are split
    // into 200 on each side.
    w.root.setSize(2400, 500);
    EXPECT_EQ(p.getFullEditor().getBounds().getWidth(), 2000);
    EXPECT_EQ(p.getFullEditor().getBounds().getX(), 200);

    // The toolbar icons are found by id, also under a name that normalises to it.
    MarkdownEditorPanel::Factory icons;
    EXPECT_FALSE(icons.createPath("live-preview").isEmpty());
    EXPECT_FALSE(icons.createPath("Create Table").isEmpty());
    EXPECT_TRUE(icons.createPath("unknown").isEmpty());
    EXPECT_EQ(icons.ids, juce::StringArray({ "live-preview", "new-file", "open-file", "save-file", "create-link", "create-image", "create-table" }));
}

TEST(MarkdownEditorPanel, ANewFileNeedsALowerCaseNameWithoutBlanks)
{
    PanelWindow w;
    // Read before the loop and compared after it, to show that creating files in other folders
    // leaves the documentation root alone.
    const auto root = w.panel->getDocumentationRoot();

    struct Case
    {
        const char* name;
        bool accepted;
    };

    // The last name is accepted despite its capitals and blanks, so a name that starts with "http"
    // is not held to the rule the first two break.
    const Case cases[] = { { "Capital", false }, { "with blank", false }, { "lower-case", true }, { "http Any Name", true } };

    for (const auto& c : cases)
    {
        // Each case has its own recorder and folder but shares the one panel. The lists of titles
        // thus start empty, and exact comparisons hold without subtracting earlier cases.
        Answers answers;
        mivo::test::ScopedTempFolder folder;
        answers.chosen = folder.folder.getChildFile(juce::String(c.name) + ".md");
        // triggerClick() posts a message instead of running the handler, so nothing has happened
        // until the loop is pumped.
        w.panel->getButton(MarkdownEditorPanel::newFile).triggerClick();
        mivo::test::pumpMessages(50);

        EXPECT_EQ(answers.choosers, juce::StringArray("Create new file")) << c.name;
        EXPECT_EQ(answers.chosen.existsAsFile(), c.accepted) << c.name;

        // An accepted name is written to disk and also loaded, which is why title and text are
        // checked beside the file. For a refused name the chooser was still shown, and the
        // objection came after it.
        if (c.accepted)
        {
            EXPECT_TRUE(answers.asked.isEmpty());
            EXPECT_EQ(w.panel->getPanelTitle(), "Editor - " + answers.chosen.getFileName());
            EXPECT_TRUE(w.panel->getDocument().getAllContent().contains("New file"));
        }
        else
        {
            EXPECT_EQ(answers.asked, juce::StringArray("No valid URL")) << c.name;
            EXPECT_EQ(answers.icons[0], 3);
        }
    }

    EXPECT_EQ(root, w.panel->getDocumentationRoot());
}

TEST(MarkdownEditorPanel, AFileWithBrokenBytesOpensWithThemReplaced)
{
    PanelWindow w;
    mivo::test::ScopedTempFolder folder;
    const auto file = folder.folder.getChildFile("broken.md");
    // 0xe6 opens a three byte UTF-8 sequence, but the text ends there, so it cannot be decoded.
    // The escape stands last because a hex escape would swallow any hex digits that follow it.
    const char bytes[] = "# Page\ntext \xe6";
    // The size leaves out the terminating zero: the array has 14 bytes, of which 13 are written.
    ASSERT_TRUE(file.replaceWithData(bytes, sizeof(bytes) - 1));

    w.panel->loadFile(file);
    // The incomplete sequence becomes one U+FFFD, and the text before it survives unchanged.
    EXPECT_EQ(w.panel->getDocument().getAllContent(), juce::String("# Page\ntext ") + juce::String::charToString(0xfffd));
    EXPECT_EQ(w.panel->getPanelTitle(), "Editor - broken.md");
}

TEST(MarkdownEditorPanel, SavingAsksForAFileFirstAndThenAsksToOverwriteEveryTime)
{
    PanelWindow w;
    Answers answers;
    mivo::test::ScopedTempFolder folder;
    answers.chosen = folder.folder.getChildFile("page.md");

    // Loaded with CR LF line ends on purpose; the saved file is later expected to have plain LF.
    w.panel->loadText("# Title\r\nline\r\n");
    EXPECT_EQ(w.panel->getPanelTitle(), "Editor");

    // Ctrl+S is the save button, also while the editor has the focus.
    w.panel->getEditor().grabKeyboardFocus();
    // The window system may hand over focus later, so the key is sent after a wait. Without the
    // focus in the editor the test would not show that the shortcut works from there.
    mivo::test::pumpUntil([&] { return w.panel->getEditor().hasKeyboardFocus(true); });
    w.input->key(juce::KeyPress('s', juce::ModifierKeys::commandModifier, 0));
    mivo::test::pumpMessages(30);
    EXPECT_EQ(answers.choosers, juce::StringArray("Save file"));
    EXPECT_EQ(answers.chosen.loadFileAsString(), "# Title\nline\n");
    EXPECT_TRUE(answers.asked.isEmpty());
    // The chosen file becomes the current one, which is what later saves go to. The title still
    // reads "Editor" after saving, in contrast to a file that was opened or newly created.
    EXPECT_EQ(w.panel->getCurrentFile(), answers.chosen);
    EXPECT_EQ(w.panel->getPanelTitle(), "Editor");

    w.panel->getDocument().replaceAllContent("changed");
    // A refused overwrite has to leave the old content on disk while the document keeps "changed"
    // for the next attempt.
    answers.okAnswer = false;
    w.panel->getButton(MarkdownEditorPanel::saveFile).triggerClick();
    ASSERT_TRUE(answers.waitForBoxes(1));
    EXPECT_EQ(answers.chosen.loadFileAsString(), "# Title\nline\n");

    answers.okAnswer = true;
    w.panel->getButton(MarkdownEditorPanel::saveFile).triggerClick();
    ASSERT_TRUE(answers.waitForBoxes(2));
    // The recorder counts a box before its answer is returned, so reaching the count does not mean
    // the file is written. The extra pumping lets the save finish.
    mivo::test::pumpMessages(20);
    EXPECT_EQ(answers.asked, juce::StringArray({ "Overwrite file", "Overwrite file" }));
    EXPECT_EQ(answers.icons[1], 2);
    EXPECT_EQ(answers.chosen.loadFileAsString(), "changed");
    // Still the chooser from the first save: with a current file, saving asks about overwriting
    // and not about a place.
    EXPECT_EQ(answers.choosers.size(), 1);
}

TEST(MarkdownEditorPanel, F5IsConsumedWithoutAPreviewAndPushesTheTextToAConnectedOne)
{
    Workbench bench;
    auto& tile = *bench.tabs().getComponent(0);
    // Takes the place of the spacer. Later lines reach the editor through the tab, as the tile is
    // its owner.
    tile.setReadyContent(std::make_unique<MarkdownEditorPanel>(&tile));
    auto* panel = bench.editorTab(0);
    ASSERT_NE(panel, nullptr);

    // The current preview of the controller is found; a panel of another controller has none.
    mivo::test::TileController other;
    // Another controller has no preview of its own, and the one in the workbench must not be
    // picked up by mistake. F5 still counts as handled there, while an ordinary key is passed on.
    mivo::FloatingTile otherTile(&other, nullptr);
    MarkdownEditorPanel alone(&otherTile);
    EXPECT_TRUE(alone.keyPressed(juce::KeyPress(juce::KeyPress::F5Key)));
    EXPECT_FALSE(alone.isPreviewUpdatePending());
    EXPECT_FALSE(alone.ensurePreviewConnection());
    EXPECT_FALSE(alone.keyPressed(juce::KeyPress('x')));

    EXPECT_TRUE(panel->ensurePreviewConnection());
    EXPECT_EQ(panel->getPreview(), bench.preview.get());

    // An edit does not render at once; it leaves an update pending that reaches the preview later.
    // Hence the pending flag is checked without pumping and the text with a wait.
    panel->getDocument().replaceAllContent("# Pushed heading\n");
    EXPECT_TRUE(panel->isPreviewUpdatePending());
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return bench.preview->renderer.getCurrentText() == "# Pushed heading\n"; }, 2000));

    // With live preview off only F5 pushes.
    panel->getButton(MarkdownEditorPanel::livePreview).triggerClick();
    mivo::test::pumpMessages(20);
    panel->getDocument().replaceAllContent("# Second\n");
    // Has to be checked before F5, since F5 itself makes an update pending.
    EXPECT_FALSE(panel->isPreviewUpdatePending());
    EXPECT_TRUE(panel->keyPressed(juce::KeyPress(juce::KeyPress::F5Key)));
    EXPECT_TRUE(panel->isPreviewUpdatePending());
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return bench.preview->renderer.getCurrentText() == "# Second\n"; }, 2000));
}

TEST(MarkdownEditorPanel, AConnectedPreviewRendersAfterEditsAndScrollsWithTheEditorBothWays)
{
    Workbench bench;
    auto& tile = *bench.tabs().getComponent(0);
    tile.setReadyContent(std::make_unique<MarkdownEditorPanel>(&tile));
    auto* panel = bench.editorTab(0);
    ASSERT_NE(panel, nullptr);
    // The syncer couples the two scroll positions and exists only with a preview, so it is missing
    // before setPreview() and present directly afterwards.
    EXPECT_EQ(panel->getSyncer(), nullptr);
    EXPECT_NE(panel->getFullEditor().editor.getLanguageManager(), nullptr);
    // The editor has to be on screen with a real size before lines on screen and wheel events mean
    // anything.
    bench.tabs().setCurrentTabIndex(0);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return panel->getEditor().isShowing(); }));

    // Each section takes four lines, two of them blank, so the 40 sections give 160 lines, more
    // than fit into a 600 pixel high window.
    juce::String page;
    for (int i = 0; i < 40; ++i)
        page << "## Section " << i << "\n\nSome text of section " << i << " that fills a line.\n\n";

    panel->setPreview(bench.preview.get());
    ASSERT_NE(panel->getSyncer(), nullptr);
    panel->loadText(page);
    EXPECT_TRUE(panel->isPreviewUpdatePending());
    // Line positions come from the rendered text, so the preview must have this very page before
    // scroll positions are compared.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return bench.preview->renderer.getCurrentText() == page; }, 2000));
    mivo::test::pumpMessages(30);

    // The wheel over the editor scrolls it; the preview follows to the editor's first line.
    mivo::test::PeerEvents input(bench);
    auto& e = panel->getEditor();
    // Wheel events go to the window's peer, so the centre of the editor is converted into the
    // window's coordinates.
    const auto overEditor = bench.getLocalPoint(&e, e.getLocalBounds().getCentre()).toFloat();
    for (int i = 0; i < 8 && e.getFirstLineOnScreen() < 20; ++i)
        input.wheel(overEditor, -1.0f);
    mivo::test::pumpMessages(30);
    const int first = e.getFirstLineOnScreen();
    ASSERT_GT(first, 0);
    EXPECT_EQ(bench.preview->viewport.getViewPositionY(), juce::roundToInt(bench.preview->renderer.getYPositionForLine(first)));

    // The preview's bar scrolls back: the editor shows the source line of the preview's top.
    auto& bar = bench.preview->viewport.getVerticalScrollBar();
    // Half of the current position lies above it but below the start, so the editor has to scroll
    // back by a visible amount.
    bar.setCurrentRangeStart(bar.getCurrentRangeStart() * 0.5);
    mivo::test::pumpMessages(50);
    // Taken from the preview's real position after pumping, not from the value that was set, as
    // the bar may round or clamp it.
    const int expected = bench.preview->renderer.getLineNumberForY((float) bench.preview->viewport.getViewPositionY());
    EXPECT_LT(expected, first);
    // One line of tolerance, because mapping a line to a height and a height back to a line need
    // not be exact inverses.
    EXPECT_NEAR(e.getFirstLineOnScreen(), expected, 1);

    // The preview belongs to another tile: when it goes, the coupling goes with it.
    bench.preview = nullptr;
    EXPECT_EQ(panel->getSyncer(), nullptr);
    EXPECT_EQ(panel->getPreview(), nullptr);
    // Editing and F5 must still work on a panel that has lost its preview. The key counts as
    // handled, and after pumping no update is left waiting.
    panel->getDocument().insertText(0, "# Still editing\n");
    EXPECT_TRUE(panel->keyPressed(juce::KeyPress(juce::KeyPress::F5Key)));
    mivo::test::pumpMessages(30);
    EXPECT_FALSE(panel->isPreviewUpdatePending());
}

TEST(MarkdownEditorPanel, WithLivePreviewOnTheFirstEditConnectsToAPreviewThatOpenedLater)
{
    Workbench bench;
    auto& tile = *bench.tabs().getComponent(0);
    tile.setReadyContent(std::make_unique<MarkdownEditorPanel>(&tile));
    auto* panel = bench.editorTab(0);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->getSyncer(), nullptr);

    // The edit itself makes the connection, so the syncer is expected without any pumping. Only
    // the rendered text arrives later.
    panel->getDocument().replaceAllContent("# Typed before connecting\n");
    ASSERT_NE(panel->getSyncer(), nullptr);
    EXPECT_EQ(panel->getPreview(), bench.preview.get());
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return bench.preview->renderer.getCurrentText() == "# Typed before connecting\n"; }, 2000));

    // Live preview off on a fresh panel: edits connect nothing.
    auto& second = *bench.tabs().getComponent(0);
    second.setReadyContent(std::make_unique<MarkdownEditorPanel>(&second));
    auto* off = bench.editorTab(0);
    ASSERT_NE(off, nullptr);
    off->getButton(MarkdownEditorPanel::livePreview).triggerClick();
    mivo::test::pumpMessages(20);
    off->getDocument().replaceAllContent("# Not pushed\n");
    EXPECT_EQ(off->getSyncer(), nullptr);
}

TEST(MarkdownInsertionPopups, TablesAreBuiltFromTheColumnLinesAndTheRowCount)
{
    // The row count covers the cells below the header. With no columns and 2 rows that makes
    // header, divider and two rows, four bare bars. With 0 rows the header and divider remain.
    // Names are split at LF, CR LF and CR alike and are trimmed, so " Value " becomes "Value".
    struct Case
    {
        const char* columns;
        int rows;
        const char* text;
    };

    const Case cases[] = {
        { "", 2, "|\n|\n|\n|\n" },
        { "Name\n Value ", 1, "| Name | Value |\n| --- | --- |\n| cell | cell |\n" },
        { "A\r\nB\rC", 0, "| A | B | C |\n| --- | --- | --- |\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(MarkdownEditorPopupComponents::TableCreator::createTable(c.columns, c.rows), c.text) << c.columns;
}

TEST(MarkdownInsertionPopups, TheTablePopupInsertsAtTheCaretWithReturnAndCloses)
{
    Workbench bench;
    auto& tile = *bench.tabs().getComponent(0);
    tile.setReadyContent(std::make_unique<MarkdownEditorPanel>(&tile));
    auto* panel = bench.editorTab(0);
    panel->setPreview(bench.preview.get());
    panel->loadText("Intro\n");
    panel->getEditor().getTextDocument().setSelections({ mcl::Selection(0, 0, 0, 0) }, false);
    mivo::test::pumpMessages(30);

    panel->getButton(MarkdownEditorPanel::createTable).triggerClick();
    // The popup belongs to the root tile, not to the editor's own tile, so that is where the test
    // looks for it.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return bench.root.isPopupShowing(); }));
    auto* creator = dynamic_cast<MarkdownEditorPopupComponents::TableCreator*>(bench.root.getCurrentPopup()->getContent());
    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(creator->getTitle(), "Create table");
    EXPECT_EQ(creator->getWidth(), 300);
    EXPECT_EQ(creator->getHeight(), creator->getPropertyPanel().getTotalContentHeight() + 40);

    // Set directly in place of typing into the property panel. Both are read as text, and the row
    // count "2" gives two lines of cells.
    creator->columns = "X";
    creator->rows = "2";
    EXPECT_TRUE(creator->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    // Closing happens later. The popup holds `creator`, so the pointer must not be used after this
    // wait.
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return ! bench.root.isPopupShowing(); }));
    EXPECT_EQ(panel->getDocument().getAllContent(), "| X |\n| --- |\n| cell |\n| cell |\nIntro\n");

    // With an icon table chosen nothing is inserted.
    MarkdownEditorPopupComponents::TableCreator withIcons(*panel);
    withIcons.iconTable = "TestIcons";
    EXPECT_EQ(withIcons.getTextToInsert(), "");
}

TEST(MarkdownInsertionPopups, ALinkTakesTheSelectionOrThePagesFirstKeywordAndTheShownLink)
{
    Workbench bench;
    auto& tile = *bench.tabs().getComponent(0);
    tile.setReadyContent(std::make_unique<MarkdownEditorPanel>(&tile));
    auto* panel = bench.editorTab(0);

    // The popup does not connect on its own, even though the workbench has a preview. Unconnected
    // it offers no properties and yields an empty link.
    MarkdownEditorPopupComponents::LinkCreator unconnected(*panel);
    EXPECT_EQ(unconnected.getPropertyPanel().getTotalContentHeight(), 0);
    EXPECT_EQ(unconnected.getTextToInsert(), "[]()");

    panel->setPreview(bench.preview.get());
    // The creator picks up name and link when it is constructed, so the page has to be shown
    // first.
    ASSERT_TRUE(bench.preview->gotoLink("/alpha"));
    mivo::test::pumpMessages(30);
    // A link on the clipboard takes precedence over the shown page, as the second half of the test
    // uses. It is emptied here so that leftovers from elsewhere cannot get into the first half.
    juce::SystemClipboard::copyTextToClipboard({});

    MarkdownEditorPopupComponents::LinkCreator fromPage(*panel);
    EXPECT_EQ(fromPage.name.toString(), "Alpha");
    EXPECT_EQ(fromPage.url.toString(), bench.preview->renderer.getLastLink().toString(mivo::MarkdownLinkRecord::FullUrl));
    EXPECT_EQ(fromPage.getWidth(), 500);
    EXPECT_EQ(fromPage.getTextToInsert(), "[Alpha](" + fromPage.url.toString() + ")");

    juce::SystemClipboard::copyTextToClipboard("https://example.org/page");
    panel->loadText("pick me");
    // Columns 0 to 4 of "pick me" select "pick", which wins over the keyword of the page still
    // shown in the preview.
    panel->getEditor().getTextDocument().setSelections({ mcl::Selection(0, 0, 0, 4) }, false);
    MarkdownEditorPopupComponents::LinkCreator fromSelection(*panel);
    EXPECT_EQ(fromSelection.getTextToInsert(), "[pick](https://example.org/page)");
    // The clipboard outlives the test, so the link is removed before another link popup can find
    // it.
    juce::SystemClipboard::copyTextToClipboard({});
}

TEST(MarkdownInsertionPopups, PicturesAreLinkedFromTheCustomImageFolderAndCopiedThereWhenOutside)
{
    mivo::test::ScopedTempFolder temp;
    const auto root = temp.folder.getChildFile("docs");
    const auto inside = root.getChildFile("images/custom/shot.png");
    inside.getParentDirectory().createDirectory();
    inside.replaceWithText("png");
    const auto outside = temp.folder.getChildFile("Elsewhere.PNG");
    outside.replaceWithText("other");

    using IC = MarkdownEditorPopupComponents::ImageCreator;

    // A picture already in the custom image folder is linked where it is: its own name is used,
    // the given one has no effect, and the file count stays 1.
    EXPECT_EQ(IC::createFileLink(root, inside, "ignored"), "![shot](/images/custom/shot.png) ");
    EXPECT_EQ(root.getChildFile("images/custom").getNumberOfChildFiles(juce::File::findFiles), 1);

    // The given name is a stem, even with a dot in it, and the source's extension is appended.
    // From "my.pic" and "Elsewhere.PNG" comes a copy named my.pic.PNG, while the link is written
    // in lower case.
    EXPECT_EQ(IC::createFileLink(root, outside, "my.pic"), "![my.pic](/images/custom/my.pic.png) ");
    EXPECT_EQ(root.getChildFile("images/custom/my.pic.PNG").loadFileAsString(), "other");

    // Without a name the source's own stem is used. It keeps its capital in the label and in the
    // copy, but not in the link.
    EXPECT_EQ(IC::createFileLink(root, outside, {}), "![Elsewhere](/images/custom/elsewhere.png) ");
    EXPECT_TRUE(root.getChildFile("images/custom/Elsewhere.PNG").existsAsFile());

    // A name from the field cannot place the copy outside the image folder.
    EXPECT_EQ(IC::createFileLink(root, outside, "../../escaped"), "");
    EXPECT_FALSE(temp.folder.getChildFile("escaped.PNG").existsAsFile());
}

TEST(MarkdownInsertionPopups, AnIconOfAFactoryIsLinkedWithItsSizeExceptFull)
{
    // Registered before the popup is built, so that the factory can be found by its id "TestIcons"
    // later on.
    mivo::MarkdownParser::GlobalPathProvider::registerFactory<TestIcons>();

    Workbench bench;
    auto& tile = *bench.tabs().getComponent(0);
    tile.setReadyContent(std::make_unique<MarkdownEditorPanel>(&tile));
    auto* panel = bench.editorTab(0);
    panel->setPreview(bench.preview.get());

    MarkdownEditorPopupComponents::ImageCreator creator(*panel);
    EXPECT_EQ(creator.getTitle(), "Create Image");
    ASSERT_NE(creator.iconSelector, nullptr);
    auto& content = creator.iconSelector->content;
    EXPECT_EQ(content.iconList.getNumItems(), 0);
    EXPECT_EQ(creator.getTextToInsert(), "");

    // Values tell their listeners later.
    creator.iconFactory = "TestIcons";
    // The result is not checked here because the count below reports a failure more precisely.
    mivo::test::pumpUntil([&] { return content.iconList.getNumItems() > 0; });
    EXPECT_EQ(content.iconList.getNumItems(), 2);
    EXPECT_EQ(content.sizeList.getText(), "32px");

    // Combo box ids start at 1, since 0 means that nothing is selected. Size 1 is the default 32px
    // and 3 is 64px, both appended after a colon; size 4 is the full size and adds no suffix.
    struct Case
    {
        int icon, size;
        const char* text;
    };

    const Case cases[] = { { 1, 1, "![star](/images/icon_star:32px)" }, { 2, 3, "![gear](/images/icon_gear:64px)" }, { 1, 4, "![star](/images/icon_star)" } };

    for (const auto& c : cases)
    {
        // Synchronous notification makes the creator's text follow at once, so the loop needs no
        // pumping between the choices.
        content.iconList.setSelectedId(c.icon, juce::sendNotificationSync);
        content.sizeList.setSelectedId(c.size, juce::sendNotificationSync);
        EXPECT_EQ(creator.getTextToInsert(), c.text);
    }

    // The outline is fitted to the component's area, so a size is set before asking for it.
    content.setSize(200, 120);
    EXPECT_FALSE(content.outline.isEmpty());
}

TEST(MivoMarkdownPreview, SwitchingWithARepositoryRunsTheUpdaterWithoutQuestionsAndAsksWhenSwitchingOff)
{
    Workbench bench;
    Answers answers;
    // Each entry holds interactive first and editing second, in the order of the hook's arguments.
    // Replacing the updater keeps the test free of dialogs and server requests.
    juce::Array<std::pair<bool, bool>> updates;
    const auto saved = MivoMarkdownPreview::updaterHook();
    MivoMarkdownPreview::updaterHook() = [&](MivoMarkdownPreview&, bool interactive, bool editing) { updates.add({ interactive, editing }); };

    // The repository exists, so the hook is called within this statement and no pumping is needed
    // before the checks.
    bench.preview->enableEditing(true);
    EXPECT_TRUE(bench.preview->editingEnabled);
    EXPECT_TRUE(answers.asked.isEmpty());
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0], std::make_pair(false, true));

    // Switching on what is already on must not start another update.
    bench.preview->enableEditing(true);
    EXPECT_EQ(updates.size(), 1);

    // Answering No still runs an update, only without interaction. The answer decides how to
    // update, not whether editing goes off.
    answers.okAnswer = false;
    bench.preview->enableEditing(false);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return updates.size() == 2; }));
    EXPECT_EQ(answers.asked, juce::StringArray("Update local cached documentation"));
    EXPECT_EQ(updates[1], std::make_pair(false, false));
    EXPECT_FALSE(bench.preview->editingEnabled);

    bench.preview->enableEditing(true);
    answers.okAnswer = true;
    bench.preview->enableEditing(false);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return updates.size() == 4; }));
    // Entry 2 came from switching on again, so entry 3 is the second switching off. Its Yes asks
    // for the interactive updater.
    EXPECT_EQ(updates[3], std::make_pair(true, false));

    MivoMarkdownPreview::updaterHook() = saved;
}

TEST(MivoMarkdownPreview, WithoutARepositoryItAsksForTheFolderAndOnlyAValidOneSwitchesEditingOn)
{
    const auto saved = MivoMarkdownPreview::updaterHook();
    int updates = 0;
    MivoMarkdownPreview::updaterHook() = [&](MivoMarkdownPreview&, bool, bool) { ++updates; };

    // The rows walk through the ways to leave the setup: declined, chooser cancelled, folder
    // rejected, folder accepted. The first two end after one box; the others show a second one
    // with the outcome.
    struct Case
    {
        bool ok;
        const char* folder; // "" cancels the chooser
        bool valid;
        juce::StringArray boxes;
    };

    const Case cases[] = {
        { false, "", false, { "Setup documentation repository for editing" } },
        { true, "", false, { "Setup documentation repository for editing" } },
        { true, "plain", false, { "Setup documentation repository for editing", "Invalid folder" } },
        { true, "repo", true, { "Setup documentation repository for editing", "Success" } },
    };

    for (const auto& c : cases)
    {
        // Starts afresh without a repository for each row, because an accepted folder is
        // remembered in the settings.
        Workbench bench(false);
        Answers answers;
        answers.okAnswer = c.ok;
        const auto folder = bench.temp.folder.getChildFile(c.folder);

        if (juce::String(c.folder).isNotEmpty())
        {
            // For an empty name `chosen` stays an empty file, which reads as a cancelled chooser.
            answers.chosen = folder;
            folder.createDirectory();

            // The "mivo-modules" child is what sets a repository apart from any other folder here;
            // its content does not matter.
            if (c.valid)
                folder.getChildFile("mivo-modules").createDirectory();
        }

        // The button is put in its pressed state by hand, as a click would leave it. A failed
        // setup then has to turn it back, which the toggle check below would miss if it started
        // off.
        bench.preview->topbar->editButton.setToggleStateAndUpdateIcon(true);
        bench.preview->enableEditing(true);
        ASSERT_TRUE(answers.waitForBoxes(c.boxes.size())) << c.folder;
        // Gives the steps after the last expected box time to finish, and lets an unexpected extra
        // box show up in the exact comparison.
        mivo::test::pumpMessages(30);

        EXPECT_EQ(answers.asked, c.boxes) << c.folder;
        EXPECT_EQ(bench.preview->editingEnabled, c.valid) << c.folder;
        EXPECT_EQ(bench.preview->topbar->editButton.getToggleState(), c.valid) << c.folder;

        if (c.valid)
        {
            // The folder has to arrive in two places, the running controller's settings and the
            // file on disk, so both are read.
            EXPECT_EQ(bench.mc.getSettingsObject()->getSetting(mivo::DocumentationSettingIds::DocRepository).toString(),
                      folder.getFullPathName());
            auto xml = juce::parseXML(MivoMarkdownPreview::getDocSettingsFile());
            ASSERT_NE(xml, nullptr);
            EXPECT_TRUE(xml->hasTagName("DocSettings"));
            EXPECT_EQ(xml->getChildByName("DocRepository")->getStringAttribute("value"), folder.getFullPathName());
            EXPECT_EQ(answers.icons.getLast(), 0);
        }
    }

    // Counted across the four rows: only the accepted folder may reach the updater.
    EXPECT_EQ(updates, 1);
    MivoMarkdownPreview::updaterHook() = saved;
}

TEST(MivoMarkdownPreview, AFolderThatCannotBeStoredReportsAFailureInsteadOfSuccessAndLeavesEditingOff)
{
    const auto saved = MivoMarkdownPreview::updaterHook();
    int updates = 0;
    MivoMarkdownPreview::updaterHook() = [&](MivoMarkdownPreview&, bool, bool) { ++updates; };

    // A folder where the settings file should be: writing it fails.
    const auto settingsFile = MivoMarkdownPreview::getDocSettingsFile();
    // An earlier test may have left a real settings file here, and a directory cannot be created
    // over it.
    settingsFile.deleteRecursively();
    ASSERT_TRUE(settingsFile.createDirectory().wasOk());
    // The file inside keeps the directory from being empty, so it cannot simply be removed as an
    // empty one to make room for the settings file.
    settingsFile.getChildFile("keep").replaceWithText("x");

    {
        Workbench bench(false);
        Answers answers;
        answers.chosen = bench.temp.folder.getChildFile("repo");
        // createDirectory() also creates missing parents, so this one call makes "repo" a valid
        // repository. The failure can then come only from storing it.
        answers.chosen.getChildFile("mivo-modules").createDirectory();

        bench.preview->enableEditing(true);
        ASSERT_TRUE(answers.waitForBoxes(2));
        mivo::test::pumpMessages(30);

        EXPECT_EQ(answers.asked, juce::StringArray({ "Setup documentation repository for editing", "Setup failed" }));
        EXPECT_EQ(answers.icons[1], 3);
        EXPECT_FALSE(bench.preview->editingEnabled);
        EXPECT_EQ(updates, 0);
    }

    // The workbench is gone by now. Removing the directory lets later code write its settings file
    // again.
    settingsFile.deleteRecursively();
    MivoMarkdownPreview::updaterHook() = saved;
}

TEST(MivoMarkdownPreview, EditingALinkOpensItsFileInANewEditorTabAndCreatesAMissingOneOnRequest)
{
    Workbench bench;
    Answers answers;
    // The old count is also the index of the next tab, which is how the new editors are found
    // below.
    const int tabsBefore = bench.tabs().getNumComponents();

    // The flag false means to open the file behind the link; true, used at the end, takes the text
    // the preview shows.
    bench.preview->editCurrentPage(mivo::MarkdownLinkRecord(bench.docs, "/alpha"), false);
    ASSERT_EQ(bench.tabs().getNumComponents(), tabsBefore + 1);
    auto* editor = bench.editorTab(tabsBefore);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getCurrentFile(), bench.docs.getChildFile("alpha.md"));
    EXPECT_EQ(editor->getDocument().getAllContent(), bench.docs.getChildFile("alpha.md").loadFileAsString());
    // The new editor is already coupled to the preview it was opened from, without a call to
    // ensurePreviewConnection().
    EXPECT_EQ(editor->getPreview(), bench.preview.get());
    EXPECT_TRUE(answers.asked.isEmpty());

    answers.okAnswer = false;
    bench.preview->editCurrentPage(mivo::MarkdownLinkRecord(bench.docs, "/missing-page"), false);
    ASSERT_TRUE(answers.waitForBoxes(1));
    // Pumps on after the refusal, so that a tab opened late would still be counted.
    mivo::test::pumpMessages(20);
    EXPECT_EQ(bench.tabs().getNumComponents(), tabsBefore + 1);

    answers.okAnswer = true;
    bench.preview->editCurrentPage(mivo::MarkdownLinkRecord(bench.docs, "/missing-page"), false);
    // Here the tab follows a question, so it appears later than for an existing page and has to be
    // waited for.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return bench.tabs().getNumComponents() == tabsBefore + 2; }));
    EXPECT_EQ(answers.asked, juce::StringArray({ "No file found", "No file found" }));
    auto* created = bench.editorTab(tabsBefore + 1);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->getCurrentFile().existsAsFile());
    EXPECT_EQ(created->getCurrentFile().getFileName(), "missing-page.md");
    EXPECT_TRUE(created->getDocument().getAllContent().contains("Please enter a brief description."));

    // The text shown, without a file.
    ASSERT_TRUE(bench.preview->gotoLink("/beta"));
    // The empty link is enough because the flag asks for the shown text. Such an editor has no
    // current file, so its title carries no file name.
    bench.preview->editCurrentPage({}, true);
    auto* shown = bench.editorTab(tabsBefore + 2);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getCurrentFile(), juce::File());
    EXPECT_EQ(shown->getPanelTitle(), "Editor");
    EXPECT_EQ(shown->getDocument().getAllContent(), bench.preview->renderer.getCurrentText());
}

namespace markdown_editing_test
{
/** A markdown editor panel in a tile inside a window that shows the engine's dialogs. */
struct PanelInBaseWindow : public juce::Component,
                           public mivo::ModalBaseWindow
{
    // The controller is declared before the tile, whose constructor takes its address.
    PanelInBaseWindow() : tile(&mc, nullptr, juce::var())
    {
        addAndMakeVisible(tile);
        tile.setReadyContent(std::make_unique<MarkdownEditorPanel>(&tile));
        panel = dynamic_cast<MarkdownEditorPanel*>(tile.getPanel());
        setBounds(20, 20, 1000, 760);
        tile.setBounds(getLocalBounds());
        addToDesktop(0);
        setVisible(true);
        mivo::test::pumpUntil([this] { return isShowing(); });
        // Created once the window is showing, because the events are sent through its peer.
        input = std::make_unique<mivo::test::PeerEvents>(*this);
    }

    ~PanelInBaseWindow() override
    {
        // The event source was built on this window's peer, so it goes first. An open dialog
        // refers to the controller and is closed before the members are destroyed.
        input.reset();
        clearModalComponent();
        removeFromDesktop();
    }

    void clickButton(int index)
    {
        auto& b = panel->getButton(index);
        // Two tests clicks in quick succession on the same button would otherwise be taken as a
        // double click.
        input->waitOutDoubleClick();
        input->click(getLocalPoint(&b, b.getLocalBounds().getCentre()).toFloat());
    }

    SettingsController mc;
    mivo::FloatingTile tile;
    MarkdownEditorPanel* panel = nullptr;
    std::unique_ptr<mivo::test::PeerEvents> input;
};

juce::MemoryBlock cacheFileData(const juce::String& rootType)
{
    juce::ValueTree tree(rootType);
    juce::MemoryBlock data;
    // An EXPECT and not an ASSERT, since a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(mivo::DocumentationCacheFile::writeTree(tree, data).wasOk());
    return data;
}

/** A cache folder whose files and hashes equal the server's: an update downloads nothing. */
void serveCurrentCache(ServedDocHolder& holder)
{
    const auto cache = holder.getCachedDocFolder();
    cache.createDirectory();
    // The same string goes into the cache and to the server, so the comparison of the hashes
    // cannot differ by formatting.
    const auto hashes = juce::String(R"({"content-hash": 11, "image-hash": 22})");
    cache.getChildFile("hash.json").replaceWithText(hashes);

    // Each file gets an empty tree of the root type that belongs to it, enough to be a readable
    // cache.
    for (auto [file, type] : { std::pair { "content.dat", "Content" }, std::pair { "images.dat", "Images" } })
    {
        const auto data = cacheFileData(type);
        cache.getChildFile(file).replaceWithData(data.getData(), data.getSize());
    }

    // Of the cache only the hashes are served; with equal values the content and image files are
    // not needed from the server.
    holder.server.serveText("/cache/hash.json", hashes, 200, "application/json");
}
} // namespace markdown_editing_test

TEST(MarkdownEditorPanel, TheSettingsButtonShowsTheSettingsWindowOfEveryCategoryOverTheBaseWindow)
{
    PanelInBaseWindow w;
    ASSERT_NE(w.panel, nullptr);
    EXPECT_EQ(w.getModalComponent(), nullptr);

    w.clickButton(MarkdownEditorPanel::settings);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return w.getModalComponent() != nullptr; }));

    auto* settings = dynamic_cast<mivo::SettingWindows*>(w.getModalComponent());
    ASSERT_NE(settings, nullptr) << "the engine's settings window";
    EXPECT_TRUE(settings->isQuasiModal());
    EXPECT_TRUE(settings->isShowing());
    EXPECT_NE(dynamic_cast<mivo::GlobalMivoLookAndFeel*>(&settings->getLookAndFeel()), nullptr);

    // The controller's own settings, all categories.
    const auto& tree = w.mc.getSettingsObject()->getTree();
    for (const auto& id : mivo::MivoSettings::getCategoryIds())
    {
        EXPECT_TRUE(settings->getCategoryTree(id).isValid()) << id.toString();
        // ValueTree equality compares identity, not content. This therefore shows that the window
        // works on the controller's own branches and not on copies, so changes reach the settings.
        EXPECT_EQ(settings->getCategoryTree(id), tree.getChildWithName(id)) << id.toString();
    }

    for (auto* tab : { "All", "Development" })
        EXPECT_NE(settings->getTab(tab), nullptr) << tab;

    EXPECT_TRUE(mivo::test::pumpUntil([&] { return settings->getSearchBox().hasKeyboardFocus(false); }));

    // Typing goes to the search box.
    w.input->type("zzqq");
    mivo::test::pumpMessages(30);
    EXPECT_EQ(settings->getSearchBox().getText(), "zzqq");

    // Once more: the first window gives way to a new one.
    juce::Component::SafePointer<juce::Component> first(settings);
    w.clickButton(MarkdownEditorPanel::settings);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return first == nullptr && w.getModalComponent() != nullptr; }));
    EXPECT_NE(dynamic_cast<mivo::SettingWindows*>(w.getModalComponent()), nullptr);
}

TEST(MarkdownEditorPanel, WithoutSettingsOrWithoutABaseWindowTheSettingsButtonShowsNothing)
{
    // A controller without settings has no window to show.
    PanelWindow plain;
    EXPECT_EQ(MarkdownEditorPanel::createSettingsWindow(*plain.panel), nullptr);
    // A dialog that opened in its own window would raise this number, so comparing it before and
    // after catches windows the test holds no pointer to.
    const int before = juce::Desktop::getInstance().getNumComponents();
    plain.panel->getButton(MarkdownEditorPanel::settings).triggerClick();
    mivo::test::pumpMessages(30);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), before);

    // With settings but no base window above the panel, the window is made and dropped again.
    SettingsController mc;
    mivo::FloatingTile tile(&mc, nullptr, juce::var());
    tile.setSize(600, 400);
    tile.setReadyContent(std::make_unique<MarkdownEditorPanel>(&tile));
    auto* panel = dynamic_cast<MarkdownEditorPanel*>(tile.getPanel());
    ASSERT_NE(panel, nullptr);
    // The returned owner is a temporary, so this window is gone at the end of the statement and is
    // not part of the counts taken next.
    EXPECT_NE(dynamic_cast<mivo::SettingWindows*>(MarkdownEditorPanel::createSettingsWindow(*panel).get()), nullptr);
    const int windows = juce::Desktop::getInstance().getNumComponents();
    // Windows and children are both counted, because a dialog could end up on the desktop or
    // inside the tile.
    const int children = tile.getNumChildComponents();
    panel->getButton(MarkdownEditorPanel::settings).triggerClick();
    mivo::test::pumpMessages(30);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windows);
    EXPECT_EQ(tile.getNumChildComponents(), children);
    EXPECT_EQ(panel->getNumChildComponents(), MarkdownEditorPanel::numButtons + 1);
}

TEST(MivoMarkdownPreview, SwitchingEditingRunsTheDocumentationUpdaterOverTheBaseWindow)
{
    Workbench bench;
    Answers answers;
    // Has to come before the first switch: with matching hashes the updaters ask the loopback
    // server and finish without a download.
    serveCurrentCache(bench.holder);
    auto hashRequests = [&] { return bench.holder.server.getRequestsFor("/cache/hash.json").size(); };

    // On with a repository: no question, a fast update with editing on.
    bench.preview->enableEditing(true);
    // The dialog is there as soon as enableEditing() returns. It closes itself later, after which
    // `fast` must not be used.
    auto* fast = dynamic_cast<mivo::DocUpdater*>(bench.getModalComponent());
    ASSERT_NE(fast, nullptr);
    EXPECT_TRUE(fast->isQuasiModal());
    EXPECT_EQ(fast->getComboBoxComponent("action"), nullptr) << "the fast updater shows no choices";
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return bench.getModalComponent() == nullptr; }, 20000)) << "it closes itself";
    EXPECT_TRUE(answers.asked.isEmpty());
    EXPECT_GE(hashRequests(), 1);
    EXPECT_FALSE(bench.holder.shouldUseCachedData()) << "editing works on the pages";

    // Off, answering No: a fast update with editing off goes back to the cached files.
    answers.okAnswer = false;
    // Earlier updates have already asked for the hashes, so a new request shows up only as an
    // increase over this number.
    const auto before = hashRequests();
    bench.preview->enableEditing(false);
    ASSERT_TRUE(answers.waitForBoxes(1));
    EXPECT_EQ(answers.asked, juce::StringArray("Update local cached documentation"));
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return bench.holder.shouldUseCachedData(); }, 20000));
    EXPECT_GT(hashRequests(), before);
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return bench.getModalComponent() == nullptr; }, 20000));

    // Off, answering Yes: the interactive updater, offering the server update, waits for the user.
    bench.preview->enableEditing(true);
    // Waits for both the closed dialog and the switch to the pages. Otherwise the cast below could
    // find this fast updater and take it for the interactive one.
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return bench.getModalComponent() == nullptr && ! bench.holder.shouldUseCachedData(); }, 20000));
    answers.okAnswer = true;
    bench.preview->enableEditing(false);
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return dynamic_cast<mivo::DocUpdater*>(bench.getModalComponent()) != nullptr; }));
    auto* interactive = dynamic_cast<mivo::DocUpdater*>(bench.getModalComponent());
    ASSERT_NE(interactive->getComboBoxComponent("action"), nullptr);
    EXPECT_EQ(interactive->getComboBoxComponent("action")->getSelectedItemIndex(), 1);
    // Pumps for a while without expecting anything, so that an updater that started by itself
    // would have time to close.
    mivo::test::pumpMessages(100);
    EXPECT_EQ(bench.getModalComponent(), interactive) << "nothing runs before OK";

    // Cancelling ends the update but not the switch: editing stays off.
    interactive->buttonClicked(interactive->findButton("Cancel"));
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return bench.getModalComponent() == nullptr; }));
    EXPECT_FALSE(bench.preview->editingEnabled);
}

namespace markdown_editing_test
{
/** The plug-in's documentation window as a layout: editor tabs beside a "MarkdownPanel" tile,
    reading the project documentation from a folder of pages. */
struct DocumentationLayout : public juce::Component,
                             public mivo::ComponentWithBackendConnection
{
    // The old folder function is copied in the initialiser list, before the body replaces it. The
    // comma expression writes the pages first and then yields their folder.
    DocumentationLayout()
        : savedFolder(mivo::ProjectDocDatabaseHolder::documentationFolder),
          pages((mivo::test::writeDocumentationPages(temp.folder), temp.folder))
    {
        // Installed before the tiles are built, since the markdown panel reads its documentation
        // on creation. The lambda holds its own copy of the path and does not refer to this
        // object.
        mivo::ProjectDocDatabaseHolder::documentationFolder = [f = pages] { return f; };
        root = std::make_unique<mivo::FloatingTile>(&mc, nullptr, mivo::test::json(R"({"Type": "HorizontalTile", "Content": [
            {"Type": "Tabs", "Content": [{"Type": "Spacer"}]},
            {"Type": "MarkdownPanel", "StartURL": "/alpha", "ShowToc": false}]})"));
        addAndMakeVisible(*root);
        setBounds(20, 20, 1200, 700);
        root->setBounds(getLocalBounds());
        addToDesktop(0);
        setVisible(true);
        mivo::test::pumpUntil([this] { return isShowing(); });
    }

    ~DocumentationLayout() override
    {
        // The tiles go while the controller and the page folder still exist and before the folder
        // function is changed back.
        root = nullptr;
        removeFromDesktop();
        mivo::ProjectDocDatabaseHolder::documentationFolder = savedFolder;
    }

    mivo::FloatingTile* getRootFloatingTile() override { return root.get(); }

    // The index follows the JSON: 0 is the tab container and 1 the markdown panel, which the two
    // accessors below depend on.
    mivo::FloatingTile* tile(int index) { return dynamic_cast<mivo::FloatingTileContainer*>(root->getPanel())->getComponent(index); }
    mivo::FloatingTabComponent& tabs() { return *dynamic_cast<mivo::FloatingTabComponent*>(tile(0)->getPanel()); }
    mivo::MarkdownPreviewPanel& panel() { return *dynamic_cast<mivo::MarkdownPreviewPanel*>(tile(1)->getPanel()); }

    mivo::test::ScopedTempFolder temp;
    std::function<juce::File()> savedFolder;
    juce::File pages;
    SettingsController mc;
    std::unique_ptr<mivo::FloatingTile> root;
};
} // namespace markdown_editing_test

TEST(MivoMarkdownPreview, TheMarkdownPanelOfALayoutIsTheEditablePreviewThatEditorsConnectTo)
{
    DocumentationLayout layout;
    auto* preview = dynamic_cast<MivoMarkdownPreview*>(layout.panel().getPreview());
    ASSERT_NE(preview, nullptr) << "the tile shows the engine's preview";
    // The panel shows the controller's own holder, not a second one, so an update or a switch to
    // cached data affects both.
    EXPECT_EQ(&preview->getHolder(), layout.mc.getDocumentationHolder());
    EXPECT_EQ(preview->getMainController(), &layout.mc);
    EXPECT_EQ(MivoMarkdownPreview::getCurrentPreview(&layout.mc), preview);

    // A markdown editor of the same controller finds it.
    auto& spacer = *layout.tabs().getComponent(0);
    // Replacing the spacer does not change the number of tabs, so the count taken further down
    // includes this editor.
    spacer.setReadyContent(std::make_unique<MarkdownEditorPanel>(&spacer));
    auto* editor = dynamic_cast<MarkdownEditorPanel*>(spacer.getPanel());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->ensurePreviewConnection());
    EXPECT_EQ(editor->getPreview(), preview);

    // Editing a page opens it in a new editor tab next to the others.
    Answers answers;
    const int before = layout.tabs().getNumComponents();
    preview->editCurrentPage(mivo::MarkdownLinkRecord(layout.pages, "/alpha"), false);
    ASSERT_EQ(layout.tabs().getNumComponents(), before + 1);
    auto* opened = dynamic_cast<MarkdownEditorPanel*>(layout.tabs().getComponent(before)->getPanel());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->getCurrentFile(), layout.pages.getChildFile("alpha.md"));
    EXPECT_EQ(opened->getPreview(), preview);

    // The edit button of the preview's top bar switches editing, and the tile's title follows.
    juce::Array<bool> updates;
    const auto saved = MivoMarkdownPreview::updaterHook();
    // The hook captures a local array, so it is put back before the test ends.
    MivoMarkdownPreview::updaterHook() = [&](MivoMarkdownPreview&, bool, bool editing) { updates.add(editing); };
    ASSERT_NE(preview->topbar, nullptr);
    // Goes through the button and not through enableEditing(), to cover the wiring between top bar
    // and preview. The click is posted, hence the wait.
    preview->topbar->editButton.triggerClick();
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! updates.isEmpty(); }));
    EXPECT_TRUE(preview->editingEnabled);
    EXPECT_EQ(updates, juce::Array<bool>({ true }));
    EXPECT_EQ(layout.panel().getPanelTitle(), "Preview");
    MivoMarkdownPreview::updaterHook() = saved;

    // The panel goes, and with it the controller's current preview.
    layout.root = nullptr;
    EXPECT_EQ(MivoMarkdownPreview::getCurrentPreview(&layout.mc), nullptr);
}

TEST(MivoMarkdownPreview, WithoutABaseWindowTheInteractiveUpdaterGetsAWindowOfItsOwnAndTheFastOneRunsUnseen)
{
    mivo::test::ScopedTempFolder temp;
    const auto docs = temp.folder.getChildFile("docs");
    mivo::test::writeDocumentationPages(docs);
    ServedDocHolder holder(docs);
    serveCurrentCache(holder);
    // Starts on cached data so that the fast update's switch to the pages can be observed as a
    // change.
    holder.setForceCachedDataUse(true);
    SettingsController mc;
    // Neither placed in a parent nor on the desktop, so a search upwards finds no base window to
    // show the updater in.
    MivoMarkdownPreview preview(&mc, holder);
    preview.setSize(500, 400);

    auto& desktop = juce::Desktop::getInstance();
    const int windows = desktop.getNumComponents();

    // Fast, with editing on: nothing is shown, the pages are used once the server answered,
    // and the updater is gone when it is done.
    MivoMarkdownPreview::runDocUpdater(preview, false, true);
    // The fast updater may be on the desktop as long as it is hidden. The loop looks at whatever
    // was added after the first count and passes if nothing was.
    for (int i = windows; i < desktop.getNumComponents(); ++i)
        EXPECT_FALSE(desktop.getComponent(i)->isVisible());
    ASSERT_TRUE(mivo::test::pumpUntil([&] { return ! holder.shouldUseCachedData(); }, 20000));
    // The switch to the pages comes before the updater is gone, so its removal is waited for
    // separately. The interactive part below relies on the count being back at its start.
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return desktop.getNumComponents() == windows; }, 20000));
    EXPECT_FALSE(holder.server.getRequestsFor("/cache/hash.json").isEmpty());

    // Interactive: the dialog is on the desktop until it is cancelled.
    MivoMarkdownPreview::runDocUpdater(preview, true, false);
    ASSERT_EQ(desktop.getNumComponents(), windows + 1);
    // The newest desktop component is the last in the list, and the count above has shown that
    // exactly one was added.
    auto* updater = dynamic_cast<mivo::DocUpdater*>(desktop.getComponent(desktop.getNumComponents() - 1));
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(updater->isVisible());
    // With a window of its own the dialog is not tied to a base window, unlike the one shown over
    // the workbench.
    EXPECT_FALSE(updater->isQuasiModal());
    updater->buttonClicked(updater->findButton("Cancel"));
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return desktop.getNumComponents() == windows; }));
}
