/*
 * Paints a panel from the first source that applies: a live animation, the handler's recorded draw
 * actions, or a box built from the public colour and border fields. The constructor joins the
 * handler's listeners and the destructor leaves them; in between, new actions cause a repaint. The
 * close button is created on demand, placed by resized(), and passes its clicks to onClose.
 */
#include "ui/widgets/BorderPanel.h"

#include "scripting/graphics/RLottieAnimation.h"
#include "ui/lookandfeel/GlContextHolder.h"
#include "scripting/view/ComponentRenderTarget.h"

namespace mivo
{
BorderPanel::BorderPanel(DrawActions::Handler* handler) : drawHandler(handler)
{
    if (handler != nullptr)
        handler->addDrawActionListener(this);
}

juce::Button& BorderPanel::getCloseButton()
{
    if (closeButton == nullptr)
    {
        // Drawn once: every panel of an interface shares the same pixels.
        static const juce::Image icon = createCloseIcon();
        closeButton = std::make_unique<juce::ImageButton>();
        closeButton->setImages(false, true, true, icon, 1.0f, juce::Colours::transparentBlack, icon, 1.0f,
                               juce::Colours::white.withAlpha((juce::uint8) 0x0d), icon, 1.0f,
                               juce::Colours::white.withAlpha((juce::uint8) 0x1a), 0.0f);
        closeButton->addListener(this);
        // Added without being shown, so the caller decides on visibility; resized() does so for a
        // new button.
        addChildComponent(*closeButton);
    }

    return *closeButton;
}

BorderPanel::~BorderPanel()
{
    // Found through the window it is in; one taken out of its window before is dropped by the
    // holder when it is deleted. A panel that was never registered passes at once.
    unregisterOpenGLRenderer(this);

    // The handler is held weakly and may already be gone, in which case there is no list to leave.
    if (auto* h = drawHandler.get())
        h->removeDrawActionListener(this);

    if (closeButton != nullptr)
        closeButton->removeListener(this);

    masterReference.clear();
}

juce::Image BorderPanel::createCloseIcon()
{
    juce::Image icon(juce::Image::ARGB, 48, 48, true);
    juce::Graphics g(icon);
    // The inset of 2 leaves room for the rim: its 2 pixel stroke reaches 1 pixel beyond the disc,
    // still inside the image.
    const auto disc = juce::Rectangle<float>(2.0f, 2.0f, 44.0f, 44.0f);
    g.setColour(juce::Colour(0xff222222));
    g.fillEllipse(disc);
    g.setColour(juce::Colour(0xffdddddd));
    g.drawEllipse(disc, 2.0f);
    g.drawLine(16.0f, 16.0f, 32.0f, 32.0f, 3.0f);
    g.drawLine(32.0f, 16.0f, 16.0f, 32.0f, 3.0f);
    return icon;
}

void BorderPanel::paint(juce::Graphics& g)
{
    if (auto* a = animation.get())
    {
        a->render(g, {});
        return;
    }

    if (isUsingCustomPaintRoutine)
    {
        // An opaque JUCE component must fill all its pixels, and the recorded actions may not
        // cover them.
        if (isOpaque())
            g.fillAll(juce::Colour(0xff000000));

        DrawActions::Handler::Iterator it(drawHandler.get());
        it.render(g, DrawActions::ComponentRenderTarget(*this));
        return;
    }

    // The stroke is centred on the box edge, so the box is inset by half the border. At width 100
    // and border 4 it spans 2 to 98, and the stroke reaches exactly 0 and 100.
    const float b = borderSize;
    float w = juce::jmax(0.0f, (float) getWidth() - b);
    float h = juce::jmax(0.0f, (float) getHeight() - b);
    float x = b * 0.5f, y = b * 0.5f;

    // A popup's box leaves 12 more pixels on each side, so the 24 pixel close button is centred on
    // its top right corner when the border is 0.
    if (isPopupPanel)
    {
        w = juce::jmax(0.0f, w - 24.0f);
        h = juce::jmax(0.0f, h - 24.0f);
        x += 12.0f;
        y += 12.0f;
    }

    if (w <= 0.0f || h <= 0.0f || x < 0.0f)
        return;

    if (colour1 == colour2)
        g.setColour(colour1);
    else
        g.setGradientFill(juce::ColourGradient(colour1, 0.0f, 0.0f, colour2, 0.0f, (float) getHeight(), false));

    const juce::Rectangle<float> box(x, y, w, h);

    if (b > 0.0f)
    {
        if (borderRadius != 0.0f)
            g.fillRoundedRectangle(box, borderRadius);
        else
            g.fillRect(box);

        g.setColour(borderColour);
        g.drawRoundedRectangle(box, borderRadius, b);
    }
    else if (borderRadius != 0.0f)
        g.fillRoundedRectangle(box, borderRadius);
    else
        g.fillAll();
}

void BorderPanel::resized()
{
    if (! isPopupPanel)
    {
        if (closeButton != nullptr)
            closeButton->setVisible(false);

        return;
    }

    // A new button shows; one hidden while the panel was no popup stays hidden, as before.
    const bool isNew = closeButton == nullptr;
    auto& button = getCloseButton();
    button.setBounds(getWidth() - 24, 0, 24, 24);

    if (isNew)
        button.setVisible(true);
}

void BorderPanel::buttonClicked(juce::Button* b)
{
    // Calling an empty std::function throws, so a panel without onClose ignores the click.
    if (b != nullptr && b == closeButton.get() && onClose)
        onClose();
}
} // namespace mivo
