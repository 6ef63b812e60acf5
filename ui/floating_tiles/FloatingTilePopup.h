#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** A component shown over the root tile of an interface, attached to the widget that opened it;
    it owns what it shows. Widgets inside one open no click popups of their own. */
class FloatingTilePopup : public juce::Component
{
public:
    FloatingTilePopup(std::unique_ptr<juce::Component> content, juce::Component* attachedTo);
    ~FloatingTilePopup() override;

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Component* getAttachedComponent() const noexcept { return attachedTo.getComponent(); }

    void resized() override;

private:
    std::unique_ptr<juce::Component> content;
    juce::Component::SafePointer<juce::Component> attachedTo;

    JUCE_DECLARE_NON_COPYABLE(FloatingTilePopup)
};
} // namespace mivo
