/*
 * Lets the bands of an equaliser be edited by dragging handles over its response curve and a live
 * spectrum. Handles turn mouse positions into attribute values and write them through
 * setEqAttribute, which goes by way of the undo manager when one is set. Changes come back through
 * changeListenerCallback, which rebuilds the handles if the band count differs and then
 * repositions them, while a timer refreshes the curve coefficients. The equaliser is held by a
 * reference that can become null, so methods fetch it anew and check it. Handles are painted by
 * the overlay in paintOverChildren, on top of the graph.
 */
#include "ui/widgets/FilterDragOverlay.h"

#include "markdown/parser/MarkdownParser.h"
#include "markdown/parser/MarkdownLinkRecord.h"
#include "modules/effects/CurveEq.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "scripting/components/UndoableControlEvent.h"

#include <cmath>

namespace mivo
{
namespace
{
constexpr int handleSize = 24;

// Filters report gain as a linear factor while the Gain attribute is in decibels, so this converts
// the former: 1.0 gives 0 dB, 2.0 about 6 dB. Zero and negative factors return the -100 floor,
// since they have no logarithm.
double gainFactorToDecibels(double factor)
{
    return factor > 0.0 ? juce::jmax(-100.0, 20.0 * std::log10(factor)) : -100.0;
}

/** The skew that puts Q 1.0 in the middle of the 0.3..9 drag range. */
double qSkew()
{
    // Q 1.0 lies (1.0 - 0.3) / 8.7 = 0.08 of the way up the range, and 0.08 raised to about 0.275
    // gives 0.5.
    return std::log(0.5) / std::log(0.7 / 8.7);
}

// Attributes are numbered flat, one block of BandOffset per band. The band comes first here,
// whereas getEqAttribute and setEqAttribute take the parameter first.
int attributeIndex(int band, int parameter)
{
    return band * CurveEq::BandOffset + parameter;
}
} // namespace

//==============================================================================
juce::String FilterDragOverlay::getTypeName(int type)
{
    static const juce::StringArray names{ "LowPass", "High Pass", "Low Shelf", "High Shelf", "Peak", "Reso Low" };
    return names[type];
}

juce::Path FilterDragOverlay::Factory::createPath(const juce::String& url) const
{
    // Menu names arrive as readable text, so "Low Pass" is turned into the anchor "low-pass"
    // compared below.
    const auto id = url.startsWith("http://") || url.startsWith("https://")
                        ? url
                        : MarkdownParser::makeLinkAnchor(sanitizeLinkName(url));

    // Small response shapes in a 10 x 6 box: the curve of each band type.
    juce::Path p;

    if (id == "low-pass")
    {
        p.startNewSubPath(0.0f, 2.0f);
        p.lineTo(5.0f, 2.0f);
        p.quadraticTo(7.0f, 2.0f, 10.0f, 6.0f);
    }
    else if (id == "high-pass")
    {
        p.startNewSubPath(0.0f, 6.0f);
        p.quadraticTo(3.0f, 2.0f, 5.0f, 2.0f);
        p.lineTo(10.0f, 2.0f);
    }
    else if (id == "low-shelf")
    {
        p.startNewSubPath(0.0f, 1.0f);
        p.lineTo(3.0f, 1.0f);
        p.cubicTo(5.0f, 1.0f, 5.0f, 4.0f, 7.0f, 4.0f);
        p.lineTo(10.0f, 4.0f);
    }
    else if (id == "high-shelf")
    {
        p.startNewSubPath(0.0f, 4.0f);
        p.lineTo(3.0f, 4.0f);
        p.cubicTo(5.0f, 4.0f, 5.0f, 1.0f, 7.0f, 1.0f);
        p.lineTo(10.0f, 1.0f);
    }
    else if (id == "peak")
    {
        p.startNewSubPath(0.0f, 5.0f);
        p.lineTo(3.0f, 5.0f);
        p.cubicTo(4.5f, 5.0f, 4.5f, 0.0f, 5.0f, 0.0f);
        p.cubicTo(5.5f, 0.0f, 5.5f, 5.0f, 7.0f, 5.0f);
        p.lineTo(10.0f, 5.0f);
    }
    else
    {
        return {};
    }

    registerId(id);
    juce::Path stroked;
    // The curve is an open line and the menu icon is filled, so the stroke's outline is returned
    // instead of the line itself.
    juce::PathStrokeType(0.8f).createStrokedPath(stroked, p);
    return stroked;
}

//==============================================================================
void FilterDragOverlay::LookAndFeelMethods::drawFilterDragHandle(juce::Graphics& g, FilterDragOverlay& overlay, int index,
                                                                 juce::Rectangle<float> handleBounds, const DragData& d)
{
    // The inset is capped at half the size so that small bounds can't turn inside out; a 24 pixel
    // handle leaves a 12 pixel box.
    const auto area = handleBounds.reduced(juce::jmin(6.0f, handleBounds.getWidth() * 0.5f),
                                           juce::jmin(6.0f, handleBounds.getHeight() * 0.5f));
    const auto c = overlay.findColour(handleColour);

    // The cast selects the byte version of withAlpha, where 0x4c is about 30 percent; a plain int
    // would be ambiguous with the float version.
    g.setColour(c.contrasting().withAlpha((juce::uint8) 0x4c));
    g.fillRoundedRectangle(area, 3.0f);
    g.setColour(c.withAlpha((juce::uint8) (d.enabled ? 0xff : 0x4c)));
    g.drawRoundedRectangle(area, 3.0f, d.selected ? 2.0f : 1.0f);
    g.setFont(overlay.getHandleFont());
    g.drawText(juce::String(index), handleBounds, juce::Justification::centred, false);
}

//==============================================================================
FilterDragOverlay::FilterDragComponent::FilterDragComponent(FilterDragOverlay& owner, int bandIndex)
    : index(bandIndex), overlay(owner)
{
    setSize(handleSize, handleSize);
}

// Rebuilds the hover and press state from the live mouse sources, because a selection change can
// come from elsewhere than this handle's own mouse events. A dragging source over the handle sets
// both flags; a touch or pen that isn't dragging sets only the hover flag, and a hovering mouse
// sets neither.
void FilterDragOverlay::FilterDragComponent::setSelected(bool shouldBeSelected)
{
    selected = shouldBeSelected;
    over = false;
    down = false;

    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (source.getComponentUnderMouse() != this)
            continue;

        if (source.isDragging())
            down = true;

        if (source.isDragging() || source.isTouch() || source.isPen())
            over = true;
    }

    repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseEnter(const juce::MouseEvent&)
{
    over = true;
    overlay.repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseExit(const juce::MouseEvent&)
{
    over = false;
    overlay.repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseDown(const juce::MouseEvent& e)
{
    auto* eq = overlay.getEq();

    if (eq == nullptr)
        return;

    qAtMouseDown = overlay.getEqAttribute(CurveEq::Q, index);

    // One gesture is one undo step.
    if (auto* um = overlay.getUndoManager())
        um->beginNewTransaction();

    if (e.mods.isLeftButtonDown() && ! e.mods.isCommandDown())
    {
        down = true;
        overlay.selectDragger(index, juce::sendNotificationSync);
        dragger.startDraggingComponent(this, e);
        return;
    }

    if (overlay.allowContextMenu)
    {
        down = false;
        over = false;
        // While this is set, the handle is drawn as neither hovered nor dragged.
        menuActive = true;
        overlay.repaint();

        // A menu action such as deleting the band can destroy this handle before the callback
        // runs, hence the safe pointer.
        overlay.showMenu(index, [safe = juce::Component::SafePointer<FilterDragComponent>(this)] {
            if (auto* h = safe.getComponent())
            {
                h->menuActive = false;
                h->over = h->isMouseOver();
            }
        });
        return;
    }

    overlay.setEqAttribute(CurveEq::Enabled, index, 1.0f - overlay.getEqAttribute(CurveEq::Enabled, index));
    overlay.repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (overlay.getEq() == nullptr)
        return;

    if (e.mods.isShiftDown())
    {
        // A shift-drag changes only Q. The drag distance as a share of the overlay's height is
        // added to the starting Q's skewed position and mapped back: from Q 1.0 (position 0.5), a
        // quarter of the height down gives 0.75, which is Q 3.36. The result stays within 0.3 to
        // 9.
        const double height = juce::jmax(1, overlay.getHeight());
        double dy = (double) juce::roundToInt(e.getDistanceFromDragStartY()) / height;

        // For a cut the peak points down, so the direction flips and dragging up raises Q.
        if (overlay.getEqAttribute(CurveEq::Gain, index) < 0.0f)
            dy = -dy;

        const double s = qSkew();
        const double n0 = std::pow(juce::jlimit(0.0, 1.0, ((double) qAtMouseDown - 0.3) / 8.7), s);
        const double n = juce::jlimit(0.0, 1.0, n0 + dy);
        overlay.setEqAttribute(CurveEq::Q, index, (float) (std::pow(n, 1.0 / s) * 8.7 + 0.3));
        return;
    }

    qAtMouseDown = overlay.getEqAttribute(CurveEq::Q, index);
    down = over = true;

    // The first movement also switches the band on when resizing is off. Starting the dragger
    // again from the press position keeps the grab point under the mouse.
    if (! dragging)
    {
        if (! overlay.allowFilterResizing)
            overlay.setEqAttribute(CurveEq::Enabled, index, 1.0f);

        dragger.startDraggingComponent(this, e.withNewPosition(e.mouseDownPosition));
        dragging = true;
    }

    // The handle is moved first, within the constrainer, and the band then takes its frequency and
    // gain from the handle's new centre. Subtracting offset changes overlay coordinates into those
    // of the graph.
    dragger.dragComponent(this, e, overlay.constrainer.get());

    const auto centre = getBounds().getCentre() - juce::Point<int>(offset, offset);
    const float f = juce::jlimit(20.0f, 20000.0f, overlay.filterGraph.xToFreq((float) centre.x));
    overlay.setEqAttribute(CurveEq::Freq, index, f);
    overlay.setEqAttribute(CurveEq::Gain, index, (float) overlay.yToGain(centre.y));
}

void FilterDragOverlay::FilterDragComponent::mouseUp(const juce::MouseEvent&)
{
    down = false;
    dragging = false;
    overlay.selectDragger(-1, juce::sendNotificationSync);
}

void FilterDragOverlay::FilterDragComponent::mouseDoubleClick(const juce::MouseEvent&)
{
    if (overlay.getEq() == nullptr)
        return;

    if (overlay.resetOnDoubleClick)
    {
        overlay.setEqAttribute(CurveEq::Gain, index, 0.0f);
        overlay.setEqAttribute(CurveEq::Enabled, index, 0.0f);
    }
    else if (! overlay.allowFilterResizing)
    {
        overlay.setEqAttribute(CurveEq::Enabled, index, 1.0f - overlay.getEqAttribute(CurveEq::Enabled, index));
    }
}

void FilterDragOverlay::FilterDragComponent::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    auto* eq = overlay.getEq();
    auto* band = eq != nullptr ? eq->getFilterBand(index) : nullptr;

    if (band == nullptr)
        return;

    double b = 4.0 * wheel.deltaY;

    // getTargetGain is a linear factor, so above 1.0 means a boost, and there the wheel works the
    // other way round: deltaY 0.05 gives a factor of 1.2 for a cut and 0.8 for a boost.
    if (band->filter.getTargetGain() > 1.0)
        b = -b;

    const double factor = juce::jlimit(0.7, 1.3, 1.0 + b);
    const double q = juce::jlimit(0.1, 8.0, (double) overlay.getEqAttribute(CurveEq::Q, index) * factor);
    overlay.setEqAttribute(CurveEq::Q, index, (float) q);
}

//==============================================================================
FilterDragOverlay::FFTDisplay::FFTDisplay(FilterDragOverlay& owner) : overlay(owner)
{
    if (auto* eq = owner.getEq())
        buffer = eq->getFFTBuffer();

    // The equaliser leaves its analyser buffer unsized until a display asks for one.
    if (buffer != nullptr && buffer->getWriteBuffer().getNumSamples() == 0)
        buffer->resizeBuffer(2, 8192);

    setColour(RingBufferComponentBase::fillColour, juce::Colours::white.withAlpha((juce::uint8) 0x99));
}

juce::Colour FilterDragOverlay::FFTDisplay::getDefaultColour(int colourId) const
{
    switch (colourId)
    {
        case RingBufferComponentBase::bgColour: return juce::Colours::transparentBlack;
        case RingBufferComponentBase::fillColour: return juce::Colours::white.withAlpha((juce::uint8) 0x99);
        case RingBufferComponentBase::lineColour: return juce::Colours::white.withAlpha((juce::uint8) 0x33);
        default: return juce::Colour(0xff0000ff);
    }
}

double FilterDragOverlay::FFTDisplay::getSampleRate() const
{
    auto* eq = overlay.getEq();
    // 44100 stands in until the equaliser has a rate, so that the division in createSpectrumPath
    // never meets zero.
    return eq != nullptr && eq->getSampleRate() > 0.0 ? eq->getSampleRate() : 44100.0;
}

// Evaluates the spectrum only at the frequencies of every second pixel column, taken from the
// graph's own axis, so spectrum and response curve line up without interpolating FFT bins. The
// cost is the number of columns times analysisSize: a width of 600 means 301 passes over the
// samples on each paint.
juce::Path FilterDragOverlay::FFTDisplay::createSpectrumPath() const
{
    juce::Path p;

    if (buffer == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return p;

    // The newest samples of the first channel, Hann-windowed.
    if (analysis.getNumSamples() != analysisSize)
        analysis.setSize(1, analysisSize);

    // Without new samples the last copy stays.
    buffer->read(analysis);

    std::vector<float> samples(analysis.getReadPointer(0), analysis.getReadPointer(0) + analysisSize);
    const int n = (int) samples.size();
    double windowSum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * i / juce::jmax(1, n - 1));
        samples[(size_t) i] = (float) (samples[(size_t) i] * w);
        // The window's sum is kept so that the magnitude can be corrected for the level the window
        // takes away.
        windowSum += w;
    }

    const float w = (float) getWidth(), h = (float) getHeight();
    const double rate = getSampleRate();
    p.startNewSubPath(0.0f, h);

    for (float x = 0.0f; x <= w; x += 2.0f)
    {
        // One DFT bin at the pixel's frequency (Goertzel).
        const double f = overlay.filterGraph.xToFreq(x);
        const double k = juce::MathConstants<double>::twoPi * f / rate;
        const double coeff = 2.0 * std::cos(k);
        // s1 and s2 hold the last two states of the recursion; the bin's power follows from them
        // alone, without a complex sum.
        double s1 = 0.0, s2 = 0.0;

        for (float v : samples)
        {
            const double s0 = v + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }

        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        // The factor 2 over windowSum scales a full-scale sine to about 1.0, which is 0 dB and the
        // top edge; -50 dB ends at half the height and -100 dB at the bottom.
        const double magnitude = 2.0 * std::sqrt(juce::jmax(0.0, power)) / juce::jmax(1.0, windowSum);
        const double db = juce::jlimit(-100.0, 0.0, gainFactorToDecibels(magnitude));
        p.lineTo(x, h * (float) (-db / 100.0));
    }

    p.lineTo(w, h);
    p.closeSubPath();
    return p;
}

void FilterDragOverlay::FFTDisplay::paint(juce::Graphics& g)
{
    auto* eq = overlay.getEq();

    if (eq == nullptr || buffer == nullptr || ! buffer->isActive() || eq->isBypassed())
        return;

    g.setColour(getColourForAnalyserBase(RingBufferComponentBase::fillColour));
    g.fillPath(createSpectrumPath());
}

//==============================================================================
FilterDragOverlay::FilterResizeAction::FilterResizeAction(CurveEq* e, int i, bool add, double f, double gainFactor)
    : eq(e), index(i), isAdd(add), frequency(f), gain(gainFactor)
{
}

// Runs the first time and again on redo. Adding stores the index the new band will get, which is
// the count before the append, for undo to remove. Removing first copies the band's settings,
// since nothing is left to read afterwards.
bool FilterDragOverlay::FilterResizeAction::perform()
{
    auto* e = eq.get();

    // The equaliser can be gone while the undo history lives on; false tells the UndoManager that
    // the step failed.
    if (e == nullptr)
        return false;

    if (isAdd)
    {
        index = e->getNumFilterBands();
        e->addFilterBand(frequency, gain);
        return true;
    }

    if (auto* band = e->getFilterBand(index))
    {
        frequency = band->filter.getTargetFrequency();
        gain = band->filter.getTargetGain();
        q = band->filter.getTargetQ();
        type = band->filter.getMode();
        enabled = band->enabled;
    }

    e->removeFilterBand(index);
    return true;
}

bool FilterDragOverlay::FilterResizeAction::undo()
{
    auto* e = eq.get();

    if (e == nullptr)
        return false;

    if (isAdd)
    {
        e->removeFilterBand(index);
        return true;
    }

    // The band comes back at the end of the list, not at its old place.
    index = e->getNumFilterBands();
    // The index was updated for a later redo. After bands 0, 1 and 2 are deleted in one step, undo
    // appends them in the order 2, 1, 0 at indices 0, 1 and 2, and redo then removes them by those
    // indices, from 2 down to 0.
    e->addFilterBand(frequency, gain);

    // addFilterBand takes just frequency and gain, so type, Q and the enabled state are set
    // separately.
    if (auto* band = e->getFilterBand(index))
    {
        if (band->filter.getMode() != type)
            e->setAttribute(attributeIndex(index, CurveEq::Type), (float) type, juce::sendNotificationAsync);

        e->setAttribute(attributeIndex(index, CurveEq::Q), (float) q, juce::sendNotificationAsync);
        e->setAttribute(attributeIndex(index, CurveEq::Enabled), enabled ? 1.0f : 0.0f, juce::sendNotificationAsync);
    }

    return true;
}

//==============================================================================
FilterDragOverlay::FilterDragOverlay(CurveEq* e)
    : font(juce::Font(11.0f)),
      ownedLookAndFeel(std::make_unique<PopupLookAndFeel>()),
      eq(e),
      filterGraph(e != nullptr ? e->getNumFilterBands() : 0),
      constrainer(std::make_unique<juce::ComponentBoundsConstrainer>())
{
    setColour(bgColour, juce::Colour(0xff333333));
    setColour(handleColour, juce::Colours::white);

    filterGraph.useFlatDesign = true;
    filterGraph.setOpaque(false);
    filterGraph.setColour(FilterGraph::bgColour, juce::Colours::transparentBlack);

    setLookAndFeel(ownedLookAndFeel.get());

    for (juce::Component* c : { (juce::Component*) &fftDisplay, (juce::Component*) &filterGraph })
    {
        addAndMakeVisible(c);
        // Neither child takes clicks, so presses on the graph reach the overlay's own mouse
        // methods.
        c->setInterceptsMouseClicks(false, false);
    }

    rebuildHandles();
    updateCoefficients();
    updatePositions();
    startTimer(50);

    if (e != nullptr)
        e->addChangeListener(this);
}

FilterDragOverlay::~FilterDragOverlay()
{
    // The timer and the listener go first so that neither calls into a half-destroyed overlay. The
    // look is released below before ownedLookAndFeel is destroyed with the other members.
    stopTimer();

    if (auto* e = eq.get())
        e->removeChangeListener(this);

    handles.clear();
    constrainer = nullptr;
    setLookAndFeel(nullptr);
    masterReference.clear();
}

CurveEq* FilterDragOverlay::getEq() const
{
    return eq.get();
}

void FilterDragOverlay::setSpectrumAnalyserMode(int mode)
{
    spectrumAnalyserMode = mode;
    // Mode 2 hides the spectrum; mode 0 is the one in which fillPopupMenu offers the analyser
    // switch.
    fftDisplay.setVisible(mode != 2);
}

void FilterDragOverlay::setGainRange(double g)
{
    // The range is symmetric, from -gainRange to +gainRange, and handle heights depend on it, so
    // the handles are placed again below.
    gainRange = juce::jlimit(1.0, 36.0, g);
    filterGraph.setGainRange((float) g);
    updatePositions();
}

// Makes one handle the only selected one. The BandSelected message goes out only for a real index,
// so deselecting with -1 stays silent.
void FilterDragOverlay::selectDragger(int index, juce::NotificationType n)
{
    selectedIndex = index;

    for (auto* h : handles)
        h->setSelected(h->getIndex() == index);

    if (auto* e = eq.get(); e != nullptr && index != -1)
        e->eqBroadcaster.sendMessage(n, juce::String("BandSelected"), juce::var(index));

    repaint();
}

float FilterDragOverlay::getEqAttribute(int parameter, int band) const
{
    auto* e = eq.get();
    return e != nullptr ? e->getAttribute(attributeIndex(band, parameter)) : 0.0f;
}

// Checks the band first, because a handle or an open menu can refer to a band that has since been
// removed. With an undo manager the old value is read before the change and handed to the action;
// without one the value is set silently and postUpdate follows.
void FilterDragOverlay::setEqAttribute(int parameter, int band, float value)
{
    auto* e = eq.get();

    if (e == nullptr || ! juce::isPositiveAndBelow(band, e->getNumFilterBands()))
        return;

    const int index = attributeIndex(band, parameter);

    if (undoManager != nullptr)
    {
        undoManager->perform(new UndoableControlEvent(e, index, e->getAttribute(index), value));
        return;
    }

    e->setAttribute(index, value, juce::dontSendNotification);
    e->postUpdate();
}

// The inverse of the height formula in updatePositions. With a gainRange of 18, a quarter of the
// way down gives 18 - 36 * 0.25 = 9 dB, and 9 dB gives 0.5 - 9 / 36 = 0.25 again. A graph without
// height returns 0 instead of dividing by it.
double FilterDragOverlay::yToGain(int y) const
{
    const double h = (double) filterGraph.getHeight();
    return h == 0.0 ? 0.0 : gainRange - 2.0 * gainRange * juce::jlimit(0.0, 1.0, (double) y / h);
}

float FilterDragOverlay::getFrequencyForX(float overlayX) const
{
    return filterGraph.xToFreq(overlayX - (float) offset);
}

float FilterDragOverlay::getGainForY(float overlayY) const
{
    return (float) yToGain(juce::roundToInt(overlayY) - offset);
}

void FilterDragOverlay::updatePositions()
{
    auto* e = eq.get();
    const double h = (double) filterGraph.getHeight();

    for (int i = 0; i < handles.size(); ++i)
    {
        juce::Point<int> p;

        if (auto* band = e != nullptr ? e->getFilterBand(i) : nullptr)
        {
            const double gainDb = gainFactorToDecibels(band->filter.getTargetGain());
            const float x = filterGraph.freqToX((float) band->filter.getTargetFrequency()) + (float) offset;
            const double y = offset + h * juce::jlimit(0.0, 1.0, 0.5 - gainDb / (2.0 * gainRange));
            p = { juce::roundToInt(x), juce::roundToInt(y) };
        }

        handles[i]->setBounds(p.x - handleSize / 2, p.y - handleSize / 2, handleSize, handleSize);
    }
}

void FilterDragOverlay::updateCoefficients()
{
    auto* e = eq.get();

    if (e == nullptr)
        return;

    const double rate = e->getSampleRate() > 0.0 ? e->getSampleRate() : 44100.0;

    for (int i = 0; i < e->getNumFilterBands(); ++i)
        if (auto* band = e->getFilterBand(i))
            filterGraph.setCoefficients(i, rate, band->filter.getApproximateCoefficients());
}

void FilterDragOverlay::rebuildHandles()
{
    auto* e = eq.get();

    if (e == nullptr)
        return;

    numBands = e->getNumFilterBands();

    // Handles are recreated only when the number of bands changes; otherwise the existing ones are
    // kept, so a drag in progress survives its own change messages.
    if (numBands != handles.size())
    {
        filterGraph.clearFilters();
        handles.clear();
        const double rate = e->getSampleRate() > 0.0 ? e->getSampleRate() : 44100.0;

        for (int i = 0; i < numBands; ++i)
        {
            auto* band = e->getFilterBand(i);
            filterGraph.addEqBand(2);
            filterGraph.setFilterEnabled(i, band->enabled);
            filterGraph.setCoefficients(i, rate, band->filter.getApproximateCoefficients());

            auto* h = handles.add(new FilterDragComponent(*this, i));
            addAndMakeVisible(h);
            // Each new handle is selected in turn, so the last band ends up selected, and no
            // message goes out.
            selectDragger(i, juce::dontSendNotification);
            updatePositions();
        }
    }

    if (numBands == 0)
        repaint();
}

void FilterDragOverlay::changeListenerCallback(SafeChangeBroadcaster*)
{
    // The two counts can differ until rebuildHandles below has run, so the loop stops at the
    // smaller one.
    if (auto* e = eq.get())
        for (int i = 0; i < juce::jmin(e->getNumFilterBands(), filterGraph.getNumFilterInfos()); ++i)
            filterGraph.setFilterEnabled(i, e->getFilterBand(i)->enabled);

    rebuildHandles();
    updatePositions();
}

void FilterDragOverlay::timerCallback()
{
    updateCoefficients();
    repaint();
}

void FilterDragOverlay::resized()
{
    // Requiring the full handle size on each side keeps a dragged handle wholly inside the
    // overlay.
    constrainer->setMinimumOnscreenAmounts(handleSize, handleSize, handleSize, handleSize);
    const auto inner = juce::Rectangle<int>(offset, offset, juce::jmax(0, getWidth() - 2 * offset),
                                            juce::jmax(0, getHeight() - 2 * offset));
    fftDisplay.setBounds(inner);
    filterGraph.setBounds(inner);
    updatePositions();
}

void FilterDragOverlay::lookAndFeelChanged()
{
    auto& l = getLookAndFeel();

    // A look without the hooks gives the children back their own: they must not keep naming one
    // their owner let go of.
    if (dynamic_cast<FilterGraph::LookAndFeelMethods*>(&l) != nullptr)
        filterGraph.setSpecialLookAndFeel(&l, false);
    else if (dynamic_cast<FilterGraph::DefaultLookAndFeel*>(filterGraph.getSpecialLookAndFeel()) == nullptr)
        filterGraph.setSpecialLookAndFeel(new FilterGraph::DefaultLookAndFeel(), true);

    fftDisplay.setLookAndFeel(dynamic_cast<RingBufferComponentBase::LookAndFeelMethods*>(&l) != nullptr ? &l : nullptr);
}

void FilterDragOverlay::paint(juce::Graphics& g)
{
    g.fillAll(findColour(bgColour));
}

FilterDragOverlay::DragData FilterDragOverlay::createDragData(const FilterDragComponent& h) const
{
    DragData d;
    auto* band = eq != nullptr ? eq->getFilterBand(h.getIndex()) : nullptr;

    if (band == nullptr)
        return d;

    d.selected = h.isSelected();
    d.enabled = band->enabled;
    d.dragging = h.isDragging() && ! h.isMenuActive();
    d.hover = h.isOver() && ! h.isMenuActive();
    d.frequency = band->filter.getTargetFrequency();
    d.q = band->filter.getTargetQ();
    d.gain = gainFactorToDecibels(band->filter.getTargetGain());
    d.type = getTypeName(band->filter.getMode());
    return d;
}

void FilterDragOverlay::paintOverChildren(juce::Graphics& g)
{
    auto* methods = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel());

