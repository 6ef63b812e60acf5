// The network graph view against plain JUCE doing the same work: painting the graph of 50, 200
// and 500 nodes with 300 macro connections into an image against a plain component tree with the
// same number of child components and the same cables stroked; a rebuild of a 200-node graph after
// a structural change; a knob turned to its "Value" write (in a network of 1 and of 200 nodes) against a juce::Slider bound to the same
// property; and the range editor's paint at two sizes.
#include "bench/NetworkBench.h"

#include "dsp_network/core/ProjectDll.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/editor/parameters/RangeComponent.h"
#include "ui/widgets/CableDrawing.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace mivo;
using namespace scriptnode;

// The product, 300, is the cable count both paint benchmarks rely on: `GraphView_Paint` refuses to
// run with another number of ends.
constexpr int numMacros = 6, targetsPerMacro = 50;

/** The height of the bands the graph fills its cables in. */
constexpr int cableBandHeight = 4096;

/** A chain of n math nodes whose root has six macros, each connected to 50 of the nodes' knobs. */
juce::ValueTree graphTree (int n, bool withMacros)
{
    juce::Array<juce::ValueTree> nodes;

    for (int i = 0; i < n; ++i)
        nodes.add (bench::withParameter (bench::makeNode ("math.add", "add" + juce::String (i)), "Value", 0.25));

    // The first child of the network tree is its root node, which gets the macros; the math nodes
    // stay as `bench::networkOf` placed them.
    auto tree = bench::networkOf (nodes);
    auto root = tree.getChild (0);
    root.setProperty (GraphIds::ShowParameters, true, nullptr);
    auto params = root.getOrCreateChildWithName (GraphIds::Parameters, nullptr);

    // Without macros the loop runs zero times and the root keeps a `Parameters` child to which
    // nothing was added.
    for (int m = 0; m < (withMacros ? numMacros : 0); ++m)
    {
        juce::ValueTree p (GraphIds::Parameter);
        p.setProperty (GraphIds::ID, "M" + juce::String (m), nullptr);
        juce::ValueTree connections ("Connections");

        for (int t = 0; t < targetsPerMacro; ++t)
        {
            juce::ValueTree c ("Connection");
            // The modulo wraps the targets round the chain. With n = 50 each macro reaches all 50
            // nodes once; with n = 200 macro 4 starts again at add0 (4 * 50 % 200 = 0); with n =
            // 500 the targets are add0 to add299 and the rest stay unconnected. Below 50 nodes a
            // macro would connect to the same knob twice.
            c.setProperty ("NodeId", "add" + juce::String ((m * targetsPerMacro + t) % n), nullptr);
            c.setProperty ("ParameterId", "Value", nullptr);
            connections.addChild (c, -1, nullptr);
        }

        p.addChild (connections, -1, nullptr);
        params.addChild (p, -1, nullptr);
    }

    return tree;
}

struct GraphRig
{
    explicit GraphRig (int n, bool withMacros = true)
        : network (new DspNetwork (&mc, &holder, graphTree (n, withMacros), false)), graph (network.get())
    {
        // The graph draws cables between showing knobs only, as on screen.
        graph.setVisible (true);
        // The image covers the whole graph, so its size can be read only once the graph is built.
        // The software image type is named explicitly, so painting does not depend on the
        // platform's default image type.
        image = juce::Image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true, juce::SoftwareImageType());
    }

    // Counts all descendants but not `c` itself: a box holding two knobs adds 3. `PlainTree` can
    // therefore take the result directly as its number of children.
    int countComponents (juce::Component& c) const
    {
        int n = 0;

        for (auto* child : c.getChildren())
            n += 1 + countComponents (*child);

        return n;
    }

    /** The cable ends the graph draws: every macro knob to each knob it is connected to. */
    juce::Array<std::pair<juce::Rectangle<float>, juce::Rectangle<float>>> cableEnds()
    {
        juce::Array<ParameterSlider*> knobs;
        // A `std::function` rather than `auto`, because the lambda has to call itself by name. It
        // walks the tree depth first, so knobs at any depth are found.
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* k = dynamic_cast<ParameterSlider*> (child))
                    knobs.add (k);

                collect (*child);
            }
        };
        collect (graph);

        juce::Array<std::pair<juce::Rectangle<float>, juce::Rectangle<float>>> ends;

        // Any knob may turn out to be a macro: one without a `Connections` child gives an invalid
        // tree, which iterates zero times. Targets are matched by `NodeId` alone, not
        // `ParameterId`, so a target node with two knobs would give two ends per connection and
        // break the expected count of 300.
        for (auto* macro : knobs)
            for (auto c : macro->getParameterTree().getChildWithName ("Connections"))
                for (auto* k : knobs)
                    if (k->getNode() != nullptr && k->getNode()->getId() == c["NodeId"].toString())
                        ends.add ({ DspNetworkGraph::getPinBounds (macro, true), DspNetworkGraph::getPinBounds (k, true) });

        return ends;
    }

    // The order of these members matters: the network takes the addresses of `mc` and `holder`,
    // and the graph takes the network's pointer. Destruction runs backwards, so the graph goes
    // before the network it shows.
    bench::Controller<> mc;
    DspNetwork::Holder holder;
    DspNetwork::Ptr network;
    DspNetworkGraph graph;
    juce::Image image;
};

