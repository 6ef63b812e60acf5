/*
 * Draws a small round question mark beside another component and opens a rendered help text in a
 * call-out box when clicked. attachTo puts the button among the owner's siblings and listens to
 * the owner, so moves, visibility changes and deletion arrive as component callbacks. setHelpText
 * creates the renderer, and until it has run a click does nothing. An attached button deletes
 * itself when its owner is deleted, so it has to be allocated on the heap.
 */
#include "ui/dialogs/MarkdownHelpButton.h"

#include "ui/lookandfeel/GlContextHolder.h"

namespace mivo
{
namespace
{
constexpr int buttonSize = 16;
constexpr int maxPopupHeight = 700;
} // namespace

juce::Path MarkdownHelpButton::getHelpIcon()
{
    // A ring with a question mark inside.
    juce::Path p;
    p.addEllipse(0.0f, 0.0f, 20.0f, 20.0f);
    p.addEllipse(2.0f, 2.0f, 16.0f, 16.0f);

    juce::Path mark;
    mark.startNewSubPath(7.0f, 7.5f);
    mark.cubicTo(7.0f, 4.5f, 13.0f, 4.5f, 13.0f, 7.5f);
    mark.cubicTo(13.0f, 10.0f, 10.0f, 10.0f, 10.0f, 12.5f);
    // JUCE allows source and destination to be the same path, so the centre line is replaced by
    // its own outline.
    juce::PathStrokeType(2.0f).createStrokedPath(mark, mark);
    p.addPath(mark);
    p.addEllipse(8.8f, 14.0f, 2.4f, 2.4f);
    // Even-odd filling lets overlapping shapes cut each other: the 16 unit circle turns the 20
    // unit one into a ring 2 units thick, and the mark, lying inside both circles, is a third
    // layer and so filled again.
    p.setUsingNonZeroWinding(false);
    return p;
}

MarkdownHelpButton::MarkdownHelpButton()
    : juce::ShapeButton("?", juce::Colours::white.withAlpha((juce::uint8) 0xb2), juce::Colours::white, juce::Colours::white)
{
    setShape(getHelpIcon(), false, true, true);
    setSize(buttonSize, buttonSize);
    setWantsKeyboardFocus(false);
    addListener(this);
}

MarkdownHelpButton::~MarkdownHelpButton()
{
    // An owner that outlives the button would otherwise keep calling a deleted listener.
    if (owner != nullptr)
        owner->removeComponentListener(this);

    if (popup != nullptr)
        if (auto* box = dynamic_cast<juce::CallOutBox*>(popup.getComponent()))
            box->dismiss();

    removeListener(this);
    renderer = nullptr;
}

juce::Point<int> MarkdownHelpButton::getPositionFor(juce::Rectangle<int> b, AttachmentType type)
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // The inside positions centre the button in a strip 20 pixels wide, or as wide as a narrower
    // owner. With owner bounds (100, 50, 200, 30), InsideRight gives x = 100 + 200 - 20 + 2 = 282
    // and y = 50 + 7 = 57, while AboveRight gives (284, 34).
    const auto side = juce::jmin(w, 20);

    switch (type)
    {
        case Centred: return { x + (w - buttonSize) / 2, y + (h - buttonSize) / 2 };
        case InsideLeft: return { x + (side - buttonSize) / 2, y + (h - buttonSize) / 2 };
        case InsideRight: return { x + w - side + (side - buttonSize) / 2, y + (h - buttonSize) / 2 };
        case AboveRight: return { x + w - buttonSize, y - buttonSize };
        case OutsideLeft: return { x - 20, y + 2 };
        default: return { x, y };
    }
}

void MarkdownHelpButton::attachTo(juce::Component* component, AttachmentType attachmentType)
{
    if (owner != nullptr)
        owner->removeComponentListener(this);

    owner = component;
    position = attachmentType;

    // Passing null just detaches: the button keeps its place but follows nothing.
    if (component == nullptr)
        return;

    if (auto* parent = component->getParentComponent())
    {
        setVisible(component->isVisible());
        parent->addChildComponent(this);
    }

    component->addComponentListener(this);
    place();
}

void MarkdownHelpButton::place()
{
    if (owner == nullptr)
        return;

    // The button is a sibling of its owner, so bounds in the parent's coordinates can be used
    // directly.
    const auto bounds = owner->getBoundsInParent();
    setBounds(juce::Rectangle<int>(buttonSize, buttonSize).withPosition(getPositionFor(bounds, position)));
}

