/*
 * Nodes that turn MIDI events into control values. The midi node stores the value its mode derives
 * from an event, and handleModulation() passes it on when it is polled. midi_cc and voice_bang do
 * no signal processing and call their connected parameter directly from the event handler. In
 * midi_cc, the CCNumber parameter decides which event type and number pass the filter, so
 * parameter changes and event handling share that state.
 */
#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/nodes/control_logic/ControlPolicies.h"
#include "dsp_network/network/NodeBase.h"
#include "dsp_network/nodes/core/ModOutputValue.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "dsp_network/nodes/logic/ModeSources.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode
{
namespace midi_logic
{
/** The value a mode gives an event: true when the mode uses the event.
    0 "Gate" (note-on 1, note-off 0), 1 "Velocity", 2 "NoteNumber", 3 "Frequency" (of 20 kHz)
    from note-ons, 4 "Custom" gives 0 for every event; other indexes use nothing. */
bool getValue(int modeIndex, const mivo::MivoEvent& e, double& value) noexcept;
} // namespace midi_logic

namespace control
{
/** "CC 0" ... "CC 131" with the names of the controllers that have one (1 "Modwheel", 128
    "Pitchbend", 129 "Aftertouch", 130 "Stroke", 131 "Release", ...). */
juce::StringArray getMidiControllerNames();

/** A modulation source whose value comes from note events, by the mode of its "Mode" property.
    It only runs inside a MIDI chain (or a polyphonic network), where it sees the notes. */
template <typename MidiType>
class midi : public mothernode
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("midi");
        return id;
    }

    static juce::String getDescription() { return "Create a modulation signal from MIDI input"; }
    static constexpr bool isProcessingMivoEvent() { return true; }
    static constexpr bool isNormalisedModulation() { return true; }

    midi()
    {
        // The flags are registered under the node id rather than per object, so further instances
        // register the same entries again.
        const auto id = getStaticId();
        pimpl::templated_mode::registerMode(id, "midi_logic");
        NodeFlagRegistry::addNodeId(id, NodeFlagRegistry::Flags::IsProcessingMivoEvent);
        NodeFlagRegistry::addNodeId(id, NodeFlagRegistry::Flags::IsOptionalSnexNode);
        NodeFlagRegistry::addNodeId(id, NodeFlagRegistry::Flags::TemplateArgumentIsPolyphonic);
    }

    void initialise(NodeBase* n)
    {
        // Kept for prepare(), which passes it on; initialise() therefore has to come first.
        parentNode = n;
        mode.initialise(n);
    }

    void prepare(PrepareSpecs) { NodeBase::isInsideMidiChain(parentNode); }

    // Drops a change that has not been collected yet. The stored value itself stays, so the
    // comparison in handleMivoEvent() still works against it.
    void reset() noexcept { pending.changed = 0; }

    void handleMivoEvent(mivo::MivoEvent& e) noexcept
    {
        double v = 0.0;

        // An event the mode does not use leaves the previous value standing: in velocity mode a
        // note-off changes nothing.
        if (! midi_logic::getValue(mode.getModeIndex(), e, v))
            return;

        // Compared as float because the stored value is one; a double such as 60 / 127 would
        // differ from its own rounded copy every time.
        if ((float) v != lastValue)
        {
            lastValue = (float) v;
            changed = true;
        }

        // Only a different value is marked for output. In gate mode a second note-on while the
        // gate is at 1 therefore sends nothing new.
        if ((float) v != pending.value)
            pending.setModValue((float) v);
    }

    bool handleModulation(double& v) noexcept { return pending.getChangedValue(v); }

    // Has to offer initialise(NodeBase*) and getModeIndex(), with indexes in the order
    // midi_logic::getValue() expects.
    MidiType mode;
    float lastValue = 0.0f;
    bool changed = false;
    ModOutputValue pending;

private:
    NodeBase* parentNode = nullptr;
};

/** Sends the value of one controller, the pitch bend, the aftertouch or the velocity of note-ons
    or note-offs, as 0..1. */
template <typename ParameterType>
class midi_cc : public mothernode, public pimpl::no_processing, public pimpl::parameter_node_base
{
public:
    enum Parameters
    {
        CCNumber = 0,
        EnableMPE,
        DefaultValue
    };

