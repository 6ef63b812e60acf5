/*
 * Builds nodes by factory path and compares what comes back with tables of expected properties.
 * The row functions hold those tables; `allRows` joins them, `checkRow` compares one created node
 * with one row, and `listedIds` compares the listing of a namespace with the order of its rows.
 * Because of that last comparison, the position of a row matters as much as its content. The flag
 * registry is read only after nodes were created in a single-voice and in a polyphonic network.
 * The last test goes further and processes audio, to see that modulation values arrive at a target
 * parameter.
 */
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/containers/BlockContainers.h"
#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/OversampleContainers.h"
#include "dsp_network/containers/ParallelContainers.h"
#include "dsp_network/containers/SerialContainers.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "toolkit/time/TempoTable.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

using namespace scriptnode;
using namespace scriptnode::test;

// The node catalogue of the core, control and envelope namespaces: every id is created in a
// single-voice and in a polyphonic network and checked against its row.
namespace
{
// Only `Pair` changes an expectation: `checkRow` wants such a node to be polyphonic in a
// polyphonic network, and the pair test picks its rows by it. `One` and `Both` are compared alike.
enum class Voices
{
    One,  // single-voice registration only
    Pair, // a single-voice and a 256-voice instance
    Both  // one class registered in both lists
};

// The wrapper class a created node must be castable to; `hostMatches` holds the mapping.
enum class Host
{
    Plain,
    Mod,
    Cable
};

// Whether the opaque node is expected to have a non-null `exposedObject`. `Unstated` skips the
// comparison, so such a row says nothing about the pointer.
enum class Mother
{
    No,
    Yes,
    Unstated
};

// Opaque-node flags of a row.
enum RowFlags : unsigned
{
    // The values are single bits, so a row can join them: `N | O` is 12, and testing it against
    // `E` (2) gives 0. `checkRow` tests P, E and N in both directions, which means that a missing
    // bit is an expectation too.
    None = 0,
    P = 1, // polyphonic in every network, although single-voice only
    E = 2, // processes events
    N = 4, // normalised modulation
    O = 8  // a cable node with an output holder
};

// The values are the data type indices that `checkRow` passes to `getNumDataObjects`, so they have
// to agree with the numbering of OpaqueNode.
enum DataSlot
{
    // No data type index is negative, so a row with this value expects zero objects of every type.
    NoSlot = -1,
    TableSlot = 0,
    SliderPackSlot = 1,
    AudioFileSlot = 2,
    DisplayBufferSlot = 4
};

// The rows are initialised by position. A new member in the middle shifts the values after it, so
// the row tables have to be changed together with it.
struct Row
{
    const char* path;
    Voices voices;
    Host host;
    // Compared as exact text, including case and punctuation; an empty string expects an empty
    // description.
    const char* description;
    // "Id" or "Id(name|name|...)"; "(tempo)" stands for the engine's tempo names.
    std::vector<const char*> parameters;
    // A combination of `RowFlags`. Joining two enumerators with `|` yields an integer, which is
    // why the member is not of the enum type.
    unsigned flags;
    Mother mother;
    // A row can name one data type at most, and `checkRow` then expects exactly one object of it
    // and none of the others.
    int slot;
    // The flag ids the registry lists the node id under, comma separated.
    const char* registry;
};

// The array defines the order in which `registryOf` and `sortedFlags` write flags, so a row may
// list its flags in another order. A flag that is absent here is never queried: a node that has it
// would go unnoticed, while a row that names it fails the size check in `sortedFlags`.
const char* const allRegistryFlags[] = {
    "IsPolyphonic", "IsProcessingMivoEvent", "IsControlNode", "UseUnnormalisedModulation",
    "TemplateArgumentIsPolyphonic", "HasModeTemplateArgument", "UncompileableNode", "UseRingBuffer",
    "IsOptionalSnexNode", "IsCloneCableNode", "IsRoutingNode", "IsPublicMod", "AllowPolyphonic"
};

constexpr auto One = Voices::One;
constexpr auto Pair = Voices::Pair;
constexpr auto Both = Voices::Both;
constexpr auto Plain = Host::Plain;
constexpr auto Mod = Host::Mod;
constexpr auto Cable = Host::Cable;
constexpr auto MNo = Mother::No;
constexpr auto MYes = Mother::Yes;
// Stands for `Unstated`: the row accepts a node with or without an exposed object.
constexpr auto MAny = Mother::Unstated;

// Names IsControlNode first although `allRegistryFlags` has IsPolyphonic first; `sortedFlags`
// evens that out before the comparison.
const char* const multiParameterFlags = "IsControlNode,IsPolyphonic";
// The logics that send their value unscaled say so in the registry as well.
const char* const unscaledMultiParameterFlags = "IsControlNode,IsPolyphonic,UseUnnormalisedModulation";

// The rows stand in the order in which the network lists the namespace. A new node needs its row
// at the matching place, and the count of 18 in the listing test has to follow.
std::vector<Row> coreRows()
{
    // A parameter written without parentheses is compared by its id alone. "Mode" of
    // core.oscillator therefore leaves its value names unchecked, while "Gate(Off|On)" of
    // core.stretch_player pins both names and their order.
    return {
        { "core.fix_delay", One, Plain, "a non-interpolating delay line", { "DelayTime", "FadeTime" }, None, MNo, NoSlot, "" },
        { "core.fm", One, Plain, "A FM oscillator that uses the signal input as FM source",
          { "Frequency", "Modulator", "FreqMultiplier", "Gate" }, P | E, MNo, NoSlot, "" },
        { "core.table", One, Mod, "a (symmetrical) lookup table based waveshaper", {}, N, MAny, TableSlot, "" },
        { "core.file_player", Pair, Plain, "A simple file player with multiple playback modes",
          { "PlaybackMode(Static|Signal in|MIDI)", "Gate", "RootFrequency", "FreqRatio" }, None, MNo, AudioFileSlot,
          "IsPolyphonic,IsProcessingMivoEvent" },
        { "core.stretch_player", Both, Plain, "A buffer player with timestretching",
          { "Gate(Off|On)", "TimeRatio", "Pitch", "Enable(Off|On)", "ClockSync(Off|On)" }, None, MNo, AudioFileSlot,
          "IsPolyphonic,IsProcessingMivoEvent" },
        { "core.recorder", One, Plain, "Record the signal input into a audio file slot", { "State(On|Off)", "RecordingLength" },
          None, MNo, AudioFileSlot, "" },
        { "core.gain", Pair, Plain, "A gain module with decibel range and parameter smoothing", { "Gain", "Smoothing", "ResetValue" },
          None, MNo, NoSlot, "IsPolyphonic" },
        { "core.smoother", Pair, Plain, "Smoothes the input signal using a low pass filter", { "SmoothingTime", "DefaultValue" },
          None, MYes, NoSlot, "IsPolyphonic" },
        { "core.faust", One, Plain, "", {}, None, MYes, NoSlot, "" },
        { "core.extra_mod", One, Mod, "", { "Index" }, P | N, MAny, DisplayBufferSlot, "UncompileableNode" },
        { "core.pitch_mod", One, Mod, "", {}, P, MAny, DisplayBufferSlot, "UncompileableNode" },
        { "core.global_mod", One, Mod, "", { "Index" }, P | N, MAny, DisplayBufferSlot, "UncompileableNode" },
        { "core.peak", One, Mod, "create a modulation signal from the input peak", {}, N, MAny, DisplayBufferSlot, "" },
        { "core.ramp", Pair, Mod, "Creates a ramp signal that can be used as modulation source", { "PeriodTime", "LoopStart", "Gate" },
          N, MNo, DisplayBufferSlot, "IsPolyphonic,UseRingBuffer" },
        { "core.clock_ramp", Pair, Mod, "Creates a ramp signal that is synced to the MIVO clock",
          { "Tempo(tempo)", "Multiplier", "AddToSignal(No|Yes)", "UpdateMode(Continuous|Synced)", "Inactive(Current|Zero|One)" },
          N, MNo, DisplayBufferSlot, "IsPolyphonic,IsProcessingMivoEvent,UseRingBuffer" },
        { "core.mono2stereo", One, Plain, "converts a mono signal to a stereo signal (`L->L+R`)", {}, None, MNo, NoSlot, "" },
        { "core.oscillator", Pair, Plain, "A tone generator with multiple waveforms",
          { "Mode", "Frequency", "Freq Ratio", "Gate", "Phase", "Gain" }, E, MNo, DisplayBufferSlot,
          "IsPolyphonic,IsProcessingMivoEvent" },
        { "core.granulator", One, Plain, "A granular synthesiser", { "Position", "Pitch", "GrainSize", "Density", "Spread", "Detune" },
          None, MNo, AudioFileSlot, "" },
    };
}

// Same rules as for the core rows: listing order, and a count of 4 in the listing test.
std::vector<Row> envelopeRows()
{
    // The two envelope generators have the E flag and must report event processing, whereas the
    // two nodes that send voice resets must report none.
    return {
        { "envelope.simple_ar", Pair, Mod, "A simple attack / release envelope", { "Attack", "Release", "Gate", "AttackCurve" }, E,
          MAny, DisplayBufferSlot, "IsControlNode,IsPolyphonic,IsProcessingMivoEvent" },
        { "envelope.ahdsr", Pair, Mod, "The AHDSR envelope from MIVO",
          { "Attack", "AttackLevel", "Hold", "Decay", "Sustain", "Release", "AttackCurve", "Retrigger", "Gate" }, E, MAny,
          DisplayBufferSlot, "IsControlNode,IsPolyphonic,IsProcessingMivoEvent" },
        { "envelope.voice_manager", One, Plain, "Sends a voice reset message when `Value > 0.5`", { "Kill Voice" }, None, MYes, NoSlot, "" },
        { "envelope.silent_killer", Pair, Plain, "Send a voice reset message as soon when silence is detected", { "Threshold", "Active" },
          None, MYes, NoSlot, "IsPolyphonic" },
    };
}

// Same rules as for the core rows, with a count of 38 in the listing test. The O flag matters for
// the `Cable` rows only, since `checkRow` looks for a callback receiver on cable nodes alone.
std::vector<Row> controlRows()
{
    // Shared by the seven pack writers. The pointer refers to a string literal, so the returned
    // rows may keep it after the function has ended.
    const char* writer = "Writes the values from the parameter sliders into a slider pack";

    return {
        { "control.bipolar", Pair, Cable, "Creates a bipolar mod signal from a 0...1 range", { "Value", "Scale", "Gamma" }, N | O, MAny,
          NoSlot, multiParameterFlags },
        { "control.intensity", Pair, Cable, "applies the MIVO modulation intensity to the value", { "Value", "Intensity" }, N | O, MAny,
          NoSlot, multiParameterFlags },
        { "control.pma", Pair, Cable, "Scales and offsets a modulation signal", { "Value", "Multiply", "Add" }, N | O, MAny, NoSlot,
          multiParameterFlags },
        { "control.pma_unscaled", Pair, Cable, "multiplies and adds an offset to an unscaled modulation signal", { "Value", "Multiply", "Add" },
          O, MAny, NoSlot, unscaledMultiParameterFlags },
        { "control.minmax", Pair, Cable, "Scales the input value to a modifyable range",
          { "Value", "Minimum", "Maximum", "Skew", "Step", "Polarity" }, O, MAny, NoSlot, unscaledMultiParameterFlags },
        { "control.logic_op", Pair, Cable, "Combines the (binary) input signals using a logic operator", { "Left", "Right", "Operator" },
          N | O, MAny, NoSlot, multiParameterFlags },
        { "control.bang", Pair, Cable, "send the value when the bang input changes", { "Value", "Bang" }, O, MAny, NoSlot, unscaledMultiParameterFlags },
        { "control.change", Pair, Cable, "Filters out repetitions of the same value", { "Value" }, O, MAny, NoSlot, unscaledMultiParameterFlags },
        { "control.delay_cable", Pair, Cable, "Delays the message by a given amount", { "Value", "DelayTimeSamples" }, O, MAny, NoSlot,
          unscaledMultiParameterFlags },
        { "control.pack_resizer", One, Cable, "Dynamically resizes a slider pack", { "NumSliders" }, N, MNo, SliderPackSlot, "" },
        { "control.pack2_writer", One, Cable, writer, { "Value1", "Value2" }, N, MNo, SliderPackSlot, "" },
        { "control.pack3_writer", One, Cable, writer, { "Value1", "Value2", "Value3" }, N, MNo, SliderPackSlot, "" },
        { "control.pack4_writer", One, Cable, writer, { "Value1", "Value2", "Value3", "Value4" }, N, MNo, SliderPackSlot, "" },
        { "control.pack5_writer", One, Cable, writer, { "Value1", "Value2", "Value3", "Value4", "Value5" }, N, MNo, SliderPackSlot, "" },
        { "control.pack6_writer", One, Cable, writer, { "Value1", "Value2", "Value3", "Value4", "Value5", "Value6" }, N, MNo,
          SliderPackSlot, "" },
        { "control.pack7_writer", One, Cable, writer, { "Value1", "Value2", "Value3", "Value4", "Value5", "Value6", "Value7" }, N, MNo,
          SliderPackSlot, "" },
        { "control.pack8_writer", One, Cable, writer,
          { "Value1", "Value2", "Value3", "Value4", "Value5", "Value6", "Value7", "Value8" }, N, MNo, SliderPackSlot, "" },
        { "control.sliderbank", One, Cable, "Scale a value with a slider pack and send it to multiple targets", { "Value" }, N, MAny,
          SliderPackSlot, "IsControlNode" },
        { "control.cable_pack", One, Cable, "Uses a slider pack to modify a modulation signal", { "Value" }, N | O, MAny, SliderPackSlot,
          "IsControlNode" },
        { "control.cable_table", One, Cable, "Modify a modulation signal using a lookup table", { "Value" }, N | O, MAny, TableSlot,
          "IsControlNode" },
        { "control.normaliser", One, Cable, "normalises the input value", { "Value" }, N | O, MAny, NoSlot, "IsControlNode" },
        { "control.input_toggle", One, Cable, "Switch between two input values as modulation signal", { "Input", "Value1", "Value2" }, O,
          MAny, NoSlot, "IsControlNode,UseUnnormalisedModulation" },
        { "control.converter", One, Cable, "converts a control value", { "Value" }, O, MAny, NoSlot,
          "IsControlNode,UseUnnormalisedModulation,HasModeTemplateArgument" },
        { "control.clone_cable", One, Cable, "Send different values to cloned nodes", { "NumClones", "Value", "Gamma" }, E | N | O, MAny,
          NoSlot, "IsControlNode,IsProcessingMivoEvent,HasModeTemplateArgument,IsCloneCableNode" },
        { "control.clone_pack", One, Cable, "control cloned parameters with a slider pack", { "NumClones", "Value" }, N | O, MNo,
          SliderPackSlot, "IsControlNode,IsCloneCableNode" },
        { "control.xfader", One, Cable, "Apply a crossfade to multiple outputs", { "Value" }, N, MAny, NoSlot,
          "IsControlNode,HasModeTemplateArgument" },
        { "control.xy", One, Cable, "", { "X", "Y" }, N, MNo, NoSlot, "IsControlNode" },
        { "control.resetter", One, Cable, "Sends an inverted impulse (0,1) to reset gate-like parameters", { "Value" }, N | O, MAny, NoSlot,
          "IsControlNode" },
        { "control.smoothed_parameter", Pair, Mod, "Smoothes an incoming modulation signal", { "Value", "SmoothingTime", "Enabled" }, N,
          MAny, NoSlot, "IsPolyphonic,HasModeTemplateArgument,TemplateArgumentIsPolyphonic" },
        { "control.smoothed_parameter_unscaled", Pair, Mod, "Smoothes an incoming modulation signal", { "Value", "SmoothingTime", "Enabled" },
          None, MAny, NoSlot, "IsPolyphonic,UseUnnormalisedModulation,HasModeTemplateArgument,TemplateArgumentIsPolyphonic" },
        { "control.midi", One, Mod, "Create a modulation signal from MIDI input", {}, E | N, MAny, NoSlot,
          "IsProcessingMivoEvent,HasModeTemplateArgument,TemplateArgumentIsPolyphonic,IsOptionalSnexNode" },
        { "control.timer", Pair, Mod, "Create a periodic modulation signal if active", { "Active", "Interval" }, N, MAny, NoSlot,
          "IsPolyphonic,HasModeTemplateArgument,TemplateArgumentIsPolyphonic,IsOptionalSnexNode" },
        { "control.midi_cc", One, Cable, "sends a MIDI cc value", { "CCNumber", "EnableMPE", "DefaultValue" }, N | O, MAny, NoSlot,
          "IsControlNode" },
        { "control.voice_bang", One, Cable, "sends out the current value when a voice is started (note-on is received)", { "Value" }, N | O,
          MAny, NoSlot, "IsControlNode" },
        { "control.file_analyser", One, Cable,
          "Extracts file information (pitch, length, etc) and sends it as modulation signal on file load", {}, O, MNo, AudioFileSlot,
          "IsControlNode,HasModeTemplateArgument,UseUnnormalisedModulation" },
        { "control.tempo_sync", Pair, Mod, "Sends the tempo duration as modulation signal",
          { "Tempo(tempo)", "Multiplier", "Enabled", "UnsyncedTime" }, None, MAny, NoSlot,
          "IsPolyphonic,IsProcessingMivoEvent,UseUnnormalisedModulation" },
        { "control.transport", Pair, Mod, "Sends a modulation signal when the transport state changes", {}, None, MYes, NoSlot, "" },
        { "control.ppq", Pair, Mod, "Sends a modulation signal with the playback position in quarters when the clock starts.",
          { "Tempo(tempo)", "Multiplier" }, None, MYes, NoSlot, "" },
    };
}

// The extra editor each id installs; rows registered by another node group are left out.
const char* expectedEditor (const juce::String& path)
{
    // Built on the first call and kept for later ones. An empty string is an expectation of its
    // own: the node must have no extra editor. A path without an entry is a different case, in
    // which nothing about the editor is checked.
    static const std::map<juce::String, const char*> editors = {
        { "core.table", "mivo::TableEditor" },
        { "core.file_player", "mivo::XYZMultiChannelAudioBufferEditor" },
        { "core.stretch_player", "mivo::XYZMultiChannelAudioBufferEditor" },
        { "core.recorder", "mivo::XYZMultiChannelAudioBufferEditor" },
        { "core.gain", "" },
        { "core.smoother", "" },
        { "core.extra_mod", "mivo::RingBufferComponentBase" },
        { "core.pitch_mod", "mivo::RingBufferComponentBase" },
        { "core.global_mod", "mivo::RingBufferComponentBase" },
        { "core.peak", "mivo::RingBufferComponentBase" },
        { "core.ramp", "mivo::RingBufferComponentBase" },
        { "core.clock_ramp", "mivo::RingBufferComponentBase" },
        { "core.mono2stereo", "" },
        { "core.granulator", "mivo::XYZMultiChannelAudioBufferEditor" },
        { "envelope.simple_ar", "scriptnode::envelope::dynamic::env_display" },
        { "envelope.ahdsr", "scriptnode::envelope::dynamic::ahdsr_display" },
        { "envelope.voice_manager", "scriptnode::envelope::voice_manager_base::editor" },
        { "envelope.silent_killer", "scriptnode::envelope::voice_manager_base::editor" },
        { "control.bipolar", "scriptnode::control::bipolar_editor" },
        { "control.intensity", "scriptnode::control::intensity_editor" },
        { "control.pma", "scriptnode::control::pma_editor" },
        { "control.pma_unscaled", "scriptnode::control::pma_editor" },
        { "control.minmax", "scriptnode::control::minmax_editor" },
        { "control.logic_op", "scriptnode::control::logic_op_editor" },
        { "control.bang", "scriptnode::ModulationSourceBaseComponent" },
        { "control.change", "scriptnode::ModulationSourceBaseComponent" },
        { "control.delay_cable", "scriptnode::ModulationSourceBaseComponent" },
        { "control.pack_resizer", "mivo::SliderPack" },
        { "control.pack2_writer", "mivo::SliderPack" },
        { "control.pack3_writer", "mivo::SliderPack" },
        { "control.pack4_writer", "mivo::SliderPack" },
        { "control.pack5_writer", "mivo::SliderPack" },
        { "control.pack6_writer", "mivo::SliderPack" },
        { "control.pack7_writer", "mivo::SliderPack" },
        { "control.pack8_writer", "mivo::SliderPack" },
        { "control.sliderbank", "scriptnode::control::sliderbank_editor" },
        { "control.cable_pack", "mivo::SliderPack" },
        { "control.cable_table", "mivo::TableEditor" },
        { "control.normaliser", "scriptnode::ModulationSourceBaseComponent" },
        { "control.input_toggle", "scriptnode::control::input_toggle_editor" },
        { "control.converter", "scriptnode::conversion_logic::dynamic::editor" },
        { "control.clone_cable", "scriptnode::duplilogic::dynamic::editor" },
        { "control.clone_pack", "mivo::SliderPack" },
        { "control.xfader", "scriptnode::faders::dynamic::editor" },
        { "control.xy", "scriptnode::control::xy_editor" },
        { "control.resetter", "scriptnode::control::resetter_editor" },
        { "control.smoothed_parameter", "scriptnode::smoothers::dynamic_base::editor" },
        { "control.smoothed_parameter_unscaled", "scriptnode::smoothers::dynamic_base::editor" },
        { "control.midi", "" },
        { "control.timer", "" },
        { "control.midi_cc", "scriptnode::control::midi_cc_editor" },
        { "control.voice_bang", "scriptnode::ModulationSourceBaseComponent" },
        { "control.tempo_sync", "scriptnode::control::TempoDisplay" },
        { "control.transport", "scriptnode::control::TransportDisplay" },
        { "control.ppq", "scriptnode::control::TransportDisplay" },
    };

    // Uses `find` and not `operator[]`, so a missing path gives nullptr and stays distinguishable
    // from an entry with an empty name.
    auto it = editors.find (path);
    return it != editors.end() ? it->second : nullptr;
}

// Reaches the opaque node inside the interpreted wrapper. The result is null if `n` is null or is
// not such a wrapper; otherwise it points into the wrapper and must not be used after the node is
// gone.
OpaqueNode* opaqueOf (NodeBase* n)
{
    auto* holder = dynamic_cast<InterpretedNodeBase<OpaqueNode>*> (n);
    return holder != nullptr ? &holder->obj : nullptr;
}

// Writes a parameter in the notation of the rows: "Gate" with the names Off and On becomes
// "Gate(Off|On)", and without names it stays "Gate".
juce::String parameterText (const juce::String& id, const juce::StringArray& names)
{
    return names.isEmpty() ? id : id + "(" + names.joinIntoString ("|") + ")";
}

// Expands the tempo placeholder, so that "Tempo(tempo)" becomes "Tempo(" followed by the engine's
// names joined with "|" and a closing parenthesis. Taking the names from the engine keeps the rows
// valid when the tempo table changes. Other entries pass through unchanged.
juce::StringArray expectedParameters (const Row& r)
{
    juce::StringArray ids;

    for (auto p : r.parameters)
        ids.add (juce::String (p).replace ("(tempo)", "(" + mivo::getTempoNames().joinIntoString ("|") + ")"));

    return ids;
}

// The row's parameters as "Id(names)" where the row names values, else the id alone.
juce::StringArray actualParameters (const Row& r, NodeBase& n, const OpaqueNode& o)
{
    // The ids come from the node and the value names from the opaque node's parameter list,
    // matched by index. Both have to be in the same order for the names to belong to the id.
    juce::StringArray result;
    const auto& list = o.getParameterList();
    const auto ids = parameterIds (n);

    // Runs over the node's own parameters and not over the row's, so a surplus parameter ends up
    // in the result and makes the comparison fail.
    for (int i = 0; i < ids.size(); ++i)
    {
        // The size test comes first because the node can have more parameters than the row;
        // without it the index would run past the row's vector.
        const bool rowNamesValues = i < (int) r.parameters.size() && juce::String (r.parameters[(size_t) i]).containsChar ('(');
        // If the opaque node's list is too short, the bare id is added. It differs from the row's
        // "Id(...)" text, so the mismatch shows up as a failed comparison and not as a read past
        // the end.
        result.add (rowNamesValues && i < list.size() ? parameterText (ids[i], list[i].valueNames) : ids[i]);
    }

    return result;
}

// A null node matches no host, because `dynamic_cast` of a null pointer gives null.
bool hostMatches (Host h, NodeBase* n)
{
    switch (h)
    {
        case Host::Plain: return dynamic_cast<InterpretedNode*> (n) != nullptr;
        case Host::Mod: return dynamic_cast<InterpretedModNode*> (n) != nullptr;
        case Host::Cable: return dynamic_cast<InterpretedCableNode*> (n) != nullptr;
    }

    // Reached only with a value outside the enumerators.
    return false;
}

// Expects the id without its namespace, such as "gain" for core.gain. The flags come out in the
// order of `allRegistryFlags`, which makes the text comparable with that of `sortedFlags`.
juce::String registryOf (const juce::String& nodeId)
{
    juce::StringArray flags;

    for (auto f : allRegistryFlags)
        if (NodeFlagRegistry::hasFlag (nodeId, f))
            flags.add (f);

    return flags.joinIntoString (",");
}

// Brings a row's flag text into the order used by `registryOf`: "IsControlNode,IsPolyphonic"
// becomes "IsPolyphonic,IsControlNode".
juce::String sortedFlags (const char* text)
{
    auto flags = juce::StringArray::fromTokens (text, ",", "");
    // Keeps an empty row text from counting as a flag, so that it compares equal to a node without
    // registry entries.
    flags.removeEmptyStrings();
    juce::StringArray ordered;

    for (auto f : allRegistryFlags)
        if (flags.contains (f))
            ordered.add (f);

    // A misspelled, unknown or repeated flag is not carried over one to one, so the sizes differ
    // and the row itself is reported. Without this check the unknown name would silently disappear
    // from the expectation.
    EXPECT_EQ (ordered.size(), flags.size()) << text;
    return ordered.joinIntoString (",");
}

// The ASSERT macros return from this function only. A node that can't be created therefore ends
// the check of its own row, and the caller goes on with the next one.
void checkRow (const Row& r, NodeBase* n, bool polyNetwork)
{
    const juce::String path (r.path);
    // Has to come before the other checks, since the `typeid` in the next message dereferences the
    // node.
    ASSERT_NE (n, nullptr) << path;
    EXPECT_TRUE (hostMatches (r.host, n)) << path << " is a " << typeid (*n).name();

    auto* o = opaqueOf (n);
    ASSERT_NE (o, nullptr) << path;

    EXPECT_EQ (n->getNodeDescription(), r.description) << path;

    // core.gain is a `Pair` and so is polyphonic in the polyphonic network only. core.fm has the P
    // flag and is expected to be polyphonic in both. core.stretch_player is `Both` without P and
    // must report false in both, although its registry entry contains IsPolyphonic.
    const bool polyInstance = polyNetwork && r.voices == Voices::Pair;
    EXPECT_EQ (n->isPolyphonic(), polyInstance || (r.flags & P) != 0) << path << (polyNetwork ? " (poly)" : " (mono)");
    EXPECT_EQ (n->isProcessingMivoEvent(), (r.flags & E) != 0) << path;
    EXPECT_EQ (o->isNormalisedModulation, (r.flags & N) != 0) << path;
    EXPECT_EQ (o->numChannels, -1) << path;

    // Compares two booleans, so a `No` row fails on an unexpected object just as a `Yes` row fails
    // on a missing one.
    if (r.mother != Mother::Unstated)
        EXPECT_EQ (o->exposedObject != nullptr, r.mother == Mother::Yes) << path;

    // Applies to cable nodes only. control.minmax has the O flag and needs a receiver;
    // control.pack_resizer is a cable node without the flag and must have none.
    if (auto* cable = dynamic_cast<InterpretedCableNode*> (n))
        EXPECT_EQ (cable->getCallbackReceiver() != nullptr, (r.flags & O) != 0) << path;

    // Goes through all data types and not just the row's slot, so an additional object of another
    // type is found as well. For core.table the expected counts are 1 at index 0 and 0 elsewhere.
    for (int type = 0; type < OpaqueNode::NumDataTypes; ++type)
        EXPECT_EQ (o->getNumDataObjects (type), type == r.slot ? 1 : 0) << path << ", data type " << type;

    // Compares whole lists, so the number and the order of the parameters count as well as their
    // texts.
    EXPECT_EQ (actualParameters (r, *n, *o), expectedParameters (r)) << path;

    // Skipped only for a path without an entry. An empty name still enters the block, because the
    // pointer to an empty string is not null.
    if (auto* editor = expectedEditor (path))
    {
        auto* wrapper = dynamic_cast<WrapperNode*> (n);
        ASSERT_NE (wrapper, nullptr) << path;
        EXPECT_STREQ (wrapper->getExtraEditor().name, editor) << path;
        // The create function has to be present exactly when the editor has a name; a named editor
        // that can't be created fails here, and so does an unnamed one that can.
        EXPECT_EQ (wrapper->getExtraEditor().create != nullptr, juce::String (editor).isNotEmpty()) << path;
        // The engine alone builds no editor (the graph editor's tests check which ones it builds).
        EXPECT_EQ (wrapper->createExtraComponent (nullptr), nullptr) << path;
    }
    // The opaque node keeps a count of its own, which has to agree with the parameters the node
    // exposes.
    EXPECT_EQ (o->numParameters, n->getNumParameters()) << path;
}

// Joins the tables in the order core, envelope, control.
std::vector<Row> allRows()
{
    auto rows = coreRows();

    // The list holds its vectors as const elements until the loop ends, so the rows are copied out
    // of them and not moved.
    for (auto& part : { envelopeRows(), controlRows() })
        rows.insert (rows.end(), part.begin(), part.end());

    return rows;
}

// Returns the full paths of one namespace in the order of the network's listing. The whole text
// before the first dot is compared, so a namespace that merely starts with `ns` is not included.
juce::StringArray listedIds (DspNetwork& network, const juce::String& ns)
{
    juce::StringArray ids;

    for (auto& p : network.listFactoryPaths())
        if (p.upToFirstOccurrenceOf (".", false, false) == ns)
            ids.add (p);

    return ids;
}
} // namespace