void MarkdownHelpButton::setHelpText(const juce::String& markdownText)
{
    // The renderer is created once and reused; later calls replace its text and apply the current
    // style again before parsing.
    if (renderer == nullptr)
    {
        renderer = std::make_unique<MarkdownRenderer>();
        auto s = renderer->getStyleData();
        s.fontSize = fontSize;
        s.textColour = juce::Colours::white;
        renderer->setStyleData(s);
        renderer->setStyleData(style);
    }

    renderer->setText(markdownText);
    renderer->setImageProvider(new MarkdownParser::ImageProvider(renderer.get()));
    renderer->setStyleData(style);
    renderer->parse();
}

MarkdownHelpButton* MarkdownHelpButton::createAndAttach(juce::Component* component, const juce::String& markdownText)
{
    auto* b = new MarkdownHelpButton();
    b->attachTo(component, AboveRight);
    b->setHelpText(markdownText);
    b->setPopupWidth(400);
    return b;
}

void MarkdownHelpButton::buttonClicked(juce::Button*)
{
    if (renderer == nullptr)
        return;

    // The SafePointer turns null once a box is deleted, so a box closed by a click elsewhere
    // counts as closed and the next click opens a new one.
    if (auto* box = dynamic_cast<juce::CallOutBox*>(popup.getComponent()))
    {
        box->dismiss();
        popup = nullptr;
        return;
    }

    auto help = std::make_unique<MarkdownHelp>(*renderer, popupWidth);
    auto* root = dynamic_cast<juce::Component*>(TopLevelWindowWithOptionalOpenGL::findRoot(this));

    if (root == nullptr)
        return;

    // The button's bounds are relative to its parent, but the box is placed inside root and needs
    // them in root's coordinates.
    const auto area = root->getLocalArea(getParentComponent(), getBounds());
    std::unique_ptr<juce::Component> content;

    // The height includes the 40 pixels of margin, so text up to 660 pixels tall is shown without
    // scrolling.
    if (help->getHeight() <= maxPopupHeight)
    {
        content = std::move(help);
    }
    else
    {
        auto viewport = std::make_unique<juce::Viewport>();
        // The scroll bar gets its own width on top, so it doesn't cover the right edge of the
        // help.
        const auto w = help->getWidth() + viewport->getScrollBarThickness();
        viewport->setViewedComponent(help.release(), true);
        viewport->setScrollBarsShown(true, false);
        viewport->setSize(w, maxPopupHeight);
        content = std::move(viewport);
    }

    // The box takes the content over and deletes itself after being dismissed; popup merely
    // observes it.
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(content), area, root);
    box.setAlwaysOnTop(true);
    box.setWantsKeyboardFocus(!ignoreKeyFocus);
    popup = &box;
}

void MarkdownHelpButton::componentMovedOrResized(juce::Component&, bool, bool)
{
    place();
}

void MarkdownHelpButton::componentVisibilityChanged(juce::Component& c)
{
    setVisible(c.isVisible());
}

void MarkdownHelpButton::componentBeingDeleted(juce::Component& c)
{
    // The owner is still partly alive here and the SafePointer not yet null, so it is cleared by
    // hand to keep the destructor from using it. No member may be touched after the delete.
    c.removeComponentListener(this);
    owner = nullptr;

    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);

    delete this;
}

MarkdownHelpButton::MarkdownHelp::MarkdownHelp(MarkdownRenderer& renderer, int width)
{
    // The lower limit of 1 keeps the image valid for an empty text or a zero width.
    const auto height = juce::jmax(1, (int) renderer.getHeightForWidth((float) width));
    img = juce::Image(juce::Image::ARGB, juce::jmax(1, width), height, true);
    juce::Graphics g(img);
    renderer.draw(g, { 0.0f, 0.0f, (float) width, (float) height });
    // Leaves 20 pixels on each side of the image, matching the offset in paint: a width of 400
    // gives a component 440 wide.
    setSize(width + 40, height + 40);
}

void MarkdownHelpButton::MarkdownHelp::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff333333));
    g.drawImageAt(img, 20, 20);
}

void MarkdownHelpButton::MarkdownHelp::mouseDown(const juce::MouseEvent&)
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}
} // namespace mivo
