#include "KitExpansion.h"

#include "ExpansionWriter.h"
#include "HydrogenKit.h"

namespace mivo::expansion
{
juce::Array<juce::File> KitExpansion::findKits(const juce::File& folder)
{
    juce::Array<juce::File> kits;

    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findDirectories))
        if (entry.getFile().getChildFile(HydrogenKit::descriptionFileName).existsAsFile())
            kits.add(entry.getFile());

    kits.sort();
    return kits;
}

juce::Result KitExpansion::build(const juce::Array<juce::File>& kitFolders, const juce::File& root,
                                 const juce::String& expansionName, Report& report, const Log& log)
{
    auto say = [&](const juce::String& m) {
        if (log)
            log(m);
    };

    const auto building = root.getSiblingFile(root.getFileName() + ".building");
    const auto sfzFolder = building.getChildFile("AdditionalSourceCode").getChildFile("sfz");
    building.deleteRecursively();

    // A half-built pack carries an info file: it must never stay where the product looks.
    struct Cleanup
    {
        ~Cleanup() { folder.deleteRecursively(); }
        juce::File folder;
    } cleanup { building };

    ExpansionWriter writer(building, expansionName, "Drums");

    if (auto r = writer.createLayout(); r.failed())
        return r;

    if (! sfzFolder.createDirectory())
        return juce::Result::fail("cannot create " + sfzFolder.getFullPathName());

    report = {};

    for (const auto& folder : kitFolders)
    {
        HydrogenKit kit;

        if (auto r = HydrogenKit::read(folder, kit); r.failed())
        {
            say("skipped: " + r.getErrorMessage());
            continue;
        }

        auto mapName = ExpansionWriter::makeMapName(kit.name);

        for (int i = 2; report.mapNames.contains(mapName); ++i)
            mapName = ExpansionWriter::makeMapName(kit.name) + " " + juce::String(i);

        const auto sfz = sfzFolder.getChildFile(mapName + ".sfz");

        if (! sfz.replaceWithText(kit.toSfz(sfzFolder), false, false, "\n"))
            return juce::Result::fail("cannot write " + sfz.getFullPathName());

        const auto bytesBefore = writer.getNumBytesWritten();

        if (auto r = writer.addSampleMapFromSfz(sfz, mapName); r.failed())
        {
            say("skipped " + kit.name + ": " + r.getErrorMessage());
            continue;
        }

        for (const auto& problem : writer.getSkippedSamples())
            say("  " + mapName + ": left out a zone: " + problem);

        report.mapNames.add(mapName);
        report.references.add(writer.getSampleMapReference(mapName));
        report.numZones += kit.getNumLayers() - writer.getSkippedSamples().size();
        say("  " + mapName + ": " + juce::String(kit.instruments.size()) + " instruments, "
            + juce::String(kit.getNumLayers() - writer.getSkippedSamples().size()) + " zones, "
            + juce::File::descriptionOfSizeInBytes(writer.getNumBytesWritten() - bytesBefore));
    }

    if (report.mapNames.isEmpty())
        return juce::Result::fail("no kit could be turned into a sample map");

    report.numBytes = writer.getNumBytesWritten();

    // The SFZ files were the importer's input; the pack keeps its maps and monoliths only.
    sfzFolder.deleteRecursively();

    const auto old = root.getSiblingFile(root.getFileName() + ".old");
    old.deleteRecursively();

    if (root.exists() && ! root.moveFileTo(old))
        return juce::Result::fail("cannot move the old " + root.getFullPathName() + " aside");

    if (! building.moveFileTo(root))
        return juce::Result::fail("cannot move the new pack to " + root.getFullPathName());

    old.deleteRecursively();
    return juce::Result::ok();
}
} // namespace mivo::expansion
