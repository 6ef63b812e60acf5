// Cost per stereo block of 512 samples at 48 kHz of a 2 s stereo impulse: our two-stage partitioned
// convolver next to juce::dsp::Convolution with the same impulse, in its default uniform mode
// (argument 0) and in its non-uniform mode with a head of 2,048, 4,096 or 8,192 samples (the
// argument); all run at zero latency. Also
// the time an impulse takes to load until it is in use. The whole reverb (file, gains, gate) runs
// with the tail on the calling thread and on the background thread; with blocks back to back the
// audio thread takes most tail jobs back itself, so the second figure is an upper bound.

#include "bench/BenchCommon.h"
#include "dsp_network/nodes/convolution/ConvolutionEffectBase.h"
#include "dsp_network/nodes/convolution/ConvolutionEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
using namespace mivo;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int impulseLength = 2 * 48000;

/** A stereo reverb-like impulse: decaying noise, different per channel. */
juce::AudioBuffer<float> makeImpulse()
{
    juce::AudioBuffer<float> ir(numChannels, impulseLength);
    juce::Random random(77);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < impulseLength; ++i)
            ir.setSample(c, i, (random.nextFloat() - 0.5f) * std::exp(-6.0f * (float) i / (float) impulseLength));

    return ir;
}

struct Signal : public bench::FixedBlock
{
    Signal() : FixedBlock(noise(numChannels, blockSize, 1234, 0.8f)) {}
};

void BM_Convolution_Ours(benchmark::State& state)
{
    ConvolutionEngine engine;
    engine.loadImpulseResponse(makeImpulse(), sampleRate);
    engine.prepare(sampleRate, blockSize);
    Signal signal;

    for (auto _ : state)
    {
        auto& b = signal.next();
        engine.process(b.getArrayOfReadPointers(), b.getArrayOfWritePointers(), numChannels, blockSize);
        benchmark::DoNotOptimize(b.getReadPointer(1)[blockSize - 1]);
        benchmark::ClobberMemory();
    }

    state.counters["latency"] = engine.getLatencySamples();
}

/** The reverb around the engine as the node and the effect run it (gains, gate, file), with the
    tail work on the calling thread (0) or on the background thread (1). */
struct FileReverb : public ConvolutionEffectBase
{
    struct Provider : public MultiChannelAudioBuffer::DataProvider
    {
        MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String& text) override
        {
            auto r = new MultiChannelAudioBuffer::SampleReference(true, text);
            r->buffer = makeImpulse();
            r->sampleRate = ::sampleRate;
            return r;
        }
    };

    FileReverb()
    {
        file->setProvider(new Provider());
        file->fromBase64String("ir");
    }

    MultiChannelAudioBuffer* getImpulseBuffer() override { return file.get(); }

    MultiChannelAudioBuffer::Ptr file = new MultiChannelAudioBuffer();
};

void BM_ConvolutionReverb_Ours(benchmark::State& state)
{
    FileReverb reverb;
    reverb.setUseBackgroundThread(state.range(0) != 0);
    reverb.prepareBase(sampleRate, blockSize);
    Signal signal;

    for (auto _ : state)
    {
        auto& b = signal.next();
        reverb.processBase(b.getArrayOfWritePointers(), numChannels, blockSize);
        benchmark::DoNotOptimize(b.getReadPointer(1)[blockSize - 1]);
        benchmark::ClobberMemory();
    }

    state.counters["latency"] = reverb.getEngine().getLatencySamples();
}

/** A JUCE convolution with the impulse installed (it loads on its own thread): uniform, or
    non-uniform with a head of headSize samples (0: uniform). */
struct JuceConvolution
{
    explicit JuceConvolution(int headSize = 0)
        : owned(headSize > 0 ? std::make_unique<juce::dsp::Convolution>(juce::dsp::Convolution::NonUniform { headSize })
                             : std::make_unique<juce::dsp::Convolution>()),
          conv(*owned)
    {
        conv.prepare({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
    }

    /** Loads the impulse and processes silent blocks until it is in use; false after 10 s. */
    bool load(juce::AudioBuffer<float> ir)
    {
        const int expectedSize = ir.getNumSamples();
        conv.loadImpulseResponse(std::move(ir), sampleRate, juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no,
                                 juce::dsp::Convolution::Normalise::no);
        juce::AudioBuffer<float> silence(numChannels, blockSize);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);

        while (conv.getCurrentIRSize() != expectedSize)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            silence.clear();
            juce::dsp::AudioBlock<float> block(silence);
            conv.process(juce::dsp::ProcessContextReplacing<float>(block));
            std::this_thread::yield();
        }

        // Let its crossfade from the old impulse finish.
        for (int i = 0; i < 200; ++i)
        {
            juce::dsp::AudioBlock<float> block(silence);
            conv.process(juce::dsp::ProcessContextReplacing<float>(block));
        }

        return true;
    }

    std::unique_ptr<juce::dsp::Convolution> owned;
    juce::dsp::Convolution& conv;
};

/** Arg: the non-uniform head size in samples (0: the default uniform mode). */
void BM_Convolution_JucePeer(benchmark::State& state)
{
    JuceConvolution peer((int) state.range(0));

    if (! peer.load(makeImpulse()))
    {
        state.SkipWithError("the JUCE convolution did not load the impulse");
        return;
    }

    Signal signal;

    for (auto _ : state)
    {
        auto& b = signal.next();
        juce::dsp::AudioBlock<float> block(b);
        peer.conv.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(b.getReadPointer(1)[blockSize - 1]);
        benchmark::ClobberMemory();
    }

    state.counters["latency"] = peer.conv.getLatency();
}

/** Resampling (when the file's rate differs) and building the convolvers, off the audio thread. */
void BM_ImpulseLoad_Ours(benchmark::State& state)
{
    const double fileRate = (double) state.range(0);
    const auto ir = makeImpulse();
    ConvolutionEngine engine;
    engine.prepare(sampleRate, blockSize);

    for (auto _ : state)
    {
        engine.loadImpulseResponse(ir, fileRate);
        benchmark::DoNotOptimize(engine.getImpulseLength());
    }
}

/** From the load call until the JUCE convolution uses the impulse (it builds on its own thread). */
void BM_ImpulseLoad_JucePeer(benchmark::State& state)
{
    const auto ir = makeImpulse();
    JuceConvolution peer;

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::AudioBuffer<float> other(numChannels, 8); // a different impulse in between
        other.clear();
        other.setSample(0, 0, 1.0f);
        peer.load(std::move(other));
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf(ir);
        state.ResumeTiming();

        if (! peer.load(std::move(copy)))
        {
            state.SkipWithError("the JUCE convolution did not load the impulse");
            return;
        }
    }
}
} // namespace

BENCHMARK(BM_Convolution_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convolution_JucePeer)->Arg(0)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvolutionReverb_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImpulseLoad_Ours)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImpulseLoad_JucePeer)->Unit(benchmark::kMillisecond)->Iterations(5);
