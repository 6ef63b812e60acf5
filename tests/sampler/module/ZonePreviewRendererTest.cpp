/*
 * Renders sampler zones over a known ramp and checks frames, lengths and rates against values
 * worked out by hand. PreviewRig writes the ramp file, loads it as a one-zone sample map and
 * renders that zone at 44100 Hz, so comparing a frame with rampValue shows which source frame it
 * came from. The loop arithmetic is also checked without a sampler, on a plain buffer given to
 * makeLoopedBuffer. One test takes the way through the preview handler instead: a listener copies
 * what is played, and the zone's state is compared before and after.
 */
#include "SamplerTestRig.h"

#include "controller/services/BufferPreview.h"
#include "sampler/sound/ZonePreviewRenderer.h"

#include <cmath>
#include <cstring>

using namespace mivo;
using namespace mivo::test;
namespace ids = SamplePropertyIds;

namespace
{
// Frame counts at 44100 Hz: 0.5 * 44100 = 22050 and 3 * 44100 = 132300.
constexpr int halfSecond = 22050;
constexpr int threeSeconds = 132300;

/** A sampler with one zone over a ramp of numFrames, with extra properties on its element. */
struct PreviewRig
{
    // The wave file has to exist before the map that names it is loaded, and the properties go
    // into the map's tree before loading, so the zone is created with them.
    explicit PreviewRig (int numFrames, std::initializer_list<std::pair<juce::Identifier, juce::var>> properties = {})
    {
        writeRampWav (rig.mc.samples().getChildFile ("ramp.wav"), numFrames);
        auto map = makeMap ({ { "ramp.wav", 48, 72, 0, 127, 1, 60 } });

        for (auto& [id, v] : properties)
            map.getChild (0).setProperty (id, v, nullptr);

        rig.sampler->loadSampleMapFromTree (map);
    }

    ModulatorSamplerSound* zone() const { return rig.sampler->getZone (0); }

    ZonePreviewRenderer::Preview render (int startOffset = 0) const
    {
        // A new renderer is built for each call, so no renderer state carries over when a test
        // renders the same zone with several offsets.
        return ZonePreviewRenderer (zone(), 0, startOffset).render (44100.0);
    }

    SamplerRig rig;
};

/** The bytes of a preload buffer's first frames, to see that nothing wrote into it. */
std::vector<char> preloadBytes (const SampleBuffer& b)
{
    // The samples are copied as raw bytes, so the stride must fit the storage: 4 bytes for a
    // float, 2 for a 16-bit integer.
    const int bytesPerSample = b.isFloatingPoint() ? 4 : 2;
    // A shorter buffer is taken whole; from a longer one the first 4096 frames of each channel are
    // compared.
    const int num = juce::jmin (b.getNumSamples(), 4096);
    std::vector<char> bytes;

    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        const auto* p = static_cast<const char*> (b.getReadPointer (c, 0));
        bytes.insert (bytes.end(), p, p + num * bytesPerSample);
    }

    return bytes;
}

// Keeps its own copy of the samples, so a test can look at them after the callback has returned
// and the listener is removed. Stop notifications are ignored, which leaves the last started
// buffer in place.
struct CapturingListener : public BufferPreviewListener
{
    void previewStateChanged (bool isPlaying, const juce::AudioSampleBuffer& b) override
    {
        if (isPlaying)
        {
            lastBuffer.makeCopyOf (b);
            ++numStarts;
        }
    }

    juce::AudioSampleBuffer lastBuffer;
    int numStarts = 0;
};
} // namespace

