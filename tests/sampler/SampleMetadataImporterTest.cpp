/*
 * Checks how the metadata of audio files becomes a flat "Metadata" tree of key, velocity and loop
 * properties, and which files are refused before a reader works on them. writeAudio makes real
 * files with JUCE's writers; tests import them as they are, or change their bytes in memory and
 * pass the result to AudioFileChunkCheck. Other tests leave files out and hand key and value pairs
 * straight to createMetadataTreeFromPairs, where MetaDataSource selects the conversion. Trees are
 * compared as text, so the order of their properties counts too. The pair lists near the top are
 * shared constants, and a test that needs a variation changes a copy.
 */
#include "sampler/import/SampleMetadataImporter.h"
#include "codec/AiffCueLabels.h"
#include "codec/AudioFileChunkCheck.h"
#include "pools/ControllerReferenceContext.h"
#include "sampler/SamplePropertyIds.h"

#include "common/TestHelpers.h"
#include "sampler/ImportTestHelpers.h"
#include "pools/PoolFixtures.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Turns a braced list into JUCE's metadata array. set replaces the value of a key that is already
// there, ignoring case, so a key given twice keeps its last value.
juce::StringPairArray pairs (std::initializer_list<std::pair<const char*, const char*>> list)
{
    juce::StringPairArray p;
    for (auto& [k, v] : list)
        p.set (k, v);
    return p;
}

/** Writes a short tone through JUCE's writer of the format, with the metadata as the writer takes it. */
juce::File writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::StringPairArray& metadata)
{
    // The output stream would continue at the end of an existing file, so an older one is removed
    // first.
    file.deleteFile();
    juce::AudioBuffer<float> audio (1, 2000);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, metadata, 0));

    // An empty File stands for failure; callers notice it because it does not exist on disk.
    if (writer == nullptr)
        return {};

    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer is destroyed on return, which completes the header and closes the stream, so the
    // caller gets a finished file.
    return file;
}

// Carries note and velocity keys besides the loop, so the importer has something to leave out when
// the source is a WAV file.
const juce::StringPairArray wavLoop = pairs ({ { "NumSampleLoops", "1" }, { "Loop0Identifier", "0" }, { "Loop0Type", "0" },
                                               { "Loop0Start", "100" }, { "Loop0End", "1000" }, { "MidiUnityNote", "62" },
                                               { "LowNote", "60" }, { "HighNote", "64" }, { "LowVelocity", "10" }, { "HighVelocity", "100" } });

// A loop that starts at frame 0 is an edge case: start and end are still reported, but the
// expected tree has no LoopEnabled, which a start of 100 does give.
const juce::StringPairArray wavLoopFromZero = pairs ({ { "NumSampleLoops", "1" }, { "Loop0Start", "0" }, { "Loop0End", "1000" } });

// The cues are not in loop order: start identifier 1 belongs to Cue2 at 200, end identifier 2 to
// Cue1 at 900, and Cue0 at 50 is an unrelated marker. Taking cues by position would put the loop
// start at 50.
const juce::StringPairArray aiffInstrument = pairs ({ { "MidiUnityNote", "62" }, { "LowNote", "60" }, { "HighNote", "64" },
                                                      { "LowVelocity", "10" }, { "HighVelocity", "100" }, { "Loop0Type", "1" },
                                                      { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" },
                                                      { "NumCuePoints", "3" }, { "NumCueLabels", "3" },
                                                      { "Cue0Identifier", "7" }, { "Cue0Offset", "50" },
                                                      { "CueLabel0Identifier", "7" }, { "CueLabel0Text", "marker" },
                                                      { "Cue1Identifier", "2" }, { "Cue1Offset", "900" },
                                                      { "CueLabel1Identifier", "2" }, { "CueLabel1Text", "end" },
                                                      { "Cue2Identifier", "1" }, { "Cue2Offset", "200" },
                                                      { "CueLabel2Identifier", "1" }, { "CueLabel2Text", "start" } });

struct MetadataFixture
{
    // The handler needs the temporary folder and the context needs the handler, so temp, handler
    // and context must stay declared in this order. Without the registered formats the manager
    // would have no reader to offer.
    MetadataFixture() : handler (temp.folder.getChildFile ("Product")), context (handler) { formats.registerBasicFormats(); }

    // Files are written here because "{PROJECT_FOLDER}" followed by a name resolves to a file in
    // this folder.
    juce::File samples() const { return handler.folder (FileHandlerBase::Samples); }

    ScopedTempFolder temp;
    TestFileHandler handler;
    ControllerReferenceContext context;
    juce::AudioFormatManager formats;
};
} // namespace

