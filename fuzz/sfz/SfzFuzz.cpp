// Input: the text of an SFZ instrument file, imported into a sample map the way the SFZ
// multi-sample provider and the script loader do it. The samples it names are never read.

#include "FuzzSupport.h"

#include "sampler/import/SfzImporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    fuzz::ScopedRunFolder run;
    const auto file = run.folder.getChildFile("Instrument").getChildFile("Fuzz.sfz");
    file.getParentDirectory().createDirectory();
    fuzz::writeFile(file, data, size);

    try
    {
        SfzImporter importer(file);
        const auto map = importer.importSfzFile();

        // Every zone lands in a round-robin group the sampler can hold.
        for (const auto& sample : map)
        {
            const int group = sample["RRGroup"];

            if (group < 1 || group > SfzImporter::maxRoundRobinGroups)
                __builtin_trap();
        }
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        juce::ignoreUnused(e.getErrorMessage());
    }

    return 0;
}
