// The filter response display against plain JUCE doing the same work: a 500 x 300 FilterGraph
// (flat look, no grid) with ten bands painted whole, against juce::dsp::IIR::Coefficients'
// getMagnitudeForFrequencyArray for the same frequencies, the same path built from the product of
// the magnitudes, and the same fill and stroke. Then the equaliser overlay's drag latency: one
// drag event on a band handle until the overlay is repainted with the new curve, against a plain
// component whose dragged handle recomputes a JUCE peak filter and repaints the same picture.
// Last the slider pack's drag latency: one drag event over 128 bars until the pack is repainted,
// against a component of 128 stock bar sliders that takes the same drag.
#include "bench/BenchCommon.h"

#include "modules/effects/CurveEq.h"
#include "ui/widgets/FilterDragOverlay.h"
#include "ui/widgets/FilterGraph.h"
#include "ui/widgets/SliderPack.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace mivo;

constexpr int graphWidth = 500, graphHeight = 300, numBands = 10;
constexpr double rate = 44100.0;

// Spreads the bands from 60 Hz (i = 0) to about 11.9 kHz (i = 9), below half the sample rate. Even
// bands get 6, 4, 2, 0 and -2 dB, odd ones -7, -5, -3, -1 and 1 dB, so boosts and cuts overlap. Q
// grows from 0.7 to 2.5.
juce::IIRCoefficients bandCoefficients(int i)
{
    const double f = 60.0 * std::pow(1.8, i);
    const float gain = juce::Decibels::decibelsToGain((float) (i % 2 == 0 ? 6 - i : i - 8));
    return juce::IIRCoefficients::makePeakFilter(rate, f, 0.7 + 0.2 * i, gain);
}

// The five stored values are already divided by a0, so the 1.0 passed here puts a0 back in its
// place between the b and a coefficients. The returned pointer takes ownership by reference count.
juce::dsp::IIR::Coefficients<double>::Ptr asJuce(const juce::IIRCoefficients& c)
{
    return new juce::dsp::IIR::Coefficients<double>(c.coefficients[0], c.coefficients[1], c.coefficients[2], 1.0,
                                                    c.coefficients[3], c.coefficients[4]);
}

