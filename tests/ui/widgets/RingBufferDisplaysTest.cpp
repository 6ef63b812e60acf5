// Ring-buffer displays and their property objects: the envelope graph from its parameter
// snapshot and position events, the modulation plotter's columns, the scrolling plotter's queue,
// averages, cursor and menu, and the property objects' sizes, paths and components.

#include "ui/widgets/AhdsrGraph.h"
#include "ui/widgets/ChoosingMenuPresenter.h"
#include "ui/widgets/ModPlotter.h"
#include "ui/widgets/Plotter.h"
#include "ui/widgets/WidgetWindow.h"

#include "dsp_network/data/DisplayBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace mivo;

namespace
{
/** A property object that lets a buffer hold any size, as the envelope's snapshot kind does. */
struct AnySizeRingProperties : public SimpleRingBuffer::PropertyObject
{
    // The int stays untouched, so a buffer of this kind keeps the very length a test asks for,
    // such as 8, 9 or 10, with no rounding to a size the kind prefers.
    bool validateInt(const juce::Identifier&, int&) const override { return true; }
};

/** A buffer of that many samples on one channel, filled with the values and read. */
SimpleRingBuffer::Ptr ringWithValues(const std::vector<float>& values)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    // The kind goes in before the size: setting a property object can resize the storage by
    // itself, as the plotter's kind does to 65536 samples, and would undo an earlier resize.
    rb->setPropertyObject(new AnySizeRingProperties());
    rb->resizeBuffer(1, (int) values.size());

    juce::AudioSampleBuffer source(1, (int) values.size());

    for (int i = 0; i < (int) values.size(); ++i)
        source.setSample(0, i, values[(size_t) i]);

    rb->write(source, 0, (int) values.size());
    // Writing fills the write side; this synchronous event makes the buffer read it into the copy
    // that displays use. A display attached after the return therefore finds the values at once.
    rb->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, -1, juce::sendNotificationSync);
    return rb;
}

/** The content change every display hears after the buffer's own read. */
void sendContentChange(SimpleRingBuffer& rb)
{
    rb.sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, -1, juce::sendNotificationSync);
}

/** Records which envelope hooks a paint calls, with the path areas and the ball. */
struct RecordingAhdsrLaf : public AhdsrGraph::DefaultLookAndFeel
{
    void drawAhdsrBackground(juce::Graphics&, AhdsrGraph&) override { calls.add("background"); }

    void drawAhdsrPath(juce::Graphics&, AhdsrGraph&, const juce::Path& p, bool active) override
    {
        // One hook draws both the whole envelope and the highlighted section; the flag tells them
        // apart, so the list also shows the order in which a paint calls them.
        calls.add(active ? "active" : "envelope");

        // The bounds of the whole envelope are left out, so the area compared later belongs to the
        // highlighted section alone.
        if (active)
            activeArea = p.getBounds();
    }

    void drawAhdsrBall(juce::Graphics&, AhdsrGraph&, juce::Point<float> p) override
    {
        calls.add("ball");
        ball = p;
    }

    // The list grows over successive paints and has to be cleared before each one that is checked.
    // The area and the ball keep their last values when a paint skips those hooks.
    juce::StringArray calls;
    juce::Rectangle<float> activeArea;
    juce::Point<float> ball;
};

// Order matters here, as the graph reads by index: the tests below tie index 0 to the attack time,
// 4 to the sustain level in dB, 5 to the release time and 6 to the attack curve.
const std::vector<float> snapshot { 100.0f, 0.0f, 50.0f, 300.0f, -12.0f, 800.0f, 0.5f, 0.0f, 0.0f };
} // namespace

