// The analyser effect's block against a plain stereo ring of the same length that copies the same
// blocks in with wrap-around (the least work that keeps the same history); after the run both
// rings must hold the same samples in the same places.
#include "bench/BenchCommon.h"

#include "modules/effects/AnalyserEffect.h"

#include <chrono>

namespace
{
using namespace mivo;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int ringLength = 8192;

using BenchController = bench::Controller<bench::EffectRoot>;

/** Two channels of ringLength samples and a write index, as the display needs them. */
struct PlainRing
{
    PlainRing() : storage(2, ringLength) { storage.clear(); }

    void write(const juce::AudioSampleBuffer& b)
    {
        const int n = b.getNumSamples();
        const int first = juce::jmin(n, ringLength - index);

        for (int c = 0; c < 2; ++c)
        {
            storage.copyFrom(c, index, b, c, 0, first);

            if (first < n)
                storage.copyFrom(c, 0, b, c, first, n - first);
        }

        index = (index + n) % ringLength;
    }

    juce::AudioSampleBuffer storage;
    int index = 0;
};

using mivo::bench::secondsPer;

void BM_AnalyserEffectStereoBlock(benchmark::State& state)
{
    BenchController mc;
    std::unique_ptr<AnalyserEffect> fx(bench::createEffect<AnalyserEffect>(mc.root.fx, "Analyser", "Analyser"));

    if (fx == nullptr)
    {
        state.SkipWithError("no analyser in the effect factory");
        return;
    }

    fx->prepareToPlay(rate, blockSize);
    auto input = bench::FixedBlock::noise(2, blockSize, 7, 0.8f);

    bench::runBlocks(state, input, [&](juce::AudioSampleBuffer& b) { fx->applyEffect(b, 0, blockSize); });

    // The same blocks into a fresh effect and the plain ring: same samples at the same places.
    std::unique_ptr<AnalyserEffect> check(bench::createEffect<AnalyserEffect>(mc.root.fx, "Analyser", "Check"));
    check->prepareToPlay(rate, blockSize);
    PlainRing peer;
    const int numBlocks = 37;

    for (int i = 0; i < numBlocks; ++i)
    {
        auto& b = input.next();
        check->applyEffect(b, 0, blockSize);
        peer.write(b);
    }

    const auto& ring = check->getRingBuffer()->getWriteBuffer();
    bool same = ring.getNumSamples() == ringLength && check->getRingBuffer()->getWriteIndex() == peer.index;

    for (int c = 0; c < 2 && same; ++c)
        for (int i = 0; i < ringLength && same; ++i)
            same = ring.getSample(c, i) == peer.storage.getSample(c, i);

    if (! same)
        state.SkipWithError("the analyser's ring and the plain ring differ");

    constexpr int repeats = 20000;
    auto& block = input.next();
    const double mine = secondsPer(repeats, [&] { fx->applyEffect(block, 0, blockSize); });
    const double theirs = secondsPer(repeats, [&] { peer.write(block); });
    state.counters["ns_per_block"] = mine * 1e9;
    state.counters["plain_ns_per_block"] = theirs * 1e9;
    state.counters["vs_plain"] = mine / theirs;
}
} // namespace

BENCHMARK(BM_AnalyserEffectStereoBlock);
