/*
 * Writes a small set of Markdown pages into a temporary folder and opens a real preview window on
 * them, so that tests can drive it with mouse and key events. The holder feeds those pages to the
 * database, and the preview built on it records hook calls instead of acting on them. Building the
 * rig pumps messages until the window shows and then until the tree has a root, so it needs a
 * display. A separate recorder can answer context menus without a user.
 */
#pragma once

#include "common/TestHelpers.h"
#include "markdown/browser/MarkdownDatabaseTreeview.h"
#include "markdown/browser/MarkdownPreview.h"
#include "markdown/browser/MarkdownPreviewContent.h"
#include "markdown/browser/MarkdownPreviewTopbar.h"
#include "markdown/browser/MarkdownSearchResults.h"
#include "markdown/database/DirectoryItemGenerator.h"
#include "markdown/database/FileBasedImageProvider.h"
#include "markdown/database/FileLinkResolver.h"
#include "markdown/elements/MarkdownElements.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"

#include <gtest/gtest.h>

namespace mivo::test
{
/** A folder of documentation pages: a start page, two pages and a folder with one page. */
inline void writeDocumentationPages(const juce::File& root)
{
    // Folders are created before their pages because replaceWithText does not create missing
    // parent directories.
    root.createDirectory();
    root.getChildFile("Readme.md").replaceWithText("---\nkeywords: Docs\nsummary: The manual\n---\n\n# Docs\n\nStart with [Alpha](/alpha) here.\n");
    root.getChildFile("alpha.md").replaceWithText(
        "---\nkeywords: Alpha\nsummary: The first page\n---\n\n# Alpha\n\nAlpha text, then [Beta](/beta).\n\n## Usage\n\nalpha usage alpha and alpha\n");
    root.getChildFile("beta.md").replaceWithText("---\nkeywords: Beta\nsummary: The second page\n---\n\n# Beta\n\nBeta words.\n");
    root.getChildFile("guide").createDirectory();
    root.getChildFile("guide/Readme.md").replaceWithText("---\nkeywords: Guide\nsummary: A folder\n---\n\n# Guide\n\nGuide text.\n");
    root.getChildFile("guide/gamma.md").replaceWithText("---\nkeywords: Gamma\nsummary: Deep down\n---\n\n# Gamma\n\nGamma text.\n");
}

/** A holder over a folder of pages: its processors read files, and the database is built from
    the folder unless a generator is given. */
struct FolderDocHolder : MarkdownDatabaseHolder
{
    explicit FolderDocHolder(const juce::File& f, std::function<MarkdownDataBase::ItemGeneratorBase*()> g = {})
        : folder(f), generator(std::move(g))
    {
    }

    void registerContentProcessor(MarkdownContentProcessor* p) override
    {
        p->linkResolvers.add(new MarkdownParser::FileLinkResolver(folder));
        p->linkResolvers.add(new MarkdownParser::DefaultLinkResolver(nullptr));
        p->imageProviders.add(new MarkdownParser::FileBasedImageProvider(nullptr, folder));
    }

    void registerItemGenerators() override
    {
        // The function is called at each registration and its result is not kept here, so it has
        // to be able to deliver a generator repeatedly.
        if (generator)
            addItemGenerator(generator());
        else
            addItemGenerator(new MarkdownDataBase::DirectoryItemGenerator(folder, juce::Colour(0xff336699)));
    }

    juce::File getCachedDocFolder() const override { return folder.getChildFile("cache"); }
    juce::File getDatabaseRootDirectory() const override { return folder; }

    juce::File folder;
    std::function<MarkdownDataBase::ItemGeneratorBase*()> generator;
};

/** A preview that counts the calls of its hooks. */
struct CountingPreview : MarkdownPreview
{
    using MarkdownPreview::MarkdownPreview;

    // Only counts: the database stays as it is until a test rebuilds it through the holder.
    void requestDatabaseRebuild() override { ++rebuildRequests; }
    void enableEditing(bool shouldBeEnabled) override { editingEnabled = shouldBeEnabled; }
    void editCurrentPage(const MarkdownLinkRecord& link, bool debug) override
    {
        // Debug requests land in this list too: one plain and one debug call give two links but a
        // debugRequests of 1.
        editedLinks.add(link.toString(MarkdownLinkRecord::UrlWithAnchor));
        debugRequests += debug ? 1 : 0;
    }

