/*
 * Turns PNG bytes into an image that knows its size and format at once and decodes when pixels are
 * first needed. Both create functions walk the chunks first, and the layout found there fixes the
 * size and format the pixel data object reports from then on. Requests for a context, a copy or
 * bitmap data all pass through one once-only decode, which lets go of the PNG bytes and leaves an
 * ordinary software image to forward to. A mutex-guarded list of memory ranges, shared by all
 * images, decides whether the in-place path leaves out the pixel chunks' checksums.
 */
#include "pools/LazyPngImage.h"

#include "pools/PngImageDecoder.h"
#include "pools/PoolItemLoaders.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace mivo::PoolHelpers
{
namespace
{
juce::uint32 be32(const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}

struct PngLayout
{
    int width = 0, height = 0;
    bool hasAlpha = false;
};

/** Walks the chunks without inflating anything: IHDR first, every chunk inside the data and each
    critical one with its checksum (the pixel chunks' only when asked), at least one IDAT, and IEND
    last. Alpha as the decoder gives it: an alpha channel or a tRNS chunk. */
bool readLayout(const void* bytes, size_t size, PngLayout& layout, bool checkPixelChunks = true)
{
    static const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    const auto* data = static_cast<const juce::uint8*>(bytes);

    // The 25 is a whole IHDR chunk: 4 bytes of length, 4 of type, 13 of body and 4 of checksum.
    // Data under 33 bytes is refused before the signature is read.
    if (size < 8 + 25 || std::memcmp(data, signature, 8) != 0)
        return false;

    size_t position = 8;
    bool first = true, sawData = false;

    // A chunk with an empty body takes 12 bytes; a shorter tail ends the loop and fails below.
    while (position + 12 <= size)
    {
        const auto length = (size_t) be32(data + position);
        const auto* type = data + position + 4;

        // The loop condition keeps this subtraction from wrapping, which adding a huge length to
        // the position might do. With size 100 and position 33, a body may have at most 55 bytes.
        if (length > size - position - 12)
            return false;

        const auto* body = type + 4;
        const auto stored = be32(body + length);
        const bool isPixelChunk = std::memcmp(type, "IDAT", 4) == 0;
        bool intact = true;

        if (checkPixelChunks || ! isPixelChunk)
        {
            auto crc = crc32(0L, Z_NULL, 0);
            // A PNG checksum covers the type and the body but not the length field, hence the
            // start at type and the 4 extra bytes.
            crc = crc32(crc, type, (uInt) (4 + length));
            intact = (juce::uint32) crc == stored;
        }

        // A damaged ancillary chunk is skipped, as the decoder skips it; a damaged critical one is fatal.
        const bool critical = (type[0] & 0x20) == 0;

        // Bit 0x20 makes an ASCII letter lower case: IDAT begins with 0x49 and is critical, tRNS
        // with 0x74 and is not.
        if (! intact && critical)
            return false;

        const bool isHeader = std::memcmp(type, "IHDR", 4) == 0;

        // One comparison refuses both a first chunk that is not IHDR and a second IHDR later on.
        if (first != isHeader)
            return false;

        if (isHeader)
        {
            if (length != 13)
                return false;

            const auto w = be32(body), h = be32(body + 4);

            // Compared while still unsigned, so 0xffffffff fails here instead of turning negative
            // in the casts below; the product is taken in 64 bits.
            if (w == 0 || h == 0 || w > (juce::uint32) maxImageSide || h > (juce::uint32) maxImageSide
                || (juce::int64) w * (juce::int64) h > maxImagePixels)
                return false;

            // Bit depths each colour type allows; deflate, adaptive filtering, and no or Adam7 interlace.
            const int depth = body[8], colourType = body[9];
            const bool depthOk = (colourType == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16))
                                 || (colourType == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8))
                                 || ((colourType == 2 || colourType == 4 || colourType == 6) && (depth == 8 || depth == 16));

            if (! depthOk || body[10] != 0 || body[11] != 0 || body[12] > 1)
                return false;

            layout.width = (int) w;
            layout.height = (int) h;
            // Of the colour types allowed above, 4 and 6 have this bit; 0, 2 and 3 get alpha only
            // from a later tRNS chunk.
            layout.hasAlpha = (body[9] & 4) != 0;
        }
        else if (intact && std::memcmp(type, "tRNS", 4) == 0)
        {
            layout.hasAlpha = true;
        }
        else if (isPixelChunk)
        {
            sawData = true;
        }
        else if (std::memcmp(type, "IEND", 4) == 0)
        {
            // The walk stops here, so bytes after IEND are not looked at.
            return sawData;
        }

        first = false;
        position += 12 + length;
    }

    return false;
}

class LazyPixelData : public juce::ImagePixelData
{
public:
    LazyPixelData(const PngLayout& layout, juce::MemoryBlock b)
        : juce::ImagePixelData(layout.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, layout.width, layout.height),
          bytes(std::move(b)),
          data(bytes.getData()),
          size(bytes.getSize())
    {
    }

