// Input: a sample archive (".mr1"); the bytes "MR1SPLIT" split it into the part files ".mr2",
// ".mr3", ... that follow the first. The archive is extracted into an empty folder and its
// metadata read, as the installer does with a downloaded archive.

#include "FuzzSupport.h"

#include "codec/MlacArchiver.h"

namespace
{
struct IgnoringListener : mlac::MlacArchiver::Listener
{
    void logStatusMessage(const juce::String&) override {}
    void logVerboseMessage(const juce::String&) override {}
    void criticalErrorOccurred(const juce::String&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo::fuzz;
    initialiseOnce();
    ScopedRunFolder run;

    const auto base = run.folder.getChildFile("Archive");
    static constexpr char splitMark[] = "MR1SPLIT";
    constexpr size_t markSize = sizeof(splitMark) - 1;
    size_t partStart = 0;
    int part = 1;

    for (size_t i = 0; i <= size; ++i)
    {
        const bool atMark = i + markSize <= size && std::memcmp(data + i, splitMark, markSize) == 0;

        if (atMark || i == size)
        {
            writeFile(base.withFileExtension(".mr" + juce::String(part++)), data + partStart, i - partStart);
            partStart = i + markSize;
            i += markSize - 1;
        }
    }

    IgnoringListener listener;
    mlac::MlacArchiver archiver;
    archiver.setListener(&listener);

    double progress = 0.0, partProgress = 0.0, totalProgress = 0.0;
    mlac::MlacArchiver::DecompressData d;
    d.overwriteMode = mlac::MlacArchiver::ForceOverwrite;
    d.sourceFile = base.withFileExtension(".mr1");
    d.targetDirectory = run.folder.getChildFile("Samples");
    d.targetDirectory.createDirectory();
    d.progress = &progress;
    d.partProgress = &partProgress;
    d.totalProgress = &totalProgress;

    mlac::MlacArchiver::getMetadataJSON(d.sourceFile);
    archiver.extractSampleData(d);
    return 0;
}
