/*
 * Draws a miniature of the document from a list of small rectangles, roughly one per character,
 * and scrolls the editor from clicks and drags on it. An edit is noted in the token cache at once
 * and restarts a 300 ms timer; when that fires, the tokens are brought up to date, turned into
 * rectangles, and the range of displayed lines is worked out again. Painting only reads these
 * results, so a change of text or size must lead to a rebuild first. The hover preview is a
 * sibling component that tokenises its own rows while it paints.
 */
#include "code_editor/maps/CodeMap.h"

#include "code_editor/editor/FullEditor.h"
#include "toolkit/identifiers/ToolkitIdentifiers.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <array>
#include <cwctype>

namespace mcl
{
namespace
{
/** A fixed opacity pattern per character, between 40 % and full. */
float noiseAlpha(juce::juce_wchar c)
{
    // The product is cut to 32 unsigned bits, so it wraps in a defined way and a character gets
    // the same value each time. Character 0 gives noise 0 and opacity 0.4; character 1 leaves
    // remainder 20, so about 0.46.
    const auto mixed = (juce::uint32) ((juce::uint64) (juce::uint32) c * 120954801ull);
    const float noise = (float) (mixed % 313u) / 313.0f;
    return juce::jlimit(0.0f, 1.0f, noise + 0.4f);
}

juce::uint8 noiseAlphaByte(juce::juce_wchar c)
{
    return (juce::uint8) juce::roundToInt(noiseAlpha(c) * 255.0f);
}

/** The map's blocks are almost all ASCII: those skip the locale's classification. */
bool isSpace(juce::juce_wchar c)
{
    return c < 128 ? (c == ' ' || (c >= 9 && c <= 13)) : std::iswspace((wint_t) c) != 0;
}

bool isUpper(juce::juce_wchar c)
{
    return c < 128 ? (c >= 'A' && c <= 'Z') : std::iswupper((wint_t) c) != 0;
}

juce::uint8 alphaFor(juce::juce_wchar c)
{
    // The table is filled on the first call and only read afterwards. Characters from 128 on are
    // computed per call, and the test against 0 matters where the character type is signed.
    static const auto ascii = [] {
        std::array<juce::uint8, 128> a {};
        for (int i = 0; i < 128; ++i)
            a[(size_t) i] = noiseAlphaByte((juce::juce_wchar) i);
        return a;
    }();
    return c >= 0 && c < 128 ? ascii[(size_t) c] : noiseAlphaByte(c);
}

void fadeOutAndDelete(std::unique_ptr<juce::Component>& c)
{
    if (c == nullptr)
        return;
    // The animator fades a proxy image of the component over 200 ms, which is why the component
    // itself can be deleted right below while the fade still runs.
    if (c->isShowing())
        juce::Desktop::getInstance().getAnimator().animateComponent(c.get(), c->getBounds(), 0.0f, 200, true, 1.0, 1.0);
    c->setVisible(false);
    c = nullptr;
}
} // namespace

CodeMap::CodeMap(TextDocument& doc) : document(doc)
{
    document.getCodeDocument().addListener(this);
    document.addSelectionListener(this);
    visibleLines = document.getDisplayedLineRange();
}

// The listeners go first, so that no document callback can restart the rebuild timer during
// teardown. The preview holds a reference to this map and is deleted while the map still exists.
CodeMap::~CodeMap()
{
    document.getCodeDocument().removeListener(this);
    document.removeSelectionListener(this);
    colouredRectangles.clear();
    preview = nullptr;
    rebuilder.stopTimer();
    stopTimer();
}

FullEditor* CodeMap::getFullEditor() const
{
    // The parent is tested by itself because findParentComponentOfClass begins with the parent of
    // the component it is called on. The result is null while the map is not inside an editor, and
    // callers have to check for that.
    auto* p = getParentComponent();
    if (auto* fe = dynamic_cast<FullEditor*>(p))
        return fe;
    return p != nullptr ? p->findParentComponentOfClass<FullEditor>() : nullptr;
}

juce::CodeTokeniser* CodeMap::getTokeniser() const
{
    auto* fe = getFullEditor();
    return fe != nullptr ? fe->editor.tokeniser.get() : nullptr;
}

juce::CodeEditorComponent::ColourScheme* CodeMap::getColourScheme() const
{
    auto* fe = getFullEditor();
    return fe != nullptr ? &fe->editor.colourScheme : nullptr;
}

bool CodeMap::isActive() const
{
    return document.getCodeDocument().getNumLines() < maxLines;
}

int CodeMap::getNumLinesToShow() const
{
    // A line is at least two pixels high: a map of 600 pixels shows at most 300 lines, and a
    // shorter document shows all of its lines.
    return juce::jmin(getHeight() / 2, document.getCodeDocument().getNumLines());
}

float CodeMap::getYForLine(int line) const
{
    if (line < displayedLines.getStart())
        return 0.0f;
    if (line < displayedLines.getEnd())
        return (float) getHeight() * (float) (line - displayedLines.getStart()) / (float) displayedLines.getLength();
    return (float) getHeight();
}

// The inverse of getYForLine inside the map, but without clamping: a y above or below the map
// gives a line outside the displayed range.
float CodeMap::getLineForY(float y) const
{
    if (getHeight() <= 0)
        return (float) displayedLines.getStart();
    return y / (float) getHeight() * (float) displayedLines.getLength() + (float) displayedLines.getStart();
}

void CodeMap::rebuild()
{
    colouredRectangles.clear();

    if (!isActive() || !isShowing())
    {
        // A map that is off screen gives its memory back and stays dirty, so that
        // visibilityChanged can build it when it appears.
        colouredRectangles.shrink_to_fit();
        dirty = true;
        return;
    }
    dirty = false;
    buildRectangles();
}

void CodeMap::TokenCache::invalidate()
{
    // The old tokens stay in the list, but the next update neither keeps nor matches them.
    valid = false;
    editStart = editEnd = -1;
    editDelta = 0;
}

// Merges an edit into one changed range that covers all edits since the last update. Inserting 3
// characters at 10 gives [10, 13) with delta 3; deleting 2 at 20 then gives [10, 20) with delta 1,
// which was [10, 19) in the old text.
void CodeMap::TokenCache::noteEdit(int position, int removed, int inserted)
{
    if (!valid)
        return;

    if (editStart < 0)
    {
        editStart = position;
        editEnd = position + inserted;
    }
    else
    {
        // The end of the range and the end of the removed text are both in coordinates from before
        // this edit, so the larger one is taken first and then moved by the net length.
        editStart = juce::jmin(editStart, position);
        editEnd = juce::jmax(editEnd, position + removed) + inserted - removed;
    }
    editDelta += inserted - removed;
}

void CodeMap::TokenCache::read(const juce::CodeDocument& code, juce::CodeTokeniser& tokeniser, int start, size_t firstKept, size_t firstOld)
{
    // The result is gathered in scratch because the old tokens are still needed for matching:
    // first the kept ones, then the newly read ones, then the moved tail.
    scratch.assign(tokens.begin(), tokens.begin() + (std::ptrdiff_t) firstKept);
    size_t old = firstOld;
    bool resynced = false;
    int readEnd = start;
    juce::CodeDocument::Iterator it(juce::CodeDocument::Position(code, start));
    while (!it.isEOF())
    {
        const int position = it.getPosition();
        // From a start shared with an old token behind the edit on, every token is the old one.
        while (old < tokens.size() && tokens[old].start + editDelta < position)
            ++old;
        // Before editEnd a matching start proves nothing, since the text there has changed. At or
        // behind it the remaining text is the old text moved by editDelta.
        if (old < tokens.size() && tokens[old].start + editDelta == position && position >= editEnd)
        {
            resynced = true;
            break;
        }
        const int type = tokeniser.readNextToken(it);
        const int end = it.getPosition();
        // A tokeniser that did not advance would keep this loop running forever.
        if (end == position)
            break;
        scratch.push_back({position, end, type});
        readEnd = end;
    }
    lastRead = readEnd - start;
    // Without a meeting point the reading went on to the end, and the old tail is dropped because
    // new tokens cover that text.
    if (resynced)
        for (; old < tokens.size(); ++old)
            scratch.push_back({tokens[old].start + editDelta, tokens[old].end + editDelta, tokens[old].type});
    // Swapping leaves both buffers allocated for the next update.
    std::swap(tokens, scratch);
    scratch.clear();
}

void CodeMap::TokenCache::update(const juce::CodeDocument& code, juce::CodeTokeniser& tokeniser)
{
    // A new tokeniser at the address of a deleted one of another kind is a new tokeniser too.
    if (!valid || tokenisedWith != &tokeniser || tokeniserType != &typeid(tokeniser))
    {
        tokenisedWith = &tokeniser;
        tokeniserType = &typeid(tokeniser);
        valid = true;
        editStart = editEnd = -1;
        editDelta = 0;
        // Keeps no token from the front and sets the first old token past the end, so nothing can
        // be matched and the whole document is read.
        read(code, tokeniser, 0, 0, tokens.size());
        return;
    }
    if (editStart < 0)
    {
        lastRead = 0;
        return;
    }

    // The end of the changed text in old coordinates. Inserting 3 characters at 100 gives editEnd
    // 103, delta 3 and oldEnd 100; an old token starting at 104 can then meet a new one at 107.
    const int oldEnd = editEnd - editDelta;
    const juce::CodeDocument::Position editPosition(code, editStart);
    const int editLineStart = editPosition.getPosition() - editPosition.getIndexInLine();
    // Tokens are contiguous and in order, so a binary search works, and text before the edit has
    // the same positions in old and new. For an edit at 500 on a line starting at 480 the limit is
    // min(480, 436) = 436: tokens ending at or before 436 are kept.
    const auto byEnd = std::upper_bound(tokens.begin(), tokens.end(), juce::jmin(editLineStart, editStart - lookahead),
                                        [](int p, const Token& t) { return p < t.end; });
    const auto firstKept = (size_t) (byEnd - tokens.begin());
    // Reading has to begin on a token boundary: the start of the first token not kept, or the end
    // of the last one when all are kept.
    const int start = firstKept < tokens.size() ? tokens[firstKept].start : (tokens.empty() ? 0 : tokens.back().end);
    const auto byStart = std::lower_bound(tokens.begin(), tokens.end(), oldEnd, [](const Token& t, int p) { return t.start < p; });
    read(code, tokeniser, start, firstKept, (size_t) (byStart - tokens.begin()));
    editStart = editEnd = -1;
    editDelta = 0;
}

void CodeMap::codeDocumentTextInserted(const juce::String& text, int position)
{
    // The edit must be noted now, while its position fits the text; the timer only delays the
    // rebuild. Each further edit restarts the 300 ms, so steady typing leads to one rebuild at the
    // pause.
    tokenCache.noteEdit(position, 0, text.length());
    rebuilder.startTimer(300);
}

void CodeMap::codeDocumentTextDeleted(int start, int end)
{
    tokenCache.noteEdit(start, end - start, 0);
    rebuilder.startTimer(300);
}

// Without a tokeniser or colour scheme there are no blocks, but the displayed range is still
// updated, so the band for the editor's view can be drawn.
void CodeMap::buildRectangles()
{
    colouredRectangles.clear();
    auto& code = document.getCodeDocument();
    if (!isActive())
        return;

    // an empty document or a map too small for one line has nothing to map
    if (code.getNumLines() == 0 || getNumLinesToShow() == 0)
    {
        displayedLines = {};
        repaint();
        return;
    }

    auto* tokeniser = getTokeniser();
    auto* scheme = getColourScheme();
    if (tokeniser != nullptr && scheme != nullptr)
    {
        tokenCache.update(code, *tokeniser);

        // The column width comes from the longest line, which the walk itself measures: it
        // starts with the last build's width and walks once more only when that was wrong.
        const auto widthFor = [this](int longest) { return (float) (getWidth() - 6) / (float) juce::jlimit(1, 80, longest); };
        const int longest = addRectangles(*scheme, widthFor(longestLine));
        // Lengths are compared after clamping to 80 columns, so a change from 90 to 120 needs no
        // second walk. In a map 150 pixels wide, a longest line of 40 gives columns of 144 / 40 =
        // 3.6 pixels.
        if (juce::jlimit(1, 80, longest) != juce::jlimit(1, 80, longestLine))
            addRectangles(*scheme, widthFor(longest));
        longestLine = longest;
    }
    // The line count may have changed, so the displayed range is derived again from the same
    // visible lines.
    setVisibleLines(visibleLines);
    repaint();
}

// Rectangles are placed from the top of the document, not of the map, so they can lie far below
// the map's height; paint moves them up. The caller makes sure that at least one line can be
// shown, as the line height divides by that number.
int CodeMap::addRectangles(const juce::CodeEditorComponent::ColourScheme& scheme, float charWidth)
{
    colouredRectangles.clear();
    auto& code = document.getCodeDocument();
    const float lineHeight = (float) getHeight() / (float) getNumLinesToShow();

    // one line's characters at a time: positions and characters come from the line's text
    // instead of a document lookup per character
    const int numLines = code.getNumLines();
    int longest = 1;
    int line = -1;
    int lineStart = 0;
    std::u32string lineText;
    // The line break stays in lineText because document positions count it, but it is left out of
    // the measured length: "ab" with a carriage return and line feed has 4 characters and counts
    // as 2.
    const auto loadLine = [&](int newLine) {
        line = newLine;
        lineText.clear();
        int breakLength = 0;
        for (auto p = code.getLine(line).getCharPointer(); !p.isEmpty();)
        {
            const auto c = (char32_t) p.getAndAdvance();
            lineText.push_back(c);
            breakLength = (c == '\r' || c == '\n') ? breakLength + 1 : 0;
        }
        longest = juce::jmax(longest, (int) lineText.size() - breakLength);
    };
    loadLine(0);

    colouredRectangles.reserve((size_t) code.getNumCharacters());
    for (const auto& token : tokenCache.getTokens())
    {
        const int type = token.type;
        const auto colour = juce::isPositiveAndBelow(type, scheme.types.size()) ? scheme.types.getReference(type).colour : juce::Colours::white;
        // A token may start beyond the loaded line; the loop below then carries the column over.
        // With a line of 10 characters starting at 40, a token at 53 has column 13, which becomes
        // column 3 of the line starting at 50.
        int column = token.start - lineStart;
        for (int position = token.start; position < token.end;)
        {
            if (column >= (int) lineText.size())
            {
                if (line + 1 >= numLines)
                    break;
                column -= (int) lineText.size();
                lineStart += (int) lineText.size();
                loadLine(line + 1);
                continue;
            }
            // Whitespace gets a rectangle as well, a transparent one: paint leaves out its block
            // but needs it to mark a selection.
            const auto c = (juce::juce_wchar) lineText[(size_t) column];
            // built in place: a copy of a rectangle assembled field by field is what costs here
            colouredRectangles.emplace_back(line, isUpper(c), isSpace(c) ? juce::Colour(0x00000000) : colour.withAlpha(alphaFor(c)), position,
                                            juce::Rectangle<float>((float) column * charWidth + 3.0f, (float) line * lineHeight, charWidth, lineHeight));
            // a carriage return and line feed pair is one step
            const bool pair = c == '\r' && column + 1 < (int) lineText.size() && lineText[(size_t) column + 1] == '\n';
            column += pair ? 2 : 1;
            position += pair ? 2 : 1;
        }
    }

    // lines the tokens never reached count for the width as well
    for (int i = line + 1; i < numLines; ++i)
        loadLine(i);
    return longest;
}

void CodeMap::setVisibleLines(juce::Range<int> r)
{
    const int n = document.getCodeDocument().getNumLines();
    // The same limit as isActive, written the other way round.
    if (n > maxLines - 1)
        return;

    visibleLines = r;
    const int toShow = getNumLinesToShow();
    if (n == 0 || toShow == 0)
    {
        displayedLines = {};
        repaint();
        return;
    }

    const float extra = (float) (toShow - r.getLength());
    const float fraction = (float) r.getStart() / (float) n;
    int start = r.getStart() - juce::roundToInt(extra * fraction);
    int end = r.getEnd() + juce::roundToInt((1.0f - fraction) * extra);
    displayedLines = {start, juce::jmax(start, end)};

    // At either end of the document the range is moved rather than cut, so that the map stays
    // filled: -5 to 95 becomes 0 to 100.
    if (start < 0)
        displayedLines = {0, juce::jmax(0, end - start)};

    if (n < displayedLines.getEnd())
    {
        const int s = displayedLines.getStart() + n - displayedLines.getEnd();
        displayedLines = {s, juce::jmax(s, n)};
    }

    // A view reaching past the last line is moved back too: 80 to 120 in a document of 100 lines
    // becomes 60 to 100.
    if (n < r.getEnd())
    {
        const int s = n + r.getStart() - r.getEnd();
        visibleLines = {s, juce::jmax(s, n)};
    }
    repaint();
}

void CodeMap::paint(juce::Graphics& g)
{
    if (!isActive() || displayedLines.isEmpty())
        return;

    auto& code = document.getCodeDocument();
    juce::SparseSet<int> selected;
    for (auto s : document.getSelections())
    {
        if (s.head == s.tail)
            continue;
        auto o = s.oriented();
        const int a = juce::CodeDocument::Position(code, o.head.x, o.head.y).getPosition();
        const int b = juce::CodeDocument::Position(code, o.tail.x, o.tail.y).getPosition();
        // The range's end is exclusive, so the added 1 takes in the character at the end position.
        selected.addRange({a, juce::jmax(a, b + 1)});
    }

    const auto& tree = document.getFoldableLineRangeHolder();
    juce::RectangleList<float> selectionArea;
    // Negative means not set yet. The first rectangle drawn sets the offset, rounded down to a
    // whole pixel, and so lands at the top of the map. Folded lines after it are skipped but leave
    // their height blank.
    float yOffset = -1.0f;
    // the rectangles are in document order: only the displayed lines' part is walked
    const auto first = std::lower_bound(colouredRectangles.begin(), colouredRectangles.end(), displayedLines.getStart(),
                                         [](const ColouredRectangle& r, int line) { return r.line < line; });
    for (auto it = first; it != colouredRectangles.end() && it->line < displayedLines.getEnd(); ++it)
    {
        const auto& r = *it;
        if (tree.isFolded(r.line))
            continue;
        if (yOffset < 0.0f)
            yOffset = (float) (int) r.area.getY();
        const float y = r.area.getY() - yOffset;
        const bool inView = visibleLines.contains(r.line);

        // Reaches from the left edge to the character's right side, so a selected line is marked
        // up to its last selected character.
        if (selected.contains(r.position))
            selectionArea.add({0.0f, y, juce::jmax(0.0f, r.area.getRight()), r.area.getHeight()});

        if (!r.colour.isTransparent())
        {
            // Blocks outside the editor's view are dimmed: an alpha of 200 becomes 80.
            const int alpha = juce::jmin(255, juce::roundToInt((float) r.colour.getAlpha() * (inView ? 1.0f : 0.4f)));
            g.setColour(r.colour.withAlpha((juce::uint8) alpha));
            float h = r.area.getHeight() * 0.75f;
            const float w = r.area.getWidth() * 0.8f;
            float top = y;
            // Characters that are not upper case lose the top third of their block, which gives
            // the words a recognisable outline.
            if (!r.upperCase)
            {
                const float cut = h * 0.33f;
                top += cut;
                h -= cut;
            }
            g.fillRect(r.area.getX(), top, w, h);
        }
    }

    g.setColour(juce::Colour(0x660000FF));
    g.fillRectList(selectionArea);

    const float y1 = getYForLine(visibleLines.getStart());
    const float y2 = getYForLine(visibleLines.getEnd());
    g.setColour(juce::Colour(0x33808080));
    const juce::Rectangle<float> band(0.0f, y1, (float) getWidth(), y2 - y1);
    g.fillRoundedRectangle(band, 1.0f);
    g.drawRoundedRectangle(band, 1.0f, 1.0f);

    if (hoveredLine != -1 && !dragging)
    {
        const int half = visibleLines.getLength() / 2;
        const float top = getYForLine(hoveredLine - half);
        const float bottom = getYForLine(hoveredLine + half);
        g.setColour(juce::Colour(0x1AFFFFFF));
        g.fillRect(0.0f, top, (float) getWidth(), bottom - top);
    }
}

void CodeMap::resized()
{
    // Column width, line height and the number of lines that fit all depend on the size, so this
    // does not wait for the timer.
    rebuild();
}

void CodeMap::visibilityChanged()
{
    if (isVisible() && dirty)
        rebuild();
}

void CodeMap::centreEditorOn(int line)
{
    const int len = document.getDisplayedLineRange().getLength();
    const int s = line - len / 2;
    document.setDisplayedLineRange({s, juce::jmax(s, s + len)});
}

void CodeMap::closePreview()
{
    // Ownership moves out first, so preview is null at once and the next mouse move can create a
    // new one.
    std::unique_ptr<juce::Component> p(preview.release());
    fadeOutAndDelete(p);
}

juce::Rectangle<int> CodeMap::getPreviewBounds(const juce::MouseEvent& e) const
{
    return getPreviewBounds(e.position);
}

// The preview keeps the editor's proportions and leaves the map's width free on the right. For an
// editor of 1200 by 800 and a map of 150, it is 400 wide and about 267 high. It slides over the
// free height with the mouse: at half the map's height its top is at about 267.
juce::Rectangle<int> CodeMap::getPreviewBounds(juce::Point<float> mouse) const
{
    auto* fe = getFullEditor();
    if (fe == nullptr || getHeight() <= 0)
        return {};
    const auto b = fe->getBounds().toFloat();
    const float W = b.getWidth(), H = b.getHeight();
    if (W <= 0.0f || H <= 0.0f)
        return {};
    const float space = W - juce::jmin(W, (float) getWidth());
    const float pw = juce::jmin((float) ((int) W / 3), 600.0f, space);
    const float ph = pw / (W / H);
    const float freeSpace = H - ph;
    const float relative = mouse.y / (float) getHeight();
    const float top = juce::jmin(H, freeSpace * relative);
    const float height = H - top - juce::jmin(H - top, (1.0f - relative) * freeSpace);
    return {juce::roundToInt(b.getX() + space - pw), juce::roundToInt(b.getY() + top), juce::roundToInt(pw), juce::roundToInt(height)};
}

void CodeMap::mouseMove(const juce::MouseEvent& e)
{
    hoveredLine = (int) getLineForY(e.position.y);
    if (allowHover && preview == nullptr)
    {
        if (auto* p = getParentComponent())
        {
            preview = std::make_unique<HoverPreview>(*this, hoveredLine);
            p->addChildComponent(*preview);
            // The bounds come before the row: the number of rows follows from the height, which
            // was still 0 in the constructor.
            preview->setBounds(getPreviewBounds(e));
            preview->setCenterRow(hoveredLine);
            juce::Desktop::getInstance().getAnimator().fadeIn(preview.get(), 600);
        }
    }
    else if (preview != nullptr)
    {
        preview->setBounds(getPreviewBounds(e));
        preview->setCenterRow((int) getLineForY(e.position.y));
    }
    repaint();
}

void CodeMap::mouseExit(const juce::MouseEvent&)
{
    hoveredLine = -1;
    closePreview();
    repaint();
}

juce::PopupMenu CodeMap::createMenu() const
{
    juce::PopupMenu m;
    m.addItem(1, "Small Width", true, getWidth() < 100);
    m.addItem(2, "Normal Width", true, getWidth() > 100);
    m.addItem(3, "Enable Hover Preview", true, allowHover);
    return m;
}

// The ids are those of createMenu. The choice is written as a setting through FullEditor; neither
// the width nor allowHover is changed here.
void CodeMap::performMenuItem(int id)
{
    using namespace mivo::CodeEditorSettingIds;
    if (id == 1)
        FullEditor::saveSetting(this, MapWidth, 75);
    else if (id == 2)
        FullEditor::saveSetting(this, MapWidth, 150);
    else if (id == 3)
        FullEditor::saveSetting(this, EnableHover, !allowHover);
}

void CodeMap::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The menu is shown asynchronously and outlives this call, so the map owns the look and
        // feel. The callback checks the map through a safe pointer because it may have been
        // deleted by then; result 0 means nothing was chosen.
        if (menuLookAndFeel == nullptr)
            menuLookAndFeel = std::make_unique<mivo::PopupLookAndFeel>();
        auto m = createMenu();
        m.setLookAndFeel(menuLookAndFeel.get());
        juce::Component::SafePointer<CodeMap> safe(this);
        m.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMousePosition(), [safe](int result) {
            if (safe != nullptr && result != 0)
                safe->performMenuItem(result);
        });
        return;
    }

    closePreview();
    // The scroll starts from the middle of the current view, because centreEditorOn takes a middle
    // line too.
    currentAnimatedLine = (float) (visibleLines.getStart() + visibleLines.getLength() / 2);
    targetAnimatedLine = getLineForY(e.position.y);
    startTimer(60);
}

