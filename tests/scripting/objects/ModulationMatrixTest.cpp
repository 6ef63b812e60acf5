// The scripted modulation matrix over a real global modulator container: sources, declared
// targets with their receivers and cable connections, undo, state text and the knob's control path.

#include "common/RealtimeGuard.h"
#include "controller/presets/UserPresetHandler.h"
#include "modules/effects/PolyFilterEffect.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "scripting/objects/MatrixTargetDataBase.h"
#include "scripting/objects/ModulatorTargetData.h"
#include "scripting/objects/ParameterTargetData.h"
#include "scripting/objects/RoutingObjectsRig.h"
#include "scripting/objects/ScriptModulationMatrix.h"
#include "toolkit/compression/ZCompressor.h"
#include "toolkit/identifiers/EngineIdentifiers.h"

#include <atomic>
#include <regex>
#include <thread>

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::ScriptModulationMatrix;
using Manager = scriptnode::routing::GlobalRoutingManager;

namespace
{
/** The root holds a global modulator container "GMC" with the time-variant "LFO1" and the
    voice-start "VEL"; the interface script gets a matrix over containerId as "mm". */
struct MatrixRig : public ObjectsRig
{
    // Modules go in before prepareToPlay, so it covers them too. LFO1 is added ahead of VEL, and
    // that order is the one getSourceList and the popup menu's indices report: 0 is LFO1, 1 is
    // VEL. The containerId names what the script's matrix looks for; the container itself is "GMC"
    // whatever is passed.
    explicit MatrixRig(const juce::String& containerId = "GMC")
    {
        gmc = new GlobalModulatorContainer(&mc, "GMC", 256);
        mc.root.getHandler()->add(gmc, nullptr);
        lfo = new SteppedLfo(&mc, "LFO1", Modulation::GainMode);
        gmc->getGainChain()->getHandler()->add(lfo, nullptr);
        velocity = new VelocityMod(&mc, "VEL", 256, Modulation::GainMode);
        gmc->getGainChain()->getHandler()->add(velocity, nullptr);
        mc.root.prepareToPlay(48000.0, 512);

        // The lambda captures this, so the rig has to stay where it was built. It runs during a
        // compile, which means that a second init replaces matrix and that pointers taken from the
        // earlier one must not be used afterwards.
        processor->addGlobals = [this, containerId](ObjectsScriptProcessor& p, MivoJavascriptEngine& e) {
            matrix = new ScriptModulationMatrix(&p, containerId);
            // The var holds a counted reference to the matrix, while the member keeps a plain
            // pointer that does not extend its life.
            e.setRootProperty("mm", juce::var(matrix));
        };
    }

    /** Compiles onInit and expects it to work. */
    void init(const juce::String& onInit)
    {
        // A fatal assertion in a helper leaves the helper, not the test that called it. A test
        // therefore runs on after a failed init.
        const auto r = compile(onInit);
        ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();
        ASSERT_NE(matrix, nullptr);
    }

    // Runs the expression as a statement that assigns to a script global and then reads that
    // global back. Side effects are real: evaluating mm.connect(...) makes the connection. If the
    // run fails the test is marked as failed but continues with whatever result__ holds.
    juce::var eval(const juce::String& expression)
    {
        const auto r = run("var result__ = " + expression + ";");
        EXPECT_TRUE(r.wasOk()) << expression << ": " << r.getErrorMessage();
        return get("result__");
    }

    // Searches from the root, so it finds receivers in any chain below it. The result is null when
    // there is no such module, which some tests check for on purpose.
    Processor* module(const juce::String& id) { return Processor::findProcessorWithId(&mc.root, id); }

    // A source's cable carries the ID of its module, so cable("LFO1") reaches the same cable the
    // container feeds. The cast gives null if the slot is not a cable, and the caller does not own
    // the result.
    Manager::Cable* cable(const juce::String& id)
    {
        auto slot = Manager::getOrCreate(&mc)->getSlotBase(id, Manager::SlotBase::SlotType::Cable);
        return dynamic_cast<Manager::Cable*>(slot.get());
    }

    // Components come from the script's onInit, so look them up after init.
    ScriptingApi::Content::ScriptComponent* component(const juce::String& name)
    {
        return processor->getScriptingContent()->getComponentWithName(name);
    }

    // The cast gives null for a target that was declared with addModulatorTarget.
    ScriptModulationMatrix::ParameterTargetData* parameterTarget(int index)
    {
        return dynamic_cast<ScriptModulationMatrix::ParameterTargetData*>(matrix->getTarget(index));
    }

    // These are plain pointers for the tests to look through; the rig deletes none of them itself.
    GlobalModulatorContainer* gmc = nullptr;
    SteppedLfo* lfo = nullptr;
    VelocityMod* velocity = nullptr;
    ScriptModulationMatrix* matrix = nullptr;
    // Messages pile up until clear() is called, so a test that checks one particular call clears
    // the sink first.
    RecordingErrorSink errors;
};

// The knob is created first because the target refers to it by name. The three slot counts stand
// for voice-start, time-variant and envelope receivers, in that order, so [1, 1, 1] yields "T1
// VS0", "T1 TV0" and "T1 EN0". The text ends with a semicolon so that more script can be appended.
const juce::String knobAndTarget = "const var Knob1 = Content.addKnob(\"Knob1\", 0, 0);"
                                   "mm.setNumModulationSlots([1, 1, 1]);"
                                   "mm.addModulatorTarget({ \"ID\": \"T1\", \"Target\": \"Probe\", \"Chain\": mm.Gain, \"Component\": \"Knob1\" });";

// Declares Knob2 and target P1 on parameter "A" of "Params", whose value the tests read back from
// params->values[0]. Extra properties are placed between the two declarations, so the knob has
// them by the time the target is added.
juce::String parameterTarget(const juce::String& mode, const juce::String& extraKnobProperties = {})
{
    return "const var Knob2 = Content.addKnob(\"Knob2\", 0, 0);" + extraKnobProperties
           + "mm.addParameterTarget({ \"ID\": \"P1\", \"Target\": \"Params\", \"Parameter\": \"A\", \"Component\": \"Knob2\", \"Mode\": \""
           + mode + "\" });";
}

// Callers dereference the result without a check, so the ID must belong to an existing receiver
// module.
GlobalModulator* receiver(MatrixRig& rig, const juce::String& id)
{
    return dynamic_cast<GlobalModulator*>(rig.module(id));
}
} // namespace

