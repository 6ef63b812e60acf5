/*
 * Joins the parts of the documentation browser: a renderer whose page sits in a scrolling
 * viewport, a table of contents on the left and a top bar. Navigation by URL goes to the renderer,
 * and its last link and the scroll position tell the table which headline to select. Context menus
 * from any part end in performMenuAction. The parts point at each other and at this preview, so
 * the order of setup and teardown matters.
 */
#include "markdown/browser/MarkdownPreview.h"

#include "markdown/browser/MarkdownDatabaseTreeview.h"
#include "markdown/browser/MarkdownPreviewContent.h"
#include "markdown/browser/MarkdownPreviewTopbar.h"
#include "markdown/browser/MarkdownSearchResults.h"
#include "scripting/interpreter/wrappers/ProcessLauncher.h"

namespace mivo
{
std::function<bool(const juce::File&)> MarkdownPreview::fileRevealer = [](const juce::File& f) {
    return ProcessLauncher::revealToUser(f);
};

MarkdownPreview::CustomViewport::CustomViewport(MarkdownPreview& owner) : preview(owner) {}

void MarkdownPreview::CustomViewport::visibleAreaChanged(const juce::Rectangle<int>& area)
{
    lastVisibleArea = area;

    // The viewport lives longer than the table, which is made after it and released before it, so
    // a scroll may find no table.
    if (preview.toc != nullptr)
        preview.toc->scrollToAnchor(preview.renderer.getAnchorAtY(area.getY()));

    ViewportWithScrollCallback::visibleAreaChanged(area);
}

MarkdownPreview::MarkdownPreview(MarkdownDatabaseHolder& h)
    : MarkdownContentProcessor(h), renderer({}, &layoutCache), viewport(*this)
{
    toc = std::make_unique<MarkdownDatabaseTreeview>(*this);
    viewport.fader.addScrollBar(viewport.getVerticalScrollBar());
    viewport.setScrollBarThickness(13);

    internalComponent = std::make_unique<InternalComponent>(*this);
    topbar = std::make_unique<Topbar>(*this);

    rootDirectory = holder.getDatabaseRootDirectory();
    renderer.setDatabaseHolder(&holder, rootDirectory);
    renderer.setCreateFooter(holder.getDatabase().createFooter);

    setLookAndFeel(&ownLookAndFeel);
    // With false the viewport does not own the content; internalComponent stays the owner.
    viewport.setViewedComponent(internalComponent.get(), false);
    viewport.addScrollListener(&renderer);
    addAndMakeVisible(viewport);
    addAndMakeVisible(*toc);
    addAndMakeVisible(*topbar);
    setWantsKeyboardFocus(true);

    // Only the address is kept, so the holder has to outlive this preview.
    topbar->database = &holder.getDatabase();

    holder.addContentProcessor(this);
    internalComponent->setNewText(" ", true);
}

MarkdownPreview::~MarkdownPreview()
{
    // The connections are undone while both ends still exist; only then are the parts released.
    viewport.removeScrollListener(&renderer);
    currentSearchResults = nullptr;
    renderer.removeListener(internalComponent.get());
    renderer.setHostComponent(nullptr);
    viewport.setViewedComponent(nullptr, false);

    topbar = nullptr;
    internalComponent = nullptr;
    // The table's destructor still asks this preview for its holder, so it is released here and
    // not left to member destruction.
    toc = nullptr;
    setLookAndFeel(nullptr);
}

void MarkdownPreview::setNewText(const juce::String& text, bool scrollToTop)
{
    internalComponent->setNewText(text, scrollToTop);
}

void MarkdownPreview::enableTextSelection(bool shouldSelect)
{
    // A drag can either scroll or select text, so both settings change together.
    viewport.setScrollOnDragMode(shouldSelect ? juce::Viewport::ScrollOnDragMode::never
                                              : juce::Viewport::ScrollOnDragMode::all);
    internalComponent->textSelectionEnabled = shouldSelect;
}

void MarkdownPreview::addMenuItems(juce::PopupMenu& menu)
{
    menu.addItem(copyLink, "Copy link");

    if (editingEnabled)
    {
        menu.addSectionHeader("Editing Tools");
        menu.addItem(editPage, "Edit this page in new editor tab");
        menu.addItem(copyMarkdownLink, "Create markdown formatted link");
        menu.addItem(showFile, "Show file");
        menu.addItem(debugContent, "Debug current content");
    }
}

bool MarkdownPreview::performMenuAction(int result, const MarkdownLinkRecord& link)
{
    switch (result)
    {
        case editPage:
            editCurrentPage(link, false);
            return true;
        case copyMarkdownLink:
            juce::SystemClipboard::copyTextToClipboard(link.toString(MarkdownLinkRecord::MarkdownLinkText));
            return true;
        case copyLink:
            juce::SystemClipboard::copyTextToClipboard(link.toString(MarkdownLinkRecord::FullUrl));
            return true;
        case showFile:
        {
            const auto folder = link.toFile(MarkdownLinkRecord::RawPath);

            // Web links and empty links name nothing on disk.
            if (link.getType() == MarkdownLinkRecord::WebLink || link.getType() == MarkdownLinkRecord::Invalid)
                return false;

            // The raw path is tried as a folder first; a page link falls through to its content
            // file. An empty fileRevealer gives false.
            if (folder.isDirectory())
                return fileRevealer && fileRevealer(folder);

            const auto file = link.toFile(MarkdownLinkRecord::PageContent);

            if (file.existsAsFile())
                return fileRevealer && fileRevealer(file);

            return false;
        }
        case debugContent:
            editCurrentPage({}, true);
            return true;
        default:
            return false;
    }
}

void MarkdownPreview::setViewOptions(juce::uint32 newOptions)
{
    viewOptions = newOptions;
    resized();
}

void MarkdownPreview::setStyleData(const MarkdownStyleData& newStyle)
{
    // getStyleData returns this copy, and the table's nodes take their font from it. The renderer
    // is given the style separately.
    internalComponent->styleData = newStyle;
    renderer.setStyleData(newStyle);
    topbar->searchBar.setFont(newStyle.font.withHeight(newStyle.fontSize));
    repaint();
}

const MarkdownStyleData& MarkdownPreview::getStyleData() const
{
    return internalComponent->styleData;
}

bool MarkdownPreview::gotoLink(const juce::String& url)
{
    return renderer.gotoLink(MarkdownLinkRecord(rootDirectory, url));
}

void MarkdownPreview::closeSearchResults()
{
    currentSearchResults = nullptr;
}

void MarkdownPreview::showContextMenu(juce::PopupMenu menu, juce::Component* target, const MarkdownLinkRecord& link,
                                      std::function<void(int)> onResult)
{
    addMenuItems(menu);
    menu.setLookAndFeel(&menuLookAndFeel.get());

    juce::Component::SafePointer<MarkdownPreview> safeThis(this);
    // The menu holds a bare pointer to its look and feel. This reference, captured by the
    // callback, keeps the object alive if the preview goes while the menu is open.
    juce::SharedResourcePointer<PopupLookAndFeel> keepLookAndFeel;

    PopupLookAndFeel::showAtComponent(menu, target, false, [safeThis, link, onResult, keepLookAndFeel](int result) {
        // Runs even when the preview is gone, so it must guard what it captured. The same result
        // then goes to performMenuAction, so a caller's own items need ids that differ from the
        // built-in ones.
        if (onResult)
            onResult(result);

        if (auto* p = safeThis.getComponent())
            p->performMenuAction(result, link);
    });
}

void MarkdownPreview::mouseDown(const juce::MouseEvent& e)
{
    closeSearchResults();

    if (renderer.navigateWithMouseButtons(e))
        return;

    if (e.mods.isRightButtonDown())
        showContextMenu({}, this, renderer.getLastLink());
}

void MarkdownPreview::paint(juce::Graphics& g)
{
    g.fillAll(internalComponent->styleData.bgColour);
}

bool MarkdownPreview::keyPressed(const juce::KeyPress& key)
{
    if (! key.getModifiers().isCommandDown())
        return false;

    // Upper case, so the test does not depend on the case of the key code.
    const auto code = juce::CharacterFunctions::toUpperCase((juce::juce_wchar) key.getKeyCode());

    if (code == 'C')
    {
        const auto text = renderer.getSelectedText();

        // Without a selection the clipboard keeps its content, but the key still counts as used.
        if (text.isNotEmpty())
            juce::SystemClipboard::copyTextToClipboard(text);

        return true;
    }

    if (code == 'F')
    {
        topbar->searchBar.showEditor();
        return true;
    }

    return false;
}

void MarkdownPreview::resized()
{
    auto area = getLocalBounds();

    // Each part cuts its share from what is left, so the order sets the layout: the bar gets the
    // full width, the table only the height below it.
    if (isShown(ViewOptions::topbar))
    {
        topbar->setBounds(area.removeFromTop(juce::jmin(46, area.getHeight())));
        // setBounds calls resized only when the size changes; this lays the bar out in every case.
        topbar->resized();
    }

    if (isShown(ViewOptions::tableOfContents) && toc->isVisible())
        toc->setBounds(area.removeFromLeft(juce::jmin(area.getWidth(), toc->getPreferredWidth())));

    renderer.placeElementComponents();

    // In a 1000 x 700 window with the bar and a 300 wide table, 700 x 654 is left here, and the
    // margins make the viewport 652 x 622.
    area.removeFromLeft(juce::jmin(32, area.getWidth()));
    area.removeFromTop(juce::jmin(16, area.getHeight()));
    area.removeFromRight(juce::jmin(16, area.getWidth()));
    area.removeFromBottom(juce::jmin(16, area.getHeight()));
    viewport.setBounds(area);

    // The 13 pixel scroll bar takes 652 down to 639; a viewport of 1052 would give 1039 and is
    // capped at 800.
    const auto width = juce::jmin(viewport.getWidth() - viewport.getScrollBarThickness(), 800);
    const auto height = (int) renderer.getHeightForWidth((float) internalComponent->getWidth());
    // The position is kept so that a resize does not lose the scroll offset. A very narrow window
    // would make the width negative, hence the lower limit of 0.
    internalComponent->setBounds(internalComponent->getX(), internalComponent->getY(), juce::jmax(0, width), juce::jmax(0, height));
}

void MarkdownPreview::databaseWasRebuilt()
{
    // Links made from now on use the new root. The table listens to the holder itself and needs no
    // call here.
    rootDirectory = holder.getDatabaseRootDirectory();
}

void MarkdownPreview::resolversUpdated()
{
    // Cleared first, or each update would add the resolvers once more.
    renderer.clearResolvers();
    addResolversTo(renderer);
}
} // namespace mivo
