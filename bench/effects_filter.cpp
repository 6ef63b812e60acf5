// The filter effects per stereo block of 512 samples at 48 kHz, each beside the JUCE class doing
// the same job: the polyphonic filter (one voice) against dsp::StateVariableTPTFilter, the
// equaliser against a cascade of dsp::IIR::Filter with the same number of bands, the harmonic
// filter against a cascade of 16 IIR peak filters on one channel.
#include "bench/BenchCommon.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/HarmonicFilter.h"
#include "modules/effects/PolyFilterEffect.h"

using namespace mivo;

namespace
{
// Each effect is built on a bench controller, given its settings, prepared and, where it plays
// notes, started with one that is never stopped. A shared runner then feeds it noise blocks. The
// JUCE peers repeat the same frequencies, Q values and gains, partly through eqFrequency() and
// partly as repeated literals, so a change on one side has to be made on the other too.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using BenchController = bench::Controller<>;

/** Full-scale stereo noise that every iteration restores. */
struct Input : public bench::FixedBlock
{
    Input() : FixedBlock(noise(2, blockSize, 42, 1.0f)) {}
};

// Every note carries event ID 1, which is enough because a run starts just one.
MivoEvent note(int number)
{
    MivoEvent e(juce::MidiMessage::noteOn(1, number, (uint8_t) 100));
    e.setEventId(1);
    return e;
}

// The index is flat: for the equaliser it is band x BandOffset + parameter.
void set(Processor& p, int index, float value) { p.setAttribute(index, value, juce::dontSendNotification); }

// Bands are spaced by a constant ratio: band 0 is at 100 Hz, band 7 at 100 x 1.8^7, about 6.1 kHz,
// still far below the 24 kHz Nyquist limit.
float eqFrequency(int band) { return 100.0f * std::pow(1.8f, (float) band); }
} // namespace

// Polyphonic filter --------------------------------------------------------------------------

namespace
{
// Its presence in the frequency chain is what switches runPolyFilter() to per-voice filtering.
struct Velocity : public VoiceStartModulator
{
    using VoiceStartModulator::VoiceStartModulator;
    // The velocity of 100 from note() gives 100 / 127 = 0.787, one fixed value for the whole
    // voice.
    float calculateVoiceStartValue(const MivoEvent& e) override { return e.getVelocity() / 127.0f; }
};

/** One voice at 1200 Hz, Q 3: the per-voice filters (velocity on the frequency) or the summed-signal filter. */
void runPolyFilter(benchmark::State& state, bool perVoice)
{
    juce::ScopedNoDenormals nd;
    // Declared before the controller and the effect so that it is destroyed after them; JUCE's
    // message manager then exists for as long as they do.
    juce::ScopedJuceInitialiser_GUI gui;
    BenchController mc;
    PolyFilterEffect fx(&mc, "Filter", 16);
    set(fx, PolyFilterEffect::Frequency, 1200.0f);
    set(fx, PolyFilterEffect::Q, 3.0f);
    fx.prepareToPlay(rate, blockSize);

    // The modulator goes in before startVoice(), since it supplies its value when a voice starts.
    if (perVoice)
        fx.getModulationChain(PolyFilterEffect::FrequencyChain)
            ->getHandler()
            ->add(new Velocity(&mc, "Velocity", 16, Modulation::GainMode), nullptr);

    fx.startVoice(0, note(60));
    Input in;

    bench::runBlocks(state, in, [&](juce::AudioSampleBuffer& b)
    {
        fx.renderVoice(0, b, 0, blockSize); // without voice modulation this keeps the summed-signal filter running

        // The summed-signal filter does its work here; with voice modulation renderVoice() has
        // already filtered the block.
        if (! perVoice)
            fx.renderNextBlock(b, 0, blockSize);
    });
}
} // namespace

static void BM_PolyFilter_WholeBuffer(benchmark::State& state)
{
    runPolyFilter(state, false);
}
BENCHMARK(BM_PolyFilter_WholeBuffer);

static void BM_PolyFilter_PerVoice(benchmark::State& state)
{
    runPolyFilter(state, true);
}
BENCHMARK(BM_PolyFilter_PerVoice);

static void BM_PolyFilter_JuceStateVariableTPT(benchmark::State& state)
{
    juce::ScopedNoDenormals nd;
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare(bench::processSpec(rate, blockSize));
    filter.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setCutoffFrequency(1200.0f);
    filter.setResonance(3.0f);
    Input in;

    bench::runBlocks(state, in, [&](juce::AudioSampleBuffer& b)
    {
        bench::processInPlace(filter, b);
    });
}
BENCHMARK(BM_PolyFilter_JuceStateVariableTPT);

// Parametric equaliser -----------------------------------------------------------------------

