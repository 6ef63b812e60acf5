/*
 * Finds the files that hold the audio of a sample map, opens them and hands out readers over the
 * range of a single sample. MonolithFileReference turns the map into file names and walks them
 * channel by channel, part by part. MlacMonolithInfo computes its indices for that same order, so
 * the file array it is given has to keep it. fillMetadataInfo has to run before the lookups: until
 * then there are no sample records and getFileIndex answers -1.
 */
#include "sampler/streaming/MonolithInfo.h"

#include "codec/MonolithIds.h"
#include "sampler/SamplePropertyIds.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
const juce::Identifier saveModeId = IdentifierTable::get("SaveMode");

// Counts the children of the first sample only, so the whole map is taken to have the same
// channels. A sample without children is a single channel, and an empty map counts as one too.
int getNumChannelsOfMap (const juce::ValueTree& sampleMap)
{
    const auto first = sampleMap.getChild (0);
    return juce::jmax (1, first.isValid() ? first.getNumChildren() : 0);
}
} // namespace

//==============================================================================
MonolithFileReference::MonolithFileReference (const juce::ValueTree& sampleMap)
{
    referenceString = sampleMap.hasProperty (mlac::MonolithIds::MonolithReference)
                          ? sampleMap[mlac::MonolithIds::MonolithReference].toString()
                          : sampleMap[SamplePropertyIds::ID].toString();
    // A negative amount becomes 0, which stands for one unsplit file per channel.
    numSplitFiles = juce::jmax (0, (int) sampleMap.getProperty (mlac::MonolithIds::MonolithSplitAmount, 0));
    numChannels = getNumChannelsOfMap (sampleMap);
    isMonolith = (int) sampleMap.getProperty (saveModeId, 0) == 2;
}

// Builds the name from the current channel and part, then looks through the sample roots. With two
// channels and three parts, "Piano/Soft" at channel 1 and part 2 becomes "Piano_Soft.ch2c".
juce::File MonolithFileReference::getFile() const
{
    const auto name = referenceString.replace ("/", "_");
    juce::String extension;

    if (numChannels < 2)
    {
        // With a single channel the part number takes the place of the channel number: part 2 of a
        // split monolith is "ch3".
        extension = numSplitFiles > 0 ? "ch" + juce::String (partIndex + 1) : juce::String ("ch1");
    }
    else
    {
        // Parts beyond 'z' would all share one name and play another part's audio.
        if (numSplitFiles > maxPartsPerChannel || partIndex >= maxPartsPerChannel)
            throw juce::Result::fail ("Monolith " + referenceString + " is split into more than "
                                      + juce::String (maxPartsPerChannel) + " parts per channel");

        extension = "ch" + juce::String (channelIndex + 1);

        if (numSplitFiles > 0 && partIndex >= 0)
            extension << juce::String::charToString ((juce::juce_wchar) ('a' + partIndex));
    }

    if (sampleRoots.isEmpty() && ! allowMissing)
        throw juce::Result::fail ("No sample directory specified");

    juce::File candidate;

    // The first root that holds the file wins, so the order of the roots decides between copies of
    // the same name.
    for (const auto& root : sampleRoots)
    {
        candidate = root.getChildFile (name + "." + extension);

        if (candidate.existsAsFile())
            return candidate;
    }

    if (allowMissing)
        return {};

    // The message names the path in the last root, though all of them were tried.
    throw juce::Result::fail (candidate.getFullPathName() + " can't be found");
}

// Counts like an odometer with the part as the fast digit: for two channels and three parts (0,
// 0), (0, 1), (0, 2), (1, 0) and so on. False means that channelIndex now equals numChannels, so
// the indices name no file until they are reset.
bool MonolithFileReference::next()
{
    if (numSplitFiles > 0)
    {
        if (++partIndex < numSplitFiles)
            return true;

        partIndex = 0;
    }

    return ++channelIndex < numChannels;
}

