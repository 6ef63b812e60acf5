#include "scripting/view/ScriptedControlAudioParameter.h"

#include "controller/MainController.h"
#include "controller/KillStateHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "modules/core/Processor.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ValueControls.h"
#include "scripting/content/ProcessorWithScriptingContent.h"

#include <cmath>
#include <limits>

namespace mivo
{
using Content = ScriptingApi::Content;

namespace
{
ScriptedControlAudioParameter::Type typeOf(Content::ScriptComponent* c)
{
    using Type = ScriptedControlAudioParameter::Type;
    const auto name = c->getObjectName();

    if (name == Content::ScriptSlider::getStaticObjectName())
        return Type::Slider;
    if (name == Content::ScriptButton::getStaticObjectName())
        return Type::Button;
    if (name == Content::ScriptComboBox::getStaticObjectName())
        return Type::ComboBox;
    if (name == Content::ScriptPanel::getStaticObjectName())
        return Type::Panel;

    return Type::Other;
}

double property(Content::ScriptComponent* c, const char* id)
{
    return (double) c->getPropertyValue(id);
}
} // namespace

juce::String ScriptedControlAudioParameter::getParameterNameFor(Content::ScriptComponent* c)
{
    const auto name = c->getScriptObjectProperty(Content::ScriptComponent::pluginParameterName).toString();
    return name.isNotEmpty() ? name : c->getName().toString();
}

ScriptedControlAudioParameter::ScriptedControlAudioParameter(Content::ScriptComponent* c, juce::AudioProcessor& o,
                                                             MainController& mc, ProcessorWithScriptingContent* sp, int componentIndex)
    : juce::AudioProcessorParameterWithID(juce::ParameterID(c->getName().toString(), 1), getParameterNameFor(c),
                                          juce::AudioProcessorParameterWithIDAttributes()
                                              .withMeta((bool) c->getScriptObjectProperty(Content::ScriptComponent::isMetaParameter))
                                              .withAutomatable(true)),
      componentName(c->getName()),
      type(typeOf(c)),
      owner(o),
      controller(mc),
      processor(sp != nullptr ? sp->getContentProcessor() : nullptr),
      scriptProcessor(sp),
      index(componentIndex)
{
    isMeta = (bool) c->getScriptObjectProperty(Content::ScriptComponent::isMetaParameter);

    const auto start = property(c, "min");
    const auto end = property(c, "max");
    range = juce::NormalisableRange<float>((float) start, (float) end, 0.0f, 1.0f);

    switch (type)
    {
        case Type::Slider:
        {
            range.interval = (float) property(c, "stepSize");
            const auto middle = property(c, "middlePosition");
            double skew = 1.0;

            if (middle >= start && middle < juce::jmax(end, start) && end > start)
                skew = std::log(0.5) / std::log((middle - start) / (end - start));

            range.skew = skew == 0.0 || ! std::isfinite(skew) ? 1.0f : (float) skew;
            suffix = c->getPropertyValue("suffix").toString();
            break;
        }
        case Type::Button:
            range.interval = 1.0f;

            if ((int) property(c, "radioGroup") != 0)
                isMeta = true;

            break;
        case Type::ComboBox:
            range.interval = 1.0f;
            items = static_cast<Content::ScriptComboBox*>(c)->getItems();
            break;
        case Type::Panel:
            range.interval = juce::jmax(0.001f, (float) property(c, "stepSize"));
            break;
        case Type::Other:
            break;
    }
}

ScriptedControlAudioParameter::~ScriptedControlAudioParameter()
{
    cancelPendingUpdate();
}

//==============================================================================
float ScriptedControlAudioParameter::getValue() const
{
    if (processor.get() == nullptr || scriptProcessor == nullptr)
        return 0.0f;

    return normalise(scriptProcessor->getControlValue(index));
}

float ScriptedControlAudioParameter::getDefaultValue() const
{
    float presetValue = 0.0f;

    if (controller.getUserPresetHandler().getDefaultValueForControl(index, presetValue))
        return normalise(presetValue);

    if (type == Type::Slider && processor.get() != nullptr && scriptProcessor != nullptr)
        return normalise(scriptProcessor->getControlDefaultValue(index));

    return 0.0f;
}

void ScriptedControlAudioParameter::setValue(float newValue)
{
    if (processor.get() == nullptr || scriptProcessor == nullptr)
        return;

    // The control callback must not send the host's own change back to the host.
    const MainController::ScopedHostUpdatesSuppressed noEcho;

    const auto v = range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, newValue)));

    if (hasLastValue && v == lastValue)
        return;

    lastValue = v;
    hasLastValue = true;
    scriptProcessor->setControlValue(index, v);

    if (auto* p = processor.get())
        p->postUpdate();
}

