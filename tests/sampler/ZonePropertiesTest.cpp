/*
 * Exercises the property layer of a sampler zone against a fake source, with no audio files or
 * real sound involved. The zone's values live in a ValueTree that the test and the ZoneProperties
 * object both refer to. Reading is mostly tested by raw writes to the tree followed by get() or
 * getAsString(), writing by set() followed by a look at the raw tree, which keeps the limits of
 * the two directions apart. What the tree can't tell, such as file length, group count, gain and
 * sound state, comes from the fake's fields.
 */
#include "sampler/sound/ZoneProperties.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mivo;
namespace ids = SamplePropertyIds;

namespace
{
// ZoneProperties asks this source at call time, so a test can change a field after constructing it
// and see the effect at the next call. The zone is declared before its ZoneProperties so that it
// is destroyed last.
struct FakeZone : public ZoneProperties::Source
{
    bool hasStreamingSound() const override { return hasSound; }
    int getFileLength() const override { return fileLength; }
    // Stays at the full length even when a lower SampleEnd is stored, so the stop at 9000 in the
    // drag test comes from the stored property.
    int getCurrentSampleEnd() const override { return fileLength; }
    // A zone without a parent tree gets -1, because indexOf() on an invalid ValueTree finds
    // nothing.
    int getSampleIndex() const override { return element.getParent().indexOf (element); }
    int getMaxRRGroup() const override { return maxGroup; }
    int getLowerVelocityXFade() const override { return (int) element.getProperty (ids::LowerVelocityXFade, 0); }
    int getUpperVelocityXFade() const override { return (int) element.getProperty (ids::UpperVelocityXFade, 0); }
    bool isSoundPurged() const override { return purged; }
    bool isSoundMissing() const override { return missing; }
    float getGainFactor() const override { return gain; }

    juce::ValueTree element { "sample" };
    bool hasSound = true, purged = false, missing = false;
    int fileLength = 10000, maxGroup = 4;
    float gain = 1.0f;
};
} // namespace

TEST (ZoneProperties, MissingPropertiesReadTheirDefaultsAndIdIsThePosition)
{
    juce::ValueTree map ("samplemap");
    FakeZone zone;
    // This sibling takes position 0, so the zone sits at 1 and its stored ID of 77 must lose to
    // that.
    map.appendChild (juce::ValueTree ("sample"), nullptr);
    map.appendChild (zone.element, nullptr);
    zone.element.setProperty (ids::ID, 77, nullptr);
    ZoneProperties p (zone.element, zone);

    EXPECT_EQ ((int) p.get (ids::ID), 1);
    EXPECT_EQ ((int) p.get (ids::HiKey), 127);
    EXPECT_EQ ((int) p.get (ids::HiVel), 127);
    // Neither end is stored yet, so both SampleEnd and LoopEnd fall back to the file length.
    EXPECT_EQ ((int) p.get (ids::SampleEnd), 10000);
    EXPECT_EQ (p.getWithDefault (ids::LoopEnd), 10000);
    EXPECT_EQ ((int) p.get (ids::Root), 0);

    // Notes and velocities stored out of range read limited.
    zone.element.setProperty (ids::Root, 300, nullptr);
    // Reading admits group 0, while set() stops at 1 (see the write test).
    zone.element.setProperty (ids::RRGroup, -5, nullptr);
    EXPECT_EQ ((int) p.get (ids::Root), 127);
    EXPECT_EQ ((int) p.get (ids::RRGroup), 0);

    // A multi-microphone zone reads its file name from the first position.
    juce::ValueTree mic ("file");
    mic.setProperty (ids::FileName, "{PROJECT_FOLDER}a.wav", nullptr);
    zone.element.appendChild (mic, nullptr);
    EXPECT_EQ (p.get (ids::FileName).toString(), "{PROJECT_FOLDER}a.wav");
}

TEST (ZoneProperties, WritesClampToTheRangeOfTheOtherProperties)
{
    FakeZone zone;
    ZoneProperties p (zone.element, zone);

    zone.element.setProperty (ids::LoVel, 20, nullptr);
    zone.element.setProperty (ids::HiVel, 100, nullptr);
    zone.element.setProperty (ids::LowerVelocityXFade, 10, nullptr);
    zone.element.setProperty (ids::UpperVelocityXFade, 5, nullptr);

    struct Case { juce::Identifier id; juce::var value; int stored; };
    // The rows run in order on one zone and build on each other: HiVel 30 is raised to 20 + 10 + 5
    // = 35, and that stored 35 then holds LoVel at 20. Swapping the two rows would change both
    // results.
    const Case cases[] = {
        { ids::HiVel, 30, 35 },         // below LoVel + both crossfades
        { ids::LoVel, 90, 20 },         // HiVel is now 35: 35 - 15
        { ids::Volume, -3.7, -3 },      // the fraction is dropped
        { ids::Volume, 40, 18 },
        { ids::Pan, -400, -100 },
        { ids::RRGroup, 0, 1 },
        { ids::RRGroup, 9, 4 },
        { ids::SampleEnd, 20000, 10000 },
        { ids::NumQuarters, 500, 128 },
        { ids::Pitch, "12.9", 12 },
    };

    for (const auto& c : cases)
    {
        p.set (c.id, c.value, nullptr);
        // Looks at the tree itself, since get() could limit the value while reading and hide a bad
        // write.
        EXPECT_EQ ((int) zone.element[c.id], c.stored) << c.id.toString() << " = " << c.value.toString();
    }

    // Without a streaming sound every range is (0, 0).
    zone.hasSound = false;
    EXPECT_EQ (p.getRange (ids::Volume), juce::Range<int> (0, 0));
    EXPECT_TRUE (p.getAsString (ids::Volume).isEmpty());
}

