/*
 * Runs three kinds of scripted modulators and checks the values they produce, which callbacks the
 * events reach and what changes once a network is attached. Each kind has a rig that owns the
 * module in GainMode and builds on a common script rig for compiling, reading script variables and
 * moving controls. Tests usually compile a script, prepare the module and then start voices or
 * calculate blocks. The kinds that calculate blocks work at an eighth of the audio rate, so their
 * blocks hold blockSize / 8 values.
 */
#include "scripting/modules/ScriptModuleRig.h"
#include "scripting/modules/ScriptModulators.h"

#include "dsp_network/network/NodeParameter.h"
#include "modules/synths/TestSynthFixtures.h"

#include <atomic>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Joins the source text of the callbacks; what stands before the first function belongs to onInit.
// An argument left out gives a function with an empty body. For onVoiceStart this matters: an
// empty body gives each voice 1.0, while a body that runs but returns nothing gives 0.
juce::String voiceStartScript(const juce::String& onInit, const juce::String& start, const juce::String& stop = {},
                              const juce::String& controller = {})
{
    return onInit + "\nfunction onVoiceStart(voiceIndex)\n{\n" + start + "\n}\nfunction onVoiceStop(voiceIndex)\n{\n"
           + stop + "\n}\nfunction onController()\n{\n" + controller + "\n}\nfunction onControl(number, value)\n{\n}\n";
}

// Writes the seven callbacks of the time variant modulator, counting onInit. onNoteOff,
// onController and onControl stay empty, so a note-on is the one event that can run script code of
// a test here.
juce::String timeVariantScript(const juce::String& onInit, const juce::String& prepare, const juce::String& process,
                               const juce::String& noteOn = {})
{
    return onInit + "\nfunction prepareToPlay(sampleRate, samplesPerBlock)\n{\n" + prepare
           + "\n}\nfunction processBlock(buffer)\n{\n" + process + "\n}\nfunction onNoteOn()\n{\n" + noteOn
           + "\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onControl(number, value)\n{\n}\n";
}

struct VoiceStartRig : public ScriptModuleRigOf<JavascriptVoiceStartModulator>
{
    VoiceStartRig() { module.reset(new JavascriptVoiceStartModulator(&mc, "vs", 8, Modulation::GainMode)); }
};

struct TimeVariantRig : public ScriptModuleRigOf<JavascriptTimeVariantModulator>
{
    TimeVariantRig() { module.reset(new JavascriptTimeVariantModulator(&mc, "tv", Modulation::GainMode)); }

    void prepare() { module->prepareToPlay(rate, blockSize); }

    /** The values of one block of blockSize / 8 modulation samples, computed in the guard
        unless guarded is false (warm-up blocks). */
    std::vector<float> block(bool guarded = true)
    {
        // One modulation value stands for eight audio samples: a block of 512 samples would have
        // 64 values.
        const int n = blockSize / 8;

        if (guarded)
            expectRealtimeSafe([&] { module->calculateBlock(0, n); });
        else
            module->calculateBlock(0, n);

        // Returns a copy, because the next calculateBlock() writes to the module's buffer again.
        return std::vector<float>(module->getValueBuffer(), module->getValueBuffer() + n);
    }
};

MivoEvent noteOffEvent(int note)
{
    return MivoEvent(juce::MidiMessage::noteOff(1, note));
}
} // namespace

