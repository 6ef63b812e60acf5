/*
 * Builds the popup that searches for a node and inserts it into a container at a fixed index.
 * Entries come from the clipboard, the network's unused nodes and its factory paths; typed text or
 * a factory tag filters them into rows. A change of selection queues an asynchronous update, which
 * builds a preview component, and a timer later turns that into an image for the right half. The
 * keyboard, a double click and Escape all end in addNodeAndClose(), which defers the insertion and
 * the closing to the message loop and therefore holds the viewport and the container through weak
 * pointers.
 */
#include "dsp_network/editor/graph/KeyboardPopup.h"

#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/network/NodeParameter.h"
#include "dsp_network/editor/graph/NodeClipboard.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "ui/widgets/ZoomableViewport.h"

namespace scriptnode
{
namespace
{
juce::Font monospace() { return juce::Font ("Consolas", 14.0f, juce::Font::plain); }

void closePopup (juce::Component::SafePointer<mivo::ZoomableViewport> vp)
{
    // The call arrives through the message loop, so the viewport may have been deleted in the
    // meantime; the SafePointer is null then.
    if (vp != nullptr)
        vp->showPopup (nullptr, {});
}

/** Puts the node into the container at the index through the undo manager and selects it alone. */
void insertNode (DspNetwork& network, NodeBase* container, NodeBase* n, int index)
{
    auto* c = dynamic_cast<NodeContainer*> (container);

    // A target that is no container, or a node that could not be created, leaves both the graph
    // and the selection as they were.
    if (c == nullptr || n == nullptr)
        return;

    // The index goes straight to the ValueTree, where a negative one, or one past the last child,
    // appends.
    c->getNodeTree().addChild (n->getValueTree(), index, network.getUndoManager());
    network.deselectAll();
    network.addToSelection (n, 0);
}

/** Opens a page with xdg-open as one argument, never through a shell. */
void openInBrowser (const juce::URL& url)
{
    juce::ChildProcess p;
    // Flag 0 means that no output of the child is captured. The local ChildProcess dies on return,
    // which does not end the process it started.
    p.start (juce::StringArray { "xdg-open", url.toString (true) }, 0);
}
} // namespace

//==============================================================================
KeyboardPopup::TagList::Tag::Tag (TagList& l, const juce::String& text, int index, int numTags)
    : list (l)
{
    // The component name holds the factory id: paint() draws it and toggleTag() compares against
    // it.
    setName (text);
    // Spreads the hues from 0.2 up to just below 0.8. With four tags they are 0.2, 0.35, 0.5 and
    // 0.65. The jmax keeps the divisor from being zero.
    colour = juce::Colour::fromHSV (0.2f + 0.6f * ((float) index / (float) juce::jmax (1, numTags)), 0.3f, 1.0f, 1.0f);
    setSize ((int) std::ceil (juce::Font (14.0f).getStringWidthFloat (text)) + 25, 28);
}

void KeyboardPopup::TagList::Tag::paint (juce::Graphics& g)
{
    auto r = getLocalBounds().toFloat().reduced (2.0f);
    const auto corner = r.getHeight() / 2.0f;

    if (active)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (r, corner);
        g.setColour (juce::Colours::black);
    }
    else
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xB2));
        g.drawRoundedRectangle (r, corner, 1.5f);
    }

    g.setFont (14.0f);
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, true);
}

KeyboardPopup::TagList::TagList (KeyboardPopup& p, DspNetwork& network) : popup (p)
{
    const auto ids = network.getFactoryIds();

    for (int i = 0; i < ids.size(); ++i)
    {
        auto* t = tags.add (new Tag (*this, ids[i], i, ids.size()));
        // The 3 pixels are the gap that resized() leaves after each tag, so both places must use
        // the same number. The popup also reads totalWidth to make itself wide enough for the
        // whole row.
        totalWidth += t->getWidth() + 3;
        addAndMakeVisible (t);
    }

    setSize (totalWidth, 32);
}

void KeyboardPopup::TagList::resized()
{
    int x = 0;

    for (auto* t : tags)
    {
        // A tag is 28 pixels high in a 32-pixel row, so an offset of 2 centres it.
        t->setTopLeftPosition (x, 2);
        x += t->getWidth() + 3;
    }
}

