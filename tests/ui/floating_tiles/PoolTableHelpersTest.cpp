/*
 * Checks the drawing helpers behind the pool tables: the icon paths and the preview pictures for
 * images, sample maps, audio and MIDI files. Each preview function takes a pointer to the data and
 * a width and returns an image, which the tests judge by its size and by single pixels. A null
 * pointer leads to the grey "Missing" box, whereas data that exists but is empty gives a clear
 * picture.
 */
#include "ui/floating_tiles/PoolTableHelpers.h"

#include "sampler/SamplePropertyIds.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
// Each zone is given as low key, high key, low velocity, high velocity. The values are stored
// unchecked, so a test can also build a map with impossible ranges.
juce::ValueTree sampleMapOf(std::initializer_list<std::array<int, 4>> zones)
{
    juce::ValueTree map("samplemap");

    for (const auto& z : zones)
    {
        juce::ValueTree s("sample");
        s.setProperty(SamplePropertyIds::LoKey, z[0], nullptr);
        s.setProperty(SamplePropertyIds::HiKey, z[1], nullptr);
        s.setProperty(SamplePropertyIds::LoVel, z[2], nullptr);
        s.setProperty(SamplePropertyIds::HiVel, z[3], nullptr);
        map.appendChild(s, nullptr);
    }

    return map;
}

// Only alpha counts; a pixel with colour but no opacity is still clear.
bool isClear(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;

    return true;
}
} // namespace

TEST(PoolTableHelpers, TheFactoryKnowsPreviewAndReload)
{
    PoolTableHelpers::Factory f;
    EXPECT_EQ(f.getId(), "Pool Table Icons");
    // The id list starts empty and is filled by the first createPath call. The later calls must
    // not add the ids again, which is why the size is still 2 afterwards.
    EXPECT_TRUE(f.ids.isEmpty());

    EXPECT_FALSE(f.createPath("preview").isEmpty());
    EXPECT_EQ(f.ids.joinIntoString(","), "preview,reload");
    EXPECT_FALSE(f.createPath("reload").isEmpty());
    EXPECT_FALSE(f.createPath("Reload").isEmpty()) << "anchors are lower case";
    EXPECT_EQ(f.ids.size(), 2);

    for (const char* other : { "", "previews", "http://preview", "play" })
        EXPECT_TRUE(f.createPath(other).isEmpty()) << other;
}

TEST(PoolTableHelpers, AMissingEntryIsAGreyBoxThatSaysSo)
{
    for (auto image : { PoolTableHelpers::createMissingImage(200.0f), PoolTableHelpers::createSampleMapPreview(nullptr, 200.0f),
                        PoolTableHelpers::createImagePreview(nullptr, 200.0f),
                        PoolTableHelpers::createAudioFilePreview(nullptr, 200.0f) })
    {
        ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 200, 150));
        EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::black);
        EXPECT_EQ(image.getPixelAt(199, 75), juce::Colours::black);
        EXPECT_EQ(image.getPixelAt(10, 10), juce::Colour(0xff808080));

        // Dark ink in the middle: the word.
        int dark = 0;

        // The scan covers 80 x 20 pixels around the centre of the 200 x 150 box. The grey
        // background has a brightness of about 0.5, so only the darker text falls below 0.3.
        for (int x = 60; x < 140; ++x)
            for (int y = 65; y < 85; ++y)
                dark += image.getPixelAt(x, y).getBrightness() < 0.3f ? 1 : 0;

        EXPECT_GT(dark, 20);
    }

    // A width from nowhere never makes an empty or endless picture.
    EXPECT_EQ(PoolTableHelpers::createMissingImage(std::nanf("")).getWidth(), 1);
    EXPECT_EQ(PoolTableHelpers::createMissingImage(-20.0f).getWidth(), 1);
}

