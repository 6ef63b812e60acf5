// Module creation by type name inside a chain, the default gain envelope of new generators, and
// the global modulators' attribute targets.

#include "common/TestHelpers.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/ProcessorCreation.h"
#include "modules/synths/TestSynthFixtures.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Gives -1 for a null pointer, for a module that is no chain and for a chain without a handler, so
// none of these can be mistaken for an empty chain, which gives 0.
int numChildren(Processor* chainProcessor)
{
    auto* c = dynamic_cast<Chain*>(chainProcessor);
    return c != nullptr && c->getHandler() != nullptr ? c->getHandler()->getNumProcessors() : -1;
}

// Searches the direct children of the gain chain only. Null, or a module that is no generator,
// leaves the handler null; the loop is then skipped and the answer is false.
bool hasDefaultEnvelope(Processor* p)
{
    auto* synth = dynamic_cast<ModulatorSynth*>(p);
    auto* handler = synth != nullptr ? synth->getGainChain()->getHandler() : nullptr;

    for (int i = 0; handler != nullptr && i < handler->getNumProcessors(); ++i)
        // Unique ids number every module of the tree ("DefaultEnvelope1").
        if (auto* m = handler->getProcessor(i); m->getId().startsWith("DefaultEnvelope") && dynamic_cast<SimpleEnvelope*>(m) != nullptr)
            return true;

    return false;
}
} // namespace

