/*
 * Plays files whose samples hold their own index, so an output value tells which file position the
 * node read. PlayerRig sets the playback mode, prepares the node at 44100 Hz in stereo and binds
 * the file; tests then change parameters or send notes and decode the output with indexOf. Mode 0
 * runs by gate and frequency ratio, mode 1 takes the input signal as the position, and mode 2
 * waits for a note. The play position carries over from one block to the next, so the order of
 * renders matters.
 */
#include "DataNodeTestHelpers.h"
#include "dsp_network/nodes/file/FilePlayerNode.h"
#include "dsp_network/nodes/file/SampleLookup.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
// A ramp sample holds index / 100000 plus its channel number, so index 50 is 0.0005 on channel 0
// and 1.0005 on channel 1.
constexpr float scale = 100000.0f;

/** The file sample index a ramp value stands for (channel 0 of indexRamp). */
double indexOf(float v) { return (double) v * scale; }

/** A prepared file player with an index-ramp file bound. */
template <int NV = 1>
struct PlayerRig
{
    explicit PlayerRig(int numFileChannels = 2, int numFileSamples = 1000, double fileRate = 44100.0, juce::Range<int> loop = {},
                       int mode = 0)
        : file(makeAudioFile(indexRamp(numFileChannels, numFileSamples, scale), fileRate, loop))
    {
        // The mode is set before the file is bound, so the MIDI test sees a file that arrives
        // while mode 2 is already on.
        rig.set("PlaybackMode", (double) mode);
        rig.prepare(44100.0, 64, 2);
        bindData(rig.node, file.get());
    }

    /** Renders a silent stereo block and returns it. */
    Block render(int numSamples)
    {
        Block b(2, numSamples);
        b.processWith(rig.node);
        return b;
    }

    // Declared before the rig, so this reference is released after the node bound to the file is
    // gone.
    mivo::MultiChannelAudioBuffer::Ptr file;
    NodeRig<core::file_player<NV>> rig;
};
} // namespace

TEST(FilePlayer, StaticModeLoopsTheFileAtTheFrequencyRatio)
{
    PlayerRig<> p(2, 100);

    Block first(2, 64);
    {
        RealtimeGuard guard;
        first.processWith(p.rig.node);
        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_NEAR(indexOf(first.at(0, i)), (double) i, 1e-3) << i;
        EXPECT_NEAR(first.at(1, i), first.at(0, i) + 1.0f, 1e-5) << i;
    }

    // Closing and opening the gate rewinds to 0; without it the next block would go on from index
    // 64.
    p.rig.set("Gate", 0.0);
    p.rig.set("Gate", 1.0);
    p.rig.set("FreqRatio", 2.0);
    auto b = p.render(64);

    // Double speed, wrapping inside the 100-sample file.
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(indexOf(b.at(0, i)), (double) ((2 * i) % 100), 1e-3) << i;
}

TEST(FilePlayer, StaticModeWrapsInsideTheFilesLoop)
{
    // Plays 0 to 59 once, then repeats 40 to 59: output 60 reads index 40 again and output 63
    // reads 43.
    PlayerRig<> p(2, 100, 44100.0, { 40, 60 });
    p.rig.set("FreqRatio", 1.0);
    auto b = p.render(64);

    for (int i = 0; i < 64; ++i)
    {
        const auto expected = i < 40 ? i : 40 + (i - 40) % 20;
        EXPECT_NEAR(indexOf(b.at(0, i)), (double) expected, 1e-3) << i;
    }
}

TEST(FilePlayer, TheGateStopsAndRestartsFromTheBeginning)
{
    PlayerRig<> p(2, 1000);
    p.render(64);

    p.rig.set("Gate", 0.0);
    auto stopped = p.render(64);
    // If the gate were still open, this sample would read index 74 and not be 0.
    EXPECT_EQ(stopped.at(0, 10), 0.0f);

    p.rig.set("Gate", 1.0);
    auto restarted = p.render(64);
    EXPECT_NEAR(indexOf(restarted.at(0, 0)), 0.0, 1e-3);
    EXPECT_NEAR(indexOf(restarted.at(0, 10)), 10.0, 1e-3);
}

TEST(FilePlayer, MidiModePlaysAnOctaveUpAtDoubleSpeed)
{
    struct Case
    {
        int note;
        double rootFrequency;
        double expectedSpeed;
    };

    const Case cases[] = {
        { 69, 440.0, 1.0 },
        { 81, 440.0, 2.0 },
        { 57, 440.0, 0.5 },
        { 69, 10000.0, 440.0 / 8000.0 }, // the root frequency is limited to 8000 Hz
    };

    for (const auto& c : cases)
    {
        PlayerRig<> p(2, 5000, 44100.0, {}, 2);
        p.rig.set("RootFrequency", c.rootFrequency);

        // A file bound in MIDI mode waits for a note.
        auto silent = p.render(64);
        EXPECT_EQ(silent.at(0, 32), 0.0f);

        auto e = noteOn(c.note);
        p.rig.node.handleMivoEvent(e);
        auto b = p.render(64);

        EXPECT_NEAR(indexOf(b.at(0, 0)), 0.0, 1e-3);
        // The speed is note frequency over root frequency. Note 81 is 880 Hz, so 880 / 440 = 2 and
        // output 40 reads index 80. With the limited root, 40 * 0.055 gives 2.2.
        EXPECT_NEAR(indexOf(b.at(0, 40)), 40.0 * c.expectedSpeed, 1e-2) << c.note;
    }
}

