/*
 * Runs short scripts against a small module tree and checks that the handles returned by the Synth
 * getters agree with the C++ modules behind them. The rig builds the tree, a script is compiled
 * into its processor, and run() then executes more code in the same engine, so globals such as fx
 * or mod keep their handles between calls. Answers come back through the script global r and are
 * compared as JSON text, while expected complaints are looked up in a RecordingErrorSink. Tests
 * that remove a module go on using the script handle but leave the raw C++ pointer alone from then
 * on.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "controller/KillStateHandler.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/HardcodedTimeVariantModulator.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "networks/ProjectFactory.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/api/ScriptingApiSynth.h"
#include "scripting/objects/ModuleHandlesData.h"
#include "scripting/objects/ModuleHandlesEffects.h"
#include "scripting/objects/ModuleHandlesModulators.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

#include <regex>

using namespace mivo;
using namespace mivo::test;

namespace module_handles_test
{
// One-line JSON keeps the type visible as well as the value, so a single expected string tells the
// integer 0 from the double 0.0 and from false.
juce::String asJson(const juce::var& v)
{
    return juce::JSON::toString(v, true);
}

/** An effect slot that notes how many kill-state tickets were out while it changed networks. */
struct RecordingSlot : public HardcodedMasterFX
{
    using HardcodedMasterFX::HardcodedMasterFX;

    void networkChanged() override
    {
        // Read on entry, before the base class reacts to the change, so a ticket that is given
        // back later still counts.
        ticketsDuringChange = getMainController()->getKillStateHandler().getNumPendingTickets();
        HardcodedMasterFX::networkChanged();
    }

    // -1 stands for "no network change seen"; a test can put it back to -1 and later check that
    // networkChanged() was not called.
    int ticketsDuringChange = -1;
};

/** The rig with modules of every handle kind below the probe generator. */
struct HandleRig : public ScriptRig
{
    // The modules are handed to the chains' handlers, and the members below are plain pointers for
    // looking at them from C++. After a test removes a module, its pointer must not be used again.
    HandleRig()
    {
        gain = new GainEffect(&mc, "Gain1");
        synth->getEffectChain()->getHandler()->add(gain, nullptr);

        slot = new RecordingSlot(&mc, "Slot1");
        synth->getEffectChain()->getHandler()->add(slot, nullptr);

        velocity = addGain(new VelocityMod(&mc, "Vel", 8, Modulation::GainMode));
        pitch = addPitch(new FixedMod(&mc, "PitchMod", 8, Modulation::PitchMode, 0.5f));
    }

    /** Runs code on the calling thread as a control callback (objects may be created). */
    juce::var run(const juce::String& code, bool creationAllowed = true)
    {
        // The flag is open for this one execution only. Nothing returns between the two calls, so
        // it is closed again even when the script fails.
        processor->setObjectCreationAllowed(creationAllowed);
        const auto result = processor->getScriptEngine()->execute(code);
        processor->setObjectCreationAllowed(false);
        // A failure is recorded but does not stop the function, so r is still read and may hold
        // the value of an earlier run.
        EXPECT_TRUE(result.wasOk()) << code << ": " << result.getErrorMessage();
        // Code that does not assign r gets whatever r held before; such callers ignore the return
        // value. The compiled script has to declare r first.
        return get("r");
    }

    GainEffect* gain = nullptr;
    RecordingSlot* slot = nullptr;
    VelocityMod* velocity = nullptr;
    FixedMod* pitch = nullptr;
};

/** A MIDI processor that holds one audio file, as a module that plays a sample does. */
struct AudioFileProbe : public MidiProcessor,
                        public ProcessorWithDynamicExternalData
{
    AudioFileProbe(MainController* mc, const juce::String& id) : MidiProcessor(mc, id), ProcessorWithDynamicExternalData(mc)
    {
        getAudioFile(0);
    }

    juce::Identifier getType() const override { return "AudioFileProbe"; }
    // Events pass through unchanged, since the tests use this module only for the audio file and
    // slider pack it holds.
    void processMivoEvent(MivoEvent&) override {}
};

// Assigns r without declaring it, so the same text can follow a declaration in onInit, serve as a
// callback body and be run on its own. The position in the array tells which getter gave which
// answer.
const char* const getterScript = "r = [Synth.getEffect(\"Gain1\").getId(), Synth.getModulator(\"Vel\").getId(),"
                                 " Synth.getChildSynth(\"Probe\").getId(), Synth.getMidiProcessor(\"Interface\").getId(),"
                                 " Synth.getSlotFX(\"Slot1\").getCurrentEffectId(), Synth.getChildSynthByIndex(0).getId()];";
} // namespace module_handles_test

using namespace module_handles_test;

TEST(ModuleHandles, GettersWorkInOnInitAndControlCallbacksOnly)
{
    HandleRig rig;
    // Created before the compile because onInit itself is expected to report an error, checked
    // below.
    RecordingErrorSink errors;
    // The first argument runs as onInit and the second becomes the note-on body, so one compile
    // prepares both places where the getters are called.
    ASSERT_TRUE(rig.compile(scriptText(juce::String("var r = []; ") + getterScript, getterScript)).r.wasOk());

    // The probe is no container: its child by index is a handle for no module.
    const juce::String live = "[\"Gain1\", \"Vel\", \"Probe\", \"Interface\", \"No network\", \"\"]";
    EXPECT_EQ(asJson(rig.get("r")), live) << "onInit";
    // The self reference is reported as an error, yet the compile succeeds and the other entries
    // of the list are still live.
    EXPECT_TRUE(errors.contains("You can't get a reference to yourself!"));

    EXPECT_EQ(asJson(rig.run(getterScript)), live) << "a control callback";

    // Forgets the onInit report, so that the messages checked below can only come from the note
    // callback.
    errors.clear();
    rig.process(noteOn(60, 100, 0, 1));
    // r held live ids before the note, so the changed list proves both that the callback ran and
    // that its getters found no module there.
    EXPECT_EQ(asJson(rig.get("r")), "[\"\", \"\", \"\", \"\", \"\", \"\"]") << "onNoteOn";

    // Each getter has to report under its own name, so a message from one cannot hide a missing
    // message from another.
    for (const auto* getter : { "getEffect()", "getModulator()", "getChildSynth()", "getMidiProcessor()", "getSlotFX()", "getChildSynthByIndex()" })
        EXPECT_TRUE(errors.contains("Call of " + juce::String(getter) + " outside of onInit callback")) << getter;
}

