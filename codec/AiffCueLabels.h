#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace mivo
{
/** The cue labels of AIFF metadata as JUCE's reader lists them ("CueLabel<i>Identifier").

    A file may claim 65,535 cues, and each lookup in the metadata is a walk over all its keys: the
    identifiers are collected in one pass over the keys instead of one lookup per cue.
*/
struct AiffCueLabels
{
    /** Identifier text of cue 0 .. numCues - 1 (at most one per metadata entry); cues without an entry get
        the default. */
    static std::vector<juce::String> getIdentifiers (const juce::StringPairArray& metadata, int numCues,
                                                     const juce::String& defaultIdentifier);
};
} // namespace mivo