// The fill closes the path by itself while the stroke leaves it open. As both ends lie on the
// centre line, the filled area is the one between the curve and that line.
void fillAndStroke(juce::Graphics& g, const juce::Path& p, juce::Colour bg, juce::Colour fill, juce::Colour line)
{
    g.fillAll(bg);
    g.setColour(fill);
    g.fillPath(p);
    g.setColour(line);
    g.strokePath(p, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

/** The same picture from JUCE's coefficient objects: magnitudes per pixel column, their product in dB. */
struct PlainResponse : public juce::Component
{
    PlainResponse()
    {
        for (int i = 0; i < numBands; ++i)
            bands.add(asJuce(bandCoefficients(i)));
    }

    /** The response in the graph's own layout (centre line, pixels per dB, -3 and w + 3 ends). */
    juce::Path buildPath(const FilterGraph& axes, float gainRange, int numLines)
    {
        const int w = getWidth();
        const float h = (float) getHeight(), centre = h * 0.5f;
        // With a height of 300, 7 lines and a range of 18 dB this is (150 - 36.875 - 2.5) / 18,
        // about 6.15 pixels per dB.
        const float pixelsPerDb = (centre - (h - 5.0f) / (float) (numLines + 1) - 2.5f) / gainRange;
        frequencies.resize((size_t) w);
        // The buffers live on between calls, so the product must go back to 1 here; otherwise each
        // paint would multiply the bands onto the last paint's response.
        product.assign((size_t) w, 1.0);
        magnitudes.resize((size_t) w);

        for (int x = 0; x < w; ++x)
            frequencies[(size_t) x] = axes.xToFreq((float) x);

        for (auto& b : bands)
        {
            b->getMagnitudeForFrequencyArray(frequencies.data(), magnitudes.data(), (size_t) w, rate);

            // Multiplying linear magnitudes equals adding decibels, so one logarithm per column is
            // enough for all ten bands.
            for (int x = 0; x < w; ++x)
                product[(size_t) x] *= magnitudes[(size_t) x];
        }

        juce::Path p;
        p.startNewSubPath(-3.0f, centre);

        // The minus sign turns a boost upwards, since y grows downwards: a product of 2 is 6.02 dB
        // and lies about 37 pixels above the centre at the size used here.
        for (int x = 0; x < w; ++x)
            p.lineTo((float) x, centre - (float) (20.0 * std::log10(product[(size_t) x])) * pixelsPerDb);

        p.lineTo((float) w + 3.0f, centre);
        return p;
    }

    void paint(juce::Graphics& g) override
    {
        // The range of 18 dB and the 7 lines have to agree with what the graph reports, because
        // the check in filterGraphPaint builds its path from the graph's own values and not from
        // these.
        fillAndStroke(g, buildPath(*axes, 18.0f, 7), juce::Colour(0xff333333), juce::Colour(0x80ffffff), juce::Colours::white);
    }

    // Not owned, and null until the caller sets it; it must point to a live graph before the first
    // paint, which takes the frequency of each pixel column from it.
    const FilterGraph* axes = nullptr;
    juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<double>> bands;
    // Kept as members so that repaints at an unchanged width reuse their memory.
    std::vector<double> frequencies, product, magnitudes;
};

/** The largest vertical distance between the two paths' points. */
float largestDistance(const juce::Path& a, const juce::Path& b)
{
    // Points are paired by index, and horizontal differences count as well as vertical ones.
    std::vector<juce::Point<float>> pa, pb;

    for (juce::Path::Iterator it(a); it.next();)
        pa.push_back({ it.x1, it.y1 });

    for (juce::Path::Iterator it(b); it.next();)
        pb.push_back({ it.x1, it.y1 });

    // Paths with different point counts cannot be paired, so they report the largest float, which
    // exceeds any tolerance.
    if (pa.size() != pb.size())
        return std::numeric_limits<float>::max();

    float d = 0.0f;

    for (size_t i = 0; i < pa.size(); ++i)
        d = juce::jmax(d, std::abs(pa[i].y - pb[i].y), std::abs(pa[i].x - pb[i].x));

    return d;
}

// Builds both the graph and the plain component whichever one is timed, and compares their paths
// first. The flag then only selects the component that the loop paints.
void filterGraphPaint(benchmark::State& state, bool engine)
{
    // Declared first so that it is destroyed last: the components below need JUCE's GUI set up for
    // their whole life.
    juce::ScopedJuceInitialiser_GUI gui;
    FilterGraph graph;
    graph.useFlatDesign = true;
    graph.showGridLines = false;

    for (int i = 0; i < numBands; ++i)
    {
        graph.addEqBand(2);
        // Addresses the band by index, so the band has to be added first.
        graph.setCoefficients(i, rate, bandCoefficients(i));
    }

    PlainResponse plain;
    plain.setSize(graphWidth, graphHeight);
    plain.axes = &graph;

    graph.rebuildResponsePath();

    // Allows a twentieth of a pixel for rounding between the two computations; more than that
    // fails the run, as the timings would no longer be for the same picture.
    if (const auto d = largestDistance(graph.getResponsePath(), plain.buildPath(graph, graph.getGainRange(), graph.getNumHorizontalLines()));
        d > 0.05f)
        state.SkipWithError(("the plain response differs from the graph by " + juce::String(d) + " px").toRawUTF8());

    juce::Component& c = engine ? (juce::Component&) graph : (juce::Component&) plain;
    juce::Image image(juce::Image::ARGB, graphWidth, graphHeight, true);

    for (auto _ : state)
    {
        juce::Graphics g(image);
        c.paintEntireComponent(g, true);
        // Reading a pixel back ties the painted image to a used result, so the drawing cannot be
        // optimised away.
        benchmark::DoNotOptimize(image.getPixelAt(250, 150));
    }
}

//==============================================================================
constexpr int overlayWidth = 524, overlayHeight = 324, offset = FilterDragOverlay::offset;

// Builds a left-button event by hand, so a drag needs no window or real pointer. Both positions
// are relative to the component, which is passed as the event's target and as its originator.
juce::MouseEvent dragEvent(juce::Component& c, juce::Point<float> position, juce::Point<float> down)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier, 1.0f,
             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, false };
}

/** A plain editor of one peak band: a dragged child, a JUCE peak filter and the same picture. */
struct PlainBandEditor : public juce::Component
{
    struct Handle : public juce::Component
    {
        void mouseDown(const juce::MouseEvent& e) override { dragger.startDraggingComponent(this, e); }