TEST (ZonePreviewRenderer, PitchSetsTheRateAndGainsScaleTheWholeBuffer)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<juce::Identifier, juce::var>> properties;
        // Pitch is in cents and changes only the reported rate, by 2^(cents / 1200): 100 gives
        // about 46722 Hz and -50 about 42845 Hz. The number of frames stays at halfSecond in every
        // case.
        double rate;
        // Linear factors: -6 dB is 10^(-6 / 20) = 0.50118723. At -100 the expected factor is 0,
        // not 10^(-100 / 20) = 0.00001.
        float gainLeft, gainRight;
    };

    const Case cases[] = {
        { "nothing set", {}, 44100.0, 1.0f, 1.0f },
        { "a semitone up", { { ids::Pitch, 100 } }, 44100.0 * std::pow (2.0, 1.0 / 12.0), 1.0f, 1.0f },
        { "half a semitone down", { { ids::Pitch, -50 } }, 44100.0 * std::pow (2.0, -0.5 / 12.0), 1.0f, 1.0f },
        { "pan 0 leaves both channels alone", { { ids::Pan, 0 } }, 44100.0, 1.0f, 1.0f },
        { "volume -6 dB", { { ids::Volume, -6 } }, 44100.0, 0.50118723f, 0.50118723f },
        { "volume -100 silences", { { ids::Volume, -100 } }, 44100.0, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PreviewRig fx (halfSecond, c.properties);
        const auto p = fx.render();

        ASSERT_TRUE (p.valid);
        EXPECT_DOUBLE_EQ (p.sampleRate, c.rate);
        // Asserted rather than expected, because the reads below would be out of range with a
        // missing channel or a short buffer.
        ASSERT_EQ (p.buffer.getNumChannels(), 2);
        ASSERT_EQ (p.buffer.getNumSamples(), halfSecond);
        EXPECT_NEAR (p.buffer.getSample (0, 1234), rampValue (1234) * c.gainLeft, 1.0e-6f);
        EXPECT_NEAR (p.buffer.getSample (1, 1234), rampValue (1234) * c.gainRight, 1.0e-6f);
    }

    // Editors limit "Pitch" to a semitone; a larger value in the element still counts in cents.
    for (auto [cents, rate] : { std::pair { 1200, 88200.0 }, std::pair { -1200, 22050.0 } })
    {
        PreviewRig fx (halfSecond);
        auto element = fx.zone()->getData();
        // A ValueTree copy shares its node with the original, so this reaches the zone itself.
        // 1200 cents are an octave, which doubles 44100 to 88200; -1200 halves it.
        element.setProperty (ids::Pitch, cents, nullptr);
        EXPECT_DOUBLE_EQ (fx.render().sampleRate, rate) << cents << " cents";
    }

    // A panned zone takes the zone's own balance gains.
    PreviewRig panned (halfSecond, { { ids::Pan, 50 } });
    const auto p = panned.render();
    EXPECT_NEAR (p.buffer.getSample (0, 100), rampValue (100) * panned.zone()->getBalanceGain (false), 1.0e-6f);
    EXPECT_NEAR (p.buffer.getSample (1, 100), rampValue (100) * panned.zone()->getBalanceGain (true), 1.0e-6f);
    // With equal gains the two checks above could pass without any panning, so the sides must also
    // differ.
    EXPECT_LT (panned.zone()->getBalanceGain (false), panned.zone()->getBalanceGain (true));
}

TEST (ZonePreviewRenderer, ALoopingZonePreviewsThreeSecondsOfHeadAndRepeatedLoop)
{
    // The loop covers frames 11025 up to, but not including, 22050, so it ends with the last frame
    // of the file.
    PreviewRig fx (halfSecond, { { ids::LoopEnabled, true }, { ids::LoopStart, 11025 }, { ids::LoopEnd, halfSecond }, { ids::SampleEnd, halfSecond } });
    const auto p = fx.render();

    ASSERT_EQ (p.buffer.getNumSamples(), threeSeconds);

    for (int frame : { 0, 5000, halfSecond - 1 })
        EXPECT_NEAR (p.buffer.getSample (0, frame), rampValue (frame), 1.0e-6f) << "head frame " << frame;

    // After the loop end the loop (11025 frames long) comes again and again.
    for (int frame : { halfSecond, halfSecond + 10, halfSecond + 11025, 100000, threeSeconds - 1 })
    {
        // Frame 22060 is 10 frames into the first repeat and expects 11035; frame 33075 has
        // remainder 0 and is back at 11025; frame 100000 is 77950 frames past the loop end,
        // remainder 775, and expects 11800.
        const int expected = 11025 + (frame - halfSecond) % 11025;
        EXPECT_NEAR (p.buffer.getSample (0, frame), rampValue (expected), 1.0e-6f) << "frame " << frame;
        EXPECT_NEAR (p.buffer.getSample (1, frame), rampValue (expected), 1.0e-6f) << "frame " << frame;
    }

    // A long enough zone is left as it is.
    PreviewRig longZone (threeSeconds + 10, { { ids::LoopEnabled, true }, { ids::LoopStart, 1000 }, { ids::LoopEnd, 2000 } });
    // Three seconds is a minimum for looping zones, not a limit: 132310 frames stay 132310, and
    // the loop is not used to change the length.
    EXPECT_EQ (longZone.render().buffer.getNumSamples(), threeSeconds + 10);
}

