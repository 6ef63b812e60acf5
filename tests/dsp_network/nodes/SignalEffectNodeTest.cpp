/*
 * Checks the effect nodes (haas, fixed delay, reverb, phase delay, sample and hold, bitcrush,
 * faust) against exact sample positions and values, in blocks, in frames or in both. Impulses show
 * where a delay lands, ramps show which input sample was read, and copies taken before processing
 * show what must stay untouched, because the rig works in place. The two longest tests drive
 * mivo::CombAllPassReverb and juce::Reverb side by side with equal input and parameters and demand
 * equal output.
 */
#include "SignalNodeRig.h"
#include "common/RealtimeGuard.h"
#include "dsp_network/nodes/fx/EffectNodes.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

TEST(SignalEffectNodes, HaasDelaysTheFarChannelByUpToTwentyMilliseconds)
{
    struct Case
    {
        double position;
        int left, right;
    };

    for (bool frames : { false, true })
    {
        // Full deflection is 20 ms, or 882 samples at 44100 Hz, and half is 441. A positive
        // position delays the left channel, a negative one the right, and 0 neither.
        for (auto c : { Case { 0.5, 441, 0 }, Case { 1.0, 882, 0 }, Case { -0.5, 0, 441 }, Case { -1.0, 0, 882 }, Case { 0.0, 0, 0 } })
        {
            SCOPED_TRACE(std::to_string(c.position) + (frames ? " frames" : " blocks"));
            auto rig = SignalNodeRig::make<fx::haas<1>>();
            rig.set("Position", c.position);
            rig.prepare(44100.0, 2);

            // 2048 samples leave room for the longest delay, 882, so a missing impulse cannot be
            // mistaken for a late one.
            auto d = impulse(2, 2048);
            rig.run(d, frames, 300);
            EXPECT_EQ(firstNonZero(d[0]), c.left);
            EXPECT_EQ(firstNonZero(d[1]), c.right);
        }
    }
}

TEST(SignalEffectNodes, HaasMovesAtOnceAfterPrepareAndLeavesAMissingSecondChannelAlone)
{
    auto rig = SignalNodeRig::make<fx::haas<256>>();
    rig.prepare(44100.0, 2);
    // Fills the delay line with real signal while the position is still at its default, so that
    // the later change is a move and not a start from silence.
    auto warm = sine(2, 1000, 300.0, 44100.0);
    rig.processBlocks(warm);

    // No crossfade: the first sample after the move is already the input of 441 samples ago.
    rig.set("Position", 0.5);
    auto d = sine(2, 2000, 300.0, 44100.0);
    const auto in = d;
    rig.processBlocks(d);

    // The first 441 outputs come from the warm-up block, which was overwritten in place, so the
    // comparison with this block's input starts after them.
    for (size_t i = 441; i < 2000; ++i)
        ASSERT_EQ(d[0][i], in[0][i - 441]) << i;

    EXPECT_EQ(d[1], in[1]);

    // One channel: nothing to place it against, and no second sample to touch.
    auto mono = sine(1, 512, 300.0, 44100.0);
    const auto monoCopy = mono;
    rig.processBlocks(mono);
    EXPECT_EQ(mono, monoCopy);

    // The second value is a marker beyond the one channel passed in. It must still be 123
    // afterwards.
    float frame[2] = { 0.25f, 123.0f };
    rig.node->processFrame(frame, 1);
    EXPECT_EQ(frame[0], 0.25f);
    EXPECT_EQ(frame[1], 123.0f);
}

