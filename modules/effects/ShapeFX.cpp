/*
 * Shapes a stereo block in place: applyEffect() keeps a faded dry copy, then filters, amplifies,
 * biases and limits the input, bends it through the curve that the mode selects and adds the dry
 * copy back. Parameter changes arrive in setInternalAttribute(), which stores the value and calls
 * the matching update method where something has to be derived from it. Gains reach the audio
 * loops as ramp targets, and a new oversampler is swapped in under a spin lock that applyEffect()
 * holds while it shapes. prepareToPlay() has to come first with a positive block size, because the
 * dry buffer starts with no samples and blocks that do not fit it are left as they are.
 */
#include "modules/effects/ShapeFX.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "modules/effects/AttributeState.h"
#include "modules/effects/Decibels.h"
#include "toolkit/lookandfeel/DeviceTypes.h"

#include <cmath>
#include <cstring>

namespace mivo
{
namespace
{
/** A JUCE oversampler of 2^stages; stages 0 passes the signal through. */
std::unique_ptr<juce::dsp::Oversampling<float>> createOversampler(int factor)
{
    // The library takes the exponent, not the factor: 8 becomes log2(8) = 3 stages, 1 becomes 0.
    const auto stages = (size_t) juce::roundToInt(std::log2((double) factor));
    // The two false arguments turn off the maximum quality filters and the integer latency, so the
    // latency can be fractional; updateOversampling() rounds it for the dry delay.
    return std::make_unique<juce::dsp::Oversampling<float>>(
        2, stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
}
} // namespace

// TableUpdater ---------------------------------------------------------------------------------

ShapeFX::TableUpdater::TableUpdater(ShapeFX& owner, Table* t) : parent(owner), table(t)
{
    if (t != nullptr)
        t->addEventListener(this);
}

ShapeFX::TableUpdater::~TableUpdater()
{
    // The weak reference yields null once the table has been deleted, so a table that goes first
    // is not touched here.
    if (auto* t = table.get())
        t->removeEventListener(this);
}

// ShapeFX --------------------------------------------------------------------------------------

ShapeFX::ShapeFX(MainController* mc, const juce::String& id)
    : MasterEffectProcessor(mc, id), LookupTableProcessor(mc, 1)
{
    dryDelayL.setSampleRate(44100.0);
    dryDelayR.setSampleRate(44100.0);
    dryDelayL.setFadeTimeSamples(1024);
    dryDelayR.setFadeTimeSamples(1024);

    limiter.setSampleRate(44100.0);

    // Every slot gets an identity shaper first, so each index below numModes can be dereferenced,
    // even one that no call below replaces, such as shape::TanCos.
    for (int i = 0; i < shape::numModes; ++i)
    {
        shapers.add(new FuncShaper<ShapeFunctions::Linear>());
        modeNames.add("unused");
    }

    auto set = [this](int index, const char* name, ShaperBase* s)
    {
        // The array owns its shapers; true deletes the identity shaper that is being replaced.
        shapers.set(index, s, true);
        modeNames.set(index, name);
    };

    set(shape::Linear, "Linear", new FuncShaper<ShapeFunctions::Linear>());
    set(shape::Atan, "Atan", new FuncShaper<ShapeFunctions::Atan>());
    set(shape::Tanh, "Tanh", new FuncShaper<ShapeFunctions::Tanh>());
    set(shape::Sin, "Sin", new FuncShaper<ShapeFunctions::Sin>());
    set(shape::Asinh, "Asinh", new FuncShaper<ShapeFunctions::Asinh>());
    set(shape::Saturate, "Saturate", new InternalSaturator());
    set(shape::Square, "Square", new FuncShaper<ShapeFunctions::Square>());
    set(shape::SquareRoot, "SquareRoot", new FuncShaper<ShapeFunctions::SquareRoot>());
    set(shape::Curve, "Curve", new TableShaper(getTable()));

    finaliseModulationChains();

    tableUpdater = std::make_unique<TableUpdater>(*this, getTable());

    // Listed in the order of the Attributes enum, so that a name and its attribute share one
    // index. A new attribute needs its name at the same position.
    for (auto name : { "BiasLeft", "BiasRight", "HighPass", "LowPass", "Mode", "Oversampling", "Gain", "Reduce",
                       "Autogain", "LimitInput", "Drive", "Mix", "BypassFilters" })
        parameterNames.add(name);

    // Comes after the shaper list is filled, since it evaluates the curve at the current mode.
    updateGainValues();
    updateOversampling();
    updateGainValues();
    updateMix();
}

ShapeFX::~ShapeFX()
{
    // Unregisters from the table while the display arrays and shapers still exist, so that no
    // curveChanged() call reaches a partly destroyed effect.
    tableUpdater.reset();
}

float ShapeFX::sanitize(float v) noexcept
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    // The mask picks out the exponent field. All zeros there means zero or a denormal, all ones
    // means infinity or NaN; each other pattern is a normal number and is returned unchanged.
    const uint32_t exponent = bits & 0x7f800000u;
    return exponent == 0 || exponent == 0x7f800000u ? 0.0f : v;
}

float ShapeFX::getAttribute(int index) const
{
    switch (index)
    {
        case BiasLeft: return biasLeft;
        case BiasRight: return biasRight;
        case HighPass: return highPassFrequency;
        case LowPass: return lowPassFrequency;
        case Mode: return (float) mode;
        case Oversampling: return (float) oversampleFactor;
        // Stored as a linear factor and converted back here, the inverse of the conversion in
        // setInternalAttribute().
        case Gain: return decibels::fromFactor(gain);
        case Reduce: return reduce;
        case Autogain: return autogain ? 1.0f : 0.0f;
        case LimitInput: return limitInput ? 1.0f : 0.0f;
        case Drive: return drive;
        case Mix: return mix;
        case BypassFilters: return bypassFilters ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

float ShapeFX::getDefaultValue(int index) const
{
    switch (index)
    {
        case HighPass: return 20.0f;
        case LowPass: return 20000.0f;
        // This is shape::Linear; index 0 is one of the "unused" slots.
        case Mode: return 1.0f;
        case Oversampling: return 1.0f;
        case Autogain: return 1.0f;
        case LimitInput: return 1.0f;
        case Mix: return 1.0f;
        default: return 0.0f;
    }
}

void ShapeFX::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case BiasLeft: biasLeft = value; break;
        case BiasRight: biasRight = value; break;
        case Reduce: reduce = value; break;
        case Drive: drive = value; break;
        case HighPass:
            // Only the lower bound is applied to the stored value. The upper bound depends on the
            // sample rate and is applied in updateFilters(), so getAttribute() still reports the
            // requested frequency.
            highPassFrequency = std::max(value, 20.0f);
            updateFilters(false);
            break;
        case LowPass:
            lowPassFrequency = std::max(value, 20.0f);
            updateFilters(true);
            break;
        case Mode:
        {
            // An index without a shaper is refused: the audio thread indexes the list with it.
            if (! (value >= 0.0f && value < (float) shape::numModes))
                break;

            // The fraction is cut off, so 6.7 selects 6. The mode has to be stored before
            // updateGainValues() runs, which measures the curve at this index and passes the gain
            // to the saturator only while that one is selected.
            mode = (int) value;
            updateGainValues();
            break;
        }
        case Oversampling:
        {
            // Only the stage counts the oversampler can build: 1 (off), 2, 4, 8 or 16 times.
            const int factor = value >= 1.0f && value <= 16.0f ? (int) value : 0;

            // Values outside 1 to 16, NaN included, arrive here as 0 and are refused, as is 3,
            // while 4.7 was cut to 4. An unchanged factor skips the rebuild, which allocates and
            // starts with empty filters.
            if (isValidOversamplingFactor(factor) && factor != oversampleFactor)
            {
                oversampleFactor = factor;
                updateOversampling();
            }
            break;
        }
        case Gain:
            gain = decibels::toFactor(value);
            updateGainValues();
            break;
        case Autogain:
            autogain = value > 0.5f;
            updateGainValues();
            break;
        case LimitInput: limitInput = value > 0.5f; break;
        case BypassFilters: bypassFilters = value > 0.5f; break;
        case Mix:
            mix = value;
            updateMix();
            break;
        default: break;
    }
}

// Derives everything that depends on gain, mode or the autogain switch, then hands the results to
// the audio side through applyGainTargets(). Changes to any of these three must end up here.
void ShapeFX::updateGainValues()
{
    if (mode == shape::Saturate)
    {
        // For the saturator the gain also sets the bend: a converted gain of 30 gives 0.495, and
        // 60 gives 0.99, just under the curve's limit. Negative values are clamped to 0 by the
        // curve, which is then a straight line.
        const float a = decibels::fromFactor(gain) * 0.99f / 60.0f;
        static_cast<InternalSaturator*>(shapers[shape::Saturate])->curve.setSaturationAmount(a);
    }

    if (autogain)
    {
        // Samples the curve at 128 evenly spaced inputs from 0 to the current gain and sums the
        // magnitudes, as a measure of how loud the shaped signal gets.
        auto* s = shapers[mode];
        float sum = 0.0f;

        for (int i = 0; i < 128; ++i)
            sum += std::abs(s->getSingleValue((float) i / 127.0f * gain));

        // The factor is 1/64, so the result is the reciprocal of twice the mean. Linear at gain 1
        // sums to 64 and gives 1; at gain 2 it sums to 128 and gives 0.5. A silent curve divides
        // by zero, and sanitize() turns that infinity into 0, which mutes the wet signal.
        autogainValue = sanitize(1.0f / (sum * 0.015625f));
    }
    else
        autogainValue = 1.0f;

    applyGainTargets();
}

void ShapeFX::applyGainTargets()
{
    // Held so that the three targets change together with respect to code that takes the same
    // lock.
    ScopedEngineLock sl(*getMainController(), LockHelpers::AudioLock);

    inputGainTarget = sanitize(gain);
    autogainTarget = autogainValue;
    // Bit reduction follows the same gain with a ramp of its own, because it advances once per
    // oversampled sample.
    reductionGain.setTargetValue(autogainValue);
}

juce::IIRCoefficients ShapeFX::makeButterworth(double sampleRate, double frequency, bool lowPass)
{
    const double sqrt2 = std::sqrt(2.0);

    if (lowPass)
    {
        // The tangent prewarps the corner, so the bilinear transform places it at the requested
        // frequency. At a quarter of the sample rate n is 1 and c about 0.293.
        const double n = 1.0 / std::tan(juce::MathConstants<double>::pi * frequency / sampleRate);
        const double c = 1.0 / (1.0 + sqrt2 * n + n * n);
        return juce::IIRCoefficients(c, 2.0 * c, c, 1.0, 2.0 * c * (1.0 - n * n), c * (1.0 - sqrt2 * n + n * n));
    }

    // The tangent itself instead of its reciprocal mirrors the response. The numerator c, -2c, c
    // sums to 0, so a constant input is removed completely.
    const double n = std::tan(juce::MathConstants<double>::pi * frequency / sampleRate);
    const double c = 1.0 / (1.0 + sqrt2 * n + n * n);
    return juce::IIRCoefficients(c, -2.0 * c, c, 1.0, 2.0 * c * (n * n - 1.0), c * (1.0 - sqrt2 * n + n * n));
}

void ShapeFX::updateFilters(bool lowPass)
{
    const double sr = getSampleRate();

    // Without a rate there is nothing to design for; prepareToPlay() calls this again for both
    // filters.
    if (sr <= 0.0)
        return;

    // At or above Nyquist the design turns unstable: keep the corner below 0.45 x the rate.
    const double limit = 0.45 * sr;
    // At 44100 Hz the limit is 19845, so the default low-pass of 20000 runs at 19845.
    const double f = std::min((double) (lowPass ? lowPassFrequency : highPassFrequency), limit);
    const auto c = makeButterworth(sr, f, lowPass);

    if (lowPass)
    {
        lowPassL.setCoefficients(c);
        lowPassR.setCoefficients(c);
    }
    else
    {
        highPassL.setCoefficients(c);
        highPassR.setCoefficients(c);
    }
}

// Builds and initialises the replacement before taking the lock, so the audio thread can only be
// held up for the short exchange and not for the allocation.
void ShapeFX::updateOversampling()
{
    auto newOversampler = createOversampler(oversampleFactor);
    const int blockSize = getLargestBlockSize();

    if (blockSize > 0)
        newOversampler->initProcessing((size_t) blockSize);

    // The dry path can be delayed by whole samples only, so a fractional latency is rounded to the
    // nearest one.
    const int latency = juce::roundToInt(newOversampler->getLatencyInSamples());
    dryDelayL.setDelayTimeSamples(latency);
    dryDelayR.setDelayTimeSamples(latency);

    {
        juce::SpinLock::ScopedLockType sl(oversamplerLock);
        std::swap(oversampler, newOversampler);
        oversamplerBlockSize = blockSize;

        if (getSampleRate() > 0.0)
        {
            // The ramp is counted in oversampled samples to last 40 ms at any factor: 4 x 44100 x
            // 0.04 = 7056 steps. The next line drops a ramp in progress and jumps to its target.
            reductionGain.reset((int) std::floor(oversampleFactor * getSampleRate() * 0.04));
            reductionGain.setCurrentAndTargetValue(reductionGain.getTargetValue());
        }
    }

    // After the swap this holds the previous oversampler, which is freed here, outside the lock.
    newOversampler.reset();
}

// A linear crossfade: a mix of 0.25 plays 0.25 wet and 0.75 dry, and both always add up to 1.
void ShapeFX::updateMix()
{
    wetLeft.setTargetValue(mix);
    wetRight.setTargetValue(mix);
    dryLeft.setTargetValue(1.0f - mix);
    dryRight.setTargetValue(1.0f - mix);
}

void ShapeFX::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    if (samplesPerBlock > 0)
    {
        const int device = getCurrentDeviceType();
        const bool auv3 = device == (int) DeviceType::iPadAUv3 || device == (int) DeviceType::iPhoneAUv3;

        // An AUv3 host gets buffers of exactly the block size, other hosts only ever grow them.
        // monoScratch is resized along with dryBuffer, so the one length check in applyEffect()
        // covers both.
        if (auv3 ? dryBuffer.getNumSamples() != samplesPerBlock : dryBuffer.getNumSamples() < samplesPerBlock)
        {
            dryBuffer.setSize(2, samplesPerBlock);
            dryBuffer.clear();
            monoScratch.setSize(1, samplesPerBlock);
        }
    }

