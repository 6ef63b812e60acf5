/*
 * Checks the sample packers in three ways: exact bytes and byte counts for known runs, round trips
 * of random values, and agreement of the vector code with the portable code. Collection maps a
 * width index to the packer that serves it, and a packer turns words into bytes and back.
 * unpackWith and the word-to-float functions take a path explicitly, so the portable result can
 * serve as the reference. Paths the machine lacks are skipped, and the ones that ran are counted,
 * so that a test without any vector path fails where one is expected.
 */
#include "codec/BitCompressors.h"
#include "codec/BitUnpacking.h"
#include "codec/SampleBuffer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

using namespace mlac::BitCompressors;

namespace
{
// The index selects the packer that serves a width, so index 3 would pack at 4 bits. The buffer is
// exactly getByteAmount long and starts at zero, so bytes that the packer leaves alone compare as
// 0.
std::vector<juce::uint8> pack (int widthIndex, std::vector<juce::int16> values)
{
    Collection c;
    const auto* p = c.getCompressor (widthIndex);
    std::vector<juce::uint8> bytes ((size_t) p->getByteAmount ((int) values.size()), 0);
    p->compress (bytes.data(), values.data(), (int) values.size());
    return bytes;
}

std::vector<juce::uint8> firstBytes (std::vector<juce::uint8> v, size_t n)
{
    v.resize (n);
    return v;
}
} // namespace

TEST (BitCompressors, PackersProduceTheDocumentedBytes)
{
    const std::vector<juce::int16> eight { 1, -1, 2, -2, 3, -3, 4, -4 };

    EXPECT_EQ (pack (14, eight), (std::vector<juce::uint8> { 0x01, 0x80, 0xE8, 0xFF, 0x5F, 0x00, 0x80, 0xFD, 0xFF, 0x09, 0x00, 0xC8, 0xFB, 0xDF }));
    EXPECT_EQ (pack (10, eight), (std::vector<juce::uint8> { 0x1F, 0x80, 0x05, 0xE8, 0x80, 0xFD, 0xC8, 0x9F, 0xFB, 0x0D }));
    EXPECT_EQ (pack (6, eight), (std::vector<juce::uint8> { 0xE8, 0x81, 0x89, 0x5D, 0xDB, 0xC8 }));
    EXPECT_EQ (pack (12, { 1, -1, 2, -2 }), (std::vector<juce::uint8> { 0x07, 0x80, 0x80, 0xFE, 0xFD, 0x17 }));
    // Four-bit fields fill the low half of a byte first and hold a negative value as a sign bit
    // plus magnitude: 3 stays 3 and -5 gives 8 + 5 = D, so the first byte is D3, and 7 alone
    // leaves the upper half of 07 zero.
    EXPECT_EQ (pack (4, { 3, -5, 7 }), (std::vector<juce::uint8> { 0xD3, 0x07 }));
    // Fields go in lowest bits first: 1, -1, 0, 1 are 01, 11, 00, 01, which reads from the top as
    // 01001101 = 4D, and the fifth value alone gives 03.
    EXPECT_EQ (pack (2, { 1, -1, 0, 1, -1 }), (std::vector<juce::uint8> { 0x4D, 0x03 }));
    EXPECT_EQ (pack (1, { 1, 0, 0, 1, 1, 0, 1, 0, 1 }), (std::vector<juce::uint8> { 0x59, 0x01 }));
    EXPECT_EQ (pack (8, { -128, 127, -1 }), (std::vector<juce::uint8> { 0x80, 0x7F, 0xFF }));
    EXPECT_EQ (pack (16, { -2, 0x1234 }), (std::vector<juce::uint8> { 0xFE, 0xFF, 0x34, 0x12 }));
    EXPECT_TRUE (pack (0, { 0, 0, 0 }).empty());
}

TEST (BitCompressors, PayloadPaddingFollowsTheByteAmounts)
{
    // 14 bits, n = 7: no complete group, the values are plain words inside a 26-byte payload.
    const auto bytes = pack (14, { 1, 2, 3, -4, 5, 6, 7 });
    ASSERT_EQ (bytes.size(), 26u);
    EXPECT_EQ (firstBytes (bytes, 4), (std::vector<juce::uint8> { 0x01, 0x00, 0x02, 0x00 }));

    // Seven words take 14 bytes; the 12 after them are padding and stay zero.
    for (size_t i = 14; i < bytes.size(); ++i)
        EXPECT_EQ (bytes[i], 0) << i;

    EXPECT_EQ (pack (14, std::vector<juce::int16> (9, 1)).size(), 17u);
    EXPECT_EQ (pack (12, std::vector<juce::int16> (6, 1)).size(), 11u);
}

