/*
 * Tests sample archives in both directions, extraction and writing. Extraction tests put archives
 * together entry by entry with ArchiveBuilder; writer tests let compressSampleData make them and
 * mostly extract the result again. The monoliths are then decoded and compared as 16-bit words,
 * not as bytes, while plain files are compared as text or bytes. Messages go to a Log listener,
 * whose exact texts the tests check and whose status callback also serves to stop a run at a known
 * point. Work is done in a temporary folder per test, with separate subfolders where a test lists
 * what a run left behind.
 */
#include "codec/MlacArchiver.h"

#include "common/ArchiveTestBuilder.h"
#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

using mlac::MlacArchiver;
using mivo::test::ScopedTempFolder;
using mivo::test::ArchiveBuilder;
using mivo::test::makeFlac;

namespace
{
// Keeps the archiver's messages by kind. It must outlive the run it is set for, and
// logStatusMessage calls onStatus directly, so the callback runs on the thread that does the
// archiver's work.
struct Log : MlacArchiver::Listener
{
    void logStatusMessage (const juce::String& m) override { statuses.add (m); if (onStatus) onStatus (m); }
    void logVerboseMessage (const juce::String& m) override { verbose.add (m); }
    void criticalErrorOccurred (const juce::String& m) override { errors.add (m); }
    juce::StringArray statuses, verbose, errors;
    std::function<void (const juce::String&)> onStatus;
};

// Needs ALSA's sound files on the machine that runs the tests.
juce::AudioBuffer<float> loadWav (const char* name)
{
    juce::WavAudioFormat wav;
    // The stream is released to createReaderFor, which owns it from here on; the true makes it
    // delete the stream if it can't make a reader.
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (juce::File ("/usr/share/sounds/alsa").getChildFile (name).createInputStream().release(), true));
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

// For data known to be FLAC. The result has the scale of JUCE's reader, where a 16-bit word w
// becomes w / 32768, unlike the monoliths' w / 32767.
juce::AudioBuffer<float> decodeFlac (const juce::MemoryBlock& data)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> r (flac.createReaderFor (new juce::MemoryInputStream (data, false), true));
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

// Gives the length the reader reports without decoding the samples, or -1 if there is no reader,
// so it also suits a file whose header claims too much.
juce::int64 decodeFlacLength (const juce::MemoryBlock& data)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> r (flac.createReaderFor (new juce::MemoryInputStream (data, false), true));
    return r != nullptr ? r->lengthInSamples : -1;
}

// Sets just the fields an extraction needs here; a test that watches progress adds its own
// pointers afterwards.
MlacArchiver::DecompressData makeData (const juce::File& archive, const juce::File& target, MlacArchiver::OverwriteMode mode)
{
    MlacArchiver::DecompressData d;
    d.overwriteMode = mode;
    d.sourceFile = archive;
    d.targetDirectory = target;
    return d;
}

// Returns null if the format can't read the file, so a test that expects a monolith should assert
// on it first.
std::unique_ptr<juce::AudioFormatReader> openMlac (const juce::File& f)
{
    mlac::MivoLosslessAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (f.createInputStream().release(), true));
}

// The archive's FLAC data, decoded, is what the monolith must hold word for word.
void expectMatches (const juce::File& mlacFile, const juce::AudioBuffer<float>& input)
{
    // The input takes the same way through FLAC as the archive's data, so the rounding to 16 bits
    // is already in the values compared below.
    const auto original = decodeFlac (makeFlac (input, 44100));

    auto reader = openMlac (mlacFile);
    // An ASSERT in a helper leaves only the helper; the calling test is marked as failed but goes
    // on.
    ASSERT_NE (reader, nullptr) << mlacFile.getFullPathName();
    ASSERT_EQ ((int) reader->numChannels, original.getNumChannels());
    // A monolith is padded to whole blocks of 4096 samples: 5000 samples become (5000 + 4095) /
    // 4096 = 2 blocks, so 8192.
    EXPECT_EQ (reader->lengthInSamples, (original.getNumSamples() + 4095) / 4096 * 4096);

    juce::AudioBuffer<float> back (original.getNumChannels(), original.getNumSamples());
    reader->read (&back, 0, back.getNumSamples(), 0, true, true);

    for (int c = 0; c < original.getNumChannels(); ++c)
        for (int i = 0; i < original.getNumSamples(); ++i)
        {
            // Changes the scale from FLAC's 32768 to the monolith's 32767. A FLAC word of 20000 is
            // read as 20000 / 32768, times 32767 is 19999.39, so the word expected is 19999.
            const auto expected = juce::roundToInt (juce::jlimit (-32767.0f, 32767.0f, original.getSample (c, i) * 32767.0f));
            ASSERT_EQ (juce::roundToInt (back.getSample (c, i) * 32767.0f), expected) << c << " " << i;
        }
}

// Searches subfolders too and gives paths relative to the folder. The sort heeds case, so capitals
// come first: Voice.ch1 stands before header.dat, and expected lists must follow that order.
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFiles, true))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}
} // namespace

