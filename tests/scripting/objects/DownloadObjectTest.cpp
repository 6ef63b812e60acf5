/*
 * Runs Server.downloadFile from a script against a loopback HTTP server and checks the recorded
 * callback, the bytes on disk and the requests the server saw. A test first serves a resource,
 * then starts the download, then pumps until the recorder has enough entries or the object has
 * ended its attempt. The state passes between threads, so conditions that change during a transfer
 * are polled. Each rig has its own folder, where the number of files shows whether a transfer left
 * a temporary sibling behind. Partial files, limits, stopping and aborting are set up by slowing
 * the server down or by placing bytes in the target beforehand.
 */
#include "scripting/api/ServerScriptRig.h"

#include "scripting/objects/ScriptDownloadObject.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::DownloadTransfer;
using mivo::ScriptingObjects::ScriptDownloadObject;

namespace
{
/** A temporary folder with the download's target in it. */
struct DownloadRig : public ServerScriptRig
{
    // With loaded set to false, downloads stay pending until the test calls setInitialised() on
    // the server, which lets it queue several before the first one starts.
    explicit DownloadRig(bool loaded = true) : ServerScriptRig(loaded)
    {
        // createTempFile only chooses an unused name, so the folder still has to be made.
        EXPECT_TRUE(folder.createDirectory());
        exposeFile("target", target());
    }

    ~DownloadRig() { folder.deleteRecursively(); }

    juce::File target() const { return folder.getChildFile("file.bin"); }

    /** Starts the download of the sub-URL into the target; the callback notes the state at the end. */
    void download(const juce::String& subURL, const juce::String& name = "d", const juce::String& targetName = "target")
    {
        // The callback also runs while the transfer is in progress; the check of finished keeps
        // those calls out of the recorder. One entry therefore stands for one ended attempt, and
        // waitFor(1) waits for the end.
        script("var " + name + " = Server.downloadFile(\"" + subURL + "\", {}, " + targetName + ", function() {"
               " if (this.data.finished) rec.add(this.getStatusText(), this.data); });");
    }

    ScriptDownloadObject* object(const juce::String& name = "d")
    {
        return dynamic_cast<ScriptDownloadObject*>(get(name).getObject());
    }

    bool waitUntilDone(const juce::String& name = "d", int timeoutMs = 20000)
    {
        // The object is looked up again on every poll, and an attempt counts as ended only when it
        // is marked done and no longer running.
        return pumpUntil([&] { auto* o = object(name); return o != nullptr && o->attemptDone.load() && ! o->isRunning(); }, timeoutMs);
    }

    juce::MemoryBlock targetBytes() const
    {
        juce::MemoryBlock b;
        target().loadFileAsData(b);
        return b;
    }

    int numFilesInFolder() const { return folder.getNumberOfChildFiles(juce::File::findFiles); }

    // Builds the recorder's text for one ended attempt. The comparison is by string, so the order
    // of the properties matters, and aborted is fixed to false: an aborted download can't be
    // compared with it.
    static juce::String done(bool success, juce::int64 total, juce::int64 downloaded, const char* status = "Completed")
    {
        return "[\"" + juce::String(status) + "\", {\"numTotal\": " + juce::String(total) + ", \"numDownloaded\": " + juce::String(downloaded)
               + ", \"finished\": true, \"success\": " + (success ? "true" : "false") + ", \"aborted\": false}]";
    }

    const juce::File folder = juce::File::createTempFile("downloads");
    const juce::MemoryBlock pattern = LoopbackHttpServer::makePattern(100);
};

// The first n bytes of a block; n must not exceed its size.
juce::MemoryBlock prefix(const juce::MemoryBlock& b, size_t n)
{
    return juce::MemoryBlock(b.getData(), n);
}
} // namespace

