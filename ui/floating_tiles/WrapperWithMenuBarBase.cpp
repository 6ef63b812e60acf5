/*
 * Lays out a bar of owned components above a zoomable canvas and keeps a bookmark box in step with
 * a value tree. When the canvas reports new content, the bar is emptied, refilled by the subclass
 * and laid out again. A change in the tree rebuilds the list, while a choice in the box either
 * adds a bookmark or passes the stored fields to bookmarkUpdated(). actionButtons owns the box and
 * bookmarkBox merely points to it, so the two have to be cleared together.
 */
#include "ui/floating_tiles/WrapperWithMenuBarBase.h"

namespace mivo
{
WrapperWithMenuBarBase::WrapperWithMenuBarBase(juce::Component* contentToOwn) : canvas(contentToOwn)
{
    addAndMakeVisible(canvas);
    canvas.addZoomListener(this);

    // Calls a pure virtual method, so it must not run before the subclass is constructed. The box
    // pointer is reset before the rebuild because a tree change in there could reach
    // refreshBookmarkList() with a deleted box.
    canvas.contentFunction = [this](juce::Component*) {
        actionButtons.clear();
        bookmarkBox = nullptr;
        rebuildAfterContentChange();
        resized();
    };

    startTimer(100);
}

WrapperWithMenuBarBase::~WrapperWithMenuBarBase()
{
    stopTimer();
    bookmarkListener.setCallback({}, valuetree::AsyncMode::Synchronous, {});

    if (bookmarkBox != nullptr)
        bookmarkBox->setLookAndFeel(nullptr);

    actionButtons.clear();
    // The canvas is the first member declared and so the last destroyed; without this it could
    // call back when the bar is already gone.
    canvas.removeZoomListener(this);
    canvas.contentFunction = nullptr;
    postResizeFunction = nullptr;
}

void WrapperWithMenuBarBase::addToBar(juce::Component* item)
{
    // The order of calls is the order from left to right. The array deletes the item, so it must
    // come from new and have no other owner.
    actionButtons.add(item);
    addAndMakeVisible(item);
}

void WrapperWithMenuBarBase::addSpacer()
{
    auto* s = new Spacer();
    s->setSize(10, barHeight);
    addToBar(s);
}

void WrapperWithMenuBarBase::addBookmarkComboBox()
{
    auto* box = new juce::ComboBox();
    box->setLookAndFeel(&lookAndFeel);
    GlobalMivoLookAndFeel::setDefaultColours(*box);
    box->addListener(this);
    bookmarkBox = box;

    // Synchronous, because comboBoxChanged() selects the new bookmark by index as soon as
    // addBookmark() returns, and the list must contain it by then.
    bookmarkListener.setCallback(getBookmarkValueTree(), valuetree::AsyncMode::Synchronous,
                                 [this](juce::ValueTree, bool) { refreshBookmarkList(); });
    refreshBookmarkList();

    box->setSize(100, barHeight);
    addToBar(box);
}

void WrapperWithMenuBarBase::refreshBookmarkList()
{
    if (bookmarkBox == nullptr)
        return;

    const int selected = bookmarkBox->getSelectedId();
    bookmarkBox->clear(juce::dontSendNotification);

    // Ids start at 1 since a ComboBox uses 0 for no selection. Two bookmarks get 1 and 2, and the
    // entry for adding gets 3.
    int id = 1;

    for (const auto& child : getBookmarkValueTree())
        bookmarkBox->addItem(child.getProperty("ID").toString(), id++);

    bookmarkBox->addItem("Add new bookmark", id);
    bookmarkBox->setSelectedId(selected, juce::dontSendNotification);
}

void WrapperWithMenuBarBase::comboBoxChanged(juce::ComboBox* box)
{
    if (box != bookmarkBox || box == nullptr)
        return;

    // The entry for adding is the last one. With two bookmarks it has index 2; after a successful
    // add that index belongs to the new bookmark.
    if (box->getSelectedItemIndex() == box->getNumItems() - 1)
    {
        const int index = addBookmark();

        if (index != -1)
            box->setSelectedItemIndex(index, juce::dontSendNotification);
        else
            box->setSelectedId(0, juce::dontSendNotification);

        return;
    }

    const auto tree = getBookmarkValueTree();
    const auto bookmark = tree.getChildWithProperty("ID", box->getText());

    if (bookmark.isValid())
    {
        const auto value = bookmark.getProperty("Value").toString();
        juce::StringArray entries;

        // "a;b" gives two entries; an empty value gives an empty list, which is still passed on.
        if (value.isNotEmpty())
            entries = juce::StringArray::fromTokens(value, ";", "");

        bookmarkUpdated(entries);
    }
}

void WrapperWithMenuBarBase::resized()
{
    const int w = getWidth(), h = getHeight();
    int x = 0;

    // In a width of 100, three items 40 wide land at 0, 43 and 86; the last step is cut to 14, so
    // later ones sit at 100.
    for (auto* item : actionButtons)
    {
        item->setTopLeftPosition(x, 0);
        // Past the right edge the items pile up there rather than move back.
        x += juce::jmin(item->getWidth() + 3, juce::jmax(0, w - x));
    }

    const int bar = juce::jmin(h, barHeight);
    canvas.setBounds(0, bar, w, h - bar);

    if (postResizeFunction)
        postResizeFunction(canvas.getContentComponent());
}

void WrapperWithMenuBarBase::paint(juce::Graphics& g)
{
    const auto bar = juce::Rectangle<int>(0, 0, getWidth(), juce::jmin(getHeight(), barHeight));

    g.setColour(juce::Colour(0xff333333));
    g.fillRect(bar);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x06ffffff), 0.0f, 0.0f, juce::Colour(0x10000000), 0.0f,
                                           (float) bar.getHeight(), false));
    g.fillRect(bar);
    g.setColour(juce::Colour(0x10ffffff));
    g.fillRect(bar.getX(), bar.getY(), bar.getWidth(), 1);
    g.setColour(juce::Colour(0x58000000));
    g.fillRect(bar.getX(), bar.getBottom() - 1, bar.getWidth(), 1);
}

void WrapperWithMenuBarBase::timerCallback()
{
    for (auto* item : actionButtons)
    {
        if (! isValid())
            return;

        // Spacers and the combo box fail the cast and are skipped.
        if (auto* b = dynamic_cast<ButtonWithStateFunction*>(item); b != nullptr && b->hasChanged())
            item->repaint();
    }
}
} // namespace mivo
