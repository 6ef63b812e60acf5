/*
 * Writes archives into temporary folders, unpacks them with ZipExtractionTask, and checks the
 * reports it sends as well as the files it leaves behind. A run sends a report with Status 0 at
 * its start, reports with Status 1 for its entries if there are not too many, and one with Status
 * 2 at its end. An error stops the run at the entry that caused it: entries before it stay
 * unpacked, later ones are not touched, and the final report repeats the error. Most tests use
 * RecordedRun, which runs the task on the calling thread, so that the reports are complete once it
 * is constructed. Many tests run twice with different limits for large entries, because small and
 * large entries are written in different ways. Some patch the bytes of a finished archive to get
 * headers that the builder would not write.
 */
#include "scripting/objects/ObjectScriptRig.h"

#include "controller/samples/SampleManager.h"

#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/ZipExtractionTask.h"

#include <array>
#include <thread>

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::ScriptFile;
using mivo::ScriptingObjects::ZipExtractionTask;

namespace
{
struct Entry
{
    juce::String name;
    int size;
};

/** Writes an archive of entries whose bytes are their size's digits, stored or deflated. */
juce::File writeArchive(const juce::File& file, const std::vector<Entry>& entries, int compression = 9)
{
    juce::ZipFile::Builder builder;

    for (const auto& e : entries)
    {
        // Byte i is the digit i % 10, so an entry of size 12 holds 012345678901. A test can
        // therefore work out the expected byte at any position without keeping the data.
        juce::MemoryBlock data;
        for (int i = 0; i < e.size; ++i)
            data.append(juce::String(i % 10).toRawUTF8(), 1);

        // The stream must keep its own copy, hence the true: data is gone at the end of this pass,
        // while the builder reads its streams later, in writeToStream. The builder takes over the
        // ownership of the stream.
        builder.addEntry(new juce::MemoryInputStream(data, true), compression, e.name, juce::Time::getCurrentTime());
    }

    // A FileOutputStream on an existing file appends to it. Without the deletion, a test that
    // writes the same archive name again would add the new archive behind the old one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(builder.writeToStream(out, nullptr));
    return file;
}

juce::String jsonOf(const juce::var& v)
{
    return juce::JSON::toString(v, true);
}

/** Runs a task on this thread and keeps every report. */
struct RecordedRun
{
    // The report is stored before onReport sees it. Both refer to the same object, so a flag that
    // onReport sets reaches the task and also shows in the stored report. The task is local to the
    // constructor and run() returns after the final report, so the callback does not outlive this
    // object.
    RecordedRun(const juce::File& archive, const juce::String& target, bool overwrite = true, juce::int64 largeEntryBytes = -1,
                std::function<void(const juce::var&)> onReport = {})
    {
        ZipExtractionTask task(archive, target, overwrite, [this, onReport](const juce::var& status) {
            reports.add(status);
            if (onReport)
                onReport(status);
        });

        // A limit of 0 is meaningful, as it sends even the smallest entries through the copy for
        // large ones. A negative number is therefore what stands for keeping the task's own
        // default.
        if (largeEntryBytes >= 0)
            task.setLargeEntryBytes(largeEntryBytes);

        task.run();
    }

    // Needs at least one report. The reference points into the array, so it must not be kept
    // beyond the life of this object.
    const juce::var& last() const { return reports.getReference(reports.size() - 1); }

    juce::Array<juce::var> reports;
};
} // namespace

