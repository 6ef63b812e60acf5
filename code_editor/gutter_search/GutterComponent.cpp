/*
 * Draws the strip beside the code, with its line numbers, fold marks and breakpoints, and turns
 * clicks on it into fold and breakpoint changes. Rows come from the document in its own
 * coordinates, and getRowBounds maps them through the view transform for painting and hit testing
 * alike. The row last found under the mouse is kept in hoveredRow, where the popups get their
 * anchor. Breakpoints hold positions that move with edits, and sendBreakpointChange tells the
 * listeners about changes. Flashes live in blinkHandler, whose timer runs only while there are
 * some.
 */
#include "code_editor/gutter_search/GutterComponent.h"

#include "code_editor/editor/TextEditor.h"
#include "code_editor/gutter_search/BreakpointPopup.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include <cmath>

namespace mcl
{
namespace
{
// Stands for "no condition": hasCondition and createInjectedCode compare with this exact text.
const juce::String trueText("true");

// Rounds a coordinate to the physical pixel grid: 10.3 at scale 1.5 is 15.45 pixels, rounded to
// 15, which gives 10. A scale of zero or less leaves it unchanged, which also avoids the division
// by zero.
float snapToPhysical(float v, float scale)
{
    return scale > 0.0f ? std::round(v * scale) / scale : v;
}
} // namespace

GutterComponent::Breakpoint::Breakpoint(juce::Value::Listener* listener, int row, juce::CodeDocument& doc)
    : position(doc, row, 0)
{
    // The defaults are set before the listener is attached, so creating a breakpoint does not
    // itself report value changes.
    condition = trueText;
    useCondition = true;
    enabled = true;
    logExpression = juce::String();
    breakWhenHit = true;
    blinkWhenHit = false;
    // From here on the document moves the position as text is edited, so the breakpoint stays with
    // its line. The document keeps a pointer to the position, which is why the destructor switches
    // this off.
    position.setPositionMaintained(true);
    if (listener != nullptr)
        for (auto* v : {&condition, &useCondition, &enabled, &logExpression, &breakWhenHit, &blinkWhenHit})
            v->addListener(listener);
}

GutterComponent::Breakpoint::~Breakpoint()
{
    position.setPositionMaintained(false);
}

juce::String GutterComponent::Breakpoint::getCondition() const
{
    // Switching the condition off yields "true" but keeps the typed text, which returns when it is
    // switched on again.
    return (bool) useCondition.getValue() ? condition.toString() : trueText;
}

bool GutterComponent::Breakpoint::hasCondition() const
{
    // Looks at the stored text alone, not at useCondition.
    return condition.toString() != trueText;
}

juce::Path GutterComponent::Breakpoint::createShape() const
{
    // The shape fills the unit square, a diamond with a condition and a circle without; paint
    // scales it to the marker's size.
    juce::Path p;
    if (hasCondition())
    {
        p.startNewSubPath(0.0f, 0.5f);
        p.lineTo(0.5f, 0.0f);
        p.lineTo(1.0f, 0.5f);
        p.lineTo(0.5f, 1.0f);
        p.closeSubPath();
    }
    else
    {
        p.addEllipse(0.0f, 0.0f, 1.0f, 1.0f);
    }
    return p;
}

// Puts the breakpoint's calls in front of the line's own text, adding no line break, so that line
// numbers stay the same. With condition x>3, log expression x and break on, "foo();" becomes
// "if(x>3){ Console.print(x); }Console.stop(x>3); foo();". A new breakpoint with the default
// values gives "Console.stop(true); foo();".
juce::String GutterComponent::Breakpoint::createInjectedCode(const juce::String& line) const
{
    if (!(bool) enabled.getValue())
        return line;
    const auto c = getCondition();
    const auto log = logExpression.toString();
    const bool conditional = c != trueText;
    juce::String s;
    if (log.isNotEmpty() || (bool) blinkWhenHit.getValue())
    {
        // The condition guards blink and print through an if, while Console.stop further down gets
        // it as its argument and so stands outside the braces.
        if (conditional)
            s << "if(" << c << "){ ";
        if ((bool) blinkWhenHit.getValue())
            s << "Console.blink(); ";
        if (log.isNotEmpty())
            s << "Console.print(" << log << "); ";
        if (conditional)
            s << "}";
    }
    if ((bool) breakWhenHit.getValue())
        s << "Console.stop(" << c << "); ";
    return s + line;
}

// Returns the reason for a refusal, or an empty string when the text is accepted. The test is
// purely textual, so a "//" inside a string literal is refused too.
juce::String GutterComponent::Breakpoint::checkExpression(const juce::String& text)
{
    if (text.contains("//"))
        return "A line comment (//) would hide the rest of the line";
    if (text.containsAnyOf("\r\n"))
        return "The expression must stay on one line";
    return {};
}

GutterComponent::GutterComponent(TextDocument& doc) : blinkHandler(*this), document(doc)
{
    document.addFoldListener(this);
}

GutterComponent::~GutterComponent()
{
    // The timer and the document both refer to this object, so they are detached first. Clearing
    // masterReference turns weak references to the gutter into null before its members go.
    blinkHandler.stopTimer();
    hitPosition.setPositionMaintained(false);
    document.removeFoldListener(this);
    breakpoints.clear();
    masterReference.clear();
}

float GutterComponent::getGutterWidth() const
{
    const int rows = document.getNumRows();
    // The logarithm gives one less than the number of digits: 120 rows give 2, so the gutter is 6
    // characters wide. The check keeps log10 away from 0. Having any breakpoint adds 0.6 of a
    // character's height, so the first one added widens the gutter and the last one removed
    // narrows it.
    const float d = rows > 0 ? std::floor(std::log10((float) rows)) : 0.0f;
    const auto c = document.getCharacterRectangle();
    const float b = breakpoints.isEmpty() ? 0.0f : c.getHeight() * 0.6f;
    return ((d + 4.0f) * c.getWidth() + b) * scaleFactor;
}

void GutterComponent::setViewTransform(const juce::AffineTransform& t)
{
    transform = t;
    // The mean of the two axis scales serves as a single zoom factor for widths, fonts and
    // markers; the transform's off-diagonal terms play no part in it.
    scaleFactor = (std::abs(t.mat00) + std::abs(t.mat11)) / 2.0f;
    repaint();
}

// Gives a row's area in the gutter's coordinates. Only the vertical extent comes from the row; x
// and width are those of the gutter, whatever the horizontal scroll.
juce::Rectangle<float> GutterComponent::getRowBounds(const TextDocument::RowInfo& r) const
{
    const float w = juce::jmax(0.0f, getGutterWidth());
    juce::Rectangle<float> area;
    if (r.rectangles.getNumRectangles() == 1)
    {
        auto one = r.rectangles.getRectangle(0);
        // The height is cut by 2.6 before scaling, or to zero for a lower rectangle, so it cannot
        // become negative.
        one = one.withHeight(one.getHeight() - juce::jmin(one.getHeight(), 2.6f));
        area = one.transformedBy(transform);
    }
    else
    {
        const int n = r.rectangles.getNumRectangles();
        const float y = n > 0 ? r.rectangles.getRectangle(0).getY() : 0.0f;
        const float fh = document.getFont().getHeight();
        // For a wrapped row, line spacing counts for the last line only: 3 lines of height 16 at
        // spacing 1.2 give 2 * 16 + 19.2 = 51.2.
        area = juce::Rectangle<float>(0.0f, y, 0.0f, (float) (n - 1) * fh + fh * document.getLineSpacing()).transformedBy(transform);
    }
    return {0.0f, area.getY(), w, area.getHeight()};
}

juce::GlyphArrangement GutterComponent::getLineNumberGlyphs(int row) const
{
    auto it = lineNumberGlyphs.find(row);
    if (it != lineNumberGlyphs.end())
        return it->second;
    juce::GlyphArrangement g;
    // Rows count from 0 and the numbers shown from 1. The huge width limit keeps a number from
    // being curtailed.
    g.addCurtailedLineOfText(document.getFont().withHeight(12.0f), juce::String(row + 1), 8.0f,
                             document.getVerticalPosition(row, TextDocument::Metric::baseline), 1.0e10f, false);
    lineNumberGlyphs[row] = g;
    return g;
}

void GutterComponent::drawLineNumber(juce::Graphics& g, const juce::Font& font, juce::Colour colour, int row, juce::Rectangle<float> area)
{
    // The steps of Graphics::drawText, with the unplaced layout of each number kept: drawText's own
    // cache is keyed by the area too, so a scroll misses it for every row.
    if (!g.getInternalContext().clipRegionIntersects(area.getSmallestIntegerContainer()))
        return;
    // A layout depends on the font and on the width it may fill, so a change in either empties the
    // cache. The size limit keeps long scrolling from growing it without end.
    if (font != numberLayoutFont || area.getWidth() != numberLayoutWidth || numberLayouts.size() > 1024)
    {
        numberLayouts.clear();
        numberLayoutFont = font;
        numberLayoutWidth = area.getWidth();
    }
    auto it = numberLayouts.find(row);
    if (it == numberLayouts.end())
    {
        it = numberLayouts.emplace(row, layOutNumber(font, row + 1, area.getWidth())).first;
    }
    // Justifying moves the glyphs, so it is done on a copy; the cached layout stays at the origin
    // and can serve any position.
    juce::GlyphArrangement placed(it->second);
    placed.justifyGlyphs(0, placed.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centredRight);
    // When drawRun reports success the number is done; otherwise its glyphs are drawn below.
    if (numberImages.drawRun(g, row, font, placed, colour))
        return;
    // Digits wholly outside the clip are left out: each glyph drawn costs its edge table's clipping even when
    // nothing of it shows, as when the caret's blink repaints a few pixels beside the numbers.
    const auto clip = g.getClipBounds().toFloat().expanded(font.getHeight() * 0.5f);
    // Runs backwards because removing a glyph shifts the ones after it.
    for (int i = placed.getNumGlyphs(); --i >= 0;)
        if (!placed.getGlyph(i).getBounds().intersects(clip))
            placed.removeRangeOfGlyphs(i, 1);
    placed.draw(g);
}

// Lays a number out at the origin from the known advances of its digits, and falls back on the
// font's own layout when that does not work.
juce::GlyphArrangement GutterComponent::layOutNumber(const juce::Font& font, int number, float maxWidth)
{
    juce::GlyphArrangement layout;
    const juce::String text(number);
    // Scrolling shows numbers never laid out before: the typeface's layout of each asks again for glyphs that are
    // the same ten digits. The sums of their advances, scaled as the font scales them, are that layout's.
    bool laidOut = font.getExtraKerningFactor() == 0.0f;
    if (laidOut)
    {
        digitGlyphs.useFont(font);
        const float scale = font.getHeight() * font.getHorizontalScale();
        float unitX = 0.0f, x = 0.0f;
        for (auto t = text.getCharPointer(); !t.isEmpty() && laidOut;)
        {
            const auto c = t.getAndAdvance();
            int glyph = 0;
            float advance = 0.0f;
            laidOut = digitGlyphs.find(c, glyph, advance);
            unitX += advance;
            // Each edge is scaled from the running sum. With a font height of 14, no horizontal
            // scaling and unit advances of 0.6, the digits of 42 start at 0 and 8.4.
            const float nextX = unitX * scale;
            // The two reasons to stop end differently. A digit past the width leaves laidOut true,
            // and the digits so far are the result; an unknown digit leaves it false, and the
            // fallback starts afresh.
            if (!laidOut || nextX > maxWidth + 1.0f)
                break;
            layout.addGlyph(juce::PositionedGlyph(font, c, glyph, x, 0.0f, nextX - x, false));
            x = nextX;
        }
    }
    if (!laidOut)
    {
        layout.clear();
        layout.addCurtailedLineOfText(font, text, 0.0f, 0.0f, maxWidth, false);
    }
    return layout;
}

// Returns the first breakpoint on the row, still owned by the list, or null if there is none.
GutterComponent::Breakpoint* GutterComponent::getBreakpoint(int row) const
{
    for (auto* b : breakpoints)
        if (b->isOnLine(row))
            return b;
    return nullptr;
}

// Does not look for a breakpoint already on the row; mouseDown checks that before calling.
GutterComponent::Breakpoint* GutterComponent::addBreakpoint(int row)
{
    return breakpoints.add(new Breakpoint(this, row, document.getCodeDocument()));
}

void GutterComponent::removeBreakpoints(int row)
{
    // Goes on after a match, since edits can bring several breakpoints onto one line, and runs
    // backwards because removal shifts the later indices.
    for (int i = breakpoints.size(); --i >= 0;)
        if (breakpoints[i]->isOnLine(row))
            breakpoints.remove(i);
}

void GutterComponent::removeAllBreakpoints()
{
    breakpoints.clear();
}

void GutterComponent::sendBreakpointChange()
{
    // With recompiling switched off the listeners hear nothing, but the gutter is still repainted.
    if (recompileOnChange)
    {
        // A copy: a listener may register another one while it is told.
        auto copy = breakpointListeners;
        for (auto& l : copy)
            if (l != nullptr)
                l->breakpointsChanged(*this);
    }
    repaint();
}

void GutterComponent::deactivateBreakpoints()
{
    breakpointsActive = false;
    repaint();
}

void GutterComponent::setHitRow(int row)
{
    // The old position is released from the document's upkeep before it is replaced. A negative
    // row means that there is no hit, and hasHitPosition records this, as the position alone does
    // not tell.
    hitPosition.setPositionMaintained(false);
    hasHitPosition = row >= 0;
    if (row < 0)
        hitPosition = juce::CodeDocument::Position();
    else
    {
        hitPosition = juce::CodeDocument::Position(document.getCodeDocument(), row, 0);
        hitPosition.setPositionMaintained(true);
    }
    repaint();
}

int GutterComponent::getHitRow() const
{
    if (!hasHitPosition)
        return -1;
    return hitPosition.getLineNumber();
}

void GutterComponent::flashRow(int row)
{
    // The entry holds the row counted from 1, and paint takes the 1 off again. Flashing a row
    // twice adds a second entry, and both are drawn.
    blinkHandler.entries.add({row + 1, 1.0f});
    if (!blinkHandler.isTimerRunning())
        blinkHandler.startTimer(30);
    repaint();
}

void GutterComponent::setHighlightedRow(int row)
{
    highlightedRow = row;
    repaint();
}

void GutterComponent::advanceFlashes()
{
    auto& entries = blinkHandler.entries;
    for (int i = entries.size(); --i >= 0;)
    {
        auto& e = entries.getReference(i);
        e.alpha *= 0.8f;
        // From 1.0 an entry lasts 31 calls, as 0.8 to the power of 31 is the first below 0.001. At
        // one call per 30 ms tick that is about 0.9 seconds.
        if (e.alpha < 0.001f)
            entries.remove(i);
    }
    repaint();
    if (entries.isEmpty())
        blinkHandler.stopTimer();
}

// Takes a point in the gutter's coordinates. Right and bottom edges are exclusive, so a point on
// the border of two touching rows belongs to the lower one. If no row contains the point, the last
// hovered row is returned.
TextDocument::RowInfo GutterComponent::findRowAt(juce::Point<float> p) const
{
    const auto area = getLocalBounds().toFloat().transformedBy(transform.inverted());
    for (auto& r : document.findRowInfosIntersecting(area))
    {
        const auto rb = getRowBounds(r);
        if (p.x >= rb.getX() && p.y >= rb.getY() && p.x < rb.getRight() && p.y < rb.getBottom())
            return r;
    }
    return hoveredRow;
}

juce::PopupMenu GutterComponent::createBreakpointMenu(const Breakpoint& b) const
{
    juce::PopupMenu m;
    m.addItem(toggleEnabled, (bool) b.enabled.getValue() ? "Disable Breakpoint" : "Enable Breakpoint");
    m.addItem(editBreakpoint, "Edit breakpoint");
    m.addItem(showInjectedCode, "Show injected code");
    m.addSeparator();
    m.addItem(deleteAll, "Delete all breakpoints");
    m.addItem(toggleRecompile, "Recompile when breakpoints change", true, recompileOnChange);
    return m;
}

// The counted pointer keeps the breakpoint alive even when the chosen item deletes it from the
// list.
void GutterComponent::performBreakpointMenuItem(int id, Breakpoint::Ptr b)
{
    switch (id)
    {
    case toggleEnabled:
        b->enabled = !(bool) b->enabled.getValue();
        repaint();
        break;
    case editBreakpoint:
        showEditPopup(b);
        // Nothing has changed yet: the popup works later and writes into the breakpoint's values
        // itself.
        return;
    case deleteAll:
        removeAllBreakpoints();
        break;
    case toggleRecompile:
        recompileOnChange = !recompileOnChange;
        break;
    case showInjectedCode:
        showInjectedCodeOf(*b);
        break;
    default:
        break;
    }
    sendBreakpointChange();
    refreshEditor();
}

juce::Rectangle<int> GutterComponent::getAnchorArea() const
{
    const auto rb = getRowBounds(hoveredRow);
    const int h = juce::roundToInt(rb.getHeight());
    // A square at the left end of the hovered row, where the marker is drawn. It is converted to
    // the top-level component's coordinates because the call-out boxes are opened inside that
    // component.
    juce::Rectangle<int> area(juce::roundToInt(rb.getX()), juce::roundToInt(rb.getY()), h, h);
    if (auto* top = getTopLevelComponent())
        return top->getLocalArea(this, area);
    return area;
}

void GutterComponent::showEditPopup(Breakpoint::Ptr b)
{
    const auto anchor = getAnchorArea();
    // When a callback is set it replaces the built-in popup altogether.
    if (editCallback)
    {
        editCallback(b, anchor);
        return;
    }
    auto& box = juce::CallOutBox::launchAsynchronously(std::make_unique<BreakpointPopup>(b), anchor, getTopLevelComponent());
    box.setColour(1, juce::Colours::white);
}

void GutterComponent::showInjectedCodeOf(const Breakpoint& b)
{
    // Passing an empty line leaves just the injected part; for a disabled breakpoint that is
    // nothing.
    auto view = BreakpointPopup::createCodeView(b.createInjectedCode({}));
    juce::CallOutBox::launchAsynchronously(std::move(view), getAnchorArea(), getTopLevelComponent());
}

void GutterComponent::refreshEditor()
{
    if (auto* editor = findParentComponentOfClass<TextEditor>())
        editor->translateView(0.0f);
    repaint();
}

void GutterComponent::mouseDown(const juce::MouseEvent& e)
{
    // The row is found again here: a click may come before any paint saw the mouse.
    hoveredRow = findRowAt(e.position);
    const float x = (float) juce::roundToInt(e.position.x);
    // The rightmost 18 units belong to folding, whatever button or modifier is used. At scale 2
    // with a width of 120, clicks from x = 84 on toggle the fold, since (120 - 84) / 2 = 18.
    if ((getGutterWidth() - x) / scaleFactor <= 18.0f)
    {
        document.getFoldableLineRangeHolder().toggleFoldState(hoveredRow.row);
        return;
    }
    if (e.mods.isShiftDown() || e.mods.isCtrlDown())
    {
        removeAllBreakpoints();
    }
    else if (auto* b = getBreakpoint(hoveredRow.row))
    {
        if (e.mods.isRightButtonDown())
        {
            // The menu answers after this method has returned. The counted pointer keeps the
            // breakpoint until then, the safe pointer notices if the gutter has gone, and the look
            // and feel is a member because the open menu still uses it.
            Breakpoint::Ptr target(b);
            auto menu = createBreakpointMenu(*b);
            if (menuLookAndFeel == nullptr)
                menuLookAndFeel = std::make_unique<mivo::GlobalMivoLookAndFeel>();
            menu.setLookAndFeel(menuLookAndFeel.get());
            juce::Component::SafePointer<GutterComponent> safe(this);
            menu.showMenuAsync(juce::PopupMenu::Options().withMousePosition(), [safe, target](int result) {
                if (safe != nullptr)
                    safe->performBreakpointMenuItem(result, target);
            });
            return;
        }
        removeBreakpoints(hoveredRow.row);
        sendBreakpointChange();
    }
    else
    {
        addBreakpoint(hoveredRow.row);
        sendBreakpointChange();
    }
    refreshEditor();
}

// Paints from back to front: background, row bands with fold marks, numbers, the hit row's tint,
// breakpoint markers and finally the flashes.
void GutterComponent::paint(juce::Graphics& g)
{
    const float w = getGutterWidth();
    const float sf = scaleFactor;
    const float s = sf;
    const float hLine = document.getFont().getHeight() * document.getLineSpacing() * sf;
    const float p = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The thickness of a hairline, in whole physical pixels: at scale 1.5 it is 1 / 1.5 = 0.67
    // units, or one pixel. Scales below 1 use one unit.
    const float thin = std::floor(p) > 0.0f ? std::floor(p) / p : 1.0f;
    auto* top = getTopLevelComponent();
    const auto offset = top != nullptr && top != this ? top->getLocalPoint(this, juce::Point<float>()) : juce::Point<float>();
    // The pixel grid is that of the top-level component, so its offset is added before rounding
    // and taken off afterwards. With offset 0.5 at scale 1, 10.3 becomes 11 - 0.5 = 10.5.
    auto snapX = [&](float v) { return snapToPhysical(v + offset.x, p) - offset.x; };
    auto snapY = [&](float v) { return snapToPhysical(v + offset.y, p) - offset.y; };
    auto thinV = [&](float x, float y0, float y1) { g.fillRect(juce::Rectangle<float>(snapX(x), snapY(y0), thin, juce::jmax(0.0f, snapY(y1) - snapY(y0)))); };
    auto thinH = [&](float y, float x0, float x1) { g.fillRect(juce::Rectangle<float>(snapX(x0), snapY(y), juce::jmax(0.0f, snapX(x1) - snapX(x0)), thin)); };

    auto* parent = getParentComponent();
    const auto numberColour = parent != nullptr ? parent->findColour(juce::CodeEditorComponent::lineNumberTextId) : findColour(juce::CodeEditorComponent::lineNumberTextId);
    const auto cFold = numberColour.withBrightness(0.35f);
    const auto cFold2 = numberColour.withBrightness(0.7f);

    // Straight into the renderer's pixels where the numbers go too.
    const juce::Rectangle<int> background(0, 0, juce::jmin(getWidth(), (int) w), getHeight());
    // If the direct fill is switched off or reports failure, the ordinary fill does the same job.
    if (!numberImages.enabled || !numberImages.direct || !SoftwarePixels(g).fillOpaque(background, juce::Colour(0xFF2F2F2F)))
    {
        g.setColour(juce::Colour(0xFF2F2F2F));
        g.fillRect(background);
    }
    g.setColour(juce::Colour(0xFF272727));
    g.drawVerticalLine((int) (w - 1.0f), 0.0f, (float) getHeight());

    // The clip is mapped back into document coordinates, so only rows touching the area to be
    // repainted are handled.
    const auto rows = document.findRowInfosIntersecting(g.getClipBounds().toFloat().transformedBy(transform.inverted()));
    const auto font = document.getFont().withHeight(document.getFont().getHeight() * s * 0.8f);
    const auto mouse = mousePosition;
    const bool mouseOver = hasMousePosition;
    const auto& tree = document.getFoldableLineRangeHolder();

    for (auto& r : rows)
    {
        const auto rb = getRowBounds(r);
        const auto state = tree.getLineState(r.row);
        bool band = r.containsSelection || r.row == highlightedRow;
        if (mouseOver && mouse.x >= rb.getX() && mouse.y >= rb.getY() && mouse.x < rb.getRight() && mouse.y < rb.getBottom())
        {
            // Painting is also what tracks the hovered row, which findRowAt and getAnchorArea use
            // later.
            hoveredRow = r;
            if (state == FoldableLineRange::closedStart)
                band = false;
        }
        if (band)
        {
            g.setColour(juce::Colour(0xFF2F2F2F).contrasting(0.1f));
            g.fillRect(rb.getX(), rb.getY(), rb.getWidth(), juce::jmax(0.0f, juce::jmax(rb.getHeight(), hLine)));
        }
        const float u = juce::jmin(rb.getWidth(), 15.0f * s);
        const auto column = juce::Rectangle<float>(rb.getRight() - u, rb.getY(), u, rb.getHeight());
        g.setColour(cFold);
        switch (state)
        {
        case FoldableLineRange::openStart:
        case FoldableLineRange::closedStart:
        {
            const float v = u - 4.0f * s;
            auto box = juce::Rectangle<float>(v, v).withCentre(column.getCentre());
            box = box.withX(snapX(box.getX())).withWidth((float) (int) v * thin);
            if (state == FoldableLineRange::closedStart)
            {
                g.setColour(juce::Colour(0x33FFFFFF));
                g.fillRect(box);
                g.setColour(cFold2);
            }
            g.drawRect(box, 1.0f);
            const auto inner = box.reduced(2.0f * s);
            g.fillRect(inner.getX(), inner.getCentreY() - 0.5f, inner.getWidth(), 1.0f);
            // An open fold shows a minus. A closed one gets the upright stroke that makes it a
            // plus, and a line across the gutter below the row where text is folded away.
            if (state == FoldableLineRange::closedStart)
            {
                g.fillRect(inner.getCentreX() - 0.5f, inner.getY(), 1.0f, inner.getHeight());
                thinH(rb.getBottom(), 0.0f, rb.getRight());
            }
            break;
        }
        case FoldableLineRange::inside:
            thinV(column.getCentreX(), rb.getY(), rb.getBottom());
            break;
        case FoldableLineRange::rangeEnd:
        {
            // The upright stops 2 units above the row's bottom and turns right, closing the
            // bracket of the fold.
            const float y = rb.getBottom() - 2.0f * s;
            thinV(column.getCentreX(), rb.getY(), y);
            thinH(y, column.getCentreX(), column.getRight() - 3.0f * s);
            break;
        }
        default:
            break;
        }
    }

    g.setFont(font);
    const auto numberRunColour = numberColour.withMultipliedAlpha(0.4f);
    for (auto& r : rows)
    {
        if (tree.getLineState(r.row) == FoldableLineRange::hidden)
            continue;
        // The number goes beside the first line of a wrapped row, not the middle of the whole row.
        const auto first = r.rectangles.isEmpty() ? juce::Rectangle<float>() : r.rectangles.getRectangle(0).transformedBy(transform);
        const float ww = juce::jmax(w, 0.0f);
        g.setColour(numberRunColour);
        // Leaves out the fold column and 5 units on either side: a gutter 60 wide at scale 1 gives
        // 60 - 15 - 10 = 35, so numbers end at 40 and the fold column starts at 45.
        drawLineNumber(g, font, numberRunColour, r.row,
                       juce::Rectangle<float>(5.0f, first.getY(), juce::jmax(0.0f, ww - juce::jmin(ww, 15.0f * s) - 10.0f), first.getHeight()));
    }
    const auto shown = document.getDisplayedLineRange();
    // Keeps one screenful of images above and below the visible rows for scrolling: 100 to 140 on
    // display keeps 59 to 181.
    numberImages.keepOnly({shown.getStart() - shown.getLength() - 1, shown.getEnd() + shown.getLength() + 1});

    // Returns null for a row outside the repainted area, which callers use to skip it.
    auto lastRowOf = [&](int row) -> const TextDocument::RowInfo* {
        const TextDocument::RowInfo* found = nullptr;
        for (auto& r : rows)
            if (r.row == row)
                found = &r;
        return found;
    };

    const int hitRow = getHitRow();
    if (hitRow >= 0)
        if (auto* r = lastRowOf(hitRow))
        {
            const auto rb = getRowBounds(*r);
            g.setColour(juce::Colour(0x0DFF0000));
            g.fillRect(rb.getX(), rb.getY(), (float) juce::jmax(0, getWidth()), juce::jmax(0.0f, hLine));
        }

    for (auto* b : breakpoints)
    {
        auto* r = lastRowOf(b->getLine());
        if (r == nullptr || tree.getLineState(r->row) == FoldableLineRange::hidden)
            continue;
        const auto rb = getRowBounds(*r);
        const float h = juce::jmax(0.0f, hLine);
        // With 6 units free on each side the marker is centred in the line: a height of 20 gives a
        // side of 8, from 6 to 14. Lines lower than 12 units give a side of zero.
        const float side = juce::jmax(0.0f, h - 12.0f * sf);
        const juce::Rectangle<float> markerBox(rb.getX() + 6.0f * sf, rb.getY() + 6.0f * sf, side, side);
        auto shape = b->createShape();
        shape.scaleToFit(markerBox.getX(), markerBox.getY(), markerBox.getWidth(), markerBox.getHeight(), true);
        // A disabled breakpoint, or any while breakpoints are deactivated, shows its outline only.
        // The fill is red if it stops and blue if it does not.
        if ((bool) b->enabled.getValue() && breakpointsActive)
        {
            g.setColour(juce::Colour((bool) b->breakWhenHit.getValue() ? 0xFF683333 : 0xFF333368));
            g.fillPath(shape);
        }
        const juce::PathStrokeType stroke(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        g.setColour(juce::Colour(0x66FFFFFF));
        g.strokePath(shape, stroke);
        if (b->getLine() == hitRow)
        {
            // Stroking a second time makes the translucent outline stronger on the hit row: two
            // layers of 0.4 cover 0.64.
            g.strokePath(shape, stroke);
            juce::Path arrow;
            arrow.addArrow({0.0f, 0.0f, 1.0f, 0.0f}, 0.3f, 1.0f, 0.5f);
            const auto a = markerBox.reduced(2.0f * sf);
            arrow.scaleToFit(a.getX(), a.getY(), a.getWidth(), a.getHeight(), true);
            g.setColour(juce::Colours::white);
            g.fillPath(arrow);
        }
    }

    for (auto& e : blinkHandler.entries)
    {
        if (e.alpha == 0.0f)
            continue;
        // The alpha is converted to a byte and clamped, so 0.8 gives 204.
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) juce::jlimit(0, 255, juce::roundToInt(e.alpha * 255.0f))));
        for (auto& r : rows)
            if (r.row == e.line - 1)
                g.fillRect(getRowBounds(r).withWidth((float) getWidth()));
    }
}
} // namespace mcl
