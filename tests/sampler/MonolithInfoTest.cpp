/*
 * Checks how sample maps lead to monolith files and how single samples are read out of them. A map
 * first gives the file names, the files then go to an info object, which has to take in the map's
 * metadata before it can hand out a reader for one sample and microphone. The later tests go one
 * level down, to section readers placed directly over a memory-mapped file. Most tests write real
 * audio into a temporary folder and compare what is read with the source, usually as 16-bit words.
 */
#include "sampler/streaming/MonolithInfo.h"
#include "sampler/SamplePropertyIds.h"
#include "codec/MonolithIds.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

using namespace mivo;
using mivo::test::ScopedTempFolder;

namespace
{
// The channel count is expressed by the number of "file" children, and a single channel has none
// at all. The split amount is likewise left out when it is zero, so maps without parts do not
// carry the property.
juce::ValueTree makeMap (const juce::String& id, int numChannels, int splitAmount)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);
    map.setProperty ("SaveMode", 2, nullptr);

    if (splitAmount > 0)
        map.setProperty (mlac::MonolithIds::MonolithSplitAmount, splitAmount, nullptr);

    juce::ValueTree sample ("sample");
    for (int c = 0; c < (numChannels > 1 ? numChannels : 0); ++c)
        sample.appendChild (juce::ValueTree ("file"), nullptr);

    map.appendChild (sample, nullptr);
    return map;
}

// The order is kept, so comparisons against this list also check the order in which files are
// returned.
juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray s;
    for (auto& f : files)
        s.add (f.getFileName());
    return s;
}

void writeMlac (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    mlac::MivoLosslessAudioFormat format;
    // juce::FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                        (unsigned int) audio.getNumChannels(), 16, {}, 0));
    // A fatal assertion returns from this helper only; the calling test carries on and is still
    // marked as failed.
    ASSERT_NE (w, nullptr);
    ASSERT_TRUE (w->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    ASSERT_TRUE (w->flush());
}

juce::int16 expectedWord (float v)
{
    // The scale is 32767 on both sides, so 1.0 gives 32767, -1.0 gives -32767 and 0.25 gives 8192.
    // Louder input is clipped, which keeps the cast to 16 bits from wrapping.
    return (juce::int16) juce::roundToInt (juce::jlimit (-32767.0f, 32767.0f, v * 32767.0f));
}

/** Real recordings laid back to back into one monolith per mic position. */
struct AlsaMonolith
{
    // Needs the three recordings from the system's ALSA sound folder. All microphone files get the
    // same layout, so one offset and length per sample is valid for each of them.
    explicit AlsaMonolith (const juce::File& folder, int numMics = 2)
    {
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        const char* names[] = { "Front_Left.wav", "Noise.wav", "Rear_Right.wav" };

        for (auto* n : names)
        {
            std::unique_ptr<juce::AudioFormatReader> r (manager.createReaderFor (juce::File ("/usr/share/sounds/alsa").getChildFile (n)));
            juce::AudioBuffer<float> b (1, (int) r->lengthInSamples);
            r->read (&b, 0, b.getNumSamples(), 0, true, true);
            samples.push_back (std::move (b));
        }

        map = juce::ValueTree ("samplemap");
        map.setProperty ("ID", "Alsa/Voices", nullptr);
        map.setProperty ("SaveMode", 2, nullptr);

        juce::int64 offset = 0;
        int total = 0;
        for (auto& s : samples)
            total += s.getNumSamples();

        for (int mic = 0; mic < numMics; ++mic)
        {
            juce::AudioBuffer<float> all (2, total);
            all.clear();
            int pos = 0;
            for (auto& s : samples)
            {
                // Left is the recording, right the recording scaled per mic so channels and mics differ.
                all.copyFrom (0, pos, s, 0, 0, s.getNumSamples());
                // The buffer was cleared, so adding works as a scaled copy: the right channel is
                // at 0.5 for the first microphone and 0.25 for the second. A reader that mixes up
                // channels or microphones then returns the wrong words.
                all.addFrom (1, pos, s, 0, 0, s.getNumSamples(), 0.5f / (float) (mic + 1));
                pos += s.getNumSamples();
            }

            // The file name is the map's ID with the slash turned into an underscore, and its
            // channel number counts from 1 while the microphone index counts from 0.
            auto file = folder.getChildFile ("Alsa_Voices.ch" + juce::String (mic + 1));
            writeMlac (file, all, 48000.0);
            files.add (file);
            // The buffer is moved away only after the file has been written from it.
            audio.push_back (std::move (all));
        }

        // Samples must be visited in the order in which they were copied above, because each
        // offset is the sum of the lengths before it.
        for (size_t i = 0; i < samples.size(); ++i)
        {
            juce::ValueTree sample ("sample");
            sample.setProperty (mlac::MonolithIds::MonolithOffset, offset, nullptr);
            sample.setProperty (mlac::MonolithIds::MonolithLength, samples[i].getNumSamples(), nullptr);
            sample.setProperty (mlac::MonolithIds::SampleRate, 48000.0, nullptr);

            for (int mic = 0; mic < numMics; ++mic)
            {
                juce::ValueTree child ("file");
                child.setProperty (SamplePropertyIds::FileName, "sample" + juce::String ((int) i) + "_mic" + juce::String (mic), nullptr);
                sample.appendChild (child, nullptr);
            }

            map.appendChild (sample, nullptr);
            offset += samples[i].getNumSamples();
        }
    }

    std::vector<juce::AudioBuffer<float>> samples;
    std::vector<juce::AudioBuffer<float>> audio; // per mic, the whole monolith
    juce::Array<juce::File> files;
    juce::ValueTree map;
};
} // namespace

