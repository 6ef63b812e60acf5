#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/samples/SampleManager.h"
#include "frontend/EmbeddedData.h"
#include "frontend/FrontendProcessor.h"
#include "pools/LazyPngImage.h"
#include "presets/UserPresetIO.h"
#include "toolkit/compression/DictionaryProviders.h"

#include <algorithm>
#include <mutex>
#include <optional>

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

/** A block's bytes: where they lie when its stream reads memory, else a copy. */
struct BlockBytes
{
    explicit BlockBytes(const BlockSource& openBlock, int index) : stream(openBlock(index))
    {
        if (auto* memory = dynamic_cast<juce::MemoryInputStream*>(stream.get()))
        {
            const auto position = (size_t) juce::jmax<juce::int64>(0, memory->getPosition());
            const auto total = memory->getDataSize();

            data = static_cast<const char*>(memory->getData()) + juce::jmin(position, total);
            size = total - juce::jmin(position, total);
        }
        else if (stream != nullptr)
        {
            stream->readIntoMemoryBlock(copy);
            data = copy.getData();
            size = copy.getSize();
        }
    }

    std::unique_ptr<juce::InputStream> stream;
    juce::MemoryBlock copy;
    const void* data = nullptr;
    size_t size = 0;
};

template <typename Provider, typename Target>
juce::Result expandBlock(const BlockBytes& bytes, int index, Target& target, zstd::OneTimeExpansion& once)
{
    if (bytes.size == 0)
        return juce::Result::fail("The embedded block " + juce::String(index) + " is missing");

    zstd::ZCompressor<Provider> compressor;
    compressor.useOneTimeExpansion(&once);
    return compressor.expandBytes(bytes.data, bytes.size, target);
}

/** The module tree and the external files expanded from their blocks, with how each went. */
struct ExpandedTrees
{
    juce::ValueTree moduleTree, externalFiles;
    juce::Result tree = juce::Result::ok(), files = juce::Result::ok();
};

ExpandedTrees expandTrees(const BlockSource& openBlock)
{
    const BlockBytes treeBytes(openBlock, 8), fileBytes(openBlock, 6);

    // Both trees are expanded once, through one library context into one buffer that fits the
    // larger; a frame refused here is refused again, with its reason, by its expansion.
    zstd::OneTimeExpansion once;
    uint64_t largest = 0;

    for (const auto* b : { &treeBytes, &fileBytes })
    {
        try
        {
            if (b->size > 0)
                largest = std::max(largest, zstd::ZCompressorBase::getCheckedContentSize(b->data, b->size));
        }
        catch (const juce::String&)
        {
        }
    }

    ExpandedTrees t;

    try
    {
        once.reserve(largest);
    }
    catch (const std::bad_alloc&)
    {
        // The expansion asks for its buffer again and reports the failure with its tree.
    }

    // No module reads its editor states from the tree (each starts from the shared defaults and
    // writes its own): they are checked but not built.
    zstd::TreeWithout modules { MIVO_STATIC_ID("EditorStates"), {} };
    t.tree = expandBlock<PresetDictionaryProvider>(treeBytes, 8, modules, once);
    t.moduleTree = modules.tree;
    t.files = expandBlock<JavascriptDictionaryProvider>(fileBytes, 6, t.externalFiles, once);
    return t;
}

/** The embedded blocks never change: the trees the first instance expanded, for every further
    one to copy. JUCE deletes it at shutdown, while its leak checks still run. */
struct EmbeddedTrees : public juce::DeletedAtShutdown
{
    ~EmbeddedTrees() override { clearSingletonInstance(); }

    std::mutex lock;
    std::optional<ExpandedTrees> expanded;

    // The host parameters of the first instance built in full, which a further instance
    // publishes while it builds in the background (its build binds them to its controls).
    std::optional<FrontendProcessor::ParameterPlan> plan;
    bool planTaken = false;

    JUCE_DECLARE_SINGLETON(EmbeddedTrees, false)
};

JUCE_IMPLEMENT_SINGLETON(EmbeddedTrees)

FrontendProcessor* createFrontendProcessor(const BlockSource& openBlock, const ExpandedTrees& trees, const juce::Result& dictionaries,
                                           const FrontendProcessor::ParameterPlan* plan = nullptr);
} // namespace

