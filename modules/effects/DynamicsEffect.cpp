/*
 * Runs a gate, a compressor and a limiter in that order over a stereo pair, with a peak-style
 * meter of the gain for each stage. Parameter changes go straight to the detectors, and the makeup
 * gains are worked out there, so the audio code just loads a finished factor. applyEffect() is the
 * normal path; applyEffectWith() instead merges the compressor with a following soft-knee limiter
 * effect into one pass. Switches, meters and makeup factors are shared through atomics, which the
 * audio code loads into locals and writes back once per call.
 */
#include "modules/effects/DynamicsEffect.h"

#include "modules/effects/MdaLimiter.h"
#include "toolkit/ClassCastCache.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <cmath>

namespace mivo
{
namespace
{
using brasswire_simple::dbToGain;

/** Follows rises at once and decays slowly, per sample. */
inline float updateMeter(float meter, float gain) noexcept
{
    // A gain above the meter is taken over at once, and otherwise the meter shrinks by 0.01
    // percent per sample. As the value is a gain, the end of a reduction shows immediately, while
    // its start creeps in.
    return meter < gain ? gain : meter * 0.9999f;
}

/** 10^(dB/20) as a float; limited so that a stored extreme never turns into inf. */
float makeupGainFromDb(double dB)
{
    return (float) dbToGain(juce::jlimit(-100.0, 100.0, dB));
}

/** The compressor's gains into its reduction meter. */
struct DynamicsCompressorMeter
{
    void operator()(double g) noexcept { value = updateMeter(value, (float) g); }

    /** count steps at gain 1: from 1 the meter alternates between 1 and its decay. */
    void unity(int count) noexcept
    {
        // A value below 1 reaches 1 in a single step, so this loop is short in the usual case.
        for (; count > 0 && value != 1.0f; --count)
            value = updateMeter(value, 1.0f);

        // The remaining steps only flip between 1 and 0.9999, so their parity decides the result.
        // From 0.5 with a count of 4, the first step gives 1 and three remain, which leaves
        // 0.9999, just as four single steps would.
        if (count % 2 == 1)
            value = updateMeter(value, 1.0f);
    }

    // A reference to the caller's local, so the meter can be handed over by value and the result
    // still arrives there.
    float& value;
};

/** A soft-knee limiter after the compressor, as SimpleComp::processBlockBefore() drives it: each
    chunk of the compressor's output, with its makeup, becomes the limiter's input and levels; the
    gains follow them beside the compressor's next chunk, then scale the chunk into the block. */
struct DynamicsSoftKneeAfter
{
    // Copies the limiter's settings and current gain for one block. The gain moves on in this copy
    // only, so the caller must write it back to the limiter afterwards.
    DynamicsSoftKneeAfter(float* const* input, float* l, float* r, float compressorMakeup, const mdaLimiter& limiter) noexcept
        : inL(input[0]), inR(input[1]), outL(l), outR(r), makeup(compressorMakeup), sensitivity(limiter.getThreshCoefficient()),
          trim(limiter.getTrim())
    {
        gains.gain = limiter.getCurrentGain();
        gains.attack = limiter.getAttackCoefficient();
        gains.release = limiter.getReleaseCoefficient();
    }

    brasswire_simple::GainFollower& follower() noexcept { return gains; }

    // Starts a chunk and records its position and length for finish(). The chunk must fit into
    // levels, so n may not exceed chunkBefore.
    void take(const float* l, const float* r, int pos, int n) noexcept
    {
        mdaLimiter::softKneeInput(l, r, makeup, inL + pos, inR + pos, n, sensitivity, levels);
        gains.levels = levels;
        gains.count = n;
        // The follower starts again at the first level of the chunk, while its gain carries over
        // from the previous one.
        gains.done = 0;
        start = pos;
    }

    // Valid only once the follower has gone through the whole chunk begun by the last take(),
    // since it scales that chunk with what is in levels.
    void finish() noexcept
    {
        mdaLimiter::softKneeScale(inL + start, inR + start, outL + start, outR + start, gains.count, trim, levels);
    }