TEST (SamplePropertyIds, StreamingPropertiesAndDeclarationOrder)
{
    const auto& all = SamplePropertyIds::getAll();
    // The size and the two ends of the list pin the declaration order, so adding or moving a
    // property has to be reflected here.
    ASSERT_EQ (all.size(), 29);
    EXPECT_EQ (all.getFirst().toString(), "Unused");
    EXPECT_EQ (all.getLast().toString(), "NumQuarters");

    int streaming = 0;
    for (auto& id : all)
        streaming += SamplePropertyIds::isStreamingProperty (id) ? 1 : 0;

    EXPECT_EQ (streaming, 8);
    EXPECT_TRUE (SamplePropertyIds::isStreamingProperty (SamplePropertyIds::LoopXFade));
    EXPECT_FALSE (SamplePropertyIds::isStreamingProperty (SamplePropertyIds::Reversed));
    EXPECT_FALSE (SamplePropertyIds::isStreamingProperty (juce::Identifier ("SampleStartX")));
}

TEST (MonolithFileReference, NamesAndFindsFilesIncludingSplitParts)
{
    ScopedTempFolder temp;
    auto other = temp.folder.getChildFile ("other");
    other.createDirectory();

    struct Case { int channels; int split; juce::StringArray expected; };
    // With several channels, a number names the channel and a letter the part, all parts of one
    // channel coming first. With one channel the number counts the parts instead, so one channel
    // in three parts and three channels in one part give the same names.
    const Case cases[] = {
        { 1, 0, { "Piano_Soft.ch1" } },
        { 2, 2, { "Piano_Soft.ch1a", "Piano_Soft.ch1b", "Piano_Soft.ch2a", "Piano_Soft.ch2b" } },
        { 1, 3, { "Piano_Soft.ch1", "Piano_Soft.ch2", "Piano_Soft.ch3" } },
        { 3, 0, { "Piano_Soft.ch1", "Piano_Soft.ch2", "Piano_Soft.ch3" } },
    };

    for (const auto& tc : cases)
    {
        // Only names and existence matter here, so the content is a dummy. Files from earlier
        // cases stay in the folder and must not turn up in later lists.
        for (auto& name : tc.expected)
            other.getChildFile (name).replaceWithText ("x");

        MonolithFileReference ref (makeMap ("Piano/Soft", tc.channels, tc.split));
        ref.sampleRoots.add (temp.folder); // searched first, holds nothing
        ref.sampleRoots.add (other);
        EXPECT_TRUE (ref.isMonolith);
        EXPECT_EQ (namesOf (ref.getAllFiles()), tc.expected);
        EXPECT_EQ (ref.getAllFiles().getFirst().getParentDirectory(), other);
    }

    auto map = makeMap ("Other", 1, 0);
    // The reference takes precedence over the map's own ID: the search is for Drums_Kit, not for
    // Other.
    map.setProperty (mlac::MonolithIds::MonolithReference, "Drums/Kit", nullptr);
    MonolithFileReference drums (map);
    drums.sampleRoots.add (other);

    // The failure is thrown as a juce::Result, and its message carries the full path that was
    // tried.
    try { drums.getFile(); FAIL(); }
    catch (const juce::Result& r) { EXPECT_EQ (r.getErrorMessage(), other.getChildFile ("Drums_Kit.ch1").getFullPathName() + " can't be found"); }

    // With missing files allowed, the same search returns an empty file instead of throwing.
    drums.allowMissing = true;
    EXPECT_EQ (drums.getFile(), juce::File());

    // Having no folder to search is a different error from not finding the file, and it has its
    // own message.
    MonolithFileReference noRoots (map);
    try { noRoots.getFile(); FAIL(); }
    catch (const juce::Result& r) { EXPECT_EQ (r.getErrorMessage(), "No sample directory specified"); }
}

