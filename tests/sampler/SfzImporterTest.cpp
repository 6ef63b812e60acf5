/*
 * Writes small SFZ texts into a temporary folder, runs SfzImporter on them and compares the
 * resulting "samplemap" tree, or the message of the thrown SfzParsingError, with expected values.
 * Tables hold the conversion, round-robin and error cases, and SfzFixture supplies the folder, the
 * file and the path expansion. importSfzFile goes all the way from file to map, while parseSfzFile
 * followed by getRoot gives the section tree for inspection. The static functions for notes,
 * integers, decimals and opcode values are called without a file.
 */
#include "sampler/import/SfzImporter.h"
#include "sampler/SamplePropertyIds.h"

#include "common/TestHelpers.h"
#include "sampler/ImportTestHelpers.h"

#include <gtest/gtest.h>

using namespace mivo;
using mivo::test::ScopedTempFolder;

namespace
{
/** An SFZ file in <temp>/Instrument/; "@" in expected texts stands for that folder, "^" for its parent. */
struct SfzFixture
{
    SfzFixture() { folder.createDirectory(); }

    // The final nullptr keeps line endings as given, so the CR LF pairs and the lone CR in the
    // conversion cases reach the importer unchanged. A second call with the same name replaces the
    // earlier file.
    juce::File write (const juce::String& text, const juce::String& name = "inst.sfz") const
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }

    juce::String expand (const juce::String& s) const
    {
        return s.replace ("@", folder.getFullPathName()).replace ("^", temp.folder.getFullPathName());
    }

    // Turns a thrown SfzParsingError into its message, so that an expected failure can be compared
    // as plain text. An import that finishes gives "no error"; exceptions of other types are not
    // caught here.
    juce::String importError (const juce::String& text) const
    {
        SfzImporter importer (write (text));

        try
        {
            importer.importSfzFile();
        }
        catch (const SfzImporter::SfzParsingError& e)
        {
            return e.getErrorMessage();
        }

        return "no error";
    }

    // Must stay declared before folder, whose initialiser reads temp.folder; members are
    // initialised in declaration order.
    ScopedTempFolder temp;
    juce::File folder = temp.folder.getChildFile ("Instrument");
};

struct ConversionCase
{
    const char* name;
    const char* sfz;
    std::vector<const char*> samples; // describe() of each "sample" node, in order
    // Expected RRGroupAmount of the map. Empty groups count, so three groups with an empty one in
    // the middle give 3, and a global without groups still gives 1.
    int rrGroupAmount;
};

