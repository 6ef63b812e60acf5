/*
 * Creates a combo box for a script combo box, fills it from the component's items and keeps its
 * selection in step with the processor attribute at the same index. The constructor binds the box,
 * gives it to the base class, applies the initial properties and reads the attribute last, when
 * the items are present. Later property changes pass through the indexed updateComponent, where
 * colours and font are handled as groups read back from the script component. Value updates reread
 * the attribute and send no change notification.
 */
#include "scripting/view/ComboBoxWrapper.h"

#include "controller/MainController.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "scripting/view/ScriptContentComponent.h"
#include "ui/widgets/MvComboBox.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/WidgetColours.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
const ScriptComponentWrapperFactory::Registration<ComboBoxWrapper> comboBoxRegistration { ScriptingApi::Content::ScriptComboBox::getStaticObjectName() };
} // namespace

using ScriptComponent = ScriptingApi::Content::ScriptComponent;
using ScriptComboBox = ScriptingApi::Content::ScriptComboBox;

ComboBoxWrapper::ComboBoxWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    auto* sc = getScriptComponent();

    // An empty wrapper results when there is no script component; the null tests on getComponent()
    // in the other methods cover this case.
    if (sc == nullptr)
        return;

    const auto name = sc->getName().toString();
    auto box = std::make_unique<MvComboBox>(name);
    // This reference stays usable after the unique pointer is moved into setWidget, because the
    // move transfers ownership and leaves the object where it is. The batch below needs the box
    // until the end of its block.
    auto& widget = *box;

    {
        // The binding's look-and-feel and colours and the properties' colours build the box's label once.
        const MvComboBox::LabelBatch batch(widget);
        auto* owner = content.getScriptProcessor();
        box->bindToAttribute(owner != nullptr ? owner->getContentProcessor() : nullptr, index, name);
        box->addListener(this);

        // The order matters: the initial pass reaches the box through getComponent(), so the
        // widget has to be set first.
        setWidget(std::move(box));
        applyInitialState();
    }

    // Runs after the batch has closed and the items are in the box, because a JUCE combo box can
    // show the text of a selected id only if it has an item for it.
    refreshFromProcessorAttribute();
}

ComboBoxWrapper::~ComboBoxWrapper()
{
    if (getComponent() != nullptr)
        getComboBox().removeListener(this);
}

// Call this only while getComponent() is not null. The cast is unchecked and rests on the
// constructor having set an MvComboBox.
MvComboBox& ComboBoxWrapper::getComboBox() const
{
    return *static_cast<MvComboBox*>(getComponent());
}

juce::var ComboBoxWrapper::property(int index) const
{
    return getScriptComponent()->getScriptObjectProperty(index);
}

// Limits the initial pass to properties with an effect of their own or at the end of a group.
// FontName and FontSize return false, for example, because FontStyle follows them and sets the
// whole font in one step.
bool ComboBoxWrapper::isAppliedInInitialPass(int index) const
{
    // A group is set at its last property; the others change nothing on the box.
    switch (index)
    {
        case ScriptComponent::text:
        case ScriptComponent::enabled:
        case ScriptComponent::tooltip:
        case ScriptComponent::textColour:
        case ScriptComponent::automationId:
        case ScriptComponent::useUndoManager:
        case ScriptComboBox::Items:
        case ScriptComboBox::FontStyle:
        case ScriptComboBox::enableMidiLearn:
        case ScriptComboBox::popupAlignment: return true;
        default: return false;
    }
}

void ComboBoxWrapper::updateComponent(int index, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent(index, newValue);

    if (getComponent() == nullptr)
        return;

    auto& box = getComboBox();

    switch (index)
    {
        case ScriptComponent::text:
            // The comparison avoids a repaint when the placeholder text is already the same.
            if (box.getTextWhenNothingSelected() != newValue.toString())
            {
                box.setTextWhenNothingSelected(newValue.toString());
                box.repaint();
            }
            break;
        case ScriptComponent::enabled:
            box.setScriptEnabled((bool) newValue);
            box.refreshFromAttribute(juce::dontSendNotification);
            break;
        case ScriptComponent::tooltip: box.setTooltip(newValue.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
            // Before the last colour of a group nothing is set; at the last one all four are read
            // from the component, so the new value itself is not needed.
            if (waitsForLastOfGroup(index, ScriptComponent::textColour))
                break;

        {
            const auto colour = [this](int p) { return juce::Colour(ContentHelpers::colourFromVar(property(p))); };
            WidgetColours::set(box, { { ComponentColourIds::componentOutlineColourId, colour(ScriptComponent::bgColour) },
                                      { ComponentColourIds::componentFillTopColourId, colour(ScriptComponent::itemColour) },
                                      { ComponentColourIds::componentFillBottomColourId, colour(ScriptComponent::itemColour2) },
                                      { ComponentColourIds::componentTextColourId, colour(ScriptComponent::textColour) } });
        }
            break;
        case ScriptComponent::automationId: box.bindToAutomationSlot(newValue.toString()); break;
        case ScriptComponent::useUndoManager: box.setUndoable((bool) newValue); break;
        case ScriptComboBox::Items:
            // Clearing also drops the selection, so it is restored from the component's value
            // after the new items are in. Ids start at 1 because JUCE uses 0 for nothing selected:
            // with the items A, B and C, a value of 2 selects B and 0 selects none. Both steps are
            // silent, so replacing the list is not reported as a user's choice.
            box.clear(juce::dontSendNotification);
            box.addItemList(static_cast<ScriptComboBox*>(getScriptComponent())->getItems(), 1);
            box.setSelectedId((int) getScriptComponent()->getValue(), juce::dontSendNotification);

            // The box draws its text from its items (none, nothing chosen, the chosen one), and
            // adding them leaves it as drawn: with the selection unchanged nothing else repaints.
            box.repaint();
            break;
        case ScriptComboBox::FontName:
        case ScriptComboBox::FontSize:
        case ScriptComboBox::FontStyle:
            if (! waitsForLastOfGroup(index, ScriptComboBox::FontStyle))
                updateFont();
            break;
        case ScriptComboBox::enableMidiLearn: box.setContextMenuEnabled((bool) newValue); break;
        case ScriptComboBox::popupAlignment:
        {
            static const juce::Identifier popupAlignmentId("popupAlignment");
            // The alignment is only stored in the component's property set under this name;
            // nothing is laid out again here.
            box.getProperties().set(popupAlignmentId, newValue);
            break;
        }
        default: break;
    }
}

// Name, style and size are read together from the component, so the result is the same whichever
// of the three changed.
void ComboBoxWrapper::updateFont()
{
    auto& box = getComboBox();
    const auto font = chooseFont(getScriptComponent()->getController(), property(ScriptComboBox::FontName).toString(),
                                 property(ScriptComboBox::FontStyle).toString(), (float) property(ScriptComboBox::FontSize));

    // The box shows its text in the font it holds.
    box.setFont(font);
}

// The passed value is ignored in favour of the attribute, which the box is bound to.
void ComboBoxWrapper::updateValue(const juce::var&)
{
    refreshFromProcessorAttribute();
}

void ComboBoxWrapper::refreshFromProcessorAttribute()
{
    if (getComponent() != nullptr)
        getComboBox().refreshFromAttribute(juce::dontSendNotification);
}
} // namespace mivo::ScriptCreatedComponentWrappers
