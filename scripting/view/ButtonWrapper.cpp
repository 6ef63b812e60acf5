/*
 * Creates a toggle button for a script button and keeps it in step with the component's properties
 * and the processor attribute at the same index. The constructor binds the button, hands it to the
 * base class and then runs the initial property pass. Later changes arrive one at a time in the
 * indexed updateComponent, while the version without arguments reapplies a set of properties
 * together. Colours and filmstrip settings depend on several properties, so they are read back
 * from the script component as a group. Value updates go through the attribute, not through the
 * value passed in.
 */
#include "scripting/view/ButtonWrapper.h"

#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "scripting/view/ScriptContentComponent.h"
#include "ui/widgets/MvToggleButton.h"
#include "ui/widgets/WidgetColours.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
const ScriptComponentWrapperFactory::Registration<ButtonWrapper> buttonRegistration { ScriptingApi::Content::ScriptButton::getStaticObjectName() };
} // namespace

using ScriptComponent = ScriptingApi::Content::ScriptComponent;
using ScriptButton = ScriptingApi::Content::ScriptButton;

ButtonWrapper::ButtonWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    auto* sc = getScriptComponent();

    // Without a script component the wrapper stays empty. The methods that can be called on it
    // from outside therefore test getComponent() before they touch the button.
    if (sc == nullptr)
        return;

    const auto name = sc->getName().toString();
    auto button = std::make_unique<MvToggleButton>(name);
    button->addListener(this);

    auto* owner = content.getScriptProcessor();
    button->bindToAttribute(owner != nullptr ? owner->getContentProcessor() : nullptr, index, name);
    button->refreshFromAttribute(juce::dontSendNotification);

    // The script sets its popup before the view is built; a rebuild reads it again.
    auto* sb = static_cast<ScriptButton*>(sc);
    button->setPopupData(sb->getPopupData(), sb->getPopupPosition());

    // The button must be handed over before the initial pass, because updateComponent returns
    // early while getComponent() is null and the properties would be lost.
    setWidget(std::move(button));
    applyInitialState();
}

ButtonWrapper::~ButtonWrapper()
{
    // The widget is null when the constructor returned early, and getButton() would then
    // dereference a null pointer.
    if (getComponent() != nullptr)
        getButton().removeListener(this);
}

// Valid only while getComponent() is not null. The cast is unchecked and relies on the constructor
// being the place that sets the widget, as an MvToggleButton.
MvToggleButton& ButtonWrapper::getButton() const
{
    return *static_cast<MvToggleButton*>(getComponent());
}

juce::var ButtonWrapper::property(int index) const
{
    return getScriptComponent()->getScriptObjectProperty(index);
}

// Picks the properties worth applying while the button is being built. Of the four colours only
// textColour is listed, so updateColours runs once instead of four times; scaleFactor stands in
// the same way for filmstripImage and numStrips.
bool ButtonWrapper::isAppliedInInitialPass(int index) const
{
    // A group is set at its last property; the others change nothing on the button.
    switch (index)
    {
        case ScriptComponent::text:
        case ScriptComponent::enabled:
        case ScriptComponent::tooltip:
        case ScriptComponent::textColour:
        case ScriptComponent::saveInPreset:
        case ScriptComponent::automationId:
        case ScriptComponent::useUndoManager:
        case ScriptButton::scaleFactor:
        case ScriptButton::radioGroup:
        case ScriptButton::isMomentary:
        case ScriptButton::enableMidiLearn:
        case ScriptButton::setValueOnClick: return true;
        default: return false;
    }
}

