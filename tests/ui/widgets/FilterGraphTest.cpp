// The filter response display and the coefficient object it edits: axes, grid, curve, tooltip,
// the entries filter nodes write into, and the graph in a real window.

#include "ui/widgets/FilterGraph.h"
#include "ui/widgets/WidgetWindow.h"

#include "common/RealtimeGuard.h"
#include "dsp_network/nodes/filters/FilterDisplayLink.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Writes the five stored values directly, in the order b0, b1, b2, a1, a2. JUCE's six-value
// constructor would divide by a0 first; here the values stay as given.
juce::IIRCoefficients coefficients(float b0, float b1, float b2, float a1, float a2)
{
    juce::IIRCoefficients c;
    c.coefficients[0] = b0;
    c.coefficients[1] = b1;
    c.coefficients[2] = b2;
    c.coefficients[3] = a1;
    c.coefficients[4] = a2;
    return c;
}

// Compares exactly, without a tolerance, because the data object is expected to hand back the very
// values written to it.
bool sameCoefficients(const juce::IIRCoefficients& a, const juce::IIRCoefficients& b)
{
    for (int i = 0; i < 5; ++i)
        if (a.coefficients[i] != b.coefficients[i])
            return false;

    return true;
}

struct SubPath
{
    juce::Point<float> start, end;
};

// Keeps just the first and last point of each sub-path, as every further lineTo overwrites the
// end. That describes straight grid lines fully, but for a curve it hides what happens in between.
std::vector<SubPath> subPathsOf(const juce::Path& p)
{
    std::vector<SubPath> result;

    for (juce::Path::Iterator it(p); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            result.push_back({ { it.x1, it.y1 }, { it.x1, it.y1 } });
        else if (it.elementType == juce::Path::Iterator::lineTo && ! result.empty())
            result.back().end = { it.x1, it.y1 };
    }

    return result;
}

// Adds nothing: the tests need distinct objects, since an entry in the data object belongs to the
// broadcaster that was added and is written by passing that same object.
struct Broadcaster : public FilterDataObject::Broadcaster
{
};

struct EventCounter : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType t, juce::var v) override
    {
        types.add((int) t);
        values.add(v);
    }

    juce::Array<int> types;
    juce::Array<juce::var> values;
};

/** A filter node's display side with coefficients a test sets. */
struct FakeFilterNode : public scriptnode::data::FilterDisplayLink
{
    juce::IIRCoefficients getApproximateCoefficients() const override { return current; }
    juce::IIRCoefficients current = juce::IIRCoefficients::makeLowPass(44100.0, 1000.0);
};
} // namespace

TEST(FilterGraph, TheTooltipReadsFrequencyAndGainOfOneLowPass)
{
    FilterGraph graph(1);
    EXPECT_EQ(graph.getBounds(), juce::Rectangle<int>(0, 0, 500, 300));
    graph.addFilter(0);

    struct Case
    {
        float x;
        const char* text;
    };

    // Pixel 283 is 20 * 10^((283 - 2.5) / 165) = 1002.4 Hz, one decade above the 100 Hz cut-off,
    // where a second-order low-pass is down by 40 dB. Pixel 118 is 100.2 Hz, the cut-off itself,
    // at -3 dB.
    for (auto c : { Case { 283.0f, "1002.4Hz, -40.1dB" }, Case { 118.0f, "100.2Hz, -3.0dB" } })
        EXPECT_EQ(graph.getTooltipTextAt(c.x), c.text) << c.x;

    // A high-pass mirrors it around 100 Hz.
    graph.clearFilters();
    graph.addFilter(1);
    EXPECT_EQ(graph.getTooltipTextAt(118.0f), "100.2Hz, -3.0dB");

    // Without coefficient sets the tooltip stays as it was.
    graph.clearFilters();
    graph.setTooltip("before");
    EXPECT_EQ(graph.getTooltipTextAt(283.0f), "");
}