// Creates the nodes of all rows twice, then compares the registry once. The order matters: read
// before the loop, the registry could lack flags that the constructors add.
TEST (NodeCatalogue, EveryCoreControlAndEnvelopeIdMatchesItsRowInBothKindsOfNetwork)
{
    const auto rows = allRows();

    for (bool poly : { false, true })
    {
        // A new rig for each pass gives a network of the other kind, in which the node ids "row0",
        // "row1" and so on are free again.
        NetworkRig rig (networkTree ("net", node ("container.chain", "net")), poly);
        int i = 0;

        for (const auto& r : rows)
            checkRow (r, rig.network->create (r.path, "row" + juce::String (i++)), poly);
    }

    // Both voice instances have been constructed by now; the registry holds what their constructors add.
    for (const auto& r : rows)
    {
        // Cuts "core.gain" down to "gain". The registry is asked without a namespace, so nodes
        // that share an id across namespaces would share the answer.
        const auto id = juce::String (r.path).fromFirstOccurrenceOf (".", false, false);
        EXPECT_EQ (registryOf (id), sortedFlags (r.registry)) << r.path;
    }
}

// Equality of the lists works in both directions: a registered node without a row fails, and so
// does a row whose node isn't registered.
TEST (NodeCatalogue, TheNamespacesListExactlyTheirRows)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    const std::pair<const char*, std::vector<Row>> namespaces[] = {
        { "core", coreRows() }, { "envelope", envelopeRows() }, { "control", controlRows() }
    };

    for (const auto& [ns, rows] : namespaces)
    {
        juce::StringArray expected;

        for (const auto& r : rows)
            expected.add (r.path);

        // Listed in the order of registration, which the rows follow.
        EXPECT_EQ (listedIds (*rig.network, ns), expected) << ns;
    }

    // The literal counts catch what the comparison above can't: a node removed from the
    // registration and from the rows at the same time would leave both lists equal.
    EXPECT_EQ (listedIds (*rig.network, "core").size(), 18);
    EXPECT_EQ (listedIds (*rig.network, "envelope").size(), 4);
    EXPECT_EQ (listedIds (*rig.network, "control").size(), 38);
}

