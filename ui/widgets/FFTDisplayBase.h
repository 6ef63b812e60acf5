#pragma once

#include "ui/widgets/RingBufferComponentBase.h"

namespace mivo
{
/** The spectrum of a ring buffer on a logarithmic axis spanning a factor of 1000, with grid lines
    at 5, 50 and 500 times the lowest frequency. It reads the spectrum its property object made
    and takes no lock. */
class FFTDisplayBase : public RingBufferComponentBase
{
public:
    void refresh() override { repaint(); }

    void drawSpectrum(juce::Graphics& g);

    /** The vertical lines of the axis over the full height. */
    juce::Path createGrid() const;

    /** The x of a multiple of the lowest frequency on the axis. */
    static float getXForFactor(float factor, float width);
};
} // namespace mivo