    if (methods == nullptr)
        methods = &defaultMethods;

    auto* e = eq.get();

    if (e == nullptr)
        return;

    // The active handle is drawn last, over its neighbours.
    const FilterDragComponent* active = nullptr;

    for (auto* h : handles)
    {
        if (h->isSelected() || (! h->isMenuActive() && (h->isOver() || h->isDragging())))
        {
            active = h;
            break;
        }
    }

    auto drawHandle = [&](const FilterDragComponent* h) {
        if (e->getFilterBand(h->getIndex()) != nullptr)
            methods->drawFilterDragHandle(g, *this, h->getIndex(), h->getBounds().toFloat(), createDragData(*h));
    };

    for (auto* h : handles)
        if (h != active)
            drawHandle(h);

    if (active != nullptr)
        drawHandle(active);
}

void FilterDragOverlay::mouseMove(const juce::MouseEvent& e)
{
    const auto gain = getGainForY((float) e.y);
    const auto frequency = getFrequencyForX((float) e.x);
    setTooltip(juce::String(gain, 1) + " dB / " + juce::String((int) frequency) + " Hz");
}

// Handles are children and get their own presses, so this covers presses beside them: a menu, a
// new band when resizing is allowed, or otherwise a drag of the nearest handles.
void FilterDragOverlay::mouseDown(const juce::MouseEvent& e)
{
    auto* eqModule = eq.get();

    if (eqModule == nullptr)
        return;

    if (e.mods.isRightButtonDown() || e.mods.isCommandDown())
    {
        if (allowContextMenu)
            showMenu(-1, {});

        return;
    }

    if (allowFilterResizing)
    {
        const double frequency = getFrequencyForX((float) e.x);
        const double g = getGainForY((float) e.y);
        // addFilterBand takes a linear factor, so the decibels are converted: 6 dB gives 10 to the
        // power 0.3, about 2.0.
        const double factor = g > -100.0 ? std::pow(10.0, g * 0.05) : 0.0;

        if (undoManager != nullptr)
        {
            undoManager->beginNewTransaction();
            // The index -1 is replaced in perform, and the UndoManager takes ownership of the
            // action.
            undoManager->perform(new FilterResizeAction(eqModule, -1, true, frequency, factor));
        }
        else
        {
            eqModule->addFilterBand(frequency, factor);
        }

        return;
    }

    // Without resizing a press anywhere takes the horizontally nearest handles along.
    const int x = juce::roundToInt(e.mouseDownPosition.x);
    int nearest = std::numeric_limits<int>::max();

    // With handles at x 100, 200 and 200, a press at 190 has distances 90, 10 and 10, so both
    // handles at 200 are taken.
    for (auto* h : handles)
        nearest = juce::jmin(nearest, std::abs(h->getX() - x));

    selectedIndex = -1;

    for (auto* h : handles)
    {
        const bool isNearest = std::abs(h->getX() - x) == nearest;
        h->setSelected(isNearest);

        if (isNearest && selectedIndex == -1)
            selectedIndex = h->getIndex();
    }

    // Collected first, because each handle's mouseDown can call selectDragger and so change the
    // selection while the presses are passed on.
    juce::Array<FilterDragComponent*> nearestHandles;

    for (auto* h : handles)
        if (h->isSelected())
            nearestHandles.add(h);

    for (auto* h : nearestHandles)
    {
        eqModule->eqBroadcaster.sendMessage(juce::sendNotificationSync, juce::String("BandSelected"), juce::var(h->getIndex()));
        h->mouseDown(e.getEventRelativeTo(h));
    }

    // A handle's press selects it alone: the others at the same distance stay selected too.
    for (auto* h : nearestHandles)
        h->setSelected(true);
}

