/*
 * Checks the Engine and FileSystem functions that reach outside the engine: web links, dialogs,
 * file choosers, the clipboard and the host's latency. Recording objects take the place of the
 * system, so nothing really opens and a test can read what was asked. Links, dialogs and choosers
 * are deferred, so a test first checks that nothing happened during the script call and then pumps
 * messages until it does. The replacements are installed globally, and each test puts the previous
 * one back before it ends. A last test covers macro names, the lowest key and the compile
 * progress, which stay inside the engine.
 */
#include "scripting/api/EngineScriptRig.h"

#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/services/ControllerServices.h"
#include "scripting/api/EngineDialogs.h"
#include "scripting/api/HostProcessor.h"
#include "scripting/api/ScriptDesktopAccess.h"
#include "scripting/api/ScriptingApiEngine.h"

using namespace mivo;
using namespace mivo::test;
using ScriptingApi::Engine;
using ScriptingApi::EngineDialogs;
using ScriptingApi::ScriptDesktopAccess;

namespace
{
/** Records what the Engine asks of the system and answers questions as told. */
struct RecordingDialogs : public EngineDialogs
{
    // Installs itself and remembers the dialogs it replaces. The destructor puts them back, so
    // declaring one as a local limits it to that scope.
    RecordingDialogs() { previous = EngineDialogs::set(this); }
    ~RecordingDialogs() override { EngineDialogs::set(previous); }

    // Keeps the callback without calling it, so the test decides when and how the user answers. A
    // new question replaces the callback of the one before.
    void askOkCancel(const juce::String& title, const juce::String& message, std::function<void(bool)> onAnswer) override
    {
        questions.add(title + "|" + message);
        answer = std::move(onAnswer);
    }

    void showMessage(const juce::String& title, const juce::String& message, int type) override
    {
        messages.add(title + "|" + message + "|" + juce::String(type));
    }

    bool openLink(const juce::String& url) override
    {
        links.add(url);
        // The time is kept to measure the delay between the script call and the opening.
        linkTimes.add(juce::Time::getMillisecondCounter());
        return true;
    }

    juce::StringArray questions, messages, links;
    juce::Array<juce::uint32> linkTimes;
    std::function<void(bool)> answer;
    EngineDialogs* previous = nullptr;
};

/** Stands in for the desktop: keeps the clipboard text and answers choosers with a set file. */
struct RecordingDesktop : public ScriptDesktopAccess
{
    RecordingDesktop() { previous = ScriptDesktopAccess::set(this); }
    ~RecordingDesktop() override { ScriptDesktopAccess::set(previous); }

    juce::String getClipboardText() override { return clipboard; }
    void copyToClipboard(const juce::String& text) override { clipboard = text; }

    // Answers before it returns. An empty file as the answer stands for a cancelled chooser.
    void chooseFile(const FileRequest& request, std::function<void(juce::File)> onChosen) override
    {
        // The request is packed into one text that ends in two digits, for saving and for
        // directory: "10" is a save chooser and "01" a folder chooser.
        requests.add(request.title + "|" + request.start.getFullPathName() + "|" + request.wildcard + "|"
                     + juce::String((int) request.forSaving) + juce::String((int) request.directory));
        onChosen(answer);
    }

    juce::String clipboard;
    juce::StringArray requests;
    juce::File answer;
    ScriptDesktopAccess* previous = nullptr;
};
} // namespace

