/*
 * Exercises the codec at byte level and at sample level: headers are written, read back and
 * damaged, blocks are encoded and inspected, and decoded words are compared with the samples that
 * went in. Many tests build a file in memory with encodeToFile and read it back with decodeWords,
 * while others drive MlacHeader and MlacDecoder directly to check stream positions, float targets
 * and truncated input. HandBuiltFile writes sub-blocks by hand and keeps its own copy of the
 * template, so its expected words do not come from the encoder. The last tests compare the vector
 * and portable rebuilds of decimated runs and pin the rounding of interpolated words. Random data
 * uses fixed seeds, so a failure can be repeated.
 */
#include "CodecTestHelpers.h"

#include "codec/BitUnpacking.h"

#include <gtest/gtest.h>

using namespace mivo::test;

namespace
{
// Assembles the value from single bytes, low byte first, so neither host byte order nor alignment
// matters. The caller must leave four readable bytes at pos, as nothing is checked here.
juce::uint32 readU32 (const juce::MemoryBlock& b, size_t pos)
{
    const auto* d = static_cast<const juce::uint8*> (b.getData()) + pos;
    return (juce::uint32) d[0] | ((juce::uint32) d[1] << 8) | ((juce::uint32) d[2] << 16) | ((juce::uint32) d[3] << 24);
}

juce::uint8 byteAt (const juce::MemoryBlock& b, size_t pos)
{
    return static_cast<const juce::uint8*> (b.getData())[pos];
}
} // namespace

TEST (MlacHeader, CheckWordRule)
{
    // The low half carries the chosen value and the high half is derived from it. For 0x1234 the
    // whole word is 0x03A81234, which writeInt stores low byte first as 34 12 A8 03.
    const auto w = mlac::makeCheckWord (0x1234);
    juce::MemoryOutputStream out;
    out.writeInt ((int) w);
    const auto* d = static_cast<const juce::uint8*> (out.getData());
    EXPECT_EQ (d[0], 0x34); EXPECT_EQ (d[1], 0x12); EXPECT_EQ (d[2], 0xA8); EXPECT_EQ (d[3], 0x03);

    EXPECT_TRUE (mlac::isValidCheckWord (w));
    // A zero word has to fail, so that a zero-filled area cannot pass for a valid check.
    EXPECT_FALSE (mlac::isValidCheckWord (0));
    // Flips the lowest bit of the derived half and leaves the low half alone, so the two no longer
    // agree.
    EXPECT_FALSE (mlac::isValidCheckWord (w ^ 0x10000));

    for (int i = 0; i < 1000; ++i)
    {
        const auto fresh = mlac::createCheckWord();
        ASSERT_TRUE (mlac::isValidCheckWord (fresh));
        // The low half of a fresh word stays within 2 to 65534, which leaves out 0, 1 and 65535.
        // The word is random, hence the many rounds.
        ASSERT_GE (fresh & 0xFFFF, 2u);
        ASSERT_LE (fresh & 0xFFFF, 65534u);
    }
}

TEST (MlacHeader, WriteAndReadBack)
{
    struct Case { double rate; int channels; juce::uint8 formatByte; };
    // The expected byte combines the rate in the top two bits, the channel count shifted left by
    // two, and a set lowest bit. For 48000 and stereo that is 0x40 + 8 + 1 = 0x49. The rate 22050
    // has no code here and gets the bits of 44100, so it reads back as 44100.
    const Case cases[] = { { 44100, 2, 0x09 }, { 44100, 1, 0x05 }, { 48000, 2, 0x49 }, { 96000, 1, 0xC5 }, { 22050, 2, 0x09 } };

    for (const auto& tc : cases)
    {
        mlac::MlacHeader h (false, 0, tc.rate, tc.channels, 16, true, 3);
        // Offsets count from the end of the header, not from the start of the file. The first one
        // stays at 0.
        h.blockOffsets[1] = 100;
        h.blockOffsets[2] = 250;
        juce::MemoryOutputStream out;
        ASSERT_TRUE (h.write (out));
        // The fixed part takes 11 bytes and the offset table 4 bytes per block, so three blocks
        // give 23 bytes.
        EXPECT_EQ (out.getDataSize(), 11u + 12u);
        EXPECT_EQ (static_cast<const juce::uint8*> (out.getData())[6], tc.formatByte);
        // The reader checks the block count against the bytes that follow. 300 bytes reach past
        // the last offset, 250, and exceed the minimum of 22 bytes for each of three stereo
        // frames.
        out.writeRepeatedByte (0, 300); // room for the three frames

        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        mlac::MlacHeader back (in);
        ASSERT_TRUE (back.isValid);
        EXPECT_EQ (back.version, 3);
        EXPECT_EQ (back.getNumChannels(), tc.channels);
        EXPECT_EQ (back.getSampleRate(), tc.rate == 22050 ? 44100.0 : tc.rate);
        EXPECT_EQ (back.getBitsPerSample(), 16);
        EXPECT_EQ (back.headerSize, 23u);
        EXPECT_EQ (back.getLengthInSamples(), 3 * 4096);
        // Position 5000 lies in block 1 (4096 to 8191), whose offset is 100. Passing true adds the
        // 23 header bytes and gives 123.
        EXPECT_EQ (back.getOffsetForReadPosition (5000, false), 100u);
        EXPECT_EQ (back.getOffsetForReadPosition (5000, true), 123u);
        // A position at or past the end has no block, and 0 reports that.
        EXPECT_EQ (back.getOffsetForReadPosition (3 * 4096, true), 0u);
        // The block after the one holding 5000 is block 2, at 250 + 23 = 273. Position 9000 is
        // already in the last block, so there is no next one and the result is 0.
        EXPECT_EQ (back.getOffsetForNextBlock (5000), 273u);
        EXPECT_EQ (back.getOffsetForNextBlock (9000), 0u);
    }
}

