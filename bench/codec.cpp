// Codec throughput on real 16-bit speech (the alsa-utils WAV files, concatenated and repeated):
// mlac against JUCE's FLAC and plain WAV reading, monolith reads against memcpy, and streaming voices
// reading small unaligned blocks through mlac sub-section readers against FLAC readers.
#include "codec/BitUnpacking.h"
#include "codec/MlacMemoryMapped.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// Builds one shared mono test signal on first use and times codec and conversion loops over it.
// The signal exists as floats, as 16-bit words, in three encoded forms and as a temporary monolith
// file, so the rows work on the same audio. A typical row fetches it through material(), prepares
// readers and buffers untimed, loops over the benchmark state, then sets counters. Inside the
// constructor the order matters: the audio must be complete before it is encoded, and mlacData
// must exist before the monolith is written from it.
struct Material
{
    Material()
    {
        juce::WavAudioFormat wav;
        juce::Array<juce::File> files (juce::File ("/usr/share/sounds/alsa").findChildFiles (juce::File::findFiles, false, "*.wav"));
        // Directory listings come in no fixed order; sorting makes the concatenation, and so the
        // encoded sizes, repeatable on one machine.
        files.sort();

        juce::AudioBuffer<float> one;
        int total = 0;

        for (int repeat = 0; repeat < 3; ++repeat)
            for (auto& f : files)
            {
                // The reader takes over the released stream. With true as the last argument, a
                // stream that cannot be opened as WAV is deleted by the format and the file is
                // skipped.
                std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (f.createInputStream().release(), true));
                if (r == nullptr)
                    continue;

                one.setSize (1, (int) r->lengthInSamples);
                r->read (&one, 0, one.getNumSamples(), 0, true, false);
                // The true keeps the samples gathered so far while the buffer grows. Without it
                // the earlier files would be lost at each step.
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
        // Scales by 32767 and rounds to the nearest integer: 0.25 gives 8191.75, stored as 8192,
        // and -1.0 gives -32767. BM_DecodeMlac16BitWholeFile compares its decoded output with
        // these words, so the scaling must stay in step with what the encoder stores.
        for (int i = 0; i < audio.getNumSamples(); ++i)
            words[(size_t) i] = (juce::int16) juce::roundToInt (audio.getSample (0, i) * 32767.0f);
    }

    // Runs at program exit, when the benchmarks' local mapped readers are already gone and nothing
    // still maps the file.
    ~Material() { monolithFile.deleteFile(); }

    juce::MemoryBlock encode (juce::AudioFormat& format) const
    {
        juce::MemoryBlock block;
        // The writer owns the output stream, which writes into block from its start. 48000 is just
        // the rate noted for the encoded data; the source files are joined without resampling.
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::MemoryOutputStream (block, false), 48000, 1, 16, {}, 0));
        w->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        // Destroying the writer finishes the encoded data and destroys its stream, which trims
        // block to the bytes really written. This has to happen before block is returned, or its
        // size could include spare capacity.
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
    // Constructed at the first call and then reused, so the file reading and the three encodes
    // happen once per run.
    static Material m;
    return m;
}

// The time of a memcpy of the same decoded words (4096 at a time, as BM_Memcpy16Bit copies them) as a share
// of one iteration of the row: 0.1 means the row takes ten times as long as the copy. Both are timed in the
// same run, so a loaded machine slows them alike. Out of line, so an instruction count can leave it out.
__attribute__ ((noinline)) void addShareOfMemcpy (benchmark::State& state, std::chrono::steady_clock::duration loopTime, juce::int64 wordsPerIteration)
{
    auto& m = material();
    std::vector<juce::int16> target (4096);
    const auto* words = m.words.data();
    const auto numWords = (juce::int64) m.words.size();
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    int passes = 0;
    const auto start = clock();

    // Repeats whole passes until 50 ms have gone by, with at least one, so that a short copy is
    // averaged over many passes.
    do
    {
        for (juce::int64 done = 0; done < wordsPerIteration; done += 4096)
        {
            // The last block takes what is left: 10000 words are copied as 4096, 4096 and 1808.
            const auto n = (size_t) juce::jmin ((juce::int64) 4096, wordsPerIteration - done);
            // The modulo keeps the source offset below numWords - 4096, so a full block always
            // fits. With 20000 words, done = 4096 gives 16441 % 15904 = 537. The material must
            // therefore hold more than 4096 words.
            std::memcpy (target.data(), words + (12345 + done) % (numWords - 4096), n * sizeof (juce::int16));
            benchmark::ClobberMemory();
        }

        ++passes;
    }
    while (clock() - start < std::chrono::milliseconds (50));

    const double copy = std::chrono::duration<double> (clock() - start).count() / passes;
    // Seconds per iteration of the row. The lower bound of 1 avoids a division by zero when no
    // iteration ran.
    const double row = std::chrono::duration<double> (loopTime).count() / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
    state.counters["share_of_memcpy"] = copy / row;
}