TEST(DownloadObject, AFileCompletesByteForByte)
{
    DownloadRig rig;
    rig.http.serveBytes("/file.bin", rig.pattern);
    rig.download("file.bin");
    ASSERT_TRUE(rig.recorder->waitFor(1));

    EXPECT_EQ(rig.recorder->getEntries()[0], DownloadRig::done(true, 100, 100));
    EXPECT_EQ(rig.targetBytes(), rig.pattern);
    // Only the target is left in the folder, so a temporary file would be noticed.
    EXPECT_EQ(rig.numFilesInFolder(), 1);
    EXPECT_EQ((double) rig.eval("d.getProgress()"), 1.0);
    EXPECT_EQ(rig.eval("d.getDownloadedTarget().toString(0)").toString(), rig.target().getFullPathName());
    EXPECT_EQ((int) rig.eval("d.getDownloadSpeed()"), 0);
    // The callback has to run on the scripting thread, not on the one that does the transfer.
    EXPECT_EQ(rig.recorder->getThreads()[0], juce::String(JavascriptThreadPool::threadName));
}

TEST(DownloadObject, APartialFileIsResumedWithARangeRequestIntoASibling)
{
    DownloadRig rig;
    // 40 of the 100 bytes are already there, and they are the right ones, so appending the
    // remaining 60 gives the exact file.
    ASSERT_TRUE(rig.target().replaceWithData(rig.pattern.getData(), 40));

    // Slow enough to see the sibling while it fills.
    rig.http.serveBytes("/file.bin", rig.pattern, true, 10, 40);
    rig.download("file.bin");
    EXPECT_TRUE(pumpUntil([&] { return rig.numFilesInFolder() == 2; }, 5000)) << "no sibling file";
    // Resumed, not started again: the progress starts at the 40 bytes already there (a loaded
    // machine may have taken a chunk or two more by the time it is read).
    const auto progress = (double) rig.eval("d.getProgress()");
    EXPECT_GE(progress, 0.4 - 1.0e-9);
    EXPECT_LE(progress, 1.0);
    ASSERT_TRUE(rig.recorder->waitFor(1));

    EXPECT_EQ(rig.recorder->getEntries()[0], DownloadRig::done(true, 100, 100));
    EXPECT_EQ(rig.targetBytes(), rig.pattern);
    EXPECT_EQ(rig.numFilesInFolder(), 1);
    EXPECT_EQ((double) rig.eval("d.getNumBytesDownloaded()"), 100.0);
    EXPECT_EQ((double) rig.eval("d.getDownloadSize()"), 100.0);

    // The probe carries no Range header. The transfer asks from byte 40, the size of the partial
    // file, and names the total size 100 as the end.
    const auto requests = rig.http.getRequestsFor("/file.bin");
    ASSERT_EQ(requests.size(), 2) << "a probe and the transfer";
    EXPECT_EQ(requests[0].getHeader("Range"), "");
    EXPECT_EQ(requests[1].getHeader("Range"), "bytes=40-100");
}

TEST(DownloadObject, AServerThatIgnoresTheRangeStillLeavesTheExactFile)
{
    DownloadRig rig;
    ASSERT_TRUE(rig.target().replaceWithData(rig.pattern.getData(), 40));
    // With false the server sends the whole body despite the Range header. Appending that to the
    // partial file would give 40 + 100 = 140 bytes, so the answer has to replace the 40 bytes
    // instead.
    rig.http.serveBytes("/file.bin", rig.pattern, false);
    rig.download("file.bin");
    ASSERT_TRUE(rig.recorder->waitFor(1));

    EXPECT_EQ(rig.recorder->getEntries()[0], DownloadRig::done(true, 100, 100));
    EXPECT_EQ(rig.targetBytes(), rig.pattern);
    EXPECT_EQ(rig.numFilesInFolder(), 1);
}

