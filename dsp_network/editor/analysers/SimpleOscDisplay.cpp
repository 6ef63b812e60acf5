/*
 * Leaves the drawing to the oscilloscope base class and takes its colours from the goniometer's
 * static table, so a colour changed there changes here too.
 */
#include "dsp_network/editor/analysers/SimpleOscDisplay.h"

#include "dsp_network/editor/analysers/SimpleGonDisplay.h"

namespace scriptnode::analyse::ui
{
simple_osc_display::simple_osc_display()
{
    setSize (512, 200);
}

void simple_osc_display::paint (juce::Graphics& g)
{
    drawOscilloscope (g);
}

juce::Colour simple_osc_display::getColourForAnalyserBase (int colourId) const
{
    return simple_gon_display::getNodeDisplayColour (colourId);
}
} // namespace scriptnode::analyse::ui
