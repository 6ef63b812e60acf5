#pragma once

#include "dsp_network/data/DisplayBuffer.h"

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/nodes/filters/FilterDisplayLink.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "dsp_network/nodes/jdsp/ChorusKernel.h"
#include "dsp_network/nodes/jdsp/LinearDelayKernel.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>

namespace scriptnode::jdsp
{
namespace base
{
/** Runs a JUCE processor over a node's blocks and frames: blocks in chunks of at most the
    prepared block size, frames as blocks of one sample, and only with the prepared channel count
    (JUCE's processors keep per-channel state for exactly that many; other blocks pass). */
template <typename T>
class jwrapper
{
public:
    virtual ~jwrapper() = default;

    void prepare(PrepareSpecs ps)
    {
        lastSpecs = ps;
        obj.prepare({ ps.sampleRate, (juce::uint32) juce::jmax(1, ps.blockSize), (juce::uint32) juce::jmax(1, ps.numChannels) });
    }

    void reset() { obj.reset(); }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() != lastSpecs.numChannels)
            return;

        const int chunk = juce::jmax(1, lastSpecs.blockSize);
        juce::dsp::AudioBlock<float> block(d.getRawDataPointers(), (size_t) d.getNumChannels(), (size_t) d.getNumSamples());

        for (int start = 0; start < d.getNumSamples(); start += chunk)
        {
            auto sub = block.getSubBlock((size_t) start, (size_t) juce::jmin(chunk, d.getNumSamples() - start));
            obj.process(juce::dsp::ProcessContextReplacing<float>(sub));
        }
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        if (C != lastSpecs.numChannels)
            return;

        float* channels[C];

        for (int c = 0; c < C; ++c)
            channels[c] = frame.begin() + c;

        juce::dsp::AudioBlock<float> block(channels, (size_t) C, (size_t) 1);
        obj.process(juce::dsp::ProcessContextReplacing<float>(block));
    }

    T obj;
    PrepareSpecs lastSpecs;
};

} // namespace base

//==============================================================================
/** JUCE's linearly interpolating delay line, computed by LinearDelayKernel: the same samples
    without an out-of-line call and an integer division per push and pop. Its buffer is made for
    the longest "Limit" (one second) in prepare; "Limit" then only bounds the delay, so moving it
    never reallocates. */
class jdelay : public base::jwrapper<LinearDelayKernel>
{
public:
    static constexpr double maxLimitMs = 1000.0;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("jdelay");
        return id;
    }

    jdelay() { obj.setMaximumDelayInSamples(1024); }

    void prepare(PrepareSpecs ps)
    {
        sampleRate = ps.sampleRate;

        if (sampleRate > 0.0)
            obj.setMaximumDelayInSamples((int) std::ceil(sampleRate * maxLimitMs * 0.001));

        jwrapper::prepare(ps);
        updateLimit();
        updateDelay();
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<jdelay*>(obj);

        if constexpr (P == 0)
        {
            n.limitMs = v;
            n.updateLimit();
        }
        else
            n.delayMs = v;

        n.updateDelay();
    }

    /** A modulated delay moves every frame: push and pop straight, as the line's own block loop does. */
    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        if (C == lastSpecs.numChannels)
            obj.pushAndPopFrame<C>(frame.begin());
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<jdelay, 0>(list, this, parameter::make("Limit", 0.0, 1000.0, 0.0, 1000.0, 100.0));
        parameter::add<jdelay, 1>(list, this, parameter::make("DelayTime", 0.0, 1000.0, 0.0, 0.0, 100.0));
    }

    /** The delay in samples the line runs at now. */
    float getDelayInSamples() const { return obj.getDelay(); }

private:
    /** ms to samples; negative and non-normal results (NaN, infinity) count as 0. */
    float toSamples(double ms) const noexcept
    {
        const auto s = (float) (ms * 0.001 * sampleRate);
        // Two compares (false for NaN) where isnormal() took a class test as well: a swung delay sets this every frame.
        return s >= std::numeric_limits<float>::min() && s <= std::numeric_limits<float>::max() ? s : 0.0f;
    }

    void updateLimit()
    {
        limitSamples = juce::jmin((float) obj.getMaximumDelayInSamples(), std::round(toSamples(limitMs)));
    }

    /** Until the rate is known both values only wait; prepare applies them. */
    void updateDelay()
    {
        if (! (sampleRate > 0.0))
            return;

        // toSamples() gives 0 or a positive normal number, and the limit is within the line.
        obj.setDelayInRange(juce::jmin(limitSamples, toSamples(delayMs)));
    }

    double sampleRate = 0.0;
    double limitMs = maxLimitMs;
    double delayMs = 0.0;
    float limitSamples = 0.0f;
};

