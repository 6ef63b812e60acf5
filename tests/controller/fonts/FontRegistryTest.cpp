#include "common/TestHelpers.h"
#include "controller/fonts/FontRegistry.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mivo
{
namespace
{
// Font files of the Debian packages fonts-lato and fonts-dejavu-core.
juce::File latoFile(const juce::String& style)
{
    return juce::File("/usr/share/fonts/truetype/lato/Lato-" + style + ".ttf");
}

juce::File dejaVuFile(const juce::String& name)
{
    return juce::File("/usr/share/fonts/truetype/dejavu/" + name + ".ttf");
}

juce::MemoryBlock readFile(const juce::File& f)
{
    juce::MemoryBlock data;
    EXPECT_TRUE(f.loadFileAsData(data)) << f.getFullPathName();
    return data;
}

juce::ValueTree fontChild(const juce::MemoryBlock& data, const juce::String& fontId = {})
{
    juce::ValueTree child("Font");
    child.setProperty("Data", juce::var(data), nullptr);

    if (fontId.isNotEmpty())
        child.setProperty("FontId", fontId, nullptr);

    return child;
}

juce::ValueTree fontTree(std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree tree("CustomFonts");

    for (auto& c : children)
        tree.appendChild(c, nullptr);

    return tree;
}

/** True when the font draws real glyphs. */
bool drawsText(const juce::Font& font)
{
    auto face = font.getTypefacePtr();
    return face != nullptr && font.getStringWidthFloat("Abc") > 0.0f;
}
} // namespace

// What FreeType on Linux names faces loaded from memory: the typographic family and the
// style; the full name is the name Windows gives such a face.
TEST(FontRegistry, facesLoadedFromFilesAreNamedByFamilyAndStyle)
{
    struct Case
    {
        juce::File file;
        const char* family;
        const char* style;
        const char* fullName;
    };

    const Case cases[] = {
        { latoFile("Regular"), "Lato", "Regular", "Lato Regular" },
        { latoFile("Bold"), "Lato", "Bold", "Lato Bold" },
        { latoFile("Black"), "Lato", "Black", "Lato Black" },
        { latoFile("Italic"), "Lato", "Italic", "Lato Italic" },
        { dejaVuFile("DejaVuSansMono"), "DejaVu Sans Mono", "Book", "DejaVu Sans Mono" },
        { dejaVuFile("DejaVuSans-Bold"), "DejaVu Sans", "Bold", "DejaVu Sans Bold" },
    };

    FontRegistry registry;

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.file.getFileName());
        ASSERT_TRUE(registry.addCustomFontFile(c.file).wasOk());

        auto entry = registry.getCustomTypefaces().getLast();
        EXPECT_EQ(entry.typeface->getName(), c.family);
        EXPECT_EQ(entry.typeface->getStyle(), c.style);
        EXPECT_EQ(entry.fullName, c.fullName);
        EXPECT_EQ(entry.getName(), c.family);
        EXPECT_TRUE(drawsText(juce::Font(entry.typeface).withHeight(20.0f)));

        // The full name finds this very face, whatever came before it of the same family.
        EXPECT_EQ(registry.getCustomTypeface(c.fullName), entry.typeface);
    }

    // The family name finds the first face of the family, and each family is listed once.
    const auto entries = registry.getCustomTypefaces();
    EXPECT_EQ(registry.getCustomTypeface("Lato"), entries[0].typeface);
    EXPECT_EQ(registry.getCustomTypeface("DejaVu Sans"), entries[5].typeface);

    juce::StringArray names;
    registry.fillCustomFontNames(names);
    EXPECT_EQ(names, juce::StringArray({ "Lato", "DejaVu Sans Mono", "DejaVu Sans" }));
}

