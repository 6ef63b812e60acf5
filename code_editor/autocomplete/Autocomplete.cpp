/*
 * Shows the completions that match the typed text, tracks the selected one and reports the choice
 * through closeFunction. setInput() rebuilds the rows from the token collection, so row pointers
 * don't outlive it. Selection, wheel and scroll bar then move displayedRange, the window of
 * visible rows from which resized() places them. Keys and clicks that end the list go through
 * close(), which hands text and argument ranges to the owner and deletes nothing itself.
 */
#include "code_editor/autocomplete/Autocomplete.h"

#include "code_editor/editor/TextEditor.h"
#include "code_editor/gutter_search/HighlightComponent.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mcl
{
namespace
{
constexpr int maxShownRows = 7;
}

bool Autocomplete::Item::isSelected() const
{
    auto* list = findParentComponentOfClass<Autocomplete>();
    return list != nullptr && list->getItem(list->getSelectedIndex()) == this;
}

// Splits the token around the first case-insensitive hit of the input. For "getValue" and "val", i
// and n are both 3, giving dim "get", bold "Val" and dim "ue". An empty input leaves the bold part
// empty, and a token without the input is dim throughout.
juce::AttributedString Autocomplete::Item::createDisplayText() const
{
    const auto t = token->tokenContent;
    const int i = input.isEmpty() ? 0 : t.toLowerCase().indexOf(input.toLowerCase());
    const int n = input.length();
    const auto font = mivo::PlatformFonts::getCodeFont(16.0f * scale);
    const auto dim = juce::Colours::white.withAlpha((juce::uint8) 0xb2);
    juce::AttributedString s;
    if (i < 0)
        s.append(t, font, dim);
    else
    {
        if (i > 0)
            s.append(t.substring(0, i), font, dim);
        s.append(t.substring(i, i + n), font.boldened(), juce::Colours::white);
        s.append(t.substring(i + n), font, dim);
    }
    s.setJustification(juce::Justification::centredLeft);
    s.setWordWrap(juce::AttributedString::none);
    return s;
}

void Autocomplete::Item::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colour(0xff373737));
    auto c = juce::Colour(isMouseOver(true) ? 0xff4c4c4c : 0xff444444);
    if (isMouseButtonDown())
        c = c.brighter(0.1f);
    // Leaves 3 pixels at the left for the token's colour stripe and 1 at the bottom as a divider;
    // jmin() keeps the sizes from going negative in a tiny row.
    const juce::Rectangle<int> area(juce::jmin(3, w), 0, w - juce::jmin(3, w), h - juce::jmin(1, h));
    g.setColour(c);
    g.fillRect(area);
    if (isSelected())
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff666666), 0.0f, 0.0f, juce::Colour(0xff555555), 0.0f, (float) h, false));
        g.fillRect(area);
    }
    g.setColour(token->colour);
    g.fillRect(0, 0, juce::jmin(3, w), h - juce::jmin(1, h));
    createDisplayText().draw(g, juce::Rectangle<float>(5.0f, 0.1f * (float) h, (float) w - 10.0f, 0.8f * (float) h));
}

void Autocomplete::Item::mouseUp(const juce::MouseEvent&)
{
    repaint();
    // The close is requested as asynchronous, because this row belongs to the list being closed
    // and its handler is still running.
    if (auto* list = findParentComponentOfClass<Autocomplete>())
        list->close(true, token->getCodeToInsert(input), token->getSelectionRange(input));
}

Autocomplete::Autocomplete(TokenCollection& c, const juce::String& in, const juce::String& previousToken, int lineNumber, float scaleFactor)
    : collection(c), scale(scaleFactor)
{
    addAndMakeVisible(scrollbar);
    setInput(in, previousToken, lineNumber);
    scrollbar.addListener(this);
}

