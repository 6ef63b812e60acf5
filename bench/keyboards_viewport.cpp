// The periphery widgets against JUCE's own: a full paint of the on-screen keyboard against
// juce::MidiKeyboardComponent with the same keys, width and held notes; the MPE keyboard with four
// notes against juce::MPEKeyboardComponent showing the same notes; and a frame of panning and
// zooming a 2000 x 2000 content of 500 children in the zoomable viewport against a juce::Viewport
// whose content is scaled by a transform.
#include "bench/BenchCommon.h"

#include "controller/services/ControllerServices.h"
#include "modules/modulators/editor/MPEKeyboard.h"
#include "ui/widgets/CustomKeyboard.h"
#include "ui/widgets/ZoomableViewport.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
using namespace mivo;
using BenchController = bench::Controller<>;

void pump(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void paintInto(juce::Component& c, juce::Image& image)
{
    image.clear(image.getBounds());
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
}

using mivo::bench::secondsPer;

void paintLoop(benchmark::State& state, juce::Component& c, juce::Image& image)
{
    for (auto _ : state)
    {
        paintInto(c, image);
        benchmark::ClobberMemory();
    }
}

/** The timed loop paints the engine's widget; the counters compare it with its peer. */
void timePaints(benchmark::State& state, juce::Component& engine, juce::Component& peer, juce::Image& image,
                juce::Image& peerImage)
{
    paintLoop(state, engine, image);

    const auto engineSeconds = secondsPer(200, [&](int) { paintInto(engine, image); });
    const auto peerSeconds = secondsPer(200, [&](int) { paintInto(peer, peerImage); });
    state.counters["us_per_paint"] = engineSeconds * 1e6;
    state.counters["juce_us_per_paint"] = peerSeconds * 1e6;
    state.counters["vs_juce"] = engineSeconds / peerSeconds;
}

//==============================================================================
// Keyboards

constexpr int keyboardWidth = 1000, keyboardHeight = 72;
constexpr int heldNotes[] = { 48, 52, 55, 61, 72 };

struct KeyboardPair
{
    KeyboardPair()
    {
        for (auto n : heldNotes)
            mc.getKeyboardState().noteOn(1, n, 1.0f);

        engine.setBounds(0, 0, keyboardWidth, keyboardHeight);
        engine.setLowestVisibleKey(24);

        // JUCE's keyboard with the same keys and notes.
        peer.setKeyWidth(engine.getKeyWidth());
        peer.setAvailableRange(engine.getRangeStart(), engine.getRangeEnd());
        peer.setBounds(engine.getBounds());
        peer.setLowestVisibleKey(engine.getLowestVisibleKey());
    }

    /** Same layout, and every white key and every held key drawn in both. */
    bool sameResult(const juce::Image& a, const juce::Image& b)
    {
        for (int n = engine.getRangeStart(); n <= engine.getRangeEnd(); ++n)
        {
            const auto r = engine.getRectangleForKey(n);

            if (r != peer.getRectangleForKey(n))
                return false;

            if (r.getRight() > keyboardWidth || juce::MidiMessage::isMidiNoteBlack(n))
                continue;

            const auto p = r.getCentre().translated(0.0f, r.getHeight() * 0.3f).toInt();

            if (a.getPixelAt(p.x, p.y).getBrightness() < 0.5f || b.getPixelAt(p.x, p.y).getBrightness() < 0.5f)
                return false;
        }

        return true;
    }

    BenchController mc;
    CustomKeyboard engine { &mc };
    juce::MidiKeyboardComponent peer { mc.getKeyboardState(), juce::MidiKeyboardComponent::horizontalKeyboard };
};

void BM_CustomKeyboardPaint(benchmark::State& state)
{
    KeyboardPair pair;
    juce::Image image(juce::Image::ARGB, keyboardWidth, keyboardHeight, true);
    juce::Image peerImage(juce::Image::ARGB, keyboardWidth, keyboardHeight, true);
    paintInto(pair.engine, image);
    paintInto(pair.peer, peerImage);

    if (!pair.sameResult(image, peerImage))
    {
        state.SkipWithError("the two keyboards do not draw the same keys");
        return;
    }

    timePaints(state, pair.engine, pair.peer, image, peerImage);
}

void BM_JuceMidiKeyboardPaint(benchmark::State& state)
{
    KeyboardPair pair;
    juce::Image image(juce::Image::ARGB, keyboardWidth, keyboardHeight, true);
    paintLoop(state, pair.peer, image);
}

//==============================================================================
// MPE keyboards

constexpr int mpeWidth = 480, mpeHeight = 100;

/** JUCE's keyboard drops its notes when the instrument's layout changes: the mode is set first. */
struct LegacyInstrument : public juce::MPEInstrument
{
    LegacyInstrument() { enableLegacyMode(); }
};
constexpr int mpeNotes[][2] = { { 2, 40 }, { 3, 43 }, { 4, 47 }, { 5, 50 } };

struct MpePair
{
    MpePair()
    {
        engine.setBounds(0, 0, mpeWidth, mpeHeight);
        peer.setBounds(engine.getBounds());
        peer.setKeyWidth(engine.getKeyWidth() * 24.0f / 14.0f); // 14 white keys over two octaves
        peer.setAvailableRange(36, 59);
        peer.setLowestVisibleKey(36);

        for (auto [channel, note] : mpeNotes)
        {
            mc.getKeyboardState().noteOn(channel, note, 0.8f);
            instrument.noteOn(channel, note, juce::MPEValue::from7BitInt(100));
        }

        engine.handleAsyncUpdate();

        waitForNoteComponents((int) std::size(mpeNotes));
    }

    /** JUCE's keyboard shows a note as a child component from its next tick on (beside its two scroll buttons). */
    void waitForNoteComponents(int n)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;

        while (peer.getNumChildComponents() != 2 + n && juce::Time::getMillisecondCounter() < deadline)
            pump(5);
    }

    BenchController mc;
    MPEKeyboard engine { &mc };
    LegacyInstrument instrument;
    juce::MPEKeyboardComponent peer { instrument, juce::MPEKeyboardComponent::horizontalKeyboard };
};

