/*
 * Checks that two properties with the same id on one node share a single stored entry, and that
 * the default of whichever is initialised first stays.
 */
#include "common/TestHelpers.h"
#include "dsp_network/holder/HolderTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

TEST (NodeProperties, InitialiseCreatesTheEntryOnceAndKeepsAStoredValue)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("add", "a", 0.0) })));
    auto* a = rig.network->getNodeWithId ("a");

    NodePropertyT<juce::String> first ("Mode", "Default");
    first.initialise (a);
    NodePropertyT<juce::String> second ("Mode", "Other");
    second.initialise (a);

    // Counted over all entries, since a lookup by id would find the first match and hide a
    // duplicate.
    int numModeEntries = 0;

    for (auto p : a->getValueTree().getChildWithName (GraphIds::Properties))
        numModeEntries += p[GraphIds::ID].toString() == "Mode" ? 1 : 0;

    EXPECT_EQ (numModeEntries, 1);
    EXPECT_EQ (first.getPropertyTree(), second.getPropertyTree());
    EXPECT_EQ (second.getValue(), "Default");
}
