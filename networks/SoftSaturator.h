#pragma once

#include "dsp_network/core/NodeBases.h"

#include <array>
#include <cmath>

namespace project
{
using scriptnode::NumMaxChannels;
using scriptnode::PrepareSpecs;
using scriptnode::ProcessDataDyn;

/** The soft clipper of the Saturation and Tone networks: y = (k + 1) x / (k |x| + 1), with the
    shaping value k moving linearly to a new target over one second, per channel. The amount a
    (0..1) gives k = 2a / (1 - a); it is clamped to 0..0.999, because a negative k puts a pole
    of the curve inside the signal range. */
class soft_saturator
{
public:
    static constexpr double rampSeconds = 1.0;

    struct Smoothed
    {
        void set(float k, int rampLength) noexcept
        {
            target = k;

            if (rampLength > 0)
            {
                step = (k - current) / (float) rampLength;
                stepsLeft = rampLength;
            }
            else
            {
                current = k;
                stepsLeft = 0;
            }
        }

        void settle() noexcept
        {
            current = target;
            stepsLeft = 0;
        }

        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        int stepsLeft = 0;
    };

    static float shape(float x, float k) noexcept { return (k + 1.0f) * x / (k * std::abs(x) + 1.0f); }

    /** The shaping value of an amount, with the amount clamped to 0..0.999 (NaN counts as 0). */
    static float amountToShapingValue(double amount) noexcept
    {
        const auto a = amount == amount ? juce::jlimit(0.0, 0.999, amount) : 0.0;
        return (float) (2.0 * a / (1.0 - a));
    }

    void prepare(PrepareSpecs ps)
    {
        rampLength = (int) std::round(ps.sampleRate * rampSeconds);
        numChannels = juce::jlimit(0, NumMaxChannels, ps.numChannels);
    }

    void reset()
    {
        for (auto& s : values)
            s.settle();
    }

    void process(ProcessDataDyn& d)
    {
        for (int c = 0; c < juce::jmin(d.getNumChannels(), numChannels); ++c)
        {
            auto& s = values[(size_t) c];
            auto* x = d.getChannel(c);
            int i = 0;
            const int n = d.getNumSamples();

            for (; i < n && s.stepsLeft > 0; ++i)
            {
                x[i] = shape(x[i], s.current);
                s.current += s.step;

                if (--s.stepsLeft == 0)
                    s.current = s.target;
            }

            const float k = s.current;

            for (; i < n; ++i)
                x[i] = shape(x[i], k);
        }
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        for (int c = 0; c < juce::jmin(C, numChannels); ++c)
        {
            auto& s = values[(size_t) c];
            frame[c] = shape(frame[c], s.current);

            if (s.stepsLeft > 0)
            {
                s.current += s.step;

                if (--s.stepsLeft == 0)
                    s.current = s.target;
            }
        }
    }

    /** Sets the amount (0..1) of every channel; the shaping follows over one second. */
    static void setAmount(void* obj, double amount)
    {
        auto& n = *static_cast<soft_saturator*>(obj);
        n.setShapingValue(amountToShapingValue(amount), true);
    }

    /** Sets k directly on every channel, ramping or at once. */
    void setShapingValue(float k, bool ramp) noexcept
    {
        for (auto& s : values)
            s.set(k, ramp ? rampLength : 0);
    }

    const Smoothed& getChannelValue(int c) const { return values[(size_t) c]; }

private:
    std::array<Smoothed, NumMaxChannels> values {};
    int rampLength = 0;
    int numChannels = 0;
};
} // namespace project