// Follows the bypass state of the sources through the life of a target: a source sleeps while no
// connection uses it, wakes with its first one and sleeps again after its last. It also shows that
// the kind of source decides which slot it gets.
TEST(ModulationMatrix, SourcesAreTheContainersModulatorsAndTargetsGetOneReceiverPerSlot)
{
    MatrixRig rig;

    // Construction alone changes no bypass state.
    EXPECT_FALSE(rig.lfo->isBypassed());
    // Declaring a target is what sends the unused sources to sleep, so the check above has to come
    // before this call.
    rig.init(knobAndTarget);

    EXPECT_EQ(json(rig.eval("mm.getSourceList()")), "[\"LFO1\", \"VEL\"]");
    EXPECT_EQ(json(rig.eval("mm.getTargetList()")), "[\"T1\"]");

    // A receiver's ID is the target ID, a code for its kind and an index within that kind. The
    // type is checked as well, since a matching name alone would not prove that the right kind of
    // module was built.
    const std::pair<const char*, juce::Identifier> slots[] = { { "T1 VS0", GlobalVoiceStartModulator::getGlobalTypeName() },
                                                               { "T1 TV0", GlobalTimeVariantModulator::getGlobalTypeName() },
                                                               { "T1 EN0", GlobalEnvelopeModulator::getGlobalTypeName() } };

    for (const auto& [id, type] : slots)
    {
        auto* p = rig.module(id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p->getType(), type);
        // The receivers are direct children of the gain chain, because the target was declared
        // with mm.Gain on this synth.
        EXPECT_EQ(p->getParentProcessorLink(), rig.synth->getGainChain()) << id;
    }

    // Nobody uses the sources yet.
    EXPECT_TRUE(rig.lfo->isBypassed());
    EXPECT_TRUE(rig.velocity->isBypassed());

    EXPECT_TRUE((bool) rig.eval("mm.connect(\"LFO1\", \"T1\", true)"));
    EXPECT_FALSE(rig.lfo->isBypassed());
    EXPECT_TRUE(rig.velocity->isBypassed());
    // LFO1 is time-variant, so it lands in TV0 and leaves the voice-start slot free for VEL.
    EXPECT_EQ(receiver(rig, "T1 TV0")->getOriginalModulator(), rig.lfo);
    EXPECT_FALSE(receiver(rig, "T1 VS0")->isConnected());
    EXPECT_FALSE((bool) rig.eval("mm.canConnect(\"LFO1\", \"T1\")")) << "already connected";
    EXPECT_TRUE((bool) rig.eval("mm.canConnect(\"VEL\", \"T1\")"));

    // The only time-variant slot is taken: a second time-variant source would find none; the
    // voice-start source goes to its own slot.
    EXPECT_TRUE((bool) rig.eval("mm.connect(\"VEL\", \"T1\", true)"));
    EXPECT_EQ(receiver(rig, "T1 VS0")->getOriginalModulator(), rig.velocity);
    EXPECT_FALSE(rig.velocity->isBypassed());

    // An unknown source or target makes connect return false; the script itself goes on, as eval
    // would otherwise report a failed run.
    EXPECT_FALSE((bool) rig.eval("mm.connect(\"Nope\", \"T1\", true)"));
    EXPECT_FALSE((bool) rig.eval("mm.connect(\"LFO1\", \"Nope\", true)"));

    EXPECT_TRUE((bool) rig.eval("mm.connect(\"LFO1\", \"T1\", false)"));
    EXPECT_TRUE(rig.lfo->isBypassed()) << "its last connection went";
    EXPECT_FALSE(receiver(rig, "T1 TV0")->isConnected());
}

// Settings made through the matrix are stored in the receiver module, not in a copy beside it. The
// test writes through the script and then reads both the module and the script's own queries, so a
// wrong conversion in either direction shows up.
TEST(ModulationMatrix, ModulatorTargetIntensitiesAndModesAreReceiverSettings)
{
    MatrixRig rig;
    // "Slots" in a declaration overrides setNumModulationSlots for that target. With [0, 2, 0]
    // there is no "T2 VS0", but there are "T2 TV0" and "T2 TV1".
    rig.init(knobAndTarget
             + "mm.addModulatorTarget({ \"ID\": \"T2\", \"Target\": \"Probe\", \"Chain\": mm.Pitch, \"Component\": \"Knob1\", \"Slots\": [0, 2, 0] });");

    EXPECT_EQ(rig.module("T2 VS0"), nullptr);
    ASSERT_NE(rig.module("T2 TV1"), nullptr);

    ASSERT_TRUE((bool) rig.eval("mm.connect(\"LFO1\", \"T2\", true)"));
    // The script speaks in semitones: 12 is stored as 12 / 12 = 1.0 in the receiver and comes back
    // as 12 from the slider data.
    EXPECT_TRUE((bool) rig.eval("mm.updateIntensity(\"LFO1\", \"T2\", 12)"));
    auto* tv = dynamic_cast<Modulation*>(rig.module("T2 TV0"));
    ASSERT_NE(tv, nullptr);
    EXPECT_FLOAT_EQ(tv->getIntensity(), 1.0f) << "pitch intensities are semitones / 12";
    EXPECT_FLOAT_EQ((float) rig.eval("mm.getIntensitySliderData(\"LFO1\", \"T2\").Value"), 12.0f);
    EXPECT_EQ((double) rig.eval("mm.getIntensitySliderData(\"LFO1\", \"T2\").min"), -12.0);

    EXPECT_TRUE((bool) rig.eval("mm.updateValueMode(\"LFO1\", \"T2\", \"Bipolar\")"));
    EXPECT_TRUE(tv->isBipolar());
    EXPECT_EQ(rig.eval("mm.getValueModeData(\"LFO1\", \"T2\").Value").toString(), "Bipolar");
    // The return value tells whether something changed, so setting the same mode a second time
    // gives false although the mode is valid.
    EXPECT_FALSE((bool) rig.eval("mm.updateValueMode(\"LFO1\", \"T2\", \"Bipolar\")")) << "no change";

    // A gain target offers only scaling.
    ASSERT_TRUE((bool) rig.eval("mm.connect(\"LFO1\", \"T1\", true)"));
    EXPECT_FALSE((bool) rig.eval("mm.updateValueMode(\"LFO1\", \"T1\", \"Bipolar\")"));
    EXPECT_EQ(json(rig.eval("mm.getValueModeData(\"LFO1\", \"T1\")")), "{\"items\": [\"Scale\"], \"Value\": \"Scale\"}");

    // Mode names are case-sensitive. The sink is emptied first so that the message can only come
    // from this call.
    rig.errors.clear();
    EXPECT_FALSE((bool) rig.eval("mm.updateValueMode(\"LFO1\", \"T2\", \"scale\")"));
    EXPECT_TRUE(rig.errors.contains("invalid value mode scale"));
}

