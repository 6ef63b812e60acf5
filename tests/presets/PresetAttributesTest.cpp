/*
 * Exercises UserPresetIO on preset files in a temporary folder: ids taken from paths, favourites
 * in a JSON object, notes and tags in the root element, required expansions, and sorted listings.
 * A test typically writes small presets with makePreset, calls UserPresetIO, then compares the
 * returned value, the rewritten file text or the remaining list. Where expansions matter, a
 * PresetTestContext says whether they are enabled and which ones are loaded. GoogleTest builds a
 * new fixture for each test, but steps inside one test build on each other, so their order
 * matters.
 */
#include "PresetTestContext.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace mivo;
using mivo::test::PresetTestContext;
using mivo::test::writeText;

namespace
{
// The blank line after the declaration matters: the notes and tags test expects a rewritten file
// to start with exactly this text.
const char* header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

// Both optional parts are pasted in as raw XML. The attributes must therefore start with
// whitespace and already be escaped, which lets a test choose entities, quote style and line
// breaks itself.
juce::File makePreset(const juce::File& f, const juce::String& rootAttributes = {}, const juce::String& body = {})
{
    return writeText(f, juce::String(header) + "<Preset Version=\"1.0.0\"" + rootAttributes + ">\n" + body + "</Preset>\n");
}

// Keeps the order of the files, so a joined result checks sorting as well as content.
juce::StringArray names(const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray s;

    for (auto& f : files)
        s.add(f.getRelativePathFrom(root));

    return s;
}

// The paths are only names until a test writes something there, so a test can also ask about
// presets that do not exist.
struct PresetAttributesTest : public ::testing::Test
{
    juce::File root() const { return temp.folder.getChildFile("User Presets"); }
    juce::File preset(const juce::String& rel) const { return root().getChildFile(rel); }

    mivo::test::ScopedTempFolder temp;
};
} // namespace