TEST(DownloadObject, ARangeAnswerThatDoesNotStartAtTheFileEndIsNotAppended)
{
    DownloadRig rig;
    ASSERT_TRUE(rig.target().replaceWithData(rig.pattern.getData(), 40));

    LoopbackHttpServer::Resource broken;
    broken.body = rig.pattern;
    // The answer's start is moved by 10 from the requested byte 40. Joining it to the file would
    // put bytes in the wrong place, so the attempt must fail and leave the 40 bytes alone.
    broken.rangeShift = 10;
    rig.http.serve("/file.bin", broken);
    rig.download("file.bin");
    ASSERT_TRUE(rig.recorder->waitFor(1));

    EXPECT_TRUE(rig.recorder->getEntries()[0].contains("\"success\": false")) << rig.recorder->getEntries()[0];
    EXPECT_EQ(rig.targetBytes(), prefix(rig.pattern, 40)) << "the bytes there stay as they were";
    EXPECT_EQ(rig.numFilesInFolder(), 1);
}

TEST(DownloadObject, AnUnrelatedFileOfTheSameSizeOrLongerIsReplacedNotCalledComplete)
{
    // The pattern has 100 bytes. A file of 100 looks complete by its size, and one of 150 leaves
    // nothing to ask for, so neither can be resumed.
    for (const size_t size : { (size_t) 100, (size_t) 150 })
    {
        DownloadRig rig;
        // The second argument gives content that differs from the rig's pattern, so an untouched
        // file would fail the byte comparison.
        const auto other = LoopbackHttpServer::makePattern(size, 99);
        ASSERT_TRUE(rig.target().replaceWithData(other.getData(), other.getSize()));
        rig.http.serveBytes("/file.bin", rig.pattern);
        rig.download("file.bin");
        ASSERT_TRUE(rig.recorder->waitFor(1)) << size;

        EXPECT_EQ(rig.recorder->getEntries()[0], DownloadRig::done(true, 100, 100)) << size;
        EXPECT_EQ(rig.targetBytes(), rig.pattern) << size;
        // The last request has no Range header, which shows a download from the beginning.
        EXPECT_EQ(rig.http.getRequestsFor("/file.bin").getLast().getHeader("Range"), "") << size;
    }
}

TEST(DownloadObject, ARefusedDownloadEndsWithoutSuccessAndWithoutAFile)
{
    struct Case
    {
        int status;
        bool existing;
    };

    for (const auto c : { Case { 404, false }, Case { 500, false }, Case { 404, true } })
    {
        DownloadRig rig;

        if (c.existing)
            ASSERT_TRUE(rig.target().replaceWithData(rig.pattern.getData(), 40));

        // The error answer has a body too; its text must end up neither in a new file nor behind
        // the 40 existing bytes.
        rig.http.serveText("/file.bin", "error page", c.status);
        rig.download("file.bin");
        ASSERT_TRUE(rig.recorder->waitFor(1)) << c.status;

        // The status text still reads "Completed" for a refused download, so success is the flag
        // to look at. Both counters are 0 even when 40 bytes were there before.
        EXPECT_EQ(rig.recorder->getEntries()[0], DownloadRig::done(false, 0, 0)) << c.status;
        EXPECT_EQ(rig.target().existsAsFile(), c.existing);
        EXPECT_EQ(rig.target().getSize(), c.existing ? 40 : 0) << "the bytes there stay";
        EXPECT_EQ(rig.numFilesInFolder(), c.existing ? 1 : 0);
    }
}

TEST(DownloadObject, AClosedPortEndsTheAttempt)
{
    DownloadRig rig;
    // The base URL has to change before the download, whose sub-URL is resolved against it. No
    // connection is possible, and the result equals that of a refused download.
    rig.script("Server.setBaseURL(\"http://127.0.0.1:" + juce::String(LoopbackHttpServer::findClosedPort()) + "/\");");
    rig.download("file.bin");
    ASSERT_TRUE(rig.recorder->waitFor(1));
    EXPECT_EQ(rig.recorder->getEntries()[0], DownloadRig::done(false, 0, 0));
    EXPECT_FALSE(rig.target().exists());
}