// Runs the whole way from a script call to the script's callback. Three entries make five reports:
// one for the start, three for the entries and one for the end.
TEST(ZipExtraction, AScriptGetsAStartReportOnePerEntryAndAFinalOneOnItsThread)
{
    ActiveObjectScriptRig rig;
    ScopedTempFolder temp;
    const auto archive = writeArchive(temp.folder.getChildFile("three.zip"), { { "a.txt", 10 }, { "b.txt", 20 }, { "c.txt", 30 } });
    const auto target = temp.folder.getChildFile("out");

    juce::ReferenceCountedObjectPtr<ThreadProbe> probe(new ThreadProbe(rig.processor));
    rig.expose("probe", probe.get());
    rig.exposeValue("archive", juce::var(new ScriptFile(rig.processor, archive)));
    rig.exposeValue("target", target.getFullPathName());

    // The callback stores the text of its "this" to show that it is called on the archive's file
    // object. The mark comes last, so once the probe has counted five calls, both arrays hold five
    // elements.
    EXPECT_TRUE(rig.run("var reports = []; var names = []; archive.extractZipFile(target, true,"
                        " function(s) { reports.push(s); names.push(this.toString(3)); probe.mark(); });")
                    .wasOk());
    // The extraction goes on after the script call has returned, so messages are pumped until the
    // callbacks have come in.
    ASSERT_TRUE(pumpUntil([&] { return probe->calls.load() >= 5; }, 5000));
    EXPECT_EQ(probe->lastThreadName, juce::String(JavascriptThreadPool::threadName));

    const auto reports = rig.get("reports");
    ASSERT_EQ(reports.size(), 5);
    const auto t = target.getFullPathName();

    EXPECT_EQ(jsonOf(reports[0]), "{\"Status\": 0, \"Progress\": 0.0, \"TotalBytesWritten\": 0, \"Cancel\": false, \"Target\": \"" + t
                                      + "\", \"CurrentFile\": \"\", \"Error\": \"\"}");

    // An entry's report is sent before its bytes are written. The totals are thus those of the
    // entries before it: 0, then 10, then 10 + 20 = 30.
    const char* names[] = { "a.txt", "b.txt", "c.txt" };
    const int written[] = { 0, 10, 30 };

    for (int i = 0; i < 3; ++i)
    {
        const auto& r = reports[i + 1];
        EXPECT_EQ((int) r["Status"], 1);
        // Progress counts entries here, not bytes: the second of three reports 1/3, although 10 of
        // 60 bytes are written by then.
        EXPECT_DOUBLE_EQ((double) r["Progress"], i / 3.0);
        EXPECT_EQ((juce::int64) r["TotalBytesWritten"], written[i]);
        EXPECT_EQ(r["CurrentFile"].toString(), names[i]);
        EXPECT_EQ(r["Target"].toString(), t);
    }

    EXPECT_EQ(jsonOf(reports[4]), "{\"Status\": 2, \"Progress\": 1.0, \"TotalBytesWritten\": 60, \"Cancel\": false, \"Target\": \"" + t
                                      + "\", \"CurrentFile\": \"\", \"Error\": \"\"}");
    EXPECT_EQ(jsonOf(rig.get("names")), "[\"three.zip\", \"three.zip\", \"three.zip\", \"three.zip\", \"three.zip\"]");

    // The sizes 10, 20 and 30 follow from the index, as the archive was written in that order.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(target.getChildFile(names[i]).getSize(), (i + 1) * 10);

    // The run shows as the sample-loading progress, entry by entry (the loading job resets it
    // when it is done, so it is read after a run on this thread).
    ZipExtractionTask direct(archive, temp.folder.getChildFile("again").getFullPathName(), true, {});
    direct.run(rig.processor);
    // The last value set is that of the third entry, index 2 of 3. A direct run does not move it
    // on to 1.0.
    EXPECT_DOUBLE_EQ(rig.mc.getSampleManager().getPreloadProgress(), 2.0 / 3.0);

    // A folder and a file that does not exist both count zero items instead of raising a script
    // error.
    EXPECT_EQ(rig.json("[archive.getNumZippedItems(), archive.getParentDirectory().getNumZippedItems(),"
                       " archive.getParentDirectory().getChildFile(\"none.zip\").getNumZippedItems()]"),
              "[3, 0, 0]");
}

