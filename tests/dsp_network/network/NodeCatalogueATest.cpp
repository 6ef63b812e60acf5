// The node catalogue of the routing, analyse, fx, math, dynamics, filters and jdsp namespaces, and
// checks over the whole node listing.

#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/analysis/SpecNode.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** 1: single-voice only; Pair: a 256-voice instance too; Placeholder: the polyphonic network gets a
    stand-in that refuses to prepare; Both: one class for both lists. */
enum class Voices
{
    Mono,
    // The two instances may be different classes, as the test of routing.global_receive shows.
    Pair,
    Placeholder,
    // Counts as polyphonic in the listing just as Pair does, but the same class is built for
    // either network.
    Both
};

/** Plain: an interpreted node; Mod: an interpreted modulation source; Own: a node class of its own. */
enum class Host
{
    Plain,
    Mod,
    // Such a node has no OpaqueNode inside, so checkNode() stops early for it and leaves the
    // fields from flags to editor unread.
    Own
};

// These are bits to be combined with | and tested with &, so a new flag needs the next free power
// of two.
enum Flags
{
    None = 0,
    // Expected of the real node only; a placeholder must not report event processing.
    Events = 1,
    // The node exposes an object pointer. Unlike the other two flags this one is compared for
    // placeholders as well, and no placeholder row sets it.
    Mother = 2,
    Normalised = 4
};

// One expected node. The strings are bare pointers, so whatever they point to must live as long as
// the catalogue: literals do, and filterRow() keeps its composed texts alive itself.
struct Row
{
    const char* path;
    Voices voices;
    Host host;
    // Null means "do not check" and is allowed for Host::Own only, because checkNode() compares
    // the other rows without a null test.
    const char* description;
    /** Ids in index order, value names in parentheses: "BitDepth, Mode(DC|Bipolar)". */
    const char* parameters;
    int flags;
    /** The data slot type ("DisplayBuffer", "Filter", "AudioFile") or "". */
    const char* dataSlot;
    const char* editor;
    /** The registry flags the node's id is listed under (of the four below). */
    std::vector<const char*> registry;
};

const char* const ringBuffer = "mivo::RingBufferComponentBase";
const char* const filterGraph = "mivo::FilterGraph";
// The %s is filled by filterRow() with the mode names of the one filter.
const char* const filterParameters = "Frequency, Q, Gain, Smoothing, Mode(%s), Enabled(Off|On)";
const char* const dynamicsParameters = "Threshhold, Attack, Release, Ratio, Sidechain(Disabled|Original|Sidechain)";
const char* const mathDescription = "A math operator on the input signal";
const char* const poly = NodeFlagRegistry::Flags::IsPolyphonic;

// Composes the path and the parameter text of a filter. For "one_pole" and "LP|HP" the row holds
// "filters.one_pole" and a parameter text that ends in "Mode(LP|HP), Enabled(Off|On)".
Row filterRow(const char* id, const char* modes)
{
    // The strings are held through pointers because the vector reallocates as it grows. Moving a
    // short std::string can move its characters too, which would leave the path of an earlier row
    // dangling; here only the unique_ptr moves.
    static std::vector<std::unique_ptr<std::string>> texts;
    texts.push_back(std::make_unique<std::string>(std::string("filters.") + id));
    const char* path = texts.back()->c_str();
    texts.push_back(std::make_unique<std::string>(juce::String::formatted(filterParameters, modes).toStdString()));
    return { path, Voices::Pair, Host::Plain, "A filter node", texts.back()->c_str(), None, "Filter", filterGraph, { poly } };
}

// The path is stored as passed, so it must be a literal. The row expects the polyphonic registry
// flag even when pair is false: math.abs is listed under that flag but has no entry in the
// polyphonic node list. The flag and the list are separate facts, and the tests check them
// separately.
Row mathRow(const char* path, bool pair)
{
    return { path, pair ? Voices::Pair : Voices::Mono, Host::Plain, mathDescription, "Value", Mother, "", "", { poly } };
}

