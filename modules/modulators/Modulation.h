#pragma once

#include "modules/core/ProcessorHelpers.h"
#include "modules/modulators/ModulationPlotSink.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace mivo
{
/** The modulation side of a modulator or a modulator chain: how its values combine with the
    others (the mode), how strongly (the intensity) and whether they swing both ways. */
class Modulation : public ModulationSeam
{
public:
    enum Mode
    {
        GainMode = 0,
        PitchMode,
        PanMode,
        OffsetMode,
        numModes
    };

    explicit Modulation(Mode m);
    ~Modulation() override;

    Mode getMode() const noexcept { return mode; }

    /** Pan and offset values add around 0; gain and pitch values multiply around 1. */
    static bool isAdditive(int m) noexcept { return m == PanMode || m == OffsetMode; }
    bool isAdditive() const noexcept { return isAdditive(mode); }
    float getNeutralValue() const noexcept { return isAdditive() ? 0.0f : 1.0f; }

    /** Changes the mode and tells the mode listeners. */
    void setMode(Mode newMode, juce::NotificationType n = juce::sendNotification);

    /** The intensity as stored (pitch: octaves, i.e. semitones / 12). */
    float getIntensity() const noexcept override { return intensity; }

    /** Ramps linearly over the ramp length when one is set, else jumps; then notifies. */
    void setIntensity(float newIntensity) noexcept override;

    /** The smoother of the intensity: a ramp of rampSeconds at the given (control) rate. */
    void resetIntensitySmoother(double rate, double rampSeconds);

    /** The intensity for the next step of the control rate (advances a running ramp). */
    float getNextIntensity(int numSteps) noexcept;
    float getCurrentIntensity() const noexcept { return smoother.getCurrentValue(); }

    bool isBipolar() const noexcept { return bipolar; }
    void setIsBipolar(bool shouldBeBipolar) noexcept { bipolar = shouldBeBipolar; }

    /** A modulator's raw value (0..1) turned into what the chain combines, for an intensity. */
    // Inline: chains call it for every control value of every voice and sub-block.
    float applyIntensity(float v, float i) const noexcept
    {
        switch (mode)
        {
            case GainMode: return bipolar ? juce::jlimit(0.0f, 1.0f, 1.0f + i * (2.0f * v - 1.0f)) : 1.0f - i + i * v;
            case PitchMode: return std::exp2(i * (bipolar ? 2.0f * v - 1.0f : v));
            case PanMode:
            case OffsetMode:
            default: return bipolar ? i * (2.0f * v - 1.0f) : i * v;
        }
    }

    float applyIntensity(float rawValue) const noexcept { return applyIntensity(rawValue, smoother.getCurrentValue()); }

    /** A value channel whose broadcaster is made when it is first asked for: most modulations of
        a module tree (every empty chain) never get a listener. Until then a send only keeps the
        value, which the broadcaster starts with, so a listener added later with its initial value
        hears what it would have heard. */
    template <typename T>
    class LazyBroadcaster
    {
    public:
        LazyBroadcaster() = default;
        ~LazyBroadcaster() { delete made.load(); }

        template <typename Object, typename F>
        void addListener(Object& object, F&& f, bool sendWithInitialValue = true)
        {
            get().addListener(object, std::forward<F>(f), sendWithInitialValue);
        }

        /** As LambdaBroadcaster::sendMessage; never allocates. */
        void sendMessage(juce::NotificationType n, T value)
        {
            LambdaBroadcaster<T>* b = nullptr;

            {
                lambda_detail::ScopedSpin s(flag);
                last = value;
                sent = true;
                b = made.load(std::memory_order_relaxed);
            }

            if (b != nullptr)
                b->sendMessage(n, value);
        }

        /** The broadcaster, made on the first call (off the audio thread). */
        LambdaBroadcaster<T>& get()
        {
            if (auto* b = made.load(std::memory_order_acquire))
                return *b;

            auto fresh = std::make_unique<LambdaBroadcaster<T>>();
            lambda_detail::ScopedSpin s(flag);

            if (auto* b = made.load(std::memory_order_relaxed))
                return *b;

            if (sent)
                fresh->sendMessage(juce::dontSendNotification, last);

            made.store(fresh.get(), std::memory_order_release);
            return *fresh.release();
        }

    private:
        std::atomic<LambdaBroadcaster<T>*> made { nullptr };
        std::atomic_flag flag = ATOMIC_FLAG_INIT;
        T last {};
        bool sent = false;

        JUCE_DECLARE_NON_COPYABLE(LazyBroadcaster)
    };

    /** The intensity's last value, delivered to listeners on the message thread. */
    LazyBroadcaster<float> intensityBroadcaster;
    LazyBroadcaster<int> modeBroadcaster;

    /** The plot that shows this modulation's raw values, or null. The audio thread feeds it, so
        it is set and cleared only under the controller's processing lock. */
    void setPlotter(ModulationPlotSink* p) noexcept { plotter = p; }
    ModulationPlotSink* getPlotter() const noexcept { return plotter; }

    /** Audio thread: hands raw values (0..1) to the plot, when there is one; never allocates. */
    void pushPlotterValues(const float* data, int startIndex, int numValues) noexcept;

protected:
    float intensity = 1.0f;
    bool bipolar = false;

private:
    Mode mode;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother { 1.0f };
    int rampLengthSamples = 0;
    ModulationPlotSink* plotter = nullptr;
};
} // namespace mivo