TEST(FilterGraph, AxesMapFrequencyAndGainBothWays)
{
    FilterGraph graph;

    // The axis leaves 2.5 pixels free on each side, so 20 Hz to 20 kHz, three decades, take 495 of
    // the 500 pixels: 165 pixels a decade.
    EXPECT_NEAR(graph.freqToX(20.0f), 2.5f, 1e-4f);
    EXPECT_NEAR(graph.freqToX(20000.0f), 497.5f, 1e-3f);
    EXPECT_NEAR(graph.xToFreq(graph.freqToX(1234.0f)), 1234.0f, 0.05f);
    // 0 dB is the middle of the height and plus or minus the range its two edges. Values outside
    // are clamped: -40 dB lands on the bottom edge, 300, and a y of -50 reads as the full 24 dB.
    EXPECT_FLOAT_EQ(graph.gainToY(0.0f, 18.0f), 150.0f);
    EXPECT_FLOAT_EQ(graph.gainToY(18.0f, 18.0f), 0.0f);
    EXPECT_FLOAT_EQ(graph.gainToY(-40.0f, 18.0f), 300.0f);
    EXPECT_FLOAT_EQ(graph.yToGain(75.0f, 24.0f), 12.0f);
    EXPECT_FLOAT_EQ(graph.yToGain(-50.0f, 24.0f), 24.0f);

    // Without any height there is no scale to divide by; the answer is then 0 dB instead of an
    // infinite or undefined gain.
    graph.setSize(500, 0);
    EXPECT_FLOAT_EQ(graph.yToGain(20.0f, 24.0f), 0.0f);
}

TEST(FilterGraph, GainRangeSetsTheLabelAndTheNumberOfLines)
{
    struct Case
    {
        float range;
        const char* label;
        int lines;
    };

    // getGainRange gives back 6 dB less than was set, the level of the outermost line. Lines lie 6
    // dB apart: a range of 24 has them from -18 to 18 dB, which makes 7, and a range of 12 from -6
    // to 6 dB, which makes 3.
    for (auto c : { Case { 24.0f, "18.0dB", 7 }, Case { 12.0f, "6.0dB", 3 }, Case { 36.0f, "30.0dB", 11 } })
    {
        FilterGraph graph;
        graph.setGainRange(c.range);
        EXPECT_EQ(juce::String(graph.getGainRange(), 1) + "dB", c.label) << c.range;
        EXPECT_EQ(graph.getNumHorizontalLines(), c.lines) << c.range;

        graph.rebuildGridPath();
        int horizontal = 0;

        for (auto& s : subPathsOf(graph.getGridPath()))
            horizontal += s.start.y == s.end.y ? 1 : 0;

        EXPECT_EQ(horizontal, c.lines) << c.range;
    }
}

TEST(FilterGraph, TheGridHasSevenLevelsAndALineEveryDecadeStepUpToTenKilohertz)
{
    FilterGraph graph;
    graph.rebuildGridPath();
    const auto paths = subPathsOf(graph.getGridPath());

    // Seven levels come first, then 26 frequencies: 30 to 90 Hz give 7, 100 to 900 Hz give 9, 1 to
    // 9 kHz give 9, and 10 kHz is the last. The 20 Hz edge gets no line.
    ASSERT_EQ(paths.size(), 33u);

    for (size_t i = 0; i < 7; ++i)
    {
        // Seven lines split the height between the 2.5 pixel margins, 295, into eight equal gaps,
        // so the first lies at 36.875 + 2.5 = 39.375.
        const float y = (float) (i + 1) * 295.0f / 8.0f + 2.5f;
        EXPECT_FLOAT_EQ(paths[i].start.y, y);
        EXPECT_FLOAT_EQ(paths[i].start.x, 0.0f);
        EXPECT_FLOAT_EQ(paths[i].end.x, 500.0f);
    }

    for (size_t i = 7; i < paths.size(); ++i)
    {
        EXPECT_FLOAT_EQ(paths[i].start.y, 2.5f);
        EXPECT_FLOAT_EQ(paths[i].end.y, 297.5f);
        EXPECT_EQ(paths[i].start.x, paths[i].end.x);
    }

    EXPECT_NEAR(paths[7].start.x, graph.freqToX(30.0f), 1e-3f);
    // 10 kHz: 2.5 + 165 * log10(500) = 447.83.
    EXPECT_NEAR(paths.back().start.x, 447.83f, 0.01f);
}

