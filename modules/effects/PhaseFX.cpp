/*
 * Filters audio in place through one phaser per channel, sweeping a shared all-pass coefficient
 * between two frequencies. The attribute setters store values and move ramp targets. applyEffect
 * advances those ramps once per block, gives both phasers the resulting range and then sweeps
 * either sample by sample or with one value for the block, depending on what the modulation chain
 * delivers. The phasers carry their filter memory from block to block, so blocks must arrive in
 * playing order. The frequency range takes effect only after prepareToPlay has supplied a sample
 * rate.
 */
#include "modules/effects/PhaseFX.h"

#include "modules/effects/AttributeState.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/text/FrequencyText.h"

#include <cmath>

#if defined(__SSE2__)
 #include <xmmintrin.h>
#endif

namespace mivo
{
// Phaser --------------------------------------------------------------------------------------

void PhaseFX::Phaser::updateRange() noexcept
{
    // fs starts at -1, so until a real rate arrives the limits stay at 0. Afterwards they are
    // fractions of half the sample rate: 441 Hz at 44100 Hz gives 441 / 22050 = 0.02.
    if (fs > 0.0f)
    {
        dmin = lowerFrequency / (fs / 2.0f);
        dmax = upperFrequency / (fs / 2.0f);
    }
}

void PhaseFX::Phaser::setRange(float f1, float f2) noexcept
{
    // Sorting keeps dmin at or below dmax, so a sweep of 0 is the lower frequency whichever way
    // round the arguments come.
    lowerFrequency = std::min(f1, f2);
    upperFrequency = std::max(f1, f2);
    updateRange();
}

void PhaseFX::Phaser::setSampleRate(float newSampleRate) noexcept
{
    fs = newSampleRate;
    setRange(lowerFrequency, upperFrequency);
}

void PhaseFX::Phaser::setSweep(float m) noexcept
{
    // Below 0 Hz (negative frequencies from a script) the coefficient passes 1 and the stage is unstable.
    const float d = std::max(0.0f, dmin + (dmax - dmin) * m);
    // d = 0 gives a = 1 and d = 1, half the sample rate, gives a = 0. At 2205 Hz and 44100 Hz, d
    // is 0.1 and a is 0.9 / 1.1, about 0.818.
    a = (1.0f - d) / (1.0f + d);
}

void PhaseFX::Phaser::reset() noexcept
{
    // Clears only the signal memory; range, coefficient and feedback survive.
    stages.fill(0.0f);
    z1 = 0.0f;
}

void PhaseFX::Phaser::processPair(Phaser& left, Phaser& right, float* l, float* r, int numSamples, float dry, float wet,
                                  const float* sweep) noexcept
{
#if defined(__SSE2__)
    // The left phaser in the first lane, the right one in the second; each operation is the
    // scalar one's, in its order.
    auto pair = [](float a, float b) { return _mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b)); };

    // Without a sweep this coefficient holds for the whole block, so the caller has to run
    // setSweep() on both phasers first.
    __m128 a = pair(left.a, right.a);
    const __m128 fb = pair(left.fb, right.fb);
    const __m128 dmin = pair(left.dmin, right.dmin);
    const __m128 range = _mm_sub_ps(pair(left.dmax, right.dmax), dmin);
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 d = _mm_set1_ps(dry), w = _mm_set1_ps(wet);
    __m128 z1 = pair(left.z1, right.z1);
    __m128 s[numStages];

    for (int k = 0; k < numStages; ++k)
        s[k] = pair(left.stages[(size_t) k], right.stages[(size_t) k]);

    for (int i = 0; i < numSamples; ++i)
    {
        if (sweep != nullptr)
        {
            // setSweep(): max(0, dmin + (dmax - dmin) * m), a NaN giving 0 as std::max does.
            const __m128 delay = _mm_max_ps(_mm_add_ps(dmin, _mm_mul_ps(range, _mm_set1_ps(sweep[i]))), zero);
            a = _mm_div_ps(_mm_sub_ps(one, delay), _mm_add_ps(one, delay));
        }

        const __m128 x = _mm_unpacklo_ps(_mm_load_ss(l + i), _mm_load_ss(r + i));
        // z1 is still the last stage's output from the previous sample, which gives the feedback
        // loop its one-sample delay.
        __m128 u = _mm_add_ps(x, _mm_mul_ps(fb, z1));

        for (auto& z : s)
        {
            // y needs the state left by the previous sample, so it is computed before z is
            // overwritten. Each stage has unity gain at all frequencies and shifts only the phase;
            // the notches appear when x is added back.
            const __m128 y = _mm_sub_ps(z, _mm_mul_ps(a, u));
            z = _mm_add_ps(_mm_mul_ps(a, y), u);
            u = y;
        }

        z1 = u;
        const __m128 out = _mm_add_ps(_mm_mul_ps(d, x), _mm_mul_ps(w, _mm_add_ps(x, u)));
        _mm_store_ss(l + i, out);
        // _mm_store_ss writes the lowest lane only, so the right sample is moved there first.
        _mm_store_ss(r + i, _mm_shuffle_ps(out, out, 1));
    }

    auto split = [](__m128 v, float& first, float& second)
    {
        first = _mm_cvtss_f32(v);
        second = _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1));
    };

    // The loop worked on local copies. Writing them back lets the next block continue seamlessly,
    // and the coefficient ends as the last swept one, as it does after the scalar loop.
    split(a, left.a, right.a);
    split(z1, left.z1, right.z1);

    for (int k = 0; k < numStages; ++k)
        split(s[k], left.stages[(size_t) k], right.stages[(size_t) k]);
