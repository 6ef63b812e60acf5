/*
 * Checks the objects that the script's Engine creates or looks up: their type, the script they
 * belong to, and whether they reach the real data behind them. Most tests run an expression in an
 * EngineRig and then compare the answer with the C++ side, such as a module's table, a network
 * count or pooled samples. Where a result isn't visible to scripts, findEngine fetches the Engine
 * object from the interpreter and asks it directly. The last test keeps such an object alive after
 * its script module is removed and expects its factories to give undefined.
 */
#include "scripting/api/EngineScriptRig.h"

#include "modules/core/FactoryType.h"
#include "modules/effects/PolyshapeFX.h"
#include "modules/midi/PoolRootController.h"
#include "scripting/api/AudioRenderer.h"
#include "scripting/api/ScriptPreviewHandler.h"
#include "scripting/api/ScriptingApiEngine.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/data/RootData.h"
#include "scripting/modules/ScriptFX.h"
#include "toolkit/buffers/VariantBuffer.h"

using namespace mivo;
using namespace mivo::test;
using ScriptingApi::Engine;

namespace
{
// Gives a fixed text for undefined, numbers and objects that are no ApiClass, so a failed factory
// shows up as a readable mismatch and not as a null access.
juce::String objectName(const juce::var& v)
{
    auto* o = dynamic_cast<ApiClass*>(v.getObject());
    return o != nullptr ? o->getObjectName().toString() : juce::String("(not an object)");
}

/** A module of the factory's type added to the root's effect chain. */
template <class T>
T* addRootEffect(EngineRig& rig, const char* type, const char* id)
{
    auto* chain = rig.mc.root.getEffectChain();
    auto* factory = chain->getFactoryType();
    const auto index = factory->getProcessorTypeIndex(type);
    EXPECT_GE(index, 0) << type;

    // ASSERT isn't possible in a function with a return value, so the failure is recorded above
    // and null is returned before the index is used.
    if (index < 0)
        return nullptr;

    auto* p = factory->createProcessor(index, id);
    chain->getHandler()->add(p, nullptr);
    // Null if the factory made another type than T; the callers assert on the result before using
    // it.
    return dynamic_cast<T*>(p);
}
/** The Engine object the script's interpreter holds. */
Engine* findEngine(EngineRig& rig)
{
    // Goes through the API objects registered in the interpreter's root data and picks the first
    // one that is an Engine.
    auto& classes = rig.processor->getScriptEngine()->getRootObject()->getRootData().apiClasses;

    for (int i = 0; i < classes.size(); ++i)
        if (auto* e = dynamic_cast<Engine*>(classes.getObjectPointer(i)))
            return e;

    return nullptr;
}
} // namespace

TEST(EngineFactories, EachFactoryHandsOutItsObjectBoundToTheScript)
{
    EngineRig rig;

    struct Row
    {
        const char* call;
        const char* objectName;
    };

    const Row rows[] = {
        { "Engine.createMidiList()", "MidiList" },
        { "Engine.createUnorderedStack()", "UnorderedStack" },
        { "Engine.createBackgroundTask(\"worker\")", "BackgroundTask" },
        { "Engine.createFFT()", "FFT" },
        { "Engine.createBroadcaster({id: \"b\", args: [\"value\"]})", "Broadcaster" },
        { "Engine.createTimerObject()", "Timer" },
        { "Engine.createMessageHolder()", "MessageHolder" },
        { "Engine.createMidiAutomationHandler()", "MidiAutomationHandler" },
        { "Engine.createMacroHandler()", "MacroHandler" },
        { "Engine.createErrorHandler()", "ErrorHandler" },
        { "Engine.getGlobalRoutingManager()", "GlobalRoutingManager" },
        { "Engine.createFixObjectFactory({a: 1})", "FixObjectFactory" },
        { "Engine.createModulationMatrix(\"Global Modulators\")", "ScriptModulationMatrix" },
        { "Engine.getFilterModeList()", "FilterModes" },
        { "Engine.createAndRegisterTableData(0)", "Table" },
        { "Engine.createAndRegisterSliderPackData(0)", "SliderPackData" },
        { "Engine.createAndRegisterAudioFile(0)", "AudioFile" },
        { "Engine.createAndRegisterRingBuffer(0)", "ScriptRingBuffer" },
        { "Engine.createGlobalScriptLookAndFeel()", "ScriptLookAndFeel" },
    };

    for (const auto& row : rows)
    {
        const auto value = rig.run(juce::String("var r = ") + row.call + ";");
        EXPECT_EQ(objectName(value), row.objectName) << row.call;

        auto* scripted = dynamic_cast<ScriptingObject*>(value.getObject());
        ASSERT_NE(scripted, nullptr) << row.call;
        // Both sides must be pointers to the same base: the cast converts the processor to its
        // ScriptEngineOwner part before the comparison.
        EXPECT_EQ(scripted->getScriptProcessor(), static_cast<ScriptEngineOwner*>(rig.processor)) << row.call;
    }

    // Each call makes a new object, except the global look-and-feel, which stays one.
    expectTable(rig, {
        { "Engine.createMidiList() == Engine.createMidiList()", "false" },
        { "Engine.createGlobalScriptLookAndFeel() == Engine.createGlobalScriptLookAndFeel()", "true" },
    });
    // The script calls above created the global look-and-feel, and it can be found from the
    // controller without the script.
    EXPECT_NE(ScriptingObjects::ScriptedLookAndFeel::getGlobal(&rig.mc), nullptr);
}