void decode (benchmark::State& state, juce::AudioFormat& format, const juce::MemoryBlock& data)
{
    auto& m = material();
    juce::AudioBuffer<float> out (1, m.audio.getNumSamples());

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        // A new reader per iteration puts the opening and header parsing into the measured time
        // and makes every decode start from the beginning. The stream refers to data without
        // copying it.
        std::unique_ptr<juce::AudioFormatReader> r (format.createReaderFor (new juce::MemoryInputStream (data, false), true));
        r->read (&out, 0, m.audio.getNumSamples(), 0, true, false);
        benchmark::DoNotOptimize (out.getReadPointer (0)[1000]);
    }

    addShareOfMemcpy (state, std::chrono::steady_clock::now() - start, m.audio.getNumSamples());
    // Counts two bytes per decoded sample, not the encoded bytes, so the throughput of different
    // formats can be compared directly. In ratio_to_pcm, 300000 encoded bytes for 250000 samples
    // give 0.6.
    state.SetBytesProcessed (state.iterations() * m.audio.getNumSamples() * 2);
    state.counters["encoded_bytes"] = (double) data.getSize();
    state.counters["ratio_to_pcm"] = (double) data.getSize() / (2.0 * m.audio.getNumSamples());
}

// Times the whole of Material::encode, including creating the writer, growing the memory block and
// finishing the data. The size is kept from the last iteration.
void encode (benchmark::State& state, juce::AudioFormat& format)
{
    auto& m = material();
    size_t size = 0;

    for (auto _ : state)
        size = m.encode (format).getSize();

    state.SetBytesProcessed (state.iterations() * m.audio.getNumSamples() * 2);
    state.counters["encoded_bytes"] = (double) size;
}

// The material() arguments are evaluated before decode or encode enters its loop, so building the
// material is never part of a row's time.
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
    // The mapping must be in place before the section reader reads through it.
    mapped->mapEntireFile();
    const int total = m.audio.getNumSamples();
    const juce::int64 sectionStart = 12345;
    // The section starts 57 samples past a multiple of 4096 (3 * 4096 + 57 = 12345), the same
    // offset BM_Memcpy16Bit copies from. It holds a plain pointer to mapped, which is declared
    // earlier and so is destroyed later.
    mlac::MlacSubSectionReader section (mapped.get(), sectionStart, total - sectionStart);
    mivo::SampleBuffer target (false, 1, 4096);

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        // Reads whole blocks and leaves the tail out: a section of 10000 samples gives two reads,
        // 8192 samples. The word and byte counts below use the same rounding and must change
        // together with this loop.
        for (juce::int64 pos = 0; pos + 4096 <= section.lengthInSamples; pos += 4096)
            section.readIntoSampleBuffer (target, 1, 0, pos, 4096);

        benchmark::DoNotOptimize (target.getInt16Channel (0).getData()[100]);
    }

    addShareOfMemcpy (state, std::chrono::steady_clock::now() - start, (section.lengthInSamples / 4096) * 4096);
    state.SetBytesProcessed (state.iterations() * (section.lengthInSamples / 4096) * 4096 * 2);
}

// The same whole-file decode as BM_DecodeMlac, to 16-bit words instead of floats: what the unpacking costs
// alone. With BM_WordsToFloatWholeFile it bounds the float decode: 1 / share (floats) is at least
// 1 / share (words) + 1 / share (conversion floor). The words must be the ones the file was made from.
void BM_DecodeMlac16BitWholeFile (benchmark::State& state)
{
    auto& m = material();
    const int n = (int) m.words.size();
    std::vector<juce::int16> words ((size_t) n + 1);

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> r (m.mlacFormat.createReaderFor (new juce::MemoryInputStream (m.mlacData, false), true));
        auto* reader = static_cast<mlac::MivoLosslessAudioFormatReader*> (r.get());
        // Has to come before readSamples: dest points at 16-bit storage behind an int pointer, and
        // 32-bit output for n samples would run past its end. The cast above is unchecked and
        // relies on mlacFormat creating this reader type.
        reader->setFloatOutput (false);
        int* dest[1] = { reinterpret_cast<int*> (words.data()) };
        reader->readSamples (dest, 1, 0, 0, n);
        benchmark::DoNotOptimize (words[1000]);
    }

    addShareOfMemcpy (state, std::chrono::steady_clock::now() - start, n);
    state.SetBytesProcessed (state.iterations() * (juce::int64) n * 2);

    // Checked after timing, so the comparison costs the row nothing. It covers the n words of the
    // file and ignores the extra element at the end of the buffer; a mismatch marks the row as
    // failed.
    if (! std::equal (m.words.begin(), m.words.end(), words.begin()))
        state.SkipWithError ("the decoded words differ from the file's");
}

