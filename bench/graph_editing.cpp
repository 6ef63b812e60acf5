// The graph editor's commands against plain JUCE doing the same work: a keystroke in the node
// creation popup over every factory path (the preview of a burst of keystrokes is built once,
// on the message loop, and measured per type below) against a juce::ListBox filtered with
// containsIgnoreCase over the same names; duplicating 100 selected nodes (and undoing it) against copying the same
// trees with createCopy and adding them through the undo manager; a paste of a 100-node snippet;
// and the tool bar's idle refresh, given as a share of its 100 ms interval.
#include "bench/NetworkBench.h"

#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/graph/GraphToolbar.h"
#include "dsp_network/editor/graph/KeyboardPopup.h"
#include "dsp_network/editor/graph/NodeClipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace mivo;
using namespace scriptnode;

struct EditRig
{
    explicit EditRig (int n)
    {
        juce::Array<juce::ValueTree> nodes;

        for (int i = 0; i < n; ++i)
            nodes.add (bench::withParameter (bench::makeNode ("math.add", "add" + juce::String (i)), "Value", 0.25));

        network = new DspNetwork (&mc, &holder, bench::networkOf (nodes), false);
        network->setEnableUndoManager (true);
        graph = std::make_unique<DspNetworkGraph> (network.get());
    }

    NodeContainer& root() { return *dynamic_cast<NodeContainer*> (network->getRootNode()); }

    bench::Controller<> mc;
    DspNetwork::Holder holder;
    DspNetwork::Ptr network;
    std::unique_ptr<DspNetworkGraph> graph;
};

const char* const keystrokes[] = { "g", "ga", "gai", "gain", "m", "ma", "mat", "math" };

void GraphEdit_PopupKeystroke (benchmark::State& state)
{
    EditRig rig (1);
    KeyboardPopup popup (rig.network->getRootNode(), -1);
    int i = 0, shown = 0;

    for (auto _ : state)
    {
        popup.setSearchText (keystrokes[i++ % 8]);
        shown += popup.getList().getNumItems();
    }

    // The preview of the last keystroke's selection is built once the message loop runs.
    popup.updatePreviewNow();

    popup.setSearchText ("gain");
    state.counters["entries"] = popup.getList().entries.size();
    state.counters["shown_for_gain"] = popup.getList().getNumItems();
    benchmark::DoNotOptimize (shown);
}

/** A list box model over the same names, filtered by a search text. */
struct FilteredModel : public juce::ListBoxModel
{
    int getNumRows() override { return shown.size(); }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}

    void filter (const juce::String& text)
    {
        shown.clearQuick();

        for (const auto& n : names)
            if (text.isEmpty() || n.containsIgnoreCase (text))
                shown.add (n);
    }

    juce::StringArray names, shown;
};

void GraphEdit_JuceListBoxKeystroke (benchmark::State& state)
{
    EditRig rig (1);
    FilteredModel model;
    model.names = rig.network->listFactoryPaths();
    juce::ListBox box ("peer", &model);
    box.setBounds (0, 0, 200, 300);
    int i = 0, shown = 0;

    for (auto _ : state)
    {
        model.filter (keystrokes[i++ % 8]);
        box.updateContent();
        shown += box.getModel()->getNumRows();
    }

    // The popup lists the same factory entries (it adds the clipboard and unused nodes, none here).
    KeyboardPopup popup (rig.network->getRootNode(), -1);
    popup.setSearchText ("gain");
    model.filter ("gain");

    if (popup.getList().getNumItems() != model.shown.size())
        state.SkipWithError ("the popup and the list box show different entries");

    state.counters["entries"] = model.names.size();
    state.counters["shown_for_gain"] = model.shown.size();
    benchmark::DoNotOptimize (shown);
}

void GraphEdit_Duplicate100 (benchmark::State& state)
{
    EditRig rig (100);

    for (auto _ : state)
    {
        for (int i = 0; i < 100; ++i)
            rig.network->addToSelection (rig.network->getNodeWithId ("add" + juce::String (i)), i == 0 ? 0 : DspNetwork::ShiftModifier);

        rig.network->getUndoManager()->beginNewTransaction();
        DspNetworkGraph::Actions::duplicateSelection (*rig.graph);

        if (rig.root().getNodeTree().getNumChildren() != 200)
            state.SkipWithError ("100 copies expected");

        rig.network->undo();

        // Dropping the undone copies is no part of the command.
        state.PauseTiming();
        rig.network->deselectAll();
        rig.network->clear (false, true);
        state.ResumeTiming();
    }
}

