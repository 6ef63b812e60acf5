// The demo tool's build-expansion command as a user runs it: the built tool, from kits laid out as
// Hydrogen's (folder names that differ from the kits' own names, as Hydrogen's do), into an
// expansions folder of the test's own.

#include "common/TestHelpers.h"
#include "integration/RunProcess.h"
#include "tools/expansion/SyntheticKit.h"

#include <gtest/gtest.h>

namespace
{
using namespace mivo;
using namespace mivo::expansion;

struct DemoToolTest : public ::testing::Test
{
    DemoToolTest()
    {
        EXPECT_TRUE(SyntheticKit::write(kits().getChildFile("KitA"), "Kit A"));
        EXPECT_TRUE(SyntheticKit::write(kits().getChildFile("KitB"), "Kit B"));
    }

    juce::File kits() const { return temp.folder.getChildFile("drumkits"); }
    juce::File expansions() const { return temp.folder.getChildFile("Expansions"); }

    /** mivo_demo with the arguments; its output's lines, joined. */
    juce::String run(const juce::StringArray& args, int& exitCode) const
    {
        juce::StringArray command { MIVO_DEMO_PATH };
        command.addArray(args);
        return test::runProcess(command, exitCode, 300).joinIntoString("\n");
    }

    /** build-expansion from the test's kits into its expansions folder (the first of an option counts). */
    juce::String build(const juce::StringArray& more, int& exitCode) const
    {
        juce::StringArray args { "build-expansion" };
        args.addArray(more);
        args.addArray({ "--kits", kits().getFullPathName(), "--expansions", expansions().getFullPathName() });
        return run(args, exitCode);
    }

    /** The lines of the output that say what went wrong (a debug build also prints JUCE's banner). */
    static juce::String errorsIn(const juce::String& output)
    {
        juce::StringArray errors;

        for (const auto& line : juce::StringArray::fromLines(output))
            if (line.startsWith("error: "))
                errors.add(line);

        return errors.joinIntoString("\n");
    }

    /** The sample maps of an expansion in the test's folder, sorted and joined. */
    juce::String mapsOf(const juce::String& folderName) const
    {
        juce::StringArray names;

        for (const auto& f : expansions().getChildFile(folderName).getChildFile("SampleMaps").findChildFiles(juce::File::findFiles, true))
            names.add(f.getFileNameWithoutExtension());

        names.sort(false);
        return names.joinIntoString(", ");
    }

    /** Every file and folder below a folder, with each file's size and time, one a line. */
    juce::String everythingBelow(const juce::File& folder) const
    {
        juce::StringArray entries;

        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            entries.add(f.getFullPathName() + (f.isDirectory() ? juce::String("/")
                                                               : " " + juce::String(f.getSize()) + " "
                                                                     + juce::String(f.getLastModificationTime().toMilliseconds())));

        entries.sort(false);
        return entries.joinIntoString("\n");
    }

    juce::String entriesOf(const juce::File& folder) const
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add(f.getFileName());

        names.sort(false);
        return names.joinIntoString(", ");
    }

    test::ScopedTempFolder temp;
};
} // namespace

