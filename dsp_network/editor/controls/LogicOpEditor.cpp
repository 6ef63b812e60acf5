/*
 * Paints a logic gate as two input circles, an operator name and an output circle, with a dot in
 * each circle whose signal is on. The timer copies the node's state when it differs, and painting
 * works from that copy alone, so the lamps and the output always belong to one state. Positions
 * come from getLayout(), which both resized() and paint() use, keeping the output circle over the
 * drag handle.
 */
#include "dsp_network/editor/controls/LogicOpEditor.h"

#include "dsp_network/editor/controls/LogicGraphPainter.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::LogicOpEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    using State = control::logic_op_editor::StateType;
    return new control::logic_op_editor (dynamic_cast<State*> (static_cast<mothernode*> (object)), updater);
}

namespace control
{
logic_op_editor::logic_op_editor (StateType* state, mivo::PooledUIUpdater* updater)
    : ScriptnodeExtraComponent<StateType> (state, updater), dragger (updater)
{
    addAndMakeVisible (dragger);
    setSize (256, 60);

    // Takes the state at once, so the first paint is right without waiting for a timer tick.
    if (state != nullptr)
        shown = state->getUIData();
}

logic_op_editor::Layout logic_op_editor::getLayout (int width, int height)
{
    // At 256 by 60 a third is about 85.3 and y is 22: the left circle starts at x 34.7, the right
    // one at 120, and the panel around them is 28 high.
    const float w = (float) width, h = (float) height, third = w / 3.0f;
    const float y = (h - 16.0f) * 0.5f;

    Layout l;
    l.left = { third * 0.5f - 8.0f, y, 16.0f, 16.0f };
    l.right = { third + juce::jmin (w - third, third) * 0.5f - 8.0f, y, 16.0f, 16.0f };
    l.panel = l.left.getUnion (l.right).expanded (6.0f);
    l.operatorText = juce::Rectangle<float>::leftTopRightBottom (l.left.getRight(), l.left.getY(), l.right.getX(), l.left.getBottom());

    l.handle = juce::Rectangle<float> (third * 2.0f, 0.0f, w - third * 2.0f, h).withSizeKeepingCentre (56.0f, 28.0f).toNearestInt();
    const auto handle = l.handle.toFloat();
    const auto rightHalf = handle.withTrimmedLeft (handle.getWidth() * 0.5f);
    // Built from the handle after rounding, so the circle follows the dragger's real pixel bounds.
    // At 256 by 60 the handle starts at (185, 16) and the circle is centred on (227, 30).
    l.output = juce::Rectangle<float> (16.0f, 16.0f).withCentre (rightHalf.getCentre());
    return l;
}

juce::String logic_op_editor::getOperatorName (int op)
{
    switch (op)
    {
        case multilogic::logic_op::And: return "AND";
        case multilogic::logic_op::Or: return "OR";
        case multilogic::logic_op::Xor: return "XOR";
        // An unknown operator gives an empty string, so paint() leaves the gap between the inputs
        // blank.
        default: return {};
    }
}

bool logic_op_editor::isOutputOn() const
{
    // getValue() runs on a copy, so this const method leaves the shown state untouched.
    auto copy = shown;
    return copy.getValue() > 0.5;
}

void logic_op_editor::resized()
{
    dragger.setBounds (getLayout (getWidth(), getHeight()).handle);
}

void logic_op_editor::timerCallback()
{
    auto* s = getObject();

    if (s == nullptr)
        return;

    const auto data = s->getUIData();

    if (data.left == shown.left && data.right == shown.right && data.op == shown.op)
        return;

    shown = data;
    repaint();
}

void logic_op_editor::paint (juce::Graphics& g)
{
    const auto l = getLayout (getWidth(), getHeight());
    // Half the height makes the panel's ends full semicircles.
    const float corner = l.panel.getHeight() * 0.5f;

    g.setColour (juce::Colour (LogicGraphPainter::backgroundColour));
    g.fillRoundedRectangle (l.panel, corner);
    g.setColour (juce::Colour (LogicGraphPainter::outlineColour));
    g.drawRoundedRectangle (l.panel, corner, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));

    // Insetting by 1 keeps the 2 pixel stroke inside each circle's 16 pixel square.
    for (auto circle : { l.left, l.right, l.output })
        g.drawEllipse (circle.reduced (1.0f), 2.0f);

    g.setFont (mivo::PlatformFonts::getCodeFont (15.0f));
    g.drawText (getOperatorName (shown.op), l.operatorText, juce::Justification::centred, false);

    auto dot = [&] (juce::Rectangle<float> circle) { g.fillEllipse (circle.withSizeKeepingCentre (8.0f, 8.0f)); };

    if (shown.left == multilogic::logic_op::On)
        dot (l.left);

    if (shown.right == multilogic::logic_op::On)
        dot (l.right);

    if (isOutputOn())
        dot (l.output);
}
} // namespace control
} // namespace scriptnode
