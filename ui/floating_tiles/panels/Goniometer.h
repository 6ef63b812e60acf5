#pragma once

#include "ui/floating_tiles/panels/AudioAnalyserComponent.h"
#include "ui/widgets/GoniometerBase.h"

namespace mivo
{
/** The stereo field of the analyser's last samples. */
class Goniometer : public GoniometerBase,
                   public AudioAnalyserComponent
{
public:
    /** Draws from the analyser's display buffer; null draws nothing. */
    explicit Goniometer(Processor* analyser);

    juce::Colour getColourForAnalyserBase(int colourId) const override { return getAnalyserColour(colourId); }
    void paint(juce::Graphics& g) override { drawGoniometer(g); }
};
} // namespace mivo
