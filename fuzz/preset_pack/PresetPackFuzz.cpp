// Input: mode byte, then the packed "UserPresets" tree the plug-in extracts into the user-preset
// folder at its first start. Mode bit 0: 1 the data is dictionary-compressed as the product
// embeds it (extracted into a folder that does not exist yet), 0 the data is the tree in JUCE's
// binary form as the compressor hands it over.

#include "FuzzSupport.h"

#include "presets/UserPresetIO.h"
#include "toolkit/compression/DictionaryProviders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    // The product installs its dictionaries at start; frames written with them name them.
    installProductDictionaries();

    const auto input = splitMode(data, size);
    const juce::MemoryBlock block(input.data, input.size);
    ScopedRunFolder run;
    const auto root = run.folder.getChildFile("User Presets");

    if ((input.mode & 1) != 0)
    {
        UserPresetIO::extractEmbeddedUserPresets(block, root);
        return 0;
    }

    juce::ValueTree packed;
    zstd::ZCompressor<UserPresetDictionaryProvider> compressor;

    if (compressor.convert(block, packed).wasOk() && root.createDirectory())
        UserPresetIO::extractUserPresets(packed, root);

    return 0;
}
