// Cost per stereo block of 512 samples at 48 kHz: the dynamics effect next to JUCE's compressor and
// limiter, and the product's tail (dynamics, limiter, master gain) with its shipped settings. The
// counter "realtime_x" is seconds of audio per second of CPU on one core.
#include "bench/BenchCommon.h"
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

// Compressor: -20 dB, 4:1, 10 ms / 100 ms, with makeup.
static void BM_DynamicsCompressor(benchmark::State& state)
{
    BenchController mc;
    std::unique_ptr<DynamicsEffect> d(create<DynamicsEffect>(mc, "Dynamics", "Dynamics1"));
    d->setAttribute(DynamicsEffect::CompressorEnabled, 1.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorThreshold, -20.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorRatio, 4.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorMakeup, 1.0f, juce::dontSendNotification);
    d->prepareToPlay(rate, blockSize);
    Signal signal;
    bench::runBlocks(state, signal, [&](juce::AudioSampleBuffer& b) { renderMaster(*d, b); });
    setRealtimeCounter(state);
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
static void BM_ProductTail(benchmark::State& state)
{
    BenchController mc;
    auto& chain = mc.root.fx;

    auto d = create<DynamicsEffect>(mc, "Dynamics", "Dynamics1");
    d->setAttribute(DynamicsEffect::CompressorEnabled, 1.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorThreshold, -32.8f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorRatio, 1.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorAttack, 10.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorRelease, 100.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::CompressorMakeup, 1.0f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::LimiterThreshold, -10.9f, juce::dontSendNotification);
    d->setAttribute(DynamicsEffect::LimiterMakeup, 1.0f, juce::dontSendNotification);

    auto l = create<MdaLimiterEffect>(mc, "Limiter", "Limiter1");
    const float limiterState[] = { 0.81f, 0.49f, 0.5f, 0.15f, 1.0f };

    for (int i = 0; i < 5; ++i)
        l->setAttribute(i, limiterState[i], juce::dontSendNotification);

    auto g = create<GainEffect>(mc, "SimpleGain", "Master Gain");
    g->setAttribute(GainEffect::Gain, -2.5f, juce::dontSendNotification);
    g->setAttribute(GainEffect::Width, 100.0f, juce::dontSendNotification);

    for (Processor* p : { (Processor*) d, (Processor*) l, (Processor*) g })
        chain.getHandler()->add(p, nullptr);

    chain.prepareToPlay(rate, blockSize);
    Signal signal;
    bench::runBlocks(state, signal, [&](juce::AudioSampleBuffer& b)
    {
        chain.renderNextBlock(b, 0, blockSize);
        chain.renderMasterEffects(b);
    });

    setRealtimeCounter(state);
}
BENCHMARK(BM_ProductTail);
