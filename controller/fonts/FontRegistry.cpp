/*
 * Turns custom font data into typefaces and answers font names with fonts. Each way of loading
 * ends in addChecked, which appends to the list that the lookups search in load order, so of two
 * equal names the first loaded wins. getFontByName answers from a small cache or lets
 * findFontUnlocked try the custom faces, then the built-in and installed families. One lock guards
 * the list, the cache, the stored tree and the global font; methods ending in Unlocked expect
 * their caller to hold it.
 */
#include "controller/fonts/FontRegistry.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/fonts/ClipSafeTypeface.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <utility>

namespace mivo
{
namespace
{
const juce::Identifier dataId = IdentifierTable::get("Data");
const juce::Identifier fontIdId = IdentifierTable::get("FontId");

// The font holds this very face, so no family lookup takes place that could miss a face loaded
// from memory.
juce::Font fontFromTypeface(const juce::Typeface::Ptr& typeface, float height)
{
    juce::Font font(typeface);
    font.setHeight(height);
    return font;
}

// Builds a font from the face's own family and style names, because the bold and italic flags are
// read from a Font. The height of 10 plays no part in the comparison.
bool sameStyleFlags(const juce::Typeface& typeface, const juce::Font& styled)
{
    const juce::Font plain(typeface.getName(), typeface.getStyle(), 10.0f);
    return plain.isBold() == styled.isBold() && plain.isItalic() == styled.isItalic();
}

/** The built-in faces, in the order they are preferred when a family has several. */
juce::Array<juce::Typeface::Ptr> getBuiltInFaces()
{
    return { BuiltInTypefaces::sansRegular.get(), BuiltInTypefaces::sansBold.get(),
             BuiltInTypefaces::monoRegular.get(), BuiltInTypefaces::monoBold.get() };
}

/** The first face of the family whose style is the font's style, else one with the same
    bold and italic flags. */
juce::Typeface::Ptr findStyled(const juce::Array<juce::Typeface::Ptr>& faces, const juce::String& family,
                               const juce::Font& styled)
{
    // Two passes, so that an exact style later in the list beats a mere flag match earlier in it.
    // The second pass lets an "Oblique" face answer a request for "Italic", as JUCE counts both as
    // italic.
    const auto style = styled.getTypefaceStyle();

    for (auto& face : faces)
        if (face != nullptr && face->getName() == family && face->getStyle().equalsIgnoreCase(style))
            return face;

    for (auto& face : faces)
        if (face != nullptr && face->getName() == family && sameStyleFlags(*face, styled))
            return face;

    return nullptr;
}

/** Installed families, read once (JUCE's list is built when fonts are first used). */
const juce::StringArray& getInstalledFamilies()
{
    // Initialised on the first call, even when several threads arrive together. A font installed
    // later is not seen until the process starts again.
    static const juce::StringArray families = juce::Font::findAllTypefaceNames();
    return families;
}

/** The global font's family until someone asks for the global font. Making the embedded default makes the
    process's first typeface, and with it JUCE's scan of every system font, which an instance that no editor
    shows never needs; no font file names this family. */
constexpr const char* defaultNotMadeYetFamily = "\x01mivo default global font";

bool isFamilyOf(const juce::String& family, const BuiltInTypefaces::Handle& handle)
{
    const auto& face = handle.get();
    return face != nullptr && family.equalsIgnoreCase(face->getName());
}
} // namespace

// The built-in faces are tried before the installed families, so an installed copy of a built-in
// family is not used.
juce::Font getPlatformFontForFamily(const juce::String& family, float height)
{
    if (family.isEmpty())
        return juce::Font(height);

    // Names are resolved before any comparison, as the prefixes and the installed list are matched
    // against the resolved name.
    const auto resolved = PlatformFonts::resolveFamilyName(family);

    if (resolved.startsWith(PlatformFonts::interfaceFamilyPrefix) || isFamilyOf(resolved, BuiltInTypefaces::sansRegular))
        return BuiltInTypefaces::sansRegular.withHeight(height);

    if (resolved.startsWith(PlatformFonts::codeFamilyPrefix) || isFamilyOf(resolved, BuiltInTypefaces::monoRegular))
        return BuiltInTypefaces::monoRegular.withHeight(height);

    // The font is made with the installed spelling, not the caller's: "dejavu sans" finds "DejaVu
    // Sans" here, while the system's font list may not match it by the other spelling.
    for (auto& installed : getInstalledFamilies())
        if (installed.equalsIgnoreCase(resolved))
            return juce::Font(installed, "Regular", height);

    // JUCE's Linux fonts have no substitution: an unknown family would draw nothing.
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), "Regular", height);
}

// addChecked leaves fontId invalid when no id was given, and that selects the family name here.
juce::String FontRegistry::Entry::getName() const
{
    if (fontId.isValid())
        return fontId.toString();

    return typeface != nullptr ? typeface->getName() : juce::String();
}

// The global font starts as a placeholder that only carries a family name. getGlobalFont
// recognises that name and answers with the embedded default instead.
FontRegistry::FontRegistry()
    : globalFont(defaultNotMadeYetFamily, defaultGlobalFontHeight, juce::Font::plain)
{
}

