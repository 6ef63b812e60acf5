#include "pools/GifImageDecoder.h"
#include "pools/PoolItemLoaders.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mivo;

namespace
{
/** The first frame of a GIF, its pixels as palette indices in display order. */
struct Frame
{
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<juce::uint8> indices;
};

/** Writes the LZW data of a frame without compressing: 9-bit literal codes, with a clear code
    often enough that the code width never grows. */
void writeImageData(juce::MemoryOutputStream& out, const std::vector<juce::uint8>& pixels)
{
    constexpr int clearCode = 256, endCode = 257;
    std::vector<juce::uint8> packed;
    juce::uint32 bits = 0;
    int numBits = 0;

    auto put = [&](int code) {
        bits |= (juce::uint32) code << numBits;
        numBits += 9;

        while (numBits >= 8)
        {
            packed.push_back((juce::uint8) (bits & 0xff));
            bits >>= 8;
            numBits -= 8;
        }
    };

    put(clearCode);

    for (size_t i = 0; i < pixels.size(); ++i)
    {
        if (i > 0 && i % 100 == 0)
            put(clearCode);

        put(pixels[i]);
    }

    put(endCode);

    if (numBits > 0)
        packed.push_back((juce::uint8) (bits & 0xff));

    out.writeByte(8); // minimum code size

    for (size_t i = 0; i < packed.size(); i += 255)
    {
        const auto n = juce::jmin<size_t>(255, packed.size() - i);
        out.writeByte((char) n);
        out.write(packed.data() + i, n);
    }

    out.writeByte(0);
}

juce::MemoryBlock makeGif(int screenWidth, int screenHeight, const std::vector<juce::Colour>& palette, const Frame& frame,
                          int transparentIndex = -1, const char* signature = "GIF89a")
{
    juce::MemoryOutputStream out;
    out.write(signature, 6);
    out.writeShort((short) screenWidth);
    out.writeShort((short) screenHeight);

    int sizeBits = 1;
    while ((1 << sizeBits) < (int) palette.size())
        ++sizeBits;

    out.writeByte((char) (0x80 | 0x70 | (sizeBits - 1)));
    out.writeByte(0);
    out.writeByte(0);

    for (int i = 0; i < (1 << sizeBits); ++i)
    {
        auto c = i < (int) palette.size() ? palette[(size_t) i] : juce::Colours::black;
        out.writeByte((char) c.getRed());
        out.writeByte((char) c.getGreen());
        out.writeByte((char) c.getBlue());
    }

    if (transparentIndex >= 0)
    {
        const juce::uint8 control[] = { 0x21, 0xf9, 4, 1, 0, 0, (juce::uint8) transparentIndex, 0 };
        out.write(control, sizeof(control));
    }

    out.writeByte(0x2c);
    out.writeShort((short) frame.left);
    out.writeShort((short) frame.top);
    out.writeShort((short) frame.width);
    out.writeShort((short) frame.height);
    out.writeByte(frame.interlaced ? 0x40 : 0);

    // Interlaced rows are stored in four passes.
    std::vector<juce::uint8> stored;
    std::vector<int> rows;

    if (frame.interlaced && !frame.indices.empty())
    {
        for (auto [start, step] : { std::pair(0, 8), std::pair(4, 8), std::pair(2, 4), std::pair(1, 2) })
            for (int y = start; y < frame.height; y += step)
                rows.push_back(y);
    }
    else if (!frame.indices.empty())
    {
        for (int y = 0; y < frame.height; ++y)
            rows.push_back(y);
    }

    // A frame without indices gets an empty code stream.
    if (frame.indices.size() == (size_t) frame.width * (size_t) frame.height)
        for (auto y : rows)
            for (int x = 0; x < frame.width; ++x)
                stored.push_back(frame.indices[(size_t) (y * frame.width + x)]);

    writeImageData(out, stored);
    out.writeByte(0x3b);
    return out.getMemoryBlock();
}

juce::Image decode(const juce::MemoryBlock& gif)
{
    juce::MemoryInputStream in(gif, false);
    return PoolHelpers::decodeImageChecked(in);
}

const std::vector<juce::Colour> fourColours { juce::Colour(0xffff0000), juce::Colour(0xff00ff00),
                                              juce::Colour(0xff0000ff), juce::Colour(0xff123456) };

Frame patternFrame(int left, int top, int width, int height, bool interlaced = false)
{
    Frame f { left, top, width, height, interlaced, {} };

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f.indices.push_back((juce::uint8) ((x + 2 * y) % 4));

    return f;
}
} // namespace

