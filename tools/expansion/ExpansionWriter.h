#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

namespace mivo::expansion
{
/** Writes an expansion pack: the folder layout and info file the product's expansion handler
    reads, and sample maps whose samples are stored as one monolith per map in the codec.

    Sample maps come from SFZ files through the product's own SFZ importer, so what the pack
    holds is what a user's import would give. One writer serves one pack on one thread.
*/
class ExpansionWriter
{
public:
    /** Names of the sub-folders, in the order the expansion lists them. */
    static juce::StringArray getSubFolderNames();

    /** The expansion's folder is root; nothing is written yet. */
    ExpansionWriter(const juce::File& root, const juce::String& name, const juce::String& tags = {});

    /** Creates the folders and writes "expansion_info.xml". */
    juce::Result createLayout();

    /** The two halves of createLayout: the folders, and the info file that makes the folder an
        expansion the product lists (written last where a half-built pack must stay unlisted). */
    juce::Result createFolders();
    juce::Result writeInfoFile();

    /** Imports the SFZ file and stores it as the sample map mapName (a file name without
        extension) with its monolith. Fails with the importer's "Line N: ..." text or the reason
        a sample could not be read or written; a failed map leaves no files behind. */
    juce::Result addSampleMapFromSfz(const juce::File& sfzFile, const juce::String& mapName);

    /** Stores a single-file map (absolute "FileName"s) as the sample map mapName with its monolith. */
    juce::Result addSampleMap(juce::ValueTree singleFileMap, const juce::String& mapName);

    /** The reference text under which the product finds a map of this pack. */
    juce::String getSampleMapReference(const juce::String& mapName) const;

    /** A map name made from free text (a kit's name): characters a file name can carry. */
    static juce::String makeMapName(const juce::String& text);

    /** Reads every sample of a single-file map, writes them back to back into one monolith file
        in samplesFolder (named after the map's "ID") and turns the map into a monolith map.
        Every sample becomes stereo at its own rate; files are read with the formats given. A
        sample that cannot be read loses its zone (its reason goes to skipped); the map fails
        only when no sample can be read. */
    static juce::Result writeMonolith(juce::ValueTree& map, const juce::File& samplesFolder,
                                      juce::AudioFormatManager& formats, juce::StringArray* skipped = nullptr);

    /** Why zones of the last map written were left out (empty when none was). */
    const juce::StringArray& getSkippedSamples() const noexcept { return skippedSamples; }

    const juce::File& getRoot() const noexcept { return root; }
    juce::File getSubFolder(const juce::String& name) const { return root.getChildFile(name); }

    /** Samples and bytes written so far. */
    juce::int64 getNumSamplesWritten() const noexcept { return numSamples; }
    juce::int64 getNumBytesWritten() const noexcept { return numBytes; }

    /** Longest sample a map may hold, in frames; longer recordings are cut. */
    static constexpr juce::int64 maxSampleLength = 30 * 48000;

private:
    juce::File root;
    juce::String name, tags;
    juce::AudioFormatManager formats;
    juce::StringArray skippedSamples;
    juce::int64 numSamples = 0, numBytes = 0;

    JUCE_DECLARE_NON_COPYABLE(ExpansionWriter)
};
} // namespace mivo::expansion