TEST(ModuleHandles, AMissingIdGivesAHandleForNoModuleThatAnswersNeutrally)
{
    HandleRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var r;")).r.wasOk());
    RecordingErrorSink errors;

    // h is declared as a global here so that the C++ side can fetch the same handle through
    // rig.get("h") afterwards.
    const auto r = rig.run("var h = Synth.getEffect(\"Missing\"); r = [h.getId(), h.getAttribute(0), h.getAttributeIndex(\"Gain\"),"
                           " h.exportState(), h.isBypassed(), h.getNumAttributes(), h.getCurrentLevel(true)];");
    // The neutral answer depends on the return type: 0.0 for a value, 0 for a count, false for a
    // flag, but -1 for an attribute index, because 0 is a real index (Gain has it on a live
    // effect).
    EXPECT_EQ(asJson(r), "[\"\", 0.0, -1, \"\", false, 0, 0.0]");
    // Two different messages are expected: one about the id that was looked up, and one about the
    // use of a handle that has no module.
    EXPECT_TRUE(errors.contains("Missing was not found. "));
    EXPECT_TRUE(errors.contains("Effect Invalid does not exist."));

    // The getter still returns a real ScriptingEffect, not an undefined value, which is why
    // scripts can call methods on it without a check.
    auto* h = dynamic_cast<ScriptingObjects::ScriptingEffect*>(rig.get("h").getObject());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->name, "Invalid Effect");
    // Handles of live effects also offer their attributes by name, such as fx.Width; without a
    // module there are none to add.
    EXPECT_EQ(h->getNumConstants(), 1) << "ScriptParameters only";
}

TEST(ModuleHandles, GettersTakeTheFirstModuleOfTheirKindAndTheSlotSearchEndsAtANetworkModulator)
{
    // A modulator named like the gain effect, and one like the slot, come before both in the walk
    // (gain chain before effect chain).
    struct Case
    {
        const char* modulatorId;
        // Chooses between a HardcodedTimeVariantModulator, which ends the slot search, and a
        // FixedMod, which the search passes over.
        bool networkModulator;
        const char* script;
        juce::String expected;
        // nullptr means that the case must not report any error at all, not merely that the text
        // is unchecked.
        const char* error;
    };

    // With a plain modulator the kind decides: the modulator named "Slot1" is skipped and the real
    // slot is found. With a network modulator the position decides: even one called "Other" stops
    // getSlotFX before it reaches the slot, while getEffect in the same script still finds
    // "Slot1". In the last case the network modulator has the wanted id and is still not returned.
    const Case cases[] = {
        { "Gain1", false, "r = [Synth.getEffect(\"Gain1\").getId(), Synth.getModulator(\"Gain1\").getId()];", "[\"Gain1\", \"Gain1\"]", nullptr },
        { "Slot1", false, "r = Synth.getSlotFX(\"Slot1\").getCurrentEffectId();", "\"No network\"", nullptr },
        { "Other", true, "r = [Synth.getSlotFX(\"Slot1\").getCurrentEffectId(), Synth.getEffect(\"Slot1\").getId()];", "[\"\", \"Slot1\"]", "Slot1 was not found. " },
        { "Slot1", true, "r = Synth.getSlotFX(\"Slot1\").getCurrentEffectId();", "\"\"", "Slot1 was not found. " },
    };

    for (const auto& c : cases)
    {
        // A new rig for each case, because an added modulator would change the walk for the cases
        // after it.
        HandleRig rig;
        // Both branches are cast to the common base, since the conditional operator cannot join
        // two unrelated pointer types.
        Modulator* modulator = c.networkModulator ? static_cast<Modulator*>(new HardcodedTimeVariantModulator(&rig.mc, c.modulatorId, Modulation::GainMode))
                                                  : static_cast<Modulator*>(new FixedMod(&rig.mc, c.modulatorId, 8, Modulation::GainMode, 1.0f));
        rig.addGain(modulator);
        ASSERT_TRUE(rig.compile(scriptText("var r;")).r.wasOk());
        RecordingErrorSink errors;

        // The modulator is fetched by its id first, so each case also shows that getModulator
        // still finds the module that disturbs the other search.
        EXPECT_EQ(asJson(rig.run(juce::String("var h = Synth.getModulator(\"") + c.modulatorId + "\"); " + c.script)), c.expected) << c.script;

        auto* h = dynamic_cast<ScriptingObjects::ScriptingModulator*>(rig.get("h").getObject());
        ASSERT_NE(h, nullptr);
        // Compares the module itself; in the first case an effect has the same id, so the id alone
        // would not prove which one was found.
        EXPECT_EQ(h->getModule(), modulator) << c.script;

        if (c.error != nullptr)
            EXPECT_TRUE(errors.contains(c.error)) << c.script;
        else
            EXPECT_TRUE(errors.get().isEmpty()) << c.script << ": " << errors.get().joinIntoString(" | ");
    }
}

