#include "tests/scripting/api/PresetScriptRig.h"

#include "controller/automation/MacroControlBroadcaster.h"

#include <thread>
#include <vector>

using mivo::test::PresetScriptRig;
using mivo::test::storedControl;

namespace
{
// Every route a restored value can take: a knob with a value listener (B), a follower (F), a host
// parameter (H), a macro knob (M), a plain knob (MT), a radio group, a label, an
// object value, a component the state lacks (D) and one that is not saved (N). The control
// callback notes what it was given and what the other controls hold at that moment.
const char* restoreInit = "var log = []; var uph;\n"
                          "const a = Content.addKnob(\"A\");\n"
                          "const b = Content.addKnob(\"B\");\n"
                          "const f = Content.addKnob(\"F\"); f.set(\"linkedTo\", \"A\");\n"
                          "const h = Content.addKnob(\"H\"); h.set(\"isPluginParameter\", true);\n"
                          "const m = Content.addKnob(\"M\"); m.set(\"max\", 10); m.set(\"macroControl\", \"Macro 2\");\n"
                          "const mt = Content.addKnob(\"MT\");\n"
                          "const r1 = Content.addButton(\"R1\"); r1.set(\"radioGroup\", 3);\n"
                          "const r2 = Content.addButton(\"R2\"); r2.set(\"radioGroup\", 3);\n"
                          "const r3 = Content.addButton(\"R3\"); r3.set(\"radioGroup\", 3);\n"
                          "const l = Content.addLabel(\"L\"); l.set(\"saveInPreset\", true);\n"
                          "const o = Content.addKnob(\"O\");\n"
                          "const d = Content.addKnob(\"D\"); d.set(\"defaultValue\", 0.3);\n"
                          "const n = Content.addKnob(\"N\"); n.set(\"saveInPreset\", false);\n";

const char* restoreControl = "function onControl(component, value) {\n"
                             "  log.push([component.getId(), value, a.getValue(), b.getValue(), f.getValue(), mt.getValue(),"
                             " r1.getValue(), r2.getValue(), r3.getValue()]);\n"
                             "}";

/** Records every value a component's value listener hears. */
struct ValueRecorder : public mivo::WeakCallbackHolder::CallableObject
{
    juce::Result call(mivo::MivoJavascriptEngine*, const juce::var::NativeFunctionArgs& args, juce::var*) override
    {
        values.push_back(args.numArguments > 1 ? (double) args.arguments[1] : -1.0);
        return juce::Result::ok();
    }

    bool isRealtimeSafe() const override { return false; }

    std::vector<double> values;
};

/** The interface above in a controller with macros, its interface in the module tree. */
struct RestoreRig : public PresetScriptRig
{
    RestoreRig()
    {
        const auto r = ui->compile(juce::String("Content.makeFrontInterface(600, 400);\n") + restoreInit, restoreControl);
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
        ui->runJobs();

        mc.root.setMacroValue(1, 0.0f, juce::dontSendNotification);
        ui->component("B")->setValueListener(&recorder);

        ui->runJobs();
        ui->run("log = []");
        recorder.values.clear();
        ui->hostChanges.clear();
    }

    ~RestoreRig() { ui->component("B")->setValueListener(nullptr); }

    static juce::ValueTree state()
    {
        juce::ValueTree s("Content");
        s.addChild(storedControl("ScriptSlider", "A", 0.37), -1, nullptr);
        s.addChild(storedControl("ScriptSlider", "B", 0.61), -1, nullptr);
        s.addChild(storedControl("ScriptSlider", "F", 0.9), -1, nullptr);
        s.addChild(storedControl("ScriptSlider", "H", 0.45), -1, nullptr);
        s.addChild(storedControl("ScriptSlider", "M", 5), -1, nullptr);
        s.addChild(storedControl("ScriptSlider", "MT", 0.2), -1, nullptr);
        s.addChild(storedControl("ScriptButton", "R1", 1), -1, nullptr);
        s.addChild(storedControl("ScriptButton", "R2", 1), -1, nullptr);
        s.addChild(storedControl("ScriptButton", "R3", 0), -1, nullptr);
        s.addChild(storedControl("ScriptLabel", "L", "hi"), -1, nullptr);
        s.addChild(storedControl("ScriptSlider", "O", "JSON{\"x\": 2}"), -1, nullptr);
        s.addChild(storedControl("ScriptSlider", "N", 0.8), -1, nullptr);
        return s;
    }