/** The rows in registration order per namespace (math in its listed, natural order). */
const std::vector<Row>& catalogue()
{
    // Built once, on the first call. The order inside a namespace is itself checked against the
    // listing, so a new row belongs where its node is registered (for math, where it sorts). The
    // order of the namespaces among each other is free.
    static const std::vector<Row> rows {
        // routing
        { "routing.matrix", Voices::Mono, Host::Plain, "A dynamic routing matrix for any arbitrary channel routing", "", None, "", "", {} },
        // The local cables expose their object (as a mother node would) for the cable code that
        // looks them up; the address is the object either way.
        { "routing.send", Voices::Mono, Host::Plain, "", "", Mother, "", "scriptnode::cable::dynamic::editor", { NodeFlagRegistry::Flags::IsRoutingNode } },
        { "routing.receive", Voices::Mono, Host::Plain, "A signal target for a send node with adjustable feedback", "Feedback", Mother, "",
          "scriptnode::cable::dynamic::editor", { NodeFlagRegistry::Flags::IsRoutingNode } },
        { "routing.ms_encode", Voices::Mono, Host::Plain, "A MS encoder (`L-R -> M-S`)", "", None, "", "", {} },
        { "routing.ms_decode", Voices::Mono, Host::Plain, "A MS decoder (`M-S -> L-R`)", "", None, "", "", {} },
        { "routing.public_mod", Voices::Mono, Host::Plain, "Creates a modulation signal slot in the compiled node / nested network", "Value",
          None, "", "", { NodeFlagRegistry::Flags::IsPublicMod } },
        { "routing.selector", Voices::Mono, Host::Plain, "A dynamic router of the first channel (pair)",
          "ChannelIndex, NumChannels, SelectOutput(Disabled|Enabled), ClearOtherChannels(Disabled|Enabled)", Mother, "", "", {} },
        // The global routing nodes describe themselves by their own classes.
        { "routing.global_send", Voices::Mono, Host::Own, nullptr, nullptr, None, "", "", {} },
        { "routing.global_receive", Voices::Pair, Host::Own, nullptr, nullptr, None, "", "", {} },
        { "routing.global_cable", Voices::Mono, Host::Own, nullptr, nullptr, None, "", "", {} },
        // analyse
        { "analyse.fft", Voices::Mono, Host::Plain, "A FFT analyser", "", None, "DisplayBuffer", "scriptnode::analyse::ui::simple_fft_display", {} },
        { "analyse.oscilloscope", Voices::Mono, Host::Plain, "an oscilloscope with optional MIDI input sync", "", Events, "DisplayBuffer",
          "scriptnode::analyse::ui::simple_osc_display", {} },
        { "analyse.goniometer", Voices::Mono, Host::Plain, "A goniometer (stereo correlation display).", "", None, "DisplayBuffer",
          "scriptnode::analyse::ui::simple_gon_display", {} },
        { "analyse.specs", Voices::Both, Host::Own, "", "", None, "", "", {} },
        // fx
        { "fx.reverb", Voices::Placeholder, Host::Plain, "The default JUCE reverb implementation", "Damping, Width, Size", None, "",
          "scriptnode::fx::reverb_editor", {} },
        { "fx.sampleandhold", Voices::Pair, Host::Plain, "A sample and hold effect node", "Counter", None, "", "scriptnode::fx::sampleandhold_editor", { poly } },
        { "fx.bitcrush", Voices::Pair, Host::Plain, "A bitcrusher effect node", "BitDepth, Mode(DC|Bipolar)", None, "", "scriptnode::fx::bitcrush_editor", { poly } },
        { "fx.haas", Voices::Pair, Host::Plain, "A Haas effect (simulate stereo position using delay)", "Position", None, "", "", { poly } },
        { "fx.phase_delay", Voices::Pair, Host::Plain, "A phase delay for comb filtering", "Frequency", None, "", "scriptnode::fx::phase_delay_editor", { poly } },
        // math, as listed
        mathRow("math.abs", false), mathRow("math.add", true), mathRow("math.clear", false), mathRow("math.clip", true), mathRow("math.div", true),
        { "math.map", Voices::Mono, Host::Plain, "A math operator that maps a signal from one range to another",
          "InputStart, InputEnd, OutputStart, OutputEnd", Mother, "", "scriptnode::math::map_editor", {} },
        mathRow("math.mul", true), mathRow("math.pi", false), mathRow("math.pow", true), mathRow("math.sig2mod", false), mathRow("math.sin", false),
        mathRow("math.sqrt", true), mathRow("math.square", true), mathRow("math.sub", true), mathRow("math.tanh", true),
        // dynamics
        { "dynamics.gate", Voices::Placeholder, Host::Mod, "A gate effect with the ducking amount as modulation signal", dynamicsParameters, Normalised,
          "DisplayBuffer", ringBuffer, {} },
        { "dynamics.comp", Voices::Placeholder, Host::Mod, "A compressor with the ducking amount as modulation signal", dynamicsParameters, Normalised,
          "DisplayBuffer", ringBuffer, {} },
        { "dynamics.limiter", Voices::Placeholder, Host::Mod, "A limiter with the ducking amount as modulation signal", dynamicsParameters, Normalised,
          "DisplayBuffer", ringBuffer, {} },
        { "dynamics.envelope_follower", Voices::Mono, Host::Mod, "", "Attack, Release, ProcessSignal", Normalised, "DisplayBuffer", ringBuffer, {} },
        // filters
        filterRow("one_pole", "LP|HP"),
        filterRow("svf", "LP|HP|BP|Notch|Allpass"),
        filterRow("svf_eq", "LowPass|HighPass|LowShelf|HighShelf|Peak"),
        filterRow("biquad", "LowPass|High Pass|Low Shelf|High Shelf|Peak|Reso Low"),
        filterRow("ladder", "LP24"),
        filterRow("ring_mod", "RingMod"),
        filterRow("moog", "One Pole|Two Poles|Four Poles"),
        filterRow("allpass", "All Pass"),
        filterRow("linkwitzriley", "LP|HP|AP"),
        { "filters.convolution", Voices::Mono, Host::Plain, "A convolution reverb node", "Gate(Off|On), Predelay, Damping, HiCut, Multithread(Off|On)",
          None, "AudioFile", "mivo::XYZMultiChannelAudioBufferEditor", {} },
        // jdsp
        { "jdsp.jchorus", Voices::Mono, Host::Plain, "", "CentreDelay, Depth, Feedback, Rate, Mix", None, "", "", {} },
        { "jdsp.jlinkwitzriley", Voices::Mono, Host::Plain, "", "Frequency, Type(LP|HP|AP)", None, "Filter", filterGraph, {} },
        { "jdsp.jdelay", Voices::Mono, Host::Plain, "", "Limit, DelayTime", None, "", "", {} },
        { "jdsp.jcompressor", Voices::Placeholder, Host::Mod, "", "Treshold, Ratio, Attack, Release", Normalised, "DisplayBuffer", ringBuffer, {} },
        { "jdsp.jpanner", Voices::Pair, Host::Plain, "", "Pan, Rule(Linear|Balanced|Sine3dB|Sine4.5dB|Sine6dB|Sqrt3dB|Sqrt4p5dB)", None, "", "", { poly } },
    };

    return rows;
}