TEST(EngineFactories, TheCreatedObjectsWorkFromTheScript)
{
    EngineRig rig;

    // Each row is a function called on the spot, so several statements fit into one expression and
    // their variables stay local. In the fixed-object row only a is assigned, so b still shows the
    // 2.5 from the factory's layout.
    expectTable(rig, {
        { "(function() { var l = Engine.createMidiList(); l.fill(7); return l.getValue(3); })()", "7" },
        { "(function() { var s = Engine.createUnorderedStack(); s.insert(4); s.insert(9); s.remove(4); return [s.size(), s.contains(9)]; })()",
          "[1, true]" },
        { "(function() { var m = Engine.createMessageHolder(); m.setNoteNumber(64); return m.getNoteNumber(); })()", "64" },
        { "(function() { var t = Engine.createTimerObject(); return t.isTimerRunning(); })()", "false" },
        { "(function() { var t = Engine.createBackgroundTask(\"w\"); t.setProperty(\"k\", 3); return t.getProperty(\"k\"); })()", "3" },
        { "(function() { var f = Engine.createFixObjectFactory({a: 1, b: 2.5}); var o = f.create(); o.a = 5; return [o.a, o.b]; })()",
          "[5, 2.5]" },
        { "Engine.getFilterModeList().StateVariableLP >= 0", "true" },
    });
}

