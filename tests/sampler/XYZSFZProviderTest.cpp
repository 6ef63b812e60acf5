/*
 * Feeds small SFZ files and made-up references to the importer and checks the items, shared
 * samples and error texts that come out. The fixture keeps one provider and a temporary folder,
 * writes the SFZ text there and returns the reference that names it. A reference in the wrong form
 * gives false, while a file that can't be found, parsed or decoded throws a juce::String, which
 * parseError turns into a plain return value.
 */
#include "sampler/import/XYZSFZProvider.h"

#include "common/TestHelpers.h"
#include "pools/PoolFixtures.h"

#include <gtest/gtest.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
struct SfzProviderFixture
{
    SfzProviderFixture() { folder.createDirectory(); }

    juce::String writeSfz (const juce::String& text) const
    {
        // Each call overwrites the same kit.sfz, so a reference from an earlier call then means
        // the new text.
        auto f = folder.getChildFile ("kit.sfz");
        f.replaceWithText (text);
        return "{XYZ::SFZ}" + f.getFullPathName();
    }

    juce::String parseError (const juce::String& reference)
    {
        MultiChannelAudioBuffer::XYZItemList items;

        try
        {
            provider->parseReference (reference, items);
        }
        catch (const juce::String& e)
        {
            return e;
        }

        // Reached when the parse returns at all, with true or with false. An exception of another
        // type passes through and fails the test.
        return "no error";
    }

    ScopedTempFolder temp;
    juce::File folder = temp.folder.getChildFile ("Kit");
    XYZSFZProvider::Ptr provider = new XYZSFZProvider ({}, nullptr);
};
} // namespace

TEST (XYZSFZProvider, SfzFileBecomesItemsWithItsSamples)
{
    SfzProviderFixture fx;
    fx.folder.getChildFile ("samples").createDirectory();
    writeWav (fx.folder.getChildFile ("samples/kick.wav"), 1, 1000);
    writeWav (fx.folder.getChildFile ("samples/snare soft.wav"), 2, 1500);

    const auto reference = fx.writeSfz ("<control> default_path=samples\\\n"
                                        "<group> lovel=0 hivel=63\n"
                                        "<region> sample=kick.wav key=36 tune=50\n"
                                        "<region> sample=snare soft.wav key=38 offset=500 end=1500\n"
                                        "<group> seq_length=2 seq_position=2\n"
                                        "<region> sample=kick.wav lokey=c0 hikey=36 pitch_keycenter=36\n");

    MultiChannelAudioBuffer::XYZItemList items;

    try
    {
        ASSERT_TRUE (fx.provider->parseReference (reference, items));
    }
    catch (const juce::String& e)
    {
        FAIL() << e;
    }

    ASSERT_EQ (items.size(), 3u);

    // Ranges leave out their end: key=36 becomes 36 up to but not including 37, and hivel=63 ends
    // at 64.
    EXPECT_EQ (items[0].keyRange, juce::Range<int> (36, 37));
    EXPECT_EQ (items[0].velocityRange, juce::Range<int> (0, 64));
    EXPECT_DOUBLE_EQ (items[0].root, 35.5) << "tune 50 cents moves the root down by half a note";
    EXPECT_EQ (items[0].rrGroup, 1);
    EXPECT_EQ (items[0].data->buffer.getNumSamples(), 1000);

    EXPECT_EQ (items[1].data->buffer.getNumChannels(), 2);
    EXPECT_EQ (items[1].data->buffer.getNumSamples(), 1000) << "offset and end trim the sample";

    // c0 is read as note 24. The second group starts afresh and takes no lovel or hivel from the
    // first, so its velocity range is the full 0 to 127.
    EXPECT_EQ (items[2].keyRange, juce::Range<int> (24, 37));
    EXPECT_EQ (items[2].velocityRange, juce::Range<int> (0, 128));
    EXPECT_EQ (items[2].rrGroup, 2);
    EXPECT_EQ (items[2].data.get(), items[0].data.get()) << "the same unchanged file is shared";

    auto loader = fx.provider->getSampleLoader();
    ASSERT_NE (loader, nullptr);
    // The relative path is resolved against the folder of the SFZ file parsed above, so the loader
    // is fetched after the parse.
    auto loaded = loader->loadReference ("samples/kick.wav");
    ASSERT_NE (loaded, nullptr);
    EXPECT_TRUE (loaded->isOk());
    EXPECT_EQ (loaded->buffer.getNumSamples(), 1000);
}

TEST (XYZSFZProvider, BadReferencesAndFilesFailWithText)
{
    SfzProviderFixture fx;
    MultiChannelAudioBuffer::XYZItemList items;

    EXPECT_FALSE (fx.provider->parseReference ("kit.sfz", items));
    EXPECT_FALSE (fx.provider->parseReference ("{XYZ::SFZ}kit.sfz", items)) << "relative paths are refused";
    EXPECT_FALSE (fx.provider->parseReference ("{XYZ::SFZ}~/kit.sfz", items));

    // Parse errors leave the provider as text the buffer reports, not as the importer's own type.
    EXPECT_EQ (fx.parseError (fx.writeSfz ("lokey=60\n<region> sample=a.wav\n")), "Line 1: No Region for opcode");
    EXPECT_EQ (fx.parseError (fx.writeSfz ("<region> sample=a.wav lokey==3\n")), "Line 1: No opcode found");
    EXPECT_TRUE (fx.parseError ("{XYZ::SFZ}" + fx.folder.getChildFile ("none.sfz").getFullPathName()).startsWith ("Line 0: SFZ file not found"));

    const auto missing = fx.parseError (fx.writeSfz ("<region> sample=gone.wav\n"));
    EXPECT_EQ (missing, fx.folder.getChildFile ("gone.wav").getFullPathName() + " not found");

    // This file exists, so it gets past the check that gave "not found" above and fails only when
    // a format has to read it.
    fx.folder.getChildFile ("noise.wav").replaceWithText ("no audio at all");
    EXPECT_TRUE (fx.parseError (fx.writeSfz ("<region> sample=noise.wav\n")).contains ("no audio format can read this file"));
}
