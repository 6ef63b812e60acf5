// Codec throughput on real 16-bit speech (the alsa-utils WAV files, concatenated and repeated):
// mlac against JUCE's FLAC and plain WAV reading, and monolith reads against memcpy.
#include "codec/MlacMemoryMapped.h"

#include <benchmark/benchmark.h>

namespace
{
struct Material
{
    Material()
    {
        juce::WavAudioFormat wav;
        juce::Array<juce::File> files (juce::File ("/usr/share/sounds/alsa").findChildFiles (juce::File::findFiles, false, "*.wav"));
        files.sort();

        juce::AudioBuffer<float> one;
        int total = 0;

        for (int repeat = 0; repeat < 3; ++repeat)
            for (auto& f : files)
            {
                std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (f.createInputStream().release(), true));
                if (r == nullptr)
                    continue;

                one.setSize (1, (int) r->lengthInSamples);
                r->read (&one, 0, one.getNumSamples(), 0, true, false);
                audio.setSize (1, total + one.getNumSamples(), true);
                audio.copyFrom (0, total, one, 0, 0, one.getNumSamples());
                total += one.getNumSamples();
            }

        mlacData = encode (mlacFormat);
        flacData = encode (flacFormat);
        wavData = encode (wavFormat);

        monolithFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("mivo_bench_monolith.ch1");
        monolithFile.replaceWithData (mlacData.getData(), mlacData.getSize());

        words.resize ((size_t) audio.getNumSamples());
        for (int i = 0; i < audio.getNumSamples(); ++i)
            words[(size_t) i] = (juce::int16) juce::roundToInt (audio.getSample (0, i) * 32767.0f);
    }

    ~Material() { monolithFile.deleteFile(); }

    juce::MemoryBlock encode (juce::AudioFormat& format) const
    {
        juce::MemoryBlock block;
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::MemoryOutputStream (block, false), 48000, 1, 16, {}, 0));
        w->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        w.reset();
        return block;
    }

    juce::AudioBuffer<float> audio;
    mlac::MivoLosslessAudioFormat mlacFormat;
    juce::FlacAudioFormat flacFormat;
    juce::WavAudioFormat wavFormat;
    juce::MemoryBlock mlacData, flacData, wavData;
    juce::File monolithFile;
    std::vector<juce::int16> words;
};

Material& material()
{
    static Material m;
    return m;
}

void decode (benchmark::State& state, juce::AudioFormat& format, const juce::MemoryBlock& data)
{
    auto& m = material();
    juce::AudioBuffer<float> out (1, m.audio.getNumSamples());

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> r (format.createReaderFor (new juce::MemoryInputStream (data, false), true));
        r->read (&out, 0, m.audio.getNumSamples(), 0, true, false);
        benchmark::DoNotOptimize (out.getReadPointer (0)[1000]);
    }

    state.SetBytesProcessed (state.iterations() * m.audio.getNumSamples() * 2);
    state.counters["encoded_bytes"] = (double) data.getSize();
    state.counters["ratio_to_pcm"] = (double) data.getSize() / (2.0 * m.audio.getNumSamples());
}

void encode (benchmark::State& state, juce::AudioFormat& format)
{
    auto& m = material();
    size_t size = 0;

    for (auto _ : state)
        size = m.encode (format).getSize();

    state.SetBytesProcessed (state.iterations() * m.audio.getNumSamples() * 2);
    state.counters["encoded_bytes"] = (double) size;
}

void BM_DecodeMlac (benchmark::State& s) { decode (s, material().mlacFormat, material().mlacData); }
void BM_DecodeFlac (benchmark::State& s) { decode (s, material().flacFormat, material().flacData); }
void BM_ReadWav (benchmark::State& s)    { decode (s, material().wavFormat, material().wavData); }
void BM_EncodeMlac (benchmark::State& s) { encode (s, material().mlacFormat); }
void BM_EncodeFlac (benchmark::State& s) { encode (s, material().flacFormat); }

// Streaming-sized reads (4096 samples) of 16-bit words from a mapped monolith through sub-section readers.
void BM_MonolithSubSection16Bit (benchmark::State& state)
{
    auto& m = material();
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (m.mlacFormat.createMemoryMappedReader (m.monolithFile));
    mapped->mapEntireFile();
    const int total = m.audio.getNumSamples();
    const juce::int64 sectionStart = 12345;
    mlac::MlacSubSectionReader section (mapped.get(), sectionStart, total - sectionStart);
    mivo::SampleBuffer target (false, 1, 4096);

    for (auto _ : state)
    {
        for (juce::int64 pos = 0; pos + 4096 <= section.lengthInSamples; pos += 4096)
            section.readIntoSampleBuffer (target, 1, 0, pos, 4096);

        benchmark::DoNotOptimize (target.getInt16Channel (0).getData()[100]);
    }

    state.SetBytesProcessed (state.iterations() * (section.lengthInSamples / 4096) * 4096 * 2);
}

void BM_Memcpy16Bit (benchmark::State& state)
{
    auto& m = material();
    const auto total = (juce::int64) m.words.size() - 12345;
    std::vector<juce::int16> target (4096);

    for (auto _ : state)
    {
        for (juce::int64 pos = 0; pos + 4096 <= total; pos += 4096)
        {
            std::memcpy (target.data(), m.words.data() + 12345 + pos, 4096 * sizeof (juce::int16));
            benchmark::ClobberMemory();
        }

        benchmark::DoNotOptimize (target[100]);
    }

    state.SetBytesProcessed (state.iterations() * (total / 4096) * 4096 * 2);
}
} // namespace

BENCHMARK (BM_DecodeMlac)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeFlac)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadWav)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EncodeMlac)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EncodeFlac)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MonolithSubSection16Bit)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Memcpy16Bit)->Unit (benchmark::kMillisecond);
