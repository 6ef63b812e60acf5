/*
 * Finds text in the document, either literally or as a regular expression, and keeps the hits in
 * the document's searchResults, where painting and navigation pick them up. A literal search first
 * tries a fast pass over the UTF-8 bytes and falls back to a slower one over whole characters when
 * bytes cannot give the right answer. All the passes turn their offsets into row and column pairs,
 * counting columns in characters. After the hits change, sendSearchChange tells the listeners. The
 * rest moves the selection between hits, hands Escape to the parent and draws the bar with its
 * icons.
 */
#include "code_editor/gutter_search/SearchBoxComponent.h"

#include "toolkit/text/RegexHelpers.h"

#include <cstring>
#include <cwctype>

namespace mcl
{
namespace
{
// Only letters and digits count, so an underscore is a word boundary: a whole-word search for
// "foo" finds it in "foo_bar". The 0 that stands for either end of the text is a boundary too.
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

    void add(char32_t c, int i)
    {
        // A "\n" right after "\r" moves the row start that the "\r" has just added instead of
        // adding another. For "a\r\nb" the "\r" at 1 adds 2 and the "\n" at 2 turns it into 3,
        // which leaves the starts 0 and 3.
        if (c == '\n')
            afterReturn ? (void) (starts.back() = i + 1) : starts.push_back(i + 1);
        else if (c == '\r')
            starts.push_back(i + 1);
        afterReturn = c == '\r';
    }

    // The row is the last one that starts at or before the index. With starts 0 and 3, index 2
    // gives row 0, column 2 and index 3 gives row 1, column 0.
    juce::Point<int> at(int index) const
    {
        const auto it = std::upper_bound(starts.begin(), starts.end(), index);
        const int row = (int) (it - starts.begin()) - 1;
        return {row, index - starts[(size_t) row]};
    }

    // The first row starts at 0 even in an empty text, so at() finds a row for any index from 0
    // up.
    std::vector<int> starts { 0 };
    bool afterReturn = false;
};

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

/** Byte offset -> (row, column in characters) of one UTF-8 text, for offsets asked in rising
    order, with the same line breaks as LineStarts ("\r\n" breaks after its "\n"). One pass over
    the bytes in all; without any "\r" the rows are found with memchr. */
struct ByteRowColumns
{
    explicit ByteRowColumns(std::string_view t) : text(t), hasReturns(std::memchr(t.data(), '\r', t.size()) != nullptr) {}

    // Continues from where the last call stopped. An offset below pos must not be asked for: the
    // cursor cannot go back, and the unsigned byte - pos would wrap to a huge length.
    juce::Point<int> at(size_t byte)
    {
        if (!hasReturns)
        {
            // Jumps from one line break to the next up to the target, so the loop below only has
            // to count the columns of the last row.
            while (const auto* nl = static_cast<const char*>(std::memchr(text.data() + pos, '\n', byte - pos)))
            {
                ++row;
                column = 0;
                pos = (size_t) (nl - text.data()) + 1;
            }
        }
        for (; pos < byte; ++pos)
        {
            const char c = text[pos];
            // The "\r" of a "\r\n" pair does not end the row but takes up a column, just as in
            // LineStarts, so both ways of searching report the same positions.
            if (c == '\n' || (c == '\r' && (pos + 1 >= text.size() || text[pos + 1] != '\n')))
            {
                ++row;
                column = 0;
            }
            else if (!isContinuation(c))
                ++column;
        }
        return {row, column};
    }

