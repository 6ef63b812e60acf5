// A recorded script panel (100 rectangles, 20 paths, 10 texts, 2 images) replayed into a
// 600 x 400 component at scale 1 and 2, against a plain juce::Component whose paint makes the
// same juce::Graphics calls; and what recording one call through the graphics object costs.
#include <benchmark/benchmark.h>

#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/view/ComponentRenderTarget.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using mivo::ScriptingObjects::GraphicsObject;
using mivo::ScriptingObjects::PathObject;
using juce::var;

constexpr int panelWidth = 600;
constexpr int panelHeight = 400;

// Areas go to the graphics object in the form a script would pass them, an array of x, y, width
// and height. Building it is part of the recording cost.
var rectangle(float x, float y, float w, float h)
{
    return juce::Array<var> { x, y, w, h };
}

/** The calls of one panel, made on the graphics object or on a juce::Graphics. */
struct Panel : mivo::ScriptingObjects::GraphicsParent
{
    Panel()
    {
        // The fixed seed makes each Panel identical, so the separately built rigs of the two paint
        // benchmarks draw the same picture. Adding or reordering random calls changes everything
        // drawn after them.
        juce::Random random(3);

        for (int i = 0; i < 100; ++i)
            rects.push_back({ juce::Colour(0xff000000 | (juce::uint32) random.nextInt(0xffffff)),
                              { (float) random.nextInt(560), (float) random.nextInt(360), 10.0f + (float) random.nextInt(40),
                                10.0f + (float) random.nextInt(40) } });

        for (int i = 0; i < 20; ++i)
        {
            // A triangle and an ellipse in one path, filled in one call. The largest start, 539
            // and 339, puts the far corners at 599 and 394, still inside the panel. The alpha of
            // 0xc0 makes these fills blend with what lies below.
            PathObject::Ptr p = new PathObject(nullptr);
            const float x = (float) random.nextInt(540), y = (float) random.nextInt(340);
            p->path.addTriangle(x, y, x + 60.0f, y + 10.0f, x + 20.0f, y + 55.0f);
            p->path.addEllipse(x + 10.0f, y + 10.0f, 30.0f, 20.0f);
            paths.push_back({ juce::Colour(0xc0000000 | (juce::uint32) random.nextInt(0xffffff)), p });
        }

        for (int i = 0; i < 10; ++i)
            texts.push_back({ "Label " + juce::String(i), { 20.0f + 50.0f * (float) i, 370.0f, 100.0f, 20.0f } });

        for (int i = 0; i < 2; ++i)
        {
            // Two sizes, 64 x 48 and 104 x 68, so the two images are not interchangeable in the
            // pixel comparison.
            juce::Image img(juce::Image::ARGB, 64 + 40 * i, 48 + 20 * i, true);
            juce::Graphics g(img);
            g.setGradientFill(juce::ColourGradient(juce::Colours::orange, 0, 0, juce::Colours::blue, (float) img.getWidth(), 0, false));
            g.fillAll();
            images.push_back(img);
        }
    }

    bool hasLoadedImages() const override { return true; }
    // The name is the index as text, "0" or "1", just as record passes it to drawImage. Other
    // names have no image here.
    juce::Image getLoadedImage(const juce::String& name) const override { return images[(size_t) name.getIntValue()]; }
    juce::Point<int> getPaintedSize() const override { return { panelWidth, panelHeight }; }

    /** The number of graphics-object calls record makes. */
    static constexpr int callsPerPanel = 100 * 2 + 20 * 2 + 2 + 10 * 2 + 2;

