#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/samples/SampleManager.h"
#include "frontend/EmbeddedData.h"
#include "frontend/FrontendProcessor.h"
#include "presets/UserPresetIO.h"
#include "toolkit/compression/DictionaryProviders.h"

namespace mivo
{
namespace
{
juce::MemoryBlock readBlock(const BlockSource& openBlock, int index)
{
    std::unique_ptr<juce::InputStream> stream(openBlock(index));
    juce::MemoryBlock mb;

    if (stream != nullptr)
        stream->readIntoMemoryBlock(mb);

    return mb;
}

template <typename Provider>
juce::Result expandBlock(const BlockSource& openBlock, int index, juce::ValueTree& target)
{
    const auto bytes = readBlock(openBlock, index);

    if (bytes.isEmpty())
        return juce::Result::fail("The embedded block " + juce::String(index) + " is missing");

    zstd::ZCompressor<Provider> compressor;
    return compressor.expand(bytes, target);
}
} // namespace

FrontendProcessor* createFrontendProcessorFromEmbeddedData()
{
    return createFrontendProcessor([](int index) -> juce::InputStream* { return EmbeddedData::createStream(index); });
}

FrontendProcessor* createFrontendProcessor(const BlockSource& openBlock)
{
    juce::StringArray failures;

    // Stored frames name their dictionary: install them before the first expansion.
    const auto dictionaries = EmbeddedDictionaries::install();

    if (dictionaries.failed())
        failures.add("The compression dictionaries could not be installed: " + dictionaries.getErrorMessage());

    juce::ValueTree moduleTree;
    const auto tree = expandBlock<PresetDictionaryProvider>(openBlock, 8, moduleTree);

    if (tree.failed())
        failures.add("The product's module tree could not be expanded: " + tree.getErrorMessage());

    auto* images = openBlock(1);
    auto* audio = openBlock(0);
    auto* sampleMaps = openBlock(2);
    auto* midi = openBlock(3);

    juce::ValueTree externalFiles;
    const auto files = expandBlock<JavascriptDictionaryProvider>(openBlock, 6, externalFiles);

    if (files.failed())
        failures.add("The product's external files could not be expanded: " + files.getErrorMessage());

    auto* processor = new FrontendProcessor(moduleTree, images, audio, sampleMaps, midi, &externalFiles);

    // A block that fails to expand leaves the plug-in without its product: say so.
    for (const auto& f : failures)
    {
        processor->writeToConsole(f, 1);
        processor->sendOverlayMessage(OverlayMessageBroadcaster::criticalState, f);
    }

    try
    {
        const auto userPresets = UserPresetIO::extractEmbeddedUserPresets(readBlock(openBlock, 4), FrontendHandler::getUserPresetDirectory());

        if (userPresets.failed())
            throw userPresets.getErrorMessage();

        GlobalSettingManager::loadSettingsFile(processor, true);

        auto* handler = dynamic_cast<FrontendHandler*>(&processor->getProjectHandler());

        if (handler != nullptr && handler->areSamplesFound())
        {
            processor->suspendProcessing(false);

            // The preloads the module-tree build deferred.
            processor->getSampleManager().preloadEverything();
        }
        else
        {
            processor->suspendProcessing(true);
        }
    }
    catch (const juce::String& text)
    {
        processor->sendOverlayMessage(OverlayMessageBroadcaster::criticalState, text);
    }

    return processor;
}
} // namespace mivo