// Covers a whole extraction: metadata, two plain files, one monolith in a single part and one
// spread over several, then the log, the progress values and a second run over the first one's
// files.
TEST (MlacArchiver, ExtractsFilesAndSplitMonolithsFromFlacData)
{
    ScopedTempFolder temp;
    auto source = temp.folder.getChildFile ("source");
    // Not created here; the extraction has to make it. The archive lies in source, so that listing
    // target shows just what was extracted.
    auto target = temp.folder.getChildFile ("target");
    source.createDirectory();

    const auto voice = loadWav ("Front_Center.wav");
    juce::AudioBuffer<float> stereo (2, 300000);
    for (int i = 0; i < stereo.getNumSamples(); ++i)
    {
        // Whole numbers over 32768 are exact 16-bit values, which FLAC keeps without loss.
        stereo.setSample (0, i, (float) juce::roundToInt (20000.0 * std::sin (i * 0.003)) / 32768.0f);
        // The speech is repeated to fill the length, which gives the two channels unrelated
        // content.
        stereo.setSample (1, i, voice.getSample (0, i % voice.getNumSamples()));
    }

    // JUCE counts months from 0, so this is 1 February.
    const auto entryTime = juce::Time (2020, 1, 1, 12, 0);
    ArchiveBuilder b (source, "Bank");
    b.metadata ("{\"Name\": \"Bank\", \"Version\": \"1.0.0\"}");
    b.file (MlacArchiver::BeginHeaderFile, MlacArchiver::EndHeaderFile, {}, "HEADER");
    b.file (MlacArchiver::BeginAdditionalFile, MlacArchiver::EndAdditionalFile, "Images/logo.txt", "LOGO");
    b.monolith ("Voice.ch1", entryTime, makeFlac (voice, 48000));
    // The 3 spreads this monolith's data over three parts, which is why the log below must name
    // Bank.mr2 and Bank.mr3.
    b.monolith ("Sine_Stereo.ch1", entryTime, makeFlac (stereo, 44100), 3);
    const auto archive = b.finish();

    EXPECT_EQ (MlacArchiver::getMetadataJSON (archive)["Name"].toString(), "Bank");

    Log log;
    MlacArchiver archiver;
    archiver.setListener (&log);
    double progress = 0, partProgress = 0, totalProgress = 0;
    auto data = makeData (archive, target, MlacArchiver::ForceOverwrite);
    // The archiver writes through these pointers, so the three variables have to live as long as
    // data is in use; the second run below uses them again.
    data.progress = &progress;
    data.partProgress = &partProgress;
    data.totalProgress = &totalProgress;

    ASSERT_TRUE (archiver.extractSampleData (data)) << log.errors.joinIntoString ("\n");
    EXPECT_TRUE (log.errors.isEmpty());

    // Metadata leaves no file, and the header file, which has no name in the archive, comes out as
    // header.dat.
    EXPECT_EQ (filesIn (target), (juce::StringArray { "Images/logo.txt", "Sine_Stereo.ch1", "Voice.ch1", "header.dat" }));
    EXPECT_EQ (target.getChildFile ("header.dat").loadFileAsString(), "HEADER");
    EXPECT_EQ (target.getChildFile ("Images/logo.txt").loadFileAsString(), "LOGO");
    expectMatches (target.getChildFile ("Voice.ch1"), voice);
    expectMatches (target.getChildFile ("Sine_Stereo.ch1"), stereo);
    // 74 blocks of 4096, the first multiple that holds 300000 samples; 73 blocks would end at
    // 299008.
    EXPECT_EQ (openMlac (target.getChildFile ("Sine_Stereo.ch1"))->lengthInSamples, 303104);

    // StringArray::contains compares whole entries, not parts of them, so leading spaces and
    // wording count: a changed log text fails here.
    EXPECT_TRUE (log.verbose.contains ("New Part Bank.mr2"));
    EXPECT_TRUE (log.verbose.contains ("New Part Bank.mr3"));
    EXPECT_TRUE (log.verbose.contains ("  Reading Monolith Voice.ch1"));
    EXPECT_TRUE (log.verbose.contains ("    Samplerate: 48000.0"));
    EXPECT_TRUE (log.verbose.contains ("    Channels: 2"));
    EXPECT_TRUE (log.verbose.contains ("    Length: 300000"));
    EXPECT_TRUE (log.verbose.contains ("    R BeginMetadata"));
    EXPECT_TRUE (log.verbose.contains ("    Read Header file"));
    // The size of the header file's content, the six letters of HEADER.
    EXPECT_TRUE (log.verbose.contains ("6 bytes"));
    EXPECT_TRUE (log.statuses.contains ("Extracting Sine_Stereo.ch1"));
    EXPECT_TRUE (log.statuses.contains ("Decompressing Voice.ch1"));
    EXPECT_TRUE (log.statuses.contains ("Creating temp file"));
    // The test fixes bounds, not exact values, so the archiver may weigh its steps differently
    // without breaking it.
    EXPECT_GT (totalProgress, 0.0);
    EXPECT_LE (totalProgress, 1.0);
    EXPECT_GT (progress, 0.5);

    // A second run replaces files instead of appending to them.
    ASSERT_TRUE (archiver.extractSampleData (data));
    EXPECT_EQ (target.getChildFile ("header.dat").loadFileAsString(), "HEADER");
    EXPECT_EQ (target.getChildFile ("Images/logo.txt").loadFileAsString(), "LOGO");
    // Still four files, so the second run leaves neither copies nor temporary files in the target.
    EXPECT_EQ (filesIn (target).size(), 4);
    expectMatches (target.getChildFile ("Voice.ch1"), voice);
}

