#pragma once

#include "markdown/rendering/MarkdownRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A small "?" button that sticks to another component (moves, shows and hides with it, goes
    when it goes) and shows a markdown help text in a call-out box when clicked; a second click
    closes the help. */
class MarkdownHelpButton : public juce::ShapeButton,
                           public juce::Button::Listener,
                           public juce::ComponentListener
{
public:
    enum AttachmentType
    {
        Centred = 0,
        InsideLeft,
        InsideRight,
        AboveRight,
        OutsideLeft,
        numAttachmentTypes
    };

    /** The popup's content: the help text rendered once into an image. */
    class MarkdownHelp : public juce::Component
    {
    public:
        MarkdownHelp(MarkdownRenderer& renderer, int width);

        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& e) override;

        juce::Image img;
    };

    MarkdownHelpButton();
    ~MarkdownHelpButton() override;

    void attachTo(juce::Component* component, AttachmentType attachmentType);
    void setHelpText(const juce::String& markdownText);
    void setFontSize(float newFontSize) noexcept { fontSize = newFontSize; }
    void setPopupWidth(int newWidth) noexcept { popupWidth = newWidth; }

    /** A button attached above the right corner of the component with the help text; the caller owns it. */
    static MarkdownHelpButton* createAndAttach(juce::Component* component, const juce::String& markdownText);

    static juce::Path getHelpIcon();

    /** The call-out box showing the help, if one is open. */
    juce::Component* getPopup() const { return popup.getComponent(); }
    MarkdownRenderer* getRenderer() const noexcept { return renderer.get(); }

    /** The top-left corner for an owner with these bounds. */
    static juce::Point<int> getPositionFor(juce::Rectangle<int> ownerBounds, AttachmentType type);

    void buttonClicked(juce::Button* b) override;
    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged(juce::Component& c) override;
    void componentBeingDeleted(juce::Component& c) override;

    MarkdownStyleData style;
    bool ignoreKeyFocus = false;

private:
    void place();

    float fontSize = 17.0f;
    juce::Component::SafePointer<juce::Component> popup;
    std::unique_ptr<MarkdownRenderer> renderer;
    int popupWidth = 400;
    juce::Component::SafePointer<juce::Component> owner;
    AttachmentType position = AboveRight;
};
} // namespace mivo
