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
    void codeDocumentTextInserted(const juce::String&, int) override { textChanged(); }
    void codeDocumentTextDeleted(int, int) override { textChanged(); }
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;
    void selectionChanged() override {}
    /** The editor also scrolls by wheel, keys and the code map, which its scroll bar never hears. */
    void displayedLineRangeChanged(juce::Range<int>) override { syncPosition(true); }

    /** Scrolls the preview to the editor's first line, or the editor to the preview's top line. */
    void syncPosition(bool fromEditor);

    /** Off: edits leave the preview as it is until the timer is started by hand; scrolling is
        still kept in step. */
    void setFollowsEdits(bool shouldFollow) noexcept { followsEdits = shouldFollow; }
    bool isFollowingEdits() const noexcept { return followsEdits; }

    /** The preview is being deleted by its own owner: its parts may be gone already, so the
        syncer leaves it alone from now on, also in its destructor. */
    void previewDeleted();

    /** An edit renders the preview this long after the last one. */
    static constexpr int renderDelayMilliseconds = 500;

private:
    /** The preview's top is at y; the scroll bar tells listeners before the viewport has moved. */
    void syncPosition(bool fromEditor, float previewTop);

    void textChanged()
    {
        if (followsEdits && previewAlive)
        {
            lastEditMs = juce::Time::getMillisecondCounterHiRes();
            startTimer(renderDelayMilliseconds);
        }
    }

    bool recursive = false;
    mivo::MarkdownPreview& preview;
    FullEditor& editor;
    bool followsEdits = true;
    bool previewAlive = true;
    double lastEditMs = 0.0;
};
} // namespace mcl
