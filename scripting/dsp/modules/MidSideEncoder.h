#pragma once

#include "scripting/dsp/modules/NamedModule.h"

namespace mivo::ScriptingDsp
{
/** "ms_encoder": sets the stereo width of two channels through mid and side: 1 leaves the
    signal alone, 0 makes it mono, above 1 widens it. */
class MidSideEncoder : public NamedModule
{
public:
    MidSideEncoder();

    void prepareToPlay(double, int) override {}
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return 1; }
    float getParameter(int index) const override { return index == 0 ? width : 0.0f; }
    void setParameter(int index, float newValue) override;

    /** One sample pair: left = M - width D and right = M + width D. */
    static inline void processSample(float& left, float& right, float width) noexcept
    {
        const float l = left * 0.5f;
        const float r = right * 0.5f;
        const float s = (r - l) * width;
        left = (l + r) - s;
        right = (l + r) + s;
    }

private:
    float width = 1.0f;
};
} // namespace mivo::ScriptingDsp