    if (sampleRate <= 0.0)
        return;

    for (auto* s : { &inputGainSmoother, &autogainSmoother })
    {
        s->prepareToPlay(sampleRate);
        s->setSmoothingTime(40.0f);
    }

    for (auto* r : { &wetLeft, &dryLeft, &wetRight, &dryRight })
    {
        // 40 ms at the base rate, as these ramps advance outside the oversampled section. Playback
        // starts at the target without fading in.
        r->reset((int) std::floor(sampleRate * 0.04));
        r->setCurrentAndTargetValue(r->getTargetValue());
    }

    dryDelayL.setSampleRate(sampleRate);
    dryDelayR.setSampleRate(sampleRate);

    updateOversampling();
    updateFilters(true);
    updateFilters(false);

    // Drops the history of earlier playback, which would otherwise ring into the new start.
    for (auto* f : { &highPassL, &highPassR, &lowPassL, &lowPassR, &dcL, &dcR })
        f->reset();

    // A fixed 30 Hz high-pass that takes out the offset which the bias and uneven curves leave
    // behind.
    const auto dc = makeButterworth(sampleRate, 30.0, false);
    dcL.setCoefficients(dc);
    dcR.setCoefficients(dc);

    limiter.setSampleRate(sampleRate);
    limiter.setAttack(0.03);
    limiter.setRelease(100.0);
    limiter.setThreshold(-0.5);
    limiter.resetState();
}

