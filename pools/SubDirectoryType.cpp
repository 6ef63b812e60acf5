/*
 * Looks up a folder name by using the type's integer value as a table index, so the table must
 * keep the enumeration's order.
 */
#include "pools/SubDirectoryType.h"

namespace mivo
{
juce::String getSubDirectoryName(int type)
{
    static const char* const names[] = { "AudioFiles/", "Images/",  "SampleMaps/", "MidiFiles/",
                                         "UserPresets/", "Samples/", "Scripts/",    "Binaries/",
                                         "Presets/",     "XmlPresetBackups/", "AdditionalSourceCode/",
                                         "Documentation/", "DspNetworks" };

    // NoSubDirectory (13) equals the table's size, so it returns empty here instead of reading
    // past the end.
    if (type < 0 || type >= (int) std::size(names))
        return {};

    return names[type];
}

juce::String getSubDirectoryName(SubDirectoryType type)
{
    return getSubDirectoryName(toInt(type));
}
} // namespace mivo