// Replaces the row's own description when a placeholder row is created in a polyphonic network.
const char* const placeholderDescription = "(not available in a poly network)";

// Gives the type-erased object inside an interpreted node, or null for a node class of its own. A
// null argument also gives null, since dynamic_cast passes it through, so the result of create()
// can be handed in directly and tested once.
OpaqueNode* opaqueNodeOf(NodeBase* n)
{
    auto* holder = dynamic_cast<InterpretedNodeBase<OpaqueNode>*>(n);
    return holder != nullptr ? &holder->obj : nullptr;
}

/** The node's parameters as "Id(Name|Name), Id", the value names from the type's descriptions. */
juce::String describeParameters(NodeBase& n)
{
    juce::StringArray items;
    // Null for a node class of its own; its parameters are then described by their ids alone.
    auto* obj = opaqueNodeOf(&n);

    for (int i = 0; i < n.getNumParameters(); ++i)
    {
        auto text = n.getParameterFromIndex(i)->getId();
        juce::StringArray names;

        // The node's parameters and the type's descriptions are two lists matched by index. The
        // size check covers a node that has more parameters than its type describes; the extra
        // ones appear without names.
        if (obj != nullptr && i < obj->getParameterList().size())
            names = obj->getParameterList().getReference(i).valueNames;

        // An id "Mode" with the names DC and Bipolar becomes "Mode(DC|Bipolar)"; a continuous
        // parameter stays a bare id.
        if (! names.isEmpty())
            text << "(" << names.joinIntoString("|") << ")";

        items.add(text);
    }

    return items.joinIntoString(", ");
}

