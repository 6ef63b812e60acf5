/*
 * Ties an object to its controller, signing it on at construction if asked and off again at
 * destruction.
 */
#include "controller/ControlledObject.h"

#include "controller/MainController.h"

namespace mivo
{
ControlledObject::ControlledObject(MainController* mc, bool registerAtController) : controller(mc)
{
    jassert(controller != nullptr);

    if (registerAtController && controller != nullptr)
        controller->registerControlledObject(this);
}

ControlledObject::~ControlledObject()
{
    if (registered && controller != nullptr)
        controller->unregisterControlledObject(this);

    // From here on, weak references to this object yield null.
    masterReference.clear();
}
} // namespace mivo