void FilterDragOverlay::mouseDrag(const juce::MouseEvent& e)
{
    for (auto* h : handles)
        if (h->isSelected())
            h->mouseDrag(e.getEventRelativeTo(h));
}

void FilterDragOverlay::mouseUp(const juce::MouseEvent&)
{
    // A press forwarded from the overlay brings no mouseUp to the handles themselves, so their
    // flags are cleared here.
    for (auto* h : handles)
        if (h->isSelected() || h->isDragging())
            h->dragging = h->down = false;

    selectDragger(-1, juce::sendNotificationSync);
}

// The menu is asynchronous, so the overlay may be deleted before the answer. The callback then
// skips the action but still runs afterwards, as it does on cancel, when the result is 0. The
// action comes first, so afterwards must cope with a handle that is already gone.
void FilterDragOverlay::showMenu(int bandIndex, std::function<void()> afterwards)
{
    juce::PopupMenu m;
    m.setLookAndFeel(&getLookAndFeel());
    fillPopupMenu(m, bandIndex);

    PopupLookAndFeel::showAtComponent(m, this, false,
                                      [safe = juce::Component::SafePointer<FilterDragOverlay>(this), bandIndex,
                                       afterwards](int result) {
                                          if (auto* o = safe.getComponent(); o != nullptr && result != 0)
                                              o->popupMenuAction(result, bandIndex);

                                          if (afterwards)
                                              afterwards();
                                      });
}