// Creates the `Pair` rows in two networks side by side and compares the two nodes directly, so a
// difference between the instances shows even without the row's texts.
TEST (NodeCatalogue, TheTwoVoiceInstancesOfAPairShareDescriptionAndParameters)
{
    NetworkRig mono (networkTree ("net", node ("container.chain", "net")), false);
    NetworkRig poly (networkTree ("net", node ("container.chain", "net")), true);
    int i = 0;

    for (const auto& r : allRows())
    {
        if (r.voices != Voices::Pair)
            continue;

        // The same id can be used twice because the nodes live in different networks. The counter
        // advances for pairs only.
        const auto id = "pair" + juce::String (i++);
        auto* a = mono.network->create (r.path, id);
        auto* b = poly.network->create (r.path, id);
        // Unlike in `checkRow`, a failed ASSERT here ends the whole test, so the remaining pairs
        // are not looked at.
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);

        // Each voice count has its own object type (a clock without voice state keeps its size).
        EXPECT_LE (opaqueOf (a)->getObjectSize(), opaqueOf (b)->getObjectSize()) << r.path;
        // Exactly one of the two may be polyphonic; `checkRow` establishes which one it has to be.
        EXPECT_NE (a->isPolyphonic(), b->isPolyphonic()) << r.path;
        EXPECT_EQ (a->getNodeDescription(), b->getNodeDescription()) << r.path;
        EXPECT_EQ (parameterIds (*a), parameterIds (*b)) << r.path;
    }
}

