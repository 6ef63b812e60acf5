/*
 * Checks the clock-driven control and ramp nodes against a tempo syncer whose tempo and transport
 * the tests set by hand. A test passes the syncer to a node through the voice handler in prepare,
 * changes tempo, transport or parameters, then polls handleModulation to see which values the node
 * sends and how often. The ramp nodes also run on audio blocks, where slope, wrap and gating are
 * checked at chosen samples. Nodes register with the syncer in prepare, and the tests destroy
 * either side first.
 */
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/control/TempoNodes.h"
#include "dsp_network/nodes/core/RampNodes.h"
#include "ControlNodeTestHelpers.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
/** A network's voice handler with a tempo syncer on it. */
struct Clock
{
    explicit Clock(bool poly = false) : handler(poly) { handler.setTempoSyncer(&syncer); }

    // Declared before the handler, so it is built first and destroyed last: the pointer given to
    // the handler stays valid for the handler's whole life.
    snex::Types::DllBoundaryTempoSyncer syncer;
    snex::Types::PolyHandler handler;
};

// Polls the node a fixed number of times and keeps the values of the polls that returned true.
// Asking for more polls than expected values shows that a value is sent once and not repeated.
std::vector<double> readAll(OpaqueNode& n, int times)
{
    std::vector<double> values;

    for (int i = 0; i < times; ++i)
    {
        double v = 0.0;

        if (n.handleModulation(v))
            values.push_back(v);
    }

    return values;
}
} // namespace

TEST(TempoNodes, TempoSyncSendsNoteLengthsInMilliseconds)
{
    Clock clock;
    NodeRig<control::tempo_sync<1>> rig;
    rig.prepare(44100.0, 512, 2, &clock.handler);

    // Defaults: not synchronised, 200 ms.
    EXPECT_EQ(readAll(rig.node, 3), std::vector<double> { 200.0 });

    rig.set("Enabled", 1.0);
    rig.set("Tempo", 5.0); // "1/4"
    // A quarter at 120 BPM lasts 60000 / 120 = 500 ms.
    EXPECT_EQ(readAll(rig.node, 3), std::vector<double> { 500.0 });

    rig.set("Tempo", 9.0); // "1/8T"
    const auto triplet = readAll(rig.node, 2);
    ASSERT_EQ(triplet.size(), 1u);
    // 500 / 3 rounded to float precision, so the literal can be compared exactly.
    EXPECT_EQ(triplet[0], 166.6666717529297);

    // A host tempo of 0 counts as 120; 60 BPM doubles the length.
    clock.syncer.tempoChanged(0.0);
    // The tempo was 120 before, so the length does not change and no value is sent.
    EXPECT_TRUE(readAll(rig.node, 1).empty());
    clock.syncer.tempoChanged(60.0);
    EXPECT_EQ(readAll(rig.node, 2), std::vector<double> { 333.3333435058594 });

    rig.set("Multiplier", 40.0);
    EXPECT_EQ(rig.obj().records.get().multiplier, 32.0);

    rig.set("Enabled", 0.0);
    rig.set("UnsyncedTime", 123.0);
    // Both parameters change before the first poll, yet one value comes out: the latest, not
    // scaled by the multiplier of 32.
    EXPECT_EQ(readAll(rig.node, 2), std::vector<double> { 123.0 });
}

TEST(TempoNodes, PolyphonicTempoSyncSendsOncePerVoiceAndNothingForAllVoices)
{
    Clock clock(true);
    NodeRig<control::tempo_sync<256>> rig;
    rig.prepare(44100.0, 512, 2, &clock.handler);
    rig.set("Enabled", 1.0);
    rig.set("Tempo", 5.0);

    EXPECT_TRUE(readAll(rig.node, 2).empty());

    for (int voice : { 0, 1 })
    {
        // Voices keep separate pending values: the poll in voice 0 must not use up the one waiting
        // for voice 1.
        snex::Types::PolyHandler::ScopedVoiceSetter vs(clock.handler, voice);
        EXPECT_EQ(readAll(rig.node, 2), std::vector<double> { 500.0 });
    }
}

