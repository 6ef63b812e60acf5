#pragma once

#include "dsp_network/nodes/oscillators/OscillatorNodes.h"
#include "toolkit/mixins/EngineMixins.h"
#include "ui/widgets/RingBufferComponentBase.h"
#include "ui/widgets/ComponentWithDefinedSize.h"

/** The oscillator node's display: one period of its current waveform, redrawn whenever a
    parameter it draws changes. */
class mivo::OscillatorDisplayProvider::osc_display : public mivo::RingBufferComponentBase,
                                                     public mivo::ComponentWithDefinedSize
{
public:
    osc_display();

    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 300, 60 }; }

    /** The local bounds less 10 pixels each side and 3 above and below, 180 pixels wide around the centre. */
    juce::Rectangle<float> getWaveformArea() const;

    const juce::Path& getWaveformPath() const noexcept { return waveform; }

    void refresh() override;
    void resized() override { refresh(); }
    void paint(juce::Graphics& g) override;

private:
    juce::Path waveform;
};
