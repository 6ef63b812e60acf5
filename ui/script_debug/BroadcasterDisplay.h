#pragma once

#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "scripting/view/ValueViewers.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "ui/widgets/MivoShapeButton.h"
#include "toolkit/graphics/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo::ScriptingObjects
{
/** The debug tools' window onto one broadcaster: a row per target, the first source's kind, the
    current values as editable text (typed values are evaluated and sent) and buttons to send the
    defaults again and to mark a breakpoint. It holds the broadcaster and its targets weakly and
    refreshes on the pooled UI timer, on the message thread only. */
class ScriptBroadcaster::Display : public juce::Component,
                                  public DebugPopupWithHolder,
                                  public PooledUIUpdater::SimpleTimer,
                                  public juce::Label::Listener,
                                  public PathFactory
{
public:
    static constexpr int displayWidth = 400;
    static constexpr int rowHeight = 28;
    static constexpr int fixedHeight = 60;
    /** Typed input is a developer's expression: it may not stall the message thread for long. */
    static constexpr int evaluationLimitMs = 200;
    static constexpr const char* errorTitle = "Error at evaluating input";

    class Row;

    Display(ScriptBroadcaster* b, PooledUIUpdater* updater);
    ~Display() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void labelTextChanged(juce::Label* l) override;
    void editorShown(juce::Label*, juce::TextEditor&) override {}
    void editorHidden(juce::Label*, juce::TextEditor&) override {}
    juce::Path createPath(const juce::String& id) const override;

    /** "Source: " and the first source's type name; empty without sources. */
    juce::String getSourceText() const;

    /** The values as the input shows them: the JSON array without its brackets. */
    static juce::String valuesToText(const juce::Array<juce::var>& values);

    /** Evaluates "[" + text + "]" with a fresh JavaScript engine under the short time limit. */
    static juce::Result evaluate(const juce::String& text, juce::var& result);

    int getNumRows() const noexcept { return rows.size(); }
    Row* getRow(int index) const noexcept { return rows[index]; }
    juce::Label& getValueInput() noexcept { return valueInput; }
    MivoShapeButton& getResetButton() noexcept { return resetButton; }
    MivoShapeButton& getBreakpointButton() noexcept { return breakpointButton; }
    float getFlashLevel() const noexcept { return flashLevel; }

private:
    ScriptBroadcaster* getBroadcaster();
    void rebuildRows();
    void showError(const juce::String& text);

    juce::Label valueInput;
    MivoShapeButton resetButton, breakpointButton;
    juce::OwnedArray<Row> rows;
    int numRowsBuilt = 0;
    juce::WeakReference<ScriptBroadcaster> builtFor;
    juce::Rectangle<int> valueLabelArea;
    int lastActivity = 0;
    float flashLevel = 0.0f;
    juce::WeakReference<Processor> processor;

    JUCE_DECLARE_NON_COPYABLE(Display)
};

/** One target of the display: its enable switch, what it acts on and, for a delayed target, an
    icon that lights while its call is pending. */
class ScriptBroadcaster::Display::Row : public juce::Component
{
public:
    Row(TargetBase* t, const Display& parent);

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** "Dangling" once the target is gone, else the text of what it acts on. */
    juce::String getText() const;

    MivoShapeButton& getEnableButton() noexcept { return enableButton; }
    bool hasDelayIcon() const { return ! delayIcon.isEmpty(); }

private:
    juce::WeakReference<TargetBase> target;
    MivoShapeButton workspaceButton, enableButton;
    juce::Path delayIcon;
};
} // namespace mivo::ScriptingObjects
