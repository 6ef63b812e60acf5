#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "dsp_network/compiled/StaticContainers.h"
#include "dsp_network/compiled/StaticWrappers.h"
#include "dsp_network/nodes/envelope/VoiceNodes.h"
#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/effects/HardcodedPolyphonicFX.h"
#include "modules/effects/SlotFX.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

/** Per voice: a gate that follows the voice's note, the samples run since the voice started
    (written to the right channel while the gate is open) and the other events it received. The
    left channel passes, scaled by "Gain", while the gate is open; both fall silent after the
    note-off. */
template <int NV>
class voice_probe
{
public:
    struct State
    {
        int samples = 0;
        bool gate = false;
        int otherEvents = 0;
    };

    void prepare(scriptnode::PrepareSpecs ps) { states.prepare(ps); }

    void reset()
    {
        for (auto& s : states)
            s = {};
    }

    void handleMivoEvent(MivoEvent& e)
    {
        if (NV > 1 && states.getVoiceIndex() == -1)
            ++eventsWithoutVoice;

        auto& s = states.get();

        if (e.isNoteOn())
            s.gate = true;
        else if (e.isNoteOff())
            s.gate = false;
        else
            ++s.otherEvents;
    }

    void process(scriptnode::ProcessDataDyn& d)
    {
        auto& s = states.get();
        auto* l = d.getChannel(0);
        auto* r = d.getChannel(1);

        for (int i = 0; i < d.getNumSamples(); ++i)
        {
            l[i] = s.gate ? l[i] * gain : 0.0f;
            r[i] = s.gate ? (float) (s.samples + i) : 0.0f;
        }

        s.samples += d.getNumSamples();
    }

    static void setGain(void* obj, double v) { static_cast<voice_probe*>(obj)->gain = (float) v; }

    scriptnode::PolyData<State, NV> states;
    float gain = 1.0f;
    int eventsWithoutVoice = 0;
};

/** The probe, then the silence detector that ends a released voice once it is silent. */
template <int NV>
class voice_test_network : public scriptnode::container::chain<voice_probe<NV>, scriptnode::envelope::silent_killer<NV>>
{
public:
    static constexpr int NumChannels = 2;
    static constexpr bool isProcessingMivoEvent() { return true; }

    voice_test_network() { this->template get<1>().active = true; }

    void createParameters(scriptnode::ParameterDataList& list)
    {
        scriptnode::parameter::add(list, &this->template get<0>(), 0, scriptnode::parameter::make("Gain", 0.0, 1.0, 0.0, 1.0),
                                   voice_probe<NV>::setGain);
    }
};

using PolyNetwork = scriptnode::wrap::node<voice_test_network<256>>;

/** The product's networks and the test network as "VoiceTest", in a list of the tests' own: the
    process-wide list stays as the product has it. */
project::Factory& testNetworks()
{
    static auto* f = [] {
        auto* list = new project::Factory();
        list->registerNode<scriptnode::wrap::node<voice_test_network<1>>, PolyNetwork>("VoiceTest");
        return list;
    }();

    return *f;
}

/** The voice effect that runs the tests' networks. */
struct TestPolyFX : public HardcodedPolyphonicFX
{
    TestPolyFX(MainController* mc, const juce::String& id, int numVoices = 256) : HardcodedPolyphonicFX(mc, id, numVoices, &testNetworks()) {}

    voice_probe<256>& probe() { return static_cast<PolyNetwork*>(network->getObjectPtr())->obj.template get<0>(); }
    voice_probe<256>::State& voice(int v) { return probe().states.getVoice(v); }

    juce::Array<int> stackVoices() const
    {
        juce::Array<int> voices;

        for (int i = 0; i < getNumActiveVoices(); ++i)
            voices.add(getActiveVoice(i).voiceIndex);

        return voices;
    }
};

std::unique_ptr<TestPolyFX> createTestFX(MainController& mc, int numVoices = 256)
{
    auto fx = std::make_unique<TestPolyFX>(&mc, "Poly", numVoices);
    fx->prepareToPlay(rate, blockSize);
    return fx;
}

