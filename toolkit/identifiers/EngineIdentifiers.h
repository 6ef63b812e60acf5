#pragma once

#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_core/juce_core.h>

// Identifiers that name the parts of stored engine state: user-preset and plug-in state
// children, the loop data of pooled audio files, expansion properties, the time signature of
// a MIDI sequence, workspace shortcut commands and the "Unused" sample property.
//
// Inline variables: one instance for the whole process, made before any static object of a
// unit that includes this header. Equal texts compare equal across groups ("LoopStart" of the
// pooled audio data equals "LoopStart" of the time signature); case matters ("SampleRate" here
// is not the settings key "Samplerate").
#define MIVO_IDENTIFIER(name) inline const juce::Identifier name = ::mivo::IdentifierTable::get(#name);

namespace mivo
{
/** State children of a user preset and of the plug-in's saved state. */
namespace UserPresetStateIds
{
MIVO_IDENTIFIER (MPEData)
MIVO_IDENTIFIER (MidiAutomation)
MIVO_IDENTIFIER (Modules)
MIVO_IDENTIFIER (Preset)
MIVO_IDENTIFIER (CustomJSON)
MIVO_IDENTIFIER (AdditionalStates)
} // namespace UserPresetStateIds

/** Additional data the resource pool keeps with each loaded audio file. */
namespace PooledAudioFileIds
{
MIVO_IDENTIFIER (SampleRate)
MIVO_IDENTIFIER (LoopEnabled)
MIVO_IDENTIFIER (LoopStart)
MIVO_IDENTIFIER (LoopEnd)
} // namespace PooledAudioFileIds

/** The info tree of an expansion pack ("ExpansionInfo") and its properties. Expansions are
    found by "Name"; "Tags" to "CompanyURL" are carried but read by no code.
*/
namespace ExpansionIds
{
MIVO_IDENTIFIER (ExpansionInfo)
MIVO_IDENTIFIER (MivoVersion)
MIVO_IDENTIFIER (Name)
MIVO_IDENTIFIER (ProjectName)
MIVO_IDENTIFIER (ProjectVersion)
MIVO_IDENTIFIER (Version)
MIVO_IDENTIFIER (Tags)
MIVO_IDENTIFIER (URL)
MIVO_IDENTIFIER (UUID)
MIVO_IDENTIFIER (Description)
MIVO_IDENTIFIER (Company)
MIVO_IDENTIFIER (CompanyURL)
} // namespace ExpansionIds

/** Properties of the "TimeSignature" tree of a MIDI sequence, all numbers. */
namespace TimeSignatureIds
{
MIVO_IDENTIFIER (Nominator)
MIVO_IDENTIFIER (Denominator)
MIVO_IDENTIFIER (NumBars)
MIVO_IDENTIFIER (LoopStart)
MIVO_IDENTIFIER (LoopEnd)
MIVO_IDENTIFIER (Tempo)
} // namespace TimeSignatureIds

/** Command identifiers of the development workspace's keyboard shortcuts. */
namespace WorkspaceShortcutIds
{
MIVO_IDENTIFIER (fold_editor)
MIVO_IDENTIFIER (fold_interface)
MIVO_IDENTIFIER (fold_browser)
MIVO_IDENTIFIER (focus_editor)
MIVO_IDENTIFIER (fold_watch)
MIVO_IDENTIFIER (fold_map)
MIVO_IDENTIFIER (fold_list)
MIVO_IDENTIFIER (fold_console)
MIVO_IDENTIFIER (fold_properties)
MIVO_IDENTIFIER (focus_interface)
MIVO_IDENTIFIER (focus_browser)
MIVO_IDENTIFIER (cycle_editor)
MIVO_IDENTIFIER (cycle_browser)
MIVO_IDENTIFIER (toggle_sample_preview)
} // namespace WorkspaceShortcutIds

/** Sample properties. The sampler adds the stored ones; "Unused" marks an imported opcode that
    has no sample-map counterpart and is skipped when a sample map is made.
*/
namespace SamplePropertyIds
{
MIVO_IDENTIFIER (Unused)
} // namespace SamplePropertyIds

/** The values a "TimeSignature" tree reads for a missing property. */
struct TimeSignatureDefaults
{
    static constexpr double nominator = 4.0;
    static constexpr double denominator = 4.0;
    static constexpr double numBars = 0.0;
    static constexpr double loopStart = 0.0;
    static constexpr double loopEnd = 1.0;
    static constexpr double tempo = 120.0;
};

/** Compares an expansion's "MivoVersion" with the engine version the player was built with. */
struct ExpansionVersionCheck
{
    /** The engine version of the player. */
    static constexpr const char* playerVersion = "3.6.2";

    /** Compares two versions as three numbers (major, minor, patch, in this order): negative
        when a is lower, 0 when equal, positive when a is higher. A text that does not have
        exactly three parts counts as 0.0.0, non-numeric parts count as 0, and a leading "v" or
        "V" is ignored.
    */
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** True when the expansion was made with a higher engine version than the player's. */
    static bool isNewerThanPlayer (const juce::String& expansionVersion);

    /** The upgrade note for an expansion made with a newer engine, or an empty text when the
        expansion's version is the player's or lower.
    */
    static juce::String getUpgradeMessage (const juce::String& expansionName, const juce::String& expansionVersion);
};
} // namespace mivo

#undef MIVO_IDENTIFIER
