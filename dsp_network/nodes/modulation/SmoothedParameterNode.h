/*
 * Wraps a selectable smoother as a node that turns parameter changes into a gliding modulation
 * output. Parameter calls set the target, time and on/off state; each process() or processFrame()
 * call advances the smoother by one step through step(), and a new result waits in pending until
 * handleModulation() collects it. prepare() must come before processing, since it gives the
 * smoother the step rate on which its timing depends.
 */
#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/nodes/control_logic/ControlPolicies.h"
#include "dsp_network/nodes/core/ModOutputValue.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "dsp_network/nodes/modulation/Smoothers.h"

namespace scriptnode::control
{
/** A modulation source that glides towards its "Value": one smoothing step per processing call,
    each new smoothed value reported once. The scaled node sends 0..1, the unscaled one sends the
    value as it is. The pending output is one for the whole node: in a polyphonic network the
    value reported is the one of the voice that processed last. */
template <int NV, bool Scaled>
class smoothed_parameter_pimpl : public mothernode, public polyphonic_base
{
public:
    // These values are the P of setParameterStatic(), and createParameters() adds the parameters
    // in the same order.
    enum Parameters
    {
        Value = 0,
        SmoothingTime,
        Enabled
    };

    static juce::Identifier getStaticId()
    {
        // The id depends on Scaled alone, so every voice count NV shares it.
        static const juce::Identifier id(Scaled ? "smoothed_parameter" : "smoothed_parameter_unscaled");
        return id;
    }

    static juce::String getDescription() { return "Smoothes an incoming modulation signal"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return Scaled; }

    smoothed_parameter_pimpl() : polyphonic_base(getStaticId())
    {
        const auto id = getStaticId();
        pimpl::templated_mode::registerMode(id, "smoothers");
        NodeFlagRegistry::addNodeId(id, NodeFlagRegistry::Flags::TemplateArgumentIsPolyphonic);

        if constexpr (! Scaled)
            NodeFlagRegistry::addNodeId(id, NodeFlagRegistry::Flags::UseUnnormalisedModulation);
    }

    void initialise(NodeBase* n) { smoother.initialise(n); }
    void prepare(PrepareSpecs ps) { smoother.prepare(ps); }

    void reset()
    {
        smoother.reset();
        pending.setModValue(smoother.getLastValue());
    }

    // The block's length plays no part here: timing holds only while calls come at the rate given
    // to prepare().
    void process(ProcessDataDyn&) { step(); }

    template <int C>
    void processFrame(snex::Types::span<float, C>&)
    {
        step();
    }

    bool handleModulation(double& v) noexcept { return pending.getChangedValue(v); }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<smoothed_parameter_pimpl*>(obj);

        if constexpr (P == Value)
            n.smoother.set(v);
        else if constexpr (P == SmoothingTime)
        {
            // A new time does not disturb a linear ramp that is under way: it keeps its step size
            // and count, and the new time counts from the next target.
            if (v != n.smoother.getSmoothingTime())
                n.smoother.setSmoothingTime(v);
        }
        else if constexpr (P == Enabled)
        {
            n.smoother.setEnabled(v > 0.5);

            // While disabled the smoother still accepts targets but repeats its last output.
            // Switching it on jumps to the latest target instead of gliding there from an outdated
            // value.
            if (n.smoother.isEnabled())
                n.smoother.reset();
        }
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<smoothed_parameter_pimpl, Value>(list, this, parameter::make("Value", 0.0, 1.0, 0.0, 0.0));
        parameter::add<smoothed_parameter_pimpl, SmoothingTime>(list, this,
                                                                parameter::make("SmoothingTime", 0.1, 1000.0, 0.1, 100.0));
        parameter::add<smoothed_parameter_pimpl, Enabled>(list, this, parameter::make("Enabled", 0.0, 1.0, 1.0, 1.0));
    }

    smoothers::dynamic<NV> smoother;
    ModOutputValue pending;

private:
    void step() noexcept
    {
        // With the linear ramp at 48000 Hz and blocks of 480 a step lasts 10 ms, so 100 ms make 10
        // steps. Going from 0 to 1, the first call returns 0, the second 0.1 and the eleventh 1;
        // later calls return the same value and report nothing.
        const auto v = smoother.advance();

        if (v != pending.value)
            pending.setModValue(v);
    }
};

// Both aliases smooth alike; they differ in their id, the normalised flag and the extra
// registration in the constructor.
template <int NV>
using smoothed_parameter = smoothed_parameter_pimpl<NV, true>;

template <int NV>
using smoothed_parameter_unscaled = smoothed_parameter_pimpl<NV, false>;
} // namespace scriptnode::control
