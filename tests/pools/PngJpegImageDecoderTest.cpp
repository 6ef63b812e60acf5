#include "pools/JpegImageDecoder.h"
#include "pools/LazyPngImage.h"
#include "pools/PoolDataProvider.h"
#include "pools/PngImageDecoder.h"
#include "pools/PoolItemLoaders.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <jpeglib.h>

using namespace mivo;

namespace
{
juce::Image decode(const juce::MemoryBlock& data)
{
    juce::MemoryInputStream in(data, false);
    return PoolHelpers::decodeImageChecked(in);
}

/** The image JUCE's own decoders give for a valid file. */
juce::Image decodeWithJuce(const juce::MemoryBlock& data)
{
    juce::MemoryInputStream in(data, false);
    auto* format = juce::ImageFileFormat::findImageFormatForStream(in);
    return format != nullptr ? format->decodeImage(in) : juce::Image();
}

/** Largest difference of any channel of any pixel; -1 when the images differ in size or format. */
int maxChannelDifference(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getFormat() != b.getFormat())
        return -1;

    int most = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            most = std::max({ most, std::abs(p.getAlpha() - q.getAlpha()), std::abs(p.getRed() - q.getRed()),
                              std::abs(p.getGreen() - q.getGreen()), std::abs(p.getBlue() - q.getBlue()) });
        }
    }

    return most;
}

size_t countColours(const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert(image.getPixelAt(x, y).getARGB());

    return colours.size();
}

/** Decodes with ours and with JUCE's decoder, checks ours has the expected alpha and more than one
    colour (unless it is one pixel), and gives the largest channel difference; -1 when either
    decode fails or the sizes or formats differ. */
int differenceFromJuce(const juce::MemoryBlock& data, bool expectAlpha)
{
    const auto ours = decode(data);
    const auto juces = decodeWithJuce(data);
    EXPECT_TRUE(juces.isValid());

    if (!ours.isValid() || !juces.isValid())
        return -1;

    EXPECT_EQ(ours.hasAlphaChannel(), expectAlpha);

    if (ours.getWidth() * ours.getHeight() > 1)
        EXPECT_GT(countColours(ours), 1u);

    return maxChannelDifference(ours, juces);
}

/** A smooth colour gradient, with alpha falling to the right when wanted. */
juce::Image makeGradient(juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image(format, width, height, true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y,
                             juce::Colour((juce::uint8) (x * 5), (juce::uint8) (y * 6), (juce::uint8) ((x + y) * 3),
                                          (juce::uint8) (255 - x * 4)));

    return image;
}

//==============================================================================
// PNG

juce::MemoryBlock writePngWithJuce(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

struct PngLayout
{
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    bool transparency = false; // tRNS: palette alphas or a colour key
};

/** Writes a pattern in any PNG layout JUCE's writer does not produce. */
juce::MemoryBlock writePngWithLibpng(const PngLayout& layout, int width, int height)
{
    juce::MemoryOutputStream out;
    auto* png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t size) {
            static_cast<juce::MemoryOutputStream*>(png_get_io_ptr(p))->write(data, size);
        },
        nullptr);

    png_set_IHDR(png, info, (png_uint_32) width, (png_uint_32) height, layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    const int maxSample = (1 << layout.bitDepth) - 1;
    const int numEntries = juce::jmin(maxSample + 1, 16);

    auto sample = [&](int x, int y, int channel) {
        if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
            return (x + 3 * y) % numEntries;

        return (x * 1237 + y * 4021 + channel * 9973) % (maxSample + 1);
    };

    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;

    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        for (int i = 0; i < numEntries; ++i)
        {
            palette.push_back({ (png_byte) (i * 16), (png_byte) (255 - i * 9), (png_byte) (i * 5 + 40) });
            paletteAlpha.push_back((png_byte) (i * 17));
        }

        png_set_PLTE(png, info, palette.data(), numEntries);
    }

    if (layout.transparency)
    {
        // The colour key is the first pixel's, so at least that one turns transparent.
        png_color_16 key {};
        key.red = (png_uint_16) sample(0, 0, 0);
        key.green = (png_uint_16) sample(0, 0, 1);
        key.blue = (png_uint_16) sample(0, 0, 2);
        key.gray = (png_uint_16) sample(0, 0, 0);

        if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, paletteAlpha.data(), numEntries, nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &key);
    }

    png_write_info(png, info);

    const int channels = png_get_channels(png, info);
    const auto rowBytes = png_get_rowbytes(png, info);
    std::vector<png_byte> pixels(rowBytes * (size_t) height);
    std::vector<png_bytep> rows;

    for (int y = 0; y < height; ++y)
    {
        auto* row = pixels.data() + rowBytes * (size_t) y;
        rows.push_back(row);
        int bit = 0;

        for (int x = 0; x < width; ++x)
        {
            for (int c = 0; c < channels; ++c)
            {
                const int v = sample(x, y, c);

                if (layout.bitDepth == 16)
                {
                    *row++ = (png_byte) (v >> 8);
                    *row++ = (png_byte) (v & 0xff);
                }
                else if (layout.bitDepth == 8)
                {
                    *row++ = (png_byte) v;
                }
                else
                {
                    // Samples narrower than a byte are packed from the high bits down.
                    row[bit / 8] |= (png_byte) (v << (8 - layout.bitDepth - bit % 8));
                    bit += layout.bitDepth;
                }
            }
        }
    }

    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.getMemoryBlock();
}

