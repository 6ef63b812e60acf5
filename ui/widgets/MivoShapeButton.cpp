/*
 * Keeps an icon button's shape and colours in step with its toggle state. The constructor builds
 * both shapes once; state changes then go through applyShapeForState, which picks the shape and
 * lets refreshShape set the colours. In toggle mode the base class flips the state on a click, and
 * the button, listening to itself, follows in buttonClicked.
 */
#include "ui/widgets/MivoShapeButton.h"

namespace mivo
{
namespace
{
juce::uint8 scaledAlpha(juce::Colour c, float factor)
{
    return (juce::uint8) juce::jmin(255, juce::roundToInt(c.getAlpha() * factor));
}
} // namespace

MivoShapeButton::MivoShapeButton(const juce::String& name, juce::Button::Listener* listener, const PathFactory& factory,
                                 const juce::String& offShapeName)
    : juce::ShapeButton(name, juce::Colours::white.withAlpha((juce::uint8) 0x80), juce::Colours::white.withAlpha((juce::uint8) 0xcc),
                        juce::Colours::white)
{
    onShape = factory.createPath(name);
    offShape = offShapeName.isNotEmpty() ? factory.createPath(offShapeName) : onShape;

    if (listener != nullptr)
        addListener(listener);

    applyShapeForState();
}

void MivoShapeButton::clicked(const juce::ModifierKeys& modifiers)
{
    lastModifiers = modifiers;
    juce::ShapeButton::clicked(modifiers);
}

void MivoShapeButton::buttonClicked(juce::Button*)
{
    applyShapeForState();
}

void MivoShapeButton::enableToggleMode()
{
    setClickingTogglesState(true);

    if (! listensToItself)
    {
        addListener(this);
        listensToItself = true;
    }
}

void MivoShapeButton::refreshShape()
{
    // The default white off colour (alpha 255) gets alpha 128 at rest, 204 under the mouse and 255
    // when pressed.
    if (getToggleState())
        setColours(onColour.withAlpha((juce::uint8) 0xcc), onColour, onColour);
    else
        setColours(offColour.withAlpha(scaledAlpha(offColour, 0.5f)), offColour.withAlpha(scaledAlpha(offColour, 0.8f)), offColour);

    repaint();
}

void MivoShapeButton::setToggleStateAndUpdateIcon(bool on, bool force)
{
    if (force || on != getToggleState())
    {
        // No click is sent for this change, so buttonClicked does not run and the shape is applied
        // here.
        setToggleState(on, juce::dontSendNotification);
        applyShapeForState();
    }
}

void MivoShapeButton::applyShapeForState()
{
    setShape(getToggleState() ? onShape : offShape, false, true, true);
    refreshShape();
}
} // namespace mivo
