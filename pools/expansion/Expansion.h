#pragma once

#include "controller/files/FileHandlerBase.h"
#include "pools/PoolCollection.h"
#include "pools/PoolReference.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace mivo
{
/** One expansion pack: a folder inside the expansions folder with an info file
    "expansion_info.xml", its own typed sub-folders and its own pools.

    References that begin with the expansion's wildcard "{EXP::" + Name + "}" resolve against
    its sub-folders. The expansion handler creates, initialises and owns expansions; others hold
    them weakly.
*/
class Expansion : public FileHandlerBase
{
public:
    static constexpr const char* infoFileName = "expansion_info.xml";
    static constexpr const char* brokenInfoFileName = "expansion_info.xml.bak";
    static constexpr int fileBasedType = 0;

    /** Info files larger than this are not parsed: they are not info files. */
    static constexpr juce::int64 maxInfoFileSize = 4 * 1024 * 1024;

    /** The info tree and the properties read from it, with their defaults. */
    struct Data
    {
        Data(const juce::File& root, const juce::ValueTree& infoTree);

        juce::ValueTree tree;
        juce::CachedValue<juce::String> name, projectName, version, projectVersion, tags;
    };

    /** What reading an info file gave: the tree, and a failure when the file was there but unusable. */
    struct InfoFileContent
    {
        juce::ValueTree tree;
        juce::Result result = juce::Result::ok();
        juce::String text; // the file's text as read; empty when it was not read
    };

    /** Reads nothing from disk; initialise() does. The pools resolve references through the
        context (not owned; nullptr: this expansion's folders alone, with expansions off). */
    Expansion(MainController* mc, const juce::File& rootFolder, const PoolReferenceContext* referenceContext = nullptr);
    ~Expansion() override;

    juce::File getRootFolder() const override { return root; }
    juce::Array<int> getSubDirectoryIds() const override;

    /** An expansion has no networks of its own: asks the product's file handler, when one is set. */
    juce::ValueTree getEmbeddedNetwork(const juce::String& networkId) override;

    /** Reads the info file (adding the defaults), writes it back when that changed its text, creates
        the sub-folders and rebuilds the sub-folder list: what listing the expansion needs. Its sample
        maps and MIDI files are read when its pools are first asked for. Fails only when the info file
        was there but unusable; the expansion is usable all the same, with the properties that could be
        kept or the defaults. An unusable file is kept as "expansion_info.xml.bak" before the new one
        is written. */
    virtual juce::Result initialise();

    virtual int getExpansionType() const { return fileBasedType; }

    /** The reference of a file below the sub-folder of a type. A relative path that leaves the
        sub-folder, or an absolute one, gives an invalid reference. */
    PoolReference createReferenceForFile(const PoolReferenceContext& context, const juce::String& relativePath,
                                         SubDirectoryType type) const;

    /** The property as text; empty before the first initialisation. */
    juce::String getProperty(const juce::Identifier& id) const;
    juce::String getName() const { return getProperty("Name"); }

    /** The info tree as a script object. */
    juce::var getPropertiesAsObject() const;

    /** "{EXP::" + Name + "}". */
    juce::String getWildcard() const;

    /** Adds the sub-folder of a type to the list, creating it when missing. */
    void addSubFolder(int type);

    /** Replaces the info file with the info tree; false when nothing could be written. */
    bool writeInfoFile() const;

    const Data* getData() const noexcept { return data.get(); }

    /** The expansion's pools; the first call after initialise() or rereadPools() loads every sample
        map and MIDI file into them, once, whichever thread asks (never the audio thread: it reads files). */
    PoolCollection* getPoolCollection() const;

    /** Has the next getPoolCollection() read the sample maps and MIDI files from the folders
        again, for a bank rebuilt on disk. A map that plays keeps its zones. */
    void rereadPools() noexcept { poolsToFill.store(true, std::memory_order_release); }

    /** The pools when they were filled already, else nullptr: for reports that must not load anything. */
    PoolCollection* getPoolCollectionIfFilled() const noexcept
    {
        return poolsToFill.load(std::memory_order_acquire) ? nullptr : pools.get();
    }
    juce::AudioFormatManager& getAudioFormatManager() noexcept { return formatManager; }

    /** While not 0, a saved user preset names this expansion as required. */
    int getUseCounter() const noexcept { return useCounter; }

    /** The file handler that answers for what an expansion lacks (embedded networks). Not owned. */
    void setProductHandler(FileHandlerBase* handler) noexcept { productHandler = handler; }

    static InfoFileContent readInfoFileWithResult(const juce::File& rootFolder);
    static juce::ValueTree readInfoFile(const juce::File& rootFolder) { return readInfoFileWithResult(rootFolder).tree; }

    /** The name of a wildcard "{EXP::name}" at the start of the text; empty when there is none. */
    static juce::String getWildcardName(const juce::String& text);

    static juce::String getTypeName(int typeCode);
    static juce::File getInfoFile(const juce::File& rootFolder, int typeCode = fileBasedType);
    static juce::String toInfoFileText(const juce::ValueTree& tree);

private:
    void fillPools() const;
    bool updateInfoFile(const juce::String* textOnDisk = nullptr) const;

    const juce::File root;
    std::unique_ptr<Data> data;
    int useCounter = 0;
    juce::AudioFormatManager formatManager;
    FileHandlerBase* productHandler = nullptr;
    std::unique_ptr<PoolCollection> pools;

    // Sample maps and MIDI files wait in their folders until the pools are first asked for.
    mutable std::atomic<bool> poolsToFill { false };
    mutable juce::CriticalSection poolFillLock;
    mutable bool fillingPools = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Expansion)
    JUCE_DECLARE_NON_COPYABLE(Expansion)
};
} // namespace mivo
