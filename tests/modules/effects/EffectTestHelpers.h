#pragma once

#include "modules/ModuleTestHelpers.h"
#include "modules/synths/TestSynthFixtures.h"

#include <algorithm>
#include <memory>

namespace mivo::test
{
/** The rate and block size most effect tests render at. */
namespace effect_rig
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
} // namespace effect_rig

/** Creates an effect by its type name through the root chain's effect factory, as a host's
    module tree would; null when the type is not registered or is not a T. */
template <typename T>
std::unique_ptr<T> createEffectByType(ModuleTestController& mc, const juce::String& type, const juce::String& id)
{
    auto f = mc.root.chains.fxChain.getFactoryType();
    const int index = f->getProcessorTypeIndex(type);

    if (index < 0)
        return {};

    auto p = f->createProcessor(index, id);
    auto effect = dynamic_cast<T*>(p);

    if (effect == nullptr)
        delete p;

    return std::unique_ptr<T>(effect);
}

/** createEffectByType, prepared when it exists. */
template <typename T>
std::unique_ptr<T> createPreparedEffect(ModuleTestController& mc, const juce::String& type, const juce::String& id,
                                        double sampleRate, int blockSize)
{
    auto effect = createEffectByType<T>(mc, type, id);

    if (effect != nullptr)
        effect->prepareToPlay(sampleRate, blockSize);

    return effect;
}

/** Sets an attribute without notifying. */
inline void set(Processor& p, int index, float value)
{
    p.setAttribute(index, value, juce::dontSendNotification);
}

/** A stereo buffer holding one value on the left and one on the right. */
inline juce::AudioSampleBuffer stereoConstant(float left, float right, int numSamples)
{
    juce::AudioSampleBuffer b(2, numSamples);
    juce::FloatVectorOperations::fill(b.getWritePointer(0), left, numSamples);
    juce::FloatVectorOperations::fill(b.getWritePointer(1), right, numSamples);
    return b;
}

/** A stereo impulse of 1 at sample 0. */
inline juce::AudioSampleBuffer stereoImpulse(int numSamples)
{
    juce::AudioSampleBuffer b(2, numSamples);
    b.clear();
    b.setSample(0, 0, 1.0f);
    b.setSample(1, 0, 1.0f);
    return b;
}

/** A sine of the amplitude on the left and the same sine scaled on the right. */
inline juce::AudioSampleBuffer stereoSine(float amplitude, float freq, int numSamples, double sampleRate, float rightScale = 1.0f)
{
    juce::AudioSampleBuffer b(2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const float s = amplitude * std::sin(juce::MathConstants<float>::twoPi * freq * (float) i / (float) sampleRate);
        b.setSample(0, i, s);
        b.setSample(1, i, s * rightScale);
    }

    return b;
}

/** Hands f(view, numSamples) consecutive stereo views of at most blockSize samples of the buffer,
    which it processes in place. */
template <typename F>
void forEachBlock(juce::AudioSampleBuffer& b, int blockSize, F&& f)
{
    for (int pos = 0; pos < b.getNumSamples(); pos += blockSize)
    {
        const int n = std::min(blockSize, b.getNumSamples() - pos);
        float* channels[2] = { b.getWritePointer(0, pos), b.getWritePointer(1, pos) };
        juce::AudioSampleBuffer view(channels, 2, n);
        f(view, n);
    }
}

/** A master effect's block stage and its whole-buffer stage, as its chain runs them. */
template <typename Effect>
void renderMaster(Effect& fx, juce::AudioSampleBuffer& b)
{
    fx.renderNextBlock(b, 0, b.getNumSamples());
    fx.renderWholeBuffer(b);
}
} // namespace mivo::test