TEST(FontRegistry, fontsFromTheTreeAreFoundByIdOrFamily)
{
    const auto lato = readFile(latoFile("Bold"));
    const auto mono = readFile(dejaVuFile("DejaVuSansMono"));
    const auto tree = fontTree({ fontChild(lato, "Title"), fontChild(mono) });

    FontRegistry registry;
    ASSERT_TRUE(registry.restoreCustomFonts(tree).wasOk());
    EXPECT_TRUE(registry.getCustomFontTree() == tree);
    ASSERT_EQ(registry.getNumCustomTypefaces(), 2);

    const auto entries = registry.getCustomTypefaces();
    EXPECT_EQ(registry.getCustomTypeface("Title"), entries[0].typeface);
    EXPECT_EQ(registry.getCustomTypeface("DejaVu Sans Mono"), entries[1].typeface);

    // Names are exact: an id hides the family name, and case matters.
    EXPECT_EQ(registry.getCustomTypeface("Lato"), nullptr);
    EXPECT_EQ(registry.getCustomTypeface("title"), nullptr);
    EXPECT_EQ(registry.getCustomTypeface(""), nullptr);

    // Loading twice appends twice; the names are still listed once, after existing items.
    ASSERT_TRUE(registry.restoreCustomFonts(tree).wasOk());
    EXPECT_EQ(registry.getNumCustomTypefaces(), 4);

    juce::StringArray names { "X", "Title" };
    registry.fillCustomFontNames(names);
    EXPECT_EQ(names, juce::StringArray({ "X", "Title", "DejaVu Sans Mono" }));

    // A cleared preset empties the list and the stored tree.
    registry.clear();
    EXPECT_EQ(registry.getNumCustomTypefaces(), 0);
    EXPECT_EQ(tree.getNumChildren(), 0);
    EXPECT_EQ(registry.getCustomTypeface("Title"), nullptr);
}

