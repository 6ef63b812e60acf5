/*
 * Shows a waveform with draggable sample areas and a play position bar on top. Sample ranges are
 * turned into pixel bounds by layoutAreas; a drag changes only the bounds, and releasing the mouse
 * turns the moved edge back into a sample and tells the listeners. The play position may come from
 * another thread and is handed to the message thread, which repaints just the strip the bar left
 * and the one it enters. For that, the bar is drawn through a recording graphics context that
 * measures what the look paints. Area 0 has a special role: the bar moves inside it and the
 * waveform outside it is marked as disabled.
 */
#include "ui/widgets/AudioDisplayComponent.h"

#include "codec/CheckedFlacAudioFormat.h"

namespace mivo
{
namespace
{
// Null when the look in use does not implement the thumbnail methods, so callers have to test the
// result.
MivoAudioThumbnail::LookAndFeelMethods* thumbnailMethods(MivoAudioThumbnail* t)
{
    auto& l = t != nullptr ? t->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    return dynamic_cast<MivoAudioThumbnail::LookAndFeelMethods*>(&l);
}

/** Passes every drawing on to the context it wraps and keeps the bounds of what was drawn, in
    the coordinates the wrapper started in. Clip tests answer yes, so that what lies outside the
    region being repainted is still drawn (clipped away by the target) and measured. */
class DrawnAreaRecorder : public juce::LowLevelGraphicsContext
{
public:
    // This outer save and its restore go straight to the target, so clips, fills and transforms
    // left behind by the measured drawing are undone without touching the recorder's own stack.
    explicit DrawnAreaRecorder(juce::LowLevelGraphicsContext& c) : target(c) { target.saveState(); }
    ~DrawnAreaRecorder() override { target.restoreState(); }

    /** Null when nothing was drawn; `whole` when the drawing filled the clip. */
    juce::Rectangle<int> getDrawnArea(juce::Rectangle<int> whole) const
    {
        if (filledClip)
            return whole;

        // Antialiased edges reach into the next pixel.
        return drawn.isEmpty() ? juce::Rectangle<int>() : drawn.getSmallestIntegerContainer().expanded(1);
    }

    bool isVectorDevice() const override { return target.isVectorDevice(); }

    void setOrigin(juce::Point<int> o) override
    {
        // The newest transform applies to a point first and the older ones after it. After an
        // origin of (10, 0) and a scale of 2, the point (3, 0) lands at 16.
        transform = juce::AffineTransform::translation((float) o.x, (float) o.y).followedBy(transform);
        target.setOrigin(o);
    }

    void addTransform(const juce::AffineTransform& t) override
    {
        transform = t.followedBy(transform);
        target.addTransform(t);
    }

    float getPhysicalPixelScaleFactor() override { return target.getPhysicalPixelScaleFactor(); }
    // Clips limit the target alone: a shape is recorded in full even where the clip hides part of
    // it.
    bool clipToRectangle(const juce::Rectangle<int>& r) override { return target.clipToRectangle(r); }
    bool clipToRectangleList(const juce::RectangleList<int>& r) override { return target.clipToRectangleList(r); }
    void excludeClipRectangle(const juce::Rectangle<int>& r) override { target.excludeClipRectangle(r); }
    void clipToPath(const juce::Path& p, const juce::AffineTransform& t) override { target.clipToPath(p, t); }
    void clipToImageAlpha(const juce::Image& i, const juce::AffineTransform& t) override { target.clipToImageAlpha(i, t); }
    bool clipRegionIntersects(const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return target.getClipBounds(); }
    bool isClipEmpty() const override { return false; }

    void saveState() override
    {
        // Kept in step with the target's own state stack, so that both return to the same
        // transform.
        saved.add(transform);
        target.saveState();
    }

    void restoreState() override
    {
        // A restore without a matching save keeps the current transform.
        if (! saved.isEmpty())
            transform = saved.removeAndReturn(saved.size() - 1);

        target.restoreState();
    }

    void beginTransparencyLayer(float opacity) override
    {
        // A layer counts as a saved state too, so it shares the stack and has to be ended in
        // reverse order with the saves around it.
        saved.add(transform);
        target.beginTransparencyLayer(opacity);
    }

