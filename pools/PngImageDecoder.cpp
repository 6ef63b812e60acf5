#include "pools/PngImageDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace mivo::PoolHelpers
{
namespace
{
// libpng's errors longjmp back to the setjmp in the function that called it. Those functions
// hold no object with a destructor: whatever owns memory lives in their callers.

void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readFromStream(png_structp png, png_bytep data, size_t length)
{
    auto* input = static_cast<juce::InputStream*>(png_get_io_ptr(png));

    // A short read is an error: libpng would otherwise decode whatever the buffer held.
    if (length > (size_t) std::numeric_limits<int>::max() || input->read(data, (int) length) != (int) length)
        png_error(png, "the data ends early");
}

struct ReadStruct
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;

    ~ReadStruct() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

struct Header
{
    png_uint_32 width = 0, height = 0;
    bool hasAlpha = false;
};

/** Reads the chunks up to the pixels and sets the transforms JUCE's decoder uses: 8 bits per
    channel, RGB, and RGBA when there is alpha. */
bool readHeader(png_structp png, png_infop info, juce::InputStream& input, int maxSide, Header& header)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;

    png_set_user_limits(png, (png_uint_32) maxSide, (png_uint_32) maxSide);
    png_set_read_fn(png, &input, readFromStream);
    png_read_info(png, info);

    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &header.width, &header.height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

    png_bytep transAlpha = nullptr;
    png_color_16p transColour = nullptr;
    int numTrans = 0;
    png_get_tRNS(png, info, &transAlpha, &numTrans, &transColour);
    header.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || numTrans != 0;

    if (bitDepth == 16)
        png_set_strip_16(png);

    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 || png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_expand(png);

    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);

    // The image's format follows hasAlpha, whatever channels the expansion gave.
    if (header.hasAlpha)
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    else
        png_set_strip_alpha(png);

    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const auto channels = header.hasAlpha ? 4u : 3u;
    return png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == channels
           && png_get_rowbytes(png, info) == (size_t) header.width * channels;
}

bool readRows(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;

    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}
} // namespace

bool isPngStream(juce::InputStream& input)
{
    // Compared here rather than by libpng: the pools ask this of every image they restore, and
    // libpng is loaded only when an image is decoded.
    static constexpr png_byte pngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    const auto start = input.getPosition();
    png_byte signature[8] = {};
    const bool isPng = input.read(signature, 8) == 8 && std::memcmp(signature, pngSignature, 8) == 0;
    input.setPosition(start);
    return isPng;
}

juce::Image decodePngImage(juce::InputStream& input, int maxSide, juce::int64 maxPixels)
{
    ReadStruct reader;
    Header header;

    if (reader.info == nullptr || !readHeader(reader.png, reader.info, input, maxSide, header))
        return {};

    const auto width = (juce::int64) header.width;
    const auto height = (juce::int64) header.height;

    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide || width * height > maxPixels)
        return {};

    // libpng writes its RGB(A) rows straight into the image's lines; the bytes are then put into
    // JUCE's pixel order (premultiplied with alpha) in place.
    juce::Image image(header.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height, false,
                      juce::SoftwareImageType());
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    const int channels = header.hasAlpha ? 4 : 3;

    if (pixels.pixelStride != channels)
        return {};

    std::vector<png_bytep> rows((size_t) height);

    for (int y = 0; y < (int) height; ++y)
        rows[(size_t) y] = pixels.getLinePointer(y);

    if (!readRows(reader.png, reader.info, rows.data()))
        return {};

    for (int y = 0; y < (int) height; ++y)
    {
        auto* p = pixels.getLinePointer(y);

        for (int x = 0; x < (int) width; ++x, p += channels)
        {
            const auto r = p[0], g = p[1], b = p[2];

            if (header.hasAlpha)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*>(p);
                pixel->setARGB(p[3], r, g, b);
                pixel->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*>(p)->setARGB(0xff, r, g, b);
            }
        }
    }

    image.getProperties()->set("originalImageHadAlpha", header.hasAlpha);
    return image;
}
} // namespace mivo::PoolHelpers
