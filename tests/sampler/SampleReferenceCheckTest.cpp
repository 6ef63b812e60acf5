/*
 * Tests that a sample map's references are checked against a list of known files, with an empty
 * string meaning nothing is missing and otherwise the first offending path coming back. A fixture
 * supplies a temporary sample folder, the list and a log of warnings, and two builders make maps
 * of single files or of monoliths. The tests create files, check a map that should pass, then
 * change the map or the disk and check again.
 */
#include "sampler/maps/SampleReferenceCheck.h"

#include "codec/MonolithIds.h"
#include "common/TestHelpers.h"
#include "pools/PoolTestContext.h"
#include "sampler/SamplePropertyIds.h"

#include <gtest/gtest.h>

using namespace mivo;
using Check = SampleReferenceCheck;

namespace
{
struct Fixture
{
    // Relies on temp being declared before context: members are built in declaration order, so the
    // folder exists when context receives it.
    Fixture() : context (temp.folder)
    {
        samples = context.getProductSubDirectory (SubDirectoryType::Samples);
    }

    // Creates the file on disk and also lists it in existing. A test that needs the two to
    // disagree must write or delete the file directly.
    juce::File touch (const juce::String& name)
    {
        auto f = samples.getChildFile (name);
        f.replaceWithText ("x");
        existing.add (f);
        return f;
    }

    juce::String check (const juce::ValueTree& map)
    {
        // Title and text are joined with "|" so that one string comparison covers both. Warnings
        // pile up over all checks made with the same fixture.
        return Check::check (context, map, samples, existing, [this] (const juce::String& title, const juce::String& text)
        {
            warnings.add (title + "|" + text);
        });
    }

    test::ScopedTempFolder temp;
    test::PoolTestContext context;
    juce::File samples;
    juce::Array<juce::File> existing;
    juce::StringArray warnings;
};

// Empty micPositions leaves the property off the map altogether, which is a different case from a
// map naming one position.
juce::ValueTree singleMap (const juce::StringArray& fileNames, const juce::String& micPositions)
{
    juce::ValueTree map ("samplemap");

    if (micPositions.isNotEmpty())
        map.setProperty ("MicPositions", micPositions, nullptr);

    for (auto& name : fileNames)
    {
        juce::ValueTree s ("sample");
        s.setProperty (SamplePropertyIds::FileName, name, nullptr);
        map.appendChild (s, nullptr);
    }

    return map;
}

// The sample gets one "file" child per mic, without a file name, so the expected names can only
// come from the map's own properties. Two mics give "m0;m1;".
juce::ValueTree monolithMap (const juce::String& id, int numMics, int splitAmount)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);
    map.setProperty ("SaveMode", 2, nullptr);

    if (splitAmount > 0)
        map.setProperty (mlac::MonolithIds::MonolithSplitAmount, splitAmount, nullptr);

    juce::StringArray names;
    juce::ValueTree s ("sample");

    for (int m = 0; m < numMics; ++m)
    {
        names.add ("m" + juce::String (m));
        s.appendChild (juce::ValueTree ("file"), nullptr);
    }

    map.setProperty ("MicPositions", names.joinIntoString (";") + ";", nullptr);
    map.appendChild (s, nullptr);
    return map;
}
} // namespace

TEST (SampleReferenceCheck, SingleFileMapsReportTheFirstMissingFileFromTheList)
{
    Fixture f;
    auto a = f.touch ("a.wav");
    auto b = f.touch ("b.wav");

    EXPECT_EQ (f.check (juce::ValueTree ("samplemap")), "");
    EXPECT_EQ (f.check (singleMap ({ "{PROJECT_FOLDER}a.wav", "{PROJECT_FOLDER}b.wav" }, "Close;")), "");

    // The list decides, not the disk: c.wav exists but is not listed.
    f.samples.getChildFile ("c.wav").replaceWithText ("x");
    // Both c.wav and d.wav are unlisted; only the earlier one in map order is reported.
    EXPECT_EQ (f.check (singleMap ({ "{PROJECT_FOLDER}a.wav", "{PROJECT_FOLDER}c.wav", "{PROJECT_FOLDER}d.wav" }, "Close;")),
               f.samples.getChildFile ("c.wav").getFullPathName());

    // A map without "MicPositions" is checked too, the way the loader reads it.
    EXPECT_EQ (f.check (singleMap ({ "{PROJECT_FOLDER}d.wav" }, "")), f.samples.getChildFile ("d.wav").getFullPathName());

    // Absolute paths are returned as written, silently in a single-position map.
    const auto absolute = a.getFullPathName();
    // This file exists and is listed, yet its absolute path is still reported.
    EXPECT_EQ (f.check (singleMap ({ absolute }, "Close;")), absolute);
    EXPECT_TRUE (f.warnings.isEmpty());

    auto missingRoot = f.samples.getChildFile ("nothing");
    // Called directly because the fixture's check always passes its own samples folder. The
    // missing root yields a message instead of a path, even though a.wav is listed.
    EXPECT_EQ (Check::check (f.context, singleMap ({ "{PROJECT_FOLDER}a.wav" }, ""), missingRoot, f.existing),
               "Sample Root folder does not exist");
}