Autocomplete::Autocomplete(TokenCollection& c, const juce::String& in, const juce::String& previousToken, int lineNumber, TextEditor* owner)
    : collection(c), editor(owner)
{
    if (owner != nullptr)
    {
        const auto& t = owner->getTransform();
        // Averages the transform's two diagonal entries, so a zoom of 1.5 gives 1.5. Scale and
        // prefix rule must be set before setInput(), which builds the rows from both.
        scale = (std::abs(t.mat00) + std::abs(t.mat11)) * 0.5f;
        prefixPreviousToken = owner->prefixPreviousToken;
        // The callbacks hold the editor weakly: after its deletion closing does nothing and
        // gotoNextParameter returns false.
        juce::WeakReference<TextEditor> safe(owner);
        closeFunction = [safe](bool async, const juce::String& text, juce::Array<juce::Range<int>> ranges) {
            if (auto* e = safe.get())
                e->closeAutocomplete(async, text, ranges);
        };
        gotoNextParameter = [safe] { return safe != nullptr && safe->gotoNextParameter(); };
    }
    addAndMakeVisible(scrollbar);
    setInput(in, previousToken, lineNumber);
    scrollbar.addListener(this);
}

Autocomplete::~Autocomplete()
{
    editor = nullptr;
    // The popup's destructor unregisters from this list, so it goes while the list is still
    // intact.
    helpPopup = nullptr;
    scrollbar.removeListener(this);
    items.clear();
}

void Autocomplete::setInput(const juce::String& newInput, const juce::String& previousToken, int lineNumber)
{
    // With the prefix rule, "Synth." and "add" become "Synth.add" for highlighting and insertion,
    // while sorting and matching below still get newInput alone.
    input = prefixPreviousToken ? previousToken + newInput : newInput;
    const auto* selected = items[selectedIndex];
    // Kept as text because items.clear() deletes the selected row. Without a new row of this
    // content, the first one is selected.
    const auto remembered = selected != nullptr ? selected->token->getCodeToInsert(input) : juce::String();
    items.clear();
    selectedIndex = 0;
    collection.sortForInput(newInput);
    for (auto* t : collection.getTokens())
    {
        if (!t->matches(newInput, previousToken, lineNumber))
            continue;
        if (remembered.isNotEmpty() && t->tokenContent == remembered)
            selectedIndex = items.size();
        auto* item = items.add(new Item(t, input));
        item->scale = scale;
        addAndMakeVisible(item);
    }
    const int count = items.size();
    // The window starts at the selected row and clampRange() pulls it back: with 10 matches and
    // row 6 selected, 6..13 becomes 3..10.
    displayedRange = count > maxShownRows ? juce::Range<int>(selectedIndex, selectedIndex + maxShownRows) : juce::Range<int>(0, count);
    clampRange();
    scrollbar.setRangeLimits(0.0, (double) count, juce::dontSendNotification);
    scrollbar.setCurrentRange(displayedRange.getStart(), displayedRange.getLength(), juce::dontSendNotification);
    selectionChanged();
    const int height = getNumDisplayedRows() * getRowHeight();
    if (count == 0 || isSingleMatch())
    {
        cancel();
        return;
    }
    int width = 0;
    const auto font = mivo::PlatformFonts::getCodeFont(16.0f * scale);
    // Measures all matches, not just the shown ones, so the width stays put while scrolling. The
    // 20 covers the text's 5 pixel insets on both sides and the 10 pixel scroll bar.
    for (auto* item : items)
        width = juce::jmax(width, (int) std::ceil(font.getStringWidthFloat(item->token->tokenContent)) + 20);
    setBounds(getX(), getY(), width, height);
    // Needed even after setBounds(), which skips resized() when the size is unchanged and would
    // leave the new rows without bounds.
    resized();
    repaint();
}

// Moves the window without changing its length, which setInput() keeps within the row count. Over
// 12 rows, 9..16 becomes 5..12 and -2..5 becomes 0..7.
void Autocomplete::clampRange()
{
    const int count = items.size();
    if (displayedRange.getEnd() > count)
        displayedRange = displayedRange.movedToEndAt(count);
    if (displayedRange.getStart() < 0)
        displayedRange = displayedRange.movedToStartAt(0);
}

void Autocomplete::selectNextItem(bool down, int delta)
{
    selectedIndex = down ? juce::jmin(items.size() - 1, selectedIndex + delta) : juce::jmax(0, selectedIndex - delta);
    selectionChanged();
}