// Every sample node starts with "ID", "LoVel" 0 and "HiVel" 127, then the opcode properties in
// the opcode table's order, then "Volume" from group_volume, then "RRGroup".
const ConversionCase conversionCases[] = {
    { "region first gets a global and Group 1",
      "<region> sample=a.wav\n<region> sample=b.wav\n",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/a.wav RRGroup=1", "ID=2 LoVel=0 HiVel=127 FileName=@/b.wav RRGroup=1" }, 1 },
    { "backslashes, note names, comment and a space in the sample name",
      "<region> sample=..\\Piano\\C4 soft.wav lokey=c4 hikey=C#4 // comment",
      { "ID=1 LoVel=0 HiVel=127 FileName=^/Piano/C4 soft.wav LoKey=72 HiKey=73 RRGroup=1" }, 1 },
    { "every opcode that writes a property, in table order",
      "<region> pan=-30 volume=-6 pitch_keycenter=d#3 tune=-12 loop_end=900 loop_start=100 loop_mode=loop_continuous "
      "end=1000 offset=10 hivel=100 lovel=20 hikey=70 lokey=60 sample=x.wav",
      { "ID=1 LoVel=20 HiVel=100 FileName=@/x.wav LoKey=60 HiKey=70 SampleStart=10 SampleEnd=1000 LoopEnabled=1 "
        "LoopStart=100 LoopEnd=900 Pitch=-12 Root=63 Volume=-6 Pan=-30 RRGroup=1" }, 1 },
    { "loop modes other than loop_continuous are off",
      "<region> sample=a.wav loop_mode=one_shot",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/a.wav LoopEnabled=0 RRGroup=1" }, 1 },
    { "key sets root and range, and wins over lokey",
      "<region> sample=a.wav lokey=10 key=60",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/a.wav LoKey=60 Root=60 HiKey=60 RRGroup=1" }, 1 },
    { "a note name that names no note 0..126 is written as -1",
      "<region> sample=a.wav lokey=G8 hikey=e#3",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/a.wav LoKey=-1 HiKey=-1 RRGroup=1" }, 1 },
    { "each group is a round-robin group; empty groups count",
      "<group>\n<region> sample=a.wav\n<group>\n<group>\n<region> sample=b.wav\n",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/a.wav RRGroup=1", "ID=2 LoVel=0 HiVel=127 FileName=@/b.wav RRGroup=3" }, 3 },
    { "opcodes pass down from group, global and control; the region's own win",
      "<control> default_path=samples\\\n<global> volume=-6 lovel=5\n<group> pitch_keycenter=60\n"
      "<region> sample=piano\\c4.wav pitch_keycenter=62\n<region> sample=piano\\d4.wav\n",
      { "ID=1 LoVel=5 HiVel=127 FileName=@/samples/piano/c4.wav Root=62 Volume=-6 RRGroup=1",
        "ID=2 LoVel=5 HiVel=127 FileName=@/samples/piano/d4.wav Root=60 Volume=-6 RRGroup=1" }, 1 },
    { "group_volume adds to volume",
      "<group> group_volume=-3\n<region> sample=a.wav volume=-6\n<region> sample=b.wav\n",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/a.wav Volume=-9 RRGroup=1", "ID=2 LoVel=0 HiVel=127 FileName=@/b.wav Volume=-3 RRGroup=1" }, 1 },
    { "opcodes on lines after a header and after an unknown header stay with the section",
      "<region>\r\nsample=a.wav\r\n<master> lokey=60\rhikey=64 foo=bar\n",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/a.wav LoKey=60 HiKey=64 RRGroup=1" }, 1 },
    { "control then group or region directly keeps the control's path",
      "<control> default_path=s/\n<group>\n<region> sample=a.wav\n",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/s/a.wav RRGroup=1" }, 1 },
    { "control then region",
      "<control> default_path=s\n<region> sample=/a.wav\n",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/s/a.wav RRGroup=1" }, 1 },
    { "a second global without control starts a new root",
      "<region> sample=a.wav\n<global>\n<group>\n<region> sample=b.wav\n",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/b.wav RRGroup=1" }, 1 },
    { "two globals below a control: the first is converted, with what it inherits",
      "<control> default_path=s/\n<global> volume=-6\n<group>\n<region> sample=a.wav\n<global> volume=-3\n<group>\n<region> sample=b.wav\n",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/s/a.wav Volume=-6 RRGroup=1" }, 1 },
    { "a global without groups gives an empty map",
      "<global> volume=3\n", {}, 1 },
    { "sample paths never turn absolute or into a home path",
      "<region> sample=\\abs\\a.wav\n<region> sample=~/b.wav\n",
      { "ID=1 LoVel=0 HiVel=127 FileName=@/abs/a.wav RRGroup=1", "ID=2 LoVel=0 HiVel=127 FileName=@/~/b.wav RRGroup=1" }, 1 },
};

// The opcodes are put on a single region with no group written around it, so the group's own
// position is 1. That is the expected result where the opcodes select no other group.
struct RoundRobinCase
{
    const char* opcodes;
    int rrGroup;
    int rrGroupAmount;
};

// The random ranges agree with round (lorand / (hirand - lorand)) + 1, kept between 1 and
// maxRoundRobinGroups. For 0.75 to 1 that is 0.75 / 0.25 = 3, so group 4; for -30 to -20 it is -3
// + 1 = -2, raised to 1. In the case with 1.0000000000000002 the range is about 2.2e-16 wide, so
// the quotient is huge and the upper limit applies.
const RoundRobinCase roundRobinCases[] = {
    { "lorand=0 hirand=0.25", 1, 1 },
    { "lorand=0.25 hirand=0.5", 2, 2 },
    { "lorand=0.75 hirand=1", 4, 4 },
    { "lorand=0.2 hirand=0.6", 1, 1 }, // 0.5 rounds to the even 0
    { "lorand=0.5 hirand=0.5", 1, 1 }, // no range: the group's position
    { "seq_length=4 seq_position=3", 3, 3 },
    { "seq_length=4", 1, 1 },
    { "seq_position=3", 1, 1 }, // without seq_length the position is not used
    // Groups count from 1: zero, negative and huge groups never reach the map.
    { "seq_length=2 seq_position=0", 1, 1 },
    { "seq_length=2 seq_position=-1", 1, 1 },
    { "lorand=-30 hirand=-20", 1, 1 },
    { "lorand=1e300 hirand=1e301", 1, 1 },
    { "lorand=1 hirand=1.0000000000000002", SfzImporter::maxRoundRobinGroups, SfzImporter::maxRoundRobinGroups },
    { "seq_length=2 seq_position=99999999999", SfzImporter::maxRoundRobinGroups, SfzImporter::maxRoundRobinGroups },
};

struct ErrorCase
{
    const char* sfz;
    const char* error;
};

const ErrorCase errorCases[] = {
    { "lokey=60\n<region> sample=a.wav", "Line 1: No Region for opcode" },
    { "// comment\n\n<region> sample=a.wav\nlokey\n", "Line 4: Invalid token!" },
    { "<region> lokey==60", "Line 1: No opcode found" },
    { "<region> lokey=60\thikey=62", "Line 1: No opcode found" },
    { "<global>\n<region> sample=a.wav", "Line 2: No Group for region" },
    { "<region> sample=a.wav\n<group>", "Line 2: Empty Group" },
    { "group_label=Pads\n<region>", "Line 0: type mismatch" },
    { "<region> group_label=Pads", "Line 0: type mismatch" },
    { "#define $KEY 60\n<region> sample=a.wav key=$KEY", "Line 1: Invalid token!" },
    { "<region> sample=a.wav\n#include \"other.sfz\"\n", "Line 2: Invalid token!" },
    { "", "Line 1: No <global>, <group> or <region> section found" },
    { "// only a comment\n<control> default_path=x\n", "Line 3: No <global>, <group> or <region> section found" },
};
} // namespace

TEST (SfzImporter, SfzTextsBecomeTheExactSampleMapTree)
{
    for (const auto& c : conversionCases)
    {
        SCOPED_TRACE (c.name);
        // A new temporary folder for each case, so no file from an earlier case is around.
        SfzFixture fx;
        const auto file = fx.write (c.sfz);
        SfzImporter importer (file);

        juce::ValueTree map;
        // The map is declared outside the macro because it is needed afterwards. A throw ends the
        // whole test here, so later cases in the table do not run.
        ASSERT_NO_THROW (map = importer.importSfzFile());

        EXPECT_EQ (map.getType().toString(), "samplemap");
        // The whole property list is compared as one text, so an extra, missing or reordered
        // property fails as well as a wrong value.
        EXPECT_EQ (mivo::test::describeProperties (map), "RelativePath=0 FileName=" + file.getFullPathName() + " SaveMode=1 RRGroupAmount="
                                                    + juce::String (c.rrGroupAmount));
        // Has to be an ASSERT: the loop below indexes c.samples by the child number and would run
        // past its end if the map had more children.
        ASSERT_EQ (map.getNumChildren(), (int) c.samples.size());

        for (int i = 0; i < map.getNumChildren(); ++i)
        {
            EXPECT_EQ (map.getChild (i).getType().toString(), "sample");
            EXPECT_EQ (mivo::test::describeProperties (map.getChild (i)), fx.expand (c.samples[(size_t) i]));
        }
    }
}

TEST (SfzImporter, RoundRobinGroupsFromRandomRangesAndSequences)
{
    for (const auto& c : roundRobinCases)
    {
        SCOPED_TRACE (c.opcodes);
        SfzFixture fx;
        SfzImporter importer (fx.write ("<region> sample=a.wav " + juce::String (c.opcodes)));
        const auto map = importer.importSfzFile();

        ASSERT_EQ (map.getNumChildren(), 1);
        EXPECT_EQ ((int) map.getChild (0)[SamplePropertyIds::RRGroup], c.rrGroup);
        EXPECT_EQ ((int) map["RRGroupAmount"], c.rrGroupAmount);
    }

    // The number of groups counts even when the sequence positions are lower.
    SfzFixture fx;
    // The regions take seq_length from their group and bring their own position, giving groups 1
    // and 2. The third group has no region, yet it raises the amount to 3; the line break after
    // its header is what makes an empty group at the end of the text legal.
    SfzImporter importer (fx.write ("<group> seq_length=2\n<region> sample=a.wav seq_position=1\n"
                                    "<group> seq_length=2\n<region> sample=b.wav seq_position=2\n<group>\n"));
    const auto map = importer.importSfzFile();
    EXPECT_EQ ((int) map["RRGroupAmount"], 3);
    EXPECT_EQ ((int) map.getChild (1)[SamplePropertyIds::RRGroup], 2);
}

TEST (SfzImporter, BadFilesGiveLineNumberedErrors)
{
    for (const auto& c : errorCases)
    {
        SCOPED_TRACE (c.sfz);
        SfzFixture fx;
        EXPECT_EQ (fx.importError (c.sfz), c.error);
    }

    SfzFixture fx;
    EXPECT_EQ (fx.importError ("<region> sample=a.wav\n<group>\n"), "no error") << "a line break after the header opens an empty group";

    // Constructing an importer for a file that does not exist must not throw, as this line is
    // outside EXPECT_THROW; the error belongs to importSfzFile.
    SfzImporter missing (fx.folder.getChildFile ("missing.sfz"));
    EXPECT_THROW (missing.importSfzFile(), SfzImporter::SfzParsingError);
}

TEST (SfzImporter, SizesAndCountsAreCheckedBeforeReading)
{
    SfzFixture fx;

    // One byte over the cap is refused without parsing.
    juce::MemoryBlock big ((size_t) SfzImporter::maxFileSize + 1, true);
    // Blanks hold no section, so a parsed file would fail with the "No ... section found" message
    // instead. The expected prefix therefore shows that the size check came first.
    big.fillWith ((juce::uint8) ' ');
    const auto bigFile = fx.folder.getChildFile ("big.sfz");
    ASSERT_TRUE (bigFile.replaceWithData (big.getData(), big.getSize()));

    try
    {
        SfzImporter (bigFile).importSfzFile();
        FAIL() << "a file above the cap was read";
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        EXPECT_TRUE (e.getErrorMessage().startsWith ("Line 0: SFZ file too large")) << e.getErrorMessage();
    }

    // More sections than the cap stop the import at the first one too many.
    // Built in one allocation: appending a section at a time copies the text quadratically.
    const auto many = juce::String::repeatedString ("<region>\n", SfzImporter::maxNumSections + 1);

    const auto error = fx.importError (many);
    // Only the end of the message is compared, which leaves open the line number at which the
    // limit is hit.
    EXPECT_TRUE (error.endsWith ("Too many sections (at most " + juce::String (SfzImporter::maxNumSections) + ")")) << error;
}

TEST (SfzImporter, Latin1TextAndByteOrderMarksAreRead)
{
    SfzFixture fx;
    // The byte FC is u with diaeresis in Latin-1 but cannot occur in UTF-8, so the importer has to
    // fall back to Latin-1; the expected name spells the same letter as C3 BC. The hex escape ends
    // at "g" because that is no hex digit; a letter from a to f in its place would be read as part
    // of the escape.
    const unsigned char latin1[] = "<region> sample=Fl\xfcgel.wav";
    const auto file = fx.folder.getChildFile ("latin.sfz");
    // The size less one leaves out the literal's closing zero byte.
    ASSERT_TRUE (file.replaceWithData (latin1, sizeof (latin1) - 1));
    auto map = SfzImporter (file).importSfzFile();
    EXPECT_EQ (map.getChild (0)[SamplePropertyIds::FileName].toString(),
               fx.folder.getChildFile (juce::String::fromUTF8 ("Fl\xc3\xbcgel.wav")).getFullPathName());

    // EF BB BF is the UTF-8 byte order mark. Left in the text, it would stand in front of the
    // first header.
    const unsigned char bom[] = "\xef\xbb\xbf<region> sample=a.wav";
    ASSERT_TRUE (file.replaceWithData (bom, sizeof (bom) - 1));
    map = SfzImporter (file).importSfzFile();
    EXPECT_EQ (map.getNumChildren(), 1);
}

TEST (SfzImporter, SectionTreeAndGroupLabels)
{
    SfzFixture fx;
    SfzImporter importer (fx.write ("<group>\n<region> sample=a.wav\n<group>\ngroup_label=Pads\n<region> sample=b.wav\n"));
    // Parses without building a sample map, so the sections themselves can be examined.
    importer.parseSfzFile();

    auto* root = importer.getRoot();
    ASSERT_NE (root, nullptr);
    // The text has no global header, so this root was added by the parser to hold the two groups.
    EXPECT_EQ (root->getHeaderText(), "<global>");
    ASSERT_EQ (root->children.size(), 2);

    // The children are held by their base type; only Group has the label, hence the cast and the
    // null checks below.
    auto* first = dynamic_cast<SfzImporter::Group*> (root->children[0].get());
    auto* second = dynamic_cast<SfzImporter::Group*> (root->children[1].get());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // The first group has no group_label and gets a name from its position; the second takes its
    // label from the line after the header.
    EXPECT_EQ (first->label, "Group 1");
    EXPECT_EQ (second->label, "Pads");
    EXPECT_EQ (second->children[0]->getHeaderText(), "<region>");
    EXPECT_EQ (second->children[0]->findParentGlobal(), root);
    EXPECT_EQ (second->children[0]->getOpcode (SfzImporter::sample).toString(), "b.wav");
    // An opcode that was not written gives a void value, which keeps it distinct from a written
    // lokey=0.
    EXPECT_TRUE (second->children[0]->getOpcode (SfzImporter::lokey).isVoid());
}

TEST (SfzImporter, NoteNamesAndNumbers)
{
    // Octaves start at -2, so a note is (octave + 2) * 12 + semitone: A#-1 is 12 + 10 = 22 and F#8
    // is 120 + 6 = 126. G8 would be 127, which is outside the accepted names and gives -1. Text
    // without a note name is read as a number, so "-3" stays -3 and "x" becomes 0.
    const std::pair<const char*, int> notes[] = {
        { "c3", 60 }, { "C-2", 0 }, { "A#-1", 22 }, { "60", 60 }, { "c4", 72 }, { "C#4", 73 }, { "F#8", 126 },
        { "G8", -1 }, { "e#3", -1 }, { "Db3", 71 } /* flats are not read: "b3" is B3 */, { " 61", 61 }, { "-3", -3 }, { "x", 0 },
    };

    for (const auto& [text, note] : notes)
        EXPECT_EQ (SfzImporter::getNoteNumber (text), note) << text;

    // Reading stops at the first character that does not fit, so "-3.5" gives -3, and values
    // beyond the int range stop at its limits. The smallest int is written as a subtraction
    // because 2147483648 does not fit an int literal.
    const std::pair<const char*, int> integers[] = {
        { "-3.5", -3 }, { "60", 60 }, { "c4", 0 }, { "  +42abc", 42 }, { "", 0 }, { "99999999999", 2147483647 }, { "-99999999999", -2147483647 - 1 },
    };

    for (const auto& [text, value] : integers)
        EXPECT_EQ (SfzImporter::parseLeadingInteger (text), value) << text;

    // Text after the number is ignored, and results that are not finite become 0, so infinity or
    // NaN cannot enter the round-robin arithmetic.
    const std::pair<const char*, double> decimals[] = { { "0.25", 0.25 }, { "1e-1x", 0.1 }, { ".5", 0.5 }, { "inf", 0.0 }, { "nan", 0.0 }, { "1e999", 0.0 } };

    for (const auto& [text, value] : decimals)
        EXPECT_EQ (SfzImporter::parseLeadingDouble (text), value) << text;

    EXPECT_EQ (SfzImporter::parseOpcodeValue (SfzImporter::sample, "a\\b c.wav").toString(), "a/b c.wav");
    // Only loop_continuous gives 1; the conversion cases expect this value as LoopEnabled.
    EXPECT_EQ ((int) SfzImporter::parseOpcodeValue (SfzImporter::loop_mode, "loop_continuous"), 1);
    EXPECT_EQ ((int) SfzImporter::parseOpcodeValue (SfzImporter::loop_mode, "loop_sustain"), 0);
}
