#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** What the macros and the module state manager need from the custom automation slots of the
    user-preset handler. The controller forwards these to the handler; without one (null) the
    custom data model counts as not in use.
*/
class CustomAutomationAccess
{
public:
    virtual ~CustomAutomationAccess() = default;

    /** True while the interface script stores its own data model. */
    virtual bool isUsingCustomDataModel() const = 0;

    virtual int getNumCustomAutomationSlots() const = 0;

    /** The slot's id; a null identifier for an index that names no slot. */
    virtual juce::Identifier getCustomAutomationId(int slotIndex) const = 0;

    /** The index of the slot with this id, -1 when there is none. */
    virtual int getCustomAutomationIndex(const juce::Identifier& id) const = 0;

    /** Drives the slot's connections with the value and tells its listeners. */
    virtual void callCustomAutomation(int slotIndex, float value) = 0;

    /** Every slot takes its value from its first connection. */
    virtual void updateAllFromConnectionValues() = 0;
};
} // namespace mivo