TEST(GifImages, FramesDecodeToTheirColoursAtTheirPlaceOnTheScreen)
{
    struct Case
    {
        const char* name;
        int screenWidth, screenHeight;
        Frame frame;
    } cases[] = {
        { "whole screen", 3, 2, patternFrame(0, 0, 3, 2) },
        { "interlaced, every pass", 3, 11, patternFrame(0, 0, 3, 11, true) },
        { "offset inside a larger screen", 6, 5, patternFrame(2, 1, 3, 3) },
        { "long enough for several clear codes", 40, 30, patternFrame(0, 0, 40, 30) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto image = decode(makeGif(c.screenWidth, c.screenHeight, fourColours, c.frame));
        ASSERT_TRUE(image.isValid());
        ASSERT_EQ(image.getWidth(), c.screenWidth);
        ASSERT_EQ(image.getHeight(), c.screenHeight);

        for (int y = 0; y < c.screenHeight; ++y)
        {
            for (int x = 0; x < c.screenWidth; ++x)
            {
                const auto fx = x - c.frame.left, fy = y - c.frame.top;
                const bool inside = fx >= 0 && fy >= 0 && fx < c.frame.width && fy < c.frame.height;
                const auto expected = inside ? fourColours[c.frame.indices[(size_t) (fy * c.frame.width + fx)]]
                                             : juce::Colours::transparentBlack;
                ASSERT_EQ(image.getPixelAt(x, y).getARGB(), expected.getARGB()) << x << ", " << y;
            }
        }
    }
}

TEST(GifImages, TransparentAndOutOfPaletteIndicesStayClear)
{
    Frame frame { 0, 0, 4, 1, false, { 0, 1, 200, 3 } };
    auto image = decode(makeGif(4, 1, fourColours, frame, 1));
    ASSERT_TRUE(image.isValid());
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.getPixelAt(0, 0).getARGB(), fourColours[0].getARGB());
    EXPECT_EQ(image.getPixelAt(1, 0).getAlpha(), 0) << "the transparent index";
    EXPECT_EQ(image.getPixelAt(2, 0).getAlpha(), 0) << "an index past the colour map";
    EXPECT_EQ(image.getPixelAt(3, 0).getARGB(), fourColours[3].getARGB());
}

TEST(GifImages, FramesOutsideTheScreenAndBrokenDataAreRefused)
{
    auto truncated = makeGif(40, 30, fourColours, patternFrame(0, 0, 40, 30));
    truncated.setSize(truncated.getSize() / 2);

    auto screenOfZero = makeGif(3, 2, fourColours, patternFrame(0, 0, 3, 2));
    screenOfZero[6] = 0;
    screenOfZero[7] = 0;

    struct Case
    {
        const char* name;
        juce::MemoryBlock gif;
    } cases[] = {
        { "frame larger than the screen", makeGif(1, 1, fourColours, patternFrame(0, 0, 300, 200)) },
        { "frame past the screen's right edge", makeGif(6, 5, fourColours, patternFrame(4, 0, 3, 3)) },
        { "frame past the screen's bottom", makeGif(6, 5, fourColours, patternFrame(0, 3, 3, 3)) },
        { "descriptor of 65535 x 65535 in a 1 x 1 screen",
          makeGif(1, 1, fourColours, Frame { 0, 0, 65535, 65535, false, {} }) },
        { "data ends inside the frame", truncated },
        { "screen of 0 x 0", screenOfZero },
        { "unknown signature version", makeGif(3, 2, fourColours, patternFrame(0, 0, 3, 2), -1, "GIF90a") },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode(c.gif).isValid());

        juce::Image image;
        juce::var metadata;
        PoolHelpers::loadImage(std::make_unique<juce::MemoryInputStream>(c.gif, true), 77, image, metadata);
        EXPECT_FALSE(image.isValid());
        EXPECT_EQ(metadata["Size"].toString(), "0 px x 0 px");
    }
}

TEST(GifImages, TheScreenIsCheckedAgainstTheLimitsBeforeDecoding)
{
    auto gif = makeGif(300, 200, fourColours, patternFrame(0, 0, 300, 200));

    struct Case
    {
        int maxSide;
        juce::int64 maxPixels;
        bool decoded;
    } cases[] = { { 300, 60000, true }, { 299, 60000, false }, { 300, 59999, false } };

    for (auto& c : cases)
    {
        juce::MemoryInputStream in(gif, false);
        EXPECT_EQ(PoolHelpers::decodeGifImage(in, c.maxSide, c.maxPixels).isValid(), c.decoded)
            << c.maxSide << ", " << c.maxPixels;
    }

    juce::MemoryInputStream notGif("\x89PNG\r\n\x1a\n", 8, false);
    EXPECT_FALSE(PoolHelpers::isGifStream(notGif));
    EXPECT_EQ(notGif.getPosition(), 0);
    juce::MemoryInputStream gifStream(gif, false);
    EXPECT_TRUE(PoolHelpers::isGifStream(gifStream));
    EXPECT_EQ(gifStream.getPosition(), 0);
}
