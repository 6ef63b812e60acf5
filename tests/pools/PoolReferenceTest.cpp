/*
 * Checks how a text and a directory type turn into a PoolReference with a mode, a stored text, a
 * hash code and a file, and how SafePaths keeps relative paths and entry names inside their
 * folder. The reference tests share a fixture that builds folders below a temporary root and hands
 * them over through a PoolTestContext, so the outcome depends on the expansions that context has
 * installed and on the files each test writes. The SafePaths tests use no fixture, because they
 * compare path texts and create nothing on disk.
 */
#include "pools/PoolReference.h"
#include "toolkit/SafePaths.h"

#include "common/TestHelpers.h"
#include "tests/pools/PoolTestContext.h"

#include <gtest/gtest.h>

using namespace mivo;
using Type = SubDirectoryType;

namespace
{
// One row of the classification table: the input on the left, what must come out of it on the
// right. The rows are written with "@" because the temporary root is not known until the fixture
// has been built.
struct ReferenceCase
{
    Type type;
    const char* text; // "@" stands for the temporary root folder
    PoolReference::Mode mode;
    const char* reference; // "@" as above
    const char* file;      // relative to the root; empty for no file
};

// Provides two expansions whose names are found in different ways: "Strings" through the context's
// map of installed folders, "Brass" through the info file in its folder. The info file says
// "BrassX", so a reference with that name proves that the folder name was not used.
class PoolReferenceTest : public ::testing::Test
{
protected:
    PoolReferenceTest() : context(temp.folder)
    {
        context.install("Strings", "Strings");

        // An expansion folder that is not installed: its name comes from its info file.
        auto brass = context.expansions().getChildFile("Brass");
        // The folder has to exist before the info file can be written into it.
        brass.createDirectory();
        brass.getChildFile("expansion_info.xml").replaceWithText("<ExpansionInfo Name=\"BrassX\"/>\n");
    }

    juce::String expand(const char* s) const { return juce::String(s).replace("@", temp.folder.getFullPathName()); }

    // Must stay declared before the context: members are constructed in declaration order, and the
    // context takes its root from this folder.
    test::ScopedTempFolder temp;
    test::PoolTestContext context;
};
} // namespace