FontRegistry::~FontRegistry() = default;

juce::Font FontRegistry::getDefaultGlobalFont()
{
    return BuiltInTypefaces::sansRegular.withHeight(defaultGlobalFontHeight);
}

juce::Result FontRegistry::restoreCustomFonts(const juce::ValueTree& fontTree)
{
    {
        // The tree is kept whatever becomes of its fonts. A ValueTree shares its content when
        // assigned, so this is the caller's tree and not a copy. The lock is released before the
        // loop, so lookups on other threads need not wait while fonts are parsed.
        const juce::ScopedLock sl(lock);
        customFontTree = fontTree;
    }

    juce::StringArray problems;

    for (int i = 0; i < fontTree.getNumChildren(); ++i)
    {
        const auto child = fontTree.getChild(i);
        auto* block = child.getProperty(dataId).getBinaryData();
        // Labels count from 1: child 0 is reported as "Custom font 1".
        const auto label = "Custom font " + juce::String(i + 1);

        if (block == nullptr)
        {
            problems.add(label + " has no font data; the fonts after it were not loaded");
            break;
        }

        const auto fontId = child.getProperty(fontIdId).toString();
        const auto result = addChecked(block->getData(), block->getSize(), fontId);

        // A failed block is noted and the loop goes on, so one bad font does not cost the product
        // the others.
        if (result.failed())
            problems.add(label + (fontId.isNotEmpty() ? " (\"" + fontId + "\")" : juce::String()) + ": "
                         + result.getErrorMessage());
    }

    return problems.isEmpty() ? juce::Result::ok() : juce::Result::fail(problems.joinIntoString("\n"));
}

juce::Result FontRegistry::addCustomFont(const void* data, size_t numBytes, const juce::String& fontId)
{
    return addChecked(data, numBytes, fontId);
}

juce::Result FontRegistry::addCustomFontFile(const juce::File& file, const juce::String& fontId)
{
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
        return juce::Result::fail("Font file not found: " + path);

    // The limit itself is allowed: 64 * 1024 * 1024 = 67108864 bytes pass, one more is refused.
    if (file.getSize() > maximumFontFileSize)
        return juce::Result::fail("Font file too large: " + path);

    juce::MemoryBlock data;

    if (! file.loadFileAsData(data))
        return juce::Result::fail("Font file could not be read: " + path);

    // The file may have grown since its size was checked.
    if (static_cast<juce::int64>(data.getSize()) > maximumFontFileSize)
        return juce::Result::fail("Font file too large: " + path);

    const auto result = addChecked(data.getData(), data.getSize(), fontId);

    if (result.failed())
        return juce::Result::fail(path + ": " + result.getErrorMessage());

    return result;
}

// The one place where the list grows. The data is checked before JUCE sees it, and nothing is
// appended unless both the check and the creation of the typeface succeed.
juce::Result FontRegistry::addChecked(const void* data, size_t numBytes, const juce::String& fontId)
{
    FontFaceNames names;
    const auto check = checkFontData(data, numBytes, &names);

    if (check.failed())
        return check;

    auto typeface = juce::Typeface::createSystemTypefaceFor(data, numBytes);

    // A face without a family name could not be found by the lookups when it has no fontId.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return juce::Result::fail("The typeface could not be created");

    Entry entry;
    entry.typeface = ClipSafeTypeface::wrap(typeface);
    entry.fullName = names.fullName;

    // JUCE does not allow an Identifier made from an empty string, so the default, invalid one
    // stays in place.
    if (fontId.isNotEmpty())
        entry.fontId = juce::Identifier(fontId);

    // The lock is taken only for the append, after the slow work. The cache must go in the same
    // step: "Lato" asked for before its font was loaded may be cached as the fallback sans-serif.
    const juce::ScopedLock sl(lock);
    customTypefaces.add(entry);
    fontCache.clearQuick();
    return juce::Result::ok();
}

juce::ValueTree FontRegistry::getCustomFontTree() const
{
    const juce::ScopedLock sl(lock);
    return customFontTree;
}

juce::Typeface::Ptr FontRegistry::getCustomTypeface(const juce::String& name) const
{
    const juce::ScopedLock sl(lock);
    return findCustomTypefaceUnlocked(name);
}

// The whole list is searched by name before full names count, so a later entry registered as "Lato
// Bold" beats an earlier one that merely has this full name.
juce::Typeface::Ptr FontRegistry::findCustomTypefaceUnlocked(const juce::String& name) const
{
    for (auto& entry : customTypefaces)
        if (entry.getName() == name)
            return entry.typeface;

    // Without this test an empty name would match an entry whose full name is empty.
    if (name.isNotEmpty())
        for (auto& entry : customTypefaces)
            if (entry.fullName == name)
                return entry.typeface;

    return nullptr;
}

void FontRegistry::fillCustomFontNames(juce::StringArray& names) const
{
    const juce::ScopedLock sl(lock);

    for (auto& entry : customTypefaces)
        names.addIfNotAlreadyThere(entry.getName());
}

