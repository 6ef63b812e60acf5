#pragma once

#include "dsp_network/core/PolyData.h"
#include "dsp_network/data/DisplayBuffer.h"
#include "dsp_network/nodes/envelope/EnvelopeBase.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode::envelope
{
namespace pimpl
{
/** One voice of the attack-release envelope: an exponential state towards the gate's target, a
    linear ramp beside it, and the curve that blends the two. */
struct SimpleArState
{
    void refresh() noexcept
    {
        times.calculateCoefficients();

        if (times.attack == 0.0f)
            times.attackCoefficient = 0.0;

        steps.calculate(times);
    }

    void clear() noexcept
    {
        active = moving = false;
        value = 0.0;
        target = 0.0f;
        lastValue = 0.0f;
        linear = 0.0;
    }

    void setGate(bool on) noexcept
    {
        if (on && target != 1.0f)
        {
            target = 1.0f;
            moving = true;
        }
        else if (! on && target == 1.0f)
        {
            target = 0.0f;
            moving = true;
        }
    }

    float shape() const noexcept
    {
        if (curve < 0.5f)
            return (1.0f - 2.0f * curve) * lastValue + 2.0f * curve * (float) linear;

        if (curve > 0.5f)
        {
            const auto m = (curve - 0.5f) * 2.0f;
            return m * std::pow((float) linear, 3.1415927f) + (1.0f - m) * (float) linear;
        }

        return (float) linear;
    }

    /** One step: the value that multiplies the sample. */
    float tick() noexcept
    {
        float out;
        tickBlock(&out, 1);
        return out;
    }

    /** n steps into out (the values of n calls of tick(), within rounding). While the state moves,
        the coefficient and the direction stay the same (the value never crosses its target), so
        they are taken once per run; four steps are computed from the same start, which keeps the
        per-sample recursion off the critical path. A settled state writes its target. */
    void tickBlock(float* out, int n) noexcept
    {
        int i = 0;

        while (i < n && moving)
        {
            const auto t = (double) target;
            const auto c = value < t ? times.attackCoefficient : times.releaseCoefficient;
            const auto bias = t * (1.0 - c);
            const auto delta = target == 1.0f ? steps.attackStep : -steps.releaseStep;

            // Most of a stage lies well before the settling point: those steps need no check
            // (worth finding out only for a run of several steps).
            if (const auto k = n - i >= 8 ? juce::jmin(n - i, stepsBeforeSettling(t, c)) : 0; k > 0)
            {
                tickUnsettled(out + i, k, c, bias, delta);
                i += k;
            }

            auto step = [&](double v, double l) noexcept
            {
                linear = juce::jlimit(0.0, 1.0, l);
                value = v;
                lastValue = (float) value;
                out[i++] = shape();

                if (std::abs(target - lastValue) <= 0.0001f)
                    moving = false;

                return moving;
            };

            const auto c2 = c * c, c3 = c2 * c, c4 = c3 * c;
            const double vBias[4] = { bias, bias * (1.0 + c), bias * (1.0 + c + c2), bias * (1.0 + c + c2 + c3) };
            const double cPow[4] = { c, c2, c3, c4 };

            while (i + 4 <= n && moving)
            {
                const auto v0 = value, l0 = linear;
                double v[4], l[4];

                for (int j = 0; j < 4; ++j)
                {
                    v[j] = v0 * cPow[j] + vBias[j];
                    l[j] = l0 + (double) (j + 1) * delta;
                }

                for (int j = 0; j < 4; ++j)
                    if (! step(v[j], l[j]))
                        break;
            }

            while (i < n && moving)
                step(value * c + bias, linear + delta);

            active = moving || target == 1.0f;
        }

        for (; i < n; ++i)
            out[i] = target;
    }

    /** Steps from now that certainly end before the value comes within 0.0001 of its target
        (with room for rounding), 0 when that may happen soon. */
    int stepsBeforeSettling(double t, double c) const noexcept
    {
        const auto distance = std::abs(t - value);

        if (! (c > 0.0 && c < 1.0) || distance <= 0.00011)
            return 0;

        const auto steps = std::log(0.00011 / distance) / std::log(c);
        return steps > 2.0 ? (int) juce::jmin(steps - 2.0, 1.0e9) : 0;
    }

    /** k steps known not to settle: the same values as step by step, with the curve chosen once. */
    void tickUnsettled(float* out, int k, double c, double bias, double delta) noexcept
    {
        if (curve < 0.5f)
        {
            const auto a = 1.0f - 2.0f * curve;
            const auto b = 2.0f * curve;
            runUnsettled(out, k, c, bias, delta, [a, b](double v, double l) { return a * (float) v + b * (float) l; });
        }
        else if (curve > 0.5f)
        {
            const auto m = (curve - 0.5f) * 2.0f;
            runUnsettled(out, k, c, bias, delta, [m](double, double l)
            {
                return m * std::pow((float) l, 3.1415927f) + (1.0f - m) * (float) l;
            });
        }
        else
        {
            runUnsettled(out, k, c, bias, delta, [](double, double l) { return (float) l; });
        }
    }

    template <typename Shape>
    void runUnsettled(float* out, int k, double c, double bias, double delta, Shape&& shapeOf) noexcept
    {
        // Four steps from the same start keep the recursion off the critical path.
        const auto c2 = c * c, c3 = c2 * c, c4 = c3 * c;
        const double vBias[4] = { bias, bias * (1.0 + c), bias * (1.0 + c + c2), bias * (1.0 + c + c2 + c3) };
        const double cPow[4] = { c, c2, c3, c4 };
        auto v = value, l = linear;
        int i = 0;

        for (; i + 4 <= k; i += 4)
        {
            for (int j = 0; j < 4; ++j)
                out[i + j] = shapeOf(v * cPow[j] + vBias[j], juce::jlimit(0.0, 1.0, l + (double) (j + 1) * delta));

            v = v * c4 + vBias[3];
            l = juce::jlimit(0.0, 1.0, l + 4.0 * delta);
        }

        for (; i < k; ++i)
        {
            v = v * c + bias;
            l = juce::jlimit(0.0, 1.0, l + delta);
            out[i] = shapeOf(v, l);
        }

        value = v;
        linear = l;
        lastValue = (float) v;
    }

    AttackReleaseTimes times;
    LinearSteps steps;
    double value = 0.0;
    float target = 0.0f;
    float lastValue = 0.0f;
    double linear = 0.0;
    bool active = false;
    bool moving = false;
    float curve = 0.0f;
};

/** The display side of the attack-release envelope: the settings its display draws, and the
    ring buffer's property object that turns them into a curve. */
class simple_ar_base : public data::display_buffer_base
{
public:
    static constexpr int PropertyObjectId = 2001;

    /** The envelope's curve as the display draws it: 1024 values of a fresh voice held until it
        settles, then released. */
    class PropertyObject : public data::NamedRingBufferProperties
    {
    public:
        static constexpr int NumPreviewValues = 1024;

        explicit PropertyObject(mivo::SimpleRingBuffer::WriterBase* w)
            : NamedRingBufferProperties(w, PropertyObjectId, NumPreviewValues, 1)
        {
        }

        /** The writer as an attack-release envelope, null for any other writer. */
        simple_ar_base* getEnvelope() const { return dynamic_cast<simple_ar_base*>(getWriter()); }

        void transformReadBuffer(juce::AudioSampleBuffer& b) override
        {
            if (auto* e = getEnvelope())
                e->renderPreview(b);
        }
    };

    int getPropertyObjectId() const override { return PropertyObjectId; }

    /** Writes the preview curve into the first channel (as many values as fit, at most 1024). */
    void renderPreview(juce::AudioSampleBuffer& b) const
    {
        if (b.getNumChannels() == 0)
            return;

        SimpleArState s;
        s.times.attack = (float) displayAttack;
        s.times.release = (float) displayRelease;
        s.times.sampleRate = 512.0 / ((displayAttack + displayRelease) * 0.001 + 0.1);
        s.curve = (float) displayCurve;
        s.refresh();
        s.setGate(true);

        auto* out = b.getWritePointer(0);
        const int n = juce::jmin(b.getNumSamples(), PropertyObject::NumPreviewValues);

        for (int i = 0; i < n; ++i)
        {
            if (s.target == 1.0f && ! s.moving)
                s.setGate(false);

            out[i] = s.tick();
        }
    }

    double displayAttack = 10.0;
    double displayRelease = 10.0;
    double displayCurve = 0.0;
};
} // namespace pimpl

/** A two-stage envelope: rises towards 1 while the gate is on, falls towards 0 when it goes off;
    multiplies the signal and sends its value and gate. */
template <int NV, typename P>
class simple_ar : public pimpl::envelope_base<P>, public pimpl::simple_ar_base
{
public:
    using Base = pimpl::envelope_base<P>;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("simple_ar");
        return id;
    }

    static constexpr int ChunkSize = 64;
    static constexpr int NumDisplayBuffers = 1;

    static juce::String getDescription() { return "A simple attack / release envelope"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isProcessingMivoEvent() { return true; }

    simple_ar() : pimpl::envelope_base<P>(getStaticId()) {}

    void prepare(PrepareSpecs ps)
    {
        states.prepare(ps);

        for (auto& s : states)
        {
            s.times.sampleRate = ps.sampleRate;
            s.refresh();
        }

        reset();
    }

    void reset()
    {
        this->keysHeld = 0;

        for (auto& s : states)
            s.clear();

        this->outputs.call(1, 0.0);
        this->outputs.call(0, 0.0);
    }

    void process(ProcessDataDyn& d)
    {
        auto& s = states.get();
        const auto wasActive = s.active;

        if (! s.moving)
        {
            // Settled: a constant gain (nothing changes in the state).
            if (s.target != 1.0f)
                for (int c = 0; c < juce::jmin(2, d.getNumChannels()); ++c)
                    juce::FloatVectorOperations::multiply(d.getChannel(c), s.target, d.getNumSamples());
        }
        else
        {
            float gains[ChunkSize];

            for (int pos = 0; pos < d.getNumSamples(); pos += ChunkSize)
            {
                const auto k = juce::jmin(ChunkSize, d.getNumSamples() - pos);
                s.tickBlock(gains, k);

                // One channel, or the first two of any other count.
                for (int c = 0; c < juce::jmin(2, d.getNumChannels()); ++c)
                    juce::FloatVectorOperations::multiply(d.getChannel(c) + pos, gains, k);
            }
        }

        this->sendOutputs(wasActive, s.active, s.lastValue);
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        auto& s = states.get();
        const auto wasActive = s.active;
        const auto v = s.tick();

        for (auto& x : frame)
            x *= v;

        this->sendOutputs(wasActive, s.active, s.lastValue);
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        if constexpr (NV > 1)
        {
            if (e.isNoteOn())
                setGate(this, 1.0);
            else if (e.isNoteOff())
                setGate(this, 0.0);
        }
        else
        {
            const auto change = this->handleKeyEvent(e);

            if (change != Base::GateChange::None)
                setGate(this, change == Base::GateChange::On ? 1.0 : 0.0);
        }
    }

    static void setAttack(void* obj, double v)
    {
        auto& n = *static_cast<simple_ar*>(obj);
        n.displayAttack = v;
        n.postContentChange(0);

        for (auto& s : n.states)
        {
            s.times.attack = (float) v;
            s.refresh();
        }
    }

    static void setRelease(void* obj, double v)
    {
        auto& n = *static_cast<simple_ar*>(obj);
        n.displayRelease = v;
        n.postContentChange(1);

        for (auto& s : n.states)
        {
            s.times.release = (float) v;
            s.refresh();
        }
    }

    static void setGate(void* obj, double v)
    {
        auto& n = *static_cast<simple_ar*>(obj);
        n.postDisplayIndex(v > 0.5 ? 1.0f : 0.0f);

        for (auto& s : n.states)
            s.setGate(v > 0.5);
    }

    static void setAttackCurve(void* obj, double v)
    {
        auto& n = *static_cast<simple_ar*>(obj);
        n.displayCurve = juce::jlimit(0.0, 1.0, v);
        n.postContentChange(3);

        for (auto& s : n.states)
            s.curve = (float) n.displayCurve;
    }

    void createParameters(ParameterDataList& list)
    {
        parameter::add(list, this, 0, parameter::make("Attack", 0.0, 1000.0, 0.1, 10.0, 100.0), setAttack);
        parameter::add(list, this, 1, parameter::make("Release", 0.0, 1000.0, 0.1, 10.0, 100.0), setRelease);

        parameter::add(list, this, 2, parameter::make("Gate", 0.0, 1.0, 1.0, 0.0), setGate);
        parameter::add(list, this, 3, parameter::make("AttackCurve", 0.0, 1.0, 0.0, 0.0), setAttackCurve);
    }

    PolyData<pimpl::SimpleArState, NV> states;
};
} // namespace scriptnode::envelope
