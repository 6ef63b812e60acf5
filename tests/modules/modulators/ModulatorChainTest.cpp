/*
 * Checks how modulators combine in a chain, how a chain keeps and reports its list of modulators,
 * and how a buffered chain turns them into values for each voice. A chain record is added to a
 * collection, the collection is finalised and then prepared, and only finalising makes the chain
 * available. After that startVoice fixes the voice-start part, and the calculate calls produce
 * either a buffer or one constant. Other tests cover listeners, locking between threads and the
 * module types each chain offers. Modulators are made with new and handed to the chain's handler.
 */
#include <gtest/gtest.h>

#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/TestSynthFixtures.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Stores event types as plain integers, in the order they arrive, so tests can count them and look
// at the last one.
struct CountingChainListener : public Chain::Handler::Listener
{
    void chainChanged(EventType e, Processor*) override { events.add(e); }
    juce::Array<int> events;
};

/** A modulation chain record of a module, finalised and prepared. */
struct ChainRig
{
    explicit ChainRig(Modulation::Mode mode = Modulation::GainMode, int blockSize = 64)
    {
        collection.addChainRecord({ &owner, "Chain", ModulatorChain::Collection::Type::Normal, mode });
        collection.finalise();
        // The buffered chain can be fetched only after finalise. Both pointers refer into the
        // collection, which keeps the ownership.
        buffered = collection[0];
        chain = buffered->getChain();
        collection.prepareToPlay(48000.0, blockSize);
    }

    // Members are destroyed in reverse order, so the collection goes first, while its owner module
    // and the controller still exist.
    RootController mc;
    ProbeSynth owner { &mc, "Owner", 4 };
    ModulatorChain::Collection collection;
    ModulatorChain::BufferedChain* buffered = nullptr;
    ModulatorChain* chain = nullptr;
};
} // namespace

TEST(Modulation, ModesCombineAroundTheirNeutralValue)
{
    EXPECT_FALSE(Modulation::isAdditive(Modulation::GainMode));
    EXPECT_FALSE(Modulation::isAdditive(Modulation::PitchMode));
    EXPECT_TRUE(Modulation::isAdditive(Modulation::PanMode));

    ChainRig gain(Modulation::GainMode);
    EXPECT_EQ(gain.chain->getNeutralValue(), 1.0f);
    ChainRig pan(Modulation::PanMode);
    EXPECT_EQ(pan.chain->getNeutralValue(), 0.0f);

    auto a = new FixedMod(&pan.mc, "A", 4, Modulation::PanMode, 1.0f);
    auto b = new FixedMod(&pan.mc, "B", 4, Modulation::PanMode, 0.25f);
    // A bipolar value is stretched from 0..1 to -1..1, so 0.25 becomes 2 * 0.25 - 1 = -0.5.
    b->setIsBipolar(true);
    pan.chain->getHandler()->add(a, nullptr);
    pan.chain->getHandler()->add(b, nullptr);
    pan.buffered->startVoice(2, noteOn(60, 100, 0, 1));
    // Pan values are added: 1 plus -0.5 gives 0.5.
    EXPECT_FLOAT_EQ(pan.buffered->getConstantVoiceValue(2), 1.0f - 0.5f);

    auto c = new FixedMod(&gain.mc, "C", 4, Modulation::GainMode, 0.5f);
    auto d = new FixedMod(&gain.mc, "D", 4, Modulation::GainMode, 0.5f);
    // Intensity blends a gain value with 1: 1 - 0.5 + 0.5 * 0.5 gives 0.75. At intensity 0 the
    // modulator would have no effect.
    d->setIntensity(0.5f);
    gain.chain->getHandler()->add(c, nullptr);
    gain.chain->getHandler()->add(d, nullptr);
    gain.buffered->startVoice(1, noteOn(60, 100, 0, 1));
    // Gain values are multiplied: 0.5 * 0.75 is 0.375.
    EXPECT_FLOAT_EQ(gain.buffered->getConstantVoiceValue(1), 0.5f * 0.75f);
    EXPECT_FLOAT_EQ(gain.buffered->getConstantVoiceValue(0), 1.0f) << "not started: neutral";

    c->setBypassed(true);
    // The voice is started again because its constant value is computed at the note start.
    gain.buffered->startVoice(1, noteOn(60, 100, 0, 2));
    EXPECT_FLOAT_EQ(gain.buffered->getConstantVoiceValue(1), 0.75f) << "a bypassed modulator takes no part";
}

