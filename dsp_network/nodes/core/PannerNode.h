/*
 * Pans stereo audio in place by handing it to JUCE's panner. prepare() passes the specs on, after
 * which the two audio paths use the panner that get() returns, while the parameter setters loop
 * over the panners. Both paths wrap existing channel pointers in a non-owning block, so no samples
 * are copied on the way in or out.
 */
#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_dsp/juce_dsp.h>

namespace scriptnode::jdsp
{
/** JUCE's panner as a node: one panner per voice, stereo blocks only (other channel counts pass);
    frames run as one-sample blocks. */
template <int NV>
class jpanner : public MivoDspBase, public polyphonic_base
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("jpanner");
        return id;
    }

    static juce::String getDescription() { return {}; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    jpanner() : polyphonic_base(getStaticId()) {}

    /** Sets the rate and resets the gain smoothers (50 ms ramps) of the panners in scope. */
    void prepare(PrepareSpecs ps)
    {
        panners.prepare(ps);
        // The channel count is fixed at 2, matching what both audio paths hand over, and a block
        // size of 0 is raised to 1.
        lastSpecs = { ps.sampleRate, (juce::uint32) juce::jmax(1, ps.blockSize), 2 };

        for (auto& p : panners)
            p.prepare(lastSpecs);
    }

    void reset()
    {
        for (auto& p : panners)
            p.reset();
    }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() != 2)
            return;

        juce::dsp::AudioBlock<float> block(d.getRawDataPointers(), 2, (size_t) d.getNumSamples());
        panners.get().process(juce::dsp::ProcessContextReplacing<float>(block));
    }

    void processFrame(snex::Types::span<float, 2>& frame)
    {
        // The pointers refer to the frame's own samples, so the panner's output lands directly in
        // the frame.
        float* channels[2] = { &frame[0], &frame[1] };
        juce::dsp::AudioBlock<float> block(channels, 2, 1);
        panners.get().process(juce::dsp::ProcessContextReplacing<float>(block));
    }

    void processFrame(snex::Types::span<float, 1>&) {}

    static void setPan(void* obj, double v)
    {
        for (auto& p : static_cast<jpanner*>(obj)->panners)
            p.setPan((float) juce::jlimit(-1.0, 1.0, v));
    }

    static void setRule(void* obj, double v)
    {
        // The cast drops the fraction before the clamp: 2.9 selects rule 2, and 9 ends at 6. The
        // number becomes the enum value, so the choice names in createParameters() must stay in
        // JUCE's enum order.
        const auto rule = (juce::dsp::PannerRule) juce::jlimit(0, 6, (int) v);

        for (auto& p : static_cast<jpanner*>(obj)->panners)
            p.setRule(rule);
    }

    void createParameters(ParameterDataList& list) override
    {
        parameter::add(list, this, 0, parameter::make("Pan", -1.0, 1.0, 0.0, 0.0), setPan);
        parameter::add(list, this, 1, parameter::makeChoice("Rule", { "Linear", "Balanced", "Sine3dB", "Sine4.5dB", "Sine6dB", "Sqrt3dB", "Sqrt4p5dB" }, 1.0), setRule);
    }

    PolyData<juce::dsp::Panner<float>, NV> panners;

private:
    juce::dsp::ProcessSpec lastSpecs { 44100.0, 512, 2 };
};
} // namespace scriptnode::jdsp
