#pragma once

#include "toolkit/mixins/EngineMixins.h"
#include "ui/widgets/FFTDisplayBase.h"
#include "ui/widgets/ComponentWithDefinedSize.h"

namespace scriptnode::analyse::ui
{
/** The spectrum of an analyser node's display buffer, framed. */
class simple_fft_display : public mivo::FFTDisplayBase,
           public mivo::ComponentWithDefinedSize
{
public:
    simple_fft_display();

    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 512, 256 }; }
    void paint (juce::Graphics& g) override;
};
} // namespace scriptnode::analyse::ui