    float* inL;
    float* inR;
    float* outL;
    float* outR;
    float makeup, sensitivity, trim;
    brasswire_simple::GainFollower gains;
    int start = 0;
    alignas(16) float levels[brasswire_simple::SimpleComp::chunkBefore];
};

// Indexed by parameter number, so the order has to match the Parameters enum.
constexpr float defaults[DynamicsEffect::numParameters] = {
    0.0f, -100.0f, 10.0f, 40.0f, 0.0f,           // gate
    0.0f, 0.0f, 1.0f, 10.0f, 40.0f, 0.0f, 0.0f,  // compressor
    0.0f, 0.0f, 10.0f, 40.0f, 0.0f, 0.0f         // limiter
};

// Also indexed by parameter number, through parameterIds(). A name in the wrong place would save a
// value under another parameter's key.
constexpr const char* names[DynamicsEffect::numParameters] = {
    "GateEnabled", "GateThreshold", "GateAttack", "GateRelease", "GateReduction",
    "CompressorEnabled", "CompressorThreshold", "CompressorRatio", "CompressorAttack", "CompressorRelease",
    "CompressorReduction", "CompressorMakeup",
    "LimiterEnabled", "LimiterThreshold", "LimiterAttack", "LimiterRelease", "LimiterReduction", "LimiterMakeup"
};

/** The parameters' identifiers, made once for every dynamics module of the process. */
const juce::Array<juce::Identifier>& parameterIds()
{
    // A function-local static is built on first use, and C++ makes that initialisation happen once
    // even if several threads arrive together.
    static const auto ids = [] {
        juce::Array<juce::Identifier> list;

        for (auto* n : names)
            list.add(IdentifierTable::get(n));

        return list;
    }();

    return ids;
}

// The saved keys, in the order the state writes them (the meters are not saved).
constexpr DynamicsEffect::Parameters savedParameters[] = {
    DynamicsEffect::GateEnabled, DynamicsEffect::GateThreshold, DynamicsEffect::GateAttack,
    DynamicsEffect::GateRelease, DynamicsEffect::CompressorEnabled, DynamicsEffect::CompressorThreshold,
    DynamicsEffect::CompressorRatio, DynamicsEffect::CompressorAttack, DynamicsEffect::CompressorRelease,
    DynamicsEffect::LimiterEnabled, DynamicsEffect::LimiterThreshold, DynamicsEffect::LimiterAttack,
    DynamicsEffect::LimiterRelease, DynamicsEffect::CompressorMakeup, DynamicsEffect::LimiterMakeup
};
} // namespace

DynamicsEffect::DynamicsEffect(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    finaliseModulationChains();

    parameterNames.addArray(parameterIds());
}

DynamicsEffect::~DynamicsEffect() = default;

float DynamicsEffect::getDefaultValue(int index) const
{
    // Indices outside the table, negative ones included, give 0.
    return juce::isPositiveAndBelow(index, (int) numParameters) ? defaults[index] : 0.0f;
}

float DynamicsEffect::getAttribute(int index) const
{
    switch (index)
    {
        case GateEnabled: return gateEnabled ? 1.0f : 0.0f;
        case GateThreshold: return (float) gate.getThreshold();
        case GateAttack: return (float) gate.getAttack();
        case GateRelease: return (float) gate.getRelease();
        case GateReduction: return gateReduction.load();
        case CompressorEnabled: return compressorEnabled ? 1.0f : 0.0f;
        case CompressorThreshold: return (float) compressor.getThreshold();
        case CompressorRatio:
        {
            // The compressor holds the inverse of the ratio: a slope of 0.25 reads as 4. A slope
            // of 0 would be an infinite ratio and is reported as the largest float, so the
            // attribute stays finite.
            const double slope = compressor.getRatioSlope();
            return slope > 0.0 ? (float) (1.0 / slope) : std::numeric_limits<float>::max();
        }
        case CompressorAttack: return (float) compressor.getAttack();
        case CompressorRelease: return (float) compressor.getRelease();
        case CompressorReduction: return compressorReduction.load();
        case CompressorMakeup: return compressorMakeup ? 1.0f : 0.0f;
        case LimiterEnabled: return limiterEnabled ? 1.0f : 0.0f;
        case LimiterThreshold: return (float) limiter.getThreshold();
        case LimiterAttack: return (float) limiter.getAttack();
        case LimiterRelease: return (float) limiter.getRelease();
        case LimiterReduction: return limiterReduction.load();
        case LimiterMakeup: return limiterMakeup ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

void DynamicsEffect::setInternalAttribute(int index, float value)
{
    // A value that is not a number would poison the detectors' state for good.
    if (! std::isfinite(value))
        return;

    // Switches arrive as floats; above 0.5 is on.
    const bool on = value > 0.5f;

    switch (index)
    {
        case GateEnabled: gateEnabled.exchange(on); break;
        case GateThreshold: gate.setThreshold(value); break;
        case GateAttack: gate.setAttack(value); break;
        case GateRelease: gate.setRelease(value); break;
        case CompressorEnabled: compressorEnabled.exchange(on); break;
        case CompressorThreshold:
            compressor.setThreshold(value);
            // The makeup depends on threshold and ratio, so a change to either has to refresh it.
            updateCompressorMakeup();
            break;
        case CompressorRatio:
            // Ratios of 0 (a state without the key), below 1 or negative mean no compression.
            compressor.setRatio(value);
            updateCompressorMakeup();
            break;
        case CompressorAttack: compressor.setAttack(value); break;
        case CompressorRelease: compressor.setRelease(value); break;
        case CompressorMakeup:
            compressorMakeup.exchange(on);
            updateCompressorMakeup();
            break;
        case LimiterEnabled:
            // The comparison has to come before the new state is stored, otherwise it would find
            // the two equal each time and no crossfade would be started.
            limiterSwitchPending.exchange(on != limiterEnabled.load());
            limiterEnabled.exchange(on);
            break;
        case LimiterThreshold:
            limiter.setThreshold(value);
            updateLimiterMakeup();
            break;
        case LimiterAttack: limiter.setAttack(value); break;
        case LimiterRelease: limiter.setRelease(value); break;
        case LimiterMakeup:
            limiterMakeup.exchange(on);
            updateLimiterMakeup();
            break;
        default: break;
    }
}

void DynamicsEffect::updateCompressorMakeup()
{
    if (! compressorMakeup)
    {
        // A factor of exactly 1 lets the audio code skip the multiplication.
        compressorMakeupGain.exchange(1.0f);
        return;
    }

    // Gives back what a signal at 0 dB loses. With a threshold of -20 dB and a ratio of 4 the
    // slope is 0.25, so m is 0.75 x 20 = 15 dB, a factor of about 5.6. A ratio of 1 gives 0 dB.
    const double m = (1.0 - compressor.getRatioSlope()) * compressor.getThreshold() * -1.0;
    compressorMakeupGain.exchange(makeupGainFromDb(m));
}

void DynamicsEffect::updateLimiterMakeup()
{
    // At -100 dB and below the limiter passes silence: there is nothing to make up.
    if (! limiterMakeup || limiter.getThreshold() <= -100.0)
    {
        limiterMakeupGain.exchange(1.0f);
        return;
    }

    // The ceiling is raised back to 0 dB: a threshold of -6 dB gives a makeup of 6 dB, a factor of
    // about 2.
    limiterMakeupGain.exchange(makeupGainFromDb(-limiter.getThreshold()));
}

void DynamicsEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);
    resetEffectState();

    // With a rate of 0 or less the detectors are still reset but keep the rate they had.
    if (sampleRate > 0.0)
    {
        gate.setSampleRate(sampleRate);
        compressor.setSampleRate(sampleRate);
        limiter.setSampleRate(sampleRate);
    }
}

// Clears the detectors' running state; settings, meters and a pending limiter switch are left as
// they are.
void DynamicsEffect::resetEffectState()
{
    gate.resetState();
    compressor.resetState();
    limiter.resetState();
}

void DynamicsEffect::processGateAndCompressor(float* l, float* r, int numSamples)
{
    const bool useGate = gateEnabled.load();
    const bool useComp = compressorEnabled.load();

    // With both stages off the samples and the meters stay as they are.
    if (! useGate && ! useComp)
        return;

    // The meters are followed in locals, so the atomics are touched once per block and not once
    // per sample.
    float gateMeter = gateReduction.load();
    float compMeter = compressorReduction.load();

    if (useComp && ! useGate)
    {
        // The usual case on its own: the compressor's block form keeps its state in locals.
        compressor.processBlock(l, r, numSamples, DynamicsCompressorMeter { compMeter });
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            double a = l[i], b = r[i];

            if (useGate)
            {
                // The gate comes first, so the compressor's detector sees the gated signal.
                gate.process(a, b);
                gateMeter = updateMeter(gateMeter, (float) gate.getGain());
            }

            if (useComp)
            {
                compressor.process(a, b);
                compMeter = updateMeter(compMeter, (float) compressor.getGain());
            }

            l[i] = (float) a;
            r[i] = (float) b;
        }
    }