// A declaration that fails reports to the error sink and leaves the target list as it was, while
// the script still compiles. Later parts of the test cover declarations that come too late, either
// after onInit or from inside a control callback.
TEST(ModulationMatrix, DeclarationsAreCheckedAndFailingOnesAddNothing)
{
    struct Case
    {
        const char* onInit;
        const char* message;
    };

    // Each bad declaration has one thing wrong with it, so the expected message does not depend on
    // the order in which the properties are checked. The chain number 1 is the value of mm.Gain. A
    // parameter has to be given by name, which is why the number 1 is refused there.
    const Case cases[] = {
        { "mm.addModulatorTarget({ \"Target\": \"Probe\", \"Chain\": 1, \"Component\": \"Knob1\" });", "JSON must have property ID" },
        { "mm.addModulatorTarget({ \"ID\": \"X\", \"Chain\": 1, \"Component\": \"Knob1\" });", "JSON must have property Target" },
        { "mm.addModulatorTarget({ \"ID\": \"X\", \"Target\": \"Nope\", \"Chain\": 1, \"Component\": \"Knob1\" });", "Target does not exist" },
        { "mm.addModulatorTarget({ \"ID\": \"X\", \"Target\": \"Probe\", \"Chain\": 1, \"Component\": \"Nope\" });", "Component does not exist" },
        { "mm.addModulatorTarget({ \"ID\": \"X\", \"Target\": \"Probe\", \"Component\": \"Knob1\" });", "JSON must have property Chain" },
        { "mm.addModulatorTarget({ \"ID\": \"X\", \"Target\": \"Probe\", \"Chain\": 7, \"Component\": \"Knob1\" });", "Chain does not exist" },
        { "mm.addParameterTarget({ \"ID\": \"X\", \"Target\": \"Params\", \"Component\": \"Knob1\", \"Mode\": \"Scale\" });", "JSON must have property Parameter" },
        { "mm.addParameterTarget({ \"ID\": \"X\", \"Target\": \"Params\", \"Parameter\": \"Z\", \"Component\": \"Knob1\", \"Mode\": \"Scale\" });", "Parameter does not exist" },
        { "mm.addParameterTarget({ \"ID\": \"X\", \"Target\": \"Params\", \"Parameter\": 1, \"Component\": \"Knob1\", \"Mode\": \"Scale\" });", "Parameter does not exist" },
        { "mm.addParameterTarget({ \"ID\": \"X\", \"Target\": \"Params\", \"Parameter\": \"A\", \"Component\": \"Knob1\" });", "JSON must have property Mode" },
        { "mm.addParameterTarget({ \"ID\": \"X\", \"Target\": \"Params\", \"Parameter\": \"A\", \"Component\": \"Knob1\", \"Mode\": \"Foo\" });", "Mode does not exist" },
        { "mm.setNumModulationSlots([1, 2]);", "You must pass in an array with three numbers into setNumModulationSlots" },
        { "mm.addParameterTarget({ \"ID\": \"X\", \"Target\": \"Params\", \"Parameter\": \"A\", \"Component\": \"Knob1\", \"Mode\": \"Scale\" });"
          "mm.setEditCallback(function(id) {});",
          "You must call this function before adding modulation targets" },
    };

    // A fresh rig for each case keeps messages and targets of one case from satisfying the checks
    // of the next.
    for (const auto& c : cases)
    {
        MatrixRig rig;
        rig.init(juce::String("const var Knob1 = Content.addKnob(\"Knob1\", 0, 0);") + c.onInit);
        EXPECT_TRUE(rig.errors.contains(c.message)) << c.onInit << "\n" << rig.errors.get().joinIntoString("\n");

        // In the setEditCallback case the target itself is valid and is added; it is the callback
        // after it that is refused. That case therefore ends with one target and the others with
        // none.
        const bool oneTargetExpected = juce::String(c.onInit).contains("setEditCallback");
        EXPECT_EQ(rig.matrix->getNumTargets(), oneTargetExpected ? 1 : 0) << c.onInit;
    }

    // After onInit nothing may be declared any more.
    MatrixRig rig;
    rig.init("const var Knob1 = Content.addKnob(\"Knob1\", 0, 0);");

    for (const auto* call : { "mm.addModulatorTarget({ \"ID\": \"T1\", \"Target\": \"Probe\", \"Chain\": 1, \"Component\": \"Knob1\" });",
                              "mm.addParameterTarget({ \"ID\": \"P\", \"Target\": \"Params\", \"Parameter\": \"A\", \"Component\": \"Knob1\", \"Mode\": \"Scale\" });",
                              "mm.setNumModulationSlots([1, 1, 1]);" })
    {
        rig.errors.clear();
        // The run succeeds even though the declaration is refused: the refusal is a reported
        // error, not a script failure.
        ASSERT_TRUE(rig.run(call).wasOk());
        EXPECT_TRUE(rig.errors.contains("You must declare all modulation targets at onInit")) << call;
    }

    EXPECT_EQ(rig.matrix->getNumTargets(), 0);
    // The refused declaration must not have left receiver modules behind either.
    EXPECT_EQ(rig.module("T1 VS0"), nullptr);

    // A control callback may make objects, but not declare targets.
    MatrixRig late;
    // The test on value == 1 ties the late declaration to the explicit call below; a callback with
    // any other value declares nothing.
    late.init("const var Knob1 = Content.addKnob(\"Knob1\", 0, 0);"
              "inline function onKnob(component, value) { if (value == 1) mm.addParameterTarget({ \"ID\": \"P\", \"Target\": \"Params\", \"Parameter\": \"A\", \"Component\": \"Knob1\", \"Mode\": \"Scale\" }); }"
              "Knob1.setControlCallback(onKnob);");
    late.processor->controlCallback(late.component("Knob1"), 1.0);
    // The control callback may run later than the call that triggers it, so the messages are
    // pumped until the error shows up.
    EXPECT_TRUE(pumpUntil([&] { return late.errors.contains("You must declare all modulation targets at onInit"); }));
    EXPECT_EQ(late.matrix->getNumTargets(), 0);
}

// The module LFO1 still exists in this rig, but the matrix was given a container name that does
// not, so it has no sources to connect. Targets can be declared all the same, which is why target
// 0 is there to be asked.
TEST(ModulationMatrix, AMissingContainerGivesAMatrixWithoutSources)
{
    MatrixRig rig("NoContainer");
    rig.init(knobAndTarget);

    EXPECT_TRUE(rig.errors.contains("NoContainer is not a global modulation container"));
    EXPECT_EQ(json(rig.eval("mm.getSourceList()")), "[]");
    EXPECT_FALSE((bool) rig.eval("mm.connect(\"LFO1\", \"T1\", true)"));
    EXPECT_FALSE(rig.matrix->getTarget(0)->isActive()) << "no timer runs without sources";
}

