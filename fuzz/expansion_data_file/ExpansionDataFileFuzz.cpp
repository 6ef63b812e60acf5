// Input: a line with the relative path a script names, then the bytes of that file in an
// expansion's data folder, read as a script's expansion object reads it (loadDataFile). A path
// must resolve inside the data folder or to nothing; what was read is written back through the
// object (writeDataFile) and must read the same.

#include "FuzzSupport.h"

#include "controller/MainController.h"
#include "pools/expansion/Expansion.h"
#include "scripting/objects/ScriptExpansionReference.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    static const ScopedRunFolder run;
    static Expansion* expansion = [] {
        const auto root = run.folder.getChildFile("Expansions/Fuzz");
        root.createDirectory();
        auto* e = new Expansion(&getSharedController(), root);
        MIVO_FUZZ_CHECK(e->initialise().wasOk());
        return e;
    }();
    const auto folder = expansion->getSubDirectory(FileHandlerBase::AdditionalSourceCode);
    MIVO_FUZZ_CHECK(folder != juce::File());
    folder.deleteRecursively();
    folder.createDirectory();

    size_t lineEnd = 0;

    while (lineEnd < size && data[lineEnd] != '\n')
        ++lineEnd;

    const auto path = toText(data, lineEnd);
    const auto* content = data + juce::jmin(size, lineEnd + 1);
    const auto contentSize = size - (size_t) (content - data);

    ScriptingObjects::ScriptExpansionReference reference(nullptr, &getSharedController(), expansion);
    const auto file = reference.getDataFile(path);
    MIVO_FUZZ_CHECK(file == juce::File() || file.isAChildOf(folder));

    if (file == juce::File() || ! file.getParentDirectory().isDirectory() || file.isDirectory())
    {
        MIVO_FUZZ_CHECK(reference.loadDataFile(path).isUndefined());
        return 0;
    }

    writeFile(file, content, contentSize);
    const auto loaded = reference.loadDataFile(path);

    if (loaded.isUndefined())
        return 0;

    // A name near the file system's limit leaves no room for the temporary file written beside
    // it: then the write fails and the file keeps what it held.
    juce::ignoreUnused(reference.writeDataFile(path, loaded));
    MIVO_FUZZ_CHECK(juce::JSON::toString(reference.loadDataFile(path)) == juce::JSON::toString(loaded));
    dispatchPendingMessages();
    return 0;
}
