#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace mivo
{
/** What the user-preset handler needs of the processor that holds the interface script: the
    script processors implement it, the controller finds it in the module tree. */
class InterfaceContentSeam
{
public:
    virtual ~InterfaceContentSeam() = default;

    /** True for the processor whose script made itself the instrument's interface. */
    virtual bool isFrontInterface() const = 0;

    virtual juce::String getInterfaceId() const = 0;

    /** The "Content" state of the control values. */
    virtual juce::ValueTree exportInterfaceContent() = 0;

    /** Restores the control values of a "Content" state and runs their control callbacks. */
    virtual void restoreInterfaceContent(const juce::ValueTree& content) = 0;

    /** The name of the control at the index, empty when there is none. */
    virtual juce::String getInterfaceControlName(int controlIndex) const = 0;
};
} // namespace mivo