// Fixes the values scripts can see and the quiet defaults of the queries. An unknown ID yields an
// empty string, 1.0 or void, and the script keeps running.
TEST(ModulationMatrix, ConstantsAndQueries)
{
    MatrixRig rig;
    rig.init(knobAndTarget);

    EXPECT_EQ(json(rig.eval("[mm.Gain, mm.Pitch, mm.Frequency, mm.Scale, mm.Intensity, mm.Bipolar, mm.Unipolar, mm.Add, mm.Delete, mm.Update, mm.Rebuild]")),
              "[1, 2, 0, \"Scale\", \"Intensity\", \"Bipolar\", \"Unipolar\", \"Add\", \"Delete\", \"Update\", \"Rebuild\"]");

    EXPECT_EQ(rig.eval("mm.getTargetId(\"Knob1\")").toString(), "T1");
    EXPECT_EQ(rig.eval("mm.getComponentId(\"T1\")").toString(), "Knob1");
    EXPECT_EQ(rig.eval("mm.getTargetId(\"Nope\")").toString(), "");
    EXPECT_FLOAT_EQ((float) rig.eval("mm.getModValue(\"Nope\")"), 1.0f);
    EXPECT_TRUE(rig.eval("mm.getIntensitySliderData(\"LFO1\", \"Nope\")").isVoid());

    // A name that matches no mode maps to Undefined, and an index outside the list maps to an
    // empty name, so neither direction needs a valid input.
    EXPECT_EQ(ScriptModulationMatrix::getValueModeIndex("scale"), (int) ScriptModulationMatrix::Undefined);
    EXPECT_EQ(ScriptModulationMatrix::getValueModeName(7), "");

    // Wraps a value the way connection data carries it, as the "Intensity" property of an object.
    // The var takes over the new object, so nothing has to be freed.
    auto intensity = [](const juce::var& v) {
        auto* o = new juce::DynamicObject();
        o->setProperty("Intensity", v);
        return ScriptModulationMatrix::getIntensityValue(juce::var(o));
    };

    // An intensity may also arrive as a slider description, in which case its "Value" property
    // counts.
    auto* slider = new juce::DynamicObject();
    slider->setProperty("Value", 0.75);
    EXPECT_FLOAT_EQ(intensity(juce::var(slider)), 0.75f);
    EXPECT_FLOAT_EQ(intensity(0.5), 0.5f);
    EXPECT_FLOAT_EQ(intensity(1.0e-40), 0.0f) << "subnormal";
    EXPECT_FLOAT_EQ(intensity(std::numeric_limits<double>::infinity()), 0.0f);
    // 1.0e300 is finite as a double but lies beyond the largest float, about 3.4e38. A check made
    // before the conversion would let it through as infinity.
    EXPECT_FLOAT_EQ(intensity(1.0e300), 0.0f) << "infinite once narrowed";
}

// Takes three connections over both kinds of target to text and back. The connection data before
// and after must match in full, including order, intensity and mode, and the callback must hear a
// single event for the whole restore.
TEST(ModulationMatrix, StateTextRoundTripsAndTheCallbackHearsOneRebuild)
{
    MatrixRig rig;
    rig.init(knobAndTarget + parameterTarget("Scale")
             + "var events = [];"
               "mm.setConnectionCallback(function(s, t, e) { events.push([s, t, e]); });");

    ASSERT_TRUE(rig.run("mm.connect(\"LFO1\", \"T1\", true); mm.connect(\"VEL\", \"P1\", true); mm.connect(\"LFO1\", \"P1\", true);"
                        "mm.updateIntensity(\"VEL\", \"P1\", 0.25); mm.updateValueMode(\"LFO1\", \"P1\", \"Bipolar\");"
                        "mm.updateIntensity(\"LFO1\", \"T1\", 0.5);")
                    .wasOk());

    const auto before = json(rig.eval("mm.getConnectionData(\"\")"));
    const auto text = rig.eval("mm.toBase64()").toString();
    EXPECT_TRUE(juce::String(text).matchesWildcard("*.*", false));
    // JUCE's own base64 form puts the byte count and a dot in front and uses a dot and a plus
    // among its characters. It contains no quotes or backslashes, so the text can be pasted into a
    // script string further down.
    EXPECT_TRUE(std::regex_match(text.toStdString(), std::regex("^[0-9]+\\.[.A-Za-z0-9+]*$"))) << text;

    const auto tree = rig.matrix->exportAsValueTree();
    EXPECT_EQ(tree.getType().toString(), "ModulationMatrix");
    ASSERT_EQ(tree.getNumChildren(), 3);

    // The property names are part of the stored state, so renaming one would make earlier texts
    // and presets unreadable.
    for (auto child : tree)
    {
        EXPECT_EQ(child.getType().toString(), "Connection");

        for (auto* key : { "Source", "Target", "Intensity", "Inverted", "Mode" })
            EXPECT_TRUE(child.hasProperty(key)) << key;
    }

    // The events so far have been delivered; what follows is one restore.
    ASSERT_TRUE(pumpUntil([&] { return rig.get("events").size() > 0; }));
    // Events arrive with a delay. The list is reset after the earlier ones have come in, and the
    // same is done for the clearing, so that the list at the end holds events of the restore
    // alone.
    ASSERT_TRUE(rig.run("events = []; mm.clearAllConnections();").wasOk());
    EXPECT_EQ(json(rig.eval("mm.getConnectionData(\"\")")), "[]");
    ASSERT_TRUE(pumpUntil([&] { return rig.get("events").size() > 0; }));
    ASSERT_TRUE(rig.run("events = []; mm.fromBase64(\"" + text + "\");").wasOk());

    EXPECT_EQ(json(rig.eval("mm.getConnectionData(\"\")")), before);
    EXPECT_FALSE(rig.lfo->isBypassed());
    EXPECT_FALSE(rig.velocity->isBypassed());

    ASSERT_TRUE(pumpUntil([&] { return rig.get("events").size() > 0; }));
    // The condition is never true, so this just keeps the messages moving for a while. A second
    // event would arrive in that time and make the comparison below fail.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(json(rig.get("events")), "[[\"\", \"\", \"Rebuild\"]]");

    // The empty text clears every connection.
    ASSERT_TRUE(rig.run("mm.fromBase64(\"\");").wasOk());
    EXPECT_EQ(json(rig.eval("mm.getConnectionData(\"\")")), "[]");
    EXPECT_TRUE(rig.lfo->isBypassed());
}