TEST(DownloadObject, TheHeaderIsSentWithTheProbeAndTheTransfer)
{
    // A fresh download reads the probe's answer; a resume asks a second time for the rest.
    for (const bool resume : { false, true })
    {
        DownloadRig rig;

        if (resume)
            ASSERT_TRUE(rig.target().replaceWithData(rig.pattern.getData(), 40));

        rig.http.serveBytes("/file.bin", rig.pattern);
        rig.script("Server.setHttpHeader(\"X-Token: abc\");");
        rig.download("file.bin");
        ASSERT_TRUE(rig.recorder->waitFor(1));
        EXPECT_EQ(rig.targetBytes(), rig.pattern);

        const auto requests = rig.http.getRequestsFor("/file.bin");
        // Without a partial file one request does both jobs; with 40 bytes present there are two,
        // and the loop below checks the header on each of them.
        ASSERT_EQ(requests.size(), resume ? 2 : 1);

        for (const auto& r : requests)
            EXPECT_EQ(r.getHeader("X-Token"), "abc") << resume;
    }
}

TEST(DownloadObject, TheSameUrlTwiceGivesTheSameObjectWithTheNewerFunction)
{
    // The downloads are held back, so the second call meets the first while it is still pending.
    DownloadRig rig(false);
    rig.http.serveBytes("/file.bin", rig.pattern);
    rig.exposeFile("other", rig.folder.getChildFile("other.bin"));

    rig.script("var first = Server.downloadFile(\"file.bin\", {}, target, function() { if (this.data.finished) rec.add(\"first\", 0); });"
               "var second = Server.downloadFile(\"file.bin\", {}, target, function() { if (this.data.finished) rec.add(\"second\", this == first); });"
               "var elsewhere = Server.downloadFile(\"file.bin\", {}, other, function() { if (this.data.finished) rec.add(\"other\", 0); });");

    EXPECT_TRUE((bool) rig.eval("first == second"));
    EXPECT_FALSE((bool) rig.eval("first == elsewhere")) << "another file is another download";
    // Three calls leave two downloads: the first two share URL and target, while the third has
    // another target.
    EXPECT_EQ(rig.eval("Server.getPendingDownloads().length"), juce::var(2));

    rig.server().setInitialised();
    ASSERT_TRUE(rig.recorder->waitFor(2));
    // Two entries are already there. The pause gives a third, from the replaced first function,
    // time to appear and fail the comparison below.
    juce::Thread::sleep(100);

    auto entries = rig.recorder->getEntries();
    // Which of the two downloads ends first isn't fixed, so the entries are put in order before
    // the comparison.
    entries.sort(false);
    EXPECT_EQ(entries, juce::StringArray({ "[\"other\", 0]", "[\"second\", true]" }));
    EXPECT_EQ(rig.targetBytes(), rig.pattern);
}

TEST(DownloadObject, AtMostTheAllowedNumberOfDownloadsRunAtOnce)
{
    for (const int limit : { 1, 2 })
    {
        DownloadRig rig(false);
        rig.script("Server.setNumAllowedDownloads(" + juce::String(limit) + ");");
        juce::StringArray names { "a", "b", "c" };

        for (const auto& n : names)
        {
            // 4000 bytes in blocks of 500 are 8 blocks, and with 30 ms each a transfer lasts about
            // 240 ms, long enough for the polling to see transfers overlap. The first letter of
            // the name varies the content.
            rig.http.serveBytes("/" + n + ".bin", LoopbackHttpServer::makePattern(4000, (juce::uint32) n[0]), true, 500, 30);
            rig.exposeFile(n + "File", rig.folder.getChildFile(n + ".bin"));
            rig.download(n + ".bin", n, n + "File");
        }

        // Plain pointers are enough because the script variables a, b and c hold the objects for
        // the whole test.
        std::vector<ScriptDownloadObject*> objects;

        for (const auto& n : names)
            objects.push_back(rig.object(n));

        rig.server().setInitialised();
        int most = 0;

        const bool allDone = pumpUntil(
            [&] {
                int running = 0, done = 0;

                for (auto* o : objects)
                {
                    running += o->isRunning() ? 1 : 0;
                    done += o->attemptDone.load() && ! o->isRunning() ? 1 : 0;
                }

                // Keeps the highest number seen in one poll. The check below asks for equality, so
                // the limit must be reached as well as kept.
                most = juce::jmax(most, running);
                return done == 3;
            },
            30000);

        ASSERT_TRUE(allDone) << limit;
        EXPECT_EQ(most, limit);

        for (const auto& n : names)
            EXPECT_EQ(rig.folder.getChildFile(n + ".bin").getSize(), 4000) << n;
    }
}