TEST(SignalEffectNodes, FixDelayDelaysByWholeSamplesAndCrossfadesChanges)
{
    for (bool frames : { false, true })
    {
        auto rig = SignalNodeRig::make<core::fix_delay>();
        rig.set("DelayTime", 10.0);
        rig.prepare(48000.0, 2);

        auto d = impulse(2, 1024);
        rig.run(d, frames);
        // 10 ms at 48000 Hz is 480 samples. The time is set before prepare, so no fade from
        // another delay is expected here.
        EXPECT_EQ(firstNonZero(d[0]), 480);
        EXPECT_EQ(firstNonZero(d[1]), 480);
        EXPECT_EQ(d[0][480], 1.0f);
    }

    // "FadeTime" 0: a change jumps to the new position.
    auto rig = SignalNodeRig::make<core::fix_delay>();
    rig.set("DelayTime", 10.0);
    rig.set("FadeTime", 0.0);
    rig.prepare(48000.0, 1);
    // Each sample holds its own index, so an output value tells directly which input sample was
    // read.
    auto ramp = std::vector<std::vector<float>>(1, std::vector<float>(4096));

    for (size_t i = 0; i < 4096; ++i)
        ramp[0][i] = (float) i;

    auto first = ramp;
    first[0].resize(2048);
    rig.processBlocks(first);
    rig.set("DelayTime", 20.0);
    std::vector<std::vector<float>> second { std::vector<float>(ramp[0].begin() + 2048, ramp[0].end()) };
    rig.processBlocks(second);
    // 20 ms is 960 samples, so index 2048 reads sample 1088. That sample went in with the first
    // block, which shows the line keeps its history across the change.
    EXPECT_EQ(second[0][0], 2048.0f - 960.0f);

    // With a fade, the change glides from the old position to the new one.
    auto fading = SignalNodeRig::make<core::fix_delay>();
    fading.set("DelayTime", 10.0);
    fading.set("FadeTime", 512.0);
    fading.prepare(48000.0, 1);
    // Copied for its size only: first was already delayed in place, so the loop below writes the
    // ramp into the copy again.
    auto a = first;

    for (size_t i = 0; i < 2048; ++i)
        a[0][i] = (float) i;

    fading.processBlocks(a);
    fading.set("DelayTime", 20.0);
    std::vector<std::vector<float>> b { std::vector<float>(ramp[0].begin() + 2048, ramp[0].end()) };
    fading.processBlocks(b);
    // The three checks follow the 512-sample fade. At its start the old delay of 480 still holds,
    // giving 1568. Half way, at 256, the two positions mix to a delay of 720, giving 1584 within
    // rounding. At 600 the fade is over and the new delay of 960 gives 1688 exactly.
    EXPECT_EQ(b[0][0], 2048.0f - 480.0f);
    EXPECT_NEAR(b[0][256], (2048.0f + 256.0f) - 720.0f, 1.0f);
    EXPECT_EQ(b[0][600], (2048.0f + 600.0f) - 960.0f);
}

TEST(SignalEffectNodes, ReverbOutputsTheWetSignalOnly)
{
    auto rig = SignalNodeRig::make<fx::reverb>();
    rig.prepare(44100.0, 2);
    auto d = impulse(2, 8192);
    rig.run(d, false);

    // The dry impulse is gone; the tail arrives after the comb delays.
    EXPECT_EQ(d[0][0], 0.0f);
    EXPECT_GT(rms(d[0]), 1.0e-4);
    EXPECT_GT(rms(d[1]), 1.0e-4);
    EXPECT_EQ(rig.object<fx::reverb>().r.getParameters().dryLevel, 0.0f);

    auto frames = impulse(2, 4096);
    // A second rig keeps the tail of the block run out of the frame run.
    auto frameRig = SignalNodeRig::make<fx::reverb>();
    frameRig.prepare(44100.0, 2);
    frameRig.run(frames, true);
    EXPECT_EQ(frames[0][0], 0.0f);
    EXPECT_GT(rms(frames[0]), 1.0e-4);

    // "Width" writes the damping; the last of the two decides it.
    rig.set("Damping", 0.8);
    rig.set("Width", 0.2);
    const auto p = rig.object<fx::reverb>().r.getParameters();
    // 0.2 replaces the 0.8 that "Damping" wrote, while the reverb's own width stays at the JUCE
    // default.
    EXPECT_FLOAT_EQ(p.damping, 0.2f);
    EXPECT_FLOAT_EQ(p.width, juce::Reverb::Parameters().width);
}