TEST (SampleMetadataImporter, WavAndAiffFilesWrittenByJuceGiveTheirMappingAndLoop)
{
    MetadataFixture fx;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    // The same markers with loop type 0: start and end are still expected, and only LoopEnabled
    // turns to 0.
    auto aiffNoLoop = aiffInstrument;
    aiffNoLoop.set ("Loop0Type", "0");

    struct Case
    {
        const char* name;
        // A reference, because juce::AudioFormat is abstract; wav and aiff are declared before the
        // cases and outlive them.
        juce::AudioFormat& format;
        juce::StringPairArray metadata;
        const char* expected; // without "FileName", which comes last
    };

    const Case cases[] = {
        // WAV files give the loop only, whatever their "inst" chunk holds.
        { "loop.wav", wav, wavLoop, "LoopEnabled=1 LoopStart=100 LoopEnd=1000" },
        { "loop0.wav", wav, wavLoopFromZero, "LoopStart=0 LoopEnd=1000" },
        { "plain.wav", wav, {}, "" },
        // AIFF: the loop markers are found among the cue points by identifier.
        { "inst.aiff", aiff, aiffInstrument, "LoVel=10 HiVel=100 LoKey=60 HiKey=64 Root=62 LoopEnabled=1 LoopStart=200 LoopEnd=900" },
        { "noloop.aiff", aiff, aiffNoLoop, "LoVel=10 HiVel=100 LoKey=60 HiKey=64 Root=62 LoopEnabled=0 LoopStart=200 LoopEnd=900" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeAudio (c.format, fx.samples().getChildFile (c.name), c.metadata);
        ASSERT_TRUE (file.existsAsFile());

        const auto fromPath = SampleMetadataImporter::createMetadataTree (fx.context, fx.formats, file.getFullPathName());
        ASSERT_TRUE (fromPath.isValid());
        EXPECT_EQ (fromPath.getType().toString(), "Metadata");
        // Adds the separating space only when something comes before FileName. For plain.wav the
        // expected text would otherwise begin with a space that the description does not have.
        const juce::String prefix = juce::String (c.expected).isEmpty() ? "" : juce::String (c.expected) + " ";
        // The description follows the order of the tree, so this also requires FileName to come
        // last.
        EXPECT_EQ (describeProperties (fromPath), prefix + "FileName=" + file.getFullPathName());

        // A project reference keeps its text as the file name.
        const auto projectText = juce::String ("{PROJECT_FOLDER}") + c.name;
        const auto fromProject = SampleMetadataImporter::createMetadataTree (fx.context, fx.formats, projectText);
        EXPECT_EQ (describeProperties (fromProject), prefix + "FileName=" + projectText);
    }
}

TEST (SampleMetadataImporter, OtherFormatsMissingAndDamagedFiles)
{
    MetadataFixture fx;

#if JUCE_USE_FLAC
    juce::FlacAudioFormat flac;
    // A FLAC file is readable and gives a valid tree, but no mapping: FileName is the only
    // property expected.
    const auto flacFile = writeAudio (flac, fx.samples().getChildFile ("a.flac"), {});
    ASSERT_TRUE (flacFile.existsAsFile());
    EXPECT_EQ (describeProperties (SampleMetadataImporter::createMetadataTree (fx.context, fx.formats, flacFile.getFullPathName())),
               "FileName=" + flacFile.getFullPathName());
#endif

    EXPECT_FALSE (SampleMetadataImporter::createMetadataTree (fx.context, fx.formats, fx.samples().getChildFile ("none.wav").getFullPathName()).isValid());
    EXPECT_FALSE (SampleMetadataImporter::createMetadataTree (fx.context, fx.formats, "").isValid());
    // The reference climbs out of the sample folder with "..", and the result is an invalid tree,
    // as for a missing file.
    EXPECT_FALSE (SampleMetadataImporter::createMetadataTree (fx.context, fx.formats, "{PROJECT_FOLDER}../../escape.wav").isValid());

    const auto text = fx.samples().getChildFile ("text.wav");
    // The extension promises a WAV file but the content has no header, so the name alone must not
    // yield a tree.
    text.replaceWithText ("not audio");
    EXPECT_FALSE (SampleMetadataImporter::createMetadataTree (fx.context, fx.formats, text.getFullPathName()).isValid());

    // A "smpl" chunk that claims 4 GB is refused before JUCE's reader would allocate it.
    juce::WavAudioFormat wav;
    const auto damaged = writeAudio (wav, fx.samples().getChildFile ("damaged.wav"), wavLoop);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (damaged.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    int at = -1;

    // Looks for the chunk by name, so the test does not depend on where the writer puts it. The
    // bound of i + 8 leaves room for the name and the four-byte size that is overwritten next.
    for (int i = 0; i + 8 <= (int) bytes.getSize(); ++i)
        if (std::memcmp (data + i, "smpl", 4) == 0)
            at = i;

    // Byte 0 belongs to the container's header, so a position above 0 means that the chunk was
    // found.
    ASSERT_GT (at, 0);
    const juce::uint32 huge = 0xfffffff0u;
    // The size follows the four letters of the name; memcpy stores it in the machine's byte order,
    // which matches the file on little-endian machines.
    std::memcpy (data + at + 4, &huge, 4);
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));

    // The check is asked directly before the importer, so a failing test shows which of the two
    // let the file through.
    EXPECT_TRUE (AudioFileChunkCheck::check (damaged).failed());
    EXPECT_FALSE (SampleMetadataImporter::createMetadataTree (fx.context, fx.formats, damaged.getFullPathName()).isValid());
}

