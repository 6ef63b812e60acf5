/*
 * Times the making of a spectrogram from a fixed ten-second mono signal: the analysis alone, the
 * image alone, and both in a row. Each benchmark has its own holder for the parameters and gives
 * them to a Spectrum2D before asking for the spectrum buffer, from which the image is then drawn.
 * The signal is built once and shared by all three.
 */
#include "toolkit/spectrum/Spectrum2D.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
struct BenchHolder : public mivo::Spectrum2D::Holder
{
    BenchHolder()
    {
        params->initialise();
        params->setParameter("FFTSize", 11, juce::dontSendNotification);
        params->setParameter("Oversampling", 4, juce::dontSendNotification);
    }

    mivo::Spectrum2D::Parameters::Ptr getParameters() const override { return params; }
    mivo::Spectrum2D::Parameters::Ptr params { new mivo::Spectrum2D::Parameters() };
};

// 10 s at 44.1 kHz: a sweep over noise, so every part of the image has something to draw.
const juce::AudioSampleBuffer& source()
{
    static const juce::AudioSampleBuffer b = []
    {
        constexpr int numSamples = 441000;
        juce::AudioSampleBuffer s(1, numSamples);
        // The fixed seed gives the same noise in each run, so timings stay comparable.
        juce::Random r(42);
        double phase = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            // Exponential sweep: 50 Hz at the start, 50 * 20 = 1000 Hz halfway, and nearly 20 kHz
            // at the end, below the 22.05 kHz limit.
            const double freq = 50.0 * std::pow(400.0, (double) i / numSamples);
            // Summing the phase step by step keeps the sine continuous while its frequency
            // changes.
            phase += juce::MathConstants<double>::twoPi * freq / 44100.0;
            s.setSample(0, i, 0.5f * (float) std::sin(phase) + 0.01f * (r.nextFloat() - 0.5f));
        }

        return s;
    }();

    return b;
}

void BM_SpectrumBuffer(benchmark::State& state)
{
    BenchHolder holder;

    for (auto _ : state)
    {
        mivo::Spectrum2D s(&holder, source());
        s.parameters = holder.getParameters();
        auto spectrum = s.createSpectrumBuffer();
        benchmark::DoNotOptimize(spectrum.getReadPointer(0));
    }
}

void BM_SpectrumImage(benchmark::State& state)
{
    BenchHolder holder;
    mivo::Spectrum2D s(&holder, source());
    s.parameters = holder.getParameters();
    // Made once outside the loop, so only the drawing is timed.
    const auto spectrum = s.createSpectrumBuffer();

    for (auto _ : state)
    {
        auto image = s.createSpectrumImage(spectrum);
        benchmark::DoNotOptimize(image.getWidth());
    }

    state.counters["frames"] = spectrum.getNumSamples();
}

// What a holder does per rebuild: analysis and image.
void BM_SpectrogramTotal(benchmark::State& state)
{
    BenchHolder holder;

    for (auto _ : state)
    {
        mivo::Spectrum2D s(&holder, source());
        s.parameters = holder.getParameters();
        auto spectrum = s.createSpectrumBuffer();
        auto image = s.createSpectrumImage(spectrum);
        benchmark::DoNotOptimize(image.getWidth());
    }
}
} // namespace

BENCHMARK(BM_SpectrumBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SpectrumImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SpectrogramTotal)->Unit(benchmark::kMillisecond)->MinTime(2.0);