// Every case places its entry between two harmless ones. The first must still be unpacked and the
// last must not be, so the test also shows where the run stops.
TEST(ZipExtraction, EntriesNeverLeaveTheTargetFolder)
{
    ScopedTempFolder temp;
    const auto outside = temp.folder.getChildFile("outside");
    outside.createDirectory();
    const auto target = temp.folder.getChildFile("target");
    target.createDirectory();
    // The link exists before the run. An entry below it has a path that looks as if it were inside
    // the target, and only a look at the folders on disk shows that it leads elsewhere.
    ASSERT_TRUE(juce::File::createSymbolicLink(target.getChildFile("link"), outside.getFullPathName(), false));

    struct Case
    {
        juce::String entry;
        juce::String error;
    };

    // The second path enters sub, returns to the target and then goes one folder further up. A
    // leading "~" makes JUCE treat a path as absolute on Unix-like systems, so joining it to the
    // target would drop the target. The long name has 2 * 3000 + 8 = 6008 characters, and its
    // error gives the entry's index, 1, instead of the name.
    const Case cases[] = {
        { "../evil.txt", "Entry ../evil.txt is outside the target directory" },
        { "sub/../../evil.txt", "Entry sub/../../evil.txt is outside the target directory" },
        { "link/evil.txt", "Parent directory leads through symlink for target file: " + target.getChildFile("link/evil.txt").getFullPathName() },
        { "~/evil.txt", "Entry ~/evil.txt is outside the target directory" },
        { "~~~~/evil.txt", "Entry ~~~~/evil.txt is outside the target directory" },
        // Deeper than any system's path: refused before a check walks its thousands of folders.
        { juce::String::repeatedString("a/", 3000) + "deep.txt", "Entry 1 has a path longer than 4096 characters" },
    };

    // Small entries go through the archive's unzip, large ones through the measured copy: the same guards.
    for (const juce::int64 largeEntryBytes : { ZipExtractionTask::defaultLargeEntryBytes, (juce::int64) 16 })
    {
        for (const auto& c : cases)
        {
            const auto archive = writeArchive(temp.folder.getChildFile("evil.zip"), { { "fine.txt", 5 }, { c.entry, 100 }, { "after.txt", 5 } });
            // The target is shared by all cases, so a fine.txt left from the case before would
            // hide a run that wrote nothing.
            target.getChildFile("fine.txt").deleteFile();
            RecordedRun run(archive, target.getFullPathName(), true, largeEntryBytes);

            EXPECT_EQ(run.last()["Status"].toString(), "2");
            EXPECT_EQ(run.last()["Error"].toString(), c.error) << c.entry << " " << largeEntryBytes;
            EXPECT_TRUE(target.getChildFile("fine.txt").existsAsFile());
            EXPECT_FALSE(target.getChildFile("after.txt").exists()) << "entries after an error are not unzipped";
            EXPECT_FALSE(temp.folder.getChildFile("evil.txt").exists());
            EXPECT_FALSE(outside.getChildFile("evil.txt").exists());
            // The sum is 5 for fine.txt plus 100 for the refused entry. The 5 bytes of after.txt
            // are not included.
            EXPECT_EQ((juce::int64) run.last()["TotalBytesWritten"], 105) << "the failed entry counts as written";
        }
    }
}

TEST(ZipExtraction, AnEmptyOrRelativeTargetIsRefusedBeforeAnythingIsWritten)
{
    ObjectScriptRig rig;
    ScopedTempFolder temp;
    const auto archive = writeArchive(temp.folder.getChildFile("a.zip"), { { "mivo-refused-target-probe.txt", 4 } });
    juce::ReferenceCountedObjectPtr<ThreadProbe> probe(new ThreadProbe(rig.processor));
    rig.expose("probe", probe.get());
    rig.exposeValue("archive", juce::var(new ScriptFile(rig.processor, archive)));

    // The first three targets are an empty string, a relative path and a number. The fourth goes
    // from "a.zip/x" up to a.zip and then to the temporary folder, which makes it a file object
    // for an existing absolute folder.
    EXPECT_TRUE(rig.run("var finals = []; function f(s) { if (s.Status == 2) finals.push(s.Error); probe.mark(); }"
                        "archive.extractZipFile(\"\", true, f); archive.extractZipFile(\"relative/folder\", true, f);"
                        "archive.extractZipFile(42, true, f); archive.extractZipFile(archive.getChildFile(\"x\").getParentDirectory().getParentDirectory(), false, f);")
                    .wasOk());
    ASSERT_TRUE(pumpUntil([&] { return probe->calls.load() >= 8; }, 5000));

    const auto finals = rig.get("finals");
    ASSERT_EQ(finals.size(), 4);
    // All three bad targets end with the same text, the number included.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(finals[i].toString(), juce::String(ZipExtractionTask::invalidTargetText)) << i;
    EXPECT_EQ(finals[3].toString(), "") << "a file object names an absolute folder";

    // These are the places where the files would land if a bad target were used after all: an
    // empty path joined with a name leads to the root of the file system, a relative one to the
    // working directory. The unusual entry name avoids a match with a file that is already there.
    EXPECT_FALSE(juce::File("/mivo-refused-target-probe.txt").exists());
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("relative").exists());
    EXPECT_TRUE(temp.folder.getChildFile("mivo-refused-target-probe.txt").existsAsFile());
}