FrontendProcessor* createFrontendProcessorFromEmbeddedData(bool mayBuildInBackground)
{
    const BlockSource openBlock = [](int index) -> juce::InputStream* { return EmbeddedData::createStream(index); };

    // The trees, the user presets and the pools each expand a frame or a few: through one
    // library context, freed when the processor is made.
    const zstd::SharedExpansionContext expansionContext;

    // Stored frames name their dictionary: install them before the first expansion.
    const auto dictionaries = EmbeddedDictionaries::install();

    // The interface's images are the module's own data, checked when the product was built.
    const auto [imageData, imageBytes] = EmbeddedData::getBlock(1);
    PoolHelpers::LazyPngImage::addTrustedBytes(imageData, imageBytes);

    if (dictionaries.failed())
        return createFrontendProcessor(openBlock, expandTrees(openBlock), dictionaries);

    // The processor only reads both trees (it copies the module tree only to leave out a module it
    // has no class for; what it keeps of the external files it reads, and copies what it changes:
    // networks on use, presets before they are changed), so every instance reads the same two trees.
    auto& cache = *EmbeddedTrees::getInstance();
    ExpandedTrees trees;
    std::optional<FrontendProcessor::ParameterPlan> plan;
    bool recordPlan = false;

    {
        const std::lock_guard<std::mutex> sl(cache.lock);

        if (! cache.expanded.has_value())
            cache.expanded = expandTrees(openBlock);

        trees = *cache.expanded;

        // A host thread that is the message thread builds here: the build must not run beside
        // a host that holds the message thread while it waits for it.
        if (mayBuildInBackground && cache.plan.has_value() && ! juce::MessageManager::existsAndIsCurrentThread())
            plan = cache.plan;

        recordPlan = ! cache.planTaken;
        cache.planTaken = true;
    }

    auto* processor = createFrontendProcessor(openBlock, trees, dictionaries, plan.has_value() ? &*plan : nullptr);

    if (recordPlan && trees.tree.wasOk() && trees.files.wasOk())
    {
        auto described = processor->describeParameters();
        const std::lock_guard<std::mutex> sl(cache.lock);
        cache.plan = std::move(described);
    }

    return processor;
}

FrontendProcessor* createFrontendProcessor(const BlockSource& openBlock)
{
    const zstd::SharedExpansionContext expansionContext;

    // Stored frames name their dictionary: install them before the first expansion.
    const auto dictionaries = EmbeddedDictionaries::install();
    return createFrontendProcessor(openBlock, expandTrees(openBlock), dictionaries);
}

namespace
{
/** What creation does with a built processor: reports the failures, installs the embedded user
    presets, reads the settings and starts or holds audio. */
void finishCreation(FrontendProcessor& processor, const BlockSource& openBlock, const juce::StringArray& failures);

FrontendProcessor* createFrontendProcessor(const BlockSource& openBlock, const ExpandedTrees& trees, const juce::Result& dictionaries,
                                           const FrontendProcessor::ParameterPlan* plan)
{
    // The processor, its settings and the user presets all ask for the application-data folder.
    const FrontendHandler::CreationScope folders;
    juce::StringArray failures;

    if (dictionaries.failed())
        failures.add("The compression dictionaries could not be installed: " + dictionaries.getErrorMessage());

    if (trees.tree.failed())
        failures.add("The product's module tree could not be expanded: " + trees.tree.getErrorMessage());

    auto* images = openBlock(1);
    auto* audio = openBlock(0);
    auto* sampleMaps = openBlock(2);
    auto* midi = openBlock(3);

    if (trees.files.failed())
        failures.add("The product's external files could not be expanded: " + trees.files.getErrorMessage());

    FrontendProcessor::Creation creation;
    creation.moduleTree = trees.moduleTree;
    creation.externalFiles = trees.externalFiles;
    creation.hasExternalFiles = true;
    creation.imageData.reset(images);
    creation.audioData.reset(audio);
    creation.sampleMapData.reset(sampleMaps);
    creation.midiData.reset(midi);

    if (plan == nullptr)
    {
        auto* processor = new FrontendProcessor(std::move(creation));
        finishCreation(*processor, openBlock, failures);
        return processor;
    }

    creation.finish = [openBlock, failures](FrontendProcessor& p) { finishCreation(p, openBlock, failures); };
    return new FrontendProcessor(std::move(creation), plan);
}

void finishCreation(FrontendProcessor& processor, const BlockSource& openBlock, const juce::StringArray& failures)
{
    // The product's editor covers its interface while the instrument cannot run.
    processor.setUseDefaultOverlay(true);

    // A block that fails to expand leaves the plug-in without its product: say so.
    for (const auto& f : failures)
    {
        processor.writeToConsole(f, 1);
        processor.sendOverlayMessage(OverlayMessageBroadcaster::criticalState, f);
    }

    try
    {
        const auto userPresets = UserPresetIO::extractEmbeddedUserPresets(readBlock(openBlock, 4), FrontendHandler::getUserPresetDirectory());

        if (userPresets.failed())
            throw userPresets.getErrorMessage();

        GlobalSettingManager::loadSettingsFile(&processor, true);

        auto* handler = dynamic_cast<FrontendHandler*>(&processor.getProjectHandler());

        if (handler != nullptr && handler->areSamplesFound())
        {
            processor.suspendProcessing(false);

            // The preloads the module-tree build deferred.
            processor.getSampleManager().preloadEverything();
        }
        else
        {
            processor.suspendProcessing(true);
        }
    }
    catch (const juce::String& text)
    {
        processor.sendOverlayMessage(OverlayMessageBroadcaster::criticalState, text);
    }
}
} // namespace
} // namespace mivo