void Autocomplete::selectionChanged()
{
    if (displayedRange.isEmpty())
    {
        helpPopup = nullptr;
        return;
    }
    // Scrolls just far enough to show the selection: with 0..7 visible, selecting row 7 gives
    // 1..8.
    if (selectedIndex < displayedRange.getStart())
        displayedRange = displayedRange.movedToStartAt(selectedIndex);
    else if (selectedIndex >= displayedRange.getEnd())
        displayedRange = displayedRange.movedToEndAt(selectedIndex + 1);
    clampRange();
    scrollbar.setCurrentRange(displayedRange.getStart(), displayedRange.getLength(), juce::sendNotificationAsync);
    if (allowPopup && helpPopup == nullptr && getParentComponent() != nullptr)
    {
        // Created on demand, once a key press has set allowPopup. It is added to the list's
        // parent, since it lies below the list's own bounds, and takes the list's transform so
        // that both share coordinates.
        helpPopup = std::make_unique<HelpPopup>(this);
        getParentComponent()->addAndMakeVisible(*helpPopup);
        helpPopup->setTransform(getTransform());
    }
    if (helpPopup != nullptr)
    {
        // Placed twice: the second placement knows the height of the new text.
        helpPopup->componentMovedOrResized(*this, false, false);
        helpPopup->refreshText();
        helpPopup->componentMovedOrResized(*this, false, false);
    }
    resized();
    repaint();
}

juce::String Autocomplete::getCurrentText() const
{
    if (auto* item = items[selectedIndex])
        return item->token->getCodeToInsert(input);
    return {};
}

juce::Array<juce::Range<int>> Autocomplete::getSelectionRangeForCurrentToken() const
{
    if (auto* item = items[selectedIndex])
        return item->token->getSelectionRange(input);
    return {};
}

bool Autocomplete::isSingleMatch() const
{
    return items.size() == 1 && items[0]->token->tokenContent == input;
}

void Autocomplete::close(bool async, const juce::String& text, juce::Array<juce::Range<int>> ranges)
{
    if (closeFunction)
        closeFunction(async, text, ranges);
}

void Autocomplete::cancel()
{
    setBounds(getX(), getY(), 0, 0);
    // The close is deferred because setInput() can get here from the constructor, before the owner
    // holds the finished list. The weak reference covers a list deleted before the message
    // arrives.
    juce::WeakReference<Autocomplete> safe(this);
    juce::MessageManager::callAsync([safe] {
        if (auto* a = safe.get())
            a->close(false, {}, {});
    });
}

void Autocomplete::paintOverChildren(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff222222));
    g.drawRect(getLocalBounds(), 1);
}

void Autocomplete::resized()
{
    const bool showBar = items.size() != getNumDisplayedRows();
    scrollbar.setVisible(showBar);
    const int barWidth = showBar ? juce::jmin(10, getWidth()) : 0;
    if (showBar)
        scrollbar.setBounds(getWidth() - barWidth, 0, barWidth, getHeight());
    // Rows outside the window get bounds too and are clipped by the list: at scale 1 with 3..10
    // shown, row 3 sits at 0, row 2 at -28 and row 10 at 196, the list's lower edge.
    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds(0, (i - displayedRange.getStart()) * getRowHeight(), getWidth() - barWidth, getRowHeight());
}

void Autocomplete::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A deltaY of 0.25 moves the window up by two rows. The selection stays, so it can leave the
    // view until the next selectionChanged().
    displayedRange = displayedRange.movedToStartAt((int) ((float) displayedRange.getStart() - wheel.deltaY * 8.0f));
    clampRange();
    scrollbar.setCurrentRange(displayedRange.getStart(), displayedRange.getLength(), juce::dontSendNotification);
    resized();
}

void Autocomplete::scrollBarMoved(juce::ScrollBar*, double newRangeStart)
{
    displayedRange = displayedRange.movedToStartAt((int) newRangeStart);
    resized();
}

