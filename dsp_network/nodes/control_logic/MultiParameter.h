#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/nodes/control_logic/ControlPolicies.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/nodes/control_logic/MultiLogic.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"

#include <utility>

namespace scriptnode::control
{
namespace pimpl
{
/** The part of a multi-parameter node that its editor observes (through a weak reference): a copy
    of the first voice's logic state. */
template <typename LogicType>
class combined_parameter_base
{
public:
    virtual ~combined_parameter_base() { masterReference.clear(); }

    /** A copy of the logic state of the first voice. */
    virtual LogicType getUIData() const = 0;

    ParameterRange currentRange { 0.0, 1.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE(combined_parameter_base)
};
} // namespace pimpl

/** A control node that combines its parameters with a piece of logic (one of multilogic) and sends
    the logic's value through its output whenever the state became dirty.

    Each voice keeps its own logic state. A one-voice node sends from the parameter callback; a
    256-voice node sends only for a single addressed voice, so a change made for all voices reaches
    each voice at its next block.

    The output ParameterType is the library's run-time holder by default; a compiled network gives
    it its connection type instead (call(double)), so a change reaches the target directly.
*/
template <int NV, typename LogicType, typename ParameterType = parameter::dynamic_base_holder>
class multi_parameter : public mothernode,
                        public polyphonic_base,
                        public pimpl::combined_parameter_base<LogicType>,
                        public pimpl::output_base<ParameterType>,
                        public pimpl::no_processing
{
public:
    using Logic = LogicType;

    static juce::Identifier getStaticId() { return LogicType::getStaticId(); }
    static juce::String getDescription() { return LogicType::getDescription(); }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return LogicType::isNormalised; }

    multi_parameter() : polyphonic_base(getStaticId())
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsControlNode);

        if constexpr (! LogicType::isNormalised)
        {
            NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::UseUnnormalisedModulation);

            for (const auto& p : LogicType::getUnscaledParameterIds())
                ControlNodeRegistry::addUnnormalisedParameter(getStaticId(), juce::Identifier(p));
        }
    }

    void prepare(PrepareSpecs ps) override { states.prepare(ps); }

    void reset()
    {
        if constexpr (std::is_same_v<LogicType, multilogic::logic_op>)
            for (auto& s : states)
                s.reset();
    }

    void process(ProcessDataDyn& d) { advanceAndSend(d.getNumSamples()); }

    template <typename FrameType>
    void processFrame(FrameType&)
    {
        advanceAndSend(1);
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& self = *static_cast<multi_parameter*>(obj);

        for (auto& s : self.states)
            s.template setParameter<P>(v);

        self.sendIfDirty();
    }

    void createParameters(ParameterDataList& list) { addParameters(list, std::make_integer_sequence<int, LogicType::NumParameters>()); }

    LogicType getUIData() const override { return states.getVoice(0); }

    PolyData<LogicType, NV>& getStates() noexcept { return states; }

private:
    template <int... P>
    void addParameters(ParameterDataList& list, std::integer_sequence<int, P...>)
    {
        (parameter::add<multi_parameter, P>(list, this, LogicType::getParameterDescription(P)), ...);
    }

    /** False for a 256-voice node while no single voice is addressed. */
    bool hasSingleVoice() const noexcept { return NV == 1 || states.getVoiceIndex() != -1; }

    void advanceAndSend(int numSamples)
    {
        if (! hasSingleVoice())
            return;

        if constexpr (std::is_same_v<LogicType, multilogic::delay_cable>)
            states.get().advance(numSamples);
        else
            juce::ignoreUnused(numSamples);

        sendIfDirty();
    }

    void sendIfDirty()
    {
        if (! hasSingleVoice())
            return;

        auto& s = states.get();

        if (s.dirty)
            this->getParameter().call(s.getValue());
    }

    PolyData<LogicType, NV> states;
};
} // namespace scriptnode::control
