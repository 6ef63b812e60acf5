#pragma once

#include "ui/floating_tiles/panels/PanelWithProcessorConnection.h"

namespace mivo
{
class MidiPlayerBaseType;

/** "MidiOverlayPanel": one view of a MIDI player (drop area, note viewer, looper, controller
    viewer), chosen by the panel's index among the overlay factory's types. */
class MidiOverlayPanel : public PanelWithProcessorConnection
{
public:
    explicit MidiOverlayPanel(FloatingTile* parent);

    juce::Identifier getPanelTypeId() const override { return "MidiOverlayPanel"; }
    juce::Identifier getProcessorTypeId() const override { return "MidiPlayer"; }
    void listConnectableModules(juce::StringArray& moduleList) override;
    bool usesIndex() const override { return true; }
    void listIndexes(juce::StringArray& indexList) override;
    juce::Component* createContent(int index) override;

    /** The view's preferred height while it shows one. */
    int getFixedHeightHint() const override;

    MidiPlayerBaseType* getOverlay() const;
};
} // namespace mivo
