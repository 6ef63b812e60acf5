#include "controller/fonts/FontDataCheck.h"

#include "toolkit/text/CheckedText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <cstring>
#include <limits>

namespace mivo
{
namespace
{
// The smallest sfnt header (version and table count) plus one table record.
constexpr size_t minimumFontSize = 12 + 16;

struct ScopedLibrary
{
    // FreeType is loaded on its first call: when it cannot be, the call returns 0 and no library.
    ScopedLibrary() { ok = FT_Init_FreeType(&library) == 0 && library != nullptr; }
    ~ScopedLibrary()
    {
        if (ok)
            FT_Done_FreeType(library);
    }

    FT_Library library = nullptr;
    bool ok = false;
};

struct ScopedFace
{
    ~ScopedFace()
    {
        if (face != nullptr)
            FT_Done_Face(face);
    }

    FT_Face face = nullptr;
};

// FreeType hands names over as stored; anything that is not valid UTF-8 is read as Latin-1.
juce::String fromFaceText(const char* text)
{
    if (text == nullptr)
        return {};

    // Strictly: JUCE's own check lets overlong sequences through, which its decoder then
    // copies past the end of the string it sized for them.
    if (mivo::CheckedText::isValidUTF8(text, std::strlen(text)))
        return juce::String(juce::CharPointer_UTF8(text));

    juce::String result;

    for (auto* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
        result += static_cast<juce::juce_wchar>(*c);

    return result;
}

juce::String decodeName(const FT_SfntName& name)
{
    // Windows and Unicode platform names are UTF-16 big-endian; the Mac Roman ones that
    // matter (font names) are ASCII.
    if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE)
    {
        juce::String result;

        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2)
            result += static_cast<juce::juce_wchar>((name.string[i] << 8) | name.string[i + 1]);

        return result;
    }

    juce::String result;

    for (FT_UInt i = 0; i < name.string_len; ++i)
        result += static_cast<juce::juce_wchar>(name.string[i]);

    return result;
}

/** The full font name, preferring the English Windows record as Windows itself does. */
juce::String findFullName(FT_Face face)
{
    juce::String best;
    int bestScore = -1;
    const auto count = FT_Get_Sfnt_Name_Count(face);

    for (FT_UInt i = 0; i < count; ++i)
    {
        FT_SfntName name {};

        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != TT_NAME_ID_FULL_NAME)
            continue;

        int score = 0;

        if (name.platform_id == TT_PLATFORM_MICROSOFT)
            score = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 3 : 2;
        else if (name.platform_id == TT_PLATFORM_APPLE_UNICODE || name.platform_id == TT_PLATFORM_MACINTOSH)
            score = 1;

        if (score > bestScore)
        {
            auto text = decodeName(name).trim();

            if (text.isNotEmpty())
            {
                best = text;
                bestScore = score;
            }
        }
    }

    return best;
}
/** Every glyph outline must lie within the font's own bounding box (with an em of slack for
    boxes that were not recomputed after an edit). Outlines far outside it are spikes that cross
    each scanline many times and make huge glyph edge tables. (The overlapping copy that such a
    fuzzed font first showed in JUCE's edge table needs no spikes: any glyph can meet it, and
    the registry's ClipSafeTypeface is what keeps it away.) */
juce::Result checkGlyphOutlines(FT_Face face)
{
    const auto& box = face->bbox;
    const FT_Pos slack = juce::jmax<FT_Pos>(1, face->units_per_EM);

    if (box.xMin > box.xMax || box.yMin > box.yMax)
        return juce::Result::fail("The font's bounding box is empty");

    // The flags JUCE's typeface loads glyphs with: raw font units, no hinting.
    constexpr auto loadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING;

    for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph)
    {
        // A glyph that does not load is never drawn: JUCE skips it as well.
        if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), loadFlags) != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            continue;

        const auto& outline = face->glyph->outline;

        if (outline.n_points > maximumGlyphPoints)
            return juce::Result::fail("Glyph " + juce::String(static_cast<juce::int64>(glyph)) + " of the font has "
                                      + juce::String(outline.n_points) + " outline points, more than "
                                      + juce::String(maximumGlyphPoints));

        for (int i = 0; i < outline.n_points; ++i)
        {
            const auto& p = outline.points[i];

            if (p.x < box.xMin - slack || p.x > box.xMax + slack || p.y < box.yMin - slack || p.y > box.yMax + slack)
                return juce::Result::fail("Glyph " + juce::String(static_cast<juce::int64>(glyph))
                                          + " of the font has outline points far outside the font's bounding box");
        }
    }

    return juce::Result::ok();
}
} // namespace

juce::Result checkFontData(const void* data, size_t numBytes, FontFaceNames* names)
{
    if (data == nullptr || numBytes == 0)
        return juce::Result::fail("The font data is empty");

    if (numBytes < minimumFontSize)
        return juce::Result::fail("The font data is too short to be a font file (" + juce::String(numBytes) + " bytes)");

    if (numBytes > static_cast<size_t>(std::numeric_limits<FT_Long>::max()))
        return juce::Result::fail("The font data is too large");

    ScopedLibrary lib;

    if (! lib.ok)
        return juce::Result::fail("The font library could not be started");

    ScopedFace face;
    const auto error = FT_New_Memory_Face(lib.library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(numBytes),
                                          0, &face.face);

    if (error != 0 || face.face == nullptr)
        return juce::Result::fail("The data is not a font file that can be read (FreeType error "
                                  + juce::String(static_cast<int>(error)) + ")");

    auto* f = face.face;

    if (! FT_IS_SCALABLE(f))
        return juce::Result::fail("The font has no outlines (bitmap fonts cannot be used)");

    // The toolkit falls back to the first character map when there is no Unicode one.
    if (f->num_charmaps <= 0 || f->charmaps == nullptr)
        return juce::Result::fail("The font has no character map");

    if (f->ascender <= f->descender)
        return juce::Result::fail("The font has no usable vertical metrics");

    if (auto outlines = checkGlyphOutlines(f); outlines.failed())
        return outlines;

    const auto family = fromFaceText(f->family_name).trim();

    if (family.isEmpty())
        return juce::Result::fail("The font has no family name");

    if (names != nullptr)
    {
        names->family = family;
        names->style = fromFaceText(f->style_name);
        names->fullName = findFullName(f);
    }

    return juce::Result::ok();
}
} // namespace mivo