TEST(ScriptVoiceStartModulator, EachVoiceGetsTheValueOfOnVoiceStart)
{
    struct Case
    {
        const char* what;
        juce::String onVoiceStart;
        std::vector<float> values; // voices 0, 3, 7
    };

    // The second case goes past 1.0 on purpose: voice 3 gives 3 * 0.5 = 1.5 and voice 7 gives 3.5.
    // In the fourth, the condition is false for all three voices, so the body runs to its end
    // without returning a value.
    const Case cases[] = {
        { "a constant", "return 0.5;", { 0.5f, 0.5f, 0.5f } },
        { "from the voice index, unclipped", "return voiceIndex * 0.5;", { 0.0f, 1.5f, 3.5f } },
        { "without onVoiceStart every voice gets 1.0", "", { 1.0f, 1.0f, 1.0f } },
        { "a callback that returns nothing gives 0", "if (voiceIndex < 0) return 2;", { 0.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        VoiceStartRig rig;
        ASSERT_TRUE(rig.compile(voiceStartScript("", c.onVoiceStart)).r.wasOk()) << c.what;
        rig.module->prepareToPlay(rate, blockSize);

        const int voices[] = { 0, 3, 7 };
        // Runs outside the guard, so that work done only on a first start does not count against
        // the guarded ones.
        rig.module->startVoice(0, noteOn(60, 100, 0, 1)); // warm-up

        for (int i = 0; i < 3; ++i)
        {
            expectRealtimeSafe([&] { rig.module->startVoice(voices[i], noteOn(60, 100, 0, 1)); });
            EXPECT_EQ(rig.module->getVoiceStartValue(voices[i]), c.values[(size_t) i]) << c.what << ", voice " << voices[i];
        }

        // The display value follows the voice started last, which is voice 7 and so the third
        // value.
        EXPECT_EQ(rig.module->getOutputValue(), c.values[2]) << c.what << ": the display value";
    }
}

TEST(ScriptVoiceStartModulator, NoteOffsRunOnVoiceStopWithZeroAndControllersOnController)
{
    VoiceStartRig rig;
    ASSERT_TRUE(rig.compile(voiceStartScript("reg stops = 0; reg stopSum = 0; reg controllers = 0;", "return 1;",
                                             "stops++; stopSum += voiceIndex;", "controllers++;"))
                    .r.wasOk());

    rig.module->handleMivoEvent(noteOffEvent(60));
    rig.module->handleMivoEvent(noteOffEvent(64));
    rig.module->handleMivoEvent(noteOffEvent(67));
    rig.module->handleMivoEvent(MivoEvent(juce::MidiMessage::controllerEvent(1, 1, 40)));
    rig.module->handleMivoEvent(noteOn(60, 100, 0, 5)); // runs nothing

    EXPECT_EQ((int) rig.get("stops"), 3);
    // stopSum adds up the voiceIndex of the three calls. It stays at 0 because a note-off passes 0
    // and not the index of a sounding voice.
    EXPECT_EQ((int) rig.get("stopSum"), 0);
    EXPECT_EQ((int) rig.get("controllers"), 1);
}

TEST(ScriptVoiceStartModulator, IsRegisteredAndItsParametersAreItsComponents)
{
    VoiceStartRig rig;
    EXPECT_EQ(rig.module->getType().toString(), "ScriptVoiceStartModulator");
    EXPECT_EQ(rig.module->getName(), "Script Voice Start Modulator");
    // The five snippets are onInit and the four functions written by voiceStartScript(), with
    // onControl last at index 4.
    EXPECT_EQ(rig.module->getNumSnippets(), 5);
    EXPECT_EQ(rig.module->getControlCallbackIndex(), 4);
    EXPECT_TRUE(isRegistered(ModuleCatalogue::VoiceStartModulators, "ScriptVoiceStartModulator"));

    ASSERT_TRUE(rig.compile(voiceStartScript("const var k = Content.addKnob(\"Depth\", 0, 0);", "return 1;")).r.wasOk());
    EXPECT_EQ(rig.module->getNumParameters(), 1);
    EXPECT_EQ(rig.module->getIdentifierForParameterIndex(0).toString(), "Depth");
    rig.automate(0, 0.3f);
    EXPECT_EQ(rig.module->getAttribute(0), 0.3f);
}

TEST(ScriptTimeVariantModulator, ProcessBlockWritesTheModulationBufferAtAnEighthOfTheRate)
{
    TimeVariantRig rig;
    // phase is never set back, so the second block goes on where the first stopped. With 64 values
    // in a block it would start at 1.7 - 64 * 0.01 = 1.06, and a result above 1.0 shows that
    // nothing is clipped.
    ASSERT_TRUE(rig.compile(timeVariantScript("reg r = 0; reg n = 0; reg phase = 0; reg i = 0; reg length = 0;",
                                              "r = sampleRate; n = samplesPerBlock;",
                                              "for (i = 0; i < n / 8; i++) { buffer[i] = 1.7 - phase * 0.01; phase++; }"))
                    .r.wasOk());
    rig.prepare();

    // The script is given the full audio rate and block size, and its loop divides by 8 itself.
    // Only the module's control rate is already reduced.
    EXPECT_EQ((double) rig.get("r"), rate);
    EXPECT_EQ((int) rig.get("n"), blockSize);
    EXPECT_EQ(rig.module->getControlRate(), rate / 8.0);

    rig.block(false); // warm-up
    // The warm-up block has moved phase on by blockSize / 8, which is why the expected value adds
    // that to i.
    const auto values = rig.block();

    // Unclipped, and the script's state goes on from block to block.
    for (int i = 0; i < blockSize / 8; ++i)
        ASSERT_EQ(values[(size_t) i], (float) (1.7 - (double) (blockSize / 8 + i) * 0.01)) << i;

    // The display value is the first value of the block, not the last.
    EXPECT_EQ(rig.module->getOutputValue(), values[0]);
}

TEST(ScriptTimeVariantModulator, ANetworkRunsInsteadOfTheScriptClippedAndSkippedWhileItIsLocked)
{
    TimeVariantRig rig;
    ASSERT_TRUE(rig.compile(timeVariantScript("reg blocks = 0;", "", "blocks++;")).r.wasOk());

    auto* net = rig.module->getOrCreate("tvnet");
    net->createAndAdd("math.add", "a", juce::var("tvnet"));
    net->getNodeWithId("a")->getParameterFromIndex(0)->setValueSync(1.7);
    rig.prepare();

    // Unlike the script, the network is prepared with the reduced numbers: 48000 Hz and 512
    // samples would become 6000 Hz and 64 samples.
    EXPECT_EQ(net->getCurrentSpecs().numChannels, 1);
    EXPECT_EQ(net->getCurrentSpecs().sampleRate, rate / 8.0);
    EXPECT_EQ(net->getCurrentSpecs().blockSize, blockSize / 8);

    rig.block(false);
    // The network starts from a zeroed block, so the adder gives 0 + 1.7 before the limit applies.
    // Values written by a script are not limited in this way.
    EXPECT_EQ(rig.block(), std::vector<float>((size_t) (blockSize / 8), 1.0f)) << "1.7 clipped to 1.0";
    EXPECT_EQ((int) rig.get("blocks"), 0) << "processBlock never ran";

    // Another thread holds the network's write lock: the block stays at zero.
    std::atomic<bool> locked { false }, release { false };
    // The flag locked is set only when the lock is already held, so the block below cannot run too
    // early. The thread then keeps the lock until release is set.
    std::thread writer([&] {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl(net->getNetworkLock());
        locked = true;

        while (! release)
            std::this_thread::yield();
    });

    while (! locked)
        std::this_thread::yield();

    // The block must give up at once when it cannot get the lock. If it waited, the test would
    // hang, as release is set only after this call returns.
    const auto skipped = rig.block();
    release = true;
    // The thread has to be joined before the test ends, since destroying a std::thread that is
    // still joinable terminates the program.
    writer.join();

    EXPECT_EQ(skipped, std::vector<float>((size_t) (blockSize / 8), 0.0f));
}

TEST(ScriptTimeVariantModulator, AFailingProcessBlockLeavesTheBufferUntilAnotherCallbackSucceeds)
{
    TimeVariantRig rig;
    // The unknown function is not noticed until it is called: compilation succeeds, and the
    // failure comes with the first calculated block.
    ASSERT_TRUE(rig.compile(timeVariantScript("reg fail = true;", "", "if (fail) undefinedCall(); buffer[0] = 0.25;",
                                              "fail = false;"))
                    .r.wasOk());
    rig.prepare();

    // 0.75 is neither the script's 0.25 nor a cleared 0, so a failing callback that wrote to the
    // buffer or zeroed it would show.
    juce::FloatVectorOperations::fill(rig.module->getValueBuffer(), 0.75f, blockSize / 8);
    rig.module->calculateBlock(0, blockSize / 8);
    EXPECT_TRUE(rig.module->lastResultFailed());
    // A second block follows the failure, so the old values have to survive both the failing call
    // and the one after it.
    rig.module->calculateBlock(0, blockSize / 8);
    EXPECT_EQ(rig.module->getValueBuffer()[0], 0.75f) << "left as it was";

    // onNoteOn succeeds: processBlock runs again.
    rig.module->handleMivoEvent(noteOn(60, 100, 0, 1));
    EXPECT_FALSE(rig.module->lastResultFailed());
    // onNoteOn has also set fail to false, so processBlock now gets past the unknown call and
    // writes its 0.25.
    rig.module->calculateBlock(0, blockSize / 8);
    EXPECT_EQ(rig.module->getValueBuffer()[0], 0.25f);
}

TEST(ScriptTimeVariantModulator, ParametersGoToTheNetworkWhenThereIsOne)
{
    TimeVariantRig rig;
    EXPECT_EQ(rig.module->getType().toString(), "ScriptTimeVariantModulator");
    EXPECT_EQ(rig.module->getNumSnippets(), 7);
    EXPECT_EQ(rig.module->getControlCallbackIndex(), 6);
    EXPECT_TRUE(isRegistered(ModuleCatalogue::TimeVariantModulators, "ScriptTimeVariantModulator"));

    ASSERT_TRUE(rig.compile(timeVariantScript("const var k = Content.addKnob(\"Rate\", 0, 0);", "", "")).r.wasOk());
    EXPECT_EQ(rig.module->getIdentifierForParameterIndex(0).toString(), "Rate");
    EXPECT_EQ(rig.module->getParameterIndexForIdentifier("Rate"), 0);

    // Creating the network is enough to redirect the parameters. It has none of its own, so index
    // 0 has no name and "Rate" is not found, although the script still has its knob.
    rig.module->getOrCreate("tvnet");
    EXPECT_EQ(rig.module->getIdentifierForParameterIndex(0).toString(), "");
    EXPECT_EQ(rig.module->getParameterIndexForIdentifier("Rate"), -1);
    EXPECT_EQ(rig.module->getAttribute(0), 0.0f) << "beyond the network's parameters";
}

namespace
{
struct EnvelopeRig : public ScriptModuleRigOf<JavascriptEnvelopeModulator>
{
    EnvelopeRig() { module.reset(new JavascriptEnvelopeModulator(&mc, "env", 8, Modulation::GainMode)); }

    // Only a knob and an empty onControl: the envelope's values come from a network, or stay as
    // they were passed in.
    const juce::String script = "const var k = Content.addKnob(\"Depth\", 0, 0);\nfunction onControl(number, value)\n{\n}\n";

    /** Attaches a network that adds the value to the zeroed block. */
    scriptnode::DspNetwork* attachAdder(float value)
    {
        auto* net = module->getOrCreate("envnet");
        net->createAndAdd("math.add", "a", juce::var("envnet"));
        net->getNodeWithId("a")->getParameterFromIndex(0)->setValueSync(value);
        module->prepareToPlay(rate, blockSize);
        return net;
    }

    std::vector<float> block(int voice, float fill)
    {
        // fill is what calculateBlock() finds in the buffer. Without a network it has to come back
        // unchanged; with one it must leave no trace. The vector is made before the guarded call
        // because it allocates.
        std::vector<float> values((size_t) (blockSize / 8), fill);
        expectRealtimeSafe([&] { module->calculateBlock(voice, values.data(), 0, (int) values.size()); });
        return values;
    }
};
} // namespace

TEST(ScriptEnvelopeModulator, WithoutANetworkVoicesPlayUntilTheChainResetsThemAndKeepTheirValues)
{
    EnvelopeRig rig;
    EXPECT_EQ(rig.module->getType().toString(), "ScriptEnvelopeModulator");
    EXPECT_EQ(rig.module->getDescription(), "Creates a scriptable polyphonic modulation signal.");
    EXPECT_TRUE(isRegistered(ModuleCatalogue::EnvelopeModulators, "ScriptEnvelopeModulator"));
    ASSERT_TRUE(rig.compile(rig.script).r.wasOk());
    rig.module->prepareToPlay(rate, blockSize);

    EXPECT_EQ(rig.module->startVoice(3), 0.0f);
    EXPECT_TRUE(rig.module->isPlaying(3));
    rig.module->stopVoice(3);
    EXPECT_TRUE(rig.module->isPlaying(3)) << "a note-off alone ends nothing";
    EXPECT_EQ(rig.block(3, 0.4f), std::vector<float>((size_t) (blockSize / 8), 0.4f));

    rig.module->reset(3);
    EXPECT_FALSE(rig.module->isPlaying(3));
}

TEST(ScriptEnvelopeModulator, TheNetworkShapesEachVoiceAndEndsVoicesThroughTheResetter)
{
    EnvelopeRig rig;
    ASSERT_TRUE(rig.compile(rig.script).r.wasOk());
    auto* net = rig.attachAdder(0.3f);
    EXPECT_TRUE(net->isPolyphonic());
    EXPECT_EQ(net->getCurrentSpecs().numChannels, 1);
    EXPECT_EQ(net->getCurrentSpecs().sampleRate, rate / 8.0);

    // Three voices are started so that ending voice 1 can be seen to leave 0 and 2 playing.
    for (int v : { 0, 1, 2 })
        rig.module->startVoice(v);

    EXPECT_EQ(rig.module->getVoiceList().size(), 3);
    EXPECT_EQ(rig.module->getNumActiveVoices(), 3);

    // The temporary vector lives until the end of the whole statement, so the pointer from data()
    // stays valid during the call.
    rig.module->calculateBlock(0, std::vector<float>(64).data(), 0, 64); // warm-up
    // The result is 0.3 whatever was in the buffer; adding to the 0.9 passed in would give 1.2.
    EXPECT_EQ(rig.block(1, 0.9f), std::vector<float>((size_t) (blockSize / 8), 0.3f)) << "zeroed, then the network";

    auto& resetter = static_cast<snex::Types::VoiceResetter&>(*rig.module);
    // Ending a voice this way has to clear its playing state and also take it off the voice list,
    // so both are checked.
    resetter.resetVoice(false, 1);
    EXPECT_FALSE(rig.module->isPlaying(1));
    EXPECT_TRUE(rig.module->isPlaying(0));
    EXPECT_TRUE(rig.module->isPlaying(2));
    EXPECT_FALSE(rig.module->getVoiceList().containsVoice(1));

    resetter.resetVoice(true, -1);
    EXPECT_EQ(rig.module->getNumActiveVoices(), 0);
    EXPECT_EQ(rig.module->getVoiceList().size(), 0);
}

TEST(ScriptEnvelopeModulator, ItsOwnTwoParametersComeFirst)
{
    EnvelopeRig rig;
    ASSERT_TRUE(rig.compile(rig.script).r.wasOk());

    // The attribute acts as a switch that is on only above 0.5: 0.6 makes the envelope monophonic,
    // while exactly 0.5 counts as off.
    rig.module->setAttribute(0, 0.6f, juce::dontSendNotification);
    EXPECT_TRUE(rig.module->isMonophonic());
    rig.module->setAttribute(0, 0.5f, juce::dontSendNotification);
    EXPECT_FALSE(rig.module->isMonophonic());

    // The envelope's own parameters take indexes 0 and 1, so the script's first component,
    // "Depth", becomes parameter 2.
    EXPECT_EQ(rig.module->getNumParameters(), 3);
    EXPECT_EQ(rig.module->getIdentifierForParameterIndex(2).toString(), "Depth");
    // The offset of two has to be applied in both directions. A lookup by name that forgot it
    // would return 0 here.
    EXPECT_EQ(rig.module->getParameterIndexForIdentifier(rig.module->getIdentifierForParameterIndex(2)), 2);
    EXPECT_EQ(rig.module->getParameterIndexForIdentifier("Retrigger"), 1);
    EXPECT_EQ(rig.module->getParameterIndexForIdentifier("Nope"), -1);

    rig.automate(2, 0.7f);
    EXPECT_EQ(rig.module->getAttribute(2), 0.7f);
}

TEST(ScriptedModulators, TheirScriptsSetTheirOwnIntensityAndBypassAndCountNotesInSynth)
{
    const juce::String onInit = "Modulator.setIntensity(0.25); Modulator.setBypassed(true);";
    // The lambda takes auto& because the three rigs have different types. A failed ASSERT_TRUE
    // returns from the lambda alone, so the other modulators are still checked.
    const auto check = [](auto& rig, const juce::String& text, const char* what) {
        ASSERT_TRUE(rig.compile(text).r.wasOk()) << what;
        EXPECT_FLOAT_EQ(rig.module->getIntensity(), 0.25f) << what;
        EXPECT_TRUE(rig.module->isBypassed()) << what;

        // The script has bypassed its own module by now, and the note still has to be counted.
        rig.module->handleMivoEvent(noteOn(60, 100, 0, 5));
        EXPECT_EQ((int) rig.get("Synth.getNumPressedKeys()"), 1) << what;
        EXPECT_TRUE((bool) rig.get("Synth.isKeyDown(60)")) << what;
    };

    VoiceStartRig vs;
    check(vs, voiceStartScript(onInit, "return 1;"), "voice start");
    TimeVariantRig tv;
    check(tv, timeVariantScript(onInit, "", ""), "time variant");
    EnvelopeRig env;
    // The envelope's script text is simply appended, which works because onInit ends with a
    // semicolon.
    check(env, onInit + env.script, "envelope");
}

TEST(ScriptVoiceStartModulator, OnVoiceStartShapesTheVoiceFromNeutralGainAndPitch)
{
    ProbeRig rig;
    auto* vs = rig.addGain(new JavascriptVoiceStartModulator(&rig.mc, "vs", 8, Modulation::GainMode));
    vs->prepareToPlay(48000.0, 512);

    const auto start = [&](const juce::String& body) {
        EXPECT_TRUE(vs->splitScriptIntoSnippets(voiceStartScript("", body)));
        EXPECT_TRUE(vs->runCompilation().r.wasOk());
        auto* voice = rig.synth->getVoice(2);
        // Leaves values on the voice as if an earlier note had used it. startVoice() has to set
        // both back to 1.0 before the script runs; doing so afterwards would wipe out the 0.5 that
        // the second script sets.
        voice->voiceGainValue = 0.3f;
        voice->voicePitchValue = 2.0;
        vs->startVoice(2, noteOn(60, 100, 0, 1));
        return std::make_pair(voice->voiceGainValue, voice->voicePitchValue);
    };

    EXPECT_EQ(start("return 1;"), std::make_pair(1.0f, 1.0));
    EXPECT_EQ(start("Synth.setVoiceGainValue(voiceIndex, 0.5); return 1;"), std::make_pair(0.5f, 1.0));

    // Stops the script thread, if there is one, while the objects of the rig still exist.
    if (auto* t = rig.mc.getScriptThread())
        t->stop();
}