TEST(FilterGraph, NoBandsABypassOrOnlyDisabledBandsDrawTheCentreLine)
{
    // The height check is needed because subPathsOf keeps only the end points; a curve that starts
    // and ends on the centre line would otherwise count as flat.
    auto isFlat = [](const juce::Path& p) {
        const auto s = subPathsOf(p);
        return s.size() == 1 && s[0].start == juce::Point<float>(-3.0f, 150.0f)
               && s[0].end == juce::Point<float>(503.0f, 150.0f) && p.getBounds().getHeight() == 0.0f;
    };

    FilterGraph graph;
    graph.rebuildResponsePath();
    EXPECT_TRUE(isFlat(graph.getResponsePath()));

    graph.addFilter(0);
    graph.rebuildResponsePath();
    EXPECT_FALSE(isFlat(graph.getResponsePath()));

    graph.setBypassed(true);
    graph.rebuildResponsePath();
    EXPECT_TRUE(isFlat(graph.getResponsePath()));

    // Bypass is lifted first, so that the flat line that follows is due to the disabled band
    // alone.
    graph.setBypassed(false);
    graph.setFilterEnabled(0, false);
    graph.rebuildResponsePath();
    EXPECT_TRUE(isFlat(graph.getResponsePath()));

    // All zeros at the low edge: nothing to draw at all.
    graph.setFilterEnabled(0, true);
    graph.setCoefficients(0, 44100.0, coefficients(0, 0, 0, 0, 0));
    graph.rebuildResponsePath();
    EXPECT_TRUE(graph.getResponsePath().isEmpty());
}

TEST(FilterGraph, TheCurveLiesAtTheGridLineOfItsGainAndANotchStaysFinite)
{
    FilterGraph graph;
    graph.addEqBand(2);
    graph.setCoefficients(0, 44100.0, juce::IIRCoefficients::makePeakFilter(44100.0, 1000.0, 1.0, juce::Decibels::decibelsToGain(18.0f)));
    graph.rebuildResponsePath();

    // +18 dB, the gain range, lands on the topmost grid line.
    const float top = 295.0f / 8.0f + 2.5f;
    // With a range of 24 dB, 18 dB lies (24 - 18) / 48 of 295 pixels below the margin, which is
    // again 39.375.
    EXPECT_NEAR(graph.getResponsePath().getBounds().getY(), top, 0.5f);

    // A second band of gain factor 0 would give minus infinity everywhere.
    graph.addEqBand(2);
    // Zero in all three numerator values makes this band's magnitude exactly 0 at each frequency,
    // and the logarithm of 0 is minus infinity.
    graph.setCoefficients(1, 44100.0, coefficients(0.0f, 0.0f, 0.0f, 0.1f, 0.1f));
    graph.setFilterEnabled(0, true);
    graph.numFilters = 2;

    // The first set is fine at the low edge, so the curve is built with the floored product.
    graph.setCoefficients(0, 44100.0, juce::IIRCoefficients::makeLowShelf(44100.0, 100.0, 1.0, 2.0f));
    graph.rebuildResponsePath();
    const auto bounds = graph.getResponsePath().getBounds();
    EXPECT_TRUE(std::isfinite(bounds.getBottom()));
    EXPECT_FALSE(graph.getTooltipTextAt(250.0f).containsIgnoreCase("inf"));
    // The product of both bands is floored before it is turned into decibels; the floor reads as
    // -300 dB.
    EXPECT_TRUE(graph.getTooltipTextAt(250.0f).endsWith("-300.0dB")) << graph.getTooltipTextAt(250.0f);
}

