#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/nodes/filters/FilterDisplayLink.h"
#include "toolkit/dsp/MultiChannelFilter.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"

namespace scriptnode::filters
{
/** The node behind the nine filter ids: one multi-channel filter per voice, six parameters, and a
    filter-data display that follows the parameters without any work on the audio thread.

    Setters only store targets (the filter ramps and recomputes at its next update) and post a
    display event; a block or frame is filtered by the filter of the voice being rendered.
*/
template <class FilterType, int NV>
class FilterNodeBase : public polyphonic_base, public data::FilterDisplayLink
{
public:
    enum Parameters
    {
        Frequency,
        Q,
        Gain,
        Smoothing,
        Mode,
        Enabled
    };

    static juce::Identifier getStaticId() { return FilterType::getFilterType(); }
    static juce::String getDescription() { return "A filter node"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    FilterNodeBase() : polyphonic_base(getStaticId()) {}

    void prepare(PrepareSpecs ps)
    {
        sampleRate = ps.sampleRate;
        filter.prepare(ps);

        for (auto& f : filter)
        {
            f.resetForChannels(ps.numChannels);
            f.setSampleRate(ps.sampleRate);
        }

        setDisplaySampleRate(ps.sampleRate);
    }

    void reset()
    {
        for (auto& f : filter)
            f.reset();
    }

    void process(ProcessDataDyn& d)
    {
        if (! enabled)
            return;

        // Refers to the block's channels (no copy; the pointer table stays inside the buffer
        // object for the channel counts a network has).
        juce::AudioBuffer<float> view(d.getRawDataPointers(), d.getNumChannels(), d.getNumSamples());
        mivo::FilterRenderData rd(view);
        filter.get().render(rd);
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        if (enabled)
            filter.get().processFrame(frame.begin(), C);
    }

    void setFrequency(double v)
    {
        for (auto& f : filter)
            f.setFrequency(v);

        sendCoefficientUpdateMessage();
    }

    void setQ(double v)
    {
        for (auto& f : filter)
            f.setQ(v);

        sendCoefficientUpdateMessage();
    }

    void setGain(double dB)
    {
        const double factor = dB > -100.0 ? std::pow(10.0, dB * 0.05) : 0.0;

        for (auto& f : filter)
            f.setGain(factor);

        sendCoefficientUpdateMessage();
    }

    /** The displayed curve does not depend on the smoothing time: nothing is posted. */
    void setSmoothing(double seconds)
    {
        for (auto& f : filter)
            f.setSmoothing(seconds);
    }

    void setMode(double v)
    {
        const auto m = v == v ? (int) juce::jlimit(-2147483648.0, 2147483647.0, v) : 0;

        for (auto& f : filter)
            f.setType(m);

        sendCoefficientUpdateMessage();
    }

    void setEnabled(double v)
    {
        enabled = v != 0.0;
        sendCoefficientUpdateMessage();
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<FilterNodeBase*>(obj);

        if constexpr (P == Frequency)
            n.setFrequency(v);
        else if constexpr (P == Q)
            n.setQ(v);
        else if constexpr (P == Gain)
            n.setGain(v);
        else if constexpr (P == Smoothing)
            n.setSmoothing(v);
        else if constexpr (P == Mode)
            n.setMode(v);
        else
            n.setEnabled(v);
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<FilterNodeBase, Frequency>(list, this, parameter::make("Frequency", 20.0, 20000.0, 0.0, 1000.0, 1000.0));
        parameter::add<FilterNodeBase, Q>(list, this, parameter::make("Q", 0.3, 9.9, 0.0, 1.0, 1.0));
        parameter::add<FilterNodeBase, Gain>(list, this, parameter::make("Gain", -18.0, 18.0, 0.0, 0.0, 0.0));
        parameter::add<FilterNodeBase, Smoothing>(list, this, parameter::make("Smoothing", 0.0, 1.0, 0.0, 0.01, 0.1));

        auto mode = parameter::make("Mode", 0.0, 1.0, 0.0, 0.0);
        mode.setParameterValueNames(FilterType::getModes());
        parameter::add<FilterNodeBase, Mode>(list, this, mode);

        auto enabled = parameter::make("Enabled", 0.0, 1.0, 0.0, 1.0);
        enabled.setParameterValueNames({ "Off", "On" });
        parameter::add<FilterNodeBase, Enabled>(list, this, enabled);
    }

    /** Zeros while switched off, else voice 0's targets (whatever voice rendered last). */
    juce::IIRCoefficients getApproximateCoefficients() const override
    {
        if (! enabled)
            return {};

        return filter.getVoice(0).getApproximateCoefficients();
    }

    bool isEnabled() const noexcept { return enabled; }
    double getSampleRate() const noexcept { return sampleRate; }

    PolyData<FilterType, NV> filter;

private:
    double sampleRate = -1.0;
    bool enabled = true;
};

template <int NV> using svf = FilterNodeBase<mivo::MultiChannelFilter<mivo::StateVariableFilterSubType>, NV>;
template <int NV> using svf_eq = FilterNodeBase<mivo::MultiChannelFilter<mivo::StateVariableEqSubType>, NV>;
template <int NV> using biquad = FilterNodeBase<mivo::MultiChannelFilter<mivo::StaticBiquadSubType>, NV>;
template <int NV> using one_pole = FilterNodeBase<mivo::MultiChannelFilter<mivo::SimpleOnePoleSubType>, NV>;
template <int NV> using ring_mod = FilterNodeBase<mivo::MultiChannelFilter<mivo::RingmodFilterSubType>, NV>;
template <int NV> using allpass = FilterNodeBase<mivo::MultiChannelFilter<mivo::PhaseAllpassSubType>, NV>;
template <int NV> using ladder = FilterNodeBase<mivo::MultiChannelFilter<mivo::LadderSubType>, NV>;
template <int NV> using moog = FilterNodeBase<mivo::MultiChannelFilter<mivo::MoogFilterSubType>, NV>;
template <int NV> using linkwitzriley = FilterNodeBase<mivo::MultiChannelFilter<mivo::LinkwitzRiley>, NV>;
} // namespace scriptnode::filters
