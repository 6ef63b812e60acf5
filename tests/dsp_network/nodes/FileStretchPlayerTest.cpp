/*
 * Checks a time-stretching file player: its time ratio, transport gate, pitch range and rate
 * conversion, and the audio it renders. StretchRig binds a file, prepares the node and renders
 * cleared stereo blocks one after the other, so the play position runs on between calls. Index
 * ramps are used where an output must be traced to a file position, and sines where stretching
 * rules this out and the frequency is measured instead. Tempo and transport changes reach the node
 * through a syncer that is attached to the handler before the rig is built.
 */
#include "DataNodeTestHelpers.h"
#include "controller/services/DllBoundaryTempoSyncer.h"
#include "dsp_network/nodes/file/StretchPlayerNode.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
juce::AudioSampleBuffer sine(int numChannels, int numSamples, double frequency, double sampleRate)
{
    return makeAudio(numChannels, numSamples, [=](int, int i)
    {
        return 0.5f * (float) std::sin(juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
    });
}

/** The frequency between 200 and 900 Hz (1 Hz steps) where the signal has the most energy. */
double measureFrequency(const std::vector<float>& x, double sampleRate)
{
    // -1 lies below any power, so the first frequency is taken even for silence, which then gives
    // 200.
    double best = 0.0, bestPower = -1.0;

    for (double f = 200.0; f <= 900.0; f += 1.0)
    {
        const auto w = juce::MathConstants<double>::twoPi * f / sampleRate;
        double re = 0.0, im = 0.0;

        // Correlates the signal with a cosine and a sine; the sum of both squares does not depend
        // on the signal's phase. The cost is 701 frequencies times the length, about 14 million
        // steps for 20480 samples.
        for (size_t i = 0; i < x.size(); ++i)
        {
            re += x[i] * std::cos(w * (double) i);
            im += x[i] * std::sin(w * (double) i);
        }

        if (re * re + im * im > bestPower)
        {
            bestPower = re * re + im * im;
            best = f;
        }
    }

    return best;
}

/** A prepared stretch player with a file bound, rendering stereo blocks. */
struct StretchRig
{
    StretchRig(const juce::AudioSampleBuffer& audio, double fileRate, double sampleRate = 44100.0, int blockSize = 512,
               snex::Types::PolyHandler* handler = nullptr)
        : file(makeAudioFile(audio, fileRate)), block(2, blockSize)
    {
        bindData(rig.node, file.get());
        rig.prepare(sampleRate, blockSize, 2, handler);
    }

    /** Renders numBlocks blocks and returns channel 0. */
    std::vector<float> render(int numBlocks, RealtimeReport* report = nullptr)
    {
        std::vector<float> out;
        // Reserved before the guard starts, because a vector that grows inside the loop would show
        // up in the report as an allocation.
        out.reserve((size_t) (numBlocks * block.numSamples));
        RealtimeGuard guard;

        for (int b = 0; b < numBlocks; ++b)
        {
            // A closed gate leaves the block as it is, so a cleared block reads as 0 when nothing
            // plays.
            std::fill(block.data.begin(), block.data.end(), 0.0f);
            block.processWith(rig.node);
            out.insert(out.end(), block.channel(0), block.channel(0) + block.numSamples);
        }

        if (report != nullptr)
            *report = guard.report();

        return out;
    }

    mivo::MultiChannelAudioBuffer::Ptr file;
    NodeRig<core::stretch_player> rig;
    Block block;
};
} // namespace

TEST(FileStretchPlayer, ClockSyncFollowsTheHostTempoAgainstTheFilesTempo)
{
    // The handler and the syncer are declared before the rig, so they are destroyed after the node
    // that was prepared with them.
    snex::Types::PolyHandler handler;
    snex::Types::DllBoundaryTempoSyncer syncer;
    handler.setTempoSyncer(&syncer);

    // Four seconds: eight quarters at 120 BPM.
    StretchRig r(sine(2, 4 * 8000, 440.0, 8000.0), 8000.0, 44100.0, 512, &handler);
    r.rig.set("ClockSync", 1.0);

    EXPECT_DOUBLE_EQ(r.rig.obj().getFileLengthInQuarters(), 8.0);
    // 8 quarters in 4 seconds are 8 * 60 / 4 = 120 BPM. The effective ratio is host tempo / file
    // tempo: 240 / 120 = 2, 90 / 120 = 0.75, and 600 / 120 = 5 is limited to 2.
    EXPECT_DOUBLE_EQ(r.rig.obj().getFileTempo(), 120.0);
    EXPECT_DOUBLE_EQ(r.rig.obj().getEffectiveTimeRatio(), 1.0);

    syncer.tempoChanged(240.0);
    EXPECT_DOUBLE_EQ(r.rig.obj().getEffectiveTimeRatio(), 2.0);
    syncer.tempoChanged(90.0);
    EXPECT_DOUBLE_EQ(r.rig.obj().getEffectiveTimeRatio(), 0.75);
    syncer.tempoChanged(600.0);
    EXPECT_DOUBLE_EQ(r.rig.obj().getEffectiveTimeRatio(), 2.0);

    r.rig.set("ClockSync", 0.0);
    // With the sync off, TimeRatio decides, under the same upper limit of 2.
    r.rig.set("TimeRatio", 1.5);
    EXPECT_DOUBLE_EQ(r.rig.obj().getEffectiveTimeRatio(), 1.5);
    r.rig.set("TimeRatio", 5.0);
    EXPECT_DOUBLE_EQ(r.rig.obj().getEffectiveTimeRatio(), 2.0);
}

