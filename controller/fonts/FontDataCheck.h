#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** What a font file says about its first face. */
struct FontFaceNames
{
    /** The family as FreeType reports it (the typographic family where the file has one). */
    juce::String family;
    juce::String style;
    /** The full font name ("Lato Bold"): the name Windows gives a face loaded from memory. */
    juce::String fullName;
};

/** Checks that data is a complete font file that the toolkit can draw with: FreeType opens
    its first face, and the face has outlines, a character map, vertical metrics, a family
    name, and glyph outlines that stay within the font's bounding box and have at most
    maximumGlyphPoints points each. Fills the names on success; the failure text says what is wrong.

    Custom fonts come from product data and files, so this runs before any of them
    becomes a typeface.
*/
/** The most outline points one glyph may have. The fonts Debian ships have at most 852; every
    point can add a crossing to each line of the glyph's edge table, which JUCE builds again for
    each rotated or scaled draw. */
inline constexpr int maximumGlyphPoints = 4096;

juce::Result checkFontData(const void* data, size_t numBytes, FontFaceNames* names = nullptr);
} // namespace mivo
