#pragma once

#include "controller/fonts/FontDataCheck.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace mivo
{
/** The typefaces a product ships with its data, the lookup of font names used by scripts,
    components and panels, and the global font of the controller's look-and-feel.

    The controller owns one. Loading runs on the message thread when the instance is made;
    lookups and the global font may be used from any thread.

    Custom font data is outside input: every block is checked before it becomes a typeface,
    and data that cannot be used is reported and skipped.
*/
class FontRegistry
{
public:
    /** A custom typeface and the name it was registered under (may be empty). */
    struct Entry
    {
        juce::Typeface::Ptr typeface;
        juce::Identifier fontId;

        /** The full font name, which is how Windows names a face loaded from memory;
            products made there may ask for it. */
        juce::String fullName;

        /** The fontId, or the typeface's family name without one. */
        juce::String getName() const;
    };

    static constexpr float defaultGlobalFontHeight = 13.0f;
    static constexpr float namedGlobalFontHeight = 14.0f;

    /** Font files larger than this are refused before they are read. */
    static constexpr juce::int64 maximumFontFileSize = 64 * 1024 * 1024;

    FontRegistry();
    ~FontRegistry();

    /** Keeps the tree and appends one typeface per child ("Data": the font file as a binary
        block, "FontId": optional name). A child without binary data ends the loading; a
        block that is not a usable font is skipped. The result lists every problem. */
    juce::Result restoreCustomFonts(const juce::ValueTree& fontTree);

    /** Appends a typeface made from a complete font file in memory. */
    juce::Result addCustomFont(const void* data, size_t numBytes, const juce::String& fontId = {});

    /** Appends a typeface read from a font file. */
    juce::Result addCustomFontFile(const juce::File& file, const juce::String& fontId = {});

    juce::ValueTree getCustomFontTree() const;

    /** The first typeface whose name (fontId, else family) is exactly this name; when none
        is, the first whose full font name is. Null when there is none. */
    juce::Typeface::Ptr getCustomTypeface(const juce::String& name) const;

    /** Appends each custom typeface's name that the array does not hold yet. */
    void fillCustomFontNames(juce::StringArray& names) const;

    int getNumCustomTypefaces() const;
    juce::Array<Entry> getCustomTypefaces() const;

    /** The font for a name from a script or a panel: "Default" is the global font as it is;
        a fontId; else a custom or installed family, with " Bold" and " Italic" applied. */
    juce::Font getFontByName(const juce::String& name, float height) const;

    /** A non-empty name makes the global font getFontByName(name, 14); an empty one restores
        the embedded default at 13. The change is then passed to onGlobalFontChange. */
    void setGlobalFont(const juce::String& name);
    juce::Font getGlobalFont() const;

    /** Receives each new global font (the controller's look-and-feel). Called outside the
        registry's lock, on the thread that set the font. */
    std::function<void(const juce::Font&)> onGlobalFontChange;

    /** The custom typeface for a font that names a custom family: the face of that style,
        else the family's first face. Null for other families. The look-and-feel answers
        getTypefaceForFont with it, so that bold or italic custom fonts keep their glyphs
        (on Linux, memory fonts are unknown to the system's font list). */
    juce::Typeface::Ptr findTypefaceForFont(const juce::Font& font) const;

    /** Empties the typeface list and removes the children of the stored tree (a cleared preset). */
    void clear();

private:
    juce::Result addChecked(const void* data, size_t numBytes, const juce::String& fontId);
    juce::Typeface::Ptr findCustomTypefaceUnlocked(const juce::String& name) const;
    juce::Font findFontUnlocked(const juce::String& name, float height) const;
    juce::Typeface::Ptr findStyledFaceUnlocked(const juce::String& family, const juce::Font& styled) const;

    static juce::Font getDefaultGlobalFont();

    /** Answers of getFontByName: widgets ask for the same few names and sizes again and again,
        and each answer takes a family lookup. Emptied whenever the custom typefaces change. */
    struct CachedFont
    {
        juce::String name;
        float height = 0.0f;
        juce::Font font;
    };

    static constexpr int numCachedFonts = 16;
    mutable juce::Array<CachedFont> fontCache;
    mutable int nextCachedFont = 0;

    mutable juce::CriticalSection lock;
    juce::ValueTree customFontTree;
    juce::Array<Entry> customTypefaces;
    juce::Font globalFont;

    JUCE_DECLARE_NON_COPYABLE(FontRegistry)
};

/** How the toolkit's font of a family is found on this platform: Windows names and the
    engine's own family names map onto the built-in faces and DejaVu Sans Mono, installed
    families are matched without regard to case (as Windows does), and a family that is not
    installed gets the default sans-serif face instead of drawing nothing. */
juce::Font getPlatformFontForFamily(const juce::String& family, float height);
} // namespace mivo