TEST_F(DemoToolTest, AnInstalledExpansionIsReplacedOnlyWhenAskedAndThenWhole)
{
    int exitCode = -1;
    auto output = build({}, exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    ASSERT_EQ(mapsOf("Hydrogen Drums"), "Kit A, Kit B") << output;
    const auto installed = everythingBelow(temp.folder);

    // One kit without a name of its own would have become the whole "Hydrogen Drums".
    output = build({ "--kit", "KitA" }, exitCode);
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_EQ(errorsIn(output), "error: the expansion \"Hydrogen Drums\" is there already ("
                          + expansions().getChildFile("Hydrogen Drums").getFullPathName()
                          + ", 2 sample maps); --replace replaces it whole, --name builds one of another name");
    EXPECT_EQ(everythingBelow(temp.folder), installed);

    output = build({ "--kit", "KitA", "--name", "Kit A Only" }, exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(mapsOf("Kit A Only"), "Kit A");
    EXPECT_EQ(mapsOf("Hydrogen Drums"), "Kit A, Kit B");

    output = build({ "--kit", "KitA", "--replace" }, exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(mapsOf("Hydrogen Drums"), "Kit A");
    EXPECT_FALSE(expansions().getChildFile("Hydrogen Drums/Samples/Kit B.ch1").exists());
    EXPECT_EQ(entriesOf(expansions()), "Hydrogen Drums, Kit A Only");

    // A folder of that name that is no expansion is the user's, asked or not.
    const auto notes = expansions().getChildFile("Notes");
    ASSERT_TRUE(notes.createDirectory());
    ASSERT_TRUE(notes.getChildFile("todo.txt").replaceWithText("mine"));
    output = build({ "--name", "Notes", "--replace" }, exitCode);
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_EQ(errorsIn(output), "error: " + notes.getFullPathName() + " is there and holds no expansion; it is left alone");
    EXPECT_EQ(entriesOf(notes), "todo.txt");

    // The flag is in the usage text.
    output = run({}, exitCode);
    EXPECT_EQ(exitCode, 2);
    EXPECT_TRUE(output.contains("[--replace]")) << output;
    EXPECT_TRUE(output.contains("is kept unless --replace is given, which replaces it whole")) << output;
}

TEST_F(DemoToolTest, AKitNameThatMatchesNoKitIsSaidWithTheKitsFoundAndNothingIsWritten)
{
    const auto empty = temp.folder.getChildFile("no kits");
    ASSERT_TRUE(empty.createDirectory());
    const auto listed = "; the kits there: KitA (Kit A), KitB (Kit B)";

    const struct
    {
        juce::StringArray args;
        juce::String error; // empty: it builds
        const char* maps;
    } cases[] = {
        { { "--kit", "NoSuchKit" }, "no kit named \"NoSuchKit\" in " + kits().getFullPathName() + listed, "" },
        { { "--kit", "Kit A", "--kit", "GMRockKit", "--kit", "Nope" },
          "no kit named \"GMRockKit\", \"Nope\" in " + kits().getFullPathName() + listed, "" },
        { { "--kits", empty.getFullPathName() }, "no Hydrogen kit (a folder with a drumkit.xml) in " + empty.getFullPathName(), "" },
        { { "--name", "../Evil" }, "The expansion name \"../Evil\" can't be a folder name: it holds a path separator", "" },
        // By its folder or by the name the kit gives itself, in any case.
        { { "--kit", "KitB", "--name", "By Folder" }, {}, "Kit B" },
        { { "--kit", "kit a", "--name", "By Name" }, {}, "Kit A" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto before = everythingBelow(temp.folder);
        int exitCode = -1;
        const auto output = build(c.args, exitCode);

        if (c.error.isNotEmpty())
        {
            EXPECT_EQ(exitCode, 1) << output;
            EXPECT_EQ(errorsIn(output), "error: " + c.error) << output;
            EXPECT_EQ(everythingBelow(temp.folder), before);
        }
        else
        {
            EXPECT_EQ(exitCode, 0) << output;
            EXPECT_EQ(mapsOf(c.args[3]), c.maps) << output;
        }
    }
}

TEST_F(DemoToolTest, AFolderThatIsNotThereIsNamedAndCountsReadAsEnglish)
{
    const auto missing = temp.folder.getChildFile("no such folder");
    const auto file = temp.folder.getChildFile("kits.txt");
    ASSERT_TRUE(file.replaceWithText("not a folder"));

    const struct
    {
        juce::StringArray args;
        juce::String error;
    } cases[] = {
        { { "--kits", missing.getFullPathName() }, "--kits: " + missing.getFullPathName() + " does not exist" },
        { { "--sfz", missing.getFullPathName() }, "--sfz: " + missing.getFullPathName() + " does not exist" },
        { { "--kits", file.getFullPathName() }, "--kits: " + file.getFullPathName() + " is a file, not a folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        const auto before = everythingBelow(temp.folder);
        int exitCode = -1;
        juce::StringArray args { "build-expansion" };
        args.addArray(c.args);
        args.addArray({ "--expansions", expansions().getFullPathName() });
        const auto output = run(args, exitCode);

        EXPECT_EQ(exitCode, 1) << output;
        EXPECT_EQ(errorsIn(output), "error: " + c.error) << output;
        EXPECT_FALSE(output.contains("usage:")) << output;
        EXPECT_EQ(everythingBelow(temp.folder), before);
    }

    int exitCode = -1;
    auto output = build({ "--kit", "KitA" }, exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_TRUE(output.contains("\" from 1 kit in ")) << output;
    EXPECT_TRUE(output.contains(" (1 sample map, ")) << output;
    EXPECT_FALSE(output.contains(" 1 zones")) << output;

    output = build({ "--kit", "KitA" }, exitCode);
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_TRUE(errorsIn(output).contains(", 1 sample map); --replace")) << output;
}

// A build that is killed leaves its half-built pack (and, between its two moves, the old pack) in
// hidden folders beside the pack; the next run clears them, whatever it then does.
TEST_F(DemoToolTest, WhatAKilledBuildLeftIsClearedOrPutBackByTheNextRun)
{
    int exitCode = -1;
    auto output = build({}, exitCode);
    ASSERT_EQ(exitCode, 0) << output;

    const auto pack = expansions().getChildFile("Hydrogen Drums");
    const auto building = expansions().getChildFile(".Hydrogen Drums.building");
    ASSERT_TRUE(building.getChildFile("Samples").createDirectory());
    ASSERT_TRUE(building.getChildFile("Samples/Kit A.ch1").replaceWithText("half written"));

    // Refused (no --replace), and still the half-built folder goes.
    output = build({}, exitCode);
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_FALSE(building.exists()) << output;
    EXPECT_TRUE(output.contains("removed " + building.getFullPathName())) << output;
    EXPECT_EQ(entriesOf(expansions()), "Hydrogen Drums");

    // Killed between its moves: the old pack waits aside and the pack's own folder is gone.
    const auto old = expansions().getChildFile(".Hydrogen Drums.old");
    ASSERT_TRUE(pack.moveFileTo(old));
    output = build({ "--kit", "KitA" }, exitCode);
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_TRUE(output.contains("put back " + pack.getFullPathName())) << output;
    EXPECT_EQ(entriesOf(expansions()), "Hydrogen Drums");
    EXPECT_EQ(mapsOf("Hydrogen Drums"), "Kit A, Kit B");

    // Beside a pack that is there, an old copy is the user's to remove: named, kept.
    ASSERT_TRUE(old.createDirectory());
    output = build({}, exitCode);
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_TRUE(old.isDirectory());
    EXPECT_TRUE(output.contains("note: " + old.getFullPathName() + " holds an earlier copy of the pack")) << output;
}