TEST (MonolithFileReference, ManyPartsNeverShareAName)
{
    ScopedTempFolder temp;

    // One channel: parts are numbered, any count is fine.
    for (int i = 1; i <= 30; ++i)
        temp.folder.getChildFile ("Big.ch" + juce::String (i)).replaceWithText ("x");

    MonolithFileReference mono (makeMap ("Big", 1, 30));
    mono.sampleRoots.add (temp.folder);
    EXPECT_EQ (mono.getAllFiles().size(), 30);

    // Several channels: letters run out after 26 parts, which must be refused instead of aliased.
    MonolithFileReference multi (makeMap ("Big", 2, 30));
    multi.sampleRoots.add (temp.folder);
    // Thirty parts would need letters beyond z. Although no files of this form exist, the limit is
    // what should stop the call, as a repeated name would make two parts read the same file.
    EXPECT_THROW (multi.getAllFiles(), juce::Result);

    // Reading the metadata applies the same limit by itself. The file list is empty, so the error
    // about 26 parts must come before any file is needed.
    MlacMonolithInfo info ({});
    try { info.fillMetadataInfo (makeMap ("Big", 2, 30)); FAIL(); }
    catch (const SampleLoadingError& e) { EXPECT_TRUE (e.errorDescription.contains ("26")); }
}

