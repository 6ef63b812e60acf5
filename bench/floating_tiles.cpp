// Tile layouts against JUCE's own: a layout pass of 200 tiles in nested containers against
// juce::StretchableLayoutManager laying out plain components of the same sizes, and importing and
// exporting a layout of 1,000 panels (the import builds every tile and panel) against
// juce::JSON::parse and juce::JSON::toString of the same text; and opening the product's editor
// (its root tile with the interface panel) up to its first complete paint against an empty JUCE
// editor of the same processor, reported only.
#include "bench/BenchCommon.h"

#include "frontend/FrontendProcessor.h"
#include "frontend/editor/FrontendProcessorEditor.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/panels/InterfaceContentPanel.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using namespace mivo;
using BenchController = bench::Controller<>;

using mivo::bench::secondsPer;

/** The median times per call of both sides, timed in turns (`rounds` times `repeats` calls
    each): a busy moment on the shared machine then slows both sides alike instead of one. */
template <typename Mine, typename Theirs>
std::pair<double, double> timedInTurns(int rounds, int repeats, Mine&& mine, Theirs&& theirs)
{
    std::vector<double> a, b;

    for (int i = 0; i < rounds; ++i)
    {
        a.push_back(secondsPer(repeats, mine));
        b.push_back(secondsPer(repeats, theirs));
    }

    const auto middle = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
        return v[v.size() / 2];
    };

    return { middle(a), middle(b) };
}

double rowWeight(int r) { return (1.0 + r % 3) / 10.0; }
double columnWeight(int c) { return (1.0 + c % 2) / 10.0; }

/** A "VerticalTile" of `columns` "HorizontalTile"s holding `rows` spacers each, weights rising by
    column and row so that no two neighbours share a size. */