TEST(ZipExtraction, AFolderInTheWayEndsTheRunWithItsPath)
{
    ScopedTempFolder temp;
    const auto archive = writeArchive(temp.folder.getChildFile("three.zip"), { { "a.txt", 10 }, { "b.txt", 20 }, { "c.txt", 30 } });
    const auto target = temp.folder.getChildFile("out");
    // Root can write anywhere: a non-empty folder is what a file cannot replace.
    target.getChildFile("b.txt").createDirectory();
    // The file inside makes the folder non-empty, and it is checked after each run to see that the
    // folder's contents were left alone.
    target.getChildFile("b.txt").getChildFile("keep.txt").replaceWithText("keep");

    // The limit of 0 repeats the run through the copy for large entries, which has to fail with
    // the same message.
    for (const juce::int64 largeEntryBytes : { ZipExtractionTask::defaultLargeEntryBytes, (juce::int64) 0 })
    {
        RecordedRun run(archive, target.getFullPathName(), true, largeEntryBytes);
        const auto expected = "Failed to write to target file: " + target.getChildFile("b.txt").getFullPathName();

        ASSERT_GE(run.reports.size(), 2);
        // A failed entry sends a second report with Status 1 that carries the error. It is the one
        // just before the final report, which has the same text.
        const auto& failed = run.reports.getReference(run.reports.size() - 2);
        EXPECT_EQ(failed["Status"].toString(), "1");
        EXPECT_EQ(failed["CurrentFile"].toString(), "b.txt");
        EXPECT_EQ(failed["Error"].toString(), expected);
        EXPECT_EQ(run.last()["Error"].toString(), expected);
        // 10 for a.txt plus 20 for the failed b.txt: an entry counts in the total even if it could
        // not be written.
        EXPECT_EQ((juce::int64) run.last()["TotalBytesWritten"], 30);
        EXPECT_FALSE(target.getChildFile("c.txt").exists());
        EXPECT_EQ(target.getChildFile("b.txt").getChildFile("keep.txt").loadFileAsString(), "keep");
    }

    // Without overwriting, what is there stays and counts as done.
    target.getChildFile("a.txt").replaceWithText("mine");
    // With overwriting off, the folder named b.txt is also just something that is there, so the
    // run gets past it and unpacks c.txt.
    RecordedRun keep(archive, target.getFullPathName(), false);
    EXPECT_EQ(keep.last()["Error"].toString(), "");
    EXPECT_EQ(target.getChildFile("a.txt").loadFileAsString(), "mine");
    EXPECT_EQ(target.getChildFile("c.txt").getSize(), 30);
}

// From 500 entries on, the reports for single entries are left out, so that a script is not
// flooded with calls. The two runs lie on either side of that limit.
TEST(ZipExtraction, LargeArchivesReportOnlyTheStartAndTheEnd)
{
    ScopedTempFolder temp;
    std::vector<Entry> entries;
    for (int i = 0; i < 500; ++i)
        entries.push_back({ "f" + juce::String(i) + ".txt", 3 });

    const auto archive = writeArchive(temp.folder.getChildFile("many.zip"), entries);
    RecordedRun run(archive, temp.folder.getChildFile("out").getFullPathName());

    ASSERT_EQ(run.reports.size(), 2);
    EXPECT_EQ(run.reports[0]["Status"].toString(), "0");
    EXPECT_EQ(run.last()["Status"].toString(), "2");
    // 500 entries of 3 bytes: the total is complete even though no report came in between.
    EXPECT_EQ((juce::int64) run.last()["TotalBytesWritten"], 1500);
    EXPECT_EQ(temp.folder.getChildFile("out").getNumberOfChildFiles(juce::File::findFiles), 500);

    // 499 entries are a small archive.
    entries.pop_back();
    RecordedRun small(writeArchive(temp.folder.getChildFile("fewer.zip"), entries), temp.folder.getChildFile("out2").getFullPathName());
    // 499 entry reports plus the start and the end.
    EXPECT_EQ(small.reports.size(), 501);
}

