// Cost per stereo block of 512 samples at 48 kHz: the dynamics effect next to JUCE's compressor and
// limiter, and the product's tail (dynamics, limiter, master gain) with its shipped settings next to
// the same stages called directly, one after the other and with the limiter beside the compressor as
// the tail runs them. The counter "realtime_x" is seconds of audio per second of CPU on one core; a
// tail's "diff" is its largest sample difference from the stages sample by sample (0: the same).
#include "bench/BenchCommon.h"
#include "modules/effects/Decibels.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/MdaLimiter.h"

using namespace mivo;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using BenchController = bench::Controller<bench::EffectRoot>;

template <typename T>
T* create(BenchController& mc, const char* type, const char* id)
{
    return bench::createEffect<T>(mc.root.fx, type, id);
}

/** A music-like test signal: two sines and a slow swell, loud enough to make every stage work. */
struct Signal
{
    Signal() : source(2, blockSize * 16), block(2, blockSize)
    {
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const double t = i / rate;
            const double swell = 0.5 + 0.5 * std::sin(juce::MathConstants<double>::twoPi * 3.0 * t);
            const double s = swell * (0.6 * std::sin(juce::MathConstants<double>::twoPi * 220.0 * t)
                                      + 0.3 * std::sin(juce::MathConstants<double>::twoPi * 1375.0 * t));
            source.setSample(0, i, (float) s);
            source.setSample(1, i, (float) (0.9 * s));
        }
    }

    juce::AudioSampleBuffer& next()
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, source, c, position, blockSize);

        position = (position + blockSize) % source.getNumSamples();
        return block;
    }

    juce::AudioSampleBuffer source, block;
    int position = 0;
};

void setRealtimeCounter(benchmark::State& state)
{
    state.counters["realtime_x"] = benchmark::Counter((double) state.iterations() * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
}

void renderMaster(MasterEffectProcessor& fx, juce::AudioSampleBuffer& b)
{
    fx.renderNextBlock(b, 0, blockSize);
    fx.renderWholeBuffer(b);
}
} // namespace

/** The compressor's step written out with the C library's logarithm and exponential, as the
    reference for the module's output: its coefficients come from a compressor set like the module's. */
struct LibmCompressor
{
    struct Coefficients : brasswire_simple::SimpleComp
    {
        double up() const { return attack.getCoefficient(); }
        double down() const { return release.getCoefficient(); }
    };

    explicit LibmCompressor(const DynamicsEffect& d)
    {
        Coefficients c;
        c.setSampleRate(rate);
        c.setAttack(d.getAttribute(DynamicsEffect::CompressorAttack));
        c.setRelease(d.getAttribute(DynamicsEffect::CompressorRelease));
        c.setThreshold(d.getAttribute(DynamicsEffect::CompressorThreshold));
        c.setRatio(d.getAttribute(DynamicsEffect::CompressorRatio));
        up = c.up();
        down = c.down();
        threshold = c.getThreshold();
        slope = c.getRatioSlope();
        makeup = d.getCompressorMakeupGain();
    }

    void process(juce::AudioSampleBuffer& b)
    {
        constexpr double dc = brasswire_simple::dcOffset;

        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double x = b.getSample(0, i), y = b.getSample(1, i);
            const double key = std::max(std::abs(x), std::abs(y)) + dc;
            const double keyDb = key > 0.0 ? std::max(20.0 * std::log10(key), -100.0) : -100.0;
            const double in = std::max(0.0, keyDb - threshold) + dc;
            env = in + (in > env ? up : down) * (env - in);
            const double dB = (env - dc) * (slope - 1.0);
            const double gain = dB > -100.0 ? std::pow(10.0, dB / 20.0) : 0.0;
            b.setSample(0, i, (float) (x * gain) * makeup);
            b.setSample(1, i, (float) (y * gain) * makeup);
        }
    }

    double up = 0.0, down = 0.0, threshold = 0.0, slope = 1.0, env = brasswire_simple::dcOffset;
    float makeup = 1.0f;
};

// Compressor: -20 dB, 4:1, 10 ms / 100 ms, with makeup. "diff" is the largest sample difference from
// the reference with the C library's functions over 100 blocks.
static void BM_DynamicsCompressor(benchmark::State& state)
{
    BenchController mc;
    std::unique_ptr<DynamicsEffect> d(create<DynamicsEffect>(mc, "Dynamics", "Dynamics1"));
    d->setAttribute(DynamicsEffect::CompressorEnabled, 1.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorThreshold, -20.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorRatio, 4.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorMakeup, 1.0f, juce::dontSendNotification);
    d->prepareToPlay(rate, blockSize);

    float diff = 0.0f;
    {
        std::unique_ptr<DynamicsEffect> copy(create<DynamicsEffect>(mc, "Dynamics", "Dynamics2"));
        copy->restoreFromValueTree(d->exportAsValueTree());
        copy->prepareToPlay(rate, blockSize);
        LibmCompressor reference(*copy);
        Signal a, b;

        for (int block = 0; block < 100; ++block)
        {
            auto& x = a.next();
            auto& y = b.next();
            renderMaster(*copy, x);
            reference.process(y);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    diff = std::max(diff, std::abs(x.getSample(c, i) - y.getSample(c, i)));
        }
    }

    Signal signal;
    bench::runBlocks(state, signal, [&](juce::AudioSampleBuffer& b) { renderMaster(*d, b); });
    setRealtimeCounter(state);
    state.counters["diff"] = diff;
}
BENCHMARK(BM_DynamicsCompressor);