/** Where each chunk of a PNG starts (its length field). */
std::vector<size_t> findChunks(const juce::MemoryBlock& png, const char* type)
{
    std::vector<size_t> found;
    const auto* d = static_cast<const juce::uint8*>(png.getData());

    for (size_t p = 8; p + 12 <= png.getSize();)
    {
        const size_t length = ((size_t) d[p] << 24) | ((size_t) d[p + 1] << 16) | ((size_t) d[p + 2] << 8) | d[p + 3];

        if (std::memcmp(d + p + 4, type, 4) == 0)
            found.push_back(p);

        p += 12 + length;
    }

    return found;
}

void fixCrc(juce::MemoryBlock& png, size_t chunk)
{
    auto* d = static_cast<juce::uint8*>(png.getData());
    const size_t length = ((size_t) d[chunk] << 24) | ((size_t) d[chunk + 1] << 16) | ((size_t) d[chunk + 2] << 8)
                          | d[chunk + 3];
    const auto crc = (juce::uint32) crc32(0, d + chunk + 4, (uInt) (length + 4));

    for (int i = 0; i < 4; ++i)
        d[chunk + 8 + length + (size_t) i] = (juce::uint8) (crc >> (24 - 8 * i));
}

/** A chunk with the given type and body, its CRC right unless told otherwise. */
juce::MemoryBlock makeChunk(const char* type, const juce::MemoryBlock& body, bool goodCrc = true)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian((int) body.getSize());
    out.write(type, 4);
    out << body;
    out.writeIntBigEndian(0);
    auto chunk = out.getMemoryBlock();
    fixCrc(chunk, 0);

    if (!goodCrc)
        chunk[chunk.getSize() - 1] ^= 0x5a;

    return chunk;
}

juce::MemoryBlock insertAfterHeader(const juce::MemoryBlock& png, const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock result(png);
    result.insert(chunk.getData(), chunk.getSize(), 8 + 25);
    return result;
}

//==============================================================================
// JPEG

juce::MemoryBlock writeJpegWithJuce(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat writer;
    writer.setQuality(0.9f);
    writer.writeImageToStream(image, out);
    return out.getMemoryBlock();
}

/** Writes an RGB image as grey or progressive JPEG, which JUCE's writer does not produce. */
juce::MemoryBlock writeJpegWithLibjpeg(const juce::Image& image, bool grey, bool progressive)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);

    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);

    info.image_width = (JDIMENSION) image.getWidth();
    info.image_height = (JDIMENSION) image.getHeight();
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);

    if (progressive)
        jpeg_simple_progression(&info);

    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row((size_t) (image.getWidth() * info.input_components));

    while (info.next_scanline < info.image_height)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, (int) info.next_scanline);

            if (grey)
                row[(size_t) x] = c.getGreen();
            else
            {
                row[(size_t) x * 3] = c.getRed();
                row[(size_t) x * 3 + 1] = c.getGreen();
                row[(size_t) x * 3 + 2] = c.getBlue();
            }
        }

        auto* rowPointer = row.data();
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }

    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    juce::MemoryBlock result(data, size);
    std::free(data);
    return result;
}

/** Where the first marker of the given type starts (its 0xff byte). */
size_t findMarker(const juce::MemoryBlock& jpeg, juce::uint8 marker)
{
    for (size_t i = 0; i + 1 < jpeg.getSize(); ++i)
        if ((juce::uint8) jpeg[i] == 0xff && (juce::uint8) jpeg[i + 1] == marker)
            return i;

    ADD_FAILURE() << "no marker " << (int) marker;
    return 0;
}

