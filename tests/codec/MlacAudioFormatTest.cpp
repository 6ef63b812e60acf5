/*
 * Writes audio through the MLAC format's writer, reads it back and compares it word by word; also
 * checks the plain uncompressed layout, file recognition, failure reporting and damaged input.
 * Most tests fill a JUCE float buffer, turn it into bytes with writeWithWriter, open those with
 * openReader and hand the result of readAll to expectSameWords. The compressed form works in
 * frames of 4096 samples, so decoded audio can be longer than what was written, with zeros at the
 * end. Random input comes from fixed seeds and repeats from run to run. Two tests also need the
 * ALSA sample sounds installed on the machine.
 */
#include "CodecTestHelpers.h"
#include "codec/MlacAudioFormat.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

using namespace mivo::test;

namespace
{
// Both sizes are narrowed to int, so this suits only short test audio; the whole stream has to fit
// in one buffer.
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> b ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&b, 0, (int) reader.lengthInSamples, 0, true, true);
    return b;
}

// With samplesPerCall at 0 everything goes out in a single write. Otherwise it is cut up, and the
// cut matters: each compressed write begins a new frame, so the same audio can give a longer file.
juce::MemoryBlock writeWithWriter (const juce::AudioBuffer<float>& audio, double rate, int samplesPerCall = 0)
{
    mlac::MivoLosslessAudioFormat format;
    // The writer takes ownership of this stream and deletes it in its own destructor. The raw
    // pointer is kept only to fetch the bytes while the writer is still alive.
    auto* out = new juce::MemoryOutputStream();
    juce::MemoryBlock result;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, rate, (unsigned int) audio.getNumChannels(), 16, {}, 0));
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns a block; hence EXPECT here.
        EXPECT_NE (writer, nullptr);
        // An empty buffer makes step 0, but the loop below is then never entered, so it cannot
        // spin.
        const int step = samplesPerCall > 0 ? samplesPerCall : audio.getNumSamples();

        for (int start = 0; start < audio.getNumSamples(); start += step)
            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, start, juce::jmin (step, audio.getNumSamples() - start)));

        // Flush has to come before the copy, because compressed data reaches the stream only then.
        // The copy has to be made inside this scope, before the writer takes the stream down with
        // it.
        EXPECT_TRUE (writer->flush());
        result = out->getMemoryBlock();
    }
    return result;
}

std::unique_ptr<mlac::MivoLosslessAudioFormatReader> openReader (const juce::MemoryBlock& data)
{
    // Passing true makes the stream keep its own copy of the bytes, so callers may pass a
    // temporary block, as several tests do.
    return std::make_unique<mlac::MivoLosslessAudioFormatReader> (new juce::MemoryInputStream (data, true));
}

// Every sample must come back as the word the writer made of it.
void expectSameWords (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& decoded)
{
    // Longer is allowed because of frame padding, shorter is not. A failed ASSERT leaves only this
    // helper; the calling test carries on.
    ASSERT_GE (decoded.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (decoded.getNumChannels(), input.getNumChannels());

    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // Scaling comes before clamping and the range is symmetric: 1.5 becomes 49150.5 and
            // then 32767, -3.0 becomes -32767, and -32768 is never expected.
            const int expected = juce::roundToInt (juce::jlimit (-32767.0f, 32767.0f, input.getSample (c, i) * 32767.0f));
            const int actual = juce::roundToInt (decoded.getSample (c, i) * 32767.0f);
            ASSERT_EQ (actual, expected) << "channel " << c << " sample " << i;
            // Beyond the right word, the float itself must match exactly: the division is done in
            // double and narrowed once. Dividing in another precision could differ in the last bit
            // and fail here.
            ASSERT_EQ (decoded.getSample (c, i), (float) ((double) expected / 32767.0));
        }

    // What follows the input is the padding of the last frame and must be pure silence.
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = input.getNumSamples(); i < decoded.getNumSamples(); ++i)
            ASSERT_EQ (decoded.getSample (c, i), 0.0f);
}