TEST (MlacMonolithInfo, ReadsEverySampleOfEveryMicThroughSubSections)
{
    ScopedTempFolder temp;
    AlsaMonolith mono (temp.folder);

    MonolithFileReference ref (mono.map);
    ref.sampleRoots.add (temp.folder);
    const auto files = ref.getAllFiles();
    // Microphones are addressed by their index in this list, so the order has to match and not
    // just the set of files.
    ASSERT_EQ (files, mono.files);

    MlacMonolithInfo::Ptr info (new MlacMonolithInfo (files));
    // The metadata has not been read yet, so the ID is derived from the file names, with the
    // underscore turned back into a slash. A reference may use either form but must match the
    // whole name.
    EXPECT_EQ (info->getId(), "Alsa/Voices");
    EXPECT_TRUE (info->matchesReference ("Alsa_Voices"));
    EXPECT_TRUE (info->matchesReference ("Alsa/Voices"));
    EXPECT_FALSE (info->matchesReference ("Alsa/Voice"));

    info->fillMetadataInfo (mono.map);
    ASSERT_EQ (info->getNumSamples(), 3);
    // Mind the argument order: the names and files are asked for by microphone and then sample,
    // the readers below by sample and then microphone.
    EXPECT_EQ (info->getFileName (1, 2), "sample2_mic1");
    EXPECT_EQ (info->getMonolithFile (1, 0), mono.files[1]);
    EXPECT_EQ (info->getMonolithSampleRate (0), 48000.0);
    // Sample 3 and microphone 2 are each one past the last valid index; the answer is null and not
    // an exception.
    EXPECT_EQ (info->createMonolithicReader (3, 0), nullptr);
    EXPECT_EQ (info->createMonolithicReader (0, 2), nullptr);

    // Runs along with the layout of the monolith and turns a position within a sample into one
    // within the whole file.
    juce::int64 offset = 0;

    for (int s = 0; s < 3; ++s)
    {
        const auto& original = mono.samples[(size_t) s];
        const int length = original.getNumSamples();
        EXPECT_EQ (info->getMonolithLength (s), length);

        for (int mic = 0; mic < 2; ++mic)
        {
            std::unique_ptr<mlac::MlacSubSectionReader> reader (info->createMonolithicReader (s, mic));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, length);

            // 16-bit reads straight into sample buffers, at several offsets, jumping back and forth.
            for (int start : { 0, 4095, 777, length - 3000, 20000 })
            {
                mivo::SampleBuffer target (false, 2, 5000);
                // Frames are written from index 100 on, and 100 + 4900 fills the buffer exactly to
                // its end.
                ASSERT_TRUE (reader->readIntoSampleBuffer (target, 2, 100, start, 4900));

                for (int i = 0; i < 4900; ++i)
                {
                    const int source = start + i;
                    const auto& all = mono.audio[(size_t) mic];
                    // The read that starts 3000 frames before the end gets 1900 frames too many.
                    // Those must be silent, and the call still succeeds: without the limit the
                    // words of the next sample in the monolith would show up.
                    const auto l = source < length ? expectedWord (all.getSample (0, (int) offset + source)) : (juce::int16) 0;
                    const auto r = source < length ? expectedWord (all.getSample (1, (int) offset + source)) : (juce::int16) 0;
                    ASSERT_EQ (target.getInt16Channel (0).getData()[100 + i], l) << "sample " << s << " mic " << mic << " at " << source;
                    ASSERT_EQ (target.getInt16Channel (1).getData()[100 + i], r) << "sample " << s << " mic " << mic << " at " << source;
                }
            }

            // Floating-point reads through the framework.
            juce::AudioBuffer<float> floats (2, 3000);
            // The monolith delivers 16-bit words to the streaming code; previews read floats.
            std::unique_ptr<juce::AudioFormatReader> preview (info->createPreviewReader (s, mic));
            ASSERT_NE (preview, nullptr);
            EXPECT_EQ (preview->lengthInSamples, length);
            preview->read (&floats, 0, 3000, 1234, true, true);

            // Rounding back to 16-bit words makes the comparison independent of small
            // floating-point differences.
            for (int i = 0; i < 3000; ++i)
                ASSERT_EQ (juce::roundToInt (floats.getSample (1, i) * 32767.0f),
                           expectedWord (mono.audio[(size_t) mic].getSample (1, (int) offset + 1234 + i)));
        }

        offset += length;
    }
}