bool Autocomplete::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // Help may open from the first key press on, not when the list first appears. Below, returning
    // true consumes the key and false passes it on.
    allowPopup = true;
    const auto m = key.getModifiers();
    const bool plain = !m.isShiftDown() && !m.isCtrlDown() && !m.isAltDown();
    const int code = key.getKeyCode();
    if (plain && code == juce::KeyPress::returnKey)
    {
        // gotoNextParameter() acts as well as answers, so it is called once. If it moved on, the
        // close is synchronous and carries no ranges.
        if (gotoNextParameter && gotoNextParameter())
            close(false, getCurrentText(), {});
        else
            close(true, getCurrentText(), getSelectionRangeForCurrentToken());
        return true;
    }
    if (plain && code == juce::KeyPress::escapeKey)
    {
        close(true, {}, {});
        return true;
    }
    if (plain && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey))
    {
        close(true, {}, {});
        return false;
    }
    if (plain && (code == juce::KeyPress::pageDownKey || code == juce::KeyPress::pageUpKey))
    {
        selectNextItem(code == juce::KeyPress::pageDownKey, maxShownRows);
        return false;
    }
    if (plain && (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey))
    {
        selectNextItem(code == juce::KeyPress::downKey, 1);
        return true;
    }
    if (auto* e = editor.get())
        e->repaint();
    return false;
}

Autocomplete::HelpPopup::HelpPopup(Autocomplete* parent) : autocomplete(parent)
{
    addAndMakeVisible(display);
    addAndMakeVisible(resizer);
    autocomplete->addComponentListener(this);
}

Autocomplete::HelpPopup::~HelpPopup()
{
    autocomplete->removeComponentListener(this);
}

void Autocomplete::HelpPopup::refreshText()
{
    auto* item = autocomplete->getItem(autocomplete->getSelectedIndex());
    const auto text = item != nullptr ? item->token->markdownDescription : juce::String();
    if (text.isEmpty())
    {
        setVisible(false);
        return;
    }
    setVisible(true);
    display.setText(text);
}

// Places the popup under the list c, at least 300 wide and at most 250 high. A list 180 wide gets
// a popup of 300; text 100 high then makes it 120 high, while text 400 high is cut to 250 and has
// to scroll. The 20 is the border that resized() leaves around the display.
void Autocomplete::HelpPopup::componentMovedOrResized(juce::Component& c, bool, bool)
{
    const int w = juce::jmax(c.getWidth(), 300);
    // The text is laid out for the width the display will have inside the popup.
    auto& r = display.getRenderer();
    const int inner = juce::jmax(0, w - 20 - display.getViewport().getScrollBarThickness());
    const float h = r.getHeightForWidth((float) inner, false);
    setBounds(c.getX(), c.getBottom(), w, juce::jmin((int) h + 20, 250));
}

void Autocomplete::HelpPopup::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff333333));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x33));
    g.drawRect(getLocalBounds(), 1);
}

void Autocomplete::HelpPopup::resized()
{
    display.setBounds(10, 10, juce::jmax(0, getWidth() - 20), juce::jmax(0, getHeight() - 20));
    resizer.setBounds(getWidth() - juce::jmin(getWidth(), 10), getHeight() - juce::jmin(getHeight(), 10), juce::jmin(getWidth(), 10),
                      juce::jmin(getHeight(), 10));
}

Autocomplete::ParameterSelection::ParameterSelection(TextDocument& doc, int startIndex, int endIndex)
    : start(doc.getCodeDocument(), startIndex), end(doc.getCodeDocument(), endIndex)
{
    // Without this the ends would keep their old place when text before them is inserted or
    // removed.
    start.setPositionMaintained(true);
    end.setPositionMaintained(true);
    text = doc.getCodeDocument().getTextBetween(start, end);
}

Selection Autocomplete::ParameterSelection::getSelection() const
{
    return Selection(start.getLineNumber(), start.getIndexInLine(), end.getLineNumber(), end.getIndexInLine());
}

void Autocomplete::ParameterSelection::rebuildPath(TextDocument& doc, juce::AffineTransform t)
{
    // The outline is cached and draw() uses it as it is, so it must be rebuilt whenever the text
    // layout or the transform changes.
    outline = HighlightComponent::getOutlinePath(doc, getSelection());
    outline.applyTransform(t);
}

void Autocomplete::ParameterSelection::draw(juce::Graphics& g, Ptr current)
{
    g.setColour(juce::Colour(0x1100bcff));
    g.fillPath(outline);
    if (current.get() == this)
    {
        g.setColour(juce::Colour(0x6600bcff));
        g.strokePath(outline, juce::PathStrokeType(1.0f));
    }
}
} // namespace mcl
