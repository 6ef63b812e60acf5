#pragma once

#include "dsp_network/nodes/convolution/ConvolutionEffectBase.h"
#include "modules/core/AudioSampleProcessor.h"
#include "modules/core/EffectProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** A stereo convolution reverb whose impulse response is an audio file of the audio pool, held in
    the effect's audio-file slot. The convolution itself is ConvolutionEffectBase's; this module
    maps its attributes onto it and reloads the impulse when the file or its range changes. */
class ConvolutionEffect : public MasterEffectProcessor,
                          public AudioSampleProcessor,
                          public ComplexDataUIUpdaterBase::EventListener,
                          public ConvolutionEffectBase
{
public:
    enum Attributes
    {
        DryGain = 0,
        WetGain,
        Latency,
        ImpulseLength,
        ProcessInput,
        UseBackgroundThread,
        Predelay,
        HiCut,
        Damping,
        FFTType,
        numAttributes
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("Convolution"); }

    ConvolutionEffect(MainController* mc, const juce::String& id);
    ~ConvolutionEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Convolution Reverb"; }
    juce::String getDescription() const override { return "A convolution reverb effect."; }

    float getAttribute(int index) const override;
    float getDefaultValue(int index) const override;
    void setInternalAttribute(int index, float value) override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void resetEffectState() override { resetBase(); }
    bool hasTail() const override { return true; }
    bool isSuspendedOnSilence() const override { return true; }
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    /** A new file or a new range of it reloads the impulse. */
    void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value) override;
    MultiChannelAudioBuffer* getImpulseBuffer() override { return &getBuffer(); }

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

private:
    float dryGainFactor = 0.0f, wetGainFactor = 1.0f, dampingFactor = 1.0f, predelayMs = 0.0f;
    int latency = 0, fftType = 5;
    bool processInput = true;
    juce::WeakReference<MultiChannelAudioBuffer> listenedBuffer;
};
} // namespace mivo
