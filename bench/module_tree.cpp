#include "bench/BenchCommon.h"
#include "modules/core/ProcessorHelpers.h"

using namespace mivo;

namespace
{
using BenchController = bench::Controller<bench::EffectRoot>;

struct Gain : public MasterEffectProcessor
{
    Gain(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id) {}
    juce::Identifier getType() const override { return "BenchGain"; }
    bool hasTail() const override { return false; }
    void applyEffect(juce::AudioSampleBuffer& b, int start, int n) override { b.applyGain(start, n, 0.5f); }
};

juce::AudioSampleBuffer makeQuiet(int channels, int samples)
{
    juce::AudioSampleBuffer b(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), 0.00001f, samples);
    return b;
}
} // namespace

// The engine's silence test over a quiet (worst case: every sample looked at) buffer.
static void BM_SilenceTest(benchmark::State& state)
{
    const int channels = (int) state.range(0);
    auto b = makeQuiet(channels, 512);

    for (auto _ : state)
        benchmark::DoNotOptimize(EffectProcessor::isSilent(b, 0, 512));

    state.SetItemsProcessed(state.iterations() * 512 * channels);
}
BENCHMARK(BM_SilenceTest)->Arg(1)->Arg(2)->Arg(16);

// Peer: JUCE's magnitude over every channel.
static void BM_SilenceTest_JuceMagnitude(benchmark::State& state)
{
    const int channels = (int) state.range(0);
    auto b = makeQuiet(channels, 512);
    const float threshold = RoutableProcessor::getSilenceThreshold();

    for (auto _ : state)
        benchmark::DoNotOptimize(b.getMagnitude(0, 512) <= threshold);

    state.SetItemsProcessed(state.iterations() * 512 * channels);
}
BENCHMARK(BM_SilenceTest_JuceMagnitude)->Arg(1)->Arg(2)->Arg(16);

// A master effect ramping its bypass: dry copy, wet gain ramp and mix back, per 512-sample block.
// The ramp restarts whenever one ends, so every block is a ramping one.
namespace
{
struct RampingEffect
{
    RampingEffect() : g(new Gain(&mc, "G"))
    {
        mc.root.fx.getHandler()->add(g, nullptr);
        mc.root.prepareToPlay(44100.0, 512);
    }

    void restartIfDone()
    {
        if (! g->isFadingOut())
        {
            g->setSoftBypass(false, false);
            g->setSoftBypass(true, true);
        }
    }

    void process(juce::AudioSampleBuffer& b) { g->renderWholeBuffer(b); }

    BenchController mc;
    Gain* g;
};

// Peer: SmoothedValue with applyGainRamp on the same block, the same ramp of 8 blocks (0.1 s).
struct JuceRamp
{
    JuceRamp() { ramp.reset(8); }

    void restartIfDone()
    {
        if (! ramp.isSmoothing())
        {
            ramp.setCurrentAndTargetValue(1.0f);
            ramp.setTargetValue(0.0f);
        }
    }

    void process(juce::AudioSampleBuffer& b)
    {
        const float g0 = ramp.getCurrentValue();
        const float g1 = ramp.getNextValue();
        for (int c = 0; c < 2; ++c)
            dry.copyFromWithRamp(c, 0, b.getReadPointer(c), 512, 1.0f - g0, 1.0f - g1);
        b.applyGain(0.5f);
        b.applyGainRamp(0, 512, g0, g1);
        for (int c = 0; c < 2; ++c)
            b.addFrom(c, 0, dry, c, 0, 512);
    }

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp { 1.0f };
    juce::AudioSampleBuffer dry { 2, 512 };
};

// Whether the effect and the peer give the same samples over five whole ramps of noise blocks.
bool rampPeerMatches()
{
    RampingEffect ours;
    JuceRamp peer;
    juce::Random random(3);
    juce::AudioSampleBuffer a(2, 512), b(2, 512);

    for (int block = 0; block < 40; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                a.setSample(c, i, random.nextFloat() - 0.5f);

        b.makeCopyOf(a);
        ours.restartIfDone();
        peer.restartIfDone();
        ours.process(a);
        peer.process(b);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                if (a.getSample(c, i) != b.getSample(c, i))
                    return false;
    }

    return true;
}

template <class Ramp>
void runRampBlocks(benchmark::State& state)
{
    if (! rampPeerMatches())
    {
        state.SkipWithError("the peer's output differs from the effect's");
        return;
    }

    Ramp ramp;
    juce::AudioSampleBuffer b(2, 512);

    for (auto _ : state)
    {
        ramp.restartIfDone();
        b.clear();
        b.setSample(0, 0, 0.5f);
        MIVO_BENCH_TOGGLE_COLLECT;
        ramp.process(b);
        MIVO_BENCH_TOGGLE_COLLECT;
        ++bench::timedBlocks;
        benchmark::DoNotOptimize(b.getReadPointer(0));
    }
}
} // namespace

static void BM_MasterEffectRampBlock(benchmark::State& state) { runRampBlocks<RampingEffect>(state); }
BENCHMARK(BM_MasterEffectRampBlock);

static void BM_MasterEffectRampBlock_JucePeer(benchmark::State& state) { runRampBlocks<JuceRamp>(state); }
BENCHMARK(BM_MasterEffectRampBlock_JucePeer);

// The text form of a module state: export to base-64 and back with all checks.
static void BM_StateTextRoundTrip(benchmark::State& state)
{
    BenchController mc;
    for (int i = 0; i < (int) state.range(0); ++i)
        mc.root.fx.getHandler()->add(new Gain(&mc, "G" + juce::String(i)), nullptr);

    const auto tree = mc.root.exportAsValueTree();

    for (auto _ : state)
    {
        const auto text = ProcessorHelpers::valueTreeToBase64(tree);
        benchmark::DoNotOptimize(ProcessorHelpers::createValueTreeFromBase64(text));
    }
}
BENCHMARK(BM_StateTextRoundTrip)->Arg(1)->Arg(32);