    /** The log as lines of text, numbers to the last bit. */
    juce::StringArray logLines()
    {
        juce::StringArray lines;

        for (auto& entry : *ui->global("log").getArray())
        {
            juce::StringArray fields;

            for (auto& v : *entry.getArray())
                fields.add(text(v));

            lines.add(fields.joinIntoString(" "));
        }

        return lines;
    }

    static juce::String text(const juce::var& v)
    {
        if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
            return juce::String((double) v, 17);

        if (v.isObject() || v.isArray())
            return juce::JSON::toString(v, true);

        return v.toString();
    }

    ValueRecorder recorder;
};

/** The number as the control path passes it on: through a float. */
juce::String viaFloat(double v)
{
    return juce::String((double) (float) v, 17);
}

/** The lines as one text, one a line. */
juce::String lines(const std::vector<juce::String>& entries)
{
    juce::StringArray all;

    for (const auto& e : entries)
        all.add(e);

    return all.joinIntoString("\n");
}

juce::String exact(double v)
{
    return juce::String(v, 17);
}

/** One expected log line: the id, the value given, then A, B, F, MT, R1, R2 and R3. */
juce::String line(const char* id, const juce::String& given, const juce::String& a, const juce::String& b, const juce::String& f,
                  const juce::String& mt, int r1, int r2, int r3)
{
    juce::StringArray fields;

    for (const auto& field : { juce::String(id), given, a, b, f, mt, exact(r1), exact(r2), exact(r3) })
        fields.add(field);

    return fields.joinIntoString(" ");
}
} // namespace

TEST(RestoreObservables, CallbacksInTheRestoreSeeTheValuesOfEachRouteInComponentOrder)
{
    RestoreRig rig;
    const auto state = RestoreRig::state();

    // Off the message thread the callbacks run inside the restore.
    std::thread loader([&] { rig.ui->content().restoreControlValues(state); });
    loader.join();
    EXPECT_EQ(rig.ui->runJobs(), 0);

    const auto a = viaFloat(0.37), b = viaFloat(0.61), mt = viaFloat(0.2);

    // Every stored value is in place (as the float the control path passes on) before the first
    // callback; the follower F is not saved and follows A. The macro knob M calls no callback,
    // and a radio button that turns on turns the others of its group off before its callback.
    const std::vector<juce::String> expected({
        line("A", a, a, b, a, mt, 1, 1, 0),
        line("B", b, a, b, a, mt, 1, 1, 0),
        line("H", viaFloat(0.45), a, b, a, mt, 1, 1, 0),
        line("MT", mt, a, b, a, mt, 1, 1, 0),
        line("R1", exact(1), a, b, a, mt, 1, 0, 0),
        line("R2", exact(1), a, b, a, mt, 0, 1, 0),
        line("R3", exact(0), a, b, a, mt, 0, 1, 0),
        line("L", "hi", a, b, a, mt, 0, 1, 0),
        line("O", "{\"x\": 2}", a, b, a, mt, 0, 1, 0),
        line("D", viaFloat(0.3), a, b, a, mt, 0, 1, 0),
    });

    EXPECT_EQ(rig.logLines().joinIntoString("\n"), lines(expected));

    // The listener hears the value when the state puts it in place and again from the control path.
    EXPECT_EQ(rig.recorder.values, std::vector<double>({ (double) (float) 0.61, (double) (float) 0.61 }));

    ASSERT_EQ(rig.ui->hostChanges.size(), 1u);
    EXPECT_EQ(rig.ui->hostChanges[0].first, "H");
    EXPECT_EQ(rig.ui->hostChanges[0].second, 0.45f);

    EXPECT_FLOAT_EQ(rig.mc.root.getMacroControlData(1)->getValue(), 63.5f);
    EXPECT_EQ(RestoreRig::text(rig.ui->component("N")->getValue()), exact(0.0));
    EXPECT_EQ(RestoreRig::text(rig.ui->component("M")->getValue()), exact(5.0));
    EXPECT_EQ(RestoreRig::text(rig.ui->component("F")->getValue()), a);
}