void CodeMap::timerCallback()
{
    currentAnimatedLine = (targetAnimatedLine + currentAnimatedLine) * 0.5f;
    if (currentAnimatedLine == targetAnimatedLine)
        stopTimer();
    if ((int) currentAnimatedLine >= 0)
        centreEditorOn((int) currentAnimatedLine);
}

void CodeMap::mouseDrag(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (e.mouseWasDraggedSinceMouseDown() && !dragging)
    {
        dragging = true;
        // The click's animation would otherwise keep pulling the view away from the mouse.
        stopTimer();
    }
    if (dragging && getHeight() > 0)
    {
        const int n = document.getCodeDocument().getNumLines();
        const int line = (int) juce::jlimit(0.0f, (float) n, (float) e.y / (float) getHeight() * (float) n);
        centreEditorOn(line);
    }
    hoveredLine = (int) getLineForY(e.position.y);
    repaint();
}

void CodeMap::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    // Still running means the press did not become a drag, so the view jumps to the clicked line
    // instead of finishing the animation.
    if (isTimerRunning())
    {
        stopTimer();
        if ((int) targetAnimatedLine >= 0)
            centreEditorOn((int) targetAnimatedLine);
    }
}

CodeMap::HoverPreview::HoverPreview(CodeMap& p, int row) : parent(p)
{
    setInterceptsMouseClicks(false, false);
    setCenterRow(row);
}

