#pragma once

#include "pools/SubDirectoryType.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace mivo
{
class PoolBase;

/** What a reference needs to know about the folders of the engine when it resolves a text.

    The engine controller answers these from its product file handler and its expansion handler;
    tests answer them from temporary folders. Every answer reflects the folders current at the call.
*/
class PoolReferenceContext
{
public:
    virtual ~PoolReferenceContext() = default;

    /** The product file handler's folder of a type; empty when it has none. */
    virtual juce::File getProductSubDirectory(SubDirectoryType type) const = 0;

    /** The "AudioFiles" folder of the product's application-data folder, created when missing. */
    virtual juce::File getAudioFileDirectory() const = 0;

    virtual bool areExpansionsEnabled() const = 0;

    /** The folder that holds the expansion packs. */
    virtual juce::File getExpansionFolder() const = 0;

    /** For a text beginning "{EXP::name}" that names an installed expansion: that expansion's
        folder of the type (which may be empty). Nothing when expansions are off or no name matches. */
    virtual std::optional<juce::File> getExpansionSubDirectoryForWildcard(const juce::String& text,
                                                                          SubDirectoryType type) const = 0;

    /** The "Name" of the installed expansion with this root folder; nothing when none is installed there. */
    virtual std::optional<juce::String> getInstalledExpansionName(const juce::File& expansionRoot) const = 0;
};

/** Names one pooled resource by its reference text; equal hash codes mean the same resource. */
class PoolReference
{
public:
    enum Mode
    {
        Invalid = 0,
        AbsoluteFile,
        ExpansionFolder,
        ProjectFolder,
        Embedded,
        numModes
    };

    static constexpr const char* projectFolderWildcard = "{PROJECT_FOLDER}";
    static constexpr const char* sampleFolderWildcard = "{SAMPLE_FOLDER}";
    static constexpr const char* audioFilesWildcard = "{AUDIO_FILES}";
    static constexpr const char* expansionWildcardStart = "{EXP::";

    /** Invalid: empty text, no file, hash 0. */
    PoolReference() = default;

    /** Classifies the text against the folders the context knows now. */
    PoolReference(const PoolReferenceContext& context, const juce::String& text, SubDirectoryType fileType);

    /** An item of a pool's embedded data. */
    PoolReference(PoolBase* pool, const juce::String& text, SubDirectoryType fileType);

    /** From the script-object form (see fromVar). */
    explicit PoolReference(const juce::var& value);

    /** The script-object form: "HashCode", "Mode", "Reference", "Type", "File". */
    juce::var toVar() const;

    /** Overwrites the fields from the script-object form; nothing is resolved or recomputed.
        A value that is not an object makes the reference invalid but keeps hash code and type. */
    void fromVar(const juce::var& value);

    const juce::String& getReferenceString() const noexcept { return reference; }
    const juce::File& getFile() const noexcept { return file; }
    Mode getMode() const noexcept { return mode; }
    juce::int64 getHashCode() const noexcept { return hashCode; }
    SubDirectoryType getFileType() const noexcept { return fileType; }
    PoolBase* getPool() const noexcept { return pool; }

    /** True unless the hash code was read from a script object (it may then be any number). */
    bool isHashOfText() const noexcept { return hashOfText; }

    /** The same text as an item of a pool's embedded data: what PoolReference(pool, text, type)
        makes of this reference's text and type, without hashing the text again when it can. */
    PoolReference asEmbedded(PoolBase* pool) const;

    bool isAbsoluteFile() const noexcept { return mode == AbsoluteFile; }
    bool isEmbeddedReference() const noexcept { return mode == Embedded; }

    /** An absolute file must exist as a file; other modes are valid unless Invalid. */
    bool isValid() const;

    bool operator==(const PoolReference& other) const noexcept { return hashCode == other.hashCode; }
    bool operator!=(const PoolReference& other) const noexcept { return hashCode != other.hashCode; }

    /** A new stream over the resource, or nothing. Embedded items are served by the pool's data provider. */
    std::unique_ptr<juce::InputStream> createInputStream() const;

    /** The text an absolute file inside an expansion pack is stored as: "{EXP::name}" + remainder. */
    static juce::String getExpansionReferenceText(const PoolReferenceContext& context, const juce::File& fileInExpansions,
                                                  SubDirectoryType fileType);

private:
    void classify(const PoolReferenceContext& context, const juce::String& text);
    void makeInvalid();

    juce::String reference;
    juce::File file;
    Mode mode = Invalid;
    juce::int64 hashCode = 0;
    PoolBase* pool = nullptr;
    SubDirectoryType fileType = SubDirectoryType::AudioFiles;
    bool hashOfText = true;
};
} // namespace mivo
