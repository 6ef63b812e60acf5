#pragma once

namespace mivo::EmbeddedFontData
{
// Complete font files, embedded by the build from the system's font packages
// (see cmake/engine/fonts.cmake). Each block holds the file's bytes unchanged.
extern const char sansBold[];
extern const int sansBoldSize;
extern const char sansRegular[];
extern const int sansRegularSize;
extern const char monoRegular[];
extern const int monoRegularSize;
extern const char monoBold[];
extern const int monoBoldSize;
} // namespace mivo::EmbeddedFontData