TEST(DownloadObject, LoweringTheLimitPausesTheLaterRunningDownload)
{
    DownloadRig rig;
    rig.script("Server.setNumAllowedDownloads(2);");
    rig.exposeFile("otherFile", rig.folder.getChildFile("other.bin"));
    rig.http.serveBytes("/file.bin", rig.pattern, true, 10, 200);
    rig.http.serveBytes("/other.bin", rig.pattern, true, 10, 200);
    rig.download("file.bin");
    rig.download("other.bin", "other", "otherFile");
    // Both have to be running before the limit drops, or there would be nothing to pause. At 10
    // bytes per 200 ms each takes about 2 s.
    ASSERT_TRUE(pumpUntil([&] { return rig.object("d")->isRunning() && rig.object("other")->isRunning(); }, 5000));

    rig.script("Server.setNumAllowedDownloads(1);");
    ASSERT_TRUE(pumpUntil([&] { return rig.eval("other.getStatusText()").toString() == "Paused"; }, 5000));
    EXPECT_TRUE(rig.object("d")->isRunning());

    ASSERT_TRUE(rig.waitUntilDone("d"));
    EXPECT_EQ(rig.targetBytes(), rig.pattern);
    // The first download has ended and its place is free, yet the paused one doesn't continue by
    // itself; it takes an explicit resume().
    EXPECT_EQ(rig.eval("other.getStatusText()").toString(), "Paused") << "until resume";
    EXPECT_TRUE((bool) rig.eval("other.resume()"));
    ASSERT_TRUE(rig.waitUntilDone("other"));
    EXPECT_EQ(rig.eval("other.getStatusText()").toString(), "Completed");
}

TEST(DownloadObject, AStoppedDownloadKeepsItsBytesAndResumesToTheExactFile)
{
    // The transfer reports before each block it reads: a file of several blocks, slowly.
    DownloadRig rig;
    // 2000000 bytes in blocks of 20000 are 100 blocks, and 10 ms each makes about one second,
    // which leaves time to stop halfway.
    const auto big = LoopbackHttpServer::makePattern(2000000, 7);
    rig.http.serveBytes("/file.bin", big, true, 20000, 10);
    rig.script("var d = Server.downloadFile(\"file.bin\", {}, target, function() { if (this.data.finished) rec.add(this.getStatusText(), this.data.success); });");

    // Waits for at least one block of the transfer, so the stopped file has content that can be
    // checked and resumed.
    ASSERT_TRUE(pumpUntil([&] { return rig.object()->isRunning() && rig.object()->getNumBytesDownloaded() >= DownloadTransfer::blockSize; }, 10000));
    EXPECT_TRUE((bool) rig.eval("d.stop()"));
    // Stopping also ends the attempt with finished set, so it adds an entry of its own. The
    // recorder keeps it, and the end after resume() is therefore the second entry.
    ASSERT_TRUE(rig.recorder->waitFor(1));
    EXPECT_EQ(rig.recorder->getEntries()[0], "[\"Paused\", false]");
    EXPECT_EQ(rig.eval("d.getStatusText()").toString(), "Paused");
    EXPECT_FALSE((bool) rig.eval("d.stop()")) << "not running";

    // The size depends on timing, so it is only bounded, and then used to work out the expected
    // prefix and the Range header of the resumed request.
    const auto kept = rig.target().getSize();
    EXPECT_GE(kept, DownloadTransfer::blockSize);
    EXPECT_LT(kept, 2000000);
    EXPECT_EQ(rig.targetBytes(), prefix(big, (size_t) kept));
    EXPECT_EQ(rig.numFilesInFolder(), 1);

    EXPECT_TRUE((bool) rig.eval("d.resume()"));
    ASSERT_TRUE(rig.recorder->waitFor(2));
    EXPECT_EQ(rig.recorder->getEntries()[1], "[\"Completed\", true]");
    EXPECT_EQ(rig.targetBytes(), big);
    EXPECT_EQ(rig.http.getRequestsFor("/file.bin").getLast().getHeader("Range"), "bytes=" + juce::String(kept) + "-2000000");
    EXPECT_FALSE((bool) rig.eval("d.resume()")) << "done";
}

