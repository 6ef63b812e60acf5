/*
 * Checks the values duplilogic::dynamic computes for a clone index, and how
 * parameter::clone_holder passes such values on to parameters inside a clone container. The first
 * test needs no network and works on plain numbers. The holder tests build a fresh CloneHolderRig,
 * connect a holder to a node by id and read the gains back from the network. They cover values set
 * before and after connecting, a clone added later and targets the holder refuses.
 */
#include "ContainerTestRig.h"
#include "dsp_network/containers/CloneParameters.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

TEST (CloneValueLogic, GivesTheValuesOfItsTable)
{
    struct Case
    {
        const char* mode;
        int numClones;
        double input, gamma;
        std::vector<double> expected;
    };

    // Spread scales a clone's distance from 0.5 by the input: clone 1 of 4 at input 0.5 gives 0.5
    // + (1/3 - 0.5) * 0.5 = 0.5 - 1/12. A single clone has no range to divide, so Spread expects
    // 0.5 and Triangle 1.0. Scale expects a plain 0.5 for the middle clone at gamma 1.0 but about
    // 0.25 at 0.99, so the curve jumps there. Harmonics is not limited to 1: clone 3 at 0.3 gives
    // 0.3 * 4 = 1.2.
    const Case cases[] = {
        { "Spread", 4, 1.0, 0.0, { 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0 } },
        { "Spread", 4, 0.5, 0.0, { 0.25, 0.5 - 1.0 / 12.0, 0.5 + 1.0 / 12.0, 0.75 } },
        { "Spread", 1, 0.7, 0.3, { 0.5 } },
        { "Triangle", 3, 1.0, 0.0, { 0.0, 1.0, 0.0 } },
        { "Triangle", 1, 0.5, 0.0, { 1.0 } },
        { "Scale", 3, 1.0, 1.0, { 0.0, 0.5, 1.0 } },
        { "Scale", 3, 1.0, 0.99, { 0.0, std::pow (0.5, 1.99), 1.0 } },
        { "Ducker", 4, 0.3, 0.0, { 0.25, 0.25, 0.25, 0.25 } },
        { "Ducker", 4, 0.3, 0.5, { 0.5, 0.5, 0.5, 0.5 } },
        { "Harmonics", 4, 0.3, 0.0, { 0.3, 0.6, 0.9, 1.2 } },
        { "Nyquist", 4, 0.25, 0.5, { 1.0, 1.0, 0.5, 0.0 } },
        { "Fixed", 3, 0.4, 0.9, { 0.4, 0.4, 0.4 } },
    };

    for (const auto& c : cases)
    {
        duplilogic::dynamic logic;
        logic.setMode (c.mode);

        for (int i = 0; i < c.numClones; ++i)
            EXPECT_NEAR (logic.getValue (i, c.numClones, c.input, c.gamma), c.expected[(size_t) i], 1e-9)
                << c.mode << " clone " << i;
    }

    // The comparison depends on order as well as spelling, so reordering the modes fails here.
    EXPECT_EQ (duplilogic::dynamic::getModeNames(),
               (juce::StringArray { "Spread", "Scale", "Harmonics", "Random", "Triangle", "Fixed", "Nyquist", "Ducker" }));

    // Random stays within 0..1 around each clone's base.
    duplilogic::dynamic random;
    random.setMode ("Random");

    for (int i = 0; i < 8; ++i)
    {
        const double v = random.getValue (i, 8, 0.1, 0.0);
        // The base is i / 7 and the input 0.1 is the allowed distance, clipped to 0..1: clone 0
        // may give 0 to 0.1, clone 7 gives 0.9 to 1.
        EXPECT_GE (v, juce::jmax (0.0, i / 7.0 - 0.1));
        EXPECT_LE (v, juce::jmin (1.0, i / 7.0 + 0.1));
    }

    // An unknown name keeps the mode.
    random.setMode ("Nope");
    EXPECT_EQ (random.mode, duplilogic::dynamic::Random);
}

namespace
{
struct CloneHolderRig : public ContainerRig
{
    CloneHolderRig() : ContainerRig (makeTree())
    {
        prepare (48000.0, 64, 2);
    }

    // Static because the constructor calls it for the base class argument, before this object's
    // own part exists. "outside" sits beside the clone container, which makes it the target that
    // belongs to no clone.
    static juce::ValueTree makeTree()
    {
        auto box = node ("container.clone", "box");
        juce::ValueTree nodes (GraphIds::Nodes);

        for (int i = 1; i <= 3; ++i)
            nodes.addChild (node ("container.chain", "c" + juce::String (i), { mathNode ("mul", "g" + juce::String (i), 0.0) }), -1, nullptr);

        box.addChild (nodes, -1, nullptr);
        return node ("container.chain", "net", { box, mathNode ("add", "outside", 0.0) });
    }

    Parameter* param (const juce::String& id) { return network->getNodeWithId (id)->getParameterFromIndex (0); }

