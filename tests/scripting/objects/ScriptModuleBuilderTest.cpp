/*
 * Tests the script object that builds the module tree from inside onInit. BuilderRig publishes a
 * new builder for a compilation, the snippet creates, looks up or removes modules, and the results
 * stay in script globals until the test reads them. Modules are addressed by build index: 0 is the
 * root, and further indices are handed out as the script creates or looks up modules. The checks
 * set those indices and handles against the real chains of the root, since a returned number alone
 * says little about the tree.
 */
#include "scripting/objects/RoutingObjectsRig.h"

#include "controller/ModuleHandlers.h"
#include "modules/core/EffectProcessorChain.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/objects/ModuleHandlesData.h"
#include "scripting/objects/ModuleHandlesEffects.h"
#include "scripting/objects/ModuleHandlesSynths.h"
#include "scripting/objects/ScriptModuleBuilder.h"

using namespace mivo;
using namespace mivo::test;
using ScriptingObjects::ScriptBuilder;

namespace
{
/** The interface script in the root's MIDI chain with a "Builder" in every compilation. */
struct BuilderRig : public ObjectsRig
{
    // The script sits in the root's MIDI chain unless false is given, the reverse of ObjectsRig's
    // default. The place matters to clear(), which spares whatever holds the calling script.
    explicit BuilderRig(bool scriptInRoot = true) : ObjectsRig(48000.0, 512, scriptInRoot)
    {
        processor->addGlobals = [this](ObjectsScriptProcessor& p, MivoJavascriptEngine& e) {
            // A compile gives the script a new builder and moves this pointer to it. The engine's
            // property holds the reference that keeps the builder alive.
            builder = new ScriptBuilder(&p, &mc);
            e.setRootProperty("Builder", juce::var(builder));
        };
    }

    Chain::Handler* rootFX() { return mc.root.getEffectChain()->getHandler(); }

    RecordingErrorSink sink;
    ScriptBuilder* builder = nullptr;
};
} // namespace

