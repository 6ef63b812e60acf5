#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** The kinds of content folder a file handler knows; pools, references and expansions are keyed by it.
    Stored as a 32-bit integer, with the same values as the file handler's sub-directory list. */
enum class SubDirectoryType : int
{
    AudioFiles = 0,
    Images,
    SampleMaps,
    MidiFiles,
    UserPresets,
    Samples,
    Scripts,
    Binaries,
    Presets,
    XmlPresetBackups,
    AdditionalSourceCode,
    Documentation,
    DspNetworks,
    NoSubDirectory
};

constexpr int toInt(SubDirectoryType type) noexcept { return static_cast<int>(type); }

/** Any integer outside 0..12 maps to NoSubDirectory. */
constexpr SubDirectoryType toSubDirectoryType(int value) noexcept
{
    return (value >= 0 && value < toInt(SubDirectoryType::NoSubDirectory)) ? static_cast<SubDirectoryType>(value)
                                                                             : SubDirectoryType::NoSubDirectory;
}

/** The folder name of a type. Every name but "DspNetworks" ends with a slash, which the
    expansion reference texts rely on; values outside 0..12 give the empty text. */
juce::String getSubDirectoryName(SubDirectoryType type);
juce::String getSubDirectoryName(int type);
} // namespace mivo