void FilterDragOverlay::fillPopupMenu(juce::PopupMenu& m, int bandIndex)
{
    auto* e = eq.get();

    if (e == nullptr)
        return;

    if (bandIndex == -1)
    {
        if (allowFilterResizing)
            m.addItem(deleteAllBandsId, "Delete all bands");

        if (spectrumAnalyserMode == 0)
            m.addItem(enableAnalyserId, "Enable Spectrum Analyser", true,
                      e->getFFTBuffer() != nullptr && e->getFFTBuffer()->isActive());

        m.addItem(cancelId, "Cancel");
        return;
    }

    auto* band = e->getFilterBand(bandIndex);

    if (band == nullptr)
        return;

    if (allowFilterResizing)
        m.addItem(deleteBandId, "Delete Band");

    m.addItem(enableBandId, "Enable Band", true, band->enabled);
    m.addSeparator();
    m.addSectionHeader("Select Type");

    Factory f;
    const juce::StringArray names{ "Low Pass", "High Pass", "Low Shelf", "High Shelf", "Peak" };

    // k is both the menu offset and the filter mode, so the order of names must match the mode
    // numbers.
    for (int k = 0; k < names.size(); ++k)
    {
        auto icon = std::make_unique<juce::DrawablePath>();
        icon->setPath(f.createPath(names[k]));
        icon->setFill(juce::Colours::white.withAlpha(0.8f));
        m.addItem(typeOffsetId + k, names[k], true, band->filter.getMode() == k, std::move(icon));
    }

    m.addSeparator();
    m.addItem(cancelId, "Cancel");
}

