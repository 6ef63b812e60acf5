/*
 * Runs the fft, oscilloscope and goniometer nodes with a real ring buffer bound to each, and
 * checks what they write, how they size the buffer and what they draw. Binding installs a property
 * object on the buffer; it validates length and channel count, and for the fft it also transforms
 * the data for display. Audio goes through the node into the write buffer, and the display paths
 * are made by the property object afterwards. Length changes caused by notes are only noted during
 * the event and applied later on the message thread.
 */
#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/nodes/SignalNodeRig.h"
#include "dsp_network/nodes/analysis/AnalyserNodes.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;
using namespace scriptnode::analyse;

namespace
{
/** An analyser node with a ring buffer bound, as its display-buffer slot binds it. */
template <class NodeType>
struct AnalyserRig
{
    // The buffer must exist before the body runs, because binding it to the node is what installs
    // the property object that properties() looks up.
    AnalyserRig() : rig(SignalNodeRig::make<NodeType>()), buffer(new mivo::SimpleRingBuffer())
    {
        rig.node->bindExternalData(snex::ExternalData(buffer.get()), 0);
    }

    NodeType& node() { return rig.template object<NodeType>(); }

    template <class P>
    P& properties()
    {
        // P has to be the property class that belongs to NodeType, for example Helpers::FFT for
        // fft; a different class makes the cast give null.
        auto* p = dynamic_cast<P*>(buffer->getPropertyObject().get());
        EXPECT_NE(p, nullptr);
        return *p;
    }

    // Both sizes are read from the write buffer, the side the node fills, so they show a resize
    // without any display being involved.
    int length() const { return buffer->getWriteBuffer().getNumSamples(); }
    int channels() const { return buffer->getWriteBuffer().getNumChannels(); }

    SignalNodeRig rig;
    mivo::SimpleRingBuffer::Ptr buffer;
};

const juce::Identifier bufferLength("BufferLength");
const juce::Identifier numChannels("NumChannels");
} // namespace

TEST(AnalyserNodes, BindingInstallsThePropertyObjectOfTheKindAndItsSize)
{
    AnalyserRig<fft> f;
    EXPECT_EQ(f.buffer->getPropertyObject()->getTypeId(), 3001);
    EXPECT_EQ(f.length(), 8192);
    EXPECT_EQ(f.channels(), 1);

    AnalyserRig<oscilloscope> o;
    EXPECT_EQ(o.buffer->getPropertyObject()->getTypeId(), 3002);
    EXPECT_EQ(o.length(), 8192);

    AnalyserRig<goniometer> g;
    EXPECT_EQ(g.buffer->getPropertyObject()->getTypeId(), 3003);
    EXPECT_EQ(g.channels(), 2);

    // Preparing follows the network's channels within what the kind allows.
    f.rig.prepare(44100.0, 2);
    // Only the oscilloscope follows the network here: it goes to two channels, while the fft stays
    // at one and the goniometer keeps two even when prepared with one.
    o.rig.prepare(44100.0, 2);
    g.rig.prepare(44100.0, 1);
    EXPECT_EQ(f.channels(), 1);
    EXPECT_EQ(o.channels(), 2);
    EXPECT_EQ(g.channels(), 2);
    EXPECT_EQ(o.buffer->getSampleRate(), 44100.0);

    // The factory serves the same kinds by id, as saved networks ask for them.
    Helpers::registerPropertyObjects();

    for (int id : { 3001, 3002, 3003 })
    {
        auto p = data::RingBufferPropertyFactory::createPropertyObject(id, nullptr);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p->getTypeId(), id);
    }
}

