/*
 * Checks a processor's channel routing through a small owner that counts the notifications it
 * receives and exposes its left and right channels. A test picks a connection policy, changes the
 * owner's matrix, then compares the destination of each source and the derived summary. Later
 * tests restore value trees holding unusable values, follow peak values as they decay, and compare
 * the root chain with another module. Each test builds its own owner, so none depends on another.
 */
#include <gtest/gtest.h>

#include "modules/ModuleTestHelpers.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// A policy of 2 selects the stereo rules and -1 the free ones. The connections are reset after the
// policy is set, so they start from a layout made under it. The counters are initialised before
// the constructor body runs, so a callback made from there would count towards a test's totals.
struct TestRoutable : public RoutableProcessor
{
    explicit TestRoutable(int policy) { matrix.setNumAllowedConnections(policy); matrix.resetConnections(); }
    void numSourceChannelsChanged() override { ++sourceChanges; }
    void numDestinationChannelsChanged() override { ++destinationChanges; }
    void connectionChanged() override { ++connectionChanges; }

    juce::Array<int> summary() const
    {
        return { leftSourceChannel, leftTargetChannel, rightSourceChannel, rightTargetChannel };
    }

    int sourceChanges = 0, destinationChanges = 0, connectionChanges = 0;
};

// The index is the source channel and the value its destination: { -1, 1, 0, -1 } means source 1
// feeds 1, source 2 feeds 0, and sources 0 and 3 are unconnected.
juce::Array<int> connections(const RoutableProcessor::MatrixData& m)
{
    juce::Array<int> c;
    for (int i = 0; i < m.getNumSourceChannels(); ++i)
        c.add(m.getConnectionForSourceChannel(i));
    return c;
}
} // namespace

TEST(RoutingMatrix, ANewMatrixIsStereoThrough)
{
    TestRoutable r(2);
    auto& m = r.getMatrix();
    EXPECT_EQ(connections(m), juce::Array<int>({ 0, 1 }));
    EXPECT_EQ(m.getSendForSourceChannel(0), -1);
    EXPECT_EQ(r.summary(), juce::Array<int>({ 0, 0, 1, 1 }));

    const auto v = m.exportAsValueTree();
    EXPECT_EQ(v.getType().toString(), "RoutingMatrix");
    // A count plus a Channel and a Send entry for each of two sources makes five. This must hold
    // before names are read by position.
    ASSERT_EQ(v.getNumProperties(), 5);
    EXPECT_EQ(v.getPropertyName(0).toString(), "NumSourceChannels");
    EXPECT_EQ(v.getPropertyName(1).toString(), "Channel0");
    EXPECT_EQ(v.getPropertyName(2).toString(), "Send0");
    EXPECT_EQ((int) v["NumSourceChannels"], 2);
    EXPECT_EQ((int) v["Channel1"], 1);
    EXPECT_EQ((int) v["Send1"], -1);
}

TEST(RoutingMatrix, StereoRulesKeepOneEvenAndOneOddSource)
{
    TestRoutable r(2);
    auto& m = r.getMatrix();
    m.setNumSourceChannels(4);
    m.setNumDestinationChannels(4);

    // Source 2 displaces source 0 because both are even, while odd source 1 stays connected.
    EXPECT_TRUE(m.addConnection(2, 0));
    EXPECT_EQ(connections(m), juce::Array<int>({ -1, 1, 0, -1 }));
    // Left and right follow source order, not target order: source 1 comes first, so it is left
    // although it feeds destination 1.
    EXPECT_EQ(r.summary(), juce::Array<int>({ 1, 1, 2, 0 }));

    // Removing one of the last two reconnects the pair's channel of the same parity.
    EXPECT_TRUE(m.removeConnection(1, 1));
    EXPECT_EQ(connections(m), juce::Array<int>({ -1, 1, 0, -1 }));

    EXPECT_FALSE(m.addConnection(4, 0));
    EXPECT_FALSE(m.addConnection(0, 4));
    EXPECT_FALSE(m.addConnection(-1, 0));
    EXPECT_FALSE(m.removeConnection(0, 9));
}

