#pragma once

#include "dsp_network/core/PolyData.h"
#include "dsp_network/nodes/logic/SelectableLogic.h"
#include "toolkit/dsp/Smoother.h"

#include <cmath>

namespace scriptnode::smoothers
{
/** What the three smoothing kinds share: the rate of their steps (one step per processing call,
    so the sample rate divided by the block size) and the smoothing time in milliseconds. */
struct kind_base
{
    double controlRate = 0.0;
    double smoothingTime = 0.0;
};

/** No smoothing: the value is the last target. */
template <int NV>
class no : public kind_base
{
public:
    void prepare(const PrepareSpecs& ps) noexcept { values.prepare(ps); }
    void refreshSmoothingTime() noexcept {}

    float get() const noexcept { return values.get(); }
    void reset() noexcept {}

    void set(double v) noexcept
    {
        for (auto& x : values)
            x = (float) v;
    }

    float advance() noexcept { return values.get(); }

    PolyData<float, NV> values;
};

/** A straight ramp to the target in round(time / (1000 / rate)) steps. The first step after a
    new target still returns the old value, so a ramp of n steps returns the target from call n + 1. */
template <int NV>
class linear_ramp : public kind_base
{
public:
    struct State
    {
        double current = 0.0;
        double target = 0.0;
        double delta = 0.0;
        double stepFactor = 0.0;
        int steps = 0;
        int stepsToGo = 0;
    };

    void prepare(const PrepareSpecs& ps) noexcept { states.prepare(ps); }

    void refreshSmoothingTime() noexcept
    {
        // Halves round to even, as the rest of the engine rounds step counts.
        const int steps = controlRate > 0.0 ? (int) std::nearbyint(smoothingTime / (1000.0 / controlRate)) : 0;

        for (auto& s : states)
        {
            s.steps = juce::jmax(0, steps);
            s.stepFactor = s.steps > 0 ? 1.0 / (double) s.steps : 0.0;
        }
    }

    float get() const noexcept { return (float) states.get().current; }

    void reset() noexcept
    {
        for (auto& s : states)
        {
            s.current = s.target;
            s.stepsToGo = 0;
            s.delta = 0.0;
        }
    }

    void set(double x) noexcept
    {
        for (auto& s : states)
        {
            if (s.steps != 0)
                s.delta = (x - s.current) * s.stepFactor;
            else
            {
                s.current = x;
                s.delta = 0.0;
            }

            s.target = x;
            s.stepsToGo = s.steps;
        }
    }

    float advance() noexcept
    {
        auto& s = states.get();
        const auto before = s.current;

        if (s.stepsToGo > 0)
        {
            // The last step lands on the target itself, not on a sum of rounded deltas.
            s.current = --s.stepsToGo == 0 ? s.target : s.current + s.delta;
        }

        return (float) before;
    }

    PolyData<State, NV> states;
};

/** A one-pole glide towards the target that stops once it is within 0.001 of it. */
template <int NV>
class low_pass : public kind_base
{
public:
    static constexpr float stopDistance = 0.001f;

    struct State
    {
        bool smoothing = false;
        float current = 0.0f;
        float target = 0.0f;
        mivo::Smoother filter;
    };

    void prepare(const PrepareSpecs& ps) noexcept { states.prepare(ps); }

    void refreshSmoothingTime() noexcept
    {
        for (auto& s : states)
        {
            s.filter.prepareToPlay(controlRate);
            s.filter.setSmoothingTime((float) smoothingTime);
        }
    }

    float get() const noexcept { return states.get().current; }

    void reset() noexcept
    {
        for (auto& s : states)
        {
            s.current = s.target;
            s.smoothing = false;
            s.filter.setState(s.target);
        }
    }

    void set(double x) noexcept
    {
        for (auto& s : states)
        {
            if ((float) x != s.target)
            {
                s.target = (float) x;
                s.smoothing = s.target != s.current;
            }
        }
    }

    float advance() noexcept
    {
        auto& s = states.get();
        auto result = s.target;

        if (s.smoothing)
        {
            result = s.filter.smooth(s.target);
            s.current = result;
            s.smoothing = std::abs(result - s.target) > stopDistance;
        }

        return result;
    }

    PolyData<State, NV> states;
};

/** The smoother whose kind follows the node's "Mode" property. All three kinds live inside it,
    so a mode change allocates nothing; a change never glides (the new kind starts at the target). */
template <int NV>
class dynamic : public dynamic_base
{
public:
    enum Kind
    {
        None = 0,
        Linear = 1,
        LowPass = 2
    };

    dynamic() = default;

    /** Binds the voice handler of every kind, then computes the step rate and all coefficients. */
    void prepare(const PrepareSpecs& ps)
    {
        noSmoothing.prepare(ps);
        ramp.prepare(ps);
        lowPass.prepare(ps);
        dynamic_base::prepare(ps.sampleRate, ps.blockSize);
    }

    /** A new time (or rate) reaches the selected kind; the others take it when they are selected. */
    void setSmoothingTime(double ms) override
    {
        smoothingTimeMs = ms;
        refreshSelected();
    }

    float get() const override
    {
        switch (selected)
        {
            case None: return noSmoothing.get();
            case LowPass: return lowPass.get();
            default: return ramp.get();
        }
    }

    void set(double target) override
    {
        lastTarget = target;

        switch (selected)
        {
            case None: noSmoothing.set(target); break;
            case LowPass: lowPass.set(target); break;
            default: ramp.set(target); break;
        }
    }

    void reset() override
    {
        switch (selected)
        {
            case None: noSmoothing.reset(); break;
            case LowPass: lowPass.reset(); break;
            default: ramp.reset(); break;
        }
    }

    float advance() override
    {
        if (! enabled)
            return lastValue;

        float v;

        switch (selected)
        {
            case None: v = noSmoothing.advance(); break;
            case LowPass: v = lowPass.advance(); break;
            default: v = ramp.advance(); break;
        }

        if (v != lastValue)
        {
            lastValue = v;
            changed.store(1, std::memory_order_relaxed);
        }

        return v;
    }

    /** 0 "NoSmoothing", 2 "Low Pass"; 1 and any name outside the list select the linear ramp. */
    void modeChanged(int newModeIndex) override
    {
        selected = newModeIndex == None ? None : newModeIndex == LowPass ? LowPass : Linear;
        refreshSelected();
        set(lastTarget);
        reset();
    }

    void setEnabled(bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }

    Kind getSelectedKind() const noexcept { return selected; }
    float getLastValue() const noexcept { return lastValue; }
    double getLastTarget() const noexcept { return lastTarget; }

    no<NV> noSmoothing;
    linear_ramp<NV> ramp;
    low_pass<NV> lowPass;

private:
    /** Hands the time to the selected kind and recomputes it when the time or the rate changed. */
    void refreshSelected()
    {
        auto refresh = [&](auto& k)
        {
            if (k.smoothingTime != smoothingTimeMs || k.controlRate != controlRate)
            {
                k.smoothingTime = smoothingTimeMs;
                k.controlRate = controlRate;
                k.refreshSmoothingTime();
            }
        };

        switch (selected)
        {
            case None: refresh(noSmoothing); break;
            case LowPass: refresh(lowPass); break;
            default: refresh(ramp); break;
        }
    }

    Kind selected = Linear;
    double lastTarget = 0.0;
    bool enabled = true;
};
} // namespace scriptnode::smoothers
