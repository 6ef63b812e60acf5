#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** A part of the instrument state that travels in every user preset under its own id.

    The user-preset handler keeps a list of these: it appends each manager's exported tree to a
    saved preset and hands the child with the manager's id back when a preset loads.
*/
class UserPresetStateManager
{
public:
    virtual ~UserPresetStateManager() { masterReference.clear(); }

    virtual juce::Identifier getStateId() const = 0;

    /** Called for a preset that has no child with this manager's id. */
    virtual void resetState() = 0;

    /** An invalid tree means: nothing to store. */
    virtual juce::ValueTree exportAsValueTree() const = 0;
    virtual void restoreFromValueTree(const juce::ValueTree& v) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(UserPresetStateManager)
};
} // namespace mivo