TEST (SampleMetadataImporter, PairsConversionAndCounts)
{
    // A cue count far beyond the entries stops at the number of entries.
    auto many = aiffInstrument;
    // JUCE's WAV and AIFF readers add this key themselves. Pairs made by hand need it, because it
    // selects the conversion.
    many.set ("MetaDataSource", "AIFF");
    many.set ("NumCuePoints", "2147483647");
    EXPECT_EQ (describeProperties (SampleMetadataImporter::createMetadataTreeFromPairs (many)),
               "LoVel=10 HiVel=100 LoKey=60 HiKey=64 Root=62 LoopEnabled=1 LoopStart=200 LoopEnd=900");

    auto wavPairs = wavLoop;
    wavPairs.set ("MetaDataSource", "WAV");
    // An end of 0 lies before the start of 100. Both numbers are still reported as they stand, but
    // LoopEnabled is not among the properties.
    wavPairs.set ("Loop0End", "0");
    EXPECT_EQ (describeProperties (SampleMetadataImporter::createMetadataTreeFromPairs (wavPairs)), "LoopStart=100 LoopEnd=0");

    // Text that does not start with a number reads as 0; numbers past 32 bits saturate.
    EXPECT_EQ (describeProperties (SampleMetadataImporter::createMetadataTreeFromPairs (
                   pairs ({ { "MetaDataSource", "AIFF" }, { "LowNote", "low" }, { "HighNote", "4294967295" } }))),
               "LoKey=0 HiKey=2147483647");

    // LowNote is a key that the AIFF conversion turns into LoKey, yet nothing comes out here: the
    // source decides, not the keys that are present.
    EXPECT_EQ (SampleMetadataImporter::createMetadataTreeFromPairs (pairs ({ { "MetaDataSource", "FLAC" }, { "LowNote", "3" } })).getNumProperties(), 0);
}