TEST(FontRegistry, fontByNameAppliesIdsAndBoldAndItalic)
{
    FontRegistry registry;
    ASSERT_TRUE(registry.addCustomFont(readFile(dejaVuFile("DejaVuSans")).getData(),
                                       readFile(dejaVuFile("DejaVuSans")).getSize(), "Title")
                    .wasOk());
    const auto title = registry.getCustomTypeface("Title");
    ASSERT_NE(title, nullptr);

    auto plain = registry.getFontByName("Title", 20.0f);
    EXPECT_EQ(plain.getTypefacePtr(), title);
    EXPECT_FLOAT_EQ(plain.getHeight(), 20.0f);
    EXPECT_FALSE(plain.isBold());

    struct Case
    {
        const char* name;
        bool bold, italic;
        const char* style;
    };

    const Case cases[] = {
        { "Title Bold", true, false, "Bold" },
        { "Title Italic", false, true, "Italic" },
        { "Title Italic Bold", true, true, "Bold Italic" },
    };

    // Without faces of those styles the font names the custom family in that style, and the
    // look-and-feel's lookup falls back on the family's face.
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto font = registry.getFontByName(c.name, 20.0f);
        EXPECT_EQ(font.isBold(), c.bold);
        EXPECT_EQ(font.isItalic(), c.italic);
        EXPECT_EQ(font.getTypefaceName(), "DejaVu Sans");
        EXPECT_EQ(font.getTypefaceStyle(), c.style);
        EXPECT_FLOAT_EQ(font.getHeight(), 20.0f);
        EXPECT_EQ(registry.findTypefaceForFont(font), title);
    }

    // With the styled faces loaded (no ids), the same names take them.
    for (auto* file : { "DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSans-BoldOblique" })
        ASSERT_TRUE(registry.addCustomFontFile(dejaVuFile(file)).wasOk());

    const auto entries = registry.getCustomTypefaces();

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        auto font = registry.getFontByName(cases[i].name, 20.0f);
        EXPECT_EQ(font.getTypefacePtr(), entries[i + 1].typeface);
        EXPECT_EQ(font.isBold(), cases[i].bold);
        EXPECT_EQ(font.isItalic(), cases[i].italic);
        EXPECT_FLOAT_EQ(font.getHeight(), 20.0f);
        EXPECT_TRUE(drawsText(font));
        EXPECT_EQ(registry.findTypefaceForFont(font.withHeight(12.0f)), entries[i + 1].typeface);
    }

    // Heights are limited by the toolkit.
    EXPECT_FLOAT_EQ(registry.getFontByName("Title", 0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ(registry.getFontByName("Title", 1.0e6f).getHeight(), 10000.0f);
}

TEST(FontRegistry, idsComeBeforeFamiliesAndDefaultIsTheGlobalFont)
{
    FontRegistry registry;
    const auto sans = readFile(dejaVuFile("DejaVuSans"));
    const auto lato = readFile(latoFile("Regular"));

    // The first entry's family is the second entry's id.
    ASSERT_TRUE(registry.restoreCustomFonts(fontTree({ fontChild(sans), fontChild(lato, "DejaVu Sans") })).wasOk());
    const auto entries = registry.getCustomTypefaces();

    EXPECT_EQ(registry.getCustomTypeface("DejaVu Sans"), entries[0].typeface);
    EXPECT_EQ(registry.getFontByName("DejaVu Sans", 16.0f).getTypefacePtr(), entries[1].typeface);

    // A face without an id is found by its family through the base-name step, with the suffixes.
    auto bold = registry.getFontByName("DejaVu Sans Bold", 16.0f);
    EXPECT_EQ(bold.getTypefaceName(), "DejaVu Sans");
    EXPECT_TRUE(bold.isBold());

    // "Default" is the global font as it is, whatever height is asked for.
    auto global = registry.getGlobalFont();
    auto asDefault = registry.getFontByName("Default", 30.0f);
    EXPECT_EQ(asDefault, global);
    EXPECT_FLOAT_EQ(asDefault.getHeight(), 13.0f);
    EXPECT_EQ(asDefault.getTypefacePtr(), BuiltInTypefaces::sansRegular.get());
}

// Names that match no custom face: the platform's families, found as Windows would find them.
TEST(FontRegistry, otherNamesFallBackToBuiltInAndInstalledFamilies)
{
    FontRegistry registry;

    struct Case
    {
        const char* name;
        const char* family;
        bool bold;
        juce::Typeface* face; // the built-in face expected, or null for an installed one
    };

    const Case cases[] = {
        { "Lato", "Lato", false, BuiltInTypefaces::sansRegular.get().get() },
        { "Lato Bold", "Lato", true, BuiltInTypefaces::sansBold.get().get() },
        { "Oxygen Bold", "Lato", true, BuiltInTypefaces::sansBold.get().get() },
        { "Consolas", "DejaVu Sans Mono", false, BuiltInTypefaces::monoRegular.get().get() },
        { "consolas Bold", "DejaVu Sans Mono", true, BuiltInTypefaces::monoBold.get().get() },
        { "Source Code Pro", "DejaVu Sans Mono", false, BuiltInTypefaces::monoRegular.get().get() },
        { "dejavu serif", "DejaVu Serif", false, nullptr },
        { "DejaVu Serif Bold", "DejaVu Serif", true, nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto font = registry.getFontByName(c.name, 18.0f);
        EXPECT_EQ(font.getTypefacePtr()->getName(), c.family);
        EXPECT_EQ(font.isBold(), c.bold);
        EXPECT_FLOAT_EQ(font.getHeight(), 18.0f);
        EXPECT_TRUE(drawsText(font));

        if (c.face != nullptr)
            EXPECT_EQ(font.getTypefacePtr().get(), c.face);
    }

    // A family that is not installed gets the default face instead of drawing nothing.
    auto missing = registry.getFontByName("No Such Family 4711", 18.0f);
    EXPECT_EQ(missing.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE(drawsText(missing));

    // An empty base name is the toolkit's default face.
    auto empty = registry.getFontByName("", 18.0f);
    EXPECT_EQ(empty.getTypefaceName(), juce::Font(18.0f).getTypefaceName());
    EXPECT_FALSE(empty.isBold());
    EXPECT_TRUE(registry.getFontByName(" Bold", 18.0f).isBold());
}

TEST(FontRegistry, anAnswerAskedAgainFollowsTheCustomTypefaces)
{
    FontRegistry registry;
    const auto sans = readFile(dejaVuFile("DejaVuSans"));
    const auto before = registry.getFontByName("Title", 20.0f);
    EXPECT_EQ(before.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    ASSERT_TRUE(registry.addCustomFont(sans.getData(), sans.getSize(), "Title").wasOk());
    const auto title = registry.getCustomTypeface("Title");

    // Heights and styles keep their own answers; a caller's change to its copy stays its own.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        auto font = registry.getFontByName("Title", 20.0f);
        EXPECT_EQ(font.getTypefacePtr(), title);
        EXPECT_FLOAT_EQ(font.getHeight(), 20.0f);
        EXPECT_FLOAT_EQ(registry.getFontByName("Title", 14.0f).getHeight(), 14.0f);
        EXPECT_TRUE(registry.getFontByName("Title Bold", 20.0f).isBold());
        font.setBold(true);
        font.setHeight(30.0f);
    }

    // More names than are remembered, then the first ones again.
    for (int i = 0; i < 40; ++i)
        EXPECT_FLOAT_EQ(registry.getFontByName("Title", 10.0f + (float) i).getHeight(), 10.0f + (float) i);

    EXPECT_EQ(registry.getFontByName("Title", 20.0f).getTypefacePtr(), title);
    EXPECT_FALSE(registry.getFontByName("Title", 20.0f).isBold());

    // After a clear the name is no custom font any more.
    registry.clear();
    EXPECT_NE(registry.getFontByName("Title", 20.0f).getTypefacePtr(), title);
    EXPECT_EQ(registry.getFontByName("Title", 20.0f).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    // And a font restored under the name is found at once.
    ASSERT_TRUE(registry.restoreCustomFonts(fontTree({ fontChild(sans, "Title") })).wasOk());
    EXPECT_EQ(registry.getFontByName("Title", 20.0f).getTypefacePtr(), registry.getCustomTypeface("Title"));
}

TEST(FontRegistry, globalFontIsTheEmbeddedDefaultOrANamedFontAt14)
{
    FontRegistry registry;
    ASSERT_TRUE(registry.addCustomFontFile(dejaVuFile("DejaVuSans"), "Title").wasOk());

    juce::Array<juce::Font> received;
    registry.onGlobalFontChange = [&](const juce::Font& f) { received.add(f); };

    EXPECT_EQ(registry.getGlobalFont().getTypefacePtr(), BuiltInTypefaces::sansRegular.get());
    EXPECT_FLOAT_EQ(registry.getGlobalFont().getHeight(), 13.0f);

    registry.setGlobalFont("Title");
    EXPECT_EQ(registry.getGlobalFont().getTypefacePtr(), registry.getCustomTypeface("Title"));
    EXPECT_FLOAT_EQ(registry.getGlobalFont().getHeight(), 14.0f);

    registry.setGlobalFont("Consolas Bold");
    EXPECT_EQ(registry.getGlobalFont().getTypefacePtr(), BuiltInTypefaces::monoBold.get());
    EXPECT_FLOAT_EQ(registry.getGlobalFont().getHeight(), 14.0f);

    registry.setGlobalFont({});
    EXPECT_EQ(registry.getGlobalFont().getTypefacePtr(), BuiltInTypefaces::sansRegular.get());
    EXPECT_FLOAT_EQ(registry.getGlobalFont().getHeight(), 13.0f);

    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received[0].getTypefacePtr(), registry.getCustomTypeface("Title"));
    EXPECT_EQ(received[1].getTypefacePtr(), BuiltInTypefaces::monoBold.get());
    EXPECT_EQ(received[2], registry.getGlobalFont());
}

TEST(FontRegistry, badFontDataFailsCleanly)
{
    const auto good = readFile(latoFile("Regular"));

    juce::MemoryBlock garbage(4096);
    juce::Random rng(1);

    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char>(rng.nextInt(256));

    juce::MemoryBlock truncated(good.getData(), 64);
    juce::MemoryBlock empty;

    FontRegistry registry;
    const auto result = registry.restoreCustomFonts(fontTree(
        { fontChild(good, "A"), fontChild(garbage, "B"), fontChild(truncated), fontChild(empty), fontChild(good, "E") }));

    EXPECT_TRUE(result.failed());
    const auto message = result.getErrorMessage();
    EXPECT_TRUE(message.contains("Custom font 2 (\"B\")")) << message;
    EXPECT_TRUE(message.contains("Custom font 3")) << message;
    EXPECT_TRUE(message.contains("Custom font 4: The font data is empty")) << message;
    EXPECT_FALSE(message.contains("Custom font 1")) << message;
    EXPECT_FALSE(message.contains("Custom font 5")) << message;

    // The usable ones are loaded, the others are not there at all.
    EXPECT_EQ(registry.getNumCustomTypefaces(), 2);
    EXPECT_NE(registry.getCustomTypeface("A"), nullptr);
    EXPECT_NE(registry.getCustomTypeface("E"), nullptr);
    EXPECT_EQ(registry.getCustomTypeface("B"), nullptr);

    // A child without binary data ends the loading; what came before stays.
    juce::ValueTree textData("Font");
    textData.setProperty("Data", "not a block", nullptr);
    FontRegistry stopped;
    const auto stopResult = stopped.restoreCustomFonts(
        fontTree({ fontChild(good, "A"), textData, fontChild(good, "C") }));
    EXPECT_TRUE(stopResult.failed());
    EXPECT_TRUE(stopResult.getErrorMessage().contains("Custom font 2 has no font data")) << stopResult.getErrorMessage();
    EXPECT_EQ(stopped.getNumCustomTypefaces(), 1);
    EXPECT_EQ(stopped.getCustomTypeface("C"), nullptr);

    // An invalid tree (no custom fonts in the product) loads nothing and is fine.
    EXPECT_TRUE(stopped.restoreCustomFonts({}).wasOk());
    EXPECT_EQ(stopped.getNumCustomTypefaces(), 1);
}

TEST(FontRegistry, badFontFilesFailCleanly)
{
    test::ScopedTempFolder temp;
    FontRegistry registry;

    auto missing = temp.folder.getChildFile("missing.ttf");
    auto text = temp.folder.getChildFile("text.ttf");
    auto emptyFile = temp.folder.getChildFile("empty.ttf");
    auto huge = temp.folder.getChildFile("huge.ttf");
    ASSERT_TRUE(text.replaceWithText("This is not a font, only some text that is long enough."));
    ASSERT_TRUE(emptyFile.create().wasOk());
    ASSERT_TRUE(huge.create().wasOk());
    std::filesystem::resize_file(huge.getFullPathName().toStdString(), FontRegistry::maximumFontFileSize + 1);

    const std::pair<juce::File, const char*> cases[] = {
        { missing, "Font file not found" },
        { temp.folder, "Font file not found" },
        { text, "not a font file that can be read" },
        { emptyFile, "The font data is empty" },
        { huge, "Font file too large" },
    };

    for (auto& [file, expected] : cases)
    {
        auto result = registry.addCustomFontFile(file, "X");
        EXPECT_TRUE(result.failed()) << file.getFullPathName();
        EXPECT_TRUE(result.getErrorMessage().contains(expected)) << result.getErrorMessage();
    }

    EXPECT_EQ(registry.getNumCustomTypefaces(), 0);
    EXPECT_TRUE(registry.addCustomFont(nullptr, 100).failed());
}

// Damaged font files: either refused, or loaded and drawable, never a crash (run under the
// sanitizers this also checks that nothing is read out of bounds).
TEST(FontRegistry, damagedFontDataNeverCrashes)
{
    const auto good = readFile(dejaVuFile("DejaVuSansMono"));
    juce::Random rng(42);
    FontRegistry registry;
    int refused = 0;

    for (int round = 0; round < 40; ++round)
    {
        auto damaged = good;

        if (round % 2 == 0)
        {
            // Damage the table directory and the tables right after it.
            for (int i = 0; i < 8; ++i)
                damaged[static_cast<size_t>(4 + rng.nextInt(400))] = static_cast<char>(rng.nextInt(256));
        }
        else
        {
            damaged.setSize(static_cast<size_t>(rng.nextInt(static_cast<int>(good.getSize()))));
        }

        const auto result = registry.addCustomFont(damaged.getData(), damaged.getSize(), "F" + juce::String(round));

        if (result.failed())
        {
            ++refused;
            EXPECT_TRUE(result.getErrorMessage().isNotEmpty());
            continue;
        }

        auto font = registry.getFontByName("F" + juce::String(round), 14.0f);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, "Abc xyz 019", 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath(path);
    }

    EXPECT_GT(refused, 0);
}
} // namespace mivo