// Works as a radio button that can be switched off: the tag that is already current clears the
// filter. The tag's text becomes the search text, so it matches anywhere in an entry's name, not
// just in the factory part.
void KeyboardPopup::TagList::toggleTag (const juce::String& text)
{
    currentTag = currentTag == text ? juce::String() : text;
    popup.setSearchText (currentTag);

    for (auto* t : tags)
    {
        // Without a current tag all have emphasis 0.5, which is not above the threshold, so none
        // is drawn filled. With one, it gets 1.0 and is active while the others drop to 0.2.
        t->emphasis = currentTag.isEmpty() ? 0.5f : (t->getName() == currentTag ? 1.0f : 0.2f);
        t->active = t->emphasis > 0.5f;
        t->repaint();
    }
}

//==============================================================================
KeyboardPopup::PopupList::Item::Item (PopupList& l, const Entry& e, bool isSelected)
    : list (l), entry (e), selected (isSelected)
{
    setWantsKeyboardFocus (true);
    deleteButton.setName ("delete");
    deleteButton.addListener (this);
    addChildComponent (deleteButton);
    // Only a node that exists but is unused can be deleted from the list; clipboard and factory
    // rows keep the button hidden.
    deleteButton.setVisible (entry.type == Entry::UnusedNode);
}

void KeyboardPopup::PopupList::Item::resized()
{
    const int side = juce::jmin (getWidth(), getHeight());
    deleteButton.setBounds (getLocalBounds().removeFromRight (side).reduced (3));
}

void KeyboardPopup::PopupList::Item::buttonClicked (juce::Button*)
{
    if (list.network != nullptr)
        list.network->deleteIfUnused (entry.id);

    juce::WeakReference<PopupList> safe (&list);

    // Rebuilding the list deletes this row together with the button whose callback is running, so
    // it has to wait until the callback has returned. The weak reference covers a list that is
    // deleted before then.
    juce::MessageManager::callAsync ([safe]
                                     {
                                         if (auto* l = safe.get())
                                             l->rebuildEntries();
                                     });
}

void KeyboardPopup::PopupList::Item::paint (juce::Graphics& g)
{
    float a = 0.0f;

    // Passing true counts the children too, so the row stays highlighted while the mouse is over
    // its delete button.
    if (isMouseOverOrDragging (true))
        a += 0.02f;

    if (isMouseButtonDown())
        a += 0.05f;

    if (selected)
        a += 0.06f;

    if (a > 0.0f)
    {
        // The contributions add up: a selected row that is hovered and pressed has 0.02 + 0.05 +
        // 0.06 = 0.13, which gives an alpha of 33 out of 255.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (a * 255.0f)));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) (getHeight() / 2));
    }

    const int m = juce::jmin (getWidth(), getHeight());
    auto textArea = getLocalBounds().withTrimmedLeft (m);
    textArea = textArea.withTrimmedLeft (juce::jmin (textArea.getWidth(), 10)).reduced (3);

    // Clipboard, unused and new nodes get a different mark.
    const float alpha = selected ? 0.6f : 0.3f;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)));
    auto icon = juce::Rectangle<int> (6, 6, juce::jmax (0, m - 12), juce::jmax (0, getHeight() - 12)).toFloat();

    if (entry.type == Entry::Clipboard)
        g.fillRect (icon);
    else if (entry.type == Entry::UnusedNode)
        g.drawEllipse (icon, 1.5f);
    else
        g.fillEllipse (icon);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (selected ? 0xFF : 0xB2)));
    g.setFont (14.0f);
    g.drawText (entry.displayName, textArea, juce::Justification::centredLeft, true);
}

void KeyboardPopup::PopupList::Item::mouseDown (const juce::MouseEvent&)
{
    // Not forced, so a click on the row that is already selected does not build its preview again.
    list.setSelected (this, false);
}

void KeyboardPopup::PopupList::Item::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The viewport scrolls by dragging, so a double click that turned into a drag must not insert
    // anything.
    if (! e.mouseWasDraggedSinceMouseDown())
        list.popup.addNodeAndClose (entry.id);
}

KeyboardPopup::PopupList::PopupList (KeyboardPopup& p, DspNetwork& n) : popup (p), network (&n)
{
    rebuildEntries();
}

