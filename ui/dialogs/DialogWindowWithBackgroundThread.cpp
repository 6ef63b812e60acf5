/*
 * Runs a dialog's job on a worker thread and brings its end back to the message thread. A click on
 * "OK" creates the worker, whose last act is to post an async update; handleAsyncUpdate() then
 * decides from resetFlag and cancelled whether to drop the worker, close quietly or complete.
 * Status texts travel the other way under the message lock, while progress is only polled. The
 * worker pointer is the shared state: it is released only after the thread has ended, and while it
 * is set "OK" starts nothing.
 */
#include "ui/dialogs/DialogWindowWithBackgroundThread.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
namespace
{
// Goes down the whole tree, so that controls nested in a row's columns get the colours too.
void setDefaultColoursRecursive(juce::Component& c)
{
    GlobalMivoLookAndFeel::setDefaultColours(c);

    for (auto* child : c.getChildren())
        setDefaultColoursRecursive(*child);
}
} // namespace

DialogWindowWithBackgroundThread::LoadingThread::LoadingThread(DialogWindowWithBackgroundThread& d)
    : juce::Thread(d.getName()), dialog(d)
{
}

void DialogWindowWithBackgroundThread::LoadingThread::run()
{
    dialog.run();
    // Posted however the job ended, also after a stop request; the flags tell the cases apart on
    // the message thread.
    dialog.triggerAsyncUpdate();
}

//==============================================================================

DialogWindowWithBackgroundThread::AdditionalRow::Column::Column(std::unique_ptr<juce::Component> c, const juce::String& t,
                                                                int w, std::unique_ptr<juce::Component> corner)
    : content(std::move(c)), cornerComponent(std::move(corner)), title(t), width(w)
{
    // Passing a reference leaves ownership with the unique_ptr; the parent component only displays
    // the child.
    if (content != nullptr)
        addAndMakeVisible(*content);

    if (cornerComponent != nullptr)
        addAndMakeVisible(*cornerComponent);
}

DialogWindowWithBackgroundThread::AdditionalRow::Column::~Column()
{
    content.reset();
    cornerComponent.reset();
}

void DialogWindowWithBackgroundThread::AdditionalRow::Column::resized()
{
    const int w = getWidth(), h = getHeight();

    if (title.isNotEmpty())
    {
        // A titled column gives its top 16 pixels to the title. At 100 by 40 the corner component
        // sits at x 84 and the content gets y 16 and height 24.
        const int top = juce::jmin(h, 16);

        if (cornerComponent != nullptr)
            cornerComponent->setBounds(w - juce::jmin(w, 16), 0, juce::jmin(w, 16), top);

        if (content != nullptr)
            content->setBounds(0, top, w, h - top);
    }
    else if (content != nullptr)
        content->setBounds(0, 0, w, h);
}

void DialogWindowWithBackgroundThread::AdditionalRow::Column::paint(juce::Graphics& g)
{
    if (title.isEmpty())
        return;

    g.setColour(juce::Colours::white);
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    // Ends 18 pixels before the right edge, which leaves the 16 pixel corner component free.
    g.drawText(title, 0, 0, getWidth() - juce::jmin(getWidth(), 18), juce::jmin(getHeight(), 16),
               juce::Justification::centredLeft, true);
}

DialogWindowWithBackgroundThread::AdditionalRow::~AdditionalRow()
{
    while (! columns.isEmpty())
        columns.removeLast();
}

DialogWindowWithBackgroundThread::AdditionalRow::Column&
DialogWindowWithBackgroundThread::AdditionalRow::addColumn(std::unique_ptr<juce::Component> content, const juce::String& title,
                                                           int width)
{
    // This has to come before the move below, which leaves content empty. The row listens itself
    // and hands the click to the dialog, where it ends in resultButtonClicked() unless the button
    // is named "OK" or "Cancel".
    if (auto* b = dynamic_cast<juce::Button*>(content.get()))
        b->addListener(this);

    auto* c = columns.add(new Column(std::move(content), title, width));
    addAndMakeVisible(c);
    resized();
    return *c;
}