MivoEvent controller(int channel, int number, int value)
{
    return MivoEvent(MivoEvent::Type::Controller, (uint8_t) number, (uint8_t) value, (uint8_t) channel);
}

/** Fills the buffer with ones on the left and zeros on the right and renders it as the voice's block. */
void renderVoiceInto(HardcodedPolyphonicFX& fx, int voice, juce::AudioSampleBuffer& b)
{
    juce::FloatVectorOperations::fill(b.getWritePointer(0), 1.0f, b.getNumSamples());
    juce::FloatVectorOperations::clear(b.getWritePointer(1), b.getNumSamples());
    fx.renderVoice(voice, b, 0, b.getNumSamples());
}

/** The same into a new 64-sample buffer. */
juce::AudioSampleBuffer renderOneVoice(HardcodedPolyphonicFX& fx, int voice)
{
    juce::AudioSampleBuffer b(2, 64);
    renderVoiceInto(fx, voice, b);
    return b;
}
} // namespace

TEST(HardcodedPolyphonicFX, IsRegisteredAsAVoiceEffectOfTheFactory)
{
    ModuleTestController mc;
    auto fx = createEffectByType<HardcodedPolyphonicFX>(mc, "HardcodedPolyphonicFX", "Poly");
    ASSERT_NE(fx, nullptr);

    EXPECT_NE(dynamic_cast<VoiceEffectProcessor*>(fx.get()), nullptr);
    EXPECT_EQ(fx->getType().toString(), "HardcodedPolyphonicFX");
    EXPECT_EQ(fx->getName(), "Hardcoded Polyphonic FX");
    EXPECT_EQ(fx->getDescription(), "A polyphonic hardcoded FX.");
    EXPECT_EQ(fx->getNumChildProcessors(), 0);
    EXPECT_EQ(fx->getVoiceAmount(), mc.root.chains.fxChain.getVoiceAmount());
    EXPECT_EQ(fx->getModuleList(), project::Factory::getNetworkIds());
    EXPECT_EQ(fx->getCurrentEffectId(), "No network");

    int registered = 0;

    for (const auto& slot : ModuleCatalogue::getRegisteredTypes(ModuleCatalogue::Effects))
        if (slot.type == HardcodedPolyphonicFX::getTypeName())
            registered += slot.name == "Hardcoded Polyphonic FX" ? 1 : 0;

    EXPECT_EQ(registered, 1);

    // An effect slot offers it but never installs it as a master effect.
    auto slot = createPreparedEffect<SlotFX>(mc, "SlotFX", "FX1", rate, blockSize);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->getModuleList().contains("HardcodedPolyphonicFX"));
    EXPECT_FALSE(slot->setEffect("HardcodedPolyphonicFX", false));
    EXPECT_EQ(slot->getCurrentEffectId(), "No Effect");

    // A network without a per-voice form runs as one instance with the module's attributes.
    fx->prepareToPlay(rate, blockSize);
    ASSERT_TRUE(fx->setEffect("Reverb", false));
    EXPECT_EQ(fx->getIdentifierForParameterIndex(0).toString(), "Mix");
    EXPECT_FLOAT_EQ(fx->getAttribute(0), 0.25f);
}