TEST(ScriptBuilder, CreatesFindsAndSetsAttributesByBuildIndexDuringOnInit)
{
    BuilderRig rig;
    // The indices run on through the snippet: fx gets 1, again gets 2, the three failing calls
    // take none, params gets 3 and keeps it, and missing gets 4.
    const auto compiled = rig.compile("const b = Builder;"
                            "var fx = b.create(b.Effects.SimpleGain, \"Gain1\", 0, b.ChainIndexes.FX);"
                            "var again = b.create(\"SimpleGain\", \"Gain1\", 0, b.ChainIndexes.FX);"
                            "var unknownType = b.create(\"NoSuchModule\", \"X\", 0, b.ChainIndexes.FX);"
                            "var badParent = b.create(\"SimpleGain\", \"Y\", 99, b.ChainIndexes.FX);"
                            "var noChain = b.create(\"SimpleGain\", \"Z\", fx, b.ChainIndexes.Direct);"
                            "var params = b.getExisting(\"Params\");"
                            "var paramsAgain = b.getExisting(\"Params\");"
                            "var missing = b.getExisting(\"Nothing\");"
                            "b.setAttributes(fx, { \"Gain\": -6, \"Nope\": 1, \"Balance\": 0.5 });"
                            "b.setAttributes(params, { \"A\": 0.25, \"B\": Math.sqrt(-1) });"
                            "var handles = [b.get(0, b.InterfaceTypes.ChildSynth), b.get(fx, \"Effect\"), b.get(fx, \"ChildSynth\"),"
                            " b.get(params, \"AudioSampleProcessor\"), b.get(missing, \"Effect\"), b.get(fx, \"Typo\"), b.get(42, \"Effect\")];"
                            "var chains = b.ChainIndexes;");
    ASSERT_TRUE(compiled.r.wasOk()) << compiled.r.getErrorMessage();

    EXPECT_EQ(json(rig.get("fx")), "1");
    // Creating a module under an ID that exists makes no second one. The new index 2 leads to the
    // same gain as index 1, as getModule(2) confirms below.
    EXPECT_EQ(json(rig.get("again")), "2") << "a new index for the module that exists";
    // An unknown type, an unknown parent index and a chain that the parent does not have each give
    // -1. No index is used up, otherwise params could not be 3.
    EXPECT_EQ(json(juce::Array<juce::var> { rig.get("unknownType"), rig.get("badParent"), rig.get("noChain") }), "[-1, -1, -1]");
    // getExisting() gives the known index again for a module already looked up. A name that is not
    // found is reported but still takes an index, 4, which leads to no module.
    EXPECT_EQ(json(juce::Array<juce::var> { rig.get("params"), rig.get("paramsAgain"), rig.get("missing") }), "[3, 3, 4]");

    ASSERT_EQ(rig.rootFX()->getNumProcessors(), 1);
    auto* gain = rig.rootFX()->getProcessor(0);
    EXPECT_EQ(gain->getId(), "Gain1");
    EXPECT_EQ(gain->getType().toString(), "SimpleGain");
    EXPECT_EQ(rig.builder->getModule(2), gain);

    // The walk stops at the first name that is no attribute: "Balance" is not set.
    EXPECT_FLOAT_EQ(gain->getAttribute(gain->getParameterIndexForIdentifier("Gain")), -6.0f);
    EXPECT_NE(gain->getAttribute(gain->getParameterIndexForIdentifier("Balance")), 0.5f);
    EXPECT_FLOAT_EQ(rig.params->values[0].load(), 0.25f);
    EXPECT_FLOAT_EQ(rig.params->values[1].load(), 0.0f) << "NaN is set as 0";
    // The probe starts at 0, so the value alone could not tell a write of 0 from no write at all.
    // The counter shows that NaN was replaced and then written.
    EXPECT_EQ(rig.params->numWrites[1].load(), 1);

    // The handles are the ones the Synth object's getters give.
    auto handles = rig.get("handles");
    ASSERT_EQ(handles.size(), 7);
    // Gives null both for a value that is no module handle and for a handle without a module, so a
    // wrong kind of result fails the comparison.
    auto moduleOf = [&](int i) -> Processor* {
        auto* h = dynamic_cast<ScriptingObjects::ModuleHandleBase*>(handles[i].getObject());
        return h != nullptr ? h->getModule() : nullptr;
    };
    EXPECT_NE(dynamic_cast<ScriptingObjects::ScriptingSynth*>(handles[0].getObject()), nullptr);
    EXPECT_EQ(moduleOf(0), &rig.mc.root);
    EXPECT_NE(dynamic_cast<ScriptingObjects::ScriptingEffect*>(handles[1].getObject()), nullptr);
    EXPECT_EQ(moduleOf(1), gain);
    // The handle is given although the probe is a plain MIDI processor, so asking for this
    // interface type does not prove that the module has samples.
    EXPECT_NE(dynamic_cast<ScriptingObjects::ScriptingAudioSampleProcessor*>(handles[3].getObject()), nullptr);
    EXPECT_EQ(moduleOf(3)->getId(), "Params");

    // In order: an effect asked for as a generator, the index of the module that was not found, an
    // unknown interface type and an index that was never given out. The script gets undefined and
    // runs on.
    for (int i : { 2, 4, 5, 6 })
        EXPECT_TRUE(handles[i].isUndefined()) << i;

    // GlobalMod shares the value 1 with Gain, so a chain number alone does not tell which of the
    // two names the script used.
    EXPECT_EQ(json(rig.get("chains")), R"({"Direct": -1, "Midi": 0, "Gain": 1, "Pitch": 2, "FX": 3, "GlobalMod": 1})");

    for (auto* text : { "Couldn't create module with ID NoSuchModule", "Couldn't find parent module with index 99", "Can't find processor with ID Nothing",
                        "Can't find attribute Nope" })
        EXPECT_TRUE(rig.sink.contains(text)) << text;
}

TEST(ScriptBuilder, CreatesNothingAfterOnInit)
{
    BuilderRig rig;
    ASSERT_TRUE(rig.compile("const b = Builder; var late = 0;").r.wasOk());

    // run() executes the code as a control callback after the compilation. The refusal is a
    // message and a return value of -1, not a script error, so the run itself succeeds.
    ASSERT_TRUE(rig.run("late = b.create(\"SimpleGain\", \"Late\", 0, 3);").wasOk());
    EXPECT_EQ((int) rig.get("late"), -1);
    EXPECT_EQ(rig.rootFX()->getNumProcessors(), 0);
    EXPECT_TRUE(rig.sink.contains("You can't use this method after the onInit callback!"));
}

TEST(ScriptBuilder, TheTypeConstantsListTheFactoriesTypes)
{
    BuilderRig rig;
    ASSERT_TRUE(rig.compile("var fx = Builder.Effects; var midi = Builder.MidiProcessors; var synths = Builder.SoundGenerators;"
                            "var mods = Builder.Modulators; var types = Builder.InterfaceTypes;")
                    .r.wasOk());

    EXPECT_EQ(rig.get("fx")["SimpleGain"].toString(), "SimpleGain");
    EXPECT_EQ(rig.get("midi")["ScriptProcessor"].toString(), "ScriptProcessor");
    // The names depend on the factories, so these two lists are checked just for having entries.
    EXPECT_TRUE(rig.get("synths").getDynamicObject()->getProperties().size() > 0);
    EXPECT_TRUE(rig.get("mods").getDynamicObject()->getProperties().size() > 0);

    const auto types = rig.get("types").getDynamicObject()->getProperties();
    juce::StringArray names;

    for (auto& p : types)
    {
        names.add(p.name.toString());
        // A constant's value is its own name, so Builder.InterfaceTypes.Effect and the plain
        // string "Effect" mean the same to get().
        EXPECT_EQ(p.value.toString(), p.name.toString());
    }

    EXPECT_EQ(names.joinIntoString(","), "MidiProcessor,Modulator,ChildSynth,Effect,AudioSampleProcessor,SliderPackProcessor,TableProcessor,Sampler,MidiPlayer,RoutingMatrix,SlotFX");
}

