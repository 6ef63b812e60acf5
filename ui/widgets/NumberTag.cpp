/*
 * Shows a small number badge in the top right corner of its area, letting clicks through to what
 * lies below. paint() hands the drawing to the current look-and-feel if it implements
 * LookAndFeelMethods; with any other, nothing is drawn.
 */
#include "ui/widgets/NumberTag.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/graphics/ImageEffects.h"

namespace mivo
{
namespace
{
int roundHalfToEven(float v)
{
    // With the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    return (int) std::nearbyint(v);
}
} // namespace

void NumberTag::LookAndFeelMethods::drawNumberTag(juce::Graphics& g, juce::Colour& colour, juce::Rectangle<int> area,
                                                  int offset, int size, int number)
{
    if (number <= 0)
        return;

    // In a 40 x 30 area with offset 3 and size 20, the badge lands at (17, 3), 20 x 20; a smaller
    // area shrinks it.
    const auto reduced = area.reduced(offset);
    const auto w = juce::jmin(size, reduced.getWidth());
    const auto h = juce::jmin(size, reduced.getHeight());
    const auto badge = juce::Rectangle<int>(reduced.getRight() - w, reduced.getY(), w, h);

    ImageEffects::makeDropShadow(colour.withAlpha((juce::uint8) 0x4c), 2 * offset).drawForRectangle(g, badge);

    const auto textColour = juce::Colours::white.withAlpha((juce::uint8) 0xb2);
    g.setColour(textColour);
    g.drawRoundedRectangle(badge.toFloat().reduced(1.0f), 4.0f, 1.0f);
    g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
    g.drawText(juce::String(number), badge, juce::Justification::centred, false);
}

NumberTag::NumberTag(float offsetToUse, float sizeToUse, juce::Colour colourToUse)
    : offset(offsetToUse), size(sizeToUse), colour(colourToUse)
{
    setInterceptsMouseClicks(false, false);
    setLookAndFeel(&defaultLaf.get());
}

NumberTag::~NumberTag()
{
    // Detached here, before the member defaultLaf is released.
    setLookAndFeel(nullptr);
}

void NumberTag::setNumber(int newNumber)
{
    if (number != newNumber)
    {
        number = newNumber;
        repaint();
    }
}

void NumberTag::paint(juce::Graphics& g)
{
    if (number == 0)
        return;

    if (auto* laf = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel()))
        laf->drawNumberTag(g, colour, getLocalBounds(), roundHalfToEven(offset), roundHalfToEven(size), number);
}
} // namespace mivo