    if (useGate)
        gateReduction.exchange(gateMeter);

    if (useComp)
    {
        compressorReduction.exchange(compMeter);

        const float makeup = compressorMakeupGain.load();

        // The makeup is applied after metering, so the reduction meter shows the compressor's gain
        // alone.
        if (makeup != 1.0f)
        {
            juce::FloatVectorOperations::multiply(l, makeup, numSamples);

            // With a single channel both pointers are the same, and a second pass would apply the
            // gain twice: a makeup of 2 would become 4.
            if (r != l)
                juce::FloatVectorOperations::multiply(r, makeup, numSamples);
        }
    }
}

// Works in place and does not look at limiterEnabled, which lets crossfadeLimiterSwitch() keep the
// limiter running for one more block after it was switched off. It may be called on consecutive
// pieces of a block, since the meter is picked up from where the last call left it.
void DynamicsEffect::processLimiter(float* l, float* r, int numSamples)
{
    float meter = limiterReduction.load();

    for (int i = 0; i < numSamples; ++i)
    {
        double a = l[i], b = r[i];
        limiter.process(a, b);
        meter = updateMeter(meter, (float) limiter.getGain());
        l[i] = (float) a;
        r[i] = (float) b;
    }

    limiterReduction.exchange(meter);

    const float makeup = limiterMakeupGain.load();

    if (makeup != 1.0f)
    {
        juce::FloatVectorOperations::multiply(l, makeup, numSamples);

        if (r != l)
            juce::FloatVectorOperations::multiply(r, makeup, numSamples);
    }
}

