/*
 * Shows a script slider pack's data in an editor widget and keeps that editor in step with the
 * component's properties. The constructor builds the editor over the component's data, hands it to
 * the base class, then connects the data and applies the range. Later property changes arrive in
 * updateComponent(), which passes them to the data connection, the range, the colours or a single
 * flag. Range, flash and overlay settings are written to the slider pack data, while colours,
 * widths and the mouse-up flag go to the editor.
 */
#include "scripting/view/SliderPackWrapper.h"

#include "scripting/components/ComplexDataComponents.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"

#include <cmath>

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
using ScriptSliderPack = ScriptingApi::Content::ScriptSliderPack;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

const ScriptComponentWrapperFactory::Registration<SliderPackWrapper> packRegistration { ScriptSliderPack::getStaticObjectName() };
} // namespace

SliderPackWrapper::SliderPackWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    auto* sp = dynamic_cast<ScriptSliderPack*>(getScriptComponent());
    auto pack = std::make_unique<SliderPack>(sp != nullptr ? sp->getSliderPackData() : nullptr);

    if (sp != nullptr)
    {
        pack->setName(sp->getName().toString());
        pack->setSliderWidths(juce::var(sp->getWidthArray()));
    }

    // Kept because the move below empties the unique_ptr, while the look-and-feel call still needs
    // the editor.
    auto* p = pack.get();
    setWidget(std::move(pack));
    applyInitialState();
    applyDataEditorLookAndFeel<SliderPack::LookAndFeelMethods>(*p);
    updateComplexDataConnection();
    updateRange();
}

SliderPackWrapper::~SliderPackWrapper() = default;

void SliderPackWrapper::updateComponent(int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent(propertyIndex, newValue);
    auto* sp = dynamic_cast<ScriptSliderPack*>(getScriptComponent());
    auto* pack = getPack();

    if (sp == nullptr || pack == nullptr)
        return;

    // Either property can select other data, so the connection is made again and no other setting
    // is touched.
    if (propertyIndex == ScriptComponent::processorId || propertyIndex == ScriptSliderPack::SliderPackIndex)
    {
        updateComplexDataConnection();
        return;
    }

    switch (propertyIndex)
    {
        // The range is applied as a whole from the stored properties, since newValue holds only
        // the one that changed.
        case ScriptComponent::min:
        case ScriptComponent::max:
        case ScriptSliderPack::stepSize: updateRange(); break;
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour: updateColours(); break;
        case ScriptSliderPack::flashActive:
            if (auto* d = sp->getSliderPackData())
                d->setFlashActive((bool) newValue);
            break;
        case ScriptSliderPack::showValueOverlay:
            if (auto* d = sp->getSliderPackData())
                d->setShowValueOverlay((bool) newValue);
            break;
        case ScriptSliderPack::mouseUpCallback: pack->setCallbackOnMouseUp((bool) newValue); break;
        default: break;
    }
}

void SliderPackWrapper::updateRange()
{
    auto* sp = dynamic_cast<ScriptSliderPack*>(getScriptComponent());
    auto* pack = getPack();

    if (sp == nullptr || pack == nullptr)
        return;

    const double minValue = (double) sp->getScriptObjectProperty(ScriptComponent::min);
    const double maxValue = (double) sp->getScriptObjectProperty(ScriptComponent::max);
    const double step = (double) sp->getScriptObjectProperty(ScriptSliderPack::stepSize);
    auto* data = sp->getSliderPackData();

    if (data == nullptr)
        return;

    // A maximum below the minimum collapses the range onto the minimum.
    data->setRange(minValue, juce::jmax(minValue, maxValue), step);

    // The range goes in before the value, because a JUCE slider clamps a value to the range it has
    // at that moment: 5 set while the old range is 0 to 1 would become 1, even if the new range is
    // 0 to 10. No notification is sent, so the refresh doesn't pass for an edit.
    for (int i = 0; i < pack->getNumSliders(); ++i)
    {
        auto* s = pack->getSlider(i);
        SliderPack::applyDataRange(*s, *data);
        const double v = data->getValue(i);
        // isnormal() is false for NaN, infinities, subnormal numbers and zero, so each of these is
        // set as 0.
        s->setValue(std::isnormal(v) ? v : 0.0, juce::dontSendNotification);
        s->repaint();
    }

    pack->repaint();
}

void SliderPackWrapper::updateColours()
{
    auto* sp = getScriptComponent();
    auto* pack = getPack();

    if (sp == nullptr || pack == nullptr)
        return;

    auto colour = [&](int index) { return juce::Colour(ContentHelpers::colourFromVar(sp->getScriptObjectProperty(index))); };
    pack->setColourForSliders(juce::Slider::thumbColourId, colour(ScriptComponent::itemColour));
    pack->setColourForSliders(juce::Slider::textBoxOutlineColourId, colour(ScriptComponent::itemColour2));
    pack->setColourForSliders(juce::Slider::backgroundColourId, colour(ScriptComponent::bgColour));
    pack->setColourForSliders(juce::Slider::trackColourId, colour(ScriptComponent::textColour));
    pack->repaint();
}

// The argument is unused: the slider values live in the slider pack data, and only the widths are
// read again here.
void SliderPackWrapper::updateValue(const juce::var&)
{
    if (auto* sp = dynamic_cast<ScriptSliderPack*>(getScriptComponent()))
        if (auto* pack = getPack())
            pack->setSliderWidths(juce::var(sp->getWidthArray()));
}
} // namespace mivo::ScriptCreatedComponentWrappers