void DialogWindowWithBackgroundThread::AdditionalRow::resized()
{
    const int w = getWidth();

    if (w == 0 || columns.isEmpty())
        return;

    // Fixed widths and the 10 pixel gaps come off first; columns with width 0 share the rest. For
    // a row of 320 with widths 100, 0 and 0: 320 - 20 - 100 = 200, so each share is 100 and the
    // columns start at 0, 110 and 220.
    int freeWidth = w - 10 * (columns.size() - 1);
    int numShared = 0;

    for (auto* c : columns)
    {
        if (c->width > 0)
            freeWidth -= c->width;
        else
            ++numShared;
    }

    const int share = numShared > 0 ? freeWidth / numShared : 0;
    int x = 0;

    for (auto* c : columns)
    {
        const int cw = c->width > 0 ? c->width : share;
        c->setBounds(x, 0, cw, getHeight());
        x += cw + 10;
    }
}

void DialogWindowWithBackgroundThread::AdditionalRow::buttonClicked(juce::Button* b)
{
    if (dialog != nullptr)
        dialog->buttonClicked(b);
}

//==============================================================================

DialogWindowWithBackgroundThread::DialogWindowWithBackgroundThread(const juce::String& title, MainController* mc)
    : juce::AlertWindow(title, {}, juce::MessageBoxIconType::NoIcon), laf(createAlertLookAndFeel(mc))
{
    setColour(juce::AlertWindow::backgroundColourId, juce::Colour(0xff222222));
    setColour(juce::AlertWindow::textColourId, juce::Colours::white);
    setLookAndFeel(laf.get());

    juce::Component::SafePointer<juce::Component> safeThis(this);
    // Takes the focus from whichever component holds it by then. The safe pointer covers a dialog
    // closed within those 200 ms.
    juce::Timer::callAfterDelay(200, [safeThis] {
        if (safeThis != nullptr)
            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();
    });
}

DialogWindowWithBackgroundThread::~DialogWindowWithBackgroundThread()
{
    stopTimer();
    cancelPendingUpdate();

    // Does nothing if a derived destructor has already called it, since worker is null then.
    stopThreadAndWait();

    for (auto* name : { "OK", "Cancel" })
        if (auto* b = findButton(name))
            b->removeListener(this);

    // Detached before it is deleted, because a look-and-feel must not be destroyed while a
    // component still uses it.
    setLookAndFeel(nullptr);
    laf.reset();
}

void DialogWindowWithBackgroundThread::addBasicComponents(bool addOkButton)
{
    for (auto* c : getChildren())
        GlobalMivoLookAndFeel::setDefaultColours(*c);

    addTextEditor("state", {}, "Status");

    if (auto* e = getTextEditor("state"))
        e->setReadOnly(true);

    // The bar keeps a reference to this plain double and reads it on the message thread, so the
    // worker must write to sharedProgress instead. The timer started below copies it every 50 ms.
    addProgressBarComponent(shownProgress);

    auto addOwnButton = [this](const juce::String& name, int result, const juce::KeyPress& key) {
        addButton(name, result, key);

        if (auto* b = findButton(name))
        {
            b->onClick = nullptr; // the dialog is not modal: its own listener decides
            b->addListener(this);
        }
    };

    if (addOkButton)
        addOwnButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));

    addOwnButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));

    setDefaultColoursRecursive(*this);
    startTimer(50);
}

// Looks at direct children only, so a button inside an AdditionalRow is not found.
juce::TextButton* DialogWindowWithBackgroundThread::findButton(const juce::String& name) const
{
    for (auto* c : getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(c); b != nullptr && b->getName() == name)
            return b;

    return nullptr;
}

void DialogWindowWithBackgroundThread::timerCallback()
{
    shownProgress = sharedProgress.load();
}