TEST(RestoreObservables, OnTheMessageThreadTheCallbacksAreQueuedInTheSameOrderWithTheSameValues)
{
    RestoreRig rig;
    ASSERT_TRUE(rig.mc.getKillStateHandler().isCurrentThreadTheMessageThread());
    rig.ui->content().restoreControlValues(RestoreRig::state());

    // The queued callbacks run after the restore: they were given what the restore passed, and
    // read the values the whole restore left.
    const auto a = viaFloat(0.37), b = viaFloat(0.61), mt = viaFloat(0.2);
    EXPECT_EQ(rig.ui->runJobs(), 10);

    const std::vector<juce::String> expected({
        line("A", a, a, b, a, mt, 0, 1, 0),
        line("B", b, a, b, a, mt, 0, 1, 0),
        line("H", viaFloat(0.45), a, b, a, mt, 0, 1, 0),
        line("MT", mt, a, b, a, mt, 0, 1, 0),
        line("R1", exact(1), a, b, a, mt, 0, 1, 0),
        line("R2", exact(1), a, b, a, mt, 0, 1, 0),
        line("R3", exact(0), a, b, a, mt, 0, 1, 0),
        line("L", "hi", a, b, a, mt, 0, 1, 0),
        line("O", "{\"x\": 2}", a, b, a, mt, 0, 1, 0),
        line("D", viaFloat(0.3), a, b, a, mt, 0, 1, 0),
    });

    EXPECT_EQ(rig.logLines().joinIntoString("\n"), lines(expected));
    EXPECT_EQ(rig.recorder.values, std::vector<double>({ (double) (float) 0.61, (double) (float) 0.61 }));
    EXPECT_EQ(rig.ui->hostChanges.size(), 1u);
    EXPECT_FLOAT_EQ(rig.mc.root.getMacroControlData(1)->getValue(), 63.5f);
}

TEST(RestoreObservables, ARestoreLeavesTheControlHistoryAsItWas)
{
    RestoreRig rig;
    auto* undo = rig.mc.getControlUndoManager();
    undo->clearUndoHistory();

    rig.ui->component("A")->setValueWithUndo(0.125);
    undo->beginNewTransaction();
    ASSERT_TRUE(undo->canUndo());

    std::thread loader([&] { rig.ui->content().restoreControlValues(RestoreRig::state()); });
    loader.join();
    EXPECT_EQ(RestoreRig::text(rig.ui->component("A")->getValue()), viaFloat(0.37));

    // The one step before the restore is all there is to undo.
    ASSERT_TRUE(undo->undo());
    EXPECT_FALSE(undo->canUndo());
}

TEST(RestoreObservables, APresetLoadRunsThePreCallbackBeforeAndThePostCallbackAfterTheControls)
{
    RestoreRig rig;
    rig.ui->engine->setRootProperty("Engine", juce::var(new mivo::ScriptingApi::Engine(rig.ui, &rig.mc)));
    rig.writePreset("P", 0.25);
    rig.run("uph = Engine.createUserPresetHandler()");
    rig.run("uph.setPreCallback(function(file) { log.push([\"pre\"]); })");
    rig.run("uph.setPostCallback(function(file) { log.push([\"post\"]); })");

    rig.run("Engine.loadUserPreset(\"P\")");
    mivo::test::pumpMessages(30);
    rig.ui->runJobs();
    mivo::test::pumpMessages(30);
    rig.ui->runJobs();

    // The preset holds only K's value; every other saved control goes back to its default.
    juce::StringArray ids;

    for (const auto& entry : rig.logLines())
        ids.add(entry.upToFirstOccurrenceOf(" ", false, false));

    EXPECT_EQ(ids.joinIntoString(" "), "pre A B H MT R1 R2 R3 L O D post");
}
