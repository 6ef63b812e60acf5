// Cost per stereo block of 512 samples at 48 kHz: the engine's DSP classes next to the JUCE class
// that does the same job.

#include "toolkit/dsp/SampleDelayLine.h"
#include "toolkit/dsp/SimpleDynamics.h"
#include "toolkit/dsp/MultiChannelFilter.h"

#include "bench/BenchCommon.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Each benchmark sets up one processor, then hands it or a lambda around it to a shared runner
// along with a noise block. Engine and JUCE runs of a pair read the same rate, block size and
// channel count from these constants and repeat the same musical settings, so their times can be
// compared. The plain loops redo the dynamics arithmetic by hand and first check a value derived
// from the engine's settings. Items are counted as stereo frames: 512 per iteration, not 1024.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

/** Stereo noise that every iteration restores. */
struct Signal : public mivo::bench::FixedBlock
{
    Signal() : FixedBlock(noise(numChannels, blockSize, 1234, 0.8f)) {}
};

// For the JUCE classes that handle both channels in one object; Biquad_Juce builds its own
// single-channel spec.
juce::dsp::ProcessSpec spec()
{
    return mivo::bench::processSpec(sampleRate, blockSize, numChannels);
}

// mode is a constant of the SubType itself, so the two template arguments and modes below must be
// paired as they are.
template <class SubType>
void runEngineFilter(benchmark::State& state, int mode)
{
    // Feedback state can decay into denormal numbers, which many CPUs process far more slowly. The
    // guard flushes them to zero on this thread until the function returns.
    juce::ScopedNoDenormals noDenormals;
    Signal signal;
    mivo::MultiChannelFilter<SubType> filter;
    filter.resetForChannels(numChannels);
    filter.setSampleRate(sampleRate);
    filter.setType(mode);
    filter.setFrequency(1200.0);
    filter.setQ(2.0);

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& buffer)
    {
        // The render data wraps the buffer anew for every block, so building it is part of each
        // call.
        mivo::FilterRenderData data(buffer);
        filter.render(data);
    });

    // One item is a frame of both channels, so items per second divided by 48000 gives the speed
    // relative to real time: 48 million items per second is 1000 times.
    state.SetItemsProcessed(state.iterations() * blockSize);
}

//==============================================================================
void Svf_Engine(benchmark::State& state)
{
    runEngineFilter<mivo::StateVariableFilterSubType>(state, mivo::StateVariableFilterSubType::LP);
}

void Svf_Juce(benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal;
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare(spec());
    filter.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setCutoffFrequency(1200.0f);
    // Resonance is on the same scale as Q (1/sqrt(2) is the flat response), so 2.0 matches
    // setQ(2.0) in the engine run.
    filter.setResonance(2.0f);

    mivo::bench::runJuceProcessor(state, filter, signal);

    state.SetItemsProcessed(state.iterations() * blockSize);
}

void Biquad_Engine(benchmark::State& state)
{
    runEngineFilter<mivo::StaticBiquadSubType>(state, mivo::StaticBiquadSubType::ResoLow);
}

void Biquad_Juce(benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal;
    // dsp::IIR::Filter is mono and keeps its own history, so each channel needs a separate object.
    juce::dsp::IIR::Filter<float> filters[numChannels];
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass(sampleRate, 1200.0f, 2.0f);

    for (auto& f : filters)
    {
        // This copies a reference-counted pointer: both filters read one coefficient object, while
        // their states stay separate. It comes before prepare(), which sizes the state from the
        // order of the coefficients.
        f.coefficients = coefficients;
        f.prepare({ sampleRate, (juce::uint32) blockSize, 1 });
    }

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block(buffer);

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            // A view into the buffer, so processing in place changes the buffer itself. It needs a
            // name because the context takes its block by non-const reference.
            auto channel = block.getSingleChannelBlock(c);
            filters[c].process(juce::dsp::ProcessContextReplacing<float>(channel));
        }
    });

    state.SetItemsProcessed(state.iterations() * blockSize);
}

//==============================================================================
template <bool Locked>
void runEngineDelay(benchmark::State& state)
{
    Signal signal;
    // On the heap, so that two lines with a capacity of 4096 samples do not have to fit on the
    // stack.
    auto lines = std::make_unique<std::array<mivo::SampleDelayLine<4096, Locked>, numChannels>>();

    for (auto& line : *lines)
    {
        line.setSampleRate(sampleRate);
        // 0.01 s x 48000 = 480 samples, the delay that Delay_Juce sets directly and well within
        // the 4096 capacity.
        line.setDelayTimeSeconds(0.01);
    }

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < numChannels; ++c)
            (*lines)[(size_t) c].processBlock(buffer.getWritePointer(c), blockSize);
    });

    state.SetItemsProcessed(state.iterations() * blockSize);
}