void ShapeFX::applyBitReduction(float* l, float* r, int numSamples)
{
    if (reduce == 0.0f)
        return;

    // The number of quantiser steps per unit: a reduce of 8 gives 2^8 = 256 and a half step of
    // 1/512.
    const float d = std::pow(2.0f, 16.0f - reduce);
    const float halfStep = 0.5f / d;

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = reductionGain.getNextValue();

        // A muted autogain (0) has no level to quantise at; dividing by it would give NaN.
        if (! (g > 0.0f))
            continue;

        // Quantises at the level the signal will have after autogain, then divides that gain out
        // again because applyEffect() applies it later. With g = 1 and d = 256, 0.3 becomes 76.8,
        // is raised to 77 and ends at 77/256 - 1/512 = 0.2988.
        l[i] = (std::ceil(g * l[i] * d) / d - halfStep) / g;
        r[i] = (std::ceil(g * r[i] * d) / d - halfStep) / g;
    }
}

// Runs with oversamplerLock held, on either the plain or the oversampled block, so numSamples may
// be a multiple of the host's count.
void ShapeFX::shapeBlock(float* l, float* r, int numSamples)
{
    auto* shaper = shapers[mode];
    shaper->processBlock(l, r, numSamples);
    applyBitReduction(l, r, numSamples);
}

