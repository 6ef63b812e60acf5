#pragma once

#include "ui/widgets/MacroControlledObject.h"
#include "ui/widgets/TouchAndHoldComponent.h"

namespace mivo
{
/** The engine's combo box bound to a module attribute: the attribute is the selected item id
    (ids from 1); a box with nothing selected writes nothing. Other buttons than the left one and
    a resting finger open the context menu. */
class MvComboBox : public juce::ComboBox,
                   public juce::ComboBox::Listener,
                   public MacroControlledObject,
                   public TouchAndHoldComponent
{
public:
    explicit MvComboBox(const juce::String& name);
    ~MvComboBox() override;

    // MacroControlledObject
    void bindToAttribute(Processor* p, int attributeIndex, const juce::String& parameterName) override;
    void refreshFromAttribute(juce::NotificationType n) override;
    juce::NormalisableRange<double> getValueRange() const override;

    // juce::Component
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void resized() override;

    // juce::ComboBox::Listener
    void comboBoxChanged(juce::ComboBox*) override;

    // TouchAndHoldComponent
    void onTouchAndHold(juce::Point<int>) override { openContextMenu(); }

    /** The text font chosen by the owner; it replaces the look-and-feel's font from then on. */
    void setFont(const juce::Font& newFont);

    /** The label that shows the selected text (made by the look-and-feel), or null. */
    juce::Label* getTextLabel() const;

    /** Every colour or look-and-feel change makes the box build its label again: inside this
        scope the changes build it once, at the end. */
    class LabelBatch
    {
    public:
        explicit LabelBatch(MvComboBox& b) : box(b) { ++box.labelBatchDepth; }
        ~LabelBatch();

    private:
        MvComboBox& box;
        JUCE_DECLARE_NON_COPYABLE(LabelBatch)
    };

    // juce::ComboBox (a colour change calls it too)
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
    void colourChanged() override;

    juce::Font font;

private:
    bool hasOwnFont = false;
    int labelBatchDepth = 0;
    bool labelChangedInBatch = false;

    /** What the label was last built from: its look-and-feel and the two colours of the box that
        it copies. A change that leaves them (a new parent, any other colour) needs no new label. */
    juce::WeakReference<juce::LookAndFeel> labelLookAndFeel;
    juce::Colour labelTextColour, labelHighlightColour;

    void buildLabel();
    void restyleLabel(juce::Label& label);
    void noteLabelBuilt();
    bool isLabelCurrent() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MvComboBox)
};
} // namespace mivo
