/*
 * Checks the mid/side, selector and matrix routing nodes, both on whole blocks and on single
 * frames. Most tests drive a node directly through a rig, with input values chosen so that an
 * output tells which channels it came from. The matrix also has saved state, a tree in base-64,
 * and the tests follow it out of one node and into another, including damaged state and a complete
 * network that is saved and rebuilt.
 */
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/nodes/routing/ChannelRoutingNodes.h"
#include "ControlNodeTestHelpers.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
/** A matrix state as a saved network stores it: the tree of the XML, in base-64. */
juce::String base64Of(const char* xml)
{
    // The XML is only a readable way to write the state; a restoring node sees the same encoded
    // tree that it would find in a saved network.
    return mivo::ValueTreeConverters::convertValueTreeToBase64(juce::ValueTree::fromXml(xml));
}
} // namespace

TEST(ChannelRoutingNodes, MidSideBlocksGiveTheFrameResultsBitForBit)
{
    NodeRig<routing::ms_encode> enc;
    NodeRig<routing::ms_decode> dec;
    // 61 is 7 x 8 + 5, so a loop that works on groups of eight also has to run its remainder.
    constexpr int n = 61; // groups of eight and a rest
    enc.prepare(48000.0, n, 2);
    dec.prepare(48000.0, n, 2);

    for (auto* node : { &enc.node, &dec.node })
    {
        Block b(2, n);

        for (int i = 0; i < n; ++i)
        {
            b.at(0, i) = std::sin(0.21f * (float) i) * 0.7f;
            b.at(1, i) = std::cos(0.13f * (float) i) * 0.3f + 1.0e-3f * (float) i;
        }

        // Taken before the block is processed in place; the channels lie one after the other, so
        // the second starts at index n.
        auto frames = b.data;
        b.processWith(*node);

        for (int i = 0; i < n; ++i)
        {
            float frame[2] = { frames[(size_t) i], frames[(size_t) (n + i)] };
            node->processFrame(frame, 2);
            // An exact comparison on purpose: block and frame code must round alike, or a sound
            // would change with the way it is processed.
            ASSERT_EQ(b.at(0, i), frame[0]) << i;
            ASSERT_EQ(b.at(1, i), frame[1]) << i;
        }
    }
}

TEST(ChannelRoutingNodes, MidSideEncodeThenDecodeIsTheIdentity)
{
    NodeRig<routing::ms_encode> enc;
    NodeRig<routing::ms_decode> dec;
    enc.prepare(48000.0, 64, 2);
    dec.prepare(48000.0, 64, 2);

    Block b(2, 64);

    for (int i = 0; i < 64; ++i)
    {
        b.at(0, i) = std::sin(0.1f * (float) i);
        b.at(1, i) = 0.3f * std::cos(0.37f * (float) i);
    }

    const auto input = b.data;

    RealtimeGuard guard;
    b.processWith(enc.node);
    // Mid is half the sum and side half the difference of the two inputs; sample 5 of the second
    // channel lies at 64 + 5.
    EXPECT_FLOAT_EQ(b.at(0, 5), (input[5] + input[64 + 5]) * 0.5f);
    EXPECT_FLOAT_EQ(b.at(1, 5), (input[5] - input[64 + 5]) * 0.5f);
    b.processWith(dec.node);

    // The frame encodes to mid -0.25 and side 0.5; their sum gives back 0.25 and their difference
    // -0.75.
    float frame[2] = { 0.25f, -0.75f };
    enc.node.processFrame(frame, 2);
    dec.node.processFrame(frame, 2);
    EXPECT_EQ(guard.report(), RealtimeReport {});

    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_NEAR(b.data[i], input[i], 1e-6f);

    EXPECT_FLOAT_EQ(frame[0], 0.25f);
    EXPECT_FLOAT_EQ(frame[1], -0.75f);

    // Other widths pass unchanged.
    Block four(4, 2, 0.5f);
    four.processWith(enc.node);
    EXPECT_EQ(four.data, std::vector<float>(8, 0.5f));
}

