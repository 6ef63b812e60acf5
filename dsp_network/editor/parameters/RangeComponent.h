#pragma once

#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/core/RangePresets.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"

#include <memory>
#include <optional>

namespace scriptnode
{
/** The overlay over a knob that edits its parameter's range in place: the response curve with
    the current value, and typed values for the value, the middle, the minimum and the maximum.
    Temporary ones (Alt-hover) fade away when the mouse leaves; sticky ones stay. */
class ParameterSlider::RangeComponent : public juce::Component,
                                        public juce::Timer,
                                        public juce::TextEditor::Listener
{
public:
    enum Zone
    {
        ValueZone = 0,
        SkewZone,
        MinZone,
        MaxZone,
        NoZone
    };

    RangeComponent (bool temporary, ParameterSlider& knob);
    ~RangeComponent() override;

    ParameterRange getCurrentRange() const;
    void setRange (ParameterRange r, bool updateDragStart);

    /** The range after typing a value into a zone, or nothing when the value would break the
        range: the middle must lie strictly inside it, the minimum below the maximum. */
    static std::optional<ParameterRange> applyTypedValue (ParameterRange range, int zone, double value);

    void showTextEditor (int zone);
    juce::TextEditor* getTextEditor() const noexcept { return textEditor.get(); }
    juce::Rectangle<float> getBarBounds() const;
    int getHitZone (juce::Point<int> p) const;
    bool isTemporary() const noexcept { return temporary; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;

    void textEditorReturnKeyPressed (juce::TextEditor& e) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { showTextEditor (NoZone); }
    void textEditorFocusLost (juce::TextEditor&) override { showTextEditor (NoZone); }

    void dismiss (bool fade);

    // Drags: the edges move the minimum and maximum, a vertical drag inside the bar the skew,
    // a press left of the bar sets the value (not for a driven parameter).
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The range editor's menu: sticky, presets, reset, skew reset, inversion, copy to source. */
    enum MenuIds
    {
        MakeSticky = 1,
        SavePreset = 3,
        ResetRange = 4,
        InvertRange = 5,
        ResetSkew = 6,
        CopyToSource = 7,
        PresetOffset = 9000
    };

    juce::PopupMenu createMenu();
    void handleMenuResult (int result);

    /** The parameter trees that drive the connection's target: the source parameter, or the
        "Value" parameter of a source node. */
    static juce::Array<juce::ValueTree> getSourceParameterTrees (const juce::ValueTree& connection);

    /** The presets the menu offers, read when first needed. */
    RangePresets& getPresets();
    /** The normalised window through which the bar shows the range while an edge is dragged. */
    ParameterRange getView() const { return view; }
    int getDragZone() const noexcept { return dragZone; }

private:
    void applyView (bool updateDragStart);
    void setValueFromMouse (const juce::MouseEvent& e);
    bool isAnimatingView() const { return view.getStart() != 0.0 || view.getEnd() != 1.0; }

    std::unique_ptr<RangePresets> presets;
    juce::ValueTree connectionTree;
    double dragSkew = 1.0;
    int dragZone = NoZone;
    ParameterRange viewAtDragStart, view { 0.0, 1.0 };

    float getPad() const;

    ParameterSlider& parent;
    bool fadingOut = false, fadingIn = true;
    float alpha = 0.0f;
    bool temporary = true;
    juce::uint32 dismissTime = 0;
    ParameterRange rangeAtDragStart, openingRange;
    int textEditZone = NoZone;
    std::unique_ptr<juce::TextEditor> textEditor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RangeComponent)
};
} // namespace scriptnode