TEST(ModuleHandles, GettersFollowTheTreeThroughRenamesRemovalsAndAdditions)
{
    HandleRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var r;")).r.wasOk());
    // Fetches new handles on each run, so the answers show the tree as it is at that moment and
    // not what an older handle remembers.
    const juce::String lookup = "r = [Synth.getEffect(\"Gain1\").getId(), Synth.getEffect(\"Gain2\").getId(),"
                                " Synth.getSlotFX(\"Slot1\").getCurrentEffectId()];";

    EXPECT_EQ(asJson(rig.run(lookup)), "[\"Gain1\", \"\", \"No network\"]");

    // The lookup goes by the current id: the same module vanishes under "Gain1" and appears under
    // "Gain2".
    rig.gain->setId("Gain2");
    EXPECT_EQ(asJson(rig.run(lookup)), "[\"\", \"Gain2\", \"No network\"]") << "renamed";

    rig.synth->getEffectChain()->getHandler()->remove(rig.gain, true);
    EXPECT_EQ(asJson(rig.run(lookup)), "[\"\", \"\", \"No network\"]") << "removed";

    // Takes the id that the removed effect had at first, so the lookup must lead to the new module
    // and not to anything kept from the old one.
    auto* added = new GainEffect(&rig.mc, "Gain1");
    rig.synth->getEffectChain()->getHandler()->add(added, nullptr);
    EXPECT_EQ(asJson(rig.run("var h = Synth.getEffect(\"Gain1\"); " + lookup)), "[\"Gain1\", \"\", \"No network\"]") << "added";
    auto* h = dynamic_cast<ScriptingObjects::ScriptingEffect*>(rig.get("h").getObject());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getModule(), added);

    // A network modulator added ahead of the slot ends the slot search from then on.
    rig.addGain(new HardcodedTimeVariantModulator(&rig.mc, "Net", Modulation::GainMode));
    // The modulator sits in the gain chain, which is walked before the effect chain, so getSlotFX
    // stops there. getEffect("Gain1") is not affected.
    EXPECT_EQ(asJson(rig.run(lookup)), "[\"Gain1\", \"\", \"\"]") << "slot search ended";
}

TEST(ModuleHandles, AHandleOfARemovedModuleAnswersNeutrallyAndNeverRebinds)
{
    HandleRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var fx = Synth.getEffect(\"Gain1\"); var mod = Synth.getModulator(\"Vel\"); var r;")).r.wasOk());
    // Shows that the handle works before the removal, so the neutral answers further down can only
    // be due to the removal.
    EXPECT_EQ(asJson(rig.run("r = [fx.getId(), fx.getNumAttributes() > 0];")), "[\"Gain1\", true]");

    rig.synth->getEffectChain()->getHandler()->remove(rig.gain, true);
    rig.synth->getGainChain()->getHandler()->remove(rig.velocity, true);

    // A new module of the same id does not bring the old handle back.
    rig.synth->getEffectChain()->getHandler()->add(new GainEffect(&rig.mc, "Gain1"), nullptr);

    // The writes come first on purpose: they must neither fail the script nor leave a value that
    // the reads after them would show.
    EXPECT_EQ(asJson(rig.run("fx.setAttribute(0, 0.5); fx.setBypassed(true);"
                             "r = [fx.getId(), fx.getAttribute(0), fx.getAttributeIndex(\"Gain\"), fx.isBypassed(), fx.exportState(),"
                             " mod.getId(), mod.getIntensity(), mod.getType()];")),
              "[\"\", 0.0, -1, false, \"\", \"\", 0.0, \"\"]");

    EXPECT_FALSE(rig.synth->getEffectChain()->getHandler()->getProcessor(0)->isBypassed());

    // Calls the engine directly because run() would count the failing script as a test failure.
    // Method calls on a dead handle answer neutrally, but index access on a dead modulator handle
    // ends the script with an error.
    const auto result = rig.processor->getScriptEngine()->execute("r = mod[\"Intensity\"];");
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("Modulator does not exist"));
}

TEST(ModuleHandles, TheDebuggerShowsTheModuleIdTheKindAndALiveValue)
{
    HandleRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var fx = Synth.getEffect(\"Gain1\"); var slot = Synth.getSlotFX(\"Slot1\");"
                                       " var mod = Synth.getModulator(\"Vel\"); var child = Synth.getChildSynth(\"Probe\");"
                                       " var mp = Synth.getMidiProcessor(\"Interface\"); var matrix = child.getRoutingMatrix();"))
                    .r.wasOk());

    // A handle built directly with a null module, to see what the debugger shows for a table
    // processor that never had one. The var keeps the object alive for the whole test.
    juce::var table(new ScriptingObjects::ScriptingTableProcessor(rig.processor, nullptr));
    // Sets the live value by hand, without rendering audio; 0.25 has an exact binary form and so
    // appears as "0.25" in the value column.
    rig.velocity->setOutputValue(0.25f);

    struct Row
    {
        juce::var handle;
        const char* name;
        const char* type;
        const char* value;
    };

    // The name column is the id of the module, so the matrix taken from child is shown as "Probe".
    // The table handle has no module and falls back to the name of its kind.
    const Row live[] = {
        { rig.get("fx"), "Gain1", "Effect", "" },
        { rig.get("slot"), "Slot1", "SlotFX", "" },
        { rig.get("mod"), "Vel", "Modulator", "0.25" },
        { rig.get("child"), "Probe", "ChildSynth", "0 voices" },
        { rig.get("mp"), "Interface", "Interface", "" },
        { rig.get("matrix"), "Probe", "RoutingMatrix", "" },
        { table, "TableProcessor", "TableProcessor", "" },
    };

    for (const auto& row : live)
    {
        auto* d = dynamic_cast<DebugableObjectBase*>(row.handle.getObject());
        ASSERT_NE(d, nullptr) << row.name;
        EXPECT_EQ(d->getNameText(), row.name);
        EXPECT_EQ(d->getDataTypeText(), row.type) << row.name;
        EXPECT_EQ(d->getValueText(), row.value) << row.name;
    }

    rig.synth->getEffectChain()->getHandler()->remove(rig.gain, true);
    rig.synth->getGainChain()->getHandler()->remove(rig.velocity, true);

    // The casts need no null check here, as the loop above has asserted them for the same two
    // handles.
    auto* fx = dynamic_cast<DebugableObjectBase*>(rig.get("fx").getObject());
    auto* mod = dynamic_cast<DebugableObjectBase*>(rig.get("mod").getObject());
    EXPECT_EQ(fx->getNameText(), "Invalid");
    EXPECT_EQ(fx->getDataTypeText(), "Effect");
    EXPECT_EQ(mod->getNameText(), "Invalid");
    // The 0.25 set earlier is gone with the module; the kind text, in contrast, stays the same for
    // a dead handle.
    EXPECT_EQ(mod->getValueText(), "0.0");
}

