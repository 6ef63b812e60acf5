#pragma once

#include "ui/dialogs/QuasiModalComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace mivo
{
class MainController;

/** The base of the tool dialogs that run one long job on a worker thread while the user watches
    a status line and a progress bar: "OK" starts the job, its completion runs on the message
    thread and closes the dialog.

    The worker is never killed. "Cancel" asks it to stop and hides the dialog; when the job has
    returned the dialog deletes itself without running the completion. The job polls
    threadShouldExit() and reports progress through an atomic that a timer on the message
    thread copies into the bar.
*/
class DialogWindowWithBackgroundThread : public juce::AlertWindow,
                                         public juce::Button::Listener,
                                         public QuasiModalComponent,
                                         private juce::AsyncUpdater,
                                         private juce::Timer
{
public:
    class LoadingThread : public juce::Thread
    {
    public:
        LoadingThread(DialogWindowWithBackgroundThread& d);
        void run() override;

    private:
        DialogWindowWithBackgroundThread& dialog;
    };

    /** Columns of controls side by side among the dialog's fields. */
    class AdditionalRow : public juce::Component,
                          public juce::Button::Listener
    {
    public:
        class Column : public juce::Component,
                       public juce::Button::Listener
        {
        public:
            Column(std::unique_ptr<juce::Component> content, const juce::String& title, int width,
                   std::unique_ptr<juce::Component> corner = {});
            ~Column() override;

            void resized() override;
            void paint(juce::Graphics& g) override;
            void buttonClicked(juce::Button*) override {}

            std::unique_ptr<juce::Component> content;
            std::unique_ptr<juce::Component> cornerComponent;
            juce::String title;
            int width;
        };

        explicit AdditionalRow(DialogWindowWithBackgroundThread* parent) : dialog(parent) {}
        ~AdditionalRow() override;

        /** Adds a column; a button as content reports its clicks to the dialog. */
        Column& addColumn(std::unique_ptr<juce::Component> content, const juce::String& title = {}, int width = 0);

        void resized() override;
        void buttonClicked(juce::Button* b) override;

        juce::OwnedArray<Column> columns;

    private:
        DialogWindowWithBackgroundThread* dialog;
    };

    static constexpr int defaultStopTimeoutMs = 6000;

    explicit DialogWindowWithBackgroundThread(const juce::String& title, MainController* mc = nullptr);
    ~DialogWindowWithBackgroundThread() override;

    /** The job: runs on the worker thread (or on the message thread in synchronous mode). */
    virtual void run() = 0;

    /** The completion: runs on the message thread after the job returned. */
    virtual void threadFinished() = 0;

    /** A click on a button that is neither "OK" nor "Cancel". */
    virtual void resultButtonClicked(const juce::String& buttonName) { juce::ignoreUnused(buttonName); }

    /** Asked when "OK" is pressed; false keeps the job from starting. */
    virtual bool checkConditionsBeforeStartingThread() { return true; }

    /** Adds the status line, the progress bar and the buttons after a derived dialog's own fields. */
    void addBasicComponents(bool addOkButton = true);

    /** Any thread. Dropped when the worker is being stopped (the message thread may be waiting for it). */
    void showStatusMessage(const juce::String& message);

    /** Any thread. */
    void setProgress(double p) { sharedProgress.store(p); }
    std::atomic<double>& getProgressCounter() noexcept { return sharedProgress; }

    /** The value the progress bar shows (message thread). */
    double getShownProgress() const noexcept { return shownProgress; }

    bool threadShouldExit() const;
    juce::Thread* getCurrentThread() const noexcept { return worker.get(); }
    void setTimeoutMs(int ms) { stopTimeoutMs = ms; }

    void runThread();

    /** Asks the worker to stop and waits up to the stop time-out; a worker that is still
        running then is kept (and waited for later), never killed. True when none runs. */
    bool stopThread();

    /** Asks the worker to stop and waits until its job has returned, however long that takes.
        A derived dialog calls it first in its destructor: the job may still use its members. */
    void stopThreadAndWait();

    /** Stops the job; its return then neither completes nor closes the dialog. */
    void resetThread();

    void setStatusCallback(std::function<void(const juce::String&)> f) { statusCallback = std::move(f); }
    void setFinishCallback(std::function<void()> f) { finishCallback = std::move(f); }
    void setSynchronous(bool shouldRunOnMessageThread) { synchronous = shouldRunOnMessageThread; }
    void setDestroyWhenFinished(bool shouldClose) { closeWhenFinished = shouldClose; }

    void buttonClicked(juce::Button* b) override;

    /** Shows the text in the target dialog, unless that dialog's own status callback is running. */
    static void forwardStatusMessage(juce::Component::SafePointer<juce::Component> target, const juce::String& text);

    void runSynchronously();

    bool isCancelled() const noexcept { return cancelled; }

    /** The dialog's own "OK" or "Cancel" button, or null. */
    juce::TextButton* findButton(const juce::String& name) const;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void cancelAndClose();
    void waitForWorker();

    std::unique_ptr<LoadingThread> worker;
    std::atomic<double> sharedProgress { 0.0 };
    double shownProgress = 0.0;
    int stopTimeoutMs = defaultStopTimeoutMs;
    bool resetFlag = false;
    std::function<void(const juce::String&)> statusCallback;
    bool statusGuard = false;
    bool synchronous = false;
    std::function<void()> finishCallback;
    bool closeWhenFinished = true;
    bool cancelled = false;
    std::unique_ptr<juce::LookAndFeel> laf;

    JUCE_DECLARE_NON_COPYABLE(DialogWindowWithBackgroundThread)
};
} // namespace mivo
