/*
 * Checks that KnownXmlFiles::read hands out the kept document while a file stays unchanged and
 * parses it again after a change, whoever made it. The first two tests work on one file directly:
 * they write it, read it, change it and read it again. The last two go through settings objects
 * that share files on disk, first one after the other and then from several threads. Whether a
 * wait for the file clock stands between a write and the next read decides which situation is
 * tested, so the waits and their absence are both part of the checks.
 */
#include "common/FileTimes.h"
#include "common/SettingsTestController.h"
#include "controller/files/FileHandlerBase.h"
#include "controller/files/FrontendHandler.h"
#include "controller/files/GlobalSettingManager.h"
#include "controller/files/KnownXmlFiles.h"

#include <gtest/gtest.h>


#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

namespace mivo
{
namespace
{
juce::File testFile()
{
    return FrontendHandler::getAppDataDirectory().getChildFile("Known.xml");
}

using test::waitUntilSettled;

// Leaves the file old enough for the file clock that a document read next may be kept. The
// assertions need a function returning void, and a failure in here ends this helper, not the
// calling test.
void writeSettled(const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(text));
    waitUntilSettled(file);
}

/** Runs a shell command in a process of its own and waits for it. */
void runShell(const juce::String& command)
{
    // The write happens outside this process, so nothing in its memory can learn of the change;
    // only the file itself shows it.
    juce::ChildProcess p;
    ASSERT_TRUE(p.start(juce::StringArray { "/bin/sh", "-c", command }));
    ASSERT_TRUE(p.waitForProcessToFinish(10000));
    ASSERT_EQ(p.getExitCode(), 0u) << command;
}

// A missing file and one that does not parse both give "(none)"; the callers tell them apart by
// the exists flag.
juce::String valueOf(const KnownXmlFiles::Read& r)
{
    return r.xml != nullptr ? r.xml->getStringAttribute("v") : juce::String("(none)");
}
} // namespace

TEST(KnownXmlFiles, AnUnchangedFileGivesTheKeptDocumentAndAChangedOneIsReadAgain)
{
    struct Case
    {
        const char* change;
        std::function<void(const juce::File&)> apply;
        // Kept apart from the value because a file with broken XML still exists while it has no
        // document.
        bool exists;
        const char* value;
    };

    const Case cases[] = {
        { "nothing", [](const juce::File&) {}, true, "1" },
        { "another process writes the same number of bytes into the file",
          [](const juce::File& f) { runShell("printf '<S v=\"2\"/>' > " + f.getFullPathName().quoted('\'')); }, true, "2" },
        { "another process writes a longer document into the file",
          [](const juce::File& f) { runShell("printf '<S v=\"22\"/>' > " + f.getFullPathName().quoted('\'')); }, true, "22" },
        { "another process replaces the file",
          [](const juce::File& f)
          {
              // The shell joins the quoted path and the bare .new into one word. Moving the new
              // file over the old one puts another file under the name, while the cases above
              // write into the same file.
              const auto path = f.getFullPathName().quoted('\'');
              runShell("printf '<S v=\"3\"/>' > " + path + ".new && mv " + path + ".new " + path);
          },
          true, "3" },
        { "this process replaces the file", [](const juce::File& f) { ASSERT_TRUE(FileHandlerBase::replaceTextFile(f, "<S v=\"4\"/>")); },
          true, "4" },
        { "the file is removed", [](const juce::File& f) { ASSERT_TRUE(f.deleteFile()); }, false, "(none)" },
        { "the file is no longer XML", [](const juce::File& f) { runShell("printf '<S v=' > " + f.getFullPathName().quoted('\'')); },
          true, "(none)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change);
        const auto file = testFile();
        writeSettled(file, "<S v=\"1\"/>");

        const auto first = KnownXmlFiles::read(file);
        ASSERT_TRUE(first.exists);
        ASSERT_EQ(valueOf(first), "1");
        // This compares pointers, not contents: a second parse would give an equal document at
        // another address.
        EXPECT_EQ(KnownXmlFiles::read(file).xml, first.xml) << "the kept document, not parsed again";

        // Read once the change is behind the clock too: then only the file's status tells it.
        c.apply(file);

        // The case that removes the file leaves nothing to wait for.
        if (file.existsAsFile())
            waitUntilSettled(file);

        const auto after = KnownXmlFiles::read(file);
        EXPECT_EQ(after.exists, c.exists);
        EXPECT_EQ(valueOf(after), c.value);
        // Success means that existence and document agree. A removed file gives false == false,
        // which is a success without a document; broken XML gives true == false, a failure.
        EXPECT_EQ(after.result.wasOk(), c.exists == (after.xml != nullptr));
        file.deleteFile();
    }
}

TEST(KnownXmlFiles, AFileRewrittenInPlaceRightAfterItWasWrittenAndReadIsReadAgain)
{
    // Within one tick of the file clock a write of the same size into the same file leaves every
    // time and the size as they were: a document read then is not kept.
    const auto file = testFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());

    for (int i = 0; i < 20; ++i)
    {
        // Both texts have the same length and never the same digit: i = 3 writes 3 and then 6, i =
        // 9 writes 9 and then 0.
        const juce::String first = "<S v=\"" + juce::String(i % 10) + "\"/>", second = "<S v=\"" + juce::String(9 - i % 10) + "\"/>";
        ASSERT_TRUE(file.replaceWithText(first));
        ASSERT_EQ(valueOf(KnownXmlFiles::read(file)), juce::String(i % 10));

        {
            // Opening with trunc rewrites the same file instead of replacing it. The block closes
            // the stream, so the bytes are out before the next read.
            std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
            out << second;
        }

        ASSERT_EQ(valueOf(KnownXmlFiles::read(file)), juce::String(9 - i % 10)) << "round " << i;
    }
}

