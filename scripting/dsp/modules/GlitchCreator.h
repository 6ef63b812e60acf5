#pragma once

#include "scripting/dsp/modules/NamedModule.h"

#include <juce_core/juce_core.h>

namespace mivo::ScriptingDsp
{
/** "glitch_creator": a test module that now and then damages a block with huge values, an
    infinity or a NaN, and whose second parameter runs a slow workload on the setting thread.
    It exists to check that whatever hosts modules survives them. */
class GlitchCreator : public NamedModule
{
public:
    enum Parameters
    {
        EnableGlitches,
        SlowParameter,
        numParameters
    };

    static constexpr int tableSize = 8192;
    static constexpr int numWorkloadPasses = 100;

    GlitchCreator();

    void prepareToPlay(double, int) override {}
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return numParameters; }
    float getParameter(int) const override { return -1.0f; }
    void setParameter(int index, float newValue) override;

    /** Damages one channel as the draws r1 to r4 decide; answers the case that applied (1 to 4)
        or 0 when the channel stays untouched. */
    int damageChannel(float* channel, int numSamples, float r1, float r2, float r3, float r4) noexcept;

private:
    void runWorkload() noexcept;

    bool enabled = true;
    float table[tableSize] = {};
    juce::Random random;
};
} // namespace mivo::ScriptingDsp
