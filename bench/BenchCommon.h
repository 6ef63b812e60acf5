#pragma once

// What the engine benchmarks share: a controller around a root chain, effect creation through the
// root's effect factory, fixed input blocks and the timed block loop.

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/core/EffectProcessorChain.h"
#include "modules/core/FactoryType.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <type_traits>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define MIVO_BENCH_TOGGLE_COLLECT CALLGRIND_TOGGLE_COLLECT
#else
 #define MIVO_BENCH_TOGGLE_COLLECT
#endif

namespace mivo::bench
{
/** A real root chain, ready to process. */
struct RootChain : public ModulatorSynthChain
{
    explicit RootChain(MainController* mc) : ModulatorSynthChain(mc, "Root") { setReadyToProcess(true); }
};

/** A root that renders nothing itself and holds one effect chain, the home of effects made by type. */
struct EffectRoot : public ModulatorSynthChain
{
    explicit EffectRoot(MainController* mc) : ModulatorSynthChain(mc, "Root"), fx(this, "FX", 1) { fx.setParentProcessor(this); }
    void renderNextBlock(juce::AudioBuffer<float>&, const MivoEventBuffer&) override {}
    bool areVoicesActive() const override { return false; }
    void killAllVoices() override {}
    void resetAllVoices() override {}
    void prepareToPlay(double sr, int bs) override { fx.prepareToPlay(sr, bs); }
    Processor* getChildProcessor(int i) override { return i == 0 ? &fx : nullptr; }
    const Processor* getChildProcessor(int i) const override { return i == 0 ? &fx : nullptr; }
    int getNumChildProcessors() const override { return 1; }

    EffectProcessorChain fx;
};

/** A controller that owns its root chain and shuts down before the root goes. */
template <class Root = RootChain>
struct Controller : public MainController
{
    Controller() : root(this) {}
    ~Controller() override
    {
        setIsBeingDeleted();
        getKillStateHandler().setState(KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    Root root;
};

/** An effect made by its type name through the effect chain's factory, as a module tree would. */
template <typename T>
T* createEffect(EffectProcessorChain& chain, const char* type, const char* id)
{
    auto f = chain.getFactoryType();
    return dynamic_cast<T*>(f->createProcessor(f->getProcessorTypeIndex(type), id));
}

/** A fixed input block and a working copy that next() restores, so every iteration sees the same input. */
struct FixedBlock
{
    /** sampleAt(channel, index) is called channel by channel, sample by sample. */
    template <typename F>
    FixedBlock(int numChannels, int numSamples, F&& sampleAt) : source(numChannels, numSamples), work(numChannels, numSamples)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                source.setSample(c, i, sampleAt(c, i));
    }

    /** Uniform noise between -amplitude and amplitude from a seeded generator. */
    static FixedBlock noise(int numChannels, int numSamples, juce::int64 seed, float amplitude)
    {
        juce::Random random(seed);
        return FixedBlock(numChannels, numSamples, [&](int, int) { return random.nextFloat() * (2.0f * amplitude) - amplitude; });
    }

    juce::AudioBuffer<float>& next()
    {
        for (int c = 0; c < source.getNumChannels(); ++c)
            work.copyFrom(c, 0, source, c, 0, source.getNumSamples());

        return work;
    }

    juce::AudioBuffer<float> source, work;
};

inline juce::dsp::ProcessSpec processSpec(double sampleRate, int blockSize, int numChannels = 2)
{
    return { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
}

/** A juce::dsp processor over the whole buffer, in place. */
template <class P>
void processInPlace(P& processor, juce::AudioBuffer<float>& b)
{
    juce::dsp::AudioBlock<float> block(b);
    processor.process(juce::dsp::ProcessContextReplacing<float>(block));
}

/** The blocks the timed loops ran; with MIVO_BENCH_COUNT_BLOCKS set the program prints the number
    at its end. Under callgrind --collect-atstart=no only the blocks are counted (each is wrapped in
    collection toggles, a few no-op instructions outside valgrind), so instructions per block are
    the total over this number. */
inline long long timedBlocks = 0;

/** The timed loop: each iteration takes the input's next block and hands it to process(buffer). */
template <class Input, class F>
void runBlocks(benchmark::State& state, Input& input, F&& process)
{
    for (auto _ : state)
    {
        auto& b = input.next();
        MIVO_BENCH_TOGGLE_COLLECT;
        process(b);
        MIVO_BENCH_TOGGLE_COLLECT;
        ++timedBlocks;
        benchmark::DoNotOptimize(b.getReadPointer(0)[b.getNumSamples() - 1]);
    }
}

/** A master effect's block and buffer stages on each block, as its chain calls them. */
template <class Effect, class Input>
void runMasterEffect(benchmark::State& state, Effect& fx, Input& input)
{
    runBlocks(state, input, [&](juce::AudioBuffer<float>& b)
    {
        fx.renderNextBlock(b, 0, b.getNumSamples());
        fx.applyEffect(b, 0, b.getNumSamples());
    });
}

/** A juce::dsp processor on each block, in place. */
template <class P, class Input>
void runJuceProcessor(benchmark::State& state, P& processor, Input& input)
{
    runBlocks(state, input, [&](juce::AudioBuffer<float>& b) { processInPlace(processor, b); });
}
/** Mean seconds per call of f over repeats calls; f may take the call's index. */
template <typename F>
double secondsPer(int repeats, F&& f)
{
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < repeats; ++i)
    {
        if constexpr (std::is_invocable_v<F&, int>)
            f(i);
        else
            f();
    }

    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

} // namespace mivo::bench