void expectRefused(const char* name, const juce::MemoryBlock& data)
{
    SCOPED_TRACE(name);
    EXPECT_FALSE(decode(data).isValid());

    juce::Image image;
    juce::var metadata;
    PoolHelpers::loadImage(std::make_unique<juce::MemoryInputStream>(data, true), 78, image, metadata);
    EXPECT_FALSE(image.isValid());
    EXPECT_EQ(metadata["Size"].toString(), "0 px x 0 px");
}
} // namespace

//==============================================================================
TEST(PngImages, EveryLayoutDecodesToThePixelsJucesDecoderGives)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock png;
        bool hasAlpha;
    } cases[] = {
        { "RGB from JUCE's writer", writePngWithJuce(makeGradient(juce::Image::RGB, 37, 23)), false },
        { "RGBA from JUCE's writer", writePngWithJuce(makeGradient(juce::Image::ARGB, 37, 23)), true },
        { "palette, 8 bits", writePngWithLibpng({ PNG_COLOR_TYPE_PALETTE, 8 }, 37, 23), false },
        { "palette, 4 bits, with alphas", writePngWithLibpng({ PNG_COLOR_TYPE_PALETTE, 4, false, true }, 37, 23), true },
        { "palette, 1 bit", writePngWithLibpng({ PNG_COLOR_TYPE_PALETTE, 1 }, 37, 23), false },
        { "grey, 8 bits", writePngWithLibpng({ PNG_COLOR_TYPE_GRAY, 8 }, 37, 23), false },
        { "grey, 2 bits", writePngWithLibpng({ PNG_COLOR_TYPE_GRAY, 2 }, 37, 23), false },
        { "grey, 16 bits, colour key", writePngWithLibpng({ PNG_COLOR_TYPE_GRAY, 16, false, true }, 37, 23), true },
        { "grey with alpha", writePngWithLibpng({ PNG_COLOR_TYPE_GRAY_ALPHA, 8 }, 37, 23), true },
        { "RGB, 16 bits", writePngWithLibpng({ PNG_COLOR_TYPE_RGB, 16 }, 37, 23), false },
        { "RGBA, 16 bits", writePngWithLibpng({ PNG_COLOR_TYPE_RGB_ALPHA, 16 }, 37, 23), true },
        { "RGB, colour key", writePngWithLibpng({ PNG_COLOR_TYPE_RGB, 8, false, true }, 37, 23), true },
        { "RGB, interlaced", writePngWithLibpng({ PNG_COLOR_TYPE_RGB, 8, true }, 37, 23), false },
        { "RGBA, interlaced", writePngWithLibpng({ PNG_COLOR_TYPE_RGB_ALPHA, 8, true }, 37, 23), true },
        { "palette, 2 bits, interlaced, 1 x 1", writePngWithLibpng({ PNG_COLOR_TYPE_PALETTE, 2, true }, 1, 1), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(differenceFromJuce(c.png, c.hasAlpha), 0);
    }

    // Checked against the source too, not only against JUCE.
    const auto source = makeGradient(juce::Image::RGB, 37, 23);
    EXPECT_EQ(maxChannelDifference(decode(writePngWithJuce(source)), source), 0);

    const auto keyed = decode(writePngWithLibpng({ PNG_COLOR_TYPE_RGB, 8, false, true }, 37, 23));
    EXPECT_EQ(keyed.getPixelAt(0, 0).getAlpha(), 0) << "the colour key's pixel";
    EXPECT_EQ(keyed.getPixelAt(1, 0).getAlpha(), 255);
}