TEST (AudioFileChunkCheck, AcceptsWhatJuceWritesAndRefusesOversizedChunks)
{
    ScopedTempFolder temp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    const auto goodWav = writeAudio (wav, temp.folder.getChildFile ("a.wav"), wavLoop);
    const auto goodAiff = writeAudio (aiff, temp.folder.getChildFile ("a.aiff"), aiffInstrument);
    EXPECT_TRUE (AudioFileChunkCheck::check (goodWav).wasOk());
    EXPECT_TRUE (AudioFileChunkCheck::check (goodAiff).wasOk());

    // Truncated audio data keeps the file usable: only metadata chunks are refused.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (goodWav.loadFileAsData (bytes));
    // 2000 mono frames of 16 bits take 4000 bytes and JUCE writes them as the last chunk, so
    // cutting 1000 bytes touches the audio and no metadata. The stream reads the block in place,
    // so bytes must not change while it is in use.
    juce::MemoryInputStream truncated (bytes.getData(), bytes.getSize() - 1000, false);
    EXPECT_TRUE (AudioFileChunkCheck::check (truncated).wasOk());

    // An AIFF "INST" chunk claiming more than the file holds (sizes are big-endian).
    ASSERT_TRUE (goodAiff.loadFileAsData (bytes));
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    bool patched = false;

    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
    {
        if (std::memcmp (data + i, "INST", 4) == 0)
        {
            data[i + 4] = 0x7f;
            patched = true;
            break;
        }
    }

    ASSERT_TRUE (patched);
    juce::MemoryInputStream badAiff (bytes, false);
    EXPECT_TRUE (AudioFileChunkCheck::check (badAiff).failed());

    juce::MemoryInputStream other ("OggS and more bytes", 19, false);
    // Content with neither a WAV nor an AIFF header passes, which leaves the decision to the
    // reader of that format. A file that cannot be opened fails, as the next line shows.
    EXPECT_TRUE (AudioFileChunkCheck::check (other).wasOk());
    EXPECT_TRUE (AudioFileChunkCheck::check (temp.folder.getChildFile ("missing.wav")).failed());
}

// JUCE's readers read as many cue, marker and comment records as a chunk counts, past the chunk's end if need
// be, with four metadata entries per record: a count the chunk cannot hold is refused before they see it.
TEST (AudioFileChunkCheck, RefusesSampleWidthsTheReadersCannotCopy)
{
    ScopedTempFolder temp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    // The width field of the format chunk: 14 bytes into "fmt " (little-endian), 6 into "COMM" (big-endian).
    struct Case
    {
        const char* chunk;
        // Counted from the start of the chunk's body, after the eight bytes of name and size.
        int offset;
        bool bigEndian;
        juce::File file;
    } cases[] = {
        { "fmt ", 14, false, writeAudio (wav, temp.folder.getChildFile ("w.wav"), {}) },
        { "COMM", 6, true, writeAudio (aiff, temp.folder.getChildFile ("a.aiff"), {}) },
    };

    for (auto& c : cases)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (c.file.loadFileAsData (bytes));
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        size_t field = 0;

        // The search starts behind the 12-byte container header. A "fmt " chunk at byte 12 would
        // put the width field at 12 + 8 + 14 = 34.
        for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
            if (std::memcmp (data + i, c.chunk, 4) == 0)
                field = i + 8 + (size_t) c.offset;

        // If the chunk were not found, field would stay 0 and the loop below would overwrite the
        // container's own name.
        ASSERT_GT (field, 0u) << c.chunk;

        // 59408 is 0xe810, whose low byte is 16: a check that looked at one byte of the field
        // would take it for a valid width.
        for (const int bits : { 16, 24, 32, 8, 12, 0, 64, 59408 })
        {
            SCOPED_TRACE (juce::String (c.chunk) + " " + juce::String (bits) + " bits");
            // The high byte goes first in AIFF and second in WAV, so 24 bits become 00 18 in
            // "COMM" and 18 00 in "fmt ". Each round overwrites the same two bytes, so the file
            // need not be loaded again.
            data[field + (c.bigEndian ? 0 : 1)] = (juce::uint8) (bits >> 8);
            data[field + (c.bigEndian ? 1 : 0)] = (juce::uint8) (bits & 0xff);
            juce::MemoryInputStream in (bytes, false);
            // Whole bytes from 8 to 32 bits are accepted. 12 is inside that range but not a whole
            // number of bytes; 0 and 64 lie outside it.
            const bool readable = bits == 8 || bits == 16 || bits == 24 || bits == 32;
            EXPECT_EQ (AudioFileChunkCheck::check (in).wasOk(), readable);
        }
    }
}

