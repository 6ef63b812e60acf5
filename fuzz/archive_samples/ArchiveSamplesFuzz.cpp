// Input: mode byte (bit 0: parts of the smallest size, so the sample's stream is split across
// them), then a sample monolith (an mlac file) that the archive writer packs as the sample
// export hands it over. A monolith it cannot read must end with an error and leave no archive;
// one it packs must extract into a monolith of the same format and samples, in whole frames.

#include "FuzzSupport.h"

#include "codec/MlacArchiver.h"
#include "codec/MlacAudioFormat.h"
#include "codec/MlacHeader.h"

#include <cstdio>
#include <cstdlib>

namespace
{
struct ErrorListener : mlac::MlacArchiver::Listener
{
    void logStatusMessage(const juce::String&) override {}
    void logVerboseMessage(const juce::String&) override {}
    void criticalErrorOccurred(const juce::String&) override { ++errors; }
    int errors = 0;
};

std::unique_ptr<juce::AudioFormatReader> openMonolith(const juce::File& file)
{
    mlac::MivoLosslessAudioFormat format;
    auto stream = file.createInputStream();
    return std::unique_ptr<juce::AudioFormatReader>(stream != nullptr ? format.createReaderFor(stream.release(), true) : nullptr);
}

/** The mlac word a sample stands for, as the archive keeps it. */
int wordOf(float sample)
{
    return sample == sample ? juce::jlimit(-32767, 32767, juce::roundToInt(sample * 32767.0f)) : 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    ScopedRunFolder run;
    const auto source = run.folder.getChildFile("Monoliths/Fuzz.ch1");
    source.getParentDirectory().createDirectory();
    writeFile(source, input.data, input.size);

    const auto archiveFolder = run.folder.getChildFile("Archive");
    archiveFolder.createDirectory();

    ErrorListener listener;
    mlac::MlacArchiver archiver;
    archiver.setListener(&listener);

    double progress = 0.0;
    mlac::MlacArchiver::CompressData c;
    c.sampleFiles.add(source);
    c.targetFile = archiveFolder.getChildFile("Fuzz.mr1");
    c.metadataJSON = "{\"Name\": \"Fuzz\"}";
    c.partSize = (input.mode & 1) != 0 ? mlac::MlacArchiver::minimumPartSize : c.partSize;
    c.progress = &progress;

    if (! archiver.compressSampleData(c))
    {
        // A refused monolith says why and leaves nothing behind.
        MIVO_FUZZ_CHECK(listener.errors > 0);
        MIVO_FUZZ_CHECK(archiveFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 0);
        return 0;
    }

    MIVO_FUZZ_CHECK(listener.errors == 0 && c.targetFile.existsAsFile());

    double partProgress = 0.0, totalProgress = 0.0;
    mlac::MlacArchiver::DecompressData d;
    d.overwriteMode = mlac::MlacArchiver::ForceOverwrite;
    d.sourceFile = c.targetFile;
    d.targetDirectory = run.folder.getChildFile("Samples");
    d.progress = &progress;
    d.partProgress = &partProgress;
    d.totalProgress = &totalProgress;
    MIVO_FUZZ_CHECK(archiver.extractSampleData(d) && listener.errors == 0);

    const auto original = openMonolith(source);
    const auto extracted = openMonolith(d.targetDirectory.getChildFile(source.getFileName()));
    MIVO_FUZZ_CHECK(original != nullptr && extracted != nullptr);
    MIVO_FUZZ_CHECK(extracted->numChannels == original->numChannels && extracted->sampleRate == original->sampleRate);

    // The extracted monolith is in frames: a raw one of any length comes back padded with silence.
    constexpr juce::int64 frame = mlac::MlacHeader::samplesPerFrame;
    const auto length = original->lengthInSamples;
    MIVO_FUZZ_CHECK(extracted->lengthInSamples == (length + frame - 1) / frame * frame);

    constexpr int blockSize = 4096;
    const int numChannels = (int) original->numChannels;
    juce::AudioBuffer<float> a(numChannels, blockSize), b(numChannels, blockSize);

    for (juce::int64 pos = 0; pos < extracted->lengthInSamples; pos += blockSize)
    {
        const auto n = (int) juce::jmin((juce::int64) blockSize, extracted->lengthInSamples - pos);
        MIVO_FUZZ_CHECK(original->read(&a, 0, n, pos, true, true) && extracted->read(&b, 0, n, pos, true, true));

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                MIVO_FUZZ_CHECK(wordOf(b.getSample(ch, i)) == (pos + i < length ? wordOf(a.getSample(ch, i)) : 0));
    }

    return 0;
}