TEST(PoolTableHelpers, SampleMapZonesFollowKeysAndVelocities)
{
    const auto full = sampleMapOf({ { 0, 127, 1, 127 } });
    // At a width of 256 each of the 128 keys takes two pixels, so x = 100 lies on key 50. The
    // velocities 1 to 127 make the zone 127 - 1 = 126 rows high.
    auto image = PoolTableHelpers::createSampleMapPreview(&full, 256.0f);
    ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 256, 128));

    // Zone (0, 1, 256, 126): filled inside, outlined at its edges, nothing below it.
    const auto inside = image.getPixelAt(100, 60);
    // 0x33 is 51 of 255, a fill of 20 percent opacity. It is translucent so that overlapping zones
    // add up.
    EXPECT_EQ(inside.getAlpha(), 0x33);
    EXPECT_GT(image.getPixelAt(100, 1).getAlpha(), inside.getAlpha()) << "the zone's outline adds up";
    EXPECT_GT(image.getPixelAt(100, 126).getAlpha(), inside.getAlpha());
    EXPECT_EQ(image.getPixelAt(100, 127).getAlpha(), 0x33) << "only the image's outline below the zone";

    // Two zones over each other are brighter where they overlap.
    const auto two = sampleMapOf({ { 0, 63, 0, 127 }, { 32, 95, 0, 127 } });
    auto overlap = PoolTableHelpers::createSampleMapPreview(&two, 128.0f);
    EXPECT_GT(overlap.getPixelAt(40, 60).getAlpha(), overlap.getPixelAt(20, 60).getAlpha());
    EXPECT_EQ(overlap.getPixelAt(110, 60).getAlpha(), 0) << "no zone above key 95";

    // Values outside the MIDI range from a broken map stay inside the picture.
    const auto broken = sampleMapOf({ { -50, 100000, 127, -9 } });
    EXPECT_EQ(PoolTableHelpers::createSampleMapPreview(&broken, 128.0f).getWidth(), 128);

    // A map without samples is not a missing map: it gives a picture with nothing in it instead of
    // the grey box.
    const juce::ValueTree empty("samplemap");
    auto clear = PoolTableHelpers::createSampleMapPreview(&empty, 64.0f);
    EXPECT_EQ(clear.getPixelAt(30, 60).getAlpha(), 0);
}

TEST(PoolTableHelpers, ImagePreviewsShrinkClipOrCapTheHeight)
{
    struct Case
    {
        int w, h;
        float width;
        int expectedW, expectedH;
    };

    // A picture wider than the request shrinks in proportion: 300 x 3000 at 200 becomes 200 x
    // 2000. One that fits is not enlarged, so 100 x 50 stays as it is. 800 x 600 at 1000 is
    // reduced to a height of 500, and its width follows as 800 * 500 / 600 = 666.67, cut to 666.
    // The very tall 300 x 3000 at 400 keeps its width and ends at 600 rows.
    for (const auto& c : { Case { 300, 3000, 400.0f, 300, 600 }, Case { 300, 3000, 200.0f, 200, 2000 },
                           Case { 800, 600, 1000.0f, 666, 500 }, Case { 100, 50, 300.0f, 100, 50 },
                           Case { 300, 1600, 300.0f, 300, 600 }, Case { 1000, 1700, 1000.0f, 1000, 1700 } })
    {
        juce::Image source(juce::Image::ARGB, c.w, c.h, true);
        source.setPixelAt(0, 0, juce::Colours::red);
        const auto preview = PoolTableHelpers::createImagePreview(&source, c.width);
        EXPECT_EQ(preview.getWidth(), c.expectedW) << c.w << "x" << c.h << " at " << c.width;
        EXPECT_EQ(preview.getHeight(), c.expectedH) << c.w << "x" << c.h << " at " << c.width;
    }
}

TEST(PoolTableHelpers, MidiPreviewsDrawTheNotesWhite)
{
    juce::MidiFile empty;
    empty.setTicksPerQuarterNote(96);
    // The file has a track without events, so the preview has to manage without any note to take a
    // range from.
    empty.addTrack(juce::MidiMessageSequence());
    auto clear = PoolTableHelpers::createMidiFilePreview(&empty, 120.0f);
    ASSERT_EQ(clear.getBounds(), juce::Rectangle<int>(0, 0, 120, 200));
    EXPECT_TRUE(isClear(clear));

    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0.0);
    // The note lasts four quarters of 96 ticks, 384 in all. updateMatchedPairs then links the
    // note-off to its note-on, which is how a reader of the sequence finds the note's length.
    track.addEvent(juce::MidiMessage::noteOff(1, 60), 96.0 * 4);
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote(96);
    file.addTrack(track);

    auto notes = PoolTableHelpers::createMidiFilePreview(&file, 120.0f);
    int white = 0;

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 120; ++x)
            white += notes.getPixelAt(x, y) == juce::Colours::white ? 1 : 0;

    EXPECT_GT(white, 0);
}