TEST(TempoNodes, ClockNodesWithoutASyncerKeepTheirDefaultsAndSurviveTheSyncer)
{
    // No handler, then a handler without a syncer: 120 BPM, registered later.
    NodeRig<control::tempo_sync<1>> rig;
    rig.set("Enabled", 1.0);
    rig.set("Tempo", 5.0);
    rig.prepare(44100.0, 512, 2, nullptr);
    snex::Types::PolyHandler bare;
    rig.prepare(44100.0, 512, 2, &bare);
    EXPECT_EQ(readAll(rig.node, 1), std::vector<double> { 500.0 });
    EXPECT_EQ(rig.obj().getSyncer(), nullptr);

    {
        Clock clock;
        // Set before the node registers, so the 1000 ms below show that prepare takes over the
        // current tempo without waiting for the next change.
        clock.syncer.tempoChanged(60.0);
        rig.prepare(44100.0, 512, 2, &clock.handler);
        EXPECT_EQ(clock.syncer.getNumRegistered(), 1);
        EXPECT_EQ(readAll(rig.node, 1), std::vector<double> { 1000.0 });

        // A second prepare does not register again.
        rig.prepare(48000.0, 512, 2, &clock.handler);
        EXPECT_EQ(clock.syncer.getNumRegistered(), 1);
    }

    // The syncer is gone: the node no longer refers to it, and destroying the node is safe.
    EXPECT_EQ(rig.obj().getSyncer(), nullptr);
    rig.node.destroyObject();

    // And the other way round: a node destroyed first leaves the syncer.
    Clock clock;
    {
        NodeRig<core::clock_ramp<1>> ramp;
        ramp.prepare(44100.0, 512, 1, &clock.handler);
        EXPECT_EQ(clock.syncer.getNumRegistered(), 1);
    }
    EXPECT_EQ(clock.syncer.getNumRegistered(), 0);
}

TEST(TempoNodes, PpqAndTransportReportTheClock)
{
    Clock clock;
    NodeRig<control::ppq<1>> ppq;
    NodeRig<control::transport<1>> transport;
    ppq.prepare(44100.0, 512, 1, &clock.handler);
    transport.prepare(44100.0, 512, 1, &clock.handler);
    // Uses up a value pending after prepare, so that the polls below see the transport change
    // alone.
    readAll(ppq.node, 1);

    clock.syncer.onTransportChange(true, 5.25);
    // 5.25 quarters lie 0.25 into the current quarter.
    EXPECT_EQ(readAll(ppq.node, 2), std::vector<double> { 0.25 });
    EXPECT_EQ(readAll(transport.node, 2), std::vector<double> { 1.0 });

    ppq.set("Tempo", 0.0); // "1/1"
    // A whole note spans four quarters: 5.25 modulo 4 is 1.25, and 1.25 / 4 = 0.3125. The new note
    // length is applied to the last position without another transport event.
    EXPECT_EQ(readAll(ppq.node, 1), std::vector<double> { 0.3125 });

    clock.syncer.onTransportChange(false, 9.0);
    // A stop sends no position, although 9.0 differs from the last one.
    EXPECT_TRUE(readAll(ppq.node, 1).empty());
    EXPECT_EQ(readAll(transport.node, 2), std::vector<double> { 0.0 });

    ppq.set("Multiplier", 40.0);
    // Unlike tempo_sync, which holds its multiplier at 32, this node stores 40 as given.
    EXPECT_EQ(ppq.obj().multiplier, 40.0);
}