void ShapeFX::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    if (b.getNumChannels() < 1 || numSamples <= 0)
        return;

    // Preparation sizes the buffers for the largest block; a longer one passes unprocessed.
    if (startSample + numSamples > dryBuffer.getNumSamples())
        return;

    float* l = b.getWritePointer(0, startSample);
    float* r;

    if (b.getNumChannels() > 1)
        r = b.getWritePointer(1, startSample);
    else
    {
        // One routed channel: the right side is a scratch copy that is dropped afterwards.
        r = monoScratch.getWritePointer(0, startSample);
        juce::FloatVectorOperations::copy(r, l, numSamples);
    }

    // The dry copy is taken before the filters and gain, so that the mix blends in the untouched
    // input.
    float* dl = dryBuffer.getWritePointer(0, startSample);
    float* dr = dryBuffer.getWritePointer(1, startSample);
    juce::FloatVectorOperations::copy(dl, l, numSamples);
    juce::FloatVectorOperations::copy(dr, r, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        dl[i] *= dryLeft.getNextValue();
        dr[i] *= dryRight.getNextValue();
    }

    if (! bypassFilters)
    {
        highPassL.processSamples(l, numSamples);
        highPassR.processSamples(r, numSamples);
        lowPassL.processSamples(l, numSamples);
        lowPassR.processSamples(r, numSamples);
    }

    const float gainTarget = inputGainTarget;

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = inputGainSmoother.smooth(gainTarget);
        l[i] = l[i] * g + biasLeft;
        r[i] = r[i] * g + biasRight;
    }

    if (limitInput)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The limiter works on both channels in one call and changes these double copies by
            // reference.
            double a = l[i], c = r[i];
            limiter.process(a, c);
            l[i] = (float) a;
            r[i] = (float) c;
        }
    }

    {
        juce::SpinLock::ScopedLockType sl(oversamplerLock);

        // Also covers an oversampler that was built without a known block size and never
        // initialised; the curve then runs at the base rate.
        if (oversampleFactor == 1 || oversampler == nullptr || oversamplerBlockSize <= 0)
            shapeBlock(l, r, numSamples);
        else
        {
            float* channels[2] = { l, r };

            for (int offset = 0; offset < numSamples; offset += oversamplerBlockSize)
            {
                // The oversampler must not get more than it was initialised for, so longer blocks
                // are split: 600 samples at a size of 256 run as 256, 256 and 88.
                const int n = std::min(oversamplerBlockSize, numSamples - offset);
                juce::dsp::AudioBlock<float> block(channels, 2, (size_t) offset, (size_t) n);
                // The returned block points into the oversampler's own memory. The curve is
                // applied there, and processSamplesDown() writes the filtered result back to l and
                // r.
                auto up = oversampler->processSamplesUp(block);
                shapeBlock(up.getChannelPointer(0), up.getChannelPointer(1), (int) up.getNumSamples());
                oversampler->processSamplesDown(block);
            }

            // Delays the dry copy by the same latency; unaligned, the two paths would comb-filter
            // when mixed.
            if (oversampler->getLatencyInSamples() > 0.0f)
            {
                dryDelayL.processBlock(dl, numSamples);
                dryDelayR.processBlock(dr, numSamples);
            }
        }
    }

    if (! bypassFilters)
    {
        // Belongs to the filter bypass too, so with the filters bypassed an offset from the bias
        // stays in the output.
        dcL.processSamples(l, numSamples);
        dcR.processSamples(r, numSamples);
    }

    if (autogain)
    {
        const float target = autogainTarget;

        for (int i = 0; i < numSamples; ++i)
        {
            const float a = autogainSmoother.smooth(target);
            l[i] *= a;
            r[i] *= a;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // The dry copy was already scaled by its ramp above, so it is added as it is.
        l[i] = l[i] * wetLeft.getNextValue() + dl[i];
        r[i] = r[i] * wetRight.getNextValue() + dr[i];
    }
}

