#pragma once

#include "scripting/components/ValueControls.h"
#include "scripting/view/ScriptCreatedComponentWrapper.h"
#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
class MvComboBox;
}

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script combo box: an engine combo box bound to the script processor's
    attribute at the component's index, filled from the component's items (ids from 1), with its
    font, colours and popup alignment. */
class ComboBoxWrapper : public ScriptCreatedComponentWrapper,
                        public juce::ComboBox::Listener
{
public:
    ComboBoxWrapper(ScriptContentComponent& content, int index);
    ~ComboBoxWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override {}
    bool isAppliedInInitialPass(int propertyIndex) const override;
    void updateValue(const juce::var& newValue) override;
    void refreshFromProcessorAttribute() override;

    // A user selection reaches the attribute through the combo box itself.
    void comboBoxChanged(juce::ComboBox*) override {}

    MvComboBox& getComboBox() const;

private:
    juce::var property(int index) const;
    void updateFont();
};
} // namespace mivo::ScriptCreatedComponentWrappers
