/*
 * Frames the component it owns with a margin and buttons, and keeps the frame beside the component
 * that opened it. It listens to both: a move of the opener or a new content size leads to
 * updatePosition, which places the popup or, with no opener left, has the root tile close it. The
 * close button and Escape take the same path by dropping the opener first. Closing can delete this
 * object, so after updatePosition members may be used only behind a SafePointer check.
 */
#include "ui/floating_tiles/FloatingTilePopup.h"

#include "ui/floating_tiles/FloatingTile.h"

namespace mivo
{
juce::Path FloatingTilePopup::Factory::createPath(const juce::String&) const
{
    // Four arrows out from the centre.
    juce::Path p;
    // Coordinates lie in a unit square. The bars run from 0.15 to 0.85 and the arrow heads reach
    // in to 0.18, so they overlap and leave no gap.
    p.addRectangle(0.45f, 0.15f, 0.1f, 0.7f);
    p.addRectangle(0.15f, 0.45f, 0.7f, 0.1f);
    p.addTriangle(0.5f, 0.0f, 0.35f, 0.18f, 0.65f, 0.18f);
    p.addTriangle(0.5f, 1.0f, 0.35f, 0.82f, 0.65f, 0.82f);
    p.addTriangle(0.0f, 0.5f, 0.18f, 0.35f, 0.18f, 0.65f);
    p.addTriangle(1.0f, 0.5f, 0.82f, 0.35f, 0.82f, 0.65f);
    return p;
}

void FloatingTilePopup::CloseButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xff212121));
    g.fillEllipse(b);
    g.setColour(juce::Colour(0xff6a6a6a));
    g.drawEllipse(b.reduced(2.0f), 1.0f);

    // On the 24 pixel button the cross covers the middle 10 pixels.
    const auto c = b.reduced(7.0f);
    juce::Path cross;
    cross.startNewSubPath(c.getTopLeft());
    cross.lineTo(c.getBottomRight());
    cross.startNewSubPath(c.getTopRight());
    cross.lineTo(c.getBottomLeft());

    g.setColour(juce::Colours::white.withAlpha(isButtonDown ? 0.9f : (isMouseOver ? 0.7f : 0.5f)));
    g.strokePath(cross, juce::PathStrokeType(2.0f));
}

FloatingTilePopup::FloatingTilePopup(std::unique_ptr<juce::Component> c, juce::Component* attached, juce::Point<int> anchor)
    : content(std::move(c)), attachedComponent(attached), anchorPosition(anchor), moveButton("move", nullptr, factory)
{
    // The toggle state is the popup's only record of being detached; isDetached reads it.
    moveButton.enableToggleMode();
    moveButton.addListener(this);
    addAndMakeVisible(moveButton);
    addAndMakeVisible(closeButton);
    closeButton.addListener(this);

    if (content != nullptr)
    {
        addAndMakeVisible(*content);
        content->addComponentListener(this);
    }

    if (attached != nullptr)
        attached->addComponentListener(this);

    // This outline remains for content that is not a tile; a tile's panel replaces it below with
    // its own colour.
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::white.withAlpha((juce::uint8) 0x99));

    if (auto* tile = dynamic_cast<FloatingTile*>(content.get()); tile != nullptr && tile->getPanel() != nullptr)
    {
        setColour(0, tile->getPanel()->getPanelColour(FloatingTileContent::bgColour));
        setColour(juce::Slider::textBoxOutlineColourId, tile->getPanel()->getPanelColour(FloatingTileContent::itemColour3));
    }

    // Comes last because the size depends on the content and its name, and the resize places the
    // children added above.
    setSize(getPopupSize().getWidth(), getPopupSize().getHeight());
}

FloatingTilePopup::~FloatingTilePopup()
{
    // Both listeners are removed before the content is deleted, so its deletion does not call back
    // into a half-destroyed popup.
    if (auto* a = attachedComponent.getComponent())
        a->removeComponentListener(this);

    if (content != nullptr)
        content->removeComponentListener(this);

    content.reset();
}

bool FloatingTilePopup::hasTitle() const
{
    return content != nullptr && content->getName().trim().isNotEmpty();
}

juce::Rectangle<int> FloatingTilePopup::getPopupSize() const
{
    const int cw = content != nullptr ? content->getWidth() : 0;
    const int ch = content != nullptr ? content->getHeight() : 0;
    // A margin of 20 on each side: content of 300 by 200 gives 340 by 240, or 340 by 262 with a
    // title.
    return { 0, 0, cw + 40, ch + 40 + (hasTitle() ? titleHeight : 0) };
}

void FloatingTilePopup::resized()
{
    closeButton.setBounds(getWidth() - 24, 0, 24, juce::jmin(getHeight(), 24));

    if (hasTitle())
        moveButton.setBounds(14, 14, 18, 18);
    else
        moveButton.setBounds(14, 14, 0, 0);

    if (content != nullptr)
        content->setTopLeftPosition(20, hasTitle() ? 42 : 20);
}