TEST(ZipExtraction, CancelOnAnEntryStopsTheRunAfterIt)
{
    ScopedTempFolder temp;
    const auto archive = writeArchive(temp.folder.getChildFile("three.zip"), { { "a.txt", 10 }, { "b.txt", 20 }, { "c.txt", 30 } });
    const auto target = temp.folder.getChildFile("out");

    // The script sets the flag on the object it received, as soon as it gets it.
    RecordedRun run(archive, target.getFullPathName(), true, -1, [](const juce::var& s) {
        // Three conditions pick out the first report for a.txt. The entry gets another one with
        // the abort text, which the check for an empty error leaves alone.
        if (s["CurrentFile"].toString() == "a.txt" && (int) s["Status"] == 1 && s["Error"].toString().isEmpty())
            s.getDynamicObject()->setProperty("Cancel", true);
    });

    // The reports are the start, a.txt, a.txt again with the abort text, and the end.
    ASSERT_EQ(run.reports.size(), 4);
    EXPECT_EQ(run.reports[2]["Error"].toString(), ZipExtractionTask::userAbortText);
    EXPECT_EQ(run.reports[2]["CurrentFile"].toString(), "a.txt");
    EXPECT_EQ(run.last()["Error"].toString(), ZipExtractionTask::userAbortText);
    EXPECT_EQ((int) run.last()["Status"], 2);
    // The flag is looked at after the entry has been written, so a.txt is there although it was
    // cancelled on its own report.
    EXPECT_TRUE(target.getChildFile("a.txt").existsAsFile());
    EXPECT_FALSE(target.getChildFile("b.txt").exists());

    // "Cancel" on the start report has no effect.
    RecordedRun ignored(archive, temp.folder.getChildFile("out2").getFullPathName(), true, -1, [](const juce::var& s) {
        if ((int) s["Status"] == 0)
            s.getDynamicObject()->setProperty("Cancel", true);
    });
    // All five reports arrive, as in a run without any cancelling.
    EXPECT_EQ(ignored.reports.size(), 5);
    EXPECT_EQ(ignored.last()["Error"].toString(), "");
}

TEST(ZipExtraction, LargeEntriesAreCopiedWholeAndNoArchiveIsNoError)
{
    ScopedTempFolder temp;
    // Five whole blocks and 17 bytes more, so that the copy has to deal with a last block that is
    // not full.
    const int size = 5 * ZipExtractionTask::largeEntryBlockBytes + 17;
    const auto archive = writeArchive(temp.folder.getChildFile("big.zip"), { { "dir/", 0 }, { "dir/big.bin", size }, { "small.txt", 3 } });
    // The limit of 1000 sends big.bin through the block copy and leaves small.txt to the other
    // way. The entry "dir/" stands for a folder and has no bytes.
    RecordedRun run(archive, temp.folder.getChildFile("out").getFullPathName(), true, 1000);

    EXPECT_EQ(run.last()["Error"].toString(), "");
    const auto big = temp.folder.getChildFile("out/dir/big.bin");
    ASSERT_EQ(big.getSize(), size);
    juce::MemoryBlock data;
    big.loadFileAsData(data);
    // Samples are enough for a file of this size. The step of 4093 moves the expected digit by 3
    // each time, 0, 3, 6, 9, 2 and so on, so the samples go through all ten digits and bytes at a
    // wrong position are likely to be noticed.
    for (int i = 0; i < size; i += 4093)
        ASSERT_EQ(static_cast<const char*>(data.getData())[i], '0' + i % 10) << i;

    temp.folder.getChildFile("text.zip").replaceWithText("not an archive");
    RecordedRun none(temp.folder.getChildFile("text.zip"), temp.folder.getChildFile("out3").getFullPathName());
    // A file that is no archive acts like an archive without entries: a start report and a final
    // one with full progress, zero bytes and no error.
    ASSERT_EQ(none.reports.size(), 2);
    EXPECT_EQ(jsonOf(none.last()), "{\"Status\": 2, \"Progress\": 1.0, \"TotalBytesWritten\": 0, \"Cancel\": false, \"Target\": \""
                                       + temp.folder.getChildFile("out3").getFullPathName() + "\", \"CurrentFile\": \"\", \"Error\": \"\"}");
}