TEST(PngImages, CorruptFilesGiveANullImage)
{
    const auto good = writePngWithJuce(makeGradient(juce::Image::ARGB, 37, 23));
    const auto idat = findChunks(good, "IDAT");
    ASSERT_FALSE(idat.empty());

    // A mutated pixel chunk: JUCE's decoder lets libpng's error handler return and crashes.
    auto badIdatCrc = good;
    badIdatCrc[idat[0] + 20] ^= 0x24;

    auto mutatedIdat = badIdatCrc;
    fixCrc(mutatedIdat, idat[0]);

    auto badHeaderCrc = good;
    badHeaderCrc[8 + 21] ^= 0x01;

    auto badBitDepth = good;
    badBitDepth[8 + 16] = 7;
    fixCrc(badBitDepth, 8);

    auto truncated = good;
    truncated.setSize(idat[0] + 30);

    auto headerOnly = good;
    headerOnly.setSize(8 + 25);

    auto noEnd = good;
    noEnd.setSize(findChunks(good, "IEND")[0]);

    expectRefused("pixel chunk with a bad CRC", badIdatCrc);
    expectRefused("pixel chunk mutated, CRC matching", mutatedIdat);
    expectRefused("header with a bad CRC", badHeaderCrc);
    expectRefused("header declaring 7 bits", badBitDepth);
    expectRefused("ends inside the pixel chunk", truncated);
    expectRefused("ends after the header", headerOnly);
    expectRefused("no end chunk", noEnd);
    expectRefused("sBIT chunk before a mutated pixel chunk",
                  insertAfterHeader(badIdatCrc, makeChunk("sBIT", juce::MemoryBlock("\x08\x08\x08\x08", 4))));
}

TEST(PngImages, DamagedAncillaryChunksAreSkipped)
{
    const auto good = writePngWithJuce(makeGradient(juce::Image::RGB, 37, 23));
    const auto expected = decode(good);
    ASSERT_TRUE(expected.isValid());

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    } cases[] = {
        { "sBIT with a bad CRC", makeChunk("sBIT", juce::MemoryBlock("\x08\x08\x08", 3), false) },
        { "sBIT of zero bits", makeChunk("sBIT", juce::MemoryBlock("\x00\x00\x00", 3)) },
        { "sBIT of the wrong length", makeChunk("sBIT", juce::MemoryBlock("\x08\x08\x08\x08\x08", 5)) },
        { "unknown private chunk", makeChunk("prVt", juce::MemoryBlock("hello", 5)) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(maxChannelDifference(decode(insertAfterHeader(good, c.chunk)), expected), 0);
    }
}

//==============================================================================
// Embedded pool images: PNG pixels decoded on first use

TEST(LazyPngImages, KnowTheirSizeAndFormatAtOnceAndDecodeToTheSamePixelsOnFirstUse)
{
    const juce::MemoryBlock cases[] = {
        writePngWithJuce(makeGradient(juce::Image::RGB, 37, 23)),
        writePngWithJuce(makeGradient(juce::Image::ARGB, 37, 23)),
        writePngWithLibpng({ PNG_COLOR_TYPE_PALETTE, 4, false, true }, 37, 23),
        writePngWithLibpng({ PNG_COLOR_TYPE_GRAY, 16, false, true }, 37, 23),
        writePngWithLibpng({ PNG_COLOR_TYPE_RGB_ALPHA, 8, true }, 37, 23),
        writePngWithLibpng({ PNG_COLOR_TYPE_PALETTE, 2, true }, 1, 1),
    };

    for (const auto& png : cases)
    {
        const auto eager = decode(png);
        ASSERT_TRUE(eager.isValid());

        const auto lazy = PoolHelpers::LazyPngImage::create(png);
        ASSERT_TRUE(lazy.isValid());
        EXPECT_TRUE(PoolHelpers::LazyPngImage::isPending(lazy));
        EXPECT_EQ(lazy.getBounds(), eager.getBounds());
        EXPECT_EQ(lazy.getFormat(), eager.getFormat());
        EXPECT_TRUE(PoolHelpers::LazyPngImage::isPending(lazy)) << "size and format need no pixels";

        EXPECT_EQ(maxChannelDifference(lazy, eager), 0);
        EXPECT_FALSE(PoolHelpers::LazyPngImage::isPending(lazy));
        EXPECT_FALSE(PoolHelpers::LazyPngImage::isPending(eager)) << "only lazy images wait";
    }
}

