#pragma once

#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
class WaterfallComponent;

/** "WavetableWaterfall": the tables of one wavetable sound of a connected synthesiser, one
    behind the other; "Index" chooses the sound. */
class WaterfallPanel : public PanelWithProcessorConnection
{
public:
    enum SpecialPanelIds
    {
        Displacement = PanelWithProcessorConnection::numSpecialPanelIds,
        numSpecialPanelIds
    };

    explicit WaterfallPanel(FloatingTile* parent);

    juce::Identifier getPanelTypeId() const override { return "WavetableWaterfall"; }
    juce::Identifier getProcessorTypeId() const override { return "WavetableSynth"; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    void listIndexes(juce::StringArray& indexList) override;
    bool usesIndex() const override { return true; }
    juce::Component* createContent(int index) override;

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numSpecialPanelIds; }
    juce::Identifier getPropertyId(int index) const override;

    WaterfallComponent* getWaterfall() const;

    /** A note's name, pitch class and octave with note 60 as C1; empty above 127. */
    static juce::String getNoteName(int note);
};
} // namespace mivo
