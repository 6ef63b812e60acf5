#include "ControlNodeTestHelpers.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/control_logic/TimerNode.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;
using namespace scriptnode::control;

namespace
{
using Values = std::vector<double>;

/** A timer node in a network: its mode is the node's property, its ticks are read per block. */
struct TimerRig
{
    explicit TimerRig(bool poly = false) : rig(networkTree("net", node("container.chain", "net")), poly)
    {
        n = rig.network->create("control.timer", "t");
        host = dynamic_cast<InterpretedModNode*>(n);
    }

    timer<1>& obj() { return *static_cast<timer<1>*>(host->obj.getObjectPtr()); }

    void setMode(const juce::String& m)
    {
        for (auto p : n->getPropertyTree())
            if (p[GraphIds::ID].toString() == "Mode")
                p.setProperty(GraphIds::Value, m, nullptr);
    }

    /** The value read after one block, or -1 when the block produced none. */
    double block(int numSamples)
    {
        ProcessDataDyn d(audio.pointers.data(), numSamples, 1);
        host->obj.process(d);
        double v = -1.0;
        return host->obj.handleModulation(v) ? v : -1.0;
    }

    NetworkRig rig;
    NodeBase* n = nullptr;
    InterpretedModNode* host = nullptr;
    Block audio { 1, 30000 };
};
} // namespace

TEST(LogicTimer, TheFirstTickAfterActivationComesInThe44thBlock)
{
    TimerRig r;
    ASSERT_NE(r.host, nullptr);
    r.host->obj.prepare({ 44100.0, 512, 1, nullptr });
    r.host->obj.setParameter(0, 0.0); // "Active" off
    r.host->obj.setParameter(1, 500.0); // "Interval": 22050 samples
    EXPECT_EQ(r.obj().getStates().get().interval, 22050);

    double v = 0.0;
    r.host->obj.handleModulation(v);

    r.host->obj.setParameter(0, 1.0); // on: a value at once
    EXPECT_EQ(r.block(512), 1.0);

    // The activation block above was block 1; the tick lands in block 44 and the remainder carries.
    std::vector<int> tickBlocks;
    tickBlocks.reserve(8);
    mivo::test::RealtimeGuard guard;

    for (int b = 2; b <= 90; ++b)
        if (r.block(512) >= 0.0)
            tickBlocks.push_back(b);

    EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
    // 22050 = 43 * 512 + 34: down to 34 after 43 blocks, so block 44 ticks and leaves 21572; the
    // next tick is 43 blocks later.
    EXPECT_EQ(tickBlocks, std::vector<int>({ 44, 87 }));
}

TEST(LogicTimer, TicksCountFromActivationAndCarryTheOvershoot)
{
    TimerRig r;
    auto& t = r.host->obj;
    t.prepare({ 44100.0, 512, 1, nullptr });
    t.setParameter(1, 500.0);
    t.setParameter(0, 0.0);
    t.setParameter(0, 1.0);

    double v = 0.0;
    ASSERT_TRUE(t.handleModulation(v));

    // From activation: 43 blocks of 512 leave 34 samples, the 44th block ticks.
    for (int b = 1; b <= 43; ++b)
        ASSERT_LT(r.block(512), 0.0) << b;

    EXPECT_EQ(r.block(512), 1.0);
    EXPECT_EQ(r.obj().getStates().get().samplesLeft, 22050 - 478);

    // One block longer than the interval gives one tick, with the overshoot carried.
    t.reset();
    t.handleModulation(v);
    EXPECT_EQ(r.block(30000), 1.0);
    EXPECT_EQ(r.obj().getStates().get().samplesLeft, 14100);
}

TEST(LogicTimer, ModesGiveTheirTickValues)
{
    TimerRig r;
    auto& t = r.host->obj;
    t.prepare({ 44100.0, 64, 1, nullptr });
    t.setParameter(1, 1.0); // 44 samples

    r.setMode("Toggle");
    t.reset(); // toggles cleared, then one tick: 1
    double v = 0.0;
    ASSERT_TRUE(t.handleModulation(v));
    EXPECT_EQ(v, 1.0);

    Values toggles;

    for (int b = 0; b < 4; ++b)
        toggles.push_back(r.block(64));

    EXPECT_EQ(toggles, Values({ 0.0, 1.0, 0.0, 1.0 }));

    // Setting "Active" to its current value still flips the toggle, and sends nothing.
    t.setParameter(0, 1.0);
    EXPECT_FALSE(t.handleModulation(v));
    EXPECT_EQ(r.block(64), 1.0);

    r.setMode("Custom");
    EXPECT_EQ(r.block(64), 0.0);

    r.setMode("Random");

    for (int b = 0; b < 20; ++b)
    {
        const auto x = r.block(64);
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
    }

    r.setMode("Ping");
    EXPECT_EQ(r.block(64), 1.0);

    // Off: one last value, then silence.
    t.setParameter(0, 0.0);
    EXPECT_TRUE(t.handleModulation(v));

    for (int b = 0; b < 5; ++b)
        EXPECT_LT(r.block(64), 0.0);
}

TEST(LogicTimer, AnIntervalSetBeforePrepareKeepsTheDefaultRate)
{
    NodeRig<timer<1>> rig;
    // The default "Interval" of 500 ms was applied at 44100 Hz.
    EXPECT_EQ(rig.obj().getStates().get().interval, 22050);

    rig.prepare(48000.0, 512, 1);
    EXPECT_EQ(rig.obj().getStates().get().interval, 22050);

    rig.set("Interval", 500.0);
    EXPECT_EQ(rig.obj().getStates().get().interval, 24000);

    rig.set("Interval", 0.1);
    EXPECT_EQ(rig.obj().getStates().get().interval, 5); // 4.8 samples

    // "Interval" 0 ticks at every block once the count restarts.
    rig.set("Interval", 0.0);
    rig.node.reset();
    Block b(1, 8);
    double v = 0.0;
    rig.node.handleModulation(v);

    for (int i = 0; i < 3; ++i)
    {
        b.processWith(rig.node);
        EXPECT_TRUE(rig.node.handleModulation(v));
    }
}

TEST(LogicTimer, APolyphonicTimerCountsPerVoice)
{
    snex::Types::PolyHandler handler(true);
    NodeRig<timer<256>> rig;
    rig.prepare(44100.0, 64, 1, &handler);
    rig.set("Interval", 100.0 / 44.1); // 100 samples in every voice
    rig.node.reset();

    Block b(1, 64);
    double v = 0.0;

    {
        snex::Types::PolyHandler::ScopedVoiceSetter sv(handler, 5);
        rig.node.handleModulation(v); // the value of the reset
        b.processWith(rig.node);
        EXPECT_FALSE(rig.node.handleModulation(v));
        b.processWith(rig.node);
        EXPECT_TRUE(rig.node.handleModulation(v));
    }

    // Voice 6 has not been processed: it is still at the start of its interval.
    EXPECT_EQ(rig.obj().getStates().getVoice(6).samplesLeft, 100);
    EXPECT_EQ(rig.obj().getStates().getVoice(5).samplesLeft, 100 - 128 + 100);
    EXPECT_TRUE(NodeFlagRegistry::hasFlag(timer<1>::getStaticId(), NodeFlagRegistry::Flags::IsPolyphonic));
    EXPECT_EQ(ControlNodeRegistry::getModeNamespace(timer<1>::getStaticId()), "timer_logic");
}
