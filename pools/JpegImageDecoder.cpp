#include "pools/JpegImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace mivo::PoolHelpers
{
namespace
{
// libjpeg's errors longjmp back to the setjmp in the function that called it. Those functions
// hold no object with a destructor: whatever owns memory lives in their callers.

struct ErrorManager
{
    jpeg_error_mgr base {};
    std::jmp_buf jump {};
};

void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr) {}

/** Repeated scans are only warned about, yet each goes over the whole image: a small file of
    thousands of them would decode for minutes. Real progressive files have a dozen or so. */
constexpr int maxScans = 500;

void onProgress(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > maxScans)
        ERREXIT(info, JERR_BAD_SCAN_SCRIPT);
}

/** Feeds libjpeg from a juce::InputStream a block at a time. */
struct StreamSource
{
    jpeg_source_mgr base {};
    juce::InputStream* input = nullptr;
    JOCTET buffer[4096] {};

    static StreamSource& of(j_decompress_ptr info) { return *reinterpret_cast<StreamSource*>(info->src); }

    static void init(j_decompress_ptr) {}
    static void term(j_decompress_ptr) {}

    static boolean fill(j_decompress_ptr info)
    {
        auto& source = of(info);
        const auto numRead = source.input->read(source.buffer, (int) sizeof(source.buffer));

        // libjpeg would make up an end marker and decode grey; a cut-off image is refused instead.
        if (numRead <= 0)
            ERREXIT(info, JERR_INPUT_EOF);

        source.base.next_input_byte = source.buffer;
        source.base.bytes_in_buffer = (size_t) numRead;
        return TRUE;
    }

    static void skip(j_decompress_ptr info, long numBytes)
    {
        auto& source = of(info);

        while (numBytes > (long) source.base.bytes_in_buffer)
        {
            numBytes -= (long) source.base.bytes_in_buffer;
            fill(info);
        }

        if (numBytes > 0)
        {
            source.base.next_input_byte += numBytes;
            source.base.bytes_in_buffer -= (size_t) numBytes;
        }
    }

    explicit StreamSource(juce::InputStream& in) : input(&in)
    {
        base.init_source = init;
        base.fill_input_buffer = fill;
        base.skip_input_data = skip;
        base.resync_to_restart = jpeg_resync_to_restart;
        base.term_source = term;
    }
};

struct Decompressor
{
    jpeg_decompress_struct info {};
    ErrorManager errors;
    jpeg_progress_mgr progress {};

    Decompressor()
    {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = onError;
        errors.base.output_message = onMessage;
        progress.progress_monitor = onProgress;
    }

    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

/** Creates the decompressor, reads the markers up to the first scan and works out the output
    size for RGB output. */
bool readHeader(Decompressor& d, StreamSource& source)
{
    if (setjmp(d.errors.jump) != 0)
        return false;

    jpeg_create_decompress(&d.info);
    d.info.src = &source.base;
    d.info.progress = &d.progress;

    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK)
        return false;

    d.info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&d.info);
    return d.info.output_components == 3;
}

bool readRows(Decompressor& d, JSAMPROW* rows, JDIMENSION height)
{
    if (setjmp(d.errors.jump) != 0)
        return false;

    if (!jpeg_start_decompress(&d.info))
        return false;

    if (d.info.output_height != height || d.info.output_components != 3)
        return false;

    while (d.info.output_scanline < height)
        if (jpeg_read_scanlines(&d.info, rows + d.info.output_scanline, height - d.info.output_scanline) == 0)
            return false;

    jpeg_finish_decompress(&d.info);
    return true;
}
} // namespace

bool isJpegStream(juce::InputStream& input)
{
    const auto start = input.getPosition();
    juce::uint8 marker[2] = {};
    const bool isJpeg = input.read(marker, 2) == 2 && marker[0] == 0xff && marker[1] == 0xd8;
    input.setPosition(start);
    return isJpeg;
}

juce::Image decodeJpegImage(juce::InputStream& input, int maxSide, juce::int64 maxPixels)
{
    Decompressor d;
    auto source = std::make_unique<StreamSource>(input);

    if (!readHeader(d, *source))
        return {};

    const auto width = (juce::int64) d.info.output_width;
    const auto height = (juce::int64) d.info.output_height;

    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide || width * height > maxPixels)
        return {};

    // libjpeg writes its RGB rows straight into the image's lines; the bytes are then put into
    // JUCE's pixel order in place.
    juce::Image image(juce::Image::RGB, (int) width, (int) height, false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);

    if (pixels.pixelStride != 3)
        return {};

    std::vector<JSAMPROW> rows((size_t) height);

    for (int y = 0; y < (int) height; ++y)
        rows[(size_t) y] = pixels.getLinePointer(y);

    if (!readRows(d, rows.data(), (JDIMENSION) height))
        return {};

    for (int y = 0; y < (int) height; ++y)
    {
        auto* p = pixels.getLinePointer(y);

        for (int x = 0; x < (int) width; ++x, p += 3)
        {
            const auto r = p[0], g = p[1], b = p[2];
            reinterpret_cast<juce::PixelRGB*>(p)->setARGB(0xff, r, g, b);
        }
    }

    // The stream is left just past the image, as libjpeg read it in blocks.
    input.setPosition(input.getPosition() - (juce::int64) source->base.bytes_in_buffer);
    image.getProperties()->set("originalImageHadAlpha", false);
    return image;
}
} // namespace mivo::PoolHelpers