void Delay_Engine(benchmark::State& state) { runEngineDelay<true>(state); }
// Differs from Delay_Engine in the Locked argument alone, so the gap between the two is the cost
// of that argument.
void Delay_EngineUnlocked(benchmark::State& state) { runEngineDelay<false>(state); }

void Delay_Juce(benchmark::State& state)
{
    Signal signal;
    // 4095 is the longest delay setDelay() may ask for. Without interpolation only whole samples
    // count, and 480 is whole.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line(4095);
    line.prepare(spec());
    line.setDelay(480.0f);

    mivo::bench::runJuceProcessor(state, line, signal);

    state.SetItemsProcessed(state.iterations() * blockSize);
}

//==============================================================================
template <class Processor>
void runEngineDynamics(benchmark::State& state, Processor& processor)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal;

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& buffer)
    {
        auto* l = buffer.getWritePointer(0);
        auto* r = buffer.getWritePointer(1);

        for (int i = 0; i < blockSize; ++i)
        {
            // process() takes both channels by reference and overwrites them, so the samples go
            // from float to double and back; that conversion is part of the per-sample cost.
            double a = l[i], b = r[i];
            processor.process(a, b);
            l[i] = (float) a;
            r[i] = (float) b;
        }
    });

    state.SetItemsProcessed(state.iterations() * blockSize);
}

template <class JuceProcessor>
void runJuceDynamics(benchmark::State& state, JuceProcessor& processor)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal;
    // The callers set their parameters first; prepare() then recomputes the time constants for the
    // real sample rate.
    processor.prepare(spec());

    mivo::bench::runJuceProcessor(state, processor, signal);

    state.SetItemsProcessed(state.iterations() * blockSize);
}


template <class Processor>
void runEngineDynamicsBlock(benchmark::State& state, Processor& processor)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal;

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& buffer)
    {
        processor.processBlock(buffer.getWritePointer(0), buffer.getWritePointer(1), blockSize);
    });

    state.SetItemsProcessed(state.iterations() * blockSize);
}

/** The compressor's settings of the engine runs below. */
brasswire_simple::SimpleComp makeCompressor()
{
    brasswire_simple::SimpleComp comp;
    comp.setSampleRate(sampleRate);
    comp.setThreshold(-12.0);
    comp.setRatio(4.0);
    comp.setAttack(10.0);
    comp.setRelease(100.0);
    return comp;
}

/** Per sample through process(), as a node calls it. */
void Compressor_Engine(benchmark::State& state)
{
    auto comp = makeCompressor();
    runEngineDynamics(state, comp);
}

void Compressor_EngineBlock(benchmark::State& state)
{
    auto comp = makeCompressor();
    runEngineDynamicsBlock(state, comp);
}

/** The compressor's arithmetic as a plain loop: level in dB, attack/release follower, gain back from dB. */
void Compressor_PlainLoop(benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal;
    const auto comp = makeCompressor();
    // Per-sample decay factors: 10 ms is 480 samples, so attack = exp(-1/480) = 0.9979, and
    // release = exp(-1/4800) = 0.99979. After the set time about 37% of the distance to the target
    // remains.
    const double attack = std::exp(-1000.0 / (10.0 * sampleRate)), release = std::exp(-1000.0 / (100.0 * sampleRate));
    const double threshold = -12.0, slope = 0.25, offset = 1.0e-25;
    double env = offset;

    // Slope is 1/ratio, here 1/4. Only the slope is compared; threshold and times are repeated
    // above by hand and have to follow makeCompressor().
    if (comp.getRatioSlope() != slope)
        state.SkipWithError("the peer's settings differ");

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& buffer)
    {
        auto* l = buffer.getWritePointer(0);
        auto* r = buffer.getWritePointer(1);

        for (int i = 0; i < blockSize; ++i)
        {
            const double a = l[i], b = r[i];
            // The louder channel drives both, which keeps the stereo image in place. The offset
            // keeps the logarithm finite: silence gives 1e-25, about -500 dB, which the next line
            // clamps to -100.
            const double key = std::max(std::abs(a), std::abs(b)) + offset;
            const double keyDb = std::max(8.685889638065035 * std::log(key), -100.0);
            const double over = std::max(0.0, keyDb - threshold) + offset;
            // The larger factor means slower movement; rising levels use attack, falling ones
            // release. As over never drops below the offset, env decays towards 1e-25 and not into
            // denormals.
            env = over + (over > env ? attack : release) * (env - over);
            // Example: a steady 0.5 is -6.02 dB, 5.98 dB over the threshold. The gain is 5.98 x
            // -0.75 = -4.48 dB, a factor of 0.597, so the output sits near -10.5 dB, a quarter of
            // the overshoot above -12.
            const double gainDb = (env - offset) * (slope - 1.0);
            const double gain = gainDb > -100.0 ? std::exp(gainDb * 0.11512925464970229) : 0.0;
            l[i] = (float) (a * gain);
            r[i] = (float) (b * gain);
        }
    });

    state.SetItemsProcessed(state.iterations() * blockSize);
}