    void endTransparencyLayer() override
    {
        if (! saved.isEmpty())
            transform = saved.removeAndReturn(saved.size() - 1);

        target.endTransparencyLayer();
    }

    void setFill(const juce::FillType& f) override { target.setFill(f); }
    void setOpacity(float o) override { target.setOpacity(o); }
    void setInterpolationQuality(juce::Graphics::ResamplingQuality q) override { target.setInterpolationQuality(q); }

    void fillAll() override
    {
        // A fill of the clip has no shape of its own to measure, so getDrawnArea answers with the
        // whole area instead.
        filledClip = true;
        target.fillAll();
    }

    void fillRect(const juce::Rectangle<int>& r, bool replace) override
    {
        add(r.toFloat(), {});
        target.fillRect(r, replace);
    }

    void fillRect(const juce::Rectangle<float>& r) override
    {
        add(r, {});
        target.fillRect(r);
    }

    void fillRectList(const juce::RectangleList<float>& list) override
    {
        // One box around the whole list: gaps between its rectangles count as drawn.
        add(list.getBounds(), {});
        target.fillRectList(list);
    }

    void fillPath(const juce::Path& p, const juce::AffineTransform& t) override
    {
        add(p.getBounds(), t);
        target.fillPath(p, t);
    }

    void drawImage(const juce::Image& i, const juce::AffineTransform& t) override
    {
        add(i.getBounds().toFloat(), t);
        target.drawImage(i, t);
    }

    void drawLine(const juce::Line<float>& l) override
    {
        // A vertical or horizontal line has a box without area, which the union would ignore. From
        // (5, 0) to (5, 40) the box becomes 2 wide and 42 high.
        add(juce::Rectangle<float>(l.getStart(), l.getEnd()).expanded(1.0f), {});
        target.drawLine(l);
    }

    void setFont(const juce::Font& f) override { target.setFont(f); }
    const juce::Font& getFont() override { return target.getFont(); }

    void drawGlyph(int glyph, const juce::AffineTransform& t) override
    {
        // A glyph sits on its baseline at the origin; a box of a few font heights holds any.
        const float h = target.getFont().getHeight();
        // For a font 10 high this is x from -10 to 30 and y from -20 to 10, before the transform
        // places it.
        add({ -h, -2.0f * h, 4.0f * h, 3.0f * h }, t);
        target.drawGlyph(glyph, t);
    }

private:
    void add(juce::Rectangle<float> r, const juce::AffineTransform& t)
    {
        // The drawing's own transform comes first, then the accumulated one, which gives the
        // coordinates the recorder started in.
        drawn = drawn.getUnion(r.transformedBy(t.followedBy(transform)));
    }

