// Input: mode byte, then an mlac file (the codec's own sample format, also inside monoliths).
// Mode bit 0: 0 reads through the stream reader from memory, 1 through the memory-mapped reader
// of a file. Mode bit 1 reads through a sub-section reader at an unaligned start as well.

#include "FuzzSupport.h"

#include "codec/MlacAudioFormat.h"
#include "codec/MlacMemoryMapped.h"

namespace
{
/** Reads the start and the end of the file in small, unaligned blocks, as streaming voices do. */
void readAround(juce::AudioFormatReader& reader)
{
    constexpr int blockSize = 333;
    constexpr juce::int64 maxSamplesRead = 1 << 16;
    juce::AudioBuffer<float> buffer(2, blockSize);
    const auto length = reader.lengthInSamples;

    for (juce::int64 start = 0; start < juce::jmin(length, maxSamplesRead); start += blockSize)
        reader.read(&buffer, 0, blockSize, start, true, true);

    if (length > maxSamplesRead)
        for (juce::int64 start = juce::jmax((juce::int64) 0, length - 2 * blockSize - 17); start < length; start += blockSize)
            reader.read(&buffer, 0, blockSize, start, true, true);
}

void readSubSection(juce::AudioFormatReader& source)
{
    const auto length = source.lengthInSamples;

    if (length < 2)
        return;

    mlac::MlacSubSectionReader section(&source, length / 3, length - length / 3);
    readAround(section);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo::fuzz;
    initialiseOnce();
    const auto input = splitMode(data, size);
    mlac::MivoLosslessAudioFormat format;

    if ((input.mode & 1) == 0)
    {
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(new juce::MemoryInputStream(input.data, input.size, false), true));

        if (reader != nullptr)
        {
            readAround(*reader);

            if ((input.mode & 2) != 0)
                readSubSection(*reader);
        }

        return 0;
    }

    ScopedRunFolder run;
    const auto file = run.folder.getChildFile("Fuzz.ch1");
    writeFile(file, input.data, input.size);
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader(format.createMemoryMappedReader(file));

    if (reader != nullptr && reader->mapEntireFile())
    {
        readAround(*reader);

        if ((input.mode & 2) != 0)
            readSubSection(*reader);
    }

    return 0;
}
