/*
 * Drives the repaints of an analyser display and supplies its buffer and colours. A timer started
 * in the constructor repaints the display at a fixed rate, whether or not new data has arrived.
 */
#include "ui/floating_tiles/panels/AudioAnalyserComponent.h"

#include "toolkit/mixins/ExternalDataHolder.h"
#include "ui/floating_tiles/panels/AudioAnalyserPanel.h"

namespace mivo
{
AudioAnalyserComponent::AudioAnalyserComponent(juce::Component& d, Processor* p) : display(d), analyser(p)
{
    display.setColour(12, juce::Colours::transparentBlack);
    startTimer(refreshIntervalMs);
}

AudioAnalyserComponent::~AudioAnalyserComponent()
{
    stopTimer();
}

SimpleRingBuffer* AudioAnalyserComponent::getDisplayBufferOf(Processor* p)
{
    // A dynamic_cast of a null pointer gives null, so a missing module takes the same exit as one
    // that holds no external data.
    auto* holder = dynamic_cast<snex::ExternalDataHolder*>(p);

    if (holder == nullptr || holder->getNumDataObjects(snex::ExternalDataHolder::DataType::DisplayBuffer) <= 0)
        return nullptr;

    return holder->getDisplayBuffer(0);
}

void AudioAnalyserComponent::timerCallback()
{
    display.repaint();
}

juce::Colour AudioAnalyserComponent::getAnalyserColour(int colourId) const
{
    // Looked up on each call, because the display has no parent yet while it is being constructed.
    // Until it sits inside a panel, the fallback colours below apply.
    if (auto* panel = display.findParentComponentOfClass<AudioAnalyserPanel>())
    {
        switch (colourId)
        {
            case 12: return panel->getPanelColour(FloatingTileContent::bgColour);
            case 13: return panel->getPanelColour(FloatingTileContent::itemColour1);
            case 14: return panel->getPanelColour(FloatingTileContent::itemColour2);
            default: return juce::Colours::transparentBlack;
        }
    }

    switch (colourId)
    {
        case 12: return display.findColour(12);
        case 13:
        case 14: return juce::Colour(0xff555555);
        default: return juce::Colours::transparentBlack;
    }
}
} // namespace mivo
