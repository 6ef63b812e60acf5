/*
 * Tests the envelope nodes and the nodes that end a voice, driven by parameters or note events and
 * read back from processed audio, recorded outputs and the nodes' own state. The envelopes are
 * mostly fed a constant 1, so the processed samples are the envelope itself. Times become sample
 * counts through the sample rate given to prepare; at 44100 Hz, 10 ms are 441 samples. Where
 * voices matter, a PolyHandler goes into prepare and a voice scope around events and processing
 * decides whose state is used. The last test renders one gate pattern in blocks and in frames and
 * compares the curves.
 */
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/envelope/AhdsrNode.h"
#include "dsp_network/nodes/envelope/EnvelopeFollower.h"
#include "dsp_network/nodes/envelope/SimpleArNode.h"
#include "dsp_network/nodes/envelope/VoiceNodes.h"
#include "ControlNodeTestHelpers.h"

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
using SimpleAr = envelope::simple_ar<1, RecordingOutputs>;
using Ahdsr = envelope::ahdsr<1, RecordingOutputs>;

/** The two outputs of an envelope, recorded from now on. */
struct EnvelopeOutputs
{
    // Clears what earlier settings have sent, so it has to be created after them and before the
    // first gate. It keeps a reference, so the rig must outlive it.
    explicit EnvelopeOutputs(RecordingOutputs& o) : outputs(o) { outputs.clear(); }

    const std::vector<double>& value() const { return outputs.values[0]; }
    const std::vector<double>& gate() const { return outputs.values[1]; }

    RecordingOutputs& outputs;
};

mivo::MivoEvent noteOn(int n = 60) { return { mivo::MivoEvent::Type::NoteOn, (uint8_t) n, 100 }; }
mivo::MivoEvent noteOff(int n = 60) { return { mivo::MivoEvent::Type::NoteOff, (uint8_t) n, 0 }; }
// MIDI controller 64 is the sustain pedal; 127 is fully down and 0 is up.
mivo::MivoEvent pedal(bool down) { return { mivo::MivoEvent::Type::Controller, 64, (uint8_t) (down ? 127 : 0) }; }
} // namespace

TEST(EnvelopeNodes, AttackReleaseCoefficientsAndLinearSteps)
{
    NodeRig<SimpleAr> rig;
    rig.prepare(44100.0, 512, 1);
    const auto& s = rig.obj().states.get();

    // The default attack is 10 ms, or 441 samples. Multiplying by the coefficient once per sample
    // leaves 1 % of the distance after that time, so it is the 441st root of 0.01: exp(ln(0.01) /
    // 441) = 0.98961.
    EXPECT_NEAR(s.times.attackCoefficient, 0.98961, 1e-5);
    EXPECT_NEAR(s.times.attackCoefficient, std::exp(std::log(0.01) / 441.0), 1e-12);
    EXPECT_NEAR(s.steps.attackStep, 1.0 / 441.0, 1e-12);
    EXPECT_NEAR(s.steps.releaseStep, 0.9 / 441.0, 1e-12);

    // A time of 0 has no samples to divide by and is a case of its own: coefficient 0 and step 1
    // reach the target in one sample.
    rig.set("Attack", 0.0);
    EXPECT_EQ(rig.obj().states.get().times.attackCoefficient, 0.0);
    EXPECT_EQ(rig.obj().states.get().steps.attackStep, 1.0);
}

TEST(EnvelopeNodes, ALinearAttackReachesOneAtSample441)
{
    NodeRig<SimpleAr> rig;
    // Curve 0.5 is the straight line, where the value after n samples is simply n / 441.
    rig.set("AttackCurve", 0.5);
    rig.prepare(44100.0, 512, 1);
    EnvelopeOutputs out(rig.obj().getParameter());

    rig.set("Gate", 1.0);
    Block b(1, 512, 1.0f);

    // The guard starts after the block has been built, so that only the processing is watched.
    RealtimeGuard guard;
    b.processWith(rig.node);
    EXPECT_EQ(guard.report(), RealtimeReport {});

    // Index 0 already holds one step, 1 / 441, so index 440 holds 441 / 441. The sum of 441 steps
    // needs a tolerance, while the samples after it must be exactly 1 because the ramp stops
    // there.
    EXPECT_NEAR(b.at(0, 0), 1.0f / 441.0f, 1e-6f);
    EXPECT_NEAR(b.at(0, 219), 220.0f / 441.0f, 1e-5f);
    EXPECT_LT(b.at(0, 439), 1.0f);
    EXPECT_NEAR(b.at(0, 440), 1.0f, 1e-6f);
    EXPECT_EQ(b.at(0, 511), 1.0f);

    // Starting: the gate goes to 1, then the value output receives 0 in the same call.
    ASSERT_EQ(out.gate(), std::vector<double> { 1.0 });
    ASSERT_FALSE(out.value().empty());
    EXPECT_EQ(out.value().back(), 0.0);
}