    // Has to make the same drawing as paint below, in the same order, since later shapes cover
    // earlier ones. A call added here also changes callsPerPanel, or the recording benchmark skips
    // itself.
    void record(GraphicsObject& g) const
    {
        for (auto& r : rects)
        {
            // Widened from the unsigned 32-bit value, so an opaque colour stays positive: white is
            // 4294967295, not -1.
            g.setColour((juce::int64) r.colour.getARGB());
            g.fillRect(rectangle(r.area.getX(), r.area.getY(), r.area.getWidth(), r.area.getHeight()));
        }

        for (auto& p : paths)
        {
            g.setColour((juce::int64) p.colour.getARGB());
            g.fillPath(var(p.path.get()), var());
        }

        g.setColour((juce::int64) 0xffffffff);
        g.setFont("Default", 14.0);

        for (auto& t : texts)
        {
            // Each label is drawn twice, the second time 20 pixels higher, which paint repeats
            // with translated.
            g.drawText(t.text, rectangle(t.area.getX(), t.area.getY(), t.area.getWidth(), t.area.getHeight()));
            g.drawText(t.text, rectangle(t.area.getX(), t.area.getY() - 20.0f, t.area.getWidth(), t.area.getHeight()));
        }

        for (int i = 0; i < 2; ++i)
            g.drawImage(juce::String(i), rectangle(10.0f + 200.0f * (float) i, 10.0f, (float) images[(size_t) i].getWidth(),
                                                   (float) images[(size_t) i].getHeight()), 0, 0);
    }

    /** The same drawing straight into juce::Graphics, as a component's paint would. */
    void paint(juce::Graphics& g, const juce::Font& font) const
    {
        for (auto& r : rects)
        {
            g.setColour(r.colour);
            g.fillRect(r.area);
        }

        for (auto& p : paths)
        {
            g.setColour(p.colour);
            g.fillPath(p.path->path);
        }

        g.setColour(juce::Colours::white);
        g.setFont(font);

        for (auto& t : texts)
        {
            g.drawText(t.text, t.area, juce::Justification::centred, true);
            g.drawText(t.text, t.area.translated(0.0f, -20.0f), juce::Justification::centred, true);
        }

        for (int i = 0; i < 2; ++i)
        {
            const auto& img = images[(size_t) i];
            // Source and target have the same size, so no image is resampled at scale 1.
            g.drawImage(img, 10 + 200 * i, 10, img.getWidth(), img.getHeight(), 0, 0, img.getWidth(), img.getHeight());
        }
    }

    struct Rect
    {
        juce::Colour colour;
        juce::Rectangle<float> area;
    };

    struct ColouredPath
    {
        juce::Colour colour;
        PathObject::Ptr path;
    };

    struct Text
    {
        juce::String text;
        juce::Rectangle<float> area;
    };

    std::vector<Rect> rects;
    std::vector<ColouredPath> paths;
    std::vector<Text> texts;
    std::vector<juce::Image> images;
};

struct PlainPanel : juce::Component
{
    // Holds the panel by reference, so the panel must outlive this component. The font is a copy.
    PlainPanel(const Panel& p, const juce::Font& f) : panel(p), font(f) { setBounds(0, 0, panelWidth, panelHeight); }
    void paint(juce::Graphics& g) override { panel.paint(g, font); }
    const Panel& panel;
    juce::Font font;
};

/** A recorded panel, its component and the plain one. */
struct Rig
{
    Rig()
    {
        g = new GraphicsObject(nullptr, &panel);
        // The order matters: the flush publishes the recorded calls for the iterator, and the font
        // is asked for only after record has set it. That way the plain component draws with the
        // very font the graphics object chose.
        panel.record(*g);
        g->getDrawHandler().flush();
        recorded.setBounds(0, 0, panelWidth, panelHeight);
        plain = std::make_unique<PlainPanel>(panel, g->getCurrentFont());
    }

    // A new iterator per call starts at the first action again, so one recording can be replayed
    // as often as the benchmark needs.
    void replay(juce::Graphics& gc) { mivo::DrawActions::Handler::Iterator(&g->getDrawHandler()).render(gc, mivo::DrawActions::ComponentRenderTarget(recorded)); }

    // Declared first and so destroyed last: the graphics object is given its address and the plain
    // component a reference to it.
    Panel panel;
    GraphicsObject::Ptr g;
    juce::Component recorded;
    std::unique_ptr<PlainPanel> plain;
};

