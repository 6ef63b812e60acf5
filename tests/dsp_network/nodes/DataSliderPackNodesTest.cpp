/*
 * Tests the control nodes that read or write a slider pack or a lookup table, each in a NodeRig
 * without a network. A test binds its data with bindData, sets a parameter and then checks either
 * the pack or the values recorded at the output. Because binding can itself send a value,
 * recorders are cleared before the call whose output is counted. Calls that must suit the audio
 * thread run under a RealtimeGuard, whose report has to equal a default one. One test holds the
 * pack's lock from outside to show that the nodes skip their work and do not wait.
 */
#include "DataNodeTestHelpers.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/data/SliderPackNodes.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <thread>

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
// Sizes the pack before filling it, so that each index exists when its value is written.
mivo::SliderPackData::Ptr makePack(std::initializer_list<float> values)
{
    mivo::SliderPackData::Ptr p = new mivo::SliderPackData();
    p->setNumSliders((int) values.size());
    int i = 0;

    for (auto v : values)
        p->setValue(i++, v, juce::dontSendNotification);

    return p;
}

mivo::SliderPackData::Ptr makeFilledPack(int n, float value)
{
    mivo::SliderPackData::Ptr p = new mivo::SliderPackData();
    p->setNumSliders(n);

    for (int i = 0; i < n; ++i)
        p->setValue(i, value, juce::dontSendNotification);

    return p;
}

/** A one-output node's target that records what it receives. */
struct CapturedOutput
{
    explicit CapturedOutput(control::pimpl::parameter_node_base& n)
    {
        // Reserved before the target is set, so that up to 64 values can be recorded under a
        // RealtimeGuard without the vector growing. The clear below keeps this capacity.
        recorder.values.reserve(64);
        n.getParameter().setParameter(recorder.makeTarget());
        recorder.values.clear(); // setting a target sends the last value
    }

    ValueRecorder recorder;
};
} // namespace