TEST(EngineFactories, ComplexDataReferencesReachTheModulesData)
{
    EngineRig rig;
    auto* module = addRootEffect<PolyshapeFX>(rig, "PolyshapeFX", "Data");
    ASSERT_NE(module, nullptr);
    // Fetched directly from the module, so that what the script writes through its reference can
    // be seen from the other side.
    auto* table = module->getTable(0);
    ASSERT_NE(table, nullptr);

    // A point is given as x, y and curve, so the first one puts y = 0.25 at the left edge.
    rig.run("var t = Engine.getComplexDataReference(\"Table\", \"Data\", 0);"
            "t.setTablePointsFromArray([[0.0, 0.25, 0.5], [1.0, 0.75, 0.5]]);");
    EXPECT_EQ(table->getNumPoints(), 2);
    EXPECT_NEAR(table->copyCurvePoints()[0].y, 0.25, 1e-6) << "the reference writes the module's own table";

    // The module has tables 0 and 1, so index 2 is the first one past the end. A kind the module
    // doesn't hold, an unknown kind, an unknown module id and a negative index all give undefined
    // instead of an error.
    expectTable(rig, {
        { "Engine.getComplexDataReference(\"Table\", \"Data\", 1) != undefined", "true" },
        { "Engine.getComplexDataReference(\"Table\", \"Data\", 2)", "undefined" },
        { "Engine.getComplexDataReference(\"SliderPack\", \"Data\", 0)", "undefined" },
        { "Engine.getComplexDataReference(\"FilterCoefficients\", \"Data\", 0)", "undefined" },
        { "Engine.getComplexDataReference(\"Curve\", \"Data\", 0)", "undefined" },
        { "Engine.getComplexDataReference(\"Table\", \"Nothing\", 0)", "undefined" },
        { "Engine.getComplexDataReference(\"Table\", \"Data\", -1)", "undefined" },
        // The interface script holds no data of its own yet, and asking makes none.
        { "Engine.getComplexDataReference(\"Table\", \"Interface\", 0)", "undefined" },
        { "Engine.getComplexDataReference(\"Table\", \"Interface\", 0)", "undefined" },
    });

    // Registered data lives in the script's own slot, where other scripts reach it by id.
    rig.run("var own = Engine.createAndRegisterTableData(1);"
            "own.setTablePointsFromArray([[0.0, 0.5, 0.5], [1.0, 0.5, 0.5]]);"
            "var pack = Engine.createAndRegisterSliderPackData(0); pack.setNumSliders(4); pack.setValue(2, 0.75);");
    // The data was registered at index 1, and it has to sit at that same index in the processor.
    ASSERT_NE(rig.processor->getTable(1), nullptr);
    EXPECT_NEAR(rig.processor->getTable(1)->copyCurvePoints()[0].y, 0.5, 1e-6);
    ASSERT_NE(rig.processor->getSliderPack(0), nullptr);
    EXPECT_EQ(rig.processor->getSliderPack(0)->getNumSliders(), 4);

    // The rig's own script is addressed here by its id, Interface, like another module. Both
    // lookups gave undefined before the data was registered, at index 0 for the table. A newly
    // registered audio file has no samples.
    expectTable(rig, {
        { "Engine.getComplexDataReference(\"SliderPack\", \"Interface\", 0).getValue(2)", "0.75" },
        { "Engine.getComplexDataReference(\"Table\", \"Interface\", 1) != undefined", "true" },
        { "Engine.createAndRegisterAudioFile(0).getNumSamples()", "0" },
    });
}

TEST(EngineFactories, NetworksComeFromTheOwnerOrFromAnotherScriptModule)
{
    EngineRig rig;
    auto* effect = addRootEffect<JavascriptMasterEffect>(rig, "ScriptFX", "fx");
    ASSERT_NE(effect, nullptr);

    // The network calls stand before the callbacks and thus run on initialisation. Asking twice
    // for the same id must give one object, and an empty id gives undefined without making a
    // network.
    ASSERT_TRUE(effect->splitScriptIntoSnippets(
        "var first = Engine.createDspNetwork(\"fxnet\"); var same = Engine.createDspNetwork(\"fxnet\") == first;"
        "var noId = Engine.createDspNetwork(\"\");\n"
        "function prepareToPlay(sampleRate, blockSize)\n{\n}\nfunction processBlock(channels)\n{\n}\nfunction onControl(number, value)\n{\n}\n"));
    const auto compiled = effect->runCompilation();
    ASSERT_TRUE(compiled.r.wasOk()) << compiled.r.getErrorMessage();

    auto* engine = effect->getScriptEngine();
    // Reads the script's variables after the compile by name; a capture of the engine pointer is
    // enough because the effect stays in the chain for the whole test.
    auto property = [engine](const char* name) { return engine->getRootObject()->getProperty(name); };
    EXPECT_EQ(objectName(property("first")), "DspNetwork");
    EXPECT_TRUE((bool) property("same"));
    EXPECT_TRUE(property("noId").isUndefined());
    // Three create calls leave one network: the second found the first, and the one without an id
    // made none.
    EXPECT_EQ(effect->getNumNetworks(), 1);

    // The MIDI script holds no networks; it reaches the effect's one by ids.
    expectTable(rig, {
        { "Engine.createDspNetwork(\"mine\")", "undefined" },
        { "Engine.getDspNetworkReference(\"fx\", \"other\")", "undefined" },
        { "Engine.getDspNetworkReference(\"nobody\", \"fxnet\")", "undefined" },
    });
    EXPECT_EQ(objectName(rig.run("var r = Engine.getDspNetworkReference(\"fx\", \"fxnet\");")), "DspNetwork");
    // Looking up a network, with or without success, adds none to the effect.
    EXPECT_EQ(effect->getNumNetworks(), 1);
}