void ShapeFX::updateDisplayCurve()
{
    // Inputs run from -1 to just below 1, times the gain: index 0 gives -1, 256 gives 0 and 511
    // gives 0.996.
    for (int i = 0; i < displaySize; ++i)
        displayCurve[i] = ((float) i / (float) displaySize * 2.0f - 1.0f) * gain;

    // Shapers work on two channels in place, so displayCurve turns from input into result and
    // displayCurve2 only stands in for the right channel.
    shapers[mode]->processBlock(displayCurve, displayCurve2, displaySize);
    displayNormaliser = autogainValue;
    // Raised last, once the curve and its normaliser are both written.
    updatePending.store(true);
}

// Hands out a pointer to the member array, not a copy: it lives as long as the effect, and the
// next updateDisplayCurve() overwrites what it points to. The display index is ignored.
void ShapeFX::getWaveformTableValues(int, float const** values, int& numValues, float& normaliser)
{
    *values = displayCurve;
    numValues = displaySize;
    normaliser = displayNormaliser;
}

juce::ValueTree ShapeFX::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();
    // The cast is needed because getTable() has no const version.
    v.setProperty("Curve", const_cast<ShapeFX*>(this)->getTable()->exportData(), nullptr);

    storeAttributes(*this, v, numAttributes);

    return v;
}

void ShapeFX::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);
    // The table comes before the attributes, so that a gain update they trigger measures the
    // restored curve.
    getTable()->restoreData(v.getProperty("Curve", "").toString());

    // A state without "Oversampling" means no oversampling; 0 is no factor at all.
    restoreAttributes(*this, v, 0, BypassFilters, [](int i) { return i == Oversampling ? 1.0 : 0.0; });

    // A state without this property reads as 0, which leaves the filters active.
    setAttribute(BypassFilters, (float) (double) v.getProperty("BypassFilters", 0.0), juce::dontSendNotification);
}
} // namespace mivo
