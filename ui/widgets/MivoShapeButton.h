#pragma once

#include "ui/widgets/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The engine's icon button: an icon taken by name from a path factory, with an on and an off shape
    and colours that follow the toggle state. */
class MivoShapeButton : public juce::ShapeButton,
                        public juce::Button::Listener
{
public:
    /** offShapeName empty: the off shape is the on shape. */
    MivoShapeButton(const juce::String& name, juce::Button::Listener* listener, const PathFactory& factory,
                    const juce::String& offShapeName = {});

    void mouseDown(const juce::MouseEvent& e) override { juce::ShapeButton::mouseDown(e); }
    void mouseDrag(const juce::MouseEvent& e) override { juce::ShapeButton::mouseDrag(e); }
    void mouseUp(const juce::MouseEvent& e) override { juce::ShapeButton::mouseUp(e); }
    void clicked(const juce::ModifierKeys& modifiers) override;

    void buttonClicked(juce::Button* b) override;

    /** The button toggles on every click; shape and colours follow the state. */
    void enableToggleMode();

    /** Recomputes the normal, over and down colours from the state and repaints. */
    void refreshShape();

    void setToggleStateAndUpdateIcon(bool on, bool force = false);

    juce::Colour onColour { 0xff90ffb1 };
    juce::Colour offColour { juce::Colours::white };
    juce::Path onShape, offShape;
    juce::ModifierKeys lastModifiers;

private:
    void applyShapeForState();
    bool listensToItself = false;
};
} // namespace mivo
