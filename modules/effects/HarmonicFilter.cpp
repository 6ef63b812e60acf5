/*
 * Boosts or cuts the harmonics of a played note with a chain of peak filters, one per harmonic. At
 * note start a bank is cleared and tuned to the note's frequency; for every block the effect picks
 * a crossfade value, blends the left and right slider packs into stage gains, and runs the bank.
 * The polyphonic effect keeps banks per voice and the monophonic one has a single bank, while both
 * use the same templated logic for attributes, gains and state. The third slider pack displays the
 * blended curve.
 */
#include "modules/effects/HarmonicFilter.h"

#include "toolkit/identifiers/StaticIdentifier.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivo
{
// HarmonicPeakBank -----------------------------------------------------------------------------

void HarmonicPeakBank::Stage::updateCoefficients() noexcept
{
    // Must run after a change of A, Q or g, since the audio loops read the derived values alone.
    // At 0 dB A is 1, so m1 is 0 and the stage returns its input unchanged. The divisions need A
    // and Q above 0.
    k = 1.0f / (A * Q);
    m1 = (A * A - 1.0f) * k;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void HarmonicPeakBank::Stage::setGain(float dB) noexcept
{
    // applyGains calls this for every block, so an unchanged gain skips the power function and the
    // coefficient update.
    if (dB == lastGain)
    {
        changed = false;
        return;
    }

    lastGain = dB;
    changed = true;
    // Dividing by 40 makes A the square root of the peak's amplitude gain: at 6 dB A is about
    // 1.41, and A * A, the gain at the centre, about 2.
    A = std::pow(10.0f, dB / 40.0f);
    updateCoefficients();
}

void HarmonicPeakBank::Stage::tune(float newG, double bankQ) noexcept
{
    g = newG;
    Q = (float) bankQ;
    updateCoefficients();
}

HarmonicPeakBank::HarmonicPeakBank() noexcept
{
    // With g at 0, a2 and a3 are 0, so a stage with cleared state passes its input through until
    // setFundamental tunes it.
    for (auto& s : stages)
        s.tune(0.0f, 1.0);
}

// Sets the upper limit for later notes; setFundamental may lower activeStages below it for a high
// note, and raises it again for a low one. States are cleared so that a stage returning to use
// does not continue from old values.
void HarmonicPeakBank::setNumStages(int numStages) noexcept
{
    maxNumStages = activeStages = juce::jlimit(1, maxStages, numStages);
    clearStates();
}

void HarmonicPeakBank::clearStates() noexcept
{
    for (auto& s : stages)
        s.clearState();
}

void HarmonicPeakBank::setFundamental(double f0) noexcept
{
    fundamental = f0;

    // Harmonics are kept up to about 0.4 of the sample rate. At 48000 Hz and 2000 Hz the ratio is
    // 9.6, rounded to 10, so a bank of 16 runs 10 stages and the last one sits at 20000 Hz. A
    // fundamental of 0 or less asks for the maximum count.
    const double ratio = f0 > 0.0 ? sampleRate * 0.4 / f0 : (double) maxStages;
    // A tiny fundamental can make the ratio infinite, and converting that to int would be
    // undefined, so it is replaced before the cast.
    const double count = std::isfinite(ratio) ? std::nearbyint(ratio) : (double) maxStages;
    // At least one stage stays active, however high the note is.
    activeStages = juce::jmin(maxNumStages, (int) juce::jlimit(1.0, (double) maxStages, count));

    // The one stage a very high note keeps must stay below Nyquist, or its coefficients blow up.
    const double top = sampleRate * nyquistLimit;
    constexpr float pi = 3.14159265358979f;

    for (int j = 0; j < activeStages; ++j)
    {
        const double frequency = juce::jmin(top, (double) (j + 1) * f0);
        // Stage j is tuned to harmonic j + 1, so stage 0 is the fundamental itself. The tangent
        // compensates for the frequency warping of the digital filter and grows without bound
        // towards Nyquist.
        stages[j].tune(std::tan(pi * (float) frequency / (float) sampleRate), q);
    }
}

namespace
{
/** One stage's coefficients and state in locals for a block. */
struct Runner
{
    explicit Runner(const HarmonicPeakBank::Stage& s) noexcept
        : a1(s.a1), a2(s.a2), a3(s.a3), m1(s.m1), ic1(s.ic1), ic2(s.ic2)
    {
    }

    // One sample of a trapezoidal state variable filter. band and low are solved from the input
    // and the two integrator states, then each state moves to twice its output minus its old
    // value. The peak comes from adding the scaled band output to the input, so the order matters:
    // both outputs are computed before either state changes.
    float step(float x) noexcept
    {
        const float d = x - ic2;
        const float band = a1 * ic1 + a2 * d;
        const float low = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return x + m1 * band;
    }

    // The loops work on copies of the states; without this call the next block would start from
    // stale ones.
    void store(HarmonicPeakBank::Stage& s) const noexcept
    {
        s.ic1 = ic1;
        s.ic2 = ic2;
    }

    const float a1, a2, a3, m1;
    float ic1, ic2;
};
} // namespace

// Filters channel 0 in place, the output of one stage feeding the next, and copies the result to
// channel 1. What channel 1 held before is discarded. With 7 active stages and SSE2, one group of
// four, one pair and one single stage run; without SSE2, three pairs and a single.
void HarmonicPeakBank::process(juce::AudioSampleBuffer& b, int startSample, int numSamples) noexcept
{
    if (b.getNumChannels() < 1 || numSamples <= 0)
        return;

    float* left = b.getWritePointer(0, startSample);
    float* right = b.getNumChannels() > 1 ? b.getWritePointer(1, startSample) : nullptr;

    // Two stages at a time over the whole block, the second one sample behind the first: a
    // stage's state and coefficients stay in registers for the block, and the two stages'
    // chains of dependent operations run side by side (sample after sample through all stages,
    // the states went through memory on every sample and every operation waited for the one
    // before). Each stage sees the same input sequence either way, so the samples are the same.
    int j = 0;

#if defined(__SSE2__)
    // Four stages at a time in the lanes of a vector, each lane one sample behind the one before:
    // the lanes' operations are the stages' own, so the samples stay the same. Lanes that have no
    // sample yet (the first three steps) or no more (the last three) keep their state.
    for (; j + 3 < activeStages; j += 4)
    {
        const Stage* st = stages + j;
        const __m128 a1 = _mm_setr_ps(st[0].a1, st[1].a1, st[2].a1, st[3].a1);
        const __m128 a2 = _mm_setr_ps(st[0].a2, st[1].a2, st[2].a2, st[3].a2);
        const __m128 a3 = _mm_setr_ps(st[0].a3, st[1].a3, st[2].a3, st[3].a3);
        const __m128 m1 = _mm_setr_ps(st[0].m1, st[1].m1, st[2].m1, st[3].m1);
        const __m128 two = _mm_set1_ps(2.0f);
        __m128 ic1 = _mm_setr_ps(st[0].ic1, st[1].ic1, st[2].ic1, st[3].ic1);
        __m128 ic2 = _mm_setr_ps(st[0].ic2, st[1].ic2, st[2].ic2, st[3].ic2);
        __m128 y = _mm_setzero_ps();

        auto stepAt = [&](int s, bool edge)
        {
            // Moves each lane's last output up one lane, so stage k + 1 receives what stage k
            // produced one step earlier. Lane 0 is left at zero for the next input sample.
            const __m128 shifted = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(y), 4));
            // Past the end of the block there is no sample to load: the last three steps feed zero
            // into lane 0, whose state is masked by then, to let the other lanes finish.
            const __m128 x = s < numSamples ? _mm_move_ss(shifted, _mm_load_ss(left + s)) : shifted;
            const __m128 d = _mm_sub_ps(x, ic2);
            const __m128 band = _mm_add_ps(_mm_mul_ps(a1, ic1), _mm_mul_ps(a2, d));
            const __m128 low = _mm_add_ps(_mm_add_ps(ic2, _mm_mul_ps(a2, ic1)), _mm_mul_ps(a3, d));
            __m128 next1 = _mm_sub_ps(_mm_mul_ps(two, band), ic1);
            __m128 next2 = _mm_sub_ps(_mm_mul_ps(two, low), ic2);
            y = _mm_add_ps(x, _mm_mul_ps(m1, band));

            if (edge)
            {
                // Lane k holds sample s - k: it runs while 0 <= s - k < numSamples.
                const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
                // With 2 samples at step 2, lane 0 has finished and lane 3 has not begun, so lanes
                // 1 and 2 run. The outputs of idle lanes need no mask: they shift into lanes that
                // are idle in the following step as well.
                const __m128 runs = _mm_castsi128_ps(_mm_andnot_si128(_mm_cmpgt_epi32(lane, _mm_set1_epi32(s)),
                                                                      _mm_cmpgt_epi32(lane, _mm_set1_epi32(s - numSamples))));
                next1 = _mm_or_ps(_mm_and_ps(runs, next1), _mm_andnot_ps(runs, ic1));
                next2 = _mm_or_ps(_mm_and_ps(runs, next2), _mm_andnot_ps(runs, ic2));
            }

            ic1 = next1;
            ic2 = next2;

            // Lane 3 finishes sample s - 3. Writing there is possible in place because sample s
            // has already been read.
            if (s >= 3)
                left[s - 3] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 3, 3, 3)));
        };

        // The last stage trails the first by three samples, so a block of 64 takes 67 steps. The
        // middle loop leaves out the masks; for blocks of 3 samples or fewer it does not run at
        // all.
        const int steps = numSamples + 3;
        int s = 0;

        for (; s < std::min(3, steps); ++s)
            stepAt(s, true);

        for (; s < numSamples; ++s)
            stepAt(s, false);

        for (; s < steps; ++s)
            stepAt(s, true);

        alignas(16) float state1[4], state2[4];
        _mm_store_ps(state1, ic1);
        _mm_store_ps(state2, ic2);

        for (int k = 0; k < 4; ++k)
        {
            stages[j + k].ic1 = state1[k];
            stages[j + k].ic2 = state2[k];
        }
    }