/** The same number of child components as the graph, each filling its rectangle, and the same cables. */
struct PlainTree : public juce::Component
{
    struct Box : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff353535));
            g.setColour (juce::Colour (0xff555555));
            g.drawRect (getLocalBounds(), 1);
        }
    };

    PlainTree (int numChildren, juce::Rectangle<int> size, juce::Array<std::pair<juce::Rectangle<float>, juce::Rectangle<float>>> e)
        : ends (std::move (e))
    {
        // The bounds must be set before the loop, which places the boxes by `getWidth()` and
        // `getHeight()`.
        setBounds (size);
        // The root is rounded down, so 650 children give 25 columns; `jmax` keeps a count of 0
        // from leading to a division by zero.
        const int columns = juce::jmax (1, (int) std::sqrt ((double) numChildren));

        for (int i = 0; i < numChildren; ++i)
        {
            auto* b = boxes.add (new Box());
            addAndMakeVisible (b);
            // `*` and `%` bind equally from left to right, so y is (row * 30) modulo the height,
            // and rows past the bottom start again at the top. With 25 columns, box 60 sits in
            // column 10, row 2, at y = 60, or at y = 10 in a tree 50 px high.
            b->setBounds ((i % columns) * (getWidth() / columns), (i / columns) * 30 % juce::jmax (1, getHeight()), 100, 28);
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1d1d1d)); }

    // JUCE calls this after the children have painted, so the cables lie above the boxes.
    void paintOverChildren (juce::Graphics& g) override
    {
        // Each cable under a clip cut to its reach and filled in bands of the graph's height, as
        // any tall JUCE view has to draw it: the same drawing work as the graph's cables.
        for (auto& e : ends)
        {
            // Restores the clip after each cable; otherwise the reductions would add up and cut
            // off later cables.
            const juce::Graphics::ScopedSaveState ss (g);
            // A negative trim extends the bottom by 110 px, leaving room for a cable that hangs
            // below its ends; 8 px more go on each side. Ends spanning y = 100 to 300 give a clip
            // from 92 to 418.
            g.reduceClipRegion (e.first.getUnion (e.second).withTrimmedBottom (-110.0f).expanded (8.0f).getSmallestIntegerContainer());
            drawCableInBands (g, e.first, e.second, juce::Colours::white, 1.0f, juce::Colour (0xffaaaaaa), false, cableBandHeight);
        }
    }

    juce::Array<std::pair<juce::Rectangle<float>, juce::Rectangle<float>>> ends;
    juce::OwnedArray<Box> boxes;
};

void GraphView_Paint (benchmark::State& state)
{
    GraphRig rig ((int) state.range (0));
    const auto ends = rig.cableEnds();

    // An error set before the loop makes the benchmark library skip the loop's body, while the
    // code after the loop still runs.
    if (ends.size() != numMacros * targetsPerMacro)
        state.SkipWithError ("the graph does not hold the 300 connections");

    for (auto _ : state)
    {
        juce::Graphics g (rig.image);
        rig.graph.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }

    state.counters["components"] = rig.countComponents (rig.graph);
    state.counters["cables"] = ends.size();
    state.counters["H"] = rig.graph.getHeight();
}

void GraphView_PaintPlainTree (benchmark::State& state)
{
    GraphRig rig ((int) state.range (0));
    const auto ends = rig.cableEnds();
    // The rig is never painted here; it supplies the number of components, the size and the cable
    // ends, so both sides draw matching amounts.
    PlainTree plain (rig.countComponents (rig.graph), rig.graph.getLocalBounds(), ends);

    if (rig.countComponents (plain) != rig.countComponents (rig.graph))
        state.SkipWithError ("the peer has another number of components");

    auto image = rig.image.createCopy();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        plain.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }

    state.counters["components"] = rig.countComponents (plain);
    state.counters["cables"] = plain.ends.size();
}

void GraphView_RebuildAfterStructuralChange (benchmark::State& state)
{
    GraphRig rig (200);
    // Building the rig may already have counted rebuilds, so the check below uses the difference.
    const int before = rig.graph.getNumRebuilds();

    for (auto _ : state)
        rig.graph.rebuildComponents();

    if (rig.graph.getNumRebuilds() - before != (int) state.iterations())
        state.SkipWithError ("one rebuild per call expected");

    state.SetLabel ("200 nodes");
}