TEST (MlacHeader, EmptyFileAndDamagedOrForeignHeaders)
{
    mlac::MlacHeader empty (false, 0, 44100, 2, 16, true, 0);
    juce::MemoryOutputStream out;
    empty.write (out);
    // With no blocks there is no offset table, so the file is just the fixed part. It is still
    // valid and has a length of zero.
    ASSERT_EQ (out.getDataSize(), 11u);

    {
        juce::MemoryInputStream in (out.getData(), 11, false);
        mlac::MlacHeader h (in);
        EXPECT_TRUE (h.isValid);
        EXPECT_EQ (h.getLengthInSamples(), 0);
    }

    // Works on a copy, so the damage from one check does not carry over into the next. The header
    // is parsed in full before the local stream goes away.
    auto damaged = [&] (int pos, juce::uint8 value)
    {
        juce::MemoryBlock b (out.getData(), out.getDataSize());
        static_cast<juce::uint8*> (b.getData())[pos] = value;
        juce::MemoryInputStream in (b, false);
        return mlac::MlacHeader (in);
    };

    // Bytes 1 to 4 hold the check word. Byte 3 is the low byte of its derived half and byte 4 the
    // high one, so both of these changes break the match with the low half.
    EXPECT_FALSE (damaged (3, (juce::uint8) (byteAt (out.getMemoryBlock(), 3) ^ 1)).isValid); // product mismatch
    EXPECT_FALSE (damaged (4, (juce::uint8) (byteAt (out.getMemoryBlock(), 4) ^ 0x80)).isValid);
    EXPECT_FALSE (damaged (0, 4).isValid); // no such version

    {
        juce::MemoryBlock zeroCheck (out.getData(), out.getDataSize());
        for (int i = 1; i <= 4; ++i)
            static_cast<juce::uint8*> (zeroCheck.getData())[i] = 0;
        juce::MemoryInputStream in (zeroCheck, false);
        EXPECT_FALSE (mlac::MlacHeader (in).isValid);
    }

    // A block count the file cannot hold is damage, not a reason to allocate.
    {
        juce::MemoryBlock b (out.getData(), out.getDataSize());
        auto* d = static_cast<juce::uint8*> (b.getData());
        // Bytes 7 to 10 are the block count, low byte first, so this asks for 0x7FFFFFFF blocks.
        // Their offset table alone would need almost 8 GiB, while the file has 11 bytes.
        d[7] = 0xFF; d[8] = 0xFF; d[9] = 0xFF; d[10] = 0x7F;
        juce::MemoryInputStream in (b, false);
        EXPECT_FALSE (mlac::MlacHeader (in).isValid);
    }

    // So is one whose frames the data cannot hold, though its offset table fits: each frame needs at least its
    // two words and a sub-block header per channel.
    for (const int dataBytes : { 1000 * 22 - 1, 1000 * 22 })
    {
        // The minimum for a channel is 8 bytes of block words plus a 3-byte sub-block header, so a
        // stereo frame needs 22. A thousand frames are accepted with 22000 bytes and refused with
        // 21999, and a refused header reports no samples.
        mlac::MlacHeader big (false, 0, 44100, 2, 16, true, 1000);
        juce::MemoryOutputStream file;
        big.write (file);
        file.writeRepeatedByte (0, (size_t) dataBytes);
        juce::MemoryInputStream in (file.getData(), file.getDataSize(), false);
        const mlac::MlacHeader back (in);
        EXPECT_EQ (back.isValid, dataBytes == 1000 * 22) << dataBytes;
        EXPECT_EQ (back.getLengthInSamples(), back.isValid ? 1000 * 4096 : 0);
    }

    for (juce::uint8 first : { (juce::uint8) 0, (juce::uint8) 1 })
    {
        // The old raw form has a single header byte, 0 for stereo or 1 for mono, followed directly
        // by 16-bit words with the low byte first. The four bytes here are the words 3 and -3.
        const juce::uint8 raw[] = { first, 0x03, 0x00, 0xFD, 0xFF };
        juce::MemoryInputStream in (raw, sizeof (raw), false);
        mlac::MlacHeader h (in);
        EXPECT_TRUE (h.isValid);
        EXPECT_TRUE (h.isOldFormat);
        EXPECT_EQ (h.headerSize, 1u);
        EXPECT_EQ (h.getNumChannels(), first == 0 ? 2 : 1);
    }
}

