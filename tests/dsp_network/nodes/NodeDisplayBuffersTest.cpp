/*
 * Tests how nodes fill and draw the ring buffers that show their state. Binding a buffer to a node
 * with `bindBuffer` gives it a property object, which fixes its size and, for some kinds, draws
 * the curve from the node's settings in `transformReadBuffer`. Other nodes write the values they
 * compute while processing, which `lastWritten` reads back. Where a node writes during processing,
 * a guard checks that this neither allocates nor locks.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/nodes/core/RampNodes.h"
#include "dsp_network/nodes/dynamics/DynamicsNodes.h"
#include "dsp_network/nodes/envelope/AhdsrNode.h"
#include "dsp_network/nodes/envelope/EnvelopeFollower.h"
#include "dsp_network/nodes/envelope/SimpleArNode.h"
#include "dsp_network/nodes/oscillators/OscillatorNodes.h"
#include "ControlNodeTestHelpers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

namespace
{
/** Binds a fresh ring buffer to the node's display slot, as the network's data slot does. */
mivo::SimpleRingBuffer::Ptr bindBuffer(data::display_buffer_base& node)
{
    // The returned pointer shares ownership, so the caller has to keep it for as long as the
    // buffer is to be used; `ExternalData` is given the raw pointer.
    mivo::SimpleRingBuffer::Ptr rb = new mivo::SimpleRingBuffer();
    node.setExternalData(snex::ExternalData(rb.get()), 0);
    return rb;
}

/** The value written last into the first channel. */
float lastWritten(const mivo::SimpleRingBuffer& rb)
{
    const auto& w = rb.getWriteBuffer();
    // The write index points at the next position to fill, so the last value lies one before it.
    // At index 0 the writer has just wrapped, and in a buffer of 256 samples that value is at 255.
    const int i = rb.getWriteIndex() == 0 ? w.getNumSamples() - 1 : rb.getWriteIndex() - 1;
    return w.getSample(0, i);
}

using NamedProperties = data::NamedRingBufferProperties;
} // namespace

// Creates the property objects by their ID alone, without a writer, and checks that each has its
// own fixed size.
TEST(NodeDisplayBuffers, EachPropertyObjectIdGivesItsKindAndSize)
{
    struct Case
    {
        int id;
        int length;
        int channels;
    };

    for (auto c : { Case { 2001, 1024, 1 }, Case { 2002, 9, 1 }, Case { 9000, 256, 1 } })
    {
        auto p = data::RingBufferPropertyFactory::createPropertyObject(c.id, nullptr);
        auto* named = dynamic_cast<NamedProperties*>(p.get());
        ASSERT_NE(named, nullptr) << c.id;
        EXPECT_EQ(named->getTypeId(), c.id);
        EXPECT_EQ((int) named->getProperty("BufferLength"), c.length) << c.id;
        EXPECT_EQ((int) named->getProperty("NumChannels"), c.channels) << c.id;

        // Whatever a writer asks for, the kind keeps its size.
        int asked = 4096;
        // `false` says that the requested value was not accepted; the reference then holds the
        // length to use, so 4096 becomes 9 for the ID 2002.
        EXPECT_FALSE(named->validateInt("BufferLength", asked));
        EXPECT_EQ(asked, c.length);
    }

    // An unknown ID gives a null pointer, so callers have to check the result.
    EXPECT_EQ(data::RingBufferPropertyFactory::createPropertyObject(1234, nullptr), nullptr);
}