// Restoring has to decode and check the text completely before it touches the current connections;
// otherwise a bad text would leave the matrix empty or half filled.
TEST(ModulationMatrix, ABadStateTextLeavesTheConnections)
{
    MatrixRig rig;
    rig.init(knobAndTarget);
    ASSERT_TRUE(rig.run("mm.connect(\"LFO1\", \"T1\", true);").wasOk());
    const auto before = json(rig.eval("mm.getConnectionData(\"\")"));

    // zstd bytes of a tree that is no matrix state, and bytes that are no zstd frame.
    juce::MemoryBlock otherTree, notZstd("not a frame", 11);
    // This text is valid in its encoding and its compression. Only the type of the tree, "Preset"
    // in place of "ModulationMatrix", gives it away.
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    ASSERT_TRUE(compressor.compress(juce::ValueTree("Preset"), otherTree).wasOk());

    // The texts break at different stages: a negative size, a size far larger than the data, a
    // missing dot, missing data, a missing size and the largest 64-bit number. In "12.AAAA" four
    // characters of six bits make 3 bytes, not the 12 announced.
    const juce::String texts[] = { "-1.A", "2000000000.AAAA", "12.AAAA", "hello", "1.", ".AAAA", "18446744073709551615.A",
                                   otherTree.toBase64Encoding(), notZstd.toBase64Encoding(),
                                   "SGVsbG8gV29ybGQ=" /* RFC 4648 text does not read back */ };

    for (const auto& t : texts)
    {
        // Without clearing, the message from one text would also satisfy the check for the next.
        rig.errors.clear();
        rig.matrix->fromBase64(t);
        EXPECT_TRUE(rig.errors.contains("fromBase64: invalid modulation matrix state")) << t;
        EXPECT_EQ(json(rig.eval("mm.getConnectionData(\"\")")), before) << t;
    }
}

// With the undo manager switched on, clearing is one step that restores every connection together
// with its intensity and mode.
TEST(ModulationMatrix, ClearingAllConnectionsIsOneUndoStep)
{
    MatrixRig rig;
    rig.init(knobAndTarget + parameterTarget("Unipolar") + "mm.setUseUndoManager(true);");

    ASSERT_TRUE(rig.run("mm.connect(\"LFO1\", \"T1\", true); mm.connect(\"VEL\", \"P1\", true);"
                        "mm.updateIntensity(\"VEL\", \"P1\", 0.3); mm.updateValueMode(\"VEL\", \"P1\", \"Bipolar\");")
                    .wasOk());
    const auto before = json(rig.eval("mm.getConnectionData(\"\")"));

    auto* undo = rig.mc.getControlUndoManager();
    // Setting up the connections was undoable too. The new transaction separates that from the
    // clearing, so that one undo does not also take back the setup.
    undo->beginNewTransaction();
    ASSERT_TRUE(rig.run("mm.clearAllConnections();").wasOk());
    EXPECT_EQ(json(rig.eval("mm.getConnectionData(\"\")")), "[]");

    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(json(rig.eval("mm.getConnectionData(\"\")")), before);

    // Single changes undo one by one too.
    undo->beginNewTransaction();
    ASSERT_TRUE(rig.run("mm.updateIntensity(\"VEL\", \"P1\", 0.9);").wasOk());
    undo->beginNewTransaction();
    ASSERT_TRUE(rig.run("mm.connect(\"VEL\", \"P1\", false);").wasOk());
    // Undo runs backwards: the first step brings the connection back with intensity 0.9, the
    // second returns it to 0.3. The order matters, because the intensity can be restored only on a
    // connection that exists.
    ASSERT_TRUE(undo->undo());
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(json(rig.eval("mm.getConnectionData(\"\")")), before);
}

// updateConnectionData takes a single object as well as an array. The entry for LFO1 names a pair
// that is not connected; it is passed over and does not create a connection.
TEST(ModulationMatrix, UpdateConnectionDataChangesExistingConnectionsOnly)
{
    MatrixRig rig;
    rig.init(parameterTarget("Scale"));
    ASSERT_TRUE(rig.run("mm.connect(\"VEL\", \"P1\", true);").wasOk());

    ASSERT_TRUE(rig.run("mm.updateConnectionData({ \"Source\": \"VEL\", \"Target\": \"P1\", \"Intensity\": 0.4, \"Mode\": \"Unipolar\", \"Inverted\": true });"
                        "mm.updateConnectionData([{ \"Source\": \"LFO1\", \"Target\": \"P1\", \"Intensity\": 0.9 }]);")
                    .wasOk());

    // Intensities are kept as float, so 0.4 reads back as the nearest float widened to double. The
    // argument selects by component: Knob2 belongs to P1.
    EXPECT_EQ(json(rig.eval("mm.getConnectionData(\"Knob2\")")),
              "[{\"Source\": \"VEL\", \"Target\": \"P1\", \"Mode\": \"Unipolar\", \"Intensity\": 0.4000000059604645, \"Inverted\": true}]");

    rig.errors.clear();
    ASSERT_TRUE(rig.run("mm.updateConnectionData([{ \"Source\": \"VEL\" }]);").wasOk());
    EXPECT_TRUE(rig.errors.contains("missing target ID"));
}

// Works through the mixing formula for one connection, with the knob at 0.5 throughout.
TEST(ModulationMatrix, ParameterTargetMixesTheKnobWithItsConnections)
{
    struct Case
    {
        const char* mode;
        double intensity;
        bool inverted;
        double cableValue;
        float expected;
    };

    // Unipolar adds: 0.5 + 1.0 * 0.5 = 1.0. Scale multiplies: 0.5 * 0.3 = 0.15. For the inverted
    // bipolar case the cable's 1.0 turns into 0, which is -1 on the bipolar scale, so the result
    // is 0.5 - 0.25 = 0.25.
    const Case cases[] = {
        { nullptr, 0.0, false, 0.0, 0.5f }, // no connection: the knob alone
        { "Unipolar", 1.0, false, 0.5, 1.0f },
        { "Scale", 1.0, false, 0.3, 0.15f },
        { "Bipolar", 0.25, true, 1.0, 0.25f },
        { "Scale", 0.0, false, 0.3, 0.5f }, // intensity 0 leaves the value
        { "Default", 1.0, false, 0.3, 0.15f }, // follows the target's "Scale"
    };

    for (const auto& c : cases)
    {
        MatrixRig rig;
        rig.init(parameterTarget("Scale"));
        auto* knob = rig.component("Knob2");
        ASSERT_NE(knob, nullptr);

        // The value is sent before the connection exists and not again afterwards, so a new
        // connection has to start from the cable's last value.
        rig.cable("LFO1")->sendValue(nullptr, c.cableValue);

        if (c.mode != nullptr)
        {
            ASSERT_TRUE(rig.run("mm.connect(\"LFO1\", \"P1\", true);"
                                "mm.updateConnectionData({ \"Source\": \"LFO1\", \"Target\": \"P1\", \"Intensity\": "
                                + juce::String(c.intensity) + ", \"Inverted\": " + (c.inverted ? "true" : "false") + ", \"Mode\": \"" + c.mode + "\" });")
                            .wasOk());
        }

        // The user moves the knob: the matrix takes the value in place of the control callback.
        rig.processor->controlCallback(knob, 0.5);
        EXPECT_NEAR(rig.params->values[0].load(), c.expected, 1e-6) << (c.mode != nullptr ? c.mode : "none");
    }
}

