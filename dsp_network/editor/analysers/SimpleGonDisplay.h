#pragma once

#include "toolkit/mixins/EngineMixins.h"
#include "ui/widgets/GoniometerBase.h"
#include "ui/widgets/ComponentWithDefinedSize.h"

namespace scriptnode::analyse::ui
{
/** The stereo correlation dots of a goniometer node's display buffer. */
class simple_gon_display : public mivo::GoniometerBase,
           public mivo::ComponentWithDefinedSize
{
public:
    simple_gon_display();

    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 256, 256 }; }
    void paint (juce::Graphics& g) override;
    juce::Colour getColourForAnalyserBase (int colourId) const override;

    /** The colours both the oscilloscope and the goniometer draw in: background 0xff333333,
        fill white at 0xb2, lines opaque white, anything else transparent. */
    static juce::Colour getNodeDisplayColour (int colourId);
};
} // namespace scriptnode::analyse::ui