TEST(FilterGraph, ATinyGraphDrawsOnlyFiniteLines)
{
    // The margins take 5 pixels of the width: 0 and 3 leave less than nothing for the axis, 5
    // leaves exactly nothing and 6 a single pixel.
    for (int width : { 0, 3, 5, 6 })
    {
        FilterGraph graph;
        graph.addFilter(0);
        graph.setSize(width, 40);
        graph.rebuildGridPath();
        graph.rebuildResponsePath();

        for (auto* p : { &graph.getGridPath(), &graph.getResponsePath() })
        {
            const auto b = p->getBounds();
            EXPECT_TRUE(std::isfinite(b.getX()) && std::isfinite(b.getRight()) && std::isfinite(b.getBottom())) << width;
        }

        // An image needs a width of at least one pixel to be painted into, even when the graph
        // itself has none.
        juce::Image image(juce::Image::ARGB, juce::jmax(1, width), 40, true);
        juce::Graphics g(image);
        graph.paintEntireComponent(g, true);
    }
}

TEST(FilterGraph, EqualCoefficientsRepaintOnceAndANewRateAloneIsIgnored)
{
    FilterGraph graph;
    graph.addEqBand(0);
    // Adding the band may ask for repaints itself, so the requests are counted from here on.
    const int before = graph.getNumRepaintRequests();
    const auto c = juce::IIRCoefficients::makeHighShelf(48000.0, 3000.0, 0.7, 2.0f);

    graph.setCoefficients(0, 48000.0, c);
    graph.setCoefficients(0, 48000.0, c);
    EXPECT_EQ(graph.getNumRepaintRequests(), before + 1);

    // The rate is taken over only together with changed coefficients. Whoever moves to a new rate
    // must therefore also send a set that differs, or the graph goes on showing the old one.
    graph.setCoefficients(0, 96000.0, c);
    EXPECT_EQ(graph.getNumRepaintRequests(), before + 1);
    EXPECT_EQ(graph.getSampleRate(), 48000.0);
    EXPECT_EQ(graph.getFilterInfo(0)->sampleRate, 48000.0);

    // Out-of-range indices change nothing.
    graph.setCoefficients(3, 44100.0, c);
    EXPECT_EQ(graph.getNumFilterInfos(), 1);
    EXPECT_EQ(graph.getNumRepaintRequests(), before + 1);
}

TEST(FilterGraph, AddFilterAndEqBandGiveTheNamedDesigns)
{
    FilterGraph graph;
    graph.addFilter(0);
    graph.addFilter(1);
    // Types 7 and 9 name no design. Such entries hold five zeros but still count, so the indices
    // of the entries after them stay as expected.
    graph.addFilter(7);
    graph.addEqBand(2);
    graph.addEqBand(9);
    EXPECT_EQ(graph.numFilters, 5);

    // The Butterworth pair at 100 Hz passes DC or Nyquist whole.
    EXPECT_NEAR(graph.getFilterInfo(0)->getMagnitude(1.0), 1.0, 1e-3);
    EXPECT_NEAR(graph.getFilterInfo(1)->getMagnitude(20000.0), 1.0, 1e-3);
    EXPECT_NEAR(graph.getFilterInfo(1)->getMagnitude(1.0), 0.0, 1e-3);

    for (int i : { 2, 4 })
        for (float v : graph.getFilterInfo(i)->coefficients)
            EXPECT_EQ(v, 0.0f) << i;

    // A new band is neutral until its owner sets its coefficients.
    for (double f : { 30.0, 100.0, 5000.0 })
        EXPECT_NEAR(graph.getFilterInfo(3)->getMagnitude(f), 1.0, 1e-4) << f;
}

