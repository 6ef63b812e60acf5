/*
 * Dims the parent behind a dialog and keeps the dialog centred; the dialog sits behind a weak
 * pointer, so one deleted elsewhere reads as null here.
 */
#include "ui/dialogs/ProgressWindow.h"

namespace mivo
{
ThreadWithQuasiModalProgressWindow::Overlay::Overlay()
{
    setVisible(false);
}

ThreadWithQuasiModalProgressWindow::Overlay::~Overlay()
{
    masterReference.clear();
}

void ThreadWithQuasiModalProgressWindow::Overlay::setDialog(juce::Component* newDialog)
{
    // The previous dialog is only detached, not deleted. Passing the current one again skips the
    // removal.
    if (auto* old = dialog.getComponent(); old != nullptr && old != newDialog)
        removeChildComponent(old);

    dialog = newDialog;

    if (newDialog != nullptr)
    {
        addAndMakeVisible(newDialog);
        resized();
    }

    setVisible(newDialog != nullptr);
}

void ThreadWithQuasiModalProgressWindow::Overlay::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.5f));
}

void ThreadWithQuasiModalProgressWindow::Overlay::resized()
{
    if (auto* d = dialog.getComponent())
        d->setCentrePosition(getLocalBounds().getCentre());
}
} // namespace mivo