#endif

    for (; j + 1 < activeStages; j += 2)
    {
        Runner a(stages[j]), b(stages[j + 1]);
        // Primes the pair: the first stage is one sample ahead when the loop starts. For a block
        // of one sample the loop is skipped and the line after it completes that sample.
        float first = a.step(left[0]);

        for (int i = 1; i < numSamples; ++i)
        {
            const float next = a.step(left[i]);
            left[i - 1] = b.step(first);
            first = next;
        }

        left[numSamples - 1] = b.step(first);
        a.store(stages[j]);
        b.store(stages[j + 1]);
    }

    // An odd stage count leaves one stage without a partner.
    if (j < activeStages)
    {
        Runner a(stages[j]);

        for (int i = 0; i < numSamples; ++i)
            left[i] = a.step(left[i]);

        a.store(stages[j]);
    }

    // Skipped when both channels point to the same memory, as the copy would then have source and
    // destination overlapping.
    if (right != nullptr && right != left)
        juce::FloatVectorOperations::copy(right, left, numSamples);
}

// BaseHarmonicFilter ---------------------------------------------------------------------------

BaseHarmonicFilter::BaseHarmonicFilter(MainController* mc) : SliderPackProcessor(mc, 3) {}

// Choices 0 to 4 give 1, 2, 4, 8 and 16 bands. Other choices give 0, which setFilterBandIndex
// treats as a request to leave the slider packs alone.
int BaseHarmonicFilter::getBandCountForChoice(int choice) noexcept
{
    return juce::isPositiveAndBelow(choice, 5) ? (1 << choice) : 0;
}

