/*
 * Drives a granulator node through its parameters, note events and stereo blocks, then reads its
 * public state to check timing, note counting and grain placement. The rendering tests share one
 * order of calls: prepare the rig, set parameters, bind an audio file, send a note-on, then
 * process blocks. The source files hold constant values, so a peak or a data pointer is enough to
 * tell what a grain reads. Lengths and intervals are counted in samples, at 44100 Hz wherever the
 * rig is prepared.
 */
#include "DataNodeTestHelpers.h"
#include "dsp_network/nodes/file/GranulatorNode.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

TEST(FileGranulator, GrainLengthIntervalAndGainCompensationFollowTheParameters)
{
    // The expected interval is grainLength / pitch / 2 * (1 - density), but at least 400 samples,
    // and the gain is (interval / grainLength)^0.3. An 80 ms grain has 3528 samples, which gives
    // 1764 at pitch 1 and 882 at pitch 2. For 20 ms at density 0.5 the formula gives 220.5, so 400
    // is used.
    struct Case
    {
        double grainSize, pitch, density;
        double grainLength;
        int interval;
        float gainCompensation;
    };

    const Case cases[] = {
        { 80.0, 1.0, 0.0, 3528.0, 1764, std::pow(0.5f, 0.3f) },
        { 20.0, 1.0, 0.0, 882.0, 441, std::pow(441.0f / 882.0f, 0.3f) },
        { 20.0, 1.0, 0.5, 882.0, 400, std::pow(400.0f / 882.0f, 0.3f) },
        { 80.0, 2.0, 0.0, 3528.0, 882, std::pow(882.0f / 3528.0f, 0.3f) },
        { 800.0, 0.5, 0.99, 35280.0, 400, std::pow(400.0f / 35280.0f, 0.3f) },
        { 10.0, 1.0, 0.0, 882.0, 441, std::pow(441.0f / 882.0f, 0.3f) }, // the size is limited to 20 ms
    };

    for (const auto& c : cases)
    {
        // A new rig for each case, so no parameter value carries over from the one before.
        NodeRig<core::granulator> rig;
        rig.prepare(44100.0, 512, 2);
        rig.set("GrainSize", c.grainSize);
        rig.set("Pitch", c.pitch);
        rig.set("Density", c.density);

        EXPECT_DOUBLE_EQ(rig.obj().grainLength, c.grainLength) << c.grainSize;
        EXPECT_EQ(rig.obj().interval, c.interval) << c.grainSize << " " << c.density;
        EXPECT_FLOAT_EQ(rig.obj().gainCompensation, c.gainCompensation) << c.grainSize;
    }

    // Ties the formula to a plain number: an interval of half a grain gives a factor of about
    // 0.812.
    EXPECT_NEAR(std::pow(0.5, 0.3), 0.812, 0.001);
}

TEST(FileGranulator, TheSustainPedalHoldsReleasedNotes)
{
    NodeRig<core::granulator> rig;
    auto& g = rig.obj();

    auto on1 = noteOn(60, 100, 1), on2 = noteOn(64, 100, 2);
    auto off1 = noteOff(60, 1), off2 = noteOff(64, 2);
    // Controller 64 is the MIDI sustain pedal; 127 presses it and 0 lets it go.
    mivo::MivoEvent pedalDown(mivo::MivoEvent::Type::Controller, 64, 127), pedalUp(mivo::MivoEvent::Type::Controller, 64, 0);

    rig.node.handleMivoEvent(on1);
    rig.node.handleMivoEvent(on2);
    EXPECT_EQ(g.getNumActiveNotes(), 2);

    rig.node.handleMivoEvent(pedalDown);
    rig.node.handleMivoEvent(off1);
    rig.node.handleMivoEvent(off1); // listed once
    EXPECT_EQ(g.getNumActiveNotes(), 2);
    EXPECT_EQ(g.getNumHeldBackNotes(), 1);

    // Note 60 was released under the pedal and ends here. Note 64 is still pressed, so one note
    // stays active.
    rig.node.handleMivoEvent(pedalUp);
    EXPECT_EQ(g.getNumActiveNotes(), 1);
    EXPECT_EQ(g.getNumHeldBackNotes(), 0);

    rig.node.handleMivoEvent(off2);
    EXPECT_EQ(g.getNumActiveNotes(), 0);

    // At most seven notes are counted; all-notes-off clears them.
    for (int i = 0; i < 10; ++i)
    {
        // Notes and ids differ each time, so ten separate notes arrive and three of them exceed
        // the limit.
        auto e = noteOn(40 + i, 100, (uint16_t) (10 + i));
        rig.node.handleMivoEvent(e);
    }

    EXPECT_EQ(g.getNumActiveNotes(), 7);
    mivo::MivoEvent allOff(mivo::MivoEvent::Type::AllNotesOff, 0, 0);
    rig.node.handleMivoEvent(allOff);
    EXPECT_EQ(g.getNumActiveNotes(), 0);
}