    void connect (parameter::clone_holder& h, const juce::String& id)
    {
        auto* n = network->getNodeWithId (id);
        h.setParameter (n, n->getParameterFromIndex (0)->getDynamicParameter());
    }
};
} // namespace

TEST (CloneHolder, SendsEveryCloneItsOwnValue)
{
    CloneHolderRig rig;
    // Declared after the rig, so this reference is dropped before the network is destroyed.
    juce::ReferenceCountedObjectPtr<parameter::clone_holder> holder (new parameter::clone_holder());
    rig.connect (*holder, "g1");

    // Connecting g1 alone is enough: the holder finds the matching parameters in the other clones.
    ASSERT_EQ (holder->getNumCloneTargets(), 3);

    duplilogic::dynamic spread;

    for (int i = 0; i < 3; ++i)
        holder->setCloneValue (i, spread.getValue (i, 3, 1.0, 0.0));

    EXPECT_DOUBLE_EQ (rig.param ("g1")->getValue(), 0.0);
    EXPECT_DOUBLE_EQ (rig.param ("g2")->getValue(), 0.5);
    EXPECT_DOUBLE_EQ (rig.param ("g3")->getValue(), 1.0);

    // The values reach the audio: clone i multiplies by its own value ("Copy" sums them).
    auto buffer = constantBuffer (2, 64, 1.0f);
    rig.box()->getParameterFromName ("NumClones")->getTreeWithValue().setProperty (GraphIds::Value, 3, nullptr);
    rig.processChecked (buffer);
    // With an input of 1.0 the sum is 1 * 0 + 1 * 0.5 + 1 * 1 = 1.5, and "outside" adds 0.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 1.5f);
}

TEST (CloneHolder, AValueForALaterCloneStaysWithThatClone)
{
    CloneHolderRig rig;
    juce::ReferenceCountedObjectPtr<parameter::clone_holder> holder (new parameter::clone_holder());

    // Stored before anything is connected: index 2 keeps its place.
    holder->setCloneValue (2, 0.7);
    holder->setCloneValue (500, 0.9); // past the clone limit: ignored
    EXPECT_EQ (holder->getStoredCloneValue (0), 0.0);
    EXPECT_EQ (holder->getStoredCloneValue (2), 0.7);

    rig.connect (*holder, "g1");
    // Connecting must push the stored values out, since nothing is set after it.
    EXPECT_DOUBLE_EQ (rig.param ("g3")->getValue(), 0.7);
    EXPECT_DOUBLE_EQ (rig.param ("g1")->getValue(), 0.0);
}

TEST (CloneHolder, ANewCloneGetsTheValueStoredForItsIndex)
{
    CloneHolderRig rig;
    juce::ReferenceCountedObjectPtr<parameter::clone_holder> holder (new parameter::clone_holder());
    rig.connect (*holder, "g1");

    // Index 3 is the fourth clone, which does not exist yet, so the value is stored and the target
    // count stays at 3.
    holder->setCloneValue (3, 0.4);
    EXPECT_EQ (holder->getNumCloneTargets(), 3);

    auto t = node ("container.chain", "c4", { mathNode ("mul", "g4", 0.0) });
    ASSERT_NE (rig.network->createFromValueTree (false, t, true), nullptr);
    static_cast<CloneNode*> (rig.box())->getNodeTree().addChild (t, -1, nullptr);

    // The holder is not connected again; adding the tree to the container has to extend the
    // targets and deliver the stored 0.4.
    EXPECT_EQ (holder->getNumCloneTargets(), 4);
    EXPECT_DOUBLE_EQ (rig.param ("g4")->getValue(), 0.4);
}

TEST (CloneHolder, RefusesTargetsOutsideTheFirstClone)
{
    {
        CloneHolderRig rig;
        juce::ReferenceCountedObjectPtr<parameter::clone_holder> holder (new parameter::clone_holder());
        rig.connect (*holder, "g2");

        EXPECT_EQ (holder->getNumCloneTargets(), 0);
        EXPECT_EQ (rig.errorText(), "box - You need to connect the first clone");

        holder->setCloneValue (1, 0.6); // only stored
        // Index 1 is g2's own clone, so a wrongly accepted connection would show up here as 0.6.
        EXPECT_EQ (rig.param ("g2")->getValue(), 0.0);
    }
    {
        CloneHolderRig rig;
        juce::ReferenceCountedObjectPtr<parameter::clone_holder> holder (new parameter::clone_holder());
        rig.connect (*holder, "outside");

        // This error is reported on the target node itself, while the one for g2 is reported on
        // the container.
        EXPECT_EQ (rig.errorText ("outside"), "outside - Can't connect clone source to uncloned node");
        EXPECT_EQ (holder->getTarget(), nullptr);
        EXPECT_EQ (holder->getCloneNode(), nullptr);
    }
}