        void mouseDrag(const juce::MouseEvent& e) override
        {
            // The dragger has to move the handle first, because the line after next reads the new
            // bounds.
            dragger.dragComponent(this, e, &constrainer);
            // The cast relies on the handle being a direct child of PlainBandEditor, which its
            // constructor sees to.
            auto& owner = *static_cast<PlainBandEditor*>(getParentComponent());
            // The handle's centre is in editor coordinates; taking off the margin gives the
            // position within the curve area, as moved() expects.
            owner.moved(getBounds().getCentre() - juce::Point<int>(offset, offset));
        }

        juce::ComponentDragger dragger;
        juce::ComponentBoundsConstrainer constrainer;
    };

    PlainBandEditor()
    {
        // Keeps at least 24 pixels of the handle inside the editor at every edge, however far the
        // drag goes.
        handle.constrainer.setMinimumOnscreenAmounts(24, 24, 24, 24);
        addAndMakeVisible(handle);
        // The graph is never added as a child or painted. It only supplies the size of the curve
        // area and the mapping from x to frequency, so both editors share the same axis.
        curve.setSize(overlayWidth - 2 * offset, overlayHeight - 2 * offset);
    }

    void moved(juce::Point<int> p)
    {
        frequency = juce::jlimit(20.0f, 20000.0f, curve.xToFreq((float) p.x));
        const double h = curve.getHeight();
        // Maps the height linearly to decibels: the top gives 24 dB, the middle 0 dB, the bottom
        // -24 dB. Positions outside the area are held at these ends.
        gainDb = 24.0 - 48.0 * juce::jlimit(0.0, 1.0, p.y / h);
        // The filter wants a linear gain factor, hence the conversion. The filter is recomputed
        // within the drag event itself, so paint() always finds the current one.
        band = juce::dsp::IIR::Coefficients<double>::makePeakFilter(rate, frequency, 1.0, juce::Decibels::decibelsToGain(gainDb, -100.0));
        repaint();
    }

    void paint(juce::Graphics& g) override
    {
        const int w = curve.getWidth();
        const float h = (float) curve.getHeight(), centre = h * 0.5f;
        // The same scale as PlainResponse::buildPath, with 7 lines (7 + 1 = 8) and a range of 18
        // dB written out.
        const float pixelsPerDb = (centre - (h - 5.0f) / 8.0f - 2.5f) / 18.0f;
        frequencies.resize((size_t) w);
        magnitudes.resize((size_t) w);

        for (int x = 0; x < w; ++x)
            frequencies[(size_t) x] = curve.xToFreq((float) x);

        band->getMagnitudeForFrequencyArray(frequencies.data(), magnitudes.data(), (size_t) w, rate);

        juce::Path p;
        p.startNewSubPath(-3.0f, centre);

        for (int x = 0; x < w; ++x)
            p.lineTo((float) x, centre - (float) (20.0 * std::log10(magnitudes[(size_t) x])) * pixelsPerDb);

        p.lineTo((float) w + 3.0f, centre);
        // The points were computed in the curve area's coordinates; this moves them into the
        // editor, whose margin leaves room for the handle at the edges.
        p.applyTransform(juce::AffineTransform::translation((float) offset, (float) offset));

        g.fillAll(juce::Colour(0xff333333));
        g.setColour(juce::Colour(0x80ffffff));
        g.fillPath(p);
        g.setColour(juce::Colours::white);
        g.strokePath(p, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        // The handle has no paint method of its own; the editor draws it here, after the curve, so
        // that it lies on top.
        const auto area = handle.getBounds().toFloat().reduced(6.0f);
        g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x4c));
        g.fillRoundedRectangle(area, 3.0f);
        g.setColour(juce::Colours::white);
        g.drawRoundedRectangle(area, 3.0f, 1.0f);
        g.setFont(juce::Font(11.0f));
        g.drawText("0", handle.getBounds().toFloat(), juce::Justification::centred, false);
    }

    Handle handle;
    FilterGraph curve;
    float frequency = 1000.0f;
    double gainDb = 0.0;
    // A gain factor of 1 makes a flat filter, so a paint before the first drag has a valid band to
    // draw.
    juce::dsp::IIR::Coefficients<double>::Ptr band = juce::dsp::IIR::Coefficients<double>::makePeakFilter(rate, 1000.0, 1.0, 1.0);
    std::vector<double> frequencies, magnitudes;
};