// Joins up to maxFiles recordings end to end. Their sample rates are ignored, since only the
// sample values matter here. If the folder is missing the result is empty, which the caller's
// length check reports.
juce::AudioBuffer<float> loadAlsaSounds (int numChannels, int maxFiles)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    const auto files = juce::File ("/usr/share/sounds/alsa").findChildFiles (juce::File::findFiles, false, "*.wav");
    juce::Array<juce::File> sorted (files);
    // Directory listings come in no guaranteed order, so sorting keeps the test material the same
    // on each run.
    sorted.sort();

    juce::AudioBuffer<float> all (numChannels, 0);

    for (int f = 0; f < juce::jmin (maxFiles, sorted.size()); ++f)
    {
        std::unique_ptr<juce::AudioFormatReader> r (manager.createReaderFor (sorted[f]));
        // A skipped file still uses up one of the maxFiles turns.
        if (r == nullptr)
            continue;

        const int start = all.getNumSamples();
        // The last argument keeps the samples gathered so far; without it each file would wipe out
        // the ones before.
        all.setSize (numChannels, start + (int) r->lengthInSamples, true);
        juce::AudioBuffer<float> one ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&one, 0, one.getNumSamples(), 0, true, true);

        // Rotating by the file index varies the channel assignment: for f = 1 a stereo file is
        // stored with its sides swapped. The modulo sends a mono file to every output channel.
        for (int c = 0; c < numChannels; ++c)
            all.copyFrom (c, start, one, (c + f) % one.getNumChannels(), 0, one.getNumSamples());
    }

    return all;
}
} // namespace

// The match is by name alone and case-sensitive. It is also wider than the advertised extension
// list: .ch12 and .ch1b are accepted though getFileExtensions does not list them, while .ch with
// no digit is refused.
TEST (MlacAudioFormat, HandlesItsOwnExtensionsOnly)
{
    mlac::MivoLosslessAudioFormat format;
    struct Case { const char* name; bool accepted; };
    const Case cases[] = { { "a.mlac", true }, { "a.ch3", true }, { "a.ch1b", true }, { "a.ch12", true },
                           { "a.MLAC", false }, { "a.wav", false }, { "a.chord", false }, { "a.patch", false },
                           { "a", false }, { "a.ch", false } };

    for (const auto& tc : cases)
        EXPECT_EQ (format.canHandleFile (juce::File ("/tmp").getChildFile (tc.name)), tc.accepted) << tc.name;

    EXPECT_EQ (format.getFormatName(), "MLAC");
    EXPECT_EQ (format.getFileExtensions(), (juce::StringArray { ".mlac", ".ch1", ".ch2", ".ch3", ".ch4", ".ch5" }));
    // Refused writers leave the stream to the caller.
    juce::MemoryOutputStream stream;
    // Three channels is the reason for refusal, as this rate and bit depth are accepted elsewhere.
    // The stream lives on the stack, so a format that deleted it on failure would crash the test.
    EXPECT_EQ (format.createWriterFor (&stream, 44100, 3, 16, {}, 0), nullptr);
}

TEST (MlacAudioFormat, RealRecordingsRoundTripBitExactly)
{
    for (int numChannels : { 1, 2 })
    {
        const auto audio = loadAlsaSounds (numChannels, 3);
        // These two checks guard the test material: enough audio to be meaningful, and a length
        // that leaves the last frame partly filled so that padding is really exercised.
        ASSERT_GT (audio.getNumSamples(), 100000);
        ASSERT_NE (audio.getNumSamples() % 4096, 0);

        const auto file = writeWithWriter (audio, 48000.0);
        auto reader = openReader (file);
        ASSERT_TRUE (reader->isValid());
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ ((int) reader->numChannels, numChannels);
        // Integer division rounds up to whole frames: 100001 samples would give 104096 / 4096 = 25
        // frames, that is 102400 samples.
        EXPECT_EQ (reader->lengthInSamples, (audio.getNumSamples() + 4095) / 4096 * 4096);
        expectSameWords (audio, readAll (*reader));

        // The codec must actually compress speech.
        EXPECT_LT ((double) file.getSize(), 0.8 * 2.0 * audio.getNumSamples() * numChannels);
    }
}

