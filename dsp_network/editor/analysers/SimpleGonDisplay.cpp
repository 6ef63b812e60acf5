/*
 * Draws a goniometer over the shared analyser background and holds the colour table for it. The
 * inherited drawing code asks for colours through getColourForAnalyserBase(), which forwards to a
 * static function so that the oscilloscope display can use the same table.
 */
#include "dsp_network/editor/analysers/SimpleGonDisplay.h"

namespace scriptnode::analyse::ui
{
simple_gon_display::simple_gon_display()
{
    setSize (256, 256);
}

juce::Colour simple_gon_display::getNodeDisplayColour (int colourId)
{
    switch (colourId)
    {
        case bgColour: return juce::Colour (0xff333333);
        case fillColour: return juce::Colours::white.withAlpha ((juce::uint8) 0xb2);
        case lineColour: return juce::Colours::white;
        default: return juce::Colours::transparentBlack;
    }
}

void simple_gon_display::paint (juce::Graphics& g)
{
    // The background goes first, as the dots are drawn over it.
    getDrawingMethods().drawAnalyserBackground (g, *this, getLocalBounds().toFloat());
    drawGoniometer (g);
}

juce::Colour simple_gon_display::getColourForAnalyserBase (int colourId) const
{
    return getNodeDisplayColour (colourId);
}
} // namespace scriptnode::analyse::ui