TEST (MlacMonolithInfo, SplitPartsAreFoundAndRead)
{
    ScopedTempFolder temp;
    auto map = makeMap ("Split/One", 1, 3);
    // Drops the sample that came with the map but keeps its properties, above all the split amount
    // of 3.
    map.removeAllChildren (nullptr);

    std::vector<juce::AudioBuffer<float>> parts;

    for (int p = 0; p < 3; ++p)
    {
        // Each part has its own length and its own sine frequency, so reading from the wrong part
        // cannot go unnoticed.
        juce::AudioBuffer<float> audio (1, 6000 + 1000 * p);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, std::sin ((float) i * 0.01f * (float) (p + 1)) * 0.5f);

        writeMlac (temp.folder.getChildFile ("Split_One.ch" + juce::String (p + 1)), audio, 44100.0);

        juce::ValueTree sample ("sample");
        sample.setProperty (SamplePropertyIds::FileName, "part" + juce::String (p), nullptr);
        // Offsets count from the start of the part's own file, which is why all three samples can
        // use 100.
        sample.setProperty (mlac::MonolithIds::MonolithOffset, 100, nullptr);
        sample.setProperty (mlac::MonolithIds::MonolithLength, 5000, nullptr);
        // The first part carries no index, so a sample without one has to be read from part 0.
        if (p > 0)
            sample.setProperty (mlac::MonolithIds::MonolithSplitIndex, p, nullptr);
        map.appendChild (sample, nullptr);
        parts.push_back (std::move (audio));
    }

    MonolithFileReference ref (map);
    ref.sampleRoots.add (temp.folder);
    MlacMonolithInfo::Ptr info (new MlacMonolithInfo (ref.getAllFiles()));
    info->fillMetadataInfo (map);
    EXPECT_EQ (info->getFileName (0, 1), "part1");

    for (int p = 0; p < 3; ++p)
    {
        // The microphone stays 0 for each part; which file is opened follows from the sample's
        // split index.
        std::unique_ptr<mlac::MlacSubSectionReader> reader (info->createMonolithicReader (p, 0));
        ASSERT_NE (reader, nullptr);
        mivo::SampleBuffer target (false, 1, 5000);
        reader->readIntoSampleBuffer (target, 1, 0, 0, 5000);

        for (int i = 0; i < 5000; i += 7)
            ASSERT_EQ (target.getInt16Channel (0).getData()[i], expectedWord (parts[(size_t) p].getSample (0, 100 + i))) << p;
    }
}

TEST (MlacMonolithInfo, LoadingErrors)
{
    ScopedTempFolder temp;

    {
        // A sample with neither offset nor length is refused, and the error names the sample
        // because no monolith file is involved yet.
        auto map = makeMap ("X", 1, 0);
        map.getChild (0).setProperty (SamplePropertyIds::FileName, "kick.wav", nullptr);
        MlacMonolithInfo info ({});
        try { info.fillMetadataInfo (map); FAIL(); }
        catch (const SampleLoadingError& e)
        {
            EXPECT_EQ (e.fileName, "kick.wav");
            EXPECT_EQ (e.errorDescription, "\nhas no monolith metadata (probably an export error)");
        }
    }

    // The metadata is complete this time, so any failure has to come from the file itself.
    auto map = makeMap ("X", 1, 0);
    map.getChild (0).setProperty (mlac::MonolithIds::MonolithOffset, 0, nullptr);
    map.getChild (0).setProperty (mlac::MonolithIds::MonolithLength, 10, nullptr);

    struct Case { const char* content; size_t size; const char* error; };
    const Case cases[] = { { "", 0, "File is corrupt" }, { "\x03garbage that is no monolith", 27, "Error at memory mapping" } };

    for (const auto& tc : cases)
    {
        auto file = temp.folder.getChildFile ("X.ch1");
        // With a size of zero, JUCE's replaceWithData deletes the file, so the first case runs
        // without one on disk. The second leaves a file that gets further and fails at the
        // mapping.
        file.replaceWithData (tc.content, tc.size);
        MlacMonolithInfo info (juce::Array<juce::File> { file });
        try { info.fillMetadataInfo (map); FAIL() << tc.error; }
        catch (const SampleLoadingError& e)
        {
            // For a broken monolith the error carries the full path of that file, not the name of
            // the sample.
            EXPECT_EQ (e.fileName, file.getFullPathName());
            EXPECT_EQ (e.errorDescription, tc.error);
        }
    }
}

