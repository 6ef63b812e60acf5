/*
 * A repeating timer polls the controller and rewrites one label with CPU load, sample memory and
 * voice count. The constructor sets default colours and starts the timer; after that each tick
 * gathers the figures, has them formatted and puts them in the label. Colours and font reach the
 * label only through importProperties, while the background is read from the panel colours at each
 * paint.
 */
#include "ui/floating_tiles/panels/PerformanceLabelPanel.h"

#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
PerformanceLabelPanel::PerformanceLabelPanel(FloatingTile* parent) : FloatingTileContent(parent)
{
    setPanelColour(textColour, juce::Colours::white);
    setPanelColour(bgColour, juce::Colour(0x00000000));

    label.setEditable(false, false, false);
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    label.setFont(juce::Font(14.0f));
    addAndMakeVisible(label);
    startTimer(refreshIntervalMs);
}

PerformanceLabelPanel::~PerformanceLabelPanel()
{
    // The label member is destroyed before the Timer base, so the ticks end while the label still
    // exists.
    stopTimer();
}

const juce::Identifier& PerformanceLabelPanel::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("PerformanceLabel");
    return id;
}

juce::String PerformanceLabelPanel::makeText(float cpuPercent, juce::int64 sampleBytes, int numVoices)
{
    // Bytes are divided by 1024 twice: 12.7 percent, 1572864 bytes and 3 voices give "CPU: 12%,
    // RAM: 1.5MB , Voices: 3".
    const double mb = (double) sampleBytes / 1024.0 / 1024.0;
    return "CPU: " + juce::String((int) cpuPercent) + "%, RAM: " + juce::String(mb, 1) + "MB , Voices: " + juce::String(numVoices);
}

juce::int64 PerformanceLabelPanel::getSampleMemory(MainController& mc)
{
    return ModulatorSamplerSoundPool::getMemoryUsageOfAllPools(mc);
}

void PerformanceLabelPanel::timerCallback()
{
    auto* mc = getController();

    // Without a controller the last text stays; without a main chain the voice count reads 0.
    if (mc == nullptr)
        return;

    const auto* chain = mc->getMainSynthChain();
    const int voices = chain != nullptr ? chain->getNumActiveVoices() : 0;
    label.setText(makeText(mc->getCpuUsage(), getSampleMemory(*mc), voices), juce::dontSendNotification);
}

void PerformanceLabelPanel::importProperties(const juce::var& object)
{
    FloatingTileContent::importProperties(object);
    label.setColour(juce::Label::textColourId, getPanelColour(textColour));
    label.setFont(getFont());
}

void PerformanceLabelPanel::paint(juce::Graphics& g)
{
    g.fillAll(getPanelColour(bgColour));
}

void PerformanceLabelPanel::resized()
{
    label.setBounds(getLocalBounds());
}
} // namespace mivo