// A format chunk shorter than its fields: the readers read them from whatever follows, and a
// width of 0 read from there made them divide by a frame of no bytes.
TEST (AudioFileChunkCheck, RefusesFormatChunksShorterThanTheirFields)
{
    ScopedTempFolder temp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    struct Case
    {
        const char* chunk;
        bool bigEndian;
        juce::File file;
    } cases[] = {
        { "fmt ", false, writeAudio (wav, temp.folder.getChildFile ("w.wav"), {}) },
        { "COMM", true, writeAudio (aiff, temp.folder.getChildFile ("a.aiff"), {}) },
    };

    for (auto& c : cases)
    {
        juce::MemoryBlock good;
        ASSERT_TRUE (c.file.loadFileAsData (good));

        // Even the longest size, 14, is below the 16 bytes of a plain "fmt " body and the 18 bytes
        // of "COMM".
        for (const int size : { 0, 2, 8, 14 })
        {
            SCOPED_TRACE (juce::String (c.chunk) + " of " + juce::String (size) + " bytes");

            // The short chunk first, right after the container's header, with its bytes zero.
            juce::MemoryOutputStream out;
            // The first 12 bytes name the container and its form type; they stay in front so that
            // the data is still recognised as WAV or AIFF.
            out.write (good.getData(), 12);
            out.write (c.chunk, 4);
            // Chunk sizes follow the container's byte order. Written the wrong way round, 14 would
            // read as 234,881,024 and the test would exercise an oversized chunk instead of a
            // short one.
            c.bigEndian ? out.writeIntBigEndian (size) : out.writeInt (size);

            for (int i = 0; i < size; ++i)
                out.writeByte (0);

            // The original chunks follow, among them a complete format chunk. The check therefore
            // has to refuse the short one where it stands and must not be satisfied by the good
            // one later on.
            out.write (static_cast<const char*> (good.getData()) + 12, good.getSize() - 12);
            juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
            EXPECT_TRUE (AudioFileChunkCheck::check (in).failed());
        }
    }
}

