/*
 * Keeps a markdown editor and its preview at the same place and renders the preview anew once
 * edits pause. Scroll events from either side end in syncPosition(), which moves the other side
 * while the recursive flag blocks nested calls. Edits restart the timer, whose callback renders
 * the text and then aligns the preview with the editor.
 */
#include "code_editor/editor/MarkdownPreviewSyncer.h"

namespace mcl
{
MarkdownPreviewSyncer::MarkdownPreviewSyncer(FullEditor& e, mivo::MarkdownPreview& p) : preview(p), editor(e)
{
    auto& code = editor.editor.getTextDocument().getCodeDocument();
    code.removeListener(this);
    code.addListener(this);
    preview.viewport.getVerticalScrollBar().addListener(this);
    editor.editor.getVerticalScrollBar().addListener(this);
    editor.editor.getTextDocument().addSelectionListener(this);
}

MarkdownPreviewSyncer::~MarkdownPreviewSyncer()
{
    stopTimer();
    editor.editor.getTextDocument().removeSelectionListener(this);
    editor.editor.getTextDocument().getCodeDocument().removeListener(this);
    if (previewAlive)
        preview.viewport.getVerticalScrollBar().removeListener(this);
    editor.editor.getVerticalScrollBar().removeListener(this);
}

void MarkdownPreviewSyncer::previewDeleted()
{
    previewAlive = false;
    stopTimer();
}

void MarkdownPreviewSyncer::timerCallback()
{
    if (!previewAlive)
    {
        stopTimer();
        return;
    }
    // JUCE's timer thread may count time from before the last restart: wait out the rest.
    const auto remaining = lastEditMs + renderDelayMilliseconds - juce::Time::getMillisecondCounterHiRes();
    if (remaining > 0.0)
    {
        // With the last edit at 1000 ms and a callback at 1300 ms, 200 ms remain. Rounding up
        // avoids waking a fraction early.
        startTimer(juce::jmax(1, (int) std::ceil(remaining)));
        return;
    }
    {
        // Scroll callbacks raised during the render find the flag set and leave the editor alone.
        // The scope has to end before syncPosition() below, which would otherwise return at once.
        const juce::ScopedValueSetter<bool> guard(recursive, true);
        if (preview.isShowing())
            preview.setNewText(editor.editor.getTextDocument().getCodeDocument().getAllContent(), false);
        // JUCE timers repeat until stopped; this makes it one render per pause.
        stopTimer();
    }
    if (!recursive && editor.isVisible() && preview.isVisible())
        syncPosition(true);
}

void MarkdownPreviewSyncer::scrollBarMoved(juce::ScrollBar* bar, double newRangeStart)
{
    syncPosition(bar == &editor.editor.getVerticalScrollBar(), (float) newRangeStart);
}

void MarkdownPreviewSyncer::syncPosition(bool fromEditor)
{
    // Tested here too, because the viewport is read below before the other overload makes its own
    // check.
    if (!previewAlive)
        return;
    syncPosition(fromEditor, (float) preview.viewport.getViewPositionY());
}

void MarkdownPreviewSyncer::syncPosition(bool fromEditor, float previewTop)
{
    if (recursive || !previewAlive || !editor.isVisible() || !preview.isVisible())
        return;
    const juce::ScopedValueSetter<bool> guard(recursive, true);
    if (fromEditor)
    {
        const int row = editor.editor.getFirstLineOnScreen();
        const float y = preview.renderer.getYPositionForLine(row);
        preview.viewport.setViewPosition(0, juce::roundToInt(y));
    }
    else
    {
        const int row = preview.renderer.getLineNumberForY(previewTop);
        editor.editor.setFirstLineOnScreen(row);
    }
}
} // namespace mcl