bool differs(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return true;

    return false;
}

void BM_MPEKeyboardPaint(benchmark::State& state)
{
    juce::Image image(juce::Image::ARGB, mpeWidth, mpeHeight, true);
    juce::Image peerImage(juce::Image::ARGB, mpeWidth, mpeHeight, true);
    juce::Image empty(juce::Image::ARGB, mpeWidth, mpeHeight, true);
    juce::Image peerEmpty(juce::Image::ARGB, mpeWidth, mpeHeight, true);

    {
        // Without notes, for the check that both then draw theirs.
        MpePair silent;
        silent.mc.getKeyboardState().allNotesOff(0);
        silent.engine.handleAsyncUpdate();
        silent.instrument.releaseAllNotes();
        silent.waitForNoteComponents(0);
        paintInto(silent.engine, empty);
        paintInto(silent.peer, peerEmpty);
    }

    MpePair pair;
    paintInto(pair.engine, image);
    paintInto(pair.peer, peerImage);

    if (pair.engine.getNotes().size() != 4 || pair.instrument.getNumPlayingNotes() != 4 || !differs(image, empty)
        || !differs(peerImage, peerEmpty))
    {
        state.SkipWithError("the two MPE keyboards do not both show the four notes");
        return;
    }

    timePaints(state, pair.engine, pair.peer, image, peerImage);
}

void BM_JuceMPEKeyboardPaint(benchmark::State& state)
{
    MpePair pair;
    juce::Image image(juce::Image::ARGB, mpeWidth, mpeHeight, true);
    paintLoop(state, pair.peer, image);
}

//==============================================================================
// Viewports

constexpr int viewWidth = 800, viewHeight = 600, contentSize = 2000, numChildren = 500;

struct Node : public juce::Component
{
    explicit Node(juce::Colour c) : colour(c) { setOpaque(true); }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(colour);
        g.setColour(juce::Colours::white);
        g.drawRect(getLocalBounds(), 2);
    }
    juce::Colour colour;
};

struct Canvas : public juce::Component
{
    Canvas()
    {
        setSize(contentSize, contentSize);
        juce::Random r(1);

        for (int i = 0; i < numChildren; ++i)
        {
            auto* n = nodes.add(new Node(juce::Colour::fromHSV(r.nextFloat(), 0.6f, 0.8f, 1.0f)));
            n->setBounds((i % 25) * 80 + 4, (i / 25) * 100 + 4, 64, 72);
            addAndMakeVisible(n);
        }
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff2b2b2b)); }
    juce::OwnedArray<Node> nodes;
};

/** The peer: a plain viewport over a holder the size of the scaled canvas. */
struct TransformedViewport
{
    TransformedViewport()
    {
        holder.addAndMakeVisible(canvas);
        viewport.setViewedComponent(&holder, false);
        viewport.setBounds(0, 0, viewWidth, viewHeight);
        viewport.setScrollBarThickness(14);
    }

