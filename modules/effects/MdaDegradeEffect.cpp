/*
 * Crushes a stereo signal block by block and blends the result with a copy of the input. Every
 * parameter change goes through recalculate(), which turns the 0..1 values into the coefficients
 * the sample loop reads. That loop gathers input until the hold length is reached, quantises and
 * bends the gathered value once, then runs the held value through the low-pass at each sample.
 * Filter stages, held values and the hold counter carry over between calls, so blocks have to
 * arrive in order.
 */
#include "modules/effects/MdaDegradeEffect.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <cmath>

namespace mivo
{
// mdaDegrade -----------------------------------------------------------------------------------

mdaDegrade::mdaDegrade()
{
    // fParam has no initialiser, so all six entries need a value before recalculate() reads them.
    fParam[Headroom] = 0.8f;
    fParam[Quant] = 0.5f;
    fParam[Rate] = 0.5f;
    fParam[PostFilt] = 0.9f;
    fParam[NonLin] = 0.58f;
    fParam[Output] = 0.5f;
    recalculate();
}

void mdaDegrade::setParameter(int index, float value)
{
    // Outside 0..1 the hold length and the quantiser gains overflow; NaN reads as 0.
    if (juce::isPositiveAndBelow(index, (int) numParameters))
        fParam[index] = value > 0.0f ? std::min(value, 1.0f) : 0.0f;

    recalculate();
}

float mdaDegrade::getParameter(int index) const
{
    return juce::isPositiveAndBelow(index, (int) numParameters) ? fParam[index] : 0.0f;
}

void mdaDegrade::recalculate()
{
    float d;

    if (fParam[Rate] > 0.5f)
    {
        d = fParam[Rate] - 0.5f;
        mode = 1.0f;
    }
    else
    {
        d = 0.5f - fParam[Rate];
        mode = 0.0f;
    }

    // The control is symmetric around 0.5: 0.25 and 0.75 both give d = 0.25 and a hold of (int)
    // exp(4.5) = 90 samples, while exactly 0.5 gives 1, a fresh value for each sample.
    tn = std::max(1, (int) std::exp(18.0f * d));
    // processReplacing() tests the counter for equality with tn, so a counter already above a
    // shortened tn would run past it; restarting at 1 rules that out.
    tcount = 1;

    // Maps 0..1 to a ceiling of -30 to 0 dB; the default of 0.8 gives 10^-0.3, about 0.5.
    clp = std::pow(10.0f, 1.5f * fParam[Headroom] - 1.5f);

    // The cutoff runs from about 200 Hz at 0 to 20 kHz at 1.
    const float hz = std::pow(10.0f, 2.0f * fParam[PostFilt] + 2.30104f);
    const float a = 2.0f - (float) std::cos(hz * 0.647f / (float) sampleRate) * 1.9960020780563354f;
    const float b = a * a - 1.598338e-5f;
    fo2 = (std::sqrt(b) - a) / -0.003997922f;
    // The filter applies this gain twice, which makes (1 - fo2)^8 and cancels the DC gain of 1 /
    // (1 - fo2) that each of the eight poles adds.
    fi2 = std::pow(1.0f - fo2, 4.0f);

    // The integer cast moves the resolution in whole powers of two: 0.5 gives g1 = 2^8 = 256 and
    // g2 = 1/512.
    const float g1 = std::pow(2.0f, (float) (int) (12.0f * fParam[Quant]) + 2.0f);
    g2 = 1.0f / (2.0f * g1);
    // Above 0.5 the accumulator holds a sum of tn samples, and the division turns it into their
    // mean.
    g3 = fParam[Rate] > 0.5f ? -g1 / (float) tn : -g1;

    g4 = std::pow(10.0f, 2.0f * fParam[Output] - 1.0f);

    // Above 0.5 both halves of the held signal get an exponent below 1; below 0.5 only the
    // negative half does, because lin2 stays 1.
    if (fParam[NonLin] > 0.5f)
    {
        lin = std::pow(10.0f, 0.3f * (0.5f - fParam[NonLin]));
        lin2 = lin;
    }
    else
    {
        lin = std::pow(10.0f, 0.3f * (fParam[NonLin] - 0.5f));
        lin2 = 1.0f;
    }
}

void mdaDegrade::process(float**, float**, int) {}

void mdaDegrade::processReplacing(float** inputs, float** outputs, int sampleFrames)
{
    const float* in1 = inputs[0];
    const float* in2 = inputs[1];
    float* out1 = outputs[0];
    float* out2 = outputs[1];

    int counter = tcount;

    auto hold = [this](ChannelState& c)
    {
        // Truncating quantiser; g3 is negative, so the held signal is inverted.
        const float q = std::trunc(c.accumulator * g3) * g2;
        // The sign is taken off before pow, since a negative base with a fractional exponent gives
        // NaN. With the default parameters an input of 0.5 becomes trunc(-128) / 512 = -0.25 and
        // then about -0.27, inside the ceiling of 0.5.
        c.held = q > 0.0f ? std::min(clp, std::pow(q, lin2)) : std::max(-clp, -std::pow(-q, lin));
    };

    auto filter = [this](ChannelState& c)
    {
        float* s = c.stages;
        // Each stage reads the value the previous one has just produced for this sample, so the
        // order of these lines matters.
        s[0] = c.held * g4 * fi2 + s[0] * fo2;
        s[1] = s[1] * fo2 + s[0];
        s[2] = s[2] * fo2 + s[1];
        s[3] = s[3] * fo2 + s[2];
        s[4] = s[4] * fo2 + s[3] * fi2;
        s[5] = s[5] * fo2 + s[4];
        s[6] = s[6] * fo2 + s[5];
        s[7] = s[7] * fo2 + s[6];
        return s[7];
    };

    for (int i = 0; i < sampleFrames; ++i)
    {
        // A mode of 1 sums the input over the hold window; 0 keeps just the newest sample.
        left.accumulator = left.accumulator * mode + in1[i];
        right.accumulator = right.accumulator * mode + in2[i];

        if (counter == tn)
        {
            hold(left);
            hold(right);
            left.accumulator = 0.0f;
            right.accumulator = 0.0f;
            // The increment at the end of the pass makes this 1 before the next test, so a window
            // is exactly tn samples long.
            counter = 0;
        }

        out1[i] = filter(left);
        out2[i] = filter(right);
        ++counter;
    }

    // Snapping a faded channel to zero keeps its recursive stages from decaying into denormals,
    // which can be slow to compute.
    const bool clearLeft = std::abs(left.stages[0]) < 1.0e-10f;
    const bool clearRight = std::abs(right.stages[0]) < 1.0e-10f;

    if (clearLeft)
        left.clear();

    if (clearRight)
        right.clear();

    if (! (clearLeft && clearRight))
        tcount = counter;
}

void mdaDegrade::getParameterName(int index, char* text) const
{
    static const char* const names[] = { "Headroom", "Quant", "Rate", "PostFilt", "Non-Lin", "Output" };
    copyTableText(names, index, text);
}

void mdaDegrade::getParameterLabel(int index, char* text) const
{
    static const char* const labels[] = { "dB", "bits", "Hz", "Hz", "Odd<>Eve", "" };
    copyTableText(labels, index, text);
}

void mdaDegrade::getParameterDisplay(int index, char* text) const
{
    // Values are shown in real units: a Rate of 0.75 at 44100 Hz comes out as 44100 / 90 = 490.
    switch (index)
    {
        case Headroom: int2string((1.0f - fParam[Headroom]) * -30.0f, text); break;
        case Quant: int2string(12.0f * fParam[Quant] + 4.0f, text); break;
        case Rate: int2string((float) (sampleRate / (double) tn), text); break;
        case PostFilt: int2string(std::pow(10.0f, 2.0f * fParam[PostFilt] + 2.30104f), text); break;
        case NonLin: int2string(std::abs(fParam[NonLin] - 0.5f) * 200.0f, text); break;
        case Output: int2string(40.0f * fParam[Output] - 20.0f, text); break;
        default: copyText("", text); break;
    }
}

// MdaDegradeEffect -----------------------------------------------------------------------------

MdaDegradeEffect::MdaDegradeEffect(MainController* mc, const juce::String& id) : MdaEffectWrapper(mc, id)
{
    using CD = ModulatorChain::Collection::ConstructionData;
    modChains.addChainRecord(CD { this, "FX Modulation", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
    finaliseModulationChains();
    modChains[DryWetChain]->options.expandToAudioRate = true;

    // The names follow the order of the Attributes enum, so that position and index agree.
    for (auto name : { "Headroom", "Quant", "Rate", "PostFilt", "NonLin", "DryWet" })
        parameterNames.add(IdentifierTable::get(name));

    editorStateIdentifiers.add(MIVO_STATIC_ID("DryWetChainShown"));

    setAlgorithm(new mdaDegrade());
}

float MdaDegradeEffect::getAttribute(int index) const
{
    return index == DryWet ? dryWet : MdaEffectWrapper::getAttribute(index);
}

void MdaDegradeEffect::setInternalAttribute(int index, float value)
{
    if (index == DryWet)
        dryWet = value;
    else
        MdaEffectWrapper::setInternalAttribute(index, value);
}

void MdaDegradeEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MdaEffectWrapper::prepareToPlay(sampleRate, samplesPerBlock);

    // The buffer only grows, so a smaller block size keeps the existing allocation.
    if (samplesPerBlock > dryBuffer.getNumSamples())
        dryBuffer.setSize(3, samplesPerBlock);

    // A restored state sets its parameters before the first preparation, while the rate is
    // still unknown: the post filter would keep coefficients for a rate of -1.
    if (sampleRate > 0.0)
        getDegrade()->recalculate();
}

void MdaDegradeEffect::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    // The dry buffer is written at the same offset as b, so it has to reach startSample +
    // numSamples and not just numSamples.
    if (numSamples <= 0 || b.getNumChannels() < 1 || startSample + numSamples > dryBuffer.getNumSamples())
        return;

    const bool stereo = b.getNumChannels() > 1;
    float* l = b.getWritePointer(0, startSample);
    float* dl = dryBuffer.getWritePointer(0, startSample);
    float* dr = dryBuffer.getWritePointer(1, startSample);

    // The copies come first because the wet result overwrites b in place; a mono block feeds its
    // one channel to both inputs.
    juce::FloatVectorOperations::copy(dl, l, numSamples);
    juce::FloatVectorOperations::copy(dr, stereo ? b.getReadPointer(1, startSample) : l, numSamples);

    // A single routed channel: the right result lands in a third channel that is dropped.
    float* r = stereo ? b.getWritePointer(1, startSample) : dryBuffer.getWritePointer(2, startSample);
    float* inputs[2] = { dl, dr };
    float* outputs[2] = { l, r };
    getDegrade()->processReplacing(inputs, outputs, numSamples);

    if (const float* m = getModulationValues(DryWetChain, startSample))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Modulation scales the knob: 0.5 * 0.8 = 0.4 mixes 40 % wet with 60 % dry.
            const float w = m[i] * dryWet;
            l[i] = l[i] * w + dl[i] * (1.0f - w);

            if (stereo)
                r[i] = r[i] * w + dr[i] * (1.0f - w);
        }

        return;
    }

    const float f = getModulationValue(DryWetChain, startSample) * dryWet;

    for (int i = 0; i < numSamples; ++i)
    {
        l[i] = l[i] * f + dl[i] * (1.0f - f);

        if (stereo)
            r[i] = r[i] * f + dr[i] * (1.0f - f);
    }
}
} // namespace mivo
