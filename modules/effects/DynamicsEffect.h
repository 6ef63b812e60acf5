/*
 * Declares a master effect that owns one gate, one compressor and one limiter and steers them by
 * numbered parameters. Values enter through setInternalAttribute and are read back through
 * getAttribute, both using the Parameters index. Switches, meters, makeup gains and the pending
 * flag are atomics, so a thread that shows them can read while another one writes. The audio work
 * is split into a gate-and-compressor stage, a limiter stage and a crossfade for the limiter
 * switch.
 */
#pragma once

#include "toolkit/dsp/SimpleDynamics.h"
#include "modules/core/EffectProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>

namespace mivo
{
/** Gate, compressor and look-ahead limiter in series on the routed stereo pair, each with its
    own switch and gain-reduction meter; compressor and limiter have an optional makeup gain. */
class DynamicsEffect : public MasterEffectProcessor
{
public:
    // The position in this list is the index callers pass: GateEnabled is 0, CompressorEnabled 5,
    // LimiterEnabled 12 and numParameters 18. An entry inserted in the middle shifts the number of
    // those after it, so code or data that holds plain numbers would then reach a different
    // parameter.
    enum Parameters
    {
        GateEnabled = 0,
        GateThreshold,
        GateAttack,
        GateRelease,
        GateReduction,
        CompressorEnabled,
        CompressorThreshold,
        CompressorRatio,
        CompressorAttack,
        CompressorRelease,
        CompressorReduction,
        CompressorMakeup,
        LimiterEnabled,
        LimiterThreshold,
        LimiterAttack,
        LimiterRelease,
        LimiterReduction,
        LimiterMakeup,
        numParameters
    };

    // Static, so the type can be named without an instance; getType returns the same identifier.
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("Dynamics"); }

    DynamicsEffect(MainController* mc, const juce::String& id);
    ~DynamicsEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Dynamics"; }
    juce::String getDescription() const override
    {
        return "A general purpose dynamics processor based on brasswire's SimpleCompressor";
    }

    float getAttribute(int index) const override;
    float getDefaultValue(int index) const override;
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return false; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;
    void resetEffectState() override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    float getCompressorMakeupGain() const noexcept { return compressorMakeupGain.load(); }
    float getLimiterMakeupGain() const noexcept { return limiterMakeupGain.load(); }
    bool isLimiterSwitchPending() const noexcept { return limiterSwitchPending.load(); }
    // The cast drops a fractional part if the limiter reports one.
    int getLimiterLatency() const noexcept { return (int) limiter.getLatencySamples(); }

protected:
    /** The compressor on its own, then a soft-knee limiter module: the limiter's chain of gains
        runs inside the compressor envelope's loop, a chunk behind it. */
    bool applyEffectWith(MasterEffectProcessor& next, juce::AudioSampleBuffer& view, const float* (&between)[2]) override;

private:
    void updateCompressorMakeup();
    void updateLimiterMakeup();
    void processGateAndCompressor(float* l, float* r, int numSamples);
    void processLimiter(float* l, float* r, int numSamples);
    void crossfadeLimiterSwitch(float* l, float* r, int numSamples);

    brasswire_simple::SimpleGate gate;
    brasswire_simple::SimpleComp compressor;
    brasswire_simple::SimpleLimit limiter;

    // Each atomic is consistent by itself, not as a set: a reader that loads a switch and then a
    // gain may get one from before a change and one from after it.
    std::atomic<bool> gateEnabled { false }, compressorEnabled { false }, limiterEnabled { false };
    std::atomic<bool> limiterSwitchPending { false };
    std::atomic<bool> compressorMakeup { false }, limiterMakeup { false };
    std::atomic<float> gateReduction { 0.0f }, limiterReduction { 0.0f }, compressorReduction { 0.0f };
    std::atomic<float> compressorMakeupGain { 1.0f }, limiterMakeupGain { 1.0f };
};
} // namespace mivo
