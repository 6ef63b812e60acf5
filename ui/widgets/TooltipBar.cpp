/*
 * Shows the tooltip of the component under the mouse in a bar and fades it out when there is none.
 * A timer polls the mouse and calls either showText or fadeStep, so the fade advances with the
 * polling interval. Both work on currentText, alpha and isFading, which paint reads; empty text
 * means there is nothing to draw.
 */
#include "ui/widgets/TooltipBar.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/dialogs/ModalBaseWindow.h"

namespace mivo
{
namespace
{
constexpr int iconInset = 4;
constexpr int iconAdvance = 24;
constexpr int textInset = 4;

// An alpha above 1 makes colours more opaque than set, up to full opacity.
juce::Colour scaledAlpha(juce::Colour c, float alpha)
{
    // Limiting before the cast matters: 204 at an alpha of 2 gives 408, which would wrap to 152 as
    // a byte instead of stopping at 255.
    return c.withAlpha((juce::uint8) juce::jlimit(0, 255, (int) ((float) c.getAlpha() * alpha)));
}

// A circle with an "i" in it, in a square of side 1.
juce::Path makeInfoIcon()
{
    juce::Path p;
    p.addEllipse(0.0f, 0.0f, 1.0f, 1.0f);
    // With the even-odd rule, the dot and the stem inside the circle become holes, so one fill in
    // one colour shows the "i".
    p.setUsingNonZeroWinding(false);
    p.addEllipse(0.44f, 0.2f, 0.12f, 0.12f);
    p.addRoundedRectangle(0.44f, 0.4f, 0.12f, 0.4f, 0.04f);
    return p;
}
} // namespace

TooltipBar::LookAndFeelMethods::LookAndFeelMethods() : infoIcon(makeInfoIcon()) {}

juce::Rectangle<int> TooltipBar::LookAndFeelMethods::getTextArea(juce::Rectangle<int> bounds, bool withIcon)
{
    const auto start = withIcon ? iconAdvance : 0;
    return { start + textInset, 0, bounds.getWidth() - start, bounds.getHeight() };
}

void TooltipBar::LookAndFeelMethods::paintTooltipBar(juce::Graphics& g, TooltipBar& bar, float alpha,
                                                     const juce::String& text)
{
    g.setColour(scaledAlpha(bar.findColour(backgroundColour), alpha));
    g.fillAll();

    if (bar.isShowingInfoIcon())
    {
        // A bar 24 high gives an icon of side 16; below a height of 8 the side stays at 0 instead
        // of going negative.
        const auto side = (float) juce::jmax(0, bar.getHeight() - 2 * iconInset);
        const auto square = juce::Rectangle<float>((float) iconInset, (float) iconInset, side, side);
        // Works on a copy because applyTransform changes the path in place, and infoIcon is needed
        // again for the next paint.
        auto icon = infoIcon;
        icon.applyTransform(icon.getTransformToScaleToFit(square, true));
        g.setColour(scaledAlpha(bar.findColour(iconColour), alpha));
        g.fillPath(icon);
    }

    g.setColour(scaledAlpha(bar.findColour(textColour), alpha));
    g.setFont(bar.getFont());
    g.drawText(text, getTextArea(bar.getLocalBounds(), bar.isShowingInfoIcon()), juce::Justification::centredLeft,
               true);
}

//==============================================================================

TooltipBar::TooltipBar() : font(BuiltInTypefaces::sansBold.withHeight(14.0f))
{
    setColour(backgroundColour, juce::Colour(0xff383838));
    setColour(iconColour, juce::Colours::white.withAlpha((juce::uint8) 0x33));
    setColour(textColour, juce::Colours::white.withAlpha((juce::uint8) 0xcc));
    setLookAndFeel(&laf);
    startTimer(pollIntervalMs);
}

TooltipBar::~TooltipBar()
{
    stopTimer();
    // The component refers to laf, which is a member, so it has to be detached before laf is
    // destroyed.
    setLookAndFeel(nullptr);
}

void TooltipBar::setFont(juce::Font f)
{
    font = std::move(f);
    repaint();
}

void TooltipBar::paint(juce::Graphics& g)
{
    if (currentText.isEmpty())
        return;

    // A look and feel without these methods leaves the bar blank.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel()))
        methods->paintTooltipBar(g, *this, alpha, currentText);
}

void TooltipBar::showText(const juce::String& text)
{
    // A client with an empty tooltip counts as having none, so the old text fades.
    if (text.isEmpty())
    {
        fadeStep();
        return;
    }

    isFading = false;
    alpha = fullAlpha;

    if (text == currentText)
        return;

    currentText = text;
    repaint();
}

void TooltipBar::fadeStep()
{
    if (currentText.isEmpty())
        return;

    // The first call only starts the fade at full alpha; later calls lower it by fadeDecrement. At
    // zero the text is cleared, which ends the fade and makes further calls return early.
    if (isFading)
    {
        alpha -= fadeDecrement;

        if (alpha <= 0.0f)
        {
            alpha = 0.0f;
            isFading = false;
            currentText.clear();
        }
    }
    else
    {
        isFading = true;
        alpha = fullAlpha;
    }

    repaint();
}

void TooltipBar::timerCallback()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    lastMousePosition = source.getScreenPosition();

    if (const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor(); scale != 1.0f)
        lastMousePosition /= scale;

    auto* window = findParentComponentOfClass<ModalBaseWindow>();
    auto* windowComponent = dynamic_cast<juce::Component*>(window);

    if (windowComponent == nullptr)
        return;

    auto* under = source.getComponentUnderMouse();

    // Outside the window, or directly over its own background, the bar keeps its present state:
    // the text is neither replaced nor faded. isParentOf is false for the window itself.
    if (under == nullptr || !windowComponent->isParentOf(under))
        return;

    if (auto* client = dynamic_cast<juce::TooltipClient*>(under))
        showText(client->getTooltip());
    else
        fadeStep();
}
} // namespace mivo