TEST_F(PresetAttributesTest, PresetIds)
{
    struct Case
    {
        const char* path;
        const char* id;
    };

    // Spaces, plus, ampersand and exclamation mark vanish, an apostrophe becomes an underscore,
    // and the signs in the fourth case stay. For example, "Lead's" gives "Lead_s" and "Big+Saw"
    // gives "BigSaw". The last five expect an empty id: an extension in capitals, another
    // extension, an extra dot in the file name or the bank, and a non-ASCII letter.
    const Case cases[] = {
        { "Bank A/Pads/Warm Pad.preset", "BankA_Pads_WarmPad" },
        { "Bank A/Lead's/Big+Saw.preset", "BankA_Lead_s_BigSaw" },
        { "B/C/Rock & Roll!.preset", "B_C_RockRoll" },
        { "B/C/x-1:#@$%.preset", "B_C_x-1:#@$%" },
        { "Bank A/Pads/Warm Pad.PRESET", "" },
        { "Bank A/Pads/Warm Pad.xml", "" },
        { "Bank A/Pads/Warm.Pad.preset", "" },
        { "Bank.A/Pads/Warm Pad.preset", "" },
        { "B/C/Caf\xc3\xa9.preset", "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // No file is created here, so the id has to come from the path alone. The path is decoded
        // as UTF-8 because one case holds a two-byte letter.
        auto id = UserPresetIO::getPresetId(preset(juce::String::fromUTF8(c.path)));
        EXPECT_EQ(id.toString(), juce::String(c.id));
    }

    // The id depends on the three levels, not on where the root lies.
    EXPECT_EQ(UserPresetIO::getPresetId(juce::File("/x/y/z/Bank A/Pads/Warm Pad.preset")).toString(), "BankA_Pads_WarmPad");
}

TEST_F(PresetAttributesTest, Favorites)
{
    auto f = makePreset(preset("Bank/Cat/Fav.preset"));
    // The var refers to a shared object, so setFavorite can change the database through it without
    // returning a new one.
    juce::var db(new juce::DynamicObject());

    EXPECT_FALSE(UserPresetIO::isFavorite(db, f));
    UserPresetIO::setFavorite(db, f, true);
    EXPECT_TRUE(UserPresetIO::isFavorite(db, f));
    EXPECT_EQ(juce::JSON::toString(db, true), "{\"Bank_Cat_Fav\": {\"Favorite\": true}}");

    // Unsetting keeps the entry and its other properties.
    db["Bank_Cat_Fav"].getDynamicObject()->setProperty("Rating", 4);
    UserPresetIO::setFavorite(db, f, false);
    EXPECT_FALSE(UserPresetIO::isFavorite(db, f));
    EXPECT_EQ(juce::JSON::toString(db, true), "{\"Bank_Cat_Fav\": {\"Favorite\": false, \"Rating\": 4}}");

    // A file that does not exist can be marked but never reads as a favourite.
    auto gone = preset("Bank/Cat/Gone.preset");
    UserPresetIO::setFavorite(db, gone, true);
    EXPECT_TRUE((bool) db["Bank_Cat_Gone"]["Favorite"]);
    EXPECT_FALSE(UserPresetIO::isFavorite(db, gone));

    // No database object, or no id: nothing happens.
    juce::var none;
    UserPresetIO::setFavorite(none, f, true);
    EXPECT_TRUE(none.isVoid());
    auto noId = makePreset(preset("Bank/Cat/No.Id.preset"));
    UserPresetIO::setFavorite(db, noId, true);
    // The two entries are Bank_Cat_Fav and Bank_Cat_Gone. "No.Id" has a dot in its name, so it has
    // no id and must not add an entry under an empty key.
    EXPECT_EQ(db.getDynamicObject()->getProperties().size(), 2);
    EXPECT_FALSE(UserPresetIO::isFavorite(db, noId));
}

TEST_F(PresetAttributesTest, NotesAndTagsAreWrittenInPlaceOrAppended)
{
    // Starts with Notes but no Tags, so setNotes has to replace an existing value while setTags
    // has to add a new attribute.
    auto f = makePreset(preset("B/C/P.preset"), " Notes=\"old\"", "  <Content Processor=\"Interface\"/>\n");

    EXPECT_EQ(UserPresetIO::getNotes(f), "old");
    EXPECT_TRUE(UserPresetIO::getTags(f).isEmpty()) << "notes without tags";

    ASSERT_TRUE(UserPresetIO::setTags(f, { "a", "b" }).wasOk());
    ASSERT_TRUE(UserPresetIO::setNotes(f, "new & \"quoted\" <notes>").wasOk());

    EXPECT_EQ(UserPresetIO::getTags(f), juce::StringArray("a", "b"));
    EXPECT_EQ(UserPresetIO::getNotes(f), "new & \"quoted\" <notes>");

    const auto text = f.loadFileAsString();
    // Notes keeps its place after Version although it was set last. Tags follows on its own line,
    // indented by eight spaces, the length of "<Preset ", so it lines up with Version.
    EXPECT_TRUE(text.startsWith(juce::String(header) + "<Preset Version=\"1.0.0\" Notes=\"new &amp; &quot;quoted&quot; &lt;notes&gt;\"\n"
                                                                "        Tags=\"a;b\">\n"))
        << text;
    EXPECT_TRUE(text.contains("<Content Processor=\"Interface\"/>"));
    EXPECT_EQ(text.indexOfChar('\r'), -1);

    // Tags as stored: empty pieces stay, an empty attribute is no tag, entities are resolved.
    struct Case
    {
        const char* attribute;
        juce::StringArray tags;
    };

    // Entities must be resolved before the value is split: cutting the raw "R&amp;B" at semicolons
    // would give "R&amp" and "B". The notes case holds the text Tags= inside another value, which
    // a plain text search would mistake for the attribute.
    const Case cases[] = {
        { " Tags=\"a;;b\"", { "a", "", "b" } },
        { " Tags=\"\"", {} },
        { " Tags=\"R&amp;B;Caf&#233;;&#x41;\"", { "R&B", juce::String::fromUTF8("Caf\xc3\xa9"), "A" } },
        { " Notes=\"has Tags=&quot;x&quot; inside\"", {} },
        { "\n        Tags='single'", { "single" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        auto g = makePreset(preset("B/C/T.preset"), c.attribute);
        EXPECT_EQ(UserPresetIO::getTags(g), c.tags);
    }

    // A non-preset or missing file is left alone.
    EXPECT_TRUE(UserPresetIO::setNotes(preset("B/C/Missing.preset"), "x").failed());
    // A failed write must not leave a new file behind.
    EXPECT_FALSE(preset("B/C/Missing.preset").exists());
    auto broken = writeText(preset("B/C/Broken.preset"), "not xml");
    EXPECT_TRUE(UserPresetIO::setTags(broken, { "x" }).failed());
    EXPECT_EQ(broken.loadFileAsString(), "not xml");
}

TEST_F(PresetAttributesTest, OnlyTheRootElementsAttributesCount)
{
    // A module state may carry attributes named like ours: they are not the preset's.
    auto f = makePreset(preset("B/C/P.preset"), {},
                        "  <Modules>\n    <Processor MyTags=\"x;y\" Tags=\"inner\" RequiredExpansions=\"Nope;\"/>\n  </Modules>\n");

    EXPECT_TRUE(UserPresetIO::getTags(f).isEmpty());

    PresetTestContext ctx;
    // Enabled with nothing loaded, so the check below would fail if the nested RequiredExpansions
    // were counted.
    ctx.expansionsEnabled = true;
    EXPECT_TRUE(UserPresetIO::areRequiredExpansionsAvailable(ctx, f));

    // A long root start tag (long notes) is still read completely.
    auto longNotes = juce::String::repeatedString("n", 20000);
    // Tags comes after 20000 characters of notes, so a reader that looks only at a short first
    // piece of the file would miss it.
    auto g = makePreset(preset("B/C/Long.preset"), " Notes=\"" + longNotes + "\" Tags=\"late\"");
    EXPECT_EQ(UserPresetIO::getTags(g), juce::StringArray("late"));
}

// The listings read root attributes without parsing the file: entities are resolved there too,
// and a value that is no valid text (a crafted or damaged file) reads as empty.
TEST_F(PresetAttributesTest, RootAttributeEntitiesAndBrokenText)
{
    struct Case
    {
        // Holds raw bytes, since some cases are deliberately not valid UTF-8.
        std::string rawValue;
        juce::String expected;
    };

    // "A" is joined on separately because a hex escape would swallow it as another digit. Unknown
    // names and impossible code points stay as written. Resolving is a single pass:
    // "a&amp;verylongentity;" becomes "a&verylongentity;" and is not looked at again. One bad byte
    // sequence empties the whole value, so even the readable "ok" is dropped.
    const Case cases[] = {
        { "R&amp;B;&lt;x&gt;;&quot;q&quot;;&apos;", "R&B;<x>;\"q\";'" },
        { "&#x263A;&#9731;&#65;", juce::String(juce::CharPointer_UTF8("\xe2\x98\xba\xe2\x98\x83")) + "A" },
        { "&bogus;&#xD800;&#0;&#x110000;&#;&#x;&", "&bogus;&#xD800;&#0;&#x110000;&#;&#x;&" },
        { "a&amp;verylongentity;", "a&verylongentity;" },
        { "&2.0 \xc7\xc7\xc7", "" },
        { "&amp;\xf7\xf7", "" },
        { "ok\xe2\x98", "" },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        const auto f = preset("B/C/Case" + juce::String(index++) + ".preset");
        f.getParentDirectory().createDirectory();
        const std::string text = std::string(header) + "<Preset Version=\"1.0.0\" Tags=\"" + c.rawValue + "\">\n</Preset>\n";
        // Written as bytes so the damaged sequences reach the disk unchanged.
        ASSERT_TRUE(f.replaceWithData(text.data(), text.size()));

        EXPECT_EQ(UserPresetIO::readRootAttribute(f, "Tags"), c.expected) << c.rawValue;
    }
}

TEST_F(PresetAttributesTest, RequiredExpansions)
{
    // The list ends with a semicolon, which must not count as a third, nameless expansion;
    // otherwise the case with both loaded could not pass.
    auto f = makePreset(preset("B/C/NeedsBoth.preset"), " RequiredExpansions=\"Alpha;Beta;\"");
    auto plain = makePreset(preset("B/C/Plain.preset"));

    struct Case
    {
        bool enabled;
        juce::StringArray loaded;
        bool available;
    };

    // With expansions disabled nothing is required. When enabled, every listed name must be
    // loaded: order and extra names do not matter, but case does, so "alpha" does not satisfy
    // "Alpha".
    const Case cases[] = {
        { false, {}, true },
        { true, {}, false },
        { true, { "Alpha" }, false },
        { true, { "Beta", "Gamma", "Alpha" }, true },
        { true, { "alpha", "Beta" }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.loaded.joinIntoString(","));
        PresetTestContext ctx;
        ctx.expansionsEnabled = c.enabled;

        for (auto& n : c.loaded)
            ctx.expansions.add({ n, 0 });

        EXPECT_EQ(UserPresetIO::areRequiredExpansionsAvailable(ctx, f), c.available);
        EXPECT_TRUE(UserPresetIO::areRequiredExpansionsAvailable(ctx, plain));
        EXPECT_TRUE(UserPresetIO::areRequiredExpansionsAvailable(ctx, preset("B/C")));

        juce::Array<juce::File> list { f, plain };
        // Filters the list in place and must agree with the single-file check above.
        UserPresetIO::filterPresetFiles(&ctx, list);
        EXPECT_EQ(list.contains(f), c.available);
        EXPECT_TRUE(list.contains(plain));
    }
}

TEST_F(PresetAttributesTest, FilterKeepsFoldersAndPlainPresets)
{
    auto folder = preset("B/C");
    folder.createDirectory();
    auto plain = makePreset(preset("B/C/x.preset"));
    auto readme = writeText(preset("B/C/readme.txt"), "hi");
    auto dot = makePreset(preset("B/C/.hidden.preset"));
    auto upper = makePreset(preset("B/C/x.PRESET"));
    auto missing = preset("B/C/missing.preset");

    // Apart from the missing one, all of these exist, so the text file, the dot file and the
    // capital extension are dropped for their names. The two survivors keep their order.
    juce::Array<juce::File> list { folder, readme, dot, plain, upper, missing };
    UserPresetIO::filterPresetFiles(nullptr, list);
    EXPECT_EQ(list, juce::Array<juce::File>({ folder, plain }));
}

TEST_F(PresetAttributesTest, ListsByBankAndCategory)
{
    // Made in a scrambled order with mixed case; a preset directly in a bank sorts among its categories.
    const char* files[] = { "keys/Soft/Felt.preset", "Bass/Sub/Wobble.preset", "Leads/Mono/b.preset",
                            "Leads/Mono/A.preset", "Leads/poly/Wide.preset", "Leads/Loose.preset",
                            "Bass/Fingered/Round.preset", "Top.preset", "Bass/Sub/deep.preset" };

    for (auto* f : files)
        makePreset(preset(f));

    writeText(preset("Leads/Mono/notes.txt"), "x");
    makePreset(preset("Leads/Mono/.Trash.preset"));
    preset(".git/objects").createDirectory();
    auto needsAlpha = makePreset(preset("Leads/Mono/Alpha Only.preset"), " RequiredExpansions=\"Alpha;\"");

    PresetTestContext ctx;
    ctx.expansionsEnabled = true;

    // The first flag asks for folders instead of presets, the second for a search through
    // subfolders. Sorting ignores case, which puts "keys" between "Bass" and "Leads"; the dot
    // folder is left out.
    EXPECT_EQ(names(UserPresetIO::listFolder(root(), true, false, &ctx), root()).joinIntoString(","), "Bass,keys,Leads");
    EXPECT_EQ(names(UserPresetIO::listFolder(preset("Leads"), true, false, &ctx), preset("Leads")).joinIntoString(","), "Mono,poly");
    EXPECT_EQ(names(UserPresetIO::listFolder(preset("Leads/Mono"), false, false, &ctx), preset("Leads/Mono")).joinIntoString(","),
              "A.preset,b.preset");
    EXPECT_EQ(names(UserPresetIO::listFolder(preset("Leads"), false, true, &ctx), preset("Leads")).joinIntoString(","),
              "Loose.preset,Mono/A.preset,Mono/b.preset,poly/Wide.preset");

    // "Alpha Only" is absent because expansions are enabled and none is loaded yet.
    EXPECT_EQ(names(UserPresetIO::getAllPresetFiles(root(), &ctx), root()).joinIntoString(","),
              "Bass/Fingered/Round.preset,Bass/Sub/deep.preset,Bass/Sub/Wobble.preset,keys/Soft/Felt.preset,"
              "Leads/Loose.preset,Leads/Mono/A.preset,Leads/Mono/b.preset,Leads/poly/Wide.preset,Top.preset");

    // With Alpha loaded, its preset joins the list; without a context nothing is checked.
    ctx.expansions.add({ "Alpha", 0 });
    EXPECT_TRUE(UserPresetIO::getAllPresetFiles(root(), &ctx).contains(needsAlpha));
    // Ten is the nine presets from the array plus "Alpha Only"; the text file and the dot preset
    // stay out even without a context.
    EXPECT_EQ(UserPresetIO::getAllPresetFiles(root(), nullptr).size(), 10);

    EXPECT_TRUE(UserPresetIO::listFolder(preset("Nowhere"), true, false, &ctx).isEmpty());
    EXPECT_TRUE(UserPresetIO::getAllPresetFiles(preset("Nowhere"), &ctx).isEmpty());
}