// Writes one name per data object, grouped by type. A node with two tables would read "Table,
// Table", so a wrong number of slots fails as clearly as a wrong type.
juce::String describeDataSlot(const OpaqueNode& obj)
{
    // Indexed by the data type number, so the order must follow the OpaqueNode data types and
    // there must be a name for each number below NumDataTypes.
    const char* names[] = { "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer" };
    juce::StringArray slots;

    for (int t = 0; t < OpaqueNode::NumDataTypes; ++t)
        for (int i = 0; i < obj.getNumDataObjects(t); ++i)
            slots.add(names[t]);

    return slots.joinIntoString(", ");
}

// Only these four are compared with the rows. Another flag, such as UncompileableNode for the
// specs node, needs a check of its own.
const char* const registryFlags[] = { NodeFlagRegistry::Flags::IsPolyphonic, NodeFlagRegistry::Flags::IsProcessingMivoEvent,
                                      NodeFlagRegistry::Flags::IsRoutingNode, NodeFlagRegistry::Flags::IsPublicMod };

/** Checks what the catalogue says of a node created for the row; the placeholder stands in for a
    single-voice type in a polyphonic network. */
void checkNode(NodeBase* n, const Row& row, bool inPolyNetwork)
{
    // A failed ASSERT leaves this function only, so the caller's loop still goes on to the next
    // row.
    ASSERT_NE(n, nullptr);
    const bool placeholder = inPolyNetwork && row.voices == Voices::Placeholder;
    // The registry is keyed by the id without its namespace: "fx.reverb" is looked up as "reverb".
    // This works only while ids are unique across namespaces, which the listing test checks.
    const juce::String nodeId = juce::String(row.path).fromFirstOccurrenceOf(".", false, false);

    if (row.parameters != nullptr)
        EXPECT_EQ(describeParameters(*n), row.parameters);

    for (auto* flag : registryFlags)
    {
        bool listed = false;

        // Wrapping one side in a juce::String compares the text; two const char pointers would
        // compare addresses.
        for (auto* f : row.registry)
            listed |= juce::String(f) == flag;

        // Compared as equal booleans, so a flag that is set but not in the row fails just like a
        // missing one.
        EXPECT_EQ(NodeFlagRegistry::hasFlag(nodeId, flag), listed) << flag;
    }

    if (row.host == Host::Own)
    {
        EXPECT_EQ(opaqueNodeOf(n), nullptr);

        if (row.description != nullptr)
            EXPECT_EQ(n->getNodeDescription(), row.description);

        return;
    }

    auto* obj = opaqueNodeOf(n);
    ASSERT_NE(obj, nullptr);
    // Together with the next line this demands exactly one of the two host classes.
    EXPECT_EQ(dynamic_cast<InterpretedModNode*>(n) != nullptr, row.host == Host::Mod);
    EXPECT_EQ(dynamic_cast<InterpretedNode*>(n) != nullptr, row.host == Host::Plain);

    EXPECT_EQ(n->getNodeDescription(), placeholder ? placeholderDescription : row.description);
    // A placeholder counts as polyphonic here although it refuses to prepare. A Mono row stays
    // single-voice in either network.
    EXPECT_EQ(n->isPolyphonic(), inPolyNetwork && row.voices != Voices::Mono);
    EXPECT_EQ(n->isProcessingMivoEvent(), (row.flags & Events) != 0 && ! placeholder);
    EXPECT_EQ(obj->isNormalisedModulation, (row.flags & Normalised) != 0 && ! placeholder);
    EXPECT_EQ(obj->exposedObject != nullptr, (row.flags & Mother) != 0);
    EXPECT_EQ(describeDataSlot(*obj), row.dataSlot);

    auto* wrapper = dynamic_cast<WrapperNode*>(n);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_STREQ(wrapper->getExtraEditor().name, row.editor);
    // The creation function must be present exactly when the row names an editor.
    EXPECT_EQ(wrapper->getExtraEditor().create != nullptr, juce::String(row.editor).isNotEmpty());
    // The engine alone builds no editor (the graph editor's tests check which ones it builds).
    EXPECT_EQ(wrapper->createExtraComponent(nullptr), nullptr);
}
} // namespace

