/*
 * Tests the crossfader, peak and table nodes directly, without a surrounding network. NodeRig
 * creates each node and applies its parameter defaults, Block carries the audio, and
 * RecordingOutputs stands in for the crossfader's real output list so that sent values can be
 * counted and compared. For the table node, BoundTable supplies the lookup data through the node's
 * data slot. Audio nodes are prepared before they process.
 */
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/control/XfaderNode.h"
#include "dsp_network/nodes/core/RampNodes.h"
#include "dsp_network/nodes/core/TableNode.h"
#include "toolkit/complex_data/Table.h"
#include "ControlNodeTestHelpers.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

TEST(ControlNodes, TheCrossfaderSendsOneFadePerOutput)
{
    struct Case
    {
        const char* mode;
        int numOutputs;
        double x;
        // One entry per output, so its size has to equal numOutputs; the check loop indexes it
        // without a bounds test.
        std::vector<double> expected;
    };

    // With three Linear outputs the peaks lie at 0, 0.5 and 1, so x = 0.25 falls halfway between
    // the first two and gives 0.5, 0.5, 0. In Switch mode 0.3 * 4 = 1.2 selects output 1, while x
    // = 1.0 has to stay on the last output, 3, and not run past it. An unknown mode still sends a
    // value, which is 0.
    const Case cases[] = {
        { "Linear", 2, 0.25, { 0.75, 0.25 } },
        { "Linear", 2, 0.5, { 0.5, 0.5 } },
        { "Linear", 3, 0.5, { 0.0, 1.0, 0.0 } },
        { "Linear", 3, 0.25, { 0.5, 0.5, 0.0 } },
        { "Linear", 1, 0.2, { 0.8 } },
        { "Overlap", 2, 0.25, { 1.0, 0.5 } },
        { "Overlap", 2, 0.75, { 0.5, 1.0 } },
        { "Overlap", 3, 0.5, { 1.0, 1.0, 0.0 } },
        { "Switch", 4, 1.0, { 0.0, 0.0, 0.0, 1.0 } },
        { "Switch", 4, 0.3, { 0.0, 1.0, 0.0, 0.0 } },
        { "RMS", 2, 0.5, { std::sqrt(0.5), std::sqrt(0.5) } },
        { "Squared", 2, 0.5, { 0.25, 0.25 } },
        { "Harmonics", 3, 0.4, { 0.4, 0.8, 1.2 } },
        { "Threshold", 4, 0.5, { 1.0, 1.0, 1.0, 0.0 } },
        { "NoSuchMode", 2, 0.5, { 0.0, 0.0 } },
    };

    for (const auto& c : cases)
    {
        NodeRig<control::xfader<RecordingOutputs>> rig;
        rig.obj().fader.setMode(c.mode);
        auto& out = rig.obj().getParameter();
        out.numOutputs = c.numOutputs;
        // NodeRig already sent the default Value on construction. Dropping those records makes the
        // size check below count only the one call that follows.
        out.clear();

        rig.set("Value", c.x);

        for (int i = 0; i < c.numOutputs; ++i)
        {
            ASSERT_EQ(out.values[(size_t) i].size(), 1u);
            EXPECT_NEAR(out.values[(size_t) i].back(), c.expected[(size_t) i], 1e-6) << c.mode << " x=" << c.x << " output " << i;
        }
    }

    // Outputs from the tenth on never receive a value.
    NodeRig<control::xfader<RecordingOutputs>> rig;
    auto& out = rig.obj().getParameter();
    // Stays below the 16 lists that RecordingOutputs holds, so a value sent to any of these
    // outputs would be recorded and noticed.
    out.numOutputs = 12;
    out.clear();
    rig.set("Value", 0.9);
    EXPECT_EQ(out.values[8].size(), 1u);
    EXPECT_TRUE(out.values[9].empty());
    EXPECT_TRUE(out.values[11].empty());
}

TEST(ControlNodes, ThePeakNodeReportsTheLargestMagnitude)
{
    NodeRig<core::peak> rig;
    rig.prepare(48000.0, 8, 2);

    Block b(2, 8);
    // The largest magnitude is negative and sits in the first channel, so a peak search without
    // the absolute value, or over the second channel only, would report 0.3.
    b.at(0, 3) = -0.8f;
    b.at(1, 5) = 0.3f;

    RealtimeGuard guard;
    b.processWith(rig.node);
    double v = 0.0;
    EXPECT_TRUE(rig.node.handleModulation(v));
    EXPECT_EQ(guard.report(), RealtimeReport {});
    EXPECT_FLOAT_EQ((float) v, 0.8f);
    EXPECT_EQ(b.at(0, 3), -0.8f); // the signal passes

    // The frame's 0.6 is lower than the block's 0.8, which shows that a new peak replaces the old
    // one and is not held as a running maximum.
    float frame[2] = { 0.2f, -0.6f };
    rig.node.processFrame(frame, 2);
    EXPECT_TRUE(rig.node.handleModulation(v));
    EXPECT_FLOAT_EQ((float) v, 0.6f);

    rig.node.reset();
    EXPECT_TRUE(rig.node.handleModulation(v));
    EXPECT_EQ(v, 0.0);
}

