/*
 * Searches both the page shown and the documentation database, and lists the database hits as
 * clickable rows. A new search string only restarts a timer; when it fires, timerCallback collects
 * the matches in the page, rebuilds the rows and fits the popup's height to them. The two results
 * are used separately: the buttons step through the page matches, which the page outlines, while
 * selectNextItem and gotoSelection work on the rows. Opening a row closes the popup later, since
 * the row is part of it.
 */
#include "markdown/browser/MarkdownSearchResults.h"

#include "markdown/browser/MarkdownPreviewContent.h"

#include <algorithm>

namespace mivo
{
namespace
{
// Used both to measure the title and to draw it; the two have to agree or the title would not fit
// its box.
constexpr float rowFontHeight = 14.0f;
constexpr int rowGap = 2;
} // namespace

MarkdownPreview::Topbar::SearchResults::ItemComponent::ItemComponent(const MarkdownDataBase::Item& i)
    : renderer(i.description, nullptr), item(i)
{
    // Parsed at once, because the row is measured before it is first painted.
    renderer.parse();
}

// Measures the title box and the description beside it. A title 80.4 wide gets 81 + 20 = 101
// pixels, which in a row of 400 leaves 289 for the text; paint uses the same 289, starting at x
// 106. A height other than 0 is kept, so it holds for the width of the first call, and another
// width needs a new row.
int MarkdownPreview::Topbar::SearchResults::ItemComponent::getHeightForWidth(int width)
{
    const juce::Font f(rowFontHeight);
    const auto titleWidth = (int) std::ceil(f.getStringWidthFloat(item.keywords[0])) + 20;
    titleArea = { 0, 0, titleWidth, 0 };

    if (cachedHeight == 0)
        cachedHeight = (int) renderer.getHeightForWidth((float) juce::jmax(0, width - 10 - titleWidth));

    titleArea.setHeight(cachedHeight);
    return cachedHeight;
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::paint(juce::Graphics& g)
{
    // A pressed row is the strongest, then a hovered one; selectNextItem sets hover as well, so
    // the keyboard selection looks the same.
    g.fillAll(juce::Colour(0xff808080).withAlpha(down ? 0.6f : (hover ? 0.3f : 0.1f)));

    g.setColour(item.colour);
    g.fillRect(0, 0, 3, getHeight());

    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x1a));
    g.fillRect(titleArea);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(rowFontHeight));
    g.drawText(item.keywords[0], titleArea, juce::Justification::centred, true);

    const auto tw = titleArea.getWidth();
    renderer.draw(g, { (float) (tw + 5), 0.0f, (float) juce::jmax(0, getWidth() - tw - 10), (float) juce::jmax(0, getHeight() - 10) });
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseEnter(const juce::MouseEvent&)
{
    hover = true;
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    repaint();
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseExit(const juce::MouseEvent&)
{
    hover = false;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint();
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseDown(const juce::MouseEvent& e)
{
    down = true;
    repaint();

    if (e.mods.isRightButtonDown())
        if (auto* p = findParentComponentOfClass<MarkdownPreview>())
            p->showContextMenu({}, this, item.link);
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseUp(const juce::MouseEvent& e)
{
    down = false;
    repaint();

    // A right click only opens the menu.
    if (! e.mouseWasDraggedSinceMouseDown() && ! e.mods.isRightButtonDown())
        gotoLink();
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::gotoLink()
{
    // A row that is not inside a preview has nowhere to go and does nothing.
    auto* p = findParentComponentOfClass<MarkdownPreview>();

    if (p == nullptr)
        return;

    // The link is set to the preview's root directory before it is opened.
    p->renderer.gotoLink(item.link.withRoot(p->rootDirectory, true));

    // The row belongs to the popup: it is closed once this call has returned.
    juce::Component::SafePointer<MarkdownPreview> safePreview(p);

    juce::MessageManager::callAsync([safePreview] {
        if (auto* preview = safePreview.getComponent())
        {
            preview->closeSearchResults();
            preview->topbar->searchBar.setText({}, juce::dontSendNotification);
        }
    });
}

//==============================================================================
MarkdownPreview::Topbar::SearchResults::SearchResults(Topbar& t)
    : shadow(juce::DropShadow(juce::Colours::black.withAlpha(0.5f), 10, {})),
      nextButton("Forward", this, factory),
      prevButton("Back", this, factory),
      topbar(t)
{
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
    // The content is a member and not owned by the viewport, hence false.
    viewport.setViewedComponent(&content, false);
    shadow.setOwner(this);

    // Keys belong to the search field and the preview, never to the popup's own parts.
    for (juce::Component* c : { (juce::Component*) &nextButton, (juce::Component*) &prevButton, (juce::Component*) &viewport })
        c->setWantsKeyboardFocus(false);

    textSearchLabel.setEditable(false);
    textSearchLabel.setColour(juce::Label::backgroundColourId, juce::Colours::red.withSaturation(0.3f));
    const auto& style = topbar.preview.getStyleData();
    textSearchLabel.setFont(style.font.withHeight(style.fontSize));

    addAndMakeVisible(nextButton);
    addAndMakeVisible(prevButton);
    addAndMakeVisible(textSearchLabel);
    addAndMakeVisible(viewport);
}

MarkdownPreview::Topbar::SearchResults::~SearchResults()
{
    // The viewport lets go of the content first. The list of row pointers is emptied before the
    // rows themselves, so that it does not point to deleted ones.
    viewport.setViewedComponent(nullptr, false);
    itemComponents.clear();
    exactMatches.clear();
}

void MarkdownPreview::Topbar::SearchResults::setSearchString(const juce::String& text)
{
    searchString = text;
    // Each call starts the delay again, so a quick run of keystrokes leads to one search after the
    // last of them.
    startTimer(searchDelayMilliseconds);
    currentItemIndex = 0;
}

void MarkdownPreview::Topbar::SearchResults::timerCallback()
{
    auto& renderer = topbar.preview.renderer;
    juce::Array<juce::Rectangle<float>> matches;
    // Match boxes are relative to their element, so y adds up the page above them. If the first
    // element has margin 10 and height 50 and the second has margin 20, boxes of the second move
    // down by 10 + 50 + 20 = 80.
    float y = 0.0f;

    for (int i = 0; i < renderer.getNumElements(); ++i)
    {
        auto* e = renderer.getElement(i);
        e->searchInContent(searchString);
        y += (float) e->getTopMargin();

        for (const auto& r : e->searchResults)
            matches.add(r.translated(0.0f, y));

        y += e->lastHeight;
    }

    textSearchMatches = matches;
    refreshTextResultLabel();
    topbar.preview.repaint();

    // Comes before the height is worked out, because it sets the height of the content.
    rebuildItems();

    auto h = juce::jmin(maxListHeight, content.getHeight());

    if (! textSearchMatches.isEmpty())
        h += counterHeight;

    setSize(getWidth(), h);
    // setSize calls resized only when the size changes, but the counter row may have to appear or
    // go at the same size.
    resized();
    // Makes the timer fire once for each search string.
    stopTimer();
}

// Fills the list from the database: no rows for an empty text, the one entry with that link for a
// text starting with "/", otherwise the matching entries in order of weight. Without a database
// the rows stay as they are.
void MarkdownPreview::Topbar::SearchResults::rebuildItems()
{
    if (topbar.database == nullptr)
        return;

    // The selection and the pointer list go first, since both refer to rows that the last step
    // deletes.
    auto clearRows = [this] {
        currentSelection = nullptr;
        itemComponents.clear();
        exactMatches.clear();
    };

    if (searchString.isEmpty())
    {
        clearRows();
        content.setSize(viewport.getMaximumVisibleWidth(), 20);
        return;
    }

    const auto& list = topbar.database->getFlatList();

    if (searchString.startsWith("/"))
    {
        clearRows();
        const MarkdownLinkRecord link(topbar.preview.rootDirectory, searchString);

        for (const auto& item : list)
        {
            if (item.link == link)
            {
                exactMatches.add(new ItemComponent(item));
                break;
            }
        }
    }
    else
    {
        // Sorted as pointers: the flat list keeps its depth-first order, and no item is copied
        // that gets no row.
        std::vector<const MarkdownDataBase::Item*> sorted;
        sorted.reserve(list.size());

        for (const auto& item : list)
            sorted.push_back(&item);

        // Heaviest first; a stable sort leaves entries of equal weight in the order of the flat
        // list.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
            return a->getWeight() > b->getWeight();
        });

        clearRows();

        for (const auto* item : sorted)
        {
            // Tested before each addition, so a long list is cut after its maxRows heaviest
            // matches and the rest is not searched.
            if (exactMatches.size() == maxRows)
                break;

            if (item->matchesSearch(searchString))
                exactMatches.add(new ItemComponent(*item));
        }
    }

    for (auto* row : exactMatches)
    {
        content.addAndMakeVisible(row);
        itemComponents.addIfNotAlreadyThere(row);
    }

    const auto w = viewport.getMaximumVisibleWidth();
    int y = 0;

    for (auto* row : itemComponents)
    {
        // Measured before it is placed, as the height depends on the width. Rows of 30, 0 and 20
        // land at 0, 32 and 32: an empty row adds no gap.
        const auto h = row->getHeightForWidth(w);
        row->setBounds(0, y, w, h);

        if (h > 0)
            y += h + rowGap;
    }

    // The last gap is taken off again, so those rows give 52; with no rows the result would be -2
    // and is held at 0.
    content.setSize(w, juce::jmax(0, y - rowGap));
}

void MarkdownPreview::Topbar::SearchResults::refreshTextResultLabel()
{
    if (textSearchMatches.isEmpty())
        textSearchLabel.setText("No matches", juce::dontSendNotification);
    else
        textSearchLabel.setText("Search in current page:" + juce::String(currentPageMatchIndex + 1) + "/"
                                    + juce::String(textSearchMatches.size()),
                                juce::dontSendNotification);
}

void MarkdownPreview::Topbar::SearchResults::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto hasMatches = ! textSearchMatches.isEmpty();

    nextButton.setVisible(hasMatches);
    prevButton.setVisible(hasMatches);
    textSearchLabel.setVisible(hasMatches);

    if (! hasMatches)
    {
        viewport.setBounds(getLocalBounds());
        return;
    }

    // The counter row takes the top, with the next button at the right edge and the previous one
    // beside it. The limits keep sizes from going negative: a popup narrower than counterHeight
    // gives all its width to the next button and none to the other or the label.
    const auto rowHeight = juce::jmin(h, counterHeight);
    const auto c1 = juce::jmin(w, counterHeight);
    const auto c2 = juce::jmin(w - c1, counterHeight);
    const auto x1 = w - c1;
    const auto x2 = x1 - c2;

    nextButton.setBounds(x1 + 6, 6, juce::jmax(0, c1 - 12), juce::jmax(0, rowHeight - 12));
    prevButton.setBounds(x2 + 6, 6, juce::jmax(0, c2 - 12), juce::jmax(0, rowHeight - 12));
    textSearchLabel.setBounds(0, 0, w - c1 - c2, rowHeight);
    viewport.setBounds(0, rowHeight, w, h - rowHeight);
}

void MarkdownPreview::Topbar::SearchResults::buttonClicked(juce::Button* b)
{
    const auto n = textSearchMatches.size();

    if (b == &nextButton)
    {
        ++currentPageMatchIndex;

        // Stepping wraps at both ends: with three matches, next goes from index 2 to 0 and
        // previous from 0 to 2.
        if (currentPageMatchIndex >= n)
            currentPageMatchIndex = 0;
    }
    else if (b == &prevButton)
    {
        --currentPageMatchIndex;

        if (currentPageMatchIndex < 0)
            currentPageMatchIndex = n - 1;
    }
    else
    {
        return;
    }

    // Shrinks the popup to its counter row, so that the list no longer covers the page; the next
    // search gives it its full height again.
    setSize(getWidth(), counterHeight);

    // Without matches the index is 0 or -1, and the empty rectangle makes the page draw no
    // outline.
    const auto area = juce::isPositiveAndBelow(currentPageMatchIndex, n) ? textSearchMatches[currentPageMatchIndex]
                                                                        : juce::Rectangle<float>();
    topbar.preview.internalComponent->highlightSearchResult(area);
    refreshTextResultLabel();
}

void MarkdownPreview::Topbar::SearchResults::selectNextItem(bool down)
{
    const auto n = itemComponents.size();

    // With nothing selected, either direction starts at the first row. This also holds after a
    // rebuild, which drops the selection. After that the index wraps: of three rows, down from 2
    // gives 0 and up from 0 gives 2.
    if (currentSelection.getComponent() == nullptr)
        currentItemIndex = 0;
    else if (down)
        currentItemIndex = currentItemIndex + 1 >= n ? 0 : currentItemIndex + 1;
    else
        currentItemIndex = currentItemIndex - 1 < 0 ? n - 1 : currentItemIndex - 1;

    currentSelection = itemComponents[currentItemIndex];

    auto* row = currentSelection.getComponent();

    // There is no row when the list is empty.
    if (row == nullptr)
        return;

    for (auto* r : itemComponents)
    {
        r->hover = r == row;
        r->repaint();
    }

    const auto visible = viewport.getViewArea();

    // A row below the view is brought to its lower edge: one at y 300 with height 40 in a view 200
    // high scrolls to 340 - 200 = 140. A row above the view is brought to the upper edge.
    if (! visible.contains(row->getPosition()))
    {
        if (row->getY() > visible.getY())
            viewport.setViewPosition(0, row->getBottom() - visible.getHeight());
        else
            viewport.setViewPosition(0, row->getY());
    }
}

void MarkdownPreview::Topbar::SearchResults::gotoSelection()
{
    // Return does nothing until the arrow keys have selected a row.
    if (auto* row = currentSelection.getComponent())
        row->gotoLink();
}

void MarkdownPreview::Topbar::SearchResults::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff333333));
    g.fillAll(juce::Colours::black.withAlpha((juce::uint8) 0x1a));
}
} // namespace mivo