TEST (MlacCodec, SilenceBlockIsFourEmptyTemplateSubBlocks)
{
    juce::AudioBuffer<float> silence (1, 4096);
    silence.clear();
    const auto file = encodeToFile (silence);
    // The header is 11 + 4 = 15 bytes for one block. The block has 8 bytes of words and four
    // sub-block headers of 3 bytes, with no payload, which makes 20.
    ASSERT_EQ (file.getSize(), 15u + 20u);

    for (int i = 0; i < 4; ++i)
    {
        // 0x20 marks a template run, and index 0 in the low bits means that no payload follows.
        // The next two bytes are the word count, low byte first: 0x0400 = 1024, a quarter of the
        // frame.
        EXPECT_EQ (byteAt (file, 15 + 8 + 3 * (size_t) i), 0x20);
        EXPECT_EQ (byteAt (file, 15 + 9 + 3 * (size_t) i), 0x00);
        EXPECT_EQ (byteAt (file, 15 + 10 + 3 * (size_t) i), 0x04);
    }

    const auto words = decodeWords (file, 0, 4096);
    EXPECT_EQ (words[0], std::vector<juce::int16> (4096, 0));
}

TEST (MlacCodec, FullScaleNoiseFallsBackToRawWords)
{
    const auto noise = makeNoise (4096, 32767, 7);
    const auto file = encodeToFile (wordsToFloat ({ noise }));
    // Noise this loud gains nothing from packing, so the frame becomes one run: a 3-byte sub-block
    // header and 4096 words of two bytes, 8195 in all.
    ASSERT_EQ (file.getSize(), 15u + 8u + 8195u);
    // 0x30 is the template mark 0x20 with index 16, meaning whole 16-bit words. The count that
    // follows is 0x1000 = 4096, so the frame is not split into quarters.
    EXPECT_EQ (byteAt (file, 15 + 8), 0x30);
    EXPECT_EQ (byteAt (file, 15 + 9), 0x00);
    EXPECT_EQ (byteAt (file, 15 + 10), 0x10);
    EXPECT_EQ (decodeWords (file, 0, 4096)[0], noise);
}

TEST (MlacCodec, PartialFramesArePaddedWithSilence)
{
    auto left = makeSine (5000, 12000, 440);
    auto right = makeNoise (5000, 300, 3);
    const auto file = encodeToFile (wordsToFloat ({ left, right }));

    juce::MemoryInputStream in (file, false);
    mlac::MlacHeader header (in);
    // blockAmount counts frames and not channel blocks: 5000 samples fill one frame and 904
    // samples of a second, whether mono or stereo.
    ASSERT_EQ (header.blockAmount, 2u);
    EXPECT_EQ (header.getLengthInSamples(), 8192);

    // Each block of the last frame ends with the padding sub-block 0x20, 3192; the right block ends the file.
    EXPECT_EQ (byteAt (file, file.getSize() - 3), 0x20);
    // The padding covers 4096 - 904 = 3192 samples. Its run has no payload, so its 3-byte header
    // is the very end of the file.
    EXPECT_EQ ((int) byteAt (file, file.getSize() - 2) | ((int) byteAt (file, file.getSize() - 1) << 8), 3192);

    const auto words = decodeWords (file, 0, 8192);
    EXPECT_EQ (std::vector<juce::int16> (words[0].begin(), words[0].begin() + 5000), left);
    EXPECT_EQ (std::vector<juce::int16> (words[1].begin(), words[1].begin() + 5000), right);
    EXPECT_EQ (std::vector<juce::int16> (words[0].begin() + 5000, words[0].end()), std::vector<juce::int16> (3192, 0));
}

TEST (MlacCodec, RoundTripsEveryKindOfBlockBitExactly)
{
    struct Case { const char* name; std::vector<juce::int16> samples; };
    std::vector<Case> cases;
    cases.push_back ({ "quiet sine (decimated)", makeSine (20000, 40, 100) });
    cases.push_back ({ "loud sine", makeSine (20000, 32767, 1000) });
    cases.push_back ({ "low noise", makeNoise (20000, 5, 1) });
    cases.push_back ({ "mid noise", makeNoise (20000, 2000, 2) });
    cases.push_back ({ "full-scale noise", makeNoise (20000, 32767, 3) });

    // The noise just gives the vector its size, as the loop overwrites all of it. The square has a
    // period of 3000 samples, so its edges fall at changing places within frames and quarters.
    auto steps = makeNoise (20000, 1, 4);
    for (size_t i = 0; i < steps.size(); ++i)
        steps[i] = (juce::int16) (i % 3000 < 1500 ? 32767 : -32767);
    cases.push_back ({ "full-scale square", steps });

    for (const auto& tc : cases)
    {
        const auto file = encodeToFile (wordsToFloat ({ tc.samples }));
        // Reads back the original length and not the padded one: 20000 samples occupy five frames,
        // of which the last is partly silence.
        const auto words = decodeWords (file, 0, (int) tc.samples.size());
        EXPECT_EQ (words[0], tc.samples) << tc.name;
    }
}

