/*
 * Writes the contents of one expansion pack: its folders, its info file, and for each sample map
 * an XML file plus one encoded monolith. An SFZ file is imported into a value tree, addSampleMap
 * names that tree, and writeMonolith packs its samples and rewrites each child to point into the
 * packed file; the XML is saved after that, so it describes data already on disk. createFolders
 * has to run before maps are added, since they go into its sub-folders. The sample and byte totals
 * grow with each stored map, while the list of skipped samples covers the latest one.
 */
#include "ExpansionWriter.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "codec/MlacArchiver.h"
#include "codec/MlacAudioFormat.h"
#include "codec/MonolithIds.h"
#include "pools/expansion/Expansion.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/import/SfzImporter.h"

namespace mivo::expansion
{
juce::StringArray ExpansionWriter::getSubFolderNames()
{
    // addSampleMap looks up "SampleMaps" and "Samples" by these literal names, so a rename here
    // has to be made there too.
    return { "AdditionalSourceCode", "Images", "AudioFiles", "SampleMaps", "MidiFiles", "Samples", "UserPresets" };
}

ExpansionWriter::ExpansionWriter(const juce::File& r, const juce::String& n, const juce::String& t)
    : root(r), name(n), tags(t)
{
    mivo::CheckedFlacAudioFormat::registerBasicFormats(formats);
}

juce::Result ExpansionWriter::createLayout()
{
    // The info file goes into root itself, so the folders have to exist first.
    if (auto r = createFolders(); r.failed())
        return r;

    return writeInfoFile();
}

juce::Result ExpansionWriter::createFolders()
{
    if (! root.createDirectory())
        return juce::Result::fail("cannot create " + root.getFullPathName());

    // createDirectory also succeeds for a folder that is already there, so this can run again on
    // an existing layout.
    for (const auto& folder : getSubFolderNames())
        if (! root.getChildFile(folder).createDirectory())
            return juce::Result::fail("cannot create " + root.getChildFile(folder).getFullPathName());

    return juce::Result::ok();
}

juce::Result ExpansionWriter::writeInfoFile()
{
    // The attributes in the order the expansion itself adds them.
    juce::ValueTree info("ExpansionInfo");
    info.setProperty("Name", name, nullptr);
    info.setProperty("Version", "1.0.0", nullptr);
    info.setProperty("ProjectName", "Orvandel Lumivex", nullptr);
    info.setProperty("ProjectVersion", "1.0.0", nullptr);
    info.setProperty("Tags", tags, nullptr);

    // The two false arguments select UTF-8 without a byte order mark, and the last one fixes line
    // endings to LF on every platform.
    if (! Expansion::getInfoFile(root).replaceWithText(Expansion::toInfoFileText(info), false, false, "\n"))
        return juce::Result::fail("cannot write " + Expansion::getInfoFile(root).getFullPathName());

    return juce::Result::ok();
}

juce::String ExpansionWriter::makeMapName(const juce::String& text)
{
    // Characters outside this list are dropped, not replaced: "..Kit: A/B" becomes "..Kit AB" here
    // and "Kit AB" once the leading dots are gone.
    auto result = text.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.()")
                      .trim();

    // One replace pass only halves a run of spaces, four becoming two, so it repeats until no pair
    // is left.
    while (result.contains("  "))
        result = result.replace("  ", " ");

    // A leading dot would make the map file hidden on Unix-like systems.
    while (result.startsWithChar('.'))
        result = result.substring(1);

    // Text with no usable character, such as one in a non-Latin script, still has to give a file
    // name.
    return result.isEmpty() ? juce::String("Map") : result;
}

juce::String ExpansionWriter::getSampleMapReference(const juce::String& mapName) const
{
    // Uses the same name that writeInfoFile stores as "Name". For an expansion "Drums" and a map
    // "Rock" the result is "{EXP::Drums}Rock".
    return "{EXP::" + name + "}" + mapName;
}

juce::Result ExpansionWriter::addSampleMapFromSfz(const juce::File& sfzFile, const juce::String& mapName)
{
    // The importer reports bad SFZ text by throwing; it is turned into a failed Result here so
    // that callers have one error path. Other exception types pass through.
    try
    {
        SfzImporter importer(sfzFile);
        return addSampleMap(importer.importSfzFile(), mapName);
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        return juce::Result::fail(sfzFile.getFileName() + ": " + e.getErrorMessage());
    }
}

// A ValueTree copy shares its data with the original, so the caller's tree is changed as well: it
// gets the ID and its samples are redirected to the monolith.
juce::Result ExpansionWriter::addSampleMap(juce::ValueTree map, const juce::String& mapName)
{
    // Refuses any name that makeMapName would alter, for example one with a slash, and also an
    // empty name, which would come back as "Map".
    if (mapName != makeMapName(mapName))
        return juce::Result::fail("\"" + mapName + "\" cannot name a sample map file");

    // Has to be set before writeMonolith, which takes the monolith's file name from the ID.
    map.setProperty(SamplePropertyIds::ID, mapName, nullptr);

    const auto samples = getSubFolder("Samples");

    skippedSamples.clear();

    if (auto r = writeMonolith(map, samples, formats, &skippedSamples); r.failed())
        return r;

    // The importer's own bookkeeping names the SFZ file, which does not travel with the pack.
    map.removeProperty(SamplePropertyIds::FileName, nullptr);
    map.removeProperty("RelativePath", nullptr);

    const auto mapFile = getSubFolder("SampleMaps").getChildFile(mapName + ".xml");

    if (auto xml = map.createXml(); xml == nullptr || ! xml->writeTo(mapFile))
        return juce::Result::fail("cannot write " + mapFile.getFullPathName());

    // MonolithLength exists only after writeMonolith has run, and counts frames, not single
    // channel values.
    for (const auto& s : map)
        numSamples += (juce::int64) s.getProperty(mlac::MonolithIds::MonolithLength);

    // The name check above rules out slashes, so this is the same ".ch1" name that writeMonolith
    // built.
    numBytes += mapFile.getSize() + samples.getChildFile(mapName + ".ch1").getSize();
    return juce::Result::ok();
}

juce::Result ExpansionWriter::writeMonolith(juce::ValueTree& map, const juce::File& samplesFolder,
                                            juce::AudioFormatManager& formatsToRead, juce::StringArray* skipped)
{
    namespace sp = SamplePropertyIds;

    const auto id = map.getProperty(sp::ID).toString();

    if (id.isEmpty() || map.getNumChildren() == 0)
        return juce::Result::fail("a monolith needs a map with an ID and samples");

    const auto target = samplesFolder.getChildFile(id.replaceCharacter('/', '_') + ".ch1");
    // The encoder writes to a temporary file that replaces the target only at the end, so a
    // failure on the way leaves an earlier monolith untouched.
    juce::TemporaryFile temp(target);
    constexpr int numChannels = 2;

    {
        auto stream = std::make_unique<juce::FileOutputStream>(temp.getFile());

        if (! stream->openedOk())
            return juce::Result::fail("cannot write " + target.getFullPathName());

        mlac::MivoLosslessAudioFormat codec;
        // The 44100 is one fixed rate for the whole stream. Nothing is resampled; each zone's real
        // rate is kept in its SampleRate property.
        std::unique_ptr<juce::AudioFormatWriter> writer(codec.createWriterFor(stream.get(), 44100.0, numChannels, 16, {}, 0));

        if (writer == nullptr)
            return juce::Result::fail("cannot write " + target.getFullPathName());

        // Released only after the null check, so that a failed creation still frees the stream.
        stream.release(); // the writer owns it now

        // The codec is fed in whole chunks, as the archive extractor does; only the last may be short.
        constexpr int chunk = mlac::MlacArchiver::chunkSize;
        // Samples share this buffer across their boundaries: one sample's tail and the next one's
        // start can lie in the same chunk, so no padding appears between them and offsets are
        // plain sums of lengths.
        juce::AudioBuffer<float> staging(numChannels, chunk);
        int staged = 0;
        juce::int64 offset = 0;

        auto flushStaging = [&]() {
            const bool ok = staged == 0 || writer->writeFromAudioSampleBuffer(staging, 0, staged);
            staged = 0;
            return ok;
        };

        juce::String firstProblem;

        for (int index = 0; index < map.getNumChildren();)
        {
            auto s = map.getChild(index);
            const auto file = juce::File(s.getProperty(sp::FileName).toString());
            std::unique_ptr<juce::AudioFormatReader> reader(file.existsAsFile() ? formatsToRead.createReaderFor(file) : nullptr);
            juce::String problem;

            if (reader == nullptr)
                problem = "cannot read the sample " + file.getFullPathName();
            else if (reader->numChannels < 1 || reader->lengthInSamples < 1 || reader->sampleRate < 8000.0
                     || reader->sampleRate > 384000.0)
                problem = "unusable sample " + file.getFullPathName();

            if (problem.isNotEmpty())
            {
                if (firstProblem.isEmpty())
                    firstProblem = problem;

                if (skipped != nullptr)
                    skipped->add(problem);

                // The next child moves into this index, so the loop continues without advancing.
                map.removeChild(index, nullptr);
                continue;
            }

            // The cap counts frames, not time: 1,440,000 frames are 30 seconds at 48 kHz but 15
            // seconds at 96 kHz.
            const auto length = juce::jmin(reader->lengthInSamples, maxSampleLength);
            juce::AudioBuffer<float> in((int) juce::jmin(2u, reader->numChannels), chunk);

            for (juce::int64 pos = 0; pos < length;)
            {
                // Takes what still fits in the chunk or what is left of the sample, whichever is
                // less. With 100 free frames and 300 to go it reads 100, flushes, then reads the
                // other 200.
                const int n = (int) juce::jmin<juce::int64>(chunk - staged, length - pos);

                // Fails the whole map instead of dropping the zone, because earlier frames of this
                // sample may already be in the encoded stream.
                if (! reader->read(&in, 0, n, pos, true, true))
                    return juce::Result::fail("cannot read the sample " + file.getFullPathName());

                for (int c = 0; c < numChannels; ++c)
                    staging.copyFrom(c, staged, in, juce::jmin(c, in.getNumChannels() - 1), 0, n);

                staged += n;
                pos += n;

                if (staged == chunk && ! flushStaging())
                    return juce::Result::fail("cannot encode " + target.getFullPathName());
            }

            // Samples of 1000 and 500 frames get offsets 0 and 1000.
            s.setProperty(mlac::MonolithIds::MonolithOffset, offset, nullptr);
            s.setProperty(mlac::MonolithIds::MonolithLength, length, nullptr);
            s.setProperty(mlac::MonolithIds::SampleRate, reader->sampleRate, nullptr);
            // The data now lives in the monolith; the name stays for display.
            s.setProperty(sp::FileName, "{PROJECT_FOLDER}" + file.getParentDirectory().getFileName() + "/" + file.getFileName(), nullptr);
            offset += length;
            ++index;
        }

        // The map had children on entry, so an empty one here means each was rejected and
        // firstProblem is set.
        if (map.getNumChildren() == 0)
            return juce::Result::fail(firstProblem);

        // Writes the last, possibly short chunk. The writer is destroyed at the end of this block,
        // which closes the file before it is renamed.
        if (! flushStaging() || ! writer->flush())
            return juce::Result::fail("cannot encode " + target.getFullPathName());
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail("cannot write " + target.getFullPathName());

    map.setProperty("SaveMode", 2, nullptr);
    map.removeProperty(mlac::MonolithIds::MonolithSplitAmount, nullptr);
    return juce::Result::ok();
}
} // namespace mivo::expansion
