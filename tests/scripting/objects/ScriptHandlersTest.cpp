/*
 * Exercises the script objects for macro connections, learned MIDI controllers and overlay errors,
 * both from script code and through direct C++ calls. A test first compiles an onInit snippet
 * through HandlerRig, which creates the objects for that compilation and keeps plain pointers to
 * them, so the pointers can be used after a compile but not before. Script callbacks pass what
 * they receive to report(), and the text travels through the error sink to reports() and
 * waitForReports(). The outcome is then compared as JSON or read from the controller's own
 * handlers. Much of it arrives later over the message loop, so tests wait for a number of reports
 * before they look.
 */
#include "scripting/objects/RoutingObjectsRig.h"

#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/objects/ScriptHandlers.h"

using namespace mivo;
using namespace mivo::test;
using namespace mivo::ScriptingObjects;

namespace
{
/** The rig with "Macros", "Automation" and "Errors" in every compilation. Script callbacks
    report what they receive as "Assertion failure: <text>" through the error sink, which the
    test reads from its own thread without racing the script thread. */
struct HandlerRig : public ObjectsRig
{
    HandlerRig()
    {
        // Set before the first compile, because registerApiClasses() calls this function while the
        // compilation prepares its engine. A later compile replaces the three pointers with those
        // of new objects.
        processor->addGlobals = [this](ObjectsScriptProcessor& p, MivoJavascriptEngine& e) {
            macros = new ScriptedMacroHandler(&p, &mc);
            automation = new ScriptedMidiAutomationHandler(&p, &mc);
            errors = new ScriptErrorHandler(&p, &mc);
            // The var holds a reference to the object, so the engine's property keeps it alive.
            // The rig's own pointer counts for nothing and must not be used once the engine has
            // let go.
            e.setRootProperty("Macros", juce::var(macros));
            e.setRootProperty("Automation", juce::var(automation));
            e.setRootProperty("Errors", juce::var(errors));
        };
    }

    // Puts report() in front of the snippet. It works by handing the text to an assertion that
    // fails for strings, so a callback has to pass a string: "update:" + list.length qualifies, a
    // bare number would not.
    juce::Result compileWithReport(const juce::String& onInit)
    {
        return compile("function report(text) { return 0 + Console.assertNoString(text); }\n" + onInit).r;
    }

    /** The texts the script reported, in order. */
    juce::StringArray reports() const
    {
        juce::StringArray r;

        // Refusals such as "macroIndex must be between 0 and 8" land in the same sink, so the
        // prefix separates the script's own reports from them. The prefix itself is cut off.
        for (auto& m : sink.get())
            if (m.startsWith("Assertion failure: "))
                r.add(m.fromFirstOccurrenceOf("Assertion failure: ", false, false));

        return r;
    }

    // Pumps the message loop until n reports exist in total, counting those from onInit, and gives
    // false at the timeout. More than n also ends the wait, so a test that cares about surplus
    // reports has to compare the list afterwards.
    bool waitForReports(int n, int timeoutMs = 3000)
    {
        return pumpUntil([&] { return reports().size() >= n; }, timeoutMs);
    }

    RecordingErrorSink sink;
    // The three pointers stay null until the first compile has run addGlobals.
    ScriptedMacroHandler* macros = nullptr;
    ScriptedMidiAutomationHandler* automation = nullptr;
    ScriptErrorHandler* errors = nullptr;
};

} // namespace