TEST (MlacCodec, SmoothMaterialUsesDecimatedSubBlocks)
{
    const auto sine = makeSine (4096, 100, 50);
    const auto file = encodeToFile (wordsToFloat ({ sine }));

    // Walk the sub-blocks of the one block and count decimated ones.
    size_t pos = 15 + 8;
    int decimated = 0, produced = 0;
    mlac::BitCompressors::Collection c;

    while (produced < 4096)
    {
        const int h = byteAt (file, pos);
        const int w = byteAt (file, pos + 1) | (byteAt (file, pos + 2) << 8);
        pos += 3;

        // Bits above 0x20 mark a decimated run, and then the two bytes after the header byte are
        // not a word count. Their low five bits give the length as a power of two, and their high
        // byte is the index that packs the residuals.
        if (h >= 0x40)
        {
            ++decimated;
            const int n = 1 << (w & 0x1F);
            EXPECT_EQ (n, 1024);
            // Anchors come first: one for every four words and one more to close the run, so 257
            // for 1024. The other 767 words are residuals.
            pos += (size_t) c.getCompressor (h & 0x1F)->getByteAmount (n / 4 + 1);
            // A residual index of 0 means no residual bytes were stored, so there is nothing to
            // skip.
            if ((w >> 8) != 0)
                pos += (size_t) c.getCompressor (w >> 8)->getByteAmount (n - n / 4 - 1);
            produced += n;
        }
        else
        {
            pos += (size_t) c.getCompressor (h & 0x1F)->getByteAmount (w);
            produced += w;
        }
    }

    // The mono file has one block, so the walk has to end exactly at the end of the file. A single
    // wrong payload size would throw off all that follows it.
    EXPECT_EQ (pos, file.getSize());
    EXPECT_GT (decimated, 0);
    EXPECT_EQ (decodeWords (file, 0, 4096)[0], sine);
}

TEST (MlacCodec, ReadsFromAnyOffsetAndContinuesWithoutSeeking)
{
    const auto signal = makeSine (3 * 4096, 9000, 333);
    const auto file = encodeToFile (wordsToFloat ({ signal }));

    // Position 5000 is 904 samples into the second frame, so the decoder has to unpack the frame
    // from its start and drop what comes before.
    const auto part = decodeWords (file, 5000, 10);
    EXPECT_EQ (part[0], std::vector<juce::int16> (signal.begin() + 5000, signal.begin() + 5010));

    juce::MemoryInputStream in (file, false);
    mlac::MlacHeader header (in);
    mlac::MlacDecoder decoder;
    decoder.setVersion (header.version);
    mivo::SampleBuffer target (false, 1, 4096);

    ASSERT_TRUE (decoder.setupForRead (in, header, header.headerSize, 0));
    decoder.decode (target, false, in, 0, 4096);
    EXPECT_EQ (decoder.getReadPosition(), 4096);

    const auto positionAfterFirst = in.getPosition();
    // The decoder already stands at 4096, so this setup must leave the stream where it is. Seeking
    // here would cost a streaming caller on each consecutive read.
    ASSERT_TRUE (decoder.setupForRead (in, header, header.headerSize, 4096));
    EXPECT_EQ (in.getPosition(), positionAfterFirst);
    // Writes over the first frame in the target, so the comparison below sees the second frame
    // alone.
    decoder.decode (target, false, in, 4096, 4096);

    const auto* d = target.getInt16Channel (0).getData();
    EXPECT_EQ (std::vector<juce::int16> (d, d + 4096), std::vector<juce::int16> (signal.begin() + 4096, signal.begin() + 8192));
}

TEST (MlacCodec, NormalisationShiftsPerQuarter)
{
    mlac::MlacEncoder::Options options;
    options.normalisationMode = 2;
    mlac::MlacEncoder encoder (options);

    std::vector<float> input (4096, 0.0f);
    for (int i = 0; i < 1024; ++i)
    {
        input[(size_t) i] = (float) ((i % 2 == 0 ? 500 : -500)) / 32767.0f;       // width index 10
        input[(size_t) (1024 + i)] = (float) ((i % 2 == 0 ? 5000 : -5000)) / 32767.0f; // width index 13
        // Alternates between 0 and 1, so the one-step words sit at odd positions. The last quarter
        // is left silent.
        input[(size_t) (2048 + i)] = (float) (i % 2) / 32767.0f;                    // width index 1
    }

    std::vector<juce::int16> words (4096);
    // The result packs one shift per quarter of 1024 samples, with the first quarter in the lowest
    // byte.
    const auto shifts = encoder.convertToWords (input.data(), words.data(), 4096);
    // Width index 10 leaves 16 - 10 = 6 spare bits, and 500 * 64 = 32000 still fits a 16-bit word.
    EXPECT_EQ (shifts & 0xFF, 6u);
    // A shift by two would fit here, as 5000 * 4 = 20000, yet a quarter with so little headroom is
    // stored unshifted.
    EXPECT_EQ ((shifts >> 8) & 0xFF, 0u);
    // One step would have room for a larger shift, but the shift stops at 8, so the word 1 becomes
    // 256. The silent quarter gets no shift at all.
    EXPECT_EQ ((shifts >> 16) & 0xFF, 8u);
    EXPECT_EQ (shifts >> 24, 0u);
    EXPECT_EQ (words[0], 500 * 64);
    EXPECT_EQ (words[1024], 5000);
    EXPECT_EQ (words[2049], 256);
}

