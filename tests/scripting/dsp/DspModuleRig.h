#pragma once

#include "common/RealtimeGuard.h"
#include "scripting/dsp/MivoCoreDspFactory.h"
#include "scripting/interpreter/wrappers/DspModuleGlue.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace mivo::test
{
using Samples = std::vector<float>;

/** A script buffer holding the samples. */
inline juce::var makeBuffer(const Samples& samples)
{
    auto* b = new juce::VariantBuffer((int) samples.size());

    for (size_t i = 0; i < samples.size(); ++i)
        b->setSampleChecked((int) i, samples[i]);

    return juce::var(b);
}

inline Samples samplesOf(const juce::var& buffer)
{
    auto* b = VariantBufferHelpers::getBuffer(buffer);
    return b != nullptr ? Samples(b->getReadPointer(), b->getReadPointer() + b->getSize()) : Samples();
}

/** n samples of f(i). */
inline Samples generate(int n, const std::function<float(int)>& f)
{
    Samples s((size_t) n);

    for (int i = 0; i < n; ++i)
        s[(size_t) i] = f(i);

    return s;
}

inline Samples constant(int n, float value)
{
    return Samples((size_t) n, value);
}

/** The values n calls of getNextValue give on a linear juce::SmoothedValue that ramps from
    'from' to 'to' in 'steps' steps: equal steps accumulated in T, the last one landing on 'to'. */
template <typename T>
std::vector<T> linearRamp(T from, T to, int steps, int n)
{
    std::vector<T> values;
    T current = from;
    const T step = steps > 0 ? (to - from) / (T) steps : T();

    for (int i = 0; i < n; ++i)
    {
        current = i + 1 < steps ? current + step : to;
        values.push_back(current);
    }

    return values;
}

/** The text a call throws, empty when it throws nothing. */
inline juce::String thrownBy(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const juce::String& message)
    {
        return message;
    }

    return {};
}

/** A result's error message without the "Line n, column m: " of the failing call. */
inline juce::String withoutPosition(const juce::Result& r)
{
    auto m = r.getErrorMessage();

    if (m.startsWith("Line "))
        m = m.fromFirstOccurrenceOf(": ", false, false);

    return m.trim();
}

/** Runs f and, where the hooks exist, expects it to neither allocate, block nor touch files. */
inline void expectRealtimeSafe(const std::function<void()>& f)
{
    if (!RealtimeGuard::isAvailable())
    {
        f();
        return;
    }

    RealtimeGuard guard;
    f();
    MIVO_EXPECT_REALTIME_SAFE(guard);
}

/** A built-in module in its script instance, with a pair of script buffers to process. */
struct ModuleRig
{
    explicit ModuleRig(const juce::String& name, double sampleRate = 44100.0, int blockSize = 512)
        : library(new MivoCoreDspFactory())
    {
        instance = dynamic_cast<DspInstance*>(library->createModule(name).getObject());

        if (instance != nullptr && sampleRate > 0.0)
            instance->prepareToPlay(sampleRate, blockSize);
    }

    /** Processes left (and right, when given) as script buffers inside a real-time guard; answers
        the processed channels. */
    std::vector<Samples> process(const Samples& left, const Samples& right = {})
    {
        const auto l = makeBuffer(left);
        const auto r = makeBuffer(right);
        const juce::var data = right.empty() ? l : juce::var(juce::Array<juce::var> { l, r });

        expectRealtimeSafe([&] { instance->processBlock(data); });

        if (right.empty())
            return { samplesOf(l) };

        return { samplesOf(l), samplesOf(r) };
    }

    void set(int index, double value) { instance->setParameter(index, value); }
    double get(int index) const { return (double) instance->getParameter(index); }

    DspFactory::Ptr library;
    DspInstance::Ptr instance;
};

/** Every sample equal, with the first difference in the message. */
inline void expectSamples(const Samples& actual, const Samples& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;

    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
        {
            ADD_FAILURE() << what << ": sample " << i << " is " << actual[i] << ", expected " << expected[i];
            return;
        }
}

/** Every sample within tolerance, with the first difference in the message. */
inline void expectSamplesNear(const Samples& actual, const Samples& expected, double tolerance, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;

    for (size_t i = 0; i < actual.size(); ++i)
        if (!(std::abs((double) actual[i] - (double) expected[i]) <= tolerance))
        {
            ADD_FAILURE() << what << ": sample " << i << " is " << actual[i] << ", expected " << expected[i];
            return;
        }
}
} // namespace mivo::test
