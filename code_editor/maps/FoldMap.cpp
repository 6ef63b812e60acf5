/*
 * Mirrors the document's fold ranges as nested row components. A fold notification runs rebuild,
 * which deletes the rows and lets the Item constructor build each subtree recursively, settling
 * text, type, width and height. Caret and scroll notifications keep the rows and pass their state
 * down the tree for paint to use. Heights are summed from sub-rows up to parents, while the final
 * widths come down from the content component.
 */
#include "code_editor/maps/FoldMap.h"

#include "code_editor/editor/FullEditor.h"

namespace mcl
{
namespace
{
juce::Font rowFont(bool bold)
{
    return juce::Font(juce::Font::getDefaultMonospacedFontName(), 14.0f, bold ? juce::Font::bold : juce::Font::plain);
}

// The trim puts the next word at position 0, so repeated calls can peel off one keyword after
// another.
bool stripKeyword(juce::String& text, const char* keyword)
{
    if (!text.startsWith(keyword))
        return false;
    text = text.fromFirstOccurrenceOf(keyword, false, false).trim();
    return true;
}
} // namespace

FoldMap::Item::Item(FoldableLineRange::WeakPtr r, FoldMap& o) : range(r), owner(o)
{
    auto* fullEditor = owner.getFullEditor();
    const auto& code = owner.document.getCodeDocument();
    const int line = range != nullptr ? range->getLineRange().getStart() : -1;
    text = juce::isPositiveAndBelow(line, code.getNumLines()) ? code.getLine(line) : juce::String();

    if (fullEditor != nullptr)
        if (auto* lm = fullEditor->editor.getLanguageManager())
            lm->processFoldTitle(text);

    type = getItemType(text);
    // the line break the code document keeps is no part of the name
    while (text.endsWithChar('\n') || text.endsWithChar('\r'))
        text = text.dropLastCharacters(1);

    // Measured in bold, which paint uses for selected and caret rows, plus 5 pixels per level of
    // depth. The cap covers this row alone: a wider sub-row raises the result below.
    width = juce::jmin(600, (int) std::ceil(rowFont(true).getStringWidthFloat(text)) + juce::roundToInt(getDepth() * 5.0f));

    int height = rowHeight;
    if (range != nullptr)
    {
        for (auto* childRange : range->children)
        {
            auto child = std::make_unique<Item>(FoldableLineRange::WeakPtr(childRange), owner);
            // A discarded range takes its whole subtree with it: a class inside an if block gets
            // no row.
            if (child->type == discarded)
                continue;
            addAndMakeVisible(*child);
            height += child->getHeight();
            width = juce::jmax(width, child->width + 10);
            children.add(child.release());
        }
    }
    setWantsKeyboardFocus(true);
    // A new item is unfolded, so with two leaf children its height is 24 + 24 + 24 = 72. The width
    // of 1 holds only until the rows are stacked.
    setSize(1, height);
}

FoldMap::Item::~Item()
{
    children.clear();
}

int FoldMap::Item::getItemType(juce::String& text)
{
    const auto trimmed = text.trim();
    for (auto skip : {"for", "if", "else", "while", "switch", "/*", "```", "---"})
        if (trimmed.startsWith(skip))
            return discarded;

    // Dropping the template head lets the keyword behind it decide: "template <typename T> class
    // Foo" becomes "class Foo", then "Foo" with type classOrStruct.
    if (text.startsWith("template"))
        text = text.fromFirstOccurrenceOf(">", false, false).trim();

    if (stripKeyword(text, "class") || stripKeyword(text, "struct"))
        return classOrStruct;
    if (stripKeyword(text, "namespace"))
        return namespaceType;
    if (stripKeyword(text, "enum"))
        return enumType;

    for (auto keyword : {"static", "inline", "function", "void", "int", "float", "double"})
        stripKeyword(text, keyword);
    return other;
}

juce::Colour FoldMap::Item::getColourForType(int type)
{
    switch (type)
    {
    case classOrStruct: return juce::Colour(0xFF5B617B);
    case namespaceType: return juce::Colour(0xFFA0916C);
    case enumType: return juce::Colour(0xFF849667);
    case other: return juce::Colour(0xFF8C6175);
    default: return {};
    }
}

juce::Range<int> FoldMap::Item::getLines() const
{
    if (range == nullptr)
        return {};
    return range->getLineRange();
}

// Counted on the ranges, not on the components, so it already works in the constructor, before the
// item has a parent component.
int FoldMap::Item::getDepth() const
{
    int depth = 0;
    if (range != nullptr)
        for (auto p = range->getParent(); p != nullptr; p = p->getParent())
            ++depth;
    return depth;
}

void FoldMap::Item::setSelected(bool shouldBeSelected, bool grabEditorFocus)
{
    selected = shouldBeSelected;
    if (selected && range != nullptr)
    {
        const auto lines = getLines();
        owner.document.setDisplayedLineRange(lines);
        owner.document.jumpToLine(lines.getStart() + 1, false);
    }
    // Arrow keys pass false so that the map keeps the focus and gets the next key press; a
    // double-click passes true and hands the focus to the editor.
    if (grabEditorFocus)
        if (auto* fe = owner.getFullEditor())
            fe->editor.grabKeyboardFocus();
    repaint();
}

void FoldMap::Item::updateHeight()
{
    // Goes from the changed row outwards, because each parent sums the current heights of its
    // children. The walk stops at the map's content component, which is no Item.
    for (auto* item = this; item != nullptr; item = dynamic_cast<Item*>(item->getParentComponent()))
    {
        int h = rowHeight;
        if (!item->folded)
            for (auto* c : item->children)
                h += c->getHeight();
        item->setSize(item->getWidth(), h);
    }
}

void FoldMap::Item::setCaretLine(int line)
{
    // The rows around a nested range contain its lines as well, so a caret in a method marks both
    // the method's row and that of its class.
    containsCaret = getLines().contains(line);
    for (auto* c : children)
        c->setCaretLine(line);
    repaint();
}

void FoldMap::Item::setDisplayedLines(juce::Range<int> d)
{
    const auto lines = getLines();
    const int s = lines.getStart(), e = lines.getEnd();
    fullyVisible = d.getStart() <= s && e <= d.getEnd();
    partlyVisible = d.getStart() < e && s < d.getEnd() && !(s <= d.getStart() && e >= d.getEnd());
    for (auto* c : children)
        c->setDisplayedLines(d);
    repaint();
}

void FoldMap::Item::mouseDown(const juce::MouseEvent&)
{
    // A double-click brings two mouse-downs, so the fold state flips twice and ends as it was
    // before the jump.
    toggleFold();
}

void FoldMap::Item::toggleFold()
{
    folded = !folded;
    updateHeight();
    owner.resized();
}

void FoldMap::Item::mouseDoubleClick(const juce::MouseEvent&)
{
    setSelected(true, true);
}

void FoldMap::Item::resized()
{
    // A folded item is only rowHeight high, so sub-rows left at their old places lie outside its
    // bounds and are clipped.
    if (folded)
        return;
    int y = rowHeight;
    for (auto* c : children)
    {
        c->setBounds(0, y, getWidth(), c->getHeight());
        y += c->getHeight();
    }
}

void FoldMap::Item::paint(juce::Graphics& g)
{
    // The component covers its sub-rows too, but paints just its own row at the top.
    const float h = (float) juce::jmin(getHeight(), rowHeight);
    const float w = (float) getWidth();
    const auto font = rowFont(selected || containsCaret);
    const juce::Rectangle<float> row(0.0f, 0.0f, w, h);

    if (partlyVisible)
    {
        g.setColour(juce::Colour(0x08FFFFFF));
        g.fillRect(row);
        if (fullyVisible)
            g.fillRect(row);
    }

    if (isMouseOver(false))
    {
        g.setColour(juce::Colour(0x0DFFFFFF));
        g.fillRect(row);
        g.drawRect(row, 1.0f);
    }

    // The marker sits in a square at the left edge: in a 24 pixel row s is 24 and f is 14, which
    // makes the dot below 10 pixels wide.
    const float s = juce::jmin(w, h);
    const float f = juce::jmax(0.0f, s - 10.0f);
    const float gh = juce::jmax(0.0f, h - 10.0f);
    if (type >= classOrStruct && type <= other)
        g.setColour(getColourForType(type));

    if (children.isEmpty())
    {
        const juce::Rectangle<float> dot(7.0f, 7.0f, juce::jmax(0.0f, f - 4.0f), juce::jmax(0.0f, gh - 4.0f));
        g.fillEllipse(dot);
        if (containsCaret)
        {
            g.setColour(juce::Colour(0x80FFFFFF));
            g.drawEllipse(dot, 1.0f);
        }
    }
    else
    {
        juce::Path p;
        p.addTriangle(0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f);
        if (folded)
            p.applyTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi));
        p.scaleToFit(5.0f, 5.0f, f, gh, true);
        g.fillPath(p);
        if (containsCaret)
        {
            g.setColour(juce::Colour(0x80FFFFFF));
            g.strokePath(p, juce::PathStrokeType(1.0f));
        }
    }

    const float indent = juce::jmin(w - s, getDepth() * 5.0f);
    g.setColour(juce::Colour(containsCaret ? 0xFFFFFFFF : 0x99FFFFFF));
    g.setFont(font);
    g.drawText(text, juce::Rectangle<float>(s + indent, 0.0f, w - s - indent, h), juce::Justification::centredLeft, true);
}