TEST(FilterDataObject, BroadcastersOwnOneEntryEachAndRemovalMovesTheLastIntoTheGap)
{
    FilterDataObject::Ptr data = new FilterDataObject();
    Broadcaster a, b, c;

    // The entries follow the order of adding: a gets 0, b 1 and c 2. Adding b a second time is
    // refused below and leaves the count at 3.
    for (auto* x : { &a, &b, &c })
        EXPECT_TRUE(FilterDataObject::addBroadcaster(x, data.get()));

    EXPECT_FALSE(FilterDataObject::addBroadcaster(&b, data.get()));
    EXPECT_EQ(data->getNumCoefficients(), 3);

    data->setSampleRate(44100.0);
    const auto ca = coefficients(0.1f, 0, 0, 0, 0), cc = coefficients(0.3f, 0, 0, 0, 0);
    data->setCoefficients(&a, ca);
    data->setCoefficients(&c, cc);

    EXPECT_TRUE(FilterDataObject::removeBroadcaster(&a, data.get()));
    EXPECT_FALSE(FilterDataObject::removeBroadcaster(&a, data.get()));
    EXPECT_EQ(data->getNumCoefficients(), 2);
    // Removing a moves c, the last entry, into index 0 while b keeps index 1. An index is thus no
    // lasting name for a broadcaster. Reading past the count, as index 2 now does, gives zeros.
    EXPECT_TRUE(sameCoefficients(data->getCoefficients(0), cc));
    EXPECT_TRUE(sameCoefficients(data->getCoefficients(2), coefficients(0, 0, 0, 0, 0)));

    // Another kind of data object is none.
    {
        struct Other : public ComplexDataUIBase
        {
            bool restoreFromText(const juce::String&) override { return true; }
            juce::String exportAsText() const override { return {}; }
        };

        juce::ReferenceCountedObjectPtr<Other> other = new Other();
        // Both calls refuse because of the type of the data object: a has no entry any more and
        // could be added, while b still has its entry in the other object.
        EXPECT_FALSE(FilterDataObject::addBroadcaster(&a, other.get()));
        EXPECT_FALSE(FilterDataObject::removeBroadcaster(&b, other.get()));
    }
}

TEST(FilterDataObject, TheTwoHundredAndFiftySixthBroadcasterTakesTheLastSlotUncounted)
{
    FilterDataObject::Ptr data = new FilterDataObject();
    // Held by pointer so that the addresses stay put while the vector grows. Declared after the
    // data object, the broadcasters are destroyed first, while it still exists.
    std::vector<std::unique_ptr<Broadcaster>> all;

    for (int i = 0; i < 257; ++i)
    {
        all.push_back(std::make_unique<Broadcaster>());
        // Adding still succeeds when the entries are used up, but the count stops at
        // maxNumEntries. It can therefore be lower than the number of broadcasters that were
        // added.
        EXPECT_TRUE(FilterDataObject::addBroadcaster(all.back().get(), data.get()));
    }

    EXPECT_EQ(data->getNumCoefficients(), FilterDataObject::maxNumEntries);
}

TEST(FilterDataObject, WritesTellTheEditorsOnlyWithAKnownRate)
{
    PooledUIUpdater updater;
    FilterDataObject::Ptr data = new FilterDataObject();
    data->setUpdater(&updater);
    EventCounter events;
    data->addEventListener(&events);
    Broadcaster a, stranger;
    FilterDataObject::addBroadcaster(&a, data.get());

    // No rate has been set yet, so this write raises no event.
    data->setCoefficients(&a, coefficients(0.5f, 0, 0, 0, 0));
    EXPECT_TRUE(events.types.isEmpty());

    data->setSampleRate(48000.0);
    // Setting the same rate again is silent: one event arrives for the two calls, carrying the
    // rate as its value.
    data->setSampleRate(48000.0);
    pumpUntil([&] { return ! events.types.isEmpty(); }, 1000);
    ASSERT_EQ(events.types.size(), 1);
    EXPECT_EQ(events.types[0], (int) ComplexDataUIUpdaterBase::EventType::DisplayPosition);
    EXPECT_EQ((double) events.values[0], 48000.0);

    // On the message thread a write is heard at once; a stranger's write is dropped.
    data->setCoefficients(&a, coefficients(0.25f, 0, 0, 0, 0));
    EXPECT_EQ(events.types.size(), 2);
    // The stranger was never added and so owns no entry; its write neither raises an event nor
    // alters the entry of a.
    data->setCoefficients(&stranger, coefficients(0.75f, 0, 0, 0, 0));
    EXPECT_EQ(events.types.size(), 2);
    EXPECT_FLOAT_EQ(data->getCoefficients(0).coefficients[0], 0.25f);
    EXPECT_FLOAT_EQ(data->getCoefficients(7).coefficients[0], 0.0f);

    // The counter is destroyed before the data object, being declared later, so it has to be taken
    // off the listener list first.
    data->removeEventListener(&events);
}