// Creates each row in a single-voice and in a polyphonic network and leaves the comparison to
// checkNode(). The networks are never prepared, so this covers creation and self-description, not
// processing.
TEST(NodeCatalogue, EveryRowIsCreatedInBothKindsOfNetworkAsTheCatalogueSays)
{
    NetworkRig mono(networkTree("net", node("container.chain", "net")), false);
    NetworkRig polyRig(networkTree("net", node("container.chain", "net")), true);
    int i = 0;

    for (const auto& row : catalogue())
    {
        // A fresh id per row (c0, c1 and so on) keeps the nodes apart, as both networks live
        // through the whole loop. The same id may serve both because each network has its own
        // nodes.
        const auto id = "c" + juce::String(i++);

        {
            SCOPED_TRACE(juce::String(row.path) + " mono");
            checkNode(mono.network->create(row.path, id), row, false);
        }
        {
            SCOPED_TRACE(juce::String(row.path) + " poly");
            checkNode(polyRig.network->create(row.path, id), row, true);
        }
    }
}

TEST(NodeCatalogue, OwnClassesTakeTheirPolyphonicInstanceOrServeBothLists)
{
    NetworkRig mono(networkTree("net", node("container.chain", "net")), false);
    NetworkRig polyRig(networkTree("net", node("container.chain", "net")), true);

    // One class for both lists.
    auto* m = mono.network->create("analyse.specs", "s");
    auto* p = polyRig.network->create("analyse.specs", "s");
    EXPECT_NE(dynamic_cast<analyse::SpecNode*>(m), nullptr);
    EXPECT_NE(dynamic_cast<analyse::SpecNode*>(p), nullptr);
    // Looked up by the bare id, without "analyse.".
    EXPECT_TRUE(NodeFlagRegistry::hasFlag("specs", NodeFlagRegistry::Flags::UncompileableNode));

    // A class per voice count.
    auto* rm = mono.network->create("routing.global_receive", "r");
    auto* rp = polyRig.network->create("routing.global_receive", "r");
    ASSERT_NE(rm, nullptr);
    ASSERT_NE(rp, nullptr);
    // typeid of a dereferenced pointer gives the class of the actual object, not NodeBase. It
    // throws on a null pointer, hence the two ASSERTs before it.
    EXPECT_TRUE(typeid(*rm) != typeid(*rp));

    // Single-voice only: the polyphonic network builds the same class.
    auto* sm = mono.network->create("routing.global_send", "g");
    auto* sp = polyRig.network->create("routing.global_send", "g");
    ASSERT_NE(sm, nullptr);
    ASSERT_NE(sp, nullptr);
    EXPECT_TRUE(typeid(*sm) == typeid(*sp));
}

// Puts the placeholder types into one chain and prepares it in both kinds of network. The
// single-voice run is the control: the same nodes must prepare there without an error.
TEST(NodeCatalogue, PlaceholdersAreCreatedButRefuseToPrepareInAPolyphonicNetwork)
{
    juce::StringArray placeholders;

    for (const auto& row : catalogue())
        if (row.voices == Voices::Placeholder)
            placeholders.add(row.path);

    // Pins the list although it was just collected from the catalogue, so that a row cannot become
    // or stop being a placeholder unnoticed.
    EXPECT_EQ(placeholders, juce::StringArray({ "fx.reverb", "dynamics.gate", "dynamics.comp", "dynamics.limiter", "jdsp.jcompressor" }));

    for (bool isPoly : { false, true })
    {
        SCOPED_TRACE(isPoly ? "poly" : "mono");
        // chainOfNodes() names the nodes by position, so n0 is fx.reverb and n4 is
        // jdsp.jcompressor. The loop below relies on this to find the node for placeholders[i].
        NetworkRig rig(networkTree("net", chainOfNodes(placeholders)), isPoly);
        rig.prepare(44100.0, 512, 2);

        for (int i = 0; i < placeholders.size(); ++i)
        {
            auto* n = rig.network->getNodeWithId("n" + juce::String(i));
            ASSERT_NE(n, nullptr) << placeholders[i];
            // Errors are asked for per node, so one refusing node cannot hide that another failed
            // to refuse.
            const auto message = rig.network->getExceptionHandler().getErrorMessage(n);

            if (isPoly)
                EXPECT_EQ(message, "n" + juce::String(i) + " - Can't use this node in a polyphonic network") << placeholders[i];
            else
                EXPECT_TRUE(message.isEmpty()) << placeholders[i] << ": " << message;
        }
    }
}