void DynamicsEffect::crossfadeLimiterSwitch(float* l, float* r, int numSamples)
{
    // From dry to limited when switched on, back to dry when switched off, across this block.
    const float a = limiterEnabled.load() ? 1.0f : 0.0f;
    // The dry copy lives on the stack, so blocks of any length are worked through in pieces of at
    // most 256 samples.
    constexpr int chunk = 256;
    alignas(16) float dryL[chunk];
    alignas(16) float dryR[chunk];

    for (int pos = 0; pos < numSamples; pos += chunk)
    {
        const int n = std::min(chunk, numSamples - pos);
        // The step is based on the whole block and not on the piece, so the ramp runs on across
        // pieces: in a block of 512, the second piece starts at t = 0.5.
        const float step = 1.0f / (float) numSamples;

        for (int i = 0; i < n; ++i)
        {
            const float t = (float) (pos + i) * step;
            // Switching on (a = 1) gives 1 - t, switching off (a = 0) gives t. The wet gain below
            // is the opposite ramp, so the two add up to 1 at each sample.
            const float dryGain = a + (1.0f - 2.0f * a) * t;
            // The faded dry signal must be saved before processLimiter() overwrites the samples in
            // place.
            dryL[i] = l[pos + i] * dryGain;
            dryR[i] = r[pos + i] * dryGain;
        }

        processLimiter(l + pos, r + pos, n);

        for (int i = 0; i < n; ++i)
        {
            const float t = (float) (pos + i) * step;
            const float wetGain = (1.0f - a) + (2.0f * a - 1.0f) * t;
            l[pos + i] = l[pos + i] * wetGain + dryL[i];

            // For a single channel the line above has already mixed this sample; doing it again
            // would fade it twice and add the dry part twice.
            if (r != l)
                r[pos + i] = r[pos + i] * wetGain + dryR[i];
        }
    }
}