TEST(ModuleHandles, ATableProcessorEditsTheTablesItHasAndReportsTheOthers)
{
    HandleRig rig;
    // The script creates the effect itself in onInit and can look it up in the next statement, so
    // the C++ side has to find it by id afterwards.
    ASSERT_TRUE(rig.compile(scriptText("Synth.addEffect(\"PolyshapeFX\", \"Shaper\", 0);"
                                       " var tp = Synth.getTableProcessor(\"Shaper\"); var saved; var r;"))
                    .r.wasOk());

    auto* holder = dynamic_cast<snex::ExternalDataHolder*>(ProcessorHelpers::findProcessorWithId(rig.synth, "Shaper"));
    ASSERT_NE(holder, nullptr);
    // Two tables make 0 and 1 the valid indices; the out-of-range calls below with 2, 99 and -1
    // depend on this.
    ASSERT_EQ(holder->getNumDataObjects(snex::ExternalDataHolder::DataType::Table), 2);
    auto* second = holder->getTable(1);
    RecordingErrorSink errors;

    // Taken from the second table but also compared with the first one later, which works because
    // both start with the same points.
    const auto defaults = asJson(second->getTablePointsAsArray());
    // The order matters: the text is saved after the point is added at y 0.25 and before it is
    // moved to 0.75, so restoring it must bring 0.25 back.
    rig.run("tp.addTablePoint(1, 0.5, 0.25); saved = tp.exportAsBase64(1);"
            " tp.setTablePoint(1, 1, 0.5, 0.75, 0.3);");
    const auto points = second->getTablePointsAsArray();
    // The two default points plus the added one; at x 0.5 it lies between them and so has index 1.
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(asJson(points[1]), "[0.5, 0.75, 0.300000011920929]") << "the curve kept as a 32-bit float";
    EXPECT_EQ(asJson(holder->getTable(0)->getTablePointsAsArray()), defaults) << "the first table is untouched";

    rig.run("tp.restoreFromBase64(1, saved);");
    // addTablePoint was called without a curve, so the restored point has the curve 0.5 instead of
    // the 0.3 set after saving.
    EXPECT_EQ(asJson(second->getTablePointsAsArray()[1]), "[0.5, 0.25, 0.5]");

    rig.run("tp.reset(1);");
    EXPECT_EQ(asJson(second->getTablePointsAsArray()), defaults);
    EXPECT_TRUE(errors.get().isEmpty()) << errors.get().joinIntoString("\n");

    // An index past the module's tables: nothing changes, "No table", the defaults.
    EXPECT_EQ(asJson(rig.run("tp.addTablePoint(99, 0.5, 0.5); tp.reset(-1); tp.restoreFromBase64(2, saved);"
                             " r = tp.exportAsBase64(99);")),
              "\"\"");
    // One report for each of the four calls above, with the indices 99, -1, 2 and 99. Index 2 is
    // the tightest case, one past the last table.
    EXPECT_EQ(errors.count("No table"), 4);
    EXPECT_EQ(asJson(second->getTablePointsAsArray()), defaults);

    // A removed module answers the same way, and hands out no table reference.
    rig.synth->getEffectChain()->getHandler()->remove(dynamic_cast<Processor*>(holder), true);
    // "No table" is already in the list from the calls above, so without this the next check for
    // it would prove nothing.
    errors.clear();
    EXPECT_EQ(asJson(rig.run("r = [tp.exportAsBase64(0), tp.getTable(0) == undefined];")), "[\"\", true]");
    EXPECT_TRUE(errors.contains("No table"));
    EXPECT_TRUE(errors.contains("Not a valid object"));
}