    void show(float zoom, juce::Point<int> viewPosition)
    {
        canvas.setTransform(juce::AffineTransform::scale(zoom));
        holder.setSize(juce::roundToInt(contentSize * zoom), juce::roundToInt(contentSize * zoom));
        viewport.setViewPosition(viewPosition);
    }

    Canvas canvas;
    juce::Component holder;
    juce::Viewport viewport;
};

/** Frame i: a zoom between 1 and 2 and a pan along a circle, inside what a juce::Viewport can show. */
float zoomOf(int frame) { return 1.5f + 0.5f * std::sin((float) frame * 0.05f); }

void engineFrame(ZoomableViewport& vp, int frame)
{
    vp.setZoomFactor(zoomOf(frame), {});
    const auto a = (double) frame * 0.03;
    vp.getHorizontalScrollBar().setCurrentRangeStart(0.5 + 0.15 * std::cos(a), juce::sendNotificationSync);
    vp.getVerticalScrollBar().setCurrentRangeStart(0.5 + 0.15 * std::sin(a), juce::sendNotificationSync);
}

/** Where the engine's viewport shows the canvas, as the peer's view position. */
juce::Point<int> viewPositionOf(ZoomableViewport& vp)
{
    return -vp.getContentComponent()->getBoundsInParent().getPosition();
}

struct ViewportPair
{
    ViewportPair()
    {
        engine.setBounds(0, 0, viewWidth, viewHeight);
        engine.setMaxZoomFactor(2.0f);
        pump(50); // the first layout centres the content
    }

    void frame(int i)
    {
        engineFrame(engine, i);
        paintInto(engine, image);
    }

    void peerFrame(int i)
    {
        engineFrame(positions, i);
        peer.show(zoomOf(i), viewPositionOf(positions));
        paintInto(peer.viewport, peerImage);
    }

    static bool near(juce::Colour a, juce::Colour b)
    {
        return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) + std::abs(a.getBlue() - b.getBlue()) < 96;
    }

    /** The visible canvas agrees away from the scroll bars; the engine places the canvas at
        fractions of a pixel, so edges may differ a little. */
    bool sameResult(int i)
    {
        frame(i);
        peerFrame(i);
        int same = 0, total = 0;

        for (int y = 20; y < viewHeight - 20; y += 7)
            for (int x = 20; x < viewWidth - 20; x += 7)
            {
                ++total;
                same += near(image.getPixelAt(x, y), peerImage.getPixelAt(x, y)) ? 1 : 0;
            }

        return same > total * 19 / 20;
    }

    ZoomableViewport engine { new Canvas() };
    ZoomableViewport positions { new Canvas() }; // the same scroll model, to place the peer
    TransformedViewport peer;
    juce::Image image { juce::Image::ARGB, viewWidth, viewHeight, true };
    juce::Image peerImage { juce::Image::ARGB, viewWidth, viewHeight, true };
};

void BM_ZoomableViewportFrame(benchmark::State& state)
{
    ViewportPair pair;
    pair.positions.setBounds(0, 0, viewWidth, viewHeight);
    pair.positions.setMaxZoomFactor(2.0f);
    pump(50);

    for (int i : { 0, 17, 40, 91 })
        if (!pair.sameResult(i))
        {
            state.SkipWithError("the two viewports do not show the same canvas");
            return;
        }

    int frame = 0;

    for (auto _ : state)
    {
        pair.frame(frame++);
        benchmark::ClobberMemory();
    }

    const auto engineSeconds = secondsPer(100, [&](int i) { pair.frame(i); });
    // The peer's frame also moves the scroll model that places it: time only its own part.
    const auto peerSeconds = secondsPer(100, [&](int i) {
        pair.peer.show(zoomOf(i), { 600 + (i % 50), 700 + (i % 30) });
        paintInto(pair.peer.viewport, pair.peerImage);
    });
    state.counters["ms_per_frame"] = engineSeconds * 1e3;
    state.counters["juce_ms_per_frame"] = peerSeconds * 1e3;
    state.counters["vs_juce"] = engineSeconds / peerSeconds;
}

void BM_JuceTransformedViewportFrame(benchmark::State& state)
{
    TransformedViewport peer;
    juce::Image image(juce::Image::ARGB, viewWidth, viewHeight, true);
    int frame = 0;

    for (auto _ : state)
    {
        const auto i = frame++;
        peer.show(zoomOf(i), { 600 + (i % 50), 700 + (i % 30) });
        paintInto(peer.viewport, image);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_CustomKeyboardPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JuceMidiKeyboardPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MPEKeyboardPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JuceMPEKeyboardPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomableViewportFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JuceTransformedViewportFrame)->Unit(benchmark::kMillisecond);
