#pragma once

#include "ui/floating_tiles/panels/AudioAnalyserComponent.h"
#include "ui/widgets/FFTDisplayBase.h"

namespace mivo
{
/** The magnitude spectrum of the analyser's last samples. */
class FFTDisplay : public FFTDisplayBase,
                   public AudioAnalyserComponent
{
public:
    /** Draws from the analyser's display buffer; null draws nothing. */
    explicit FFTDisplay(Processor* analyser);

    juce::Colour getColourForAnalyserBase(int colourId) const override { return getAnalyserColour(colourId); }
    void paint(juce::Graphics& g) override { drawSpectrum(g); }

    /** The analyser's sample rate, which scales the frequency axis (0 while it is gone). */
    double getSampleRate() const;
};
} // namespace mivo