TEST(ChannelRoutingNodes, TheSelectorMovesAndClearsChannels)
{
    struct Case
    {
        int numChannels, channelIndex, count;
        bool selectOutput, clear;
        std::vector<float> expected; // one value per channel; input channel c holds c + 1
    };

    // Without SelectOutput, channels starting at ChannelIndex move to the front, so index 2 and
    // count 2 turn 1 2 3 4 into 3 4. With it, the first channels move to ChannelIndex instead.
    // Clearing silences the channels outside the destination range.
    const Case cases[] = {
        { 4, 2, 2, false, true, { 3, 4, 0, 0 } },
        { 4, 2, 2, true, true, { 0, 0, 1, 2 } },
        { 4, 2, 2, true, false, { 1, 2, 1, 2 } },
        { 3, 1, 2, true, false, { 1, 1, 1 } }, // ascending copies duplicate channel 0
        { 2, 3, 1, false, true, { 1, 0 } },    // nothing to copy; clearing still applies
        { 4, 0, 2, false, true, { 1, 2, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        NodeRig<routing::selector> rig;
        rig.set("ChannelIndex", c.channelIndex);
        rig.set("NumChannels", c.count);
        rig.set("SelectOutput", c.selectOutput ? 1.0 : 0.0);
        rig.set("ClearOtherChannels", c.clear ? 1.0 : 0.0);
        rig.prepare(48000.0, 8, c.numChannels);

        Block b(c.numChannels, 8);

        for (int ch = 0; ch < c.numChannels; ++ch)
            for (int i = 0; i < 8; ++i)
                b.at(ch, i) = (float) (ch + 1);

        b.processWith(rig.node);

        for (int ch = 0; ch < c.numChannels; ++ch)
            EXPECT_EQ(b.at(ch, 7), c.expected[(size_t) ch]) << "case " << (&c - cases) << " channel " << ch;
    }

    // The same on a frame.
    NodeRig<routing::selector> rig;
    // The second channel moves to the front and its old place is cleared, so 1 2 becomes 2 0.
    rig.set("ChannelIndex", 1);
    rig.set("ClearOtherChannels", 1.0);
    float frame[2] = { 1.0f, 2.0f };
    rig.node.processFrame(frame, 2);
    EXPECT_EQ(frame[0], 2.0f);
    EXPECT_EQ(frame[1], 0.0f);
}

TEST(ChannelRoutingNodes, TheMatrixRoutesPrimaryAndSendTargets)
{
    NodeRig<routing::dynamic_matrix> rig;
    rig.prepare(48000.0, 4, 2);
    auto& m = rig.obj();

    // Left to right, right to both.
    m.setTargets(0, 1, -1);
    m.setTargets(1, 1, 0);

    Block b(2, 4);

    for (int i = 0; i < 4; ++i)
    {
        b.at(0, i) = 1.0f;
        b.at(1, i) = 10.0f;
    }

    RealtimeGuard guard;
    b.processWith(rig.node);
    EXPECT_EQ(guard.report(), RealtimeReport {});
    EXPECT_EQ(b.at(0, 3), 10.0f);
    EXPECT_EQ(b.at(1, 3), 11.0f);

    // The state lives in "EmbeddedData" as the matrix tree in base-64 and comes back from it.
    const auto text = m.getEmbeddedData();
    EXPECT_EQ(mivo::ValueTreeConverters::convertBase64ToValueTree(text).getType(), juce::Identifier("RoutingMatrix"));

    NodeRig<routing::dynamic_matrix> copy;
    copy.prepare(48000.0, 4, 2);
    // Only the text connects the two nodes, so the targets read below must have come out of it.
    EXPECT_TRUE(copy.obj().restoreFromText(text));
    EXPECT_EQ(copy.obj().getPrimaryTarget(0), 1);
    EXPECT_EQ(copy.obj().getSendTarget(1), 0);

    // No targets at all: silence.
    m.setTargets(0, -1, -1);
    m.setTargets(1, -1, -1);
    Block s(2, 4, 1.0f);
    s.processWith(rig.node);
    EXPECT_EQ(s.data, std::vector<float>(8, 0.0f));
}

TEST(ChannelRoutingNodes, MatrixTargetsFromSavedStateNeverLeaveTheFrame)
{
    NodeRig<routing::dynamic_matrix> rig;
    rig.prepare(48000.0, 4, 2);

    // Saved state written for 16 channels routes into channels a stereo frame does not have,
    // and carries garbage the matrix must drop.
    const auto saved = base64Of("<RoutingMatrix NumSourceChannels=\"2\" Channel0=\"9\" Send0=\"1\" Channel1=\"15\" Send1=\"-7\"/>");
    ASSERT_TRUE(rig.obj().restoreFromText(saved));
    EXPECT_EQ(rig.obj().getSendTarget(1), -1);

    // The frame lies between two marker values of 7, so a write one sample before or after it
    // would be seen.
    float guardBand[4] = { 7.0f, 1.0f, 2.0f, 7.0f };
    rig.node.processFrame(guardBand + 1, 2);
    EXPECT_EQ(guardBand[0], 7.0f);
    EXPECT_EQ(guardBand[3], 7.0f);
    EXPECT_EQ(guardBand[1], 0.0f);
    EXPECT_EQ(guardBand[2], 1.0f); // only the send of channel 0 lands inside the frame

    // In a mono frame the send to channel 1 is out of range as well, so no route is left and the
    // output is silent.
    float mono[3] = { 7.0f, 1.0f, 7.0f };
    rig.node.processFrame(mono + 1, 1);
    EXPECT_EQ(mono[0], 7.0f);
    EXPECT_EQ(mono[2], 7.0f);
    EXPECT_EQ(mono[1], 0.0f);

    // Broken text changes nothing.
    const auto before = rig.obj().getSendTarget(0);
    // Three ways to fail: text that is not base-64, valid text cut in half, and a tree of another
    // type. Each must be refused as a whole and leave the targets as they were.
    EXPECT_FALSE(rig.obj().restoreFromText("not base-64 at all"));
    EXPECT_FALSE(rig.obj().restoreFromText(saved.substring(0, saved.length() / 2)));
    EXPECT_FALSE(rig.obj().restoreFromText(base64Of("<Other Channel0=\"1\"/>")));
    EXPECT_EQ(rig.obj().getSendTarget(0), before);
    EXPECT_EQ(before, 1);
}

TEST(ChannelRoutingNodes, TheFactoryCreatesTheRoutingNodes)
{
    // The network is polyphonic, yet these nodes must stay monophonic.
    NetworkRig rig(networkTree("net", node("container.chain", "net")), true);

    for (auto id : { "selector", "matrix", "ms_encode", "ms_decode" })
    {
        auto* n = rig.network->create(juce::String("routing.") + id, id);
        ASSERT_NE(n, nullptr) << id;
        EXPECT_FALSE(n->isPolyphonic());
    }
}

TEST(ChannelRoutingNodes, TheMatrixNodeKeepsItsRoutingInTheNetworkAndARestoredNetworkRoutesTheSame)
{
    auto matrixOf = [](NodeBase* n) -> routing::dynamic_matrix&
    {
        // The static_cast checks nothing, so this helper may only be given a node that was created
        // as routing.matrix.
        return *static_cast<routing::dynamic_matrix*>(dynamic_cast<InterpretedNode*>(n)->obj.getObjectPtr());
    };

    auto tree = networkTree("net", node("container.chain", "net", { node("routing.matrix", "m") }));
    juce::ValueTree saved;

    {
        NetworkRig rig(tree);
        rig.prepare(48000.0, 64, 2);
        auto& m = matrixOf(rig.network->getNodeWithId("m"));

        // A new node plays the default routing and has written nothing yet.
        EXPECT_EQ(m.getPrimaryTarget(0), 0);
        EXPECT_EQ(m.getPrimaryTarget(1), 1);
        EXPECT_TRUE(m.getEmbeddedData().isEmpty());

        // The channels are swapped and the right one is also sent to output 1, which differs from
        // the default routing, so a restore that did nothing would be noticed.
        m.setTargets(0, 1, -1);
        m.setTargets(1, 0, 1);

        // One writer: the node's property holds the node state's text.
        auto entry = rig.network->getNodeWithId("m")->getPropertyTree().getChildWithProperty(GraphIds::ID, "EmbeddedData");
        EXPECT_EQ(entry[GraphIds::Value].toString(), m.getEmbeddedData());
        EXPECT_TRUE(m.getEmbeddedData().isNotEmpty());
        // A deep copy, taken while the first network is still alive, so the second one shares no
        // tree with it.
        saved = rig.network->getValueTree().createCopy();
    }

    NetworkRig restored(saved);
    restored.prepare(48000.0, 64, 2);
    auto& m = matrixOf(restored.network->getNodeWithId("m"));
    EXPECT_EQ(m.getPrimaryTarget(0), 1);
    EXPECT_EQ(m.getPrimaryTarget(1), 0);
    EXPECT_EQ(m.getSendTarget(1), 1);

    juce::AudioBuffer<float> b(2, 64);

    for (int i = 0; i < 64; ++i)
    {
        b.setSample(0, i, 1.0f);
        b.setSample(1, i, 10.0f);
    }

    RealtimeGuard guard;
    restored.network->process(b);
    EXPECT_EQ(guard.report(), RealtimeReport {});
    // The swap puts the right input alone on output 0, and output 1 gets the left one plus the
    // send, 1 + 10.
    EXPECT_EQ(b.getSample(0, 63), 10.0f);
    EXPECT_EQ(b.getSample(1, 63), 11.0f);
}