TEST (SampleReferenceCheck, MultiMicMapsCheckEveryPositionAndWarnAboutAbsolutePaths)
{
    Fixture f;
    f.touch ("s1_close.wav");
    f.touch ("s1_room.wav");

    juce::ValueTree map ("samplemap");
    // The doubled semicolon leaves an empty entry between the names; the two files below must
    // still match Close and Room.
    map.setProperty ("MicPositions", "Close;;Room;", nullptr);
    juce::ValueTree s ("sample");

    for (auto name : { "{PROJECT_FOLDER}s1_close.wav", "{PROJECT_FOLDER}s1_room.wav" })
    {
        juce::ValueTree mic ("file");
        mic.setProperty (SamplePropertyIds::FileName, name, nullptr);
        s.appendChild (mic, nullptr);
    }

    map.appendChild (s, nullptr);
    EXPECT_EQ (f.check (map), "");

    // ValueTree copies share their data, so editing s also changes the sample inside map.
    s.getChild (1).setProperty (SamplePropertyIds::FileName, "{PROJECT_FOLDER}s1_far.wav", nullptr);
    EXPECT_EQ (f.check (map), f.samples.getChildFile ("s1_far.wav").getFullPathName());

    // The second position is still missing, but the absolute path in the first is what comes back.
    s.getChild (0).setProperty (SamplePropertyIds::FileName, "/abs/close.wav", nullptr);
    EXPECT_EQ (f.check (map), "/abs/close.wav");
    ASSERT_EQ (f.warnings.size(), 1);
    EXPECT_TRUE (f.warnings[0].startsWith ("Absolute File path detected|The sample /abs/close.wav is a absolute path"));
}

TEST (SampleReferenceCheck, MonolithsAreFoundByReferenceIncludingSplitParts)
{
    // A null monolithReference leaves the file names to the ID. The removed name must be one of
    // files.
    struct Case
    {
        const char* id;
        const char* monolithReference;
        int mics, split;
        juce::StringArray files;
        const char* removed;
    };

    // A slash becomes an underscore. Two mics split in 3 give six files, with letters for the
    // parts; a single mic split in 2 numbers its parts ch1 and ch2 instead.
    const Case cases[] = {
        { "Strings/Long", nullptr, 2, 0, { "Strings_Long.ch1", "Strings_Long.ch2" }, "Strings_Long.ch2" },
        { "Strings/Long", "Other/Name", 1, 0, { "Other_Name.ch1" }, "Other_Name.ch1" },
        { "Piano", nullptr, 2, 3, { "Piano.ch1a", "Piano.ch1b", "Piano.ch1c", "Piano.ch2a", "Piano.ch2b", "Piano.ch2c" }, "Piano.ch2b" },
        { "Mono", nullptr, 1, 2, { "Mono.ch1", "Mono.ch2" }, "Mono.ch2" },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        auto map = monolithMap (c.id, c.mics, c.split);

        if (c.monolithReference != nullptr)
            map.setProperty (mlac::MonolithIds::MonolithReference, c.monolithReference, nullptr);

        for (auto& name : c.files)
            f.touch (name);

        EXPECT_EQ (f.check (map), "") << c.id;

        auto removed = f.samples.getChildFile (c.removed);
        // The file stays in existing, so here its absence from disk alone must be noticed.
        removed.deleteFile();
        EXPECT_EQ (f.check (map), removed.getFullPathName()) << c.id;
    }
}

TEST (SampleReferenceCheck, MicPositionNamesDropEmptyEntries)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("MicPositions", "a;;b;", nullptr);
    EXPECT_EQ (Check::getMicPositionNames (map), juce::StringArray ({ "a", "b" }));
}