// Feeds a list with two usable and five faulty entries. A faulty entry is reported and left out
// without stopping the ones around it, and the usable ones are read back with their defaults
// filled in.
TEST(ScriptedMacroHandler, ReplacesTheConnectionsFromAListAndReadsThemBack)
{
    HandlerRig rig;
    ASSERT_TRUE(rig.compileWithReport("var none = Macros.getMacroDataObject();").wasOk());
    EXPECT_EQ(json(rig.get("none")), "[]");

    // An attribute may be given by name or by index: 2 comes back as "C", the third of A to D. The
    // second entry's full range is empty (0.5 to 0.5), so its Start and End, 0.1 to 0.9, become
    // the full range. Macro index 8 is refused, although the message speaks of "between 0 and 8".
    rig.macros->setMacroDataFromObject(juce::JSON::parse(R"([
        { "MacroIndex": 0, "Processor": "Params", "Attribute": "A", "Start": 0.2, "End": 0.8 },
        { "MacroIndex": 0, "Processor": "Params", "Attribute": 2, "FullStart": 0.5, "FullEnd": 0.5, "Start": 0.1, "End": 0.9, "Inverted": true },
        { "MacroIndex": 8, "Processor": "Params", "Attribute": "A" },
        { "MacroIndex": 3, "Processor": "Nowhere", "Attribute": "A" },
        { "MacroIndex": 1, "Processor": "Params", "Attribute": "Typo" },
        { "MacroIndex": 1, "Processor": "Params", "Attribute": 17 },
        { "MacroIndex": 5, "Processor": "Params" }
    ])"));

    // The comparison is made on JSON text, so the order of the properties counts as well as their
    // values. The first entry named no full range and reads back with 0 to 1.
    EXPECT_EQ(json(rig.macros->getMacroDataObject()),
              json(juce::JSON::parse(R"([
        { "MacroIndex": 0, "Processor": "Params", "Attribute": "A", "FullStart": 0.0, "FullEnd": 1.0, "Inverted": false, "Interval": 0.0, "Skew": 1.0, "Start": 0.2, "End": 0.8 },
        { "MacroIndex": 0, "Processor": "Params", "Attribute": "C", "FullStart": 0.1, "FullEnd": 0.9, "Inverted": true, "Interval": 0.0, "Skew": 1.0, "Start": 0.1, "End": 0.9 }
    ])")));

    for (auto* text : { "macroIndex must be between 0 and 8", "module with ID Nowhere does not exist", "module Params has no attribute Typo",
                        "module Params has no attribute 17", "macro object needs property Attribute" })
        EXPECT_TRUE(rig.sink.contains(text)) << text;

    // The connections drive their attributes in their own ranges.
    rig.mc.getMacroChain()->getMacroControlData(0)->setValue(127.0f);
    // 127 is the top of the macro's range. The first connection therefore gives its end, 0.8,
    // while the inverted one runs from 0.9 down and gives its start, 0.1.
    EXPECT_NEAR(rig.params->values[0].load(), 0.8f, 1e-6);
    EXPECT_NEAR(rig.params->values[2].load(), 0.1f, 1e-6) << "inverted";
    // Had the refused entry with attribute 17 become a connection, its write would have been
    // counted here, since the probe has just the indices 0 to 3.
    EXPECT_EQ(rig.params->outOfRangeWrites.load(), 0);

    rig.macros->setMacroDataFromObject("not a list");
    EXPECT_EQ(rig.macros->getMacroDataObject().size(), 2) << "a value that is no list changes nothing";

    // An empty array is still a list, so it replaces the two connections with none, unlike the
    // string above.
    rig.macros->setMacroDataFromObject(juce::Array<juce::var>());
    EXPECT_EQ(json(rig.macros->getMacroDataObject()), "[]");
}

TEST(ScriptedMacroHandler, TheUpdateCallbackRunsAtOnceAndThenOncePerBurstOfChanges)
{
    HandlerRig rig;
    ASSERT_TRUE(rig.compileWithReport("Macros.setUpdateCallback(function(list) { report(\"update:\" + list.length); });").wasOk());
    // Needs no wait: setting the callback calls it during onInit, when there are no connections
    // yet, so the length is 0.
    EXPECT_EQ(rig.reports().joinIntoString(","), "update:0");

    // Three connections arrive in one call, across two macros. The script must hear of them once,
    // with the finished list of 3, and not as 1, 2, 3.
    rig.macros->setMacroDataFromObject(juce::JSON::parse(R"([
        { "MacroIndex": 0, "Processor": "Params", "Attribute": "A" },
        { "MacroIndex": 2, "Processor": "Params", "Attribute": "B" },
        { "MacroIndex": 2, "Processor": "Params", "Attribute": "D" } ])"));

    ASSERT_TRUE(rig.waitForReports(2));
    // The wait above ends with the second report. Pumping on gives a surplus third one the time to
    // show up in the comparison.
    pumpMessages(150);
    EXPECT_EQ(rig.reports().joinIntoString(","), "update:0,update:3");
}

TEST(ScriptedMacroHandler, ExclusiveModeKeepsOneConnectionPerMacro)
{
    HandlerRig rig;
    ASSERT_TRUE(rig.compileWithReport("Macros.setExclusiveMode(true);").wasOk());
    // The mode is a flag of the controller's macro manager, so it also governs connections that
    // come from outside this script object.
    EXPECT_TRUE(rig.mc.getMacroManager().oneConnectionPerMacro);

    // Both entries name macro 4. They are taken in order and the later one pushes out the earlier,
    // so B remains.
    rig.macros->setMacroDataFromObject(juce::JSON::parse(R"([
        { "MacroIndex": 4, "Processor": "Params", "Attribute": "A" },
        { "MacroIndex": 4, "Processor": "Params", "Attribute": "B" } ])"));

    const auto list = rig.macros->getMacroDataObject();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["Attribute"].toString(), "B");
    rig.mc.getMacroManager().oneConnectionPerMacro = false;
}

