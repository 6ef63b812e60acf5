/*
 * Shows an on/off state as a light with a label inside a floating tile. Its settings travel as
 * indexed properties through exportProperties() and importProperties(), while setOn() and the
 * timer callback work beside them on state that is private to the panel.
 */
#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"

namespace mivo
{
/** A light that flashes while MIDI input arrives: a circle or a stored path, with a label. */
class ActivityLedPanel : public FloatingTileContent,
                         public juce::Timer,
                         public juce::Component
{
public:
    enum LedPropertyId
    {
        // Continues where the base class ids end, so one index range covers the inherited and the
        // own properties. numLedPropertyIds must stay last: getNumProperties() returns it as the
        // total of both.
        ShowMidiLabel = FloatingTileContent::numPropertyIds,
        MidiLabel,
        UseMidiPath,
        Base64MidiPath,
        numLedPropertyIds
    };

    static constexpr int refreshIntervalMs = 100;

    explicit ActivityLedPanel(FloatingTile* parent);
    ~ActivityLedPanel() override;

    static const juce::Identifier& getPanelId();
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }

    juce::var exportProperties() const override;
    void importProperties(const juce::var& object) override;
    juce::var getDefaultValue(int index) const override;
    int getNumProperties() const override { return numLedPropertyIds; }
    juce::Identifier getPropertyId(int index) const override;

    void setOn(bool shouldBeOn);
    bool isOn() const noexcept { return on; }
    const juce::Path& getLedPath() const noexcept { return ledPath; }

    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    bool showMidiLabel = true;
    bool useMidiPath = false;
    juce::String midiLabel = "MIDI";
    juce::String base64Path;
    juce::Path ledPath;
    bool on = false;
};
} // namespace mivo
