#include "code_editor/maps/CodeMap.h"

#include "code_editor/editor/FullEditor.h"
#include "toolkit/identifiers/ToolkitIdentifiers.h"
#include "ui/widgets/PopupLookAndFeel.h"

#include <cwctype>

namespace mcl
{
namespace
{
/** A fixed opacity pattern per character, between 40 % and full. */
float noiseAlpha(juce::juce_wchar c)
{
    const auto mixed = (juce::uint32) ((juce::uint64) (juce::uint32) c * 120954801ull);
    const float noise = (float) (mixed % 313u) / 313.0f;
    return juce::jlimit(0.0f, 1.0f, noise + 0.4f);
}

void fadeOutAndDelete(std::unique_ptr<juce::Component>& c)
{
    if (c == nullptr)
        return;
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

float CodeMap::getLineForY(float y) const
{
    if (getHeight() <= 0)
        return (float) displayedLines.getStart();
    return y / (float) getHeight() * (float) displayedLines.getLength() + (float) displayedLines.getStart();
}

void CodeMap::rebuild()
{
    colouredRectangles.clearQuick();
    colouredRectangles.minimiseStorageOverheads();

    if (!isActive() || !isShowing())
    {
        dirty = true;
        return;
    }
    dirty = false;
    buildRectangles();
}

void CodeMap::buildRectangles()
{
    colouredRectangles.clearQuick();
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

    int longest = 1;
    for (int i = 0; i < code.getNumLines(); ++i)
        longest = juce::jmax(longest, code.getLine(i).trimCharactersAtEnd("\r\n").length());
    const float charWidth = (float) (getWidth() - 6) / (float) juce::jlimit(1, 80, longest);
    const float lineHeight = (float) getHeight() / (float) getNumLinesToShow();

    if (auto* tokeniser = getTokeniser())
    {
        auto* scheme = getColourScheme();
        if (scheme == nullptr)
            return;

        // one line's characters at a time: positions and characters come from the line's text
        // instead of a document lookup per character
        int cachedLine = -1;
        int lineStart = 0;
        std::u32string lineText;
        const auto loadLine = [&](int line) {
            if (line == cachedLine)
                return;
            cachedLine = line;
            lineStart = juce::CodeDocument::Position(code, line, 0).getPosition();
            lineText.clear();
            for (auto p = code.getLine(line).getCharPointer(); !p.isEmpty();)
                lineText.push_back((char32_t) p.getAndAdvance());
        };

        colouredRectangles.ensureStorageAllocated(code.getNumCharacters());
        const int numLines = code.getNumLines();
        juce::CodeDocument::Iterator it(code);
        while (!it.isEOF())
        {
            const int startPosition = it.getPosition();
            int line = it.getLine();
            const int type = tokeniser->readNextToken(it);
            const auto colour = juce::isPositiveAndBelow(type, scheme->types.size()) ? scheme->types.getReference(type).colour : juce::Colours::white;
            const int endPosition = it.getPosition();
            if (startPosition == endPosition)
                break;

            loadLine(line);
            int column = startPosition - lineStart;
            for (int position = startPosition; position < endPosition;)
            {
                if (column >= (int) lineText.size())
                {
                    if (line + 1 >= numLines)
                        break;
                    column -= (int) lineText.size();
                    loadLine(++line);
                    continue;
                }
                const auto c = (juce::juce_wchar) lineText[(size_t) column];
                ColouredRectangle r;
                r.line = line;
                r.position = position;
                r.area = {(float) column * charWidth + 3.0f, (float) line * lineHeight, charWidth, lineHeight};
                r.upperCase = std::iswupper((wint_t) c) != 0;
                r.colour = std::iswspace((wint_t) c) != 0 ? juce::Colour(0x00000000) : colour.withAlpha((juce::uint8) juce::roundToInt(noiseAlpha(c) * 255.0f));
                colouredRectangles.add(r);
                // a carriage return and line feed pair is one step
                const bool pair = c == '\r' && column + 1 < (int) lineText.size() && lineText[(size_t) column + 1] == '\n';
                column += pair ? 2 : 1;
                position += pair ? 2 : 1;
            }
        }
    }
    setVisibleLines(visibleLines);
    repaint();
}

void CodeMap::setVisibleLines(juce::Range<int> r)
{
    const int n = document.getCodeDocument().getNumLines();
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

    if (start < 0)
        displayedLines = {0, juce::jmax(0, end - start)};

    if (n < displayedLines.getEnd())
    {
        const int s = displayedLines.getStart() + n - displayedLines.getEnd();
        displayedLines = {s, juce::jmax(s, n)};
    }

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
        selected.addRange({a, juce::jmax(a, b + 1)});
    }

    const auto& tree = document.getFoldableLineRangeHolder();
    juce::RectangleList<float> selectionArea;
    float yOffset = -1.0f;
    // the rectangles are in document order: only the displayed lines' part is walked
    const auto* first = std::lower_bound(colouredRectangles.begin(), colouredRectangles.end(), displayedLines.getStart(),
                                         [](const ColouredRectangle& r, int line) { return r.line < line; });
    for (auto* it = first; it != colouredRectangles.end() && it->line < displayedLines.getEnd(); ++it)
    {
        const auto& r = *it;
        if (tree.isFolded(r.line))
            continue;
        if (yOffset < 0.0f)
            yOffset = (float) (int) r.area.getY();
        const float y = r.area.getY() - yOffset;
        const bool inView = visibleLines.contains(r.line);

        if (selected.contains(r.position))
            selectionArea.add({0.0f, y, juce::jmax(0.0f, r.area.getRight()), r.area.getHeight()});

        if (!r.colour.isTransparent())
        {
            const int alpha = juce::jmin(255, juce::roundToInt((float) r.colour.getAlpha() * (inView ? 1.0f : 0.4f)));
            g.setColour(r.colour.withAlpha((juce::uint8) alpha));
            float h = r.area.getHeight() * 0.75f;
            const float w = r.area.getWidth() * 0.8f;
            float top = y;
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
    std::unique_ptr<juce::Component> p(preview.release());
    fadeOutAndDelete(p);
}

juce::Rectangle<int> CodeMap::getPreviewBounds(const juce::MouseEvent& e) const
{
    return getPreviewBounds(e.position);
}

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
    const auto t = juce::AffineTransform::scale(1.5f / scale).translated(area.getX() - 10.0f, area.getY() - 10.0f);
    g.addTransform(t.inverted());
    for (int i = 0; i < scheme->types.size(); ++i)
    {
        g.setColour(scheme->types.getReference(i).colour);
        doc.findGlyphsIntersecting(area, i).draw(g);
    }
}
} // namespace mcl