void DialogWindowWithBackgroundThread::showStatusMessage(const juce::String& message)
{
    auto apply = [this, &message] {
        if (auto* e = getTextEditor("state"))
            e->setText(message, false);

        if (statusCallback)
        {
            // Marks this dialog as busy with its callback, so that forwardStatusMessage() drops a
            // text sent back to it instead of looping. Restoring the previous value keeps the mark
            // for an outer call when calls are nested.
            const auto previous = statusGuard;
            statusGuard = true;
            statusCallback(message);
            statusGuard = previous;
        }
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        apply();
        return;
    }

    // Gives up once this thread is asked to stop: the message thread may be waiting for it.
    const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());

    if (mml.lockWasGained())
        apply();
}

bool DialogWindowWithBackgroundThread::threadShouldExit() const
{
    // Without a worker, as in synchronous mode, this is false and the job runs to its end.
    return worker != nullptr && worker->threadShouldExit();
}

void DialogWindowWithBackgroundThread::waitForWorker()
{
    if (worker != nullptr)
        worker->waitForThreadToExit(-1);
}

void DialogWindowWithBackgroundThread::stopThreadAndWait()
{
    // Never killed: the job polls threadShouldExit(), and status messages give up the message
    // lock as soon as the stop is asked, so this wait ends.
    if (worker != nullptr)
    {
        worker->signalThreadShouldExit();
        // Wakes a job that sleeps in Thread::wait(), so that it sees the stop request at once.
        worker->notify();
        waitForWorker();
        worker.reset();
    }
}

void DialogWindowWithBackgroundThread::runThread()
{
    // After a time-out this waits on without limit, because the assignment below deletes the old
    // thread object and its job must have returned by then.
    if (! stopThread())
        waitForWorker();

    cancelled = false;
    worker = std::make_unique<LoadingThread>(*this);
    worker->startThread();
}

bool DialogWindowWithBackgroundThread::stopThread()
{
    if (worker == nullptr)
        return true;

    worker->signalThreadShouldExit();
    worker->notify();

    // On false the worker pointer stays set, and callers must treat the job as still running.
    if (! worker->waitForThreadToExit(stopTimeoutMs))
        return false;

    worker.reset();
    return true;
}

void DialogWindowWithBackgroundThread::resetThread()
{
    resetFlag = true;

    if (worker != nullptr)
        worker->signalThreadShouldExit();
}

void DialogWindowWithBackgroundThread::cancelAndClose()
{
    cancelled = true;

    if (! stopThread())
    {
        // The job has not returned yet: the completion deletes the dialog when it has.
        setVisible(false);
        return;
    }

    // The job may have posted its update just before it ended. Left pending, it could call
    // destroy() a second time.
    cancelPendingUpdate();
    destroy();
}

void DialogWindowWithBackgroundThread::buttonClicked(juce::Button* b)
{
    const auto name = b->getName();

    if (name == "OK")
    {
        if (! checkConditionsBeforeStartingThread())
            return;

        if (synchronous)
            runSynchronously();
        else if (worker == nullptr)
            runThread();
    }
    else if (name == "Cancel")
        cancelAndClose();
    else
        resultButtonClicked(name);
}

void DialogWindowWithBackgroundThread::handleAsyncUpdate()
{
    // A reset job only releases its worker; the dialog stays open and "OK" can start a new one.
    if (resetFlag)
    {
        resetFlag = false;
        waitForWorker();
        worker.reset();
        return;
    }

    if (cancelled)
    {
        // The update is posted from inside the worker's run(), so the thread may still be on its
        // way out when this is reached.
        waitForWorker();
        destroy();
        return;
    }

    threadFinished();

    if (finishCallback)
        finishCallback();

    // Comes last because the dialog may be deleted by it; no member may be used afterwards.
    if (closeWhenFinished)
        destroy();
}

void DialogWindowWithBackgroundThread::runSynchronously()
{
    run();
    threadFinished();
    destroy();
}

void DialogWindowWithBackgroundThread::forwardStatusMessage(juce::Component::SafePointer<juce::Component> target,
                                                             const juce::String& text)
{
    // A target that has been deleted, or is another kind of component, gives null here and the
    // text is dropped.
    if (auto* d = dynamic_cast<DialogWindowWithBackgroundThread*>(target.getComponent()))
        if (! d->statusGuard)
            d->showStatusMessage(text);
}
} // namespace mivo