// Extracts the same archive over an existing A.ch1 in each mode and tells by the file's content
// whether it was kept. B.ch1 is missing every time and must always be extracted.
TEST (MlacArchiver, OverwriteModes)
{
    ScopedTempFolder temp;
    juce::AudioBuffer<float> audio (1, 5000);
    // Whole numbers from -1000 to 999 over 32768, so 16-bit FLAC holds them exactly.
    for (int i = 0; i < 5000; ++i)
        audio.setSample (0, i, (float) ((i * 37) % 2000 - 1000) / 32768.0f);

    const auto entryTime = juce::Time (2020, 1, 1, 12, 0);
    ArchiveBuilder b (temp.folder, "Modes");
    b.metadata ("{}");
    // A spans two parts and B follows it. When A is skipped, B comes out right only if the reader
    // passes over exactly A's data, across the part border.
    b.monolith ("A.ch1", entryTime, makeFlac (audio, 44100), 2);
    b.monolith ("B.ch1", entryTime, makeFlac (audio, 44100));
    const auto archive = b.finish();

    auto target = temp.folder.getChildFile ("t");
    target.createDirectory();
    auto a = target.getChildFile ("A.ch1");

    // The existing times lie on either side of the entry's, in 2020. LeaveExisting gets a file
    // from 2000 and must keep it although it is older; ForceOverwrite gets one from 2021 and must
    // replace it although it is newer.
    struct Case { MlacArchiver::OverwriteMode mode; juce::Time existingTime; bool kept; };
    const Case cases[] = {
        { MlacArchiver::LeaveExisting, juce::Time (2000, 0, 1, 0, 0), true },
        { MlacArchiver::OverwriteIfNewer, juce::Time (2021, 0, 1, 0, 0), true },
        { MlacArchiver::OverwriteIfNewer, juce::Time (2019, 0, 1, 0, 0), false },
        { MlacArchiver::ForceOverwrite, juce::Time (2021, 0, 1, 0, 0), false },
    };

    for (const auto& tc : cases)
    {
        // Puts the state back before each case, as the case before may have replaced A and has
        // extracted B.
        a.replaceWithText ("existing");
        // Has to follow the write, which would otherwise stamp the file with the present time and
        // make it newer than the entry in every case.
        a.setLastModificationTime (tc.existingTime);
        target.getChildFile ("B.ch1").deleteFile();

        Log log;
        MlacArchiver archiver;
        archiver.setListener (&log);
        ASSERT_TRUE (archiver.extractSampleData (makeData (archive, target, tc.mode)));

        // Comparing two booleans checks both directions: kept text where it should be kept, and
        // replaced text where it should not.
        EXPECT_EQ (a.loadFileAsString() == "existing", tc.kept) << tc.mode;
        // The whole message ends after the space, with no file name, and contains needs it exactly
        // so.
        EXPECT_EQ (log.verbose.contains ("  Skipping File "), tc.kept);
        EXPECT_EQ (log.verbose.contains ("New Part Modes.mr2"), true); // skipped data is skipped across its parts too
        expectMatches (target.getChildFile ("B.ch1"), audio);

        if (! tc.kept)
            expectMatches (a, audio);
    }
}

