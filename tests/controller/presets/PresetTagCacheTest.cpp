/*
 * Checks how PresetTagCache decides which presets match a set of selected tags. The test writes
 * small preset files below a temporary root, lets the cache scan them, then asks about files by
 * the hash of their full path. A file matches when it holds all selected tags, and the same
 * outcome shows in the flag of its entry.
 */
#include <gtest/gtest.h>

#include "controller/presets/PresetTagCache.h"

using namespace mivo;

namespace
{
// path is relative to root and has no extension. Missing parent folders, and with them the root
// itself, are made on the way.
juce::File writeTagged(const juce::File& root, const juce::String& path, const juce::String& tags)
{
    const auto f = root.getChildFile(path + ".preset");
    f.getParentDirectory().createDirectory();
    f.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Preset Version=\"1.0.0\" Tags=\"" + tags + "\"/>\n");
    return f;
}
} // namespace

TEST(PresetTagCache, TheSelectionMarksTheFilesWithAllSelectedTags)
{
    const auto root = juce::File::createTempFile("tags");
    const auto both = writeTagged(root, "B/C/Both", "Bass;Lead");
    const auto lead = writeTagged(root, "B/C/Lead", "Lead");
    const auto none = writeTagged(root, "B/C/None", "");
    const auto outside = root.getSiblingFile("outside.preset");

    PresetTagCache cache;
    cache.setRootDirectory(root);
    cache.setSelection({ juce::Identifier("Lead") });
    ASSERT_TRUE(cache.buildIfNeeded(false));

    // The selection made before the rebuild holds for the rebuilt entries.
    EXPECT_TRUE(cache.matchesSelection(both.getFullPathName().hashCode64()));
    EXPECT_TRUE(cache.matchesSelection(lead.getFullPathName().hashCode64()));
    EXPECT_FALSE(cache.matchesSelection(none.getFullPathName().hashCode64()));
    EXPECT_FALSE(cache.matchesSelection(outside.getFullPathName().hashCode64())) << "a file not in the cache";

    cache.setSelection({ juce::Identifier("Lead"), juce::Identifier("Bass") });
    EXPECT_TRUE(cache.matchesSelection(both.getFullPathName().hashCode64()));
    EXPECT_FALSE(cache.matchesSelection(lead.getFullPathName().hashCode64()));

    // With Lead and Bass selected only Both holds the two tags, so one of the three entries is
    // flagged.
    int flagged = 0;

    for (const auto& e : cache.getEntries())
        flagged += e.flag ? 1 : 0;

    EXPECT_EQ(flagged, 1);

    // No selection matches every entry.
    cache.setSelection({});
    EXPECT_TRUE(cache.matchesSelection(none.getFullPathName().hashCode64()));
    root.deleteRecursively();
}
