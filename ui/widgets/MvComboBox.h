#pragma once

#include "ui/widgets/MacroControlledObject.h"

namespace mivo
{
/** The engine's combo box bound to a module attribute: the attribute is the selected item id
    (ids from 1); a box with nothing selected writes nothing. */
class MvComboBox : public juce::ComboBox,
                   public juce::ComboBox::Listener,
                   public MacroControlledObject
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
    void resized() override;

    // juce::ComboBox::Listener
    void comboBoxChanged(juce::ComboBox*) override;

    juce::Font font;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MvComboBox)
};
} // namespace mivo