TooltipWithArea::Data FoldMap::Item::getTooltip()
{
    const float x = (float) getWidth() - juce::Font(14.0f).getStringWidthFloat(text);
    if (x >= 0.0f)
        return {};
    TooltipWithArea::Data d;
    d.id = juce::Identifier(text.isEmpty() ? juce::String("item") : text);
    d.relativePosition = {x, (float) rowHeight};
    d.text = text;
    return d;
}

FoldMap::FoldMap(TextDocument& doc) : document(doc)
{
    viewport.setViewedComponent(&content, false);
    viewport.setScrollBarsShown(true, false);
    addAndMakeVisible(viewport);
    addAndMakeVisible(tooltips);
    document.addFoldListener(this);
    document.addSelectionListener(this);
    setWantsKeyboardFocus(true);
}

FoldMap::~FoldMap()
{
    document.removeFoldListener(this);
    document.removeSelectionListener(this);
    items.clear();
}

FullEditor* FoldMap::getFullEditor() const
{
    auto* p = getParentComponent();
    if (auto* fe = dynamic_cast<FullEditor*>(p))
        return fe;
    // The search starts above p, which is why p itself is tested first.
    return p != nullptr ? p->findParentComponentOfClass<FullEditor>() : nullptr;
}

void FoldMap::rebuild()
{
    items.clear(true);
    items.minimiseStorageOverheads();

    int total = 0;
    for (auto* r : document.getFoldableLineRangeHolder().getRoots())
    {
        auto item = std::make_unique<Item>(FoldableLineRange::WeakPtr(r), *this);
        if (item->type == Item::discarded)
            continue;
        // A new component is hidden, and addChildComponent leaves that as it is.
        item->setVisible(true);
        content.addChildComponent(*item);
        total += item->getHeight();
        items.add(item.release());
    }
    content.setBounds(content.getX(), content.getY(), juce::jmax(0, getWidth() - viewport.getScrollBarThickness()), total);
    updateItemBounds();
    // New rows know neither the caret nor the shown lines, so both are applied again.
    selectionChanged();
    displayedLineRangeChanged(lastDisplayedLines);
}

