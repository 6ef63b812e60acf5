/*
 * Checks the fonts compiled into the program and the rules that map requested font names onto
 * them. The embedded bytes are compared with the installed Linux font files, so those packages
 * must be present at the listed paths. The remaining tests go from handles to fonts and typeface
 * pointers, then through the bold, plain and italic lookups. For bold and italic, a font that
 * already has the style is returned first; after that the family name decides between an embedded
 * face, the code font and a restyled copy of the request.
 */
#include <gtest/gtest.h>

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/fonts/EmbeddedFontData.h"

#include <thread>
#include <vector>

using namespace mivo;

namespace
{
// On Linux FreeType names a face made from memory by its family and style names.
constexpr const char* sansFamily = "Lato";
// Also the face that the system must deliver for the platform code font.
constexpr const char* monoFamily = "DejaVu Sans Mono";

// Expects the bare code font: whatever style the request had is gone and the height alone carries
// over.
void expectCodeFont(const juce::Font& font, float height)
{
    EXPECT_EQ(font.getTypefaceName(), juce::String(PlatformFonts::monospaceFamily));
    EXPECT_FALSE(font.isBold());
    EXPECT_FALSE(font.isItalic());
    EXPECT_FALSE(font.isUnderlined());
    EXPECT_FLOAT_EQ(font.getHeight(), height);
}
} // namespace