TEST_F(PoolReferenceTest, TextsClassifyResolveAndHashByTheirFinalText)
{
    // The same text can end differently by type: "{SAMPLE_FOLDER}x.wav" is a project file for
    // AudioFiles but Invalid for Images. Absolute paths are shortened where a wildcard fits, so
    // ".../Strings/SampleMaps/Legato/Violins.xml" becomes "{EXP::Strings}Legato/Violins", losing
    // both the type's folder and the extension. A file in an expansion but outside the type's
    // folder, such as Other/x.png for Images, keeps the bare wildcard as its text while its file
    // still points to the real path. A text with ".." that stays inside, such as "sub/../ok.wav",
    // is stored as written and only the file is resolved.
    const ReferenceCase cases[] = {
        { Type::Images, "", PoolReference::Invalid, "", "" },
        { Type::Samples, "", PoolReference::Invalid, "", "" },
        { Type::Images, "{PROJECT_FOLDER}logo.png", PoolReference::Embedded, "{PROJECT_FOLDER}logo.png", "" },
        { Type::Samples, "{PROJECT_FOLDER}Piano\\C3.wav", PoolReference::ProjectFolder, "{PROJECT_FOLDER}Piano\\C3.wav",
          "Product/Samples/Piano/C3.wav" },
        { Type::AudioFiles, "{SAMPLE_FOLDER}x.wav", PoolReference::ProjectFolder, "{SAMPLE_FOLDER}x.wav",
          "Product/Samples/x.wav" },
        { Type::Images, "{SAMPLE_FOLDER}x.wav", PoolReference::Invalid, "", "" },
        { Type::SampleMaps, "Piano", PoolReference::Embedded, "Piano", "" },
        { Type::Images, "Piano", PoolReference::Invalid, "", "" },
        // A wildcard counts only whole, in its case and at the start.
        { Type::Images, "{PROJECT_FOLDER}", PoolReference::Embedded, "{PROJECT_FOLDER}", "" },
        { Type::Images, "{PROJECT_FOLDE", PoolReference::Invalid, "", "" },
        { Type::Images, "{project_folder}logo.png", PoolReference::Invalid, "", "" },
        { Type::Images, "x{PROJECT_FOLDER}logo.png", PoolReference::Invalid, "", "" },
        { Type::AudioFiles, "{SAMPLE_FOLDE}x.wav", PoolReference::Invalid, "", "" },
        { Type::AudioFiles, "{AUDIO_FILES", PoolReference::Invalid, "", "" },
        { Type::AudioFiles, "{AUDIO_FILES}loops/a.wav", PoolReference::AbsoluteFile, "{AUDIO_FILES}loops/a.wav",
          "AppData/AudioFiles/loops/a.wav" },
        { Type::AudioFiles, "@/Product/Samples/sub/b.wav", PoolReference::ProjectFolder, "{SAMPLE_FOLDER}sub/b.wav",
          "Product/Samples/sub/b.wav" },
        { Type::Images, "@/Product/Samples/sub/b.wav", PoolReference::AbsoluteFile, "@/Product/Samples/sub/b.wav",
          "Product/Samples/sub/b.wav" },
        { Type::SampleMaps, "@/Expansions/Strings/SampleMaps/Legato/Violins.xml", PoolReference::ExpansionFolder,
          "{EXP::Strings}Legato/Violins", "Expansions/Strings/SampleMaps/Legato/Violins.xml" },
        { Type::Images, "@/Expansions/Strings/Other/x.png", PoolReference::ExpansionFolder, "{EXP::Strings}",
          "Expansions/Strings/Other/x.png" },
        { Type::Images, "@/Expansions/Brass/Images/a.png", PoolReference::ExpansionFolder, "{EXP::BrassX}a.png",
          "Expansions/Brass/Images/a.png" },
        { Type::AudioFiles, "{EXP::Strings}Loops/a.wav", PoolReference::ExpansionFolder, "{EXP::Strings}Loops/a.wav",
          "Expansions/Strings/AudioFiles/Loops/a.wav" },
        { Type::SampleMaps, "{EXP::Unknown}Map", PoolReference::Embedded, "{EXP::Unknown}Map", "" },
        { Type::Images, "{EXP::Unknown}a.png", PoolReference::Invalid, "", "" },
        // Relative parts that climb out of their folder never resolve.
        { Type::AudioFiles, "{SAMPLE_FOLDER}../../etc/passwd", PoolReference::Invalid, "", "" },
        { Type::AudioFiles, "{SAMPLE_FOLDER}sub/../../../x.wav", PoolReference::Invalid, "", "" },
        { Type::Samples, "{PROJECT_FOLDER}a/../../../x.wav", PoolReference::Invalid, "", "" },
        { Type::Samples, "{PROJECT_FOLDER}..\\..\\x.wav", PoolReference::Invalid, "", "" },
        { Type::AudioFiles, "{AUDIO_FILES}../secret.wav", PoolReference::Invalid, "", "" },
        { Type::AudioFiles, "{AUDIO_FILES}/etc/passwd", PoolReference::Invalid, "", "" },
        { Type::AudioFiles, "{EXP::Strings}../../../x.wav", PoolReference::Invalid, "", "" },
        { Type::AudioFiles, "{SAMPLE_FOLDER}sub/../ok.wav", PoolReference::ProjectFolder, "{SAMPLE_FOLDER}sub/../ok.wav",
          "Product/Samples/ok.wav" },
    };

    for (auto& c : cases)
    {
        // Names the row in a failure message, since all rows share the same expectations below.
        SCOPED_TRACE(juce::String(c.text) + " as type " + juce::String(toInt(c.type)));
        PoolReference ref(context, expand(c.text), c.type);

        EXPECT_EQ(ref.getMode(), c.mode);
        EXPECT_EQ(ref.getReferenceString(), expand(c.reference));
        // The hash belongs to the stored text, not to the input. For an absolute path below
        // Samples with type AudioFiles, it is the hash of "{SAMPLE_FOLDER}sub/b.wav".
        EXPECT_EQ(ref.getHashCode(), expand(c.reference).hashCode64());
        // The reference was made from a context and not by a pool, so there is no pool to report.
        EXPECT_EQ(ref.getPool(), nullptr);
        EXPECT_EQ(ref.getFileType(), c.type);

        // An empty entry needs its own branch: getChildFile with an empty text would give the root
        // folder, not the invalid file that is expected here.
        if (juce::String(c.file).isEmpty())
            EXPECT_EQ(ref.getFile(), juce::File());
        else
            EXPECT_EQ(ref.getFile().getFullPathName(), temp.folder.getChildFile(c.file).getFullPathName());
    }
}

