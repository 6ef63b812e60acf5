/*
 * Declares an oscilloscope view that adds a fixed size and a choice of colours to the inherited
 * drawing.
 */
#pragma once

#include "toolkit/mixins/EngineMixins.h"
#include "ui/widgets/OscilloscopeBase.h"
#include "ui/widgets/ComponentWithDefinedSize.h"

namespace scriptnode::analyse::ui
{
/** The waveform of an oscilloscope node's display buffer. */
class simple_osc_display : public mivo::OscilloscopeBase,
           public mivo::ComponentWithDefinedSize
{
public:
    simple_osc_display();

    // Matches the size set in the constructor; change both together.
    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 512, 200 }; }
    void paint (juce::Graphics& g) override;
    juce::Colour getColourForAnalyserBase (int colourId) const override;
};
} // namespace scriptnode::analyse::ui
