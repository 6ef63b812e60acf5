#pragma once

#include "pools/SharedPoolBase.h"

#include <array>
#include <memory>

namespace mivo
{
/** One pool per kind of resource for one file handler (the product's or an expansion's), so a
    resource that several modules, scripts and views use is loaded once.

    Slots by sub-directory type: 0 audio files, 1 images, 2 sample maps, 3 MIDI files, 5 the
    sampler's sound pool (made by the factory the sampler layer registers), 10 additional text
    data (only while expansions are enabled); the others stay empty.
*/
class PoolCollection
{
public:
    struct Options
    {
        /** The expansion handler is enabled: the collection gets a text pool. */
        bool expansionsEnabled = false;

        /** The engine runs as an iOS audio unit (device types 2 and 4): audio files use the shared cache too. */
        bool shareAudioFiles = false;

        /** Where references resolve; nullptr: from the parent handler's folders. Not owned. */
        const PoolReferenceContext* referenceContext = nullptr;
    };

    PoolCollection(MainController* mc, FileHandlerBase* parentHandler);
    PoolCollection(MainController* mc, FileHandlerBase* parentHandler, const Options& options);
    ~PoolCollection();

    PoolBase* getPool(SubDirectoryType type) const noexcept;

    AudioSampleBufferPool* getAudioSampleBufferPool() const noexcept;
    ImagePool* getImagePool() const noexcept;
    SampleMapPool* getSampleMapPool() const noexcept;
    MidiFilePool* getMidiFilePool() const noexcept;
    PoolBase* getSamplePool() const noexcept { return getPool(SubDirectoryType::Samples); }
    AdditionalDataPool* getAdditionalDataPool() const noexcept;

    template <typename T>
    SharedPoolBase<T>* getTypedPool() const noexcept
    {
        return dynamic_cast<SharedPoolBase<T>*>(getPool(PoolHelpersTypeOf<T>()));
    }

    /** The sampler's sound pool for slot 5; the collection owns it from now on. */
    void setSamplePool(std::unique_ptr<PoolBase> samplePool);

    /** Makes the sound pool of slot 5 for a new collection (controller, parent handler). */
    using SamplePoolFactory = std::unique_ptr<PoolBase> (*)(MainController*, FileHandlerBase*);

    /** The sound pool's class lives above the pools: the sampler layer registers its factory at
        start-up, before any collection is made. Without one, slot 5 stays empty. */
    static void setSamplePoolFactory(SamplePoolFactory factory) noexcept;

    FileHandlerBase* getParentHandler() const noexcept { return parentHandler; }
    MainController* getMainController() const noexcept { return mainController; }

    /** Every typed pool reports what it could not find through this. */
    void setLogFunction(InternalLogger::LogFunction f);
    void setDebugLogger(DebugLogger* logger);

    /** Points every pool at another reference context (not owned; nullptr: the handler's folders). */
    void setReferenceContext(const PoolReferenceContext* context);

private:
    template <typename T>
    static constexpr SubDirectoryType PoolHelpersTypeOf();

    MainController* const mainController;
    FileHandlerBase* const parentHandler;
    std::array<std::unique_ptr<PoolBase>, (size_t) SubDirectoryType::numSubDirectories> pools;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PoolCollection)
    JUCE_DECLARE_NON_COPYABLE(PoolCollection)
};

template <typename T>
constexpr SubDirectoryType PoolCollection::PoolHelpersTypeOf()
{
    if constexpr (std::is_same_v<T, juce::AudioBuffer<float>>) return SubDirectoryType::AudioFiles;
    else if constexpr (std::is_same_v<T, juce::Image>) return SubDirectoryType::Images;
    else if constexpr (std::is_same_v<T, juce::ValueTree>) return SubDirectoryType::SampleMaps;
    else if constexpr (std::is_same_v<T, SharedFileReference<juce::MidiFile>>) return SubDirectoryType::MidiFiles;
    else return SubDirectoryType::AdditionalSourceCode;
}
} // namespace mivo