TEST(ZipExtraction, ALinkEntryThatClaimsAHugeSizeIsRefusedBeforeAnythingIsRead)
{
    ScopedTempFolder temp;
    const auto link = temp.folder.getChildFile("link");
    ASSERT_TRUE(temp.folder.getChildFile("real.txt").replaceWithText("real"));
    ASSERT_TRUE(juce::File::createSymbolicLink(link, temp.folder.getChildFile("real.txt").getFullPathName(), true));

    juce::ZipFile::Builder builder;
    // The builder stores a link as an entry whose content is the path it points to. Compression 0
    // keeps that path as plain bytes.
    builder.addFile(link, 0, "link");
    juce::MemoryOutputStream out;
    ASSERT_TRUE(builder.writeToStream(out, nullptr));

    // The central directory's uncompressed size of the entry becomes 2 GiB.
    juce::MemoryBlock bytes(out.getData(), out.getDataSize());
    auto* raw = static_cast<uint8_t*>(bytes.getData());
    int central = -1;
    // Looks for the signature that starts a central directory record and stops at the first one.
    // The bound keeps the four bytes of the comparison inside the block, and -1 remains if nothing
    // is found.
    for (int i = 0; i + 4 <= (int) bytes.getSize() && central < 0; ++i)
        if (memcmp(raw + i, "PK\x01\x02", 4) == 0)
            central = i;
    ASSERT_GE(central, 0);
    const uint8_t huge[] = { 0xFF, 0xFF, 0xFF, 0x7F };
    // In the zip format the uncompressed size is at offset 24 of a central directory record,
    // lowest byte first. These bytes read as 0x7FFFFFFF, or 2147483647, the largest number a
    // signed 32-bit integer can hold.
    memcpy(raw + central + 24, huge, 4);

    const auto archive = temp.folder.getChildFile("links.zip");
    ASSERT_TRUE(archive.replaceWithData(bytes.getData(), bytes.getSize()));
    // Makes sure that the patched archive can still be opened and that its entry still counts as a
    // link. Otherwise the runs below would test something else.
    ASSERT_TRUE(juce::ZipFile(archive).getEntry(0)->isSymbolicLink);

    for (const juce::int64 largeEntryBytes : { ZipExtractionTask::defaultLargeEntryBytes, (juce::int64) 0 })
    {
        RecordedRun run(archive, temp.folder.getChildFile("out").getFullPathName(), true, largeEntryBytes);
        // The run must end with a normal error for the entry, whatever the limit for large entries
        // is, and without allocating the claimed size.
        EXPECT_EQ(run.last()["Error"].toString(), "Failed to create symbolic link: link");
        EXPECT_FALSE(temp.folder.getChildFile("out/link").exists());
    }
}

TEST(ZipExtraction, ALinkEntryWhoseStoredBytesClaimAHugeSizeIsRefusedBeforeAnythingIsRead)
{
    ScopedTempFolder temp;
    const auto link = temp.folder.getChildFile("link");
    ASSERT_TRUE(temp.folder.getChildFile("real.txt").replaceWithText("real"));
    // The link's text is the relative name "real.txt". Its 8 characters are the uncompressed size
    // that is checked further down.
    ASSERT_TRUE(juce::File::createSymbolicLink(link, "real.txt", true));

    juce::ZipFile::Builder builder;
    builder.addFile(link, 0, "link");
    juce::MemoryOutputStream out;
    ASSERT_TRUE(builder.writeToStream(out, nullptr));

    // The compressed size (local header and central directory) becomes 2.7 GB, the uncompressed
    // size stays the link's 8 bytes: the stored entry's stream claims the compressed size.
    juce::MemoryBlock bytes(out.getData(), out.getDataSize());
    auto* raw = static_cast<uint8_t*>(bytes.getData());
    // Lowest byte first this is 0xA0800000, or 2692743168, which no longer fits into a signed
    // 32-bit integer.
    const uint8_t huge[] = { 0x00, 0x00, 0x80, 0xA0 };
    int patched = 0;
    // The two kinds of header keep the compressed size at different places: offset 18 in the local
    // header and offset 20 in the central directory record. Both are patched so that they agree
    // with each other.
    for (int i = 0; i + 4 <= (int) bytes.getSize(); ++i)
    {
        if (memcmp(raw + i, "PK\x03\x04", 4) == 0)
            memcpy(raw + i + 18, huge, 4), ++patched;
        else if (memcmp(raw + i, "PK\x01\x02", 4) == 0)
            memcpy(raw + i + 20, huge, 4), ++patched;
    }
    // One entry has one header of each kind. Another count would mean that a header was missed or
    // that the signature turned up somewhere else.
    ASSERT_EQ(patched, 2);

    const auto archive = temp.folder.getChildFile("links.zip");
    ASSERT_TRUE(archive.replaceWithData(bytes.getData(), bytes.getSize()));
    // The size in the directory still looks harmless, so a check of the uncompressed size alone
    // would let this entry through.
    ASSERT_EQ(juce::ZipFile(archive).getEntry(0)->uncompressedSize, 8);

    RecordedRun run(archive, temp.folder.getChildFile("out").getFullPathName());
    EXPECT_EQ(run.last()["Error"].toString(), "Failed to create symbolic link: link");
    EXPECT_FALSE(temp.folder.getChildFile("out/link").isSymbolicLink());
}