void KeyboardPopup::PopupList::rebuildEntries()
{
    entries.clear();

    if (network == nullptr)
        return;

    // Only the marker is looked for here; the snippet is decoded (with its limits) once, and
    // only when it is short enough to be read at all.
    const auto clip = juce::SystemClipboard::getTextFromClipboard();

    if (clip.startsWith (NodeClipboard::marker))
    {
        const auto tree = NodeClipboard::fromText (clip);
        // The id of this entry is the whole clipboard text. Its marker prefix is what later makes
        // addNodeAndClose() take the clipboard branch; the row shows just the ID of the decoded
        // tree.
        entries.add ({ Entry::Clipboard, clip, tree[GraphIds::ID].toString() });
    }

    for (const auto& id : network->getListOfUnusedNodeIds())
        entries.add ({ Entry::UnusedNode, id, id });

    for (const auto& path : network->listFactoryPaths())
        entries.add ({ Entry::FactoryNode, path, path });

    const auto font = monospace();

    for (auto& e : entries)
        e.width = (int) std::ceil (font.getStringWidthFloat (e.displayName)) + 20;

    // Forced because the entries have changed while the width has not.
    rebuildItems (listWidth, true);
}

// Creates the rows that pass the filter. The list gets at least the given width and grows to its
// widest visible entry. All Item pointers obtained earlier are invalid after a rebuild.
void KeyboardPopup::PopupList::rebuildItems (int width, bool force)
{
    if (width == listWidth && ! force)
        return;

    items.clear();
    listWidth = width;

    for (const auto& e : entries)
    {
        // Case-insensitive both ways: node ids may carry capitals.
        const auto name = e.displayName.toLowerCase();

        if (searchText.isNotEmpty() && ! name.contains (searchText))
            continue;

        // The number of rows so far is the index the next row will get, so an exact match selects
        // itself. A row built earlier may still carry the selected flag; the forced setSelected()
        // in setSearchText() clears it.
        if (name == searchText)
            selectedIndex = items.size();

        auto* item = items.add (new Item (*this, e, items.size() == selectedIndex));
        addAndMakeVisible (item);
        listWidth = juce::jmax (listWidth, e.width);
    }

    setSize (listWidth, rowHeight * items.size());
    // setSize() calls resized() only when the size changes. A rebuild with the same number of rows
    // keeps the size, yet its new items still need their bounds.
    resized();
}

// Makes the item the only selected row and requests its preview. A null item gives index -1, which
// drops the pending preview and the image. Force is needed when the index stays the same but the
// row behind it is a new one.
void KeyboardPopup::PopupList::setSelected (Item* item, bool force)
{
    const int index = items.indexOf (item);

    if (index == selectedIndex && ! force)
        return;

    selectedIndex = index;
    popup.repaint();

    if (item != nullptr)
    {
        popup.pendingPreview = item->entry.displayName;
        // Several changes before the message loop runs again collapse into one update, so holding
        // an arrow key builds a preview only for the latest name.
        popup.triggerAsyncUpdate();
    }
    else
    {
        popup.cancelPendingUpdate();
        popup.previewCreator.reset();
        popup.previewImage = {};
    }

    for (int i = 0; i < items.size(); ++i)
    {
        items[i]->selected = i == selectedIndex;
        items[i]->repaint();
    }
}

juce::String KeyboardPopup::PopupList::getSelectedId() const
{
    // OwnedArray returns null for an index out of range, so with no selection the id is empty and
    // Return merely closes the popup.
    if (auto* item = items[selectedIndex])
        return item->entry.id;

    return {};
}

void KeyboardPopup::PopupList::resized()
{
    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, rowHeight * i, listWidth, rowHeight);
}

