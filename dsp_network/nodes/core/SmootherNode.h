#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
// The engine's one-pole smoother lives with the script widgets, which used it first; it depends on
// juce_core only, so the node library can use it without pulling anything else of that layer in.
#include "toolkit/dsp/Smoother.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <cmath>

namespace scriptnode::core
{
/** Low-pass filters the first channel of its input, per voice; a note-on or reset restarts the
    voice's filter from the default value. */
template <int NV>
class smoother : public mothernode, public polyphonic_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("smoother");
        return id;
    }

    static juce::String getDescription() { return "Smoothes the input signal using a low pass filter"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    smoother() : polyphonic_base(getStaticId()) {}

    /** One voice: the ramp towards the default value and the low-pass filter. */
    struct State
    {
        void resetTo(float v) noexcept
        {
            rampValue = rampTarget = v;
            rampStep = 0.0f;
            rampStepsLeft = 0;
            ramping = false;
            lowPass.setState(v);
        }

        float rampValue = 0.0f;
        float rampTarget = 0.0f;
        float rampStep = 0.0f;
        int rampStepsLeft = 0;
        bool ramping = false;
        mivo::Smoother lowPass;
    };

    void prepare(PrepareSpecs ps)
    {
        states.prepare(ps);
        sampleRate = ps.sampleRate;

        for (auto& s : states)
        {
            s.lowPass.prepareToPlay(ps.sampleRate);
            s.lowPass.setSmoothingTime((float) smoothingTime);
        }
    }

    void reset()
    {
        for (auto& s : states)
            s.resetTo(defaultValue);
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        if (e.isNoteOn())
            states.get().resetTo(defaultValue);
    }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() > 0)
            states.get().lowPass.smoothBuffer(d.getChannel(0), d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        frame[0] = states.get().lowPass.smooth(frame[0]);
    }

    static void setSmoothingTime(void* obj, double t)
    {
        auto& n = *static_cast<smoother*>(obj);
        n.smoothingTime = t;

        for (auto& s : n.states)
            s.lowPass.setSmoothingTime((float) t);
    }

    /** With a smoothing time the voices ramp towards the new default over that time; without one,
        or while the time is shorter than a sample (or no rate is known yet), they jump to it. */
    static void setDefaultValue(void* obj, double v)
    {
        auto& n = *static_cast<smoother*>(obj);
        n.defaultValue = (float) v;

        const auto steps = n.smoothingTime > 0.0 ? (int) std::nearbyint(n.smoothingTime / 1000.0 * n.sampleRate) : 0;

        for (auto& s : n.states)
        {
            if (steps >= 1)
            {
                s.rampTarget = n.defaultValue;
                s.rampStep = (n.defaultValue - s.rampValue) / (float) steps;
                s.rampStepsLeft = steps;
                s.ramping = true;
            }
            else
            {
                s.resetTo(n.defaultValue);
            }
        }
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add(list, this, 0, parameter::make("SmoothingTime", 0.0, 2000.0, 0.1, 100.0, 100.0), setSmoothingTime);
        parameter::add(list, this, 1, parameter::make("DefaultValue", 0.0, 1.0, 0.0, 0.0), setDefaultValue);
    }

    double smoothingTime = 100.0;
    float defaultValue = 0.0f;
    double sampleRate = 0.0;
    PolyData<State, NV> states;
};
} // namespace scriptnode::core