TEST(AhdsrGraphDisplay, ASnapshotOfNineValuesBuildsTheSectionsAndOtherSizesAreIgnored)
{
    AhdsrGraph graph;
    graph.setSize(200, 100);

    auto rb = ringWithValues(snapshot);
    // Attaching is enough to build the paths: the snapshot was read before, and no further event
    // is sent.
    graph.setComplexDataUIBase(rb.get());

    EXPECT_FLOAT_EQ(graph.attack, 100.0f);
    EXPECT_FLOAT_EQ(graph.sustain, -12.0f);
    EXPECT_FLOAT_EQ(graph.attackCurve, 0.5f);

    // Attack ends at the peak (0 dB is the top line), the plateau at 80 % of the width.
    const float w = 194.0f, s = 0.2f * w;
    // A time's share of its section is the fifth root of time / 20000, which keeps short times
    // visible. Here 0.005 gives about 0.347, times 38.8 is 13.4, and the margin of 3 puts the end
    // near x = 16.4.
    const float attackEnd = std::pow(100.0f / 20000.0f, 0.2f) * s + 3.0f;
    EXPECT_NEAR(graph.attackPath.getBounds().getRight(), attackEnd, 0.01f);
    EXPECT_NEAR(graph.attackPath.getBounds().getY(), 3.0f, 0.01f);
    EXPECT_NEAR(graph.decayPath.getBounds().getRight(), 0.8f * w, 0.01f);
    // The release starts where the plateau ends, at 155.2. 800 / 20000 = 0.04 has the fifth root
    // 0.525, which adds about 20.4 and ends the path near 175.6.
    EXPECT_NEAR(graph.releasePath.getBounds().getRight(), 0.8f * w + std::pow(800.0f / 20000.0f, 0.2f) * s, 0.01f);
    EXPECT_NEAR(graph.envelopePath.getBounds().getBottom(), 97.0f, 0.01f);

    // A copy of the rectangle, so a rebuild of the path by a wrong snapshot would show as a
    // difference.
    const auto before = graph.envelopePath.getBounds();

    // One value fewer and one more than nine, the two nearest sizes that must leave the graph as
    // it was.
    for (size_t size : { (size_t) 8, (size_t) 10 })
    {
        // 1000 differs from every value of the snapshot, so a single value taken over by index
        // could not pass for the old one.
        std::vector<float> other(size, 1000.0f);
        auto wrong = ringWithValues(other);
        graph.setComplexDataUIBase(wrong.get());
        EXPECT_FLOAT_EQ(graph.attack, 100.0f) << size;
        EXPECT_EQ(graph.envelopePath.getBounds(), before) << size;
    }
}

TEST(AhdsrGraphDisplay, TheStateValuePicksTheSectionAndPutsTheBallOnTheCurve)
{
    AhdsrGraph graph;
    graph.setSize(200, 100);
    auto rb = ringWithValues(snapshot);
    graph.setComplexDataUIBase(rb.get());

    // Declared after the graph, this object is destroyed before it. The graph must therefore let
    // go of it at the end of the test.
    RecordingAhdsrLaf laf;
    graph.setLookAndFeel(&laf);

    struct Case
    {
        // The whole part picks the section and the fraction the place within it: 2.5 is halfway
        // through the decay. For -1 and 4 no section is highlighted and no ball drawn, while 5 has
        // both.
        float state;
        juce::StringArray calls;
    };

    const Case cases[] = {
        { -1.0f, { "background", "envelope" } },
        { 4.0f, { "background", "envelope" } },
        { 2.5f, { "background", "envelope", "active", "ball" } },
        { 5.0f, { "background", "envelope", "active", "ball" } },
    };

    for (const auto& c : cases)
    {
        laf.calls.clear();
        // Sent on the message thread, the synchronous event has set the state by the time the call
        // returns, so no messages need pumping before the paint.
        rb->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::DisplayPosition, c.state, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(graph.stateValue, c.state);

        juce::Image image(juce::Image::ARGB, 200, 100, true);
        juce::Graphics g(image);
        graph.paint(g);
        EXPECT_EQ(laf.calls, c.calls) << c.state;
    }

    // 2.5: the decay area, the ball halfway across it and on the envelope's upper edge.
    laf.calls.clear();
    // The loop ended on 5.0. Setting the field is enough here, since paint works out the section
    // and the ball from it.
    graph.stateValue = 2.5f;
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    graph.paint(g);

    const auto decay = graph.decayPath.getBounds();
    EXPECT_EQ(laf.activeArea, decay);
    EXPECT_NEAR(laf.ball.x, decay.getCentreX(), 0.01f);
    // Testing a point one pixel below and one above brackets the edge: the first lies inside the
    // shape and the second outside, so the ball sits on the outline to within a pixel.
    EXPECT_TRUE(graph.envelopePath.contains(laf.ball.translated(0.0f, 1.0f)));
    EXPECT_FALSE(graph.envelopePath.contains(laf.ball.translated(0.0f, -1.0f)));

    // The local look and feel goes out of scope first; without this the graph would still refer to
    // it while being destroyed.
    graph.setLookAndFeel(nullptr);
}