// Goes from the harmless to the damaged: an archive without files succeeds, one with unreadable
// metadata still succeeds, and each faulty entry in the table fails with one message and no file.
TEST (MlacArchiver, EmptyArchiveAndDamagedArchives)
{
    ScopedTempFolder temp;
    auto target = temp.folder.getChildFile ("out");

    {
        ArchiveBuilder b (temp.folder, "Empty");
        b.metadata ("{}");
        MlacArchiver archiver;
        // Metadata alone is a complete archive: the run succeeds and leaves nothing in the target.
        EXPECT_TRUE (archiver.extractSampleData (makeData (b.finish(), target, MlacArchiver::ForceOverwrite)));
        EXPECT_TRUE (filesIn (target).isEmpty());
    }

    // Metadata that is not UTF-8 is no JSON; the extraction still logs it, without the bytes it cannot show.
    {
        ArchiveBuilder b (temp.folder, "BadMetadata");
        // The byte 0xe4 followed by n is no valid UTF-8 sequence. The escape ends at the n because
        // that is no hexadecimal digit; a letter from a to f there would be taken into it.
        b.flag (MlacArchiver::BeginMetadata); b.rawText ("{\"Name\": \"B\xe4nk\"}"); b.flag (MlacArchiver::EndMetadata);
        const auto archive = b.finish();
        EXPECT_TRUE (MlacArchiver::getMetadataJSON (archive).isVoid());

        Log log;
        MlacArchiver archiver;
        archiver.setListener (&log);
        EXPECT_TRUE (archiver.extractSampleData (makeData (archive, target, MlacArchiver::ForceOverwrite)));
        EXPECT_TRUE (log.verbose.contains ("{\"Name\": \"B?nk\"}"));
    }

    // Silence will do for the entries below, which fail by their name or structure and not by
    // their sound.
    juce::AudioBuffer<float> audio (1, 3000);
    audio.clear();
    const auto flac = makeFlac (audio, 44100);

    // The header's 36-bit total sample count (the low nibble of byte 21 and bytes 22-25) set to 2.1 G.
    juce::AudioBuffer<float> noise (1, 3000);
    // A fixed seed, so that the damaged file is the same in every run.
    juce::Random random (3);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, random.nextFloat() - 0.5f);

    auto claimingFlac = makeFlac (noise, 44100);
    {
        auto* d = static_cast<juce::uint8*> (claimingFlac.getData());
        // The fixed offsets below count from the FLAC marker, so it has to be at the very start of
        // the data.
        ASSERT_EQ (std::memcmp (d, "fLaC", 4), 0);
        auto totalSamples = [d] { return (juce::uint64) (d[21] & 0x0F) << 32 | (juce::uint64) d[22] << 24 | (juce::uint64) d[23] << 16
                                         | (juce::uint64) d[24] << 8 | (juce::uint64) d[25]; };
        // Reading the true count back first proves that the offsets hit the right field before
        // anything is overwritten.
        ASSERT_EQ (totalSamples(), 3000u);
        // In hexadecimal 7D2B7500. It fits in 32 bits, so the nibble in byte 21 becomes 0 and the
        // next four bytes become 7D, 2B, 75 and 00.
        const juce::uint64 claimed = 2100000000;
        // The upper nibble belongs to the field before the count, the bits per sample, and must
        // stay as it is.
        d[21] = (juce::uint8) ((d[21] & 0xF0) | ((claimed >> 32) & 0x0F));
        d[22] = (juce::uint8) (claimed >> 24);
        d[23] = (juce::uint8) (claimed >> 16);
        d[24] = (juce::uint8) (claimed >> 8);
        d[25] = (juce::uint8) claimed;
        // JUCE's reader takes the count from the header unchecked, so the claim does reach the
        // code that uses this reader's length.
        EXPECT_EQ (decodeFlacLength (claimingFlac), (juce::int64) claimed);
    }

    // build adds the faulty entry to an archive that already has valid metadata, and error is the
    // single message expected. The lambdas refer to locals of this test, so they can only run
    // within it.
    struct Case { const char* name; std::function<void (ArchiveBuilder&)> build; juce::String error; };
    const Case cases[] = {
        { "Traversal", [&] (ArchiveBuilder& b) { b.monolith ("../evil.ch1", {}, flac); }, "Invalid file name in archive: ../evil.ch1" },
        { "Absolute", [&] (ArchiveBuilder& b) { b.monolith (temp.folder.getChildFile ("abs.ch1").getFullPathName(), {}, flac); },
          "Invalid file name in archive: " + temp.folder.getChildFile ("abs.ch1").getFullPathName() },
        { "BackslashTraversal", [&] (ArchiveBuilder& b) { b.file (MlacArchiver::BeginAdditionalFile, MlacArchiver::EndAdditionalFile, "a\\..\\..\\evil.txt", "x"); },
          "Invalid file name in archive: a\\..\\..\\evil.txt" },
        { "NegativeSize", [&] (ArchiveBuilder& b) { b.flag (MlacArchiver::BeginHeaderFile); b.size (-5); b.flag (MlacArchiver::EndHeaderFile); }, "Read error" },
        { "OversizedSize", [&] (ArchiveBuilder& b) { b.flag (MlacArchiver::BeginHeaderFile); b.size (1 << 30); b.bytes ("abc", 3); }, "Read error" },
        { "WrongFlag", [&] (ArchiveBuilder& b) { b.flag (MlacArchiver::BeginName); b.text ("X.ch1"); b.flag (MlacArchiver::EndTime); }, "Read error" },
        { "NotFlac", [&] (ArchiveBuilder& b) { b.monolith ("Bad.ch1", {}, juce::MemoryBlock ("not flac data", 13)); }, "Can't read monolith Bad.ch1" },
        // Names that are not UTF-8 are refused before they become paths.
        { "InvalidUtf8Monolith", [&] (ArchiveBuilder& b) { b.monolith ("Sub\xd6/Stereo.ch1", {}, flac); },
          "Invalid file name in archive: Sub?/Stereo.ch1" },
        { "InvalidUtf8File", [&] (ArchiveBuilder& b)
          {
              // The size stands between the flag and the name, and its 4 matches the four bytes of
              // data, so that the name alone is wrong. The two stray bytes each show as one
              // question mark in the message.
              b.flag (MlacArchiver::BeginAdditionalFile); b.size (4); b.rawText ("Imag\xb5\xe2.png"); b.bytes ("data", 4);
              b.flag (MlacArchiver::EndAdditionalFile);
          }, "Invalid file name in archive: Imag??.png" },
        { "TruncatedUtf8Name", [&] (ArchiveBuilder& b) { b.monolith ("Short\xf0\x9f", {}, flac); }, "Invalid file name in archive: Short??" },
        // FLAC data that claims far more samples than it holds ends the extraction instead of encoding silence.
        { "FlacClaimsMoreThanItHolds", [&] (ArchiveBuilder& b) { b.monolith ("Lie.ch1", {}, claimingFlac); }, "Can't read monolith Lie.ch1" },
    };

    for (const auto& tc : cases)
    {
        // The case's name serves for both the archive and its target folder, which keeps the cases
        // apart and lets each start without files.
        auto t = temp.folder.getChildFile (tc.name);
        ArchiveBuilder b (temp.folder, tc.name);
        b.metadata ("{}");
        tc.build (b);
        const auto archive = b.finish();

        Log log;
        MlacArchiver archiver;
        archiver.setListener (&log);
        EXPECT_FALSE (archiver.extractSampleData (makeData (archive, t, MlacArchiver::ForceOverwrite))) << tc.name;
        // Compares the whole list, so a second message after the first fails as well.
        EXPECT_EQ (log.errors, juce::StringArray (tc.error)) << tc.name;
        // Also holds for cases whose name is fine and whose data fails, such as Lie.ch1: no
        // partial monolith may stay.
        EXPECT_TRUE (filesIn (t).isEmpty()) << tc.name << ": " << filesIn (t).joinIntoString (", ");
    }

    EXPECT_FALSE (temp.folder.getChildFile ("evil.ch1").exists());
    EXPECT_FALSE (temp.folder.getChildFile ("evil.txt").exists());
    EXPECT_FALSE (temp.folder.getChildFile ("abs.ch1").exists());
}