// The slot works like a mailbox: handleModulation() returns true and writes the value once after a
// change, then returns false until the value changes again.
TEST(NodeCatalogue, APublicModulationSlotHandsItsValueToTheNetworkOnce)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net", { node("routing.public_mod", "pm") })));
    rig.prepare();
    auto* p = rig.network->getNodeWithId("pm")->getParameterFromName("Value");
    ASSERT_NE(p, nullptr);

    // Starts outside the values used below, so reading 0.25 proves that the call wrote it.
    double v = -1.0;
    p->setValueSync(0.25);
    ASSERT_TRUE(rig.network->handleModulation(v));
    EXPECT_DOUBLE_EQ(v, 0.25);
    // The first call has consumed the change, so the second one finds nothing new.
    EXPECT_FALSE(rig.network->handleModulation(v));

    // The same value again is not a change.
    p->setValueSync(0.25);
    EXPECT_FALSE(rig.network->handleModulation(v));

    p->setValueSync(0.75);
    ASSERT_TRUE(rig.network->handleModulation(v));
    EXPECT_DOUBLE_EQ(v, 0.75);
}

TEST(NodeCatalogue, TheSpecsNodeKeepsWhatItWasPreparedWithAndLeavesTheAudio)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net", { node("analyse.specs", "s") })));
    auto* s = dynamic_cast<analyse::SpecNode*>(rig.network->getNodeWithId("s"));
    ASSERT_NE(s, nullptr);
    // Nothing is prepared yet. This start value shows that the numbers below come from prepare().
    EXPECT_EQ(s->getSpecs().numChannels, 0);

    rig.prepare(44100.0, 256, 2);
    EXPECT_EQ(s->getSpecs().numChannels, 2);
    EXPECT_EQ(s->getSpecs().sampleRate, 44100.0);
    EXPECT_EQ(s->getSpecs().blockSize, 256);
    EXPECT_FALSE(s->receivesMidi());
    EXPECT_FALSE(s->isRunningPolyphonic());
    EXPECT_TRUE(rig.network->getExceptionHandler().isEmpty());

    auto b = rampBuffer(2, 256);
    // AudioBuffer's copy constructor copies the samples of a buffer that owns its data, so the
    // in-place processing below cannot touch this reference.
    const auto copy = b;
    rig.network->process(b);

    // Exact equality is intended, because the node must not alter a single bit of the signal.
    // ASSERT stops at the first difference instead of reporting up to 512 of them.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(b.getSample(c, i), copy.getSample(c, i));

    // Shows that process() really reached the node; unchanged audio alone would also result from a
    // node that was skipped.
    EXPECT_NE(s->getLastProcessedTime(), 0u);

    // Inside a MIDI chain, in a polyphonic network.
    NetworkRig polyRig(networkTree("net", node("container.midichain", "net", { node("analyse.specs", "s") })), true);
    auto* ps = dynamic_cast<analyse::SpecNode*>(polyRig.network->getNodeWithId("s"));
    ASSERT_NE(ps, nullptr);
    // The rig above reported false for both questions below, so the two answers follow the
    // surroundings of the node and are not constants.
    polyRig.prepare(48000.0, 64, 2);
    EXPECT_TRUE(ps->receivesMidi());
    EXPECT_TRUE(ps->isRunningPolyphonic());
}

//==============================================================================
namespace
{
// Passes no holder, which gives the listing without compiled networks. The network keeps using the
// controller, so the caller must declare mc before the returned pointer and let it live longer.
DspNetwork::Ptr networkWithoutHolder(NetworkController& mc)
{
    return new DspNetwork(&mc, nullptr, networkTree("net", node("container.chain", "net")), false);
}
} // namespace