//==============================================================================
/** JUCE's chorus, computed by ChorusKernel: the same samples without JUCE's per-sample function
    call and block buffers. Like the wrapped processors it runs only with the prepared channel
    count; other blocks pass. */
class jchorus
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("jchorus");
        return id;
    }

    void prepare(PrepareSpecs ps) { kernel.prepare(ps.sampleRate, juce::jmax(1, ps.numChannels)); }
    void reset() { kernel.reset(); }

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() == kernel.getNumChannels())
            kernel.process(d.getRawDataPointers(), d.getNumChannels(), d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        if (C == kernel.getNumChannels())
            kernel.processFrame(frame.begin(), C);
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& c = static_cast<jchorus*>(obj)->kernel;
        const auto f = (float) (v == v ? v : 0.0);

        // The limits JUCE's chorus asserts on: centre delay 1..<100 ms, rate 0..<100 Hz.
        if constexpr (P == 0)
            c.setCentreDelay(juce::jlimit(1.0f, 99.9f, f));
        else if constexpr (P == 1)
            c.setDepth(juce::jlimit(0.0f, 1.0f, f));
        else if constexpr (P == 2)
            c.setFeedback(juce::jlimit(-1.0f, 1.0f, f));
        else if constexpr (P == 3)
            c.setRate(juce::jlimit(0.0f, 99.99f, f));
        else
            c.setMix(juce::jlimit(0.0f, 1.0f, f));
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<jchorus, 0>(list, this, parameter::make("CentreDelay", 0.0, 100.0, 0.0, 7.0));
        parameter::add<jchorus, 1>(list, this, parameter::make("Depth", 0.0, 1.0, 0.0, 0.25));
        parameter::add<jchorus, 2>(list, this, parameter::make("Feedback", -1.0, 1.0, 0.0, 0.0));
        parameter::add<jchorus, 3>(list, this, parameter::make("Rate", 0.0, 100.0, 0.0, 1.0, 10.0));
        parameter::add<jchorus, 4>(list, this, parameter::make("Mix", 0.0, 1.0, 0.0, 0.5));
    }

    ChorusKernel kernel;
};

//==============================================================================
/** JUCE's compressor, computed per sample so that its gain reduction (0..1) is the node's
    modulation output: the envelope is JUCE's ballistics filter in peak mode, the gain JUCE's
    (envelope / threshold)^(1/ratio - 1) above the threshold. */