TEST (MlacAudioFormat, GeneratedSignalsRoundTripBitExactly)
{
    // The generator is called with the channel first and the sample index second.
    struct Case { const char* name; int numChannels; int length; std::function<float (int, int)> f; };
    juce::Random r (99);
    std::vector<float> noise (30000);
    for (auto& n : noise)
        n = r.nextFloat() * 2.0f - 1.0f;

    // The lengths matter as well: 4096 * 3 needs no padding, 4095 needs a single sample, the
    // others more. The second noise channel is the first one shifted by 7 samples, so the two are
    // related but not equal. The ramp runs from -1.0 at i = 0 to about 0.005 at i = 8999 without
    // ever wrapping, and the small steps added to the quiet sine are far below one 16-bit step.
    const Case cases[] = {
        { "silence stereo", 2, 4096 * 3, [] (int, int) { return 0.0f; } },
        { "full-scale noise stereo", 2, 10000, [&] (int c, int i) { return noise[(size_t) (i + 7 * c)]; } },
        { "24-bit ramp mono", 1, 9000, [] (int, int i) { return (float) ((i * 937) % 16777215 - 8388607) / 8388607.0f; } },
        { "24-bit quiet sine stereo", 2, 4095, [] (int c, int i) { return 0.001f * std::sin (0.001f * (float) i + (float) c) + (float) (i % 5) / 8388607.0f; } },
        { "clipping mono", 1, 5000, [] (int, int i) { return i % 2 == 0 ? 1.5f : -3.0f; } },
    };

    for (const auto& tc : cases)
    {
        juce::AudioBuffer<float> audio (tc.numChannels, tc.length);
        for (int c = 0; c < tc.numChannels; ++c)
            for (int i = 0; i < tc.length; ++i)
                audio.setSample (c, i, tc.f (c, i));

        auto reader = openReader (writeWithWriter (audio, 44100.0));
        SCOPED_TRACE (tc.name);
        expectSameWords (audio, readAll (*reader));
    }
}

TEST (MlacAudioFormat, EveryWriteStartsANewFrame)
{
    juce::AudioBuffer<float> audio (1, 10000);
    for (int i = 0; i < 10000; ++i)
        audio.setSample (0, i, std::sin ((float) i * 0.05f) * 0.5f);

    juce::AudioBuffer<float> first (1, 4096);
    first.copyFrom (0, 0, audio, 0, 0, 4096);
    // Two writes of 2048 samples each fill half a frame and are padded to 4096, so 4096 samples of
    // input become 8192 on reading. Code that streams small blocks therefore gets gaps of silence
    // in its audio.
    auto twoCalls = openReader (writeWithWriter (first, 44100.0, 2048));
    EXPECT_EQ (twoCalls->lengthInSamples, 8192);

    auto decoded = readAll (*twoCalls);
    // The second write is found at 4096, not at 2048; the gap between the two holds zeros.
    for (int i = 0; i < 2048; ++i)
    {
        ASSERT_EQ (juce::roundToInt (decoded.getSample (0, i) * 32767.0f), juce::roundToInt (audio.getSample (0, i) * 32767.0f));
        ASSERT_EQ (juce::roundToInt (decoded.getSample (0, 4096 + i) * 32767.0f), juce::roundToInt (audio.getSample (0, 2048 + i) * 32767.0f));
        ASSERT_EQ (decoded.getSample (0, 2048 + i), 0.0f);
    }

    // Written in one call, 10000 samples need three frames, 3 * 4096 = 12288, with padding only at
    // the end.
    EXPECT_EQ (openReader (writeWithWriter (audio, 44100.0))->lengthInSamples, 12288);
}

TEST (MlacAudioFormat, RawFilesReadAsPlainWords)
{
    // The first byte selects the channels, 0 for stereo and 1 for mono; the remaining 8 bytes make
    // two stereo frames of 4 bytes. The low byte comes first, so 0x00, 0x40 is 0x4000 = 16384,
    // which reads as 0.5.
    const juce::uint8 stereo[] = { 0, 0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F, 0x01, 0x00 };
    auto reader = openReader (juce::MemoryBlock (stereo, sizeof (stereo)));
    ASSERT_TRUE (reader->isRawFormat());
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 2);
    // The plain layout has no room for a sample rate, so the reader reports 44100 whatever the
    // audio was recorded at.
    EXPECT_EQ (reader->sampleRate, 44100.0);

    // One frame more than the data holds: the read past the end must overwrite the buffer's
    // undefined contents with zeros.
    juce::AudioBuffer<float> b (2, 3);
    reader->read (&b, 0, 3, 0, true, true);
    EXPECT_EQ (b.getSample (0, 0), 0.5f);
    EXPECT_EQ (b.getSample (1, 0), -0.5f);
    EXPECT_EQ (b.getSample (0, 1), 32767.0f / 32768.0f);
    EXPECT_EQ (b.getSample (1, 1), 1.0f / 32768.0f);
    EXPECT_EQ (b.getSample (0, 2), 0.0f);

    // A lone channel byte is a valid file with no audio.
    const juce::uint8 empty[] = { 0 };
    EXPECT_EQ (openReader (juce::MemoryBlock (empty, 1))->lengthInSamples, 0);

    // Plain words are divided by 32768, unlike compressed ones, so 0x8000 comes out as exactly
    // -1.0.
    const juce::uint8 mono[] = { 1, 0x00, 0x80, 0x00, 0x40 };
    auto monoReader = openReader (juce::MemoryBlock (mono, sizeof (mono)));
    EXPECT_EQ (monoReader->numChannels, 1u);
    juce::AudioBuffer<float> m (1, 2);
    monoReader->read (&m, 0, 2, 0, true, true);
    EXPECT_EQ (m.getSample (0, 0), -1.0f);
    EXPECT_EQ (m.getSample (0, 1), 0.5f);
}