//==============================================================================
KeyboardPopup::ImagePreviewCreator::ImagePreviewCreator (KeyboardPopup& p, const juce::String& n)
    : popup (p), network (p.network), name (n)
{
    if (network == nullptr || name.startsWith ("project"))
        return;

    // A name without a dot is taken as the id of a node in the network, which is shown as it is. A
    // name with a dot is a factory path, for which a temporary node is created.
    if (! name.contains ("."))
    {
        node = network->getNodeWithId (name);
    }
    else
    {
        // While this scope lives, the new node goes to the preview's own holder. For "core.gain"
        // the suggested id is "gain".
        DspNetwork::ScopedNodeHolder scope (network, &holder);
        node = network->create (name, name.fromFirstOccurrenceOf (".", false, false));

        if (auto* created = node.get())
        {
            network->getExceptionHandler().removeError (created, 23);

            for (int i = 0; i < created->getNumParameters(); ++i)
            {
                auto* param = created->getParameterFromIndex (i);
                const auto range = ParameterRange::fromValueTree (param->getTreeWithValue());
                // Draws a position from 0 up to 1 and maps it through the parameter's own range,
                // so the random value stays within what the parameter allows.
                param->setValueSync (range.convertFrom0to1 (juce::Random::getSystemRandom().nextDouble(), false));
            }
        }
    }

    if (auto* shown = node.get())
    {
        nodeBox.reset (shown->createComponent());

        if (nodeBox != nullptr)
        {
            nodeBox->setBounds (shown->getPositionInCanvas ({ 0, 0 }));
            // The snapshot is taken from the timer and not here, so moving on before the delay has
            // passed destroys this object without rendering an image.
            startTimer (delayMs);
        }
    }
}

KeyboardPopup::ImagePreviewCreator::~ImagePreviewCreator()
{
    stopTimer();
    // Runs before the members are destroyed, so the component goes ahead of the node it displays.
    nodeBox = nullptr;
}

void KeyboardPopup::ImagePreviewCreator::timerCallback()
{
    // Makes the timer fire once per preview.
    stopTimer();

    if (nodeBox == nullptr || nodeBox->getWidth() <= 0 || nodeBox->getHeight() <= 0)
        return;

    auto area = popup.getPreviewBounds();

    // Measures the area in the viewport's coordinates, so that the image gets the resolution at
    // which a scaled popup appears there.
    if (auto* vp = popup.findParentComponentOfClass<mivo::ZoomableViewport>())
        area = vp->getLocalArea (&popup, area);

    if (area.isEmpty())
        return;

    // The tighter side decides. A 300 x 150 box in a 150 x 150 area has the ratios 1 (height) and
    // 2 (width), so the scale is 0.5 and the image 150 x 75. The empty-area check above rules out
    // a division by zero.
    const float scale = 1.0f / juce::jmax ((float) nodeBox->getHeight() / (float) area.getHeight(), (float) nodeBox->getWidth() / (float) area.getWidth());
    popup.previewImage = nodeBox->createComponentSnapshot (nodeBox->getLocalBounds(), true, scale);
    popup.repaint();
    nodeBox = nullptr;
}

//==============================================================================
KeyboardPopup::KeyboardPopup (NodeBase* target, int index)
    : insertIndex (index),
      targetNode (target),
      network (target->getRootNetwork()),
      tagList (*this, *network),
      list (*this, *network)
{
    setName ("Create Node");
    addAndMakeVisible (helpButton);
    helpButton.addListener (this);
    addAndMakeVisible (tagList);
    addAndMakeVisible (searchField);
    searchField.setFont (monospace());
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
    searchField.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090FFB1));
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF90FFB1));
    searchField.addListener (this);
    searchField.addKeyListener (this);
    addAndMakeVisible (viewport);
    // The list is a member of the popup, so the viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarThickness (14);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    addChildComponent (oneLiner);
    oneLiner.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.7f));
    setSize (juce::jmax (tagList.totalWidth, 400), popupHeight);
    list.rebuildItems (getWidth() / 2 - 14, true);
    // Forced, because index 0 may already be the selected one and the first preview would then
    // never be requested.
    list.setSelected (list.getItem (0), true);
}

void KeyboardPopup::handleAsyncUpdate()
{
    // Destroys the old preview, with its timer and temporary node, before the next one is built.
    // The assignment alone would construct the new one first.
    previewCreator.reset();
    previewCreator = std::make_unique<ImagePreviewCreator> (*this, pendingPreview);
    auto* n = previewCreator->getNode();
    oneLiner.setText (n != nullptr ? n->getNodeDescription() : juce::String(), juce::dontSendNotification);
    // Shows or hides the description line, whose visibility depends on the text just set.
    resized();
}

KeyboardPopup::~KeyboardPopup()
{
    cancelPendingUpdate();
    previewCreator = nullptr;
    searchField.removeKeyListener (this);
}

std::function<void (const juce::URL&)>& KeyboardPopup::getBrowserHook()
{
    // One function shared by all popups. It is returned by reference so that a caller can replace
    // it; an empty function turns the help page off.
    static std::function<void (const juce::URL&)> hook = openInBrowser;
    return hook;
}

