/*
 * Shows a script label's value in an editable text widget and carries edits back to the script.
 * Text goes out through sendText, either when an edit ends or from a timer that polls the open
 * editor; values come in through updateValue. The existence of the timer object also marks that
 * typing is in progress, and incoming values are ignored meanwhile. Properties are read from the
 * script component in groups (font, colours, editability), and the constructor applies them all in
 * one full update instead of one by one.
 */
#include "scripting/view/LabelWrapper.h"

#include "scripting/components/ValueControls.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "scripting/view/ScriptContentComponent.h"
// Up into the interface layer: the wrappers show the engine's own widgets.
#include "ui/widgets/MultilineLabel.h"
#include "ui/widgets/WidgetColours.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
using ScriptLabel = ScriptingApi::Content::ScriptLabel;

const ScriptComponentWrapperFactory::Registration<LabelWrapper> labelRegistration { ScriptLabel::getStaticObjectName() };

juce::Colour colourOf(ScriptingApi::Content::ScriptComponent* c, int index)
{
    return juce::Colour(ContentHelpers::colourFromVar(c->getScriptObjectProperty(index)));
}
} // namespace

// The text present when the editor opens counts as sent, so opening it without typing sends
// nothing.
LabelWrapper::ValueChecker::ValueChecker(LabelWrapper& owner, juce::TextEditor& e)
    : parent(owner), editor(&e), lastText(e.getText())
{
    startTimer(valueCheckIntervalMs);
}

void LabelWrapper::ValueChecker::timerCallback()
{
    // The editor can be deleted between two ticks; the safe pointer is then null.
    auto* e = editor.getComponent();

    if (e == nullptr || e->getText() == lastText)
        return;

    // Stored before sending, so the next tick compares with what was sent even if the callback
    // alters the editor. If "ab" and then "abc" are typed within one interval, only "abc" goes
    // out.
    lastText = e->getText();
    parent.sendText(lastText);
}

//==============================================================================
LabelWrapper::LabelWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    auto* sc = getScriptComponent();
    auto widget = std::make_unique<MultilineLabel>(sc != nullptr ? sc->getName().toString() : juce::String());
    widget->addListener(this);
    // The plain pointer is taken before ownership moves on, which spares getLabel a cast at each
    // call.
    labelWidget = widget.get();
    setWidget(std::move(widget));
    applyInitialState();

    // The initial pass leaves font, colours and editability to this one full update: a font is
    // looked up by name, and four properties would look it up four times.
    updateComponent();

    if (valueChecker == nullptr && sc != nullptr)
        getLabel()->setText(sc->getValue().toString(), juce::dontSendNotification);
}

LabelWrapper::~LabelWrapper()
{
    // The timer calls back into this wrapper by reference, so it stops before anything else is
    // taken down.
    valueChecker.reset();

    if (auto* l = getLabel())
        l->removeListener(this);
}

MultilineLabel* LabelWrapper::getLabel() const
{
    // labelWidget is not reset when the widget goes, so it is handed out only while the base class
    // still has its component. Use this method rather than the field.
    return getComponent() != nullptr ? labelWidget : nullptr;
}

bool LabelWrapper::isAppliedInInitialPass(int) const
{
    // The constructor's full update sets everything the initial pass would.
    return false;
}

void LabelWrapper::updateComponent(int propertyIndex, const juce::var& newValue)
{
    // Ids from numProperties upwards are the label's own and are not passed to the base class.
    if (propertyIndex < ScriptComponent::numProperties)
        ScriptCreatedComponentWrapper::updateComponent(propertyIndex, newValue);

    auto* label = getLabel();

    if (label == nullptr || isApplyingInitialState())
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::tooltip:
            label->setTooltip(newValue.toString());
            break;
        // One colour feeds several widget colours, so a change of one sets them all again.
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
            updateColours();
            break;
        case ScriptLabel::FontName:
        case ScriptLabel::FontSize:
        case ScriptLabel::FontStyle:
        case ScriptLabel::Alignment:
            updateFont();
            break;
        case ScriptLabel::Editable:
            updateEditable();
            break;
        case ScriptLabel::Multiline:
            label->setMultiline((bool) newValue);
            break;
        case ScriptLabel::UpdateEachKey:
            updateEachKey = (bool) newValue;
            break;
        default:
            break;
    }
}

void LabelWrapper::updateComponent()
{
    if (auto* sc = getScriptComponent(); sc != nullptr && getLabel() != nullptr)
        getLabel()->setTooltip(sc->getScriptObjectProperty(ScriptComponent::tooltip).toString());

    updateFont();
    updateColours();
    updateEditable();

    if (auto* sc = getScriptComponent())
        updateEachKey = (bool) sc->getScriptObjectProperty(ScriptLabel::UpdateEachKey);
}

void LabelWrapper::updateValue(const juce::var& newValue)
{
    // Label::setText closes an open editor. Without this test, a value coming back from the
    // label's own sending could end the user's typing.
    if (valueChecker == nullptr)
        if (auto* label = getLabel())
            label->setText(newValue.toString(), juce::dontSendNotification);
}

