#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo::PoolHelpers
{
/** Decodes the first frame of a GIF stream with giflib into an image of the logical screen's size.

    JUCE's own GIF decoder writes past its tables and trusts the frame's size on crafted files, so
    GIF data from outside never reaches it. The screen must lie within maxSide on each side and
    maxPixels in all, and the frame must lie inside the screen; both are checked before anything
    is allocated. A null image when the stream is no GIF, breaks a limit or ends early.
*/
juce::Image decodeGifImage(juce::InputStream& input, int maxSide, juce::int64 maxPixels);

/** True when the stream starts with a GIF signature of any version; leaves the position alone. */
bool isGifStream(juce::InputStream& input);
} // namespace mivo::PoolHelpers
