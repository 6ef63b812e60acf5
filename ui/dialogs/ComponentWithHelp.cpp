/*
 * Links components and their help registry through weak references, each destructor undoing its
 * own side.
 */
#include "ui/dialogs/ComponentWithHelp.h"

namespace mivo
{
ComponentWithHelp::GlobalHandler::~GlobalHandler()
{
    // Components still registered find an empty handler reference; none is deleted.
    masterReference.clear();
    registry.clear();
}

void ComponentWithHelp::GlobalHandler::registerComponent(ComponentWithHelp* c)
{
    if (c == nullptr)
        return;

    registry.add(c);
    c->handler = this;
}

void ComponentWithHelp::GlobalHandler::unregisterComponent(ComponentWithHelp* c)
{
    // Counts down because a removal shifts the later entries.
    for (int i = registry.size(); --i >= 0;)
        if (registry.getReference(i).get() == c)
            registry.remove(i);

    registry.minimiseStorageOverheads();
}

ComponentWithHelp::~ComponentWithHelp()
{
    // Must come before masterReference.clear(): after that the registry's weak references read
    // null and no longer match this component.
    if (auto* h = handler.get())
        h->unregisterComponent(this);

    masterReference.clear();
    handler = nullptr;
    entries.clear();
}
} // namespace mivo