//==============================================================================
juce::String ScriptedControlAudioParameter::getLabel() const
{
    return type == Type::Slider ? suffix : juce::String();
}

int ScriptedControlAudioParameter::getNumSteps() const
{
    switch (type)
    {
        case Type::Slider:
        case Type::Panel:
        {
            const double width = (double) juce::jmax(range.end, range.start) - (double) range.start;

            // A float interval of 0.1 divides a width of 10 into 99.99999: not one step less.
            return range.interval > 0.0f ? (int) (width / (double) range.interval + 1.0e-4) : (int) width;
        }
        case Type::Button:
            return 2;
        case Type::ComboBox:
            return items.size();
        case Type::Other:
            break;
    }

    return std::numeric_limits<int>::max();
}

juce::String ScriptedControlAudioParameter::getText(float normalisedValue, int) const
{
    const auto v = juce::jlimit(0.0f, 1.0f, normalisedValue);

    switch (type)
    {
        case Type::Slider:
            return juce::String(range.convertFrom0to1(v), 1);
        case Type::Button:
            return normalisedValue > 0.5f ? "On" : "Off";
        case Type::ComboBox:
            return items.isEmpty() ? juce::String() : items[juce::jlimit(0, items.size() - 1, (int) ((float) items.size() * v))];
        case Type::Panel:
            return juce::String((int) range.convertFrom0to1(v));
        case Type::Other:
            break;
    }

    return {};
}

float ScriptedControlAudioParameter::getValueForText(const juce::String& text) const
{
    switch (type)
    {
        case Type::Slider:
        case Type::Panel:
            // A number in the control's unit; anything else reads as 0 there.
            return normalise(text.getFloatValue());
        case Type::Button:
            return text == "On" ? 1.0f : 0.0f;
        case Type::ComboBox:
        {
            // The middle of the item's share of 0..1, which getText reads back as that item;
            // an unknown item gives the first.
            const int i = juce::jmax(0, items.indexOf(text));
            return items.isEmpty() ? 0.0f : juce::jlimit(0.0f, 1.0f, ((float) i + 0.5f) / (float) items.size());
        }
        case Type::Other:
            break;
    }

    return 0.0f;
}

//==============================================================================
void ScriptedControlAudioParameter::setControlValue(int parameterIndex, float newValue)
{
    const MainController::ScopedHostUpdatesSuppressed noEcho;

    const auto v = juce::jlimit(range.start, range.end, newValue);
    beginChangeGesture();
    setValueNotifyingHost(range.convertTo0to1(v));
    endChangeGesture();
}

void ScriptedControlAudioParameter::setControlValueFromAnyThread(int parameterIndex, float newValue)
{
    if (controller.getKillStateHandler().getCurrentThreadType() == MainController::KillStateHandler::AudioThread)
    {
        pendingValue.store(newValue);
        pendingIndex.store(parameterIndex);
        triggerAsyncUpdate();
        return;
    }

    setControlValue(parameterIndex, newValue);
}

void ScriptedControlAudioParameter::handleAsyncUpdate()
{
    setControlValue(pendingIndex.load(), pendingValue.load());
}
} // namespace mivo
