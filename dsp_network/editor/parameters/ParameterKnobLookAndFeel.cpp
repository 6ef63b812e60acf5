/*
 * Draws a parameter knob and builds the text label under it. drawRotarySlider takes its position
 * from the parameter's current value, not from the position JUCE passes in, so a knob driven by a
 * connection moves too. createSliderTextBox makes the label, which swaps between name and value
 * text by the same hover test that highlights the knob. While a text editor is open on the label,
 * autoUpdate holds those swaps back.
 */
#include "dsp_network/editor/parameters/ParameterKnobLookAndFeel.h"

#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace scriptnode
{
namespace
{
// Asks each pointer instead of calling isMouseOver, so touch can be told apart: a finger counts
// only while it drags, a mouse also when it merely hovers.
bool mouseIsOverOrDragging (const juce::Component& c)
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();

        // Children count as the knob, so the pointer resting on the label or its text editor still
        // shows the value.
        if (under != nullptr && (under == &c || c.isParentOf (under)) && (source.isDragging() || ! source.isTouch()))
            return true;
    }

    return false;
}
} // namespace

ParameterKnobLookAndFeel::SliderLabel::SliderLabel (juce::Slider& s) : knob (&s)
{
    // The name is read after the current call has finished, so one set just after the label was
    // made still shows. Label and knob may both be gone by then, hence the two weak pointers.
    juce::WeakReference<SliderLabel> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* l = safeThis.get())
            if (auto* k = l->knob.getComponent())
                l->setText (k->getName(), juce::dontSendNotification);
    });
}

void ParameterKnobLookAndFeel::SliderLabel::updateText()
{
    auto* k = knob.getComponent();

    if (! autoUpdate || k == nullptr)
        return;

    if (! mouseIsOverOrDragging (*k))
    {
        setText (k->getName(), juce::dontSendNotification);
    }
    else
    {
        double v = k->getValue();

        // A disabled knob is driven by a connection and its slider value can be stale, so the text
        // comes from the parameter itself.
        if (auto* ps = dynamic_cast<ParameterSlider*> (k); ps != nullptr && ! ps->isEnabled() && ps->getParameter() != nullptr)
            v = ps->getParameter()->getValue();

        setText (k->getTextFromValue (v), juce::dontSendNotification);
    }
}

void ParameterKnobLookAndFeel::SliderLabel::resized()
{
    juce::Label::resized();

    // A layout pass puts the name back, but not under an open editor.
    if (getCurrentTextEditor() == nullptr)
        if (auto* k = knob.getComponent())
            setText (k->getName(), juce::dontSendNotification);
}

void ParameterKnobLookAndFeel::SliderLabel::editorShown (juce::TextEditor* editor)
{
    // Hover updates stop first, so moving the mouse while typing can't replace the label's text.
    autoUpdate = false;
    juce::Label::editorShown (editor);
    editor->setJustification (juce::Justification::centred);

    // The label may be showing the name at this point; editing has to start from the value.
    if (auto* k = knob.getComponent())
        editor->setText (k->getTextFromValue (k->getValue()), juce::dontSendNotification);

    editor->selectAll();
    editor->setBounds (getLocalBounds());
}

void ParameterKnobLookAndFeel::SliderLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    juce::Label::textEditorReturnKeyPressed (editor);
    autoUpdate = true;
}

//==============================================================================
juce::Rectangle<float> ParameterKnobLookAndFeel::getKnobArea (int width, int height)
{
    // Centred across, 3 pixels below the top: 100 x 66 gives x = (100 - 48) / 2 = 26 and y = 3. A
    // height under 48 moves the face up: 40 gives y = -4 + 3 = -1.
    return { (float) ((width - 48) / 2), (float) ((juce::jmin (height, 48) - 48) / 2 + 3), 48.0f, 48.0f };
}

double ParameterKnobLookAndFeel::getNormalisedValue (double value, double minimum, double maximum, double skew)
{
    // 25 in 0 to 100 with skew 0.5 gives 0.25 ^ 0.5 = 0.5. An empty range divides by zero, and a
    // value below the minimum with a fractional skew has no real power; both end as 0.
    const double p = std::pow ((value - minimum) / (maximum - minimum), skew);
    return std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : 0.0;
}

void ParameterKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                                 juce::Slider& s)
{
    auto* ps = dynamic_cast<ParameterSlider*> (&s);

    if (ps == nullptr || ps->getParameter() == nullptr)
        return;

    const double v = getNormalisedValue (ps->getValueToDisplay(), s.getMinimum(), s.getMaximum(), s.getSkewFactor());
    // A connected parameter stays highlighted without the mouse.
    const bool highlighted = mouseIsOverOrDragging (s) || (bool) ps->getParameterTree()[ConnectionIds::Automated];
    const bool pressed = s.isMouseButtonDown();

    drawVectorRotaryKnob (g, getKnobArea (width, height), v, isBipolar (s.getMinimum(), s.getMaximum()), highlighted, pressed,
                          s.isEnabled(), (float) v);
}

// The slider takes ownership of the returned label.
juce::Label* ParameterKnobLookAndFeel::createSliderTextBox (juce::Slider& s)
{
    auto* l = new SliderLabel (s);
    l->setJustificationType (juce::Justification::centred);
    l->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    const auto c = s.findColour (juce::Slider::textBoxTextColourId);
    l->setColour (juce::Label::textColourId, c);
    l->setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    l->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    // The TextEditor colours are set on the label because JUCE hands them to the editor it opens
    // for typing.
    l->setColour (juce::TextEditor::textColourId, c);
    l->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    l->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    l->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090ffb1));
    l->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
    l->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff90ffb1));
    return l;
}

juce::Font ParameterKnobLookAndFeel::getLabelFont (juce::Label&)
{
    return mivo::getBuiltInBoldFont (juce::Font (14.0f));
}
} // namespace scriptnode