// A target holds at most one connection per source, and a removed connection must also leave the
// cable it listened to.
TEST(ModulationMatrix, ParameterTargetConnectionsAreKeptPerSource)
{
    MatrixRig rig;
    rig.init(parameterTarget("Unipolar"));
    // With the knob at 0 and unipolar connections, the parameter shows the plain sum of the
    // cables: 0.25 + 0.5 = 0.75.
    rig.processor->controlCallback(rig.component("Knob2"), 0.0);
    rig.cable("LFO1")->sendValue(nullptr, 0.25);
    rig.cable("VEL")->sendValue(nullptr, 0.5);

    ASSERT_TRUE(rig.run("mm.connect(\"LFO1\", \"P1\", true); mm.connect(\"LFO1\", \"P1\", true); mm.connect(\"VEL\", \"P1\", true);").wasOk());
    auto* target = rig.parameterTarget(0);
    EXPECT_EQ(target->getNumConnections(), 2) << "the same source twice keeps one connection";
    EXPECT_EQ(rig.cable("LFO1")->getNumTargets(), 2) << "the container's feed and the connection";
    EXPECT_FLOAT_EQ(rig.params->values[0].load(), 0.75f);

    ASSERT_TRUE(rig.run("mm.connect(\"LFO1\", \"P1\", false);").wasOk());
    EXPECT_EQ(target->getNumConnections(), 1);
    EXPECT_EQ(rig.cable("LFO1")->getNumTargets(), 1) << "the connection left its cable";
    // No cable sent anything since the last check, so removing a connection must itself write the
    // new mix.
    EXPECT_FLOAT_EQ(rig.params->values[0].load(), 0.5f);

    // Values on the cable reach the parameter.
    rig.cable("VEL")->sendValue(nullptr, 0.125);
    EXPECT_FLOAT_EQ(rig.params->values[0].load(), 0.125f);

    ASSERT_TRUE(rig.run("mm.clearAllConnections();").wasOk());
    EXPECT_EQ(rig.cable("VEL")->getNumTargets(), 1);
    EXPECT_FLOAT_EQ(rig.params->values[0].load(), 0.125f) << "the parameter keeps the value last written";
}

// A skew is worked out from where the middle position lies within the range, and that has an
// answer only strictly between both ends.
TEST(ModulationMatrix, KnobRangesTakeASkewOnlyFromAMidPointInsideTheRange)
{
    struct Case
    {
        const char* properties;
        double skew, interval;
    };

    // For a middle of 12.5 in 10 to 20 the proportion is 0.25, and log(0.5) / log(0.25) gives a
    // skew of 0.5. A middle at 10 would need log(0), one at 20 would divide by log(1) = 0, and one
    // at 5 would take the log of a negative number; these fall back to 1.
    const Case cases[] = {
        { "Knob2.set(\"min\", 10); Knob2.set(\"max\", 20);", 1.0, 0.01 }, // a knob's default step size
        { "Knob2.set(\"min\", 10); Knob2.set(\"max\", 20); Knob2.set(\"middlePosition\", 10);", 1.0, 0.01 }, // at the start
        { "Knob2.set(\"min\", 10); Knob2.set(\"max\", 20); Knob2.set(\"middlePosition\", 20);", 1.0, 0.01 },
        { "Knob2.set(\"min\", 10); Knob2.set(\"max\", 20); Knob2.set(\"middlePosition\", 5);", 1.0, 0.01 },
        { "Knob2.set(\"min\", 10); Knob2.set(\"max\", 20); Knob2.set(\"middlePosition\", 12.5); Knob2.set(\"stepSize\", 0.5);",
          std::log(0.5) / std::log(0.25), 0.5 },
    };

    for (const auto& c : cases)
    {
        MatrixRig rig;
        rig.init("const var Knob2 = Content.addKnob(\"Knob2\", 0, 0);" + juce::String(c.properties)
                 + "mm.addParameterTarget({ \"ID\": \"P1\", \"Target\": \"Params\", \"Parameter\": \"A\", \"Component\": \"Knob2\", \"Mode\": \"Scale\" });");
        ASSERT_EQ(rig.matrix->getNumTargets(), 1) << c.properties;
        const auto& r = rig.matrix->getTarget(0)->getRange();
        EXPECT_EQ(r.getStart(), 10.0);
        EXPECT_EQ(r.getEnd(), 20.0);
        EXPECT_NEAR(r.getSkew(), c.skew, 1e-12) << c.properties;
        EXPECT_EQ(r.getInterval(), c.interval) << c.properties;
        // The top of the range is where an unusable skew would show up as infinity or NaN.
        EXPECT_TRUE(std::isfinite(r.convertFrom0to1(1.0, true))) << c.properties;
    }

    // A combo box steps by 1 whatever its step size.
    MatrixRig rig;
    rig.init("const var Box = Content.addComboBox(\"Box\", 0, 0); Box.set(\"min\", 1); Box.set(\"max\", 4);"
             "mm.addParameterTarget({ \"ID\": \"P1\", \"Target\": \"Params\", \"Parameter\": \"A\", \"Component\": \"Box\", \"Mode\": \"Scale\" });");
    ASSERT_EQ(rig.matrix->getNumTargets(), 1);
    EXPECT_EQ(rig.matrix->getTarget(0)->getRange().getInterval(), 1.0);
}

