/*
 * Checks that parameter callbacks bound through an indexed forwarder list reach whichever handler
 * the network uses at the moment of the call. The rig gives the root node 16 parameters, and an
 * opaque replacement with 16 matching slots records what it is sent. The test binds two indexes
 * once, then calls them with the replacement off, on and off again, and compares both receivers
 * after each phase.
 */
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/control_logic/NetworkForwarding.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
constexpr int numParameters = 16;

/** A compiled replacement with 16 parameters that records what each receives. */
struct RecordingCompiled
{
    static juce::Identifier getStaticId() { return "recording"; }

    void prepare(PrepareSpecs) {}
    void reset() {}
    void process(ProcessDataDyn&) {}

    // The index is part of the function's type, so a plain function pointer can serve as the
    // callback and needs just the object pointer and the value at run time.
    template <int P>
    static void set(void* obj, double v)
    {
        static_cast<RecordingCompiled*>(obj)->values[(size_t) P] = v;
    }

    template <int... P>
    void add(ParameterDataList& list, std::integer_sequence<int, P...>)
    {
        // Called through a comma fold, which runs left to right, so a parameter's list position
        // equals its index.
        auto one = [&](int index, parameter::callback::Function f)
        {
            parameter::description d("P" + juce::String(index));
            d.index = index;
            d.setCallback(this, f);
            list.add(d);
        };

        (one(P, &set<P>), ...);
    }

    void createParameters(ParameterDataList& list) { add(list, std::make_integer_sequence<int, numParameters>()); }

    std::array<double, numParameters> values {};
};

/** A network whose root has 16 parameters. */
struct SixteenParameterRig : public NetworkRig
{
    SixteenParameterRig() : NetworkRig(networkTree("net", node("container.chain", "net")))
    {
        auto tree = network->getRootNode()->getParameterTree();

        for (int i = 0; i < numParameters; ++i)
        {
            juce::ValueTree p(GraphIds::Parameter);
            p.setProperty(GraphIds::ID, "P" + juce::String(i), nullptr);
            p.setProperty(GraphIds::Value, 0.0, nullptr);
            tree.addChild(p, -1, nullptr);
        }

        prepare();
    }
};
} // namespace

TEST(LogicNetworkForwarding, EveryIndexReachesTheCurrentHandler)
{
    SixteenParameterRig rig;
    auto& holder = rig.network->getProjectNodeHolder();
    ASSERT_TRUE(holder.init([](OpaqueNode& o) { o.create<RecordingCompiled>(); return true; }));
    auto& compiled = *static_cast<RecordingCompiled*>(holder.getOpaqueNode().getObjectPtr());

    parameter::indexed_forwarder_list forwarders;
    parameter::forwardToNetwork(forwarders, rig.network.get());

    ParameterDataList list;

    // List position 0 holds index 3 and position 1 holds index 14; the calls below use the
    // positions, the checks use the indexes. The values sent are exact in float, so they can be
    // compared with EXPECT_EQ.
    for (int i : { 3, 14 })
    {
        parameter::description d("P" + juce::String(i));
        d.index = i;
        forwarders.bind(d);
        list.add(d);
    }

    // The network answers while it runs interpreted; indexes above 12 included.
    auto* interpreted = rig.network->getCurrentParameterHandler();
    list[0].callback.call(0.25);
    list[1].callback.call(0.75);
    EXPECT_EQ(interpreted->getParameter(3), 0.25f);
    EXPECT_EQ(interpreted->getParameter(14), 0.75f);
    EXPECT_EQ(compiled.values[3], 0.0);

    // The compiled replacement answers while the network forwards to it; chosen at the call.
    holder.setEnabled(true);
    list[0].callback.call(0.5);
    list[1].callback.call(0.125);
    EXPECT_EQ(compiled.values[3], 0.5);
    EXPECT_EQ(compiled.values[14], 0.125);
    // Still 0.25 from the interpreted phase: the 0.5 went to the replacement alone.
    EXPECT_EQ(interpreted->getParameter(3), 0.25f);

    holder.setEnabled(false);
    list[0].callback.call(1.0);
    EXPECT_EQ(interpreted->getParameter(3), 1.0f);
    EXPECT_EQ(compiled.values[3], 0.5);
}
