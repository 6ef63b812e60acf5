#pragma once

#include "controller/automation/CustomAutomationData.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace mivo
{
class MainController;

/** The host parameter of one custom automation slot. The host's thread reads and writes it:
    values are 0..1 in the slot's range, and a write drives the slot's connections with
    the controller's host parameter reports switched off, so the write does not come back to the
    host as a change of its own. */
class CustomAutomationParameter : public juce::AudioProcessorParameter
{
public:
    CustomAutomationParameter(MainController* mc, CustomAutomationData::Ptr slot);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    int getNumSteps() const override;
    bool isDiscrete() const override { return getNumSteps() != juce::AudioProcessor::getDefaultNumParameterSteps(); }
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;

    CustomAutomationData* getSlot() const noexcept { return slot.get(); }

private:
    MainController* mc;
    CustomAutomationData::Ptr slot;
    const float defaultValue;
};

/** The face every host sees, whatever the content: one stereo output ("Channel 1+2") and no
    input, in every wrapper, one program "Default", Left/Right channel names,
    and the host parameters built once from the custom automation slots (and, through a
    subclass, the interface controls marked as plug-in parameters). */
class PluginParameterAudioProcessor : public juce::AudioProcessor
{
public:
    explicit PluginParameterAudioProcessor(const juce::String& name);
    ~PluginParameterAudioProcessor() override;

    static BusesProperties getBusesProperties();

    const juce::String getName() const override { return processorName; }

    /** Offline rendering: the sample manager hands the change to the modules at the start of
        the next block. Any thread may call it. */
    void setNonRealtime(bool isNonRealtime) noexcept override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    const juce::String getInputChannelName(int index) const override { return index == 1 ? "Right" : "Left"; }
    const juce::String getOutputChannelName(int index) const override { return getInputChannelName(index); }
    bool isInputChannelStereoPair(int) const override { return true; }
    bool isOutputChannelStereoPair(int) const override { return true; }

    /** Adds the host parameters once: a CustomAutomationParameter per slot that allows host
        automation (only while the custom data model is in use), then whatever
        addInterfaceParameters adds. Call it after the module tree is built. */
    void addScriptedParameters();

    /** The number of parameters addScriptedParameters added for custom automation slots. */
    int getNumCustomAutomationParameters() const noexcept { return numCustomParameters; }

protected:
    /** The interface controls marked as plug-in parameters; nothing until there is an interface. */
    virtual void addInterfaceParameters() {}

    /** For a subclass that made its parameters itself: addScriptedParameters adds none. */
    void noteParametersAdded() noexcept { parametersAdded = true; }

private:
    juce::String processorName;
    bool parametersAdded = false;
    int numCustomParameters = 0;
};
} // namespace mivo