TEST (AudioFileChunkCheck, RefusesChunksThatCountMoreRecordsThanTheyHold)
{
    ScopedTempFolder temp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    // wavLoop has no cue points, and the writer makes a "cue " chunk only when there are some, so
    // a copy gets one.
    auto wavCues = wavLoop;
    wavCues.set ("NumCuePoints", "1");
    wavCues.set ("Cue0Identifier", "1");
    wavCues.set ("Cue0Offset", "300");

    struct Case
    {
        const char* chunk;
        bool bigEndian;
        // The count is the first field of both bodies, four bytes wide in "cue " and two in
        // "MARK".
        int countBytes;
        juce::File file;
    };

    const Case cases[] = { { "cue ", false, 4, writeAudio (wav, temp.folder.getChildFile ("cues.wav"), wavCues) },
                           { "MARK", true, 2, writeAudio (aiff, temp.folder.getChildFile ("marks.aiff"), aiffInstrument) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chunk);
        // The untouched file has to pass first; the refusal further down can then only come from
        // the overwritten count.
        ASSERT_TRUE (AudioFileChunkCheck::check (c.file).wasOk()) << "what JUCE writes passes";

        juce::MemoryBlock bytes;
        ASSERT_TRUE (c.file.loadFileAsData (bytes));
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        size_t at = 0;

        // Stops at the first match and stores the start of the chunk's body, eight bytes after its
        // name, which is where the count sits.
        for (size_t i = 12; i + 10 <= bytes.getSize() && at == 0; ++i)
            if (std::memcmp (data + i, c.chunk, 4) == 0)
                at = i + 8;

        ASSERT_GT (at, 0u);

        // The largest count its field holds.
        for (int b = 0; b < c.countBytes; ++b)
            data[at + (size_t) b] = 0xff;

        juce::MemoryInputStream damaged (bytes, false);
        EXPECT_TRUE (AudioFileChunkCheck::check (damaged).failed());
    }

    // The fuzzer's file: an AIFF "MARK" chunk of 28 bytes that counts 65,321 markers.
    const juce::uint8 marks[] = { 0x46, 0x4f, 0x52, 0x4d, 0x00, 0x00, 0x08, 0x3e, 0x41, 0x49, 0x46, 0x46, 0x43, 0x4f, 0x4d, 0x4d,
                                  0x00, 0x00, 0x00, 0x12, 0x00, 0x01, 0x00, 0x03, 0xe8, 0x02, 0x10, 0x40, 0x0e, 0xac, 0x44, 0x00,
                                  0x00, 0x02, 0x00, 0x00, 0x00, 0x4d, 0x41, 0x52, 0x4b, 0x00, 0x00, 0x00, 0x1c, 0xff, 0x29, 0x00,
                                  0x01, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4d, 0x41, 0x52, 0x4b, 0x00, 0x00, 0x00,
                                  0x1c, 0x00, 0x02, 0x00, 0x01, 0xf9, 0xff, 0x01, 0xcc, 0xff, 0x45 };
    juce::MemoryInputStream fuzzed (marks, sizeof (marks), false);
    EXPECT_TRUE (AudioFileChunkCheck::check (fuzzed).failed());
}

// Cue labels are collected in one pass over the metadata; the last cue that names a loop point wins, and
// labels past the cue count or with names JUCE never writes are ignored.
TEST (SampleMetadataImporter, AiffLoopPointsComeFromTheLastCueThatNamesThem)
{
    auto p = pairs ({ { "MetaDataSource", "AIFF" }, { "Loop0Type", "1" }, { "Loop0StartIdentifier", "5" },
                      { "Loop0EndIdentifier", "6" }, { "NumCuePoints", "4" } });
    // The columns are cue index, identifier and offset. Identifier 5 belongs to cues 0 and 2, so
    // the later offset, 30, becomes the start. Identifier 6 belongs to cues 1 and 4, but index 4
    // lies outside a count of 4, so the end stays 20. A start behind the end is reported as it is.
    const char* labels[][3] = { { "0", "5", "10" }, { "1", "6", "20" }, { "2", "5", "30" }, { "3", "9", "40" }, { "4", "6", "50" } };

    for (auto& l : labels)
    {
        p.set ("CueLabel" + juce::String (l[0]) + "Identifier", l[1]);
        p.set ("Cue" + juce::String (l[0]) + "Offset", l[2]);
    }

    // Read as a number, "01" would be cue 1 again. If it counted, identifier 6 would be claimed
    // with the offset 99, while the expected loop end remains 20.
    p.set ("CueLabel01Identifier", "6");
    p.set ("Cue01Offset", "99");

    EXPECT_EQ (describeProperties (SampleMetadataImporter::createMetadataTreeFromPairs (p)),
               "LoopEnabled=1 LoopStart=30 LoopEnd=20");

    const auto ids = AiffCueLabels::getIdentifiers (p, 4, "-2");
    // One identifier per cue in index order: cue 4 is cut off by the count, and neither the "01"
    // entry nor the "-2" argument shows up in the result.
    EXPECT_EQ (juce::StringArray (ids.data(), (int) ids.size()).joinIntoString (","), "5,6,5,9");
    // p holds 5 + 10 + 2 = 17 entries, so a claimed count of 1000 gives 17 identifiers, and the
    // work stays bound to the real size of the metadata.
    EXPECT_EQ (AiffCueLabels::getIdentifiers (p, 1000, "-2").size(), (size_t) p.size()) << "never more cues than entries";
}