TEST(EngineFactories, RendersAndPreviewsThroughTheEnginesOwnHelpers)
{
    EngineRig rig;

    // The renderer and preview handler are read from the Engine itself, so the test needs the same
    // object that the script calls use.
    auto* engine = findEngine(rig);
    ASSERT_NE(engine, nullptr);
    // No preview handler exists until playBuffer is first called.
    EXPECT_EQ(engine->getPreviewHandler(), nullptr);

    // The script's callback would note the channel count of a finished rendering, but the test
    // doesn't wait for it. It checks only that the call left a current renderer.
    rig.run("var done = []; Engine.renderAudio([Engine.createMessageHolder()], function(obj) { if (obj.finished) done.push(obj.channels.length); });");
    auto* first = engine->getCurrentRenderer();
    ASSERT_NE(first, nullptr);

    // A buffer without samples plays nothing but makes the preview handler once.
    rig.run("Engine.playBuffer([], function(playing, pos) {}, 0);");
    auto* preview = engine->getPreviewHandler();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->hasCurrentJob());
    rig.run("Engine.playBuffer([], function(playing, pos) {}, 44100);");
    // The same pointer as before shows that later calls reuse the handler, also when a sample rate
    // is passed.
    EXPECT_EQ(engine->getPreviewHandler(), preview);

    // A buffer with samples becomes the preview's job.
    rig.processor->getScriptEngine()->setRootProperty("tone", juce::var(new juce::VariantBuffer(4410)));
    rig.run("Engine.playBuffer(tone, function(playing, pos) {}, 0);");
    EXPECT_TRUE(preview->hasCurrentJob());
    EXPECT_EQ(engine->getPreviewHandler(), preview);
}

TEST(EngineFactories, PooledAudioIsHandedOutAsBuffersOverThePoolsSamples)
{
    // This test needs a controller with a file handler and sample pools, so it names the
    // controller type instead of using the plain rig.
    EngineRigOf<PoolRootController> rig;
    const auto audioFolder = rig.mc.handler.folder(FileHandlerBase::AudioFiles);
    // Two channels of 300 samples; the checks below expect one buffer per channel, each of that
    // length.
    const auto tone = writeWav(audioFolder.getChildFile("tone.wav"), 2, 300).getFullPathName();
    const auto mono = writeWav(audioFolder.getChildFile("mono.wav"), 1, 100).getFullPathName();

    const auto channels = rig.run("var r = Engine.loadAudioFileIntoBufferArray(\"" + tone + "\");");
    ASSERT_TRUE(channels.isArray());
    ASSERT_EQ(channels.size(), 2);

    auto* pool = rig.mc.pools.getAudioSampleBufferPool();
    // Builds the reference from the same path and folder type as the script's load, to reach the
    // entry that load left in the pool. The handle is also needed for comparing sample addresses
    // below.
    auto entry = pool->getWeakHandle(pool->createReference(tone, SubDirectoryType::AudioFiles));
    ASSERT_TRUE((bool) entry) << "the pool keeps the file";

    for (int c = 0; c < 2; ++c)
    {
        auto* buffer = dynamic_cast<juce::VariantBuffer*>(channels[c].getObject());
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->getSize(), 300);
        // No copy: the buffer shows the pooled samples themselves.
        EXPECT_EQ(buffer->getReadPointer(), entry.getData()->getReadPointer(c));
    }

    // A mono file still gives an array, with one buffer in it, so scripts can treat both cases
    // alike.
    EXPECT_EQ((int) rig.run("var r = Engine.loadAudioFileIntoBufferArray(\"" + mono + "\").length;"), 1);

    expectTable(rig, {
        { "Engine.loadAudioFileIntoBufferArray(\"/nowhere/missing.wav\")", "undefined" },
        { "Engine.loadAudioFileIntoBufferArray(\"\")", "undefined" },
        { "Engine.getWavetableList()", "undefined" },
        { "Engine.getMemoryUsage()", "0.0" },
    });

    const auto listed = rig.run("var r = Engine.loadAudioFilesIntoPool();");
    // Stops here if the answer is no array, because the loop below dereferences getArray().
    ASSERT_TRUE(listed.isArray());
    juce::StringArray references;
    for (const auto& v : *listed.getArray())
        references.add(v.toString());
    // Sorting makes the check independent of the order in which the pool lists its files: mono.wav
    // comes before tone.wav.
    references.sort(false);
    ASSERT_EQ(references.size(), 2) << references.joinIntoString(", ");
    // Only the ending is compared, so the form of the reference before the file name is left open.
    EXPECT_TRUE(references[0].endsWith("mono.wav")) << references[0];
    EXPECT_TRUE(references[1].endsWith("tone.wav")) << references[1];
}

