/*
 * Builds expansion packs from Hydrogen kits or SFZ files and finds the inputs for them. Both build
 * methods hand buildPack a callback that adds the maps; buildPack supplies a writer on a temporary
 * folder, runs the callback, writes the info file and then renames the result into place. Inputs
 * that cannot be converted are logged and skipped, and the build fails if no map results.
 * clearLeftovers deals with the folders an interrupted build leaves behind, relying on the same
 * folder naming.
 */
#include "KitExpansion.h"

#include "ExpansionWriter.h"
#include "HydrogenKit.h"

namespace mivo::expansion
{
juce::Array<juce::File> KitExpansion::findKits(const juce::File& folder)
{
    juce::Array<juce::File> kits;

    // Looks only at direct sub-folders; neither the given folder itself nor deeper levels are
    // tested.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findDirectories))
        if (entry.getFile().getChildFile(HydrogenKit::descriptionFileName).existsAsFile())
            kits.add(entry.getFile());

    // Directory iteration has no guaranteed order, and kit order decides which of two equal names
    // gets a number in build.
    kits.sort();
    return kits;
}

// A name picks every kit whose folder or own name equals it, ignoring case, so one name can select
// several. If any name matches nothing, the whole selection fails and kits stays empty; without
// names all kits found are returned.
juce::Result KitExpansion::selectKits(const juce::File& folder, const juce::StringArray& names, juce::Array<juce::File>& kits)
{
    kits.clearQuick();
    const auto found = findKits(folder);

    if (found.isEmpty())
        return juce::Result::fail("no Hydrogen kit (a folder with a " + juce::String(HydrogenKit::descriptionFileName) + ") in "
                                  + folder.getFullPathName());

    // The product lists a kit's map under the kit's own name, which need not be its folder's.
    juce::StringArray kitNames, listed;

    for (const auto& f : found)
    {
        HydrogenKit kit;
        // A kit that cannot be read gets an empty name, which keeps this list in step with found.
        // It can still be chosen by folder name, and build then reports why it was skipped.
        const auto kitName = HydrogenKit::read(f, kit).wasOk() ? kit.name : juce::String();
        kitNames.add(kitName);
        listed.add(kitName.isEmpty() || kitName == f.getFileName() ? f.getFileName() : f.getFileName() + " (" + kitName + ")");
    }

    const auto matches = [&](int kit, const juce::String& name) {
        // The empty check keeps an empty request from matching the unreadable kits, whose stored
        // name is empty too.
        return name.isNotEmpty() && (found[kit].getFileName().equalsIgnoreCase(name) || kitNames[kit].equalsIgnoreCase(name));
    };

    juce::StringArray unmatched;
    juce::Array<juce::File> chosen;

    for (const auto& name : names)
    {
        bool matched = false;

        for (int i = 0; i < found.size(); ++i)
        {
            if (matches(i, name))
            {
                matched = true;
                // A kit asked for by both its folder name and its own name is still built once.
                chosen.addIfNotAlreadyThere(found[i]);
            }
        }

        if (! matched)
            unmatched.add(name.quoted());
    }

    if (! unmatched.isEmpty())
        return juce::Result::fail("no kit named " + unmatched.joinIntoString(", ") + " in " + folder.getFullPathName()
                                  + "; the kits there: " + listed.joinIntoString(", "));

    kits = names.isEmpty() ? found : chosen;
    kits.sort();
    return juce::Result::ok();
}

namespace
{
using AddMaps = std::function<juce::Result(ExpansionWriter&, const juce::File& sfzFolder, KitExpansion::Report&)>;

// Builds the pack in a hidden sibling folder and swaps it in by renaming at the end, so an existing
// pack of the same folder is replaced whole or not at all. The info file, which makes a folder an
// expansion the product lists, is written last: a scan during the build never lists the half-built one.
juce::File buildingFolderOf(const juce::File& root) { return root.getSiblingFile("." + root.getFileName() + ".building"); }

// Where the old pack waits while the new one is moved in: ".Name.old", or ".Name2.old" and so on
// when one is there.
bool isOldFolderOf(const juce::File& root, const juce::File& f)
{
    const auto prefix = "." + root.getFileName();
    const auto name = f.getFileName();

    if (! f.isDirectory() || ! name.startsWith(prefix) || ! name.endsWith(".old"))
        return false;

    // For a root named "Drums", ".Drums.old" leaves an empty number and ".Drums3.old" leaves "3",
    // both accepted; ".Drums kit.old" leaves " kit" and is refused.
    const auto number = name.substring(prefix.length(), name.length() - 4);
    return number.isEmpty() || number.containsOnly("0123456789");
}

// Nothing at root is touched until the new pack is complete, so a failure in addMaps or in writing
// the info file leaves an existing pack as it was.
juce::Result buildPack(const juce::File& root, const juce::String& expansionName, const juce::String& tags,
                       KitExpansion::Report& report, const AddMaps& addMaps)
{
    // Hidden names of their own: a folder beside the pack ("Drums.old", say) is the user's. What a
    // stopped build left is the tool's to clear.
    const auto building = buildingFolderOf(root);
    const auto sfzFolder = building.getChildFile("AdditionalSourceCode").getChildFile("sfz");
    building.deleteRecursively();

    struct Cleanup
    {
        // Runs on each return path. After a successful move the building folder no longer exists
        // under this path, so there is nothing left to delete.
        ~Cleanup() { folder.deleteRecursively(); }
        juce::File folder;
    } cleanup { building };

    ExpansionWriter writer(building, expansionName, tags);

    if (auto r = writer.createFolders(); r.failed())
        return r;

    if (! sfzFolder.createDirectory())
        return juce::Result::fail("cannot create " + sfzFolder.getFullPathName());

    // Reset before the callback, because the map names in the report decide which names
    // uniqueMapName treats as taken.
    report = {};

    if (auto r = addMaps(writer, sfzFolder, report); r.failed())
        return r;

    // Counts map files and monoliths only; the writer does not add the info file to its total.
    report.numBytes = writer.getNumBytesWritten();

    // The SFZ files were the importer's input; the pack keeps its maps and monoliths only.
    sfzFolder.deleteRecursively();

    if (auto r = writer.writeInfoFile(); r.failed())
        return r;

    // With no earlier pack a single rename is enough and nothing has to be set aside.
    if (! root.exists())
        return building.moveFileTo(root) ? juce::Result::ok()
                                         : juce::Result::fail("cannot move the new pack to " + root.getFullPathName());

    // Never one that is there: a build stopped between the two moves left the only copy of a pack in it.
    const auto old = root.getSiblingFile("." + root.getFileName() + ".old").getNonexistentSibling(false);

    // Between this rename and the next, root does not exist and the earlier pack is found only
    // under the old name. clearLeftovers restores it if the process stops there.
    if (! root.moveFileTo(old))
        return juce::Result::fail("cannot move the old " + root.getFullPathName() + " aside");

    if (! building.moveFileTo(root))
    {
        // The old pack goes back where it was.
        old.moveFileTo(root);
        return juce::Result::fail("cannot move the new pack to " + root.getFullPathName());
    }

    // Deleted only once the new pack is at root. The result of the deletion does not affect the
    // build, as the new pack is already in place.
    old.deleteRecursively();
    return juce::Result::ok();
}

// Three kits called "Rock" become "Rock", "Rock 2" and "Rock 3". Only maps that were stored count
// as taken, so the name of a skipped kit is free again.
juce::String uniqueMapName(const juce::String& text, const juce::StringArray& taken)
{
    auto mapName = ExpansionWriter::makeMapName(text);

    for (int i = 2; taken.contains(mapName); ++i)
        mapName = ExpansionWriter::makeMapName(text) + " " + juce::String(i);

    return mapName;
}
} // namespace

// buildPack deletes a stale building folder by itself but leaves existing ".old" folders alone, so
// putting back a pack that was moved aside happens only here.
void KitExpansion::clearLeftovers(const juce::File& root, const Log& log)
{
    const auto say = [&](const juce::String& m) {
        // The log may be left empty, and calling an empty std::function throws.
        if (log)
            log(m);
    };

    if (const auto building = buildingFolderOf(root); building.exists())
    {
        if (building.deleteRecursively())
            say("removed " + building.getFullPathName() + ", the half-built pack of a build that was stopped");
        else
            say("warning: cannot remove " + building.getFullPathName() + ", the half-built pack of a build that was stopped");
    }

    for (const auto& f : root.getParentDirectory().findChildFiles(juce::File::findDirectories, false, "*",
                                                                  juce::File::FollowSymlinks::no))
    {
        if (! isOldFolderOf(root, f))
            continue;

        // A build stopped between its two moves left the only copy of the pack there.
        if (! root.exists() && f.moveFileTo(root))
            say("put back " + root.getFullPathName() + " from " + f.getFullPathName() + ", where a stopped build had moved it");
        else
            say("note: " + f.getFullPathName() + " holds an earlier copy of the pack that a stopped build moved aside; "
                + "remove it when the pack in " + root.getFullPathName() + " is the one you want");
    }
}

juce::String KitExpansion::countOf(int count, const juce::String& noun)
{
    return juce::String(count) + " " + noun + (count == 1 ? "" : "s");
}

// A kit that cannot be read or imported is logged and passed over. Failing to write the SFZ text
// ends the build instead, as that concerns the pack folder and not the kit.
juce::Result KitExpansion::build(const juce::Array<juce::File>& kitFolders, const juce::File& root,
                                 const juce::String& expansionName, Report& report, const Log& log)
{
    auto say = [&](const juce::String& m) {
        if (log)
            log(m);
    };

    return buildPack(root, expansionName, "Drums", report,
                     [&](ExpansionWriter& writer, const juce::File& sfzFolder, Report& r) {
                         for (const auto& folder : kitFolders)
                         {
                             HydrogenKit kit;

                             if (auto read = HydrogenKit::read(folder, kit); read.failed())
                             {
                                 say("skipped: " + read.getErrorMessage());
                                 continue;
                             }

                             // The SFZ file is named after the map as well, so a unique name also
                             // keeps two kits from sharing one file.
                             const auto mapName = uniqueMapName(kit.name, r.mapNames);
                             const auto sfz = sfzFolder.getChildFile(mapName + ".sfz");

                             // toSfz gets the folder this file is written to, because its sample
                             // paths are relative to that place and would not resolve from
                             // elsewhere.
                             if (! sfz.replaceWithText(kit.toSfz(sfzFolder), false, false, "\n"))
                                 return juce::Result::fail("cannot write " + sfz.getFullPathName());

                             // The writer's byte count runs over the whole pack; the difference
                             // after the call is the size of this map alone.
                             const auto bytesBefore = writer.getNumBytesWritten();

                             if (auto added = writer.addSampleMapFromSfz(sfz, mapName); added.failed())
                             {
                                 say("skipped " + kit.name + ": " + added.getErrorMessage());
                                 continue;
                             }

                             // The writer clears this list when it stores the next map, so it has
                             // to be read before the loop goes on.
                             for (const auto& problem : writer.getSkippedSamples())
                                 say("  " + mapName + ": left out a zone: " + problem);

                             const auto zones = kit.getNumLayers() - writer.getSkippedSamples().size();
                             // Recorded only after the map is stored, so the report never names a
                             // kit that was skipped.
                             r.mapNames.add(mapName);
                             r.references.add(writer.getSampleMapReference(mapName));
                             r.numZones += zones;
                             say("  " + mapName + ": " + countOf(kit.instruments.size(), "instrument") + ", "
                                 + countOf(zones, "zone") + ", "
                                 + juce::File::descriptionOfSizeInBytes(writer.getNumBytesWritten() - bytesBefore));
                         }

                         // One stored map is enough for success. Failing here stops buildPack
                         // before the swap, so an existing pack is not replaced by an empty one.
                         return r.mapNames.isEmpty() ? juce::Result::fail("no kit could be turned into a sample map")
                                                     : juce::Result::ok();
                     });
}

juce::Result KitExpansion::buildFromSfz(const juce::Array<juce::File>& sfzFiles, const juce::File& root,
                                        const juce::String& expansionName, Report& report, const Log& log)
{
    auto say = [&](const juce::String& m) {
        if (log)
            log(m);
    };

    // The SFZ folder argument goes unused, since the files already exist and are imported from
    // where they are. These packs also carry no tags, unlike those from build.
    return buildPack(root, expansionName, {}, report, [&](ExpansionWriter& writer, const juce::File&, Report& r) {
        for (const auto& sfz : sfzFiles)
        {
            // Files with the same base name from different folders get separate maps, "Kit" and
            // "Kit 2".
            const auto mapName = uniqueMapName(sfz.getFileNameWithoutExtension(), r.mapNames);
            const auto bytesBefore = writer.getNumBytesWritten();

            // The importer reads the samples relative to the SFZ file, where the user keeps them.
            if (auto added = writer.addSampleMapFromSfz(sfz, mapName); added.failed())
            {
                say("skipped " + sfz.getFileName() + ": " + added.getErrorMessage());
                continue;
            }

            for (const auto& problem : writer.getSkippedSamples())
                say("  " + mapName + ": left out a zone: " + problem);

            // There is no kit to take a zone count from, so the saved map is read back; zones
            // whose samples were left out are already gone from it. If it cannot be parsed the
            // count is 0 and the build goes on.
            const auto map = juce::parseXML(writer.getSubFolder("SampleMaps").getChildFile(mapName + ".xml"));
            const auto zones = map != nullptr ? map->getNumChildElements() : 0;
            r.mapNames.add(mapName);
            r.references.add(writer.getSampleMapReference(mapName));
            r.numZones += zones;
            say("  " + mapName + ": " + countOf(zones, "zone") + ", "
                + juce::File::descriptionOfSizeInBytes(writer.getNumBytesWritten() - bytesBefore));
        }

        return r.mapNames.isEmpty() ? juce::Result::fail("no SFZ file could be turned into a sample map")
                                    : juce::Result::ok();
    });
}

juce::Array<juce::File> KitExpansion::findSfzFiles(const juce::File& folder)
{
    juce::Array<juce::File> files;

    // Does not descend into sub-folders.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*.sfz", juce::File::findFiles))
        files.add(entry.getFile());

    // Sorted for the same reason as the kits: the order decides which of two equal map names is
    // numbered.
    files.sort();
    return files;
}
} // namespace mivo::expansion