// What decoding a whole file to floats cannot go below: only turning its words into the floats of a buffer
// as long as the file (the output BM_DecodeMlac writes), without decoding anything.
void BM_WordsToFloatWholeFile (benchmark::State& state)
{
    auto& m = material();
    juce::AudioBuffer<float> out (1, (int) m.words.size());
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        // Works in blocks of 4096 with a shorter last one, moving through source and output
        // together so that the whole file is covered.
        for (int pos = 0; pos < (int) m.words.size(); pos += 4096)
            mlac::BitCompressors::convertWordsToFloatWith (mlac::BitCompressors::getBestUnpackPath(), m.words.data() + pos,
                                                           out.getWritePointer (0, pos), juce::jmin (4096, (int) m.words.size() - pos));

        benchmark::DoNotOptimize (out.getReadPointer (0)[1000]);
    }

    addShareOfMemcpy (state, std::chrono::steady_clock::now() - start, (juce::int64) m.words.size());
    state.SetBytesProcessed (state.iterations() * (juce::int64) m.words.size() * 2);
}

// Streaming voices: eight voices start at unaligned places and take turns reading 64-sample blocks, each
// through a reader of its own: sub-section readers of one mapped monolith, or FLAC readers of the same audio.
constexpr int numVoices = 8;
constexpr int voiceBlock = 64;

// Voice 0 starts at 1000, voice 1 at 38813 and voice 7 at 265691. The step is odd, so the eight
// starts have different offsets within a 64-sample block.
juce::int64 voiceStart (int voice) { return 1000 + voice * 37813; }

// The range of positions that suits even the last voice, which has the least audio after its
// start. With 300000 samples it is 300000 - 265691 - 64 = 34245. The section readers add one block
// to it, so voice 7's section ends exactly at the end of the audio. The material must be long
// enough to keep this positive.
juce::int64 voiceSpan()
{
    return (juce::int64) material().audio.getNumSamples() - voiceStart (numVoices - 1) - voiceBlock;
}

// One iteration reads one block for each voice at a shared position, 8 * 64 = 512 samples.
// Position is relative to the voice's own start; the callback must add that start if its reader
// covers the whole file.
template <class Read>
void streamVoices (benchmark::State& state, Read&& read)
{
    const auto span = voiceSpan();
    juce::int64 pos = 0;

    for (auto _ : state)
    {
        for (int v = 0; v < numVoices; ++v)
            read (v, pos);

        pos += voiceBlock;

        // Wraps before a block would pass the span: with a span of 34245, position 34176 is the
        // last one read, since 34240 + 64 is too far.
        if (pos + voiceBlock > span)
            pos = 0;
    }

    state.SetItemsProcessed (state.iterations() * numVoices * voiceBlock);
}

void BM_StreamVoices64Mlac (benchmark::State& state)
{
    auto& m = material();
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (m.mlacFormat.createMemoryMappedReader (m.monolithFile));
    mapped->mapEntireFile();
    std::vector<std::unique_ptr<mlac::MlacSubSectionReader>> voices;

    // The sections share one mapping but start at their own places, so the callback passes pos
    // unchanged. As mapped is declared before voices, it outlives them.
    for (int v = 0; v < numVoices; ++v)
        voices.push_back (std::make_unique<mlac::MlacSubSectionReader> (mapped.get(), voiceStart (v), voiceSpan() + voiceBlock));

    juce::AudioBuffer<float> block (1, voiceBlock);

    streamVoices (state, [&] (int v, juce::int64 pos)
    {
        voices[(size_t) v]->read (&block, 0, voiceBlock, pos, true, false);
        benchmark::DoNotOptimize (block.getReadPointer (0)[voiceBlock - 1]);
    });
}