// Stops an extraction from within, as soon as it reports that it is decompressing, and checks that
// the target looks as it did before.
TEST (MlacArchiver, CancelledExtractionLeavesNoFileThatLooksUpToDate)
{
    ScopedTempFolder temp;
    juce::AudioBuffer<float> audio (1, 400000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, (float) juce::roundToInt (8000.0 * std::sin (i * 0.01)) / 32768.0f);

    ArchiveBuilder b (temp.folder, "Cancel");
    b.metadata ("{}");
    b.monolith ("Long.ch1", juce::Time (2020, 1, 1, 0, 0), makeFlac (audio, 44100));
    const auto archive = b.finish();
    auto target = temp.folder.getChildFile ("t");
    target.createDirectory();

    // An older complete file is kept as it was when the new extraction is cancelled.
    target.getChildFile ("Long.ch1").replaceWithText ("previous");

    // The archiver is given this thread, so a call to signalThreadShouldExit can end its work
    // early.
    struct Runner : juce::Thread
    {
        Runner() : juce::Thread ("extraction") {}
        void run() override { result = archiver.extractSampleData (data); }
        MlacArchiver archiver { this };
        MlacArchiver::DecompressData data;
        // Starts as true, so that a false afterwards can only come from the extraction's own
        // return value.
        std::atomic<bool> result { true };
    };

    Runner runner;
    Log log;
    // Set before the thread starts. It runs on that thread in the middle of the extraction, so the
    // stop comes at the same point each time and depends on no timing; signalThreadShouldExit only
    // sets a flag and doesn't wait.
    log.onStatus = [&] (const juce::String& m) { if (m.startsWith ("Decompressing")) runner.signalThreadShouldExit(); };
    runner.archiver.setListener (&log);
    runner.data = makeData (archive, target, MlacArchiver::ForceOverwrite);
    runner.startThread();
    // Result, log and files are looked at only after the thread has ended, so nothing changes
    // while they are read.
    ASSERT_TRUE (runner.waitForThreadToExit (20000));

    EXPECT_FALSE (runner.result.load());
    // One file means that no temporary file is left beside the old one.
    EXPECT_EQ (filesIn (target), juce::StringArray ("Long.ch1"));
    EXPECT_EQ (target.getChildFile ("Long.ch1").loadFileAsString(), "previous");
}

namespace
{
/** Every word the codec stores (-32767 .. 32767) on the left, the same words backwards on the right. */
juce::AudioBuffer<float> everyWord (int numChannels)
{
    // 65535 words; -32768 is not among them, which is why -w below stays in range too.
    constexpr int numWords = 2 * 32767 + 1;
    // The 3000 extra samples make 68535, no multiple of 4096, so the last block is only partly
    // filled.
    juce::AudioBuffer<float> audio (numChannels, numWords + 3000);

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        // Sample 0 gives -32767, sample 32767 gives 0 and sample 65534 gives 32767; a sine fills
        // the rest.
        const int w = i < numWords ? i - 32767 : juce::roundToInt (30000.0 * std::sin (i * 0.02));
        audio.setSample (0, i, (float) w / 32767.0f);

        if (numChannels > 1)
            audio.setSample (1, i, (float) -w / 32767.0f);
    }

    return audio;
}