TEST(ModuleHandles, AnAudioSampleProcessorReadsAndSetsTheRangeOfItsFirstAudioFile)
{
    HandleRig rig;
    auto* probe = new AudioFileProbe(&rig.mc, "Audio");
    rig.synth->getMidiChain()->getHandler()->add(probe, nullptr);
    ASSERT_TRUE(rig.compile(scriptText("var asp = Synth.getAudioSampleProcessor(\"Audio\"); var r;")).r.wasOk());

    juce::AudioSampleBuffer audio(1, 1000);
    audio.clear();
    // Loaded after the script has fetched its handle, so the handle must read the file's current
    // content and not a copy from onInit.
    probe->getAudioFile(0)->loadBuffer(audio, 44100.0, "memory");

    struct Case
    {
        const char* call;
        const char* result;
    };

    // The cases run in order on one file, so each starts from the range left by the one before.
    // The arguments are start and end: 100 to 600 gives a length of 500. An end before the start,
    // 300 to 200, keeps the start and gives length 0, and the last case shows that the full range
    // can still be set afterwards.
    const Case cases[] = {
        { "", "[0, 1000, \"memory\"]" },
        { "asp.setSampleRange(100, 600);", "[100, 500, \"memory\"]" },
        { "asp.setSampleRange(300, 200);", "[300, 0, \"memory\"]" },
        { "asp.setSampleRange(0, 1000);", "[0, 1000, \"memory\"]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(asJson(rig.run(juce::String(c.call) + " r = [asp.getSampleStart(), asp.getSampleLength(), asp.getFilename()];")),
                  c.result)
            << c.call;

    EXPECT_EQ(asJson(rig.run("r = asp.getAudioFile(0).getCurrentlyLoadedFile();")), "\"memory\"");

    rig.run("asp.setFile(\"\");");
    EXPECT_EQ(probe->getAudioFile(0)->toBase64String(), "");
    EXPECT_EQ(asJson(rig.run("r = [asp.getSampleLength(), asp.getFilename()];")), "[0, \"\"]");

    // The handle stays in the script while its module goes; the reads below must give neutral
    // values, and getAudioFile() must give undefined with a report.
    rig.synth->getMidiChain()->getHandler()->remove(probe, true);
    RecordingErrorSink errors;
    EXPECT_EQ(asJson(rig.run("r = [asp.getSampleStart(), asp.getSampleLength(), asp.getFilename(), asp.getAudioFile(0) == undefined];")),
              "[0, 0, \"\", true]");
    EXPECT_TRUE(errors.contains("Not a valid object"));
}

TEST(ModuleHandles, ASliderPackProcessorHandsOutReferencesToThePacksOfItsModule)
{
    HandleRig rig;
    auto* probe = new AudioFileProbe(&rig.mc, "Data");
    // Kept to check from C++ that a value written by the script reaches the module's own pack.
    auto* pack = probe->getSliderPack(0);
    pack->setNumSliders(4);
    rig.synth->getMidiChain()->getHandler()->add(probe, nullptr);
    ASSERT_TRUE(rig.compile(scriptText("var sp = Synth.getSliderPackProcessor(\"Data\"); var r;")).r.wasOk());

    // The value is written through a and read through b, which shows shared data, while a == b is
    // false because the two references are separate objects.
    EXPECT_EQ(asJson(rig.run("var a = sp.getSliderPack(0); var b = sp.getSliderPack(0); a.setValue(2, 0.5);"
                             " r = [a.getNumSliders(), b.getValue(2), a == b];")),
              "[4, 0.5, false]")
        << "two calls give two references to one pack";
    EXPECT_FLOAT_EQ(pack->getValue(2), 0.5f);

    rig.synth->getMidiChain()->getHandler()->remove(probe, true);
    RecordingErrorSink errors;
    EXPECT_EQ(asJson(rig.run("r = sp.getSliderPack(0) == undefined;")), "true");
    EXPECT_TRUE(errors.contains("Not a valid object"));
}

TEST(ModuleHandles, AttributesByIndexAndByNameWithIndicesOutsideTheModuleIgnored)
{
    HandleRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var fx = Synth.getEffect(\"Gain1\"); var mp = Synth.getMidiProcessor(\"Interface\"); var r;")).r.wasOk());
    // Read before any write, so that the check against 0.3 below proves that setAttribute changed
    // something.
    const float before = rig.gain->getAttribute(GainEffect::Width);
    RecordingErrorSink errors;

    // The two bad writes follow the good one, so the value read back also shows that they did not
    // disturb it.
    const auto r = rig.run("fx.setAttribute(fx.Width, 0.3); fx.setAttribute(99, 1.0); fx.setAttribute(-1, 1.0);"
                           "var i = 3; r = [fx.getAttribute(fx.Width), fx.getAttributeId(2), fx.getAttributeIndex(\"Width\"), fx.Gain, fx.getAttribute(99), mp[i]];");
    // 0.3 has no exact 32-bit form, so it returns as 0.300000011920929. The last two entries
    // differ although both indices lie outside the module: the effect answers 0.0 for 99, the MIDI
    // processor handle 1.0 for 3.
    EXPECT_EQ(asJson(r), "[0.300000011920929, \"Width\", 2, 0, 0.0, 1.0]") << "read back as the module's 32-bit float";
    EXPECT_NE(before, 0.3f);
    EXPECT_FLOAT_EQ(rig.gain->getAttribute(GainEffect::Width), 0.3f);
    // One report from setAttribute and one from getAttribute; the lower bound leaves room for
    // further reports of the same index.
    EXPECT_GE(errors.count("Attribute index 99 is out of range"), 2);
    EXPECT_TRUE(errors.contains("Attribute index -1 is out of range"));

    // Index syntax on a MIDI processor handle: a name the module does not have resolves to -1,
    // and an index outside its attributes writes nothing.
    auto* mp = dynamic_cast<AssignableObject*>(rig.get("mp").getObject());
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->getCachedIndex("NoSuchControl"), -1);
    // Goes straight to the assignment that index syntax performs, with an index that no control of
    // the script has.
    mp->assign(5, 1.0);
    EXPECT_TRUE(errors.contains("Attribute index 5 is out of range")) << "the interface script has no controls";
}

TEST(ModuleHandles, StatesTravelAsCompressedTextAndBadTextChangesNothing)
{
    HandleRig rig;
    auto* other = new GainEffect(&rig.mc, "Gain2");
    rig.synth->getEffectChain()->getHandler()->add(other, nullptr);

    ASSERT_TRUE(rig.compile(scriptText("var a = Synth.getEffect(\"Gain1\"); var b = Synth.getEffect(\"Gain2\"); var r;")).r.wasOk());
    // The width is changed first so that the state differs from that of the second effect;
    // otherwise a restore could not be told from no restore.
    const auto state = rig.run("a.setAttribute(a.Width, 0.25); r = a.exportState();").toString();
    // Checks only the form of the text, a decimal number followed by a dot, so the test does not
    // depend on the compressed bytes.
    EXPECT_TRUE(std::regex_search(state.toStdString(), std::regex("^[0-9]+\\."))) << state;

    RecordingErrorSink errors;
    rig.run("b.restoreState(\"garbage\"); b.restoreState(\"\");");
    EXPECT_NE(other->getAttribute(GainEffect::Width), 0.25f);
    // One report for each of the two restores that failed.
    EXPECT_EQ(errors.count("Can't load module state"), 2);

    // The same width that was still absent after the bad texts must now arrive, so the target was
    // able to take a state all along.
    rig.run("b.restoreState(a.exportState()); r = b.getId();");
    EXPECT_FLOAT_EQ(other->getAttribute(GainEffect::Width), 0.25f);
    EXPECT_EQ(other->getId(), "Gain2") << "the target keeps its own id";

    EXPECT_EQ(asJson(rig.run("r = a.exportScriptControls();")), "\"\"");
    EXPECT_TRUE(errors.contains("exportScriptControls can only be used on Script Processors"));
}