void BM_StreamVoices64Mlac16Bit (benchmark::State& state)
{
    auto& m = material();
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (m.mlacFormat.createMemoryMappedReader (m.monolithFile));
    mapped->mapEntireFile();
    // Switches the shared mapped reader to words once, before the voices are made and read into a
    // 16-bit SampleBuffer.
    static_cast<mlac::MlacMemoryMappedAudioFormatReader*> (mapped.get())->setFloatOutput (false);
    std::vector<std::unique_ptr<mlac::MlacSubSectionReader>> voices;

    for (int v = 0; v < numVoices; ++v)
        voices.push_back (std::make_unique<mlac::MlacSubSectionReader> (mapped.get(), voiceStart (v), voiceSpan() + voiceBlock));

    mivo::SampleBuffer block (false, 1, voiceBlock);

    streamVoices (state, [&] (int v, juce::int64 pos)
    {
        voices[(size_t) v]->readIntoSampleBuffer (block, 1, 0, pos, voiceBlock);
        benchmark::DoNotOptimize (block.getInt16Channel (0).getData()[voiceBlock - 1]);
    });
}

void BM_StreamVoices64Flac (benchmark::State& state)
{
    auto& m = material();
    std::vector<std::unique_ptr<juce::AudioFormatReader>> voices;

    // Each voice gets a decoder and stream of its own, so one voice's reads don't move another's
    // position. These readers cover the whole file, which is why voiceStart is added in the read
    // below.
    for (int v = 0; v < numVoices; ++v)
        voices.emplace_back (m.flacFormat.createReaderFor (new juce::MemoryInputStream (m.flacData, false), true));

    juce::AudioBuffer<float> block (1, voiceBlock);

    streamVoices (state, [&] (int v, juce::int64 pos)
    {
        voices[(size_t) v]->read (&block, 0, voiceBlock, voiceStart (v) + pos, true, false);
        benchmark::DoNotOptimize (block.getReadPointer (0)[voiceBlock - 1]);
    });
}

// Words to floats, 4096 at a time: the exact conversion against the float reciprocal it replaced (one ulp off
// for 2.3% of the words).
template <class Convert>
void convertWords (benchmark::State& state, Convert&& convert)
{
    auto& m = material();
    std::vector<float> out (4096);
    const auto numBlocks = (int) m.words.size() / 4096;
    int block = 0;

    for (auto _ : state)
    {
        convert (m.words.data() + 4096 * block, out.data(), 4096);
        benchmark::DoNotOptimize (out[4095]);
        // Steps through the whole blocks and starts again: 10000 words give blocks 0, 1, 0 and so
        // on, with the last 1808 never used. There must be at least one full block, because
        // numBlocks is the divisor.
        block = (block + 1) % numBlocks;
    }

    state.SetItemsProcessed (state.iterations() * 4096);
}

void BM_ConvertWordsExact (benchmark::State& state)
{
    convertWords (state, [] (const juce::int16* s, float* d, int n) { mivo::convertWordsToFloat (s, d, n); });
}

void BM_ConvertWordsFloatReciprocal (benchmark::State& state)
{
    convertWords (state, [] (const juce::int16* s, float* d, int n)
    {
        // The reciprocal is rounded to float first and the product is rounded again, whereas a
        // direct division by 32767 rounds once. That second rounding is where the last bit can
        // differ.
        for (int i = 0; i < n; ++i)
            d[i] = (float) s[i] * (1.0f / 32767.0f);
    });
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
            // Forces the copy to really happen. Without it the compiler could drop copies whose
            // target the next block overwrites.
            benchmark::ClobberMemory();
        }

        benchmark::DoNotOptimize (target[100]);
    }

    state.SetBytesProcessed (state.iterations() * (total / 4096) * 4096 * 2);
}
} // namespace

// Rows that pass over the material report milliseconds per iteration; those that handle a single
// block, or one block per voice, report microseconds.
BENCHMARK (BM_DecodeMlac)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeFlac)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadWav)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EncodeMlac)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EncodeFlac)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MonolithSubSection16Bit)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Memcpy16Bit)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeMlac16BitWholeFile)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WordsToFloatWholeFile)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ConvertWordsExact)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ConvertWordsFloatReciprocal)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StreamVoices64Mlac)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StreamVoices64Mlac16Bit)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StreamVoices64Flac)->Unit (benchmark::kMicrosecond);
