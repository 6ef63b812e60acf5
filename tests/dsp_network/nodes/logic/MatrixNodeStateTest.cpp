/*
 * Checks that a routing matrix attached to a node turns its connections into two bounded lookup
 * tables and keeps its state as text in the node's "EmbeddedData" property. Data flows both ways:
 * a change to the matrix rewrites the tables and the text, and a change to the text restores the
 * matrix. initialise links the two, creating the entry or reading one that is already there, so
 * what a test stores beforehand decides what the matrix starts with.
 */
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/logic/MatrixNodeState.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
using Table = std::array<juce::uint8, routing::MatrixNodeState::numTableEntries>;

// Builds a full table from its first entries and fills the rest with 255, the mark for a channel
// that is not routed. The index is the source and the value the destination, so { 1, 0 } swaps the
// first two channels. The list must not be longer than the table.
Table table (std::initializer_list<int> head)
{
    Table t;
    t.fill (255);
    int i = 0;

    for (auto v : head)
        t[(size_t) i++] = (juce::uint8) v;

    return t;
}

struct MatrixRig
{
    MatrixRig() : rig (networkTree ("net", node ("container.chain", "net", { node ("container.chain", "matrix") }))) {}

    NodeBase* host() { return rig.network->getNodeWithId ("matrix"); }

    // Looks the entry up anew on each call and returns an invalid tree if the node has none.
    juce::ValueTree entry()
    {
        return host()->getValueTree().getChildWithName (GraphIds::Properties).getChildWithProperty (GraphIds::ID, "EmbeddedData");
    }

    NetworkRig rig;
};
} // namespace

TEST (RoutingMatrixState, StraightRoutingGivesTheTables)
{
    MatrixRig r;
    routing::MatrixNodeState m;
    m.initialise (r.host());

    ASSERT_TRUE (r.entry().isValid());
    // initialise adds the entry but leaves its text empty; the reset below is the change that
    // fills it.
    EXPECT_TRUE (r.entry()[GraphIds::Value].toString().isEmpty());

    m.getMatrix().resetConnections();
    EXPECT_EQ (m.getChannelTable(), table ({ 0, 1 }));
    EXPECT_EQ (m.getSendTable(), table ({}));

    // The state went into the property and reads back as the same matrix.
    auto stored = mivo::ValueTreeConverters::convertBase64ToValueTree (r.entry()[GraphIds::Value].toString());
    EXPECT_TRUE (stored.isEquivalentTo (m.getMatrix().exportAsValueTree()));
}

TEST (RoutingMatrixState, DestinationsBeyondTheCountAreNotRouted)
{
    MatrixRig r;
    routing::MatrixNodeState m;
    m.initialise (r.host());

    m.getMatrix().setNumSourceChannels (4);
    m.getMatrix().setNumDestinationChannels (4);
    m.getMatrix().addConnection (2, 3);
    m.getMatrix().addSendConnection (3, 1);
    // Inputs 0 and 1 keep their straight routing. Input 3 has just a send, so it stays 255 here
    // and shows up in the send table.
    EXPECT_EQ (m.getChannelTable(), table ({ 0, 1, 3, 255 }));
    EXPECT_EQ (m.getSendTable(), table ({ 255, 255, 255, 1 }));

    // Fewer destinations: input 2's output 3 no longer exists.
    m.getMatrix().setNumDestinationChannels (2);
    // Output 3 is not below the new count of 2, so its entry becomes 255. The send to output 1
    // still fits and stays.
    EXPECT_EQ (m.getChannelTable(), table ({ 0, 1, 255, 255 }));
    EXPECT_EQ (m.getSendTable(), table ({ 255, 255, 255, 1 }));
}

TEST (RoutingMatrixState, RestoresFromTheStoredTextAndIgnoresAnEmptyOne)
{
    MatrixRig r;
    juce::String saved;

    {
        // The scope ends this state before another one is attached to the same entry, so the text
        // is what carries the routing over.
        routing::MatrixNodeState m;
        m.initialise (r.host());
        m.getMatrix().setNumDestinationChannels (2);
        m.getMatrix().removeConnection (0, 0);
        m.getMatrix().addConnection (0, 1);
        // Connecting input 1 to output 0 replaces its straight connection, which completes the
        // swap.
        m.getMatrix().addConnection (1, 0);
        saved = r.entry()[GraphIds::Value].toString();
    }

    ASSERT_TRUE (saved.isNotEmpty());

    // A new matrix on the same node (a reloaded network) reads the stored routing.
    routing::MatrixNodeState restored;
    restored.initialise (r.host());
    EXPECT_EQ (restored.getChannelTable(), table ({ 1, 0 }));

    // An empty text and a text that holds no tree leave the routing as it was.
    r.entry().setProperty (GraphIds::Value, "", nullptr);
    EXPECT_EQ (restored.getMatrix().getConnectionForSourceChannel (0), 1);
    r.entry().setProperty (GraphIds::Value, "not a tree", nullptr);
    EXPECT_EQ (restored.getMatrix().getConnectionForSourceChannel (1), 0);

    // Setting the text from outside (undo, a preset) restores the matrix from it.
    r.entry().setProperty (GraphIds::Value, saved, nullptr);
    EXPECT_EQ (restored.getChannelTable(), table ({ 1, 0 }));
}

TEST (RoutingMatrixState, TablesStayBoundedForAStoredMatrixWithTooManyChannels)
{
    // A network file whose matrix claims 40 inputs routed to channels far away.
    juce::ValueTree state ("RoutingMatrix");
    state.setProperty ("NumSourceChannels", 40, nullptr);

    for (int i = 0; i < 40; ++i)
    {
        state.setProperty ("Channel" + juce::String (i), i % 20, nullptr);
        state.setProperty ("Send" + juce::String (i), 1000 + i, nullptr);
    }

    MatrixRig r;
    // The entry has to exist before initialise, which then reads it in place of creating an empty
    // one.
    r.host()->getPropertyTree().addChild (juce::ValueTree (GraphIds::Property)
                                              .setProperty (GraphIds::ID, "EmbeddedData", nullptr)
                                              .setProperty (GraphIds::Value, mivo::ValueTreeConverters::convertValueTreeToBase64 (state), nullptr),
                                          -1, nullptr);

    routing::MatrixNodeState m;
    // The stored tree names no destination count; with 16 set here, the outputs 0 to 15 are valid
    // targets.
    m.getMatrix().setNumDestinationChannels (16);
    m.initialise (r.host());

    EXPECT_EQ (m.getMatrix().getNumSourceChannels(), 16);

    Table expected;

    // Below 16, i % 20 is i, so the expected table is the straight one.
    for (int i = 0; i < 16; ++i)
        expected[(size_t) i] = (juce::uint8) (i % 20);

    EXPECT_EQ (m.getChannelTable(), expected);
    // The sends start at 1000, which cut to eight bits would be 232. They have to be checked
    // against the destination count before they are narrowed, and come out as 255.
    EXPECT_EQ (m.getSendTable(), table ({}));

    // The text written back is the bounded matrix.
    auto stored = mivo::ValueTreeConverters::convertBase64ToValueTree (r.entry()[GraphIds::Value].toString());
    EXPECT_EQ ((int) stored["NumSourceChannels"], 16);
}