TEST(LazyPngImages, BytesReadInPlaceFromAStreamDecodeLikeACopyAndTheStreamLivesUntilThen)
{
    const auto png = writePngWithJuce(makeGradient(juce::Image::ARGB, 37, 23));
    const auto eager = decode(png);

    // The PNG after other bytes: the image starts where the stream stands.
    juce::MemoryBlock withPrefix("prefix", 6);
    withPrefix.append(png.getData(), png.getSize());

    // A stream that says when it goes.
    struct TrackedStream : public juce::MemoryInputStream
    {
        TrackedStream(const juce::MemoryBlock& b, bool& g) : juce::MemoryInputStream(b, true), gone(g) {}
        ~TrackedStream() override { gone = true; }
        bool& gone;
    };

    bool gone = false;
    auto stream = std::make_unique<TrackedStream>(withPrefix, gone);
    stream->setPosition(6);
    const auto lazy = PoolHelpers::LazyPngImage::create(std::move(stream));
    ASSERT_TRUE(lazy.isValid());
    EXPECT_TRUE(PoolHelpers::LazyPngImage::isPending(lazy));
    EXPECT_EQ(lazy.getBounds(), eager.getBounds());
    EXPECT_FALSE(gone) << "held while the pixels wait";

    EXPECT_EQ(maxChannelDifference(lazy, eager), 0);
    EXPECT_TRUE(gone) << "let go once decoded";

    // A stream that stands before anything but a PNG gives no image, and nothing at all none.
    auto notPng = std::make_unique<juce::MemoryInputStream>(withPrefix, true);
    EXPECT_FALSE(PoolHelpers::LazyPngImage::create(std::move(notPng)).isValid());
    EXPECT_FALSE(PoolHelpers::LazyPngImage::create(std::unique_ptr<juce::MemoryInputStream>()).isValid());
}

TEST(LazyPngImages, ThePluginsOwnBytesSkipOnlyThePixelChecksums)
{
    const auto png = writePngWithJuce(makeGradient(juce::Image::ARGB, 37, 23));
    const auto eager = decode(png);
    const auto idat = findChunks(png, "IDAT");
    ASSERT_FALSE(idat.empty());

    auto badPixelCrc = png;
    badPixelCrc[idat[0] + 20] ^= 0x24; // the pixel chunk's checksum no longer matches

    auto badHeaderCrc = png;
    badHeaderCrc[8 + 21] ^= 0x01;

    auto noEnd = png;
    noEnd.setSize(findChunks(png, "IEND")[0]);

    // Bytes that stay for the whole test process (made once, also when the test repeats), as the
    // plug-in's data stays while it is loaded.
    static const juce::MemoryBlock trusted = [&] {
        juce::MemoryBlock b;

        for (const auto* part : std::initializer_list<const juce::MemoryBlock*> { &png, &badPixelCrc, &badHeaderCrc, &noEnd })
            b.append(part->getData(), part->getSize());

        return b;
    }();

    PoolHelpers::LazyPngImage::addTrustedBytes(trusted.getData(), trusted.getSize());
    PoolHelpers::LazyPngImage::addTrustedBytes(trusted.getData(), trusted.getSize());

    const auto* base = static_cast<const char*>(trusted.getData());
    const auto inPlace = [base](size_t offset, const juce::MemoryBlock& part) {
        return PoolHelpers::LazyPngImage::create(std::make_unique<juce::MemoryInputStream>(base + offset, part.getSize(), false));
    };

    const auto lazy = inPlace(0, png);
    ASSERT_TRUE(lazy.isValid());
    EXPECT_EQ(maxChannelDifference(lazy, eager), 0);

    // Pixel chunks are taken as they are; the header and the structure are still checked.
    size_t offset = png.getSize();
    EXPECT_TRUE(inPlace(offset, badPixelCrc).isValid());
    offset += badPixelCrc.getSize();
    EXPECT_FALSE(inPlace(offset, badHeaderCrc).isValid());
    offset += badHeaderCrc.getSize();
    EXPECT_FALSE(inPlace(offset, noEnd).isValid());

    // The same bytes anywhere else are checked in full.
    EXPECT_FALSE(PoolHelpers::LazyPngImage::create(std::make_unique<juce::MemoryInputStream>(badPixelCrc, true)).isValid());
    EXPECT_FALSE(PoolHelpers::LazyPngImage::create(badPixelCrc).isValid());
    EXPECT_TRUE(PoolHelpers::LazyPngImage::create(std::make_unique<juce::MemoryInputStream>(png, true)).isValid());
}