// Without compression the writer writes the plain layout: one byte naming the channels, then interleaved
// little-endian words, exactly as many frames as were written (no padding to whole frames).
TEST (MlacAudioFormat, WithoutCompressionTheWriterWritesPlainInterleavedWords)
{
    for (int numChannels : { 1, 2 })
    {
        SCOPED_TRACE ("channels " + juce::String (numChannels));
        juce::AudioBuffer<float> audio (numChannels, 5001);
        juce::Random r (numChannels);

        // Sample 7 is out of range to exercise clipping; all others stay within 0.9 of zero.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, i == 7 ? 1.5f : (r.nextFloat() - 0.5f) * 1.8f);

        mlac::MivoLosslessAudioFormat format;
        auto* out = new juce::MemoryOutputStream();
        juce::MemoryBlock data;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 48000.0, (unsigned int) numChannels, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            mlac::MlacEncoder::Options o;
            o.useCompression = false;
            // The options belong to the concrete writer class, hence the cast. They are set before
            // the first write so that all the audio takes the uncompressed path.
            static_cast<mlac::MivoLosslessAudioFormatWriter*> (writer.get())->setOptions (o);

            // Two calls, the first longer than the writer's own chunk.
            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, 3000));
            // Unlike compressed frames, consecutive plain writes join without a gap: 3000 + 2001
            // gives exactly 5001 samples.
            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 3000, 2001));
            EXPECT_TRUE (writer->flush());
            data = out->getMemoryBlock();
        }

        // For 5001 samples this is 10003 bytes in mono and 20005 in stereo.
        ASSERT_EQ (data.getSize(), (size_t) (1 + 2 * numChannels * audio.getNumSamples()));
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        EXPECT_EQ (bytes[0], numChannels == 2 ? 0 : 1);

        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int c = 0; c < numChannels; ++c)
            {
                // Skips the channel byte, then two bytes per word: in stereo, sample 2 of channel
                // 1 is word 5 and starts at byte 11.
                const auto* b = bytes + 1 + 2 * (i * numChannels + c);
                // The cast to 16 bits restores the sign: bytes 0x00, 0xC0 combine to 49152 and
                // become -16384.
                const auto word = (juce::int16) (b[0] | (b[1] << 8));
                const auto expected = juce::roundToInt (juce::jlimit (-32767.0f, 32767.0f, audio.getSample (c, i) * 32767.0f));
                ASSERT_EQ ((int) word, expected) << "sample " << i << " channel " << c;
            }

        auto reader = openReader (data);
        ASSERT_TRUE (reader->isRawFormat());
        EXPECT_EQ (reader->numChannels, (unsigned int) numChannels);
        EXPECT_EQ (reader->lengthInSamples, audio.getNumSamples());

        const auto decoded = readAll (*reader);
        // The writer scales by 32767 but plain words are read back over 32768, so the decoded
        // value is compared with the stored word and not with the input. A full-scale sample
        // returns as 32767 / 32768, which is why expectSameWords cannot be used here.
        const auto* last = bytes + 1 + 2 * ((audio.getNumSamples() - 1) * numChannels);
        EXPECT_EQ (decoded.getSample (0, audio.getNumSamples() - 1), (float) (juce::int16) (last[0] | (last[1] << 8)) / 32768.0f);
    }
}

