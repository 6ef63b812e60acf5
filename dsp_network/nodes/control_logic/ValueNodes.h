#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/nodes/control_logic/ControlPolicies.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "dsp_network/nodes/logic/SelectableLogic.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::control
{
/** Writes the number of outputs into the node's "NumParameters" property (undoable). */
void setNumOutputsProperty(NodeBase* n, int numOutputs);

/** Sends its input converted between units (ms, Hz, samples, BPM, semitones, cents, MIDI note,
    decibels); the conversion is the node's "Mode" property. The output is not normalised. */
class converter : public mothernode,
                  public pimpl::templated_mode,
                  public pimpl::no_mod_normalisation,
                  public pimpl::parameter_node_base,
                  public pimpl::no_processing
{
public:
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("converter"); return id; }
    static juce::String getDescription() { return "converts a control value"; }
    static constexpr bool isNormalisedModulation() { return false; }

    converter() : templated_mode(getStaticId(), "conversion_logic"), no_mod_normalisation(getStaticId(), { "Value" })
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode);
    }

    ~converter() override { masterReference.clear(); }

    void initialise(NodeBase* n) override { logic.initialise(n); }
    void prepare(PrepareSpecs ps) override { logic.prepare(ps.sampleRate); }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& self = *static_cast<converter*>(obj);
        self.getParameter().call(self.logic.getValue(v));
    }

    void createParameters(ParameterDataList& list) { parameter::add<converter, 0>(list, this, parameter::make("Value", 0.0, 1.0, 0.0, 0.0)); }

    conversion_logic::dynamic logic;

    JUCE_DECLARE_WEAK_REFERENCEABLE(converter)
};

/** Sends one of two stored values; "Input" chooses which. A change of the value that is not
    chosen is kept silently until "Input" selects it. */
class input_toggle : public mothernode,
                     public pimpl::parameter_node_base,
                     public pimpl::no_mod_normalisation,
                     public pimpl::no_processing
{
public:
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("input_toggle"); return id; }
    static juce::String getDescription() { return "Switch between two input values as modulation signal"; }
    static constexpr bool isNormalisedModulation() { return false; }

    input_toggle() : no_mod_normalisation(getStaticId(), { "Value1", "Value2" })
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode);
    }

    ~input_toggle() override { masterReference.clear(); }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& self = *static_cast<input_toggle*>(obj);

        if constexpr (P == 0)
        {
            self.useFirst = v < 0.5;
            self.getParameter().call(self.useFirst ? self.value1 : self.value2);
        }
        else if constexpr (P == 1)
        {
            self.value1 = v;

            if (self.useFirst)
                self.getParameter().call(v);
        }
        else
        {
            self.value2 = v;

            if (! self.useFirst)
                self.getParameter().call(v);
        }
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<input_toggle, 0>(list, this, parameter::make("Input", 0.0, 1.0, 1.0, 0.0));
        parameter::add<input_toggle, 1>(list, this, parameter::make("Value1", 0.0, 1.0, 0.0, 0.0));
        parameter::add<input_toggle, 2>(list, this, parameter::make("Value2", 0.0, 1.0, 0.0, 0.0));
    }

    bool useFirst = false;
    double value1 = 0.0;
    double value2 = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(input_toggle)
};

/** Sends two coordinates to two outputs of its list P (countOutputs(), call(index, value),
    initialise(node)); the list always has two outputs. */
template <typename P>
class xy : public mothernode, public pimpl::no_processing
{
public:
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("xy"); return id; }
    static constexpr bool isNormalisedModulation() { return true; }

    // The pad editor talks to the outputs, not to this object.
    static constexpr bool exposesObject() { return false; }

    xy() { NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode); }
    ~xy() override { masterReference.clear(); }

    /** Binds the output list and gives it its two outputs. */
    void initialise(NodeBase* n) override
    {
        outputs.initialise(n);
        setNumOutputsProperty(n, 2);
    }

    template <int I>
    static void setParameterStatic(void* obj, double v)
    {
        auto& self = *static_cast<xy*>(obj);

        if (self.outputs.countOutputs() > I)
            self.outputs.call(I, v);
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<xy, 0>(list, this, parameter::make("X", 0.0, 1.0, 0.0, 0.0));
        parameter::add<xy, 1>(list, this, parameter::make("Y", -1.0, 1.0, 0.0, 0.0));
    }

    P& getParameter() noexcept { return outputs; }

private:
    P outputs;

    JUCE_DECLARE_WEAK_REFERENCEABLE(xy)
};

/** Forwards its input unchanged; the connections scale it into their targets' ranges. */
class normaliser : public mothernode, public pimpl::parameter_node_base, public pimpl::no_processing
{
public:
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("normaliser"); return id; }
    static juce::String getDescription() { return "normalises the input value"; }
    static constexpr bool isNormalisedModulation() { return true; }

    normaliser() { NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode); }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        static_cast<normaliser*>(obj)->getParameter().call(v);
    }

    void createParameters(ParameterDataList& list) { parameter::add<normaliser, 0>(list, this, parameter::make("Value", 0.0, 1.0, 0.0, 0.0)); }
};

/** Sends 0 and then 1 whenever its parameter is set, so a gate-like target sees a falling and a
    rising edge; counts the impulses for its editor. The output P is the library's run-time holder
    or, in a compiled network, the connection type itself. */
template <typename P>
class resetter_impl : public mothernode, public pimpl::no_processing, public pimpl::output_base<P>
{
public:
    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("resetter"); return id; }
    static juce::String getDescription() { return "Sends an inverted impulse (0,1) to reset gate-like parameters"; }
    static constexpr bool isNormalisedModulation() { return true; }

    resetter_impl() { NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode); }
    ~resetter_impl() override { masterReference.clear(); }

    template <int I>
    static void setParameterStatic(void* obj, double)
    {
        auto& self = *static_cast<resetter_impl*>(obj);
        ++self.resetCounter;
        self.getParameter().call(0.0);
        self.getParameter().call(1.0);
    }

    void createParameters(ParameterDataList& list) { parameter::add<resetter_impl, 0>(list, this, parameter::make("Value", 0.0, 1.0, 0.0, 0.0)); }

    int resetCounter = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(resetter_impl)
};

/** The resetter of the node library. */
using resetter = resetter_impl<parameter::dynamic_base_holder>;
} // namespace scriptnode::control