TEST(FilePlayer, SignalInModeReadsTheFileAtTheInputPosition)
{
    PlayerRig<> p(2, 1001);
    p.rig.set("PlaybackMode", 1.0);

    Block b(2, 5);
    // Channel 0 carries the position for both outputs. It is multiplied by the file's 1001 samples
    // and held within 0 to 1000: 0.5 gives 500.5, and 1.0 gives 1001, which is held at 1000.
    const float inputs[] = { 0.0f, 0.5f, 1.0f, -0.3f, 1.7f };

    for (int i = 0; i < 5; ++i)
        b.at(0, i) = inputs[i];

    b.processWith(p.rig.node);

    EXPECT_NEAR(indexOf(b.at(0, 0)), 0.0, 1e-3);
    EXPECT_NEAR(indexOf(b.at(0, 1)), 500.5, 1e-2);
    EXPECT_NEAR(indexOf(b.at(0, 2)), 1000.0, 1e-2); // the last sample
    EXPECT_NEAR(indexOf(b.at(0, 3)), 0.0, 1e-3);    // below 0 holds the first sample
    EXPECT_NEAR(indexOf(b.at(0, 4)), 1000.0, 1e-2); // above 1 holds the last
    EXPECT_NEAR(b.at(1, 1), b.at(0, 1) + 1.0f, 1e-4);
}

TEST(FilePlayer, WithoutAFileSignalInClearsAndTheOtherModesPass)
{
    NodeRig<core::file_player<1>> rig;
    rig.prepare(44100.0, 64, 2);

    Block passing(2, 16, 0.5f);
    passing.processWith(rig.node);
    EXPECT_EQ(passing.at(1, 15), 0.5f);

    // In mode 1 the input is a position and not audio, so without a file it is cleared rather than
    // passed on.
    rig.set("PlaybackMode", 1.0);
    Block cleared(2, 16, 0.5f);
    cleared.processWith(rig.node);
    EXPECT_EQ(cleared.at(0, 3), 0.0f);
    EXPECT_EQ(cleared.at(1, 15), 0.0f);
}

TEST(FilePlayer, AMonoFilePlaysOnBothChannels)
{
    for (int mode : { 0, 1 })
    {
        PlayerRig<> p(1, 1000);
        p.rig.set("PlaybackMode", (double) mode);

        Block b(2, 32);

        for (int i = 0; i < 32; ++i)
            b.at(0, i) = (float) i / 1000.0f;

        b.processWith(p.rig.node);

        // Mode 0 adds the file to the block, so channel 0 still contains its input i / 1000, which
        // is subtracted before comparing. Mode 1 replaces the input, so both channels are equal.
        for (int i = 0; i < 32; ++i)
            EXPECT_NEAR(b.at(1, i), mode == 1 ? b.at(0, i) : b.at(0, i) - (float) i / 1000.0f, 1e-6) << mode << " " << i;
    }

    float frame[2] = { 0.25f, 0.0f };
    PlayerRig<> p(1, 1000);
    p.rig.set("PlaybackMode", 1.0);
    // Single frames use the same mapping as blocks: 0.25 * 1000 samples is index 250, written to
    // both channels.
    p.rig.node.processFrame(frame, 2);
    EXPECT_EQ(frame[0], frame[1]);
    EXPECT_NEAR(indexOf(frame[0]), 250.0, 1e-2);
}

TEST(FilePlayer, EachVoiceOfThePolyphonicPlayerKeepsItsOwnNote)
{
    snex::Types::PolyHandler handler(true);
    auto file = makeAudioFile(indexRamp(2, 5000, scale), 44100.0);
    NodeRig<core::file_player<256>> rig;
    rig.prepare(44100.0, 64, 2, &handler);
    bindData(rig.node, file.get());
    rig.set("PlaybackMode", 2.0);

    // Renders one block for a voice. Note 0 sends no event, so the voice goes on from where it
    // stopped. The setter must live until the block is processed, because it selects the voice for
    // the event and for the rendering.
    auto renderVoice = [&](int voice, int note)
    {
        snex::Types::PolyHandler::ScopedVoiceSetter vs(handler, voice);

        if (note > 0)
        {
            auto e = noteOn(note);
            rig.node.handleMivoEvent(e);
        }

        Block b(2, 64);
        b.processWith(rig.node);
        return indexOf(b.at(0, 20));
    };

    // Both voices advance one block first, voice 3 to index 64 and voice 7 at double speed to 128.
    // In the second round voice 7 reads 128 + 2 * 20 = 168, so neither voice has moved the other.
    renderVoice(3, 69);
    renderVoice(7, 81);
    EXPECT_NEAR(renderVoice(3, 0), 84.0, 1e-2);  // voice 3 at speed 1: 64 + 20
    EXPECT_NEAR(renderVoice(7, 0), 168.0, 1e-2); // voice 7 at speed 2
}