TEST (MlacAudioFormat, ForeignAndDamagedFilesAreRefusedSoOtherFormatsGetTheirTurn)
{
    ScopedTempFolder temp;
    juce::AudioFormatManager manager;
    // Registration order decides who is asked first about a stream, so the codec must come before
    // the basic formats for this test to mean anything. The manager takes ownership of the format.
    manager.registerFormat (new mlac::MivoLosslessAudioFormat(), false);
    manager.registerBasicFormats();

    // A WAV stream is tried by the codec first and must reach the WAV reader.
    const juce::File wav ("/usr/share/sounds/alsa/Front_Center.wav");
    std::unique_ptr<juce::AudioFormatReader> viaStream (manager.createReaderFor (wav.createInputStream()));
    ASSERT_NE (viaStream, nullptr);
    EXPECT_EQ (viaStream->getFormatName(), "WAV file");

    // A damaged .ch1 gives no reader instead of an empty one.
    auto damaged = temp.folder.getChildFile ("Broken.ch1");
    // The escape ends after 03 because n is not a hex digit, so the file starts with byte 3, which
    // is neither of the plain layout's channel values.
    damaged.replaceWithText ("\x03not an mlac file at all");
    EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (damaged)), nullptr);

    juce::AudioBuffer<float> audio (1, 5000);
    audio.clear();
    audio.setSample (0, 10, 0.25f);
    auto good = temp.folder.getChildFile ("Good.ch1");
    // Both temporary blocks live until the end of the statement, so the pointer stays valid. Data
    // and size come from two separate encodings, which relies on equal input giving equal output.
    good.replaceWithData (writeWithWriter (audio, 44100).getData(), writeWithWriter (audio, 44100).getSize());
    std::unique_ptr<juce::AudioFormatReader> goodReader (manager.createReaderFor (good));
    ASSERT_NE (goodReader, nullptr);
    EXPECT_EQ (goodReader->getFormatName(), "MLAC");

    // The stream is left to the caller when asked.
    mlac::MivoLosslessAudioFormat format;
    // The stream is on the stack and the false below forbids deleting it on failure. The length of
    // 12 leaves out the string's terminator.
    juce::MemoryInputStream foreign ("RIFF....WAVE", 12, false);
    EXPECT_EQ (format.createReaderFor (&foreign, false), nullptr);
}

namespace
{
// A stream that refuses any write ending past a fixed position. A refused write is dropped whole
// and does not move the position: with a limit of 100, 10 bytes at position 90 pass and 11 fail.
// The limit is on position, not on the total written, so after seeking back small writes succeed
// again.
struct FailingStream : juce::OutputStream
{
    explicit FailingStream (size_t limit) : bytesAllowed (limit) {}
    void flush() override {}
    bool setPosition (juce::int64 p) override { position = p; return true; }
    juce::int64 getPosition() override { return position; }
    bool write (const void*, size_t n) override
    {
        if ((size_t) position + n > bytesAllowed)
            return false;
        position += (juce::int64) n;
        return true;
    }
    size_t bytesAllowed;
    juce::int64 position = 0;
};
} // namespace

TEST (MlacAudioFormat, WriteFailuresAreReportedAndFlushHappensOnce)
{
    mlac::MivoLosslessAudioFormat format;
    juce::AudioBuffer<float> audio (2, 9000);
    for (int i = 0; i < 9000; ++i)
    {
        audio.setSample (0, i, std::sin ((float) i * 0.3f) * 0.9f);
        audio.setSample (1, i, std::cos ((float) i * 0.2f) * 0.7f);
    }

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new FailingStream (100), 44100, 2, 16, {}, 0));
        // Writing succeeds although the stream takes only 100 bytes, because the output is not
        // produced until flush. Callers must therefore check the result of flush to learn of a
        // full disk.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, 9000));
        EXPECT_FALSE (writer->flush());
        // The failure is remembered: a second flush must not turn it into success.
        EXPECT_FALSE (writer->flush());
    }

    auto* out = new juce::MemoryOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 44100, 2, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, 9000);
    ASSERT_TRUE (writer->flush());
    const auto size = out->getDataSize();
    // A repeated flush reports success again but must not append the audio a second time, hence
    // the size comparison.
    ASSERT_TRUE (writer->flush());
    EXPECT_EQ (out->getDataSize(), size);
    EXPECT_FALSE (writer->writeFromAudioSampleBuffer (audio, 0, 100)); // the data stream is gone after flushing
}