void Compressor_Juce(benchmark::State& state)
{
    juce::dsp::Compressor<float> comp;
    comp.setThreshold(-12.0f);
    comp.setRatio(4.0f);
    comp.setAttack(10.0f);
    comp.setRelease(100.0f);
    runJuceDynamics(state, comp);
}


std::unique_ptr<brasswire_simple::SimpleLimit> makeLimiter()
{
    auto limiter = std::make_unique<brasswire_simple::SimpleLimit>();
    limiter->setSampleRate(sampleRate);
    // The attack also sets the look-ahead: 1 ms is 48 samples, which Limiter_PlainLoop checks
    // against getLatencySamples().
    limiter->setAttack(1.0);
    limiter->setRelease(100.0);
    limiter->setThreshold(-6.0);
    limiter->resetState();
    return limiter;
}

void Limiter_Engine(benchmark::State& state)
{
    auto limiter = makeLimiter();
    runEngineDynamics(state, *limiter);
}

void Limiter_EngineBlock(benchmark::State& state)
{
    auto limiter = makeLimiter();
    runEngineDynamicsBlock(state, *limiter);
}

/** The limiter's arithmetic as a plain loop: held peak, attack/release follower, look-ahead delay. */
void Limiter_PlainLoop(benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    Signal signal;
    // The size must stay a power of two, since the mask replaces a modulo when the indices wrap.
    constexpr uint32_t size = 4096, mask = size - 1;
    std::vector<double> delayL(size, 0.0), delayR(size, 0.0);
    const uint32_t hold = (uint32_t) (sampleRate * 0.001);
    // Unlike the compressor's factors, these leave 1% of the distance after the set time:
    // 0.01^(1/48) = 0.9085 per sample for the 1 ms attack.
    const double attack = std::pow(0.01, 1000.0 / (1.0 * sampleRate)), release = std::pow(0.01, 1000.0 / (100.0 * sampleRate));
    const double threshold = std::exp(-6.0 * 0.11512925464970229);
    double peak = threshold, env = threshold;
    uint32_t timer = 0, cursor = 0;

    if (makeLimiter()->getLatencySamples() != hold)
        state.SkipWithError("the peer's settings differ");

    mivo::bench::runBlocks(state, signal, [&](juce::AudioBuffer<float>& buffer)
    {
        auto* l = buffer.getWritePointer(0);
        auto* r = buffer.getWritePointer(1);
        double* dl = delayL.data();
        double* dr = delayR.data();

        for (int i = 0; i < blockSize; ++i)
        {
            // Flooring the key at the threshold keeps the envelope from falling below it, so quiet
            // input gets a gain of 1 and is never boosted.
            const double key = std::max(threshold, (double) std::max(std::abs(l[i]), std::abs(r[i])));

            // A louder key replaces the held peak at once; otherwise it stays until the 48th
            // sample after it was set, then the current key takes over. The increment stands first
            // so that it runs for every sample.
            if (++timer >= hold || key > peak)
            {
                peak = key;
                timer = 0;
            }

            env = peak + (peak > env ? attack : release) * (env - peak);
            const double gain = env > 0.0 ? threshold / env : 1.0;
            dl[cursor] = l[i];
            dr[cursor] = r[i];
            // Unsigned wrap-around makes this work near the start: cursor 10 minus 48, masked with
            // 4095, is 4058. The gain computed now thus meets audio from 48 samples ago, giving
            // the envelope time to rise before the peak leaves.
            const uint32_t read = (cursor - hold) & mask;
            cursor = (cursor + 1) & mask;
            l[i] = (float) (dl[read] * gain);
            r[i] = (float) (dr[read] * gain);
        }
    });

    state.SetItemsProcessed(state.iterations() * blockSize);
}

void Limiter_Juce(benchmark::State& state)
{
    // JUCE's limiter offers threshold and release only, so the engine's 1 ms attack has no
    // counterpart here.
    juce::dsp::Limiter<float> limiter;
    limiter.setThreshold(-6.0f);
    limiter.setRelease(100.0f);
    runJuceDynamics(state, limiter);
}
} // namespace

BENCHMARK(Svf_Engine);
BENCHMARK(Svf_Juce);
BENCHMARK(Biquad_Engine);
BENCHMARK(Biquad_Juce);
BENCHMARK(Delay_Engine);
BENCHMARK(Delay_EngineUnlocked);
BENCHMARK(Delay_Juce);
BENCHMARK(Compressor_Engine);
BENCHMARK(Compressor_EngineBlock);
BENCHMARK(Compressor_PlainLoop);
BENCHMARK(Compressor_Juce);
BENCHMARK(Limiter_Engine);
BENCHMARK(Limiter_EngineBlock);
BENCHMARK(Limiter_PlainLoop);
BENCHMARK(Limiter_Juce);