TEST(EngineSystem, OnlyPlainWebLinksReachTheBrowserAndOnlyLater)
{
    EngineRig rig;
    RecordingDialogs dialogs;

    struct LinkCase
    {
        const char* text;
        bool opens;
    };

    // A link needs the scheme http or https, in upper or lower case, and a host after it. Text
    // with a space, quote, backtick, dollar sign or backslash is refused even if it starts
    // correctly, and so is anything before the scheme, such as a dash.
    const LinkCase cases[] = {
        { "https://www.orvandel.com/manual?page=2#top", true },
        { "http://localhost:8080/", true },
        { "HTTPS://EXAMPLE.ORG", true },
        { "", false },
        { "www.orvandel.com", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https://x.org/$(touch /tmp/owned)", false },
        { "https://x.org/`id`", false },
        { "https://x.org/\" || rm -rf ~", false },
        { "https://x.org/a b", false },
        { "https://x.org/a\\b", false },
        { "/usr/bin/xterm", false },
        { "-https://x.org", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(EngineDialogs::isWebLink(c.text), c.opens) << c.text;

    // Taken before the script runs, so the measured time can't be shorter than the real delay.
    const auto start = juce::Time::getMillisecondCounter();
    // Three links are asked for and just the first passes isWebLink, so a single one may arrive.
    rig.run("Engine.openWebsite(\"https://www.orvandel.com/manual\"); Engine.openWebsite(\"file:///etc/passwd\");"
            "Engine.openWebsite(\"https://x.org/$(id)\"); var r = 1;");
    EXPECT_TRUE(dialogs.links.isEmpty()) << "the link opens after the script went on";

    ASSERT_TRUE(pumpUntil([&] { return dialogs.links.size() == 1; }, 3000));
    EXPECT_EQ(dialogs.links[0], "https://www.orvandel.com/manual");
    // The 20 ms allow for the coarseness of timers. Subtracting the unsigned counters gives the
    // right distance even if the counter wraps in between.
    EXPECT_GE((int) (dialogs.linkTimes[0] - start), Engine::websiteDelayMs - 20);

    // Nothing else follows.
    pumpUntil([] { return false; }, 2 * Engine::websiteDelayMs);
    EXPECT_EQ(dialogs.links.size(), 1);
}

TEST(EngineSystem, QuestionsAndMessagesAreShownLaterAndAnswerThroughTheScript)
{
    EngineRig rig;
    RecordingDialogs dialogs;

    // The answers are collected in a script array, which outlives this run and can be read from
    // C++ later.
    rig.run("var answers = []; Engine.showYesNoWindow(\"Delete\", \"Delete **all** presets?\", function(ok) { answers.push(ok); });"
            "Engine.showMessageBox(\"Done\", \"Saved.\", 0); var r = 1;");
    EXPECT_TRUE(dialogs.questions.isEmpty()) << "nothing is shown before the call returned";
    EXPECT_TRUE(dialogs.messages.isEmpty());

    ASSERT_TRUE(pumpUntil([&] { return dialogs.questions.size() == 1 && dialogs.messages.size() == 1; }, 3000));
    // The text arrives unchanged, with its asterisks.
    EXPECT_EQ(dialogs.questions[0], "Delete|Delete **all** presets?");
    EXPECT_EQ(dialogs.messages[0], "Done|Saved.|0");

    // Calling an empty std::function throws, so the callback is checked first.
    ASSERT_TRUE(dialogs.answer != nullptr);
    dialogs.answer(true);
    // The script function runs after the answer was given, so the test has to wait for the array
    // to grow.
    ASSERT_TRUE(pumpUntil([&] { return getScriptProperty(*rig.processor, "answers").size() == 1; }, 3000));
    EXPECT_EQ(asJson(getScriptProperty(*rig.processor, "answers")), "[true]");

    // The holder keeps the function: the script may drop its own reference.
    rig.run("function ask() { Engine.showYesNoWindow(\"Again\", \"?\", function(ok) { answers.push(ok); }); } ask(); var r = 1;");
    ASSERT_TRUE(pumpUntil([&] { return dialogs.questions.size() == 2; }, 3000));
    // By now the callback is that of the second question, so this answers the new one.
    dialogs.answer(false);
    ASSERT_TRUE(pumpUntil([&] { return getScriptProperty(*rig.processor, "answers").size() == 2; }, 3000));
    EXPECT_EQ(asJson(getScriptProperty(*rig.processor, "answers")), "[true, false]");
}

TEST(EngineSystem, WithoutTheInterfaceAQuestionIsAnsweredCancelAndAMessageIsLogged)
{
    EngineRig rig;
    // Takes the system dialogs away and keeps them for the end of the test, since the setting is
    // shared by the whole program.
    auto* system = EngineDialogs::setSystem(nullptr);

    rig.run("var answers = []; Engine.showYesNoWindow(\"Delete\", \"Sure?\", function(ok) { answers.push(ok); }); var r = 1;");
    EXPECT_TRUE(pumpUntil([&] { return getScriptProperty(*rig.processor, "answers").size() == 1; }, 3000));
    EXPECT_EQ(asJson(getScriptProperty(*rig.processor, "answers")), "[false]");

    // answer starts as true, so the false expected below must come from the callback.
    bool answered = false, answer = true;
    // Without an interface the callback runs before askOkCancel returns. That is why it can
    // capture local variables by reference and be checked on the next line.
    EngineDialogs::get().askOkCancel("Q", "?", [&](bool ok) { answered = true; answer = ok; });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(answer);

    EngineDialogs::setSystem(system);
}

TEST(EngineSystem, ChoosersAndTheClipboardGoThroughTheDesktopAndAreEmptyWithoutOne)
{
    EngineRig rig;
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const auto chosen = folder.getChildFile("take.wav");

    {
        RecordingDesktop desktop;
        desktop.answer = chosen;

        // start and chosen are script variables that the later runs in this test use again. The
        // second argument of browse selects saving, so the first call is a save chooser and the
        // second an open one.
        rig.run("var chosen = []; var start = FileSystem.fromAbsolutePath(\"" + folder.getFullPathName() + "\");"
                "FileSystem.browse(start, true, \"*.wav\", function(f) { chosen.push(f.toString(0)); });"
                "FileSystem.browse(start, false, \"*.mid\", function(f) { chosen.push(f.toString(0)); });"
                "FileSystem.browseForDirectory(start, function(f) { chosen.push(f.toString(0)); }); var r = 1;");
        EXPECT_TRUE(desktop.requests.isEmpty()) << "the chooser opens after the script went on";
        ASSERT_TRUE(pumpUntil([&] { return getScriptProperty(*rig.processor, "chosen").size() == 3; }, 3000));

        const auto start = folder.getFullPathName();
        // The requests have to arrive in the order of the calls. A folder chooser has no wildcard,
        // which leaves an empty part between the two bars.
        const juce::StringArray expected { "Save file|" + start + "|*.wav|10", "Open file|" + start + "|*.mid|00",
                                           "Browse for directory|" + start + "||01" };
        EXPECT_EQ(desktop.requests, expected);
        EXPECT_EQ(getScriptProperty(*rig.processor, "chosen")[0].toString(), chosen.getFullPathName());

        // The clipboard is used directly within the call, so nothing has to be pumped before the
        // check.
        rig.run("Engine.copyToClipboard(\"Preset: Warm\"); var r = Engine.getClipboardContent();");
        EXPECT_EQ(desktop.clipboard, "Preset: Warm");
        EXPECT_EQ(rig.run("var r = Engine.getClipboardContent();").toString(), "Preset: Warm");

        // Nothing chosen: the function is not called.
        desktop.answer = juce::File();
        rig.run("FileSystem.browse(start, false, \"*\", function(f) { chosen.push(1); }); var r = 1;");
        // The array isn't expected to grow, so the test waits for the request instead. The short
        // pump after it leaves time for an unwanted callback to arrive.
        ASSERT_TRUE(pumpUntil([&] { return desktop.requests.size() == 4; }, 3000));
        pumpMessages(20);
        EXPECT_EQ(getScriptProperty(*rig.processor, "chosen").size(), 3);
    }

    // Headless: an empty clipboard that keeps nothing, and every chooser picks nothing.
    auto* system = ScriptDesktopAccess::set(nullptr);
    rig.run("Engine.copyToClipboard(\"lost\");");
    EXPECT_EQ(rig.run("var r = Engine.getClipboardContent();").toString(), "");
    rig.run("FileSystem.browseForDirectory(start, function(f) { chosen.push(2); }); var r = 1;");
    // With no desktop there is no event to wait for, so the messages are pumped for a fixed time.
    pumpMessages(50);
    EXPECT_EQ(getScriptProperty(*rig.processor, "chosen").size(), 3);
    ScriptDesktopAccess::set(system);
}

TEST(EngineSystem, LatencyReachesTheHostProcessorTheRegisteredFinderFinds)
{
    // Refers to a variable of the test instead of holding its own value. The finder makes a new
    // host for each request, so a value kept inside would be lost between setting and reading.
    struct RecordingHost : public HostProcessor
    {
        explicit RecordingHost(int& l) : latency(l) {}
        void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        void setNonRealtime(bool) override {}
        int getLatencySamples() const override { return latency; }
        void setLatencySamples(int numSamples) override { latency = numSamples; }
        int& latency;
    };

    EngineRig rig;
    int latency = 7;
    MainController* asked = nullptr;
    // The finder notes which controller it was asked about, so the test can tell that the Engine
    // passes its own.
    auto previous = HostProcessor::setFinder([&](MainController& mc) -> std::unique_ptr<HostProcessor> {
        asked = &mc;
        return std::make_unique<RecordingHost>(latency);
    });

    expectTable(rig, { { "Engine.getLatencySamples()", "7" } });
    EXPECT_EQ(asked, &rig.mc);
    rig.run("Engine.setLatencySamples(256);");
    EXPECT_EQ(latency, 256);
    // A negative latency is raised to 0 before it reaches the host.
    rig.run("Engine.setLatencySamples(-3);");
    EXPECT_EQ(latency, 0);

    // No finder (the engine alone): nothing to tell, and no latency.
    HostProcessor::setFinder(nullptr);
    rig.run("Engine.setLatencySamples(64);");
    EXPECT_EQ(latency, 0);
    expectTable(rig, { { "Engine.getLatencySamples()", "0" } });

    HostProcessor::setFinder(std::move(previous));
}

TEST(EngineSystem, FrontendMacrosKeyboardAndCompileProgress)
{
    EngineRig rig;
    auto* chain = rig.mc.getMainSynthChain();
    // Reads a macro name by its C++ index, which is one below the script's number: name(1) is
    // Engine.getMacroName(2).
    auto name = [chain](int i) { return chain->getMacroControlData(i)->getMacroName(); };

    rig.run("Engine.setFrontendMacros([\"Cutoff\", \"Drive\"]);");
    EXPECT_TRUE(rig.mc.getMacroManager().macrosNamed.load());
    EXPECT_EQ(name(0), "Cutoff");
    EXPECT_EQ(name(1), "Drive");
    // Macros beyond the end of the list get an empty name.
    EXPECT_EQ(name(7), "");
    expectTable(rig, { { "Engine.getMacroName(2)", "\"Drive\"" } });

    // Not an array: withdrawn, the names stay.
    rig.run("Engine.setFrontendMacros(\"Cutoff\");");
    EXPECT_FALSE(rig.mc.getMacroManager().macrosNamed.load());
    EXPECT_EQ(name(0), "Cutoff");

    // An empty array is not treated like a value that isn't an array: it also withdraws the
    // macros, but clears all eight names. "A" is set first so that there is a name to clear.
    rig.run("Engine.setFrontendMacros([\"A\"]); Engine.setFrontendMacros([]);");
    EXPECT_FALSE(rig.mc.getMacroManager().macrosNamed.load());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(name(i), "") << i;

    // Nine entries meet eight macros. The ninth has no place and raises no error, and the numbers
    // are turned into text, so the last macro is named "8".
    rig.run("Engine.setFrontendMacros([1, 2, 3, 4, 5, 6, 7, 8, 9]);");
    EXPECT_EQ(name(7), "8");

    rig.run("Engine.setLowestKeyToDisplay(24);");
    EXPECT_EQ(rig.mc.getKeyboardState().getStoredKeyNumber(), 24);

    // The call has no effect that is read back here; the check is that a script may make it
    // without an error.
    EXPECT_TRUE(rig.tryRun("Engine.setCompileProgress(0.5);").wasOk());
}