TEST(AnalyserNodes, BufferLengthsAndChannelCountsAreValidatedPerKind)
{
    struct Case
    {
        // The first value is what a caller asks for, the others are what each kind makes of it.
        int requested, fftLength, oscLength, gonioLength;
    };

    // The fft rounds up to a power of two, so 3000 becomes 4096. The oscilloscope and the
    // goniometer keep 3000 as it is. Requests outside the limits are clamped: 100 becomes 1024,
    // 128 and 512, and 100000 becomes 32768, 65536 and 32768.
    for (const auto& c : { Case { 3000, 4096, 3000, 3000 }, Case { 100, 1024, 128, 512 }, Case { 100000, 32768, 65536, 32768 },
                           Case { 4096, 4096, 4096, 4096 } })
    {
        AnalyserRig<fft> f;
        AnalyserRig<oscilloscope> o;
        AnalyserRig<goniometer> g;
        f.properties<Helpers::FFT>().setProperty(bufferLength, c.requested);
        o.properties<Helpers::Oscilloscope>().setProperty(bufferLength, c.requested);
        g.properties<Helpers::GonioMeter>().setProperty(bufferLength, c.requested);
        EXPECT_EQ(f.length(), c.fftLength) << c.requested;
        // The stored property has to show the corrected length as well, or it would disagree with
        // the buffer it describes.
        EXPECT_EQ((int) f.properties<Helpers::FFT>().getProperty(bufferLength), c.fftLength);
        EXPECT_EQ(o.length(), c.oscLength) << c.requested;
        EXPECT_EQ(g.length(), c.gonioLength) << c.requested;
    }

    struct ChannelCase
    {
        int requested, fftChannels, oscChannels, gonioChannels;
    };

    for (const auto& c : { ChannelCase { 0, 1, 1, 2 }, ChannelCase { 5, 1, 2, 2 }, ChannelCase { 1, 1, 1, 2 } })
    {
        Helpers::FFT f;
        Helpers::Oscilloscope o;
        Helpers::GonioMeter g;
        // validateInt corrects its argument in place, so each kind needs its own copy of the
        // request.
        int a = c.requested, b = c.requested, d = c.requested;
        f.validateInt(numChannels, a);
        o.validateInt(numChannels, b);
        g.validateInt(numChannels, d);
        EXPECT_EQ(a, c.fftChannels);
        EXPECT_EQ(b, c.oscChannels);
        EXPECT_EQ(d, c.gonioChannels);
    }
}

TEST(AnalyserNodes, ProcessingCopiesTheAudioUnchangedAndTheFftTakesOnlyTheFirstChannel)
{
    AnalyserRig<fft> f;
    AnalyserRig<goniometer> g;
    f.rig.prepare(44100.0, 2, 256);
    g.rig.prepare(44100.0, 2, 256);
    // The ring is made twice as long as the audio, so 512 available samples means that the data
    // has not wrapped and sample 100 still lies at index 100.
    f.properties<Helpers::FFT>().setProperty(bufferLength, 1024);
    g.properties<Helpers::GonioMeter>().setProperty(bufferLength, 512);

    auto x = sine(2, 512, 1000.0, 44100.0);
    // The second channel becomes the first times -0.5, so swapped, mixed or dropped channels would
    // show in the comparisons.
    for (auto& s : x[1])
        s *= -0.5f;

    // The run works in place, so the reference copy has to be taken before it.
    auto expected = x;
    auto y = x;
    f.rig.run(x, false, 256);
    g.rig.run(y, false, 256);
    EXPECT_EQ(x, expected);
    EXPECT_EQ(y, expected);

    EXPECT_EQ(f.channels(), 1);
    EXPECT_EQ(f.buffer->getNumAvailable(), 512);
    EXPECT_EQ(f.buffer->getWriteBuffer().getSample(0, 100), expected[0][100]);

    // 512 samples filled the goniometer's 512 exactly: both channels as they came.
    for (int i = 0; i < 512; i += 37)
    {
        EXPECT_EQ(g.buffer->getWriteBuffer().getSample(0, i), expected[0][(size_t) i]);
        EXPECT_EQ(g.buffer->getWriteBuffer().getSample(1, i), expected[1][(size_t) i]);
    }
}