TEST(LazyPngImages, PaintCopyAndClipLikeTheDecodedImage)
{
    const auto png = writePngWithJuce(makeGradient(juce::Image::ARGB, 37, 23));
    const auto eager = decode(png);

    // Drawn by the software renderer into another image.
    auto drawn = [](const juce::Image& source) {
        juce::Image target(juce::Image::ARGB, 50, 40, true);
        juce::Graphics g(target);
        g.drawImageAt(source, 3, 4);
        return target;
    };

    EXPECT_EQ(maxChannelDifference(drawn(PoolHelpers::LazyPngImage::create(png)), drawn(eager)), 0);
    EXPECT_EQ(maxChannelDifference(PoolHelpers::LazyPngImage::create(png).createCopy(), eager), 0);

    const juce::Rectangle<int> area(5, 6, 20, 10);
    EXPECT_EQ(maxChannelDifference(PoolHelpers::LazyPngImage::create(png).getClippedImage(area), eager.getClippedImage(area)), 0);

    // A copy is independent: drawing into it leaves the shared picture alone.
    const auto shared = PoolHelpers::LazyPngImage::create(png);
    auto copy = shared.createCopy();
    juce::Graphics(copy).fillAll(juce::Colours::red);
    EXPECT_EQ(maxChannelDifference(shared, eager), 0);
}

TEST(LazyPngImages, ThreadsAskingForThePixelsTogetherDecodeOnceAndSeeTheSame)
{
    const auto png = writePngWithJuce(makeGradient(juce::Image::ARGB, 160, 120));
    const auto eager = decode(png);

    for (int round = 0; round < 20; ++round)
    {
        const auto lazy = PoolHelpers::LazyPngImage::create(png);
        int differences[4] = { -2, -2, -2, -2 };
        std::vector<std::thread> threads;

        for (auto& d : differences)
            threads.emplace_back([&lazy, &eager, &d] { d = maxChannelDifference(lazy, eager); });

        for (auto& t : threads)
            t.join();

        for (auto d : differences)
            EXPECT_EQ(d, 0);
    }
}

TEST(LazyPngImages, WhatTheStructureShowsBrokenIsRefusedAtOnce)
{
    const auto good = writePngWithJuce(makeGradient(juce::Image::ARGB, 37, 23));
    const auto idat = findChunks(good, "IDAT");
    const auto iend = findChunks(good, "IEND");
    ASSERT_FALSE(idat.empty());
    ASSERT_FALSE(iend.empty());

    auto badIdatCrc = good;
    badIdatCrc[idat[0] + 20] ^= 0x24;

    auto badHeaderCrc = good;
    badHeaderCrc[8 + 21] ^= 0x01;

    auto badBitDepth = good;
    badBitDepth[8 + 16] = 7;
    fixCrc(badBitDepth, 8);

    auto tooWide = good;
    tooWide[8 + 8] = 0x7f; // a width of about two billion
    fixCrc(tooWide, 8);

    auto truncated = good;
    truncated.setSize(idat[0] + 30);

    auto headerOnly = good;
    headerOnly.setSize(8 + 25);

    auto noEnd = good;
    noEnd.setSize(iend[0]);

    // The header followed at once by the end: no image data.
    juce::MemoryBlock noData(good.getData(), idat[0]);
    noData.append(static_cast<const char*>(good.getData()) + iend[0], good.getSize() - iend[0]);

    auto notPng = good;
    notPng[1] = 'Q';

    const struct
    {
        const char* name;
        juce::MemoryBlock data;
    } cases[] = {
        { "pixel chunk with a bad CRC", badIdatCrc }, { "header with a bad CRC", badHeaderCrc },
        { "header declaring 7 bits", badBitDepth },   { "a width past the limit", tooWide },
        { "ends inside the pixel chunk", truncated }, { "ends after the header", headerOnly },
        { "no end chunk", noEnd },                    { "no pixel chunk", noData },
        { "no PNG signature", notPng },               { "nothing", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PoolHelpers::LazyPngImage::create(c.data).isValid());
    }

    // A damaged ancillary chunk is skipped, as the decoder skips it.
    const auto withBadSbit = insertAfterHeader(good, makeChunk("sBIT", juce::MemoryBlock("\x08\x08\x08\x08", 4), false));
    EXPECT_EQ(maxChannelDifference(PoolHelpers::LazyPngImage::create(withBadSbit), decode(withBadSbit)), 0);
}

TEST(LazyPngImages, PixelDataThatPassesTheChecksButCannotBeDecodedGivesTransparentPixels)
{
    const auto good = writePngWithJuce(makeGradient(juce::Image::ARGB, 37, 23));
    auto mutated = good;
    const auto idat = findChunks(good, "IDAT")[0];
    mutated[idat + 20] ^= 0x24;
    fixCrc(mutated, idat);
    ASSERT_FALSE(decode(mutated).isValid()) << "the decoder refuses it";

    const auto lazy = PoolHelpers::LazyPngImage::create(mutated);
    ASSERT_TRUE(lazy.isValid());
    EXPECT_EQ(lazy.getBounds(), juce::Rectangle<int>(0, 0, 37, 23));

    for (const auto& p : { juce::Point<int>(0, 0), juce::Point<int>(36, 22), juce::Point<int>(18, 11) })
        EXPECT_EQ(lazy.getPixelAt(p.x, p.y).getARGB(), 0u);
}

