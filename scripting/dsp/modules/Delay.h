#pragma once

#include "toolkit/dsp/SampleDelayLine.h"
#include "scripting/dsp/DspBaseObject.h"

namespace mivo::ScriptingDsp
{
/** "delay": delays each of up to two channels by a whole number of samples (at most 65,535), with
    a crossfade when the delay changes. One unnamed parameter, the delay in samples.

    The delayed signal replaces the channels in place, so a script hears it and no output buffer
    sized at preparation can be overrun by a longer block.
*/
class Delay : public DspBaseObject
{
public:
    using Line = SampleDelayLine<65536>;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return 1; }
    float getParameter(int) const override { return delay; }
    void setParameter(int, float newValue) override;

    /** The delay the first line follows. */
    int getCurrentDelay() const noexcept { return lines[0].getCurrentDelay(); }

    /** Whole samples for a parameter value: truncated, negative and NaN give 0, at most 65,535. */
    static int toDelaySamples(float value) noexcept;

private:
    float delay = 0.0f;
    Line lines[2];
};
} // namespace mivo::ScriptingDsp
