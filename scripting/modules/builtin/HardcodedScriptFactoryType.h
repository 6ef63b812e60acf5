#pragma once

#include "modules/core/FactoryType.h"

namespace mivo
{
/** The eight built-in MIDI processors. The MIDI processor factory shows them after its own four
    types (in its "Hardcoded Scripts" submenu), so their combined type indices run from 4 to 11;
    this factory creates them by that combined index. */
class HardcodedScriptFactoryType : public FactoryType
{
public:
    static constexpr int firstCombinedIndex = 4;
    static constexpr int numTypes = 8;

    /** owner: the sound generator whose MIDI chain takes the new modules. */
    explicit HardcodedScriptFactoryType(Processor* owner);

    /** The module for a combined index 4..11; null for any other index. */
    Processor* createProcessor(int combinedIndex, const juce::String& id) override;

    /** The eight (type id, display name) pairs in factory order. */
    static const juce::Array<ProcessorEntry>& getBuiltInTypes();
};
} // namespace mivo