/** A monolith as the expansion tools write one: mlac fed in whole chunks. */
juce::File writeMonolith (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // FileOutputStream writes on at the end of an existing file, so an older one has to go first.
    file.deleteFile();
    mlac::MivoLosslessAudioFormat format;
    // The writer owns the stream and is destroyed on return, which finishes and closes the file;
    // callers therefore get one they can read.
    std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                        (unsigned int) audio.getNumChannels(), 16, {}, 0));
    // The last call takes what is left, which may be less than a chunk.
    for (int pos = 0; pos < audio.getNumSamples(); pos += MlacArchiver::chunkSize)
        w->writeFromAudioSampleBuffer (audio, pos, juce::jmin (MlacArchiver::chunkSize, audio.getNumSamples() - pos));

    return file;
}

// Gives all words of the first channel, then those of the next, with the padding of the last block
// included. A file that can't be opened gives an empty list.
std::vector<int> wordsOf (const juce::File& mlacFile)
{
    auto reader = openMlac (mlacFile);
    std::vector<int> words;

    if (reader == nullptr)
        return words;

    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            words.push_back (juce::roundToInt (b.getSample (c, i) * 32767.0f));

    return words;
}

// A file that doesn't exist gives an empty block, which differs from any file with content.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

// Sets target, samples and metadata; the other fields keep their defaults until a test fills them.
MlacArchiver::CompressData makeCompressData (const juce::File& archive, juce::Array<juce::File> samples)
{
    MlacArchiver::CompressData d;
    d.targetFile = archive;
    d.sampleFiles = std::move (samples);
    d.metadataJSON = "{\"Name\": \"Bank\", \"Version\": \"1.0.0\"}";
    return d;
}
} // namespace

// Writes an archive from two monoliths and two plain files, extracts it and compares. The stereo
// file holds every word the codec can store, so a scaling or rounding error on the way through
// FLAC shows up for the exact value it hits.
TEST (MlacArchiveWriter, WrittenArchivesExtractToTheSameMonolithsWordForWord)
{
    ScopedTempFolder temp;
    const auto source = temp.folder.getChildFile ("Samples");
    const auto out = temp.folder.getChildFile ("out");
    const auto installed = temp.folder.getChildFile ("installed");
    source.createDirectory();
    out.createDirectory();

    const auto stereo = writeMonolith (source.getChildFile ("Every_Word.ch1"), everyWord (2), 44100);
    const auto mono = writeMonolith (source.getChildFile ("Voice.ch1"), loadWav ("Front_Center.wav"), 48000);
    const auto info = source.getChildFile ("info.mxi");
    info.replaceWithText ("<Expansion><ExpansionInfo Name=\"Bank\"/></Expansion>");
    const auto wavetables = source.getChildFile ("wavetables.mwm");
    wavetables.replaceWithText ("TABLES");

    // A part size that splits the stereo monolith twice, and a stale fifth part of an older export.
    const auto archive = out.getChildFile ("Bank.mr1");
    out.getChildFile ("Bank.mr5").replaceWithText ("stale");

    Log writeLog;
    double progress = 0.0;
    // Atomic, so that another thread could watch it during the write; here it is read only after
    // the run and must end at 1 like the plain value.
    std::atomic<double> shared { 0.0 };
    auto data = makeCompressData (archive, { stereo, mono });
    data.infoFile = info;
    data.wavetableFiles = { wavetables };
    // In bytes: the part files' sizes on disk are held against it below.
    data.partSize = 40000;
    data.progress = &progress;
    data.sharedProgress = &shared;

    MlacArchiver writer;
    writer.setListener (&writeLog);
    ASSERT_TRUE (writer.compressSampleData (data)) << writeLog.errors.joinIntoString ("\n");
    EXPECT_TRUE (writeLog.errors.isEmpty());
    EXPECT_TRUE (writeLog.statuses.contains ("Compressing Every_Word.ch1"));
    EXPECT_EQ (progress, 1.0);
    EXPECT_EQ (shared.load(), 1.0);

    // Parts stay within the size; only the archive's parts are left in its folder.
    const auto parts = filesIn (out);
    // A lower bound, since the exact number of parts depends on how well FLAC packs the sound.
    ASSERT_GE (parts.size(), 3) << parts.joinIntoString (" ");

    for (int i = 0; i < parts.size(); ++i)
    {
        // Numbers must run from 1 without a gap, so a stale part would show. The list is sorted as
        // text, which matches the numbers only up to nine parts: Bank.mr10 would come before
        // Bank.mr2.
        EXPECT_EQ (parts[i], "Bank.mr" + juce::String (i + 1));
        EXPECT_LE (out.getChildFile (parts[i]).getSize(), data.partSize) << parts[i];
    }

    EXPECT_EQ (MlacArchiver::getMetadataJSON (archive)["Name"].toString(), "Bank");

    Log readLog;
    MlacArchiver extractor;
    extractor.setListener (&readLog);
    // The target is empty, so there is nothing this mode could keep and all files are written.
    ASSERT_TRUE (extractor.extractSampleData (makeData (archive, installed, MlacArchiver::OverwriteIfNewer)))
        << readLog.errors.joinIntoString ("\n");
    EXPECT_TRUE (readLog.verbose.contains ("New Part Bank.mr3"));

    // The info file travels as the archive's header file and so loses its name; the others keep
    // theirs.
    EXPECT_EQ (filesIn (installed), (juce::StringArray { "Every_Word.ch1", "Voice.ch1", "header.dat", "wavetables.mwm" }));
    EXPECT_TRUE (bytesOf (installed.getChildFile ("header.dat")) == bytesOf (info));
    EXPECT_TRUE (bytesOf (installed.getChildFile ("wavetables.mwm")) == bytesOf (wavetables));

    for (const auto& original : { stereo, mono })
    {
        const auto back = installed.getChildFile (original.getFileName());
        EXPECT_EQ (openMlac (back)->sampleRate, openMlac (original)->sampleRate);
        EXPECT_EQ (openMlac (back)->numChannels, openMlac (original)->numChannels);
        const auto expected = wordsOf (original);
        const auto got = wordsOf (back);
        ASSERT_EQ (got.size(), expected.size()) << original.getFileName();
        // Compared as a boolean, so a failure prints the file's name and not two lists of many
        // thousand numbers.
        EXPECT_TRUE (got == expected) << original.getFileName();
    }
}