namespace
{
// The id has no "container." prefix; the test adds it. The class check is stored as a function
// because the expected type differs from row to row.
struct ContainerRow
{
    const char* id;
    std::function<bool (NodeBase*)> isClass;
};

// Accepts a node only if its dynamic type is exactly T. The cast rejects null first, so `typeid`
// never dereferences a null pointer, and the `typeid` comparison then turns away classes derived
// from T. Block sizes are part of the type: a `FixedBlockNode<16>` built for "fix8_block" fails.
template <typename T>
std::function<bool (NodeBase*)> is()
{
    return [] (NodeBase* n) { return dynamic_cast<T*> (n) != nullptr && typeid (*n) == typeid (T); };
}
} // namespace

// The class checks run in both kinds of network, the order of the listing is compared once at the
// end.
TEST (NodeCatalogue, EveryContainerIdBuildsItsClassInBothKindsOfNetwork)
{
    // The order is part of the expectation, because the ids are compared with the listing below. A
    // new container needs its row at its place of registration.
    const ContainerRow rows[] = {
        { "chain", is<ChainNode>() },
        { "split", is<SplitNode>() },
        { "multi", is<MultiChannelNode>() },
        { "modchain", is<ModulationChainNode>() },
        { "midichain", is<MidiChainNode>() },
        { "frame1_block", is<SingleSampleBlock<1>>() },
        { "frame2_block", is<SingleSampleBlock<2>>() },
        { "framex_block", is<SingleSampleBlockX>() },
        { "oversample2x", is<OversampleNode<2>>() },
        { "oversample4x", is<OversampleNode<4>>() },
        { "oversample8x", is<OversampleNode<8>>() },
        { "oversample16x", is<OversampleNode<16>>() },
        { "oversample", is<OversampleNode<-1>>() },
        { "fix8_block", is<FixedBlockNode<8>>() },
        { "fix16_block", is<FixedBlockNode<16>>() },
        { "fix32_block", is<FixedBlockNode<32>>() },
        { "fix64_block", is<FixedBlockNode<64>>() },
        { "fix128_block", is<FixedBlockNode<128>>() },
        { "fix256_block", is<FixedBlockNode<256>>() },
        { "fix_blockx", is<FixedBlockXNode>() },
        { "offline", is<OfflineChainNode>() },
        { "clone", is<CloneNode>() },
        { "no_midi", is<NoMidiChainNode>() },
        { "soft_bypass", is<SoftBypassNode>() },
        { "sidechain", is<SidechainNode>() },
    };

    for (bool poly : { false, true })
    {
        NetworkRig rig (networkTree ("net", node ("container.chain", "net")), poly);
        int i = 0;

        for (const auto& r : rows)
        {
            const auto path = juce::String ("container.") + r.id;
            auto* n = rig.network->create (path, "c" + juce::String (i++));
            ASSERT_NE (n, nullptr) << path;
            EXPECT_TRUE (r.isClass (n)) << path << " is a " << typeid (*n).name();
        }
    }

    // Registration order is the listing order.
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    juce::StringArray expected;

    for (const auto& r : rows)
        expected.add (juce::String ("container.") + r.id);

    EXPECT_EQ (listedIds (*rig.network, "container"), expected);
}

