/*
 * Looks for the first sample of a map tree that cannot be found and returns it as text, or an
 * empty string when there is none. The save mode picks one of two routes once the tree has
 * children and the root folder exists. Monolith maps go through the monolith reference class, part
 * by part, and a thrown result becomes the answer. Other maps are walked zone by zone, and each
 * file name is resolved and compared with the caller's list.
 */
#include "sampler/maps/SampleReferenceCheck.h"

#include "codec/MonolithIds.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/streaming/MonolithInfo.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
const juce::Identifier checkSaveModeId = IdentifierTable::get("SaveMode");
const juce::Identifier micPositionsId = IdentifierTable::get("MicPositions");
constexpr int monolithSaveMode = 2;

/** Full path of the first monolith file the loader would not find, or the loader's own error. */
juce::String findMissingMonolith (const juce::ValueTree& sampleMap, const juce::File& sampleRoot)
{
    MonolithFileReference reference (sampleMap);
    reference.sampleRoots.add (sampleRoot);
    reference.allowMissing = false;

    try
    {
        // The loop has no return value to test: a failed lookup arrives as a thrown juce::Result
        // and ends it at the first problem.
        do
        {
            reference.getFile();
        }
        while (reference.next());
    }
    catch (const juce::Result& r)
    {
        // The reference names the path it looked for; anything else (a bad split amount) is reported as it is.
        static const juce::String suffix (" can't be found");
        const auto message = r.getErrorMessage();
        // Cutting the suffix leaves the bare path, so "/s/a.ch1 can't be found" becomes
        // "/s/a.ch1", the same form the single-file route returns.
        return message.endsWith (suffix) ? message.dropLastCharacters (suffix.length()) : message;
    }

    return {};
}
} // namespace

juce::StringArray SampleReferenceCheck::getMicPositionNames (const juce::ValueTree& sampleMap)
{
    auto names = juce::StringArray::fromTokens (sampleMap[micPositionsId].toString(), ";", "");
    names.removeEmptyStrings (true);
    return names;
}

juce::String SampleReferenceCheck::getMonolithID (const juce::ValueTree& sampleMap)
{
    return sampleMap.hasProperty (mlac::MonolithIds::MonolithReference)
               ? sampleMap[mlac::MonolithIds::MonolithReference].toString()
               : sampleMap[SamplePropertyIds::ID].toString();
}

juce::String SampleReferenceCheck::check (const PoolReferenceContext& context, const juce::ValueTree& sampleMap,
                                          const juce::File& sampleRoot, const juce::Array<juce::File>& existingFiles,
                                          const WarningFunction& warning)
{
    // Tested before the root folder, so a map without zones passes even when that folder does not
    // exist.
    if (sampleMap.getNumChildren() == 0)
        return {};

    if (! sampleRoot.isDirectory())
        return noRootFolder;

    // A tree without the save mode property reads as 0 here and takes the single-file route.
    if ((int) sampleMap[checkSaveModeId] == monolithSaveMode)
        return findMissingMonolith (sampleMap, sampleRoot);

    const bool multiMic = getMicPositionNames (sampleMap).size() > 1 || sampleMap.getChild (0).getNumChildren() > 1;

    auto checkOne = [&] (const juce::ValueTree& element, bool isMicChild) -> juce::String
    {
        const auto text = element[SamplePropertyIds::FileName].toString();
        PoolReference ref (context, text, SubDirectoryType::Samples);

        // An absolute path counts as a problem whether or not the file exists. The warning comes
        // on top, only for microphone children of a multi-microphone map and only when a callback
        // was given.
        if (ref.isAbsoluteFile() || juce::File::isAbsolutePath (text))
        {
            if (isMicChild && multiMic && warning)
                warning (absolutePathTitle, "The sample " + text
                                                + " is a absolute path which will not be resolved when using the library on another system");
            return text;
        }

        // The list decides, not the disk: a file that exists but is not in the list is reported.
        if (! existingFiles.contains (ref.getFile()))
            return ref.getFile().getFullPathName();

        return {};
    };

    // Each zone names its file itself or, with several microphone positions, in one child per position.
    for (const auto& sample : sampleMap)
    {
        if (sample.getNumChildren() == 0)
        {
            if (auto r = checkOne (sample, false); r.isNotEmpty())
                return r;

            continue;
        }

        for (const auto& mic : sample)
            if (auto r = checkOne (mic, true); r.isNotEmpty())
                return r;
    }

    return {};
}
} // namespace mivo
