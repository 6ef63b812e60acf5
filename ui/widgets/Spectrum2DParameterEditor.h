#pragma once

#include "toolkit/spectrum/Spectrum2D.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** Choice boxes for the parameters above a legend of the decibel window. */
struct Spectrum2D::Parameters::Editor : public juce::Component,
                                        public juce::ComboBox::Listener
{
    explicit Editor(Parameters::Ptr p);
    ~Editor() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    Parameters::Ptr param;
    juce::OwnedArray<juce::ComboBox> boxes;
};
} // namespace mivo
