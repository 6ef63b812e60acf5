#pragma once

#include "scripting/interpreter/debug/ApiProviderBase.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "ui/script_debug/ComponentForDebugInformation.h"

#include <functional>
#include <optional>

namespace mivo
{
/** What a value body of the debug views shows: a copy of one script value and its text, and
    the JSON viewer a click opens. The components that draw these states belong to the ui
    layer; they only paint what the state says and forward clicks and ticks.
*/
class VarBodyState
{
public:
    explicit VarBodyState(const juce::var& value);
    virtual ~VarBodyState() = default;

    const juce::var& getValue() const noexcept { return value; }
    const juce::String& getText() const noexcept { return text; }

    static constexpr int preferredHeight = 32;
    static constexpr int preferredWidth = 128;

    /** A viewer to show as a popup of the nearest floating tile. */
    struct ViewerRequest
    {
        juce::var value;
        juce::String name;
        int width = 0, height = 0;

        /** Where the popup points, relative to the body: its bottom centre. */
        juce::Point<int> target;
    };

    /** A click on a body of that size opens a "JSON Viewer" of 600 x 400 over a copy of an
        object or array value; any other value opens nothing. */
    std::optional<ViewerRequest> getClickViewer(int bodyWidth, int bodyHeight) const;

    /** The text of a value: a debuggable object's name, else the value's own text. */
    static juce::String textOf(const juce::var& v);

protected:
    juce::var value;
    juce::String text;
};

/** A body that follows one property of a script component on the pooled UI ticks and
    highlights a change, fading out over 20 ticks.
*/
class LiveUpdateVarState : public VarBodyState,
                           public PooledUIUpdater::SimpleTimer
{
public:
    enum class DisplayMode
    {
        Text = 0,
        CheckBox,
        Colour
    };

    using ValueFunction = std::function<juce::var()>;

    /** Colour mode for names containing "colour" in any case, check box for "visible",
        "enabled" and "on", text for the rest. */
    LiveUpdateVarState(PooledUIUpdater* updater, const juce::Identifier& id, ValueFunction valueFunction);

    /** "id: " followed by the text in text mode. */
    juce::String getDisplayText() const;

    /** The display text's width in the code font at height 14, rounded up, plus 35. */
    int getPreferredWidth() const;

    DisplayMode getDisplayMode() const noexcept { return displayMode; }
    float getHighlight() const noexcept { return highlight; }
    bool isChecked() const { return text == "true"; }
    juce::Colour getSwatchColour() const;

    /** Where a body of w x h draws its parts, and the opacity of text and background. */
    struct Layout
    {
        juce::Rectangle<float> background;
        float cornerSize = 0.0f;
        juce::Rectangle<float> textArea;
        juce::Rectangle<float> box, innerBox;
        float alpha = 0.0f;
    };

    Layout getLayout(int w, int h) const;

    /** Reads the value; a change restarts the highlight, and a changed highlight repaints. */
    void timerCallback() override;

    /** The body repaints itself. */
    std::function<void()> onRepaint;

    /** The value changed; the body grows when its text no longer fits. */
    std::function<void()> onValueChanged;

private:
    /** The text by display mode: "colour", "true" or nothing, or the value's text. */
    void updateText();

    float highlight = 0.0f;
    const juce::Identifier id;
    ValueFunction valueFunction;
    DisplayMode displayMode = DisplayMode::Text;
};

/** The rows of an array of plain values ("data[i] = value"), refreshed on every tick. */
class PrimitiveArrayState : public VarBodyState,
                            public PooledUIUpdater::SimpleTimer
{
public:
    /** An array none of whose elements is an object or an array. */
    static bool isPrimitiveArray(const juce::var& value);

    /** A state for a primitive array, null for any other value. */
    static std::unique_ptr<PrimitiveArrayState> createIfPrimitiveArray(PooledUIUpdater* updater, const juce::var& value);

    PrimitiveArrayState(PooledUIUpdater* updater, const juce::var& value);

    /** 14 pixels per stored row plus 16. */
    int getPreferredHeight() const noexcept { return preferredHeight; }

    /** The widest element text and "data", each rounded up, plus 80. */
    int getPreferredWidth() const noexcept { return preferredWidth; }

    const juce::Array<juce::var>& getElements() const noexcept { return elements; }

    /** The rows: "data[i] = " dim, the element's text bright, each in the code font at 14. */
    juce::AttributedString createText() const;

    /** Copies the live elements; a difference repaints. Rows past the live size stay. */
    void timerCallback() override;

    std::function<void()> onRepaint;

    const juce::String name { "data" };

private:
    juce::Array<juce::var> elements;
    int preferredHeight = 0;
    int preferredWidth = 0;
};

/** The part of a debug popup that finds its object again after a recompile: it remembers the
    insert text of the entry it was opened from and searches the holder's debug list for it.
*/
class DebugPopupWithHolder : public ComponentForDebugInformation
{
public:
    DebugPopupWithHolder(DebugableObjectBase* object, ApiProviderBase::Holder* holder);

    /** Does nothing while the object lives; otherwise looks it up by the expression in the
        holder's list (under its debug lock) and refreshes when found. */
    void search();

    /** "name: expression" while the object lives, the expression alone otherwise. */
    juce::String getTitle() const { return getTextForDebugInformation(); }

    /** The lock to hold for reading while the object is used: the holder's, or an own one. */
    juce::ReadWriteLock& getReadLock();

private:
    juce::WeakReference<ApiProviderBase::Holder> holder;
};
} // namespace mivo