void LabelWrapper::updateColours()
{
    auto* label = getLabel();
    auto* sc = getScriptComponent();

    if (label == nullptr || sc == nullptr)
        return;

    const auto text = colourOf(sc, ScriptComponent::textColour);
    const auto background = colourOf(sc, ScriptComponent::bgColour);
    const auto item = colourOf(sc, ScriptComponent::itemColour);
    // Selected text is highlighted in the text colour, so its letters need the opposite: white
    // text (brightness 1.0) gets black letters, black text (0.0) gets white ones.
    const auto contrasting = (text.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white);

    WidgetColours::set(*label, { { juce::Label::textColourId, text },
                                 { juce::Label::backgroundColourId, background },
                                 { juce::Label::backgroundWhenEditingColourId, background },
                                 { juce::Label::textWhenEditingColourId, text },
                                 { juce::TextEditor::highlightColourId, text },
                                 { juce::TextEditor::highlightedTextColourId, contrasting },
                                 { juce::TextEditor::focusedOutlineColourId, item },
                                 { juce::CaretComponent::caretColourId, text },
                                 { juce::Label::outlineColourId, item } });
}

void LabelWrapper::updateFont()
{
    auto* label = getLabel();
    auto* sc = dynamic_cast<ScriptLabel*>(getScriptComponent());

    if (label == nullptr || sc == nullptr)
        return;

    const auto name = sc->getScriptObjectProperty(ScriptLabel::FontName).toString();
    const auto style = sc->getScriptObjectProperty(ScriptLabel::FontStyle).toString();
    const auto size = (float) sc->getScriptObjectProperty(ScriptLabel::FontSize);

    label->setFont(chooseFont(sc->getController(), name, style, size));
    // "Password" is a style name that masks the characters. It is set for every style, so choosing
    // another one shows the text again.
    label->setUsePasswordCharacter(style == "Password");
    label->repaint();

    const juce::Justification justification(sc->getJustification());

    if (justification != label->getJustificationType())
    {
        label->setJustificationType(justification);
        label->repaint();
    }
}

void LabelWrapper::updateEditable()
{
    auto* label = getLabel();
    auto* sc = getScriptComponent();

    if (label == nullptr || sc == nullptr)
        return;

    const bool editable = (bool) sc->getScriptObjectProperty(ScriptLabel::Editable);

    // This closes an open editor, as any setText does. No notification is sent, so the text does
    // not come back through labelTextChanged as if the user had typed it.
    label->setText(sc->getValue().toString(), juce::dontSendNotification);
    // A single click opens the editor, a double click has no role of its own, and losing the focus
    // keeps the typed text instead of discarding it.
    label->setEditable(editable, false, false);
    label->setWantsKeyboardFocus(editable);
    label->setMultiline((bool) sc->getScriptObjectProperty(ScriptLabel::Multiline));
}

//==============================================================================
void LabelWrapper::sendText(const juce::String& text)
{
    auto* sc = getScriptComponent();
    auto* processor = getContentComponent().getScriptProcessor();

    if (sc == nullptr)
        return;

    // The value is stored first and read back for the callback, so the script gets what the
    // component holds. Without a processor the value is still stored.
    sc->setValue(text);

    if (processor != nullptr)
        processor->controlCallback(sc, sc->getValue());
}

// Reached when an edit ends with changed text. It also sends what was typed after the timer's last
// tick; a text which that tick already sent goes out a second time.
void LabelWrapper::labelTextChanged(juce::Label* label)
{
    if (label != nullptr)
        sendText(label->getText());
}

void LabelWrapper::editorShown(juce::Label*, juce::TextEditor& editor)
{
    auto* sc = getScriptComponent();

    // Keys are listened to only while an editor is open, and only if the script has a key callback
    // or wants each change.
    if ((sc != nullptr && sc->hasKeyPressCallback()) || updateEachKey)
        editor.addKeyListener(this);

    // Each opened editor gets a fresh checker, which starts from that editor's text.
    if (updateEachKey)
        valueChecker = std::make_unique<ValueChecker>(*this, editor);
}

void LabelWrapper::editorHidden(juce::Label*, juce::TextEditor& editor)
{
    // Removing a listener that was never added does nothing, so the conditions of editorShown need
    // not be repeated.
    editor.removeKeyListener(this);
    // From here on updateValue shows incoming values again.
    valueChecker.reset();
}

void LabelWrapper::onFocusRequest()
{
    auto* sc = getScriptComponent();

    if (sc == nullptr || ! (bool) sc->getScriptObjectProperty(ScriptLabel::Editable))
        return;

    // The label may be deleted before the posted call runs, so the call holds a safe pointer and
    // does not capture the wrapper.
    juce::Component::SafePointer<juce::Label> label(getLabel());

    juce::MessageManager::callAsync([label] {
        if (auto* l = label.getComponent())
        {
            l->showEditor();

            // showEditor need not leave an editor open, so it is asked for again before taking the
            // focus.
            if (auto* e = l->getCurrentTextEditor())
                e->grabKeyboardFocus();
        }
    });
}
} // namespace mivo::ScriptCreatedComponentWrappers
