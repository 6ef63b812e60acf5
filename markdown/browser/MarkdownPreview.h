#pragma once

#include "markdown/database/MarkdownContentProcessor.h"
#include "markdown/rendering/MarkdownRenderer.h"
#include "ui/lookandfeel/ScrollbarFader.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The documentation browser: a top bar with buttons and a search field, a table of contents on
    the left and the page of a documentation database in a scrolling area. It is a content
    processor of its holder, so it shows pages through the holder's resolvers and follows its
    rebuilds. The three editing hooks do nothing here; the engine's own browser fills them in. */
class MarkdownPreview : public juce::Component,
                        public MarkdownContentProcessor
{
public:
    class InternalComponent;
    class MarkdownDatabaseTreeview;
    class Topbar;

    /** Which parts are shown; other bits are unused. */
    enum class ViewOptions : juce::uint32
    {
        backForward = 0x02,
        search = 0x04,
        editTools = 0x08,
        themeButton = 0x10,
        tableOfContents = 0x40,
        topbar = 0x80,
        allParts = 0xff
    };

    bool isShown(ViewOptions part) const noexcept { return (viewOptions & (juce::uint32) part) != 0; }

    /** Context-menu result ids. */
    enum MenuIds
    {
        editPage = 1000,
        copyMarkdownLink = 1001,
        copyLink = 1002,
        showFile = 1003,
        debugContent = 1004
    };

    /** The page viewport: it tells the tree which headline is at the top after every scroll. */
    class CustomViewport : public ViewportWithScrollCallback
    {
    public:
        explicit CustomViewport(MarkdownPreview& owner);

        void visibleAreaChanged(const juce::Rectangle<int>& area) override;

        /** The area shown at the last scroll, in content coordinates. */
        juce::Rectangle<int> getLastVisibleArea() const noexcept { return lastVisibleArea; }

        ScrollbarFader fader;

    private:
        MarkdownPreview& preview;
        juce::Rectangle<int> lastVisibleArea;
    };

    explicit MarkdownPreview(MarkdownDatabaseHolder& holder);
    ~MarkdownPreview() override;

    /** Shows a text that is not a database page. */
    void setNewText(const juce::String& text, bool scrollToTop);

    /** Drags select text (true) or scroll the page (false). */
    void enableTextSelection(bool shouldSelect);

    void addMenuItems(juce::PopupMenu& menu);

    /** Carries out one of the entries of addMenuItems for the link; false for any other result. */
    bool performMenuAction(int result, const MarkdownLinkRecord& link);

    /** Opens the source of a page; with showDebugContent the text shown now. */
    virtual void editCurrentPage(const MarkdownLinkRecord& link, bool showDebugContent) {}

    /** The rebuild button was clicked, or a rebuild left the holder without content. */
    virtual void requestDatabaseRebuild() {}

    /** The edit button was toggled; an implementation sets editingEnabled. */
    virtual void enableEditing(bool shouldBeEnabled) {}

    /** Sets the shown parts and lays the preview out again. */
    void setViewOptions(juce::uint32 newOptions);

    /** The style of the page (and of the tree, the search field and the results). */
    void setStyleData(const MarkdownStyleData& newStyle);
    const MarkdownStyleData& getStyleData() const;

    /** Opens a page of the database (a link text below rootDirectory). */
    bool gotoLink(const juce::String& url);

    /** Deletes the search popup if one is open. */
    void closeSearchResults();

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    void databaseWasRebuilt() override;
    void resolversUpdated() override;

    /** Shows a context menu of the entries given followed by the preview's own, for the link;
        the result goes to onResult first (entries of the caller), then to performMenuAction. */
    void showContextMenu(juce::PopupMenu menu, juce::Component* target, const MarkdownLinkRecord& link,
                         std::function<void(int)> onResult = {});

    /** Shows a folder or file in the file browser without a shell; replaceable for tests. */
    static std::function<bool(const juce::File&)> fileRevealer;

    /** The context menu offers the editing entries; only an editing subclass sets it. */
    bool editingEnabled = false;

private:
    juce::LookAndFeel_V3 ownLookAndFeel;

public:
    // The parts reach each other through these.
    MarkdownRenderer::LayoutCache layoutCache;
    /** Parses and draws the page; its last link is the page shown, its history back and forward. */
    MarkdownRenderer renderer;
    std::unique_ptr<MarkdownDatabaseTreeview> toc;
    CustomViewport viewport;
    std::unique_ptr<InternalComponent> internalComponent;
    std::unique_ptr<Topbar> topbar;
    /** The root of links typed into the search field or opened from the tree and the results. */
    juce::File rootDirectory;
    /** The open search popup (a Topbar::SearchResults); any part may reset it to close it. */
    std::unique_ptr<juce::Component> currentSearchResults;
    /** Bits of ViewOptions: the parts shown. */
    juce::uint32 viewOptions = (juce::uint32) ViewOptions::allParts;

private:
    juce::SharedResourcePointer<PopupLookAndFeel> menuLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MarkdownPreview)
};
} // namespace mivo