void GraphView_KnobDragToValue (benchmark::State& state)
{
    GraphRig rig ((int) state.range (0), false);
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.graph.findComponentForNode (rig.network->getNodeWithId ("add0")));
    auto* knob = box != nullptr ? box->getSlider (0) : nullptr;

    if (knob == nullptr)
    {
        state.SkipWithError ("no knob");
        return;
    }

    auto tree = knob->getParameterTree();
    double v = 0.0;

    for (auto _ : state)
    {
        // The value climbs by 0.001 until it passes 0.9, then falls back to 0, so consecutive
        // calls always pass different values.
        v = v > 0.9 ? 0.0 : v + 0.001;
        knob->setValue (v, juce::sendNotificationSync);
    }

    // Confirms that the last value reached the parameter's tree, so the timed path includes the
    // write.
    if (! juce::approximatelyEqual ((double) tree[GraphIds::Value], knob->getValue()))
        state.SkipWithError ("the knob did not write the tree");

    const auto n = state.range (0);
    state.SetLabel ((juce::String (n) + (n == 1 ? " node" : " nodes") + " in the network").toStdString());
}

void GraphView_JuceSliderToValue (benchmark::State& state)
{
    juce::ValueTree tree (GraphIds::Parameter);
    tree.setProperty (GraphIds::Value, 0.0, nullptr);
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // With no interval given the range is continuous, so steps of 0.001 are not rounded.
    slider.setRange (0.0, 1.0);
    // Binds the slider's value to the tree property, so `setValue` writes the tree. The last
    // argument asks for synchronous updates, as no message loop runs during the benchmark.
    slider.getValueObject().referTo (tree.getPropertyAsValue (GraphIds::Value, nullptr, true));
    double v = 0.0;

    for (auto _ : state)
    {
        // The same sequence as in the knob benchmark. `juce::Slider` ignores a value equal to its
        // current one, so a constant would measure no write.
        v = v > 0.9 ? 0.0 : v + 0.001;
        slider.setValue (v, juce::sendNotificationSync);
    }

    if (! juce::approximatelyEqual ((double) tree[GraphIds::Value], slider.getValue()))
        state.SkipWithError ("the slider did not write the tree");
}

void GraphView_RangeEditorPaint (benchmark::State& state)
{
    GraphRig rig (1, false);
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.graph.findComponentForNode (rig.network->getNodeWithId ("add0")));
    auto* knob = box->getSlider (0);
    ParameterSlider::RangeComponent range (false, *knob);
    const int w = (int) state.range (0);
    range.setSize (w, w / 2);
    juce::Image img (juce::Image::ARGB, w, w / 2, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (img);
        // Calls `paint` directly, so child components are not part of the measured time.
        range.paint (g);
        benchmark::ClobberMemory();
    }

    state.SetLabel ((juce::String (w) + " px").toStdString());
}
} // namespace

BENCHMARK (GraphView_Paint)->Arg (50)->Arg (200)->Arg (500)->Unit (benchmark::kMillisecond)->Iterations (5);
// The arguments match those of `GraphView_Paint`, so each row has its counterpart.
BENCHMARK (GraphView_PaintPlainTree)->Arg (50)->Arg (200)->Arg (500)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (GraphView_RebuildAfterStructuralChange)->Unit (benchmark::kMillisecond);
BENCHMARK (GraphView_KnobDragToValue)->Arg (1)->Arg (200);
BENCHMARK (GraphView_JuceSliderToValue);
BENCHMARK (GraphView_RangeEditorPaint)->Arg (100)->Arg (400);

namespace
{
/** The tests' project library, next to the test executables of this build; empty when not built. */
juce::File fixtureLibraryFolder()
{
    // Two steps up from the executable: from build/bench/name to build, then down to
    // build/tests/project_libraries. The path is not checked here; `isUsable` reports a library
    // that did not load.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory()
        .getChildFile ("tests/project_libraries");
}

void LibraryFactory_NumDataObjects (benchmark::State& state)
{
    scriptnode::dll::ProjectDll::Ptr dll = new scriptnode::dll::ProjectDll (fixtureLibraryFolder(), "project_complete");

    if (! dll->isUsable())
    {
        state.SkipWithError ("build test_dsp_network first: it builds the project library");
        // Returning without entering the loop is allowed only because an error was set first.
        return;
    }

    scriptnode::dll::DynamicLibraryHostFactory f (dll);
    int sum = 0;

    for (auto _ : state)
    {
        // The call is expected to answer 1, so the sum must equal the number of iterations at the
        // end.
        sum += f.getNumDataObjects (1, 0);
        benchmark::DoNotOptimize (sum);
    }

    if (sum != (int) state.iterations())
        state.SkipWithError ("the library answered something else");
}

void StaticFactory_NumDataObjects (benchmark::State& state)
{
    scriptnode::dll::StaticLibraryHostFactory f;
    scriptnode::dll::StaticLibraryHostFactory::Entry a, b;
    a.id = "gain_half";
    b.id = "invert";
    // This entry is registered second and has one object at index 0, which is what
    // `getNumDataObjects (1, 0)` asks for; the same question goes to the project library above.
    b.numDataObjects[0] = 1;
    f.registerEntry (a);
    f.registerEntry (b);
    int sum = 0;

    for (auto _ : state)
    {
        sum += f.getNumDataObjects (1, 0);
        benchmark::DoNotOptimize (sum);
    }

    if (sum != (int) state.iterations())
        state.SkipWithError ("the factory answered something else");
}
} // namespace

BENCHMARK (LibraryFactory_NumDataObjects);
BENCHMARK (StaticFactory_NumDataObjects);