TEST(KnownXmlFiles, TwoInstancesSeeEachOthersSettings)
{
    const auto general = GlobalSettingManager::getGeneralSettingsFile();

    {
        GlobalSettingManager a;
        a.voiceAmountMultiplier = 4;
        ASSERT_TRUE(a.saveSettingsAsXml());
    }

    // After this wait the reads of a and b may share a kept document, which the write by b must
    // then displace.
    waitUntilSettled(general);
    GlobalSettingManager a, b;
    ASSERT_TRUE(a.readSettingsFile());
    ASSERT_TRUE(b.readSettingsFile());
    EXPECT_EQ(b.voiceAmountMultiplier, 4);

    // One instance writes, the other reads it at once (within the same tick of the file clock).
    b.voiceAmountMultiplier = 8;
    ASSERT_TRUE(b.saveSettingsAsXml());
    ASSERT_TRUE(a.readSettingsFile());
    EXPECT_EQ(a.voiceAmountMultiplier, 8);

    // The settings tree's categories: one saves, the other reloads.
    using namespace MivoSettings;
    test::SettingsTestController first, second;
    ASSERT_TRUE(first.settings().setSetting(OtherSettingIds::AutosaveInterval, 12).wasOk());
    ASSERT_TRUE(first.settings().saveCategory(SettingFileIds::OtherSettings));
    // Only this first direction waits. The way back, from 12 to 7, reloads right after the save.
    waitUntilSettled(Data::getFileForSetting(SettingFileIds::OtherSettings));
    second.settings().reloadAllFromFiles();
    EXPECT_EQ(second.settings().getSetting(OtherSettingIds::AutosaveInterval).toString(), "12");

    ASSERT_TRUE(second.settings().setSetting(OtherSettingIds::AutosaveInterval, 7).wasOk());
    ASSERT_TRUE(second.settings().saveCategory(SettingFileIds::OtherSettings));
    first.settings().reloadAllFromFiles();
    EXPECT_EQ(first.settings().getSetting(OtherSettingIds::AutosaveInterval).toString(), "7");
}

TEST(KnownXmlFiles, InstancesOnTwoThreadsReadTheSettingsWhileOneWrites)
{
    const auto general = GlobalSettingManager::getGeneralSettingsFile();

    {
        GlobalSettingManager s;
        s.voiceAmountMultiplier = 4;
        ASSERT_TRUE(s.saveSettingsAsXml());
    }

    waitUntilSettled(general);
    std::atomic<int> wrongValues { 0 };
    // Holds both readers until the two threads exist, so that their loops overlap with the writes
    // below.
    std::atomic<bool> go { false };

    auto reader = [&]()
    {
        while (! go.load())
            std::this_thread::yield();

        for (int i = 0; i < 200; ++i)
        {
            // A new instance each round cannot carry over a value from the round before. A read
            // that fails counts as wrong too.
            GlobalSettingManager s;

            // Either what was there or what the writer writes: never anything else.
            if (! s.readSettingsFile() || (s.voiceAmountMultiplier != 4 && s.voiceAmountMultiplier != 8))
                ++wrongValues;
        }
    };

    std::thread one(reader), two(reader);
    go = true;

    for (int i = 0; i < 20; ++i)
    {
        GlobalSettingManager w;
        // Round 0 writes 8 and round 19 writes 4, which is the value expected at the end.
        w.voiceAmountMultiplier = i % 2 == 0 ? 8 : 4;
        ASSERT_TRUE(w.saveSettingsAsXml());
    }

    // The readers use this test's locals by reference and still count until they are joined.
    one.join();
    two.join();
    EXPECT_EQ(wrongValues.load(), 0);

    GlobalSettingManager last;
    ASSERT_TRUE(last.readSettingsFile());
    EXPECT_EQ(last.voiceAmountMultiplier, 4) << "the last write";
}
} // namespace mivo