TEST(ModuleHandles, TheEffectSlotLoadsNetworksWithTheVoicesSilenced)
{
    HandleRig rig;
    auto& ksh = rig.mc.getKillStateHandler();

    // The first block initialises the kill state; the message thread is no audio thread.
    ksh.handleKillState();
    ASSERT_TRUE(ksh.isActive());

    ASSERT_TRUE(rig.compile(scriptText("var slot = Synth.getSlotFX(\"Slot1\"); var fx; var r;")).r.wasOk());
    // The checks are made against this count and not against 0, so tickets that are already out do
    // not matter.
    const int before = ksh.getNumPendingTickets();

    // setEffect() returns a handle for the effect in the slot, which is used below to reach the
    // parameters of the loaded network.
    const auto r = rig.run("r = slot.getModuleList(); fx = slot.setEffect(\"Delay\");");
    juce::StringArray list;

    // getArray() returns null for a var that is not an array, so this loop relies on
    // getModuleList() giving one.
    for (const auto& v : *r.getArray())
        list.add(v.toString());

    // StringArray compares element by element, so the order must match the factory's list too.
    EXPECT_EQ(list, project::Factory::getNetworkIds());
    EXPECT_EQ(rig.slot->ticketsDuringChange, before + 1) << "one ticket is out while the network changes";
    EXPECT_EQ(ksh.getNumPendingTickets(), before) << "and back afterwards";

    // The handle carries the id of the slot, not the name of the network: the network is a content
    // of the module, not a module of its own.
    EXPECT_EQ(asJson(rig.run("r = [slot.getCurrentEffectId(), fx.getId(), fx.getNumAttributes()];")), "[\"Delay\", \"Slot1\", 3]");

    // Puts the marker back, so that -1 after the next call means networkChanged() did not run.
    rig.slot->ticketsDuringChange = -1;
    rig.run("slot.setEffect(\"Delay\");");
    EXPECT_EQ(rig.slot->ticketsDuringChange, -1) << "the same name again changes nothing";

    // The value reaches the network parameter and reads back as a 32-bit float.
    const auto value = rig.run("fx.setAttribute(1, 0.123456789); r = fx.getAttribute(1);");
    // Compares with the float widened to double, not with the double literal: 0.123456789 loses
    // digits in 32 bits, and an exact comparison with the literal would fail.
    EXPECT_EQ((double) value, (double) 0.123456789f);
    EXPECT_EQ(rig.slot->getAttribute(1), 0.123456789f);

    for (const auto* name : { "Unknown", " - " })
    {
        // Loads a network before each name, so an emptied slot is the effect of that name and not
        // left over from the round before.
        rig.run("slot.setEffect(\"Delay\");");
        EXPECT_EQ(asJson(rig.run("var h = slot.setEffect(\"" + juce::String(name) + "\"); r = [slot.getCurrentEffectId(), h.getId()];")),
                  "[\"\", \"Slot1\"]")
            << name;
    }

    RecordingErrorSink errors;
    EXPECT_EQ(asJson(rig.run("r = [slot.setEffect(undefined).getId(), slot.swap(5), slot.swap(\"Slot1\")];")), "[\"\", false, false]");
    EXPECT_TRUE(errors.contains("Invalid effectName"));
    // One report for each swap: neither the number 5 nor the plain text "Slot1" is a slot handle,
    // even though a slot with that id exists.
    EXPECT_EQ(errors.count("Target Slot does not exist"), 2);
}

TEST(ModuleHandles, TheEffectLevelIsTheOutputPeakOfEachChannel)
{
    HandleRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var fx = Synth.getEffect(\"Gain1\"); var r;")).r.wasOk());

    // Panned to one side, the two channels peak differently.
    rig.gain->setAttribute(GainEffect::Balance, 50.0f, juce::dontSendNotification);
    rig.render({ noteOn(60, 127, 0, 1) }, 256);

    // With the block above this makes nine blocks, 9 * 256 = 2304 samples, before the levels are
    // read.
    for (int i = 0; i < 8; ++i)
        rig.render({}, 256);

    // Nothing is rendered between this read and the script's read, so both see the same peaks and
    // can be compared exactly.
    const auto values = rig.gain->getDisplayValues();
    // With silence the left and right values would agree with the script trivially, so the test
    // stops here if there is no signal.
    ASSERT_GT(values.outL, 0.0f);

    const auto r = rig.run("r = [fx.getCurrentLevel(true), fx.getCurrentLevel(false)];");
    EXPECT_EQ((double) r[0], (double) values.outL);
    EXPECT_EQ((double) r[1], (double) values.outR);
    EXPECT_NE((double) r[0], (double) r[1]);
}