TEST(DataSliderPackNodes, PackWritersKeepTheirSliderCountAndWriteEachValueIntoItsSlider)
{
    NodeRig<control::pack_writer<3>> rig;
    EXPECT_EQ(control::pack_writer<3>::getStaticId().toString(), "pack3_writer");
    ASSERT_EQ(rig.node.getParameterList().size(), 3);
    EXPECT_EQ(rig.node.getParameterList()[1].getId(), "Value2");

    auto pack = makeFilledPack(16, 0.0f);
    // Binding cuts the pack from 16 sliders to 3, the count fixed by the template argument.
    bindData(rig.node, pack.get());
    EXPECT_EQ(pack->getNumSliders(), 3);

    const auto value2 = callbackOf(rig.node, "Value2");
    const auto value3 = callbackOf(rig.node, "Value3");

    {
        RealtimeGuard guard;
        value2.call(0.7);
        value3.call(0.25);
        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    EXPECT_FLOAT_EQ(pack->getValue(1), 0.7f);
    EXPECT_FLOAT_EQ(pack->getValue(2), 0.25f);
    EXPECT_FLOAT_EQ(pack->getValue(0), 0.0f);

    // A writer that shrank elsewhere is not written past its end.
    pack->setNumSliders(1);
    // The call aims at index 2 of a pack with one slider. The value is dropped, and the writer
    // does not bring the pack back to three sliders as binding did.
    rig.set("Value3", 0.5);
    EXPECT_EQ(pack->getNumSliders(), 1);

    NodeRig<control::pack_writer<8>> eight;
    EXPECT_EQ(eight.node.getParameterList().size(), 8);
    auto small = makeFilledPack(2, 0.0f);
    // The count is adjusted upwards as well: two sliders become eight, so that Value8 has index 7
    // to write to.
    bindData(eight.node, small.get());
    EXPECT_EQ(small->getNumSliders(), 8);
    eight.set("Value8", 0.5);
    EXPECT_FLOAT_EQ(small->getValue(7), 0.5f);
}

TEST(DataSliderPackNodes, ValuesAreNeitherReadNorWrittenWhileAWriterHoldsThePack)
{
    auto pack = makePack({ 0.1f, 0.2f, 0.3f, 0.4f });

    NodeRig<control::pack_writer<4>> writerNode;
    bindData(writerNode.node, pack.get());

    NodeRig<control::cable_pack> cable;
    CapturedOutput out(cable.obj());
    bindData(cable.node, pack.get());
    // Binding has already sent a slider value, which would hide whether the call under the lock
    // sends one.
    out.recorder.values.clear();

    NodeRig<control::sliderbank<RecordingOutputs>> bank;
    bank.obj().getParameter().numOutputs = 4;
    bindData(bank.node, pack.get());

    {
        // The writer holds the lock until this scope ends. A node that waited for it would not
        // return from set, so each one must give up at once and drop its value.
        WriterThread writer(pack->getDataLock());
        writerNode.set("Value1", 0.9);
        cable.set("Value", 0.0);
        bank.set("Value", 1.0);
    }

    EXPECT_FLOAT_EQ(pack->getValue(0), 0.1f);
    EXPECT_TRUE(out.recorder.values.empty());
    EXPECT_TRUE(bank.obj().getParameter().values[0].empty());

    // Once the writer is gone, everything goes through again.
    writerNode.set("Value1", 0.9);
    // Value 0 points at slider 0, which has just been set to 0.9. Exactly one value arrives, so
    // the one dropped under the lock is not sent later.
    cable.set("Value", 0.0);
    EXPECT_FLOAT_EQ(pack->getValue(0), 0.9f);
    ASSERT_EQ(out.recorder.values.size(), 1u);
    EXPECT_FLOAT_EQ((float) out.recorder.values[0], 0.9f);
}

TEST(DataSliderPackNodes, TheResizerRoundsAndLimitsTheSliderCount)
{
    NodeRig<control::pack_resizer> rig;
    auto pack = makeFilledPack(16, 0.5f);
    bindData(rig.node, pack.get());

    // The count is rounded and kept within 1 and 128: 3.4 gives 3 and 3.6 gives 4, 0 is raised to
    // 1, and both 200 and 300 end at 128.
    const std::pair<double, int> cases[] = { { 0.0, 1 }, { 3.4, 3 }, { 3.6, 4 }, { 200.0, 128 }, { 300.0, 128 }, { 64.0, 64 } };

    for (const auto& [value, expected] : cases)
    {
        rig.set("NumSliders", value);
        EXPECT_EQ(pack->getNumSliders(), expected) << value;
    }
}

TEST(DataSliderPackNodes, TheResizerLeavesAChangeFromTheAudioThreadToTheMessageThread)
{
    mivo::PooledUIUpdater updater;
    auto pack = makeFilledPack(16, 0.5f);
    // The updater is what lets a resize asked for on another thread wait for the message thread.
    pack->setUpdater(&updater);

    NodeRig<control::pack_resizer> rig;
    bindData(rig.node, pack.get());

    RealtimeReport report;
    const auto numSliders = callbackOf(rig.node, "NumSliders");

    std::thread audio([&]
    {
        RealtimeGuard guard;
        numSliders.call(5.0);
        // Copied out while the guard is still alive, and read only after join, so the two threads
        // do not use the report at the same time.
        report = guard.report();
    });

    audio.join();
    EXPECT_EQ(report, RealtimeReport {});
    EXPECT_EQ(pack->getNumSliders(), 16);

    // Called by hand in place of the timer. Up to here the pack still has 16 sliders; now the
    // pending resize to 5 is carried out.
    updater.timerCallback();
    EXPECT_EQ(pack->getNumSliders(), 5);
}

TEST(DataSliderPackNodes, TheSliderBankScalesTheValueByTheFirstEightSliders)
{
    struct Case
    {
        std::vector<float> sliders;
        int numOutputs;
        double value;
        std::vector<double> expected; // -1: nothing sent
    };

    // An output gets a value only if it has a slider and its index is below 8. Three sliders leave
    // the fourth output empty, ten sliders with ten outputs stop after the eighth, and with two
    // outputs the third slider goes unused.
    const Case cases[] = {
        { { 1.0f, 0.5f, 0.25f }, 4, 0.8, { 0.8, 0.4, 0.2, -1.0 } },
        { std::vector<float>(10, 0.5f), 10, 1.0, { 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, -1.0, -1.0 } },
        { { 0.5f, 0.5f, 0.5f }, 2, 1.0, { 0.5, 0.5 } },
    };

    for (const auto& c : cases)
    {
        NodeRig<control::sliderbank<RecordingOutputs>> rig;
        auto& outputs = rig.obj().getParameter();
        outputs.numOutputs = c.numOutputs;

        mivo::SliderPackData::Ptr pack = new mivo::SliderPackData();
        pack->setNumSliders((int) c.sliders.size());

        for (size_t i = 0; i < c.sliders.size(); ++i)
            pack->setValue((int) i, c.sliders[i], juce::dontSendNotification);

        bindData(rig.node, pack.get());
        // Anything sent up to here is dropped, so the size checks below count the sends of a
        // single call.
        outputs.clear();
        const auto value = callbackOf(rig.node, "Value");

        {
            RealtimeGuard guard;
            value.call(c.value);
            EXPECT_EQ(guard.report(), RealtimeReport {});
        }

        for (int k = 0; k < c.numOutputs; ++k)
        {
            if (c.expected[(size_t) k] < 0.0)
                EXPECT_TRUE(outputs.values[(size_t) k].empty()) << "output " << k;
            else
            {
                ASSERT_EQ(outputs.values[(size_t) k].size(), 1u) << "output " << k;
                EXPECT_NEAR(outputs.values[(size_t) k][0], c.expected[(size_t) k], 1e-6) << "output " << k;
            }
        }
    }
}

TEST(DataSliderPackNodes, AChangedSliderOfTheBankUpdatesItsOwnOutputOnly)
{
    NodeRig<control::sliderbank<RecordingOutputs>> rig;
    auto& outputs = rig.obj().getParameter();
    outputs.numOutputs = 8;

    auto pack = makeFilledPack(4, 0.5f);
    bindData(rig.node, pack.get());
    // A slider change sends the slider times the last value, so a value has to be set first.
    // Output 2 then goes from 0.5 * 0.5 = 0.25 to 0.5 * 1.0 = 0.5.
    rig.set("Value", 0.5);
    outputs.clear();

    // The synchronous notification makes the bank react before setValue returns, so the outputs
    // can be checked right away.
    pack->setValue(2, 1.0f, juce::sendNotificationSync);
    EXPECT_TRUE(outputs.values[0].empty());
    ASSERT_EQ(outputs.values[2].size(), 1u);
    EXPECT_DOUBLE_EQ(outputs.values[2][0], 0.5);

    // Slider 5 does not exist in a pack of four: nothing is sent.
    outputs.clear();
    pack->setValue(5, 1.0f, juce::sendNotificationSync);

    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(outputs.values[(size_t) k].empty()) << k;
}

TEST(DataSliderPackNodes, TheCablePackSendsTheSliderTheValuePointsAt)
{
    NodeRig<control::cable_pack> rig;
    CapturedOutput out(rig.obj());

    // Nothing bound: nothing is sent.
    rig.set("Value", 0.3);
    EXPECT_TRUE(out.recorder.values.empty());

    auto pack = makePack({ 0.1f, 0.2f, 0.3f, 0.4f });

    // Binding sends the slider of the last value at once.
    bindData(rig.node, pack.get());
    // The value 0.3 set before binding has been kept. Among four sliders it points at index 1,
    // which holds 0.2.
    ASSERT_EQ(out.recorder.values.size(), 1u);
    EXPECT_FLOAT_EQ((float) out.recorder.values[0], 0.2f);

    // The step between index 1 and 2 lies at the middle: 0.49 still gives 0.2, while 0.5 gives
    // 0.3. Values outside 0 to 1 are held at the ends, so 7 gives the last slider and -1 the
    // first.
    const std::pair<double, float> cases[] = { { 0.0, 0.1f }, { 0.49, 0.2f }, { 0.5, 0.3f }, { 1.0, 0.4f }, { 7.0, 0.4f }, { -1.0, 0.1f } };
    const auto value = callbackOf(rig.node, "Value");

    for (const auto& [x, expected] : cases)
    {
        out.recorder.values.clear();

        {
            RealtimeGuard guard;
            value.call(x);
            EXPECT_EQ(guard.report(), RealtimeReport {});
        }

        ASSERT_EQ(out.recorder.values.size(), 1u) << x;
        EXPECT_FLOAT_EQ((float) out.recorder.values[0], expected) << x;
    }
}

TEST(DataSliderPackNodes, TheCableTableInterpolatesItsFiveHundredTwelveValues)
{
    NodeRig<control::cable_table> rig;
    CapturedOutput out(rig.obj());

    mivo::SampleLookupTable::Ptr table = new mivo::SampleLookupTable();

    // On this straight ramp the result tells the read position: p / 511 means that the table was
    // read at position p.
    for (int k = 0; k < 512; ++k)
        table->lookupWriteData()[k] = (float) k / 511.0f;

    rig.set("Value", 0.5);
    EXPECT_TRUE(out.recorder.values.empty());

    bindData(rig.node, table.get());
    ASSERT_EQ(out.recorder.values.size(), 1u);

    // The position is the input times 512, held at the last entry: 0.5 reads entry 256, and 1.0
    // would be 512 but reads 511. The last case lands at 128.5, halfway between two entries, and
    // so tests the interpolation.
    const std::pair<double, float> cases[] = { { 0.5, 256.0f / 511.0f }, { 1.0, 1.0f }, { 0.0, 0.0f }, { 0.25 + 0.5 / 512.0, 128.5f / 511.0f } };

    for (const auto& [x, expected] : cases)
    {
        out.recorder.values.clear();
        rig.set("Value", x);
        ASSERT_EQ(out.recorder.values.size(), 1u) << x;
        EXPECT_FLOAT_EQ((float) out.recorder.values[0], expected) << x;
    }

    // The input is scaled by 512 but the ramp reaches 1 at entry 511, so an input of 0.5 gives
    // slightly more than 0.5.
    EXPECT_NEAR(256.0 / 511.0, 0.50098, 1e-5);
}