TEST (MlacCodec, NormalisedFilesDecodeCloserThanPlainWords)
{
    // A quiet signal that is not on the 16-bit grid: normalisation keeps more of it.
    juce::AudioBuffer<float> audio (1, 6000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.004f * std::sin ((float) i * 0.01f) + 0.0000013f * (float) (i % 7));

    mlac::MlacEncoder::Options normalised;
    normalised.normalisationMode = 2;

    auto maxError = [&] (const juce::MemoryBlock& file)
    {
        juce::MemoryInputStream in (file, false);
        mlac::MlacHeader header (in);
        mlac::MlacDecoder decoder;
        decoder.setVersion (header.version);
        // A float target is needed here, because the decoder can then divide the shift out without
        // rounding back to 16 bits.
        mivo::SampleBuffer target (true, 1, 6000);
        decoder.setupForRead (in, header, header.headerSize, 0);
        decoder.decode (target, false, in, 0, 6000);

        float err = 0.0f;
        for (int i = 0; i < 6000; ++i)
            err = juce::jmax (err, std::abs (target.getFloatBuffer().getSample (0, i) - audio.getSample (0, i)));
        return err;
    };

    const float plainError = maxError (encodeToFile (audio));
    const float normalisedError = maxError (encodeToFile (audio, normalised));
    // Rounding to the nearest word is off by at most half a step, and the small extra term allows
    // for float arithmetic.
    EXPECT_LE (plainError, 0.5f / 32767.0f + 1e-7f);
    // A gain of more than eight times needs more than three extra bits, so this fails if the
    // shifts are dropped or too small.
    EXPECT_LT (normalisedError, plainError / 8.0f);
}

TEST (MlacCodec, FloatSamplesAreExactlyTheWordDividedBy32767AndTheShift)
{
    // Every word the encoder can write, then a quiet signal that the normalising encoder stores with shifts.
    std::vector<juce::int16> everyWord;
    // Starts at -32767 because the scale of 32767 maps -1.0 there, and -32768 is not written. The
    // 65535 words are one short of 16 frames, so padding takes part too.
    for (int w = -32767; w <= 32767; ++w)
        everyWord.push_back ((juce::int16) w);

    juce::AudioBuffer<float> quiet (1, 3 * 4096);
    // The level grows with the frame number, with peaks near 131, 262 and 393 steps, so the frames
    // differ in how much headroom they have.
    for (int i = 0; i < quiet.getNumSamples(); ++i)
        quiet.setSample (0, i, 0.004f * std::sin ((float) i * 0.01f) * (float) (1 + i / 4096) + 0.0000013f * (float) (i % 7));

    mlac::MlacEncoder::Options normalised;
    normalised.normalisationMode = 2;

    struct Case { const char* name; juce::MemoryBlock file; int numSamples; };
    const Case cases[] = { { "every word", encodeToFile (wordsToFloat ({ everyWord })), (int) everyWord.size() },
                           { "normalised", encodeToFile (quiet, normalised), quiet.getNumSamples() } };

    for (const auto& tc : cases)
    {
        // Uses a fresh stream, header and decoder for each target, so no state passes between the
        // two decodes. ASSERT_TRUE leaves this lambda alone and not the whole test.
        auto decodeInto = [&] (mivo::SampleBuffer& target)
        {
            juce::MemoryInputStream in (tc.file, false);
            mlac::MlacHeader header (in);
            mlac::MlacDecoder decoder;
            decoder.setVersion (header.version);
            ASSERT_TRUE (decoder.setupForRead (in, header, header.headerSize, 0));
            EXPECT_EQ (decoder.decode (target, false, in, 0, tc.numSamples), tc.numSamples);
        };

        mivo::SampleBuffer words (false, 1, tc.numSamples), floats (true, 1, tc.numSamples);
        decodeInto (words);
        decodeInto (floats);

        // Samples outside the recorded ranges keep a shift of 0, which means the plain division by
        // 32767.
        std::vector<int> shiftOf ((size_t) tc.numSamples, 0);
        for (const auto& r : words.getNormalisationRanges())
            std::fill (shiftOf.begin() + r.start, shiftOf.begin() + r.end, (int) r.leftShift);

        int wrong = 0, shifted = 0;

        for (int i = 0; i < tc.numSamples; ++i)
        {
            const auto w = words.getInt16Channel (0).getData()[i];
            // The division is done in double and rounded to float once. The comparison below is
            // exact, so a decoder that rounds twice could differ in the last bit.
            const auto expected = (float) ((double) w / (32767.0 * std::ldexp (1.0, shiftOf[(size_t) i])));
            shifted += shiftOf[(size_t) i] != 0 ? 1 : 0;

            // The order of the conditions matters: each mismatch raises the counter, but just the
            // first five are printed.
            if (floats.getFloatBuffer().getSample (0, i) != expected && ++wrong <= 5)
                ADD_FAILURE() << tc.name << ": word " << w << " at " << i << " decodes to " << floats.getFloatBuffer().getSample (0, i);
        }

        EXPECT_EQ (wrong, 0) << tc.name;
        // Makes sure the normalised case really contains shifted samples and the plain one none,
        // as otherwise the comparison could pass without testing any shift.
        EXPECT_EQ (shifted > 0, std::string (tc.name) == "normalised");
    }
}