TEST(ScriptedMidiAutomationHandler, ReadsAndReplacesTheLearnedControllers)
{
    HandlerRig rig;
    ASSERT_TRUE(rig.compileWithReport("var none = Automation.getAutomationDataObject();"
                                      "Automation.setUpdateCallback(function(list) { report(\"automation:\" + list.length); });")
                    .wasOk());
    EXPECT_EQ(json(rig.get("none")), "[]");
    EXPECT_EQ(rig.reports().joinIntoString(","), "automation:0") << "called once at once";

    rig.automation->setAutomationDataFromObject(juce::JSON::parse(R"([
        { "Controller": 7, "Processor": "Params", "MacroIndex": -1, "Start": 0.0, "End": 1.0, "FullStart": 0.0, "FullEnd": 1.0,
          "Skew": 1.0, "Interval": 0.0, "Attribute": "B", "Inverted": false } ])"));

    auto& handler = rig.mc.getMidiControllerAutomationHandler();
    ASSERT_EQ(handler.getNumAssignments(), 1);
    // The entry named the attribute "B", and the probe registers A, B, C, D in that order, so the
    // handler stores it under index 1.
    EXPECT_EQ(handler.getControllerNumberFor(rig.params, 1), 7);

    const auto list = rig.automation->getAutomationDataObject();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ((int) list[0]["Controller"], 7);
    EXPECT_EQ(list[0]["Processor"].toString(), "Params");
    EXPECT_EQ(list[0]["Attribute"].toString(), "B");

    ASSERT_TRUE(rig.waitForReports(2));
    // Entry 0 is the call made while the callback was set. This is the one caused by the new list,
    // with its single assignment.
    EXPECT_EQ(rig.reports()[1], "automation:1");

    rig.automation->setAutomationDataFromObject(juce::Array<juce::var>());
    EXPECT_EQ(handler.getNumAssignments(), 0);
}

TEST(ScriptedMidiAutomationHandler, ShapesTheLearnPopupAndSetsTheModes)
{
    HandlerRig rig;
    // 1 and 64 are usable controller numbers, while the other three lie outside 0 to 127. They
    // must neither spoil the two good ones nor fail the compilation.
    ASSERT_TRUE(rig.compileWithReport("Automation.setControllerNumbersInPopup([1, -1, 64, 2147483647, 128]);"
                                      "Automation.setControllerNumberNames(\"Knob\", [\"Zero\", \"One\"]);"
                                      "Automation.setExclusiveMode(true); Automation.setConsumeAutomatedControllers(false);")
                    .wasOk());

    auto& handler = rig.mc.getMidiControllerAutomationHandler();

    // Walks the whole controller range, so a number that was let in by mistake shows up as well as
    // one that is missing.
    for (int cc = 0; cc < 128; ++cc)
        EXPECT_EQ(handler.isControllerAllowed(cc), cc == 1 || cc == 64) << cc;

    EXPECT_EQ(rig.sink.count("Illegal controller number"), 2);
    EXPECT_EQ(handler.getControllerLabel(), "Knob");
    // Names go by position in their list, so controller 1 gets the second name, whatever numbers
    // the popup list holds.
    EXPECT_EQ(handler.getControllerName(1), "One");
    EXPECT_TRUE(handler.isExclusive());

    // A value that is no list lifts the restriction here. The macro handler treats such a value
    // differently and keeps what it has.
    rig.automation->setControllerNumbersInPopup("none");
    EXPECT_FALSE(handler.hasAllowedControllers());
}