// A property object gets its writer as the general base type and has to find out whether it is the
// node it can draw. With a plain `display_buffer_base` the lookup gives null and the buffer must
// stay as it was.
TEST(NodeDisplayBuffers, APropertyObjectWhoseWriterIsOfAnotherKindDrawsNothingFromIt)
{
    data::display_buffer_base stranger;

    for (int id : { 2001, 2002, 9000 })
    {
        auto p = data::RingBufferPropertyFactory::createPropertyObject(id, &stranger);
        auto* named = dynamic_cast<NamedProperties*>(p.get());
        ASSERT_NE(named, nullptr);

        juce::AudioSampleBuffer b(1, 16);
        b.clear();
        // One sample other than 0 among cleared ones shows both kinds of damage: a curve drawn
        // over the buffer and a buffer that was cleared.
        b.setSample(0, 3, 0.25f);
        named->transformReadBuffer(b);
        EXPECT_EQ(b.getSample(0, 3), 0.25f) << id;
        EXPECT_EQ(b.getSample(0, 0), 0.0f) << id;
    }

    EXPECT_EQ(envelope::pimpl::simple_ar_base::PropertyObject(&stranger).getEnvelope(), nullptr);
    EXPECT_EQ(envelope::pimpl::ahdsr_base::AhdsrRingBufferProperties(&stranger).getEnvelope(), nullptr);
    EXPECT_EQ(mivo::OscillatorDisplayProvider::OscillatorDisplayObject(&stranger).getProvider(), nullptr);
}

