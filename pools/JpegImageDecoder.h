#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo::PoolHelpers
{
/** Decodes a JPEG stream with libjpeg into an RGB image, with the pixels JUCE's own decoder gives.

    JUCE's JPEG decoder lets libjpeg's fatal-error handler return, after which libjpeg goes on with
    broken state (stack smashing, division by zero), so JPEG data from outside never reaches it.
    Every libjpeg error jumps out of the decode, and so do the data ending before the image does
    and more than a few hundred scans; messages are silenced. The size must lie within maxSide on
    each side and maxPixels in all, checked before decoding starts. A null image when the stream
    is no JPEG, breaks a limit, is corrupt, ends early or holds colours that do not convert to RGB.
*/
juce::Image decodeJpegImage(juce::InputStream& input, int maxSide, juce::int64 maxPixels);

/** True when the stream starts with a JPEG start-of-image marker; leaves the position alone. */
bool isJpegStream(juce::InputStream& input);
} // namespace mivo::PoolHelpers