// A link in an archive may point to a place inside the target, even by way of "..", but not
// outside it or to the target folder itself. What counts is where the system would end up, not how
// the path reads.
TEST(ZipExtraction, ALinkEntryIsUnpackedOnlyWhenItLeadsInsideTheTarget)
{
    ScopedTempFolder temp;
    const auto source = temp.folder.getChildFile("source");
    // The nested folders are needed for the links below d and d/e. The file named outside lies
    // next to source, and later also next to every target folder, so "../outside" names an
    // existing file from both.
    ASSERT_TRUE(source.getChildFile("d/e").createDirectory());
    ASSERT_TRUE(source.getChildFile("fine.txt").replaceWithText("fine"));
    ASSERT_TRUE(temp.folder.getChildFile("outside").replaceWithText("outside"));
    // The archive's writer stores a link only when what it names exists where it is written.
    ASSERT_TRUE(temp.folder.getChildFile("x").replaceWithText("x"));

    struct Link
    {
        juce::String name, text;
    };

    // The links are added in the given order after fine.txt. The first numUnpacked of them must
    // exist after the run, and the others must not.
    struct Case
    {
        std::vector<Link> links;
        juce::String error;
        int numUnpacked;
    };

    // In the last case d/e/a leads to d, so "a/../../x" goes from d up to the target and from
    // there to the folder around it, where x lies. Read as plain text, the path would cancel
    // "a/.." and end at d/x inside the target. The first link is harmless by itself and is
    // unpacked, the second is refused.
    const Case cases[] = {
        { { { "ok", "fine.txt" } }, "", 1 },
        { { { "d/up", "../fine.txt" } }, "", 1 },
        { { { "abs", "/etc/hostname" } }, "Symbolic link abs points outside the target directory: /etc/hostname", 0 },
        { { { "up", "../outside" } }, "Symbolic link up points outside the target directory: ../outside", 0 },
        { { { "here", "." } }, "Symbolic link here points outside the target directory: .", 0 },
        // Lexically "d/x", but the system follows the first link up to d, then two folders up.
        { { { "d/e/a", ".." }, { "d/e/b", "a/../../x" } }, "Symbolic link d/e/b points outside the target directory: a/../../x", 1 },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        juce::ZipFile::Builder builder;
        builder.addFile(source.getChildFile("fine.txt"), 0, "fine.txt");

        for (const auto& l : c.links)
        {
            const auto file = source.getChildFile(l.name);
            // The text is passed as a string and not as a File, so it is stored just as written
            // and stays relative.
            ASSERT_TRUE(juce::File::createSymbolicLink(file, l.text, true)) << l.name;
            builder.addFile(file, 0, l.name);
        }

        const auto archive = temp.folder.getChildFile("links.zip");
        archive.deleteFile();
        {
            // The block closes the stream, so that the archive is completely on disk before the
            // run opens it.
            juce::FileOutputStream out(archive);
            ASSERT_TRUE(builder.writeToStream(out, nullptr));
        }

        // The links may go only now, since the builder reads them while it writes the archive.
        // Removing them gives the next case a clean source folder.
        for (const auto& l : c.links)
            source.getChildFile(l.name).deleteFile();

        // Each case gets a target folder of its own, so a link from an earlier case cannot
        // influence the result.
        const auto target = temp.folder.getChildFile("out" + juce::String(index++));
        RecordedRun run(archive, target.getFullPathName());
        EXPECT_EQ(run.last()["Error"].toString(), c.error) << c.links.back().name;
        EXPECT_EQ(target.getChildFile("fine.txt").loadFileAsString(), "fine");

        for (int i = 0; i < (int) c.links.size(); ++i)
        {
            const auto unpacked = target.getChildFile(c.links[(size_t) i].name);
            EXPECT_EQ(unpacked.isSymbolicLink(), i < c.numUnpacked) << c.links[(size_t) i].name;

            // An unpacked link keeps its text as it was stored. It is not turned into an absolute
            // path.
            if (i < c.numUnpacked)
                EXPECT_EQ(unpacked.getNativeLinkedTarget(), c.links[(size_t) i].text);
        }
    }

    EXPECT_EQ(temp.folder.getChildFile("outside").loadFileAsString(), "outside");
}