TEST (ZonePreviewRenderer, StartOffsetsReadFromThereAndRepeatOnlyFramesInsideTheBuffer)
{
    const std::initializer_list<std::pair<juce::Identifier, juce::var>> loop = {
        { ids::LoopEnabled, true }, { ids::LoopStart, 11025 }, { ids::LoopEnd, halfSecond }, { ids::SampleEnd, halfSecond }
    };

    // Behind "LoopStart": the head is what is left up to the loop end, and the repeated part
    // starts at the first frame of the buffer.
    PreviewRig fx (halfSecond, loop);
    // From 15000, 22050 - 15000 = 7050 frames are left. The loop start would lie at 11025 - 15000
    // = -3975, before the buffer, so frames 0 to 7049 are what repeats.
    auto p = fx.render (15000);
    ASSERT_EQ (p.buffer.getNumSamples(), threeSeconds);
    EXPECT_NEAR (p.buffer.getSample (0, 0), rampValue (15000), 1.0e-6f);
    EXPECT_NEAR (p.buffer.getSample (0, 7049), rampValue (halfSecond - 1), 1.0e-6f);
    EXPECT_NEAR (p.buffer.getSample (0, 7050), rampValue (15000), 1.0e-6f);
    // Frame 14100 begins the second repeat, so three frames later it is source frame 15003 again.
    EXPECT_NEAR (p.buffer.getSample (0, 7050 + 7050 + 3), rampValue (15003), 1.0e-6f);

    // Before the loop: the loop's positions move with the offset.
    p = fx.render (1000);
    EXPECT_NEAR (p.buffer.getSample (0, 0), rampValue (1000), 1.0e-6f);
    // The loop end has moved to buffer frame 21050, where the first repeat starts with the loop's
    // first frame, 11025.
    EXPECT_NEAR (p.buffer.getSample (0, halfSecond - 1000), rampValue (11025), 1.0e-6f);

    // At the loop's end the loop never comes: what is left plays as read (here nothing).
    p = fx.render (halfSecond);
    // An empty preview still counts as valid; callers must look at the length as well before
    // reading frames.
    ASSERT_TRUE (p.valid);
    EXPECT_EQ (p.buffer.getNumSamples(), 0);

    PreviewRig plain (halfSecond);
    // An offset of 22550 lies 500 frames behind the end and gives a length of 0, not a negative
    // one.
    p = plain.render (halfSecond + 500);
    ASSERT_TRUE (p.valid);
    EXPECT_EQ (p.buffer.getNumSamples(), 0);
    EXPECT_EQ (plain.render (100).buffer.getNumSamples(), halfSecond - 100);
}

TEST (ZonePreviewRenderer, LoopsWithNothingToRepeatEndInSilence)
{
    juce::AudioSampleBuffer source (2, 1000);

    for (int i = 0; i < 1000; ++i)
    {
        // Frame i holds i + 1, so no source frame is 0 and silence can't be taken for a copied
        // frame. The right channel is negated to reveal swapped channels.
        source.setSample (0, i, (float) (i + 1));
        source.setSample (1, i, -(float) (i + 1));
    }

    struct Case
    {
        const char* name;
        int loopStart, loopEnd;
        // This is the loop end limited to the 1000 source frames: 5000 becomes 1000, while the
        // inverted loop stops at its end, 300.
        int head;                 // frames copied before the repeats
        // The loop cut to the source's frames: -300 to 400 leaves 0 to 400, 800 to 5000 leaves 800
        // to 1000, and 2000 to 3000 leaves nothing.
        juce::Range<int> repeat;  // source frames repeated after the head, empty: silence
    };

    const Case cases[] = {
        { "a loop inside", 200, 600, 600, { 200, 600 } },
        { "an empty loop", 500, 500, 500, {} },
        { "an inverted loop", 700, 300, 300, {} },
        { "a loop that began before the buffer", -300, 400, 400, { 0, 400 } },
        { "a loop that ends beyond the buffer", 800, 5000, 1000, { 800, 1000 } },
        { "a loop wholly beyond the buffer", 2000, 3000, 1000, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = ZonePreviewRenderer::makeLoopedBuffer (source, c.loopStart, c.loopEnd, 4000);
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), 4000);

        // A step of 7 shares no factor with the loop lengths 400 and 200, so later repeats are
        // checked at other positions than earlier ones.
        for (int i = 0; i < 4000; i += 7)
        {
            float expected = 0.0f;

            // For the loop from 200 to 600, output frame 1001 is 401 past the head; 401 % 400 = 1,
            // so source frame 201 with the value 202 is expected.
            if (i < c.head)
                expected = (float) (i + 1);
            else if (! c.repeat.isEmpty())
                expected = (float) (c.repeat.getStart() + (i - c.head) % c.repeat.getLength() + 1);

            // Exact comparison works because whole numbers up to 1000 have an exact float form and
            // the samples are copied without a gain.
            ASSERT_EQ (out.getSample (0, i), expected) << "frame " << i;
            ASSERT_EQ (out.getSample (1, i), -expected) << "frame " << i;
        }
    }

    // A cleared buffer is not read.
    juce::AudioSampleBuffer cleared (2, 100);
    cleared.clear();
    EXPECT_EQ (ZonePreviewRenderer::makeLoopedBuffer (cleared, 10, 50, 300).getMagnitude (0, 300), 0.0f);
}

