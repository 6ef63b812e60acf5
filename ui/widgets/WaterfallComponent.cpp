#include "ui/widgets/WaterfallComponent.h"

#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
using Ids = ComponentColourIds;

void WaterfallComponent::DefaultLookAndFeel::drawBackground(juce::Graphics& g, WaterfallComponent& display, bool isEmpty)
{
    g.setColour(findColourOr(display, Ids::componentBackgroundColourId, juce::Colours::transparentBlack));
    g.fillRect(display.getLocalBounds());

    if (isEmpty)
    {
        g.setColour(findColourOr(display, Ids::componentTextColourId, juce::Colours::white).withMultipliedAlpha(0.5f));
        g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
        g.drawText("No wavetable loaded", display.getLocalBounds(), juce::Justification::centred, false);
    }
}

void WaterfallComponent::DefaultLookAndFeel::drawPath(juce::Graphics& g, WaterfallComponent& display,
                                                      const juce::Path& path, int tableIndex, bool,
                                                      int currentTableIndex, int numTables)
{
    const auto current = tableIndex == currentTableIndex;
    const auto distance = (float) std::abs(tableIndex - currentTableIndex) / (float) juce::jmax(1, numTables);
    const auto colour = findColourOr(display, current ? Ids::componentFillTopColourId : Ids::componentOutlineColourId, juce::Colours::white);
    g.setColour(colour.withMultipliedAlpha(current ? 1.0f : juce::jmax(0.1f, 0.6f - distance)));
    g.strokePath(path, juce::PathStrokeType(current ? 2.0f : 1.0f));
}
} // namespace mivo