// The two knobs differ in one point: Knob2 has no callback of its own, so its value goes to the
// matrix, while Knob3 has one and its target is left out.
TEST(ModulationMatrix, TheKnobsOwnControlCallbackComesBeforeTheMatrix)
{
    // Order of the control path: macro, module parameter, automation slot, the knob's own
    // callback, global cable, matrix value setter, the script's onControl.
    MatrixRig rig;
    rig.init(parameterTarget("Scale") + "const var Knob3 = Content.addKnob(\"Knob3\", 0, 0);"
             + "mm.addParameterTarget({ \"ID\": \"P2\", \"Target\": \"Params\", \"Parameter\": \"B\", \"Component\": \"Knob3\", \"Mode\": \"Scale\" });"
               "var own = 0;"
               "inline function onKnob3(component, value) { own = value; }"
               "Knob3.setControlCallback(onKnob3);");

    rig.processor->controlCallback(rig.component("Knob2"), 0.5);
    EXPECT_FLOAT_EQ(rig.params->values[0].load(), 0.5f);

    rig.processor->controlCallback(rig.component("Knob3"), 0.75);
    // Waiting for the callback comes first. A write count of zero would mean little if the value
    // had not been handled yet.
    ASSERT_TRUE(pumpUntil([&] { return (double) rig.get("own") == 0.75; }));
    EXPECT_EQ(rig.params->numWrites[1].load(), 0) << "the knob's own callback took the value";
}

// Follows one value down the whole path, from the modulator's output through its cable and the
// connection to the parameter, while the guard watches the rendering thread.
TEST(ModulationMatrix, TheContainerRendersItsModulatorsIntoTheCablesWithoutAllocating)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not available under the sanitizers";

    MatrixRig rig;
    rig.init(parameterTarget("Unipolar"));
    rig.processor->controlCallback(rig.component("Knob2"), 0.0);
    ASSERT_TRUE(rig.run("mm.connect(\"LFO1\", \"P1\", true);").wasOk());

    // Warm up once: the first block prepares what the later ones reuse.
    rig.render({}, 512);
    RealtimeReport report;
    juce::AudioBuffer<float> buffer(2, 512);
    MivoEventBuffer events;
    // The guard lives on the rendering thread and covers the loop. Its report is copied before the
    // guard goes out of scope and read after join, so the two threads do not touch it at the same
    // time.
    std::thread render([&] {
        RealtimeGuard guard;

        for (int i = 0; i < 50; ++i)
        {
            buffer.clear();
            rig.gmc->renderNextBlock(buffer, events);
        }

        report = guard.report();
    });
    render.join();

    EXPECT_EQ(report, RealtimeReport {});
    EXPECT_EQ(rig.cable("LFO1")->getLastValue(), rig.lfo->getOutputValue());
    // With the knob at 0 and a unipolar connection, the parameter equals the cable's value.
    EXPECT_FLOAT_EQ(rig.params->values[0].load(), (float) rig.cable("LFO1")->getLastValue());
}

