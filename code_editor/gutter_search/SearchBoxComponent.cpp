#include "code_editor/gutter_search/SearchBoxComponent.h"

#include "toolkit/text/RegexHelpers.h"

#include <cwctype>

namespace mcl
{
namespace
{
bool isWordCharacter(juce::juce_wchar c)
{
    return std::iswalpha((wint_t) c) != 0 || std::iswdigit((wint_t) c) != 0;
}

/** Character index -> (row, column) of one text, with "\r\n", "\n" and "\r" as line breaks. */
struct LineStarts
{
    explicit LineStarts(const std::u32string& text)
    {
        int i = 0;
        for (auto c : text)
            add(c, i++);
    }

    /** Reads the UTF-8 bytes directly: line breaks are single bytes, and every byte that does not
        continue a sequence starts a character. */
    explicit LineStarts(const juce::String& text)
    {
        int i = 0;
        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
            if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
                add((char32_t) static_cast<unsigned char>(*p), i++);
    }

    void add(char32_t c, int i)
    {
        if (c == '\n')
            afterReturn ? (void) (starts.back() = i + 1) : starts.push_back(i + 1);
        else if (c == '\r')
            starts.push_back(i + 1);
        afterReturn = c == '\r';
    }

    juce::Point<int> at(int index) const
    {
        const auto it = std::upper_bound(starts.begin(), starts.end(), index);
        const int row = (int) (it - starts.begin()) - 1;
        return {row, index - starts[(size_t) row]};
    }

    std::vector<int> starts { 0 };
    bool afterReturn = false;
};

std::u32string toUtf32(const juce::String& s)
{
    std::u32string out;
    out.reserve((size_t) s.length());
    for (auto c : s)
        out.push_back((char32_t) c);
    return out;
}

juce::Path makeArrow(bool right)
{
    juce::Path p;
    p.addArrow({right ? 10.0f : 90.0f, 50.0f, right ? 90.0f : 10.0f, 50.0f}, 30.0f, 70.0f, 40.0f);
    return p;
}
} // namespace

SearchBoxComponent::SearchBoxComponent(TextDocument& doc, float fontScale)
    : document(doc),
      caseButton("case", nullptr, *this, ""),
      regexButton("regex", nullptr, *this, ""),
      wholeButton("whole", nullptr, *this, ""),
      nextButton("next", this, *this, ""),
      prevButton("prev", this, *this, ""),
      selectAllButton("selectAll", nullptr, *this, ""),
      closeButton("close", nullptr, *this, "")
{
    searchField.setFont(document.getFont().withHeight(document.getFont().getHeight() * fontScale));
    searchField.setCaretVisible(true);
    searchField.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xFF000000));
    addAndMakeVisible(searchField);
    searchField.addKeyListener(this);
    searchField.addListener(this);

    nextButton.addListener(this);
    prevButton.addListener(this);
    selectAllButton.onClick = [this] { selectAllOccurrences(); };
    closeButton.onClick = [this] { close(); };
    for (auto* b : {&caseButton, &wholeButton, &regexButton})
        b->onClick = [this] { search(searchField.getText()); };

    for (auto* b : {&caseButton, &regexButton, &wholeButton})
    {
        addAndMakeVisible(*b);
        b->enableToggleMode();
    }
    for (auto* b : {&nextButton, &prevButton, &selectAllButton, &closeButton})
        addAndMakeVisible(*b);

    caseButton.setTooltip("Case sensitive search");
    regexButton.setTooltip("Enable regex pattern matching");
    wholeButton.setTooltip("Search for whole word");
    nextButton.setTooltip("Goto next match (Return)");
    prevButton.setTooltip("Goto previous match");
    selectAllButton.setTooltip("Select all occurrences");
    closeButton.setTooltip("Close search (Escape)");

    caseButton.setToggleStateAndUpdateIcon(true);
    caseButton.refreshShape();
}

SearchBoxComponent::~SearchBoxComponent()
{
    document.searchResults.clear();
    sendSearchChange();
}

void SearchBoxComponent::addSearchListener(Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;
    listeners.add(l);
}

void SearchBoxComponent::sendSearchChange()
{
    auto copy = listeners;
    for (auto& l : copy)
        if (l != nullptr)
            l->searchItemsChanged();
}

