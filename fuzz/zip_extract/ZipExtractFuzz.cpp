// Input: mode byte, then a zip archive as a script's File object unpacks it. Mode bit 0: existing
// files are overwritten; bit 1: every entry takes the large-entry copy (the measured 32 KiB
// copy with its own guards) instead of the archive's unzip; bit 2: the script cancels on the
// first entry's report. After the run nothing may exist in
// the run folder beside the archive and the target folder: an entry that got out is a finding.

#include "FuzzSupport.h"

#include "scripting/objects/ZipExtractionTask.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    ScopedRunFolder run;
    const auto archive = run.folder.getChildFile("in.zip");
    const auto target = run.folder.getChildFile("out");
    writeFile(archive, input.data, input.size);

    // A file of the archive's name already there, for the overwrite flag to decide about.
    target.getChildFile("a.txt").create();

    int numReports = 0;
    const bool cancel = (input.mode & 4) != 0;
    ScriptingObjects::ZipExtractionTask task(archive, target.getFullPathName(), (input.mode & 1) != 0,
                                             [&numReports, cancel](const juce::var& status) {
                                                 // The script sets the flag on the object it receives.
                                                 if (++numReports == 2 && cancel)
                                                     status.getDynamicObject()->setProperty("Cancel", true);
                                             });

    if ((input.mode & 2) != 0)
        task.setLargeEntryBytes(0);

    task.run();

    if (numReports < 2)
        abort();

    for (const auto& f : run.folder.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        if (f != archive && f != target)
            abort();

    return 0;
}