TEST(SignalEffectNodes, ReverbGivesJucesReverbNumbersBitForBit)
{
    // Stereo and mono at two rates, across parameter changes (smoothed), freezing, a reset and a
    // second preparation at the same rate, in blocks of uneven lengths; under the real-time guard;
    // with the steady path's four lanes and, where the processor has them, its eight.
    for (int lanes : { 4, 8 })
    {
        // hasWideLanes tells whether the processor can run eight lanes. Without them the second
        // round is skipped, not failed.
        if (lanes == 8 && ! mivo::CombAllPassReverb::hasWideLanes())
            continue;

        SCOPED_TRACE(testing::Message() << lanes << " lanes");

        for (double rate : { 44100.0, 48000.0 })
        {
            for (bool stereo : { true, false })
            {
                SCOPED_TRACE(std::to_string(rate) + (stereo ? " stereo" : " mono"));
                juce::Reverb reference;
                mivo::CombAllPassReverb reverb;
                reverb.setWideLanes(lanes == 8);
                reference.setSampleRate(rate);
                reverb.setSampleRate(rate);

                // A fixed seed gives each rate and channel layout a repeatable sequence, so a
                // failing step and sample can be reproduced.
                juce::Random random(5);
                const int lengths[] = { 512, 1, 333, 4096, 17, 2048, 700 };
                int step = 0;

                for (int n : lengths)
                {
                    // The fields assigned below replace what was read, and the same struct goes to
                    // both reverbs, so they have the same targets in each step.
                    auto p = reverb.getParameters();
                    p.roomSize = random.nextFloat();
                    p.damping = random.nextFloat();
                    p.wetLevel = random.nextFloat();
                    p.dryLevel = step % 2 == 0 ? 0.0f : random.nextFloat();
                    p.width = random.nextFloat();
                    // Step 3 is the 4096-sample block. Freezing ends again at step 4, so both
                    // switches are covered.
                    p.freezeMode = step == 3 ? 1.0f : 0.0f;
                    reference.setParameters(p);
                    reverb.setParameters(p);

                    // The reset comes after the new parameters are set and before the block, in
                    // the same order for both reverbs. A different order on one side could give
                    // different glides.
                    if (step == 5)
                    {
                        reference.reset();
                        reverb.reset();
                    }

                    if (step == 6)
                    {
                        reference.setSampleRate(rate);
                        reverb.setSampleRate(rate);
                    }

                    std::vector<float> l((size_t) n), r((size_t) n);

                    for (int i = 0; i < n; ++i)
                    {
                        // The left channel alternates 64 samples of noise with 128 of silence,
                        // while the right has noise throughout.
                        l[(size_t) i] = (i / 64) % 3 == 0 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
                        r[(size_t) i] = random.nextFloat() - 0.5f;
                    }

                    // Both reverbs overwrite their buffers, so the reference needs its own copy of
                    // the input.
                    auto el = l, er = r;

                    if (stereo)
                    {
                        reference.processStereo(el.data(), er.data(), n);
                        // Created after the reference has run, so that the report covers only the
                        // reverb under test.
                        RealtimeGuard guard;
                        reverb.processStereo(l.data(), r.data(), n);
                        EXPECT_EQ(guard.report(), RealtimeReport {});
                    }
                    else
                    {
                        // Mono uses the left buffers alone; the right pair remains two equal
                        // copies and passes the comparison below.
                        reference.processMono(el.data(), n);
                        RealtimeGuard guard;
                        reverb.processMono(l.data(), n);
                        EXPECT_EQ(guard.report(), RealtimeReport {});
                    }

                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ(l[(size_t) i], el[(size_t) i]) << "step " << step << " sample " << i;
                        ASSERT_EQ(r[(size_t) i], er[(size_t) i]) << "step " << step << " sample " << i;
                    }

                    ++step;
                }
            }
        }
    }
}

