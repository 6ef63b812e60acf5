/*
 * Owns one dialog at a time: setModalComponent clears the old one, centres the new one in the
 * component this object is mixed into, then shadows it.
 */
#include "ui/dialogs/ModalBaseWindow.h"

namespace mivo
{
ModalBaseWindow::~ModalBaseWindow()
{
    clearModalComponent();
}

juce::Component* ModalBaseWindow::asComponent()
{
    return dynamic_cast<juce::Component*>(this);
}

void ModalBaseWindow::clearModalComponent()
{
    // The shadower refers to the dialog, so it goes first.
    shadower.reset();
    modalComponent.reset();
}

void ModalBaseWindow::setModalComponent(juce::Component* c)
{
    clearModalComponent();

    shadower = std::make_unique<juce::DropShadower>(shadow);
    modalComponent.reset(c);

    if (c == nullptr)
        return;

    if (auto* self = asComponent())
    {
        self->addAndMakeVisible(c);
        c->setCentrePosition(self->getLocalBounds().getCentre());
    }

    shadower->setOwner(c);
}
} // namespace mivo
