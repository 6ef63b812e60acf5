#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** Font families of this platform, chosen in one place.

    The interface asks for Windows families by name ("Consolas" for code); on Linux
    those resolve to one monospace family from the system's font packages.
*/
struct PlatformFonts
{
    /** Stands in for "Consolas" and the other Windows monospace families. */
    static constexpr const char* monospaceFamily = "DejaVu Sans Mono";

    /** The engine's own name for its interface family: maps onto the embedded sans-serif faces. */
    static constexpr const char* interfaceFamilyPrefix = "Oxygen";

    /** Font names beginning with this ("Source Code Pro" among them) map onto the code font. */
    static constexpr const char* codeFamilyPrefix = "Source";

    /** The family a requested name resolves to here: Windows monospace names become
        monospaceFamily, every other name is returned unchanged. */
    static juce::String resolveFamilyName(const juce::String& requestedName);

    /** The plain code font ("Consolas" on Windows) at the given height. */
    static juce::Font getCodeFont(float height);
};

namespace BuiltInTypefaces
{
/** One of the four embedded typefaces.

    All four are created together from the embedded font data the first time any of
    them is used and are held until JUCE shuts down (fonts made from them keep their
    own reference). There is a single set, shared by every thread (creation is
    locked, typeface reference counts are atomic).
*/
class Handle
{
public:
    enum class Face { sansBold, sansRegular, monoRegular, monoBold };

    constexpr explicit Handle(Face faceToUse) noexcept : face(faceToUse) {}

    const juce::Typeface::Ptr& get() const;
    operator const juce::Typeface::Ptr&() const { return get(); }
    juce::Typeface* operator->() const { return get().get(); }

    /** A font made from this typeface at the given height. */
    juce::Font withHeight(float height) const;

private:
    Face face;
};

inline constexpr Handle sansBold { Handle::Face::sansBold };
inline constexpr Handle sansRegular { Handle::Face::sansRegular };
inline constexpr Handle monoRegular { Handle::Face::monoRegular };
inline constexpr Handle monoBold { Handle::Face::monoBold };
} // namespace BuiltInTypefaces

/** The bold variant of a font; the passed font is not changed. */
juce::Font getBuiltInBoldFont(const juce::Font& font);

/** The variant with neither bold nor italic. */
juce::Font getBuiltInPlainFont(const juce::Font& font);

/** The italic variant. The engine embeds no italic face, so its interface family
    takes the bold face instead. */
juce::Font getBuiltInItalicFont(const juce::Font& font);
} // namespace mivo
