#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/nodes/control_logic/ControlPolicies.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/nodes/core/ModOutputValue.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "dsp_network/nodes/logic/ModeSources.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <cmath>

namespace scriptnode::control
{
/** The timer logic and the sample rate; the value of one tick comes from the logic's mode. */
template <typename TimerLogic>
class timer_base : public mothernode
{
public:
    /** One tick: "Ping" 1, "Toggle" flips the toggle of the voices in scope and gives the new state,
        "Random" a number in [0, 1), "Custom" and unknown modes 0. */
    double getTimerValue() noexcept
    {
        switch ((snex_timer::TimerMode) tlogic.getModeIndex())
        {
            case snex_timer::TimerMode::Ping: return 1.0;
            case snex_timer::TimerMode::Toggle:
            {
                double last = 0.0;

                for (auto& t : tlogic.getToggleState())
                {
                    t = t > 0.5 ? 0.0 : 1.0;
                    last = t;
                }

                return last;
            }
            // A generator of its own: the shared one is not safe on the audio thread.
            case snex_timer::TimerMode::Random: return random.nextDouble();
            default: return 0.0;
        }
    }

    /** Clears the toggle of the voices in scope (other modes keep nothing). */
    void resetLogic() noexcept
    {
        if (tlogic.getModeIndex() == (int) snex_timer::TimerMode::Toggle)
            for (auto& t : tlogic.getToggleState())
                t = 0.0;
    }

    TimerLogic tlogic;
    double sampleRate = 44100.0;

private:
    juce::Random random;
};

/** Sends a modulation value at a fixed interval while active: the value comes from the "Mode"
    property ("Ping", "Toggle", "Random", "Custom"). Counts processed samples, at most one tick per
    block; a 256-voice timer counts per voice. The audio passes unchanged. */
template <int NV, typename TimerLogic = snex_timer>
class timer : public timer_base<TimerLogic>, public polyphonic_base, public pimpl::templated_mode
{
public:
    struct State
    {
        bool active = false;
        int interval = 22050;
        int samplesLeft = 22050;
        ModOutputValue modValue;
    };

    static juce::Identifier getStaticId() { static const juce::Identifier id = mivo::IdentifierTable::get("timer"); return id; }
    static juce::String getDescription() { return "Create a periodic modulation signal if active"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return true; }

    timer() : polyphonic_base(getStaticId()), templated_mode(getStaticId(), "timer_logic")
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::TemplateArgumentIsPolyphonic);
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsOptionalSnexNode);
    }

    void initialise(NodeBase* n) { this->tlogic.initialise(n); }

    void prepare(PrepareSpecs ps)
    {
        // The interval stays as computed: it follows a new rate only when "Interval" is set again.
        this->sampleRate = ps.sampleRate;
        states.prepare(ps);
        this->tlogic.prepare(ps);
    }

    void reset()
    {
        this->resetLogic();
        const auto v = (float) this->getTimerValue();

        for (auto& s : states)
        {
            s.samplesLeft = s.interval;
            s.modValue.setModValue(v);
        }
    }

    void process(ProcessDataDyn& d) { count(d.getNumSamples()); }

    template <typename FrameType>
    void processFrame(FrameType&)
    {
        count(1);
    }

    bool handleModulation(double& v) { return states.get().modValue.getChangedValue(v); }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& self = *static_cast<timer*>(obj);

        if constexpr (P == 0)
        {
            const auto tick = (float) self.getTimerValue();
            const bool on = v > 0.5;

            for (auto& s : self.states)
            {
                if (s.active != on)
                {
                    s.active = on;
                    s.samplesLeft = s.interval;
                    s.modValue.setModValue(tick);
                }
            }
        }
        else
        {
            // Ties to even, as the current rounding mode does.
            const auto samples = (int) std::nearbyint(v * 0.001 * self.sampleRate);

            for (auto& s : self.states)
                s.interval = samples;
        }
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<timer, 0>(list, this, parameter::make("Active", 0.0, 1.0, 1.0, 1.0));
        parameter::add<timer, 1>(list, this, parameter::make("Interval", 0.0, 2000.0, 0.1, 500.0));
    }

    PolyData<State, NV>& getStates() noexcept { return states; }

private:
    void count(int numSamples)
    {
        auto& s = states.get();

        if (! s.active)
            return;

        s.samplesLeft -= numSamples;

        if (s.samplesLeft <= 0)
        {
            s.modValue.setModValue((float) this->getTimerValue());
            s.samplesLeft += s.interval;
        }
    }

    PolyData<State, NV> states;
};
} // namespace scriptnode::control
