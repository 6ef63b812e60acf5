/*
 * Presents custom automation slots to the host as 0..1 parameters and answers its bus layout and
 * offline rendering calls. Parameters keep no current value: reads convert the slot's last value
 * and writes go through the slot's call. The processor reaches the controller by casting itself,
 * so controller work is skipped unless the concrete subclass is also a MainController.
 */
#include "frontend/PluginParameterProcessor.h"

#include "controller/MainController.h"
#include "controller/samples/SampleManager.h"

namespace mivo
{
// Custom automation parameter ------------------------------------------------------------------

namespace
{
float toNormalised(const CustomAutomationData& s, float v)
{
    // Clamping before the conversion keeps it within its domain: in a linear range of 20..220, 270
    // becomes 220 and yields 1. An empty or inverted range yields 0 instead of dividing by its
    // length.
    const auto r = s.getRange();
    return r.end > r.start ? juce::jlimit(0.0f, 1.0f, r.convertTo0to1(juce::jlimit(r.start, r.end, v))) : 0.0f;
}

float fromNormalised(const CustomAutomationData& s, float v)
{
    const auto r = s.getRange();
    return r.end > r.start ? r.convertFrom0to1(juce::jlimit(0.0f, 1.0f, v)) : r.start;
}
} // namespace

// The default is fixed at the slot's value on construction. It reads the member slot, which is
// declared before defaultValue and so already holds the pointer moved out of s.
CustomAutomationParameter::CustomAutomationParameter(MainController* controller, CustomAutomationData::Ptr s)
    : mc(controller), slot(std::move(s)), defaultValue(slot != nullptr ? toNormalised(*slot, slot->getLastValue()) : 0.0f)
{
}

float CustomAutomationParameter::getValue() const
{
    return slot != nullptr ? toNormalised(*slot, slot->getLastValue()) : 0.0f;
}

void CustomAutomationParameter::setValue(float newValue)
{
    if (slot == nullptr || ! std::isfinite(newValue))
        return;

    // The earlier state is restored rather than forced on, so a write made while reports are
    // already off leaves them off.
    const bool previous = mc != nullptr && mc->areHostParameterUpdatesEnabled();

    if (mc != nullptr)
        mc->setHostParameterUpdatesEnabled(false);

    slot->call(fromNormalised(*slot, newValue), true, {});

    if (mc != nullptr)
        mc->setHostParameterUpdatesEnabled(previous);
}

juce::String CustomAutomationParameter::getName(int maximumStringLength) const
{
    return slot != nullptr ? slot->getId().substring(0, maximumStringLength) : juce::String();
}

int CustomAutomationParameter::getNumSteps() const
{
    if (slot != nullptr)
    {
        const auto r = slot->getRange();

        // Steps count both ends: 0..10 with interval 1 gives 11. An interval wider than the range
        // still gives 2; without an interval the parameter counts as continuous.
        if (r.interval > 0.0f && r.end > r.start)
            return juce::jmax(2, juce::roundToInt((r.end - r.start) / r.interval) + 1);
    }

    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String CustomAutomationParameter::getText(float normalisedValue, int maximumStringLength) const
{
    if (slot == nullptr)
        return {};

    // setValue passes values on unsnapped, so the text snaps for itself: 0.52 in a linear 0..10
    // with interval 1 is 5.2 and shows as 5.
    const auto v = slot->getRange().snapToLegalValue(fromNormalised(*slot, normalisedValue));
    return juce::String(v, slot->getRange().interval >= 1.0f ? 0 : 2).substring(0, maximumStringLength);
}

float CustomAutomationParameter::getValueForText(const juce::String& text) const
{
    // Text without a leading number parses as 0, which is then clamped into the range.
    return slot != nullptr ? toNormalised(*slot, text.getFloatValue()) : 0.0f;
}

// The processor --------------------------------------------------------------------------------

PluginParameterAudioProcessor::PluginParameterAudioProcessor(const juce::String& name)
    : juce::AudioProcessor(getBusesProperties()), processorName(name)
{
}

PluginParameterAudioProcessor::~PluginParameterAudioProcessor() = default;

juce::AudioProcessor::BusesProperties PluginParameterAudioProcessor::getBusesProperties()
{
    // An instrument without inputs declares none, in every wrapper: the stand-alone application
    // otherwise opens the device's input and mutes it against feedback.
    return BusesProperties().withOutput("Channel " + juce::String(1) + "+" + juce::String(2), juce::AudioChannelSet::stereo(), true);
}

void PluginParameterAudioProcessor::setNonRealtime(bool isNonRealtime) noexcept
{
    if (auto* mc = dynamic_cast<MainController*>(this))
        mc->getSampleManager().setNonRealtime(isNonRealtime);

    juce::AudioProcessor::setNonRealtime(isNonRealtime);
}

bool PluginParameterAudioProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    // A stereo main output beside no input or a stereo one (hosts may offer one); no other
    // layout of two channels either side.
    const auto stereo = juce::AudioChannelSet::stereo();

    if (layout.getMainOutputChannelSet() != stereo)
        return false;

    const auto in = layout.getMainInputChannelSet();
    return in.isDisabled() || in == stereo;
}

void PluginParameterAudioProcessor::addScriptedParameters()
{
    if (parametersAdded)
        return;

    parametersAdded = true;

    if (auto mc = dynamic_cast<MainController*>(this))
    {
        auto& slots = mc->getCustomAutomationSlots();

        if (slots.isUsingCustomDataModel())
        {
            for (auto s : slots.getCustomAutomationList())
            {
                // Slots that refuse automation take no parameter index, so list order and these
                // flags decide the indices the host sees. addParameter takes ownership.
                if (s->isHostAutomationAllowed())
                {
                    addParameter(new CustomAutomationParameter(mc, s));
                    ++numCustomParameters;
                }
            }
        }
    }

    // Runs even without the custom data model, and after the slots, so interface parameters follow
    // them.
    addInterfaceParameters();
}
} // namespace mivo