/** Drags back and forth over 40 pixels, one event per iteration, each followed by a full repaint. */
void overlayDragLatency(benchmark::State& state, bool engine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    bench::Controller<> mc;
    CurveEq eq(&mc, "EQ");
    eq.prepareToPlay(rate, 512);
    eq.addFilterBand(1000.0, 1.0);

    FilterDragOverlay overlay(&eq);
    overlay.getFilterGraph().showGridLines = false;
    overlay.setSize(overlayWidth, overlayHeight);
    overlay.rebuildHandles();
    // The handles must exist and be in position before the plain handle copies its bounds below;
    // both drags then start from the same spot.
    overlay.updatePositions();
    PlainBandEditor plain;
    plain.setSize(overlayWidth, overlayHeight);
    plain.handle.setBounds(overlay.getHandle(0)->getBounds());

    juce::Component& handle = engine ? (juce::Component&) *overlay.getHandle(0) : (juce::Component&) plain.handle;
    juce::Component& editor = engine ? (juce::Component&) overlay : (juce::Component&) plain;
    const juce::Point<float> down(12.0f, 12.0f);
    // The dragger remembers where the handle was gripped, so a mouse-down has to come before the
    // first drag.
    handle.mouseDown(dragEvent(handle, down, down));

    juce::Image image(juce::Image::ARGB, overlayWidth, overlayHeight, true);
    int step = 0;

    auto dragOnce = [&] {
        // Twenty events go right by 2 pixels and the next twenty go left, so x returns to its
        // start every 40 events. Each event also asks for one pixel downwards, so the gain moves
        // as well.
        const float dx = (float) ((step++ % 40) < 20 ? 2 : -2);
        // Relative to where the handle is now: the dragger follows the pointer.
        handle.mouseDrag(dragEvent(handle, down + juce::Point<float>(dx, 1.0f), down));

        // The plain editor needs no such step, since moved() has already updated its filter during
        // the drag event.
        if (engine)
            overlay.updateCoefficients();

        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
    };

    // Both editors move their band alike.
    for (int i = 0; i < 25; ++i)
        dragOnce();

    // Only the Engine run makes this comparison. The plain handle gets the same 25 events, 20 to
    // the right and 5 back, a net 30 pixels, and therefore needs its own mouse-down and a step
    // counter starting at 0.
    if (engine)
    {
        const float ours = eq.getAttribute(CurveEq::Freq);
        step = 0;
        juce::Component* h = &plain.handle;
        plain.handle.mouseDown(dragEvent(*h, down, down));

        for (int i = 0; i < 25; ++i)
        {
            const float dx = (float) ((step++ % 40) < 20 ? 2 : -2);
            plain.handle.mouseDrag(dragEvent(*h, down + juce::Point<float>(dx, 1.0f), down));
        }

        // The frequencies may differ by one percent, which is 20 Hz at 2 kHz.
        if (std::abs(plain.frequency - ours) > 0.01f * ours)
            state.SkipWithError(("the two editors moved their bands differently: " + juce::String(ours) + " / "
                                 + juce::String(plain.frequency)).toRawUTF8());
        step = 0;
    }

    for (auto _ : state)
    {
        dragOnce();
        benchmark::DoNotOptimize(image.getPixelAt(200, 150));
    }

    handle.mouseUp(dragEvent(handle, down, down));
}
//==============================================================================
constexpr int packWidth = 512, packHeight = 128, numBars = 128;

/** 128 stock vertical bar sliders side by side; a drag sets the bar under the pointer. */
struct PlainSliderBars : public juce::Component
{
    PlainSliderBars()
    {
        for (int i = 0; i < numBars; ++i)
        {
            auto* s = sliders.add(new juce::Slider(juce::Slider::LinearBarVertical, juce::Slider::NoTextBox));
            s->setRange(0.0, 1.0, 0.01);
            s->setValue(1.0, juce::dontSendNotification);
            // The bars let the mouse through, so drags belong to the parent, which can pass from
            // one bar to the next within a single gesture.
            s->setInterceptsMouseClicks(false, false);
            addAndMakeVisible(s);
        }
    }

    void resized() override
    {
        // At the benchmark's width of 512 each bar is exactly 4 pixels wide, so the 128 bars fill
        // the component without gaps.
        for (int i = 0; i < numBars; ++i)
            sliders[i]->setBounds(i * getWidth() / numBars, 0, getWidth() / numBars, getHeight());
    }

