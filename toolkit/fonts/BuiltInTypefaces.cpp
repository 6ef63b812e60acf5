/*
 * Turns a font into its bold, plain or italic counterpart for the interface. The name prefix picks
 * the route: the interface family gets an embedded face through a Handle, the code family gets a
 * system monospace font by name, and other families go through JUCE's own style changes. The
 * handles share one TypefaceSet, which loads its four faces on first use and passes each through
 * ClipSafeTypeface::wrap.
 */
#include "toolkit/fonts/BuiltInTypefaces.h"

#include "toolkit/fonts/ClipSafeTypeface.h"
#include "toolkit/fonts/EmbeddedFontData.h"

namespace mivo
{
juce::String PlatformFonts::resolveFamilyName(const juce::String& requestedName)
{
    static const char* const windowsMonospaceFamilies[] = { "Consolas", "Courier New", "Lucida Console", "Courier" };

    // Whole names are compared without regard to case: "consolas" is replaced, "Consolas Bold" is
    // not.
    for (auto* name : windowsMonospaceFamilies)
        if (requestedName.equalsIgnoreCase(name))
            return monospaceFamily;

    return requestedName;
}

juce::Font PlatformFonts::getCodeFont(float height)
{
    return juce::Font(monospaceFamily, height, juce::Font::plain);
}

namespace BuiltInTypefaces
{
namespace
{
// Released with JUCE's other shared objects when it shuts down, so that the faces and
// their glyph caches are gone before the leak checks of static destruction run.
struct TypefaceSet : private juce::DeletedAtShutdown
{
    // Created in the order sans bold, sans regular, mono regular, mono bold.
    TypefaceSet()
    {
        using namespace EmbeddedFontData;
        // Each index has to equal the value of its Handle::Face constant, because Handle::get()
        // uses that value as the index.
        faces[0] = create(EmbeddedFontData::sansBold, sansBoldSize);
        faces[1] = create(EmbeddedFontData::sansRegular, sansRegularSize);
        faces[2] = create(EmbeddedFontData::monoRegular, monoRegularSize);
        faces[3] = create(EmbeddedFontData::monoBold, monoBoldSize);
    }

    ~TypefaceSet() override
    {
        // Keeps the singleton pointer from outliving the object; the false in the declaration
        // below lets a later getInstance() build a new set.
        clearSingletonInstance();
    }

    static juce::Typeface::Ptr create(const char* data, int size)
    {
        return ClipSafeTypeface::wrap(juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size)));
    }

    juce::Typeface::Ptr faces[4];

    JUCE_DECLARE_SINGLETON(TypefaceSet, false)
};

JUCE_IMPLEMENT_SINGLETON(TypefaceSet)

} // namespace

const juce::Typeface::Ptr& Handle::get() const
{
    return TypefaceSet::getInstance()->faces[static_cast<int>(face)];
}

juce::Font Handle::withHeight(float height) const
{
    // The data is built in, so this only fails if FreeType itself cannot run.
    if (get() == nullptr)
        return juce::Font(height);

    juce::Font font(get());
    font.setHeight(height);
    return font;
}
} // namespace BuiltInTypefaces

namespace
{
bool isInterfaceFamily(const juce::Font& font)
{
    return font.getTypefaceName().startsWith(PlatformFonts::interfaceFamilyPrefix);
}

bool isCodeFamily(const juce::Font& font)
{
    // The font from getCodeFont is named "DejaVu Sans Mono" and doesn't match this prefix, so
    // passing it in again takes the ordinary JUCE route.
    return font.getTypefaceName().startsWith(PlatformFonts::codeFamilyPrefix);
}
} // namespace

// A font that is already bold returns first, whatever its family. The code family gets its plain
// font for bold too. For both mapped families only the height carries over; other settings, such
// as an underline, are not copied.
juce::Font getBuiltInBoldFont(const juce::Font& font)
{
    if (font.isBold())
        return font;

    if (isInterfaceFamily(font))
        return BuiltInTypefaces::sansBold.withHeight(font.getHeight());

    if (isCodeFamily(font))
        return PlatformFonts::getCodeFont(font.getHeight());

    return font.boldened();
}

juce::Font getBuiltInPlainFont(const juce::Font& font)
{
    if (isInterfaceFamily(font))
        return BuiltInTypefaces::sansRegular.withHeight(font.getHeight());

    if (isCodeFamily(font))
        return PlatformFonts::getCodeFont(font.getHeight());

    auto plain = font;

    if (plain.isBold() || plain.isItalic())
    {
        plain.setBold(false);
        plain.setItalic(false);
    }

    return plain;
}

juce::Font getBuiltInItalicFont(const juce::Font& font)
{
    if (font.isItalic())
        return font;

    if (isInterfaceFamily(font))
        return BuiltInTypefaces::sansBold.withHeight(font.getHeight());

    if (isCodeFamily(font))
        return PlatformFonts::getCodeFont(font.getHeight());

    return font.italicised();
}
} // namespace mivo
