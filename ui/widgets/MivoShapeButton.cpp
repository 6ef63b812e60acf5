#include "ui/widgets/MivoShapeButton.h"

namespace mivo
{
namespace
{
// Alpha × k, rounded half to even and capped at 255.
juce::Colour shapeButtonAlphaTimes(juce::Colour c, float k)
{
    const auto scaled = std::nearbyint((double) c.getAlpha() * (double) k);
    return c.withAlpha((juce::uint8) juce::jlimit(0.0, 255.0, scaled));
}
} // namespace

MivoShapeButton::MivoShapeButton(const juce::String& name, juce::Button::Listener* listener,
                                 const PathFactory& factory, const juce::String& offShapeName)
    : juce::ShapeButton(name, juce::Colours::white.withAlpha((juce::uint8) 0x80),
                        juce::Colours::white.withAlpha((juce::uint8) 0xcc), juce::Colours::white)
{
    onShape = factory.createPath(name);
    offShape = offShapeName.isNotEmpty() ? factory.createPath(offShapeName) : onShape;

    if (listener != nullptr)
        addListener(listener);

    setShapeForState();
    refreshShape();
}

MivoShapeButton::~MivoShapeButton()
{
    if (listensToItself)
        removeListener(this);
}

void MivoShapeButton::mouseDown(const juce::MouseEvent& e)
{
    juce::Button::mouseDown(e);
}

void MivoShapeButton::mouseDrag(const juce::MouseEvent& e)
{
    juce::Button::mouseDrag(e);
}

void MivoShapeButton::mouseUp(const juce::MouseEvent& e)
{
    juce::Button::mouseUp(e);
}

void MivoShapeButton::clicked(const juce::ModifierKeys& modifiers)
{
    lastModifiers = modifiers;
    juce::ShapeButton::clicked(modifiers);
}

void MivoShapeButton::enableToggleMode()
{
    setClickingTogglesState(true);

    if (!listensToItself)
    {
        addListener(this);
        listensToItself = true;
    }
}

void MivoShapeButton::refreshShape()
{
    if (getToggleState())
        setColours(onColour.withAlpha((juce::uint8) 0xcc), onColour, onColour);
    else
        setColours(shapeButtonAlphaTimes(offColour, 0.5f), shapeButtonAlphaTimes(offColour, 0.8f), offColour);

    repaint();
}

void MivoShapeButton::setToggleStateAndUpdateIcon(bool on, bool force)
{
    if (!force && on == getToggleState())
        return;

    setToggleState(on, juce::dontSendNotification);
    refreshShape();
    setShapeForState();
}

void MivoShapeButton::buttonClicked(juce::Button*)
{
    setShapeForState();
    refreshShape();
}

void MivoShapeButton::setShapeForState()
{
    setShape(getToggleState() ? onShape : offShape, false, true, true);
}
} // namespace mivo