    void mouseDrag(const juce::MouseEvent& e) override
    {
        // Picks the bar from x, for example 6 * 128 / 512 = 1. The limits keep a pointer outside
        // the component on the first or last bar, and the minimum width of 1 avoids a division by
        // zero.
        const int index = juce::jlimit(0, numBars - 1, e.x * numBars / juce::jmax(1, getWidth()));
        const float h = (float) juce::jmax(1, getHeight());
        auto* s = sliders[index];
        // The top edge gives 1 and the bottom 0. With y = 13 and a height of 128 the proportion is
        // 0.898, which the slider's step of 0.01 turns into 0.90.
        s->setValue(s->proportionOfLengthToValue(juce::jlimit(0.0, 1.0, (double) ((h - e.position.y) / h))),
                    juce::sendNotificationSync);
    }

    juce::OwnedArray<juce::Slider> sliders;
};

/** The drag positions: to the next bar and back again, up and down, one per event (a pack fills
    the bars between two events, so a step of one bar is the same work for both). */
juce::Point<float> packDragPosition(int step)
{
    // Runs 0 to 127 and back to 0 over 256 steps. Both end bars come twice in a row: steps 127 and
    // 128 give bar 127, steps 255 and 256 give bar 0.
    const int t = step % (2 * numBars);
    const int bar = t < numBars ? t : 2 * numBars - 1 - t;
    // The 2 pixels put x in the middle of a 4-pixel bar. Since 13 and 128 share no factor, 128
    // steps in a row visit every height from 0 to 127 once, for example 2 at step 10.
    return { (float) bar * packWidth / numBars + 2.0f, (float) ((step * 13) % packHeight) };
}

void sliderPackDragLatency(benchmark::State& state, bool engine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Declared before the pack that uses it, so it is released after the pack is gone.
    SliderPackData::Ptr data = new SliderPackData();
    data->setNumSliders(numBars);
    SliderPack pack(data.get());
    pack.setShowValueOverlay(false);
    pack.setSize(packWidth, packHeight);
    PlainSliderBars plain;
    plain.setSize(packWidth, packHeight);

    juce::Component& c = engine ? (juce::Component&) pack : (juce::Component&) plain;
    juce::Image image(juce::Image::ARGB, packWidth, packHeight, true);
    int step = 0;

    // Takes its target as an argument because the check below drives both components, whichever
    // one is timed later.
    auto dragOnce = [&](juce::Component& target) {
        const auto p = packDragPosition(step++);
        const auto now = juce::Time::getCurrentTime();
        target.mouseDrag({ juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 1.0f,
                           0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, p, now, 1, false });
    };

    // Both take the same drags to the same values.
    for (int i = 0; i < numBars; ++i)
        dragOnce(pack);

    // Starts the sequence again so that the plain bars get exactly the positions the pack got.
    step = 0;

    for (int i = 0; i < numBars; ++i)
        dragOnce(plain);

    // The 128 drags touched each bar once, so this compares every value that was set; the first
    // difference ends the check and fails the run.
    for (int i = 0; i < numBars; ++i)
        if (std::abs(data->getValue(i) - (float) plain.sliders[i]->getValue()) > 1e-6f)
        {
            state.SkipWithError(("bar " + juce::String(i) + " differs: " + juce::String(data->getValue(i)) + " / "
                                 + juce::String(plain.sliders[i]->getValue())).toRawUTF8());
            break;
        }

    for (auto _ : state)
    {
        // The step counter stands at 128 when timing starts, in both variants, so the drags carry
        // on from bar 127 back towards bar 0.
        dragOnce(c);
        juce::Graphics g(image);
        c.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(1, 1));
    }
}
} // namespace

// The flag at the end of each capture picks the side to time: true for the project's own
// component, false for the plain JUCE one. Each pair should keep the same time unit so that its
// two results can be read side by side.
BENCHMARK_CAPTURE(filterGraphPaint, FilterGraph500px10Bands, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(filterGraphPaint, JuceMagnitudeArrayAndOneStroke, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(overlayDragLatency, EqOverlayDragToRepaint, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(overlayDragLatency, PlainDraggedPeakFilterRepaint, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(sliderPackDragLatency, SliderPackDragToRepaint, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(sliderPackDragLatency, StockBarSlidersDragToRepaint, false)->Unit(benchmark::kMicrosecond);