// Runs compressSampleData on one kind of bad input per case and expects false, one message with
// the reason and an empty output folder.
TEST (MlacArchiveWriter, BadInputFailsWithItsReasonAndLeavesNoArchive)
{
    ScopedTempFolder temp;
    const auto good = writeMonolith (temp.folder.getChildFile ("Good.ch1"), everyWord (1), 44100);
    const auto notAudio = temp.folder.getChildFile ("Noise.ch1");
    notAudio.replaceWithText ("this is no monolith");
    const auto other = temp.folder.getChildFile ("other");
    other.createDirectory();
    const auto sameName = other.getChildFile ("Good.ch1");
    // The archive knows files by name without their folder, so two different paths that end in
    // Good.ch1 clash.
    good.copyFileTo (sameName);
    // A valid file name on Linux, but one that reads as a drive on Windows. The writer must refuse
    // it, as the extraction could not place it.
    const auto colon = temp.folder.getChildFile ("C:Good.ch1");
    good.copyFileTo (colon);

    const auto out = temp.folder.getChildFile ("out");
    out.createDirectory();

    struct Case
    {
        const char* what;
        juce::Array<juce::File> samples;
        juce::File target;
        juce::String error;
    };

    const Case cases[] = {
        { "not mlac", { good, notAudio }, out.getChildFile ("A.mr1"), "Can't read monolith Noise.ch1" },
        { "missing", { temp.folder.getChildFile ("Missing.ch1") }, out.getChildFile ("A.mr1"), "Can't read Missing.ch1" },
        { "same name twice", { good, sameName }, out.getChildFile ("A.mr1"), "Two files in the archive are named Good.ch1" },
        { "name the installer refuses", { colon }, out.getChildFile ("A.mr1"), "Invalid file name for the archive: C:Good.ch1" },
        { "no such folder", { good }, out.getChildFile ("no/such/A.mr1"), "File write error for A.mr1" },
        { "folder as target", { good }, out, "File write error for out" },
    };

    for (const auto& c : cases)
    {
        Log log;
        MlacArchiver writer;
        writer.setListener (&log);
        EXPECT_FALSE (writer.compressSampleData (makeCompressData (c.target, c.samples))) << c.what;
        ASSERT_EQ (log.errors.size(), 1) << c.what << ": " << log.errors.joinIntoString ("\n");
        EXPECT_EQ (log.errors[0], c.error) << c.what;
        // In the first case a good sample stands before the bad one, and even then no part of an
        // archive may stay.
        EXPECT_TRUE (filesIn (out).isEmpty()) << c.what << ": " << filesIn (out).joinIntoString (" ");
    }
}

// Named files go into the archive under a relative path chosen by the caller, not under the name
// of their source. The first half checks the way there and back, the second the names that are
// refused.
TEST (MlacArchiveWriter, NamedFilesExtractUnderTheirRelativeNamesAndBadNamesAreRefused)
{
    ScopedTempFolder temp;
    const auto sample = writeMonolith (temp.folder.getChildFile ("Kit.ch1"), everyWord (1), 44100);
    const auto map = temp.folder.getChildFile ("map.xml");
    map.replaceWithText ("<samplemap ID=\"Kit\"/>");
    const auto out = temp.folder.getChildFile ("out");
    const auto installed = temp.folder.getChildFile ("installed");
    out.createDirectory();

    auto data = makeCompressData (out.getChildFile ("Pack.mr1"), { sample });
    // Mixes both separators on purpose; the extraction must give the folders SampleMaps and Drums
    // for them, whichever was used.
    data.namedFiles.add ({ map, "SampleMaps\\Drums/Kit.xml" });

    Log writeLog;
    MlacArchiver writer;
    writer.setListener (&writeLog);
    ASSERT_TRUE (writer.compressSampleData (data)) << writeLog.errors.joinIntoString ("\n");

    Log readLog;
    MlacArchiver extractor;
    extractor.setListener (&readLog);
    ASSERT_TRUE (extractor.extractSampleData (makeData (data.targetFile, installed, MlacArchiver::ForceOverwrite)))
        << readLog.errors.joinIntoString ("\n");
    EXPECT_EQ (filesIn (installed), (juce::StringArray { "Kit.ch1", "SampleMaps/Drums/Kit.xml" }));
    EXPECT_TRUE (bytesOf (installed.getChildFile ("SampleMaps/Drums/Kit.xml")) == bytesOf (map));

    // The last name is fine as such but is already taken by the sample: named files and samples
    // share one set of names.
    const struct { const char* name; const char* error; } cases[] = {
        { "../Kit.xml", "Invalid file name for the archive: ../Kit.xml" },
        { "/etc/Kit.xml", "Invalid file name for the archive: /etc/Kit.xml" },
        { "", "Invalid file name for the archive: " },
        { "Kit.ch1", "Two files in the archive are named Kit.ch1" },
    };

    for (const auto& c : cases)
    {
        // The sample is the one that was written without trouble above, so only the added name can
        // make this fail.
        auto bad = makeCompressData (out.getChildFile ("Bad.mr1"), { sample });
        bad.namedFiles.add ({ map, c.name });
        Log log;
        MlacArchiver w;
        w.setListener (&log);
        EXPECT_FALSE (w.compressSampleData (bad)) << c.name;
        EXPECT_EQ (log.errors.joinIntoString ("\n"), c.error) << c.name;
        EXPECT_FALSE (out.getChildFile ("Bad.mr1").exists()) << c.name;
    }
}

