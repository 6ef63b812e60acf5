#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace mivo::expansion
{
/** Builds an expansion pack from Hydrogen drum kits (one sample map per kit, made by writing the
    kit as SFZ and running the product's SFZ importer on it) or from SFZ files (one map per file),
    each map's samples stored as a monolith.

    The pack is built in a sibling folder and moved into place at the end, so an existing pack of
    the same folder is replaced whole or not at all.
*/
struct KitExpansion
{
    using Log = std::function<void(const juce::String&)>;

    struct Report
    {
        juce::StringArray mapNames, references;
        int numZones = 0;
        juce::int64 numBytes = 0;
    };

    /** Kits that cannot be read are reported to the log and left out; fails when no kit gives a map. */
    static juce::Result build(const juce::Array<juce::File>& kitFolders, const juce::File& root,
                              const juce::String& expansionName, Report& report, const Log& log = {});

    /** One sample map per SFZ file, named after the file; its samples are found relative to it.
        Files that cannot be imported are reported to the log and left out; fails when none gives a map. */
    static juce::Result buildFromSfz(const juce::Array<juce::File>& sfzFiles, const juce::File& root,
                                     const juce::String& expansionName, Report& report, const Log& log = {});

    /** The SFZ files directly in a folder, sorted by name. */
    static juce::Array<juce::File> findSfzFiles(const juce::File& folder);

    /** The kit folders below a folder (those holding a "drumkit.xml"), sorted by name. */
    static juce::Array<juce::File> findKits(const juce::File& folder);

    /** What a stopped build of the pack in root left beside it: its half-built folder is removed,
        and a pack it had moved aside is put back when root is gone, else named to the log. */
    static void clearLeftovers(const juce::File& root, const Log& log);

    /** "1 kit", "2 kits": a count with its noun, in the plural unless it is one. */
    static juce::String countOf(int count, const juce::String& noun);

    /** The kits below a folder that the names ask for (all for no names), sorted by name: a name
        matches a kit's folder name or the name its description gives, in any case. Fails, and
        selects none, when the folder holds no kit or a name matches none; the reason then lists
        the kits found. */
    static juce::Result selectKits(const juce::File& folder, const juce::StringArray& names, juce::Array<juce::File>& kits);
};
} // namespace mivo::expansion