// Converts the note to hertz in equal temperament, with note 69 at 440 Hz: note 69 with a
// transposition of 12 gives n = 81 and 880 Hz. Fine detune counts in hundredths of a semitone, so
// 50 raises the pitch by half a semitone.
double BaseHarmonicFilter::getFundamental(const MivoEvent& e, int semitoneTranspose)
{
    const int n = (int) (int8_t) (e.getNoteNumber() + semitoneTranspose) + e.getTransposeAmount();
    double f = 440.0 * std::pow(2.0, (n - 69) / 12.0);

    if (e.getCoarseDetune() != 0 || e.getFineDetune() != 0)
        f *= std::pow(2.0, (e.getCoarseDetune() + e.getFineDetune() / 100.0) / 12.0);

    return f;
}

// Called for a changed attribute and also from applyEffect with a modulated value. getAttribute
// and the exported state therefore report the modulated position, and it remains in use once the
// modulation ends.
void BaseHarmonicFilter::setCrossfadeValue(double x)
{
    crossfadeValue = (float) x;
    writeMixPack(x);
}

void BaseHarmonicFilter::writeMixPack(double x)
{
    auto left = getLeftPack();
    auto right = getRightPack();
    auto mix = getMixPack();
    const auto fx = (float) x;

    // A linear blend per slider: -6 on the left and 6 on the right give -3 at x = 0.25. The left
    // pack's count drives the loop, which relies on setFilterBandIndex giving the three packs
    // equal sizes. The notification is asynchronous, since this can run inside audio rendering.
    for (int i = 0; i < left->getNumSliders(); ++i)
        mix->setValue(i, left->getValue(i) * (1.0f - fx) + right->getValue(i) * fx, juce::sendNotificationAsync);
}