TEST_F(PoolReferenceTest, HashIsTheJuceTextHash)
{
    PoolReference ref(context, "abc", Type::SampleMaps);
    // Fixes the hash to a known number, so that a change of algorithm shows up even if both sides
    // of the table test change together. Each step multiplies by 101 and adds the next character:
    // 97 for "a", 97 * 101 + 98 = 9895 for "ab", 9895 * 101 + 99 = 999494 for "abc".
    EXPECT_EQ(ref.getHashCode(), 999494);
    EXPECT_EQ(PoolReference().getHashCode(), 0);
}

TEST_F(PoolReferenceTest, ExpansionPathsStayAbsoluteWhenExpansionsAreOff)
{
    // The context reads this flag on each call, so it can be switched after the fixture has
    // installed "Strings". The folder stays installed, which shows that the flag alone decides.
    context.expansionsEnabled = false;
    auto path = expand("@/Expansions/Strings/Images/a.png");

    PoolReference ref(context, path, Type::Images);
    EXPECT_EQ(ref.getMode(), PoolReference::AbsoluteFile);
    EXPECT_EQ(ref.getReferenceString(), path);

    // Without expansions the wildcard is an unknown text, and for Images an unknown text is
    // Invalid. A SampleMaps reference would become Embedded instead, as the "{EXP::Unknown}Map"
    // row above shows.
    PoolReference wildcard(context, "{EXP::Strings}a.png", Type::Images);
    EXPECT_EQ(wildcard.getMode(), PoolReference::Invalid);
}

// Whether the file must exist depends on the mode. An absolute path is valid only if it names an
// existing file, so a folder or a missing file fails, while project and embedded references are
// valid without a look at the disk.
TEST_F(PoolReferenceTest, ValidityOfFileReferences)
{
    auto existing = temp.folder.getChildFile("img.png");
    existing.replaceWithText("x");

    EXPECT_TRUE(PoolReference(context, existing.getFullPathName(), Type::Images).isValid());
    EXPECT_FALSE(PoolReference(context, temp.folder.getFullPathName(), Type::Images).isValid());
    EXPECT_FALSE(PoolReference(context, temp.folder.getChildFile("missing.png").getFullPathName(), Type::Images).isValid());
    EXPECT_TRUE(PoolReference(context, "{SAMPLE_FOLDER}missing.wav", Type::AudioFiles).isValid());
    EXPECT_TRUE(PoolReference(context, "{PROJECT_FOLDER}logo.png", Type::Images).isValid());
    EXPECT_FALSE(PoolReference().isValid());
}

TEST_F(PoolReferenceTest, StreamsOpenFilesAndNothingElse)
{
    auto existing = temp.folder.getChildFile("data.txt");
    existing.replaceWithText("hello");

    auto stream = PoolReference(context, existing.getFullPathName(), Type::Images).createInputStream();
    // Has to be an ASSERT, because the next line dereferences the stream.
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->readEntireStreamAsString(), "hello");

    EXPECT_EQ(PoolReference(context, temp.folder.getChildFile("missing").getFullPathName(), Type::Images).createInputStream(), nullptr);
    // An embedded reference can be valid and still have no file to open, so validity does not
    // promise a stream.
    EXPECT_EQ(PoolReference(context, "{PROJECT_FOLDER}logo.png", Type::Images).createInputStream(), nullptr);
    EXPECT_EQ(PoolReference().createInputStream(), nullptr);
}