CodeMap::HoverPreview::~HoverPreview() = default;

// Half the rows that fit go to each side: 300 pixels at a font height of 15 are 20 rows, so row 50
// gives 40 to 60. Near the top the range is moved to start at 0 with its length kept.
void CodeMap::HoverPreview::setCenterRow(int row)
{
    centerRow = row;
    const float fontHeight = parent.getDocument().getFont().getHeight();
    const float half = fontHeight > 0.0f ? (float) getHeight() / fontHeight * 0.5f : 0.0f;
    const int a = (int) ((float) row - half);
    const int b = (int) ((float) row + half);
    rows = {a, juce::jmax(a, b)};
    if (a < 0)
        rows = {0, juce::jmax(0, b - a)};
    repaint();
}

void CodeMap::HoverPreview::paint(juce::Graphics& g)
{
    auto& doc = parent.getDocument();
    auto& code = doc.getCodeDocument();
    const auto& tree = doc.getFoldableLineRangeHolder();

    int first = rows.getStart();
    // Tokenising starts at the beginning of the enclosing fold range where there is one, since
    // starting in the middle of a construct could give other tokens.
    if (auto range = tree.getRangeForLine(rows.getStart()))
        first = range->getStartOfInnermostRange(rows.getStart());
    if (first < 0)
        first = rows.getStart();
    const int last = juce::jmax(first, rows.getEnd() + 1);
    const int numLines = code.getNumLines();

    auto* tokeniser = parent.getTokeniser();
    auto* scheme = parent.getColourScheme();
    if (tokeniser != nullptr && rows.getEnd() >= first && numLines > 0)
    {
        juce::Array<Selection> zones;
        juce::CodeDocument::Iterator it(juce::CodeDocument::Position(code, juce::jmax(first, 0), 0));
        while (!it.isEOF() && it.getLine() <= rows.getEnd())
        {
            const auto a = it.toPosition();
            const int type = tokeniser->readNextToken(it);
            const auto b = it.toPosition();
            if (a.getPosition() == b.getPosition())
                break;
            zones.add(Selection({a.getLineNumber(), a.getIndexInLine()}, {b.getLineNumber(), b.getIndexInLine()}).withToken(type));
        }
        const juce::Range<int> lines(juce::jlimit(0, numLines, first), juce::jlimit(0, numLines, last));
        // Old tokens of these lines are cleared before the new ones are applied. This changes the
        // shared document, not a copy.
        doc.clearTokens(lines);
        doc.applyTokens(lines, zones);
    }

    juce::Rectangle<float> area;
    for (int j = juce::jmax(0, rows.getStart()); j < juce::jmin(numLines, rows.getEnd() + 2); ++j)
    {
        const auto b = doc.getBoundsOnRow(j, {0, doc.getNumColumns(j)}, PastEndMode::lastCharacter).getBounds();
        area = area.isEmpty() ? b : area.getUnion(b);
    }

    const auto bounds = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xEE333333));
    g.fillRoundedRectangle(bounds, 4.0f);
    g.setColour(juce::Colour(0x99FFFFFF));
    g.drawRoundedRectangle(bounds.reduced(1.0f), 4.0f, 1.0f);

    if (scheme == nullptr)
        return;

    juce::Graphics::ScopedSaveState save(g);
    // Maps preview coordinates to document coordinates and is added inverted, so with scale 1 the
    // text appears at two thirds of its size. The top left of the rows lands about 6.7 pixels
    // inside the preview.
    const auto t = juce::AffineTransform::scale(1.5f / scale).translated(area.getX() - 10.0f, area.getY() - 10.0f);
    g.addTransform(t.inverted());
    // One pass per token type, as each type is drawn in a single colour.
    for (int i = 0; i < scheme->types.size(); ++i)
    {
        g.setColour(scheme->types.getReference(i).colour);
        doc.findGlyphsIntersecting(area, i).draw(g);
    }
}
} // namespace mcl