TEST(Modulation, RawValuesReachTheAttachedPlotSinkOnly)
{
    // Copies what it is sent. The start index counts from the beginning of the data, so the
    // pointer itself is not moved.
    struct Sink : public ModulationPlotSink
    {
        void addValues(const float* data, int startIndex, int numValues) override
        {
            for (int i = 0; i < numValues; ++i)
                values.push_back(data[startIndex + i]);
        }

        std::vector<float> values;
    };

    ChainRig rig(Modulation::GainMode);
    FixedMod m(&rig.mc, "M", 4, Modulation::GainMode, 0.5f);
    const float data[] = { 0.1f, 0.2f, 0.3f, 0.4f };

    m.pushPlotterValues(data, 0, 4); // nothing attached: dropped
    Sink sink;
    m.setPlotter(&sink);
    EXPECT_EQ(m.getPlotter(), &sink);
    // Two values from index 1 on are 0.2 and 0.3. The push before the sink was attached must leave
    // no trace here.
    m.pushPlotterValues(data, 1, 2);
    EXPECT_EQ(sink.values, (std::vector<float> { 0.2f, 0.3f }));

    // After detaching, pushes are dropped again. The sink is declared after the modulator and goes
    // out of scope first, so it should not stay attached.
    m.setPlotter(nullptr);
    m.pushPlotterValues(data, 0, 4);
    EXPECT_EQ(sink.values.size(), 2u);
}

TEST(Modulation, IntensityJumpsOrRampsAndIsListedAsAttribute)
{
    RootController mc;
    SteppedLfo lfo(&mc, "Lfo", Modulation::GainMode);
    lfo.setIntensity(0.5f);
    EXPECT_EQ(lfo.getCurrentIntensity(), 0.5f) << "no ramp before prepare";

    lfo.prepareToPlay(48000.0, 512); // 0.05 s at 6 kHz: 300 steps
    lfo.setIntensity(1.0f);
    // The target is reported at once, while the value in use still climbs from 0.5.
    EXPECT_EQ(lfo.getIntensity(), 1.0f);
    // 150 of 300 steps is halfway from 0.5 to 1, so 0.75. Asking for another 300 goes past the end
    // and stays at 1.
    EXPECT_NEAR(lfo.getNextIntensity(150), 0.75f, 1.0e-4f);
    EXPECT_NEAR(lfo.getNextIntensity(300), 1.0f, 1.0e-6f);

    EXPECT_TRUE(ProcessorHelpers::getParameterNameList(&lfo).contains("Intensity"));
    // Intensity has an index of its own beside the module's attributes, so generic code can read
    // and set it like one.
    ProcessorHelpers::setAttributeForIndex(&lfo, ProcessorHelpers::IntensityIndex, 0.25f);
    EXPECT_EQ(ProcessorHelpers::getAttributeForIndex(&lfo, ProcessorHelpers::IntensityIndex), 0.25f);

    // The refused value leaves the 0.25 set just before, so it cannot spread into the rendered
    // values.
    lfo.setIntensity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(lfo.getIntensity(), 0.25f) << "a value that is not a number is refused";
}

TEST(Modulation, StateHoldsIntensityAndBipolar)
{
    RootController mc;
    FixedMod m(&mc, "M", 4, Modulation::GainMode, 1.0f);
    m.setIntensity(0.3f);
    m.setIsBipolar(true);
    auto v = m.exportAsValueTree();
    EXPECT_FLOAT_EQ((float) v["Intensity"], 0.3f);
    EXPECT_TRUE((bool) v["Bipolar"]);

    FixedMod other(&mc, "M", 4, Modulation::GainMode, 1.0f);
    other.restoreFromValueTree(v);
    EXPECT_FLOAT_EQ(other.getIntensity(), 0.3f);
    EXPECT_TRUE(other.isBipolar());
}

namespace
{
// Keeps what one listener hears, in order. The object itself is passed to addListener with the
// callback, and the macro makes it possible to refer to it weakly.
struct HeardValues
{
    std::vector<float> values;
    JUCE_DECLARE_WEAK_REFERENCEABLE(HeardValues)
};
} // namespace