    juce::LowLevelGraphicsContext& target;
    juce::AffineTransform transform;
    juce::Array<juce::AffineTransform> saved;
    juce::Rectangle<float> drawn;
    bool filledClip = false;
};
} // namespace

using SampleArea = AudioDisplayComponent::SampleArea;

AudioDisplayComponent::AudioDisplayComponent() : thumbnail(std::make_unique<MivoAudioThumbnail>())
{
    mivo::CheckedFlacAudioFormat::registerBasicFormats(formatManager);
    thumbnail->setLookAndFeel(&laf);
    // Added before any area, so the areas lie in front of the waveform.
    addAndMakeVisible(*thumbnail);
}

AudioDisplayComponent::~AudioDisplayComponent()
{
    // Cleared first, so that a play position call still waiting in the message queue finds null.
    // The areas go while the display's members are alive, because their destructor reads
    // activeArea; the thumbnail lets go of its look before it is deleted.
    masterReference.clear();
    areas.clear();
    thumbnail->setLookAndFeel(nullptr);
    thumbnail = nullptr;
}

SampleArea* AudioDisplayComponent::addArea()
{
    // The index is read before the area is added, so it equals the area's place in the array;
    // notifyAreaChange and the colours rely on that.
    auto* a = areas.add(new SampleArea(areas.size(), *this));
    addAndMakeVisible(a);
    return a;
}

int AudioDisplayComponent::getTotalSampleCount() const
{
    // Rounded: the length went through seconds and would truncate 50 samples to 49.
    return juce::roundToInt(getSampleRate() * thumbnail->getTotalLength());
}

void AudioDisplayComponent::addAreaListener(Listener* l)
{
    // Null and repeated listeners are ignored. The pointers are not owned, so a listener has to be
    // removed before it is destroyed.
    if (l != nullptr)
        areaListeners.addIfNotAlreadyThere(l);
}

void AudioDisplayComponent::notifyAreaChange()
{
    // The index is -1 when no area is active.
    const int index = areas.indexOf(activeArea);

    // Counts down so that a listener can remove itself during its callback without another being
    // skipped.
    for (int i = areaListeners.size(); --i >= 0;)
        areaListeners[i]->areaRangeChanged(this, index);

    repaint();
}

void AudioDisplayComponent::setPlayPosition(double p)
{
    // An unchanged position costs no repaint and no message.
    if (playPosition.exchange(p) == p)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        repaintPlayPosition();
    else
        juce::MessageManager::callAsync([safe = juce::WeakReference<AudioDisplayComponent>(this)] {
            if (safe != nullptr)
                safe->repaintPlayPosition();
        });
}

void AudioDisplayComponent::setThumbnailLookAndFeel(juce::LookAndFeel* l)
{
    thumbnail->setLookAndFeel(l != nullptr ? l : &laf);
    repaint();
}

int AudioDisplayComponent::playPositionX(double p) const
{
    auto* a = getArea(0);
    // With area 0 at x 20 and 200 wide, 0.25 gives 70. Positions outside 0..1 stay at the area's
    // edges.
    return a != nullptr ? (int) ((double) a->getX() + juce::jlimit(0.0, 1.0, p) * (double) a->getWidth()) : 0;
}

void AudioDisplayComponent::repaintPlayPosition()
{
    // The bar is drawn where it was when its last move was repainted, so that every paint until
    // the next move, whatever region it covers, draws it in the same place. A move repaints what
    // the bar covered and the same area at its new place: whatever else the look draws with the
    // bar lies inside what it covered. A bar not measured repaints the display.
    const double p = playPosition.load();

    // If the bar covered x 69 to 72 when drawn at 70 and now moves to 75, the strip from 69 to 77
    // is repainted. At 0 or below no bar will be drawn, so erasing the old one is enough.
    if (paintedBarArea.isEmpty())
        repaint();
    else if (p <= 0.0)
        repaint(paintedBarArea);
    else
        repaint(paintedBarArea.getUnion(paintedBarArea.translated(playPositionX(p) - paintedBarX, 0)));

    // Repaint only marks regions, so the paint that follows already reads this new position.
    barPosition = p;
}

void AudioDisplayComponent::layoutAreas(SampleArea* areaToSkip)
{
    // An area nested in another subtracts its parent's current x, so the parent has to come
    // earlier in the array to be in its new place by then.
    for (auto* a : areas)
    {
        // The area being dragged keeps the bounds the mouse gave it; its stored range is still the
        // one from before the drag.
        if (a == areaToSkip)
            continue;

        const int x1 = a->xForSample(a->sampleRange.getStart());
        const int x2 = a->xForSample(a->sampleRange.getEnd());
        a->leftEdge->setTooltip(juce::String(a->sampleRange.getStart()));
        a->rightEdge->setTooltip(juce::String(a->sampleRange.getEnd()));

        if (a->areaIndex == 0)
        {
            // The margins are the widths to the left and right of area 0: on a thumbnail 500 wide,
            // a range from x 50 to 450 gives 50 and 50.
            thumbnail->setDisabledMargins(x1, thumbnail->getWidth() - x2);
            thumbnail->repaint();
        }

        // Nested areas sit in their parent area's coordinates.
        const int offset = a->getOffsetInDisplay();
        a->setBounds(x1 - offset, 0, x2 - x1, getHeight());
    }

    repaint();
}

void AudioDisplayComponent::resized()
{
    thumbnail->setBounds(getLocalBounds());
    // setBounds triggers this only when the size changes; the direct call makes it happen in any
    // case.
    thumbnail->resized();
    layoutAreas(nullptr);
    // The first layout used the ranges already stored; this lets the subclass read them again from
    // its data.
    pullRanges(nullptr);
}

void AudioDisplayComponent::mouseMove(const juce::MouseEvent& e)
{
    if (getWidth() > 0)
        hoverSample = (float) e.x / (float) getWidth() * (float) (int) (getSampleRate() * thumbnail->getTotalLength());
}

void AudioDisplayComponent::paintOverChildren(juce::Graphics& g)
{
    // With nothing loaded, neither the sample grid nor the bar is drawn.
    if (thumbnail->getTotalLength() == 0.0)
        return;

    const int total = getTotalSampleCount();

    // The grid appears once a sample is at least 10 pixels wide: at a width of 500, 50 samples
    // show it and 51 do not. The test for a positive total also guards the division.
    if (total > 0 && getWidth() / total >= 10 && ! areas.isEmpty())
    {
        g.setColour(juce::Colour(0x0dffffff));

        for (int i = 0; i < total; ++i)
            g.fillRect(areas[0]->xForSample(i), 0, 1, getHeight());
    }

    drawPlayPosition(g);
}

void AudioDisplayComponent::drawPlayPosition(juce::Graphics& g)
{
    // Cleared before the early returns, so that a paint that draws or measures no bar makes the
    // next move repaint the whole display.
    paintedBarArea = {};
    auto* a = getArea(0);
    // Uses the position of the last handled move and not the atomic, which another thread may
    // already have advanced past the region being painted.
    double raw = barPosition;

    if (raw <= 0.0 || a == nullptr || a->getWidth() <= 0)
        return;

    const double p = juce::jlimit(0.0, 1.0, raw);
    barPosition = p;

    // Stored clamped, unless another thread has moved it on since.
    playPosition.compare_exchange_strong(raw, p);
    auto* l = thumbnailMethods(thumbnail.get());

    if (l == nullptr)
        return;

    const int x = playPositionX(p);

    // Measured where the pixels are drawn in software, so that the next move repaints only the
    // bar; with another renderer every move repaints the display.
    if (dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&g.getInternalContext()) == nullptr)
    {
        l->drawThumbnailRuler(g, *thumbnail, x);
        return;
    }

