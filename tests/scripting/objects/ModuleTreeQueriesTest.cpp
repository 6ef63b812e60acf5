/*
 * Checks the ProcessorHelpers lookups against small module trees built inside the tests. One test
 * asks for global modulators by id and watches the processor counts of the gain and effect chains
 * to tell a lookup from a creation. The other builds a root with two samplers around a probe synth
 * and checks search order, id lists and weak references. Null roots and a tree without samplers
 * are covered too.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "modules/core/ProcessorHelpers.h"
#include "modules/effects/GainEffect.h"
#include "modules/modulators/GlobalModulators.h"
#include "sampler/module/ModulatorSampler.h"

using namespace mivo;
using namespace mivo::test;

TEST(ModuleTreeQueries, GlobalModulatorsAreFoundByIdOrCreatedWhereTheChainTakesThem)
{
    ProbeRig rig;
    auto* gainChain = rig.synth->getGainChain();
    // Baseline for the later counts: exactly one module may be added to this chain, by the first
    // call for G1.
    const int before = gainChain->getHandler()->getNumProcessors();

    // A new id in a chain that takes the type: created there, with the id.
    auto* created = ProcessorHelpers::getOrCreateGlobalModulator<GlobalVoiceStartModulator>(rig.synth, ModulatorSynth::GainModulation, "G1");
    // ASSERT stops the test here on null, because the next lines dereference the pointer.
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getId(), "G1");
    EXPECT_EQ(created->getType().toString(), "GlobalVoiceStartModulator");
    EXPECT_EQ(created->getParentProcessorLink(), gainChain);
    EXPECT_EQ(gainChain->getHandler()->getNumProcessors(), before + 1);

    // The existing id answers that module, whatever the kind asked for; nothing is created.
    EXPECT_EQ(ProcessorHelpers::getOrCreateGlobalModulator<GlobalTimeVariantModulator>(rig.synth, ModulatorSynth::GainModulation, "G1"), created);

    // This id belongs to an effect, which cannot be returned as a modulator, so the expected
    // answer is null.
    auto* gain = new GainEffect(&rig.mc, "NotAModulator");
    rig.synth->getEffectChain()->getHandler()->add(gain, nullptr);
    EXPECT_EQ(ProcessorHelpers::getOrCreateGlobalModulator<GlobalVoiceStartModulator>(rig.synth, ModulatorSynth::GainModulation, "NotAModulator"), nullptr);

    // A chain that does not take modulators: nothing, and the tree is unchanged.
    const int effects = rig.synth->getEffectChain()->getHandler()->getNumProcessors();
    EXPECT_EQ(ProcessorHelpers::getOrCreateGlobalModulator<GlobalVoiceStartModulator>(rig.synth, ModulatorSynth::EffectChain, "G2"), nullptr);
    EXPECT_EQ(rig.synth->getEffectChain()->getHandler()->getNumProcessors(), effects);
    EXPECT_EQ(gainChain->getHandler()->getNumProcessors(), before + 1);
}

TEST(ModuleTreeQueries, FirstOfATypeAllModulesAndSamplerIds)
{
    RootController mc;
    // The raw pointer is kept so the search result can be compared by identity.
    auto* first = new ModulatorSampler(&mc, "SamplerA", 2);
    mc.root.getHandler()->add(first, nullptr);
    mc.root.getHandler()->add(new ProbeSynth(&mc, "Probe", 2), nullptr);
    mc.root.getHandler()->add(new ModulatorSampler(&mc, "SamplerB", 2), nullptr);

    EXPECT_EQ(ProcessorHelpers::getFirstProcessorWithType<ModulatorSampler>(&mc.root), first) << "pre-order";
    EXPECT_EQ(ProcessorHelpers::getFirstProcessorWithType<ModulatorSampler>(nullptr), nullptr);
    EXPECT_EQ(ProcessorHelpers::getIdsOfSamplers(&mc.root), juce::StringArray({ "SamplerA", "SamplerB" }));
    EXPECT_TRUE(ProcessorHelpers::getIdsOfSamplers(nullptr).isEmpty());

    const auto all = ProcessorHelpers::getAllProcessorsAsWeakReferences(&mc.root);
    // The root and the three added modules make at least four entries; the check also guards the
    // access to all[0].
    ASSERT_GT(all.size(), 3);
    EXPECT_EQ(all[0].get(), &mc.root);

    juce::StringArray ids;
    for (const auto& w : all)
        ids.add(w->getId());

    // Siblings must appear in the order they were added.
    EXPECT_LT(ids.indexOf("SamplerA"), ids.indexOf("Probe"));
    EXPECT_LT(ids.indexOf("Probe"), ids.indexOf("SamplerB"));
    EXPECT_TRUE(ProcessorHelpers::getAllProcessorsAsWeakReferences(nullptr).isEmpty());

    ProbeRig empty;
    EXPECT_TRUE(ProcessorHelpers::getIdsOfSamplers(&empty.mc.root).isEmpty());
}
