#pragma once

#include "ui/widgets/MivoShapeButton.h"
#include "toolkit/graphics/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mivo
{
/** A component shown over the root tile of a layout, next to an anchor of the component that
    opened it: it follows that component and closes when it goes. The move button detaches it,
    so that it stays open and can be dragged. It owns what it shows. */
class FloatingTilePopup : public juce::Component,
                          public juce::Button::Listener,
                          public juce::ComponentListener
{
public:
    /** The move button's icon (one shape for every name). */
    class Factory : public PathFactory
    {
    public:
        juce::String getId() const override { return "FloatingTilePopup"; }
        juce::Path createPath(const juce::String& id) const override;
    };

    /** A dark disc with a cross. */
    class CloseButton : public juce::Button
    {
    public:
        CloseButton() : juce::Button("closeButton") {}
        void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    static constexpr int titleHeight = 22;

    FloatingTilePopup(std::unique_ptr<juce::Component> content, juce::Component* attachedTo, juce::Point<int> anchor);
    ~FloatingTilePopup() override;

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Component* getAttachedComponent() const noexcept { return attachedComponent.getComponent(); }
    bool hasTitle() const;
    bool isDetached() const { return moveButton.getToggleState(); }

    /** Places the popup next to its anchor, or closes it once the attached component is gone. */
    void updatePosition();

    juce::Button& getMoveButton() noexcept { return moveButton; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

    std::function<void(bool)> onDetachChange;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics&) override {}
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    void buttonClicked(juce::Button* b) override;
    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted(juce::Component& c) override;

private:
    void forgetAttachedComponent();
    juce::Rectangle<int> getPopupSize() const;

    std::unique_ptr<juce::Component> content;
    juce::Component::SafePointer<juce::Component> attachedComponent;
    juce::Point<int> anchorPosition;
    Factory factory;
    MivoShapeButton moveButton;
    CloseButton closeButton;

    bool dragging = false;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE(FloatingTilePopup)
};
} // namespace mivo