TEST (MlacMonolithInfo, RecordsOutsideTheirMonolithAreRefused)
{
    ScopedTempFolder temp;
    juce::AudioBuffer<float> audio (1, 5000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.02f));

    auto file = temp.folder.getChildFile ("Short.ch1");
    writeMlac (file, audio, 44100.0); // two frames: 8192 samples

    struct Case { juce::int64 offset, length; bool accepted; };
    // The limit is the padded length of 8192, not the 5000 samples written. 100 + 8092 ends
    // exactly on it, 100 + 8093 is one too far, and an empty record at 8192 is still valid. The
    // last length is 2^40, whose lower 32 bits are zero: cut down to an int it would look like an
    // empty record and pass.
    const Case cases[] = { { 0, 8192, true }, { 100, 8092, true }, { 8192, 0, true }, { 100, 8093, false },
                           { 9000, 10, false }, { -1, 10, false }, { 0, -5, false }, { 10, (juce::int64) 1 << 40, false } };

    for (const auto& tc : cases)
    {
        auto map = makeMap ("Short", 1, 0);
        auto sample = map.getChild (0);
        sample.setProperty (SamplePropertyIds::FileName, "short.wav", nullptr);
        sample.setProperty (mlac::MonolithIds::MonolithOffset, tc.offset, nullptr);
        sample.setProperty (mlac::MonolithIds::MonolithLength, tc.length, nullptr);

        MlacMonolithInfo info (juce::Array<juce::File> { file });

        try
        {
            // A refused record throws here and skips the next line, so each case checks its flag
            // exactly once, on one path or the other.
            info.fillMetadataInfo (map);
            EXPECT_TRUE (tc.accepted) << tc.offset << " + " << tc.length;
        }
        catch (const SampleLoadingError& e)
        {
            EXPECT_FALSE (tc.accepted) << tc.offset << " + " << tc.length;
            // The sample is named as the culprit here, and the monolith appears in the description
            // by its plain file name.
            EXPECT_EQ (e.fileName, "short.wav");
            EXPECT_EQ (e.errorDescription, "\nlies outside its monolith Short.ch1");
        }
    }
}

TEST (MlacSubSectionReader, SectionsAreClippedToTheSource)
{
    ScopedTempFolder temp;
    // The signal swings around 0.25, from -0.25 to 0.75, so its lowest and highest levels cannot
    // be confused in the level check at the end.
    juce::AudioBuffer<float> audio (1, 120000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.25f + 0.5f * std::sin ((float) i * 0.001f));

    auto file = temp.folder.getChildFile ("Long.ch1");
    writeMlac (file, audio, 44100);

    mlac::MivoLosslessAudioFormat format;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
    ASSERT_NE (mapped, nullptr);
    // The mapped byte range is queried through the derived type, hence the cast.
    auto* mlacMapped = dynamic_cast<mlac::MlacMemoryMappedAudioFormatReader*> (mapped.get());
    ASSERT_NE (mlacMapped, nullptr);

    // Reads before mapping fail.
    juce::AudioBuffer<float> before (1, 10);
    EXPECT_FALSE (mapped->read (&before, 0, 10, 0, true, true));

    ASSERT_TRUE (mapped->mapEntireFile());
    mlac::MlacHeader header (file);
    // The mapping starts behind the header and covers the audio data up to the end of the file.
    EXPECT_EQ (mlacMapped->getMappedByteRange(), juce::Range<juce::int64> (header.headerSize, file.getSize()));

    // A partial map still reads the frames it covers.
    ASSERT_TRUE (mapped->mapSectionOfFile ({ 50000, 60000 }));
    juce::AudioBuffer<float> part (1, 1000);
    // Frames 55000 to 55999 lie well inside the mapped section.
    ASSERT_TRUE (mapped->read (&part, 0, 1000, 55000, true, true));
    EXPECT_EQ (juce::roundToInt (part.getSample (0, 0) * 32767.0f), expectedWord (audio.getSample (0, 55000)));
    // The whole file has to be mapped again, because the sections below read far outside 50000 to
    // 60000.
    ASSERT_TRUE (mapped->mapEntireFile());

    mlac::MlacSubSectionReader section (mapped.get(), 100000, 50000);
    // 120000 samples fill 30 frames of 4096, which makes 122880 samples, so the requested 50000
    // shrink to 22880.
    EXPECT_EQ (section.lengthInSamples, header.getLengthInSamples() - 100000); // the file's length is padded to whole frames

    // With the padded length of the file, the section holds what lies beyond 100000.
    mlac::MlacSubSectionReader exact (mapped.get(), header.getLengthInSamples() - 20000, 50000);
    // 50000 samples were asked for, but only 20000 remain in the file.
    EXPECT_EQ (exact.lengthInSamples, 20000);

    juce::AudioBuffer<float> dest (1, 1000);
    dest.applyGain (0.0f);
    // A marker in the last slot: it must be overwritten with zero, which proves that the reader
    // clears what it cannot fill.
    dest.setSample (0, 999, 1.0f);
    // Starting at 19500 of 20000, only 500 samples are left for the 1000 requested. The cast is
    // needed because JUCE passes floating-point buffers through integer pointers.
    ASSERT_TRUE (exact.readSamples (reinterpret_cast<int* const*> (dest.getArrayOfWritePointers()), 1, 0, 19500, 1000));
    EXPECT_EQ (dest.getSample (0, 999), 0.0f);
    for (int i = 0; i < 500; ++i)
    {
        const auto source = header.getLengthInSamples() - 20000 + 19500 + i;
        // Anything from 120000 on is the padding of the last frame and reads as silence. The first
        // position checked is 102880 + 19500 = 122380, which already lies there.
        const float expected = source < 120000 ? (float) expectedWord (audio.getSample (0, (int) source)) : 0.0f;
        ASSERT_EQ (juce::roundToInt (dest.getSample (0, i) * 32767.0f), (int) expected);
    }

    juce::Range<float> levels;
    // The section covers source samples 1000 to 2999, that is the sine from 1.0 to 2.999 radians.
    // Its peak near sample 1571 gives 0.75, and the lowest level is the last sample, about 0.32.
    // The scan asks for 100000 samples: going past the section would find levels down to -0.25,
    // and counting the silence behind it would give 0.
    mlac::MlacSubSectionReader middle (mapped.get(), 1000, 2000);
    middle.readMaxLevels (0, 100000, &levels, 1);
    EXPECT_NEAR (levels.getEnd(), 0.75f, 0.001f);        // the peak of the sine lies inside
    EXPECT_NEAR (levels.getStart(), 0.25f + 0.5f * std::sin (2.999f), 0.001f); // and the section ends at 2999
}