// Connections are added, changed and removed on this thread while another one keeps sending
// through the same cables, and finally the whole matrix is replaced under it.
TEST(ModulationMatrix, ConnectionsChangeWhileTheAudioThreadSendsValues)
{
    MatrixRig rig;
    rig.init(parameterTarget("Unipolar"));
    // The cables outlive the matrix: these pointers are used again after the recompilation below.
    auto* lfoCable = rig.cable("LFO1");
    auto* velCable = rig.cable("VEL");
    std::atomic<bool> running { true };

    std::thread audio([&] {
        int i = 0;

        while (running.load())
        {
            // The values stay within 0 to 6/7 here and 0 to 0.8 on the other cable, so the inputs
            // themselves are in range.
            lfoCable->sendValue(nullptr, (i % 7) / 7.0);
            velCable->sendValue(nullptr, (i % 5) / 5.0);
            ++i;
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        auto* m = rig.matrix;
        // Calling the matrix directly keeps the script engine out of the loop, so the changes
        // follow each other closely.
        m->applyConnection("LFO1", "P1", true);
        m->applyConnection("VEL", "P1", true);
        m->applyIntensity("VEL", "P1", 0.5f);
        m->applyValueMode("LFO1", "P1", round % 2 == 0 ? "Bipolar" : "Scale");

        // Every third round drops all connections at once. The others remove LFO1 and leave VEL
        // connected, so the next round also covers connecting a source that is already there.
        if (round % 3 == 0)
            m->removeAllConnections();
        else
            m->applyConnection("LFO1", "P1", false);
    }

    // A new compilation destroys the matrix with its connections while values still arrive.
    rig.matrix->applyConnection("LFO1", "P1", true);
    // A fatal failure inside init returns from init alone, so the sending thread is still stopped
    // and joined below.
    rig.init(parameterTarget("Unipolar"));
    EXPECT_EQ(lfoCable->getNumTargets(), 1) << "only the container's feed is left";

    running.store(false);
    audio.join();

    const float v = rig.params->values[0].load();
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    // The value read above is just the last one written; this counter covers the writes made
    // during the whole run.
    EXPECT_EQ(rig.params->outOfRangeWrites.load(), 0);
}

// Scaling and adding happen in two different chains of the filter, so this target has a pair of
// receivers per slot. Changing the mode has to hand the source from one receiver to the other, and
// the idle one sleeps.
TEST(ModulationMatrix, AFilterFrequencyTargetMovesItsConnectionBetweenScaleAndAdditiveReceivers)
{
    MatrixRig rig;
    auto* filter = new PolyFilterEffect(&rig.mc, "Filter", 8);
    // The filter has to be in the tree before init, because a target naming a missing module is
    // refused.
    rig.synth->getEffectChain()->getHandler()->add(filter, nullptr);
    rig.init("const var Cutoff = Content.addKnob(\"Cutoff\", 0, 0);"
             "mm.setNumModulationSlots([0, 1, 0]);"
             "mm.addModulatorTarget({ \"ID\": \"F1\", \"Target\": \"Filter\", \"Chain\": mm.Frequency, \"Component\": \"Cutoff\", \"Mode\": \"Scale\" });");

    auto* slot = rig.module("F1 TV0");
    auto* add = rig.module("F1 TVAdd0");
    ASSERT_TRUE(slot != nullptr && add != nullptr);
    EXPECT_EQ(slot->getParentProcessorLink(), filter->getChildProcessor(PolyFilterEffect::FrequencyChain));
    EXPECT_EQ(add->getParentProcessorLink(), filter->getChildProcessor(PolyFilterEffect::BipolarFrequencyChain));
    // The additive chain works at full depth, so the receiver's own intensity alone sets the
    // amount.
    EXPECT_FLOAT_EQ(filter->getAttribute(PolyFilterEffect::BipolarIntensity), 1.0f);

    ASSERT_TRUE((bool) rig.eval("mm.connect(\"LFO1\", \"F1\", true)"));
    EXPECT_EQ(receiver(rig, "F1 TV0")->getOriginalModulator(), rig.lfo);
    EXPECT_TRUE(add->isBypassed()) << "with Scale the additive receiver sleeps";
    EXPECT_EQ(json(rig.eval("mm.getValueModeData(\"LFO1\", \"F1\").items")), "[\"Scale\", \"Unipolar\", \"Bipolar\"]");

    // Bipolar moves the connection to the additive receiver and makes it bipolar.
    ASSERT_TRUE((bool) rig.eval("mm.updateValueMode(\"LFO1\", \"F1\", \"Bipolar\")"));
    EXPECT_FALSE(receiver(rig, "F1 TV0")->isConnected());
    EXPECT_EQ(receiver(rig, "F1 TVAdd0")->getOriginalModulator(), rig.lfo);
    EXPECT_TRUE(dynamic_cast<Modulation*>(add)->isBipolar());
    EXPECT_TRUE(slot->isBypassed());
    EXPECT_FALSE(add->isBypassed());
    EXPECT_EQ(rig.eval("mm.getValueModeData(\"LFO1\", \"F1\").Value").toString(), "Bipolar");

    // Additive intensities are shown in hundredths of the receiver's own units.
    ASSERT_TRUE((bool) rig.eval("mm.updateIntensity(\"LFO1\", \"F1\", 0.5)"));
    auto* addModulation = dynamic_cast<Modulation*>(add);
    // The receiver's stored intensity depends on its mode, so it is first converted to display
    // units: in pan mode 0.5 * 100 = 50. The script's 0.5 has to come out as 50 whichever mode the
    // chain uses.
    const float units = addModulation->getMode() == Modulation::PanMode ? 100.0f : addModulation->getMode() == Modulation::PitchMode ? 12.0f : 1.0f;
    EXPECT_FLOAT_EQ(addModulation->getIntensity() * units, 50.0f);
    EXPECT_FLOAT_EQ((float) rig.eval("mm.getIntensitySliderData(\"LFO1\", \"F1\").Value"), 0.5f);
    EXPECT_EQ((int) rig.eval("mm.getIntensitySliderData(\"LFO1\", \"F1\").MinValue"), -1);

    // And back.
    ASSERT_TRUE((bool) rig.eval("mm.updateValueMode(\"LFO1\", \"F1\", \"Scale\")"));
    EXPECT_EQ(receiver(rig, "F1 TV0")->getOriginalModulator(), rig.lfo);
    EXPECT_FALSE(receiver(rig, "F1 TVAdd0")->isConnected());

    // The knob sets the filter's frequency.
    rig.processor->controlCallback(rig.component("Cutoff"), 0.25);
    // LFO1 is still connected here, yet the attribute holds the plain knob value: the modulation
    // acts through the chain and does not alter the setting.
    EXPECT_FLOAT_EQ(filter->getAttribute(PolyFilterEffect::Frequency), 0.25f);
}

// The matrix takes part in user presets as a state manager, storing its tree as a child of the
// preset. Restoring replaces the connections, and a preset with no such child counts as an empty
// matrix.
TEST(ModulationMatrix, UserPresetsStoreAndRestoreTheConnections)
{
    MatrixRig rig;
    rig.init(knobAndTarget + parameterTarget("Scale"));
    ASSERT_TRUE(rig.run("mm.connect(\"LFO1\", \"T1\", true); mm.connect(\"VEL\", \"P1\", true); mm.updateIntensity(\"VEL\", \"P1\", 0.5);").wasOk());
    const auto before = json(rig.eval("mm.getConnectionData(\"\")"));

    auto& presets = rig.mc.getUserPresetHandler();
    juce::ValueTree preset("Preset");
    presets.storeStateManagers(preset, UserPresetStateIds::AdditionalStates);
    ASSERT_TRUE(preset.getChildWithName("ModulationMatrix").isValid());
    EXPECT_EQ(preset.getChildWithName("ModulationMatrix").getNumChildren(), 2);

    ASSERT_TRUE(rig.run("mm.clearAllConnections();").wasOk());
    presets.restoreStateManagers(preset, UserPresetStateIds::AdditionalStates);
    EXPECT_EQ(json(rig.eval("mm.getConnectionData(\"\")")), before);

    // A preset without the matrix's state resets it.
    juce::ValueTree other("Preset");
    presets.restoreStateManagers(other, UserPresetStateIds::AdditionalStates);
    EXPECT_EQ(json(rig.eval("mm.getConnectionData(\"\")")), "[]");
}

// The popup data is fetched once and then used on its own, without any script call, so its
// functions must reach the live matrix and cope with its disappearance.
TEST(ModulationMatrix, TheKnobsMenuDescriptionQueriesAndTogglesConnections)
{
    MatrixRig rig;
    // The edit callback is set ahead of the targets, since it is refused once a target has been
    // declared.
    rig.init("var edited = \"\";"
             "mm.setEditCallback(function(id) { edited = id; });"
             + knobAndTarget + parameterTarget("Scale"));

    auto knobMenu = rig.component("Knob1")->getModulationPopupData();
    auto parameterMenu = rig.component("Knob2")->getModulationPopupData();
    ASSERT_TRUE(knobMenu != nullptr && parameterMenu != nullptr);

    EXPECT_EQ(knobMenu->getHeaderText(), "Modulation for T1");
    EXPECT_EQ(knobMenu->sourceNames, juce::StringArray({ "LFO1", "VEL" }));
    EXPECT_FALSE(knobMenu->hasValueSetter()) << "a modulator target without a UI modulator leaves the knob to its callback";
    EXPECT_TRUE(parameterMenu->hasValueSetter());

    EXPECT_TRUE(knobMenu->canConnect(0));
    EXPECT_FALSE(knobMenu->isConnected(0));
    // The index refers to sourceNames, so 0 is LFO1. Toggling has the same effects as connecting
    // from the script: the receiver gets its source and the source wakes up.
    knobMenu->toggleConnection(0, true);
    EXPECT_TRUE(knobMenu->isConnected(0));
    EXPECT_EQ(receiver(rig, "T1 TV0")->getOriginalModulator(), rig.lfo);
    EXPECT_FALSE(rig.lfo->isBypassed());

    parameterMenu->toggleConnection(1, true);
    EXPECT_TRUE(parameterMenu->isConnected(1));
    parameterMenu->toggleConnection(1, false);
    EXPECT_FALSE(parameterMenu->isConnected(1));

    ASSERT_TRUE(knobMenu->hasConnectionEditor());
    knobMenu->openConnectionEditor();
    // The script's edit callback runs with a delay and is given the target's ID, not that of the
    // knob.
    EXPECT_TRUE(pumpUntil([&] { return rig.get("edited").toString() == "T1"; }));

    // Once the matrix is gone the menu's functions do nothing.
    ASSERT_TRUE(rig.compile("").r.wasOk());
    // The menu data is still held here although its matrix was replaced by the compile. The query
    // answers false, and the two calls after it merely have to return.
    EXPECT_FALSE(knobMenu->isConnected(0));
    knobMenu->toggleConnection(1, true);
    knobMenu->openConnectionEditor();
}
