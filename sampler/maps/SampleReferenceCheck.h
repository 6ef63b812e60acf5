#pragma once

#include "pools/PoolReference.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace mivo
{
/** Checks that every sample file a "samplemap" tree names can be found, without opening audio.
    Returns the first problem as text, empty when nothing is wrong. */
struct SampleReferenceCheck
{
    /** Title and text of the warning shown for an absolute path in a multi-microphone map. */
    using WarningFunction = std::function<void (const juce::String& title, const juce::String& text)>;

    static constexpr const char* noRootFolder = "Sample Root folder does not exist";
    static constexpr const char* absolutePathTitle = "Absolute File path detected";

    /** existingFiles decides what exists for single files; monolith files are looked up on disk
        (split parts included) the way the loader finds them. */
    static juce::String check (const PoolReferenceContext& context, const juce::ValueTree& sampleMap,
                               const juce::File& sampleRoot, const juce::Array<juce::File>& existingFiles,
                               const WarningFunction& warning = {});

    /** "MicPositions" split at ";" with empty names dropped, as the loader reads it. */
    static juce::StringArray getMicPositionNames (const juce::ValueTree& sampleMap);

    /** "MonolithReference" when present, else "ID". */
    static juce::String getMonolithID (const juce::ValueTree& sampleMap);
};
} // namespace mivo