namespace
{
// A ValueTree is a handle to shared data, so the caller's tree is changed too, and returning it
// merely allows nesting the calls. The entry is appended without looking for an existing one: two
// calls with the same id leave two entries.
juce::ValueTree withParameter (juce::ValueTree nodeTree, const juce::String& id, double value)
{
    auto params = nodeTree.getOrCreateChildWithName (GraphIds::Parameters, nullptr);
    juce::ValueTree p (GraphIds::Parameter);
    p.setProperty (GraphIds::ID, id, nullptr);
    p.setProperty (GraphIds::Value, value, nullptr);
    params.addChild (p, -1, nullptr);
    return nodeTree;
}

// Adds a connection from `source` to the "Value" parameter of the node `targetId`. As in
// `withParameter`, the tree behind the handle is changed. Each call adds a target list of its own,
// so it is meant for a single target per source.
juce::ValueTree modulating (juce::ValueTree source, const juce::String& targetId)
{
    juce::ValueTree targets (ConnectionIds::ModulationTargets);
    juce::ValueTree c (ConnectionIds::Connection);
    c.setProperty (ConnectionIds::NodeId, targetId, nullptr);
    c.setProperty (ConnectionIds::ParameterId, "Value", nullptr);
    targets.addChild (c, -1, nullptr);
    source.addChild (targets, -1, nullptr);
    return source;
}
} // namespace