// The software image type is named explicitly, so both sides go through the same renderer and
// their pixels can be read directly. Scale 2 gives 1200 x 800.
juce::Image canvas(int scale)
{
    return juce::Image(juce::Image::ARGB, panelWidth * scale, panelHeight * scale, true, juce::SoftwareImageType());
}

template <typename Draw>
void paintInto(juce::Image& image, int scale, Draw&& draw)
{
    // Without clearing, the half-transparent paths and the text edges would build up over the
    // iterations. Both sides pay for it equally.
    image.clear(image.getBounds());
    juce::Graphics gc(image);
    gc.addTransform(juce::AffineTransform::scale((float) scale));
    draw(gc);
}

// Expects two images of the same size and format, as the size is taken from the first alone. Rows
// are compared one at a time and only over their pixels, because a row may be followed by padding.
bool sameImages(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly), db(b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < da.height; ++y)
        if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y), (size_t) (da.width * da.pixelStride)) != 0)
            return false;

    return true;
}

/** Both sides draw the same pixels at this scale before either is timed. */
bool bothPaintAlike(Rig& rig, int scale)
{
    auto a = canvas(scale), b = canvas(scale);
    paintInto(a, scale, [&](juce::Graphics& gc) { rig.replay(gc); });
    paintInto(b, scale, [&](juce::Graphics& gc) { rig.plain->paintEntireComponent(gc, false); });
    return sameImages(a, b);
}

// The side is chosen at compile time, so the timed loop holds no branch for it. Both versions
// build the same rig and run the same pixel check first.
template <bool Recorded>
void BM_PanelPaint(benchmark::State& state)
{
    const int scale = (int) state.range(0);
    Rig rig;

    if (! bothPaintAlike(rig, scale))
    {
        state.SkipWithError("the replay and the plain component paint different pixels");
        return;
    }

    auto image = canvas(scale);

    for (auto _ : state)
    {
        if constexpr (Recorded)
            paintInto(image, scale, [&](juce::Graphics& gc) { rig.replay(gc); });
        else
            paintInto(image, scale, [&](juce::Graphics& gc) { rig.plain->paintEntireComponent(gc, false); });

        // Makes the compiler treat the pixels as read, so drawing into an image that is never
        // looked at is not dropped.
        benchmark::ClobberMemory();
    }

    state.SetLabel("scale " + std::to_string(scale));
}

void BM_PanelPaint_RecordedReplay(benchmark::State& state) { BM_PanelPaint<true>(state); }
void BM_PanelPaint_PlainComponent(benchmark::State& state) { BM_PanelPaint<false>(state); }

/** Recording the panel's calls and publishing them, per call. */
void BM_PanelRecord(benchmark::State& state)
{
    Panel panel;
    GraphicsObject::Ptr g = new GraphicsObject(nullptr, &panel);

    // What is recorded must be what the paint comparison replays.
    panel.record(*g);
    g->getDrawHandler().flush();
    int actions = 0;

    // Walks the published actions until the iterator returns null. The count has to be 264, one
    // action per call, or the time per item below would not be the time of one call.
    for (mivo::DrawActions::Handler::Iterator it(&g->getDrawHandler()); it.getNextAction() != nullptr;)
        ++actions;

    if (actions != Panel::callsPerPanel)
    {
        state.SkipWithError("the panel records another number of actions than it makes calls");
        return;
    }

    for (auto _ : state)
    {
        panel.record(*g);
        // Publishing is part of the timed work, so its cost is spread over the 264 calls.
        g->getDrawHandler().flush();
    }

    state.SetItemsProcessed(state.iterations() * Panel::callsPerPanel);
    state.SetLabel("items = graphics-object calls");
}
} // namespace

// The argument is the scale. The check inside runs anew for each, as matching pixels at scale 1 do
// not prove the same at 2.
BENCHMARK(BM_PanelPaint_RecordedReplay)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelPaint_PlainComponent)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelRecord)->Unit(benchmark::kMicrosecond);