TEST (MlacAudioFormat, VeryLargeInputIsBufferedInATemporaryFileNextToTheTarget)
{
    ScopedTempFolder temp;
    const auto target = temp.folder.getChildFile ("Big.ch1");
    mlac::MivoLosslessAudioFormat format;

    juce::AudioBuffer<float> audio (2, 20000);
    for (int i = 0; i < 20000; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, std::sin ((float) i * (0.01f + 0.01f * (float) c)) * 0.8f);

    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (target), 48000, 2, 16, {}, 0));
        auto* mlacWriter = dynamic_cast<mlac::MivoLosslessAudioFormatWriter*> (writer.get());
        ASSERT_NE (mlacWriter, nullptr);
        // Announcing a huge size is enough to switch to the temporary file, so the test need not
        // write that much. The cast applies before the shift, which would overflow a 32-bit int.
        mlacWriter->preallocate ((juce::int64) 1 << 31);
        ASSERT_TRUE (mlacWriter->isUsingTemporaryFile());
        // The target itself and the temporary file beside it.
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 2);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, 20000));
        ASSERT_TRUE (writer->flush());
    }

    // Once the writer is gone only the target may remain. The count is taken after the scope
    // closes, so clean-up in the destructor counts too.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    auto reader = std::make_unique<mlac::MivoLosslessAudioFormatReader> (target.createInputStream().release());
    expectSameWords (audio, readAll (*reader));
}

TEST (MlacAudioFormat, MutatedAndTruncatedFilesFailCleanly)
{
    // 13288 samples make three full frames and a partly filled fourth, 16384 samples once padded.
    juce::AudioBuffer<float> audio (2, 3 * 4096 + 1000);
    juce::Random source (5);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        audio.setSample (0, i, std::sin ((float) i * 0.02f) * 0.01f);                     // decimated blocks
        audio.setSample (1, i, (source.nextFloat() - 0.5f) * (i < 8192 ? 0.02f : 1.9f));  // narrow and raw blocks
    }

    const auto original = writeWithWriter (audio, 44100.0);
    mlac::MivoLosslessAudioFormat format;
    int opened = 0;

    for (int seed = 0; seed < 600; ++seed)
    {
        juce::Random r (seed);
        juce::MemoryBlock data (original);
        auto* bytes = static_cast<juce::uint8*> (data.getData());

        // A third of the seeds cut the file to between 1 byte and one less than its full size. The
        // rest keep the size and overwrite bytes: up to 4 for even seeds, up to 40 for odd ones.
        if (seed % 3 == 0)
            data.setSize ((size_t) (1 + r.nextInt ((int) original.getSize() - 1))); // JUCE cannot copy an empty block
        else
        {
            const int numMutations = 1 + r.nextInt (seed % 2 == 0 ? 4 : 40);
            for (int m = 0; m < numMutations; ++m)
            {
                // Favour the header and the sub-block headers near the start of blocks.
                const int range = r.nextBool() ? 80 : (int) data.getSize();
                bytes[r.nextInt (range)] = (juce::uint8) r.nextInt (256);
            }
        }

        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, true), true));

        // Refusing a damaged file is a valid outcome; only files that do open are examined
        // further.
        if (reader == nullptr)
            continue;

        ++opened;
        ASSERT_LE (reader->numChannels, 2u);
        // Damaged header fields must not lead to absurd sizes: at most 4194304 samples may be
        // claimed.
        ASSERT_LE (reader->lengthInSamples, (juce::int64) 1 << 22);

        // 5000 samples is more than one frame, so every read crosses a frame boundary. At least
        // one channel is allocated even if the reader claims none.
        juce::AudioBuffer<float> out ((int) juce::jmax (1u, reader->numChannels), 5000);
        // The starts are out of order on purpose: forward jumps, a read running over the end, then
        // a jump back to 3. The clamp covers files shorter than 10 samples. The check below sees
        // only the last read's output; the earlier ones are there to drive the decoder.
        for (juce::int64 start : { (juce::int64) 0, (juce::int64) 4000, (juce::int64) 12000, reader->lengthInSamples - 10, (juce::int64) 3 })
            reader->read (&out, 0, 5000, juce::jmax ((juce::int64) 0, start), true, true);

        for (int c = 0; c < out.getNumChannels(); ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
    }

    // Without this the test would pass even if every damaged file were refused and nothing
    // decoded.
    EXPECT_GT (opened, 100);
}