TEST_F(PoolReferenceTest, ScriptFormRoundTripsWithoutRecomputing)
{
    PoolReference ref(context, "{SAMPLE_FOLDER}x.wav", Type::AudioFiles);
    auto v = ref.toVar();

    auto* obj = v.getDynamicObject();
    ASSERT_NE(obj, nullptr);
    juce::StringArray names;
    for (auto& nv : obj->getProperties())
        names.add(nv.name.toString());
    // Pins the property names and also their order, as the object keeps properties in the order
    // they were set.
    EXPECT_EQ(names.joinIntoString(","), "HashCode,Mode,Reference,Type,File");

    // A hash code that does not belong to the text survives, as nothing is recomputed.
    obj->setProperty("HashCode", (juce::int64) 42);
    // The var refers to the same object that was just changed, so the new reference reads 42 next
    // to the old text.
    PoolReference back(v);
    EXPECT_EQ(back.getHashCode(), 42);
    EXPECT_EQ(back.getMode(), PoolReference::ProjectFolder);
    EXPECT_EQ(back.getReferenceString(), "{SAMPLE_FOLDER}x.wav");
    EXPECT_EQ(back.getFileType(), Type::AudioFiles);
    EXPECT_EQ(back.getFile(), ref.getFile());

    // Equality is by hash code alone.
    juce::var other(new juce::DynamicObject());
    other.getDynamicObject()->setProperty("HashCode", (juce::int64) 42);
    other.getDynamicObject()->setProperty("Reference", "something else");
    // The two differ in text, mode and file and still compare equal, since both carry 42.
    EXPECT_TRUE(PoolReference(other) == back);

    // Values that are not objects give the same state as no data at all: Invalid, hash 0, empty
    // text and AudioFiles as the type.
    for (auto value : { juce::var(5), juce::var("text"), juce::var(juce::Array<juce::var>{ 1, 2 }) })
    {
        PoolReference r(value);
        EXPECT_EQ(r.getMode(), PoolReference::Invalid);
        EXPECT_EQ(r.getHashCode(), 0);
        EXPECT_EQ(r.getFileType(), Type::AudioFiles);
        EXPECT_TRUE(r.getReferenceString().isEmpty());
    }

    // Outside data: a relative "File" or an unknown mode gives nothing to open.
    juce::var hostile(new juce::DynamicObject());
    hostile.getDynamicObject()->setProperty("Mode", 77);
    hostile.getDynamicObject()->setProperty("File", "../../etc/passwd");
    PoolReference h(hostile);
    EXPECT_EQ(h.getMode(), PoolReference::Invalid);
    EXPECT_EQ(h.getFile(), juce::File());
}

TEST(SafePaths, RelativePathsStayInsideTheirFolder)
{
    // Nothing creates this folder, so the results rest on the path text. It is written in POSIX
    // form.
    juce::File folder("/data/pool");

    struct Case
    {
        // May use either kind of slash; "sub\\b.txt" and "sub/b.txt" must lead to the same file.
        const char* relative;
        const char* expected; // empty: refused
    } cases[] = {
        { "a.txt", "/data/pool/a.txt" },
        { "sub/b.txt", "/data/pool/sub/b.txt" },
        { "sub\\b.txt", "/data/pool/sub/b.txt" },
        { "sub/../c.txt", "/data/pool/c.txt" },
        { "./d.txt", "/data/pool/d.txt" },
        { "../x.txt", "" },
        { "sub/../../x.txt", "" },
        { "..\\..\\x.txt", "" },
        { "/etc/passwd", "" },
        { "~/.bashrc", "" },
        { "..", "" },
        { ".", "" },
        { "", "" },
        { "../pool2/x", "" },
    };

    // What counts is where the path ends, not whether it contains "..": "sub/../c.txt" ends at
    // /data/pool/c.txt and is accepted, "sub/../../x.txt" ends at /data/x.txt and is refused. "."
    // and the empty text name the folder itself, which does not count as a child.
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.relative);
        // A refused path comes back as an invalid file, whose full path is empty, so the empty
        // entries match without a separate branch.
        EXPECT_EQ(SafePaths::getChildFileInside(folder, c.relative).getFullPathName(), juce::String(c.expected));
    }

    EXPECT_EQ(SafePaths::getChildFileInside(juce::File(), "a.txt"), juce::File());
    // /data/pool2/x begins with the characters of /data/pool, so a plain prefix comparison would
    // wrongly accept it. The comparison has to respect the separator.
    EXPECT_FALSE(SafePaths::isInside(juce::File("/data/pool2/x"), folder));
    EXPECT_TRUE(SafePaths::isInside(juce::File("/data/pool/x"), folder));
}

TEST(SafePaths, EntryNames)
{
    // Dots are fine within a name: "a..b" passes, while "." and ".." are refused as whole names.
    for (auto* good : { "Bank A", "preset.preset", "a..b" })
        EXPECT_TRUE(SafePaths::isSafeEntryName(good)) << good;

    // Covers blank names, both kinds of separator and a control character. An entry name is a
    // single path component, so "a/b" fails even though it would stay inside its folder.
    for (auto* bad : { "", "   ", ".", "..", "a/b", "a\\b", "../../x", "tab\tname" })
        EXPECT_FALSE(SafePaths::isSafeEntryName(bad)) << bad;
}
