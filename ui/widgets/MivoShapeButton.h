#pragma once

#include "toolkit/graphics/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The engine's icon button: the icon comes by name from a path factory, with an on and an off
    shape whose colours follow the toggle state. */
class MivoShapeButton : public juce::ShapeButton,
                        public juce::Button::Listener
{
public:
    /** The on shape is the factory's icon of the name, the off shape that of offShapeName (the on
        shape again when it is empty). */
    MivoShapeButton(const juce::String& name, juce::Button::Listener* listener, const PathFactory& factory,
                    const juce::String& offShapeName = {});
    ~MivoShapeButton() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    /** Every click toggles the state; shape and colours follow it. */
    void enableToggleMode();

    /** Sets the normal, over and down colours for the current state and repaints. */
    void refreshShape();

    /** Sets the state without notifying listeners when it differs (or when forced), with the
        matching shape and colours. */
    void setToggleStateAndUpdateIcon(bool on, bool force = false);

    void buttonClicked(juce::Button*) override;

    juce::Colour onColour { 0xff90ffb1 };
    juce::Colour offColour { juce::Colours::white };
    juce::Path onShape;
    juce::Path offShape;

    /** The modifier keys of the last click. */
    juce::ModifierKeys lastModifiers;

protected:
    void clicked(const juce::ModifierKeys& modifiers) override;

private:
    void setShapeForState();

    bool listensToItself = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MivoShapeButton)
};
} // namespace mivo