TEST(HardcodedPolyphonicFX, NetworksWithoutALegalPolyphonicFormAreRefusedWithError15)
{
    ModuleTestController mc;
    auto fx = createTestFX(mc);

    for (auto id : { "Delay", "Filter", "Gate", "Saturation", "Tone", "Wobble" })
    {
        ASSERT_TRUE(fx->setEffect("VoiceTest", false));

        bool loaded = true;
        EXPECT_NO_THROW(loaded = fx->setEffect(id, false)) << id;
        EXPECT_FALSE(loaded) << id;
        EXPECT_FALSE(fx->hasNetwork()) << id;
        EXPECT_EQ(fx->getCurrentEffectId(), "") << id;
        EXPECT_EQ(fx->getNumParameters(), 0) << id;
        EXPECT_TRUE(fx->getLastError().contains("Can't use this node in a polyphonic network")) << fx->getLastError();
    }

    // Chosen before the module is prepared, the network fails at the preparation instead: the
    // error stays inside, and the network never runs or records a voice.
    auto unprepared = std::make_unique<TestPolyFX>(&mc, "Unprepared");
    ASSERT_TRUE(unprepared->setEffect("Delay", false));
    EXPECT_NO_THROW(unprepared->prepareToPlay(rate, blockSize));
    EXPECT_TRUE(unprepared->getLastError().contains("Can't use this node in a polyphonic network"));

    unprepared->startVoice(0, noteOn(60, 100, 0, 1));
    EXPECT_EQ(unprepared->getNumActiveVoices(), 0);

    auto b = renderOneVoice(*unprepared, 0);
    EXPECT_FLOAT_EQ(b.getSample(0, 10), 1.0f) << "the audio passes";
    EXPECT_FALSE(unprepared->getTailActive());
}

