/*
 * Turns a resource text (an absolute path, a wildcard text or a bare name) into a mode, a file and
 * a stored text whose hash is the resource's identity, and opens streams on the result.
 * Classification runs once, in the constructor, against the folders the context reports at that
 * moment; later calls work from the stored fields. The script-object form carries those fields but
 * not the pool pointer, so an embedded item read back from it has to go through asEmbedded before
 * it can open a stream itself.
 */
#include "pools/PoolReference.h"

#include "pools/PoolBase.h"
#include "pools/PoolDataProvider.h"
#include "toolkit/SafePaths.h"
#include "toolkit/text/CheckedText.h"

#include <cstring>

namespace mivo
{
namespace
{
// Stored texts use one separator, so the same file hashes alike whichever slash its path came
// with.
juce::String withSlashes(const juce::String& s)
{
    return s.replaceCharacter('\\', '/');
}

/** String::startsWith for a wildcard, by the UTF-8 bytes: the wildcards are ASCII, so a text
    starts with their characters exactly when it starts with their bytes. The String decodes
    every character, and every image a panel loads is classified here. */
bool startsWithWildcard(const juce::String& text, const char* wildcard) noexcept
{
    return std::strncmp(text.toRawUTF8(), wildcard, std::strlen(wildcard)) == 0;
}

/** The wildcard-free rest of a reference below a base folder, kept inside it.
    An unknown base folder keeps the reference meaningful but resolves to no file. */
bool resolveInside(const juce::File& base, const juce::String& relative, juce::File& result)
{
    if (base.getFullPathName().isEmpty())
    {
        // Reporting success keeps the caller's mode and text; createInputStream later answers
        // nothing because the path is empty.
        result = juce::File();
        return true;
    }

    result = SafePaths::getChildFileInside(base, relative);
    return result != juce::File();
}

// A missing or unparsable file and an absent attribute all give an empty name.
juce::String readExpansionNameFromInfoFile(const juce::File& root)
{
    auto infoFile = root.getChildFile("expansion_info.xml");

    if (!infoFile.existsAsFile())
        return {};

    if (auto xml = CheckedText::parseXmlFile(infoFile))
        return xml->getStringAttribute("Name");

    return {};
}
} // namespace

PoolReference::PoolReference(const PoolReferenceContext& context, const juce::String& text, SubDirectoryType type)
    : fileType(type)
{
    // Reads fileType, which the initialiser list has already set.
    classify(context, text);
    // Hashes the stored text, not the given one: for audio files with samples in /p/Samples, the
    // path /p/Samples/a.wav and the text {SAMPLE_FOLDER}a.wav get the same code.
    hashCode = reference.hashCode64();
}

// Takes the text as it stands, without classify, and leaves the file empty.
PoolReference::PoolReference(PoolBase* p, const juce::String& text, SubDirectoryType type)
    : reference(text), mode(Embedded), hashCode(text.hashCode64()), pool(p), fileType(type)
{
}

PoolReference::PoolReference(const juce::var& value)
{
    fromVar(value);
}

void PoolReference::makeInvalid()
{
    mode = Invalid;
    reference = {};
    file = juce::File();
}

// The first matching rule wins, so their order matters: the last one accepts whatever text is left
// for a sample map, and would swallow paths and expansion texts if it came earlier.
void PoolReference::classify(const PoolReferenceContext& context, const juce::String& text)
{
    if (text.isEmpty())
        return makeInvalid();

    if (fileType == SubDirectoryType::AudioFiles && startsWithWildcard(text, audioFilesWildcard))
    {
        if (!resolveInside(context.getAudioFileDirectory(), text.fromFirstOccurrenceOf(audioFilesWildcard, false, false), file))
            return makeInvalid();

        mode = AbsoluteFile;
        reference = text;
        return;
    }

    if (juce::File::isAbsolutePath(text))
    {
        file = juce::File(text);

        // Tested before the samples folder, so a file below both is stored as an expansion text.
        if (context.areExpansionsEnabled() && file.isAChildOf(context.getExpansionFolder()))
        {
            mode = ExpansionFolder;
            reference = getExpansionReferenceText(context, file, fileType);
            return;
        }

        auto samples = context.getProductSubDirectory(SubDirectoryType::Samples);

        if (fileType == SubDirectoryType::AudioFiles && samples != juce::File() && file.isAChildOf(samples))
        {
            mode = ProjectFolder;
            // With samples in /p/Samples, /p/Samples/kit/a.wav is stored as
            // {SAMPLE_FOLDER}kit/a.wav, which no longer depends on where the folder lies.
            reference = sampleFolderWildcard + withSlashes(file.getRelativePathFrom(samples));
            return;
        }

        mode = AbsoluteFile;
        reference = text;
        return;
    }

    // Tests whether there is an answer, not whether its folder is set: a matching expansion
    // without such a folder still gives a valid reference, with an empty file.
    if (auto expansionFolder = context.getExpansionSubDirectoryForWildcard(text, fileType))
    {
        if (!resolveInside(*expansionFolder, text.fromFirstOccurrenceOf("}", false, false), file))
            return makeInvalid();

        mode = ExpansionFolder;
        reference = text;
        return;
    }

    if (fileType == SubDirectoryType::AudioFiles && startsWithWildcard(text, sampleFolderWildcard))
    {
        auto relative = withSlashes(text).replace(sampleFolderWildcard, "");

        if (!resolveInside(context.getProductSubDirectory(SubDirectoryType::Samples), relative, file))
            return makeInvalid();

        mode = ProjectFolder;
        reference = text;
        return;
    }

    if (startsWithWildcard(text, projectFolderWildcard) || fileType == SubDirectoryType::SampleMaps)
    {
        reference = text;

        // Only samples read the project wildcard as a real folder; the other types name an item of
        // a pool's embedded data.
        if (fileType == SubDirectoryType::Samples)
        {
            auto relative = withSlashes(text).replace(projectFolderWildcard, "");

            if (!resolveInside(context.getProductSubDirectory(fileType), relative, file))
                return makeInvalid();

            mode = ProjectFolder;
            return;
        }

        mode = Embedded;
        file = juce::File();
        return;
    }

    makeInvalid();
}

juce::String PoolReference::getExpansionReferenceText(const PoolReferenceContext& context, const juce::File& f,
                                                      SubDirectoryType type)
{
    auto expansionFolder = context.getExpansionFolder();
    auto path = withSlashes(f.getRelativePathFrom(expansionFolder));
    // The first path part is the pack's folder: Pack/x/a.wav gives the root Pack.
    auto root = expansionFolder.getChildFile(path.upToFirstOccurrenceOf("/", false, false));

    juce::String name;

    if (auto installed = context.getInstalledExpansionName(root))
        name = *installed;
    else
        name = readExpansionNameFromInfoFile(root);

    auto subDirectoryName = getSubDirectoryName(type);
    auto remainder = subDirectoryName.isEmpty() ? juce::String() : path.fromFirstOccurrenceOf(subDirectoryName, false, false);

    // Sample maps are named without their extension: a remainder x.xml becomes x, and one without
    // .xml stays whole.
    if (type == SubDirectoryType::SampleMaps)
        remainder = remainder.upToLastOccurrenceOf(".xml", false, false);

    return expansionWildcardStart + name + "}" + remainder;
}

juce::var PoolReference::toVar() const
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty("HashCode", hashCode);
    obj->setProperty("Mode", (int) mode);
    obj->setProperty("Reference", reference);
    obj->setProperty("Type", toInt(fileType));
    obj->setProperty("File", file.getFullPathName());
    return juce::var(obj);
}