void DynamicsEffect::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    if (b.getNumChannels() < 1 || numSamples <= 0)
        return;

    // A single routed channel is both sides of the pair.
    float* l = b.getWritePointer(0, startSample);
    float* r = b.getNumChannels() > 1 ? b.getWritePointer(1, startSample) : l;

    processGateAndCompressor(l, r, numSamples);

    // Checked before the enabled flag, because a limiter that was just switched off still needs
    // its fade to dry.
    if (limiterSwitchPending.load())
    {
        crossfadeLimiterSwitch(l, r, numSamples);
        limiterSwitchPending.exchange(false);
    }
    else if (limiterEnabled.load())
    {
        processLimiter(l, r, numSamples);
    }
}

// Runs this compressor and the next effect's limiter in a single pass over the block. On false,
// neither the samples in view nor between have been changed, so both effects can still be run one
// after the other. On true, view holds the limiter's output, and between points to the limiter's
// input channels, which hold the compressed signal with makeup.
bool DynamicsEffect::applyEffectWith(MasterEffectProcessor& next, juce::AudioSampleBuffer& view, const float* (&between)[2])
{
    auto* limiterEffect = castRemembered<MdaLimiterEffect>(static_cast<Processor*>(&next));
    auto* limiter = limiterEffect != nullptr ? limiterEffect->getLimiter() : nullptr;
    const int numSamples = view.getNumSamples();

    if (limiter == nullptr || ! limiter->hasSoftKnee() || view.getNumChannels() != 2 || numSamples <= 0)
        return false;

    // Just the plain compressor case can be merged: the gate would have to run before it, and this
    // module's own limiter or its pending crossfade would have to run between the two.
    if (! compressorEnabled.load() || gateEnabled.load() || limiterEnabled.load() || limiterSwitchPending.load())
        return false;

    float* const* input = limiterEffect->getInputChannels(numSamples);

    if (input == nullptr)
        return false;

    float* l = view.getWritePointer(0);
    float* r = view.getWritePointer(1);
    // The makeup goes in here because the limiter has to see the signal with the gain already
    // applied, as it would after applyEffect().
    DynamicsSoftKneeAfter after(input, l, r, compressorMakeupGain.load(), *limiter);

    float compMeter = compressorReduction.load();
    compressor.processBlockBefore(l, r, numSamples, DynamicsCompressorMeter { compMeter }, after);
    compressorReduction.exchange(compMeter);

    // Without this the limiter would begin the next block from its old gain, and the level would
    // jump.
    limiter->setCurrentGain(after.gains.gain);
    limiterEffect->setInputMeters(numSamples);
    between[0] = input[0];
    between[1] = input[1];
    return true;
}

juce::ValueTree DynamicsEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    // Switches are stored as 0 or 1 and the ratio as a ratio, not as the slope the compressor
    // holds.
    for (auto p : savedParameters)
        v.setProperty(parameterIds().getReference(p), (double) getAttribute(p), nullptr);

    return v;
}

void DynamicsEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    // The order is not critical for the makeup: each setter it depends on works it out again, so
    // the last one to run sees the final threshold, ratio and switch.
    for (auto p : savedParameters)
    {
        // A state without a ratio means 1:1, not a division by zero.
        const float fallback = p == CompressorRatio ? 1.0f : 0.0f;
        // Apart from the ratio, a key that is absent gives 0 and not the entry in defaults, so a
        // tree without GateAttack sets 0 where getDefaultValue() returns 10.
        setAttribute(p, (float) v.getProperty(parameterIds().getReference(p), fallback), juce::dontSendNotification);
    }
}
} // namespace mivo
