#pragma once

#include "scripting/objects/ScriptBackgroundTask.h"
#include "toolkit/debug/DebugInformation.h"
#include "ui/lookandfeel/LookAndFeels.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "ui/script_debug/ComponentForDebugInformation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo::ScriptingObjects
{
/** The debugger's view of a background task: a progress bar, the thread's name and whether it
    runs, and a "Cancel" button that asks the thread to exit. It holds the task weakly and
    repaints on every tick. */
class ScriptBackgroundTask::TaskViewer : public juce::Component,
                                         public ComponentForDebugInformation,
                                         public PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 500;
    static constexpr int defaultHeight = 200;
    static constexpr int barHeightLimit = 24;
    static constexpr juce::uint32 barColour = 0xffdddddd;

    TaskViewer(ScriptBackgroundTask* task, PooledUIUpdater* updater);
    ~TaskViewer() override;

    void timerCallback() override { repaint(); }
    void resized() override;
    void paint(juce::Graphics& g) override;

    /** Asks the task's thread to exit without waiting; nothing once the task is gone. */
    void cancel();

    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** The text under the bar: the thread's name and whether it runs. */
    static juce::String createInfoText(const ScriptBackgroundTask& task);

private:
    // Declared before the button: the button goes first and never outlives its look-and-feel.
    BlackTextButtonLookAndFeel buttonLaf;
    juce::TextButton cancelButton { "Cancel" };
};
} // namespace mivo::ScriptingObjects
