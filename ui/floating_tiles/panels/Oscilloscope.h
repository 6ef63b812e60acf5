#pragma once

#include "ui/floating_tiles/panels/AudioAnalyserComponent.h"
#include "ui/widgets/OscilloscopeBase.h"

namespace mivo
{
/** The waveform of the analyser's last samples. */
class Oscilloscope : public OscilloscopeBase,
                     public AudioAnalyserComponent
{
public:
    /** Draws from the analyser's display buffer; null draws nothing. */
    explicit Oscilloscope(Processor* analyser);

    juce::Colour getColourForAnalyserBase(int colourId) const override { return getAnalyserColour(colourId); }
    void paint(juce::Graphics& g) override { drawOscilloscope(g); }
};
} // namespace mivo