TEST(AnalyserNodes, OscilloscopeFollowsNoteOnsToAMultipleOfThePeriod)
{
    struct Case
    {
        int note;
        int expectedLength;
    };

    // A4 at 44.1 kHz: 100.227 samples, doubled to 200.45 -> 200; A3 needs no doubling; note 120
    // (8372 Hz): 5.27 samples doubled five times to 168.56 -> 169.
    for (const auto& c : { Case { 69, 200 }, Case { 57, 200 }, Case { 21, 1604 }, Case { 120, 169 } })
    {
        AnalyserRig<oscilloscope> o;
        o.rig.prepare(44100.0, 2);

        mivo::MivoEvent e(mivo::MivoEvent::Type::NoteOn, (uint8_t) c.note, 100);
        {
            // The guard covers only the event call, which must do nothing that is forbidden on the
            // audio thread; pumping messages below happens after it has ended.
            mivo::test::RealtimeGuard guard;
            o.rig.node->handleMivoEvent(e);
            EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});
        }

        // The new length is stored as pending at once, while the buffer still has its old one. For
        // note 21, 44100 / 27.5 Hz is 1603.6, which rounds to 1604.
        EXPECT_EQ(o.node().getPendingBufferLength(), c.expectedLength) << c.note;
        EXPECT_EQ(o.length(), 8192); // resized on the message thread only
        // Pumping the message loop lets the queued resize run; it must change the length and leave
        // the two channels alone.
        EXPECT_TRUE(mivo::test::pumpUntil([&] { return o.length() == c.expectedLength; }));
        EXPECT_EQ(o.channels(), 2);
    }

    // Note-offs change nothing; a buffer without a rate gives 0, which the resize limits to 128.
    AnalyserRig<oscilloscope> o;
    mivo::MivoEvent off(mivo::MivoEvent::Type::NoteOff, 69, 0);
    o.rig.node->handleMivoEvent(off);
    EXPECT_EQ(o.node().getPendingBufferLength(), 0);

    // With a rate of 0 the period is 0 too, and doubling 0 never reaches a minimum length, so this
    // case must end without the doubling.
    o.buffer->setSampleRate(0.0);
    mivo::MivoEvent on(mivo::MivoEvent::Type::NoteOn, 69, 100);
    o.rig.node->handleMivoEvent(on);
    // Calling the update directly applies the pending length now, without waiting for the message
    // loop.
    o.node().handleAsyncUpdate();
    EXPECT_EQ(o.length(), 128);
}

TEST(AnalyserNodes, FftPropertiesAreClampedAndStored)
{
    Helpers::FFT f;
    EXPECT_EQ((int) f.getProperty(bufferLength), 8192);
    EXPECT_EQ(f.getProperty("WindowType").toString(), "Blackman Harris");

    // The upper limit of -100 lies below the lower one of -80 and is raised to it, so the range is
    // never reversed.
    f.setProperty("DecibelRange", juce::Array<juce::var> { -80.0, -100.0 });
    EXPECT_EQ(f.decibelMin, -80.0f);
    EXPECT_EQ(f.decibelMax, -80.0f);
    f.setProperty("DecibelRange", 3); // not an array: ignored
    EXPECT_EQ(f.decibelMin, -80.0f);

    // A decay of 1 would hold a peak forever, so the value is capped just below it; the gamma has
    // a floor of 0.1 in the same way.
    f.setProperty("Decay", 1.0);
    EXPECT_FLOAT_EQ(f.decay, 0.99999f);
    f.setProperty("YGamma", 0.0);
    EXPECT_FLOAT_EQ(f.yGamma, 0.1f);
    f.setProperty("WindowType", "Hann");
    EXPECT_EQ(f.windowType, 3);
    // An unknown window name leaves the last valid choice in place instead of going back to the
    // default.
    f.setProperty("WindowType", "NoSuchWindow");
    EXPECT_EQ(f.windowType, 3);
}