TEST (BitCompressors, ByteAmountsForDecimatedRuns)
{
    Collection c;
    const int widths[] = { 16, 14, 12, 10, 8, 6, 4, 2, 1, 0 };
    // Runs of 257 and 767 leave a remainder of 1 and 7 after groups of eight. At 14 bits that is
    // 32 * 14 + 3 = 451 and 95 * 14 + 26 = 1356, and at 4 bits the half byte of 257 values rounds
    // up to 129.
    const int for257[] = { 514, 451, 386, 323, 257, 194, 129, 65, 33, 0 };
    const int for767[] = { 1534, 1356, 1153, 972, 767, 589, 384, 192, 96, 0 };

    for (int i = 0; i < 10; ++i)
    {
        const auto* p = c.getCompressor (widths[i]);
        EXPECT_EQ (p->getBitWidth(), widths[i]);
        EXPECT_EQ (p->getByteAmount (257), for257[i]) << widths[i];
        EXPECT_EQ (p->getByteAmount (767), for767[i]) << widths[i];
    }

    EXPECT_EQ (c.getCompressor (17), nullptr);
    EXPECT_EQ (c.getCompressor (-1), nullptr);
}

TEST (BitCompressors, MinBitWidthAndTheServingPacker)
{
    // The index is the least width that holds the values; the packer found for it can be wider, as
    // index 5 is served at 6 bits and index 9 at 10.
    struct Case { std::vector<juce::int16> values; int index; int packerWidth; };
    const Case cases[] = {
        { { 0, 0, 0 }, 0, 0 },
        { { 0, 1, 1 }, 1, 1 },
        { { 0, -1 }, 2, 2 },
        { { 3, -2 }, 3, 4 },
        { { 7, -7 }, 4, 4 },
        { { 8 }, 5, 6 },
        { { -31 }, 6, 6 },
        { { 127 }, 8, 8 },
        { { 128 }, 9, 10 },
        { { 2047 }, 12, 12 },
        { { 8191, -8191 }, 14, 14 },
        { { 16383 }, 15, 16 },
        { { -32768 }, 16, 16 },
    };

    Collection c;

    for (const auto& tc : cases)
    {
        const int index = getMinBitWidth (tc.values.data(), (int) tc.values.size());
        EXPECT_EQ (index, tc.index) << tc.values[0];
        EXPECT_EQ (c.getCompressor (index)->getBitWidth(), tc.packerWidth);
    }
}

TEST (BitCompressors, EveryPackerRoundTripsItsRange)
{
    Collection c;
    juce::Random r (42);

    for (int index = 1; index <= 16; ++index)
    {
        // The range is symmetric, so index 4 draws from -7 to 7, while index 1 can hold just 0 and
        // 1 and has no sign.
        const int limit = index == 1 ? 1 : (index == 16 ? 32767 : (1 << (index - 1)) - 1);

        for (int n : { 1, 3, 7, 8, 9, 31, 257, 767, 1024 })
        {
            std::vector<juce::int16> values ((size_t) n);

            for (auto& v : values)
                v = (juce::int16) (index == 1 ? r.nextInt (2) : r.nextInt (2 * limit + 1) - limit);

            // The symmetric draw stops at -32767, so the lowest word is put in by hand.
            if (index == 16)
                values[0] = -32768;

            const auto* p = c.getCompressor (index);
            // One byte more than the packer may use, filled with a marker that shows a write past
            // the end.
            std::vector<juce::uint8> bytes ((size_t) p->getByteAmount (n) + 1, 0xAB);
            p->compress (bytes.data(), values.data(), n);
            EXPECT_EQ (bytes.back(), 0xAB) << "wrote past its byte amount, index " << index << " n " << n;

            std::vector<juce::int16> back ((size_t) n, 0);
            p->decompress (back.data(), bytes.data(), n);
            EXPECT_EQ (back, values) << "index " << index << " n " << n;
        }
    }
}

TEST (BitCompressors, ZeroBitLeavesTheDestinationAlone)
{
    Collection c;
    std::vector<juce::int16> dest { 5, 6, 7 };
    // At zero bits nothing is read or written, so a null payload is accepted and a caller that
    // wants zeros must clear the buffer itself.
    c.getCompressor (0)->decompress (dest.data(), nullptr, 3);
    EXPECT_EQ (dest, (std::vector<juce::int16> { 5, 6, 7 }));
}