TEST(NodeListing, ListsTheWholeCatalogueOnceInFactoryAndRegistrationOrder)
{
    NetworkController mc;
    auto network = networkWithoutHolder(mc);
    const auto paths = network->listFactoryPaths();

    // The total is the sum of the counts in the table below. A node added to a factory needs both
    // numbers raised.
    ASSERT_EQ(paths.size(), 138) << paths.joinIntoString(" ");

    // Namespaces in the order of the factories, each as one run.
    const std::pair<const char*, int> namespaces[] = { { "container", 25 }, { "core", 18 },    { "math", 15 },    { "envelope", 4 },
                                                       { "routing", 10 },   { "analyse", 4 },  { "fx", 5 },       { "control", 38 },
                                                       { "dynamics", 4 },   { "filters", 10 }, { "jdsp", 5 } };
    // First index of the current namespace's run: container covers 0 to 24, core 25 to 42, math
    // starts at 43.
    int start = 0;

    for (const auto& [ns, count] : namespaces)
    {
        // Checking the prefix over the exact run proves order and count at once. One node too many
        // or too few shifts the later runs and shows up at their borders.
        for (int i = start; i < start + count; ++i)
            EXPECT_TRUE(paths[i].startsWith(juce::String(ns) + ".")) << paths[i] << " is not in " << ns;

        start += count;
    }

    // No node id twice, within or across namespaces.
    juce::StringArray ids;

    for (const auto& p : paths)
        ids.add(p.fromFirstOccurrenceOf(".", false, false));

    auto unique = ids;
    // The argument keeps the comparison case-sensitive. The sizes differ as soon as one id was
    // dropped as a repeat.
    unique.removeDuplicates(false);
    EXPECT_EQ(unique.size(), ids.size());

    // Within each namespace the catalogue rows appear in their order (math sorted naturally, "abs"
    // to "tanh").
    std::map<juce::String, int> last;

    // The map keeps the index of the previous row per namespace. Only the relative order is
    // checked, so the listing may hold nodes between two rows.
    for (const auto& row : catalogue())
    {
        const int index = paths.indexOf(row.path);
        const auto ns = juce::String(row.path).upToFirstOccurrenceOf(".", false, false);
        // indexOf() gives -1 for a path that is not listed; stopping here keeps that out of the
        // map.
        ASSERT_GE(index, 0) << row.path;

        // The first row of a namespace has no predecessor. Asking count() first matters because
        // operator[] would insert a 0 and compare against it.
        if (last.count(ns) > 0)
            EXPECT_GT(index, last[ns]) << row.path;

        last[ns] = index;
    }
}

TEST(NodeListing, PolyphonicListsHoldThePairsPlaceholdersAndSharedClasses)
{
    NetworkController mc;
    auto network = networkWithoutHolder(mc);
    juce::StringArray polyPaths;

    // Collects the polyphonic list of each factory; true selects that list instead of the
    // single-voice one.
    for (const auto& ns : network->getFactoryIds())
        polyPaths.addArray(network->getFactory(ns)->getNodePaths(true));

    // 48 pairs, 5 placeholders and 2 classes for both lists.
    EXPECT_EQ(polyPaths.size(), 55) << polyPaths.joinIntoString(" ");

    // Every polyphonic entry also has a single-voice one.
    const auto paths = network->listFactoryPaths();

    for (const auto& p : polyPaths)
        EXPECT_TRUE(paths.contains(p)) << p;

    // Checks both directions: a Mono row must be absent, and Pair, Placeholder and Both rows must
    // be present.
    for (const auto& row : catalogue())
        EXPECT_EQ(polyPaths.contains(row.path), row.voices != Voices::Mono) << row.path;

    // The math list is sorted after registration.
    juce::StringArray mathPoly;

    for (const auto& p : polyPaths)
        if (p.startsWith("math."))
            mathPoly.add(p.substring(5));

    EXPECT_EQ(mathPoly.joinIntoString(" "), "add clip div mul pow sqrt square sub tanh");
}

