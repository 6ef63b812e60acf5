// Input: mode byte, then a preset collection as the preset browser imports it. Mode bit 0: 1 the
// clipboard text ("[START_PRESETS]" + base-64 + "[END_PRESETS]"), 0 the bytes of a ".mpa" file.
// Whatever the collection names, nothing may be written outside the preset folder.

#include "FuzzSupport.h"

#include "ui/dialogs/PresetCollections.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    ScopedRunFolder run;
    const auto root = run.folder.getChildFile("User Presets");
    root.createDirectory();

    juce::ValueTree collection;

    if ((input.mode & 1) != 0)
    {
        bool hasTags = false;
        const auto text = juce::String::fromUTF8((const char*) input.data, (int) input.size);
        collection = PresetCollections::fromClipboardText(text, hasTags);
    }
    else
    {
        collection = PresetCollections::fromBinary(input.data, input.size);
    }

    if (!collection.isValid())
        return 0;

    PresetCollections::writeCollection(root, {}, collection, true);
    PresetCollections::writeCollection(root, root.getChildFile("Bank/Category"), collection, false);

    for (const auto& entry : juce::RangedDirectoryIterator(run.folder, true, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile() != root && !entry.getFile().isAChildOf(root))
            std::abort();

    return 0;
}
