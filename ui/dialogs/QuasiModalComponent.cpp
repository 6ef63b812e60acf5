/*
 * Finds the window that hosts a dialog by walking up the parents, once to show it and once to
 * close it; quasiModal remembers that a host took it.
 */
#include "ui/dialogs/QuasiModalComponent.h"

#include "ui/dialogs/ModalBaseWindow.h"

namespace mivo
{
juce::Component* QuasiModalComponent::asComponent()
{
    // A cross-cast: it gives null unless the concrete dialog also derives from Component.
    return dynamic_cast<juce::Component*>(this);
}

void QuasiModalComponent::setModalBaseWindowComponent(juce::Component* start)
{
    auto* self = asComponent();

    for (auto* c = start; c != nullptr && self != nullptr; c = c->getParentComponent())
    {
        if (auto* base = dynamic_cast<ModalBaseWindow*>(c))
        {
            self->setWantsKeyboardFocus(true);
            base->setModalComponent(self);
            quasiModal = true;
            self->grabKeyboardFocus();
            return;
        }
    }
}

void QuasiModalComponent::destroy()
{
    auto* self = asComponent();

    if (quasiModal && self != nullptr)
    {
        for (auto* c = self->getParentComponent(); c != nullptr; c = c->getParentComponent())
        {
            if (auto* base = dynamic_cast<ModalBaseWindow*>(c))
            {
                base->clearModalComponent(); // deletes this
                return;
            }
        }
    }

    // No base window was found, so the dialog leaves the desktop before it deletes itself.
    if (self != nullptr && self->isOnDesktop())
        self->removeFromDesktop();

    delete this;
}
} // namespace mivo