namespace
{
/** A lookup table bound to a table node, as the node's data slot binds it. */
struct BoundTable
{
    // The node receives raw pointers into the table, so this object has to stay alive for as long
    // as the node processes. The table member is initialised before this body runs, so its data
    // can be used here.
    explicit BoundTable(OpaqueNode& n)
    {
        snex::ExternalData d;
        d.dataType = snex::ExternalData::DataType::Table;
        d.numSamples = mivo::SampleLookupTable::numLookupValues;
        d.numChannels = 1;
        d.data = table->lookupWriteData();
        d.obj = table.get();
        n.bindExternalData(d, 0);
    }

    float* values() { return table->lookupWriteData(); }

    mivo::SampleLookupTable::Ptr table { new mivo::SampleLookupTable() };
};
} // namespace

TEST(ControlNodes, TheTableShapesByTheMagnitudeOfEachSample)
{
    NodeRig<core::table> rig;
    rig.prepare(48000.0, 8, 2);

    // Nothing bound: the signal passes.
    Block passing(2, 4, 0.5f);
    passing.processWith(rig.node);
    EXPECT_EQ(passing.at(1, 3), 0.5f);

    BoundTable t(rig.node);

    // Entry i holds i/512, so a sample is multiplied by its own magnitude: 0.5 reads entry 256 and
    // becomes 0.25, and -0.25 reads entry 128 and becomes -0.0625. The sign comes from the sample,
    // not from the table.
    for (int i = 0; i < 512; ++i)
        t.values()[i] = (float) i / 512.0f;

    Block b(2, 4);
    b.at(0, 0) = 0.5f;
    b.at(0, 1) = -0.5f;
    b.at(0, 2) = 0.0f;
    b.at(1, 0) = 2.0f;
    // Gives the last entry a value that breaks the ramp, so the input 2.0 can only become 1.0 by
    // using this very entry.
    t.values()[511] = 0.5f;

    RealtimeGuard guard;
    b.processWith(rig.node);
    float frame[2] = { 0.5f, -0.25f };
    rig.node.processFrame(frame, 2);
    EXPECT_EQ(guard.report(), RealtimeReport {});

    EXPECT_FLOAT_EQ(b.at(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(b.at(0, 1), -0.25f);
    EXPECT_EQ(b.at(0, 2), 0.0f);
    EXPECT_FLOAT_EQ(b.at(1, 0), 1.0f); // magnitudes of 1 and more use the last entry
    EXPECT_FLOAT_EQ(frame[0], 0.25f);
    EXPECT_FLOAT_EQ(frame[1], -0.0625f);

    // A table filled with 1 passes the signal unchanged.
    std::fill(t.values(), t.values() + 512, 1.0f);
    Block unity(1, 3);
    unity.at(0, 0) = 0.3f;
    unity.at(0, 1) = -0.7f;
    unity.at(0, 2) = 0.99f;
    unity.processWith(rig.node);
    EXPECT_FLOAT_EQ(unity.at(0, 0), 0.3f);
    EXPECT_FLOAT_EQ(unity.at(0, 1), -0.7f);
    EXPECT_FLOAT_EQ(unity.at(0, 2), 0.99f);

    // After a reset the node reports 0 exactly once.
    rig.node.reset();
    // Starts at 1, so the 0 checked below must have been written by the node.
    double v = 1.0;
    EXPECT_TRUE(rig.node.handleModulation(v));
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(rig.node.handleModulation(v));
}

TEST(ControlNodes, TheTableSkipsABlockWhileItsValuesAreBeingWritten)
{
    NodeRig<core::table> rig;
    rig.prepare(48000.0, 8, 1);
    BoundTable t(rig.node);
    std::fill(t.values(), t.values() + 512, 0.0f);

    {
        // The data lock is taken for as long as the writer exists. The node must not wait for it,
        // so the block leaves unchanged at 0.5; once the scope has ended, the zero-filled table
        // silences the same input.
        WriterThread writer(t.table->getDataLock());
        Block b(1, 4, 0.5f);
        b.processWith(rig.node);
        EXPECT_EQ(b.at(0, 3), 0.5f);
    }

    Block b(1, 4, 0.5f);
    b.processWith(rig.node);
    EXPECT_EQ(b.at(0, 3), 0.0f);
}