TEST(LazyPngImages, EmbeddedPoolDataGivesLazyPngsAndDecodesOtherFormatsAtOnce)
{
    const PoolBase::DataProvider::Compressor compressor;
    const auto png = writePngWithJuce(makeGradient(juce::Image::ARGB, 37, 23));
    const auto jpeg = writeJpegWithJuce(makeGradient(juce::Image::RGB, 45, 31));

    juce::Image fromPng, fromJpeg, fromFile;
    compressor.readImage(std::make_unique<juce::MemoryInputStream>(png, false), fromPng);
    compressor.readImage(std::make_unique<juce::MemoryInputStream>(jpeg, false), fromJpeg);

    EXPECT_TRUE(PoolHelpers::LazyPngImage::isPending(fromPng));
    EXPECT_EQ(maxChannelDifference(fromPng, decode(png)), 0);
    ASSERT_TRUE(fromJpeg.isValid());
    EXPECT_FALSE(PoolHelpers::LazyPngImage::isPending(fromJpeg));

    // Files from disk decode when they load, so a broken one is refused then.
    juce::var metadata;
    PoolHelpers::loadImage(std::make_unique<juce::MemoryInputStream>(png, false), 79, fromFile, metadata);
    ASSERT_TRUE(fromFile.isValid());
    EXPECT_FALSE(PoolHelpers::LazyPngImage::isPending(fromFile));
}

//==============================================================================
TEST(JpegImages, ColourGreyAndProgressiveDecodeToThePixelsJucesDecoderGives)
{
    const auto source = makeGradient(juce::Image::RGB, 45, 31);

    struct Case
    {
        const char* name;
        juce::MemoryBlock jpeg;
    } cases[] = {
        { "colour from JUCE's writer", writeJpegWithJuce(source) },
        { "colour from JUCE's writer, with alpha dropped", writeJpegWithJuce(makeGradient(juce::Image::ARGB, 45, 31)) },
        { "grey", writeJpegWithLibjpeg(source, true, false) },
        { "progressive colour", writeJpegWithLibjpeg(source, false, true) },
        { "progressive grey", writeJpegWithLibjpeg(source, true, true) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto difference = differenceFromJuce(c.jpeg, false);
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, 2);
    }

    // Close to the source as well: a lossy copy of the gradient, not just any image.
    const auto colour = decode(writeJpegWithJuce(source));
    const auto difference = maxChannelDifference(colour, source);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 24);
}

TEST(JpegImages, CorruptFilesGiveANullImage)
{
    const auto good = writeJpegWithJuce(makeGradient(juce::Image::RGB, 45, 31));
    const auto sof = findMarker(good, 0xc0);
    const auto dht = findMarker(good, 0xc4);
    const auto dqt = findMarker(good, 0xdb);
    const auto sos = findMarker(good, 0xda);

    auto truncated = good;
    truncated.setSize(good.getSize() / 2);

    auto noScanData = good;
    noScanData.setSize(sos + 2 + (((size_t) (juce::uint8) good[sos + 2] << 8) | (juce::uint8) good[sos + 3]));

    // The first component's sampling factors: zero makes libjpeg divide by zero if it goes on.
    auto zeroSampling = good;
    zeroSampling[sof + 11] = 0;

    auto twelveBits = good;
    twelveBits[sof + 4] = 12;

    auto badHuffmanCounts = good;
    for (size_t i = 0; i < 16; ++i)
        badHuffmanCounts[dht + 5 + i] = (char) 0xff;

    auto badTableIndex = good;
    badTableIndex[dqt + 4] = 0x07;

    auto unknownScanComponent = good;
    unknownScanComponent[sos + 5] = 0x2a;

    expectRefused("ends halfway", truncated);
    expectRefused("ends before the scan's data", noScanData);
    expectRefused("sampling factors of zero", zeroSampling);
    expectRefused("12-bit samples", twelveBits);
    expectRefused("Huffman table with too many codes", badHuffmanCounts);
    expectRefused("quantisation table number 7", badTableIndex);
    expectRefused("scan of a component the frame lacks", unknownScanComponent);
}