TEST(RoutingMatrix, FreeRulesSummariseTheFirstTwoConnectedSources)
{
    TestRoutable r(-1);
    auto& m = r.getMatrix();
    m.setNumSourceChannels(8);
    m.setNumDestinationChannels(8);
    m.clearAllConnections();
    m.addConnection(0, 0);
    m.addConnection(2, 3);
    m.addConnection(5, 1);

    EXPECT_EQ(r.summary(), juce::Array<int>({ 0, 0, 2, 3 }));
    EXPECT_GT(r.connectionChanges, 0);
}

TEST(RoutingMatrix, ChannelCountsAreClampedAndOwnersAreTold)
{
    TestRoutable r(2);
    auto& m = r.getMatrix();

    m.setNumSourceChannels(40);
    EXPECT_EQ(m.getNumSourceChannels(), 16);
    m.setNumSourceChannels(0);
    EXPECT_EQ(m.getNumSourceChannels(), 1);
    EXPECT_EQ(r.sourceChanges, 2);
    m.setNumSourceChannels(1);
    EXPECT_EQ(r.sourceChanges, 2);

    m.setNumDestinationChannels(2);
    m.setNumDestinationChannels(2);
    // The total matches one notification per call, including the call that repeats the count,
    // whereas repeating the source count above adds none.
    EXPECT_EQ(r.destinationChanges, 2);
}

TEST(RoutingMatrix, PresetsConnectTheirPairs)
{
    TestRoutable r(-1);
    auto& m = r.getMatrix();
    m.setNumSourceChannels(6);
    m.setNumDestinationChannels(6);

    m.loadPreset(10003);
    EXPECT_EQ(connections(m), juce::Array<int>({ -1, -1, -1, -1, 4, 5 }));
    m.loadPreset(10004);
    EXPECT_EQ(connections(m), juce::Array<int>({ 0, 1, 0, 1, 0, 1 }));
    m.loadPreset(42);
    // An id without a preset drops the connections left by the previous one instead of keeping
    // them.
    EXPECT_EQ(connections(m), juce::Array<int>({ -1, -1, -1, -1, -1, -1 }));
}

TEST(RoutingMatrix, StoredValuesOutsideTheChannelsNeverReachTheSummary)
{
    TestRoutable r(2);
    auto& m = r.getMatrix();

    juce::ValueTree v("RoutingMatrix");
    v.setProperty("NumSourceChannels", 4, nullptr);
    v.setProperty("Channel0", 40, nullptr);
    v.setProperty("Send0", -7, nullptr);
    v.setProperty("Channel1", 1, nullptr);
    v.setProperty("Channel2", 5, nullptr); // a channel index, but beyond the two destinations
    v.setProperty("Channel3", "garbage", nullptr);
    m.restoreFromValueTree(v);

    EXPECT_EQ(m.getNumSourceChannels(), 4);
    EXPECT_EQ(connections(m), juce::Array<int>({ -1, 1, -1, -1 }));
    EXPECT_EQ(m.getSendForSourceChannel(0), -1);
    EXPECT_EQ(m.exportAsValueTree()["Channel0"], juce::var(-1));

    // Only connected channels inside the destination count are used.
    for (int c : r.summary())
        EXPECT_LT(c, m.getNumDestinationChannels());

    EXPECT_EQ(r.summary()[0], 1);

    // A tree of another type changes nothing.
    m.restoreFromValueTree(juce::ValueTree("Other"));
    EXPECT_EQ(m.getNumSourceChannels(), 4);
}

