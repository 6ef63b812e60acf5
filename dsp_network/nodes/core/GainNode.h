#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <cmath>

namespace scriptnode
{
/** dB to gain factor for node parameters: 0 at -100 dB and below. */
inline double nodeDecibelsToGain(double dB) noexcept
{
    return dB > -100.0 ? std::pow(10.0, dB / 20.0) : 0.0;
}

/** A linear ramp over a fixed number of steps: the smoothed parameter of gain stages. The step
    count follows the smoothing time and the sample rate; a new target restarts the ramp from where
    it is. */
struct LinearRamp
{
    /** steps = smoothing time in samples, rounded (halves to even); 0 makes targets immediate. */
    void setNumSteps(int numSteps) noexcept
    {
        steps = numSteps > 0 ? numSteps : 0;
        stepDivider = steps > 0 ? 1.0f / (float) steps : 0.0f;
    }

    void setTarget(float v) noexcept
    {
        target = v;

        if (steps != 0)
        {
            step = (v - current) * stepDivider;
            stepsLeft = steps;
        }
        else
        {
            current = v;
            step = 0.0f;
            stepsLeft = 0;
        }
    }

    void jumpTo(float v) noexcept
    {
        current = target = v;
        step = 0.0f;
        stepsLeft = 0;
    }

    bool isRamping() const noexcept { return stepsLeft > 0; }

    /** The value for this sample, then one step (the last step lands on the target exactly). */
    float advance() noexcept
    {
        const auto v = current;

        if (stepsLeft > 0)
            current = --stepsLeft == 0 ? target : current + step;

        return v;
    }

    float current = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    float stepDivider = 0.0f;
    int steps = 0;
    int stepsLeft = 0;
};

/** Multiplies every sample by the ramp, any number of channels: each channel runs the same steps
    from the same start, then the ramp state moves on once. */
inline void applyRamp(LinearRamp& r, float** channels, int numChannels, int numSamples) noexcept
{
    LinearRamp after = r;

    for (int c = 0; c < numChannels; ++c)
    {
        LinearRamp local = r;
        auto* d = channels[c];

        for (int i = 0; i < numSamples; ++i)
            d[i] *= local.advance();

        after = local;
    }

    if (numChannels == 0)
        for (int i = 0; i < numSamples; ++i)
            after.advance();

    r = after;
}

namespace core
{
/** A gain stage with a decibel parameter and a linear smoothing ramp per voice. A reset starts the
    voice at the reset value and ramps to the gain, so voices can fade in. */
template <int NV>
class gain_impl : public MivoDspBase, public polyphonic_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("gain");
        return id;
    }

    static juce::String getDescription() { return "A gain module with decibel range and parameter smoothing"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    gain_impl() : polyphonic_base(getStaticId(), NV > 1) {}

    void prepare(PrepareSpecs ps)
    {
        sampleRate = ps.sampleRate;
        ramps.prepare(ps);
        applySmoothing();
    }

    void reset()
    {
        if (sampleRate == 0.0)
            return;

        for (auto& r : ramps)
        {
            r.jumpTo((float) resetValue);
            r.setTarget((float) gainValue);
        }
    }

    void process(ProcessDataDyn& d)
    {
        auto& r = ramps.get();

        if (! r.isRamping())
        {
            // x * 1 is x for every float: a gain resting at 0 dB leaves the block as it is.
            if (r.current == 1.0f)
                return;

            for (int c = 0; c < d.getNumChannels(); ++c)
                juce::FloatVectorOperations::multiply(d.getChannel(c), r.current, d.getNumSamples());
        }
        else
        {
            applyRamp(r, d.getRawDataPointers(), d.getNumChannels(), d.getNumSamples());
        }
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        const auto g = ramps.get().advance();

        for (auto& s : frame)
            s *= g;
    }

    static void setGain(void* obj, double dB)
    {
        auto& n = *static_cast<gain_impl*>(obj);
        n.gainValue = nodeDecibelsToGain(dB);

        for (auto& r : n.ramps)
            r.setTarget((float) n.gainValue);
    }

    static void setSmoothing(void* obj, double ms)
    {
        auto& n = *static_cast<gain_impl*>(obj);
        n.smoothingTime = ms;
        n.applySmoothing();
    }

    static void setResetValue(void* obj, double dB) { static_cast<gain_impl*>(obj)->resetValue = nodeDecibelsToGain(dB); }

    void createParameters(ParameterDataList& list) override
    {
        parameter::add(list, this, 0, parameter::make("Gain", -100.0, 0.0, 0.1, 0.0, -12.0), setGain);
        parameter::add(list, this, 1, parameter::make("Smoothing", 0.0, 1000.0, 0.1, 20.0, 100.0), setSmoothing);
        parameter::add(list, this, 2, parameter::make("ResetValue", -100.0, 0.0, 0.1, 0.0, -12.0), setResetValue);
    }

    double gainValue = 1.0;
    double sampleRate = 0.0;
    double smoothingTime = 20.0;
    double resetValue = 0.0;
    PolyData<LinearRamp, NV> ramps;

private:
    void applySmoothing()
    {
        if (sampleRate <= 0.0)
            return;

        const auto steps = (int) std::nearbyint(smoothingTime / (1000.0 / sampleRate));

        // A change of the time applies to every voice, whatever voice is being rendered.
        for (int v = 0; v < NV; ++v)
            ramps.getVoice(v).setNumSteps(steps);
    }
};
} // namespace core
} // namespace scriptnode