TEST(BuiltInTypefaces, EmbedsTheSystemFontFilesByteForByte)
{
    struct Case { const char* data; int size; const char* path; };
    const Case cases[] = {
        { EmbeddedFontData::sansBold, EmbeddedFontData::sansBoldSize, "/usr/share/fonts/truetype/lato/Lato-Bold.ttf" },
        { EmbeddedFontData::sansRegular, EmbeddedFontData::sansRegularSize, "/usr/share/fonts/truetype/lato/Lato-Regular.ttf" },
        { EmbeddedFontData::monoRegular, EmbeddedFontData::monoRegularSize, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf" },
        { EmbeddedFontData::monoBold, EmbeddedFontData::monoBoldSize, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf" },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock file;
        ASSERT_TRUE(juce::File(c.path).loadFileAsData(file)) << c.path;
        // Has to stop the test on a mismatch: the comparison below reads as many bytes as the file
        // has, and would run past a shorter embedded array.
        ASSERT_EQ(static_cast<size_t>(c.size), file.getSize()) << c.path;
        EXPECT_EQ(0, std::memcmp(file.getData(), c.data, file.getSize())) << c.path;
    }
}

TEST(BuiltInTypefaces, HandlesAreNamedByFamilyAndStyle)
{
    // Holds the handle by reference, so the rows look at the shared handles themselves.
    struct Case { const BuiltInTypefaces::Handle& handle; const char* name; const char* style; bool bold; };
    const Case cases[] = {
        { BuiltInTypefaces::sansBold, sansFamily, "Bold", true },
        { BuiltInTypefaces::sansRegular, sansFamily, "Regular", false },
        { BuiltInTypefaces::monoRegular, monoFamily, "Book", false },
        { BuiltInTypefaces::monoBold, monoFamily, "Bold", true },
    };

    for (const auto& c : cases)
    {
        // An assertion, since the following lines dereference the face.
        ASSERT_NE(c.handle.get(), nullptr);
        EXPECT_EQ(c.handle->getName(), c.name);
        EXPECT_EQ(c.handle->getStyle(), c.style);

        const auto font = c.handle.withHeight(17.0f);
        EXPECT_EQ(font.getTypefaceName(), c.name);
        EXPECT_EQ(font.isBold(), c.bold);
        EXPECT_FLOAT_EQ(font.getHeight(), 17.0f);
        // Compares pointers because names cannot tell the faces apart: an installed Lato has the
        // same family name as the embedded one.
        EXPECT_EQ(font.getTypefacePtr(), c.handle.get()) << "the font keeps the embedded face";
        EXPECT_GT(font.getStringWidthFloat("Orvandel"), 10.0f) << "the face has glyphs";
    }

    // The bold and regular faces are different faces with different metrics.
    EXPECT_NE(BuiltInTypefaces::sansBold.withHeight(20.0f).getStringWidthFloat("Wide words"),
              BuiltInTypefaces::sansRegular.withHeight(20.0f).getStringWidthFloat("Wide words"));
}

TEST(BuiltInTypefaces, OneSetIsSharedByAllThreads)
{
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<juce::Typeface*> seen(8, nullptr);
    std::vector<std::thread> threads;

    // The index is captured by value; by reference, a thread could read it after the loop has
    // moved on.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = BuiltInTypefaces::sansRegular.get().get(); });

    // Joining first makes the threads' writes visible to the checks below.
    for (auto& t : threads)
        t.join();

    for (auto* typeface : seen)
        EXPECT_EQ(typeface, BuiltInTypefaces::sansRegular.get().get());

    // A handle also converts straight to a font, which must keep the same shared face.
    const juce::Font font(BuiltInTypefaces::sansBold);
    EXPECT_EQ(font.getTypefacePtr(), BuiltInTypefaces::sansBold.get());
}

TEST(BuiltInTypefaces, InterfaceFamilyMapsOntoEmbeddedFaces)
{
    const juce::Font oxygen("Oxygen", 17.0f, juce::Font::plain);

    // The name Oxygen selects the embedded Lato face, so the resulting font reports Lato and not
    // the requested family.
    const auto bold = getBuiltInBoldFont(oxygen);
    EXPECT_EQ(bold.getTypefaceName(), sansFamily);
    EXPECT_TRUE(bold.isBold());
    EXPECT_FLOAT_EQ(bold.getHeight(), 17.0f);
    EXPECT_EQ(bold.getTypefacePtr(), BuiltInTypefaces::sansBold.get());

    // Bold and italic on the request are dropped; the height of 13 is kept.
    const auto plain = getBuiltInPlainFont(juce::Font("Oxygen", 13.0f, juce::Font::bold | juce::Font::italic));
    EXPECT_EQ(plain.getTypefacePtr(), BuiltInTypefaces::sansRegular.get());
    EXPECT_FALSE(plain.isBold());
    EXPECT_FLOAT_EQ(plain.getHeight(), 13.0f);

    // No italic face is embedded: the bold face stands in for it.
    const auto italic = getBuiltInItalicFont(oxygen);
    EXPECT_EQ(italic.getTypefacePtr(), BuiltInTypefaces::sansBold.get());
    // Callers cannot rely on isItalic() after asking for italic in this family.
    EXPECT_FALSE(italic.isItalic());

    // Prefix test, case-sensitive.
    EXPECT_EQ(getBuiltInBoldFont(juce::Font("Oxygen Mono", 12.0f, 0)).getTypefacePtr(), BuiltInTypefaces::sansBold.get());
    // Lower case misses the Oxygen rule, so the font keeps its name and just gains the bold flag.
    const auto lower = getBuiltInBoldFont(juce::Font("oxygen", 12.0f, 0));
    EXPECT_EQ(lower.getTypefaceName(), "oxygen");
    EXPECT_TRUE(lower.isBold());
}

TEST(BuiltInTypefaces, FreshFontsDropScaleKerningAndUnderline)
{
    // Neither bold nor italic is set, so no lookup returns early and all three build a new font.
    // Of the four properties set here, the height of 15 is the one that survives.
    auto oxygen = juce::Font("Oxygen", 15.0f, juce::Font::underlined).withHorizontalScale(0.5f).withExtraKerningFactor(0.2f);

    for (const auto& variant : { getBuiltInBoldFont(oxygen), getBuiltInPlainFont(oxygen), getBuiltInItalicFont(oxygen) })
    {
        EXPECT_FALSE(variant.isUnderlined());
        EXPECT_FLOAT_EQ(variant.getHorizontalScale(), 1.0f);
        EXPECT_FLOAT_EQ(variant.getExtraKerningFactor(), 0.0f);
        EXPECT_FLOAT_EQ(variant.getHeight(), 15.0f);
    }
}

TEST(BuiltInTypefaces, AlreadyStyledFontsComeBackUnchanged)
{
    // The early return wins over the name rule: the font still says Oxygen and is not switched to
    // the embedded bold face.
    const juce::Font boldOxygen("Oxygen", 17.0f, juce::Font::bold);
    EXPECT_TRUE(getBuiltInBoldFont(boldOxygen) == boldOxygen);

    const juce::Font italicOxygen("Oxygen", 17.0f, juce::Font::italic);
    EXPECT_TRUE(getBuiltInItalicFont(italicOxygen) == italicOxygen);

    // A font from the bold face counts as bold here, so it stays the embedded face.
    const auto fromBoldFace = BuiltInTypefaces::sansBold.withHeight(11.0f);
    EXPECT_EQ(getBuiltInBoldFont(fromBoldFace).getTypefacePtr(), BuiltInTypefaces::sansBold.get());

    // A font from the regular face is named "Lato", not "Oxygen": it only gains the bold flag.
    const auto fromRegularFace = getBuiltInBoldFont(BuiltInTypefaces::sansRegular.withHeight(11.0f));
    EXPECT_EQ(fromRegularFace.getTypefaceName(), sansFamily);
    EXPECT_TRUE(fromRegularFace.isBold());
}

TEST(BuiltInTypefaces, SourceFamiliesBecomePlainCodeFont)
{
    // The casts give the list one element type, since the combined flags are already an int.
    for (int style : { (int) juce::Font::plain, (int) juce::Font::bold, juce::Font::bold | juce::Font::italic | juce::Font::underlined })
    {
        const juce::Font source("Source Code Pro", 14.0f, style);
        // The plain lookup has no early return, so even the unstyled source font is replaced by
        // the code font.
        expectCodeFont(getBuiltInPlainFont(source), 14.0f);

        // An already bold font is returned as it is, before any name rule.
        if ((style & juce::Font::bold) == 0)
            expectCodeFont(getBuiltInBoldFont(source), 14.0f);
        else
            EXPECT_TRUE(getBuiltInBoldFont(source) == source);

        if ((style & juce::Font::italic) == 0)
            expectCodeFont(getBuiltInItalicFont(source), 14.0f);
        else
            EXPECT_TRUE(getBuiltInItalicFont(source) == source);
    }

    // The code font is a real face of the system, not a fallback.
    EXPECT_EQ(PlatformFonts::getCodeFont(12.0f).getTypefacePtr()->getName(), monoFamily);
}

TEST(BuiltInTypefaces, OtherFamiliesKeepTheirNameAndUnderline)
{
    // Plain removes bold and italic from other families but keeps the underline, unlike the Oxygen
    // rule, which starts from a fresh font.
    const juce::Font arial("Arial", 16.0f, juce::Font::bold | juce::Font::italic | juce::Font::underlined);
    const auto plain = getBuiltInPlainFont(arial);
    EXPECT_EQ(plain.getTypefaceName(), "Arial");
    EXPECT_FALSE(plain.isBold());
    EXPECT_FALSE(plain.isItalic());
    EXPECT_TRUE(plain.isUnderlined());
    EXPECT_FLOAT_EQ(plain.getHeight(), 16.0f);

    const juce::Font arialUnderlined("Arial", 16.0f, juce::Font::underlined);
    const auto bold = getBuiltInBoldFont(arialUnderlined);
    EXPECT_TRUE(bold.isBold());
    EXPECT_FALSE(bold.isItalic());
    EXPECT_TRUE(bold.isUnderlined());

    // Adds the one requested flag and leaves the others as they were.
    const auto italic = getBuiltInItalicFont(arialUnderlined);
    EXPECT_TRUE(italic.isItalic());
    EXPECT_FALSE(italic.isBold());
    EXPECT_TRUE(italic.isUnderlined());
}

TEST(BuiltInTypefaces, WindowsMonospaceNamesResolveToOneFamily)
{
    // Consolas is recognised in both spellings, whereas the Oxygen rule depends on case.
    for (auto* name : { "Consolas", "consolas", "Courier New", "Lucida Console" })
        EXPECT_EQ(PlatformFonts::resolveFamilyName(name), PlatformFonts::monospaceFamily) << name;

    // Other names pass through unchanged. Source Code Pro is among them: its replacement happens
    // in the style lookups, not in this name resolution.
    for (auto* name : { "Arial", "Oxygen", "Source Code Pro", "" })
        EXPECT_EQ(PlatformFonts::resolveFamilyName(name), name);
}
