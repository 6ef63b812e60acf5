#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** The mix-in of a top-level component that shows one engine dialog at a time over itself,
    centred, with a drop shadow. Showing a second dialog deletes the first. */
class ModalBaseWindow
{
public:
    ModalBaseWindow() = default;
    virtual ~ModalBaseWindow();

    /** Takes ownership; deletes the dialog shown before (and its shadow) first. */
    void setModalComponent(juce::Component* c);

    void clearModalComponent();

    juce::Component* getModalComponent() const noexcept { return modalComponent.get(); }

    void setModalShadow(juce::Colour c, int radius) { shadow = juce::DropShadow(c, radius, {}); }
    juce::Colour getShadowColour() const noexcept { return shadow.colour; }
    int getShadowRadius() const noexcept { return shadow.radius; }

private:
    juce::Component* asComponent();

    std::unique_ptr<juce::Component> modalComponent;
    juce::DropShadow shadow { juce::Colours::black, 20, {} };
    std::unique_ptr<juce::DropShadower> shadower;

    JUCE_DECLARE_NON_COPYABLE(ModalBaseWindow)
};
} // namespace mivo