#else
    for (int i = 0; i < numSamples; ++i)
    {
        if (sweep != nullptr)
        {
            left.setSweep(sweep[i]);
            right.setSweep(sweep[i]);
        }

        l[i] = dry * l[i] + wet * left.process(l[i]);
        r[i] = dry * r[i] + wet * right.process(r[i]);
    }
#endif
}

// PhaseFX -------------------------------------------------------------------------------------

juce::String PhaseFX::frequencyToText(float hz)
{
    return mivo::frequencyToText(hz);
}

PhaseFX::PhaseFX(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    using CD = ModulatorChain::Collection::ConstructionData;
    modChains.addChainRecord(CD { this, "Phase Modulation", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
    finaliseModulationChains();

    // applyEffect indexes the modulation values by sample, so it relies on the chain being
    // expanded to one value per sample.
    modChains[PhaseModulationChain]->options.expandToAudioRate = true;

    // The converter may outlive the effect; it then finds a null reference and falls back to a
    // percentage.
    juce::WeakReference<PhaseFX> self(this);

    modChains.getChain(PhaseModulationChain)->valueToTextConverter = [self](float v)
    {
        if (auto* e = self.get())
            return frequencyToText(e->frequency1 + (e->frequency2 - e->frequency1) * v);

        return juce::String(juce::roundToInt(v * 100.0f)) + "%";
    };

    for (auto name : { "Frequency1", "Frequency2", "Feedback", "Mix" })
        parameterNames.add(name);

    editorStateIdentifiers.add(MIVO_STATIC_ID("PhaseModulationChainShown"));
}

PhaseFX::~PhaseFX()
{
    // Turns the weak references null before the members they lead to are destroyed.
    masterReference.clear();
}

float PhaseFX::getAttribute(int index) const
{
    switch (index)
    {
        case Frequency1: return frequency1;
        case Frequency2: return frequency2;
        case Feedback: return feedback;
        case Mix: return mix;
        default: return 1.0f;
    }
}

void PhaseFX::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case Frequency1:
            frequency1 = value;
            // The stored value is visible to getAttribute at once, while the sound follows the
            // ramp in applyEffect.
            frequency1Ramp.setTargetValue(value);
            break;
        case Frequency2:
            frequency2 = value;
            frequency2Ramp.setTargetValue(value);
            break;
        case Feedback:
            feedback = value;
            // At a feedback of 1 the loop gain is 0.99, so the resonance still decays.
            // getAttribute returns the unscaled value.
            leftPhaser.setFeedback(value * 0.99f);
            rightPhaser.setFeedback(value * 0.99f);
            break;
        case Mix: mix = value; break;
        default: break;
    }
}

void PhaseFX::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    // The negated comparison also rejects NaN. A repeated call at the same rate leaves ramps and
    // phasers untouched.
    if (! (sampleRate > 0.0) || sampleRate == lastSampleRate)
        return;

    lastSampleRate = sampleRate;

    // The ramps advance once per block: 50 ms worth of blocks.
    const int steps = (int) std::floor(0.05 * sampleRate / std::max(1, samplesPerBlock));

    // At 44100 Hz with 512 samples per block this is floor(4.3) = 4 steps. With 4096 samples it is
    // 0, and a new target is then reached immediately.
    frequency1Ramp.reset(steps);
    frequency1Ramp.setTargetValue(frequency1);
    frequency2Ramp.reset(steps);
    frequency2Ramp.setTargetValue(frequency2);

    leftPhaser.setSampleRate((float) sampleRate);
    rightPhaser.setSampleRate((float) sampleRate);
}

void PhaseFX::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    if (b.getNumChannels() < 1 || numSamples <= 0)
        return;

    const float f1 = frequency1Ramp.getNextValue();
    const float f2 = frequency2Ramp.getNextValue();
    // The range has to be set before setSweep() or processPair(), because both derive the
    // coefficient from dmin and dmax.
    leftPhaser.setRange(f1, f2);
    rightPhaser.setRange(f1, f2);

    float* l = b.getWritePointer(0, startSample);
    float* r = b.getNumChannels() > 1 ? b.getWritePointer(1, startSample) : nullptr;
    const float wet = mix;
    // dry and wet add up to 1 and the phaser output already contains x, so the input keeps unity
    // gain: a mix of 0.25 gives x + 0.25 * u.
    const float dry = 1.0f - mix;

    if (const float* v = getModulationValues(PhaseModulationChain, startSample))
    {
        if (r != nullptr)
        {
            Phaser::processPair(leftPhaser, rightPhaser, l, r, numSamples, dry, wet, v);
            return;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            leftPhaser.setSweep(v[i]);
            l[i] = dry * l[i] + wet * leftPhaser.process(l[i]);
        }

        return;
    }

    const float c = getModulationValue(PhaseModulationChain, startSample);
    // One coefficient serves the whole block, which spares a division per sample.
    leftPhaser.setSweep(c);
    rightPhaser.setSweep(c);

    if (r == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
            l[i] = dry * l[i] + wet * leftPhaser.process(l[i]);

        return;
    }

    Phaser::processPair(leftPhaser, rightPhaser, l, r, numSamples, dry, wet, nullptr);
}

juce::ValueTree PhaseFX::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    storeAttributes(*this, v, numAttributes);

    return v;
}

void PhaseFX::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    restoreAttributes(*this, v, numAttributes);
}
} // namespace mivo