void FloatingTilePopup::updatePosition()
{
    auto* root = findParentComponentOfClass<FloatingTile>();

    if (root == nullptr)
        return;

    if (auto* a = attachedComponent.getComponent())
    {
        const auto p = root->getLocalPoint(a, anchorPosition);
        const int w = getWidth(), h = getHeight();
        int x, y;

        // Centred on the anchor while the right half fits, else pushed against the root's right
        // edge. With a root 1000 wide and a popup 400 wide, an anchor at 500 gives x 300 and one
        // at 900 gives 600.
        if (w / 2 < root->getWidth() - p.x)
            x = juce::jmax(0, p.x - w / 2);
        else
            x = juce::jmax(0, root->getWidth() - w);

        // Below the anchor if it fits, else above it with a gap of 30: root height 800, popup 300
        // and anchor at 600 give y 270.
        if (h < root->getHeight() - p.y)
            y = p.y;
        else
            y = juce::jmax(0, p.y - h - 30);

        setBounds(x, y, w, h);
        // setBounds calls resized only for a new size, so a mere move needs this call.
        resized();
        repaint();
        return;
    }

    // The attached component is gone: close (this object is deleted below).
    if (root->getCurrentPopup() == this)
        root->showComponentInRootPopup(nullptr, nullptr, {});
    else
        root->removeDetachedPopup(this);
}

void FloatingTilePopup::forgetAttachedComponent()
{
    // The listener goes first, since the pointer is the only way to reach the component. The
    // cleared pointer makes the next updatePosition close the popup.
    if (auto* a = attachedComponent.getComponent())
        a->removeComponentListener(this);

    attachedComponent = nullptr;
}

void FloatingTilePopup::buttonClicked(juce::Button* b)
{
    if (b == &moveButton)
    {
        if (auto* root = findParentComponentOfClass<FloatingTile>())
            root->togglePopupDetached(this);

        if (moveButton.getToggleState())
        {
            setMouseCursor(juce::MouseCursor::DraggingHandCursor);

            // A detached popup no longer follows its opener. The pointer stays, so that attaching
            // again can find the opener or learn that it is gone.
            if (auto* a = attachedComponent.getComponent())
                a->removeComponentListener(this);

            if (onDetachChange)
                onDetachChange(true);
        }
        else
        {
            setMouseCursor(juce::MouseCursor::NormalCursor);
            // updatePosition may delete this popup, so the callback is copied to the stack and the
            // SafePointer tells whether members still exist.
            juce::Component::SafePointer<FloatingTilePopup> safe(this);
            auto callback = onDetachChange;
            updatePosition();

            if (safe == nullptr)
            {
                // Attached to an opener that is gone: it closed, which the owner hears as well.
                if (callback)
                    callback(false);

                return;
            }

            if (auto* a = attachedComponent.getComponent())
                a->addComponentListener(this);

            if (callback)
                callback(false);
        }
    }
    else if (b == &closeButton)
    {
        forgetAttachedComponent();
        updatePosition();
    }
}

bool FloatingTilePopup::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Plain Escape only. After updatePosition the popup may be gone, so nothing but a constant is
    // returned.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        forgetAttachedComponent();
        updatePosition();
        return true;
    }

    return false;
}

void FloatingTilePopup::componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized)
{
    if (&c == attachedComponent.getComponent())
    {
        if ((wasMoved || wasResized) && ! isDetached())
            updatePosition();

        return;
    }

    // Moves of the content are ignored because resized moves it itself; only a new size changes
    // the frame.
    if (&c == content.get() && wasResized)
    {
        const auto size = getPopupSize();
        setSize(size.getWidth(), size.getHeight());

        if (isDetached())
        {
            // The required visible amounts equal the popup's new full size, so they must be set
            // after setSize; the call below then brings the whole popup back inside its parent.
            constrainer.setMinimumOnscreenAmounts(getHeight(), getWidth(), getHeight(), getWidth());
            if (getParentComponent() != nullptr)
                constrainer.setBoundsForComponent(this, getBounds(), false, false, false, false);
        }
        else
        {
            updatePosition();
        }
    }
}

void FloatingTilePopup::componentBeingDeleted(juce::Component& c)
{
    // The opener is still reachable during this callback, so the comparison holds and the listener
    // can be removed before the popup closes.
    if (&c == attachedComponent.getComponent())
    {
        forgetAttachedComponent();
        updatePosition();
    }
}

void FloatingTilePopup::mouseDown(const juce::MouseEvent& e)
{
    if (isDetached())
        toFront(true);

    juce::ignoreUnused(e);
}

void FloatingTilePopup::mouseDrag(const juce::MouseEvent& e)
{
    if (! isDetached() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    // The dragger must be started before dragComponent. It uses the position of the mouse press,
    // so starting at the first real drag causes no jump.
    if (! dragging)
    {
        dragging = true;
        dragger.startDraggingComponent(this, e);
    }

    dragger.dragComponent(this, e, &constrainer);
}

void FloatingTilePopup::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
}
} // namespace mivo