TEST(FileGranulator, GrainsRenderStereoOnlyWithoutAllocating)
{
    NodeRig<core::granulator> rig;
    rig.prepare(44100.0, 512, 2);
    rig.set("GrainSize", 20.0);

    // With opposite signs per channel, the maximum on the left and the minimum on the right also
    // show that the channels are not swapped.
    auto file = makeAudioFile(makeAudio(2, 44100, [](int c, int i) { return c == 0 ? 0.5f : -0.5f; }), 44100.0);
    bindData(rig.node, file.get());

    auto e = noteOn(64);
    rig.node.handleMivoEvent(e);

    // A mono block passes unchanged.
    Block mono(1, 512, 0.25f);
    // The note is already held here, so the zero grain count below shows that a mono block does
    // not start a grain either.
    mono.processWith(rig.node);
    EXPECT_EQ(mono.at(0, 511), 0.25f);
    EXPECT_EQ(rig.obj().getNumActiveGrains(), 0);

    Block stereo(2, 512);
    float peakL = 0.0f, peakR = 0.0f;

    {
        // The guard covers just the render loop, and its report is read before the scope closes.
        // The setup above may allocate.
        RealtimeGuard guard;

        // Eight blocks are 4096 samples, more than four grain lengths of 882, so complete fades
        // fall inside the peak search.
        for (int b = 0; b < 8; ++b)
        {
            // Clears the previous output, which would otherwise be the next block's input and
            // could raise the peaks.
            std::fill(stereo.data.begin(), stereo.data.end(), 0.0f);
            stereo.processWith(rig.node);

            for (int i = 0; i < 512; ++i)
            {
                peakL = juce::jmax(peakL, stereo.at(0, i));
                peakR = juce::jmin(peakR, stereo.at(1, i));
            }
        }

        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    EXPECT_GT(rig.obj().getNumActiveGrains(), 0);
    EXPECT_GT(peakL, 0.1f);
    EXPECT_LT(peakR, -0.1f);

    // With Spread 0 every grain starts at the same place and sits in the centre.
    for (const auto& grain : rig.obj().grains)
    {
        if (! grain.isActive())
            continue;

        EXPECT_EQ(grain.leftGain, 1.0f);
        EXPECT_EQ(grain.rightGain, 1.0f);
        EXPECT_EQ(grain.channels[0].data, file->getRangeBuffer().getReadPointer(0));
    }
}

// Steps a bare Grain through its states without a node: 0 rises, 1 holds, 2 falls and 3 is
// finished. With 1000 samples and a fade of 100, the fall starts at 1000 - 100 = 900.
TEST(FileGranulator, AGrainRisesHoldsAndFallsAlongItsPosition)
{
    std::vector<float> samples(1000, 1.0f);
    core::granulator::Grain g;
    // Both channels only refer to the vector's memory, so samples must outlive the grain and must
    // not be resized.
    g.channels[0] = g.channels[1] = { samples.data(), 1000 };
    g.fadeLength = 100;
    // The step is 1 / fadeLength: 100 steps of 0.01 make a full fade.
    g.fadeStep = 0.01f;
    g.state = 0;

    for (int pos = 0; pos < 1000; ++pos)
    {
        g.position = pos;
        g.updateState();
        const int expected = pos < 100 ? 0 : (pos < 900 ? 1 : 2);
        ASSERT_EQ(g.state, expected) << pos;
    }

    // The position equals the size, one past the last sample, and this is where the grain ends.
    g.position = 1000.0;
    g.updateState();
    EXPECT_EQ(g.state, 3);
}

// At 44100 Hz an 80 ms grain has 3528 samples. The middle of the file is sample 2205, and one
// grain length before it is -1323, so the start has to be moved into the file.
TEST(FileGranulator, GrainsNeverReadOutsideAShortFile)
{
    // A 100 ms file with 80 ms grains in the middle: the start would lie before the file.
    NodeRig<core::granulator> rig;
    rig.prepare(44100.0, 512, 2);
    rig.set("Position", 0.5);
    rig.set("Spread", 1.0);

    auto file = makeAudioFile(makeAudio(2, 4410, [](int, int) { return 0.5f; }), 44100.0);
    bindData(rig.node, file.get());
    const auto* begin = file->getRangeBuffer().getReadPointer(0);
    // One past the last sample, so a grain that ends exactly with the file still passes the upper
    // check.
    const auto* end = begin + 4410;

    auto e = noteOn(64);
    rig.node.handleMivoEvent(e);
    Block b(2, 512);

    // 40 blocks are 20480 samples, almost six grain lengths, so several generations of grains are
    // checked.
    for (int block = 0; block < 40; ++block)
    {
        b.processWith(rig.node);

        for (const auto& g : rig.obj().grains)
        {
            if (! g.isActive())
                continue;

            ASSERT_GE(g.channels[0].data, begin);
            ASSERT_LE(g.channels[0].data + g.channels[0].size, end);
        }
    }

    EXPECT_GT(rig.obj().getNumActiveGrains(), 0);

    // A file shorter than one grain starts none.
    auto tiny = makeAudioFile(makeAudio(2, 1000, [](int, int) { return 0.5f; }), 44100.0);
    // These 1000 samples are fewer than the 3528 of a grain. The 20 blocks that follow cover 10240
    // samples, nearly three grain lengths, which leaves time for grains from the old file to run
    // out.
    bindData(rig.node, tiny.get());
    rig.node.handleMivoEvent(e);

    for (int block = 0; block < 20; ++block)
        b.processWith(rig.node);

    EXPECT_EQ(rig.obj().getNumActiveGrains(), 0);
}

// The peak shows that the right output gets signal from a one-channel file; the equal data
// pointers show that both sides read the same memory.
TEST(FileGranulator, AMonoFileFeedsBothChannels)
{
    NodeRig<core::granulator> rig;
    rig.prepare(44100.0, 512, 2);
    rig.set("GrainSize", 20.0);

    auto file = makeAudioFile(makeAudio(1, 44100, [](int, int) { return 0.5f; }), 44100.0);
    bindData(rig.node, file.get());
    auto e = noteOn(64);
    rig.node.handleMivoEvent(e);

    Block b(2, 512);
    float peakR = 0.0f;

    for (int block = 0; block < 8; ++block)
    {
        b.processWith(rig.node);

        for (int i = 0; i < 512; ++i)
            peakR = juce::jmax(peakR, b.at(1, i));
    }

    EXPECT_GT(peakR, 0.1f);

    for (const auto& g : rig.obj().grains)
        if (g.isActive())
            EXPECT_EQ(g.channels[0].data, g.channels[1].data);
}

TEST(FileGranulator, ANoteTransposesAgainstTheSingleFileRoot)
{
    NodeRig<core::granulator> rig;
    rig.prepare(44100.0, 512, 2);
    // Grains of 40 ms read at twice the speed last longer than the time between two starts.
    rig.set("GrainSize", 40.0);
    // 40 ms are 1764 samples, which last 882 output samples at double speed. At pitch 1 and
    // density 0.5 the interval is 441, so grains overlap and some are active after the two blocks.
    rig.set("Density", 0.5);

    auto file = makeAudioFile(makeAudio(2, 44100, [](int, int) { return 0.5f; }), 44100.0);
    bindData(rig.node, file.get());

    auto e = noteOn(76); // an octave above 64
    rig.node.handleMivoEvent(e);
    Block b(2, 512);
    b.processWith(rig.node);
    b.processWith(rig.node);

    // Counts the grains compared, because the loop would also pass with none active.
    int checked = 0;

    for (const auto& g : rig.obj().grains)
    {
        if (g.isActive())
        {
            // Twelve semitones above the root 64 give 2^(12/12) = 2 file samples for each output
            // sample.
            EXPECT_DOUBLE_EQ(g.increment, 2.0);
            ++checked;
        }
    }

    EXPECT_GT(checked, 0);
}