TEST(EngineFactories, AnEngineKeptBeyondItsScriptMakesNothing)
{
    EngineRig rig;
    // A second script module is used because the test removes it, while the rig's own processor
    // stays in place.
    auto* other = new JavascriptMidiProcessor(&rig.mc, "Other");
    rig.synth->getMidiChain()->getHandler()->add(other, nullptr);
    ASSERT_TRUE(other->splitScriptIntoSnippets(scriptText("")));
    // The script is empty but has to be compiled, since the Engine object is taken from the
    // resulting interpreter.
    ASSERT_TRUE(compileAndWait(*other).r.wasOk());

    // The counted pointer keeps the Engine alive after its module has gone, as a script object
    // held elsewhere could.
    Engine::Ptr kept;
    {
        auto& classes = other->getScriptEngine()->getRootObject()->getRootData().apiClasses;
        for (int i = 0; i < classes.size(); ++i)
            if (auto* e = dynamic_cast<Engine*>(classes.getObjectPointer(i)))
                kept = e;
    }
    ASSERT_NE(kept, nullptr);

    // Calls a function as the interpreter would, by slot and argument count, because no script is
    // left to run later on. The count is checked against the table, since a slot has meaning only
    // together with its number of arguments.
    auto call = [&kept](const char* name, std::initializer_list<juce::var> args) {
        int slot = -1, numArgs = -1;
        kept->findFunction(name, slot, numArgs);
        EXPECT_EQ(numArgs, (int) args.size()) << name;
        return kept->callFunction(slot, args.begin(), (int) args.size());
    };

    // The same call succeeds while the module exists, so the undefined further down comes from the
    // removal and not from the way of calling.
    EXPECT_EQ(objectName(call("createMidiList", {})), "MidiList");

    rig.synth->getMidiChain()->getHandler()->remove(other);
    // The Engine must see that its processor is gone; the calls below depend on this, and a stale
    // pointer here would make them meaningless.
    ASSERT_EQ(kept->getScriptProcessor(), nullptr);

    // A proper layout with one property, so an empty or wrong argument can't be the reason for the
    // factory's undefined.
    auto* layout = new juce::DynamicObject();
    layout->setProperty("a", 1);

    EXPECT_TRUE(call("createMidiList", {}).isUndefined());
    EXPECT_TRUE(call("createBroadcaster", { juce::var() }).isUndefined());
    EXPECT_TRUE(call("createAndRegisterTableData", { 0 }).isUndefined());
    EXPECT_TRUE(call("createFixObjectFactory", { juce::var(layout) }).isUndefined());
    EXPECT_TRUE(call("createGlobalScriptLookAndFeel", {}).isUndefined());
    EXPECT_TRUE(call("getDspNetworkReference", { "fx", "net" }).isUndefined());
    // What these two return isn't checked. What counts is that no renderer and no preview handler
    // exist afterwards.
    call("renderAudio", { juce::Array<juce::var>(), juce::var() });
    call("playBuffer", { juce::Array<juce::var>(), juce::var(), 0.0 });
    EXPECT_EQ(kept->getCurrentRenderer(), nullptr);
    EXPECT_EQ(kept->getPreviewHandler(), nullptr);
}