TEST(ZipExtraction, AnEntryWhoseNameIsNoTextIsNeverWritten)
{
    // The second name's first two bytes are replaced in the local header and the central
    // directory: bytes that never start a character, and two lead bytes whose decoding swallows
    // the rest of the name (counted after decoding, the name looks shorter than it is).
    const std::array<std::array<uint8_t, 2>, 2> patches { { { 0xFF, 0xFE }, { 0xE0, 0xE0 } } };

    for (const auto& patch : patches)
    {
        ScopedTempFolder temp;
        // Names are not compressed in a zip file, so they can be found in the bytes. The patch
        // replaces two bytes by two others, which keeps all lengths and offsets in the archive
        // valid.
        const auto good = writeArchive(temp.folder.getChildFile("names.zip"), { { "first.txt", 3 }, { "ab.txt", 4 } }, 0);

        juce::MemoryBlock bytes;
        ASSERT_TRUE(good.loadFileAsData(bytes));
        auto* raw = static_cast<uint8_t*>(bytes.getData());
        int patched = 0;
        for (int i = 0; i + 6 <= (int) bytes.getSize(); ++i)
            if (memcmp(raw + i, "ab.txt", 6) == 0)
            {
                raw[i] = patch[0];
                raw[i + 1] = patch[1];
                ++patched;
            }
        // The name must turn up twice, once in the local header and once in the central directory.
        // Patching just one would leave the two in disagreement.
        ASSERT_EQ(patched, 2);
        const auto archive = temp.folder.getChildFile("bad-names.zip");
        ASSERT_TRUE(archive.replaceWithData(bytes.getData(), bytes.getSize()));

        const auto target = temp.folder.getChildFile("out");

        for (const juce::int64 largeEntryBytes : { ZipExtractionTask::defaultLargeEntryBytes, (juce::int64) 0 })
        {
            RecordedRun run(archive, target.getFullPathName(), true, largeEntryBytes);
            // The error ends with the index of the entry, 1, because a name that cannot be read is
            // of no use in a message.
            EXPECT_EQ(run.last()["Error"].toString(), juce::String(ZipExtractionTask::invalidNameText) + "1") << (int) patch[0];
            EXPECT_TRUE(target.getChildFile("first.txt").existsAsFile());
            // Counting everything in the target finds a stray file under whatever name the bytes
            // might have been decoded to. The one item allowed is first.txt.
            EXPECT_EQ(target.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << (int) patch[0];
        }
    }
}

TEST(ZipExtraction, ALargeEntryReportsItsGrowingProgressWhileItIsWritten)
{
    ScopedTempFolder temp;
    const int size = 16 * ZipExtractionTask::largeEntryBlockBytes;
    const auto archive = writeArchive(temp.folder.getChildFile("big.zip"), { { "big.bin", size }, { "after.txt", 3 } }, 0);

    // The callback is called from the worker thread as well as from the message thread, so the
    // lock guards the array of reports.
    juce::CriticalSection lock;
    juce::Array<juce::var> reports;
    ZipExtractionTask task(archive, temp.folder.getChildFile("out").getFullPathName(), true, [&](const juce::var& status) {
        const juce::ScopedLock sl(lock);
        reports.add(status);
    });
    // The limit and the listener are set before the worker starts, so the task is not changed
    // while it runs.
    task.setLargeEntryBytes(1000);
    // A slow disk: about 800 ms for the entry, so the message thread's 200 ms reports come in between.
    task.setBlockListener([](juce::int64) { juce::Thread::sleep(50); });

    std::atomic<bool> done { false };
    std::thread worker([&] {
        task.run();
        done = true;
    });
    // The timed reports come from the message thread, which is this one. It has to keep pumping
    // messages during the run, as a plain join would block them.
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }, 10000));
    worker.join();

    const juce::ScopedLock sl(lock);
    juce::Array<double> timed;

    // Keeps the reports made for big.bin itself and drops the start, the next entry and the end.
    for (const auto& r : reports)
        if (r["CurrentFile"].toString() == "big.bin" && (int) r["Status"] == 1)
            timed.add((double) r["Progress"]);

    // Between the entry's start and the next entry: fractions of the bytes written so far (two
    // reports may see the same fraction when the worker is not scheduled between them).
    ASSERT_GE(timed.size(), 2) << reports.size();
    for (int i = 1; i < timed.size(); ++i)
        EXPECT_GE(timed[i], timed[i - 1]) << i;
    // The loop accepts equal neighbours, so this check makes sure that the progress did grow
    // between the first and the last of them.
    EXPECT_GT(timed.getLast(), timed.getFirst());
    EXPECT_GT(timed.getFirst(), 0.0);
    EXPECT_LT(timed.getLast(), 1.0);
    EXPECT_EQ((int) reports.getLast()["Status"], 2);
    EXPECT_EQ(temp.folder.getChildFile("out/big.bin").getSize(), size);
}