int FontRegistry::getNumCustomTypefaces() const
{
    const juce::ScopedLock sl(lock);
    return customTypefaces.size();
}

juce::Array<FontRegistry::Entry> FontRegistry::getCustomTypefaces() const
{
    const juce::ScopedLock sl(lock);
    return customTypefaces;
}

// Custom faces come first, then the built-in ones. Null means that no face has this style, and the
// caller then keeps the font it has.
juce::Typeface::Ptr FontRegistry::findStyledFaceUnlocked(const juce::String& family, const juce::Font& styled) const
{
    juce::Array<juce::Typeface::Ptr> faces;

    for (auto& entry : customTypefaces)
        faces.add(entry.typeface);

    if (auto face = findStyled(faces, family, styled))
        return face;

    return findStyled(getBuiltInFaces(), family, styled);
}

juce::Font FontRegistry::getFontByName(const juce::String& name, float height) const
{
    // Answered before the cache is read, because setGlobalFont does not empty the cache. The
    // requested height is ignored here.
    if (name == "Default")
        return getGlobalFont();

    const juce::ScopedLock sl(lock);

    for (const auto& cached : fontCache)
        if (cached.height == height && cached.name == name)
            return cached.font;

    auto font = findFontUnlocked(name, height);
    const CachedFont entry { name, height, font };

    // Fills up to 16 entries, then overwrites them in turn: exchange hands out the current index
    // and stores the next, so 15 is followed by 0. No entry is moved, and a replaced name is
    // simply looked up again.
    if (fontCache.size() < numCachedFonts)
        fontCache.add(entry);
    else
        fontCache.set(std::exchange(nextCachedFont, (nextCachedFont + 1) % numCachedFonts), entry);

    return font;
}

juce::Font FontRegistry::findFontUnlocked(const juce::String& name, float height) const
{
    // Compared as text: names from scripts are not worth a place in the identifier pool.
    if (name.isNotEmpty())
        for (auto& entry : customTypefaces)
            if (entry.fontId.isValid() && entry.fontId.toString() == name)
                return fontFromTypeface(entry.typeface, height);

    // "Lato Bold Italic" becomes the base name "Lato" with both flags set. The leading space
    // matters: a name that is just "Bold" keeps its text. A fontId containing these words was
    // already matched in full above.
    const auto bold = name.contains(" Bold");
    const auto italic = name.contains(" Italic");
    const auto baseName = name.replace(" Bold", {}).replace(" Italic", {});

    auto font = [&]
    {
        if (auto custom = findCustomTypefaceUnlocked(baseName))
            return fontFromTypeface(custom, height);

        return getPlatformFontForFamily(baseName, height);
    }();

    if (bold)
        font.setBold(true);

    if (italic)
        font.setItalic(true);

    // Changing the style drops the typeface, and JUCE's Linux font list does not know faces
    // loaded from memory: take the face of that style from the custom or built-in ones.
    if (bold || italic)
        if (auto styledFace = findStyledFaceUnlocked(font.getTypefaceName(), font))
            font = fontFromTypeface(styledFace, height);

    return font;
}

void FontRegistry::setGlobalFont(const juce::String& name)
{
    // The font is found before the lock is taken, and the callback below gets the local copy
    // outside the lock, so a listener may wait for a thread that uses the registry.
    const auto newFont = name.isEmpty() ? getDefaultGlobalFont() : getFontByName(name, namedGlobalFontHeight);

    {
        const juce::ScopedLock sl(lock);
        globalFont = newFont;
    }

    if (onGlobalFontChange)
        onGlobalFontChange(newFont);
}

juce::Font FontRegistry::getGlobalFont() const
{
    const juce::ScopedLock sl(lock);

    // The default is made on each call until setGlobalFont stores a real font; this const method
    // does not replace the placeholder.
    if (globalFont.getTypefaceName() == defaultNotMadeYetFamily)
        return getDefaultGlobalFont();

    return globalFont;
}

juce::Typeface::Ptr FontRegistry::findTypefaceForFont(const juce::Font& font) const
{
    const auto family = font.getTypefaceName();
    const juce::ScopedLock sl(lock);
    juce::Array<juce::Typeface::Ptr> faces;

    // Only faces of this family are collected, so that the last line can fall back on a face of
    // the right family even when its style differs. With none collected, a built-in family may
    // still answer.
    for (auto& entry : customTypefaces)
        if (entry.typeface != nullptr && entry.typeface->getName() == family)
            faces.add(entry.typeface);

    if (faces.isEmpty())
        return findStyled(getBuiltInFaces(), family, font);

    if (auto styled = findStyled(faces, family, font))
        return styled;

    return faces.getFirst();
}

// The global font is left as it is, and it keeps its typeface alive if that was a custom one. The
// null argument means that removing the children cannot be undone.
void FontRegistry::clear()
{
    const juce::ScopedLock sl(lock);
    customTypefaces.clear();
    fontCache.clearQuick();
    customFontTree.removeAllChildren(nullptr);
}
} // namespace mivo
