/*
 * Two halves of the overlay: a broadcaster that takes a state and text from any thread and
 * delivers them later, and the logic that turns received states into a label, buttons and
 * visibility. A send stores the pair under a spin lock and triggers an async update, which copies
 * the pair and calls the listeners. The overlay state keeps one bit per active state, so several
 * can be active together, and each bit change reports whether the overlay as a whole appeared or
 * vanished.
 */
#include "controller/services/OverlayMessages.h"

namespace mivo
{
OverlayMessageBroadcaster::OverlayMessageBroadcaster() : internalUpdater(*this) {}

OverlayMessageBroadcaster::~OverlayMessageBroadcaster()
{
    internalUpdater.cancelPendingUpdate();
}

void OverlayMessageBroadcaster::sendOverlayMessage(int state, const juce::String& message)
{
    {
        const juce::SpinLock::ScopedLockType sl(messageLock);

        // Tested under the lock, so that two senders cannot both replace a critical message.
        if (currentState.load() == criticalState)
            return;

        // State and text change under one lock, so a delivery cannot pair a new state with an old
        // text.
        currentState.store(state);
        currentMessage = message;
    }

    internalUpdater.triggerAsyncUpdate();
}

juce::String OverlayMessageBroadcaster::getCurrentOverlayMessage() const
{
    const juce::SpinLock::ScopedLockType sl(messageLock);
    return currentMessage;
}

void OverlayMessageBroadcaster::addOverlayListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);
    listeners.addIfNotAlreadyThere(l);
}

void OverlayMessageBroadcaster::removeOverlayListener(Listener* l)
{
    const juce::ScopedLock sl(listenerLock);

    // Runs backwards so that a removal does not shift entries still to be visited.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference(i).get() == l)
            listeners.remove(i);
}

void OverlayMessageBroadcaster::InternalAsyncUpdater::handleAsyncUpdate()
{
    int state;
    juce::String message;

    {
        // Copied first so that the spin lock is free during the callbacks: a listener may send
        // another message, which would otherwise spin forever on this lock.
        const juce::SpinLock::ScopedLockType sl(owner.messageLock);
        state = owner.currentState.load();
        message = owner.currentMessage;
    }

    // Held through the callbacks. It is re-entrant, so a listener can add or remove listeners on
    // this thread, while other threads wait until the delivery ends.
    const juce::ScopedLock sl(owner.listenerLock);

    for (int i = 0; i < owner.listeners.size();)
    {
        if (auto* l = owner.listeners.getReference(i).get())
        {
            l->overlayMessageSent(state, message);

            // A listener may deregister itself from its call: only move on when it is still here.
            if (i < owner.listeners.size() && owner.listeners.getReference(i).get() == l)
                ++i;
        }
        else
        {
            // The next entry moves into this index, so i stays.
            owner.listeners.remove(i);
        }
    }
}

//==============================================================================

juce::String DeactiveOverlayState::getOverlayTextForState(int state)
{
    switch (state)
    {
        case ApplicationFolderMissing:
            return "The application directory is not found. (The installation seems to be broken. Please reinstall this software.)";
        case SampleArchiveNotInstalled:
            return "Please click below to install the samples from the downloaded archive.";
        case SampleFolderMissing:
            return "The sample directory could not be located. \nClick below to choose the sample folder.";
        case BadBufferSize:
            return "The audio buffer size should be a multiple of " + juce::String(8) + ". Please adjust your audio settings";
        default:
            return {};
    }
}

DeactiveOverlayState::Transition DeactiveOverlayState::messageReceived(int state, const juce::String& message)
{
    // States 8, 12 and 13 share one text, so the latest message replaces the earlier one even
    // while both states are active.
    if (carriesMessage(state))
        customMessage = message;

    return setState(state, true);
}

// Only the step between no state and some state counts. Activating 10 and then 12 gives shown,
// none; clearing 10 and then 12 gives none, hidden.
DeactiveOverlayState::Transition DeactiveOverlayState::setState(int state, bool shouldBeActive)
{
    if (! juce::isPositiveAndBelow(state, int(numStates)))
        return Transition::none;

    const bool wasEmpty = bits.isZero();
    bits.setBit(state, shouldBeActive);
    const bool isEmpty = bits.isZero();

    if (wasEmpty && ! isEmpty)
        return Transition::shown;

    if (! wasEmpty && isEmpty)
        return Transition::hidden;

    return Transition::none;
}

juce::String DeactiveOverlayState::getLabelText() const
{
    // The lowest number wins: with 10 and 12 active the label is the sample folder text, not the
    // error message.
    const int lowest = bits.findNextSetBit(0);

    if (lowest < 0)
        return {};

    return carriesMessage(lowest) ? customMessage : getOverlayTextForState(lowest);
}

// The blocks run in rising priority, each overwriting what earlier ones placed; a critical message
// comes last and hides all the buttons.
DeactiveOverlayState::Layout DeactiveOverlayState::computeLayout(int width, int height, const Layout& previous) const
{
    Layout l = previous;
    const juce::Rectangle<int> area(0, 0, width, height);
    const auto centredButton = area.withSizeKeepingCentre(buttonWidth, buttonHeight);

    l.installSamples.visible = false;

    if (hasAnyState())
        l.label = area.withSizeKeepingCentre(width - 20, 150);

    if (isActive(InfoMessage))
    {
        l.chooseSampleFolder.visible = false;
        l.ignore = { true, centredButton };
        l.ignoreText = "OK";
    }

    if (isActive(ErrorMessage))
    {
        l.chooseSampleFolder.visible = false;
        l.ignore = { true, centredButton };
        l.ignoreText = "Ignore";
    }

    if (isActive(SampleFolderMissing))
    {
        l.chooseSampleFolder = { true, centredButton };
        // At 600 x 400 the centred button is at (200, 184), so this one starts at y = 224, 8
        // pixels below it.
        l.ignore = { true, centredButton.withY(centredButton.getY() + 40) };
        l.ignoreText = "Ignore";
    }

    if (isActive(SampleArchiveNotInstalled))
    {
        l.installSamples = { true, { (width - buttonWidth) / 2, (height - 50) / 2, buttonWidth, buttonHeight } };
        l.chooseSampleFolder.visible = false;
        l.ignore.visible = false;
    }

    if (isActive(CriticalMessage))
    {
        l.chooseSampleFolder.visible = false;
        l.installSamples.visible = false;
        l.ignore.visible = false;
    }

    return l;
}

void DeactiveOverlayState::ignoreClicked(const std::function<void()>& acceptMissingSamples)
{
    if (isActive(ErrorMessage))
        setState(ErrorMessage, false);

    if (isActive(InfoMessage))
    {
        setState(InfoMessage, false);
        // A notice uses up the click, so a missing sample folder needs another one.
        return;
    }

    if (isActive(SampleFolderMissing))
    {
        if (acceptMissingSamples)
            acceptMissingSamples();

        setState(SampleFolderMissing, false);
    }
}

void DeactiveOverlayState::sampleFolderChosen(bool folderExists, bool samplesFound)
{
    if (! folderExists)
    {
        // The archive state is left as it was; only an existing folder decides it.
        setState(SampleFolderMissing, true);
        return;
    }

    // Both states follow the samples: found clears the two, not found raises the two, and the
    // install button then hides the folder chooser.
    setState(SampleFolderMissing, ! samplesFound);
    setState(SampleArchiveNotInstalled, ! samplesFound);
}
} // namespace mivo
