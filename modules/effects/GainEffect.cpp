/*
 * Applies polarity, delay, smoothed gain, stereo width and balance to a buffer, in that order.
 * Settings arrive through setInternalAttribute, which converts them from user units to the factors
 * used on samples. For each block renderNextBlock computes the modulation values, and applyEffect
 * then reads them through getChainValue, so the two must run in that order with the same start
 * sample. prepareToPlay sizes the ramps, delay lines and balance smoother for the current rate and
 * block size.
 */
#include "modules/effects/GainEffect.h"

#include "modules/effects/AttributeState.h"
#include "modules/effects/Decibels.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace mivo
{
namespace
{
#if defined(__x86_64__) && defined(__GNUC__)
// This runs during static initialisation, so the processor data is set up explicitly before it is
// queried.
bool detectWideGain() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// false until static initialisation has run, which is the general multiply: correct at any time.
const bool wideGain = detectWideGain();

/** Both channels times one gain, eight samples a vector; returns the samples done. */
__attribute__((target("avx2"))) int scaleBothWide(float* l, float* r, float gain, int numSamples) noexcept
{
    // The target attribute lets this one function use AVX2 instructions, so it may run only after
    // wideGain has confirmed support.
    const __m256 g = _mm256_set1_ps(gain);
    int i = 0;

    // Stops before a partial vector: 20 samples give i = 16 and leave 4 to the caller. Loads and
    // stores are the unaligned kind because a block can start at any sample.
    for (; i + 8 <= numSamples; i += 8)
    {
        _mm256_storeu_ps(l + i, _mm256_mul_ps(_mm256_loadu_ps(l + i), g));
        _mm256_storeu_ps(r + i, _mm256_mul_ps(_mm256_loadu_ps(r + i), g));
    }

    return i;
}
#else
constexpr bool wideGain = false;
// Reports no samples done, so scaleBoth would handle the full block with the general multiply.
int scaleBothWide(float*, float*, float, int) noexcept { return 0; }
#endif

/** The steady gain on a stereo pair in one pass: the same products as a multiply per channel. */
void scaleBoth(float* l, float* r, float gain, int numSamples) noexcept
{
    const int done = wideGain ? scaleBothWide(l, r, gain, numSamples) : 0;

    // Finishes what the vector loop left, or the whole block if it did not run.
    if (done < numSamples)
    {
        juce::FloatVectorOperations::multiply(l + done, gain, numSamples - done);
        juce::FloatVectorOperations::multiply(r + done, gain, numSamples - done);
    }
}
} // namespace

GainEffect::GainEffect(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    for (auto* d : { &leftDelay, &rightDelay })
    {
        d->setSampleRate(44100.0);
        d->setFadeTimeSamples(1024);
    }

    using CD = ModulatorChain::Collection::ConstructionData;
    using Type = ModulatorChain::Collection::Type;
    modChains.addChainRecord(CD { this, "Gain Modulation", Type::Normal, Modulation::GainMode });
    modChains.addChainRecord(CD { this, "Delay Modulation", Type::Normal, Modulation::GainMode });
    modChains.addChainRecord(CD { this, "Width Modulation", Type::Normal, Modulation::GainMode });
    modChains.addChainRecord(CD { this, "Pan Modulation", Type::Normal, Modulation::PanMode });
    finaliseModulationChains();

    const auto& parameterIds = MIVO_STATIC_ID_LIST("Gain", "Delay", "Width", "Balance", "InvertPolarity");
    parameterNames.addArray(parameterIds.data(), (int) parameterIds.size());

    const auto& stateIds = MIVO_STATIC_ID_LIST("GainChainShown", "DelayChainShown", "WidthChainShown", "BalanceChainShown");
    editorStateIdentifiers.addArray(stateIds.data(), (int) stateIds.size());

    // The converters outlive nothing: a chain asking after the effect is gone shows a plain percentage.
    juce::WeakReference<GainEffect> self(this);

    auto fallback = [](float v) { return juce::String(juce::roundToInt(v * 100.0f)) + "%"; };

    modChains.getChain(GainChain)->valueToTextConverter = [self, fallback](float v)
    {
        auto* e = self.get();
        if (e == nullptr)
            return fallback(v);

        // The chain value scales the linear factor, not the decibels: at -6 dB with v = 0.5, about
        // 0.501 becomes 0.251 and shows as -12.0 dB.
        const float g = decibels::toFactor(e->getAttribute(Gain));
        const float level = decibels::fromFactor(g * v);
        return juce::String(level, 1) + " dB";
    };

    modChains.getChain(DelayChain)->valueToTextConverter = [self, fallback](float v)
    {
        auto* e = self.get();
        return e == nullptr ? fallback(v) : juce::String(juce::roundToInt(e->getAttribute(Delay) * v)) + " ms";
    };

    modChains.getChain(WidthChain)->valueToTextConverter = [self, fallback](float v)
    {
        auto* e = self.get();
        if (e == nullptr)
            return fallback(v);

        // Same formula as in applyEffect: the chain scales the distance from 100%, so a width of
        // 150 with v = 0.5 shows 125% and v = 0 shows 100%.
        return juce::String(juce::roundToInt(((e->getAttribute(Width) / 100.0f - 1.0f) * v + 1.0f) * 100.0f)) + "%";
    };

    modChains.getChain(BalanceChain)->valueToTextConverter = [self, fallback](float v)
    {
        auto* e = self.get();
        if (e == nullptr)
            return fallback(v);

        // The sign picks the side: a balance of -40 with v = 0.5 shows "20 L". Values that round
        // to 0 show "C".
        const int b = juce::roundToInt(e->getAttribute(Balance) * v);
        if (b == 0)
            return juce::String("C");

        return juce::String(std::abs(b)) + (b > 0 ? " R" : " L");
    };
}

GainEffect::~GainEffect()
{
    // Cleared before the members go, so a converter called from here on gets null and uses its
    // fallback.
    masterReference.clear();
}

float GainEffect::getAttribute(int index) const
{
    // Undoes the conversions of setInternalAttribute, for example a stored width of 1.5 reads as
    // 150. The delay is stored in milliseconds as given.
    switch (index)
    {
        case Gain: return decibels::fromFactor(gain);
        case Delay: return delay;
        case Width: return width * 100.0f;
        case Balance: return balance;
        case InvertPolarity: return invertPolarity ? 1.0f : 0.0f;
        default: return 1.0f;
    }
}

void GainEffect::setInternalAttribute(int index, float value)
{
    // A value that is no number keeps the last: the gain, width and balance reach every sample.
    if (! std::isfinite(value))
        return;

    switch (index)
    {
        case Gain: gain = decibels::toFactor(value); break;
        case Delay:
            delay = value;
            // The delay lines take seconds, so 250 ms is passed as 0.25.
            leftDelay.setDelayTimeSeconds(value / 1000.0);
            rightDelay.setDelayTimeSeconds(value / 1000.0);
            break;
        case Width: width = value / 100.0f; break;
        case Balance: balance = value; break;
        case InvertPolarity: invertPolarity = value != 0.0f; break;
        default: break;
    }
}

void GainEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    // The base class has been prepared by now, but without a usable rate the lengths below cannot
    // be computed.
    if (sampleRate <= 0.0)
        return;

    for (auto* d : { &leftDelay, &rightDelay })
    {
        d->setSampleRate(sampleRate);
        // A change of delay time fades over one block length.
        d->setFadeTimeSamples(samplesPerBlock);
        d->prepareStorage();
    }

    // The gain glides over 50 ms, which is 2205 steps at 44100 Hz.
    leftGainRamp.reset((int) std::floor(0.05 * sampleRate));
    rightGainRamp.reset((int) std::floor(0.05 * sampleRate));

    // The smoother is advanced once per block, so its rate is blocks per second: 48000 / 512 =
    // 93.75. The lower bound of 1 prevents a division by zero.
    balanceSmoother.prepareToPlay(sampleRate / std::max(1, samplesPerBlock));
    balanceSmoother.setSmoothingTime(1000.0f);

    // Both ramps jump to the current gain, so playback does not begin with a glide from an older
    // value.
    leftGainRamp.setCurrentAndTargetValue(gain);
    rightGainRamp.setCurrentAndTargetValue(gain);
}