// A modulation's broadcasters keep the last value sent while nobody listens: a listener added
// later starts from it, one added first from the neutral start, and both hear what follows.
TEST(Modulation, ListenersAddedLateStartFromTheLastValueSent)
{
    RootController mc;
    // The generic parameter lets one callback take both modes and intensities, each stored as a
    // float.
    auto record = [](HeardValues& h, auto v) { h.values.push_back((float) v); };

    FixedMod fresh(&mc, "Fresh", 4, Modulation::GainMode, 1.0f);
    HeardValues first, firstIntensity;
    fresh.modeBroadcaster.addListener(first, record);
    fresh.intensityBroadcaster.addListener(firstIntensity, record);
    // Nothing has been sent yet, so both listeners hear the start value 0 when they join.
    EXPECT_EQ(first.values, std::vector<float>({ 0.0f }));
    EXPECT_EQ(firstIntensity.values, std::vector<float>({ 0.0f }));

    FixedMod m(&mc, "M", 4, Modulation::GainMode, 1.0f);
    // Only PanMode is sent with a notification. A late listener gets that one value and no history
    // of the changes before it.
    m.setMode(Modulation::PitchMode, juce::dontSendNotification);
    m.setMode(Modulation::PanMode, juce::sendNotificationSync);
    m.setIntensity(0.3f);

    HeardValues late, lateIntensity, silent;
    m.modeBroadcaster.addListener(late, record);
    // The false argument leaves out the call on joining, so this listener hears only later
    // changes.
    m.modeBroadcaster.addListener(silent, record, false);
    m.intensityBroadcaster.addListener(lateIntensity, record);
    EXPECT_EQ(late.values, std::vector<float>({ (float) Modulation::PanMode }));
    EXPECT_TRUE(silent.values.empty());
    EXPECT_EQ(lateIntensity.values, std::vector<float>({ 0.3f }));

    m.setMode(Modulation::OffsetMode, juce::sendNotificationSync);
    EXPECT_EQ(late.values, std::vector<float>({ (float) Modulation::PanMode, (float) Modulation::OffsetMode }));
    EXPECT_EQ(silent.values, std::vector<float>({ (float) Modulation::OffsetMode }));

    m.setIntensity(0.6f);
    EXPECT_EQ(std::get<0>(m.intensityBroadcaster.get().getLastValue()), 0.6f);
    // Only lateIntensity was added to this broadcaster.
    EXPECT_EQ(m.intensityBroadcaster.get().getNumListeners(), 1);
}

TEST(Modulator, ColourPassesToChildrenWithReducedAlpha)
{
    ChainRig rig;
    auto m = new FixedMod(&rig.mc, "M", 4, Modulation::GainMode, 1.0f);
    rig.chain->getHandler()->add(m, nullptr);
    // The modulator is already in the chain, so the colour is passed on to it by this call.
    rig.chain->setColour(juce::Colour(0xff102030));
    // 204 is 0.8 * 255. The red, green and blue parts stay as they were.
    EXPECT_EQ(m->getColour().getAlpha(), 204);
    EXPECT_EQ(m->getColour().withAlpha((uint8_t) 255), juce::Colour(0xff102030));
}