// Shared logic ---------------------------------------------------------------------------------

namespace harmonic_detail
{
template <class Effect>
struct Shared
{
    // Common constructor body of both effects. The crossfade chain is added before the chains are
    // finalised and becomes chain 0, the index getCrossfade reads.
    static void construct(Effect& e)
    {
        using CD = ModulatorChain::Collection::ConstructionData;
        e.modChains.addChainRecord(CD { &e, "X-Fade Modulation", ModulatorChain::Collection::Type::Normal,
                                        Modulation::GainMode });
        e.finaliseModulationChains();

        e.editorStateIdentifiers.add(MIVO_STATIC_ID("XFadeChainShown"));

        for (auto n : { "NumFilterBands", "QFactor", "Crossfade", "SemiToneTranspose" })
            e.parameterNames.add(n);

        setFilterBandIndex(e, 0);
        e.forEachBank([&e](HarmonicPeakBank& b) { b.setQ(e.q); });
    }

    static void setFilterBandIndex(Effect& e, int choice)
    {
        const int count = BaseHarmonicFilter::getBandCountForChoice(choice);
        e.filterBandIndex = choice;
        e.numBands = count;

        // An invalid choice leaves the slider packs at their present size, so their values
        // survive, while the banks fall back to one stage.
        if (count > 0)
            for (int i = 0; i < 3; ++i)
                e.getSliderPackUnchecked(i)->setNumSliders(count);

        // A bank cannot have zero stages, so the count is raised to 1. numBands keeps the 0, which
        // stops applyGains from reading a slider.
        const int stages = juce::jlimit(1, HarmonicPeakBank::maxStages, count);
        e.forEachBank([stages](HarmonicPeakBank& b) { b.setNumStages(stages); });
    }

    static float getAttribute(const Effect& e, int index)
    {
        switch (index)
        {
        // The attribute counts from 1 and the stored choice from 0: attribute 5 is choice 4, or 16
        // bands. setAttribute subtracts the same 1, so a value read here can be set again.
        case BaseHarmonicFilter::NumFilterBands:    return (float) (e.filterBandIndex + 1);
        case BaseHarmonicFilter::QFactor:           return (float) e.q;
        case BaseHarmonicFilter::Crossfade:         return e.crossfadeValue;
        case BaseHarmonicFilter::SemiToneTranspose: return (float) e.semitoneTranspose;
        default:                                    return 1.0f;
        }
    }

    static void setAttribute(Effect& e, int index, float value)
    {
        switch (index)
        {
        case BaseHarmonicFilter::NumFilterBands:
            e.setFilterBandIndex((int) value - 1);
            break;
        case BaseHarmonicFilter::QFactor:
            // A Q of 0 (a state without the key) would divide by zero in every stage.
            if (value > 0.0f && std::isfinite(value))
            {
                e.q = value;
                e.forEachBank([value](HarmonicPeakBank& b) { b.setQ(value); });
            }
            break;
        case BaseHarmonicFilter::Crossfade:
            e.setCrossfadeValue(value);
            break;
        case BaseHarmonicFilter::SemiToneTranspose:
            // Takes effect with the next note: the fundamental is computed when a voice starts,
            // not while it sounds.
            e.semitoneTranspose = (int) value;
            break;
        default:
            break;
        }
    }

