#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace mivo
{
/** One line of CPU load, sample memory and voice count, refreshed five times a second. */
class PerformanceLabelPanel : public juce::Component,
                              public juce::Timer,
                              public FloatingTileContent
{
public:
    static constexpr int refreshIntervalMs = 200;

    explicit PerformanceLabelPanel(FloatingTile* parent);
    ~PerformanceLabelPanel() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    bool wantsTitleBar() const override { return false; }

    void importProperties(const juce::var& object) override;

    /** The shown line: the CPU percentage cut to an integer, the memory with one decimal. */
    static juce::String makeText(float cpuPercent, juce::int64 sampleBytes, int numVoices);

    /** The memory of the loaded samples of the product and of every installed expansion. */
    static juce::int64 getSampleMemory(MainController& mc);

    const juce::Label& getLabel() const noexcept { return label; }

    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label label;
};
} // namespace mivo