    /** The pseudo controller numbers past the 128 real ones. */
    enum Special
    {
        // These numbers are also positions in getMidiControllerNames(), where 130 reads "Stroke"
        // and 131 "Release"; change both together.
        PitchBend = 128,
        Aftertouch = 129,
        NoteOn = 130,
        NoteOff = 131
    };

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("midi_cc");
        return id;
    }

    static juce::String getDescription() { return "sends a MIDI cc value"; }
    static constexpr bool isNormalisedModulation() { return true; }

    midi_cc() { NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode); }
    // Cleared first, so weak references already read as null while the members are being
    // destroyed.
    ~midi_cc() override { masterReference.clear(); }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        if (e.getType() != expectedType)
            return;

        // Only real controllers need the number check; for the pseudo numbers the event type alone
        // identifies the source.
        if (expectedType == mivo::MivoEvent::Type::Controller && e.getControllerNumber() != controllerNumber)
            return;

        switch (expectedType)
        {
            // The centre position 8192 gives 0.5, and the highest 14-bit value, 16383, ends just
            // below 1.
            case mivo::MivoEvent::Type::PitchBend: getParameter().call((double) e.getPitchBendValue() / 16384.0); break;
            // The pressure of an aftertouch event sits in its number byte.
            case mivo::MivoEvent::Type::Aftertouch: getParameter().call((double) e.getNoteNumber() / 127.0); break;
            // Controllers, note-ons and note-offs share this branch, each scaled so that 127
            // becomes 1.
            default: getParameter().call((double) e.getVelocity() / 127.0); break;
        }
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<midi_cc*>(obj);

        if constexpr (P == CCNumber)
        {
            // Rounded to the nearest number, as the parameter arrives as a double: 63.6 selects
            // 64.
            n.controllerNumber = (int) std::round(v);

            switch (n.controllerNumber)
            {
                case PitchBend: n.expectedType = mivo::MivoEvent::Type::PitchBend; break;
                case Aftertouch: n.expectedType = mivo::MivoEvent::Type::Aftertouch; break;
                case NoteOn: n.expectedType = mivo::MivoEvent::Type::NoteOn; break;
                case NoteOff: n.expectedType = mivo::MivoEvent::Type::NoteOff; break;
                // Also restores the plain controller type when the number moves back from a pseudo
                // one, for example from 128 to 64.
                default: n.expectedType = mivo::MivoEvent::Type::Controller; break;
            }
        }
        else if constexpr (P == EnableMPE)
            n.mpeEnabled = v != 0.0;
        else if constexpr (P == DefaultValue)
        {
            n.defaultValue = v;
            // Sent at once, so the target gets this value without waiting for a MIDI event. A
            // later matching event replaces it.
            n.getParameter().call(v);
        }
    }

    void createParameters(ParameterDataList& list)
    {
        {
            // The range covers the 128 controllers plus the four pseudo numbers, one name per
            // step. The default 1 is "Modwheel" and matches the initial controllerNumber.
            auto p = parameter::make("CCNumber", 0.0, 131.0, 1.0, 1.0);
            p.setParameterValueNames(getMidiControllerNames());
            parameter::add<midi_cc, CCNumber>(list, this, p);
        }
        {
            auto p = parameter::make("EnableMPE", 0.0, 1.0, 1.0, 0.0);
            p.setParameterValueNames({ "On", "Off" });
            parameter::add<midi_cc, EnableMPE>(list, this, p);
        }

        parameter::add<midi_cc, DefaultValue>(list, this, parameter::make("DefaultValue", 0.0, 1.0, 0.0, 0.0));
    }

    double defaultValue = 1.0;
    bool mpeEnabled = false;
    int controllerNumber = 1;
    // Follows controllerNumber and is set with it in setParameterStatic(), so the event handler
    // needs no lookup of its own.
    mivo::MivoEvent::Type expectedType = mivo::MivoEvent::Type::Controller;

    JUCE_DECLARE_WEAK_REFERENCEABLE(midi_cc)
};

/** Sends its stored "Value" at every note-on. */
template <typename ParameterType>
class voice_bang : public mothernode, public pimpl::parameter_node_base, public pimpl::no_processing
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("voice_bang");
        return id;
    }

    static juce::String getDescription() { return "sends out the current value when a voice is started (note-on is received)"; }
    static constexpr bool isNormalisedModulation() { return true; }

    voice_bang() { NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode); }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        // Sent at every note-on, even if the value is the same as last time; other events are
        // ignored.
        if (e.isNoteOn())
            getParameter().call(value);
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        // Only stored: a change between two notes reaches the target with the next note-on.
        static_cast<voice_bang*>(obj)->value = v;
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<voice_bang, 0>(list, this, parameter::make("Value", 0.0, 1.0, 0.0, 0.0));
    }

    double value = 0.0;
};
} // namespace control
} // namespace scriptnode