TEST(HardcodedPolyphonicFX, EachVoiceRunsItsOwnNetworkState)
{
    ModuleTestController mc;
    auto fx = createTestFX(mc);
    ASSERT_TRUE(fx->setEffect("VoiceTest", false));
    set(*fx, 0, 0.5f);

    juce::AudioSampleBuffer first(2, 64), second(2, 64), third(2, 64);
    const auto on0 = noteOn(60, 100, 0, 1);
    const auto on1 = noteOn(64, 100, 0, 2, 2);

    {
        RealtimeGuard guard;
        fx->startVoice(0, on0);
        renderVoiceInto(*fx, 0, first);
        renderVoiceInto(*fx, 0, first);
        fx->startVoice(1, on1);
        renderVoiceInto(*fx, 1, second);
        renderVoiceInto(*fx, 0, third);
        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    // The right channel counts the samples of the voice since its start.
    EXPECT_FLOAT_EQ(first.getSample(1, 0), 64.0f);
    EXPECT_FLOAT_EQ(second.getSample(1, 0), 0.0f) << "a new voice starts from its own reset state";
    EXPECT_FLOAT_EQ(second.getSample(1, 63), 63.0f);
    EXPECT_FLOAT_EQ(third.getSample(1, 0), 128.0f) << "voice 0 went on where it was";
    EXPECT_FLOAT_EQ(third.getSample(0, 5), 0.5f) << "the parameter reaches every voice";

    // Starting a voice resets only that voice's state.
    fx->startVoice(0, noteOn(67, 100, 0, 3));
    EXPECT_EQ(fx->voice(0).samples, 0);
    EXPECT_EQ(fx->voice(1).samples, 64);
    EXPECT_EQ(fx->getVoiceBeingStarted(), -1);
}

TEST(HardcodedPolyphonicFX, TheStackKeepsStartedVoicesAndRemovesBySwappingInTheLast)
{
    ModuleTestController mc;
    auto fx = createTestFX(mc);

    // Without a network no voice is recorded; after a load it never counts as sounding.
    fx->startVoice(7, noteOn(60, 100, 0, 1));
    EXPECT_EQ(fx->getNumActiveVoices(), 0);
    ASSERT_TRUE(fx->setEffect("VoiceTest", false));
    renderOneVoice(*fx, 7);
    EXPECT_FALSE(fx->getTailActive());

    for (int v = 0; v < 5; ++v)
        fx->startVoice(v, noteOn(60 + v, 100, 0, (uint16_t) (10 + v)));

    EXPECT_EQ(fx->stackVoices(), juce::Array<int>({ 0, 1, 2, 3, 4 }));

    fx->resetVoice(1);
    EXPECT_EQ(fx->stackVoices(), juce::Array<int>({ 0, 4, 2, 3 }));
    EXPECT_EQ(fx->getActiveVoice(1).noteOn.getEventId(), 14) << "the entry moved with its note";
    EXPECT_EQ(fx->getActiveVoice(4).voiceIndex, -1) << "the freed last entry is cleared";

    fx->resetVoice(9); // not on the stack: nothing happens
    EXPECT_EQ(fx->getNumActiveVoices(), 4);

    // A voice started again keeps one entry.
    fx->startVoice(2, noteOn(72, 100, 0, 30));
    EXPECT_EQ(fx->stackVoices(), juce::Array<int>({ 0, 4, 2, 3 }));
    EXPECT_EQ(fx->getActiveVoice(2).noteOn.getEventId(), 30);

    // The network's reset of every voice empties the stack.
    fx->resetVoice(true, -1);
    EXPECT_EQ(fx->getNumActiveVoices(), 0);

    // 255 voices at most: the 256th start overwrites the spare entry.
    for (int v = 0; v < 256; ++v)
        fx->startVoice(v, noteOn(60, 100, 0, (uint16_t) v));

    EXPECT_EQ(fx->getNumActiveVoices(), HardcodedPolyphonicFX::MaxActiveVoices);
    fx->startVoice(255, noteOn(60, 100, 0, 999));
    EXPECT_EQ(fx->getNumActiveVoices(), 255);
    EXPECT_FALSE(fx->isVoiceActive(255));

    // Loading another network keeps the stack.
    ASSERT_TRUE(fx->setEffect("Reverb", false));
    EXPECT_EQ(fx->getNumActiveVoices(), 255);
}

TEST(HardcodedPolyphonicFX, ANetworkThatResetsAVoiceReportsItFinishedWhileOthersSound)
{
    ModuleTestController mc;
    auto fx = createTestFX(mc);
    ASSERT_TRUE(fx->setEffect("VoiceTest", false));

    juce::AudioSampleBuffer b(2, 64);
    const auto on3 = noteOn(60, 100, 0, 1);
    const auto on5 = noteOn(62, 100, 0, 2);
    const auto off3 = noteOff(60, 0, 1);
    bool sounding[5] = {};

    {
        RealtimeGuard guard;
        fx->startVoice(3, on3);
        fx->startVoice(5, on5);
        renderVoiceInto(*fx, 3, b);
        sounding[0] = fx->getTailActive();

        // The note-off closes voice 3's gate; its next block is silent and the silence
        // detector ends the voice through the voice resetter.
        fx->handleMivoEvent(off3);
        renderVoiceInto(*fx, 3, b);
        sounding[1] = fx->getTailActive();
        sounding[2] = fx->isVoiceActive(3);

        renderVoiceInto(*fx, 5, b);
        sounding[3] = fx->getTailActive();

        renderVoiceInto(*fx, 3, b);
        sounding[4] = fx->getTailActive();
        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    EXPECT_TRUE(sounding[0]);
    EXPECT_FALSE(sounding[1]) << "voice 3 is reported finished";
    EXPECT_FALSE(sounding[2]);
    EXPECT_TRUE(sounding[3]) << "voice 5 still sounds";
    EXPECT_FALSE(sounding[4]);
    EXPECT_EQ(fx->getNumActiveVoices(), 1);
    EXPECT_TRUE(fx->isVoiceActive(5));
}

TEST(HardcodedPolyphonicFX, EventsReachOnlyTheVoicesTheyBelongTo)
{
    ModuleTestController mc;
    auto fx = createTestFX(mc);
    ASSERT_TRUE(fx->setEffect("VoiceTest", false));

    // A pitch bend with no active voice reaches the network once, with no voice set.
    fx->handleMivoEvent(MivoEvent(MivoEvent::Type::PitchBend, 0, 64, 1));
    EXPECT_EQ(fx->probe().eventsWithoutVoice, 1);

    fx->startVoice(0, noteOn(60, 100, 0, 10, 1));
    fx->startVoice(1, noteOn(62, 100, 0, 11, 2));
    fx->startVoice(2, noteOn(64, 100, 0, 12, 2));

    struct Case
    {
        MivoEvent event;
        int expected[3];
    };

    // Cumulative counts of the non-note events per voice.
    for (const auto& c : { Case { controller(2, 1, 64), { 0, 1, 1 } }, Case { controller(1, 7, 100), { 1, 1, 1 } },
                           Case { MivoEvent(MivoEvent::Type::Aftertouch, 60, 20, 2), { 1, 2, 2 } },
                           Case { MivoEvent(MivoEvent::Type::PitchBend, 0, 80, 3), { 1, 2, 2 } },
                           Case { MivoEvent(MivoEvent::Type::ProgramChange, 3, 0, 5), { 2, 3, 3 } } })
    {
        fx->handleMivoEvent(c.event);

        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(fx->voice(v).otherEvents, c.expected[v]) << "voice " << v << ", event type " << (int) c.event.getType();
    }

    EXPECT_EQ(fx->probe().eventsWithoutVoice, 1) << "with voices, nothing goes to no voice";

    // A note-off ends only the voice started with its event id; a note-on is not passed on.
    fx->handleMivoEvent(noteOff(62, 0, 11, 2));
    EXPECT_TRUE(fx->voice(0).gate);
    EXPECT_FALSE(fx->voice(1).gate);
    EXPECT_TRUE(fx->voice(2).gate);

    fx->handleMivoEvent(noteOn(60, 100, 0, 40));
    EXPECT_FALSE(fx->voice(1).gate);

    // All notes off: a note-off for every voice on the stack.
    fx->handleMivoEvent(MivoEvent(MivoEvent::Type::AllNotesOff, 123, 0, 1));

    for (int v = 0; v < 3; ++v)
        EXPECT_FALSE(fx->voice(v).gate) << v;
}

TEST(HardcodedPolyphonicFX, StateCarriesTheNetworkItsValuesAndTheRoutingMatrix)
{
    ModuleTestController mc;
    auto fx = createTestFX(mc);
    ASSERT_TRUE(fx->setEffect("VoiceTest", false));
    set(*fx, 0, 0.25f);

    // Indices without storage are ignored.
    for (int index : { -1, 1, 16, 1000 })
    {
        set(*fx, index, 0.9f);
        EXPECT_FLOAT_EQ(fx->getAttribute(index), index == 1 ? 0.9f : 0.0f) << index;
    }

    auto state = fx->exportAsValueTree();
    EXPECT_EQ(state["Type"].toString(), "HardcodedPolyphonicFX");
    EXPECT_EQ(state["Network"].toString(), "VoiceTest");
    EXPECT_DOUBLE_EQ((double) state["Gain"], 0.25);
    EXPECT_TRUE(state.getChildWithName("RoutingMatrix").isValid());
    EXPECT_EQ(state.getChildWithName("ChildProcessors").getNumChildren(), 0);

    auto other = createTestFX(mc);
    other->restoreFromValueTree(state);
    EXPECT_EQ(other->getCurrentEffectId(), "VoiceTest");
    EXPECT_FLOAT_EQ(other->getAttribute(0), 0.25f);
    EXPECT_TRUE(other->exportAsValueTree().isEquivalentTo(state));

    // One routed channel for a two-channel network: restored, the network does not run.
    fx->getMatrix().removeConnection(1, 1);
    EXPECT_EQ(fx->getMatrix().getConnectionForSourceChannel(1), -1);
    state = fx->exportAsValueTree();

    other->restoreFromValueTree(state);
    EXPECT_EQ(other->getMatrix().getConnectionForSourceChannel(1), -1);
    other->startVoice(0, noteOn(60, 100, 0, 1));
    auto b = renderOneVoice(*other, 0);
    EXPECT_FLOAT_EQ(b.getSample(0, 3), 1.0f) << "the audio passes";
    EXPECT_EQ(other->getNumActiveVoices(), 0);

    // Connected again, the network runs on the pair.
    other->getMatrix().addConnection(1, 1);
    other->startVoice(0, noteOn(60, 100, 0, 2));
    b = renderOneVoice(*other, 0);
    EXPECT_FLOAT_EQ(b.getSample(0, 3), 0.25f);
}

TEST(HardcodedPolyphonicFX, SwapsOnlyWithAnotherPolyphonicHostAndKeepsNoStaleState)
{
    ModuleTestController mc;
    auto a = createTestFX(mc);
    auto b = createTestFX(mc);
    ASSERT_TRUE(a->setEffect("VoiceTest", false));
    ASSERT_TRUE(b->setEffect("Reverb", false));
    set(*a, 0, 0.5f);

    auto master = createPreparedEffect<HardcodedMasterFX>(mc, "Hardcoded Master FX", "Master", rate, blockSize);
    ASSERT_NE(master, nullptr);
    EXPECT_FALSE(a->swap(master.get()));
    EXPECT_FALSE(master->swap(a.get()));

    ASSERT_TRUE(a->swap(b.get()));
    EXPECT_EQ(a->getCurrentEffectId(), "Reverb");
    EXPECT_EQ(b->getCurrentEffectId(), "VoiceTest");
    EXPECT_EQ(b->getIdentifierForParameterIndex(0).toString(), "Gain");
    EXPECT_FLOAT_EQ(b->getAttribute(0), 0.5f);

    // The network now answers to its new host's voices and resetter.
    b->startVoice(2, noteOn(60, 100, 0, 1));
    auto out = renderOneVoice(*b, 2);
    EXPECT_FLOAT_EQ(out.getSample(0, 0), 0.5f);
    EXPECT_TRUE(b->getTailActive());
    b->handleMivoEvent(noteOff(60, 0, 1));
    renderOneVoice(*b, 2);
    EXPECT_FALSE(b->isVoiceActive(2));
}

TEST(HardcodedPolyphonicFX, InAGeneratorEveryVoiceHasItsOwnNetworkState)
{
    RootController mc;
    auto* synth = new ProbeSynth(&mc, "Probe", 8);
    mc.root.getHandler()->add(synth, nullptr);

    // A long release keeps the generator's voices after their note-off.
    synth->getGainChain()->getHandler()->add(new LinearEnvelope(&mc, "Env", 8, Modulation::GainMode, 1, 100000), nullptr);

    auto* fx = new TestPolyFX(&mc, "Poly", 8);
    synth->getEffectChain()->getHandler()->add(fx, nullptr);
    mc.root.prepareToPlay(rate, blockSize);
    ASSERT_TRUE(fx->setEffect("VoiceTest", false));

    // Everything the blocks need is made before the guard.
    MivoEventBuffer events[4];
    events[0].addEvent(noteOn(60, 100, 0, 1));
    events[1].addEvent(noteOn(64, 100, 0, 2));
    events[2].addEvent(noteOff(64, 0, 2));
    juce::AudioBuffer<float> a(2, 64), b(2, 64), c(2, 64), d(2, 64);
    juce::AudioBuffer<float>* outputs[4] = { &a, &b, &c, &d };

    {
        RealtimeGuard guard;

        for (int i = 0; i < 4; ++i)
        {
            outputs[i]->clear();
            mc.root.renderNextBlock(*outputs[i], events[i]);
        }

        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    // The right channel sums the voices' own sample counts: 64 + i for the first, i for the second.
    EXPECT_FLOAT_EQ(a.getSample(1, 10), 10.0f);
    EXPECT_FLOAT_EQ(b.getSample(1, 10), 74.0f + 10.0f);
    EXPECT_NEAR(b.getSample(0, 10), 2.0f, 1e-6f) << "two open gates";

    // The second note's release closes its gate in the network: silent, ended by the network,
    // and freed by the generator although its own envelope would still release it.
    EXPECT_FLOAT_EQ(c.getSample(1, 10), 138.0f);
    EXPECT_NEAR(c.getSample(0, 10), 1.0f, 1e-6f);
    EXPECT_EQ(synth->getNumActiveVoices(), 1);
    EXPECT_EQ(fx->getNumActiveVoices(), 1);
    EXPECT_FLOAT_EQ(d.getSample(1, 0), 192.0f);

    // A voice the generator ends leaves the stack as well.
    synth->killAllVoices();

    for (int i = 0; i < 50 && synth->getNumActiveVoices() > 0; ++i)
        renderRoot(mc.root, {});

    EXPECT_EQ(synth->getNumActiveVoices(), 0);
    EXPECT_EQ(fx->getNumActiveVoices(), 0);
}