TEST(AhdsrGraphDisplay, TheDefaultDrawingFillsTheEnvelopeAndFlatStyleUsesTheComponentColours)
{
    AhdsrGraph graph;
    graph.setSize(100, 60);
    // All levels are 0 dB, so the shape stays at the top along its plateau. A release of 0 has no
    // width: with 94 pixels of drawing width the shape ends at 0.8 * 94 = 75.2, which leaves x =
    // 95 outside.
    auto rb = ringWithValues({ 0.0f, 0.0f, 20000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    graph.setComplexDataUIBase(rb.get());

    graph.setUseFlatStyle(true);
    graph.setColour(AhdsrGraph::bgColour, juce::Colours::black);
    graph.setColour(AhdsrGraph::fillColour, juce::Colour(0xff0000ff));
    graph.setColour(AhdsrGraph::outlineColour, juce::Colour(0xffff0000));

    juce::Image image(juce::Image::ARGB, 100, 60, true);
    {
        // The block ends the graphics context before the pixels are read, so all drawing has
        // reached the image by then.
        juce::Graphics g(image);
        graph.paint(g);
    }

    // Inside the hold section the fill colour, outside the envelope the background, the border red.
    EXPECT_EQ(image.getPixelAt(25, 30).getARGB(), 0xff0000ffu);
    EXPECT_EQ(image.getPixelAt(95, 30).getARGB(), 0xff000000u);
    EXPECT_EQ(image.getPixelAt(0, 30).getARGB(), 0xffff0000u);
}

TEST(AhdsrGraphDisplay, EventsFromAnotherThreadReachTheGraphOnTheMessageThreadWhileItLives)
{
    auto rb = ringWithValues(snapshot);
    auto graph = std::make_unique<AhdsrGraph>();
    graph->setSize(200, 100);
    graph->setComplexDataUIBase(rb.get());

    std::thread([&rb] {
        // Although it asks for a synchronous send, a call from another thread reaches the graph as
        // a posted message. The join makes sure that message is queued before the checks start.
        rb->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::DisplayPosition, 1.25, juce::sendNotificationSync);
    }).join();

    // The message loop has not run since the event was sent, so the graph still has its initial
    // state.
    EXPECT_FLOAT_EQ(graph->stateValue, -1.0f);
    EXPECT_TRUE(test::pumpUntil([&] { return graph->stateValue == 1.25f; }));

    // A posted event for a graph that went is dropped.
    std::thread([&rb] {
        rb->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::DisplayPosition, 2.0, juce::sendNotificationSync);
    }).join();
    // The graph goes while the event for it is still queued; the pumping that follows delivers the
    // message after its target is gone.
    graph.reset();
    test::pumpMessages(30);
    // The destroyed graph has also removed itself as a listener, so the buffer keeps no pointer to
    // it.
    EXPECT_EQ(rb->getNumEventListeners(), 1); // the buffer itself
}