TEST(FileStretchPlayer, TheTransportOpensTheGateAtTheClocksPosition)
{
    snex::Types::PolyHandler handler;
    snex::Types::DllBoundaryTempoSyncer syncer;
    handler.setTempoSyncer(&syncer);

    // File and node both run at 8000 Hz and stretching is turned off below, so one output sample
    // is one file sample and the ramp can be read back directly.
    StretchRig r(indexRamp(2, 4 * 8000, 100000.0f), 8000.0, 8000.0, 64, &handler);
    r.rig.set("Enable", 0.0);
    r.rig.set("ClockSync", 1.0);

    // Stopped: the gate is closed and the block stays as it is.
    auto stopped = r.render(1);
    EXPECT_EQ(stopped[10], 0.0f);

    // Starting at quarter 2 of 8 plays from a quarter of the file on.
    syncer.onTransportChange(true, 2.0);
    auto playing = r.render(1);
    // 2 / 8 of the 32000 samples is index 8000.
    EXPECT_NEAR(playing[0] * 100000.0f, 8000.0f, 0.5f);
    EXPECT_NEAR(playing[10] * 100000.0f, 8010.0f, 0.5f);

    syncer.onTransportChange(false, 3.0);
    auto again = r.render(1);
    EXPECT_EQ(again[10], 0.0f);
}

TEST(FileStretchPlayer, PitchIsLimitedToTwoOctaves)
{
    StretchRig r(sine(2, 8000, 440.0, 44100.0), 44100.0);
    // The pitch is in semitones, so two octaves are 24 in each direction.
    r.rig.set("Pitch", 30.0);
    EXPECT_EQ(r.rig.obj().getPitch(), 24.0);
    r.rig.set("Pitch", -30.0);
    EXPECT_EQ(r.rig.obj().getPitch(), -24.0);
    r.rig.set("Pitch", 7.0);
    EXPECT_EQ(r.rig.obj().getPitch(), 7.0);
}

TEST(FileStretchPlayer, AFileAtTheNodesRateNeedsNoResampling)
{
    StretchRig same(sine(2, 8000, 440.0, 44100.0), 44100.0);
    EXPECT_EQ(same.rig.obj().getResampleRatio(), 1.0);
    EXPECT_EQ(same.rig.obj().getResampleMemorySize(), 0);

    StretchRig other(sine(2, 8000, 440.0, 48000.0), 48000.0);
    EXPECT_DOUBLE_EQ(other.rig.obj().getResampleRatio(), 48000.0 / 44100.0);
    // A block of 512 output samples needs 512 * 48000 / 44100 = 557.3 file samples, so there must
    // be room for at least 558.
    EXPECT_GE(other.rig.obj().getResampleMemorySize(), (int) std::ceil(512 * 48000.0 / 44100.0));
}

TEST(FileStretchPlayer, WithoutStretchingTheFileIsCopiedOrInterpolated)
{
    StretchRig r(indexRamp(1, 1000, 100000.0f), 44100.0, 44100.0, 64);
    r.rig.set("Enable", 0.0);

    RealtimeReport report;
    // There are no warm-up blocks here: with stretching off, even the first block must not
    // allocate.
    auto out = r.render(2, &report);
    EXPECT_EQ(report, RealtimeReport {});

    for (int i = 0; i < 128; ++i)
        EXPECT_FLOAT_EQ(out[(size_t) i], (float) i / 100000.0f) << i;

    EXPECT_EQ(r.block.at(1, 5), r.block.at(0, 5)); // a mono file on both channels

    r.rig.set("TimeRatio", 2.0);
    auto fast = r.render(1);
    // 128 samples were already played, and output 10 at double speed lies 20 further, so index 148
    // is read.
    EXPECT_NEAR(fast[10] * 100000.0f, 128.0f + 20.0f, 1e-2f);

    // A mono block is left alone.
    Block mono(1, 64, 0.5f);
    mono.processWith(r.rig.node);
    EXPECT_EQ(mono.at(0, 3), 0.5f);
}

TEST(FileStretchPlayer, StretchingKeepsThePitchAndRendersWithoutAllocating)
{
    for (double ratio : { 0.5, 1.0, 2.0 })
    {
        SCOPED_TRACE(ratio);

        // A 48 kHz file at 44.1 kHz: the engine's output is resampled as well.
        StretchRig r(sine(2, 48000 * 4, 441.0, 48000.0), 48000.0);
        // If the speed changed the pitch, 441 Hz would come out as 220.5 or 882 Hz, both inside
        // the measured range. Without the rate conversion it would be 441 * 44100 / 48000 = 405
        // Hz, outside the 3 % tolerance of about 13 Hz.
        r.rig.set("TimeRatio", ratio);

        r.render(8); // the engine sets up its own buffers on its first blocks

        RealtimeReport report;
        // With the warm-up this makes 48 * 512 = 24576 output samples, about 53500 file samples at
        // ratio 2, so the file of 192000 samples does not wrap.
        auto out = r.render(40, &report);
        EXPECT_EQ(report, RealtimeReport {});
        EXPECT_NEAR(measureFrequency(out, 44100.0), 441.0, 441.0 * 0.03);
    }
}

TEST(FileStretchPlayer, AFileWithoutARateOrSamplesIsIgnored)
{
    // A rate of 0 gives the file no duration to derive a tempo from, so the tempo reads 0 and the
    // ratio under ClockSync stays at 1.
    StretchRig r(makeAudio(2, 1000, [](int, int) { return 0.25f; }), 0.0);
    EXPECT_EQ(r.rig.obj().getFileTempo(), 0.0);
    r.rig.set("ClockSync", 1.0);
    EXPECT_EQ(r.rig.obj().getEffectiveTimeRatio(), 1.0);

    Block b(2, 512, 0.5f);
    b.processWith(r.rig.node);
    // The block's own 0.5 comes out, not the file's 0.25.
    EXPECT_EQ(b.at(0, 100), 0.5f);
}