class jcompressor : public data::display_buffer_base
{
public:
    /** The gain reduction, shown in the node's ring buffer. */
    static constexpr int NumDisplayBuffers = 1;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("jcompressor");
        return id;
    }

    static constexpr bool isNormalisedModulation() { return true; }

    jcompressor()
    {
        envelope.setLevelCalculationType(juce::dsp::BallisticsFilterLevelCalculationType::peak);
        update();
    }

    void prepare(PrepareSpecs ps) override
    {
        display_buffer_base::prepare(ps);
        envelope.prepare({ ps.sampleRate, (juce::uint32) juce::jmax(1, ps.blockSize), (juce::uint32) juce::jlimit(1, NumMaxChannels, ps.numChannels) });
        numChannels = juce::jlimit(0, NumMaxChannels, ps.numChannels);
        update();
        envelope.reset();
    }

    void reset() { envelope.reset(); }

    /** JUCE's gain for an envelope value. */
    static float gainFor(float e, float threshold, float thresholdInverse, float ratioInverse) noexcept
    {
        return e < threshold ? 1.0f : std::pow(e * thresholdInverse, ratioInverse - 1.0f);
    }

    float processSample(int channel, float x) noexcept
    {
        lastGain = gainFor(envelope.processSample(channel, x), threshold, thresholdInverse, ratioInverse);
        return lastGain * x;
    }

    void process(ProcessDataDyn& d)
    {
        const int n = juce::jmin(d.getNumChannels(), numChannels);

        // Settings and the gain in locals: the samples written could otherwise alias them.
        const float t = threshold, ti = thresholdInverse, ri = ratioInverse;
        float g = lastGain;

        for (int c = 0; c < n; ++c)
        {
            auto* data = d.getChannel(c);

            for (int i = 0; i < d.getNumSamples(); ++i)
            {
                g = gainFor(envelope.processSample(c, data[i]), t, ti, ri);
                data[i] *= g;
            }
        }

        lastGain = g;
        writeToBuffer(1.0 - (double) g, d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        for (int c = 0; c < juce::jmin(C, numChannels); ++c)
            frame[c] = processSample(c, frame[c]);
    }

    bool handleModulation(double& v) noexcept
    {
        v = juce::jlimit(0.0, 1.0, 1.0 - (double) lastGain);
        return true;
    }

    template <int P>
    static void setParameterStatic(void* obj, double v)
    {
        auto& n = *static_cast<jcompressor*>(obj);

        if constexpr (P == 0)
            n.thresholdDb = (float) v;
        else if constexpr (P == 1)
            n.ratio = (float) juce::jmax(1.0, v == v ? v : 1.0);
        else if constexpr (P == 2)
            n.attackMs = (float) juce::jmax(0.0, v);
        else
            n.releaseMs = (float) juce::jmax(0.0, v);

        n.update();
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<jcompressor, 0>(list, this, parameter::make("Treshold", -100.0, 0.0, 0.0, 0.0, -12.0));
        parameter::add<jcompressor, 1>(list, this, parameter::make("Ratio", 1.0, 32.0, 0.0, 1.0, 8.0));
        parameter::add<jcompressor, 2>(list, this, parameter::make("Attack", 0.0, 300.0, 0.0, 1.0, 50.0));
        parameter::add<jcompressor, 3>(list, this, parameter::make("Release", 0.0, 300.0, 0.0, 100.0, 10.0));
    }

    float getLastGain() const noexcept { return lastGain; }

private:
    void update()
    {
        threshold = juce::Decibels::decibelsToGain(thresholdDb, -200.0f);
        thresholdInverse = 1.0f / threshold;
        ratioInverse = 1.0f / ratio;
        envelope.setAttackTime(attackMs);
        envelope.setReleaseTime(releaseMs);
    }

    juce::dsp::BallisticsFilter<float> envelope;
    float thresholdDb = 0.0f, ratio = 1.0f, attackMs = 1.0f, releaseMs = 100.0f;
    float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f;
    float lastGain = 1.0f;
    int numChannels = 0;
};

//==============================================================================
/** JUCE's Linkwitz-Riley filter, with the same filter-data display as the filter nodes. */
class jlinkwitzriley : public base::jwrapper<juce::dsp::LinkwitzRileyFilter<float>>, public data::FilterDisplayLink
{
public:
    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("jlinkwitzriley");
        return id;
    }

    void prepare(PrepareSpecs ps)
    {
        sampleRate = ps.sampleRate;
        jwrapper::prepare(ps);
        setDisplaySampleRate(ps.sampleRate);
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        if (C != lastSpecs.numChannels)
            return;

        for (int c = 0; c < C; ++c)
            frame[c] = obj.processSample(c, frame[c]);
    }

    template <int P>
    static void setParameterStatic(void* o, double v)
    {
        auto& n = *static_cast<jlinkwitzriley*>(o);

        if constexpr (P == 0)
        {
            // 20 Hz and below (and non-finite values) keep the cutoff that is set.
            if (v > 20.0 && std::isfinite(v))
                n.obj.setCutoffFrequency((float) v);
        }
        else
        {
            using Type = juce::dsp::LinkwitzRileyFilterType;
            const int t = v == v ? juce::jlimit(0, 2, (int) v) : 0;
            n.obj.setType(t == 0 ? Type::lowpass : (t == 1 ? Type::highpass : Type::allpass));
        }

        n.sendCoefficientUpdateMessage();
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add<jlinkwitzriley, 0>(list, this, parameter::make("Frequency", 20.0, 20000.0, 0.0, 2000.0, 1000.0));
        auto type = parameter::make("Type", 0.0, 2.0, 0.0, 0.0);
        type.setParameterValueNames({ "LP", "HP", "AP" });
        parameter::add<jlinkwitzriley, 1>(list, this, type);
    }

    juce::IIRCoefficients getApproximateCoefficients() const override
    {
        if (sampleRate == 0.0)
            return {};

        using Type = juce::dsp::LinkwitzRileyFilterType;
        const auto f = (double) juce::jmin(obj.getCutoffFrequency(), (float) (sampleRate * 0.49));

        switch (obj.getType())
        {
        case Type::lowpass: return juce::IIRCoefficients::makeLowPass(sampleRate, f, 1.0);
        case Type::highpass: return juce::IIRCoefficients::makeHighPass(sampleRate, f, 1.0);
        default: return juce::IIRCoefficients::makeAllPass(sampleRate, f, 1.0);
        }
    }

private:
    double sampleRate = 0.0;
};
} // namespace scriptnode::jdsp