TEST(DownloadObject, AnAbortDeletesTheFileAlsoBeforeTheDownloadStarted)
{
    DownloadRig rig;
    // Slow enough (about 2 s) that the web thread's next pass, at most 500 ms away, finds it running.
    rig.http.serveBytes("/slow.bin", rig.pattern, true, 10, 200);
    rig.http.serveBytes("/file.bin", rig.pattern);
    rig.exposeFile("slowFile", rig.folder.getChildFile("slow.bin"));
    rig.download("slow.bin", "slow", "slowFile");
    // Places bytes in the target before its download starts, so that the final count of 0 files
    // proves a deletion and not just a missing download.
    ASSERT_TRUE(rig.target().replaceWithData(rig.pattern.getData(), 40));
    rig.download("file.bin");

    // The slow download takes the running place, which keeps d at "Waiting" when it is aborted.
    ASSERT_TRUE(pumpUntil([&] { return rig.object("slow")->isRunning(); }, 10000));
    EXPECT_EQ(rig.eval("d.getStatusText()").toString(), "Waiting");
    // The return value says only whether a transfer was running. The abort takes effect despite
    // false: d reports "Aborted", its file goes, and the server never gets a request for it.
    EXPECT_FALSE((bool) rig.eval("d.abort()")) << "not running";
    EXPECT_TRUE((bool) rig.eval("slow.abort()"));

    ASSERT_TRUE(rig.recorder->waitFor(2));

    for (const auto& e : rig.recorder->getEntries())
    {
        EXPECT_TRUE(e.startsWith("[\"Aborted\"")) << e;
        EXPECT_TRUE(e.contains("\"success\": false") && e.contains("\"aborted\": true")) << e;
    }

    EXPECT_EQ(rig.numFilesInFolder(), 0);
    EXPECT_EQ(rig.http.getRequestsFor("/file.bin").size(), 0);
}

TEST(DownloadObject, CleanFinishedDownloadsDropsOnlyTheDoneOnes)
{
    DownloadRig rig;
    // Two places are needed, so that the fast download can finish while the slow one is still
    // running.
    rig.script("Server.setNumAllowedDownloads(2);");
    rig.http.serveBytes("/file.bin", rig.pattern);
    rig.http.serveBytes("/slow.bin", rig.pattern, true, 10, 200);
    rig.exposeFile("slowFile", rig.folder.getChildFile("slow.bin"));
    rig.download("file.bin");
    rig.download("slow.bin", "slow", "slowFile");
    ASSERT_TRUE(rig.waitUntilDone("d"));
    ASSERT_TRUE(pumpUntil([&] { return rig.object("slow")->isRunning(); }, 5000));

    rig.script("Server.cleanFinishedDownloads();");
    // The list isn't shortened by the time the script call returns, so the count is polled. The
    // remaining entry must be the running download, which the clean-up may not disturb.
    EXPECT_TRUE(pumpUntil([&] { return rig.server().getNumDownloads() == 1; }, 5000)) << "a request made during a pass is kept";
    EXPECT_TRUE(rig.object("slow")->isRunning());
    EXPECT_TRUE((bool) rig.eval("Server.getPendingDownloads()[0] == slow"));
}
