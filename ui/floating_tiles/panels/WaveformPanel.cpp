/*
 * Shows the waveform of a connected module in a WaveformComponent. The module list is limited to
 * processors that are also a WaveformComponent::Broadcaster. The panel's three colours are copied
 * to the component when it is created.
 */
#include "ui/floating_tiles/panels/WaveformPanel.h"

#include "ui/widgets/WaveformComponent.h"

namespace mivo
{
WaveformPanel::WaveformPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent)
{
    setPanelColour(bgColour, juce::Colours::transparentBlack);
    setPanelColour(itemColour1, juce::Colours::white);
    setPanelColour(itemColour2, juce::Colours::white.withAlpha((juce::uint8) 0x80));
}

void WaveformPanel::listConnectableModules(juce::StringArray& moduleList)
{
    listModulesOfType<WaveformComponent::Broadcaster>(moduleList);
}

WaveformComponent* WaveformPanel::getWaveform() const
{
    return dynamic_cast<WaveformComponent*>(getContent());
}

juce::Component* WaveformPanel::createContent(int index)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return nullptr;

    // A negative index is raised to 0, so -1 selects the first waveform.
    auto* w = new WaveformComponent(p, juce::jmax(0, index));
    w->setUseOwnColours(true);
    w->setColour(RingBufferComponentBase::bgColour, getPanelColour(bgColour));
    w->setColour(RingBufferComponentBase::fillColour, getPanelColour(itemColour1));
    w->setColour(RingBufferComponentBase::lineColour, getPanelColour(itemColour2));
    // The default background is fully transparent, so the component is opaque only once a colour
    // with full alpha is set.
    w->setOpaque(getPanelColour(bgColour).getAlpha() == 0xff);
    w->repaint();
    return w;
}
} // namespace mivo
