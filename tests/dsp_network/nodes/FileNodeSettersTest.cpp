#include "DataNodeTestHelpers.h"
#include "dsp_network/nodes/file/GranulatorNode.h"
#include "dsp_network/nodes/file/RecorderNode.h"
#include "toolkit/notifications/PooledUIUpdater.h"

using namespace scriptnode;
using namespace scriptnode::test;

TEST(GranulatorSetters, GrainSizeIsWholeMillisecondsAndDensityStopsBelowOne)
{
    struct Case
    {
        double sampleRate, grainSize, pitch, density;
        double grainLength;
        int interval;
    };

    const Case cases[] = {
        // Fractions of a millisecond are dropped before the length is computed.
        { 44100.0, 80.7, 1.0, 0.0, 3528.0, 1764 },
        { 44100.0, 20.99, 1.0, 0.0, 882.0, 441 },
        { 44100.0, 5.0, 1.0, 0.0, 882.0, 441 },
        { 44100.0, 1000.0, 1.0, 0.0, 35280.0, 17640 },
        // A density of 1 would leave no gap at all; it counts as 0.99.
        { 192000.0, 800.0, 0.5, 1.0, 153600.0, 1536 },
        { 192000.0, 800.0, 0.5, 0.99, 153600.0, 1536 },
        // However short and dense, grains start at least 400 samples apart.
        { 44100.0, 20.0, 2.0, 0.99, 882.0, 400 },
    };

    for (const auto& c : cases)
    {
        NodeRig<core::granulator> rig;
        rig.prepare(c.sampleRate, 512, 2);
        rig.set("GrainSize", c.grainSize);
        rig.set("Pitch", c.pitch);
        rig.set("Density", c.density);

        EXPECT_DOUBLE_EQ(rig.obj().grainLength, c.grainLength) << c.grainSize;
        EXPECT_EQ(rig.obj().interval, c.interval) << c.grainSize << " " << c.density;
        EXPECT_FLOAT_EQ(rig.obj().gainCompensation, std::pow((float) c.interval / (float) c.grainLength, 0.3f)) << c.grainSize;
    }
}

TEST(GranulatorSetters, PositionShowsWhereTheGrainsStartInTheFile)
{
    NodeRig<core::granulator> rig;
    auto file = makeAudioFile(indexRamp(2, 10000), 44100.0);
    bindData(rig.node, file.get());
    rig.prepare(44100.0, 512, 2);
    rig.set("GrainSize", 20.0);

    rig.set("Position", 0.5);
    EXPECT_FLOAT_EQ(file->getLastDisplayValue(), 5000.0f - 882.0f);

    // Clamped to the file.
    rig.set("Position", 3.0);
    EXPECT_FLOAT_EQ(file->getLastDisplayValue(), 10000.0f - 882.0f);
}

TEST(RecorderSetters, AStateOnWhileRecordingKeepsTheWritePosition)
{
    mivo::PooledUIUpdater updater;
    mivo::MultiChannelAudioBuffer::Ptr file(new mivo::MultiChannelAudioBuffer());
    file->setUpdater(&updater);

    NodeRig<core::recorder> rig;
    bindData(rig.node, file.get());
    rig.prepare(10000.0, 64, 1);
    rig.set("RecordingLength", 100.0);
    updater.timerCallback();

    rig.set("State", 1.0);
    Block b(1, 64, 0.5f);
    b.processWith(rig.node);
    ASSERT_EQ(rig.obj().getPosition(), 64);

    // Any value above a half means "recording": nothing changes, nothing rewinds.
    rig.set("State", 0.7);
    EXPECT_EQ(rig.obj().getState(), core::recorder::Recording);
    EXPECT_EQ(rig.obj().getPosition(), 64);

    // The same length again leaves the buffer as it is: the recording goes on where it was.
    rig.set("RecordingLength", 100.0);
    updater.timerCallback();
    b.processWith(rig.node);
    EXPECT_EQ(rig.obj().getPosition(), 128);

    rig.set("State", 0.5);
    EXPECT_EQ(rig.obj().getState(), core::recorder::Idle);
    EXPECT_EQ(rig.obj().getPosition(), 0);
}
