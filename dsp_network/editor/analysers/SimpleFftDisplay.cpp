/*
 * Draws a grey one-pixel frame and then the inherited spectrum over it, at a default 512 by 256.
 */
#include "dsp_network/editor/analysers/SimpleFftDisplay.h"

namespace scriptnode::analyse::ui
{
simple_fft_display::simple_fft_display()
{
    setSize (512, 256);
}

void simple_fft_display::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff717171));
    g.drawRect (getLocalBounds(), 1);
    drawSpectrum (g);
}
} // namespace scriptnode::analyse::ui