static void BM_JuceCompressor(benchmark::State& state)
{
    juce::dsp::Compressor<float> c;
    c.setThreshold(-20.0f);
    c.setRatio(4.0f);
    c.setAttack(10.0f);
    c.setRelease(100.0f);
    c.prepare(bench::processSpec(rate, blockSize));
    Signal signal;
    bench::runJuceProcessor(state, c, signal);

    setRealtimeCounter(state);
}
BENCHMARK(BM_JuceCompressor);

// Limiter mode: -6 dB, 1 ms attack (lookahead), 10 ms release.
static void BM_DynamicsLimiter(benchmark::State& state)
{
    BenchController mc;
    std::unique_ptr<DynamicsEffect> d(create<DynamicsEffect>(mc, "Dynamics", "Dynamics1"));
    d->setAttribute(DynamicsEffect::LimiterThreshold, -6.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::LimiterEnabled, 1.0f, juce::dontSendNotification);
    d->prepareToPlay(rate, blockSize);
    Signal signal;
    bench::runBlocks(state, signal, [&](juce::AudioSampleBuffer& b) { renderMaster(*d, b); });
    setRealtimeCounter(state);
}
BENCHMARK(BM_DynamicsLimiter);

static void BM_JuceLimiter(benchmark::State& state)
{
    juce::dsp::Limiter<float> l;
    l.setThreshold(-6.0f);
    l.setRelease(10.0f);
    l.prepare(bench::processSpec(rate, blockSize));
    Signal signal;
    bench::runJuceProcessor(state, l, signal);

    setRealtimeCounter(state);
}
BENCHMARK(BM_JuceLimiter);

// The product's tail with its shipped settings, through the effect chain's master stage.
struct ProductTailChain
{
    ProductTailChain()
    {
        auto d = create<DynamicsEffect>(mc, "Dynamics", "Dynamics1");
        d->setAttribute(DynamicsEffect::CompressorEnabled, 1.0f, juce::dontSendNotification);
        d->setAttribute(DynamicsEffect::CompressorThreshold, compThreshold, juce::dontSendNotification);
        d->setAttribute(DynamicsEffect::CompressorRatio, 1.0f, juce::dontSendNotification);
        d->setAttribute(DynamicsEffect::CompressorAttack, 10.0f, juce::dontSendNotification);
        d->setAttribute(DynamicsEffect::CompressorRelease, 100.0f, juce::dontSendNotification);
        d->setAttribute(DynamicsEffect::CompressorMakeup, 1.0f, juce::dontSendNotification);
        d->setAttribute(DynamicsEffect::LimiterThreshold, -10.9f, juce::dontSendNotification);
        d->setAttribute(DynamicsEffect::LimiterMakeup, 1.0f, juce::dontSendNotification);

        auto l = create<MdaLimiterEffect>(mc, "Limiter", "Limiter1");

        for (int i = 0; i < 5; ++i)
            l->setAttribute(i, limiterState[i], juce::dontSendNotification);

        auto g = create<GainEffect>(mc, "SimpleGain", "Master Gain");
        g->setAttribute(GainEffect::Gain, masterGainDb, juce::dontSendNotification);
        g->setAttribute(GainEffect::Width, 100.0f, juce::dontSendNotification);

        for (Processor* p : { (Processor*) d, (Processor*) l, (Processor*) g })
            chain.getHandler()->add(p, nullptr);

        chain.prepareToPlay(rate, blockSize);
    }

    void process(juce::AudioSampleBuffer& b)
    {
        chain.renderNextBlock(b, 0, blockSize);
        chain.renderMasterEffects(b);
    }

    static constexpr float compThreshold = -32.8f, masterGainDb = -2.5f;
    static constexpr float limiterState[] = { 0.81f, 0.49f, 0.5f, 0.15f, 1.0f };

    BenchController mc;
    EffectProcessorChain& chain = mc.root.fx;
};

/** The soft-knee limiter after the compressor as SimpleComp::processBlockBefore() drives it, with
    the DSP classes alone: each chunk of the compressor's output is the limiter's input, whose gains
    follow beside the compressor's envelope. */
struct DirectLimiterAfter
{
    brasswire_simple::GainFollower& follower() noexcept { return gains; }

    void take(const float* l, const float* r, int pos, int n) noexcept
    {
        mdaLimiter::softKneeInput(l, r, makeup, inL + pos, inR + pos, n, limiter->getThreshCoefficient(), levels);
        gains.levels = levels;
        gains.count = n;
        gains.done = 0;
        start = pos;
    }

    void finish() noexcept
    {
        mdaLimiter::softKneeScale(inL + start, inR + start, outL + start, outR + start, gains.count, limiter->getTrim(), levels);
    }

