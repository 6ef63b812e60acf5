// Input: mode byte (bit 0: the file is named ".aiff" instead of ".wav"), then an audio file from
// a project's "Samples" folder. It is read as the sampler's metadata import reads it, then whole
// as the multi-sample providers load a sample.

#include "FuzzSupport.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "pools/ControllerReferenceContext.h"
#include "sampler/import/SampleMetadataImporter.h"
#include "sampler/import/XYZSampleMapProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    auto& formats = fuzz::getSharedAudioFormats();

    if (formats.getNumKnownFormats() == 0)
        mivo::CheckedFlacAudioFormat::registerBasicFormats(formats);

    const auto input = fuzz::splitMode(data, size);
    fuzz::ScopedRunFolder run;
    fuzz::RunFileHandler handler(run.folder);

    // The handler only knows folders that exist: without this the sample would land in "/".
    run.folder.getChildFile(FileHandlerBase::getSubDirectoryName(FileHandlerBase::Samples)).createDirectory();
    handler.checkSubDirectories();
    ControllerReferenceContext context(handler);

    const auto name = (input.mode & 1) != 0 ? juce::String("Fuzz.aiff") : juce::String("Fuzz.wav");
    const auto file = handler.getSubDirectory(FileHandlerBase::Samples).getChildFile(name);

    if (! file.isAChildOf(run.folder))
        __builtin_trap();

    fuzz::writeFile(file, input.data, input.size);

    juce::ignoreUnused(SampleMetadataImporter::createMetadataTree(context, formats, "{PROJECT_FOLDER}" + name));

    auto loaded = XYZSampleMapProvider::loadWholeFile(formats, file, name);

    if (loaded == nullptr)
        __builtin_trap();

    return 0;
}