    LazyPixelData(const PngLayout& layout, std::unique_ptr<juce::MemoryInputStream> s, const void* d, size_t n)
        : juce::ImagePixelData(layout.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, layout.width, layout.height),
          source(std::move(s)),
          data(d),
          size(n)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Drawing goes to the inner image without passing through this object again, so listeners
        // are told of the change when the context is made.
        sendDataChangeMessage();
        return decoded().getPixelData()->createLowLevelContext();
    }

    Ptr clone() override { return decoded().createCopy().getPixelData(); }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // The inner image fills in the bitmap, so reads and writes reach its memory directly;
        // every mode decodes first, even writeOnly.
        decoded().getPixelData()->initialiseBitmapData(bitmap, x, y, mode);

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    // Stays true while another thread is still decoding, and never starts a decode itself.
    bool isPending() const noexcept { return ! done.load(std::memory_order_acquire); }

private:
    // Threads that arrive during the decode wait in call_once and then get the same image. A
    // decode that yields no usable image still completes the call, so it is not tried again.
    const juce::Image& decoded()
    {
        std::call_once(once, [this] {
            juce::MemoryInputStream input(data, size, false);
            auto image = decodePngImage(input, maxImageSide, maxImagePixels);
            const bool decodedOk = image.isValid() && image.getWidth() == width && image.getHeight() == height;

            if (! decodedOk)
                pixels = juce::Image(pixelFormat, width, height, true, juce::SoftwareImageType());
            else
                pixels = image.getFormat() == pixelFormat ? image : image.convertedToFormat(pixelFormat);

            // Only now can the owners go: data points into one of them and the decoder was reading
            // from it.
            bytes.reset();
            source.reset();
            data = nullptr;
            size = 0;
            done.store(true, std::memory_order_release);
        });

        return pixels;
    }

    // Members are initialised in this order: bytes must come before data and size, which one
    // constructor takes from the block already moved in.
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::MemoryInputStream> source; // or the stream that keeps the bytes
    const void* data = nullptr;
    size_t size = 0;
    juce::Image pixels;
    std::once_flag once;
    std::atomic<bool> done { false };
};

/** The ranges of the plug-in's own data. */
struct TrustedRanges
{
    std::mutex lock;
    std::vector<std::pair<const char*, size_t>> ranges;

    bool contains(const void* bytes, size_t size)
    {
        const auto* p = static_cast<const char*>(bytes);
        const std::lock_guard<std::mutex> sl(lock);

        // The block must fit inside a single range. Testing size first keeps length - size from
        // wrapping: in a range of 100 bytes, a block of 30 may start at offsets 0 to 70.
        for (const auto& [start, length] : ranges)
            if (p >= start && size <= length && (size_t) (p - start) <= length - size)
                return true;

        return false;
    }
};

TrustedRanges& trustedRanges()
{
    static TrustedRanges r;
    return r;
}

LazyPixelData* lazyDataOf(const juce::Image& image)
{
    return dynamic_cast<LazyPixelData*>(image.getPixelData());
}
} // namespace

juce::Image LazyPngImage::create(juce::MemoryBlock pngBytes)
{
    PngLayout layout;

    if (! readLayout(pngBytes.getData(), pngBytes.getSize(), layout))
        return {};

    return juce::Image(new LazyPixelData(layout, std::move(pngBytes)));
}

juce::Image LazyPngImage::create(std::unique_ptr<juce::MemoryInputStream> pngBytesInPlace)
{
    if (pngBytesInPlace == nullptr)
        return {};

    // Clamped so that the subtraction below cannot wrap; a stream at its end leaves 0 bytes, which
    // readLayout() refuses.
    const auto position = (size_t) juce::jlimit<juce::int64>(0, (juce::int64) pngBytesInPlace->getDataSize(), pngBytesInPlace->getPosition());
    const auto* start = static_cast<const char*>(pngBytesInPlace->getData()) + position;
    const auto numBytes = pngBytesInPlace->getDataSize() - position;
    PngLayout layout;

    if (start == nullptr || ! readLayout(start, numBytes, layout, ! trustedRanges().contains(start, numBytes)))
        return {};

    // Moving the unique_ptr does not move the stream object, so start still points at its bytes.
    return juce::Image(new LazyPixelData(layout, std::move(pngBytesInPlace), start, numBytes));
}

bool LazyPngImage::isPending(const juce::Image& image)
{
    auto* lazy = lazyDataOf(image);
    return lazy != nullptr && lazy->isPending();
}

void LazyPngImage::addTrustedBytes(const void* start, size_t numBytes)
{
    if (start == nullptr || numBytes == 0)
        return;

    auto& trusted = trustedRanges();
    const std::lock_guard<std::mutex> sl(trusted.lock);
    const std::pair<const char*, size_t> range { static_cast<const char*>(start), numBytes };

    // Only an identical start and length counts as a duplicate; overlapping ranges are kept side
    // by side.
    if (std::find(trusted.ranges.begin(), trusted.ranges.end(), range) == trusted.ranges.end())
        trusted.ranges.push_back(range);
}
} // namespace mivo::PoolHelpers