TEST(AnalyserNodes, FftTransformPutsASineIntoItsBinAndDecaysPeaks)
{
    constexpr int n = 1024;
    Helpers::FFT f;
    // With a rectangular window and a whole number of periods nothing leaks into neighbouring
    // bins, which makes the expected values exact enough to check.
    f.setProperty("WindowType", "Rectangle");
    f.setProperty("Decay", 0.0);

    // Exactly 64 periods: all energy in bin 64, shown at entry 63.
    juce::AudioBuffer<float> b(1, n);
    for (int i = 0; i < n; ++i)
        b.setSample(0, i, std::sin(juce::MathConstants<float>::twoPi * 64.0f * (float) i / (float) n));

    // The transform overwrites its argument, so it gets a copy; the sine in b is needed again for
    // the comparison and the last pass.
    auto first = b;
    f.transformReadBuffer(first);
    int peak = 0;
    // Bin k is shown at entry k - 1 and bin 0 is left out, so these 511 entries hold bins 1 to
    // 511.
    for (int i = 0; i < n / 2 - 1; ++i)
        if (first.getSample(0, i) > first.getSample(0, peak))
            peak = i;

    EXPECT_EQ(peak, 63);
    EXPECT_NEAR(first.getSample(0, 63), 0.5f, 1e-3f); // |X| = n/2, scaled by 1/n
    EXPECT_LT(first.getSample(0, 0), 1e-4f); // bin 1: nothing there

    // The upper half holds no spectrum: it keeps the input, scaled like the rest.
    EXPECT_FLOAT_EQ(first.getSample(0, n - 1), b.getSample(0, n - 1) / (float) n);

    // With peak decay a falling value keeps decay x the last one; a rising one jumps.
    f.setProperty("UsePeakDecay", true);
    f.setProperty("Decay", 0.5);
    juce::AudioBuffer<float> silence(1, n);
    silence.clear();
    // This relies on f remembering the values of the pass before: silence would give 0, but 0.5 x
    // 0.5 = 0.25 is larger and is kept.
    f.transformReadBuffer(silence);
    EXPECT_NEAR(silence.getSample(0, 63), 0.25f, 1e-3f);

    auto again = b;
    // The decayed value would now be about 0.125, so the new 0.5 wins and is shown without any
    // smoothing.
    f.transformReadBuffer(again);
    EXPECT_NEAR(again.getSample(0, 63), 0.5f, 1e-3f);
}

TEST(AnalyserNodes, DisplayPathsStayInsideTheirDataAndArea)
{
    // The rate given to the buffer affects how bins map to frequencies, not the samples, which
    // stay a 44.1 kHz sine. A rate of 0 must still give a path.
    for (const double rate : { 8000.0, 44100.0, 0.0 })
    {
        AnalyserRig<fft> f;
        f.properties<Helpers::FFT>().setProperty(bufferLength, 1024);
        f.buffer->setSampleRate(rate);

        // 4096 samples go through a ring of 1024, so the write position wraps several times before
        // the path is drawn.
        auto x = sine(1, 4096, 440.0, 44100.0, 0.5f);
        f.rig.processBlocks(x, 512);
        juce::AudioBuffer<float> read;
        f.buffer->setupReadBuffer(read);

        // Low rates put the columns' bins past the data: they are limited to it.
        for (const auto w : { 400.0f, 5.0f, 3.0f })
        {
            const auto p = f.properties<Helpers::FFT>().createPath({ 0.0f, 0.0f, w, 200.0f });

            // Areas of 5 pixels or less are too narrow to draw in and give an empty path, whatever
            // the rate.
            if (w <= 5.0f)
                EXPECT_TRUE(p.isEmpty());
            else
                EXPECT_FALSE(p.isEmpty()) << rate;
        }
    }

    AnalyserRig<oscilloscope> o;
    o.rig.prepare(44100.0, 2);
    o.properties<Helpers::Oscilloscope>().setProperty(bufferLength, 1024);
    auto x = sine(2, 1024, 440.0, 44100.0, 0.5f);
    o.rig.processBlocks(x, 512);
    juce::AudioBuffer<float> read;
    o.buffer->setupReadBuffer(read);

    // A width of 0 only has to return without failing, since there are no bounds to check for it.
    for (const auto w : { 300.0f, 0.0f })
    {
        const auto p = o.properties<Helpers::Oscilloscope>().createPath({ 10.0f, 10.0f, w, 100.0f });
        const auto bounds = p.getBounds();

        if (w > 0.0f)
        {
            // The path keeps 2 pixels away from each edge, checked with a slack of 0.1: for a
            // width of 300 it lies between 12 and 308 horizontally.
            EXPECT_GE(bounds.getX(), 11.9f);
            EXPECT_LE(bounds.getRight(), 10.0f + w - 1.9f);
            EXPECT_GE(bounds.getY(), 11.9f);
            EXPECT_LE(bounds.getBottom(), 108.1f);
        }
    }
}

