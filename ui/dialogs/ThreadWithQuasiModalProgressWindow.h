#pragma once

#include "controller/services/JobQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** An engine job with its own alert window. Jobs wait in the controller's job queue and run one
    after another; while one runs its window shows in the editor's Overlay above a bar that counts
    the jobs of the run. The window's first text button cancels the whole queue.

    The queue ends a job's thread before it deletes the job; run() must check threadShouldExit(). */
class ThreadWithQuasiModalProgressWindow : public JobQueue::Job,
                                           private juce::Timer
{
public:
    /** The controller's queue of jobs. */
    using Holder = JobQueue;

    /** Covers the editor while a job window shows; hidden otherwise. Never owns the window. */
    class Overlay : public juce::Component,
                    public JobQueue::Display
    {
    public:
        Overlay();
        ~Overlay() override;

        void showJob(JobQueue& queue, JobQueue::Job& job, int numQueued) override;
        void hideJobs() override { setDialog(nullptr); }

        /** Shows the window (null hides the overlay). */
        void setDialog(juce::Component* newDialog);
        juce::Component* getDialog() const noexcept { return dialog.getComponent(); }

        void clearJobCounters() override;
        void raiseJobTotal(int n);
        int countShownJob();

        double getProgress() const noexcept { return progress; }
        int getNumShownJobs() const noexcept { return shownJobs; }
        int getJobTotal() const noexcept { return jobTotal; }
        juce::ProgressBar& getProgressBar() noexcept { return *bar; }

        void paint(juce::Graphics&) override {}
        void resized() override;

    private:
        /** Sends the window's cancel button to the queue of the job shown. */
        struct CancelButtonListener : public juce::Button::Listener
        {
            void buttonClicked(juce::Button*) override;
            JobQueue* queue = nullptr;
        };

        CancelButtonListener cancelListener;
        int shownJobs = 0;
        int jobTotal = 0;
        std::unique_ptr<juce::LookAndFeel> lookAndFeel;
        juce::Component::SafePointer<juce::Component> dialog;
        double progress = 0.0;
        std::unique_ptr<juce::ProgressBar> bar;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Overlay)
    };

    /** The window shows the title and the message; its "Cancel" button cancels the queue. */
    ThreadWithQuasiModalProgressWindow(const juce::String& title, const juce::String& message, int stopTimeoutMs = 6000);
    ~ThreadWithQuasiModalProgressWindow() override;

    /** Starts the thread and the window's refresh; false when the job was cancelled. */
    bool startJob();

    /** Any thread: the text the window shows from the next refresh on. */
    void setMessage(const juce::String& newMessage);
    juce::String getMessage() const;

    /** The text the window shows now (message thread). */
    const juce::String& getShownMessage() const noexcept { return shownMessage; }

    juce::AlertWindow& getAlertWindow() noexcept { return *alertWindow; }

    /** Starts the window's refresh when the queue has started the job. */
    void jobStarted() override { startRefreshing(); }

private:
    void timerCallback() override;
    void startRefreshing();
    void copyMessage();

    std::unique_ptr<juce::AlertWindow> alertWindow;
    juce::String message, shownMessage;
    juce::CriticalSection messageLock;
    int stopTimeout;
    bool wasCancelled = false;

    JUCE_DECLARE_NON_COPYABLE(ThreadWithQuasiModalProgressWindow)
};
} // namespace mivo