TEST(ModPlotterDisplay, ColumnsShowTheLargestMagnitudeOfTheirSamples)
{
    ModPlotter plotter;
    EXPECT_EQ(plotter.getBounds(), juce::Rectangle<int>(0, 0, 256, 80));
    // With no buffer attached the ratio falls back to 1 and not 0, which keeps it usable as a step
    // or a divisor.
    EXPECT_EQ(plotter.getSamplesPerPixel(1.0f), 1);

    // 252 columns of 4 samples; every column holds -0.5 at its first sample, column 3 holds 1.5.
    std::vector<float> values(252 * 4, 0.25f);

    for (size_t i = 0; i < values.size(); i += 4)
        values[i] = -0.5f;

    // Sample 13 is the second of column 3, so the peak has to be searched across the column and
    // not just taken from its first sample.
    values[3 * 4 + 1] = 1.5f;

    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->setPropertyObject(new AnySizeRingProperties());
    rb->resizeBuffer(1, (int) values.size());
    juce::AudioSampleBuffer source(1, (int) values.size());

    for (int i = 0; i < source.getNumSamples(); ++i)
        source.setSample(0, i, values[(size_t) i]);

    rb->write(source, 0, source.getNumSamples());
    sendContentChange(*rb);
    plotter.setComplexDataUIBase(rb.get());

    // A margin of 2 on each side leaves 252 of the 256 pixels, and 1008 samples over 252 columns
    // make 4 per column.
    EXPECT_EQ(plotter.getSamplesPerPixel(1.0f), 4);
    ASSERT_EQ(plotter.getRectangles().size(), 252);
    const float drawHeight = 76.0f;
    // Columns grow up from y = 78. The -0.5 counts by magnitude and beats the 0.25 beside it: the
    // height is 0.5 * 76 = 38 and the top y = 40.
    EXPECT_EQ(plotter.getRectangles()[0], juce::Rectangle<float>(2.0f, 78.0f - 0.5f * drawHeight, 1.0f, 0.5f * drawHeight));
    // The 1.5 is limited to full height, so the column runs from y = 2 to 78 and does not leave
    // the drawing area. Its x is the margin 2 plus the index 3.
    EXPECT_EQ(plotter.getRectangles()[3], juce::Rectangle<float>(5.0f, 78.0f - drawHeight, 1.0f, drawHeight));

    // Its colours 0..2 stand for the display ids; painted, the path's fill shows.
    plotter.setColour(1, juce::Colour(0xff00ff00));
    EXPECT_EQ(plotter.getColourForAnalyserBase(RingBufferComponentBase::fillColour).getARGB(), 0xff00ff00u);
    EXPECT_EQ(plotter.getColourForAnalyserBase(RingBufferComponentBase::bgColour).getARGB(), 0x4c000000u);
    // An id outside the known ones gives a fully transparent colour.
    EXPECT_EQ(plotter.getColourForAnalyserBase(99).getARGB(), 0u);

    juce::Image image(juce::Image::ARGB, 256, 80, true);
    {
        juce::Graphics g(image);
        plotter.paint(g);
    }
    // x = 5 is column 3, which spans the full height, so y = 70 lies well inside the fill.
    EXPECT_EQ(image.getPixelAt(5, 70).getGreen(), 255);
    EXPECT_EQ(image.getPixelAt(5, 70).getRed(), 0);
}

TEST(ModPlotterDisplay, AClearedBufferDrawsNoColumnsAndAnotherKindOfDataNone)
{
    ModPlotter plotter;
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->setPropertyObject(new AnySizeRingProperties());
    rb->resizeBuffer(1, 1024);
    plotter.setComplexDataUIBase(rb.get());
    sendContentChange(*rb);
    // Columns of zero height are left out of the list, so silence costs the paint nothing.
    EXPECT_EQ(plotter.getRectangles().size(), 0);

    // Null detaches the buffer, and the ratio returns to the value it has before any buffer is
    // attached.
    plotter.setComplexDataUIBase(nullptr);
    EXPECT_EQ(plotter.getRingBuffer(), nullptr);
    EXPECT_EQ(plotter.getSamplesPerPixel(1.0f), 1);
}

TEST(PlotterDisplay, TheQueueHoldsAtMost8191ValuesUntilTheTimerDrainsThem)
{
    Plotter plotter;
    std::vector<float> values(10000, 0.5f);
    plotter.addValues(values.data(), 0, 10000);
    // The queue takes what fits and drops the remaining 1809 of the 10000 values; it neither grows
    // nor overwrites.
    EXPECT_EQ(plotter.getNumQueuedValues(), 8191);

    // Called directly in place of the timer, so the test does not depend on timing. One call
    // empties the whole queue.
    plotter.rebuildPath();
    EXPECT_EQ(plotter.getNumQueuedValues(), 0);
    // The write position wraps at the display length, which is one second at first, hence the
    // remainder.
    EXPECT_EQ(plotter.getDisplayPosition(), 8191 % Plotter::samplesPerSecond);

    // The whole display is 0.5 now: the path runs at half height.
    EXPECT_NEAR(plotter.getPath().getBounds().getY(), 100.0f, 0.01f);
    EXPECT_FLOAT_EQ(plotter.getDisplayBuffer().getSample(0, 0), 0.5f);
}