TEST (ZonePreviewRenderer, ThePreviewIsHandedToThePlayerAndLeavesTheZoneAlone)
{
    PreviewRig fx (halfSecond, { { ids::Volume, -6 }, { ids::LoopEnabled, true }, { ids::LoopStart, 11025 }, { ids::LoopEnd, halfSecond },
                                 { ids::SampleEnd, halfSecond }, { ids::SampleStart, 100 } });
    auto* sound = fx.zone()->getReferenceToSound (0);
    // This state is taken before the preview starts and compared after it, so rendering has to
    // work on its own copy of the samples.
    const auto before = preloadBytes (sound->getPreloadBuffer());
    const auto preloadLength = sound->getPreloadBuffer().getNumSamples();
    const auto start = sound->getSampleStart();
    const auto length = sound->getSampleLength();

    CapturingListener listener;
    auto& handler = fx.rig.mc.getBufferPreviewHandler();
    // Registered before the start, so that the first notification can't be missed.
    handler.addPreviewListener (&listener);

    ZonePreviewRenderer::start (*fx.rig.sampler, fx.zone(), 0, 0);
    ASSERT_TRUE (pumpUntil ([&] { return listener.numStarts > 0; }, 5000));
    handler.removePreviewListener (&listener);

    ASSERT_EQ (listener.lastBuffer.getNumSamples(), threeSeconds);
    // SampleStart is 100, yet preview frame 500 is file frame 500: a start offset of 0 means the
    // start of the file, not of the zone.
    EXPECT_NEAR (listener.lastBuffer.getSample (0, 500), rampValue (500) * 0.50118723f, 1.0e-6f);
    EXPECT_TRUE (handler.isPreviewRunning());

    EXPECT_EQ (sound->getPreloadBuffer().getNumSamples(), preloadLength);
    EXPECT_EQ (preloadBytes (sound->getPreloadBuffer()), before);
    EXPECT_EQ (sound->getSampleStart(), start);
    EXPECT_EQ (sound->getSampleLength(), length);
    EXPECT_EQ ((int) fx.zone()->getSampleProperty (ids::Volume), -6);

    // The play position moves the sampler's display, counted from the zone's start.
    const ZonePreviewRenderer job (fx.zone(), 0, 1100);
    job.makePositionCallback (*fx.rig.sampler) (900);
    // The offset counts from the file start, so the zone's start is taken off: 1100 + 900 - 100 =
    // 1900 frames, shown as a fraction of the zone's length.
    EXPECT_DOUBLE_EQ (fx.rig.sampler->getDisplayPosition(), 1900.0 / (double) length);
}

TEST (ZonePreviewRenderer, TheZoneEnvelopesShapeThePreview)
{
    // Two points of the same height at both ends make a constant curve, returned in the text form
    // that the zone's table properties take.
    auto flat = [] (float y) {
        SampleLookupTable t;
        t.replaceCurvePoints (juce::Array<Table::CurvePoint> { Table::CurvePoint { 0.0f, y, 0.5f }, Table::CurvePoint { 1.0f, y, 0.5f } });
        return t.exportAsText();
    };

    // A flat gain envelope at a quarter is half the level. The zone builds an envelope's lookup a
    // moment after it loads; the tests build it at once.
    PreviewRig gain (halfSecond, { { ids::GainTable, flat (0.25f) } });
    ASSERT_NE (gain.zone()->getEnvelope (SamplerEnvelopeTable::Gain), nullptr);
    gain.zone()->getEnvelope (SamplerEnvelopeTable::Gain)->rebuildLookupTable();
    auto p = gain.render();
    EXPECT_NEAR (p.buffer.getSample (0, 100), rampValue (100) * 0.5f, 1.0e-6f);
    EXPECT_NEAR (p.buffer.getSample (1, 2000), rampValue (2000) * 0.5f, 1.0e-6f);

    // A pitch envelope a semitone up resamples the buffer to a shorter one.
    PreviewRig pitch (halfSecond, { { ids::PitchTable, flat (1.0f) } });
    ASSERT_NE (pitch.zone()->getEnvelope (SamplerEnvelopeTable::Pitch), nullptr);
    pitch.zone()->getEnvelope (SamplerEnvelopeTable::Pitch)->rebuildLookupTable();
    p = pitch.render();
    // Unlike the Pitch property, which leaves the frames alone and changes the rate, the envelope
    // changes the length: 22050 / 1.059463 is about 20812 frames. Two frames of tolerance leave
    // room for rounding.
    EXPECT_NEAR ((double) p.buffer.getNumSamples(), (double) halfSecond / std::pow (2.0, 1.0 / 12.0), 2.0);
}