TEST(FilterDataObject, AnAudioThreadWriteNeitherAllocatesNorBlocksAndReachesTheGraphLater)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is left out of this build";

    PooledUIUpdater updater;
    FilterDataObject::Ptr data = new FilterDataObject();
    data->setUpdater(&updater);
    Broadcaster a;
    FilterDataObject::addBroadcaster(&a, data.get());
    data->setSampleRate(44100.0);

    FilterGraph graph;
    graph.setComplexDataUIBase(data.get());
    // The graph must already have its entry before the thread starts, since the last check reads
    // getFilterInfo(0) without testing it for null.
    ASSERT_TRUE(pumpUntil([&] { return graph.getNumFilterInfos() == 1; }, 2000));

    const auto c = juce::IIRCoefficients::makeHighPass(44100.0, 300.0);
    RealtimeReport report;

    std::thread audio([&] {
        // The guard lives on the audio thread and covers just the writes. The report is taken
        // while it is still active and read after join, so the two threads never touch it at the
        // same time.
        RealtimeGuard guard;

        for (int i = 0; i < 100; ++i)
            data->setCoefficients(&a, c);

        report = guard.report();
    });
    audio.join();

    EXPECT_EQ(report, RealtimeReport {});
    EXPECT_TRUE(pumpUntil([&] { return graph.getFilterInfo(0)->coefficients[0] == c.coefficients[0]; }, 2000));
    graph.setComplexDataUIBase(nullptr);
}

TEST(FilterGraph, AnEditedDataObjectShowsItsEntriesAndHidesSilentOnes)
{
    PooledUIUpdater updater;
    FilterDataObject::Ptr data = new FilterDataObject();
    data->setUpdater(&updater);
    Broadcaster a, b;
    FilterDataObject::addBroadcaster(&a, data.get());
    data->setSampleRate(48000.0);

    const auto lp = juce::IIRCoefficients::makeLowPass(48000.0, 500.0);
    data->setCoefficients(&a, lp);

    FilterGraph graph;
    graph.setComplexDataUIBase(data.get());
    // Connecting reads the entries already there, so no messages need to be pumped first.
    ASSERT_EQ(graph.getNumFilterInfos(), 1);
    EXPECT_EQ(graph.numFilters, 1);
    EXPECT_FLOAT_EQ(graph.getFilterInfo(0)->coefficients[0], lp.coefficients[0]);

    // A broadcaster that has not written yet is hidden by the next event.
    FilterDataObject::addBroadcaster(&b, data.get());
    // Adding b raises no event by itself. This write by a does, and the graph then takes over both
    // entries; the one of b is still all zeros and is shown as disabled.
    data->setCoefficients(&a, juce::IIRCoefficients::makeLowPass(48000.0, 800.0));
    ASSERT_EQ(graph.getNumFilterInfos(), 2);
    EXPECT_TRUE(graph.getFilterInfo(0)->enabled);
    EXPECT_FALSE(graph.getFilterInfo(1)->enabled);
    EXPECT_EQ(graph.getFilterInfo(0)->sampleRate, 48000.0);
    EXPECT_EQ(graph.getSampleRate(), 48000.0);

    // Content events are not the graph's.
    const int repaints = graph.getNumRepaintRequests();
    graph.onComplexDataEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, -1);
    EXPECT_EQ(graph.getNumRepaintRequests(), repaints);

    graph.setComplexDataUIBase(nullptr);
    // Disconnecting empties the graph and also removes it from the listeners of the data object.
    EXPECT_EQ(graph.getNumFilterInfos(), 0);
    EXPECT_EQ(data->getNumEventListeners(), 0);
}