TEST(NodeListing, ANetworkOfAHolderAlsoListsTheCompiledNetworksLast)
{
    // The compiled networks are those of the installed compiled-network library (none here unless
    // the product installed one); they follow the catalogue.
    NetworkController mc;
    // The baseline without a holder. The temporary network is released at the end of this
    // statement, but the list is a copy and stays valid. From here on the local name hides the
    // catalogue() function.
    const auto catalogue = networkWithoutHolder(mc)->listFactoryPaths();
    NetworkRig rig(networkTree("net", node("container.chain", "net")));
    const auto paths = rig.network->listFactoryPaths();
    // Guards the loop, which runs over paths only and would not notice a baseline entry missing
    // from the end.
    ASSERT_GE(paths.size(), catalogue.size());

    for (int i = 0; i < paths.size(); ++i)
    {
        if (i < catalogue.size())
            EXPECT_EQ(paths[i], catalogue[i]);
        else
            EXPECT_TRUE(paths[i].startsWith("project.")) << paths[i];
    }
}

// Goes through the whole listing, including the namespaces that have no catalogue rows.
// Single-voice types must be creatable in a polyphonic network as well.
TEST(NodeListing, EveryListedPathIsCreatedInMonoAndPolyNetworks)
{
    NetworkController mc;
    const auto paths = networkWithoutHolder(mc)->listFactoryPaths();

    for (bool isPoly : { false, true })
    {
        NetworkRig rig(networkTree("net", node("container.chain", "net")), isPoly);
        // Restarts with each rig, since a new network has no ids in use.
        int i = 0;

        for (const auto& p : paths)
        {
            auto* n = rig.network->create(p, "x" + juce::String(i++));
            // The creation error goes into the failure text, because a null node alone does not
            // tell why.
            ASSERT_NE(n, nullptr) << p << (isPoly ? " poly: " : " mono: ") << rig.network->getLastCreationError();
            EXPECT_EQ(n->getFactoryPath(), p);
        }
    }
}

// Uses filters.svf to check the full parameter descriptions, ranges and defaults included, where
// the catalogue compares only ids and value names.
TEST(NodeCatalogue, FilterParametersAreTheSameInBothKindsOfNetwork)
{
    struct Range
    {
        const char* id;
        float min, max, centre, defaultValue, step;
    };

    // Mode of the state variable filter: five names.
    const Range expected[] = { { "Frequency", 20.0f, 20000.0f, 1000.0f, 1000.0f, 0.0f }, { "Q", 0.3f, 9.9f, 1.0f, 1.0f, 0.0f },
                               { "Gain", -18.0f, 18.0f, 0.0f, 0.0f, 0.0f },            { "Smoothing", 0.0f, 1.0f, 0.1f, 0.01f, 0.0f },
                               { "Mode", 0.0f, 4.0f, 2.0f, 0.0f, 1.0f },                { "Enabled", 0.0f, 1.0f, 0.5f, 1.0f, 1.0f } };

    for (bool isPoly : { false, true })
    {
        SCOPED_TRACE(isPoly ? "poly" : "mono");
        NetworkRig rig(networkTree("net", node("container.chain", "net")), isPoly);
        auto* obj = opaqueNodeOf(rig.network->create("filters.svf", "f"));
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->isPolyphonic, isPoly);

        const auto& list = obj->getParameterList();
        // Must be an ASSERT: the loop below takes references by index and needs all six entries.
        ASSERT_EQ(list.size(), 6);

        // Mode shows how a list parameter maps to a range: five names give 0 to 4 in steps of 1.
        // The centre is compared for the stepless parameters only, within a thousandth of the
        // range, so for Frequency the midpoint may lie about 20 away from 1000.
        for (int i = 0; i < 6; ++i)
        {
            const auto& p = list.getReference(i);
            const auto& e = expected[i];
            SCOPED_TRACE(e.id);
            EXPECT_EQ(p.getId(), e.id);
            EXPECT_EQ(p.index, i);
            EXPECT_FLOAT_EQ(p.min, e.min);
            EXPECT_FLOAT_EQ(p.max, e.max);
            EXPECT_FLOAT_EQ(p.defaultValue, e.defaultValue);
            EXPECT_FLOAT_EQ(p.step, e.step);
            // The skew puts the centre value in the middle of the range; steps are not skewed.
            if (e.step > 0.0f)
                EXPECT_FLOAT_EQ(p.skew, 1.0f);
            else
                EXPECT_NEAR(p.getRange().convertFrom0to1(0.5, false), e.centre, 1e-3 * (e.max - e.min));
        }
    }
}