TEST(ModulatorChain, HandlerSortsByKindAndReportsBypassChanges)
{
    ChainRig rig;
    CountingChainListener first, second;
    auto h = rig.chain->getHandler();
    h->addListener(&first);
    // The two kinds of listener are registered separately, and the test expects the same events
    // from both.
    h->addPostEventListener(&second);

    auto vs = new FixedMod(&rig.mc, "VS", 4, Modulation::GainMode, 1.0f);
    auto env = new LinearEnvelope(&rig.mc, "Env", 4, Modulation::GainMode, 2, 2);
    auto tv = new SteppedLfo(&rig.mc, "Lfo", Modulation::GainMode);
    h->add(vs, nullptr);
    h->add(env, nullptr);
    // The second argument names the sibling to insert before, so the order becomes VS, Lfo, Env.
    h->add(tv, env);

    EXPECT_EQ(h->getNumProcessors(), 3);
    EXPECT_EQ(h->getProcessor(1), tv) << "inserted before its sibling";
    EXPECT_TRUE(rig.chain->hasActiveVoiceStartMods());
    EXPECT_TRUE(rig.chain->hasActiveEnvelopes());
    EXPECT_TRUE(rig.chain->hasActiveTimeVariantMods());
    EXPECT_EQ(first.events.size(), 3);
    EXPECT_EQ(second.events.size(), 3);

    // A bypassed envelope stays in the list but no longer counts as active, so the chain has to
    // sort its kinds again and report that.
    env->setBypassed(true);
    EXPECT_FALSE(rig.chain->hasActiveEnvelopes());
    EXPECT_EQ(first.events.getLast(), (int) Chain::Handler::Listener::ProcessorsReordered);
    EXPECT_EQ(second.events.getLast(), (int) Chain::Handler::Listener::ProcessorsReordered);

    // With false the handler gives the modulator back undeleted, so the test deletes it.
    h->remove(vs, false);
    EXPECT_FALSE(rig.chain->hasActiveVoiceStartMods());
    delete vs;

    // The listeners are declared after the rig and destroyed before it, so they are taken off
    // while both still exist.
    h->removeListener(&first);
    h->removePostEventListener(&second);
}