void FilterDragOverlay::removeBand(int index)
{
    auto* e = eq.get();

    if (e == nullptr)
        return;

    if (undoManager != nullptr)
        undoManager->perform(new FilterResizeAction(e, index, false, 0.0, 0.0));
    else
        e->removeFilterBand(index);
}

void FilterDragOverlay::popupMenuAction(int result, int bandIndex)
{
    auto* e = eq.get();

    if (e == nullptr)
        return;

    // One transaction covers the whole menu action, so deleting all bands is undone in one step.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    if (bandIndex == -1)
    {
        if (result == deleteAllBandsId)
        {
            // Index 0 is removed repeatedly because the remaining bands move down, and the loop
            // ends because each removal lowers the count.
            while (e->getNumFilterBands() > 0)
                removeBand(0);
        }
        else if (result == enableAnalyserId)
        {
            e->enableSpectrumAnalyser(! (e->getFFTBuffer() != nullptr && e->getFFTBuffer()->isActive()));
        }

        return;
    }

    // The menu's answer can arrive after the bands have changed, so the index is checked again.
    if (! juce::isPositiveAndBelow(bandIndex, e->getNumFilterBands()) || result == 0 || result == cancelId)
        return;

    // Subtracting typeOffsetId gives back the type: typeOffsetId + 3 sets type 3, High Shelf.
    if (result == deleteBandId)
        removeBand(bandIndex);
    else if (result == enableBandId)
        setEqAttribute(CurveEq::Enabled, bandIndex, 1.0f - getEqAttribute(CurveEq::Enabled, bandIndex));
    else if (juce::isPositiveAndBelow(result - typeOffsetId, 6))
        setEqAttribute(CurveEq::Type, bandIndex, (float) (result - typeOffsetId));
}
} // namespace mivo