TEST(ScriptBuilder, ClearChildrenAndClearRemoveModulesButKeepTheOwnScript)
{
    BuilderRig rig;
    // Stands beside the script in the root's MIDI chain, so clear() has something to remove there
    // and must tell it from the calling script.
    rig.mc.root.getMidiChain()->getHandler()->add(new AttributeProbe(&rig.mc, "RootMidi"), nullptr);
    // G1 and G2 go with the second clearChildren(), which makes G3 the gain that clear() itself
    // has to remove. The call with chain 7 is reported and the snippet carries on.
    ASSERT_TRUE(rig.compile("const b = Builder;"
                            "var a = b.create(\"SimpleGain\", \"G1\", 0, 3); b.create(\"SimpleGain\", \"G2\", 0, 3);"
                            "b.clearChildren(a, 7);" // the effect has no such chain
                            "b.clearChildren(0, b.ChainIndexes.FX);"
                            "b.create(\"SimpleGain\", \"G3\", 0, 3);"
                            "b.clear(); b.flush();")
                    .r.wasOk());

    EXPECT_TRUE(rig.sink.contains("Illegal chain index for the module G1"));
    EXPECT_EQ(rig.rootFX()->getNumProcessors(), 0);

    auto* midi = rig.mc.root.getMidiChain()->getHandler();
    ASSERT_EQ(midi->getNumProcessors(), 1);
    EXPECT_EQ(midi->getProcessor(0), rig.processor);
    // The count of internal chains is what a root without child generators has. The probe
    // generator, which held "Params", has therefore left the tree too.
    EXPECT_EQ(rig.mc.root.getNumChildProcessors(), ModulatorSynth::numInternalChains) << "the child generators are gone";
    // Index 1 was G1. The builder keeps its entry, so later indices do not shift, but the entry
    // gives null once the module is gone.
    EXPECT_EQ(rig.builder->getModule(1), nullptr) << "an entry whose module went reads empty";
}

TEST(ScriptBuilder, ClearKeepsTheGeneratorThatHoldsTheCallingScript)
{
    // With false the script lives in the probe generator's MIDI chain. Removing that generator
    // would take away the script in the middle of its own call.
    BuilderRig rig(false);
    ASSERT_TRUE(rig.compile("Builder.create(\"SimpleGain\", \"G1\", 0, 3); Builder.clear();").r.wasOk());

    EXPECT_EQ(rig.rootFX()->getNumProcessors(), 0);
    // Child generators follow the internal chains in the child list, so the first and here single
    // one sits at the index numInternalChains.
    ASSERT_EQ(rig.mc.root.getNumChildProcessors(), ModulatorSynth::numInternalChains + 1);
    EXPECT_EQ(rig.mc.root.getChildProcessor(ModulatorSynth::numInternalChains), rig.synth);
}

TEST(ScriptBuilder, FlushAsksTheTreeViewsToRebuildAndConnectToScriptReturnsNothing)
{
    BuilderRig rig;

    struct Recorder : public MainController::ProcessorChangeHandler::Listener
    {
        void moduleListChanged(Processor* p, int type) override { events.add({ p, type }); }
        juce::Array<std::pair<Processor*, int>> events;
    } recorder;

    // Added before the compile, because flush() is called in onInit and its event would otherwise
    // go by unheard.
    rig.mc.getProcessorChangeHandler().addProcessorChangeListener(&recorder);
    ASSERT_TRUE(rig.compile("const b = Builder; var g = b.create(\"SimpleGain\", \"G1\", 0, 3);"
                            "var r = [typeof b.connectToScript(g, \"missing.js\"), typeof b.connectToScript(0, \"missing.js\")];"
                            "b.flush();")
                    .r.wasOk());

    EXPECT_EQ(json(rig.get("r")), "[\"undefined\", \"undefined\"]") << "a gain and the root are no script processors";

    const std::pair<Processor*, int> refresh { &rig.mc.root, MainController::ProcessorChangeHandler::RefreshRequested };
    // Other module changes may be recorded as well, so the test looks for the one event it needs
    // and does not compare the whole list.
    EXPECT_TRUE(pumpUntil([&] { return recorder.events.contains(refresh); }));
    // The recorder is destroyed before the rig, so it has to leave the listener list first.
    rig.mc.getProcessorChangeHandler().removeProcessorChangeListener(&recorder);
}
