// The index of modules by id against a walk of the tree, through the changes a tree goes through.

#include "modules/core/ModuleIdIndex.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/effects/GainEffect.h"
#include "modules/synths/TestSynthFixtures.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Every module of the id at and below root in the tree's order, found by walking it. */
std::vector<Processor*> walkForId(Processor* root, const juce::String& id)
{
    std::vector<Processor*> found;
    ProcessorIterator<Processor> it(root);

    while (auto* p = it.getNextProcessor())
        if (p->getId() == id)
            found.push_back(p);

    return found;
}

/** The module's place in the walk's order, or -1. */
int positionInWalk(Processor* root, Processor* module)
{
    ProcessorIterator<Processor> it(root);
    int position = 0;

    while (auto* p = it.getNextProcessor())
    {
        if (p == module)
            return position;

        ++position;
    }

    return -1;
}

std::vector<Processor*> indexForId(ModuleIdIndex& index, Processor* root, const juce::String& id)
{
    std::vector<Processor*> found;
    index.forEachWithId(root, id, [&](Processor* p, int) { found.push_back(p); return false; });
    return found;
}

struct IndexRig : public ProbeRigOf<RootController>
{
    IndexRig()
    {
        addProbe(2);
        fx = synth->getEffectChain()->getHandler();
        a = new GainEffect(&mc, "A");
        b = new GainEffect(&mc, "B");
        twin = new GainEffect(&mc, "Twin");
        fx->add(a, nullptr);
        fx->add(b, nullptr);
        fx->add(twin, nullptr);
    }

    /** The index of the root and of the probe generator answer as walks do, for every id asked. */
    void expectSameAsWalk(const char* step)
    {
        for (const auto* id : { "A", "B", "C", "Twin", "Probe", "Root", "Renamed", "Gain Modulation", "" })
        {
            EXPECT_EQ(indexForId(mc.root.getModuleIdIndex(), &mc.root, id), walkForId(&mc.root, id)) << step << ": " << id;
            EXPECT_EQ(indexForId(synth->getModuleIdIndex(), synth, id), walkForId(synth, id)) << step << ": " << id;
            EXPECT_EQ(ProcessorHelpers::findProcessorWithId(&mc.root, id), walkForId(&mc.root, id).empty() ? nullptr : walkForId(&mc.root, id).front())
                << step << ": " << id;
        }
    }

    Chain::Handler* fx = nullptr;
    Processor* a = nullptr;
    Processor* b = nullptr;
    Processor* twin = nullptr;
};
} // namespace

TEST(ModuleIdIndex, AnswersAsAWalkOfTheTreeThroughEveryKindOfChange)
{
    IndexRig rig;
    rig.expectSameAsWalk("built");

    // A second module of a known id, ahead of the first in the tree's order.
    auto* front = new GainEffect(&rig.mc, "Twin");
    rig.fx->add(front, rig.a);
    rig.expectSameAsWalk("added in front");
    ASSERT_EQ(indexForId(rig.mc.root.getModuleIdIndex(), &rig.mc.root, "Twin").front(), front);

    rig.b->setId("Renamed");
    rig.expectSameAsWalk("renamed");
    EXPECT_TRUE(indexForId(rig.mc.root.getModuleIdIndex(), &rig.mc.root, "B").empty());

    rig.fx->remove(rig.a, true);
    rig.expectSameAsWalk("removed and deleted");

    rig.fx->remove(front, false);
    rig.expectSameAsWalk("removed, kept alive");
    EXPECT_EQ(indexForId(rig.mc.root.getModuleIdIndex(), &rig.mc.root, "Twin"), std::vector<Processor*>({ rig.twin }));
    delete front;

    // A renamed chain of the generator: fixed children change their ids too.
    rig.synth->getGainChain()->setId("C");
    rig.expectSameAsWalk("chain renamed");

    auto* second = new ProbeSynth(&rig.mc, "Twin", 2);
    rig.mc.root.getHandler()->add(second, nullptr);
    rig.expectSameAsWalk("generator added");
    rig.mc.root.getHandler()->moveProcessor(second, -1);
    rig.expectSameAsWalk("generators reordered");

    // The effect chain's clear() only forgets its effects: they are the caller's to delete.
    juce::Array<Processor*> cleared;
    for (int i = 0; i < rig.fx->getNumProcessors(); ++i)
        cleared.add(rig.fx->getProcessor(i));

    rig.fx->clear();
    rig.expectSameAsWalk("effects cleared");

    for (auto* p : cleared)
        delete p;

    rig.mc.root.getHandler()->remove(second, true);
    rig.expectSameAsWalk("generator removed");
}

TEST(ModuleIdIndex, IsBuiltOnceWhileTheTreeStaysAndAgainAfterAChange)
{
    IndexRig rig;
    auto& index = rig.mc.root.getModuleIdIndex();

    for (const auto* id : { "A", "B", "Twin", "Missing", "A" })
        index.findFirst(&rig.mc.root, id);

    EXPECT_EQ(index.getNumBuilds(), 1);

    rig.b->setId("B2");
    EXPECT_EQ(index.findFirst(&rig.mc.root, "B2"), rig.b);
    EXPECT_EQ(index.findFirst(&rig.mc.root, "B"), nullptr);
    EXPECT_EQ(index.getNumBuilds(), 2);

    // Another root is another index.
    EXPECT_EQ(index.findFirst(rig.synth, "Root"), nullptr);
    EXPECT_EQ(index.findFirst(rig.synth, "Probe"), rig.synth);
    EXPECT_EQ(index.getNumBuilds(), 3);
}

TEST(ModuleIdIndex, TheFirstPositionOfATestIsKeptPerTagUntilTheTreeChanges)
{
    IndexRig rig;
    auto& index = rig.mc.root.getModuleIdIndex();
    int numTests = 0;
    const auto isB = [&](Processor* p) { ++numTests; return p->getId() == "B"; };

    const int position = index.getFirstPositionWhere(&rig.mc.root, 1, isB);
    const int testsFirstTime = numTests;
    EXPECT_EQ(position, positionInWalk(&rig.mc.root, rig.b));
    EXPECT_EQ(index.getFirstPositionWhere(&rig.mc.root, 1, isB), position);
    EXPECT_EQ(numTests, testsFirstTime) << "kept";

    // The modules ahead of it in the tree's order are the ones the walk meets first.
    int positionOfA = -1;
    index.forEachWithId(&rig.mc.root, "A", [&](Processor*, int p) { positionOfA = p; return true; });
    EXPECT_LT(positionOfA, position);

    EXPECT_EQ(index.getFirstPositionWhere(&rig.mc.root, 2, [](Processor*) { return false; }), ProcessorHelpers::getAllProcessorsAsWeakReferences(&rig.mc.root).size());

    // A and its modulation chains were ahead of B.
    rig.fx->remove(rig.a, true);
    const int afterRemoval = index.getFirstPositionWhere(&rig.mc.root, 1, isB);
    EXPECT_EQ(afterRemoval, positionInWalk(&rig.mc.root, rig.b)) << "built again after a change";
    EXPECT_LT(afterRemoval, position);
}