// Follows several active states at once. A lower number wins, and when the winner is cleared the
// callback runs again for the next one that is still active.
TEST(ScriptErrorHandler, TheCurrentLevelIsTheLowestActiveStateAndTheCallbackGetsItsText)
{
    HandlerRig rig;
    // Both calls are made in onInit, before a state is active. The text "x" is kept for
    // SamplesNotFound, which is state 10, until that state occurs.
    ASSERT_TRUE(rig.compileWithReport("Errors.setCustomMessageToShow(Errors.SamplesNotFound, \"x\");"
                                      "Errors.setErrorCallback(function(state, message) { report(\"error:\" + state + \":\" + message); });")
                    .wasOk());
    EXPECT_TRUE(rig.reports().isEmpty()) << "setting the callback calls nothing";

    // Sends one overlay state and waits for its callback before the next is sent, so the reports
    // keep a known order. The last argument is the running total of reports, not the number of new
    // ones.
    const auto overlay = [&](int state, const juce::String& text, int expectedReports) {
        rig.mc.sendOverlayMessage(state, text);
        EXPECT_TRUE(rig.waitForReports(expectedReports)) << state;
    };

    overlay(12, "y", 1);
    // 10 is lower than 12 and takes over. It comes with an empty text, so the callback gets the
    // custom "x" set in onInit.
    overlay(10, "", 2);
    EXPECT_EQ(rig.errors->getCurrentErrorLevel(), 10);
    EXPECT_EQ(rig.errors->getNumActiveErrors(), 2);

    // State 12 was still active behind 10. Clearing 10 brings it back, and the callback hears "y"
    // a second time.
    rig.errors->clearErrorLevel(10);
    ASSERT_TRUE(rig.waitForReports(3));
    EXPECT_EQ(rig.reports().joinIntoString(","), "error:12:y,error:10:x,error:12:y");

    // The overlay's own text replaces an earlier custom one of a message-carrying state.
    rig.errors->setCustomMessageToShow(13, "before");
    overlay(13, "after", 4);
    EXPECT_EQ(rig.reports()[3], "error:12:y") << "12 is still the lowest";
    rig.errors->clearErrorLevel(12);
    ASSERT_TRUE(rig.waitForReports(5));
    EXPECT_EQ(rig.reports()[4], "error:13:after");

    // By now 13 is the last active state. Neither this call nor clearAllErrors() on an empty set
    // may call the script, and the pumping below gives a late call time to appear.
    rig.errors->clearErrorLevel(13);
    rig.errors->clearAllErrors();
    pumpMessages(100);
    EXPECT_EQ(rig.reports().size(), 5) << "clearing the last state notifies nothing";
    EXPECT_EQ(rig.errors->getErrorMessage(), "");
    EXPECT_EQ(rig.errors->getCurrentErrorLevel(), -1);
}

TEST(ScriptErrorHandler, SimulatedStatesArriveLikeRealOnesAndOnlyOverlayStatesKeepTexts)
{
    HandlerRig rig;
    ASSERT_TRUE(rig.compileWithReport("Errors.setCustomMessageToShow(2147483647, \"huge\");"
                                      "Errors.setCustomMessageToShow(14, \"wrong\");"
                                      "Errors.setCustomMessageToShow(-1, \"ignored\");"
                                      "var constants = [Errors.AppDataDirectoryNotFound, Errors.CriticalCustomErrorMessage, Errors.SamplesNotInstalled,"
                                      " Errors.SamplesNotFound, Errors.IllegalBufferSize, Errors.CustomErrorMessage, Errors.CustomInformation];")
                    .wasOk());

    EXPECT_EQ(json(rig.get("constants")), "[0, 8, 9, 10, 11, 12, 13]");
    // None of the three numbers given to setCustomMessageToShow matches a constant, yet just two
    // refusals are counted and the compilation goes on.
    EXPECT_EQ(rig.sink.count("Illegal error state"), 2);

    rig.errors->simulateErrorEvent(9);
    ASSERT_TRUE(pumpUntil([&] { return rig.errors->getCurrentErrorLevel() == 9; }));
    // No custom text was set for state 9, so the message falls back to the overlay's own text for
    // it.
    EXPECT_EQ(rig.errors->getErrorMessage(), DeactiveOverlayState::getOverlayTextForState(9));
    EXPECT_TRUE(rig.errors->getErrorMessage().isNotEmpty());

    // No callback: the states are still collected.
    rig.mc.sendOverlayMessage(0, {});
    // 0 is lower than 9 and becomes the current level, while 9 stays in the set, which makes two
    // active states.
    ASSERT_TRUE(pumpUntil([&] { return rig.errors->getCurrentErrorLevel() == 0; }));
    EXPECT_EQ(rig.errors->getNumActiveErrors(), 2);
}