namespace
{
/** A stereo file of two frames written sub-block by sub-block, with the words every channel must decode to:
    template runs of several lengths, difference runs that add to the template (also across channels and
    frames, and where a shorter template left the rest of an older one), a decimated run, runs of no bits
    and runs of no words. */
struct HandBuiltFile
{
    HandBuiltFile()
    {
        juce::Random r (99);
        // Draws from -limit to limit, both included. The limits used below fit the index of their
        // run as signed values: 7 for index 4, 31 for index 6, 120 for index 8.
        auto values = [&r] (int n, int limit) { std::vector<juce::int16> v ((size_t) n); for (auto& x : v) x = (juce::int16) (r.nextInt (2 * limit + 1) - limit); return v; };

        expected.assign (2, {});
        // Plays the part of the decoder's template. There is one for the whole file, carried
        // across channels and frames, so the order of the calls below decides the expected words.
        std::vector<juce::int16> templ (4096, 0);

        auto templateRun = [&] (int index, const std::vector<juce::int16>& words, int channel)
        {
            addSubBlock (0x20 | index, (int) words.size(), index, words);
            // Replaces just the first words.size() entries. What an older, longer template left
            // behind them stays and can be used by a later difference run.
            std::copy (words.begin(), words.end(), templ.begin());
            append (channel, words);
        };

        auto differenceRun = [&] (int index, const std::vector<juce::int16>& diffs, int n, int channel)
        {
            addSubBlock (index, n, index, diffs);
            std::vector<juce::int16> out ((size_t) n);

            // A difference run reads the template and does not change it. Without differences the
            // output is the template itself.
            for (int i = 0; i < n; ++i)
                out[(size_t) i] = (juce::int16) (templ[(size_t) i] + (diffs.empty() ? 0 : diffs[(size_t) i]));

            append (channel, out);
        };

        // Frame 0, left; the runs of no words have no payload bytes and change nothing.
        startBlock();
        // The run lengths of this block, 1024 + 512 + 256 + 1024 + 1024 + 256, add up to 4096. A
        // changed length must be made up elsewhere in the block.
        templateRun (16, values (1024, 30000), 0);
        templateRun (16, {}, 0);
        differenceRun (16, {}, 0, 0);
        differenceRun (12, {}, 0, 0);
        differenceRun (12, values (512, 2000), 512, 0);
        templateRun (8, values (256, 120), 0);
        // Words 0 to 255 come from the short run just before, and words 256 to 1023 from the first
        // template of this block.
        differenceRun (0, {}, 1024, 0);

        {
            const auto anchors = values (257, 9000), residuals = values (1024 - 257, 500);
            std::vector<juce::int16> rebuilt (1024);
            // The expected words come from the codec's own portable rebuild, so this run tests how
            // it is placed and used as a template. The arithmetic is checked in the tests further
            // down.
            mlac::BitCompressors::rebuildDecimatedRun (mlac::BitCompressors::UnpackPath::portable, anchors.data(), residuals.data(), rebuilt.data(), 1024);
            appendByte (0xC0 | 15);
            // The high byte is the residual index 10, and the low byte is the length as a power of
            // two: 2 to the 10th is 1024.
            appendWord ((juce::uint16) ((10 << 8) | 10));
            appendPayload (15, anchors);
            appendPayload (10, residuals);
            // A decimated run becomes the template as well, so the difference run after it builds
            // on these rebuilt words.
            std::copy (rebuilt.begin(), rebuilt.end(), templ.begin());
            append (0, rebuilt);
        }

        differenceRun (16, values (256, 1000), 256, 0);

        // Frame 0, right: one run over the whole frame.
        startBlock();
        // This fills the whole template, and the next frame still draws on it.
        templateRun (16, values (4096, 32000), 1);

        // Frame 1: the left channel a short template over the right one's, the right one adds nothing to both.
        offsets.push_back ((juce::uint32) data.getDataSize());
        startBlock();
        templateRun (4, values (100, 7), 0);
        // Words 0 to 99 come from the short run above and the rest from the right channel of frame
        // 0. The lengths 100 + 3896 + 100 fill the frame.
        differenceRun (0, {}, 3896, 0);
        differenceRun (6, values (100, 31), 100, 0);
        startBlock();
        differenceRun (0, {}, 4096, 1);

        // Frame 2: a full template on the left, an empty template run (silence, the template kept) on the
        // right; frame 3 adds nothing to that template on both sides.
        offsets.push_back ((juce::uint32) data.getDataSize());
        startBlock();
        templateRun (16, values (4096, 20000), 0);
        startBlock();
        // Written directly because templateRun takes its count from the words it is given and
        // would also copy the zeros into templ. The run must decode to silence and leave the
        // template of the left channel in place.
        addSubBlock (0x20, 4096, 0, {});
        append (1, std::vector<juce::int16> (4096, 0));

        offsets.push_back ((juce::uint32) data.getDataSize());
        startBlock();
        differenceRun (0, {}, 4096, 0);
        startBlock();
        differenceRun (0, {}, 4096, 1);

        mlac::MlacHeader header (false, 0, 44100.0, 2, 16, true, (juce::uint32) offsets.size());

        for (size_t i = 0; i < offsets.size(); ++i)
            header.blockOffsets[i] = offsets[i];
        juce::MemoryOutputStream out;
        header.write (out);
        // The offsets count from here, which is also where decodeFromMemory must be handed the
        // data.
        framesStart = (size_t) out.getDataSize();
        out.write (data.getData(), data.getDataSize());
        file = out.getMemoryBlock();
    }

    void startBlock()
    {
        // The 8 bytes ahead of a block's sub-blocks are two zero words and then a check word, low
        // half first, which gives the same bytes as writing it as one little-endian int.
        appendWord (0); appendWord (0);
        const auto check = mlac::createCheckWord();
        appendWord ((juce::uint16) (check & 0xFFFF)); appendWord ((juce::uint16) (check >> 16));
    }

    void addSubBlock (int h, int n, int index, const std::vector<juce::int16>& words)
    {
        appendByte (h);
        appendWord ((juce::uint16) n);
        appendPayload (index, words);
    }