void GraphEdit_CreateCopy100 (benchmark::State& state)
{
    EditRig rig (100);
    juce::UndoManager um;

    for (auto _ : state)
    {
        auto parent = rig.root().getNodeTree();
        um.beginNewTransaction();

        for (int i = 0; i < 100; ++i)
            parent.addChild (parent.getChild (i).createCopy(), -1, &um);

        if (parent.getNumChildren() != 200)
            state.SkipWithError ("100 copies expected");

        um.undo();
    }
}

void GraphEdit_Paste100 (benchmark::State& state)
{
    EditRig source (100);
    EditRig rig (1);
    const auto text = NodeClipboard::toText (source.network->getRootNode()->getValueTree());

    for (auto _ : state)
    {
        auto tree = NodeClipboard::fromText (text);
        rig.network->getUndoManager()->beginNewTransaction();
        auto* n = NodeClipboard::insertTree (*rig.network, rig.network->getRootNode(), tree, -1);

        if (n == nullptr || dynamic_cast<NodeContainer*> (n)->getNumChildNodes() != 100)
            state.SkipWithError ("the pasted chain should hold 100 nodes");

        rig.network->undo();

        state.PauseTiming();
        rig.network->deselectAll();
        rig.network->clear (false, true);
        state.ResumeTiming();
    }
}

/** Builds the preview of every node type once and takes its picture: the time per type, with
    the slowest type named in the label. */
void GraphEdit_PreviewPerType (benchmark::State& state)
{
    EditRig rig (1);
    KeyboardPopup popup (rig.network->getRootNode(), -1);
    popup.setSize (800, KeyboardPopup::popupHeight);
    const auto paths = rig.network->listFactoryPaths();
    const int numNodes = rig.network->nodes.size();
    juce::String slowest;
    double slowestMs = 0.0, totalMs = 0.0;
    int pictures = 0;

    for (auto _ : state)
    {
        slowestMs = totalMs = 0.0;
        pictures = 0;

        for (const auto& path : paths)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            KeyboardPopup::ImagePreviewCreator creator (popup, path);
            creator.timerCallback();
            const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
            pictures += creator.getNode() != nullptr ? 1 : 0;
            totalMs += ms;

            if (ms > slowestMs)
            {
                slowestMs = ms;
                slowest = path;
            }
        }
    }

    if (rig.network->nodes.size() != numNodes)
        state.SkipWithError ("a preview node joined the network");

    state.counters["types"] = paths.size();
    state.counters["previewed"] = pictures;
    state.counters["mean_ms"] = totalMs / juce::jmax (1, paths.size());
    state.counters["slowest_ms"] = slowestMs;
    state.SetLabel (("slowest: " + slowest).toStdString());
}

void GraphEdit_ToolbarIdleRefresh (benchmark::State& state)
{
    EditRig rig (20);
    GraphToolbar bar (new DspNetworkGraph (rig.network.get()));
    bar.stopTimer();
    bar.setSize (1000, 600);
    bar.timerCallback();
    const int before = bar.getNumRefreshRepaints();

    for (auto _ : state)
        bar.timerCallback();

    if (bar.getNumRefreshRepaints() != before)
        state.SkipWithError ("an idle refresh repainted a button");

    state.counters["cpu_share_at_100ms"] = benchmark::Counter ((double) state.iterations() / 10.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (GraphEdit_PopupKeystroke)->Unit (benchmark::kMicrosecond);
BENCHMARK (GraphEdit_JuceListBoxKeystroke)->Unit (benchmark::kMicrosecond);
BENCHMARK (GraphEdit_Duplicate100)->Unit (benchmark::kMillisecond);
BENCHMARK (GraphEdit_CreateCopy100)->Unit (benchmark::kMillisecond);
BENCHMARK (GraphEdit_Paste100)->Unit (benchmark::kMillisecond);
BENCHMARK (GraphEdit_PreviewPerType)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (GraphEdit_ToolbarIdleRefresh)->Unit (benchmark::kMicrosecond);