    DrawnAreaRecorder recorder(g.getInternalContext());
    {
        juce::Graphics measured(recorder);
        l->drawThumbnailRuler(measured, *thumbnail, x);
    }
    paintedBarArea = recorder.getDrawnArea(getLocalBounds());
    // Remembered with the area: the next move shifts that area by the distance from this x.
    paintedBarX = x;
}

//==============================================================================
SampleArea::SampleArea(int index, AudioDisplayComponent& parent) : parentWaveform(parent), areaIndex(index)
{
    leftEdge = std::make_unique<AreaEdge>(this, juce::ResizableEdgeComponent::leftEdge);
    rightEdge = std::make_unique<AreaEdge>(this, juce::ResizableEdgeComponent::rightEdge);

    for (auto* e : { leftEdge.get(), rightEdge.get() })
    {
        addAndMakeVisible(e);
        e->setLookAndFeel(&edgeLaf);
        // The edges pass their mouse events to the area's handlers after handling them themselves,
        // so the edge has already resized the area when mouseDrag applies the limits.
        e->addMouseListener(this, false);
    }

    // Clicks inside the area fall through to what is behind it; only the edges can catch them, and
    // only while the area is editable.
    setInterceptsMouseClicks(false, true);
    setEditable(false);
}

SampleArea::~SampleArea()
{
    for (auto* e : { leftEdge.get(), rightEdge.get() })
    {
        // The edges are still alive here, and so is the look they point to.
        e->removeMouseListener(this);
        e->setLookAndFeel(nullptr);
    }

    // Leaves the display no pointer to a deleted area.
    if (parentWaveform.activeArea == this)
        parentWaveform.activeArea = nullptr;
}

int SampleArea::sampleAtX(int x) const
{
    const int w = parentWaveform.getWidth();
    // The right border gives the total count, one past the last sample, which suits the exclusive
    // end of a range. The product is made in double, so long files do not overflow an int.
    return w > 0 ? (int) ((double) parentWaveform.getTotalSampleCount() * x / w) : 0;
}

