#include "tests/scripting/interpreter/InterpreterTestHelpers.h"

#include "common/TestHelpers.h"

#include "controller/files/FileHandlerBase.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/ScriptDownloadObject.h"
#include "scripting/objects/ScriptMidiList.h"
#include "scripting/interpreter/wrappers/PartUpdater.h"
#include "scripting/interpreter/wrappers/ProcessLauncher.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <atomic>
#include <thread>

#include <sys/stat.h>

using mivo::MivoJavascriptEngine;
using mivo::ProcessLauncher;
using TempFolder = mivo::test::ScopedTempFolder;

TEST(ProcessLauncher, SplitsParametersWithQuotesAndEscapes)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };

    const Case cases[] = {
        { "", {} },
        { "  a   b ", { "a", "b" } },
        { "\"two words\" 'single $(x)' plain", { "two words", "single $(x)", "plain" } },
        { "a\\ b \"q\\\"uote\" ''", { "a b", "q\"uote", "" } },
        { "; rm -rf x && `id` $(id)", { ";", "rm", "-rf", "x", "&&", "`id`", "$(id)" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ(ProcessLauncher::splitArguments(c.text), c.expected) << c.text;
}

TEST(ProcessLauncher, RunsAnExecutableWithoutAShellSoScriptTextStaysText)
{
    TempFolder t;
    const auto argsFile = t.folder.getChildFile("args.txt");
    const auto marker = t.folder.getChildFile("injected");
    const auto program = t.folder.getChildFile("record args.sh");

    program.replaceWithText("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + argsFile.getFullPathName() + "\"\n",
                            false, false, "\n");
    ASSERT_EQ(::chmod(program.getFullPathName().toRawUTF8(), 0755), 0);

    const auto parameters = "one \"two three\" ; touch " + marker.getFullPathName() + " $(touch " + marker.getFullPathName() + ")";
    const auto command = ProcessLauncher::buildCommand(program, parameters);
    ASSERT_EQ(command[0], program.getFullPathName());

    auto process = ProcessLauncher::launch(command);
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(process->waitForProcessToFinish(10000));

    const auto received = juce::StringArray::fromLines(argsFile.loadFileAsString().trimEnd());
    const juce::StringArray expected { "one", "two three", ";", "touch", marker.getFullPathName(), "$(touch", marker.getFullPathName() + ")" };
    EXPECT_EQ(received, expected);
    EXPECT_FALSE(marker.exists());
}

TEST(ProcessLauncher, OpensDocumentsThroughXdgOpenAndRefusesMissingPaths)
{
    TempFolder t;
    const auto document = t.folder.getChildFile("notes; touch x.txt");
    document.replaceWithText("text");

    juce::StringArray expected;
    expected.add("xdg-open");
    expected.add(document.getFullPathName());
    EXPECT_EQ(ProcessLauncher::buildCommand(document, "ignored"), expected);
    EXPECT_TRUE(ProcessLauncher::buildCommand(t.folder.getChildFile("missing"), "").isEmpty());
    EXPECT_TRUE(ProcessLauncher::buildCommand(juce::File(), "").isEmpty());
    EXPECT_FALSE(ProcessLauncher::startAsProcess(t.folder.getChildFile("missing"), ""));
    EXPECT_FALSE(ProcessLauncher::revealToUser(t.folder.getChildFile("missing")));
}

//==============================================================================
TEST(PartUpdater, CallsOnTheMessageThreadAndStopsForGoodWhenDestroyedElsewhere)
{
    auto captured = std::make_shared<int>(0);
    std::atomic<int> calls { 0 };
    auto updater = std::make_unique<mivo::PartUpdater>([captured, &calls] { ++calls; });

    EXPECT_TRUE(mivo::test::pumpUntil([&] { return calls.load() >= 2; }, 3000));

    // The teardown runs on another thread while the message thread keeps calling timers.
    std::atomic<bool> destroyed { false };
    std::thread other(
        [&]
        {
            updater.reset();
            destroyed = true;
        });

    EXPECT_TRUE(mivo::test::pumpUntil([&] { return destroyed.load(); }, 3000));
    other.join();
    mivo::test::pumpMessages(50);

    // The function (and what it holds) is released at once, and never called again.
    EXPECT_EQ(captured.use_count(), 1);
    const int after = calls.load();
    mivo::test::pumpMessages(2 * mivo::PartUpdater::intervalMs + 100);
    EXPECT_EQ(calls.load(), after);
}

//==============================================================================
TEST(MidiListWrappers, ScriptsReadAndWriteTheListThroughItsMethods)
{
    struct Case
    {
        const char* script;
        juce::var expected;
    };

    const Case cases[] = {
        { "l.fill(5); var x = l.getValueAmount(5);", 128 },
        { "l.fill(5); l.clear(); var x = l.isEmpty();", true },
        { "l.setValue(3, 7); var x = l.getIndex(7);", 3 },
        { "var x = l.getIndex(-1);", -1 },
        { "l.setRange(120, 20, 1); var x = l.getNumSetValues();", 7 },
        { "l.setRange(120, 20, 1); var x = l.getValue(127);", -1 },
        { "l.setValue(200, 1); l.setValue(-1, 1); var x = l.isEmpty();", true },
        { "l.setValue(4, 2); l.setValue(4, -1); var x = l.getNumSetValues();", 0 },
        { "var x = l.getValue(128);", -1 },
        { "l.setValue(5, 9); var s = l.getBase64String(); l.clear(); l.restoreFromBase64String(s); var x = l.getValue(5) * 1000 + l.getNumSetValues();", juce::var((juce::int64) 9001) },
        { "l.setValue(5, 9); l.restoreFromBase64String(\"-1.AB\"); l.restoreFromBase64String(\"2000000000.AA\"); var x = l.getValue(5);", 9 },
        { "l.setValue(5, 9); l.restoreFromBase64String(\"4.AAAAAA\"); var x = l.getNumSetValues();", 1 },
    };

    for (const auto& c : cases)
    {
        juce::ReferenceCountedObjectPtr<mivo::ScriptingObjects::MidiList> list(new mivo::ScriptingObjects::MidiList(nullptr));
        MivoJavascriptEngine engine;
        engine.registerApiClass(list.get());
        engine.setRootProperty("midiList", juce::var(list.get()));

        auto r = engine.execute(juce::String("const var l = midiList; ") + c.script, true, "onInit");
        ASSERT_TRUE(r.wasOk()) << c.script << ": " << r.getErrorMessage();
        EXPECT_TRUE(mivo::test::sameValue(engine.getRootObject()->getProperty("x"), c.expected)) << c.script;
    }
}

//==============================================================================
TEST(FileWrappers, ScriptsWorkOnFilesThroughTheirMethods)
{
    TempFolder t;
    t.folder.getChildFile("a.txt").replaceWithText("hello", false, false, "\n");
    t.folder.getChildFile("sub").createDirectory();

    struct Case
    {
        const char* script;
        juce::var expected;
    };

    const Case cases[] = {
        { "var x = f.getChildFile(\"a.txt\").loadAsString();", "hello" },
        { "var x = f.getChildFile(\"a.txt\").getSize();", juce::var((juce::int64) 5) },
        { "var x = f.getChildFile(\"a.txt\").getHash();", "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824" },
        { "var x = f.getChildFile(\"missing\").getHash();", juce::String::repeatedString("0", 64) },
        { "var x = f.getChildFile(\"a.txt\").isFile() && !f.getChildFile(\"sub\").isFile() && f.getChildFile(\"sub\").isDirectory();", true },
        { "var x = f.getChildFile(\"sub\").isChildOf(f, false) && f.getChildFile(\"sub\").getChildFile(\"z\").isChildOf(f, true);", true },
        { "var x = f.getChildFile(\"sub\").getChildFile(\"z\").isChildOf(f, false) || f.isChildOf(3, true);", false },
        { "var x = f.getChildFile(\"a.txt\").isSameFileAs(f.getChildFile(\"sub\").getParentDirectory().getChildFile(\"a.txt\"));", true },
        { "var x = f.getChildFile(\"a.txt\").setExecutePermission(true);", false },
        { "var x = f.getChildFile(\"missing\").startAsProcess(\"; touch x\");", false },
        { "var x = f.getChildFile(\"missing\").hasWriteAccess() && f.getChildFile(\"sub\").hasWriteAccess();", true },
        { "var c = f.getChildFile(\"copy.txt\"); var x = f.getChildFile(\"a.txt\").copy(c) && c.loadAsString() == \"hello\";", true },
        { "var x = f.getChildFile(\"a.txt\").move(5);", false },
        { "var x = f.getChildFile(\"sub\").deleteFileOrDirectory() && !f.getChildFile(\"sub\").isDirectory() && !f.getChildFile(\"sub\").deleteFileOrDirectory();", true },
        { "var x = f.getChildFile(\"a.txt\").getNonExistentSibling().isFile();", false },
        { "var x = f.getChildFile(\"a.txt\").getNumZippedItems();", 0 },
    };

    for (const auto& c : cases)
    {
        juce::ReferenceCountedObjectPtr<mivo::ScriptingObjects::ScriptFile> folder(new mivo::ScriptingObjects::ScriptFile(nullptr, t.folder));
        MivoJavascriptEngine engine;
        engine.registerApiClass(folder.get());
        engine.setRootProperty("folder", juce::var(folder.get()));

        auto r = engine.execute(juce::String("const var f = folder; ") + c.script, true, "onInit");
        ASSERT_TRUE(r.wasOk()) << c.script << ": " << r.getErrorMessage();
        EXPECT_TRUE(mivo::test::sameValue(engine.getRootObject()->getProperty("x"), c.expected)) << c.script;
    }
}

TEST(FileWrappers, ContentsFormatsAndFoldersGoThroughTheirBodies)
{
    TempFolder t;
    t.folder.getChildFile("a.txt").replaceWithText("hello", false, false, "\n");
    t.folder.getChildFile("sub").createDirectory();
    t.folder.getChildFile("real").createDirectory();
    t.folder.getChildFile("linked").createDirectory();
    mivo::FileHandlerBase::createLinkFile(t.folder.getChildFile("linked"), t.folder.getChildFile("real"));

    struct Case
    {
        const char* script;
        juce::var expected;
        juce::StringArray reported;
    };

    const Case cases[] = {
        { "var b = f.getChildFile(\"b.txt\"); var x = b.toString(1) + \"|\" + b.toString(2) + \"|\" + b.toString(3);", "b|.txt|b.txt", {} },
        { "var x = f.getChildFile(\"b.txt\").toString(0) == f.toString(0) + \"/b.txt\";", true, {} },
        { "var x = f.getChildFile(\"b.txt\").toString(4);", "", { "Illegal formatType argument 4" } },
        { "var g = f.getChildFile(\"ro.txt\"); g.writeString(\"r\"); g.setReadOnly(true, false); var locked = g.hasWriteAccess(); g.setReadOnly(false, false); var x = !locked && g.hasWriteAccess();", true, {} },
        { "var d = f.createDirectory(\"new/deep\"); var x = d.isDirectory() && f.createDirectory(\"sub\").isDirectory();", true, {} },
        { "var g = f.getChildFile(\"w.txt\"); var x = g.writeString(\"a\\nb\") && g.loadAsString() == \"a\\nb\";", true, {} },
        { "var g = f.getChildFile(\"o.json\"); g.writeObject({a: [1, 2], b: \"t\"}); var o = g.loadAsObject(); var x = o.a[1] + o.b;", "2t", {} },
        { "var x = isDefined(f.getChildFile(\"a.txt\").loadAsObject());", false, {} },
        { "var g = f.getChildFile(\"e.dat\"); g.writeEncryptedObject({k: 5}, \"key\"); var x = g.loadEncryptedObject(\"key\").k;", 5, {} },
        { "var g = f.getChildFile(\"e.dat\"); g.writeEncryptedObject({k: 5}, \"key\"); var x = isDefined(g.loadEncryptedObject(\"other\")) || g.loadAsString().contains(\"k\\\"\");", false, {} },
        // An empty key is a key of one zero byte.
        { "var g = f.getChildFile(\"e.dat\"); var x = g.writeEncryptedObject({k: 5}, \"\") && g.loadEncryptedObject(\"\").k == 5 && !isDefined(g.loadEncryptedObject(\"x\"));", true, {} },
        { "var g = f.getChildFile(\"r.txt\"); g.writeString(\"z\"); var ok = g.rename(\"new.wav\"); var x = ok && f.getChildFile(\"new.txt\").isFile() && !g.isFile();", true, {} },
        { "var x = f.getChildFile(\"sub\").getChildFile(\"q.txt\").getRelativePathFrom(f);", "sub/q.txt", {} },
        { "var x = f.getChildFile(\"sub\").getRelativePathFrom(f.getChildFile(\"a.txt\"));", "sub", { "otherFile is not a directory" } },
        { "var x = f.getChildFile(\"sub\").getRelativePathFrom(1);", "", { "otherFile is not a file" } },
        { "var g = f.getChildFile(\"d.xml\"); var ok = g.writeAsXmlFile({a: 1, b: \"two\", c: [3, 4]}, \"Data\"); var o = g.loadFromXmlFile(); var x = ok && o.b == \"two\" && g.loadAsString().contains(\"<Data \");", true, {} },
        { "var x = f.getChildFile(\"bad.xml\").writeAsXmlFile({a: 1}, \"bad tag\") || f.getChildFile(\"bad.xml\").isFile();", false, {} },
        { "var x = isDefined(f.getChildFile(\"a.txt\").loadFromXmlFile());", false, {} },
        { "var x = f.getRedirectedFolder().isSameFileAs(f) && f.getChildFile(\"linked\").getRedirectedFolder().isSameFileAs(f.getChildFile(\"real\"));", true, {} },
        { "var x = f.getChildFile(\"a.txt\").getRedirectedFolder().isSameFileAs(f.getChildFile(\"a.txt\"));", true, { "getRedirectedFolder() must be used with a directory" } },
        // the contents bodies work without an owning processor too
        { "var x = f.getChildFile(\"a.wav\").writeAudioFile([0.5], 44100, 24) && f.getChildFile(\"a.wav\").loadAudioMetadata().BitDepth == 24 && !isDefined(f.loadAsMidiFile(0));", true, {} },
    };

    for (const auto& c : cases)
    {
        juce::ReferenceCountedObjectPtr<mivo::ScriptingObjects::ScriptFile> folder(new mivo::ScriptingObjects::ScriptFile(nullptr, t.folder));
        MivoJavascriptEngine engine;
        engine.registerApiClass(folder.get());
        engine.setRootProperty("folder", juce::var(folder.get()));

        mivo::ScopedScriptErrorCollector errors;
        auto r = engine.execute(juce::String("const var f = folder; ") + c.script, true, "onInit");
        ASSERT_TRUE(r.wasOk()) << c.script << ": " << r.getErrorMessage();
        EXPECT_TRUE(mivo::test::sameValue(engine.getRootObject()->getProperty("x"), c.expected)) << c.script;
        EXPECT_EQ(errors.messages, c.reported) << c.script;
    }
}

TEST(DownloadWrappers, FlagsDecideTheAnswersAndTheStatusText)
{
    using mivo::ScriptingObjects::ScriptDownloadObject;
    ScriptDownloadObject::Ptr d(new ScriptDownloadObject(nullptr, juce::URL("https://example.org/file.zip").withParameter("id", "3"), {},
                                                         juce::File("/tmp/file.zip"), {}));

    auto call = [&d](const char* method) {
        int index = -1, numArgs = -1;
        d->findFunction(method, index, numArgs);
        EXPECT_EQ(numArgs, 0) << method;
        return d->callFunction(index, nullptr, 0);
    };

    EXPECT_EQ(call("getStatusText").toString(), "Waiting");
    EXPECT_EQ(call("getDownloadSpeed"), juce::var(0));
    EXPECT_FALSE((bool) call("stop"));
    EXPECT_TRUE((bool) call("resume"));

    d->transferRunning = true;
    EXPECT_EQ(call("getStatusText").toString(), "Downloading");
    EXPECT_FALSE((bool) call("resume"));
    EXPECT_TRUE((bool) call("stop"));
    EXPECT_TRUE((bool) call("abort"));

    d->transferRunning = false;
    EXPECT_EQ(call("getStatusText").toString(), "Aborted");
    EXPECT_FALSE((bool) call("abort"));
    EXPECT_FALSE((bool) call("resume"));

    d->abortRequested = false;
    d->attemptDone = true;
    EXPECT_EQ(call("getStatusText").toString(), "Completed");
    EXPECT_FALSE((bool) call("resume"));

    d->attemptDone = false;
    EXPECT_EQ(call("getStatusText").toString(), "Paused");

    EXPECT_EQ(call("getFullURL").toString(), "https://example.org/file.zip");
    EXPECT_EQ((double) call("getNumBytesDownloaded"), 0.0);
    EXPECT_EQ((double) call("getProgress"), 0.0);
    EXPECT_EQ(mivo::ScriptingObjects::ScriptFile::fromVar(call("getDownloadedTarget"))->file, juce::File("/tmp/file.zip"));
}