    int rebuildRequests = 0;
    int debugRequests = 0;
    juce::StringArray editedLinks;
};

/** Stands in for the context menus while it lives: records the entries of each menu shown and
    answers with the chosen result. */
struct MenuRecorder : PopupLookAndFeel::MenuPresenter
{
    // The presenter replaced here comes back in the destructor, so nested recorders must end in
    // reverse order.
    explicit MenuRecorder(int resultToChoose) : result(resultToChoose) { previous = PopupLookAndFeel::setMenuPresenter(this); }
    ~MenuRecorder() override { PopupLookAndFeel::setMenuPresenter(previous); }

    void showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options&, std::function<void(int)> done) override
    {
        // Only the latest menu is kept. Both arrays are filled in step, so an index means the same
        // entry in each.
        names.clear();
        enabled.clear();

        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            names.add(it.getItem().text);
            enabled.add(it.getItem().isEnabled);
        }

        // Answers before showMenu returns, so the caller's callback runs inside its own call. A
        // result of 0 is what JUCE reports for a dismissed menu.
        done(result);
    }

    int result;
    juce::StringArray names;
    juce::Array<bool> enabled;
    PopupLookAndFeel::MenuPresenter* previous = nullptr;
};

/** A browser on the documentation pages, in its own window. */
struct PreviewRig
{
    // The comma expression writes the pages before the holder is constructed with their folder.
    explicit PreviewRig(int width = 1400, int height = 800, std::function<MarkdownDataBase::ItemGeneratorBase*()> g = {})
        : holder((writeDocumentationPages(temp.folder.getChildFile("docs")), temp.folder.getChildFile("docs")), std::move(g))
    {
        holder.setForceCachedDataUse(false);
        preview = std::make_unique<CountingPreview>(holder);
        preview->setSize(width, height);
        preview->addToDesktop(0);
        preview->setTopLeftPosition(20, 20);
        preview->setVisible(true);
        pumpUntil([this] { return preview->getPeer() != nullptr && preview->isShowing(); });
        // Created after the wait above because the events go through the window's peer.
        events = std::make_unique<PeerEvents>(*preview);
        waitForTree();
    }

    ~PreviewRig()
    {
        // Goes first because it was built on a reference to the preview.
        events = nullptr;
        preview->removeFromDesktop();
        preview = nullptr;
    }

    bool waitForTree()
    {
        return pumpUntil([this] { return toc().getRootItem() != nullptr; });
    }

    MarkdownPreview::MarkdownDatabaseTreeview& toc() { return *preview->toc; }
    MarkdownPreview::Topbar& topbar() { return *preview->topbar; }
    MarkdownPreview::InternalComponent& content() { return *preview->internalComponent; }
    MarkdownRenderer& renderer() { return preview->renderer; }
    MarkdownPreview::Topbar::SearchResults* popup() { return preview->topbar->getSearchResults(); }

    juce::String shownUrl() { return renderer().getLastLink().toString(MarkdownLinkRecord::UrlWithAnchor); }
    // Text without a line break comes back whole; "# Beta\n\nBeta words." gives "# Beta".
    juce::String firstLine() { return renderer().getCurrentText().upToFirstOccurrenceOf("\n", false, false); }

    /** A point of a component anywhere in the window, in window coordinates. */
    juce::Point<float> inWindow(const juce::Component& c, juce::Point<int> local)
    {
        return preview->getLocalPoint(&c, local).toFloat();
    }

    /** The tree node with that url, searched in the open branches. */
    MarkdownPreview::MarkdownDatabaseTreeview::Item* node(const juce::String& url)
    {
        // The root is null until the tree has been built, and then the answer is null as well.
        auto* root = toc().getRootItem();
        return root != nullptr ? root->findItemForLink(MarkdownLinkRecord(holder.folder, url)) : nullptr;
    }

    /** The centre of a tree node, in window coordinates. */
    juce::Point<float> nodeCentre(juce::TreeViewItem& item)
    {
        auto& tree = toc().getTree();
        // With false the position is relative to the scrolled content, so converting from the
        // viewed component accounts for the scroll offset.
        return inWindow(*tree.getViewport()->getViewedComponent(), item.getItemPosition(false).getCentre());
    }

    void typeInSearchField(const juce::String& text)
    {
        // Keeps this click from pairing with an earlier one as a double click. The field is not
        // cleared, so existing text stays unless typing replaces it.
        events->waitOutDoubleClick();
        events->click(inWindow(topbar().searchBar, topbar().searchBar.getLocalBounds().getCentre()));
        pumpMessages(20);
        events->type(text);
        pumpMessages(20);
    }

    // Declaration order matters: the holder's initialiser uses temp, and destruction in reverse
    // keeps the folder until the holder is gone.
    ScopedTempFolder temp;
    FolderDocHolder holder;
    std::unique_ptr<CountingPreview> preview;
    std::unique_ptr<PeerEvents> events;
};
} // namespace mivo::test