namespace
{
/** Bytes that end where a page that may not be read begins, so a read past them faults. */
struct GuardedBytes
{
    // Rounds n up to whole pages and adds one more, which is then closed to access, and places the
    // data so that its last byte touches that page. With pages of 4096 bytes and n = 10 the data
    // starts at 4086; with n = 0 it starts on the closed page, so even one read faults.
    explicit GuardedBytes (size_t n)
    {
        const auto page = (size_t) ::sysconf (_SC_PAGESIZE);
        const auto dataPages = (n + page - 1) / page;
        size = (dataPages + 1) * page;
        base = static_cast<juce::uint8*> (::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ::mprotect (base + dataPages * page, page, PROT_NONE);
        data = base + dataPages * page - n;
    }

    ~GuardedBytes() { ::munmap (base, size); }

    juce::uint8* base = nullptr;
    juce::uint8* data = nullptr;
    size_t size = 0;
};
} // namespace

TEST (BitCompressors, VectorUnpackingMatchesThePortableCodeForEveryWidthAndLength)
{
    Collection c;
    juce::Random r (7);
    const UnpackPath paths[] = { UnpackPath::ssse3, UnpackPath::avx2 };
    int pathsRun = 0;

    std::vector<int> lengths;

    // The run from 0 to 300 meets every remainder of 8, 16 and 32 values several times over; the
    // longer lengths sit on and around larger sizes.
    for (int n = 0; n <= 300; ++n)
        lengths.push_back (n);

    for (int n : { 511, 512, 513, 767, 1023, 1024, 1025, 3071, 4095, 4096 })
        lengths.push_back (n);

    for (auto path : paths)
    {
        if (! isUnpackPathAvailable (path))
            continue;

        ++pathsRun;

        for (int width : { 1, 2, 4, 6, 8, 10, 12, 14, 16 })
        {
            const auto* packer = c.getCompressor (width);
            ASSERT_EQ (packer->getBitWidth(), width);

            for (int n : lengths)
            {
                // Any bytes: damaged payloads must unpack the same way too.
                const auto numBytes = (size_t) packer->getByteAmount (n);
                // Sized to the exact payload, so an unpacker that loads a full vector beyond it
                // faults instead of passing unseen.
                GuardedBytes payload (numBytes);

                for (size_t i = 0; i < numBytes; ++i)
                    payload.data[i] = (juce::uint8) r.nextInt (256);

                // The extra element holds a marker in both buffers, so comparing them whole also
                // catches a write past n.
                std::vector<juce::int16> expected ((size_t) n + 1, 0x5A5A), actual ((size_t) n + 1, 0x5A5A);
                ASSERT_TRUE (unpackWith (UnpackPath::portable, width, expected.data(), payload.data, n));
                ASSERT_TRUE (unpackWith (path, width, actual.data(), payload.data, n));
                ASSERT_EQ (actual, expected) << "path " << (int) path << " width " << width << " n " << n;
            }
        }
    }

    // This machine runs at least one vector path, or the test checks nothing of it.
   #if defined (__x86_64__)
    EXPECT_GT (pathsRun, 0);
   #endif
}

// An empty sub-block in a file has no payload bytes, so the decoder hands over no payload pointer at all:
// every width on every path takes that and leaves the destination alone.
TEST (BitCompressors, EmptyRunsUnpackFromNoPayloadOnEveryPath)
{
    Collection c;
    int pathsRun = 0;

    for (auto path : { UnpackPath::portable, UnpackPath::ssse3, UnpackPath::avx2 })
    {
        if (! isUnpackPathAvailable (path))
            continue;

        ++pathsRun;

        for (int width : { 0, 1, 2, 4, 6, 8, 10, 12, 14, 16 })
        {
            std::vector<juce::int16> dest { 0x5A5A };
            ASSERT_TRUE (unpackWith (path, width, dest.data(), nullptr, 0)) << "path " << (int) path << " width " << width;
            EXPECT_EQ (dest[0], 0x5A5A) << "path " << (int) path << " width " << width;
        }
    }

    for (int index = 0; index < Collection::numWidths; ++index)
    {
        std::vector<juce::int16> dest { 0x5A5A };
        c.getCompressor (index)->decompress (dest.data(), nullptr, 0);
        EXPECT_EQ (dest[0], 0x5A5A) << "index " << index;
    }

    EXPECT_GE (pathsRun, 2);
}

TEST (BitCompressors, PackersUnpackAlongTheBestPath)
{
    Collection c;
    // Steps of 37 modulo 2047, less 1023, spread the values over -1023 to 1023, which fits 11 bits
    // and so both indices below.
    const auto values = [] { std::vector<juce::int16> v (1000); for (size_t i = 0; i < v.size(); ++i) v[i] = (juce::int16) ((int) (i * 37) % 2047 - 1023); return v; }();

    for (int index : { 12, 11 })
    {
        const auto* p = c.getCompressor (index);
        std::vector<juce::uint8> bytes ((size_t) p->getByteAmount ((int) values.size()));
        p->compress (bytes.data(), values.data(), (int) values.size());

        std::vector<juce::int16> best (values.size()), viaPath (values.size());
        p->decompress (best.data(), bytes.data(), (int) values.size());
        // Takes the packer's own width, not the index: index 11 is served by a wider packer, and
        // unpackWith refuses widths that have no packing, such as the 3 below.
        ASSERT_TRUE (unpackWith (getBestUnpackPath(), p->getBitWidth(), viaPath.data(), bytes.data(), (int) values.size()));
        EXPECT_EQ (best, values);
        EXPECT_EQ (viaPath, values);
    }

    EXPECT_FALSE (unpackWith (UnpackPath::portable, 3, nullptr, nullptr, 0));
   #if defined (__x86_64__)
    EXPECT_NE (getBestUnpackPath(), UnpackPath::portable);
   #endif
}

TEST (BitCompressors, VectorWordConversionGivesThePortableFloatsForEveryWordAndShift)
{
    // Covers all 65536 words and 13 more that start again at -32768, so the length is no multiple
    // of 8 or 16 and leaves a tail.
    std::vector<juce::int16> words (65536 + 13);

    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (juce::int16) (i - 32768);

    int pathsRun = 0;

    for (auto path : { UnpackPath::portable, UnpackPath::ssse3, UnpackPath::avx2 })
    {
        if (! isUnpackPathAvailable (path))
            continue;

        ++pathsRun;

        for (int shift = 0; shift <= 15; ++shift)
        {
            std::vector<float> expected (words.size()), actual (words.size(), -2.0f);
            mivo::convertWordsToFloat (words.data(), expected.data(), (int) words.size(), shift);
            convertWordsToFloatWith (path, words.data(), actual.data(), (int) words.size(), shift);
            ASSERT_EQ (actual, expected) << "path " << (int) path << " shift " << shift;
        }

        // Short and odd lengths leave the floats after them alone.
        for (int n : { 0, 1, 7, 15, 16, 17, 31, 33 })
        {
            // The float beyond n must keep its -2 in both buffers, and the words start at 30000 -
            // 32768 = -2768, so none of these short runs contains a zero.
            std::vector<float> expected ((size_t) n + 1, -2.0f), actual ((size_t) n + 1, -2.0f);
            mivo::convertWordsToFloat (words.data() + 30000, expected.data(), n, 3);
            convertWordsToFloatWith (path, words.data() + 30000, actual.data(), n, 3);
            ASSERT_EQ (actual, expected) << "path " << (int) path << " n " << n;
        }
    }

    EXPECT_GE (pathsRun, 2);
}

// Adding the words to floats already there gives each float plus the word's conversion, on every path, for
// every word and shift, and short and odd lengths leave the floats after them alone.
TEST (BitCompressors, AddingWordsGivesTheFloatsPlusTheirConversionForEveryWordAndShift)
{
    std::vector<juce::int16> words (65536 + 13);

    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (juce::int16) (i - 32768);

    juce::Random r (9);
    std::vector<float> mix (words.size());

    for (auto& v : mix)
        v = (r.nextFloat() - 0.5f) * 4.0f;

    int pathsRun = 0;

    for (auto path : { UnpackPath::portable, UnpackPath::ssse3, UnpackPath::avx2 })
    {
        if (! isUnpackPathAvailable (path))
            continue;

        ++pathsRun;

        for (int shift = 0; shift <= 15; ++shift)
        {
            std::vector<float> converted (words.size()), expected (words.size()), actual (mix);
            mivo::convertWordsToFloat (words.data(), converted.data(), (int) words.size(), shift);

            for (size_t i = 0; i < words.size(); ++i)
                expected[i] = mix[i] + converted[i];

            addWordsAsFloatWith (path, words.data(), actual.data(), (int) words.size(), shift);
            ASSERT_EQ (actual, expected) << "path " << (int) path << " shift " << shift;
        }

        for (int n : { 0, 1, 7, 15, 16, 17, 31, 33 })
        {
            std::vector<float> converted ((size_t) n + 1), expected (mix.begin(), mix.begin() + n + 1), actual (expected);
            mivo::convertWordsToFloat (words.data() + 30000, converted.data(), n, 3);

            for (int i = 0; i < n; ++i)
                expected[(size_t) i] += converted[(size_t) i];

            addWordsAsFloatWith (path, words.data() + 30000, actual.data(), n, 3);
            ASSERT_EQ (actual, expected) << "path " << (int) path << " n " << n;
        }
    }

    EXPECT_GE (pathsRun, 2);
}