TEST(EnvelopeNodes, AttackReleaseCurvesAndTheEndOfTheRelease)
{
    struct Case
    {
        double curve;
        std::function<float(const envelope::pimpl::SimpleArState&)> expected;
    };

    // curve 0: the exponential value; curve 1: the linear value to the power of pi.
    const Case cases[] = {
        { 0.0, [](const auto& s) { return s.lastValue; } },
        { 1.0, [](const auto& s) { return std::pow((float) s.linear, 3.1415927f); } },
    };

    for (const auto& c : cases)
    {
        NodeRig<SimpleAr> rig;
        rig.set("AttackCurve", c.curve);
        rig.prepare(44100.0, 1, 1);
        rig.set("Gate", 1.0);

        for (int i = 0; i < 200; ++i)
        {
            float frame[1] = { 1.0f };
            rig.node.processFrame(frame, 1);
            // The state is read after the frame, so it is the one the sample was made from. The
            // 200 frames stay inside the attack of 441 samples.
            EXPECT_NEAR(frame[0], c.expected(rig.obj().states.get()), 1e-6f);
        }
    }

    NodeRig<SimpleAr> rig;
    rig.prepare(44100.0, 512, 2);
    EnvelopeOutputs out(rig.obj().getParameter());
    rig.set("Gate", 1.0);

    // Four blocks are 2048 samples, long past the attack time, before the gate goes off.
    for (int i = 0; i < 4; ++i)
    {
        Block b(2, 512, 1.0f);
        b.processWith(rig.node);
        EXPECT_EQ(b.at(0, 100), b.at(1, 100));
    }

    rig.set("Gate", 0.0);

    for (int i = 0; i < 8; ++i)
    {
        Block b(2, 512, 1.0f);
        b.processWith(rig.node);
    }

    // After 4096 more samples the release is over and the node has switched itself off. The gate
    // output got one 1 and one 0, with no repeats in between.
    EXPECT_FALSE(rig.obj().states.get().active);
    EXPECT_EQ(out.gate(), (std::vector<double> { 1.0, 0.0 }));
    EXPECT_EQ(out.value().back(), 0.0);
}

TEST(EnvelopeNodes, OneVoiceEnvelopesTrackKeysAndTheSustainPedal)
{
    NodeRig<SimpleAr> rig;
    rig.prepare(44100.0, 512, 1);
    // A reference into the node, so the target can be checked after each event without processing
    // audio.
    auto& s = rig.obj().states.get();

    auto send = [&](mivo::MivoEvent e) { rig.node.handleMivoEvent(e); };

    // Held keys are counted: letting go of 60 leaves one key, and the target stays at 1 until the
    // last one is released.
    send(noteOn(60));
    send(noteOn(62));
    send(noteOff(60));
    EXPECT_EQ(s.target, 1.0f);
    send(noteOff(62));
    EXPECT_EQ(s.target, 0.0f);

    // With the pedal down, releasing the only key does not start the release. Lifting the pedal
    // does so only if no key is held by then.
    send(pedal(true));
    send(noteOn(60));
    send(noteOff(60));
    EXPECT_EQ(s.target, 1.0f);
    send(noteOn(64));
    send(pedal(false));
    EXPECT_EQ(s.target, 1.0f); // the second key is still held
    send(noteOff(64));
    EXPECT_EQ(s.target, 0.0f);

    send(noteOn(60));
    send(noteOn(61));
    mivo::MivoEvent allOff(mivo::MivoEvent::Type::AllNotesOff, 0, 0);
    // Two keys are down and neither gets a note-off, so this event has to take the count from 2 to
    // 0 by itself. A leftover count would keep later notes from releasing.
    send(allOff);
    EXPECT_EQ(s.target, 0.0f);
    EXPECT_EQ(rig.obj().keysHeld, 0);
}

