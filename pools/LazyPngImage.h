#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace mivo::PoolHelpers
{
/** PNG images whose pixels are decoded on their first use.

    An interface loads every picture it may show while its script initialises, long before (or
    without ever) painting most of them; decoding them all then is most of an instance's creation.
    The image made here knows its size and format from the header at once and holds the PNG bytes
    until something asks for pixels (a paint, a bitmap, a copy); then it decodes once, on that
    thread. Everything about the file that can be checked without decoding is checked here: the
    header, a size the pool accepts, whole chunks (the critical ones with matching checksums), image
    data and an end.
    A file that passes and still fails to decode gives transparent pixels of the declared size.
*/
class LazyPngImage
{
public:
    /** The image for the PNG bytes, or a null image when they fail the checks above. */
    static juce::Image create(juce::MemoryBlock pngBytes);

    /** The same for the bytes from the stream's position on, read where they lie: the image holds
        the stream until it decodes, so the stream must keep its bytes alive (a pool chunk does). */
    static juce::Image create(std::unique_ptr<juce::MemoryInputStream> pngBytesInPlace);

    /** True while the image is a lazy one whose pixels were not asked for yet. */
    static bool isPending(const juce::Image& image);

    /** Marks bytes as the plug-in's own data (its embedded pools, written and checked when it was
        built, never changed while it is loaded): a PNG read in place from them is checked as any
        other, except that the checksums of its pixel chunks are not walked, which for large
        images is most of the work. Marking a range twice is harmless. */
    static void addTrustedBytes(const void* start, size_t numBytes);
};
} // namespace mivo::PoolHelpers