// Draws the attack and release curve from the parameters alone; no audio is processed in this
// test.
TEST(NodeDisplayBuffers, TheAttackReleaseDisplayDrawsTheCurveOfItsSettings)
{
    NodeRig<envelope::simple_ar<1, RecordingOutputs>> rig;
    rig.prepare(44100.0, 64, 2);
    auto rb = bindBuffer(rig.obj());

    ASSERT_NE(rb->getPropertyObject(), nullptr);
    EXPECT_EQ(rb->getPropertyObject()->getTypeId(), 2001);
    EXPECT_EQ(rb->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ(rb->getWriteBuffer().getNumSamples(), 1024);

    rig.set("Attack", 100.0);
    rig.set("Release", 300.0);

    auto* props = dynamic_cast<envelope::pimpl::simple_ar_base::PropertyObject*>(rb->getPropertyObject().get());
    ASSERT_NE(props, nullptr);
    // The property object reaches the very node the buffer was bound to, so later parameter
    // changes show in the next drawing.
    EXPECT_EQ(props->getEnvelope(), &rig.obj());

    juce::AudioSampleBuffer b(1, 1024);
    b.clear();
    props->transformReadBuffer(b);
    const auto* v = b.getReadPointer(0);

    // Rises from 0 to its top while held, then falls back towards 0 once released.
    const auto top = (int) std::distance(v, std::max_element(v, v + 1024));
    EXPECT_LT(v[0], 0.2f);
    EXPECT_GT(v[top], 0.999f);
    EXPECT_LT(v[1023], 0.05f);

    // Asserts so that the first sample out of order ends the test instead of reporting up to a
    // thousand failures.
    for (int i = 1; i <= top; ++i)
        ASSERT_GE(v[i], v[i - 1]) << i;

    for (int i = top + 1; i < 1024; ++i)
        ASSERT_LE(v[i], v[i - 1]) << i;

    // The attack takes a quarter of the 400 ms the preview shows: the top lies in the first half.
    EXPECT_LT(top, 512);

    // A longer attack moves the top later.
    rig.set("Attack", 300.0);
    props->transformReadBuffer(b);
    // The attack now is 300 of 600 ms, half of the time shown instead of a quarter.
    EXPECT_GT((int) std::distance(v, std::max_element(v, v + 1024)), top);
}

// Unlike the curve above, this buffer holds nine numbers for the envelope's settings, each at a
// fixed index.
TEST(NodeDisplayBuffers, TheAhdsrDisplayShowsItsNineValuesAndFollowsTheStage)
{
    NodeRig<envelope::ahdsr<1, RecordingOutputs>> rig;
    rig.prepare(44100.0, 64, 2);
    auto rb = bindBuffer(rig.obj());

    EXPECT_EQ(rb->getPropertyObject()->getTypeId(), 2002);
    EXPECT_EQ(rb->getWriteBuffer().getNumSamples(), 9);
    EXPECT_EQ(rb->getWriteBuffer().getNumChannels(), 1);

    rig.set("Attack", 50.0);
    rig.set("Sustain", 0.5);
    rig.set("Release", 80.0);

    auto* props = dynamic_cast<envelope::pimpl::ahdsr_base::AhdsrRingBufferProperties*>(rb->getPropertyObject().get());
    ASSERT_NE(props, nullptr);

    juce::AudioSampleBuffer b(1, 9);
    b.clear();
    props->transformReadBuffer(b);

    EXPECT_FLOAT_EQ(b.getSample(0, envelope::pimpl::ahdsr_base::AttackTimeIndex), 50.0f);
    // The sustain level is shown in decibels: 20 * log10(0.5) is about -6.02.
    EXPECT_NEAR(b.getSample(0, envelope::pimpl::ahdsr_base::SustainLevelIndex), -6.0206f, 1e-3f);
    EXPECT_FLOAT_EQ(b.getSample(0, envelope::pimpl::ahdsr_base::ReleaseTimeIndex), 80.0f);

    // Inside the attack the display position lies between stage 0 and 1.
    rig.set("Gate", 1.0);
    Block block(2, 64, 1.0f);

    {
        RealtimeGuard guard;
        // 64 samples at 44100 Hz are about 1.5 ms of the 50 ms attack, so the envelope is still in
        // its first stage afterwards.
        block.processWith(rig.node);
        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    EXPECT_GE(rb->getLastDisplayValue(), 0.0f);
    EXPECT_LT(rb->getLastDisplayValue(), 1.0f);
    EXPECT_EQ(rb->getLastDisplayValue(), rig.obj().getDisplayPosition());
}

// The display computes its own period from the node's settings. It must neither start from a
// playing voice's phase nor move it.
TEST(NodeDisplayBuffers, TheOscillatorDisplayShowsOnePeriodAndLeavesTheVoicesAlone)
{
    NodeRig<core::oscillator<1>> rig;
    rig.prepare(48000.0, 64, 1);
    auto rb = bindBuffer(rig.obj());

    EXPECT_EQ(rb->getPropertyObject()->getTypeId(), 9000);
    EXPECT_EQ(rb->getWriteBuffer().getNumSamples(), 256);

    // 37 samples bring the voice to a position other than 0, so the reset below has something to
    // undo.
    Block block(1, 37);
    block.processWith(rig.node);
    const auto uptime = rig.obj().voiceData.data.getVoice(0).uptime;
    EXPECT_GT(uptime, 0.0);

    auto* props = dynamic_cast<mivo::OscillatorDisplayProvider::OscillatorDisplayObject*>(rb->getPropertyObject().get());
    ASSERT_NE(props, nullptr);

    // Reset first, so the period starts at phase 0.
    rig.node.reset();
    // Not cleared, as the drawing is expected to fill all 256 samples.
    juce::AudioSampleBuffer b(1, 256);
    props->transformReadBuffer(b);

    for (int i = 0; i < 256; i += 8)
        EXPECT_NEAR(b.getSample(0, i), std::sin(2.0 * juce::MathConstants<double>::pi * i / 256.0), 1e-3) << i;

    // Twice the ratio shows two periods.
    rig.set("Freq Ratio", 2.0);
    props->transformReadBuffer(b);
    // With two periods, sample 64 is at 2 * 64 / 256 = half a period, where the sine crosses 0,
    // and sample 32 at a quarter, its peak.
    EXPECT_NEAR(b.getSample(0, 64), 0.0f, 1e-3f);
    EXPECT_NEAR(b.getSample(0, 32), 1.0f, 1e-3f);

    // Drawing the display did not move the voice.
    EXPECT_EQ(rig.obj().voiceData.data.getVoice(0).uptime, 0.0);
}

// Runs different node types through the same steps: a block writes one value per sample, a frame
// one more.
TEST(NodeDisplayBuffers, SignalAndControlNodesWriteWhatTheyComputeIntoTheirDisplay)
{
    // Hides the node type behind two functions, one that creates the node and one that finds its
    // display base, so the loop below needs no templates.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<OpaqueNode>()> make;
        std::function<data::display_buffer_base&(OpaqueNode&)> display;
        float input;
        float expected; // the value written last after one block of input
    };

    // `tag` is a null pointer that only carries the type `T` and is never followed. Both returned
    // functions know `T`, so the cast back from the opaque object fits the object created.
    auto makeCase = [](auto* tag, auto setup)
    {
        using T = std::remove_pointer_t<decltype(tag)>;
        return std::make_pair(
            [setup]
            {
                auto n = std::make_unique<OpaqueNode>();
                n->template create<T>();

                // Calls each parameter with its default before `setup`, so the nodes run with
                // defined settings; the ramp's expected value rests on its default time.
                for (const auto& p : n->getParameterList())
                    p.callback.call((double) p.defaultValue);

                setup(*static_cast<T*>(n->getObjectPtr()));
                return n;
            },
            [](OpaqueNode& n) -> data::display_buffer_base& { return *static_cast<T*>(n.getObjectPtr()); });
    };

    std::vector<Case> cases;

    {
        // The peak of a block whose largest magnitude is 0.75.
        auto p = makeCase((core::peak*) nullptr, [](core::peak&) {});
        cases.push_back({ "peak", p.first, p.second, -0.75f, 0.75f });
    }
    {
        // A ramp of 100 ms at 48 kHz after 64 samples: 64 / 4800.
        auto p = makeCase((core::ramp<1>*) nullptr, [](core::ramp<1>&) {});
        cases.push_back({ "ramp", p.first, p.second, 0.0f, 64.0f / 4800.0f });
    }
    {
        // Nothing above the threshold: the compressor does not duck.
        auto p = makeCase((dynamics::comp*) nullptr, [](dynamics::comp&) {});
        cases.push_back({ "comp", p.first, p.second, 0.001f, 0.0f });
    }

    for (auto& c : cases)
    {
        auto node = c.make();
        node->prepare({ 48000.0, 64, 2, nullptr });
        node->reset();
        auto rb = bindBuffer(c.display(*node));
        EXPECT_EQ(rb->getPropertyObject()->getTypeId(), 1000) << c.name;

        // Counted from here, so that values written earlier don't disturb the checks of 64 and 65.
        const auto before = rb->getNumAvailable();
        Block block(2, 64, c.input);

        {
            RealtimeGuard guard;
            block.processWith(*node);
            EXPECT_EQ(guard.report(), RealtimeReport {}) << c.name;
        }

        EXPECT_EQ(rb->getNumAvailable() - before, 64) << c.name;
        EXPECT_NEAR(lastWritten(*rb), c.expected, 1e-5f) << c.name;

        // A frame writes one value.
        float frame[2] = { c.input, c.input };
        node->processFrame(frame, 2);
        EXPECT_EQ(rb->getNumAvailable() - before, 65) << c.name;
    }
}

// The follower does not write while it processes. The block's level goes into the display when the
// modulation value is fetched, with one entry for each of the block's 64 samples.
TEST(NodeDisplayBuffers, TheFollowerWritesItsLevelWhenItsModulationIsRead)
{
    NodeRig<dynamics::envelope_follower> rig;
    rig.prepare(48000.0, 64, 2);
    auto rb = bindBuffer(rig.obj());

    Block block(2, 64, 0.5f);
    block.processWith(rig.node);
    EXPECT_EQ(rb->getNumAvailable(), 0);

    double v = 0.0;
    EXPECT_TRUE(rig.obj().handleModulation(v));
    EXPECT_EQ(rb->getNumAvailable(), 64);
    // The display shows the same value that was sent as modulation.
    EXPECT_NEAR(lastWritten(*rb), (float) v, 1e-6f);
    EXPECT_GT(v, 0.0);
}

// A node has to run without a display, so writing without a buffer is reported by `false` and does
// nothing else.
TEST(NodeDisplayBuffers, ANodeWithoutABufferWritesNothingAndANewBufferGetsThePreparedSpecs)
{
    NodeRig<core::peak> rig;
    rig.prepare(44100.0, 64, 2);

    // No buffer yet: nothing to write into.
    EXPECT_FALSE(rig.obj().writeToBuffer(0.5, 8));

    mivo::SimpleRingBuffer::Ptr rb = new mivo::SimpleRingBuffer();
    rig.obj().setExternalData(snex::ExternalData(rb.get()), 0);
    // The node was prepared before the buffer came, so it has to pass on the sample rate it
    // remembers when the buffer is bound.
    EXPECT_EQ(rb->getSampleRate(), 44100.0);
    EXPECT_TRUE(rig.obj().writeToBuffer(0.5, 8));
}