juce::Array<juce::File> MonolithFileReference::getAllFiles()
{
    // Start over, since an earlier walk leaves the channel index past its end.
    channelIndex = 0;
    partIndex = 0;
    juce::Array<juce::File> files;

    do
    {
        files.addIfNotAlreadyThere (getFile());
    }
    while (next());

    return files;
}

//==============================================================================
MlacMonolithInfo::MlacMonolithInfo (const juce::Array<juce::File>& files)
    : monolithFiles (files)
{
    // Undoes the replacement made for the file name. An underscore that was in the reference from
    // the start turns into a slash as well, which is why matchesReference compares both sides with
    // underscores.
    if (! files.isEmpty())
        id = files.getFirst().getFileNameWithoutExtension().replace ("_", "/");
}

MlacMonolithInfo::~MlacMonolithInfo()
{
    // Deletes the streams too, as each belongs to its reader.
    readers.clear();
}

void MlacMonolithInfo::fillMetadataInfo (const juce::ValueTree& sampleMap)
{
    numChannels = getNumChannelsOfMap (sampleMap);
    numSplitFiles = juce::jmax (0, (int) sampleMap.getProperty (mlac::MonolithIds::MonolithSplitAmount, 0));

    // Only the parts of several channels are named by letters. A single channel numbers its parts
    // and needs no limit.
    if (numChannels > 1 && numSplitFiles > MonolithFileReference::maxPartsPerChannel)
        throw SampleLoadingError { sampleMap[SamplePropertyIds::ID].toString(),
                                   "Monolith split into more than 26 parts per channel" };

    sampleInfo.clear();

    for (const auto& sample : sampleMap)
    {
        // Length and offset are required because no range can be formed without them. A missing
        // split index means the first part, and a missing rate reads as 0.
        if (! sample.hasProperty (mlac::MonolithIds::MonolithLength) || ! sample.hasProperty (mlac::MonolithIds::MonolithOffset))
            throw SampleLoadingError { sample[SamplePropertyIds::FileName].toString(),
                                       "\nhas no monolith metadata (probably an export error)" };

        SampleInfo info;
        info.splitIndex = (int) sample.getProperty (mlac::MonolithIds::MonolithSplitIndex, 0);
        info.offset = (juce::int64) sample[mlac::MonolithIds::MonolithOffset];
        info.length = (juce::int64) sample[mlac::MonolithIds::MonolithLength];
        info.sampleRate = (double) sample[mlac::MonolithIds::SampleRate];

        if (numChannels == 1)
        {
            info.fileNames.add (sample[SamplePropertyIds::FileName].toString());
        }
        else
        {
            // With several channels each child carries its own file name. A sample with too few
            // children gets empty names, so the list still has one entry per channel.
            for (int c = 0; c < numChannels; ++c)
                info.fileNames.add (sample.getChild (c)[SamplePropertyIds::FileName].toString());
        }

        sampleInfo.push_back (std::move (info));
    }

    // The readers own the streams, so both lists are emptied together and refilled in step: one
    // index serves monolithFiles, readers and streams.
    readers.clear();
    streams.clear();

    for (const auto& file : monolithFiles)
    {
        auto stream = std::make_unique<SampleFileStream> (file);

        if (! stream->openedOk() || stream->getTotalLength() == 0)
            throw SampleLoadingError { file.getFullPathName(), "File is corrupt" };

        // Kept as a plain pointer, since the reader takes over the stream and the change checks
        // still need to reach it.
        auto* opened = stream.get();
        auto reader = std::make_unique<mlac::MivoLosslessAudioFormatReader> (stream.release());

        // The message users know for a monolith that cannot be read.
        if (! reader->isValid() || reader->lengthInSamples <= 0)
            throw SampleLoadingError { file.getFullPathName(), "Error at memory mapping" };

        reader->setFloatOutput (false);
        streams.add (opened);
        readers.add (reader.release());
    }

    // The records come from the sample map: a range its monolith does not hold would promise samples that do not exist.
    for (int s = 0; s < (int) sampleInfo.size(); ++s)
    {
        const auto& info = sampleInfo[(size_t) s];

        for (int c = 0; c < numChannels; ++c)
        {
            const auto fileIndex = getFileIndex (c, s);

            // A sample whose split index fits no file does not fail the whole map;
            // createMonolithicReader returns null for it.
            if (! juce::isPositiveAndBelow (fileIndex, readers.size()))
                continue;

            const auto fileLength = readers[fileIndex]->lengthInSamples;

            // Subtracting instead of adding offset and length avoids an overflow with huge stored
            // values. In a file of 1000 frames, offset 900 allows a length of 100, while 101
            // throws.
            if (info.offset < 0 || info.length < 0 || info.offset > fileLength || info.length > fileLength - info.offset)
                throw SampleLoadingError { info.fileNames[c], "\nlies outside its monolith " + monolithFiles[fileIndex].getFileName() };
        }
    }
}

