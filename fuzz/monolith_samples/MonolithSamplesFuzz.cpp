// Input: mode byte, then the file of a monolith (".ch1") as a sample archive installs it. A sample
// map of the monolith names samples over its length, the monolith info reads their records and
// opens the file, and every sample is read through its streaming reader and its preview reader,
// with read-ahead hints at both ends. Mode bit 0: a stereo map whose second channel (".ch2") is
// the same file; bits 1-2 the records: two halves, one sample over all, one range past the end
// of the file, one range before its start (both refused). No reader may promise samples that lie
// outside its record.

#include "FuzzSupport.h"

#include "codec/MlacAudioFormat.h"
#include "codec/MonolithIds.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/streaming/MonolithInfo.h"

namespace
{
using namespace mivo;

juce::ValueTree makeRecord(juce::int64 offset, juce::int64 length, int numChannels, int index)
{
    juce::ValueTree sample("sample");
    sample.setProperty(mlac::MonolithIds::MonolithOffset, offset, nullptr);
    sample.setProperty(mlac::MonolithIds::MonolithLength, length, nullptr);
    sample.setProperty(mlac::MonolithIds::SampleRate, 44100.0, nullptr);
    const auto name = "Sample" + juce::String(index) + ".wav";

    if (numChannels == 1)
        sample.setProperty(SamplePropertyIds::FileName, name, nullptr);
    else
        for (int c = 0; c < numChannels; ++c)
        {
            juce::ValueTree channel("file");
            channel.setProperty(SamplePropertyIds::FileName, "Mic" + juce::String(c + 1) + "/" + name, nullptr);
            sample.appendChild(channel, nullptr);
        }

    return sample;
}

/** Reads a reader's start and end in small blocks, as voices and the preview do. */
void readAround(juce::AudioFormatReader& reader)
{
    constexpr int blockSize = 500;
    constexpr juce::int64 maxSamplesRead = 1 << 14;
    juce::AudioBuffer<float> buffer(2, blockSize);
    const auto length = reader.lengthInSamples;

    for (juce::int64 start = 0; start < juce::jmin(length, maxSamplesRead); start += blockSize)
        reader.read(&buffer, 0, blockSize, start, true, true);

    if (length > maxSamplesRead)
        reader.read(&buffer, 0, blockSize, length - blockSize + 7, true, true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    const int numChannels = (input.mode & 1) != 0 ? 2 : 1;
    const int layout = (input.mode >> 1) & 3;

    ScopedRunFolder run;
    juce::Array<juce::File> files;

    for (int c = 0; c < numChannels; ++c)
    {
        files.add(run.folder.getChildFile("Fuzz.ch" + juce::String(c + 1)));
        writeFile(files.getLast(), input.data, input.size);
    }

    // The records are laid over the length the file claims, as the exporter writes them.
    juce::int64 fileLength = 0;
    {
        mlac::MivoLosslessAudioFormatReader probe(files.getFirst().createInputStream().release());
        fileLength = probe.isValid() ? probe.lengthInSamples : 0;
    }

    juce::ValueTree map("samplemap");
    map.setProperty(SamplePropertyIds::ID, "Fuzz", nullptr);
    map.setProperty("SaveMode", 2, nullptr);

    switch (layout)
    {
        case 0:
            map.appendChild(makeRecord(0, fileLength / 2, numChannels, 0), nullptr);
            map.appendChild(makeRecord(fileLength / 2, fileLength - fileLength / 2, numChannels, 1), nullptr);
            break;
        case 1: map.appendChild(makeRecord(0, fileLength, numChannels, 0), nullptr); break;
        case 2: map.appendChild(makeRecord(fileLength / 3, fileLength, numChannels, 0), nullptr); break;
        default: map.appendChild(makeRecord(-1, fileLength, numChannels, 0), nullptr); break;
    }

    MlacMonolithInfo::Ptr info = new MlacMonolithInfo(files);

    try
    {
        info->fillMetadataInfo(map);
    }
    catch (const SampleLoadingError&)
    {
        return 0;
    }

    // A record outside the file must never pass.
    if ((layout == 2 && fileLength >= 3) || layout == 3)
        __builtin_trap();

    for (int s = 0; s < info->getNumSamples(); ++s)
    {
        const auto record = map.getChild(s);
        const auto length = (juce::int64) record[mlac::MonolithIds::MonolithLength];

        for (int c = 0; c < numChannels; ++c)
        {
            info->hintReadAhead(c, s, 0, 512);
            info->hintReadAhead(c, s, juce::jmax((juce::int64) 0, length - 100), 4096);
            juce::ignoreUnused(info->hasFileChanged(c, s), info->getFileName(c, s), info->getMonolithLength(s),
                               info->getMonolithSampleRate(s));

            if (std::unique_ptr<juce::AudioFormatReader> reader(info->createMonolithicReader(s, c)); reader != nullptr)
            {
                if (reader->lengthInSamples > length)
                    __builtin_trap();

                readAround(*reader);
            }

            if (std::unique_ptr<juce::AudioFormatReader> preview(info->createPreviewReader(s, c)); preview != nullptr)
            {
                if (preview->lengthInSamples > length)
                    __builtin_trap();

                readAround(*preview);
            }
        }
    }

    return 0;
}