TEST(SignalEffectNodes, ReverbWithSettledValuesGivesJucesReverbNumbersBitForBit)
{
    // Once no value glides the stereo reverb takes its steady path, four samples at a time between
    // line wraps: runs of every remainder, blocks shorter than four and longer than every line; with
    // four combs in the lanes and, where the processor has them, eight.
    for (int lanes : { 4, 8 })
    {
        if (lanes == 8 && ! mivo::CombAllPassReverb::hasWideLanes())
            continue;

        SCOPED_TRACE(testing::Message() << lanes << " lanes");

        for (double rate : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE(rate);
            juce::Reverb reference;
            mivo::CombAllPassReverb reverb;
            reverb.setWideLanes(lanes == 8);
            auto p = reverb.getParameters();
            p.roomSize = 0.83f;
            p.damping = 0.37f;
            p.wetLevel = 0.6f;
            p.dryLevel = 0.45f;
            p.width = 0.7f;

            // The second round prepares both reverbs again and sets the damping to 0, an edge
            // value that the random parameters above are unlikely to hit.
            for (bool second : { false, true })
            {
                reference.setSampleRate(rate);
                reverb.setSampleRate(rate);
                p.damping = second ? 0.0f : p.damping;
                reference.setParameters(p);
                reverb.setParameters(p);
                juce::Random random(9);

                // 2048 samples come first to give the values time to settle. The short blocks then
                // cover each remainder of a division by four: 5 leaves 1, 6 leaves 2, 7 leaves 3
                // and 4 leaves none.
                for (int n : { 2048, 512, 1, 3, 4, 5, 6, 7, 333, 1500, 4096, 2 })
                {
                    std::vector<float> l((size_t) n), r((size_t) n);

                    for (int i = 0; i < n; ++i)
                    {
                        l[(size_t) i] = (i / 50) % 4 == 0 ? 0.0f : random.nextFloat() * 2.0f - 1.0f;
                        // Every seventh right sample is the exact negative of the left, so the two
                        // cancel when summed.
                        r[(size_t) i] = i % 7 == 0 ? -l[(size_t) i] : random.nextFloat() - 0.5f;
                    }

                    auto el = l, er = r;
                    reference.processStereo(el.data(), er.data(), n);
                    reverb.processStereo(l.data(), r.data(), n);

                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ(l[(size_t) i], el[(size_t) i]) << n << " samples, sample " << i;
                        ASSERT_EQ(r[(size_t) i], er[(size_t) i]) << n << " samples, sample " << i;
                    }
                }
            }
        }
    }
}

TEST(SignalEffectNodes, PhaseDelayIsAFirstOrderAllPass)
{
    // At the Nyquist frequency the coefficient is 0: exactly one sample of delay.
    auto rig = SignalNodeRig::make<fx::phase_delay<1>>();
    rig.prepare(48000.0, 2);
    rig.set("Frequency", 24000.0);
    auto d = impulse(2, 16);
    rig.run(d, false);
    EXPECT_EQ(firstNonZero(d[0]), 1);
    EXPECT_EQ(d[0][1], 1.0f);

    // Elsewhere the magnitude is flat: the energy of the impulse response stays 1.
    rig.set("Frequency", 400.0);
    rig.reset();
    // A full second lets the response die away, so almost none of its energy is cut off.
    auto h = impulse(2, 48000);
    rig.run(h, true);
    double energy = 0.0;

    // An all-pass with unit gain keeps the energy of its input, and a single 1 has an energy of 1.
    // The right channel is read here, the left one above.
    for (float s : h[1])
        energy += (double) s * s;

    EXPECT_NEAR(energy, 1.0, 1.0e-3);
}

