#pragma once

#include "code_editor/editor/FullEditor.h"
#include "markdown/browser/MarkdownPreview.h"

namespace mcl
{
/** Couples a markdown source editor with its rendered preview: half a second after the last edit
    the preview shows the new text, and scrolling either side scrolls the other to the same place. */
class MarkdownPreviewSyncer : public juce::Timer,
                              public juce::CodeDocument::Listener,
                              public juce::ScrollBar::Listener,
                              public Selection::Listener
{
public:
    MarkdownPreviewSyncer(FullEditor& editor, mivo::MarkdownPreview& preview);
    ~MarkdownPreviewSyncer() override;

    void timerCallback() override;
    void codeDocumentTextInserted(const juce::String&, int) override { startTimer(500); }
    void codeDocumentTextDeleted(int, int) override { startTimer(500); }
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;
    void selectionChanged() override {}
    /** The editor also scrolls by wheel, keys and the code map, which its scroll bar never hears. */
    void displayedLineRangeChanged(juce::Range<int>) override { syncPosition(true); }

    /** Scrolls the preview to the editor's first line, or the editor to the preview's top line. */
    void syncPosition(bool fromEditor);

private:
    /** The preview's top is at y; the scroll bar tells listeners before the viewport has moved. */
    void syncPosition(bool fromEditor, float previewTop);

    bool recursive = false;
    mivo::MarkdownPreview& preview;
    FullEditor& editor;
};
} // namespace mcl
