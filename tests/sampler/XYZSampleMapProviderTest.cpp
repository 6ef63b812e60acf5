/*
 * Checks how a sample map becomes playable items, first through the step that applies one sample's
 * properties and then through whole maps on disk. The property tests work on ramps in memory,
 * where a value tells its original position, so gain, trim and fade can be calculated by hand. The
 * map tests write audio and XML into a temporary product folder and parse a reference to the map.
 * Two rules recur: unchanged audio stays shared between items, and changed audio becomes a copy
 * that leaves the shared one as it was.
 */
#include "sampler/import/XYZSampleMapProvider.h"
#include "sampler/SamplePropertyIds.h"
#include "codec/MlacAudioFormat.h"
#include "codec/MonolithIds.h"

#include "common/TestHelpers.h"
#include "pools/PoolFixtures.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;
namespace sp = SamplePropertyIds;

namespace
{
using Item = MultiChannelAudioBuffer::XYZItem;
using SampleReference = MultiChannelAudioBuffer::SampleReference;

/** Channel 0 holds i at sample i, channel 1 holds -i: every position can be told from its value. */
SampleReference::Ptr makeRamp (int numChannels, int numSamples)
{
    // Values go far beyond 1.0, which does no harm because the buffer never passes through a file.
    // Whole numbers of this size are exact in a float, so untouched samples can be compared with
    // EXPECT_EQ.
    SampleReference::Ptr r = new SampleReference (true, "ramp.wav");
    r->buffer.setSize (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            r->buffer.setSample (c, i, c == 0 ? (float) i : -(float) i);

    r->sampleRate = 44100.0;
    return r;
}

juce::ValueTree sampleNode (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    juce::ValueTree s ("sample");
    for (auto& [id, v] : properties)
        s.setProperty (id, v, nullptr);
    return s;
}

Item itemWith (SampleReference::Ptr data)
{
    Item item;
    item.root = 60.0;
    // The item shares the reference, so a test that keeps data can see whether it was changed in
    // place. Root 60 is the base from which the pitch cases count.
    item.data = data;
    return item;
}
} // namespace

TEST (XYZSampleMapProvider, PropertyStepBakesGainPanPitchAndRange)
{
    // changed is the expected return value: true when the audio differs from the input. A pitch
    // change leaves it false, since only the root moves. firstValue equals the trim start, because
    // the ramp holds its own index, and loop counts from the start of the trimmed audio.
    struct Case
    {
        const char* name;
        juce::ValueTree sample;
        bool changed;
        float gainL, gainR; // at sample 10 of the result, relative to the ramp
        int length;
        int firstValue; // channel 0 at sample 0
        juce::Range<int> loop;
        double root;
    };

    // -6 dB is 10^(-6/20) = 0.501. The pan gains fit an angle from 0 to 90 degrees scaled by the
    // square root of 2, which gives 1.0 on both sides at the centre: pan 50 is 67.5 degrees, so
    // left is 1.414 * cos = 0.541 and right 1.414 * sin = 1.307. Pitch is in cents and works
    // against the root: -100 gives 60 + 1 = 61. The trim from 1000 to 5000 leaves 4000 samples and
    // moves the loop from 2000..3000 to 1000..2000.
    const Case cases[] = {
        { "nothing set", sampleNode ({}), false, 1.0f, 1.0f, 10000, 0, {}, 60.0 },
        { "volume -6 dB", sampleNode ({ { sp::Volume, -6 } }), true, 0.50118723f, 0.50118723f, 10000, 0, {}, 60.0 },
        { "volume -100 dB silences", sampleNode ({ { sp::Volume, -100 } }), true, 0.0f, 0.0f, 10000, 0, {}, 60.0 },
        { "normalisation factor", sampleNode ({ { sp::NormalizedPeak, 2.0 }, { sp::Volume, 0 } }), true, 2.0f, 2.0f, 10000, 0, {}, 60.0 },
        { "pan 50", sampleNode ({ { sp::Pan, 50 } }), true, 0.5411961f, 1.3065630f, 10000, 0, {}, 60.0 },
        { "pan -100", sampleNode ({ { sp::Pan, -100 } }), true, 1.4142135f, 0.0f, 10000, 0, {}, 60.0 },
        { "pitch -100 raises the root", sampleNode ({ { sp::Pitch, -100 } }), false, 1.0f, 1.0f, 10000, 0, {}, 61.0 },
        { "pitch 50 lowers it by half a note", sampleNode ({ { sp::Pitch, 50 } }), false, 1.0f, 1.0f, 10000, 0, {}, 59.5 },
        { "whole range: no trim", sampleNode ({ { sp::SampleStart, 0 }, { sp::SampleEnd, 10000 } }), false, 1.0f, 1.0f, 10000, 0, {}, 60.0 },
        { "trim with the loop moved along",
          sampleNode ({ { sp::SampleStart, 1000 }, { sp::SampleEnd, 5000 }, { sp::LoopStart, 2000 }, { sp::LoopEnd, 3000 }, { sp::LoopEnabled, 1 } }),
          true, 1.0f, 1.0f, 4000, 1000, { 1000, 2000 }, 60.0 },
        { "no end: no trim and no loop",
          sampleNode ({ { sp::SampleStart, 100 }, { sp::LoopStart, 1000 }, { sp::LoopEnd, 3000 }, { sp::LoopEnabled, 1 } }),
          false, 1.0f, 1.0f, 10000, 0, {}, 60.0 },
        { "loop clamped into the used range",
          sampleNode ({ { sp::SampleEnd, 4000 }, { sp::LoopStart, 3000 }, { sp::LoopEnd, 9000 }, { sp::LoopEnabled, 1 } }),
          true, 1.0f, 1.0f, 4000, 0, { 3000, 4000 }, 60.0 },
        { "an end beyond the audio stops at its length",
          sampleNode ({ { sp::SampleStart, 9000 }, { sp::SampleEnd, 20000000 } }), true, 1.0f, 1.0f, 1000, 9000, {}, 60.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto original = makeRamp (2, 10000);
        auto item = itemWith (original);

        EXPECT_EQ (XYZSampleMapProvider::applySampleProperties (c.sample, item), c.changed);
        EXPECT_DOUBLE_EQ (item.root, c.root);

        auto& b = item.data->buffer;
        ASSERT_EQ (b.getNumChannels(), 2);
        ASSERT_EQ (b.getNumSamples(), c.length);
        EXPECT_FLOAT_EQ (b.getSample (0, 0), (float) c.firstValue * c.gainL);
        // Sample 10 is tested because the untrimmed ramp starts at 0, where no gain would show:
        // with pan 50 the left side gives 10 * 0.541 = 5.41 and the right -10 * 1.307 = -13.07.
        EXPECT_NEAR (b.getSample (0, 10), (float) (c.firstValue + 10) * c.gainL, 1.0e-3f);
        EXPECT_NEAR (b.getSample (1, 10), -(float) (c.firstValue + 10) * c.gainR, 1.0e-3f);
        EXPECT_EQ (item.data->loopRange, c.loop);

        // The caller's data is never changed in place.
        EXPECT_EQ (original->buffer.getNumSamples(), 10000);
        EXPECT_EQ (original->buffer.getSample (0, 10), 10.0f);
        EXPECT_EQ (original->loopRange, juce::Range<int>());

        if (! c.changed && c.loop.isEmpty())
            EXPECT_EQ (item.data.get(), original.get()) << "unchanged data stays shared";
    }
}

TEST (XYZSampleMapProvider, LoopCrossfadeIsBakedWithinTheAudio)
{
    // expectedLength is the fade that remains after its limits: the smallest of the crossfade, the
    // loop start and the loop length. For a loop of 4000..4300 and a crossfade of 1000 that is min
    // (1000, 4000, 300) = 300.
    auto check = [] (int numChannels, int loopStart, int loopEnd, int crossfade, int expectedLength) {
        SCOPED_TRACE (juce::String (numChannels) + " channels, loop " + juce::String (loopStart) + ".." + juce::String (loopEnd)
                      + ", crossfade " + juce::String (crossfade));
        auto item = itemWith (makeRamp (numChannels, 10000));
        // Without a SampleEnd the loop would be ignored. At 10000 it trims nothing, so the
        // positions stay those of the original ramp.
        const auto s = sampleNode ({ { sp::SampleEnd, 10000 }, { sp::LoopStart, loopStart }, { sp::LoopEnd, loopEnd },
                                     { sp::LoopEnabled, 1 }, { sp::LoopXFade, crossfade } });

        EXPECT_TRUE (XYZSampleMapProvider::applySampleProperties (s, item));
        const auto& b = item.data->buffer;
        ASSERT_EQ (b.getNumChannels(), numChannels);
        EXPECT_EQ (item.data->loopRange, juce::Range<int> (loopStart, loopEnd));

        // The tail of the loop fades into the audio that leads into the loop start.
        for (int k = 0; k < expectedLength; ++k)
        {
            // With loop 1000..5000 and a fade of 100, k = 50 mixes half of 4950 with half of 950
            // and gives 2950. At k = 99 the value is 1039, close to the 1000 at the loop start, so
            // the jump back is small.
            const float in = (float) k / (float) expectedLength;
            const float expected = (float) (loopEnd - expectedLength + k) * (1.0f - in) + (float) (loopStart - expectedLength + k) * in;
            ASSERT_NEAR (b.getSample (0, loopEnd - expectedLength + k), expected, 0.05f) << k;
        }

        EXPECT_EQ (b.getSample (0, loopEnd - expectedLength - 1), (float) (loopEnd - expectedLength - 1)) << "nothing before the fade";
        EXPECT_EQ (b.getSample (0, loopEnd), (float) loopEnd) << "nothing after the loop";
    };

    check (2, 1000, 5000, 100, 100);
    check (1, 1000, 5000, 100, 100); // one channel: no second channel is read or written
    check (2, 50, 5000, 1000, 50);   // never reads before sample 0
    check (2, 4000, 4300, 1000, 300); // never longer than the loop
}

TEST (XYZSampleMapProvider, OneChannelAudioTakesTheGainButNoPan)
{
    // At full right pan a left channel would fall to 0. The expected 110 * 0.501 = 55.1 therefore
    // shows that the gain was applied and the pan was not.
    auto item = itemWith (makeRamp (1, 1000));
    const auto s = sampleNode ({ { sp::Volume, -6 }, { sp::Pan, 100 }, { sp::SampleStart, 100 }, { sp::SampleEnd, 600 } });

    EXPECT_TRUE (XYZSampleMapProvider::applySampleProperties (s, item));
    ASSERT_EQ (item.data->buffer.getNumChannels(), 1);
    ASSERT_EQ (item.data->buffer.getNumSamples(), 500);
    EXPECT_NEAR (item.data->buffer.getSample (0, 10), 110.0f * 0.50118723f, 1.0e-3f);
}

namespace
{
struct ProviderFixture
{
    // handler is built from temp, and pools takes handler's address, so the members must stay
    // declared in this order. On destruction the provider goes first.
    ProviderFixture() : handler (temp.folder.getChildFile ("Product")), pools (nullptr, &handler)
    {
        XYZSampleMapProvider::Pools p;
        p.product = &pools;
        provider = new XYZSampleMapProvider (p, nullptr);
    }

    juce::File samples() const { return handler.folder (FileHandlerBase::Samples); }

    juce::String writeMap (const juce::ValueTree& map, const juce::String& name = "Map.xml") const
    {
        auto f = handler.folder (FileHandlerBase::SampleMaps).getChildFile (name);
        f.replaceWithText (map.toXmlString());
        return "{XYZ::SampleMap}" + f.getFullPathName();
    }

    ScopedTempFolder temp;
    TestFileHandler handler;
    PoolCollection pools;
    XYZSampleMapProvider::Ptr provider;
};

juce::ValueTree mapWith (std::initializer_list<juce::ValueTree> samples)
{
    juce::ValueTree map ("samplemap");
    // Starting values that a test can overwrite: with SaveMode 2 the samples are looked up in a
    // monolith instead of in single files.
    map.setProperty ("ID", "Map", nullptr);
    map.setProperty ("SaveMode", 0, nullptr);

    for (auto& s : samples)
        map.appendChild (s, nullptr);

    return map;
}
} // namespace

TEST (XYZSampleMapProvider, SampleMapBecomesItemsThatShareUnchangedFiles)
{
    ProviderFixture fx;
    // The last two arguments are the loop points stored in the file. The end is inclusive there,
    // so 100 to 1999 is expected below as the range 100..2000.
    writeWav (fx.samples().getChildFile ("a.wav"), 2, 3000, 44100.0, 100, 1999);
    writeWav (fx.samples().getChildFile ("b.wav"), 1, 2000);

    // This sample has no file name of its own, only a child node that carries one, so the parser
    // has to look there.
    juce::ValueTree micSample ("sample");
    micSample.setProperty (sp::LoKey, 70, nullptr);
    micSample.setProperty (sp::HiKey, 71, nullptr);
    micSample.setProperty (sp::RRGroup, -3, nullptr);
    juce::ValueTree mic ("file");
    mic.setProperty (sp::FileName, "{PROJECT_FOLDER}b.wav", nullptr);
    micSample.appendChild (mic, nullptr);

    const auto reference = fx.writeMap (mapWith ({
        sampleNode ({ { sp::FileName, "{PROJECT_FOLDER}a.wav" }, { sp::Root, 60 }, { sp::LoKey, 58 }, { sp::HiKey, 62 },
                      { sp::LoVel, 10 }, { sp::HiVel, 90 }, { sp::RRGroup, 2 } }),
        sampleNode ({ { sp::FileName, "{PROJECT_FOLDER}a.wav" }, { sp::Root, 64 }, { sp::LoKey, 63 }, { sp::HiKey, 66 } }),
        sampleNode ({ { sp::FileName, fx.samples().getChildFile ("a.wav").getFullPathName() }, { sp::Volume, -6 } }),
        micSample,
    }));

    MultiChannelAudioBuffer::XYZItemList items;
    ASSERT_TRUE (fx.provider->parseReference (reference, items));
    ASSERT_EQ (items.size(), 4u);

    // HiKey and HiVel are inclusive in the map, so 62 and 90 become range ends of 63 and 91.
    EXPECT_EQ (items[0].keyRange, juce::Range<int> (58, 63));
    EXPECT_EQ (items[0].velocityRange, juce::Range<int> (10, 91));
    EXPECT_DOUBLE_EQ (items[0].root, 60.0);
    EXPECT_EQ (items[0].rrGroup, 2);
    EXPECT_EQ (items[0].data->buffer.getNumSamples(), 3000);
    EXPECT_EQ (items[0].data->loopRange, juce::Range<int> (100, 2000));

    EXPECT_EQ (items[1].data.get(), items[0].data.get()) << "the same file without changes is loaded once";
    EXPECT_EQ (items[1].rrGroup, 0);

    // The third names the same file by another text and changes its audio: a copy of its own.
    ASSERT_NE (items[2].data.get(), items[0].data.get());
    EXPECT_NEAR (items[2].data->buffer.getSample (0, 500), items[0].data->buffer.getSample (0, 500) * 0.50118723f, 1.0e-5f);

    // A sample without keys covers note 0 only; a multi-mic sample plays its first microphone.
    EXPECT_EQ (items[2].keyRange, juce::Range<int> (0, 1));
    EXPECT_EQ (items[3].keyRange, juce::Range<int> (70, 72));
    EXPECT_EQ (items[3].data->buffer.getNumChannels(), 1);
    EXPECT_EQ (items[3].rrGroup, 0) << "a negative group from a hand-written map becomes no group";

    auto* pool = fx.provider->getXYZPool();
    // The pool goes by the text of a reference, not by the file behind it: a.wav counts twice,
    // once for its project text and once for its full path, and b.wav is the third.
    EXPECT_EQ (pool->getNumEntries(), 3);
    EXPECT_EQ (pool->find ("{PROJECT_FOLDER}a.wav").get(), items[0].data.get());
    // Item 2 was made from this entry and is 6 dB quieter, so the comparison fails if the gain is
    // applied to the pooled audio itself.
    EXPECT_FLOAT_EQ (pool->find (fx.samples().getChildFile ("a.wav").getFullPathName())->buffer.getSample (0, 500),
                     items[0].data->buffer.getSample (0, 500))
        << "the pooled entry keeps the unchanged audio";
}

TEST (XYZSampleMapProvider, ReferencesThatNameNothingAndSamplesThatFail)
{
    ProviderFixture fx;
    MultiChannelAudioBuffer::XYZItemList items;

    // These name no map that can be read, so the parse returns false and adds nothing. Once a map
    // is found, a sample that can't be loaded throws instead.
    EXPECT_FALSE (fx.provider->parseReference ("Map", items));
    EXPECT_FALSE (fx.provider->parseReference ("{XYZ::SampleMap}", items));
    EXPECT_FALSE (fx.provider->parseReference ("{XYZ::SampleMap}" + fx.samples().getChildFile ("nothing.xml").getFullPathName(), items));
    EXPECT_TRUE (items.empty());

    writeWav (fx.samples().getChildFile ("a.wav"), 1, 1000);
    const auto reference = fx.writeMap (mapWith ({
        sampleNode ({ { sp::FileName, "{PROJECT_FOLDER}a.wav" } }),
        sampleNode ({ { sp::FileName, "{PROJECT_FOLDER}missing.wav" } }),
        sampleNode ({ { sp::FileName, "{PROJECT_FOLDER}a.wav" } }),
    }));

    try
    {
        fx.provider->parseReference (reference, items);
        FAIL() << "a missing sample must fail the parse";
    }
    catch (const juce::String& error)
    {
        EXPECT_EQ (error, "{PROJECT_FOLDER}missing.wav not found");
    }

    EXPECT_EQ (items.size(), 1u) << "the items before the failing sample stay";

    // A sample text that climbs out of the samples folder is not read.
    items.clear();
    const auto escaping = fx.writeMap (mapWith ({ sampleNode ({ { sp::FileName, "{PROJECT_FOLDER}../../secret.wav" } }) }), "Escape.xml");
    // The file does exist, so the throw comes from the path leaving the folder and not from a
    // missing file.
    writeWav (fx.temp.folder.getChildFile ("secret.wav"), 1, 100);
    EXPECT_THROW (fx.provider->parseReference (escaping, items), juce::String);

    // A monolith map whose monolith is not there fails with the sample's reference.
    items.clear();
    // (A text the XYZ pool already holds would be served from there, as for any map.)
    auto monolithMap = mapWith ({ sampleNode ({ { sp::FileName, "{PROJECT_FOLDER}m.wav" } }) });
    monolithMap.setProperty ("SaveMode", 2, nullptr);
    const auto monolith = fx.writeMap (monolithMap, "Mono.xml");

    try
    {
        fx.provider->parseReference (monolith, items);
        FAIL() << "a sample missing from the monolith must fail the parse";
    }
    catch (const juce::String& error)
    {
        EXPECT_EQ (error, "{PROJECT_FOLDER}m.wav not found");
    }

    // A damaged file is refused with its reason instead of being read.
    items.clear();
    const unsigned char riff[] = "RIFF\xff\xff\xff\x7fWAVEsmpl\xf0\xff\xff\xff";
    fx.samples().getChildFile ("text.wav").replaceWithData (riff, sizeof (riff) - 1);
    const auto damaged = fx.writeMap (mapWith ({ sampleNode ({ { sp::FileName, "{PROJECT_FOLDER}text.wav" } }) }), "Damaged.xml");
    EXPECT_THROW (fx.provider->parseReference (damaged, items), juce::String);
    EXPECT_TRUE (items.empty());
}

TEST (XYZSampleMapProvider, MonolithSamplesAreReadWholeAndTrimmedByTheirProperties)
{
    ProviderFixture fx;

    // Two samples back to back in one single-channel monolith "Drums.ch1".
    juce::AudioBuffer<float> all (1, 3000);

    // The kick climbs from 0 to 0.4995; the snare starts at 0.25 and repeats its climb after 1000
    // samples. A read from the wrong sample or a few frames off thus gives another value.
    for (int i = 0; i < all.getNumSamples(); ++i)
        all.setSample (0, i, (float) (i % 1000) / 2000.0f + (i < 1000 ? 0.0f : 0.25f));

    {
        mlac::MivoLosslessAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (fx.samples().getChildFile ("Drums.ch1")), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (all, 0, all.getNumSamples()));
    }

    // MonolithOffset counts from the start of the monolith, SampleStart and SampleEnd from the
    // start of the sample: the snare's 500 is 1000 + 500 = 1500 in the monolith, and 1500 - 500
    // leaves 1000 samples.
    auto map = mapWith ({
        sampleNode ({ { sp::FileName, "{PROJECT_FOLDER}kick.wav" }, { mlac::MonolithIds::MonolithOffset, 0 },
                      { mlac::MonolithIds::MonolithLength, 1000 }, { mlac::MonolithIds::SampleRate, 44100.0 }, { sp::LoKey, 36 }, { sp::HiKey, 36 } }),
        sampleNode ({ { sp::FileName, "{PROJECT_FOLDER}snare.wav" }, { mlac::MonolithIds::MonolithOffset, 1000 },
                      { mlac::MonolithIds::MonolithLength, 2000 }, { mlac::MonolithIds::SampleRate, 44100.0 },
                      { sp::SampleStart, 500 }, { sp::SampleEnd, 1500 } }),
    });
    // The monolith is found through the map's ID, so it has to match the file name Drums.ch1.
    map.setProperty ("ID", "Drums", nullptr);
    map.setProperty ("SaveMode", 2, nullptr);

    MultiChannelAudioBuffer::XYZItemList items;
    ASSERT_TRUE (fx.provider->parseReference (fx.writeMap (map, "Drums.xml"), items));
    ASSERT_EQ (items.size(), 2u);

    ASSERT_EQ (items[0].data->buffer.getNumSamples(), 1000);
    EXPECT_DOUBLE_EQ (items[0].data->sampleRate, 44100.0);
    EXPECT_EQ (items[0].keyRange, juce::Range<int> (36, 37));

    // The range is applied once, by the property step, to the whole sample.
    ASSERT_EQ (items[1].data->buffer.getNumSamples(), 1000);

    // First, inner and last sample, so that a shift or a short read shows. The tolerance is about
    // three 16-bit steps of 1 / 32768 = 0.00003.
    for (int i : { 0, 250, 999 })
    {
        EXPECT_NEAR (items[0].data->buffer.getSample (0, i), all.getSample (0, i), 1.0e-4f) << i;
        EXPECT_NEAR (items[1].data->buffer.getSample (0, i), all.getSample (0, 1500 + i), 1.0e-4f) << i;
    }
}