TEST(FilterGraph, AFilterNodeDisplayPublishesItsCoefficientsToTheGraph)
{
    PooledUIUpdater updater;
    FilterDataObject::Ptr data = new FilterDataObject();
    data->setUpdater(&updater);

    FilterGraph graph;
    graph.setComplexDataUIBase(data.get());

    {
        FakeFilterNode node;
        // Binding gives the node an entry in the data object, and the rate set next is what allows
        // its writes to raise events.
        node.bindFilterData(data.get());
        node.setDisplaySampleRate(44100.0);
        ASSERT_TRUE(pumpUntil([&] { return graph.getNumFilterInfos() == 1; }, 2000));
        EXPECT_FLOAT_EQ(graph.getFilterInfo(0)->coefficients[0], node.current.coefficients[0]);

        // What the audio side posts reaches the graph on the pooled tick.
        node.current = juce::IIRCoefficients::makeHighPass(44100.0, 2000.0);
        node.sendCoefficientUpdateMessage();
        ASSERT_TRUE(pumpUntil([&] { return graph.getFilterInfo(0)->coefficients[0] == node.current.coefficients[0]; }, 2000));
        // At 20 Hz, two decades below the cut-off, a second-order high-pass passes about 0.0001,
        // whereas the low-pass from before would pass nearly 1.
        EXPECT_NEAR(graph.getFilterInfo(0)->getMagnitude(20.0), 0.0, 0.01);
    }

    // The node leaves its entry when it goes.
    EXPECT_EQ(data->getNumCoefficients(), 0);
    graph.setComplexDataUIBase(nullptr);
}

TEST(FilterGraph, InAWindowTheFlatCurveFillsBelowTheResponseAndTheMouseSetsTheTooltip)
{
    WidgetWindow window(500, 300);
    FilterGraph graph(1);
    graph.useFlatDesign = true;
    graph.setColour(FilterGraph::bgColour, juce::Colours::black);
    graph.setColour(FilterGraph::itemColour2, juce::Colours::red);
    // Grid lines could cross the single pixels read below, so they are left out.
    graph.showGridLines = false;
    graph.addEqBand(2);
    graph.setCoefficients(0, 44100.0, juce::IIRCoefficients::makePeakFilter(44100.0, 1000.0, 1.0, juce::Decibels::decibelsToGain(12.0f)));
    window.add(graph, { 0, 0, 500, 300 });
    pumpMessages(30);

    const auto image = graph.createComponentSnapshot(graph.getLocalBounds(), true, 1.0f);
    // 1000 Hz falls on x 283. At a range of 24 dB the 12 dB peak lies at y 76 and the centre line
    // at 150, so row 120 is inside the fill, row 20 above the curve and row 200 below the centre.
    const int peakX = juce::roundToInt(graph.freqToX(1000.0f));

    // The fill runs between the curve and the centre line: red above the centre at the peak,
    // background at the edges where the band does nothing and above the curve.
    EXPECT_GT(image.getPixelAt(peakX, 120).getRed(), 200);
    EXPECT_LT(image.getPixelAt(peakX, 120).getGreen(), 60);
    EXPECT_EQ(image.getPixelAt(peakX, 20), juce::Colour(juce::Colours::black));
    EXPECT_EQ(image.getPixelAt(10, 120), juce::Colour(juce::Colours::black));
    EXPECT_EQ(image.getPixelAt(peakX, 200), juce::Colour(juce::Colours::black));

    // The graph fills the window from 0, 0, so window x 283 is also graph x 283, which reads
    // 1002.4 Hz as in the direct tooltip test.
    window.input.mouse(window.input.centreOf(graph).withX(283.0f), {});
    pumpMessages(10);
    EXPECT_TRUE(graph.getTooltip().startsWith("1002.4Hz, ")) << graph.getTooltip();
}