    /** The chain's value when it holds an active modulator, else the attribute. */
    static float getCrossfade(const Effect& e, int startSample)
    {
        auto c = e.modChains.getChain(0);
        const auto& h = c->getModulatorHandler();
        // A chain holding nothing but inactive modulators must not override the user's setting, so
        // the active lists are tested rather than the chain's existence.
        const bool active = ! c->isBypassed()
                            && (! h.activeVoiceStartList.isEmpty() || ! h.activeEnvelopes.isEmpty()
                                || ! h.activeTimeVariants.isEmpty());

        return active ? e.getModulationValue(0, startSample, 1.0f) : e.crossfadeValue;
    }

    static void applyGains(Effect& e, HarmonicPeakBank& bank, float x)
    {
        auto left = e.getLeftPack();
        auto right = e.getRightPack();
        // A high note may run fewer stages than there are sliders; the sliders above that count
        // then have no effect on it.
        const int n = juce::jmin(e.numBands, bank.getNumActiveStages());

        for (int i = 0; i < n; ++i)
            bank.getStage(i).setGain((1.0f - x) * left->getValue(i) + x * right->getValue(i));
    }

    static juce::ValueTree exportState(const Effect& e, juce::ValueTree v)
    {
        v.setProperty("NumFilterBands", getAttribute(e, BaseHarmonicFilter::NumFilterBands), nullptr);
        v.setProperty("QFactor", getAttribute(e, BaseHarmonicFilter::QFactor), nullptr);
        v.setProperty("SemitoneTranspose", getAttribute(e, BaseHarmonicFilter::SemiToneTranspose), nullptr);
        // The pack getters are called on a non-const effect; the export itself changes nothing.
        auto& self = const_cast<Effect&>(e);
        v.setProperty("LeftSliderPackData", self.getLeftPack()->exportAsText(), nullptr);
        v.setProperty("RightSliderPackData", self.getRightPack()->exportAsText(), nullptr);
        v.setProperty("CrossfadeValue", getAttribute(e, BaseHarmonicFilter::Crossfade), nullptr);
        return v;
    }

    // The order matters. The band count sizes the packs before their values arrive, and the
    // crossfade comes last because setting it fills the mix pack from the restored left and right
    // packs.
    static void restoreState(Effect& e, const juce::ValueTree& v)
    {
        // A missing key reads as 0. For the Q that value is ignored by setAttribute, so the
        // current Q stays; for the band count it becomes choice -1, which keeps the pack sizes.
        auto number = [&v](const char* key) { return (float) v.getProperty(key, 0.0f); };

        e.setAttribute(BaseHarmonicFilter::NumFilterBands, number("NumFilterBands"), juce::dontSendNotification);
        e.setAttribute(BaseHarmonicFilter::QFactor, number("QFactor"), juce::dontSendNotification);
        e.setAttribute(BaseHarmonicFilter::SemiToneTranspose, number("SemitoneTranspose"), juce::dontSendNotification);
        e.getLeftPack()->restoreFromText(v.getProperty("LeftSliderPackData").toString());
        e.getRightPack()->restoreFromText(v.getProperty("RightSliderPackData").toString());
        e.setAttribute(BaseHarmonicFilter::Crossfade, number("CrossfadeValue"), juce::dontSendNotification);
    }
};
} // namespace harmonic_detail

// HarmonicFilter -------------------------------------------------------------------------------

using PolyShared = harmonic_detail::Shared<HarmonicFilter>;
using MonoShared = harmonic_detail::Shared<HarmonicMonophonicFilter>;