// Reads spanning whole frames decode those straight into the target: word reads must give the decoder's words
// with the normalisation shifts of every quarter, and float reads the float each word stands for with its
// quarter's shift, for reads starting and ending anywhere.
TEST (MlacAudioFormat, ReadsAcrossWholeFramesKeepTheWordsAndShiftsOfEveryQuarter)
{
    constexpr int total = 6 * 4096 + 1000;

    for (int numChannels : { 1, 2 })
    {
        std::vector<std::vector<juce::int16>> channels;

        for (int c = 0; c < numChannels; ++c)
        {
            // Loud noise, a quiet sine (shifted), silence, quiet noise and a loud sine by turns, quarter by quarter.
            auto words = makeNoise (total, 20000, 7 + c);
            const auto quiet = makeSine (total, 300 + 100 * c, 250);
            const auto quietNoise = makeNoise (total, 40, 11 + c);
            const auto loud = makeSine (total, 25000, 900 + 50 * c);

            for (int i = 0; i < total; ++i)
            {
                // Five kinds over four quarters of 1024 samples move the pattern on with each
                // frame: frame 0 starts with kind 0, frame 1 with kind 4. Adding c keeps the two
                // channels on different kinds at any moment.
                const int kind = (i / 1024 + c) % 5;
                words[(size_t) i] = kind == 1 ? quiet[(size_t) i]
                                  : kind == 2 ? (juce::int16) 0
                                  : kind == 3 ? quietNoise[(size_t) i]
                                  : kind == 4 ? loud[(size_t) i]
                                              : words[(size_t) i];
            }

            channels.push_back (std::move (words));
        }

        mlac::MlacEncoder::Options options;
        options.normalisationMode = 2;
        const auto file = encodeToFile (wordsToFloat (channels), options);

        // The stream refers to the block without copying it, so file must outlive the reader.
        mlac::MivoLosslessAudioFormatReader reader (new juce::MemoryInputStream (file, false));
        ASSERT_TRUE (reader.isValid());
        auto& state = reader.getDecodingState();
        int numShifted = 0;

        // Chosen around frame edges. From 4095, 8194 samples take in frames 1 and 2 whole plus one
        // sample on either side; from 8191, 4096 samples contain no whole frame at all.
        const std::pair<juce::int64, int> reads[] = { { 0, total }, { 0, 3 * 4096 }, { 0, 4096 + 1 }, { 1, 3 * 4096 },
                                                      { 4095, 2 * 4096 + 2 }, { 4096, 4 * 4096 }, { 5000, total - 5000 },
                                                      { 8192, 4096 + 1 }, { 2 * 4096 - 1, 4096 } };

        for (const auto& [start, count] : reads)
        {
            SCOPED_TRACE (juce::String (numChannels) + " channels from " + juce::String (start) + ", " + juce::String (count));
            // The first buffer holds 16-bit words, the second floats. Only the word buffer's
            // normalisation ranges are used below, to work out what the float read should have
            // produced.
            mivo::SampleBuffer words (false, numChannels, count), floats (true, numChannels, count);
            ASSERT_TRUE (state.readCompressed (words, start, count));
            ASSERT_TRUE (state.readCompressed (floats, start, count));

            const auto expectedWords = decodeWords (file, start, count);

            for (int c = 0; c < numChannels; ++c)
            {
                const auto* w = words.getInt16Channel (c).getData();
                ASSERT_EQ (std::vector<juce::int16> (w, w + count), expectedWords[(size_t) c]) << "channel " << c;

                std::vector<int> shifts ((size_t) count, 0);

                // Ranges count from the start of the read, not of the file, and end is exclusive.
                // Samples outside any range keep shift 0. Each channel has its own shift within a
                // range.
                for (const auto& r : words.getNormalisationRanges())
                    for (int i = r.start; i < r.end; ++i)
                        shifts[(size_t) i] = c == 0 ? r.leftShift : r.rightShift;

                for (int i = 0; i < count; ++i)
                {
                    float expected = 0.0f;
                    // Converted one sample at a time because the shift can change from one sample
                    // to the next.
                    mivo::convertWordsToFloat (w + i, &expected, 1, shifts[(size_t) i]);
                    numShifted += shifts[(size_t) i] != 0 ? 1 : 0;
                    ASSERT_EQ (floats.getFloatBuffer().getSample (c, i), expected) << "channel " << c << ", sample " << i;
                }
            }
        }

        // Proves that shifted quarters really occurred, in mono and in stereo separately since the
        // counter restarts for each. With all shifts at 0 the comparisons above would say nothing
        // about them.
        EXPECT_GT (numShifted, 0);
    }
}
