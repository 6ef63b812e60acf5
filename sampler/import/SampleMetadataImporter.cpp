/*
 * Maps the text pairs an audio reader found in a WAV or AIFF file onto sample property ids.
 * createMetadataTree resolves and checks the file, opens it and hands the reader's pairs to
 * createMetadataTreeFromPairs, which branches on their source entry. AIFF loops need a detour,
 * from the loop's marker ids over the cue points to the offsets, while WAV loops are read
 * directly. Values missing from the file leave their properties unset.
 */
#include "sampler/import/SampleMetadataImporter.h"

#include "pools/PoolReference.h"
#include "sampler/SamplePropertyIds.h"
#include "codec/AiffCueLabels.h"
#include "codec/AudioFileChunkCheck.h"
#include "sampler/import/SfzImporter.h"

namespace mivo
{
namespace
{
// Leaving the property out lets a reader of the tree tell a missing value from a stored 0; text
// without a leading number still becomes 0.
void setIfNotEmpty (juce::ValueTree& tree, const juce::Identifier& id, const juce::String& text)
{
    if (text.isNotEmpty())
        tree.setProperty (id, SfzImporter::parseLeadingInteger (text), nullptr);
}

// The default stands for a missing key only: an entry that is there but not numeric gives 0.
int readInt (const juce::StringPairArray& metadata, const juce::String& key, int defaultValue)
{
    if (! metadata.containsKey (key))
        return defaultValue;

    return SfzImporter::parseLeadingInteger (metadata[key]);
}
} // namespace

juce::ValueTree SampleMetadataImporter::createMetadataTreeFromPairs (const juce::StringPairArray& metadata)
{
    namespace sp = SamplePropertyIds;

    juce::ValueTree tree ("Metadata");
    const auto source = metadata["MetaDataSource"];

    if (source == "AIFF")
    {
        const int startId = readInt (metadata, "Loop0StartIdentifier", -1);
        const int endId = readInt (metadata, "Loop0EndIdentifier", -1);

        // Cue points beyond the number of metadata entries cannot have entries of their own.
        const int numCues = juce::jlimit (0, metadata.size(), readInt (metadata, "NumCuePoints", 0));

        juce::String loopStart, loopEnd;
        int startCue = -1, endCue = -1;
        // The -2 differs from the -1 that marks a missing loop id, so a cue with that value cannot
        // match an absent start or end.
        const auto labels = AiffCueLabels::getIdentifiers (metadata, numCues, "-2");

        // The last cue that names a loop point wins.
        for (int i = 0; i < (int) labels.size(); ++i)
        {
            const int id = SfzImporter::parseLeadingInteger (labels[(size_t) i]);

            if (id == startId)
                startCue = i;
            else if (id == endId)
                endCue = i;
        }

        // For instance, start id 7 found at index 2 makes the loop start the text of "Cue2Offset";
        // with no match the text stays empty and LoopStart is not set.
        if (startCue >= 0)
            loopStart = metadata["Cue" + juce::String (startCue) + "Offset"];

        if (endCue >= 0)
            loopEnd = metadata["Cue" + juce::String (endCue) + "Offset"];

        setIfNotEmpty (tree, sp::LoVel, metadata["LowVelocity"]);
        setIfNotEmpty (tree, sp::HiVel, metadata["HighVelocity"]);
        setIfNotEmpty (tree, sp::LoKey, metadata["LowNote"]);
        setIfNotEmpty (tree, sp::HiKey, metadata["HighNote"]);
        setIfNotEmpty (tree, sp::Root, metadata["MidiUnityNote"]);
        setIfNotEmpty (tree, sp::LoopEnabled, metadata["Loop0Type"]);
        setIfNotEmpty (tree, sp::LoopStart, loopStart);
        setIfNotEmpty (tree, sp::LoopEnd, loopEnd);
    }
    else if (source == "WAV")
    {
        const auto loopStart = metadata["Loop0Start"];
        const auto loopEnd = metadata["Loop0End"];
        const bool loopEnabled = loopStart.isNotEmpty() && loopEnd.isNotEmpty() && loopStart != "0" && loopEnd != "0";

        setIfNotEmpty (tree, sp::LoopEnabled, loopEnabled ? "1" : "");
        setIfNotEmpty (tree, sp::LoopStart, loopStart);
        setIfNotEmpty (tree, sp::LoopEnd, loopEnd);
    }

    return tree;
}

juce::ValueTree SampleMetadataImporter::createMetadataTree (const PoolReferenceContext& context, juce::AudioFormatManager& formats,
                                                            const juce::String& referenceText)
{
    const PoolReference reference (context, referenceText, SubDirectoryType::Samples);
    const auto file = reference.getFile();

    if (! reference.isValid() || ! file.existsAsFile())
        return {};

    // The chunks are checked before a JUCE reader gets to parse the file.
    if (AudioFileChunkCheck::check (file).failed())
        return {};

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    auto tree = createMetadataTreeFromPairs (reader->metadataValues);
    // Set for any source, so a file without sampler metadata still yields a valid tree with this
    // one property. The reference string is stored, not the resolved path.
    tree.setProperty (SamplePropertyIds::FileName, reference.getReferenceString(), nullptr);
    return tree;
}
} // namespace mivo