TEST (MlacSubSectionReader, RawMonolithsMapFromTheSecondByte)
{
    ScopedTempFolder temp;
    juce::MemoryOutputStream raw;
    raw.writeByte (0); // stereo raw form
    // Left and right are interleaved as 16-bit words. The extremes, 999 * 30 = 29970 and -999 * 20
    // = -19980, fit without wrapping, and the opposite signs reveal swapped channels.
    for (int i = 0; i < 1000; ++i)
    {
        raw.writeShort ((short) (i * 30));
        raw.writeShort ((short) -(i * 20));
    }

    auto file = temp.folder.getChildFile ("Raw.ch1");
    file.replaceWithData (raw.getData(), raw.getDataSize());

    mlac::MivoLosslessAudioFormat format;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
    ASSERT_NE (mapped, nullptr);
    // The file has 4001 bytes: one leading byte and 1000 frames of four bytes. The words therefore
    // start at an odd offset in the mapping.
    EXPECT_EQ (mapped->lengthInSamples, 1000);
    ASSERT_TRUE (mapped->mapEntireFile());

    juce::AudioBuffer<float> f (2, 10);
    ASSERT_TRUE (mapped->read (&f, 0, 10, 500, true, true));
    // Frame 500 holds 500 * 30 = 15000 on the left. Dividing by 32768, a power of two, is exact in
    // a float, so no tolerance is needed.
    EXPECT_EQ (f.getSample (0, 0), 15000.0f / 32768.0f);
    EXPECT_EQ (f.getSample (1, 0), -10000.0f / 32768.0f);

    mlac::MlacSubSectionReader section (mapped.get(), 100, 200);
    mivo::SampleBuffer words (false, 2, 300);
    ASSERT_TRUE (section.readIntoSampleBuffer (words, 2, 0, 0, 300));
    // Index 5 of the section is source frame 105, as the section starts at 100.
    EXPECT_EQ (words.getInt16Channel (0).getData()[5], 105 * 30);
    EXPECT_EQ (words.getInt16Channel (1).getData()[5], -105 * 20);
    // Index 250 is past the section's 200 frames and must be zero, although the file goes on and
    // holds 350 * 30 = 10500 there.
    EXPECT_EQ (words.getInt16Channel (0).getData()[250], 0);
}
