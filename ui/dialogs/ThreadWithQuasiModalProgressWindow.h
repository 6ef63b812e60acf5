#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** An engine job: a thread with its own alert window. Jobs wait in the controller's Holder and
    run one after another; while one runs its window shows in the editor's Overlay above a bar
    that counts the jobs of the run. The window's first text button cancels the whole queue.

    The holder ends a job's thread before it deletes the job; run() must check threadShouldExit(). */
class ThreadWithQuasiModalProgressWindow : public juce::Thread,
                                           private juce::Timer
{
public:
    class Holder;

    /** Covers the editor while a job window shows; hidden otherwise. Never owns the window. */
    class Overlay : public juce::Component
    {
    public:
        Overlay();
        ~Overlay() override;

        /** Shows the window (null hides the overlay). */
        void setDialog(juce::Component* newDialog);
        juce::Component* getDialog() const noexcept { return dialog.getComponent(); }

        void clearJobCounters();
        void raiseJobTotal(int n);
        int countShownJob();

        double getProgress() const noexcept { return progress; }
        int getNumShownJobs() const noexcept { return shownJobs; }
        int getJobTotal() const noexcept { return jobTotal; }
        juce::ProgressBar& getProgressBar() noexcept { return *bar; }

        void paint(juce::Graphics&) override {}
        void resized() override;

    private:
        int shownJobs = 0;
        int jobTotal = 0;
        std::unique_ptr<juce::LookAndFeel> lookAndFeel;
        juce::Component::SafePointer<juce::Component> dialog;
        double progress = 0.0;
        std::unique_ptr<juce::ProgressBar> bar;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Overlay)
    };

    /** The controller's queue of jobs. */
    class Holder : public juce::Button::Listener,
                   private juce::AsyncUpdater
    {
    public:
        /** Told how a run goes. */
        class Listener
        {
        public:
            virtual ~Listener() { masterReference.clear(); }
            virtual void runStarted() {}
            /** A job finished and another one follows. */
            virtual void jobDone() {}
            /** The last job finished, or the queue was cancelled. */
            virtual void runEnded() {}

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
        };

        Holder() = default;
        ~Holder() override;

        void setOverlay(juce::Component* o) { overlay = o; }
        Overlay* getOverlay() const { return dynamic_cast<Overlay*>(overlay.get()); }

        /** Appends the job; a run starts when the queue was empty. */
        void addJob(std::unique_ptr<ThreadWithQuasiModalProgressWindow> job);

        int getNumJobs() const noexcept { return jobs.size(); }
        ThreadWithQuasiModalProgressWindow* getJob(int index) const { return jobs[index]; }

        void addListener(Listener* l) { listeners.addIfNotAlreadyThere(l); }
        void removeListener(Listener* l) { listeners.removeAllInstancesOf(l); }

        void showFirstJobWindow();
        void jobFinished();
        void allJobsFinished();
        void cancelAllJobs();

        void buttonClicked(juce::Button*) override { cancelAllJobs(); }

    private:
        void handleAsyncUpdate() override;

        juce::OwnedArray<ThreadWithQuasiModalProgressWindow> jobs;
        juce::WeakReference<juce::Component> overlay;
        juce::Array<juce::WeakReference<Listener>> listeners;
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

    /** The completion step, on the message thread; the base hands over to the holder, which
        deletes the job. */
    virtual void threadEnded(bool wasCancelled);

private:
    friend class Holder;

    void timerCallback() override;
    void startRefreshing();
    void copyMessage();

    std::unique_ptr<juce::AlertWindow> alertWindow;
    juce::String message, shownMessage;
    juce::CriticalSection messageLock;
    int stopTimeout;
    bool wasCancelled = false;
    Holder* holder = nullptr;

    JUCE_DECLARE_NON_COPYABLE(ThreadWithQuasiModalProgressWindow)
};
} // namespace mivo
