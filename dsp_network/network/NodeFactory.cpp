/*
 * Builds the lists of node creators for each namespace and creates nodes from a path stored in a
 * value tree. Each concrete factory fills its lists in its own constructor: the library namespaces
 * collect entries from all node groups and arrange them by a fixed order table, while math has its
 * own registration and sorts by id. After that, createNode searches the lists front to back, so
 * list order decides both the listing and which of two equal ids wins.
 */
#include "dsp_network/network/NodeFactory.h"

#include "dsp_network/network/DspNetwork.h"

#include "dsp_network/nodes/math/MathNodes.h"

#include <algorithm>
#include <map>

namespace scriptnode
{
NodeFactory::NodeFactory (DspNetwork* n) : network (n) {}

NodeFactory::~NodeFactory()
{
    // Clearing the master reference makes outstanding weak references to this factory read as null
    // from here on.
    masterReference.clear();
}

void NodeFactory::setNetwork (DspNetwork* n)
{
    network = n;
}

// An entry "reverb" in the "fx" factory is listed as "fx.reverb".
juce::StringArray NodeFactory::getNodePaths (bool polyphonicList) const
{
    juce::StringArray paths;

    for (const auto& item : polyphonicList ? polyNodes : monoNodes)
        paths.add (getId().toString() + "." + item.id.toString());

    return paths;
}

NodeBase* NodeFactory::createNode (juce::ValueTree d, bool createPolyIfAvailable) const
{
    const auto path = d[GraphIds::FactoryPath].toString();
    // Only the first dot separates the parts: "math.mul" gives "math" and "mul", while "a.b.c"
    // would give the node id "b.c". A path without a dot is all namespace and is turned down below
    // for its empty node id.
    const int dot = path.indexOfChar ('.');
    const auto ns = dot < 0 ? path : path.substring (0, dot);

    // The empty check comes first because a juce::Identifier must not be built from an empty
    // string. A null result means only that this factory doesn't own the path, so a caller can ask
    // another one.
    if (ns.isEmpty() || juce::Identifier (ns) != getId())
        return nullptr;

    const auto nodeIdText = dot < 0 ? juce::String() : path.substring (dot + 1);

    if (nodeIdText.isEmpty())
        return nullptr;

    const juce::Identifier nodeId (nodeIdText);

    auto find = [&] (const juce::Array<Item>& list) -> NodeBase*
    {
        for (const auto& item : list)
            if (item.id == nodeId)
                return item.cb (network.get(), d);

        return nullptr;
    };

    // A polyphonic request without a match here falls through to the single-voice list. The
    // reverse never happens: with the flag off, an id found only in the polyphonic list gives
    // null.
    if (createPolyIfAvailable)
        for (const auto& item : polyNodes)
            if (item.id == nodeId)
                return item.cb (network.get(), d);

    return find (monoNodes);
}

void NodeFactory::sortItems()
{
    // Natural comparison treats digit runs as numbers, so "pack2" comes before "pack10".
    auto byId = [] (const Item& a, const Item& b) { return a.id.toString().compareNatural (b.id.toString()) < 0; };
    std::sort (monoNodes.begin(), monoNodes.end(), byId);
    std::sort (polyNodes.begin(), polyNodes.end(), byId);
}

const juce::StringArray& NodeFactory::getRegistrationOrder (const juce::Identifier& ns)
{
    // The order of lookups and of the node listing; saved menus and lookups of duplicate ids
    // depend on it, so it is kept here in one place rather than in the groups.
    static const std::map<juce::String, juce::StringArray> orders {
        { "core", { "fix_delay", "fm", "table", "file_player", "stretch_player", "recorder", "gain", "smoother", "faust",
                    "extra_mod", "pitch_mod", "global_mod", "peak", "ramp", "clock_ramp", "mono2stereo", "oscillator",
                    "granulator" } },
        { "envelope", { "simple_ar", "ahdsr", "voice_manager", "silent_killer" } },
        { "routing", { "matrix", "send", "receive", "ms_encode", "ms_decode", "public_mod", "selector", "global_send",
                       "global_receive", "global_cable" } },
        { "analyse", { "fft", "oscilloscope", "goniometer", "specs" } },
        { "fx", { "reverb", "sampleandhold", "bitcrush", "haas", "phase_delay" } },
        { "control", { "bipolar", "intensity", "pma", "pma_unscaled", "minmax", "logic_op", "bang", "change",
                       "delay_cable", "pack_resizer", "pack2_writer", "pack3_writer", "pack4_writer", "pack5_writer",
                       "pack6_writer", "pack7_writer", "pack8_writer", "sliderbank", "cable_pack", "cable_table",
                       "normaliser", "input_toggle", "converter", "clone_cable", "clone_pack", "xfader", "xy",
                       "resetter", "smoothed_parameter", "smoothed_parameter_unscaled", "midi", "timer", "midi_cc",
                       "voice_bang", "file_analyser", "tempo_sync", "transport", "ppq" } },
        { "dynamics", { "gate", "comp", "limiter", "envelope_follower" } },
        { "filters", { "one_pole", "svf", "svf_eq", "biquad", "ladder", "ring_mod", "moog", "allpass", "linkwitzriley",
                       "convolution" } },
        { "jdsp", { "jchorus", "jlinkwitzriley", "jdelay", "jcompressor", "jpanner" } },
    };

    // Static because the function returns a reference, which has to stay valid after the call for
    // an unknown namespace too.
    static const juce::StringArray none;
    const auto it = orders.find (ns.toString());
    return it != orders.end() ? it->second : none;
}

void NodeFactory::registerLibraryNodes()
{
    // A namespace's node types come from several groups of the library; each group adds the
    // entries it has for this namespace.
    const auto ns = getId();
    // The call order of the groups matters only for entries that the sort below ranks equal, such
    // as ids missing from the table.
    registerSignalNodes (*this, ns);
    registerControlNodes (*this, ns);
    registerRoutingNodes (*this, ns);
    registerModulationNodes (*this, ns);
    registerDataNodes (*this, ns);
    registerLogicNodes (*this, ns);
    registerAnalysisNodes (*this, ns);

    // Ids missing from the order table keep their group order behind the known ones.
    const auto& order = getRegistrationOrder (ns);
    auto position = [&] (const Item& item)
    {
        const int i = order.indexOf (item.id.toString());
        // Unknown ids share the rank just past the last known one. In "fx", with five listed ids,
        // "bitcrush" ranks 2 and an unlisted id ranks 5.
        return i < 0 ? order.size() : i;
    };
    auto byOrder = [&] (const Item& a, const Item& b) { return position (a) < position (b); };
    // The sort has to be stable: entries of equal rank, whether unlisted or duplicates of one id,
    // keep the order in which the groups added them.
    std::stable_sort (monoNodes.begin(), monoNodes.end(), byOrder);
    std::stable_sort (polyNodes.begin(), polyNodes.end(), byOrder);
}

// The lists are filled from the derived constructor because registration calls getId, which is
// pure virtual in NodeFactory and can't be reached while the base constructor runs.
core::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
envelope::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
routing::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
analyse::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
fx::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
control::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
dynamics::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
filters::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }
jdsp::Factory::Factory (DspNetwork* n) : NodeFactory (n) { registerLibraryNodes(); }

// The order table has no "math" entry, so this factory orders its nodes by id instead. Sorting
// must follow registration, as it arranges only what is already in the lists.
math::Factory::Factory (DspNetwork* n) : NodeFactory (n)
{
    registerMathNodes (*this);
    sortItems();
}
} // namespace scriptnode