bool MlacMonolithInfo::matchesReference (const juce::String& reference) const
{
    return reference.replace ("/", "_") == id.replace ("/", "_");
}

// Parts of one channel lie next to each other: with three parts, channel 1 and split index 2 give
// 1 * 3 + 2 = 5. Without a split the stored split index is ignored. An invalid index gives -1,
// which the callers test for.
int MlacMonolithInfo::getFileIndex (int channelIndex, int sampleIndex) const
{
    if (! juce::isPositiveAndBelow (sampleIndex, (int) sampleInfo.size()) || ! juce::isPositiveAndBelow (channelIndex, numChannels))
        return -1;

    const auto splitIndex = sampleInfo[(size_t) sampleIndex].splitIndex;

    if (numSplitFiles > 0)
        return juce::isPositiveAndBelow (splitIndex, numSplitFiles) ? channelIndex * numSplitFiles + splitIndex : -1;

    return channelIndex;
}

mlac::MlacSubSectionReader* MlacMonolithInfo::createMonolithicReader (int sampleIndex, int channelIndex)
{
    const auto fileIndex = getFileIndex (channelIndex, sampleIndex);

    if (! juce::isPositiveAndBelow (fileIndex, readers.size()) || readers[fileIndex] == nullptr)
        return nullptr;

    const auto& info = sampleInfo[(size_t) sampleIndex];
    // The shared reader stays owned by this object, which therefore has to outlive the reader
    // returned here.
    auto* reader = new mlac::MlacSubSectionReader (readers[fileIndex], info.offset, info.length);

    // The plain layout stores no rate: the sample's record holds it.
    if (info.sampleRate > 0.0)
        reader->sampleRate = info.sampleRate;

    return reader;
}

bool MlacMonolithInfo::hasFileChanged (int channelIndex, int sampleIndex) const
{
    const auto fileIndex = getFileIndex (channelIndex, sampleIndex);
    // A sample without an open file counts as changed.
    return ! juce::isPositiveAndBelow (fileIndex, streams.size()) || streams[fileIndex]->hasChangedLately();
}

void MlacMonolithInfo::hintReadAhead (int channelIndex, int sampleIndex, juce::int64 startSample, int numSamples) const
{
    const auto fileIndex = getFileIndex (channelIndex, sampleIndex);

    if (! juce::isPositiveAndBelow (fileIndex, readers.size()) || numSamples <= 0)
        return;

    auto* reader = readers[fileIndex];
    const auto& info = sampleInfo[(size_t) sampleIndex];
    // Limited to the sample's own range, so no neighbour's data is requested. With offset 1000 and
    // length 500, a request for 300 frames from 400 covers 1400 to 1500.
    const auto first = info.offset + juce::jlimit ((juce::int64) 0, info.length, startSample);
    const auto last = info.offset + juce::jlimit ((juce::int64) 0, info.length, startSample + numSamples);

    if (last <= first)
        return;

    if (reader->isRawFormat())
    {
        // Raw samples start one byte into the file and take two bytes per channel: stereo frame
        // 100 begins at byte 401.
        const auto bytesPerFrame = (juce::int64) (2 * reader->numChannels);
        streams[fileIndex]->willNeed (1 + first * bytesPerFrame, (last - first) * bytesPerFrame);
        return;
    }

    // Whole frames: from the one that holds the first sample to the end of the one that holds the last.
    const auto& header = reader->getDecodingState().getHeader();
    const auto begin = (juce::int64) header.getOffsetForReadPosition (first, true);
    // The end is exclusive, so last - 1 is the final sample wanted. Without a following block the
    // range runs to the end of the file.
    const auto next = (juce::int64) header.getOffsetForNextBlock (last - 1);
    const auto end = next > 0 ? next : streams[fileIndex]->getTotalLength();
    streams[fileIndex]->willNeed (begin, end - begin);
}