TEST(ModuleHandles, RoutingMatricesOfRoutableModulesOnly)
{
    HandleRig rig;
    // "Interface" is a MIDI processor and has no routing; its matrix handle still exists and
    // answers -1 channels, which cannot be mistaken for a real count.
    ASSERT_TRUE(rig.compile(scriptText("var m = Synth.getRoutingMatrix(\"Probe\"); var none = Synth.getRoutingMatrix(\"Interface\"); var r;")).r.wasOk());

    EXPECT_EQ(asJson(rig.run("r = [m.NumInputs, m.NumOutputs, none.NumInputs, none.NumOutputs, none.addConnection(0, 0)];")),
              "[2, 2, -1, -1, false]");
    // An array argument gives an array of the same length, a single number gives a single answer.
    // Channels 0 and 1 map to themselves, 5 lies past the two inputs and gives -1, and the gain of
    // channel 2 is 0.0 for the same reason.
    EXPECT_EQ(asJson(rig.run("r = [m.getDestinationChannelForSource([0, 1, 5]), m.getSourceChannelsForDestination(0), m.getSourceGainValue(2)];")),
              "[[0, 1, -1], 0, 0.0]");

    RecordingErrorSink errors;
    rig.run("m.setNumChannels(17); m.setNumChannels(-1); r = m.NumInputs;");
    EXPECT_TRUE(errors.contains("illegal channel amount: 17"));
    EXPECT_TRUE(errors.contains("illegal channel amount: -1"));
    // Asks the generator itself, so a handle that merely reported the old count would not pass.
    EXPECT_EQ(rig.synth->getMatrix().getNumSourceChannels(), 2);
}

TEST(ModuleHandles, ModulatorIntensityFollowsTheModeAndChainsAreReachedByIndex)
{
    HandleRig rig;
    ASSERT_TRUE(rig.compile(scriptText("var g = Synth.getModulator(\"Vel\"); var p = Synth.getModulator(\"PitchMod\"); var c = Synth.getChildSynth(\"Probe\"); var r;")).r.wasOk());

    // The limits differ by mode: 2 is cut to 1.0 for gain, and -24 to -12.0 for pitch, which
    // scripts set in semitones.
    EXPECT_EQ(asJson(rig.run("g.setIntensity(2); p.setIntensity(-24); r = [g.getIntensity(), p.getIntensity()];")), "[1.0, -12.0]");
    // The module keeps pitch intensity as a fraction of an octave, so -12 semitones are stored as
    // -12 / 12 = -1.0.
    EXPECT_FLOAT_EQ(rig.pitch->getIntensity(), -1.0f);

    EXPECT_EQ(asJson(rig.run("p.setIntensity(7); var zero = 0; r = [p.getIntensity(), g[zero], c.getModulatorChain(99).getId(), c.getModulatorChain(1).getId()];")),
              "[7.0, 1.0, \"\", \"GainModulation\"]");

    // Adding twice with one id gives the same module; a child index without a chain adds nothing.
    const int before = rig.synth->getGainChain()->getHandler()->getNumProcessors();
    EXPECT_EQ(asJson(rig.run("var a = c.addModulator(1, \"Constant\", \"C1\"); var b = c.addModulator(1, \"Constant\", \"C1\");"
                             "r = [a.getId(), b.getId(), c.addModulator(99, \"Constant\", \"C2\") == undefined, c.addGlobalModulator(1, 5, \"G\") == undefined];")),
              "[\"C1\", \"C1\", true, true]");
    // The second "C1" hands back the existing module, chain index 99 does not exist, and 5 is no
    // handle of a global modulator, so the total grows by exactly one.
    EXPECT_EQ(rig.synth->getGainChain()->getHandler()->getNumProcessors(), before + 1);

    // A velocity modulator is neither a global modulator nor a holder of tables, so all three
    // calls must decline.
    EXPECT_EQ(asJson(rig.run("r = [g.getGlobalModulatorId(), g.connectToGlobalModulator(\"X\", \"Y\"), g.asTableProcessor() == undefined];")),
              "[\"\", false, true]");
}