TEST(EnvelopeNodes, AhdsrRunsThroughItsStages)
{
    NodeRig<Ahdsr> rig;
    // At 44100 Hz attack and hold take about 44 samples each and the decay about 220, so a run of
    // 2000 samples reaches the sustain with room to spare.
    rig.set("Attack", 1.0);
    rig.set("Hold", 1.0);
    rig.set("Decay", 5.0);
    rig.set("Sustain", 0.5);
    rig.set("Release", 5.0);
    rig.prepare(44100.0, 1, 1);
    EnvelopeOutputs out(rig.obj().getParameter());
    auto& s = rig.obj().states.get();

    std::vector<int> stages;
    std::vector<float> values;

    auto run = [&](int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            float frame[1] = { 1.0f };
            rig.node.processFrame(frame, 1);
            values.push_back(frame[0]);

            // Notes a stage only when it changes, so the list gives the order of the stages
            // whatever their length.
            if (stages.empty() || stages.back() != s.stage)
                stages.push_back(s.stage);
        }
    };

    rig.set("Gate", 1.0);
    run(2000);
    EXPECT_EQ(stages, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_NEAR(*std::max_element(values.begin(), values.end()), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(values.back(), 0.5f);

    // The hold keeps the attack level for its 44 samples.
    const auto firstHold = std::find(values.begin(), values.end(), 1.0f) - values.begin();
    // The first sample at exactly 1 marks the end of the 1 ms attack, give or take two samples.
    // Forty samples later is still inside the hold.
    EXPECT_NEAR((double) firstHold, 44.0, 2.0);
    EXPECT_EQ(values[(size_t) firstHold + 40], 1.0f);

    stages.clear();
    rig.set("Gate", 0.0);
    run(2000);
    EXPECT_EQ(stages, (std::vector<int> { envelope::pimpl::ahdsr_base::Release, envelope::pimpl::ahdsr_base::Idle }));
    EXPECT_EQ(values.back(), 0.0f);
    EXPECT_EQ(out.gate(), (std::vector<double> { 1.0, 0.0 }));

    // A gate-on while releasing retriggers from the current value.
    rig.set("Gate", 1.0);
    // 100 samples get past attack and hold, about 88 samples, into the decay. Three samples of a 5
    // ms release then leave the value well above 0.
    run(100);
    rig.set("Gate", 0.0);
    run(3);
    const auto during = s.current_value;
    rig.set("Gate", 1.0);
    // The stage changes in the parameter call itself, before a sample is processed. The next value
    // may not lie below the one reached in the release, which a restart from 0 would break.
    EXPECT_EQ(s.stage, envelope::pimpl::ahdsr_base::Retrigger);
    run(1);
    EXPECT_GE(s.current_value, during);
}

TEST(EnvelopeNodes, AhdsrSustainEdgesAndDisplayValues)
{
    {
        // Sustain above the attack level: the attack ends at the sustain level.
        NodeRig<Ahdsr> rig;
        rig.set("AttackLevel", 0.5);
        rig.set("Sustain", 0.8);
        rig.prepare(44100.0, 512, 1);
        rig.set("Gate", 1.0);
        Block b(1, 2048, 1.0f);
        b.processWith(rig.node);
        EXPECT_EQ(rig.obj().states.get().stage, envelope::pimpl::ahdsr_base::Sustain);
        EXPECT_FLOAT_EQ(b.at(0, 2047), 0.8f);
    }

    {
        // Sustain 0: idle after the decay without any gate-off.
        NodeRig<Ahdsr> rig;
        rig.set("Decay", 10.0);
        rig.set("Sustain", 0.0);
        rig.prepare(44100.0, 512, 1);
        rig.set("Gate", 1.0);

        // Twenty blocks are 10240 samples, about 232 ms, against a decay of 10 ms.
        for (int i = 0; i < 20; ++i)
        {
            Block b(1, 512, 1.0f);
            b.processWith(rig.node);
        }

        EXPECT_EQ(rig.obj().states.get().stage, envelope::pimpl::ahdsr_base::Idle);
        EXPECT_FALSE(rig.obj().states.get().active);
    }

    NodeRig<Ahdsr> rig;
    rig.set("AttackLevel", 0.5);
    rig.set("Sustain", 0.0);
    rig.set("Release", 123.0);
    rig.set("Attack", std::numeric_limits<double>::quiet_NaN());
    // Levels are kept here in decibels and times in milliseconds: 0.5 is 20 * log10(0.5) = -6.02,
    // and a level of 0, which has no finite logarithm, is held at -100. An attack that is not a
    // number counts as 0.
    const auto& d = rig.obj().displayValues;
    EXPECT_NEAR(d[1], -6.0206f, 1e-3f);
    EXPECT_EQ(d[4], -100.0f);
    EXPECT_EQ(d[5], 123.0f);
    EXPECT_EQ(d[0], 0.0f);

    rig.prepare(44100.0, 512, 2);
    EXPECT_EQ(rig.obj().displayInterval, 3);
}

TEST(EnvelopeNodes, PolyphonicEnvelopesGateOnlyTheirVoice)
{
    snex::Types::PolyHandler handler(true);
    NodeRig<envelope::ahdsr<256, RecordingOutputs>> rig;
    rig.prepare(44100.0, 64, 1, &handler);

    {
        // Voice 7 is the current voice while this scope is open, so both the note and the block go
        // to its state.
        snex::Types::PolyHandler::ScopedVoiceSetter vs(handler, 7);
        auto on = noteOn();
        rig.node.handleMivoEvent(on);
        Block b(1, 64, 1.0f);

        RealtimeGuard guard;
        b.processWith(rig.node);
        EXPECT_EQ(guard.report(), RealtimeReport {});
        EXPECT_GT(b.at(0, 63), 0.0f);
    }

    // Outside the scope the voices are read by index. Voice 8 must still be idle, which shows that
    // the note did not start its neighbour.
    EXPECT_NE(rig.obj().states.getVoice(7).stage, envelope::pimpl::ahdsr_base::Idle);
    EXPECT_EQ(rig.obj().states.getVoice(8).stage, envelope::pimpl::ahdsr_base::Idle);
}

TEST(EnvelopeNodes, TheFollowerTracksTheLargestMagnitude)
{
    NodeRig<dynamics::envelope_follower> rig;
    // Without an attack time the follower goes straight to the peak. The magnitude counts, so -0.8
    // in the first channel wins over 0.3 in the second.
    rig.set("Attack", 0.0);
    // Makes the node write the envelope into the signal, which is why both channels hold 0.8
    // afterwards.
    rig.set("ProcessSignal", 1.0);
    rig.prepare(44100.0, 64, 2);

    Block b(2, 64);

    for (int i = 0; i < 64; ++i)
    {
        b.at(0, i) = -0.8f;
        b.at(1, i) = 0.3f;
    }

    RealtimeGuard guard;
    b.processWith(rig.node);
    double v = 0.0;
    // A new value is handed out once: the first call returns true and fills v, and the second
    // returns false because nothing was processed in between.
    EXPECT_TRUE(rig.node.handleModulation(v));
    EXPECT_FALSE(rig.node.handleModulation(v));
    EXPECT_EQ(guard.report(), RealtimeReport {});

    EXPECT_NEAR(v, 0.8, 1e-6);
    EXPECT_NEAR(b.at(0, 63), 0.8f, 1e-6f);
    EXPECT_NEAR(b.at(1, 63), 0.8f, 1e-6f);

    // The release falls 99 % of the way within its time (20 ms here).
    Block silence(2, 882);
    // 882 samples are 20 ms at 44100 Hz, and 1 % of 0.8 is 0.008.
    silence.processWith(rig.node);
    EXPECT_NEAR(rig.obj().state, 0.008, 1e-4);

    // Four channels are not processed.
    Block four(4, 8, 1.0f);
    // The input of 1 would pull the envelope up if it were used, so an unchanged state shows that
    // the block was skipped.
    four.processWith(rig.node);
    EXPECT_NEAR(rig.obj().state, 0.008, 1e-4);
    EXPECT_EQ(four.at(0, 0), 1.0f);
}

TEST(EnvelopeNodes, VoiceManagerAndSilentKillerEndTheRenderingVoice)
{
    struct Resetter : public snex::Types::VoiceResetter
    {
        // Only notes the index, so the test sees which voice was ended and how often.
        void resetVoice(bool, int voiceIndex) override { resets.push_back(voiceIndex); }
        int getNumActiveVoices() const override { return 1; }
        std::vector<int> resets;
    } resetter;

    snex::Types::PolyHandler handler(true);
    handler.setVoiceResetter(&resetter);

    NodeRig<envelope::voice_manager> vm;
    vm.prepare(44100.0, 64, 1, &handler);
    vm.set("Kill Voice", 0.0); // outside a voice: nothing
    EXPECT_TRUE(resetter.resets.empty());

    {
        // Voice 5 is now the current one, so a 0 has a voice to end. A 1 leaves it running.
        snex::Types::PolyHandler::ScopedVoiceSetter vs(handler, 5);
        vm.set("Kill Voice", 1.0);
        EXPECT_TRUE(resetter.resets.empty());
        vm.set("Kill Voice", 0.0);
    }

    EXPECT_EQ(resetter.resets, std::vector<int> { 5 });
    resetter.resets.clear();

    NodeRig<envelope::silent_killer<256>> sk;
    sk.prepare(44100.0, 64, 2, &handler);

    {
        snex::Types::PolyHandler::ScopedVoiceSetter vs(handler, 9);
        auto on = noteOn();
        sk.node.handleMivoEvent(on);
        Block silent(2, 64);
        silent.processWith(sk.node);
        EXPECT_TRUE(resetter.resets.empty()); // the note is still held

        // The note-off alone does not end the voice either, because the next block still carries a
        // signal of 0.1. Voice 9 ends once its note is released and a silent block comes through.
        auto off = noteOff();
        sk.node.handleMivoEvent(off);
        Block loud(2, 64, 0.1f);
        loud.processWith(sk.node);
        EXPECT_TRUE(resetter.resets.empty());

        silent.processWith(sk.node);
    }

    EXPECT_EQ(resetter.resets, std::vector<int> { 9 });
}

TEST(EnvelopeNodes, TheFactoriesCreateTheEnvelopes)
{
    NetworkRig rig(networkTree("net", node("container.chain", "net")), true);

    for (auto path : { "envelope.voice_manager", "envelope.silent_killer", "dynamics.envelope_follower" })
        EXPECT_NE(rig.network->create(path, juce::String(path).fromFirstOccurrenceOf(".", false, false)), nullptr) << path;

    // A node of each type is built before its flags are looked up in the registry by name.
    NodeRig<SimpleAr> ar;
    NodeRig<Ahdsr> ahdsr;
    EXPECT_TRUE(NodeFlagRegistry::hasFlag("ahdsr", NodeFlagRegistry::Flags::IsControlNode));
    EXPECT_TRUE(NodeFlagRegistry::hasFlag("simple_ar", NodeFlagRegistry::Flags::IsProcessingMivoEvent));
}

TEST(EnvelopeNodes, BlocksAndFramesGiveTheSameEnvelope)
{
    auto render = [](auto& rig, bool frames)
    {
        std::vector<float> out;
        // The gate goes on, off and on again at these samples. Each is a multiple of the block
        // size of 300 and so falls on the start of block 0, 10 or 30, which lets both ways of
        // processing see the change at the same sample.
        const int gateChanges[] = { 0, 3000, 9000 };

        for (int blockIndex = 0; blockIndex < 40; ++blockIndex)
        {
            const auto start = blockIndex * 300;

            for (auto g : gateChanges)
                if (g >= start && g < start + 300)
                    rig.set("Gate", g == 3000 ? 0.0 : 1.0);

            Block b(2, 300, 1.0f);

            if (frames)
            {
                for (int i = 0; i < 300; ++i)
                {
                    float f[2] = { b.at(0, i), b.at(1, i) };
                    rig.node.processFrame(f, 2);
                    b.at(0, i) = f[0];
                    b.at(1, i) = f[1];
                }
            }
            else
                b.processWith(rig.node);

            // Collects the first channel only; the second is compared with it at the last sample
            // of the block.
            out.insert(out.end(), b.channel(0), b.channel(0) + 300);
            EXPECT_EQ(b.at(0, 299), b.at(1, 299));
        }

        return out;
    };

    for (double curve : { 0.0, 0.3, 0.5, 0.8 })
    {
        // Two nodes with equal settings, because a render leaves its state behind in the node.
        NodeRig<SimpleAr> a, b;

        for (auto* r : { &a, &b })
        {
            r->set("Attack", 20.0);
            r->set("Release", 30.0);
            r->set("AttackCurve", curve);
            r->prepare(44100.0, 300, 2);
        }

        const auto blocks = render(a, false);
        const auto frames = render(b, true);
        ASSERT_EQ(blocks.size(), frames.size());

        for (size_t i = 0; i < blocks.size(); ++i)
            ASSERT_NEAR(blocks[i], frames[i], 1e-6f) << curve << " " << i;
    }

    NodeRig<Ahdsr> a, b;

    for (auto* r : { &a, &b })
    {
        // Attack, hold and decay add up to 40 ms, or 1764 samples, so they are over before the
        // gate goes off at sample 3000.
        r->set("Attack", 15.0);
        r->set("Hold", 5.0);
        r->set("Decay", 20.0);
        r->set("Release", 40.0);
        r->prepare(44100.0, 300, 2);
    }

    // The two results must be exactly equal here, without the tolerance used for the curves above.
    EXPECT_EQ(render(a, false), render(b, true));
}