juce::var nestedLayout(int columns, int rows)
{
    juce::Array<juce::var> outer;

    for (int c = 0; c < columns; ++c)
    {
        juce::Array<juce::var> inner;

        for (int r = 0; r < rows; ++r)
        {
            auto* layout = new juce::DynamicObject();
            layout->setProperty("Size", -rowWeight(r));
            auto* spacer = new juce::DynamicObject();
            spacer->setProperty("Type", "Spacer");
            spacer->setProperty("LayoutData", juce::var(layout));
            inner.add(juce::var(spacer));
        }

        auto* layout = new juce::DynamicObject();
        layout->setProperty("Size", -columnWeight(c));
        auto* column = new juce::DynamicObject();
        column->setProperty("Type", "HorizontalTile");
        column->setProperty("LayoutData", juce::var(layout));
        column->setProperty("Content", inner);
        outer.add(juce::var(column));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty("Type", "VerticalTile");
    root->setProperty("Content", outer);
    return juce::var(root);
}

/** The same sizes in plain components laid out by JUCE's manager, with 4 px bars between. */
struct PeerLayout
{
    /** JUCE's proportions are of the whole extent, bars included; the tiles share what the
        bars leave. */
    static double share(double weight, double weightSum, int extent, int count)
    {
        return weight / weightSum * (double) (extent - 4 * (count - 1)) / (double) extent;
    }

    PeerLayout(int columns, int rows)
    {
        double rowWeights = 0.0, columnWeights = 0.0;

        for (int r = 0; r < rows; ++r)
            rowWeights += rowWeight(r);

        for (int c = 0; c < columns; ++c)
            columnWeights += columnWeight(c);

        for (int c = 0; c < columns; ++c)
        {
            auto* column = columnsOwned.add(new Column());
            column->items.ensureStorageAllocated(rows * 2);

            for (int r = 0; r < rows; ++r)
            {
                if (r > 0)
                {
                    column->layout.setItemLayout(column->comps.size(), 4, 4, 4);
                    column->comps.add(column->bars.add(new juce::Component()));
                }

                column->layout.setItemLayout(column->comps.size(), 16, -1.0, -share(rowWeight(r), rowWeights, 860, rows));
                column->comps.add(column->cells.add(new juce::Component()));
            }

            if (c > 0)
            {
                outer.setItemLayout(outerComps.size(), 4, 4, 4);
                outerComps.add(bars.add(new juce::Component()));
            }

            outer.setItemLayout(outerComps.size(), 16, -1.0, -share(columnWeight(c), columnWeights, 1600, columns));
            outerComps.add(&column->holder);
        }
    }

    void layOut(juce::Rectangle<int> area)
    {
        outer.layOutComponents(outerComps.getRawDataPointer(), outerComps.size(), area.getX(), area.getY(), area.getWidth(),
                               area.getHeight(), false, true);

        for (auto* c : columnsOwned)
        {
            const auto b = c->holder.getBounds();
            c->layout.layOutComponents(c->comps.getRawDataPointer(), c->comps.size(), b.getX(), b.getY() + 20, b.getWidth(),
                                       b.getHeight() - 20, true, true);
        }
    }

    struct Column
    {
        juce::Component holder;
        juce::StretchableLayoutManager layout;
        juce::OwnedArray<juce::Component> cells, bars;
        juce::Array<juce::Component*> comps;
        juce::Array<int> items;
    };

    juce::StretchableLayoutManager outer;
    juce::OwnedArray<Column> columnsOwned;
    juce::OwnedArray<juce::Component> bars;
    juce::Array<juce::Component*> outerComps;
};

void BM_TileLayoutPassOf200Tiles(benchmark::State& state)
{
    BenchController mc;
    constexpr int columns = 10, rows = 19; // 10 + 190 tiles below the root
    FloatingTile root(&mc, nullptr, nestedLayout(columns, rows));
    PeerLayout peer(columns, rows);

    // A size change every time, across both axes, so that every container lays out again.
    int width = 1600, height = 900;
    auto pass = [&] {
        width = width == 1600 ? 1601 : 1600;
        height = height == 900 ? 901 : 900;
        root.setSize(width, height);
    };
    auto peerPass = [&] {
        width = width == 1600 ? 1601 : 1600;
        height = height == 900 ? 901 : 900;
        peer.layOut({ 0, 20, width, height - 20 });
    };

    for (auto _ : state)
    {
        pass();
        benchmark::ClobberMemory();
    }

    // Both must give every cell about the same size (the two round each size differently, so
    // positions drift apart by a few pixels along a row).
    root.setSize(1600, 900);
    peer.layOut({ 0, 20, 1600, 880 });
    auto* outer = dynamic_cast<FloatingTileContainer*>(root.getPanel());
    int worst = 0;

    for (int c = 0; c < columns; ++c)
    {
        auto* column = outer->getComponent(c);
        auto* inner = dynamic_cast<FloatingTileContainer*>(column->getPanel());

        for (int r = 0; r < rows; ++r)
        {
            const auto mine = inner->getComponent(r)->getBoundsInParent() + column->getPosition();
            const auto theirs = peer.columnsOwned[c]->cells[r]->getBounds();
            worst = juce::jmax(worst, std::abs(mine.getWidth() - theirs.getWidth()), std::abs(mine.getHeight() - theirs.getHeight()));
        }
    }

    if (worst > 2)
    {
        static std::string message;
        message = "the tiles and JUCE's manager size the cells differently, by " + std::to_string(worst) + " px";
        state.SkipWithError(message.c_str());
        return;
    }

    const auto [mine, theirs] = timedInTurns(21, 20, [&](int) { pass(); }, [&](int) { peerPass(); });
    state.counters["us_per_pass"] = mine * 1e6;
    state.counters["juce_us_per_pass"] = theirs * 1e6;
    state.counters["vs_juce"] = mine / theirs;
    state.counters["max_pixel_difference"] = worst;
}
BENCHMARK(BM_TileLayoutPassOf200Tiles)->Unit(benchmark::kMicrosecond);

void BM_TileLayoutJsonOf1000Panels(benchmark::State& state)
{
    BenchController mc;
    juce::String text;

    {
        // The text as the tiles write it: 1 + 10 + 10 x 99 panels.
        FloatingTile source(&mc, nullptr, nestedLayout(10, 99));
        text = juce::JSON::toString(source.getPanel()->exportProperties(), false, 8);
    }

    juce::String exported;
    auto roundTrip = [&] {
        FloatingTile root(&mc, nullptr, juce::JSON::parse(text));
        exported = juce::JSON::toString(root.getPanel()->exportProperties(), false, 8);
    };
    juce::String peerText;
    auto peerRoundTrip = [&] { peerText = juce::JSON::toString(juce::JSON::parse(text), false, 8); };

    for (auto _ : state)
    {
        roundTrip();
        benchmark::DoNotOptimize(exported);
    }

    peerRoundTrip();

    if (exported != text || peerText != text)
        state.SkipWithError("the layout does not come back as the same text");

    const auto [mine, theirs] = timedInTurns(15, 1, [&](int) { roundTrip(); }, [&](int) { peerRoundTrip(); });
    state.counters["ms_per_round_trip"] = mine * 1e3;
    state.counters["juce_json_ms"] = theirs * 1e3;
    state.counters["vs_juce"] = mine / theirs;
}
BENCHMARK(BM_TileLayoutJsonOf1000Panels)->Unit(benchmark::kMillisecond)->Iterations(5);

/** What a host opens when a plug-in has no editor of its own worth the name. */
struct EmptyEditor : public juce::AudioProcessorEditor
{
    explicit EmptyEditor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(&p) {}
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
};

void BM_EditorOpensToItsFirstPaint(benchmark::State& state)
{
    FrontendProcessor processor;
    juce::Image image;

    auto open = [&] {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        image = juce::Image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
        return editor;
    };

    for (auto _ : state)
    {
        auto editor = open();
        benchmark::DoNotOptimize(editor.get());
    }

    // The product's editor shows its interface in the root tile.
    {
        auto editor = open();
        auto* e = dynamic_cast<FrontendProcessorEditor*>(editor.get());

        if (e == nullptr || dynamic_cast<InterfaceContentPanel*>(e->getRootFloatingTile()->getPanel()) == nullptr)
        {
            state.SkipWithError("the editor has no interface panel in its root tile");
            return;
        }
    }

    const auto width = image.getWidth(), height = image.getHeight();
    const auto mine = secondsPer(5, [&](int) { open(); });
    const auto theirs = secondsPer(5, [&](int) {
        EmptyEditor editor(processor);
        editor.setSize(width, height);
        juce::Image empty(juce::Image::ARGB, width, height, true);
        juce::Graphics g(empty);
        editor.paintEntireComponent(g, true);
    });
    state.counters["ms_to_first_paint"] = mine * 1e3;
    state.counters["empty_editor_ms"] = theirs * 1e3;
    state.counters["vs_empty"] = mine / theirs;
}
BENCHMARK(BM_EditorOpensToItsFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