// A moved sample start or end drags the loop, its crossfade and the start modulation along.
TEST (ZoneProperties, MovingTheSampleRangeDragsTheLoopAlong)
{
    using Values = std::vector<std::pair<juce::Identifier, int>>;

    struct Step
    {
        juce::Identifier id;
        int value;
        Values stored;
    };

    struct Case
    {
        const char* name;
        Values initial;
        std::vector<Step> steps;
    };

    // In the first step the start of 2800 lies inside the loop from 2000 to 3000: the loop start
    // moves up to 2800, the crossfade shrinks to the 200 samples left in the loop, and the start
    // modulation to 9000 - 2800 = 6200.
    const Case cases[] = {
        { "the start moves into the loop",
          { { ids::SampleEnd, 9000 }, { ids::LoopStart, 2000 }, { ids::LoopEnd, 3000 }, { ids::LoopXFade, 500 }, { ids::SampleStartMod, 8000 } },
          { { ids::SampleStart, 2800,
              { { ids::SampleStart, 2800 }, { ids::LoopStart, 2800 }, { ids::LoopEnd, 3000 }, { ids::LoopXFade, 200 }, { ids::SampleStartMod, 6200 } } },
            // The start never passes the end, and the loop follows it there.
            { ids::SampleStart, 50000, { { ids::SampleStart, 9000 }, { ids::LoopStart, 9000 }, { ids::LoopEnd, 9000 }, { ids::LoopXFade, 0 } } } } },
        { "the end is pulled below the loop",
          { { ids::LoopStart, 5000 }, { ids::LoopEnd, 8000 } },
          { { ids::SampleEnd, 6000, { { ids::SampleEnd, 6000 }, { ids::LoopEnd, 6000 }, { ids::LoopStart, 5000 } } },
            { ids::SampleEnd, 1000, { { ids::LoopEnd, 1000 }, { ids::LoopStart, 1000 } } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeZone zone;
        ZoneProperties p (zone.element, zone);

        // Written past set(), so that the values land as given and neither limit nor drag one
        // another.
        for (const auto& [id, v] : c.initial)
            zone.element.setProperty (id, v, nullptr);

        for (const auto& step : c.steps)
        {
            // The steps of a case share the zone, so the second starts from what the first left
            // behind.
            p.set (step.id, step.value, nullptr);

            for (const auto& [id, v] : step.stored)
                EXPECT_EQ ((int) zone.element[id], v) << id.toString() << " after " << step.id.toString() << " = " << step.value;
        }
    }
}

TEST (ZoneProperties, DisplayTexts)
{
    FakeZone zone;
    ZoneProperties p (zone.element, zone);

    struct Case { juce::Identifier id; juce::var value; const char* text; };
    // Note 0 is C-2, so the octave is note / 12 - 2: for 61 that is 5 - 2 = 3, and the remainder 1
    // makes it C#.
    const Case cases[] = {
        { ids::Root, 61, "C#3" },
        { ids::LoKey, 0, "C-2" },
        { ids::HiKey, 127, "G8" },
        { ids::Pan, -50, "50 L" },
        { ids::Pan, 30, "30 R" },
        { ids::Pan, 0, "C" },
        { ids::Normalized, true, "Enabled" },
        { ids::Pitch, -12, "-12 ct" },
    };

    for (const auto& c : cases)
    {
        zone.element.setProperty (c.id, c.value, nullptr);
        EXPECT_EQ (p.getAsString (c.id), juce::String (c.text)) << c.id.toString();
    }

    // The Volume text follows the source's gain factor, no Volume being stored here: 20 * log10
    // (0.5) is about -6.02. A gain of zero has no finite decibel value and shows the floor of
    // -100.
    zone.gain = 0.5f;
    EXPECT_EQ (p.getAsString (ids::Volume), "-6.0 dB");
    zone.gain = 0.0f;
    EXPECT_EQ (p.getAsString (ids::Volume), "-100.0 dB");

    zone.purged = true;
    EXPECT_EQ (p.getAsString (ids::SampleState), "Purged");
    zone.missing = true;
    EXPECT_EQ (p.getAsString (ids::SampleState), "Purged+Missing");
    zone.purged = false;
    EXPECT_EQ (p.getAsString (ids::SampleState), "Missing");
}

TEST (ZoneProperties, EnvelopeTextsAndFileNamesAreStoredAsText)
{
    FakeZone zone;
    ZoneProperties p (zone.element, zone);
    p.set (ids::GainTable, "24...AAA", nullptr);
    p.set (ids::FileName, "{PROJECT_FOLDER}x.wav", nullptr);
    // An ID can't be written: it is the zone's position in the map, so set() must leave no
    // property behind.
    p.set (ids::ID, 12, nullptr);

    EXPECT_EQ (zone.element[ids::GainTable].toString(), "24...AAA");
    EXPECT_EQ (zone.element[ids::FileName].toString(), "{PROJECT_FOLDER}x.wav");
    EXPECT_FALSE (zone.element.hasProperty (ids::ID));
}