PoolReference PoolReference::asEmbedded(PoolBase* embeddingPool) const
{
    // A hash read from a script object need not belong to the text, so the constructor computes a
    // new one. Otherwise the known hash is copied and the text is not walked again.
    if (!hashOfText)
        return PoolReference(embeddingPool, reference, fileType);

    PoolReference result;
    result.reference = reference;
    result.mode = Embedded;
    result.hashCode = hashCode;
    result.pool = embeddingPool;
    result.fileType = fileType;
    return result;
}

void PoolReference::fromVar(const juce::var& value)
{
    pool = nullptr;
    hashOfText = false;

    auto* obj = value.getDynamicObject();

    if (obj == nullptr)
        return makeInvalid();

    hashCode = (juce::int64) obj->getProperty("HashCode");

    auto m = (int) obj->getProperty("Mode");
    // Keeps the cast within the declared modes: 4 gives Embedded, while 5 and -1 give Invalid.
    mode = (m >= Invalid && m < numModes) ? (Mode) m : Invalid;

    reference = obj->getProperty("Reference").toString();
    fileType = toSubDirectoryType((int) obj->getProperty("Type"));

    // A drop description comes from outside: only an absolute path can name a file.
    auto path = obj->getProperty("File").toString();
    file = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

bool PoolReference::isValid() const
{
    // Asks the disk on every call, so the answer can change while the reference stays the same.
    if (mode == AbsoluteFile)
        return file.getFullPathName().isNotEmpty() && file.existsAsFile();

    return mode != Invalid;
}

std::unique_ptr<juce::InputStream> PoolReference::createInputStream() const
{
    switch (mode)
    {
        case AbsoluteFile:
        case ExpansionFolder:
        case ProjectFolder:
        {
            if (file.getFullPathName().isEmpty() || file.isDirectory())
                return {};

            // The stream opens its file while being constructed, so a failure can only be seen
            // afterwards.
            auto stream = std::make_unique<juce::FileInputStream>(file);

            if (stream->failedToOpen())
                return {};

            return stream;
        }

        case Embedded:
            // The pool is null after fromVar, and the item then yields no stream.
            if (pool != nullptr)
                if (auto* provider = pool->getDataProvider())
                    return provider->createInputStream(*this);

            return {};

        default:
            return {};
    }
}
} // namespace mivo