juce::URL KeyboardPopup::getHelpUrl (const juce::String& factoryPath)
{
    // Splits at the first dot: "core.gain" leads to the page "gain.html" in the folder "core".
    // Both parts are escaped on their own before they are joined.
    const auto factory = factoryPath.contains (".") ? factoryPath.upToFirstOccurrenceOf (".", false, false) : factoryPath;
    const auto nodeName = factoryPath.fromFirstOccurrenceOf (".", false, false);
    auto escape = [] (const juce::String& s) { return juce::URL::addEscapeChars (s, false); };

    return juce::URL (juce::String (documentationBaseUrl) + "/scriptnode/list/" + escape (factory) + "/" + escape (nodeName + ".html"));
}

void KeyboardPopup::textEditorTextChanged (juce::TextEditor&)
{
    setSearchText (searchField.getText());
}

void KeyboardPopup::setSearchText (const juce::String& text)
{
    // Sent without a notification, as textEditorTextChanged() would otherwise call this method
    // again.
    searchField.setText (text, juce::dontSendNotification);
    // One pass: an entry named exactly like the text takes the selection, else the first one.
    list.searchText = text.toLowerCase();
    list.selectedIndex = 0;
    list.rebuildItems (getWidth() / 2 - 14, true);
    list.setSelected (list.getItem (list.selectedIndex), true);
    resized();
}

// Moves by one row, whatever the size of delta. Down from the last row reaches an index without an
// item, which clears the selection and the field; the next press of Down starts at the first row
// again.
void KeyboardPopup::moveSelection (int delta)
{
    const int index = delta < 0 ? juce::jmax (0, list.selectedIndex - 1) : juce::jmin (list.getNumItems(), list.selectedIndex + 1);
    auto* item = list.getItem (index);
    list.setSelected (item, false);
    scrollToShow (index * rowHeight);
    // Changes just the visible text. The list's searchText keeps the typed filter, so the arrow
    // keys go on through the same rows.
    searchField.setText (item != nullptr ? item->entry.displayName : juce::String(), juce::dontSendNotification);
}

