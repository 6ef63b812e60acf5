/*
 * Decodes the first image of a GIF into a juce::Image the size of the GIF's screen. decodeGifImage
 * opens the stream through giflib, holds the screen size against the caller's limits and walks the
 * records: extensions may supply a transparent index, and the first image descriptor hands over to
 * decodeFrame. giflib pulls its bytes through readFromStream, and GifFilePtr closes the handle on
 * every return. Failures give a null image, not a partly filled one.
 */
#include "pools/GifImageDecoder.h"

#include "toolkit/LibraryStubs.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace mivo::PoolHelpers
{
namespace
{
// giflib calls this for its input; UserData is the stream given to DGifOpen. A negative result
// from the stream becomes 0, so giflib sees a short read and reports an error.
int readFromStream(GifFileType* file, GifByteType* buffer, int numBytes)
{
    auto* input = static_cast<juce::InputStream*>(file->UserData);
    return numBytes > 0 ? juce::jmax(0, input->read(buffer, numBytes)) : 0;
}

struct GifCloser
{
    // Closes giflib's handle; the stream behind it stays with the caller.
    void operator()(GifFileType* file) const
    {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};

using GifFilePtr = std::unique_ptr<GifFileType, GifCloser>;

/** Reads the extension blocks up to the next record; keeps the transparent index of a graphic
    control block. */
bool skipExtension(GifFileType* file, int& transparentIndex)
{
    int code = 0;
    GifByteType* block = nullptr;

    if (DGifGetExtension(file, &code, &block) != GIF_OK)
        return false;

    // giflib puts a block's length in its first byte, so the data begins at block + 1. If the
    // block cannot be parsed, the previous index is kept.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr)
    {
        GraphicsControlBlock control {};

        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparentIndex = control.TransparentColor;
    }

    // The remaining sub-blocks have to be read until giflib returns null, or the next record type
    // would be taken from the middle of the extension.
    while (block != nullptr)
        if (DGifGetExtensionNext(file, &block) != GIF_OK)
            return false;

    return true;
}

juce::Image decodeFrame(GifFileType* file, int transparentIndex)
{
    const auto& desc = file->Image;
    // A frame's own colour map goes before the screen's.
    const auto* colourMap = desc.ColorMap != nullptr ? desc.ColorMap : file->SColorMap;

    if (colourMap == nullptr || colourMap->Colors == nullptr || colourMap->ColorCount <= 0)
        return {};

    // The frame is checked against the screen before any pixel memory exists.
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0
        || (juce::int64) desc.Left + desc.Width > file->SWidth || (juce::int64) desc.Top + desc.Height > file->SHeight)
        return {};

    const bool coversScreen = desc.Width == file->SWidth && desc.Height == file->SHeight;
    // NO_TRANSPARENT_COLOR is negative, so 0 is a valid transparent index. A frame smaller than
    // the screen needs alpha too, for the area around it that is never painted.
    const bool hasAlpha = transparentIndex >= 0 || !coversScreen;

    // The image is cleared on creation, because the loop below skips transparent pixels and does
    // not write them.
    juce::Image image(hasAlpha ? juce::Image::ARGB : juce::Image::RGB, file->SWidth, file->SHeight, true);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    std::vector<GifPixelType> line((size_t) desc.Width);

    // Interlaced frames arrive in four passes of rows.
    static constexpr int passStart[] = { 0, 4, 2, 1 };
    // For a height of 10 the passes give rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and
    // 9, so each row is filled once.
    static constexpr int passStep[] = { 8, 8, 4, 2 };
    const int numPasses = desc.Interlace ? 4 : 1;

    for (int pass = 0; pass < numPasses; ++pass)
    {
        const int start = desc.Interlace ? passStart[pass] : 0;
        const int step = desc.Interlace ? passStep[pass] : 1;

        for (int row = start; row < desc.Height; row += step)
        {
            if (DGifGetLine(file, line.data(), desc.Width) != GIF_OK)
                return {};

            for (int x = 0; x < desc.Width; ++x)
            {
                const int index = line[(size_t) x];

                // Indices past the colour map stay transparent, as the transparent one does.
                if (index == transparentIndex || index >= colourMap->ColorCount)
                    continue;

                const auto& c = colourMap->Colors[index];
                // The frame is placed at its offset on the screen; the bounds check above keeps
                // both sums inside the image.
                pixels.setPixelColour(desc.Left + x, desc.Top + row, juce::Colour(c.Red, c.Green, c.Blue));
            }
        }
    }

    return image;
}
} // namespace

// The position is put back whatever the answer, so a decoder can start at the signature. Fewer
// than three readable bytes count as no GIF.
bool isGifStream(juce::InputStream& input)
{
    const auto start = input.getPosition();
    char signature[3] = {};
    const bool isGif = input.read(signature, 3) == 3 && std::memcmp(signature, "GIF", 3) == 0;
    input.setPosition(start);
    return isGif;
}

juce::Image decodeGifImage(juce::InputStream& input, int maxSide, juce::int64 maxPixels)
{
    // giflib is loaded with the first GIF; without it no GIF decodes.
    if (LibraryStubs::load(mivo_stubs_gif).isNotEmpty())
        return {};

    int error = 0;
    GifFilePtr file(DGifOpen(&input, readFromStream, &error));

    if (file == nullptr)
        return {};

    const auto width = (juce::int64) file->SWidth;
    const auto height = (juce::int64) file->SHeight;

    // The limits apply to the screen, since that is the size decodeFrame allocates. The product is
    // taken in 64 bits: 65535 x 65535 is about 4.29 billion, more than an int holds.
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide || width * height > maxPixels)
        return {};

    // Lives outside the loop because a graphic control block comes before the image it describes.
    int transparentIndex = NO_TRANSPARENT_COLOR;

    for (;;)
    {
        GifRecordType record = UNDEFINED_RECORD_TYPE;

        if (DGifGetRecordType(file.get(), &record) != GIF_OK)
            return {};

        switch (record)
        {
            case IMAGE_DESC_RECORD_TYPE:
                if (DGifGetImageDesc(file.get()) != GIF_OK)
                    return {};

                // Returning here leaves later frames of an animation unread.
                return decodeFrame(file.get(), transparentIndex);

            case EXTENSION_RECORD_TYPE:
                if (!skipExtension(file.get(), transparentIndex))
                    return {};
                break;

            case TERMINATE_RECORD_TYPE:
            case SCREEN_DESC_RECORD_TYPE:
            case UNDEFINED_RECORD_TYPE:
            default:
                // Reaching the end record before an image means there is nothing to show.
                return {};
        }
    }
}
} // namespace mivo::PoolHelpers