int SampleArea::xForSample(int sample) const
{
    // A one-sample file has no second position to divide by.
    const int total = parentWaveform.getTotalSampleCount();

    if (total <= 1)
        return 0;

    // Divides by the last index so that the last sample lands on the right border: with 1001
    // samples on 500 pixels, sample 500 is at 250 and sample 1000 at 500. Later samples stay at
    // the border.
    return juce::roundToInt(parentWaveform.getWidth() * juce::jmin((double) sample / (double) (total - 1), 1.0));
}

void SampleArea::setSampleRange(juce::Range<int> r)
{
    // Stores the range only; the bounds follow at the next layoutAreas.
    sampleRange = r;
    repaint();
}

void SampleArea::setEditable(bool enabled)
{
    editable = enabled;
    leftEdge->setInterceptsMouseClicks(enabled, false);
    rightEdge->setInterceptsMouseClicks(enabled, false);
    repaint();
}

void SampleArea::setLimits(juce::Range<int> startSamples, juce::Range<int> endSamples)
{
    if (startSamples.isEmpty() && endSamples.isEmpty())
    {
        hasLimits = false;
        return;
    }

    hasLimits = true;
    // The limits are kept in pixels for the present width and length, so they have to be set again
    // after either changes.
    const int s = xForSample(startSamples.getStart());
    startLimits = { s, juce::jmax(s, xForSample(startSamples.getEnd())) };
    const int e = xForSample(endSamples.getStart());
    endLimits = { e, juce::jmax(e, xForSample(endSamples.getEnd())) };
}

void SampleArea::setCurveExponent(float e)
{
    // The exponent stays positive, so the curve in paint starts at the baseline; 1 is the straight
    // line.
    curveExponent = juce::jlimit(0.125f, 16.0f, e);
    repaint();
}

void SampleArea::setFadeOut(bool shouldFadeOut)
{
    fadeOut = shouldFadeOut;
    repaint();
}

int SampleArea::getOffsetInDisplay() const
{
    auto* parentArea = dynamic_cast<SampleArea*>(getParentComponent());
    // Adds up the positions of the enclosing areas: inside an area at 40 that is itself in one at
    // 100, the result is 140. An area placed directly in the display gets 0.
    return parentArea != nullptr ? parentArea->getX() + parentArea->getOffsetInDisplay() : 0;
}

void SampleArea::applyLimits()
{
    // Worked out in the display's coordinates, also for an area nested in another one.
    const int offset = getOffsetInDisplay();
    const int x = getX() + offset, right = getRight() + offset, w = getWidth(), h = getHeight();
    const int displayWidth = parentWaveform.getWidth();

    auto setBounds = [this, offset](int nx, int ny, int nw, int nh) { juce::Component::setBounds(nx - offset, ny, nw, nh); };

    // 16 pixels is just enough for the two edges of 8. The side that is not being dragged stays
    // put: dragging the left edge with the right one at 100 stops at 84.
    if (w < 16)
        setBounds(pressedLeftEdge ? right - 16 : x, 0, 16, h);

    if (x < 0)
        setBounds(0, 0, right, h);

    if (right > displayWidth)
        setBounds(x, 0, displayWidth - x, h);

    if (! hasLimits)
        return;

    // A drag moves one edge, so one correction is enough; each of them keeps the opposite edge
    // where it is.
    if (x < startLimits.getStart())
        setBounds(startLimits.getStart(), 0, right - startLimits.getStart(), h);
    else if (x > startLimits.getEnd())
        setBounds(startLimits.getEnd(), 0, right - startLimits.getEnd(), h);
    else if (right < endLimits.getStart())
        setBounds(x, 0, endLimits.getStart() - x, h);
    else if (right > endLimits.getEnd())
        setBounds(x, 0, endLimits.getEnd() - x, h);
}

void SampleArea::mouseDown(const juce::MouseEvent& e)
{
    // The state a drag needs: the width tells mouseUp if anything moved, the edge tells
    // applyLimits which side gives way, and the active area tells the display whose change to
    // report.
    widthAtPress = getWidth();
    pressedLeftEdge = e.eventComponent == leftEdge.get();
    parentWaveform.setActiveArea(this);
}

void SampleArea::mouseDrag(const juce::MouseEvent&)
{
    applyLimits();
    // Other areas are laid out from their stored ranges; this one's range is not touched until the
    // mouse is released.
    parentWaveform.layoutAreas(this);
}