TEST(ModuleHandles, IdListsAndArraysOfHandlesComeFromTheTree)
{
    // Builds its own root instead of using HandleRig, because the script has to sit in the root
    // container to see several child generators.
    RootController mc;
    auto* jmp = new JavascriptMidiProcessor(&mc, "RootScript");
    mc.root.getMidiChain()->getHandler()->add(jmp, nullptr);
    mc.root.getHandler()->add(new ModulatorSampler(&mc, "Sampler1", 4), nullptr);
    mc.root.getHandler()->add(new ModulatorSampler(&mc, "Sampler2", 4), nullptr);
    auto* probe = new ProbeSynth(&mc, "Probe", 4);
    mc.root.getHandler()->add(probe, nullptr);
    probe->getGainChain()->getHandler()->add(new VelocityMod(&mc, "VelA", 4, Modulation::GainMode), nullptr);
    probe->getGainChain()->getHandler()->add(new VelocityMod(&mc, "VelB", 4, Modulation::GainMode), nullptr);
    mc.root.prepareToPlay(48000.0, 512);

    // Some entries are edge cases: "(" is an invalid regular expression and must give an empty
    // list instead of a failure, and with three children the indices 3 and -1 lie just outside 0
    // to 2.
    ASSERT_TRUE(jmp->splitScriptIntoSnippets(scriptText(
        "var r = [Synth.getIdList(\"Sampler\"), Synth.getIdList(\"StreamingSampler\"), Synth.getAllModulators(\"Vel.*\").length,"
        " Synth.getAllModulators(\"(\").length, Synth.getNumChildSynths(), Synth.getChildSynthByIndex(2).getId(),"
        " Synth.getChildSynthByIndex(3).getId(), Synth.getChildSynthByIndex(-1).getId()];")));
    // Stays empty until the compile callback fills it, which lets the wait below tell "not
    // finished" from "finished with an error".
    std::optional<JavascriptProcessor::SnippetResult> result;
    jmp->compileScript([&](const JavascriptProcessor::SnippetResult& r) { result = r; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }, 10000));
    ASSERT_TRUE(result->r.wasOk()) << result->r.getErrorMessage();

    EXPECT_EQ(asJson(jmp->getScriptEngine()->getRootObject()->getProperty("r")),
              "[[\"Sampler1\", \"Sampler2\"], [], 2, 0, 3, \"Probe\", \"\", \"\"]");

    // The sampler object for a sampler, from the getter and from a sound generator handle; an
    // empty value for a generator that is no sampler.
    ASSERT_TRUE(jmp->getScriptEngine()->execute("var s = Synth.getSampler(\"Sampler2\"); var c = Synth.getChildSynth(\"Sampler1\").asSampler();"
                                                "var p = Synth.getChildSynth(\"Probe\").asSampler(); var missing = Synth.getSampler(\"Probe\");").wasOk());
    // Looks the global up anew on each call, so after the second execute() it returns the newly
    // assigned objects.
    const auto property = [&](const char* name) { return jmp->getScriptEngine()->getRootObject()->getProperty(name); };

    auto* outside = dynamic_cast<ScriptingApi::Sampler*>(property("s").getObject());
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->getSampler(), nullptr) << "outside the creation phase: a sampler object bound to no sampler";

    // The same globals are assigned again, now with creation allowed. That drops the script's
    // references to the first objects, so the pointer outside must not be used after this.
    jmp->setObjectCreationAllowed(true);
    ASSERT_TRUE(jmp->getScriptEngine()->execute("s = Synth.getSampler(\"Sampler2\"); c = Synth.getChildSynth(\"Sampler1\").asSampler();"
                                                "p = Synth.getChildSynth(\"Probe\").asSampler(); missing = Synth.getSampler(\"Probe\");").wasOk());
    jmp->setObjectCreationAllowed(false);

    auto* fromGetter = dynamic_cast<ScriptingApi::Sampler*>(property("s").getObject());
    auto* fromHandle = dynamic_cast<ScriptingApi::Sampler*>(property("c").getObject());
    auto* unbound = dynamic_cast<ScriptingApi::Sampler*>(property("missing").getObject());
    // Checked before the lines below call through the pointers; only unbound is expected to have
    // no sampler behind it.
    ASSERT_NE(fromGetter, nullptr);
    ASSERT_NE(fromHandle, nullptr);
    ASSERT_NE(unbound, nullptr) << "an id of no sampler gives an object bound to no sampler";
    EXPECT_EQ(fromGetter->getSampler()->getId(), "Sampler2");
    EXPECT_EQ(fromHandle->getSampler()->getId(), "Sampler1");
    EXPECT_EQ(unbound->getSampler(), nullptr);
    EXPECT_TRUE(property("p").isVoid()) << "asSampler on a generator that is no sampler";

    // Outside the creation phase the id list and the effect list are void.
    ASSERT_TRUE(jmp->getScriptEngine()->execute("r = [Synth.getIdList(\"Sampler\"), Synth.getAllEffects(\".*\")];").wasOk());
    // JUCE writes a void var as null and an undefined one as undefined, so this text shows that
    // the lists are void and not empty arrays.
    EXPECT_EQ(asJson(jmp->getScriptEngine()->getRootObject()->getProperty("r")), "[null, null]");
    // Stops the script thread while the controller still exists, as mc is destroyed on leaving
    // this scope.
    mc.getScriptThread()->stop();
}

TEST(ModuleHandles, ModuleIdsListsTheTypesOfTheOwnersChainsOnceInCharacterOrder)
{
    ProbeRig rig;
    ScriptingApi::ModuleIds ids(rig.synth);
    const auto list = ScriptingApi::ModuleIds::getTypeList(rig.synth);

    // Guards the loop below: with an empty or very short list its checks on order and duplicates
    // would pass without showing anything.
    ASSERT_GT(list.size(), 3);
    EXPECT_EQ(ids.getNumConstants(), list.size());

    juce::StringArray seen;

    for (int i = 0; i < ids.getNumConstants(); ++i)
    {
        const auto name = ids.getConstantName(i).toString();
        EXPECT_EQ(ids.getConstantByIndex(i).toString(), name) << "the value is the name";
        // Works because a name is added to seen only at the end of its own round.
        EXPECT_FALSE(seen.contains(name)) << name << " twice";

        // The first name has no predecessor. Each later one must be strictly greater than the one
        // before, so equal neighbours fail too.
        if (i > 0)
            EXPECT_LT(seen[i - 1].compare(name), 0) << "character order";

        seen.add(name);
    }

    // Two expected names, so that a sorted list without duplicates but with the wrong contents
    // does not pass.
    EXPECT_TRUE(seen.contains("SimpleGain"));
    EXPECT_TRUE(seen.contains("ScriptProcessor"));
}

TEST(ModuleHandles, TheScriptedModulatorsObjectSetsItsOwnIntensityAndBypass)
{
    ProbeRig rig;
    auto* mod = rig.addGain(new VelocityMod(&rig.mc, "Own", 8, Modulation::GainMode));
    // The object is driven directly through its function table, without a script engine, in the
    // steps a call takes: find the index by name, then call by index.
    ScriptingApi::ModulatorApi api(mod);

    juce::var args[1] = { 0.25 };
    int index = -1, numArgs = -1;
    api.findFunction("setIntensity", index, numArgs);
    api.callFunction(index, args, 1);
    EXPECT_FLOAT_EQ(mod->getIntensity(), 0.25f);

    // This index serves the three calls below; only the argument changes between them.
    api.findFunction("setBypassed", index, numArgs);
    args[0] = 1;
    api.callFunction(index, args, 1);
    EXPECT_TRUE(mod->isBypassed());
    // A second call with the same value shows that the argument sets the state; a toggle would
    // switch the bypass off here.
    api.callFunction(index, args, 1);
    EXPECT_TRUE(mod->isBypassed());
    args[0] = 0;
    api.callFunction(index, args, 1);
    EXPECT_FALSE(mod->isBypassed());
}