    std::string_view text;
    bool hasReturns;
    size_t pos = 0;
    int row = 0, column = 0;
};

/** The character that ends just before a byte offset, or 0 at the start. */
juce::juce_wchar characterBefore(std::string_view text, size_t byte)
{
    if (byte == 0)
        return 0;
    // Steps back over continuation bytes to the lead byte, as decoding from the middle of a
    // character would give a wrong value.
    size_t start = byte - 1;
    while (start > 0 && isContinuation(text[start]))
        --start;
    return juce::CharPointer_UTF8(text.data() + start).getAndAdvance();
}

juce::juce_wchar characterAt(std::string_view text, size_t byte)
{
    return byte < text.size() ? juce::CharPointer_UTF8(text.data() + byte).getAndAdvance() : 0;
}

bool isAscii(std::string_view text)
{
    // Bytes of multi-byte UTF-8 characters have the top bit set, so a single one lifts the
    // combined value to 0x80 or more.
    unsigned char any = 0;
    for (auto c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// One element per character, so an index into the result is a character index, as LineStarts
// expects.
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
    // Key listeners are asked before the field handles a key itself, which lets keyPressed claim
    // Return and Escape while typing goes on as usual.
    searchField.addKeyListener(this);
    searchField.addListener(this);

    nextButton.addListener(this);
    prevButton.addListener(this);
    selectAllButton.onClick = [this] { selectAllOccurrences(); };
    closeButton.onClick = [this] { close(); };
    // Changing an option alters which hits are valid, so the current text is searched again at
    // once.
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
    // The hits live in the document and outlast this box. They are cleared before the listeners
    // are told, so that a listener reading them finds none.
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
    // Iterates over a copy, so a listener may change the list from its callback. The references
    // are weak, and a listener that has been deleted reads as null and is passed over.
    auto copy = listeners;
    for (auto& l : copy)
        if (l != nullptr)
            l->searchItemsChanged();
}

juce::Array<Selection> SearchBoxComponent::searchPlainBytes(const juce::String& searchText, const juce::String& all, bool& handled) const
{
    // Byte for byte on the UTF-8 text; case folding only where every character is ASCII, where
    // it cannot change a character's length.
    juce::Array<Selection> hits;
    const std::string_view content(all.toRawUTF8(), all.getNumBytesAsUTF8());
    const std::string_view needle(searchText.toRawUTF8(), searchText.getNumBytesAsUTF8());
    const bool matchCase = caseButton.getToggleState();
    // Reports whether this pass can answer at all. A search text with a line break is left to the
    // character pass, which treats "\r\n" as a unit, and so is a case-insensitive search when
    // either text has a character outside ASCII. An empty search text counts as handled and has no
    // hits.
    handled = needle.find_first_of("\r\n") == std::string_view::npos && (matchCase || (isAscii(needle) && isAscii(content)));
    if (!handled || needle.empty())
        return hits;

    std::string lowered;
    std::string lowerNeedle;
    std::string_view haystack = content, pattern = needle;
    if (!matchCase)
    {
        const auto lower = [](char c) { return (char) ((c >= 'A' && c <= 'Z') ? c + 32 : c); };
        // The lowered copies keep their byte lengths, so an offset found in haystack is also valid
        // in content, from which rows, columns and neighbouring characters are read.
        lowered.resize(content.size());
        std::transform(content.begin(), content.end(), lowered.begin(), lower);
        lowerNeedle.resize(needle.size());
        std::transform(needle.begin(), needle.end(), lowerNeedle.begin(), lower);
        haystack = lowered;
        pattern = lowerNeedle;
    }

    const bool whole = wholeButton.getToggleState();
    // Hits may overlap: their starts and their ends each rise, so each gets its own cursor.
    ByteRowColumns starts(content), ends(content);
    for (size_t at = 0; at + pattern.size() <= haystack.size();)
    {
        const auto* found = static_cast<const char*>(memmem(haystack.data() + at, haystack.size() - at, pattern.data(), pattern.size()));
        if (found == nullptr)
            break;
        const auto p = (size_t) (found - haystack.data());
        const auto e = p + pattern.size();
        // The next try starts one character later, not after the hit, so overlapping hits are
        // found: "aa" in "aaa" gives hits at 0 and 1. Continuation bytes are skipped to land on
        // the start of a character.
        at = p + 1;
        while (at < haystack.size() && isContinuation(haystack[at]))
            ++at;
        if (whole && (isWordCharacter(characterBefore(content, p)) || isWordCharacter(characterAt(content, e))))
            continue;
        // Hits rejected by the whole-word test never reach the cursors. That is harmless, because
        // the next accepted hit still lies further on.
        const auto head = starts.at(p);
        hits.add(Selection(head, ends.at(e)));
    }
    return hits;
}

// Returns the result of the byte pass when that could handle the search, even if it is empty.
// Otherwise it compares character by character on UTF-32 text.
juce::Array<Selection> SearchBoxComponent::searchPlain(const juce::String& searchText) const
{
    const auto all = document.getCodeDocument().getAllContent();
    bool handled = false;
    auto fast = searchPlainBytes(searchText, all, handled);
    if (handled)
        return fast;

    juce::Array<Selection> hits;
    const auto content = toUtf32(all);
    const auto text = toUtf32(searchText);
    const bool matchCase = caseButton.getToggleState();
    const bool whole = wholeButton.getToggleState();
    const int size = (int) content.size();
    const int n = (int) text.size();
    if (n == 0)
        return hits;

    auto lower = [](char32_t c) { return (char32_t) juce::CharacterFunctions::toLowerCase((juce::juce_wchar) c); };
    auto isBreakPair = [&](int i) { return i + 1 < size && content[(size_t) i] == '\r' && content[(size_t) i + 1] == '\n'; };
    // A "\r\n" pair is passed in one step, so no hit can begin at its "\n".
    auto step = [&](int i) { return isBreakPair(i) ? i + 2 : i + 1; };
    // The first character serves as a cheap filter before the range is worked out and compared in
    // full.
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
        // Widens the range to the whole word around the hit. For "cat" in "concat" it grows to 6
        // characters against 3 searched, and the length test below rejects it.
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

// Replaces the document's hits with those for the text. An empty text gives no hits in either mode
// and is not treated as a failed pattern.
void SearchBoxComponent::search(const juce::String& text)
{
    patternFailed = false;
    juce::Array<Selection> hits;
    if (regexButton.getToggleState())
    {
        const auto content = document.getCodeDocument().getAllContent();
        const std::string_view bytes(content.toRawUTF8(), content.getNumBytesAsUTF8());
        std::vector<std::pair<size_t, size_t>> ranges;
        // A bounded engine: a pattern that would run away is reported, not run to the end.
        if (text.isNotEmpty() && !mivo::findAllMatchByteRanges(text, bytes, ranges))
            patternFailed = true;
        // Matches do not overlap: one cursor walks their starts and ends in order.
        ByteRowColumns rows(bytes);
        hits.ensureStorageAllocated((int) ranges.size());
        for (auto [start, end] : ranges)
        {
            // The start must be asked for before the end, since both share one forward-only
            // cursor. The separate statement ensures this, as C++ does not fix the order in which
            // function arguments are evaluated.
            const auto head = rows.at(start);
            hits.add(Selection(head, rows.at(end)));
        }
    }
    else
    {
        hits = searchPlain(text);
    }
    document.searchResults = hits;
    repaint();
    sendSearchChange();
}

// Looks for the nearest hit strictly before or after the head of the first selection and wraps
// round at the ends. It relies on the hits being in document order. With hits on rows 2, 5 and 9
// and the head on row 5 at the hit itself, forwards goes to 9, and from there to 2.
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
    // The move is performed as an action on the selection undo manager, so it can be undone like
    // other selection changes made there.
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
    // Cleared only after the action has been built from the hits. From here on they are
    // selections, so their boxes disappear and the status goes back to 0 matches.
    document.searchResults.clear();
    repaint();
    sendSearchChange();
}

void SearchBoxComponent::postEscapeToParent(const juce::KeyPress& k)
{
    // The key is delivered after the current callback has returned, so a parent that reacts by
    // deleting this box does not do so while its code is still running. The safe pointer covers a
    // parent that is gone by then.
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

// Handles Return and Escape only without modifiers; other keys return false and go on to the
// field.
bool SearchBoxComponent::keyPressed(const juce::KeyPress& k, juce::Component*)
{
    const bool plain = !k.getModifiers().isAnyModifierKeyDown();
    if (plain && k.getKeyCode() == juce::KeyPress::returnKey)
    {
        // Goes through the button, so Return and a click take the same path: buttonClicked and
        // then gotoMatch.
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

// The icons are laid out in a square of about 100 units. An unknown id gives an empty path.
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
            // The arms point inwards from each corner: for (100, 0) the bracket runs from (70, 0)
            // over the corner to (100, 30).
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
            // Three bars through one centre, turned by 0, 60 and 120 degrees, make a six-armed
            // star beside the dot.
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
    // 138 is the sum of what is laid out on this side: three cells of 32, a gap of 10 and the
    // close button's 32.
    auto right = b.removeFromRight(juce::jmin(138, b.getWidth()));
    b.removeFromLeft(juce::jmin(l, b.getWidth()));
    // Takes at most what is left, so in a narrow box the later cells shrink to nothing instead of
    // overlapping.
    auto cell = [](juce::Rectangle<int>& area, int w) { return area.removeFromLeft(juce::jmin(w, area.getWidth())); };
    for (auto* button : {&caseButton, &regexButton, &wholeButton})
        button->setBounds(cell(b, 32).reduced(6));
    // The field gets the width that remains between the three option buttons and the right-hand
    // strip, so it has to be placed after both have been cut off.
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