TEST(SignalEffectNodes, SampleAndHoldRepeatsEachCapturedValue)
{
    auto rig = SignalNodeRig::make<fx::sampleandhold<1>>();
    rig.set("Counter", 3.0);
    rig.prepare(44100.0, 2);

    for (bool frames : { false, true })
    {
        // Starts the hold again, so that the first sample of each run is captured and the groups
        // begin at index 0.
        rig.reset();
        auto d = std::vector<std::vector<float>>(2, std::vector<float>(16));

        for (size_t i = 0; i < 16; ++i)
            d[0][i] = d[1][i] = (float) i;

        rig.run(d, frames, 5);

        // A counter of 3 means one captured sample and three repeats, a period of four. Integer
        // division finds the start of the group: 7 / 4 * 4 = 4.
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(d[0][i], (float) (i / 4 * 4)) << i;
    }

    // 0.4 rounds to 0 and is raised to 1: every second sample repeats the one before it.
    rig.set("Counter", 0.4);
    rig.reset();
    auto d = std::vector<std::vector<float>>(1, { 1.0f, 2.0f, 3.0f, 4.0f });
    rig.processBlocks(d);
    EXPECT_EQ(d[0], std::vector<float>({ 1.0f, 1.0f, 3.0f, 3.0f }));
}

TEST(SignalEffectNodes, SampleAndHoldHoldsSixteenChannelsAtMost)
{
    auto rig = SignalNodeRig::make<fx::sampleandhold<1>>();
    rig.set("Counter", 64.0);
    rig.prepare(44100.0, 18);

    // This frame is captured and starts a hold of 64 repeats. The 32-sample block below ends
    // before the next capture, so its own input never shows on channels 0 and 1.
    float first[2] = { 0.5f, -0.5f };
    rig.node->processFrame(first, 2);

    // A short block inside the hold fills what is held, and the channels past 16 pass.
    auto d = sine(18, 32, 1000.0, 44100.0);
    const auto copy = d;
    // Placed after the buffers are made, since building vectors allocates memory.
    RealtimeGuard guard;
    rig.processBlocks(d);
    EXPECT_EQ(guard.report(), RealtimeReport {});
    EXPECT_EQ(d[0], std::vector<float>(32, 0.5f));
    EXPECT_EQ(d[1], std::vector<float>(32, -0.5f));
    EXPECT_EQ(d[16], copy[16]);
    EXPECT_EQ(d[17], copy[17]);
}

TEST(SignalEffectNodes, BitcrushQuantisesTowardsZeroOrShiftedUp)
{
    struct Case
    {
        double depth;
        bool bipolar;
        float in, out;
    };

    // In bipolar mode a step is 1 / 2^depth and the remainder is dropped: at depth 4, 0.51 is 8.16
    // steps of 1/16 and becomes 8, or 0.5. The other mode fits rounding up and then subtracting
    // half a step: at depth 1, 0.1 goes to 0.5 and then 0.25. Depth 0 gives the result of 1, and
    // depth 30 that of 16.
    for (auto c : { Case { 1.0, true, 0.7f, 0.5f }, Case { 1.0, true, -0.7f, -0.5f }, Case { 1.0, true, 0.3f, 0.0f },
                    Case { 1.0, false, 0.1f, 0.25f }, Case { 16.0, false, 0.0f, -0.5f / 65536.0f }, Case { 4.0, true, 0.51f, 0.5f },
                    Case { 0.0, true, 0.7f, 0.5f }, Case { 30.0, false, 0.0f, -0.5f / 65536.0f } })
    {
        auto rig = SignalNodeRig::make<fx::bitcrush<256>>();
        rig.set("BitDepth", c.depth);
        rig.set("Mode", c.bipolar ? 1.0 : 0.0);
        rig.prepare(44100.0, 1);

        std::vector<std::vector<float>> d { { c.in } };
        rig.processBlocks(d);
        EXPECT_FLOAT_EQ(d[0][0], c.out) << c.depth << " " << c.in;

        // Taken from the case again, because the block run has overwritten its buffer.
        float frame[1] = { c.in };
        rig.node->processFrame(frame, 1);
        EXPECT_FLOAT_EQ(frame[0], c.out);
    }
}

TEST(SignalEffectNodes, FaustRefusesToPrepare)
{
    auto rig = SignalNodeRig::make<core::faust>();

    try
    {
        rig.prepare(44100.0, 2);
        FAIL() << "prepare must throw";
    }
    catch (Error& e)
    {
        // The whole error is compared, its two numbers included. An exception of another type is
        // not caught here and fails the test.
        EXPECT_EQ(e, (Error { Error::FaustDisabled, 0, 0 }));
    }
}
