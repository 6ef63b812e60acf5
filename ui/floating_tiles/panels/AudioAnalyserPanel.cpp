/*
 * Lets a tile connect to an analyser effect and shows one of three displays for it. The index
 * chosen from the list decides which display is built, and each display receives the connected
 * module in its constructor.
 */
#include "ui/floating_tiles/panels/AudioAnalyserPanel.h"

#include "modules/effects/AnalyserEffect.h"
#include "ui/floating_tiles/panels/FFTDisplay.h"
#include "ui/floating_tiles/panels/Goniometer.h"
#include "ui/floating_tiles/panels/Oscilloscope.h"

namespace mivo
{
AudioAnalyserPanel::AudioAnalyserPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent)
{
    const std::pair<int, juce::Colour> colours[] = {
        { bgColour, juce::Colour(0xff333333) },
        { itemColour1, juce::Colour(0xff888888) },
        { itemColour2, juce::Colour(0xff444444) },
    };

    for (const auto& c : colours)
        setPanelColour(c.first, c.second);
}

void AudioAnalyserPanel::listConnectableModules(juce::StringArray& moduleList)
{
    listModulesOfType<AnalyserEffect>(moduleList);
}

void AudioAnalyserPanel::listIndexes(juce::StringArray& indexList)
{
    // The position in this list is the index that createContent() switches on: "Oscilloscope" is
    // entry 1 and case 1. Change both together.
    indexList.addArray({ "Goniometer", "Oscilloscope", "Spectral Analyser" });
}

juce::Component* AudioAnalyserPanel::createContent(int index)
{
    auto* p = getProcessor();
    juce::Component* display = nullptr;

    switch (index)
    {
        case 0: display = new Goniometer(p); break;
        case 1: display = new Oscilloscope(p); break;
        case 2: display = new FFTDisplay(p); break;
        // An index outside 0 to 2, such as -1, leaves the panel without content.
        default: return nullptr;
    }

    display->setOpaque(getPanelColour(bgColour).getAlpha() == 0xff);
    return display;
}
} // namespace mivo