juce::Array<Selection> SearchBoxComponent::searchPlain(const juce::String& searchText) const
{
    juce::Array<Selection> hits;
    const auto content = toUtf32(document.getCodeDocument().getAllContent());
    const auto text = toUtf32(searchText);
    const bool matchCase = caseButton.getToggleState();
    const bool whole = wholeButton.getToggleState();
    const int size = (int) content.size();
    const int n = (int) text.size();
    if (n == 0)
        return hits;

    auto lower = [](char32_t c) { return (char32_t) juce::CharacterFunctions::toLowerCase((juce::juce_wchar) c); };
    auto isBreakPair = [&](int i) { return i + 1 < size && content[(size_t) i] == '\r' && content[(size_t) i + 1] == '\n'; };
    auto step = [&](int i) { return isBreakPair(i) ? i + 2 : i + 1; };
    const char32_t f = matchCase ? text[0] : lower(text[0]);
    std::u32string lowerText = text;
    if (!matchCase)
        for (auto& c : lowerText)
            c = lower(c);

    const LineStarts lines(content);
    for (int p = 0; p < size; p = step(p))
    {
        const char32_t c = content[(size_t) p];
        if ((matchCase ? c : lower(c)) != f)
            continue;
        const int e = n == 1 ? step(p) : p + n;
        if (e > size)
            continue;
        int from = p, to = e;
        if (whole)
        {
            while (from > 0 && isWordCharacter((juce::juce_wchar) content[(size_t) from - 1]))
                --from;
            while (to < size && isWordCharacter((juce::juce_wchar) content[(size_t) to]))
                to = step(to);
        }
        if (to - from != (int) lowerText.size())
            continue;
        bool equal = true;
        for (int i = 0; i < to - from && equal; ++i)
        {
            const char32_t a = content[(size_t) (from + i)];
            equal = (matchCase ? a : lower(a)) == lowerText[(size_t) i];
        }
        if (equal)
            hits.add(Selection(lines.at(p), lines.at(e)));
    }
    return hits;
}

void SearchBoxComponent::search(const juce::String& text)
{
    patternFailed = false;
    juce::Array<Selection> hits;
    if (regexButton.getToggleState())
    {
        const auto content = document.getCodeDocument().getAllContent();
        juce::Array<juce::Range<int>> ranges;
        // A bounded engine: a pattern that would run away is reported, not run to the end.
        if (text.isNotEmpty() && !mivo::findAllMatchRanges(text, content, ranges))
            patternFailed = true;
        const LineStarts lines(content);
        for (auto r : ranges)
            hits.add(Selection(lines.at(r.getStart()), lines.at(r.getEnd())));
    }
    else
    {
        hits = searchPlain(text);
    }
    document.searchResults = hits;
    repaint();
    sendSearchChange();
}

void SearchBoxComponent::gotoMatch(bool backwards)
{
    const auto c = document.getSelection(0).oriented().head;
    const auto hits = document.searchResults;
    Selection target;
    bool found = false;
    if (backwards)
    {
        for (int i = hits.size(); --i >= 0 && !found;)
            if (Selection::isBefore(hits[i].oriented().head, c))
                target = hits[i], found = true;
        if (!found && !hits.isEmpty())
            target = hits.getLast();
    }
    else
    {
        for (int i = 0; i < hits.size() && !found; ++i)
            if (Selection::isBefore(c, hits[i].oriented().head))
                target = hits[i], found = true;
        if (!found && !hits.isEmpty())
            target = hits.getFirst();
    }
    target = target.oriented();
    target.token = 0;
    document.cachedDisplayColumn = -1;
    document.selectionUndoManager->perform(new TextDocument::SelectionAction(document, {target}));
    sendSearchChange();
}

void SearchBoxComponent::selectAllOccurrences()
{
    if (!document.searchResults.isEmpty())
    {
        document.cachedDisplayColumn = -1;
        document.selectionUndoManager->perform(new TextDocument::SelectionAction(document, document.searchResults));
    }
    document.searchResults.clear();
    repaint();
    sendSearchChange();
}

void SearchBoxComponent::postEscapeToParent(const juce::KeyPress& k)
{
    juce::Component::SafePointer<juce::Component> parent(getParentComponent());
    juce::MessageManager::callAsync([parent, k] {
        if (parent != nullptr)
            parent->keyPressed(k);
    });
}

void SearchBoxComponent::close()
{
    postEscapeToParent(juce::KeyPress(juce::KeyPress::escapeKey));
}

bool SearchBoxComponent::keyPressed(const juce::KeyPress& k, juce::Component*)
{
    const bool plain = !k.getModifiers().isAnyModifierKeyDown();
    if (plain && k.getKeyCode() == juce::KeyPress::returnKey)
    {
        nextButton.triggerClick();
        return true;
    }
    if (plain && k.getKeyCode() == juce::KeyPress::escapeKey)
    {
        postEscapeToParent(k);
        return true;
    }
    return false;
}

