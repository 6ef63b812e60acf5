// The waveform of a 10-minute stereo 44.1 kHz file at 500 pixels: MivoAudioThumbnail reading
// the file in chunks on its generator thread and building its outline paths, against
// juce::AudioThumbnail with an AudioThumbnailCache reading the same file on its time-slice
// thread until fully loaded. Both end with one paint of a 500 x 100 image. The peak extra
// resident memory of each build is reported (the peak is reset before every build).
#include "ui/widgets/MivoAudioThumbnail.h"

#include "toolkit/buffers/VariantBuffer.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <benchmark/benchmark.h>

#include <fstream>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace mivo;

constexpr int sampleRate = 44100, seconds = 600, width = 500, height = 100;

void pumpUntil(const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;

    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

long readStatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;

    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));

    return 0;
}

/** Resets the resident high-water mark (Linux), so that the next peak belongs to one build. */
long resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return readStatusKb("VmRSS:");
}

double peakExtraMb(long rssBefore)
{
    return (double) (readStatusKb("VmHWM:") - rssBefore) / 1024.0;
}

/** A 16-bit stereo WAV of two detuned sines under a slow envelope, removed with the program. */
struct TestFile
{
    TestFile()
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w(
            wav.createWriterFor(new juce::FileOutputStream(file), sampleRate, 2, 16, {}, 0));
        juce::AudioSampleBuffer block(2, 65536);

        for (juce::int64 pos = 0; pos < (juce::int64) sampleRate * seconds; pos += block.getNumSamples())
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const double t = (double) (pos + i) / sampleRate;
                const float env = (float) (0.5 + 0.45 * std::sin(t * 0.05));
                block.setSample(0, i, env * (float) std::sin(t * 2.0 * juce::MathConstants<double>::pi * 220.0));
                block.setSample(1, i, env * (float) std::sin(t * 2.0 * juce::MathConstants<double>::pi * 331.0));
            }

            w->writeFromAudioSampleBuffer(block, 0, block.getNumSamples());
            expectedPeak = juce::jmax(expectedPeak, block.getMagnitude(0, block.getNumSamples()));
        }
    }

    ~TestFile() { file.deleteFile(); }

    std::unique_ptr<juce::AudioFormatReader> reader() const
    {
        return std::unique_ptr<juce::AudioFormatReader>(juce::WavAudioFormat().createReaderFor(file.createInputStream().release(), true));
    }

    juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("mivo-thumbnail-bench", ".wav");
    float expectedPeak = 0.0f;
};

const TestFile& testFile()
{
    static TestFile f;
    return f;
}

float peakOf(const juce::var& v)
{
    auto* b = dynamic_cast<juce::VariantBuffer*>(v.getObject());
    return b != nullptr ? juce::FloatVectorOperations::findMaximum(b->getReadPointer(), b->getSize()) : 0.0f;
}

/** Times build() per iteration; build returns the loudest sample it saw. Reports the peak extra
    resident memory of one build and the level, which both thumbnails must agree on. */
template <typename Build>
void measure(benchmark::State& state, Build&& build)
{
    double peakMb = 0.0;
    float peak = 0.0f;

    for (auto _ : state)
    {
        const long before = resetPeak();
        peak = build();
        peakMb = juce::jmax(peakMb, peakExtraMb(before));
    }

    state.counters["peak_extra_MB"] = peakMb;
    state.counters["peak_level"] = peak;

    // JUCE keeps 8-bit peaks: both must find the file's loudest sample within 1/127.
    if (std::abs(peak - testFile().expectedPeak) > 1.0f / 127.0f)
        state.SkipWithError("the thumbnail missed the file's peak level");
}

void mivoThumbnail(benchmark::State& state)
{
    const auto& file = testFile();

    measure(state, [&] {
        MivoAudioThumbnail t;
        t.setSize(width, height);
        t.setReader(file.reader());
        pumpUntil([&] { return ! t.isBuilding() && ! t.getWaveformPath(true).isEmpty() && ! t.getWaveformPath(false).isEmpty(); });

        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        t.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(width / 2, height / 2));
        return juce::jmax(peakOf(t.getLeftBuffer()), peakOf(t.getRightBuffer()));
    });
}

void juceThumbnail(benchmark::State& state)
{
    const auto& file = testFile();

    measure(state, [&] {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::AudioThumbnailCache cache(4);
        juce::AudioThumbnail t(512, formats, cache);
        t.setSource(new juce::FileInputSource(file.file));
        pumpUntil([&] { return t.isFullyLoaded(); });

        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        t.drawChannels(g, image.getBounds(), 0.0, t.getTotalLength(), 1.0f);
        benchmark::DoNotOptimize(image.getPixelAt(width / 2, height / 2));
        return t.getApproximatePeak();
    });
}
} // namespace

BENCHMARK(mivoThumbnail)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(juceThumbnail)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
