#pragma once

#include "controller/files/FileHandlerBase.h"

namespace mivo
{
/** The kinds of content folder a file handler knows; pools, references and expansions are keyed by it.
    One enumeration with the file handler's: stored as a 32-bit integer, 0..12, NoSubDirectory 13. */
using SubDirectoryType = FileHandlerBase::SubDirectories;

constexpr int toInt(SubDirectoryType type) noexcept { return static_cast<int>(type); }

/** Any integer outside 0..12 maps to NoSubDirectory. */
constexpr SubDirectoryType toSubDirectoryType(int value) noexcept
{
    return (value >= 0 && value < toInt(SubDirectoryType::NoSubDirectory)) ? static_cast<SubDirectoryType>(value)
                                                                             : SubDirectoryType::NoSubDirectory;
}

/** The folder name of a type. Every name but "DspNetworks" ends with a slash, which the
    expansion reference texts rely on; values outside 0..12 give the empty text. */
inline juce::String getSubDirectoryName(SubDirectoryType type)
{
    return FileHandlerBase::getSubDirectoryName(toInt(type));
}

inline juce::String getSubDirectoryName(int type)
{
    return FileHandlerBase::getSubDirectoryName(type);
}
} // namespace mivo
