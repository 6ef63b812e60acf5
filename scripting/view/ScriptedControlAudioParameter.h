#pragma once

#include "scripting/components/ScriptComponent.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace mivo
{
class MainController;
class Processor;
class ProcessorWithScriptingContent;

/** One control of the interface script, published to the host as an automatable parameter:
    maps the host's 0..1 to the control's range, gives texts for the host, writes host
    automation into the script processor's attribute of the control and tells the host of the
    script's own changes inside a change gesture. Combo boxes and buttons are discrete, so
    their step counts reach the host. Changes the script makes on the audio thread wait in a
    flag that the message thread polls: posting a message would take a lock there. */
class ScriptedControlAudioParameter : public juce::AudioProcessorParameterWithID,
                                      private LockfreeAsyncUpdater
{
public:
    enum class Type
    {
        Slider = 0,
        Button,
        ComboBox,
        Panel,
        Other
    };

    ScriptedControlAudioParameter(ScriptingApi::Content::ScriptComponent* component, juce::AudioProcessor& owner,
                                  MainController& controller, ProcessorWithScriptingContent* scriptProcessor, int componentIndex);
    ~ScriptedControlAudioParameter() override;

    /** The parameter's name: "pluginParameterName", or the component's name without one. */
    static juce::String getParameterNameFor(ScriptingApi::Content::ScriptComponent* component);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override { return type == Type::ComboBox || type == Type::Button; }
    bool isBoolean() const override { return type == Type::Button; }
    juce::String getText(float normalisedValue, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isMetaParameter() const override { return isMeta; }

    /** A change the script made: tells the host inside a gesture, without sending it back to
        the script's own callback path. parameterIndex is this parameter's place in the list. */
    void setControlValue(int parameterIndex, float newValue);

    /** From the audio thread the change waits for the message thread (only the last one). */
    void setControlValueFromAnyThread(int parameterIndex, float newValue);

    const juce::Identifier& getComponentName() const noexcept { return componentName; }
    Type getType() const noexcept { return type; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }
    int getComponentIndex() const noexcept { return index; }

private:
    void handleAsyncUpdate() override;
    float normalise(float v) const { return juce::jlimit(0.0f, 1.0f, range.convertTo0to1(juce::jlimit(range.start, range.end, v))); }

    std::atomic<float> pendingValue { 0.0f };
    std::atomic<int> pendingIndex { -1 };
    const juce::Identifier componentName;
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f };
    Type type = Type::Other;
    juce::AudioProcessor& owner;
    MainController& controller;
    juce::WeakReference<Processor> processor;
    ProcessorWithScriptingContent* scriptProcessor;
    const int index;
    juce::String suffix;
    juce::StringArray items;
    bool isMeta = false;
    float lastValue = -1.0f;
    bool hasLastValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScriptedControlAudioParameter)
};
} // namespace mivo
