#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo::PoolHelpers
{
/** Decodes a PNG stream with libpng into an ARGB image when it has alpha (an alpha channel or a
    tRNS chunk), an RGB one otherwise, with the pixels JUCE's own decoder gives.

    JUCE's PNG decoder lets libpng's error handler return on a corrupt file, which crashes, so PNG
    data from outside never reaches it. Every libpng error jumps out of the decode; warnings are
    ignored, as a damaged ancillary chunk is skipped. The size must lie within maxSide on each side
    and maxPixels in all, checked before any pixel memory exists. A null image when the stream is
    no PNG, breaks a limit, is corrupt or ends early.
*/
juce::Image decodePngImage(juce::InputStream& input, int maxSide, juce::int64 maxPixels);

/** True when the stream starts with the PNG signature; leaves the position alone. */
bool isPngStream(juce::InputStream& input);
} // namespace mivo::PoolHelpers