// Presets read from XML carry the connections as text.
TEST(RoutingMatrix, StoredConnectionsAreReadFromIntegerTextOnly)
{
    struct Case
    {
        juce::var stored;
        int expected;
    };

    // Text may have surrounding spaces, leading zeros or a minus sign, but a plus sign, decimal
    // point or trailing letter turns the whole value into -1 rather than a partial 3. A number
    // stored as a double is still taken, so 3.0 gives 3 while the text "3.0" gives -1. The highest
    // accepted index is 15.
    const Case cases[] = {
        { "3", 3 },        { "03", 3 },  { "15", 15 },      { " 3 ", 3 },   { "-1", -1 },  { "-0", 0 },  { "-", -1 },  { "16", -1 },
        { "999999999", -1 }, { "1234567890", -1 }, { "", -1 }, { "+3", -1 }, { "3a", -1 },        { "3.0", -1 },
        { juce::String(juce::CharPointer_UTF8("\xd9\xa3")), -1 },  { 3, 3 },      { 3.0, 3 },        { 40, -1 },     { juce::var(), -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored.toString());
        TestRoutable r(2);
        auto& m = r.getMatrix();

        juce::ValueTree v("RoutingMatrix");
        v.setProperty("NumSourceChannels", 2, nullptr);
        // A send is used because it is not limited by the destination count. As a connection, 3 or
        // 15 would come back as -1 with two destinations, hiding whether the text was read
        // correctly.
        v.setProperty("Send1", c.stored, nullptr);
        m.restoreFromValueTree(v);

        EXPECT_EQ((int) m.exportAsValueTree()["Send1"], c.expected);
    }
}

TEST(RoutingMatrix, PeaksRiseAtOnceAndFallByTheDecayFactor)
{
    TestRoutable r(2);
    auto& m = r.getMatrix();
    juce::Array<int> channels { 0, 1 };
    m.updatePeakListenerCounts(channels, true);
    EXPECT_TRUE(channels.isEmpty());
    EXPECT_TRUE(m.anyChannelHasPeakListener());

    juce::AudioSampleBuffer in(2, 32), out(2, 32);
    in.clear();
    // The negative sample shows that a peak is a magnitude: -1.0 must read as 1.0.
    in.setSample(0, 5, -1.0f);
    in.setSample(1, 7, 0.5f);
    out.clear();
    m.setGainValuesFromBuffers(in, out, false);
    EXPECT_FLOAT_EQ(m.getGainValue(0, true), 1.0f);
    EXPECT_FLOAT_EQ(m.getGainValue(1, false), 0.5f); // without a separate output the sources are copied
    EXPECT_EQ(m.getGainValue(5, true), 0.0f);

    const float silence[2] = { 0.0f, 0.0f };
    float expected = 1.0f;
    int blocks = 0;

    while (m.getGainValue(0, true) > 0.0f && blocks < 1000)
    {
        m.setGainValues(silence, true);
        expected *= 0.97f;
        ++blocks;

        // The value runs 1.0, 0.97, 0.9409 and so on, but drops straight to zero once below the
        // threshold, so the product is comparable only until then.
        if (expected >= RoutableProcessor::getSilenceThreshold())
            EXPECT_NEAR(m.getGainValue(0, true), expected, 1e-5f);
    }

    EXPECT_EQ(m.getGainValue(0, true), 0.0f);
    // The number of blocks needed shows that the drop to zero happened at the threshold, neither
    // much earlier nor much later.
    EXPECT_NEAR(std::pow(0.97f, (float) blocks), RoutableProcessor::getSilenceThreshold(), 1e-5f);

    // Without listeners nothing is measured.
    juce::Array<int> all { 0, 1, 0 };
    // Channel 0 is removed twice though it was added once; the surplus removal must still leave no
    // listener.
    m.updatePeakListenerCounts(all, false);
    EXPECT_FALSE(m.anyChannelHasPeakListener());
    m.setGainValuesFromBuffers(in, out, true);
    EXPECT_EQ(m.getGainValue(0, true), 0.0f);
}

TEST(RoutingMatrix, TheRootChainMayAlwaysFeedTheFirstPair)
{
    TestModuleRegistrations registrations;
    ModuleTestController mc;
    auto& m = mc.root.getMatrix();
    m.setNumDestinationChannels(1);
    // Destination 1 lies beyond the single destination set above, yet the root chain accepts it.
    // The same call on the gain module below is refused.
    EXPECT_TRUE(m.addConnection(1, 1));

    TestGain other(&mc, "G");
    other.getMatrix().setNumDestinationChannels(1);
    EXPECT_FALSE(other.getMatrix().addConnection(1, 1));
}
