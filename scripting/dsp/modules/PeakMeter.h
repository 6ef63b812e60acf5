#pragma once

#include "scripting/dsp/modules/NamedModule.h"

namespace mivo::ScriptingDsp
{
/** "peak_meter": measures peak and RMS levels per block with a release that is scaled to the
    block length; leaves the signal alone. Scripts read the levels as parameters 5 to 8. */
class PeakMeter : public NamedModule
{
public:
    enum Parameters
    {
        EnablePeak,
        EnableRMS,
        StereoMode,
        PeakDecayFactor,
        RMSDecayFactor,
        PeakLevelLeft,
        PeakLevelRight,
        RMSLevelLeft,
        RMSLevelRight,
        numParameters
    };

    PeakMeter();

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return numParameters; }
    float getParameter(int index) const override;

    /** The decay factors are kept within 0 ... 1: above 1 a level would grow without end, below
        0 the scaled release is no number. */
    void setParameter(int index, float newValue) override;

private:
    void updateMultipliers() noexcept;

    bool peakEnabled = true;
    bool rmsEnabled = false;
    bool stereo = true;
    float peakDecay = 0.3f;
    float rmsDecay = 0.5f;
    float peak[2] = {};
    float rms[2] = {};
    double blockDuration = 0.0;
    float peakMultiplier = 0.0f;
    float rmsMultiplier = 0.0f;
};
} // namespace mivo::ScriptingDsp