void SampleArea::mouseUp(const juce::MouseEvent& e)
{
    applyLimits();
    pressedLeftEdge = e.eventComponent == leftEdge.get();

    // A mere click leaves the range alone. Going through pixels would make it coarser: with 48000
    // samples on 500 pixels, one pixel is 96 samples.
    if (getWidth() == widthAtPress)
        return;

    const int offset = getOffsetInDisplay();

    if (pressedLeftEdge)
    {
        const int start = sampleAtX(getX() + offset);
        // Only the dragged side is read from the pixels, the other keeps its exact sample. An edge
        // that passes the other side yields an empty range, not a reversed one.
        sampleRange = { start, juce::jmax(start, sampleRange.getEnd()) };
    }
    else
    {
        const int end = sampleAtX(getRight() + offset);
        sampleRange = { juce::jmin(sampleRange.getStart(), end), end };
    }

    parentWaveform.notifyAreaChange();
}

void SampleArea::resized()
{
    leftEdge->setBounds(0, 0, 8, getHeight());
    rightEdge->setBounds(getWidth() - 8, 0, 8, getHeight());
}

juce::Colour SampleArea::colourForIndex(int index)
{
    switch (index)
    {
        case 0: return juce::Colour(0xffffffff);
        case 1: return juce::Colour(0xff5e892f);
        case 2: return juce::Colour(0xff59a2b1);
        case 3: return juce::Colour(0xffcfc75c);
        default: return juce::Colour(0x00000000);
    }
}

void SampleArea::paint(juce::Graphics& g)
{
    const auto colour = colourForIndex(areaIndex);

    // Area 3 is drawn here as a fade curve; the others are left to the look, and show nothing if
    // it lacks the thumbnail methods.
    if (areaIndex != 3)
    {
        if (auto* l = thumbnailMethods(parentWaveform.getThumbnail()))
            l->drawThumbnailRange(g, *parentWaveform.getThumbnail(), getLocalBounds().toFloat(), areaIndex, colour, editable);

        return;
    }

    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Path p;
    // Runs from the bottom at x = 0 to the top at x = w. With an exponent of 2 the curve is at a
    // quarter of the height halfway across.
    auto curveY = [&](float x) { return h - std::pow(x / w, curveExponent) * h; };

    if (! fadeOut)
    {
        p.startNewSubPath(0.0f, h);

        if (curveExponent == 1.0f)
            p.lineTo(w, 0.0f);
        else
            for (float x = 0.0f;; x += 3.0f)
            {
                p.lineTo(x, curveY(x));
                if (x + 3.0f >= w)
                    break;
            }

        p.lineTo(w, h);
    }
    else
    {
        if (curveExponent == 1.0f)
        {
            p.startNewSubPath(0.0f, 0.0f);
            p.lineTo(w, h);
        }
        else
        {
            // The same curve mirrored: it is built from the right end of the baseline towards the
            // top left.
            p.startNewSubPath(w, h);
            for (float x = 0.0f;; x += 3.0f)
            {
                p.lineTo(w - x, curveY(x));
                if (x + 3.0f >= w)
                    break;
            }
        }

        p.lineTo(0.0f, h);
    }

    p.closeSubPath();
    g.setColour(colour.withAlpha(editable ? 0.1f : 0.05f));
    g.fillPath(p);
    g.setColour(colour.withAlpha((juce::uint8) 0x4c));
    g.strokePath(p, juce::PathStrokeType(1.0f));
}

void SampleArea::EdgeLookAndFeel::drawStretchableLayoutResizerBar(juce::Graphics& g, int w, int h, bool, bool isMouseOver,
                                                                  bool isMouseDragging)
{
    if (isMouseDragging)
    {
        g.fillAll(juce::Colour(0x4cffffff));
        g.setColour(juce::Colour(0xb2ffffff));
        // The bright line marks the outer border of the area, which is the left side of the left
        // edge and the right side of the right one. Both edges share this look, so the pressed
        // flag tells them apart.
        g.fillRect(area.pressedLeftEdge ? 0 : w - 1, 0, 1, h);
        return;
    }

    g.fillAll(isMouseOver ? colourForIndex(area.areaIndex).withAlpha((juce::uint8) 0x33) : juce::Colours::transparentBlack);
}
} // namespace mivo