TEST(ModulatorChain, AChainOnAirChangesItsListOnlyUnderTheIteratorLock)
{
    ChainRig rig;
    rig.chain->setIsOnAir(true);
    auto h = rig.chain->getHandler();

    // A walker of the tree holds the iterator lock: a modulator made on a loading thread joins
    // only after the walk, so the walk never meets it half made.
    auto* first = new FixedMod(&rig.mc, "First", 4, Modulation::GainMode, 1.0f);
    std::atomic<bool> added { false };
    // The optional lets the lock be released in the middle of the test and taken again later.
    std::optional<ScopedEngineLock> walk;
    walk.emplace(rig.mc, LockHelpers::IteratorLock);
    ASSERT_TRUE(walk->holdsLock());
    std::thread adder([&] {
        h->add(first, nullptr);
        added = true;
    });
    // The pause gives the other thread time to reach the lock. An add that did not wait would be
    // finished by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(added.load()) << "the list changed under a walker";
    EXPECT_EQ(rig.chain->getNumChildProcessors(), 0);
    // The lock must go before the join. The adder waits for it, so joining first would block both
    // threads for good.
    walk.reset();
    adder.join();
    EXPECT_TRUE(added.load());
    EXPECT_EQ(rig.chain->getNumChildProcessors(), 1);

    // Removal waits for the walker as well.
    walk.emplace(rig.mc, LockHelpers::IteratorLock);
    std::atomic<bool> removed { false };
    // The remover also runs on its own thread, because this one holds the lock until the reset
    // below.
    std::thread remover([&] {
        h->remove(first, false);
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(removed.load()) << "the list changed under a walker";
    walk.reset();
    remover.join();
    EXPECT_EQ(rig.chain->getNumChildProcessors(), 0);
    delete first;

    // Walks from another thread while modulators join see each one whole (its id, its kind).
    std::atomic<bool> stop { false };
    std::atomic<int> largestWalk { 0 };
    std::thread walker([&] {
        while (! stop.load())
        {
            // Each round makes a new iterator, so it sees the modulators added since the last
            // walk.
            ProcessorIterator<Modulator> it(rig.chain);
            int n = 0;

            while (auto* m = it.getNextProcessor())
                if (m->getId().startsWith("Mod"))
                    ++n;

            // Only the walker writes this value, so reading and then storing it in two steps loses
            // no update.
            largestWalk = std::max(largestWalk.load(), n);
        }
    });

    constexpr int numAdded = 100;

    for (int i = 0; i < numAdded; ++i)
        h->add(new FixedMod(&rig.mc, "Mod" + juce::String(i), 4, Modulation::GainMode, 1.0f), nullptr);

    // The walker's last walks see them all.
    while (largestWalk.load() < numAdded)
        std::this_thread::yield();

    // Stopping comes after the wait above. An earlier stop could end the walker before it had seen
    // all 100 modulators, and the join needs the flag or the loop would not end.
    stop = true;
    walker.join();
    EXPECT_EQ(largestWalk.load(), numAdded);
    h->clear();
}

TEST(ModulatorChain, VoiceStartOnlyChainsRefuseOtherKinds)
{
    RootController mc;
    ProbeSynth owner(&mc, "Owner", 4);
    ModulatorChain::Collection collection;
    collection.addChainRecord({ &owner, "VS only", ModulatorChain::Collection::Type::VoiceStartOnly, Modulation::GainMode });
    collection.finalise();
    auto chain = collection.getChain(0);
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->isVoiceStartOnly());

    // The envelope is handed over directly and not through the factory, so the handler itself has
    // to turn it away.
    chain->getHandler()->add(new LinearEnvelope(&mc, "Env", 4, Modulation::GainMode, 2, 2), nullptr);
    EXPECT_EQ(chain->getHandler()->getNumProcessors(), 0);
    chain->getHandler()->add(new FixedMod(&mc, "VS", 4, Modulation::GainMode, 1.0f), nullptr);
    EXPECT_EQ(chain->getHandler()->getNumProcessors(), 1);

    // The catalogue's "Constant" is the only registered voice-start type it can create.
    auto f = chain->getFactoryType();
    // The type name is turned into an index first. The created module belongs to the caller, which
    // deletes it at the end.
    auto constant = f->createProcessor(f->getProcessorTypeIndex("Constant"), "C");
    ASSERT_NE(constant, nullptr);
    // The result is 1, the neutral gain, even for a note with velocity 1.
    EXPECT_EQ(dynamic_cast<VoiceStartModulator*>(constant)->calculateVoiceStartValue(noteOn(1, 1, 0, 1)), 1.0f);
    delete constant;
}

TEST(ModulatorChain, EachChainTypeOffersItsModulatorKindsFromTheStart)
{
    using Type = ModulatorChain::Collection::Type;
    using F = ModuleCatalogue::Family;

    // Names a chain type, the module families it should offer and the owner its factory should
    // report.
    struct Case
    {
        Type type;
        std::vector<F> families; // the registered types of these, in this order
        bool ownedByTheModule;   // else by the chain
    };

    const Case cases[] = {
        { Type::Normal, { F::VoiceStartModulators, F::TimeVariantModulators, F::EnvelopeModulators }, false },
        { Type::VoiceStartOnly, { F::VoiceStartModulators }, false },
        { Type::TimeVariantOnly, { F::TimeVariantModulators }, true },
    };

    for (const auto& c : cases)
    {
        // Adds the chain type to the message of a failure inside the loop.
        SCOPED_TRACE((int) c.type);
        RootController mc;
        ProbeSynth owner(&mc, "Owner", 4);
        ModulatorChain::Collection collection;
        collection.addChainRecord({ &owner, "Chain", c.type, Modulation::GainMode });
        collection.finalise();
        auto* chain = collection.getChain(0);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->isVoiceStartOnly(), c.type == Type::VoiceStartOnly);
        EXPECT_EQ(chain->getMode(), Modulation::GainMode);

        auto* factory = chain->getFactoryType();
        ASSERT_NE(factory, nullptr);
        // The time-variant chain's factory belongs to the module, the other two to the chain. The
        // casts give both branches the same pointer type.
        EXPECT_EQ(factory->getOwner(), c.ownedByTheModule ? static_cast<Processor*>(&owner) : static_cast<Processor*>(chain));

        juce::StringArray expected, offered;

        for (auto f : c.families)
            for (const auto& slot : ModuleCatalogue::getRegisteredTypes(f))
                expected.add(slot.type.toString());

        for (const auto& e : factory->getTypeNames())
            offered.add(e.type.toString());

        // Without this check two empty lists would compare equal and the test would prove nothing.
        EXPECT_FALSE(expected.isEmpty());
        // The comparison covers the order as well, so the families must be offered in the order
        // given in the case.
        EXPECT_EQ(offered, expected);
    }
}