void GainEffect::renderNextBlock(juce::AudioSampleBuffer&, int startSample, int numSamples)
{
    // No audio is changed here; the values wait for applyEffect.
    modChains.calculateMonophonicValues(startSample, numSamples);
}

float GainEffect::getChainValue(int chainIndex, int startSample) const noexcept
{
    auto* c = modChains[chainIndex];

    // A missing chain gives its neutral value: 0 where values are added, 1 where they are
    // multiplied.
    if (c == nullptr)
        return chainIndex == BalanceChain ? 0.0f : 1.0f;

    // The computed values hold one entry per eight samples, so start sample 64 reads entry 8.
    // Without such values the chain's constant for the block is used.
    const float timeVariant = c->getMonophonicValues() != nullptr ? c->getMonophonicValues()[startSample / 8]
                                                                  : c->getMonophonicConstant();

    // The single voice's start value joins the time-variant value the way the chain's mode combines.
    const float voiceStart = c->getConstantVoiceValue(0);
    return c->getChain()->isAdditive() ? timeVariant + voiceStart : timeVariant * voiceStart;
}

void GainEffect::applyRamp(juce::SmoothedValue<float>& ramp, float* data, int numSamples)
{
    // A settled ramp needs one vector multiply. A moving one is stepped per sample, and because
    // stepping advances it, each channel needs a ramp of its own.
    if (! ramp.isSmoothing())
    {
        juce::FloatVectorOperations::multiply(data, ramp.getTargetValue(), numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        data[i] *= ramp.getNextValue();
}

int GainEffect::getCurrentDelaySamples(int channel) const noexcept
{
    return channel == 0 ? leftDelay.getCurrentDelay() : rightDelay.getCurrentDelay();
}

std::pair<float, float> GainEffect::getPanGains(float b)
{
    // The exact centre returns 1 for both sides, because the cosine and sine below could differ by
    // rounding and applyEffect compares the two gains.
    if (b == 0.0f)
        return { 1.0f, 1.0f };

    // Constant-power law, scaled to 1 at the centre. A balance of 50 gives c = 0.5 and an angle of
    // 3/8 pi, so left is about 0.54 and right about 1.31. At 100 left is practically 0 and right
    // about 1.41.
    const float c = juce::jlimit(-1.0f, 1.0f, b / 100.0f);
    const float angle = (c + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    return { juce::MathConstants<float>::sqrt2 * std::cos(angle), juce::MathConstants<float>::sqrt2 * std::sin(angle) };
}

void GainEffect::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    if (b.getNumChannels() < 1 || numSamples <= 0)
        return;

    // A single routed channel is treated as both sides of the pair, so width and balance leave it alone.
    const bool stereo = b.getNumChannels() > 1;
    float* l = b.getWritePointer(0, startSample);
    float* r = stereo ? b.getWritePointer(1, startSample) : nullptr;

    // One reading of each setting per block: another thread may change them meanwhile.
    const float gainNow = gain, delayNow = delay, widthNow = width, balanceNow = balance;

    // This covers all channels of the buffer, while the steps below work on the first two.
    if (invertPolarity && ! b.hasBeenCleared())
        for (int c = 0; c < b.getNumChannels(); ++c)
            juce::FloatVectorOperations::negate(b.getWritePointer(c, startSample), b.getReadPointer(c, startSample), numSamples);

    const float target = getChainValue(GainChain, startSample) * gainNow;
    leftGainRamp.setTargetValue(target);
    rightGainRamp.setTargetValue(target);

    const float delayMod = getChainValue(DelayChain, startSample);

    if (delayMod != 1.0f)
    {
        leftDelay.setDelayTimeSeconds(delayMod * delayNow / 1000.0);
        rightDelay.setDelayTimeSeconds(delayMod * delayNow / 1000.0);
    }

    // The setting itself decides here, not its modulated value; at 0 the delay lines are skipped.
    if (delayNow != 0.0f)
    {
        leftDelay.processBlock(l, numSamples);
        applyRamp(leftGainRamp, l, numSamples);

        if (r != nullptr)
        {
            rightDelay.processBlock(r, numSamples);
            applyRamp(rightGainRamp, r, numSamples);
        }
    }
    else if (r != nullptr && ! leftGainRamp.isSmoothing() && ! rightGainRamp.isSmoothing()
             && leftGainRamp.getTargetValue() == rightGainRamp.getTargetValue())
    {
        // Both ramps have settled on the same factor and there is no delay, so one pass can serve
        // both channels.
        scaleBoth(l, r, leftGainRamp.getTargetValue(), numSamples);
    }
    else
    {
        applyRamp(leftGainRamp, l, numSamples);

        if (r != nullptr)
            applyRamp(rightGainRamp, r, numSamples);
    }

    if (r == nullptr)
        return;

    if (widthNow != 1.0f)
    {
        const float m = getChainValue(WidthChain, startSample);
        // Modulation pulls the width towards 1: a width of 0 with m = 0.5 gives w = 0.5.
        const float w = m == 1.0f ? widthNow : (widthNow - 1.0f) * m + 1.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            // Mid and side are taken before either sample is overwritten. For l = 1 and r = 0, w =
            // 0 gives 0.5 on both sides, w = 1 returns the input, and w = 2 gives 1.5 and -0.5.
            const float mid = (l[i] + r[i]) * 0.5f;
            const float side = (r[i] - l[i]) * w * 0.5f;
            l[i] = mid - side;
            r[i] = mid + side;
        }
    }

    // Called once per stereo block, even at balance 0, to match the rate set in prepareToPlay.
    float bal = balanceSmoother.smooth(balanceNow);

    // The modulation is applied after the smoother, so it acts at once. An inactive chain must be
    // skipped, since a neutral additive value of 0 would cancel the balance.
    if (auto* panChain = modChains.getChain(BalanceChain); panChain != nullptr && panChain->isActive())
        bal *= getChainValue(BalanceChain, startSample);

    const auto gains = getPanGains(bal);

    // Equal gains mean the centre, where there is nothing to scale.
    if (gains.first != gains.second)
    {
        juce::FloatVectorOperations::multiply(l, gains.first, numSamples);
        juce::FloatVectorOperations::multiply(r, gains.second, numSamples);
    }
}

juce::ValueTree GainEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    // The attributes are added to the tree that the base class has already filled.
    storeAttributes(*this, v, numAttributes);

    return v;
}

void GainEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    // The lambda gives 0 for all attributes but InvertPolarity. These are user units, so 0 for
    // Gain means 0 dB, not silence.
    restoreAttributes(*this, v, 0, numAttributes, [this](int i) { return i == InvertPolarity ? getDefaultValue(i) : 0.0f; });
}
} // namespace mivo