void FoldMap::updateItemBounds()
{
    int y = 0;
    for (auto* item : items)
    {
        item->setBounds(0, y, content.getWidth(), item->getHeight());
        y += item->getHeight();
    }
    repaint();
}

int FoldMap::getBestWidth() const
{
    int best = 0;
    // Top-level rows suffice, as the constructor has already carried the sub-rows' widths up to
    // their parents.
    for (auto* item : items)
        best = juce::jmax(best, item->width + 35);
    return best + 10;
}

juce::Array<FoldMap::Item*> FoldMap::getFlatList() const
{
    juce::Array<Item*> list;
    std::function<void(Item*)> add = [&](Item* i) {
        list.add(i);
        for (auto* c : i->children)
            add(c);
    };
    for (auto* i : items)
        add(i);
    return list;
}

void FoldMap::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xE3212121));
}

bool FoldMap::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool up = key.getKeyCode() == juce::KeyPress::upKey;
    const bool down = key.getKeyCode() == juce::KeyPress::downKey;
    if ((!up && !down) || mods.isShiftDown() || mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto list = getFlatList();
    if (list.isEmpty())
        return false;
    // Without this test, a last row nested in another would be selected again: its parent contains
    // the caret too, and the loop would step from there to the last row.
    if (down && list.getLast()->containsCaret)
        return false;

    for (int i = list.size(); --i >= 0;)
    {
        // Going backwards finds the innermost row with the caret first, as parents come before
        // their sub-rows in the list. On the first pass i + 1 is past the end, where juce::Array
        // returns a null pointer.
        auto* next = list[i + 1];
        if (up && next != nullptr && next->containsCaret)
        {
            next->selected = false;
            next->repaint();
            list[i]->setSelected(true, false);
            return true;
        }
        if (down && next != nullptr && list[i]->containsCaret)
        {
            list[i]->selected = false;
            list[i]->repaint();
            next->setSelected(true, false);
            return true;
        }
    }
    repaint();
    return false;
}

void FoldMap::resized()
{
    // rows follow the map's width, also when it changes after a rebuild
    content.setSize(juce::jmax(0, getWidth() - viewport.getScrollBarThickness()), content.getHeight());
    updateItemBounds();
    const int m = juce::jmin(getWidth(), 10);
    viewport.setBounds(m, 0, getWidth() - m, getHeight());
}

void FoldMap::selectionChanged()
{
    if (document.getNumSelections() != 1)
        return;
    const int line = document.getSelection(0).head.x;
    for (auto* item : items)
        item->setCaretLine(line);
}

void FoldMap::displayedLineRangeChanged(juce::Range<int> range)
{
    lastDisplayedLines = range;
    for (auto* item : items)
        item->setDisplayedLines(range);
    repaint();
}
} // namespace mcl