// The writer's counterpart to the cancelled extraction: a stop while the sample is being
// compressed must leave the older archive untouched.
TEST (MlacArchiveWriter, AStoppedWriteLeavesTheOlderArchiveAsItWas)
{
    ScopedTempFolder temp;
    // Three chunks, so the stop comes while there is still sound to compress.
    juce::AudioBuffer<float> audio (2, 3 * MlacArchiver::chunkSize);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, (float) std::sin (i * 0.001 * (c + 1)) * 0.5f);

    const auto sample = writeMonolith (temp.folder.getChildFile ("Long.ch1"), audio, 44100);
    const auto out = temp.folder.getChildFile ("out");
    out.createDirectory();
    const auto archive = out.getChildFile ("Long.mr1");
    archive.replaceWithText ("older archive");

    struct Runner : juce::Thread
    {
        Runner() : juce::Thread ("archive writer") {}
        // Again result begins as true and turns false only through the return value of the run.
        void run() override { result = archiver.compressSampleData (data); }
        MlacArchiver archiver { this };
        MlacArchiver::CompressData data;
        std::atomic<bool> result { true };
    };

    Runner runner;
    Log log;
    log.onStatus = [&] (const juce::String& m) { if (m.startsWith ("Compressing")) runner.signalThreadShouldExit(); };
    runner.archiver.setListener (&log);
    runner.data = makeCompressData (archive, { sample });
    runner.startThread();
    ASSERT_TRUE (runner.waitForThreadToExit (20000));

    EXPECT_FALSE (runner.result.load());
    // A stop returns false without a message, unlike bad input, so an empty error list with a
    // false result means that the run was stopped.
    EXPECT_TRUE (log.errors.isEmpty());
    EXPECT_EQ (filesIn (out), juce::StringArray ("Long.mr1"));
    EXPECT_EQ (archive.loadFileAsString(), "older archive");
    // Counts only files directly in temp.folder, where the sample itself is the one expected; the
    // archive lies in a subfolder.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary FLAC file is left";
}

// Two archives with the same entry, one closed properly and one that simply ends after it. Only
// the first counts as extracted, although the data of the entry is whole in both.
TEST (MlacArchiver, AnArchiveCutShortBetweenEntriesIsNoCompleteExtraction)
{
    ScopedTempFolder temp;
    juce::AudioBuffer<float> audio (1, 3000);
    audio.clear();
    const auto flac = makeFlac (audio, 44100);

    struct Case { const char* name; bool withEnd; bool extracted; };
    const Case cases[] = { { "Complete", true, true }, { "Cut", false, false } };

    for (const auto& c : cases)
    {
        ArchiveBuilder b (temp.folder, c.name);
        b.metadata ("{}");
        b.monolith ("First.ch1", juce::Time (2020, 1, 1, 0, 0), flac);
        // Built from the builder's base path, since in the cut case finish() is not called and so
        // returns no file.
        const auto archive = b.base.withFileExtension (".mr1");

        // Without finish(), resetting the stream only closes the file, so the cut falls exactly
        // behind a complete entry.
        if (c.withEnd)
            b.finish();
        else
            b.out.reset();

        Log log;
        MlacArchiver archiver;
        archiver.setListener (&log);
        const auto target = temp.folder.getChildFile (juce::String (c.name) + " target");
        EXPECT_EQ (archiver.extractSampleData (makeData (archive, target, MlacArchiver::ForceOverwrite)), c.extracted) << c.name;
        EXPECT_EQ (log.errors, c.extracted ? juce::StringArray() : juce::StringArray ("Read error")) << c.name;
        // A monolith in the target is therefore no sign of success; a caller has to go by the
        // return value.
        EXPECT_TRUE (target.getChildFile ("First.ch1").existsAsFile()) << c.name << ": the entries before the cut stay";
    }
}
