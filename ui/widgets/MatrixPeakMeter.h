#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The peak meter of a routing matrix: what its drawing interface needs. The floating
    tiles' subsystem adds the module connection and the peak readings. */
class MatrixPeakMeter : public juce::Component
{
public:
    enum ColourIds
    {
        bgColour = 0,
        trackColour = 1,
        peakColour = 2,
        maxPeakColour = 3
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** maxPeaks may be null. */
        virtual void drawPeakMeter(juce::Graphics& g, const float* peaks, const float* maxPeaks, int numChannels,
                                   bool isVertical, float segmentSize, float paddingSize, juce::Component* meter);
    };

    /** The matrix's smoothing coefficient for a decay time at the module's block rate: 1 (no
        smoothing) without a rate or for time 0, 0 where the result is no normal number. */
    static float computeDecayCoefficient(double sampleRate, int blockSize, float timeMs);
};
} // namespace mivo