TEST(TempoNodes, ClockRampLocksToTheQuarterAt120Bpm)
{
    Clock clock;
    NodeRig<core::clock_ramp<1>> rig;
    rig.set("AddToSignal", 1.0);
    rig.prepare(44100.0, 512, 2, &clock.handler);
    clock.syncer.tempoChanged(120.0);
    // 44100 * 60 / 120 = 22050 samples.
    EXPECT_EQ(rig.obj().getSamplesPerQuarter(), 22050);

    clock.syncer.onTransportChange(true, 0.0);

    std::vector<float> ramp;
    // Room for the ten blocks of 2205 samples is made before the guard starts, so the inserts in
    // the loop do not reallocate under it.
    ramp.reserve(22050);
    Block b(2, 2205);

    RealtimeGuard guard;

    for (int i = 0; i < 10; ++i)
    {
        // The ramp is added to the signal, so the output of the previous pass has to be cleared
        // first.
        std::fill(b.data.begin(), b.data.end(), 0.0f);
        b.processWith(rig.node);
        ramp.insert(ramp.end(), b.channel(0), b.channel(0) + 2205);
        EXPECT_EQ(b.at(1, 100), 0.0f); // only the first channel
    }

    EXPECT_EQ(guard.report(), RealtimeReport {});

    // One period per 22050 samples: the ramp wraps after the last sample of the quarter.
    EXPECT_NEAR(ramp[0], 1.0f / 22050.0f, 1e-6f);
    // Sample i holds (i + 1) / 22050: index 11024 gives 0.5, index 22048 is one step below 1, and
    // index 22049 has already wrapped.
    EXPECT_NEAR(ramp[11024], 0.5f, 1e-4f);
    EXPECT_GT(ramp[22048], 0.999f);
    EXPECT_LT(ramp[22049], 1e-3f);

    double v = 0.0;
    EXPECT_TRUE(rig.node.handleModulation(v));
    EXPECT_NEAR(v, ramp.back(), 1e-6);

    // Stopped with "Inactive" "One": outputs 1.
    rig.set("Inactive", 2.0);
    clock.syncer.onTransportChange(false, 0.0);
    float frame[1] = { 0.0f };
    rig.node.processFrame(frame, 1);
    EXPECT_EQ(frame[0], 1.0f);
    EXPECT_TRUE(rig.node.handleModulation(v));
    EXPECT_EQ(v, 1.0);
}

TEST(TempoNodes, TheRampRisesPerSampleAndWrapsToTheLoopStart)
{
    NodeRig<core::ramp<1>> rig;
    rig.set("PeriodTime", 1000.0);
    rig.set("LoopStart", 0.5);
    rig.prepare(44100.0, 512, 2);

    // At 1000 ms the period is 44100 samples, so this block reaches 100 samples past it.
    Block b(2, 44200);
    b.processWith(rig.node);
    EXPECT_NEAR(b.at(0, 1) - b.at(0, 0), 1.0f / 44100.0f, 1e-6f);
    EXPECT_EQ(b.at(0, 1000), b.at(1, 1000));

    // At sample 30000 the ramp is near 0.68, so the first value below 0.6 from there on is the one
    // after the wrap.
    const auto wrap = std::find_if(b.channel(0) + 30000, b.channel(0) + 44200, [](float x) { return x < 0.6f; });
    ASSERT_NE(wrap, b.channel(0) + 44200);
    EXPECT_NEAR(*wrap, 0.5f, 1e-6f);

    double v = 0.0;
    EXPECT_TRUE(rig.node.handleModulation(v));
    EXPECT_FALSE(rig.node.handleModulation(v));

    // Gate off: the signal passes and nothing new is sent.
    rig.set("Gate", 0.0);
    Block quiet(2, 16, 0.25f);
    quiet.processWith(rig.node);
    EXPECT_EQ(quiet.at(0, 15), 0.25f);
    EXPECT_FALSE(rig.node.handleModulation(v));

    // Setting the gate to its state does not restart; toggling does.
    rig.set("Gate", 1.0);
    quiet.processWith(rig.node);
    rig.set("Gate", 1.0);
    // The block in between moved the phase above 0, which tells a repeated gate of 1 from a
    // restart.
    EXPECT_GT(rig.obj().states.get().phase, 0.0);
}

TEST(TempoNodes, TheFactoriesCreateTheClockNodes)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net")), true);

    for (auto path : { "control.tempo_sync", "control.ppq", "control.transport", "core.ramp", "core.clock_ramp" })
    {
        auto* n = rig.network->create(path, juce::String(path).fromFirstOccurrenceOf(".", false, false));
        ASSERT_NE(n, nullptr) << path;
        EXPECT_TRUE(n->isPolyphonic()) << path;
    }

    EXPECT_TRUE(NodeFlagRegistry::hasFlag("tempo_sync", NodeFlagRegistry::Flags::UseUnnormalisedModulation));
    EXPECT_TRUE(NodeFlagRegistry::hasFlag("clock_ramp", NodeFlagRegistry::Flags::UseRingBuffer));
}