void ButtonWrapper::updateComponent(int index, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent(index, newValue);

    if (getComponent() == nullptr)
        return;

    auto& b = getButton();

    switch (index)
    {
        case ScriptComponent::text: b.setButtonText(newValue.toString()); break;
        case ScriptComponent::enabled:
            b.setScriptEnabled((bool) newValue);
            b.refreshFromAttribute(juce::dontSendNotification);
            break;
        case ScriptComponent::tooltip: b.setTooltip(newValue.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
            // The new value is not used here: updateColours reads all four colours from the
            // component, so one call at the end of the group covers every change in it.
            if (! waitsForLastOfGroup(index, ScriptComponent::textColour))
                updateColours();
            break;
        case ScriptComponent::saveInPreset: b.setContextMenuEnabled((bool) newValue); break;
        case ScriptComponent::automationId: b.bindToAutomationSlot(newValue.toString()); break;
        case ScriptComponent::useUndoManager: b.setUndoable((bool) newValue); break;
        case ScriptButton::filmstripImage:
        case ScriptButton::numStrips:
        case ScriptButton::scaleFactor:
            if (! waitsForLastOfGroup(index, ScriptButton::scaleFactor))
                updateFilmstrip();
            break;
        // JUCE switches off the other buttons of a group when a button that is on joins it. The
        // notification lets those buttons report their change.
        case ScriptButton::radioGroup: b.setRadioGroupId((int) newValue, juce::sendNotification); break;
        case ScriptButton::isMomentary: b.setMomentary((bool) newValue); break;
        case ScriptButton::enableMidiLearn: b.setContextMenuEnabled((bool) newValue); break;
        case ScriptButton::setValueOnClick: b.setTriggeredOnMouseDown((bool) newValue); break;
        default: break;
    }
}

void ButtonWrapper::updateColours()
{
    auto& b = getButton();
    const auto colour = [this](int p) { return juce::Colour(ContentHelpers::colourFromVar(property(p))); };
    WidgetColours::set(b, { { ComponentColourIds::componentTextColourId, colour(ScriptComponent::textColour) },
                            { ComponentColourIds::componentOutlineColourId, colour(ScriptComponent::bgColour) },
                            { ComponentColourIds::componentFillTopColourId, colour(ScriptComponent::itemColour) },
                            { ComponentColourIds::componentFillBottomColourId, colour(ScriptComponent::itemColour2) } });
}

// Builds a new look-and-feel from the image, strip count, direction and scale held by the
// component, and passes its ownership to the button. Without a loaded image the button keeps the
// look it has.
void ButtonWrapper::updateFilmstrip()
{
    const auto& strip = static_cast<ScriptButton*>(getScriptComponent())->getFilmstrip();
    auto* image = strip ? strip.getData() : nullptr;

    if (image == nullptr)
        return;

    auto laf = std::make_unique<FilmstripLookAndFeel>();
    // The strip count is read through its text, so both the number 64 and the string "64" give 64,
    // while text that does not start with a number gives 0.
    laf->setFilmstripImage(*image, property(ScriptButton::numStrips).toString().getIntValue(),
                           (bool) property(ScriptButton::isVertical));
    laf->setScaleFactor((double) property(ScriptButton::scaleFactor));
    getButton().setFilmstripLookAndFeel(std::move(laf));
}

void ButtonWrapper::updateComponent()
{
    if (getComponent() == nullptr)
        return;

    auto& b = getButton();
    b.setScriptEnabled((bool) property(ScriptComponent::enabled));
    b.setUndoable((bool) property(ScriptComponent::useUndoManager));

    // Only the scale of an existing filmstrip is renewed here. The cast fails for a button drawn
    // in another look, which is then left alone.
    if (auto* filmstrip = dynamic_cast<FilmstripLookAndFeel*>(&b.getLookAndFeel()))
        filmstrip->setScaleFactor((double) property(ScriptButton::scaleFactor));

    b.setMomentary((bool) property(ScriptButton::isMomentary));
    updateColours();
    b.setButtonText(property(ScriptComponent::text).toString());
    // The state is set before the radio group, since JUCE looks at it when the group id changes to
    // decide whether the others must be switched off. It is set silently because the value comes
    // from the component, not from a click.
    b.setToggleState((bool) getScriptComponent()->getValue(), juce::dontSendNotification);
    b.setRadioGroupId((int) property(ScriptButton::radioGroup), juce::sendNotification);
}

// The argument is ignored: the attribute is the source of the shown state, so the button cannot
// drift from the processor.
void ButtonWrapper::updateValue(const juce::var&)
{
    refreshFromProcessorAttribute();
}

void ButtonWrapper::refreshFromProcessorAttribute()
{
    if (getComponent() != nullptr)
        getButton().refreshFromAttribute(juce::dontSendNotification);
}
} // namespace mivo::ScriptCreatedComponentWrappers