bool MlacMonolithInfo::hasAnyFileChanged() const
{
    return std::any_of (streams.begin(), streams.end(), [] (const SampleFileStream* s) { return s->hasChanged(); });
}

juce::AudioFormatReader* MlacMonolithInfo::createPreviewReader (int sampleIndex, int channelIndex)
{
    const auto file = getMonolithFile (channelIndex, sampleIndex);

    if (! file.existsAsFile())
        return nullptr;

    // Opens the file anew, so a preview does not move the streams that playing voices share.
    auto reader = std::make_unique<mlac::MivoLosslessAudioFormatReader> (file.createInputStream().release());

    if (! reader->isValid())
        return nullptr;

    // An existing file proves that getFileIndex accepted the sample index, so no further check is
    // needed here.
    const auto& info = sampleInfo[(size_t) sampleIndex];
    reader->sampleRate = info.sampleRate;
    // The file may have become shorter since the map was loaded: with 800 frames left, offset 500
    // and length 400 give 300.
    const auto length = juce::jmin (info.length, juce::jmax ((juce::int64) 0, reader->lengthInSamples - info.offset));
    return new juce::AudioSubsectionReader (reader.release(), info.offset, length, true);
}

juce::File MlacMonolithInfo::getMonolithFile (int channelIndex, int sampleIndex) const
{
    const auto fileIndex = getFileIndex (channelIndex, sampleIndex);
    return juce::isPositiveAndBelow (fileIndex, monolithFiles.size()) ? monolithFiles[fileIndex] : juce::File();
}

juce::String MlacMonolithInfo::getFileName (int channelIndex, int sampleIndex) const
{
    if (! juce::isPositiveAndBelow (sampleIndex, (int) sampleInfo.size()))
        return {};

    return sampleInfo[(size_t) sampleIndex].fileNames[channelIndex];
}

juce::int64 MlacMonolithInfo::getMonolithLength (int sampleIndex) const
{
    if (! juce::isPositiveAndBelow (sampleIndex, (int) sampleInfo.size()))
        return 0;

    // A sample without a matching file skips the range check at loading, so its length can still
    // be negative here.
    return juce::jmax ((juce::int64) 0, sampleInfo[(size_t) sampleIndex].length);
}

double MlacMonolithInfo::getMonolithSampleRate (int sampleIndex) const
{
    if (! juce::isPositiveAndBelow (sampleIndex, (int) sampleInfo.size()))
        return 0.0;

    return sampleInfo[(size_t) sampleIndex].sampleRate;
}

// A missing property reads as 0, so the -1 defaults of the mapping do not survive this call.
MlacMonolithInfo::SampleMapping MlacMonolithInfo::readSampleMapping (const juce::ValueTree& sampleElement)
{
    SampleMapping m;
    m.loKey = (juce::int8) (int) sampleElement[SamplePropertyIds::LoKey];
    m.hiKey = (juce::int8) (int) sampleElement[SamplePropertyIds::HiKey];
    m.loVel = (juce::int8) (int) sampleElement[SamplePropertyIds::LoVel];
    m.hiVel = (juce::int8) (int) sampleElement[SamplePropertyIds::HiVel];
    m.root = (juce::int8) (int) sampleElement[SamplePropertyIds::Root];
    return m;
}
} // namespace mivo
