// Input: the "drumkit.xml" of a Hydrogen drum kit, read the way the demo expansion's generator
// reads installed kits, written out as SFZ and imported into a sample map. A few sample files
// exist in the kit folder (empty: they are never read), so descriptions naming them get layers.

#include "FuzzSupport.h"

#include "sampler/import/SfzImporter.h"
#include "tools/expansion/HydrogenKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using mivo::expansion::HydrogenKit;
    fuzz::initialiseOnce();

    fuzz::ScopedRunFolder run;
    const auto kitFolder = run.folder.getChildFile("Kit Folder");
    kitFolder.createDirectory();
    fuzz::writeFile(kitFolder.getChildFile(HydrogenKit::descriptionFileName), data, size);

    for (auto name : { "kick.wav", "snare 1.flac", "hat.wav" })
        kitFolder.getChildFile(name).create();

    HydrogenKit kit;

    if (HydrogenKit::read(kitFolder, kit).failed())
        return 0;

    const auto sfz = run.folder.getChildFile("sfz").getChildFile("kit.sfz");
    sfz.getParentDirectory().createDirectory();
    sfz.replaceWithText(kit.toSfz(sfz.getParentDirectory()));

    try
    {
        SfzImporter importer(sfz);
        const auto map = importer.importSfzFile();

        // Every zone is one key of the kit's note range, inside the velocity range, and it plays
        // a file of the kit's folder.
        for (const auto& s : map)
        {
            const int key = s["LoKey"], lo = s["LoVel"], hi = s["HiVel"];

            if (key < HydrogenKit::firstNote || key > 127 || (int) s["HiKey"] != key || lo < 1 || hi > 127 || lo > hi
                || juce::File(s["FileName"].toString()).getParentDirectory() != kitFolder)
                __builtin_trap();
        }
    }
    catch (const SfzImporter::SfzParsingError&)
    {
        // The kit's SFZ must always import.
        __builtin_trap();
    }

    return 0;
}
