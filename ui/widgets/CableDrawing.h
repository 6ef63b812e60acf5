#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo
{
/** GlobalMivoLookAndFeel::drawCable with the two strokes of the cable filled band by band, each
    band bandHeight pixels tall (0: in one go). The renderer builds its coverage tables as tall as
    the area it fills, so a cable that hangs across thousands of pixels costs megabytes of fresh
    memory per stroke in one go and a few small reused tables in bands; the pixels are the same. */
juce::Point<float> drawCableInBands(juce::Graphics& g, juce::Rectangle<float> start, juce::Rectangle<float> end,
                                    juce::Colour colour, float alpha, juce::Colour holeColour, bool returnMidPoint,
                                    int bandHeight);
} // namespace mivo