HarmonicFilter::HarmonicFilter(MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor(mc, id, numVoices),
      BaseHarmonicFilter(mc),
      voiceCount(numVoices),
      bankCount(juce::jlimit(0, 256, numVoices))
{
    PolyShared::construct(*this);
}

HarmonicFilter::~HarmonicFilter()
{
    // Turns weak references to this effect null while its members still exist, so a holder does
    // not reach a half-destroyed object.
    masterReference.clear();
}

float HarmonicFilter::getAttribute(int index) const { return PolyShared::getAttribute(*this, index); }
void HarmonicFilter::setInternalAttribute(int index, float value) { PolyShared::setAttribute(*this, index, value); }
void HarmonicFilter::setFilterBandIndex(int choice) { PolyShared::setFilterBandIndex(*this, choice); }

void HarmonicFilter::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    // setFundamental divides by the bank's sample rate, so a rate of 0 or less is not passed on.
    if (sampleRate > 0.0)
        forEachBank([sampleRate](HarmonicPeakBank& b) { b.setSampleRate(sampleRate); });
}

void HarmonicFilter::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    VoiceEffectProcessor::startVoice(voiceIndex, noteOn);

    auto& bank = getBank(voiceIndex);
    // The bank may still hold the ringing of the previous note played by this voice; clearing it
    // first keeps that out of the new one.
    bank.clearStates();
    bank.setFundamental(getFundamental(noteOn, semitoneTranspose));
}

void HarmonicFilter::applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    const float x = PolyShared::getCrossfade(*this, startSample);

    // Only the most recent voice shows its crossfade in the mix pack.
    if (voiceIndex == modChains.getChain(0)->getLastStartedVoice() && x != crossfadeValue)
        setCrossfadeValue(x);

    auto& bank = getBank(voiceIndex);
    // Gains are set before processing, so a crossfade change applies to the whole of this block;
    // within a block the gain is constant.
    PolyShared::applyGains(*this, bank, x);
    bank.process(b, startSample, numSamples);
}

juce::ValueTree HarmonicFilter::exportAsValueTree() const
{
    return PolyShared::exportState(*this, VoiceEffectProcessor::exportAsValueTree());
}

void HarmonicFilter::restoreFromValueTree(const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreFromValueTree(v);
    PolyShared::restoreState(*this, v);
}

// HarmonicMonophonicFilter ---------------------------------------------------------------------

HarmonicMonophonicFilter::HarmonicMonophonicFilter(MainController* mc, const juce::String& id)
    : MonophonicEffectProcessor(mc, id), BaseHarmonicFilter(mc)
{
    MonoShared::construct(*this);
}

HarmonicMonophonicFilter::~HarmonicMonophonicFilter()
{
    masterReference.clear();
}

float HarmonicMonophonicFilter::getAttribute(int index) const { return MonoShared::getAttribute(*this, index); }
void HarmonicMonophonicFilter::setInternalAttribute(int index, float value) { MonoShared::setAttribute(*this, index, value); }
void HarmonicMonophonicFilter::setFilterBandIndex(int choice) { MonoShared::setFilterBandIndex(*this, choice); }

void HarmonicMonophonicFilter::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MonophonicEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    if (sampleRate > 0.0)
        bank.setSampleRate(sampleRate);
}

void HarmonicMonophonicFilter::startMonophonicVoice(const MivoEvent& noteOn)
{
    MonophonicEffectProcessor::startMonophonicVoice(noteOn);
    // All notes share this one bank, so a new note cuts the filter's ringing and retunes it, even
    // while an earlier note is still held.
    bank.clearStates();
    bank.setFundamental(getFundamental(noteOn, semitoneTranspose));
}

void HarmonicMonophonicFilter::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    const float x = MonoShared::getCrossfade(*this, startSample);

    // There is one voice, so no choice of voice is needed; the comparison avoids rewriting the mix
    // pack in blocks where nothing moved.
    if (x != crossfadeValue)
        setCrossfadeValue(x);

    MonoShared::applyGains(*this, bank, x);
    bank.process(b, startSample, numSamples);
}

juce::ValueTree HarmonicMonophonicFilter::exportAsValueTree() const
{
    return MonoShared::exportState(*this, MonophonicEffectProcessor::exportAsValueTree());
}

void HarmonicMonophonicFilter::restoreFromValueTree(const juce::ValueTree& v)
{
    // The base class restores its part first, then the shared code applies the filter's own
    // properties from the same tree.
    MonophonicEffectProcessor::restoreFromValueTree(v);
    MonoShared::restoreState(*this, v);
}
} // namespace mivo
