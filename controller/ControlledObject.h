#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
class MainController;

/** The mixin of everything that belongs to one controller: modules, views, script objects.

    A registered object is told when its controller goes away, before any of the controller's
    members are destroyed, and from then on no longer talks to the controller.
*/
class ControlledObject
{
public:
    explicit ControlledObject(MainController* mc, bool registerAtController = false);
    virtual ~ControlledObject();

    /** Called on registered objects while the controller is being destroyed. */
    virtual void controllerIsBeingDeleted() {}

    MainController* getMainController() noexcept { return controller; }
    const MainController* getMainController() const noexcept { return controller; }

    bool isRegisteredAtController() const noexcept { return registered; }

private:
    friend class MainController;

    bool registered = false;
    MainController* const controller;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ControlledObject)
    JUCE_DECLARE_NON_COPYABLE(ControlledObject)
};
} // namespace mivo