TEST(JpegImages, FilesOfHundredsOfScansAreRefused)
{
    // Repeated scans are only warned about by libjpeg, and each goes over the whole image.
    const auto progressive = writeJpegWithLibjpeg(makeGradient(juce::Image::RGB, 45, 31), false, true);
    size_t lastScan = 0;

    for (size_t i = 0; i + 1 < progressive.getSize(); ++i)
        if ((juce::uint8) progressive[i] == 0xff && (juce::uint8) progressive[i + 1] == 0xda)
            lastScan = i;

    ASSERT_GT(lastScan, 0u);
    const auto endOfImage = progressive.getSize() - 2;

    for (auto [repeats, decoded] : { std::pair(20, true), std::pair(600, false) })
    {
        juce::MemoryBlock jpeg(progressive.getData(), endOfImage);

        for (int i = 0; i < repeats; ++i)
            jpeg.append(progressive.begin() + lastScan, endOfImage - lastScan);

        jpeg.append(progressive.begin() + endOfImage, 2);
        EXPECT_EQ(decode(jpeg).isValid(), decoded) << repeats << " repeats";
    }
}

//==============================================================================
TEST(PngJpegImages, TheSizeIsCheckedAgainstTheLimitsAndTheStreamLeftPastTheImage)
{
    const auto source = makeGradient(juce::Image::RGB, 300, 200);
    const auto png = writePngWithJuce(source);
    const auto jpeg = writeJpegWithJuce(source);

    struct Case
    {
        int maxSide;
        juce::int64 maxPixels;
        bool decoded;
    } cases[] = { { 300, 60000, true }, { 299, 60000, false }, { 300, 59999, false } };

    for (auto& c : cases)
    {
        juce::MemoryInputStream pngIn(png, false), jpegIn(jpeg, false);
        EXPECT_EQ(PoolHelpers::decodePngImage(pngIn, c.maxSide, c.maxPixels).isValid(), c.decoded)
            << c.maxSide << ", " << c.maxPixels;
        EXPECT_EQ(PoolHelpers::decodeJpegImage(jpegIn, c.maxSide, c.maxPixels).isValid(), c.decoded)
            << c.maxSide << ", " << c.maxPixels;
    }

    for (auto* data : { &png, &jpeg })
    {
        juce::MemoryBlock followed(*data);
        followed.append("trailing bytes", 14);
        juce::MemoryInputStream in(followed, false);
        EXPECT_TRUE(PoolHelpers::decodeImageChecked(in).isValid());
        EXPECT_EQ(in.getPosition(), (juce::int64) data->getSize());
    }

    juce::MemoryInputStream gif("GIF89a", 6, false), png4("\x89PNG", 4, false), jpeg2("\xff\xd8", 2, false);
    EXPECT_FALSE(PoolHelpers::isPngStream(gif));
    EXPECT_FALSE(PoolHelpers::isJpegStream(gif));
    EXPECT_FALSE(PoolHelpers::isPngStream(png4)) << "the whole 8-byte signature is needed";
    EXPECT_TRUE(PoolHelpers::isJpegStream(jpeg2));
    EXPECT_EQ(jpeg2.getPosition(), 0);
    juce::MemoryInputStream pngIn(png, false);
    EXPECT_TRUE(PoolHelpers::isPngStream(pngIn));
    EXPECT_EQ(pngIn.getPosition(), 0);
}

TEST(PngJpegImages, ThePngSignatureCheckAgreesWithLibpng)
{
    const juce::uint8 signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<std::vector<juce::uint8>> inputs;
    inputs.emplace_back(signature, signature + 8);
    inputs.emplace_back(signature, signature + 7);
    inputs.emplace_back(8, 0);
    inputs.push_back({ 0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F' });

    // Each byte of the signature changed in turn, and the signature followed by more data.
    for (size_t i = 0; i < 8; ++i)
    {
        std::vector<juce::uint8> changed(signature, signature + 8);
        changed[i] ^= 0x20;
        inputs.push_back(changed);
    }

    std::vector<juce::uint8> longer(signature, signature + 8);
    longer.insert(longer.end(), { 0, 0, 0, 13, 'I', 'H', 'D', 'R' });
    inputs.push_back(longer);

    for (const auto& bytes : inputs)
    {
        juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
        const bool expected = bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
        EXPECT_EQ(PoolHelpers::isPngStream(in), expected) << juce::String::toHexString(bytes.data(), (int) bytes.size());
        EXPECT_EQ(in.getPosition(), 0);
    }
}