    mdaLimiter* limiter;
    float makeup;
    float *inL, *inR, *outL, *outR;
    brasswire_simple::GainFollower gains;
    int start = 0;
    float levels[brasswire_simple::SimpleComp::chunkBefore];
};

/** The peer: the same three stages with their DSP classes called directly, without modules,
    routing, meters or silence checks. perSample runs the compressor sample by sample, the form
    the output comparison takes as its reference; together runs the limiter beside the
    compressor as the product's chain does. */
struct ProductTailDirect
{
    explicit ProductTailDirect(bool sampleBySample, bool runTogether = false)
        : perSample(sampleBySample), together(runTogether), scratch(2, blockSize)
    {
        compressor.setSampleRate(rate);
        compressor.setThreshold(ProductTailChain::compThreshold);
        compressor.setRatio(1.0);
        compressor.setAttack(10.0);
        compressor.setRelease(100.0);
        compressor.resetState();
        makeup = (float) brasswire_simple::dbToGain((1.0 - compressor.getRatioSlope()) * compressor.getThreshold() * -1.0);

        for (int i = 0; i < 5; ++i)
            limiter.setParameter(i, ProductTailChain::limiterState[i]);

        limiter.setSampleRate(rate);
        masterGain = decibels::toFactor(ProductTailChain::masterGainDb);
    }

    void process(juce::AudioSampleBuffer& b)
    {
        float* l = b.getWritePointer(0);
        float* r = b.getWritePointer(1);

        if (together)
        {
            struct Ignore
            {
                void operator()(double) const noexcept {}
                void unity(int) const noexcept {}
            };

            DirectLimiterAfter after { &limiter, makeup, scratch.getWritePointer(0), scratch.getWritePointer(1), l, r };
            after.gains.gain = limiter.getCurrentGain();
            after.gains.attack = limiter.getAttackCoefficient();
            after.gains.release = limiter.getReleaseCoefficient();
            compressor.processBlockBefore(l, r, blockSize, Ignore {}, after);
            limiter.setCurrentGain(after.gains.gain);

            for (auto* c : { l, r })
                juce::FloatVectorOperations::multiply(c, masterGain, blockSize);

            return;
        }

        if (perSample)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                double x = l[i], y = r[i];
                compressor.process(x, y);
                l[i] = (float) x;
                r[i] = (float) y;
            }
        }
        else
            compressor.processBlock(l, r, blockSize);

        if (makeup != 1.0f)
            for (auto* c : { l, r })
                juce::FloatVectorOperations::multiply(c, makeup, blockSize);

        scratch.copyFrom(0, 0, b, 0, 0, blockSize);
        scratch.copyFrom(1, 0, b, 1, 0, blockSize);
        float* in[2] = { scratch.getWritePointer(0), scratch.getWritePointer(1) };
        float* out[2] = { l, r };
        limiter.processReplacing(in, out, blockSize);

        for (auto* c : { l, r })
            juce::FloatVectorOperations::multiply(c, masterGain, blockSize);
    }

    bool perSample, together;
    brasswire_simple::SimpleComp compressor;
    mdaLimiter limiter;
    float makeup = 1.0f, masterGain = 1.0f;
    juce::AudioSampleBuffer scratch;
};

/** The largest sample difference between the tail and the sample-by-sample peer over blocks 50
    to 99, once the master gain's ramp has settled; 0 means the same numbers. */
template <typename Tail>
float productTailDifference(Tail& chain)
{
    ProductTailDirect reference(true);
    Signal a, b;
    float largest = 0.0f;

    for (int block = 0; block < 100; ++block)
    {
        auto& x = a.next();
        auto& y = b.next();
        chain.process(x);
        reference.process(y);

        if (block >= 50)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    largest = std::max(largest, std::abs(x.getSample(c, i) - y.getSample(c, i)));
    }

    return largest;
}

static void BM_ProductTail(benchmark::State& state)
{
    const float diff = []
    {
        ProductTailChain checked;
        return productTailDifference(checked);
    }();
    ProductTailChain tail;
    Signal signal;
    bench::runBlocks(state, signal, [&](juce::AudioSampleBuffer& b) { tail.process(b); });

    setRealtimeCounter(state);
    state.counters["diff"] = diff;
}
BENCHMARK(BM_ProductTail);

static void BM_ProductTailDirect(benchmark::State& state)
{
    ProductTailDirect tail(false);
    Signal signal;
    bench::runBlocks(state, signal, [&](juce::AudioSampleBuffer& b) { tail.process(b); });

    setRealtimeCounter(state);
}
BENCHMARK(BM_ProductTailDirect);

// The direct stages with the limiter's gains run beside the compressor's envelope, as the chain does.
static void BM_ProductTailDirectTogether(benchmark::State& state)
{
    const float diff = []
    {
        ProductTailDirect checked(false, true);
        return productTailDifference(checked);
    }();
    ProductTailDirect tail(false, true);
    Signal signal;
    bench::runBlocks(state, signal, [&](juce::AudioSampleBuffer& b) { tail.process(b); });

    setRealtimeCounter(state);
    state.counters["diff"] = diff;
}
BENCHMARK(BM_ProductTailDirectTogether);