// Puts a modulation source in front of a math node, processes some audio and checks that the
// target parameter holds exactly the value that was sent last.
TEST (NodeCatalogue, TheModulationHostedClockNodesReachTheirTargets)
{
    struct Case
    {
        juce::ValueTree source;
        // The upper end of the target parameter's range. The row of control.tempo_sync lacks the N
        // flag, so its value isn't normalised and needs far more room than the 1.0 used for the
        // two normalised ramps.
        double targetMaximum;
    };

    const Case cases[] = {
        { withParameter (node ("core.ramp", "mod"), "Gate", 1.0), 1.0 },
        // Stopped, it sends its "One" value.
        { withParameter (node ("core.clock_ramp", "mod"), "Inactive", 2.0), 1.0 },
        { node ("control.tempo_sync", "mod"), 10000.0 },
    };

    for (const auto& c : cases)
    {
        const auto path = c.source[GraphIds::FactoryPath].toString();
        // The target starts at 0.0, so a value above zero at the end can't be the initial one.
        auto target = mathNode ("add", "a", 0.0);
        target.getChildWithName (GraphIds::Parameters).getChild (0).setProperty (GraphIds::MaxValue, c.targetMaximum, nullptr);

        // The copy is needed because `modulating` changes the tree behind the handle, and because
        // a ValueTree can have just one parent; the tree in `cases` stays as it was. The source
        // comes before its target in the chain.
        NetworkRig rig (networkTree ("net", node ("container.chain", "net", { modulating (c.source.createCopy(), "a"), target })));
        rig.prepare (48000.0, 64, 2);

        auto* mod = dynamic_cast<InterpretedModNode*> (rig.network->getNodeWithId ("mod"));
        ASSERT_NE (mod, nullptr) << path;

        // Two channels of 64 samples, matching the specs given to `prepare`.
        auto b = rampBuffer (2, 64);

        // Four blocks of 64 samples are 256 samples, or about 5.3 ms at 48000 Hz, which gives a
        // running ramp time to leave zero.
        for (int i = 0; i < 4; ++i)
            rig.network->process (b);

        const auto sent = mod->getLastModValue();
        EXPECT_GT (sent, 0.0) << path;
        // Together with the check above, this shows that the source has sent something and that it
        // arrived unscaled.
        EXPECT_DOUBLE_EQ (rig.network->getNodeWithId ("a")->getParameterFromName ("Value")->getValue(), sent) << path;
    }
}