// Listens on the search field and sees keys before the editor does. Returning true keeps the
// arrows and Return from the editor; false passes on normal characters and any shortcut with
// Shift, Command or Alt.
bool KeyboardPopup::keyPressed (const juce::KeyPress& k, juce::Component*)
{
    const auto mods = k.getModifiers();

    if (mods.isShiftDown() || mods.isCommandDown() || mods.isAltDown())
        return false;

    const int code = k.getKeyCode();

    if (code == juce::KeyPress::F1Key)
    {
        buttonClicked (&helpButton);
        return true;
    }

    if (code == juce::KeyPress::escapeKey)
    {
        // An empty id inserts nothing and just closes the popup.
        addNodeAndClose ({});
        return false;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        moveSelection (code == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        addNodeAndClose (list.getSelectedId());
        return true;
    }

    return false;
}

void KeyboardPopup::buttonClicked (juce::Button*)
{
    // Only node types have a page; clipboard text and node ids never reach the browser.
    auto* item = list.getItem (list.selectedIndex);

    if (item == nullptr || item->entry.type != Entry::FactoryNode)
        return;

    if (auto& hook = getBrowserHook())
        hook (getHelpUrl (item->entry.displayName));
}

void KeyboardPopup::scrollToShow (int y)
{
    const auto visible = viewport.getViewArea();

    // Scrolls only as far as needed. With rows of 30 pixels and a view from 0 to 200, a row at 180
    // ends at 210, so the view moves to 10.
    if (y + rowHeight > visible.getBottom())
        viewport.setViewPosition (visible.getX(), y + rowHeight - visible.getHeight());
    else if (y < visible.getY())
        viewport.setViewPosition (visible.getX(), y);
}

void KeyboardPopup::addNodeAndClose (const juce::String& id)
{
    // Looked up now, while the popup is still inside the viewport; the lambdas must not touch any
    // member of the popup.
    juce::Component::SafePointer<mivo::ZoomableViewport> vp (findParentComponentOfClass<mivo::ZoomableViewport>());
    juce::WeakReference<NodeBase> target (targetNode);
    const int index = insertIndex;

    // The popup may be gone when this runs: only the viewport and the container are kept.
    if (id.startsWith (NodeClipboard::marker))
    {
        juce::MessageManager::callAsync ([vp, target, index]
                                         {
                                             if (auto* t = target.get())
                                             {
                                                 // The clipboard is read again at this point, so its
                                                 // current content is inserted and not the text
                                                 // stored in the entry.
                                                 auto tree = NodeClipboard::readClipboard();

                                                 if (tree.isValid())
                                                     NodeClipboard::insertTree (*t->getRootNetwork(), t, tree, index);
                                             }

                                             closePopup (vp);
                                         });
        return;
    }

    juce::MessageManager::callAsync ([vp, target, index, id]
                                     {
                                         if (auto* t = target.get(); t != nullptr && id.isNotEmpty())
                                         {
                                             auto* n = t->getRootNetwork();
                                             auto* existing = n->getNodeWithId (id);
                                             // An id that is already in the network belongs to an
                                             // unused node, which is put back; anything else is
                                             // treated as a factory path and created.
                                             auto* node = existing != nullptr ? existing : n->create (id, {});
                                             insertNode (*n, t, node, index);
                                         }

                                         closePopup (vp);
                                     });
}

juce::Rectangle<int> KeyboardPopup::getPreviewBounds() const
{
    const auto v = viewport.getBounds();
    const int h = juce::jmax (0, v.getHeight() - 20);
    // With a popup 400 wide and a viewport 200 x 300, this is x = 210, width 180 and height 300 -
    // 20 - 32 = 248. The 32 pixels leave room for the description line at the bottom.
    return { getWidth() / 2 + 10, v.getY() + 10, v.getWidth() - 20, h - juce::jmin (h, 32) };
}

juce::String KeyboardPopup::getPreviewText() const
{
    if (auto* item = list.getItem (list.selectedIndex))
        return item->entry.displayName;

    return "Nothing selected";
}

// Stacks the search row, a gap, the tags, another gap and the list. Each height is limited to what
// is left, so y never exceeds h and a small popup gets empty areas, not negative ones. At full
// height the tags start at 42 and the list at 84.
void KeyboardPopup::resized()
{
    const int w = getWidth(), h = getHeight();
    const int r = juce::jmin (h, 32);
    auto inner = juce::Rectangle<int> (3, 3, juce::jmax (0, w - 6), juce::jmax (0, r - 6));
    const int s = juce::jmin (w - 6, r - 6);
    auto helpArea = inner.removeFromRight (juce::jmax (0, s));
    helpButton.setBounds (helpArea.reduced (2));
    // Keeps the left end free for the circle drawn in paint(). At a width of 400 the search field
    // then starts at x = 37 and is 326 wide.
    inner.removeFromLeft (juce::jmin (r - 6, inner.getWidth()));
    searchField.setBounds (inner.getX() + 8, 3, juce::jmax (0, inner.getWidth() - 16), juce::jmax (0, r - 6));

    int y = r;
    const int g1 = juce::jmin (h - y, 10);
    y += g1;
    const int t = juce::jmin (h - y, 32);
    tagList.setBounds (0, y, w, t);
    y += t;
    // The 14 pixels match the scroll bar's thickness, so a list without wider entries fits beside
    // it.
    list.rebuildItems (w / 2 - 14, false);
    const int g2 = juce::jmin (h - y, 10);
    y += g2;
    viewport.setBounds (0, y, w / 2, h - y);

    const int q = juce::jmin (viewport.getHeight(), 32);
    oneLiner.setVisible (oneLiner.getText().isNotEmpty());
    oneLiner.setBounds (w / 2, h - q, w - w / 2, q);
}

void KeyboardPopup::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
    g.drawEllipse (juce::Rectangle<float> (6.0f, 6.0f, 20.0f, 20.0f).reduced (2.0f), 2.0f);

    const auto preview = getPreviewBounds();

    // The image replaces the placeholder completely; until one exists, the name of the selected
    // entry is drawn in its place.
    if (previewImage.isValid())
    {
        g.drawImageWithin (previewImage, preview.getX(), preview.getY(), preview.getWidth(), preview.getHeight(), juce::RectanglePlacement::centred);
        return;
    }

    g.setColour (juce::Colour (0x0D000000));
    g.fillRoundedRectangle (preview.reduced (3).toFloat(), 10.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
    g.setFont (14.0f);
    g.drawText (getPreviewText(), preview, juce::Justification::centred, true);
}
} // namespace scriptnode