    void appendPayload (int index, const std::vector<juce::int16>& words)
    {
        // Runs without words have no payload, so the compressor is not called with the pointers of
        // empty vectors.
        if (words.empty())
            return;

        mlac::BitCompressors::Collection c;
        const auto* p = c.getCompressor (index);
        std::vector<juce::uint8> bytes ((size_t) p->getByteAmount ((int) words.size()), 0);
        p->compress (bytes.data(), words.data(), (int) words.size());
        data.write (bytes.data(), bytes.size());
    }

    void append (int channel, const std::vector<juce::int16>& words) { expected[(size_t) channel].insert (expected[(size_t) channel].end(), words.begin(), words.end()); }
    void appendByte (int b) { data.writeByte ((char) b); }
    void appendWord (juce::uint16 w) { data.writeShort ((short) w); }

    juce::MemoryOutputStream data;
    // The first frame starts at the beginning of the data, so its offset is there before the
    // constructor adds the later ones.
    std::vector<juce::uint32> offsets { 0 };
    std::vector<std::vector<juce::int16>> expected;
    juce::MemoryBlock file;
    size_t framesStart = 0;
};
} // namespace

// Runs decoded straight into the caller's words stand in for the template; every way of reading gives the
// words the template rules say, and so do float targets, reads that start inside a frame, and a target
// whose two channels share memory.
TEST (MlacCodec, TemplateAndDifferenceRunsDecodeTheSameAlongEveryWay)
{
    const HandBuiltFile f;
    // Four frames of 4096 samples per channel. The two size checks catch a hand-written block
    // whose runs do not fill its frame.
    const int total = 16384;
    ASSERT_EQ (f.expected[0].size(), (size_t) total);
    ASSERT_EQ (f.expected[1].size(), (size_t) total);

    EXPECT_EQ (decodeWords (f.file, 0, total), f.expected);

    // Starts inside the first run of frame 0 and ends in frame 1. The skipped 1000 words still
    // have to reach the template, because later runs add to them.
    const auto part = decodeWords (f.file, 1000, 6000);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (part[(size_t) c], std::vector<juce::int16> (f.expected[(size_t) c].begin() + 1000, f.expected[(size_t) c].begin() + 7000)) << c;

    {
        mlac::MlacDecoder decoder;
        mivo::SampleBuffer target (false, 2, total);
        const auto* bytes = static_cast<const juce::uint8*> (f.file.getData()) + f.framesStart;
        EXPECT_EQ (decoder.decodeFromMemory (target, true, bytes, f.file.getSize() - f.framesStart, 0, total), total);
        // Decoding from memory leaves no stream position to continue from, and -1 reports that.
        EXPECT_EQ (decoder.getReadPosition(), -1);

        for (int c = 0; c < 2; ++c)
        {
            const auto* d = target.getInt16Channel (c).getData();
            EXPECT_EQ (std::vector<juce::int16> (d, d + total), f.expected[(size_t) c]) << c;
        }

        // Cut short: what the bytes hold, then silence.
        mivo::SampleBuffer cut (false, 2, total);
        // Gives the decoder all of frame 0 and 5 bytes of frame 1, less than its 8 bytes of block
        // words. Just the 4096 samples of the complete frame are counted.
        EXPECT_EQ (decoder.decodeFromMemory (cut, true, bytes, f.offsets[1] + 5, 0, total), 4096);
        EXPECT_EQ (std::vector<juce::int16> (cut.getInt16Channel (1).getData(), cut.getInt16Channel (1).getData() + 4096),
                   std::vector<juce::int16> (f.expected[1].begin(), f.expected[1].begin() + 4096));
        // Sample 5000 belongs to the frame that was cut off, so it must be silent.
        EXPECT_EQ (cut.getInt16Channel (0).getData()[5000], 0);
    }

    {
        juce::MemoryInputStream in (f.file, false);
        mlac::MlacHeader header (in);
        mlac::MlacDecoder decoder;
        decoder.setVersion (header.version);
        mivo::SampleBuffer floats (true, 2, total);
        ASSERT_TRUE (decoder.setupForRead (in, header, header.headerSize, 0));
        decoder.decode (floats, true, in, 0, total);

        for (int c = 0; c < 2; ++c)
        {
            std::vector<float> expected (total);
            mivo::convertWordsToFloat (f.expected[(size_t) c].data(), expected.data(), total);
            const auto* d = floats.getFloatBuffer().getReadPointer (c);
            EXPECT_EQ (std::vector<float> (d, d + total), expected) << c;
        }
    }

    {
        juce::MemoryInputStream in (f.file, false);
        mlac::MlacHeader header (in);
        mlac::MlacDecoder decoder;
        decoder.setVersion (header.version);
        std::vector<juce::int16> shared (total);
        // Both channels write to the same words, so the right one overwrites the left in each
        // frame. A template kept as a reference into the left channel's output would be spoiled by
        // that and give wrong words later.
        juce::int16* channels[2] = { shared.data(), shared.data() };
        mivo::SampleBuffer target (channels, 2, total);
        ASSERT_TRUE (decoder.setupForRead (in, header, header.headerSize, 0));
        decoder.decode (target, true, in, 0, total);
        EXPECT_EQ (shared, f.expected[1]);
    }
}