TEST(BufferedChain, AOneVoiceChainKeepsTheValuesOfItsVoice)
{
    RootController mc;
    ProbeSynth owner(&mc, "Owner", 1);
    ModulatorChain::Collection collection;
    collection.addChainRecord({ &owner, "Chain", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
    collection.finalise();
    collection.prepareToPlay(48000.0, 64);
    auto* buffered = collection[0];
    buffered->getChain()->getHandler()->add(new FixedMod(&mc, "VS", 1, Modulation::GainMode, 0.25f), nullptr);

    // Before any start the voice reads as the neutral gain.
    EXPECT_EQ(buffered->getLastVoiceValue(0), 1.0f);
    buffered->startVoice(0, noteOn(60, 100, 0, 1));
    EXPECT_FLOAT_EQ(buffered->getConstantVoiceValue(0), 0.25f);
    EXPECT_FLOAT_EQ(buffered->getLastVoiceValue(0), 0.25f);

    buffered->calculateVoiceValues(0, 0, 64);
    // No buffer means that the value is the same for the whole block, and the caller reads it from
    // getConstantValue. That differs from getConstantVoiceValue, which holds the voice-start part
    // for each voice.
    EXPECT_EQ(buffered->getValuesFrom(0), nullptr);
    EXPECT_FLOAT_EQ(buffered->getConstantValue(), 0.25f);

    // A voice the chain does not have reads as neutral and changes nothing.
    buffered->startVoice(1, noteOn(61, 100, 0, 1));
    // The chain has voice 0 only, so voice 1 must not write over its value.
    EXPECT_EQ(buffered->getLastVoiceValue(1), 1.0f);
    EXPECT_FLOAT_EQ(buffered->getConstantVoiceValue(0), 0.25f);

    buffered->resetVoice(0);
    EXPECT_EQ(buffered->getConstantVoiceValue(0), 1.0f);
}

// A polyphonic chain makes its per-voice lists when it is prepared: every read before that, and
// every read of a voice not started since, answers as a chain that had them from the start.
TEST(BufferedChain, APolyphonicChainAnswersAsBeforeUntilAndAfterItIsPrepared)
{
    // Gain and pan have different neutral values, so a list filled with a fixed 0 or 1 would fail
    // in one of the two cases.
    struct Case
    {
        Modulation::Mode mode;
        float neutral;
        float started; // the voice-start value of a FixedMod of 0.5
    };

    for (const auto& c : { Case { Modulation::GainMode, 1.0f, 0.5f }, Case { Modulation::PanMode, 0.0f, 0.5f } })
    {
        SCOPED_TRACE(c.mode);
        RootController mc;
        ProbeSynth owner(&mc, "Owner", 4);
        // Two chains get the same modulators and calls. The early one is prepared first and serves
        // as the reference for the late one.
        ModulatorChain::Collection late, early;

        for (auto* collection : { &late, &early })
        {
            collection->addChainRecord({ &owner, "Chain", ModulatorChain::Collection::Type::Normal, c.mode });
            collection->finalise();
            (*collection)[0]->getChain()->getHandler()->add(new FixedMod(&mc, "VS", 4, c.mode, 0.5f), nullptr);
        }

        early.prepareToPlay(48000.0, 64);
        auto* buffered = late[0];
        auto* reference = early[0];

        auto expectSameReads = [&](const char* when) {
            SCOPED_TRACE(when);

            // The owner has 4 voices: 0, 1 and 3 exist, while -1, 4 and 300 lie outside on both
            // sides. Reads outside must answer without touching a list.
            for (int voice : { -1, 0, 1, 3, 4, 300 })
            {
                EXPECT_EQ(buffered->getConstantVoiceValue(voice), reference->getConstantVoiceValue(voice)) << voice;
                EXPECT_EQ(buffered->getLastVoiceValue(voice), reference->getLastVoiceValue(voice)) << voice;
            }
        };

        // These reads are checked against the known neutral value too, because comparing the two
        // chains alone would miss an error they share.
        for (int voice : { -1, 0, 3, 4 })
        {
            EXPECT_EQ(buffered->getConstantVoiceValue(voice), c.neutral) << voice;
            EXPECT_EQ(buffered->getLastVoiceValue(voice), c.neutral) << voice;
        }

        expectSameReads("before prepare");
        // Resetting a voice must also work while the late chain has no lists yet.
        buffered->resetVoice(2);
        reference->resetVoice(2);
        expectSameReads("after a reset before prepare");

        buffered->calculateVoiceValues(0, 0, 64);
        EXPECT_EQ(buffered->getValuesFrom(0), nullptr);
        // A calculation before preparing gives the neutral constant and no buffer.
        EXPECT_EQ(buffered->getConstantValue(), c.neutral);

        late.prepareToPlay(48000.0, 64);
        expectSameReads("after prepare");

        for (auto* b : { buffered, reference })
        {
            // Voice 3 is the last one that exists, so this start also covers the end of the list.
            b->startVoice(3, noteOn(60, 100, 0, 1));
            b->startVoice(4, noteOn(61, 100, 0, 2)); // no such voice
        }

        EXPECT_FLOAT_EQ(buffered->getConstantVoiceValue(3), c.started);
        // Starting voice 3 leaves the other voices neutral.
        EXPECT_EQ(buffered->getConstantVoiceValue(1), c.neutral);
        expectSameReads("after a note");

        for (auto* b : { buffered, reference })
            b->calculateVoiceValues(3, 0, 64);

        EXPECT_EQ(buffered->getConstantValue(), reference->getConstantValue());
        // The single gain or pan modulator has nothing to combine with but the neutral value, so
        // both modes give 0.5.
        EXPECT_FLOAT_EQ(buffered->getConstantValue(), c.started);
    }
}

// A chain started by hand before it was prepared keeps the value of the voice, as it always did.
TEST(BufferedChain, AVoiceStartedBeforePrepareIsKept)
{
    RootController mc;
    ProbeSynth owner(&mc, "Owner", 4);
    ModulatorChain::Collection collection;
    collection.addChainRecord({ &owner, "Chain", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
    collection.finalise();
    auto* buffered = collection[0];
    buffered->getChain()->getHandler()->add(new FixedMod(&mc, "VS", 4, Modulation::GainMode, 0.25f), nullptr);

    // The chain is not prepared yet, so this start has to make room for the voice's value itself.
    buffered->startVoice(2, noteOn(60, 100, 0, 1));
    EXPECT_FLOAT_EQ(buffered->getConstantVoiceValue(2), 0.25f);
    EXPECT_FLOAT_EQ(buffered->getLastVoiceValue(2), 0.25f);
    EXPECT_EQ(buffered->getConstantVoiceValue(1), 1.0f);

    // Preparing may set up its lists here but must not fill a started voice with the neutral value
    // again.
    collection.prepareToPlay(48000.0, 64);
    EXPECT_FLOAT_EQ(buffered->getConstantVoiceValue(2), 0.25f) << "preparing keeps what the voice holds";
}

TEST(BufferedChain, BuffersAreAlignedAndLargeEnough)
{
    ChainRig rig(Modulation::GainMode, 512);
    rig.chain->getHandler()->add(new SteppedLfo(&rig.mc, "Lfo", Modulation::GainMode), nullptr);
    // The request covers the whole 512 samples the rig was prepared for.
    rig.buffered->calculateMonophonicValues(0, 512);
    auto mono = rig.buffered->getMonophonicValues();
    ASSERT_NE(mono, nullptr);
    // A 16-byte boundary is what aligned 4-float vector loads and stores need.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mono) % 16, 0u);
}

TEST(BufferedChain, TimeVariantValuesComeOncePerEightSamples)
{
    ChainRig rig;
    auto lfo = new SteppedLfo(&rig.mc, "Lfo", Modulation::GainMode);
    lfo->table = { 0.0f, 0.25f, 0.5f, 0.75f };
    rig.chain->getHandler()->add(lfo, nullptr);
    // Without expansion the buffer holds one value per 8 samples and is indexed by control step,
    // not by sample.
    rig.buffered->options.expandToAudioRate = false;

    rig.buffered->calculateMonophonicValues(16, 32);
    // Sample 16 is step 2, and 32 samples are 4 steps.
    EXPECT_EQ(lfo->lastStart, 2);
    EXPECT_EQ(lfo->lastCount, 4);
    auto mono = rig.buffered->getMonophonicValues();
    ASSERT_NE(mono, nullptr);
    // The table repeats every 4 steps: steps 2 and 3 read 0.5 and 0.75, and step 4 starts again at
    // 0.
    EXPECT_FLOAT_EQ(mono[2], 0.5f);
    EXPECT_FLOAT_EQ(mono[3], 0.75f);
    EXPECT_FLOAT_EQ(mono[4], 0.0f);

    // A voice multiplies its voice-start value with the monophonic values, at the control rate.
    rig.chain->getHandler()->add(new FixedMod(&rig.mc, "Half", 4, Modulation::GainMode, 0.5f), nullptr);
    // The voice is started after the second modulator was added, so that its 0.5 is part of the
    // voice-start value.
    rig.buffered->startVoice(0, noteOn(60, 100, 0, 1));
    rig.buffered->calculateVoiceValues(0, 16, 32);
    // The argument is a sample position, so 16 points to step 2 and values[0] belongs to that
    // step.
    auto values = rig.buffered->getValuesFrom(16);
    ASSERT_NE(values, nullptr);
    // Each step is halved: 0.5 gives 0.25, 0.75 gives 0.375, and step 5 reads 0.25 from the table
    // and gives 0.125.
    EXPECT_FLOAT_EQ(values[0], 0.25f);
    EXPECT_FLOAT_EQ(values[1], 0.375f);
    EXPECT_FLOAT_EQ(values[3], 0.125f);

    // Without monophonic values in the voice's mix, the voice value is a constant.
    rig.buffered->options.includeMonophonicValues = false;
    rig.buffered->calculateVoiceValues(0, 16, 32);
    // The half from the voice start remains, and it does not change within the block.
    EXPECT_EQ(rig.buffered->getValuesFrom(16), nullptr);
    EXPECT_FLOAT_EQ(rig.buffered->getConstantValue(), 0.5f);
}

TEST(BufferedChain, ConstantEnvelopeValuesNeedNoBuffer)
{
    ChainRig rig;
    rig.buffered->options.expandToAudioRate = true;
    // Attack and release take one control step each, so the attack is over at once and the release
    // fits into 8 samples.
    auto env = new LinearEnvelope(&rig.mc, "Env", 4, Modulation::GainMode, 1, 1);
    rig.chain->getHandler()->add(env, nullptr);
    rig.buffered->startVoice(3, noteOn(60, 100, 0, 1));

    rig.buffered->calculateVoiceValues(3, 0, 32);
    EXPECT_EQ(rig.buffered->getValuesFrom(0), nullptr) << "1 from the first step on";
    EXPECT_FLOAT_EQ(rig.buffered->getConstantValue(), 1.0f);
    EXPECT_TRUE(rig.chain->isPlaying(3));

    rig.buffered->stopVoice(3);
    // The release begins with this block, so the chain still has values to deliver after
    // stopVoice.
    rig.buffered->calculateVoiceValues(3, 32, 32);
    auto v = rig.buffered->getValuesFrom(32);
    ASSERT_NE(v, nullptr) << "the release is a ramp";
    // The fall from 1 to 0 spreads over 8 samples: sample 4 is 1 - 4 / 8 = 0.5, sample 7 is 0.125,
    // and 0 is reached at sample 8.
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[4], 0.5f);
    EXPECT_FLOAT_EQ(v[7], 0.125f);
    EXPECT_FLOAT_EQ(v[8], 0.0f);
    // The voice counts as playing until its release has been calculated, so this holds only after
    // the call above.
    EXPECT_FALSE(rig.chain->isPlaying(3));
}

TEST(BufferedChain, ExpandRampsTowardEachValue)
{
    const float control[] = { 1.0f, 0.0f };
    // Each control value fills 8 samples, so two values need 16. The caller provides the space.
    float out[16] {};
    // The second argument is the value before the first step, where the ramp begins.
    ModulatorChain::BufferedChain::expand(control, 0.0f, out, 2);
    // The first ramp runs from 0 to 1 as i / 8, so sample 4 is 0.5 and sample 7 is 0.875.
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[4], 0.5f);
    EXPECT_FLOAT_EQ(out[7], 0.875f);
    // A control value is reached on the first sample after its own group. The second group
    // therefore starts at 1 and ends at 1 - 7 / 8 = 0.125, and the final 0 would be the start of
    // the next call.
    EXPECT_FLOAT_EQ(out[8], 1.0f);
    EXPECT_FLOAT_EQ(out[12], 0.5f);
    EXPECT_FLOAT_EQ(out[15], 0.125f);
}
