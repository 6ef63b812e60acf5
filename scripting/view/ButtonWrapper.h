#pragma once

#include "scripting/components/ValueControls.h"
#include "scripting/view/ScriptCreatedComponentWrapper.h"

namespace mivo
{
class MvToggleButton;
}

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script button: an engine toggle button bound to the script processor's
    attribute at the component's index, momentary or in a radio group, drawn from a filmstrip
    when the component has one. */
class ButtonWrapper : public ScriptCreatedComponentWrapper,
                      public juce::Button::Listener
{
public:
    ButtonWrapper(ScriptContentComponent& content, int index);
    ~ButtonWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override;
    bool isAppliedInInitialPass(int propertyIndex) const override;
    void updateValue(const juce::var& newValue) override;
    void refreshFromProcessorAttribute() override;

    // User clicks reach the attribute through the button itself.
    void buttonClicked(juce::Button*) override {}
    void buttonStateChanged(juce::Button*) override {}

    MvToggleButton& getButton() const;

private:
    using ScriptButton = ScriptingApi::Content::ScriptButton;

    juce::var property(int index) const;
    void updateColours();
    void updateFilmstrip();
};
} // namespace mivo::ScriptCreatedComponentWrappers