static void BM_CurveEq(benchmark::State& state)
{
    juce::ScopedNoDenormals nd;
    juce::ScopedJuceInitialiser_GUI gui;
    BenchController mc;
    CurveEq eq(&mc, "EQ");
    // The band count comes from Arg() at the registration: 1, 4 or 8.
    const int numBands = (int) state.range(0);

    for (int i = 0; i < numBands; ++i)
    {
        // Gains are linear factors that alternate between 2.0 (+6 dB) and 0.5 (-6 dB), so
        // neighbouring bands differ. The cascade below uses the same rule.
        eq.addFilterBand(eqFrequency(i), i % 2 == 0 ? 2.0 : 0.5);
        set(eq, i * CurveEq::BandOffset + CurveEq::Q, 1.5f);
    }

    eq.prepareToPlay(rate, blockSize);
    Input in;

    bench::runBlocks(state, in, [&](juce::AudioSampleBuffer& b)
    {
        eq.applyEffect(b, 0, blockSize);
    });
}
BENCHMARK(BM_CurveEq)->Arg(1)->Arg(4)->Arg(8);

static void BM_CurveEq_JuceIIRCascade(benchmark::State& state)
{
    juce::ScopedNoDenormals nd;
    const int numBands = (int) state.range(0);
    // All bands of the left channel come first, then those of the right: with 4 bands, channel 1
    // band 2 is at 1 x 4 + 2 = 6.
    std::vector<juce::dsp::IIR::Filter<float>> filters((size_t) (2 * numBands));

    for (int i = 0; i < numBands; ++i)
    {
        auto c = juce::dsp::IIR::Coefficients<float>::makePeakFilter(rate, eqFrequency(i), 1.5f, i % 2 == 0 ? 2.0f : 0.5f);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& f = filters[(size_t) (ch * numBands + i)];
            // Both channels share one coefficient object but keep separate histories.
            f.coefficients = c;
            f.prepare(bench::processSpec(rate, blockSize, 1));
        }
    }

    Input in;

    bench::runBlocks(state, in, [&](juce::AudioSampleBuffer& b)
    {

        for (int ch = 0; ch < 2; ++ch)
        {
            // Offsetting the pointer array by ch makes a one-channel view of that channel, as the
            // mono filters require.
            juce::dsp::AudioBlock<float> block(b.getArrayOfWritePointers() + ch, 1, (size_t) blockSize);

            // The bands run in series, each one filtering the previous band's output in place.
            for (int i = 0; i < numBands; ++i)
                filters[(size_t) (ch * numBands + i)].process(juce::dsp::ProcessContextReplacing<float>(block));
        }

    });
}
BENCHMARK(BM_CurveEq_JuceIIRCascade)->Arg(1)->Arg(4)->Arg(8);

// Harmonic filters ---------------------------------------------------------------------------

static void BM_HarmonicFilterMono16(benchmark::State& state)
{
    juce::ScopedNoDenormals nd;
    juce::ScopedJuceInitialiser_GUI gui;
    BenchController mc;
    HarmonicMonophonicFilter fx(&mc, "Harmonics");
    set(fx, BaseHarmonicFilter::NumFilterBands, 5.0f);

    // The gains repeat as -4, 0 and +4 dB across the 16 harmonics; the peer derives its gains from
    // the same formula.
    for (int i = 0; i < 16; ++i)
        fx.getLeftPack()->setValue(i, (i % 3) * 4.0f - 4.0f, juce::dontSendNotification);

    set(fx, BaseHarmonicFilter::Crossfade, 0.0f);
    fx.prepareToPlay(rate, blockSize);
    fx.startMonophonicVoice(note(45)); // 110 Hz: all 16 harmonics below 0.4 x the rate
    Input in;

    bench::runBlocks(state, in, [&](juce::AudioSampleBuffer& b)
    {
        fx.renderNextBlock(b, 0, blockSize);
    });
}
BENCHMARK(BM_HarmonicFilterMono16);

static void BM_HarmonicFilter_JuceIIRPeakCascade16(benchmark::State& state)
{
    juce::ScopedNoDenormals nd;
    std::vector<juce::dsp::IIR::Filter<float>> filters(16);

    for (int i = 0; i < 16; ++i)
    {
        // Peaks sit at the harmonics of the same 110 Hz note, up to 16 x 110 = 1760 Hz.
        // makePeakFilter() wants a linear gain, so -4 dB becomes 0.631 and +4 dB 1.585; the 0 dB
        // bands are still computed.
        filters[(size_t) i].coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter(
            rate, 110.0 * (i + 1), 12.0f, juce::Decibels::decibelsToGain((i % 3) * 4.0f - 4.0f));
        filters[(size_t) i].prepare(bench::processSpec(rate, blockSize, 1));
    }

    Input in;

    bench::runBlocks(state, in, [&](juce::AudioSampleBuffer& b)
    {
        // Only the first channel is filtered, whatever the buffer holds in the second.
        juce::dsp::AudioBlock<float> block(b.getArrayOfWritePointers(), 1, (size_t) blockSize);

        for (auto& f : filters)
            f.process(juce::dsp::ProcessContextReplacing<float>(block));

        b.copyFrom(1, 0, b, 0, 0, blockSize); // the effect writes its result to both channels
    });
}
BENCHMARK(BM_HarmonicFilter_JuceIIRPeakCascade16);
