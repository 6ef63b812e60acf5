#pragma once

#include "toolkit/mixins/EngineMixins.h"

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** A part of the instrument state that travels in every user preset as one child named by its
    state id. The user-preset handler appends each manager's exported tree to a saved preset and
    hands the child with the manager's id back when a preset loads; an exported invalid tree
    means there is nothing to store. */
class UserPresetStateManager : public RestorableObject
{
public:
    ~UserPresetStateManager() override { masterReference.clear(); }

    virtual juce::Identifier getStateId() const = 0;

    /** Called instead of a restore when a preset has no child for this manager. */
    virtual void resetState() = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(UserPresetStateManager)
};
} // namespace mivo