// A decimated run rebuilt in one vector pass (interpolation and residuals together) gives the words of the
// portable interpolation followed by the residuals taken off, for every length and any words.
TEST (MlacCodec, DecimatedRunsRebuildTheSameAlongEveryPath)
{
    using mlac::BitCompressors::UnpackPath;
    juce::Random r (11);
    int pathsRun = 0;

    for (auto path : { UnpackPath::ssse3, UnpackPath::avx2 })
    {
        // Which paths exist depends on the processor, so the others are skipped and pathsRun
        // records what was really tested.
        if (! mlac::BitCompressors::isUnpackPathAvailable (path))
            continue;

        ++pathsRun;

        for (int n = 32; n <= 4096; n *= 2)
        {
            const int numAnchors = n / 4 + 1;
            std::vector<juce::int16> anchors ((size_t) numAnchors), residuals ((size_t) (n - numAnchors));

            for (size_t i = 0; i < anchors.size(); ++i)
                anchors[i] = (juce::int16) (i % 7 == 0 ? (i % 2 == 0 ? 32767 : -32768) : r.nextInt (65536) - 32768);

            for (size_t i = 0; i < residuals.size(); ++i)
                residuals[i] = (juce::int16) (i % 11 == 0 ? -32768 : r.nextInt (65536) - 32768);

            // The extra word at the end is a guard. It holds the same pattern in both vectors, so
            // a rebuild that writes past n shows up as a difference.
            std::vector<juce::int16> expected ((size_t) n + 1, 0x5A5A), actual ((size_t) n + 1, 0x5A5A);
            mlac::interpolateAnchors (anchors.data(), expected.data(), n);

            for (int g = 0, k = 0; g < n / 4; ++g)
                for (int i = 1; i <= 3 && k < (int) residuals.size(); ++i)
                {
                    auto& w = expected[(size_t) (4 * g + i)];
                    // Residuals are subtracted, and the cast brings the result back to 16 bits. A
                    // residual of -32768 often leaves the range and must wrap as it does in the
                    // vector code.
                    w = (juce::int16) (w - residuals[(size_t) k++]);
                }

            ASSERT_TRUE (mlac::BitCompressors::rebuildDecimatedRun (path, anchors.data(), residuals.data(), actual.data(), n));
            EXPECT_EQ (actual, expected) << "path " << (int) path << " n " << n;

            // Clears the vector result first, so the portable path cannot pass on words left from
            // the call before.
            std::fill (actual.begin(), actual.end(), (juce::int16) 0x5A5A);
            ASSERT_TRUE (mlac::BitCompressors::rebuildDecimatedRun (UnpackPath::portable, anchors.data(), residuals.data(), actual.data(), n));
            EXPECT_EQ (actual, expected) << "portable n " << n;
        }
    }

    // 48 is not a power of two. The call has to refuse it before it touches the pointers, which
    // are null here.
    EXPECT_FALSE (mlac::BitCompressors::rebuildDecimatedRun (UnpackPath::portable, nullptr, nullptr, nullptr, 48));
   #if defined (__x86_64__)
    // Without this the loop could skip both vector paths and the test would pass having compared
    // nothing.
    EXPECT_GT (pathsRun, 0);
   #endif
}

// Anchors every four words rebuild the words between them: floored quarter points, then the last eight pairs
// (and the tail) by the rounding-toward-zero rule; any words, for every decimated length.
TEST (MlacCodec, AnchorsRebuildTheQuarterPointsForEveryLength)
{
    juce::Random r (5);

    for (int n = 32; n <= 4096; n *= 2)
    {
        std::vector<juce::int16> anchors ((size_t) (n / 4 + 1)), words ((size_t) n);

        for (size_t i = 0; i < anchors.size(); ++i)
            anchors[i] = (juce::int16) (i % 5 == 0 ? (i % 2 == 0 ? 32767 : -32768) : r.nextInt (65536) - 32768);

        mlac::interpolateAnchors (anchors.data(), words.data(), n);

        // For n = 32 there are no more than eight groups, so this loop is empty and the next one
        // does the checking. For n = 64 it covers pairs 0 to 7.
        for (int j = 0; j < n / 4 - 8; ++j)
        {
            SCOPED_TRACE ("n " + juce::String (n) + " pair " + juce::String (j));
            const int a = anchors[(size_t) j], b = anchors[(size_t) j + 1];
            ASSERT_EQ (words[(size_t) (4 * j)], a);
            // The shift rounds down while the division in the next loop rounds toward zero. With a
            // = 0 and b = -1 this gives -1, and (3 * a + b) / 4 gives 0, so the two rules cannot
            // be swapped.
            ASSERT_EQ (words[(size_t) (4 * j + 1)], (3 * a + b) >> 2);
            ASSERT_EQ (words[(size_t) (4 * j + 2)], (a + b) >> 1);
            ASSERT_EQ (words[(size_t) (4 * j + 3)], (a + 3 * b) >> 2);
        }

        // The jmax keeps j from going negative should a length have fewer than eight groups. For n
        // = 32 the loop runs over pairs 0 to 6.
        for (int j = juce::jmax (0, n / 4 - 8); j < n / 4 - 1; ++j)
        {
            const int a = anchors[(size_t) j], b = anchors[(size_t) j + 1];
            ASSERT_EQ (words[(size_t) (4 * j + 1)], (3 * a + b) / 4);
            ASSERT_EQ (words[(size_t) (4 * j + 2)], (a + b) / 2);
        }
    }
}