TEST(PlotterDisplay, AveragesMapByModeAndInvalidResultsGiveZero)
{
    struct Case
    {
        std::vector<float> data;
        int mode;
        // Unipolar clamps the mean to 0..1, so 2.0 gives 1.0. Bipolar maps -1..1 onto 0..1: the
        // mean of -1 and 0 is -0.5 and lands at 0.25. Pitch puts 1.0 at the middle and 2.0 at the
        // top, with 0 and below at the bottom.
        float expected;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { { 0.2f, 0.4f }, Plotter::unipolar, 0.3f },
        { { 2.0f }, Plotter::unipolar, 1.0f },
        { { 1.0f }, Plotter::pitch, 0.5f },
        { { 2.0f }, Plotter::pitch, 1.0f },
        { { 0.0f }, Plotter::pitch, 0.0f },
        { { -1.0f }, Plotter::pitch, 0.0f },
        { { -1.0f, 0.0f }, Plotter::bipolar, 0.25f },
        { { nan }, Plotter::unipolar, 0.0f },
        { { 1.0e-40f }, Plotter::unipolar, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR(Plotter::getAverage(c.data.data(), (int) c.data.size(), c.mode), c.expected, 1e-6f)
            << c.data[0] << " mode " << c.mode;
}

TEST(PlotterDisplay, CursorClicksAndTheMenuUnderRealMouseEvents)
{
    test::WidgetWindow window(400, 240);
    Plotter plotter;
    window.add(plotter, { 10, 10, 380, 200 });

    // The plotter sits at (10, 10) in the window, so the window point (110, 60) is (100, 50) in
    // its own coordinates.
    window.input.mouse({ 110.0f, 60.0f }, {});
    EXPECT_EQ(plotter.getMousePosition(), juce::Point<int>(100, 50));

    // A left click holds the cursor where it is.
    window.input.click({ 110.0f, 60.0f });
    EXPECT_TRUE(plotter.isHoldingCursor());
    window.input.mouse({ 200.0f, 100.0f }, {});
    EXPECT_EQ(plotter.getMousePosition(), juce::Point<int>(100, 50));

    juce::Image image(juce::Image::ARGB, 380, 200, true);
    {
        juce::Graphics g(image);
        plotter.paint(g);
    }
    // The value box sits above the cursor in colour 1 over a transparent background.
    EXPECT_GT(image.getPixelAt(100, 30).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(100, 100).getAlpha(), 0);

    // Without the pause the two clicks could count as a double click, and the second would not be
    // a plain click that releases the cursor.
    window.input.waitOutDoubleClick();
    window.input.click({ 200.0f, 100.0f });
    EXPECT_FALSE(plotter.isHoldingCursor());

    // "2 Seconds" from the right-click menu, then again: it clears even at the same length.
    {
        // The presenter has to exist before the right press, because it answers the menu that the
        // press opens.
        test::ChoosingMenuPresenter presenter(Plotter::twoSeconds);
        window.input.rightPress({ 200.0f, 100.0f });
        // The choice arrives through the message loop, so the new length is waited for and not
        // read straight after the press.
        ASSERT_TRUE(test::pumpUntil([&] { return plotter.getDisplayLength() == 2 * Plotter::samplesPerSecond; }));
        EXPECT_EQ(presenter.getShownIds(), juce::Array<int>({ 1024, 1, 2, 4 }));
    }

    const float one = 1.0f;
    plotter.addValuesToDisplay(&one, 1);
    // One value moves the position to 1 and stores 1.0 at index 0, so the clearing that follows
    // can be seen in both.
    EXPECT_EQ(plotter.getDisplayPosition(), 1);
    plotter.handleMenuResult(Plotter::twoSeconds);
    EXPECT_EQ(plotter.getDisplayPosition(), 0);
    EXPECT_FLOAT_EQ(plotter.getDisplayBuffer().getSample(0, 0), 0.0f);

    // "Freeze" stops the refresh and is ticked while frozen; again, it runs.
    plotter.handleMenuResult(Plotter::freeze);
    EXPECT_FALSE(plotter.isRunning());
    // The menu is built afresh from the current state, so this one, made while frozen, carries the
    // tick on its first item.
    auto menu = plotter.createMenu();
    juce::PopupMenu::MenuItemIterator it(menu);
    ASSERT_TRUE(it.next());
    EXPECT_TRUE(it.getItem().isTicked);
    plotter.handleMenuResult(Plotter::freeze);
    EXPECT_TRUE(plotter.isRunning());

    // This point is outside the plotter. As the cursor is no longer held, leaving resets the
    // position to the origin.
    window.input.mouse({ 500.0f, 500.0f }, {});
    EXPECT_EQ(plotter.getMousePosition(), juce::Point<int>());
}

TEST(RingBufferPropertyObjects, ThePlotterKindsSizesAndTheBaseKindsProperties)
{
    ModPlotter::ModPlotterPropertyObject p;

    struct Case
    {
        const char* id;
        // Lengths go up to the next power of two and never below 4096 in these cases: 100000
        // becomes 131072, 3000 becomes 4096, and 1024 is raised to 4096 although it is a power of
        // two. The channel count is brought to 1, and an unknown id leaves the value alone.
        int asked, corrected;
        bool result;
    };

    const Case cases[] = {
        { "BufferLength", 100000, 131072, false },
        { "BufferLength", 4096, 4096, true },
        { "BufferLength", 3000, 4096, false },
        { "BufferLength", 1024, 4096, false },
        { "NumChannels", 2, 1, true },
        { "NumChannels", 1, 1, false },
        { "Other", 7, 7, false },
    };

    for (const auto& c : cases)
    {
        // validateInt writes its correction through the reference, so it gets a copy and the table
        // stays constant.
        int v = c.asked;
        EXPECT_EQ(p.validateInt(c.id, v), c.result) << c.id << " " << c.asked;
        EXPECT_EQ(v, c.corrected) << c.id << " " << c.asked;
    }

    // A new buffer takes the stored size of its kind; the base kind keeps an empty storage.
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    EXPECT_EQ(rb->getWriteBuffer().getNumSamples(), 0);
    rb->setPropertyObject(new ModPlotter::ModPlotterPropertyObject());
    EXPECT_EQ(rb->getWriteBuffer().getNumSamples(), 65536);
    EXPECT_EQ(rb->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ((int) rb->getProperty("BufferLength"), 65536);
    EXPECT_TRUE(rb->getProperty("Other").isUndefined());
    EXPECT_EQ(rb->getIdentifiers().size(), 2);
    EXPECT_EQ(rb->getIdentifiers()[0].toString(), "BufferLength");
    EXPECT_EQ(rb->getIdentifiers()[1].toString(), "NumChannels");

    // "NumChannels" 0 is stored but resizes nothing; the same object again still clears.
    rb->setProperty("NumChannels", 0);
    // The stored property and the storage can differ: the 0 is kept as a value while the buffer
    // goes on with its one channel.
    EXPECT_EQ((int) rb->getPropertyObject()->getStoredProperties()["NumChannels"], 0);
    EXPECT_EQ(rb->getWriteBuffer().getNumChannels(), 1);

    rb->writeValue(0.5f, 10);
    EXPECT_EQ(rb->getNumAvailable(), 10);
    // Handing back the object already in use is not skipped: it resets both the count of available
    // samples and the write index.
    rb->setPropertyObject(rb->getPropertyObject());
    EXPECT_EQ(rb->getNumAvailable(), 0);
    EXPECT_EQ(rb->getWriteIndex(), 0);
}

TEST(RingBufferPropertyObjects, TheRequestedKindReplacesTheObjectAndMakesItsDisplay)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->requestedTypeId = 1000;
    // Setting the requested id changes nothing by itself; this call compares it with the present
    // object and swaps in the matching kind.
    rb->refreshPropertyObject();
    EXPECT_EQ(rb->getPropertyObject()->getTypeId(), 1000);
    EXPECT_TRUE(rb->getPropertyObject()->isModulationDisplay());

    // createComponent hands a new component to the caller, which owns it, hence the unique_ptr.
    std::unique_ptr<RingBufferComponentBase> plotter(rb->getPropertyObject()->createComponent());
    EXPECT_NE(dynamic_cast<ModPlotter*>(plotter.get()), nullptr);

    rb->requestedTypeId = 2002;
    rb->refreshPropertyObject();
    std::unique_ptr<RingBufferComponentBase> graph(rb->getPropertyObject()->createComponent());
    EXPECT_NE(dynamic_cast<AhdsrGraph*>(graph.get()), nullptr);

    // An id no kind has gives the base kind, whose display is the plotter.
    rb->requestedTypeId = 4321;
    rb->refreshPropertyObject();
    EXPECT_EQ(rb->getPropertyObject()->getTypeId(), 0);
    std::unique_ptr<RingBufferComponentBase> fallback(rb->getPropertyObject()->createComponent());
    EXPECT_NE(dynamic_cast<ModPlotter*>(fallback.get()), nullptr);
}

TEST(RingBufferPropertyObjects, APlotterTransformRewritesOnlyASharedBuffersCopy)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    auto* p = new ModPlotter::ModPlotterPropertyObject();
    // The function overwrites the data with 0.75 whatever it held, so a single sample is enough to
    // tell whether it ran.
    p->transformFunction = [](float* d, int n) { juce::FloatVectorOperations::fill(d, 0.75f, n); };
    rb->setPropertyObject(p);
    rb->writeValue(0.25f, 4096);

    // Only the writer holds it: the copy stays as read.
    sendContentChange(*rb);
    // 4096 samples do not fill the 65536, but the read copy ends with the newest ones, so the last
    // index shows what was just written.
    EXPECT_FLOAT_EQ(rb->getReadBuffer().getSample(0, 65535), 0.25f);

    // A second reference stands in for a display: the transform runs once somebody other than the
    // writer holds the buffer.
    SimpleRingBuffer::Ptr display = rb;
    rb->writeValue(0.25f, 4096);
    sendContentChange(*rb);
    EXPECT_FLOAT_EQ(rb->getReadBuffer().getSample(0, 65535), 0.75f);
}

TEST(RingBufferPropertyObjects, ThePathFollowsTheLargerMagnitudeAndFillsTheTargetArea)
{
    SimpleRingBuffer::Ptr rb = new SimpleRingBuffer();
    rb->setPropertyObject(new AnySizeRingProperties());
    rb->resizeBuffer(1, 8);
    juce::AudioSampleBuffer source(1, 8);
    const float values[] = { 0.5f, -0.9f, 0.1f, 0.2f, std::numeric_limits<float>::infinity(), 0.3f, 0.0f, 0.4f };

    for (int i = 0; i < 8; ++i)
        source.setSample(0, i, values[i]);

    rb->write(source, 0, 8);
    sendContentChange(*rb);

    // Steps of two samples: -0.9, 0.2, 0.3 (the read turned the infinity into 0), 0.4, each drawn
    // at 1 - value after three sub-paths at -1, 1 and the start value's 0; then fitted into the area.
    const auto path = rb->getPropertyObject()->createPath({ 0, 8 }, { -1.0f, 1.0f }, { 0.0f, 0.0f, 4.0f, 100.0f }, 0.5);
    EXPECT_NEAR(path.getBounds().getWidth(), 4.0f, 1e-3f);
    EXPECT_NEAR(path.getBounds().getHeight(), 100.0f, 1e-3f);

    juce::Array<juce::Point<float>> points;

    for (juce::Path::Iterator it(path); it.next();)
        points.add({ it.x1, it.y1 });

    // The raw path is 8 wide and spans y from -1 to 1.9, a height of 2.9. Fitting it into 4 x 100
    // halves x and scales y: the sample 0.2, drawn at 0.8, lands at 1.8 / 2.9 * 100, about 62.1.
    const auto fitted = [](float x, float y) { return juce::Point<float>(x * 0.5f, (y + 1.0f) / 2.9f * 100.0f); };
    const juce::Point<float> expected[] = { fitted(0, -1), fitted(0, 1), fitted(0, 0), fitted(0, 1.9f),
                                            fitted(2, 0.8f), fitted(4, 0.7f), fitted(6, 0.6f), fitted(8, 0) };
    // Stops the test on a wrong count, as the loop below indexes both lists up to 8.
    ASSERT_EQ(points.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-3f) << i;
    }

    SimpleRingBuffer::Ptr empty = new SimpleRingBuffer();
    // A buffer without samples gives an empty path, even though the asked range runs from 0 to 8.
    EXPECT_TRUE(empty->getPropertyObject()->createPath({ 0, 8 }, { -1.0f, 1.0f }, { 0.0f, 0.0f, 4.0f, 100.0f }, 0.5).isEmpty());
}