void SearchBoxComponent::buttonClicked(juce::Button* b)
{
    if (b == &nextButton || b == &prevButton)
        gotoMatch(b == &prevButton);
}

juce::Font SearchBoxComponent::getLabelFont() const
{
    auto f = searchField.getFont();
    return f.withHeight(f.getHeight() * 0.8f).boldened();
}

juce::String SearchBoxComponent::getStatusText() const
{
    if (patternFailed)
        return badPatternMessage;
    return juce::String(document.searchResults.size()) + " matches";
}

juce::Path SearchBoxComponent::createPath(const juce::String& id) const
{
    for (auto* known : {"next", "prev", "selectAll", "close", "case", "regex", "whole"})
        registerId(known);
    juce::Path p;
    if (id == "next" || id == "prev")
        return makeArrow(id == "next");
    if (id == "selectAll")
    {
        for (auto corner : {juce::Point<float>(0, 0), {100, 0}, {0, 100}, {100, 100}})
        {
            const float dx = corner.x == 0 ? 30.0f : -30.0f, dy = corner.y == 0 ? 30.0f : -30.0f;
            p.startNewSubPath(corner.x + dx, corner.y);
            p.lineTo(corner);
            p.lineTo(corner.x, corner.y + dy);
        }
        juce::Path stroked;
        juce::PathStrokeType(12.0f).createStrokedPath(stroked, p);
        return stroked;
    }
    if (id == "close")
    {
        juce::Path cross;
        cross.addLineSegment({10.0f, 10.0f, 90.0f, 90.0f}, 14.0f);
        cross.addLineSegment({90.0f, 10.0f, 10.0f, 90.0f}, 14.0f);
        return cross;
    }
    if (id == "case")
    {
        juce::GlyphArrangement g;
        g.addLineOfText(juce::Font(60.0f, juce::Font::bold), "Aa", 0.0f, 80.0f);
        g.createPath(p);
        return p;
    }
    if (id == "regex")
    {
        p.addEllipse(5.0f, 70.0f, 20.0f, 20.0f);
        for (int i = 0; i < 3; ++i)
        {
            const auto a = juce::MathConstants<float>::pi * (float) i / 3.0f;
            const juce::Point<float> c(65.0f, 40.0f), d(std::sin(a) * 30.0f, std::cos(a) * 30.0f);
            p.addLineSegment({c - d, c + d}, 10.0f);
        }
        return p;
    }
    if (id == "whole")
    {
        for (float x : {20.0f, 50.0f})
        {
            p.startNewSubPath(x + 15.0f, 20.0f);
            p.lineTo(x + 25.0f, 20.0f);
            p.lineTo(x + 5.0f, 60.0f);
            p.lineTo(x - 5.0f, 60.0f);
            p.closeSubPath();
        }
        return p;
    }
    return p;
}

void SearchBoxComponent::resized()
{
    auto b = getLocalBounds();
    b.removeFromTop(2);
    b.removeFromBottom(2);
    const int l = (int) std::ceil(getLabelFont().getStringWidthFloat("1230 matches"));
    auto right = b.removeFromRight(juce::jmin(138, b.getWidth()));
    b.removeFromLeft(juce::jmin(l, b.getWidth()));
    auto cell = [](juce::Rectangle<int>& area, int w) { return area.removeFromLeft(juce::jmin(w, area.getWidth())); };
    for (auto* button : {&caseButton, &regexButton, &wholeButton})
        button->setBounds(cell(b, 32).reduced(6));
    searchField.setBounds(b);
    for (auto* button : {&prevButton, &nextButton, &selectAllButton})
        button->setBounds(cell(right, 32).reduced(6));
    cell(right, 10);
    closeButton.setBounds(cell(right, 32).reduced(6));
}

void SearchBoxComponent::paint(juce::Graphics& g)
{
    juce::DropShadow(juce::Colour(0xCC000000), 5, {}).drawForRectangle(g, getLocalBounds());
    g.fillAll(juce::Colour(0xFF444444));
    g.setColour(juce::Colour(0xCCFFFFFF));
    g.setFont(getLabelFont());
    g.drawText(getStatusText(), juce::Rectangle<int>(8, 0, juce::jmax(0, getWidth() - 16), getHeight()), juce::Justification::centredLeft, true);
}
} // namespace mcl
