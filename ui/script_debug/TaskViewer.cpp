/*
 * Shows a background task's name, running state and progress, with a button that asks the task to
 * stop. A static initialiser registers the viewer as the task's debug popup. The viewer does not
 * keep the task alive, so painting and cancelling each take the read lock and look the task up
 * again.
 */
#include "ui/script_debug/TaskViewer.h"

#include "controller/MainController.h"
#include "markdown/rendering/MarkdownRenderer.h"
#include "modules/core/Processor.h"
#include "scripting/interpreter/debug/DebugPopupMaker.h"

namespace mivo::ScriptingObjects
{
namespace
{
// The task's popup is this viewer, made here so that the task needs nothing of the ui layer.
const bool taskPopupRegistered = [] {
    DebugPopupMaker<ScriptBackgroundTask, PooledUIUpdater*>::set([](ScriptBackgroundTask& task, PooledUIUpdater* updater) -> juce::Component* {
        return new ScriptBackgroundTask::TaskViewer(&task, updater);
    });
    return true;
}();
} // namespace

ScriptBackgroundTask::TaskViewer::TaskViewer(ScriptBackgroundTask* task, PooledUIUpdater* updater)
    : ComponentForDebugInformation(task),
      SimpleTimer(updater, true)
{
    setName("Task Viewer");
    cancelButton.setLookAndFeel(&buttonLaf);
    cancelButton.onClick = [this]() { cancel(); };
    addAndMakeVisible(cancelButton);
    setSize(defaultWidth, defaultHeight);
}

ScriptBackgroundTask::TaskViewer::~TaskViewer()
{
    // The tick repaints this component: no tick may reach it while it goes.
    stop();
    // JUCE requires that no component still uses a LookAndFeel when it is destroyed, so the button
    // lets go of buttonLaf before the members go.
    cancelButton.setLookAndFeel(nullptr);
}

void ScriptBackgroundTask::TaskViewer::resized()
{
    const int h = juce::jmin(barHeightLimit, getHeight());
    cancelButton.setBounds(0, getHeight() - h, getWidth(), h);
}

void ScriptBackgroundTask::TaskViewer::cancel()
{
    // Cancelling only raises the thread's exit flag and returns; the task runs on until its own
    // code checks that flag.
    const juce::ScopedReadLock sl(lock);

    if (auto* task = dynamic_cast<ScriptBackgroundTask*>(getObject()))
        task->signalThreadShouldExit();
}

juce::String ScriptBackgroundTask::TaskViewer::createInfoText(const ScriptBackgroundTask& task)
{
    // The two spaces before each newline are Markdown's hard line break; without them both fields
    // would run together on one line.
    return "**Name: ** " + task.getThreadName() + "  \n" + "**Active: ** " + (task.isThreadRunning() ? "Yes" : "No") + "  \n";
}

void ScriptBackgroundTask::TaskViewer::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);

    const juce::ScopedReadLock sl(lock);

    // The link is weak: a recompiled script's task is simply gone.
    auto* task = dynamic_cast<ScriptBackgroundTask*>(getObject());

    // Without a task only the black background and the button remain.
    if (task == nullptr)
        return;

    const int barHeight = juce::jmin(barHeightLimit, getHeight());
    const juce::Rectangle<float> outline(4.0f, 4.0f, (float) juce::jmax(0, getWidth() - 8), (float) juce::jmax(0, barHeight - 8));

    g.setColour(juce::Colour(barColour));
    g.drawRoundedRectangle(outline, outline.getHeight() / 2.0f, 2.0f);

    const float w = juce::jmax(0.0f, outline.getWidth() - 8.0f);
    const float h = juce::jmax(0.0f, outline.getHeight() - 8.0f);
    // The fill is never narrower than it is high, so its rounded ends keep their shape. With w =
    // 200 and h = 8, progress 0.5 gives 100, 0.01 gives 8 instead of 2, and 1.5 stops at 200.
    const float barWidth = juce::jmax(h, juce::jmin(w, w * (float) task->getProgress()));
    g.fillRoundedRectangle(8.0f, 8.0f, barWidth, h, h / 2.0f);

    auto textArea = getLocalBounds().withTrimmedTop(barHeight);
    textArea.removeFromTop(juce::jmin(10, textArea.getHeight()));
    textArea.removeFromBottom(juce::jmin(cancelButton.getHeight(), textArea.getHeight()));
    textArea = textArea.reduced(10);

    if (textArea.isEmpty())
        return;

    // Built anew on each paint, so the text shows the task's state at that moment.
    MarkdownRenderer renderer(createInfoText(*task));
    renderer.parse();
    renderer.getHeightForWidth((float) textArea.getWidth());
    renderer.draw(g, textArea.toFloat());
}
} // namespace mivo::ScriptingObjects