TEST(AnalyserNodes, SettingUpAnotherBufferLeavesTheReadBufferWhereDisplaysDrawFrom)
{
    AnalyserRig<oscilloscope> o;
    o.rig.prepare(44100.0, 2);
    o.properties<Helpers::Oscilloscope>().setProperty(bufferLength, 1024);
    auto x = sine(2, 1024, 440.0, 44100.0, 0.5f);
    o.rig.processBlocks(x, 512);

    const auto& read = o.buffer->getReadBuffer();
    ASSERT_EQ(read.getNumChannels(), 2);
    // The addresses are remembered before any other buffer is set up, so a reallocation shows even
    // if the new memory holds the same samples.
    const float* const before[2] = { read.getReadPointer(0), read.getReadPointer(1) };

    // A caller's buffer of another size, or of the same size: sized like the ring, its own memory.
    for (const int size : { 0, 1024 })
    {
        juce::AudioBuffer<float> outside(2, size);
        o.buffer->setupReadBuffer(outside);
        EXPECT_EQ(outside.getNumChannels(), 2);
        EXPECT_EQ(outside.getNumSamples(), 1024);

        // The read buffer still refers to the script buffers, which still live.
        const auto& scriptBuffers = o.buffer->getScriptBuffers();
        ASSERT_EQ(scriptBuffers.size(), 2);

        for (int c = 0; c < 2; ++c)
        {
            auto* vb = dynamic_cast<juce::VariantBuffer*>(scriptBuffers[c].getObject());
            ASSERT_NE(vb, nullptr);
            // The read buffer and the script buffer must share one memory block, and the caller's
            // buffer must have a different one. Otherwise a display could draw from memory that
            // scripts no longer see.
            EXPECT_EQ(read.getReadPointer(c), before[c]);
            EXPECT_EQ(vb->getReadPointer(), before[c]);
            EXPECT_NE(outside.getReadPointer(c), before[c]);
        }

        EXPECT_FALSE(o.properties<Helpers::Oscilloscope>().createPath({ 0.0f, 0.0f, 300.0f, 100.0f }).isEmpty());
    }

    // A resize rebuilds the read buffer itself, at the new size.
    o.properties<Helpers::Oscilloscope>().setProperty(bufferLength, 2048);
    // The old addresses are not compared any more, because the resize may move the memory; what
    // must hold again is that both sides share it.
    EXPECT_EQ(o.buffer->getReadBuffer().getNumSamples(), 2048);
    EXPECT_EQ(o.buffer->getReadBuffer().getReadPointer(0),
              dynamic_cast<juce::VariantBuffer*>(o.buffer->getScriptBuffers()[0].getObject())->getReadPointer());
}

TEST(AnalyserNodes, AreCreatedByTheirFactoryPaths)
{
    struct Entry
    {
        const char* path;
        const char* description;
    };

    for (const auto& e : { Entry { "analyse.fft", "A FFT analyser" }, Entry { "analyse.oscilloscope", "an oscilloscope with optional MIDI input sync" },
                           Entry { "analyse.goniometer", "A goniometer (stereo correlation display)." } })
    {
        // The network is built both ways, and even in a polyphonic one the node has to report
        // itself as monophonic.
        for (bool poly : { false, true })
        {
            NetworkRig net(networkTree("net", node("container.chain", "net", { node(e.path, "a") })), poly);
            auto* n = net.network->getNodeWithId("a");
            ASSERT_NE(n, nullptr) << e.path << net.network->getLastCreationError();
            EXPECT_EQ(n->getNodeDescription(), e.description);
            EXPECT_FALSE(n->isPolyphonic());
            net.prepare(44100.0, 512, 2);

            auto b = rampBuffer(2, 512);
            auto copy = b;
            // The guard starts after the buffers are made, because copying them allocates memory
            // and would be reported.
            mivo::test::RealtimeGuard guard;
            net.network->process(b);
            EXPECT_EQ(guard.report(), mivo::test::RealtimeReport {});

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ(b.getSample(c, i), copy.getSample(c, i));
        }
    }
}