TEST(ProcessorCreation, TypesTheChainDoesNotTakeOrTargetsThatAreNoChainCreateNothing)
{
    ProbeRigOf<RootController> rig;
    rig.addProbe();
    // Counted after addProbe(), so that a difference at the end can only come from the calls under
    // test.
    const int rootChildren = numChildren(&rig.mc.root);
    const int gainChildren = numChildren(rig.synth->getGainChain());

    struct Case
    {
        Processor* parent;
        const char* type;
        // -1 addresses the parent itself; another value picks one of the parent's child chains,
        // such as the gain chain of a generator.
        int chainIndex;
    };

    const Case cases[] = {
        { &rig.mc.root, "NoSuchType", -1 },
        { &rig.mc.root, "SimpleEnvelope", -1 },     // a modulator in the generator chain
        { rig.synth, "MacroModulationSource", ModulatorSynth::GainModulation }, // a generator among modulators
        { rig.synth, "SimpleEnvelope", 99 },        // no such child
        { rig.synth, "SimpleEnvelope", -1 },        // a generator is no chain
        { nullptr, "SimpleEnvelope", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ(createAndAddProcessor(c.parent, c.type, c.chainIndex), nullptr) << c.type << " " << c.chainIndex;

    // A null result alone would not show that the chains stayed as they were, so the counts are
    // compared too.
    EXPECT_EQ(numChildren(&rig.mc.root), rootChildren);
    EXPECT_EQ(numChildren(rig.synth->getGainChain()), gainChildren);
}

TEST(ProcessorCreation, NewModulesGoToTheEndOfTheChainWithIdsOfTheirOwn)
{
    ProbeRigOf<RootController> rig;
    rig.addProbe();
    auto* gain = rig.synth->getGainChain();
    // The new positions are checked relative to this count, so the test does not depend on what
    // the gain chain holds at the start.
    const int before = numChildren(gain);

    // Both calls pass the same type and no name, so the ids differ only if the creation makes them
    // unique.
    auto* a = createAndAddProcessor(rig.synth, "SimpleEnvelope", ModulatorSynth::GainModulation);
    auto* b = createAndAddProcessor(rig.synth, "SimpleEnvelope", ModulatorSynth::GainModulation);

    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getType(), juce::Identifier("SimpleEnvelope"));
    EXPECT_NE(a->getId(), b->getId());
    ASSERT_EQ(numChildren(gain), before + 2);
    EXPECT_EQ(gain->getHandler()->getProcessor(before), a);
    EXPECT_EQ(gain->getHandler()->getProcessor(before + 1), b);
    // The search starts at the root and would stop at the wrong module if a and b shared an id.
    EXPECT_EQ(Processor::findProcessorWithId(&rig.mc.root, b->getId()), b);
}

TEST(ProcessorCreation, AGeneratorGetsADefaultGainEnvelopeOutsideASynthGroupOnly)
{
    ProbeRigOf<RootController> rig;
    rig.addProbe();

    auto* inRoot = createAndAddProcessor(&rig.mc.root, "MacroModulationSource", -1);
    ASSERT_NE(inRoot, nullptr);
    EXPECT_TRUE(hasDefaultEnvelope(inRoot));

    auto* group = createAndAddProcessor(&rig.mc.root, "SynthGroup", -1);
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(hasDefaultEnvelope(group)) << "containers add nothing";

    // The parent is again a chain addressed with -1, as in the first call; only the kind of parent
    // differs, so the missing envelope is due to the group.
    auto* inGroup = createAndAddProcessor(group, "MacroModulationSource", -1);
    ASSERT_NE(inGroup, nullptr);
    EXPECT_FALSE(hasDefaultEnvelope(inGroup));

    // A generator that has an envelope keeps it as it is.
    auto* synth = dynamic_cast<ModulatorSynth*>(inRoot);
    const int envelopes = numChildren(synth->getGainChain());
    // The gain chain already holds the default envelope here, so the call must find it non-empty
    // and add nothing.
    synth->addDefaultProcessorsWhenEmpty();
    EXPECT_EQ(numChildren(synth->getGainChain()), envelopes);
}

TEST(ProcessorCreation, AGlobalModulatorContainerFindsTheModulatorOfAnAttribute)
{
    ProbeRigOf<RootController> rig;
    auto* gmc = new GlobalModulatorContainer(&rig.mc, "GMC", 8);
    // Added before addProbe(), which puts the generator behind the container and then prepares the
    // root with both in it.
    rig.mc.root.getHandler()->add(gmc, nullptr);
    rig.addProbe();

    auto* first = new VelocityMod(&rig.mc, "Vel", 8, Modulation::GainMode);
    auto* second = new VelocityMod(&rig.mc, "Vel2", 8, Modulation::GainMode);
    gmc->getGainChain()->getHandler()->add(first, nullptr);
    gmc->getGainChain()->getHandler()->add(second, nullptr);

    // Being in the container is not enough: without a connection the lookup gives null.
    EXPECT_EQ(gmc->findModulatorForTarget(rig.synth, ModulatorSynth::Gain), nullptr);

    // The last argument chooses the action: true connects the modulator to the attribute, false
    // takes its connection away.
    gmc->connectToAttribute(first, rig.synth, ModulatorSynth::Gain, true);
    EXPECT_EQ(gmc->findModulatorForTarget(rig.synth, ModulatorSynth::Gain), first);
    // Connections are kept per attribute, so the one to Gain must not answer for Balance on the
    // same generator.
    EXPECT_EQ(gmc->findModulatorForTarget(rig.synth, ModulatorSynth::Balance), nullptr);
    EXPECT_EQ(ProcessorHelpers::getFirstGlobalModulatorContainer(&rig.mc.root), gmc);

    // The newer connection replaces the older; removing someone else's leaves it.
    gmc->connectToAttribute(second, rig.synth, ModulatorSynth::Gain, true);
    EXPECT_EQ(gmc->findModulatorForTarget(rig.synth, ModulatorSynth::Gain), second);
    gmc->connectToAttribute(first, rig.synth, ModulatorSynth::Gain, false);
    EXPECT_EQ(gmc->findModulatorForTarget(rig.synth, ModulatorSynth::Gain), second);

    // A modulator that goes takes its connection with it.
    gmc->getGainChain()->getHandler()->remove(second);
    // Polled rather than checked once, as the connection may go some time after remove() returns.
    // The lookup is compared with null only, so the removed modulator is not touched.
    EXPECT_TRUE(pumpUntil([&] { return gmc->findModulatorForTarget(rig.synth, ModulatorSynth::Gain) == nullptr; }, 2000));
}
