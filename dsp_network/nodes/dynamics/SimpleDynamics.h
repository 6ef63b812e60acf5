#pragma once

#include "toolkit/RelaxedValue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

/** Small sample-by-sample dynamics processors in double precision: envelope detectors, a compressor,
    a gate and a look-ahead limiter. Used by the dynamics nodes and the dynamics effect module.

    The per-sample steps are inline (node graphs compose many of these); the block forms keep the
    state and the settings in locals so that nothing is reloaded from memory per sample.

    The settings (times, thresholds, ratios) may be set from another thread while the audio thread
    runs a block: they are relaxed atomics, and a block reads each one once.
*/
namespace brasswire_simple
{
/** Added to an envelope input before tracking and removed after, so the state never turns denormal. */
constexpr double dcOffset = 1.0e-25;

/** 20·log10(g), never below -100 dB; exactly -100 dB for g <= 0 (and NaN). */
inline double gainToDb(double gain) noexcept
{
    if (!(gain > 0.0))
        return -100.0;

    // 20·log10(g) through the natural logarithm, which is cheaper per sample.
    constexpr double dbPerNeper = 8.685889638065035; // 20 / ln 10
    return std::max(dbPerNeper * std::log(gain), -100.0);
}

/** 10^(dB/20) above -100 dB, 0 otherwise. */
inline double dbToGain(double dB) noexcept
{
    constexpr double nepersPerDb = 0.11512925464970229; // ln 10 / 20
    return dB > -100.0 ? std::exp(dB * nepersPerDb) : 0.0;
}

//==============================================================================
/** One-pole follower: each step moves a state towards the input by s <- x + c·(s - x). */
class EnvelopeDetector
{
public:
    EnvelopeDetector(double timeConstantMs = 1.0, double sampleRate = 44100.0) noexcept;
    virtual ~EnvelopeDetector() = default;

    /** Times below 0.01 ms (and NaN) are raised to 0.01 ms. */
    virtual void setTimeConstant(double ms) noexcept;
    virtual double getTimeConstant() const noexcept { return timeConstant; }
    virtual void setSampleRate(double sr) noexcept;
    virtual double getSampleRate() const noexcept { return sampleRate; }

    double getCoefficient() const noexcept { return coefficient; }

    void track(double in, double& state) const noexcept { state = in + coefficient * (state - in); }

protected:
    /** coefficient = exp(-1000 / (ms · sampleRate)): a step is 63 % covered after the time constant. */
    virtual void updateCoefficient() noexcept;

    mivo::RelaxedValue<double> sampleRate;
    mivo::RelaxedValue<double> timeConstant;
    mivo::RelaxedValue<double> coefficient { 0.0 };
};

//==============================================================================
/** Attack detector for rising inputs, release detector for falling ones. */
class AttRelEnvelope
{
public:
    AttRelEnvelope(double attackMs, double releaseMs, double sampleRate) noexcept;
    virtual ~AttRelEnvelope() = default;

    virtual void setAttack(double ms) noexcept { attack.setTimeConstant(ms); }
    virtual double getAttack() const noexcept { return attack.getTimeConstant(); }
    virtual void setRelease(double ms) noexcept { release.setTimeConstant(ms); }
    virtual double getRelease() const noexcept { return release.getTimeConstant(); }
    virtual void setSampleRate(double sr) noexcept;
    virtual double getSampleRate() const noexcept { return attack.getSampleRate(); }

    void track(double in, double& state) const noexcept
    {
        if (in > state)
            attack.track(in, state);
        else
            release.track(in, state);
    }

protected:
    EnvelopeDetector attack;
    EnvelopeDetector release;
};

//==============================================================================
/** Hard-knee feed-forward compressor working on the level in decibels. No make-up gain, no look-ahead. */
class SimpleComp : public AttRelEnvelope
{
public:
    SimpleComp() noexcept;

    virtual void setThreshold(double dB) noexcept { threshold = dB; }

    /** Slope of the transfer curve above the threshold (1/ratio), limited to 0..1.
        A non-finite slope (from a ratio of 0) means no compression. */
    virtual void setRatioSlope(double slope) noexcept;

    virtual double getThreshold() const noexcept { return threshold; }
    virtual double getRatioSlope() const noexcept { return ratioSlope; }
    virtual void resetState() noexcept { envDb = dcOffset; }

    /** Sets the slope from a ratio: a ratio that is missing (0), negative, below 1 or not finite
        means no compression rather than a division by zero. */
    void setRatio(double ratio) noexcept;

    void process(double& in1, double& in2, double key) noexcept
    {
        currentGain = step(settings(), key, envDb);
        in1 *= currentGain;
        in2 *= currentGain;
    }

    void process(double& in1, double& in2) noexcept { process(in1, in2, std::max(std::abs(in1), std::abs(in2))); }

    /** process() over a stereo block in place, keyed by the larger magnitude of the two channels. */
    void processBlock(float* left, float* right, int numSamples) noexcept
    {
        double env = envDb, gain = currentGain;
        const Settings s = settings();

        for (int i = 0; i < numSamples; ++i)
        {
            const double a = left[i], b = right[i];
            gain = step(s, std::max(std::abs(a), std::abs(b)), env);
            left[i] = (float) (a * gain);
            right[i] = (float) (b * gain);
        }

        envDb = env;
        currentGain = gain;
    }

    double getGain() const noexcept { return currentGain; }

private:
    /** The settings one step uses, read once. */
    struct Settings
    {
        double threshold, ratioSlope, attack, release;
    };

    Settings settings() const noexcept
    {
        return { threshold, ratioSlope, attack.getCoefficient(), release.getCoefficient() };
    }

    /** Tracks the level over the threshold and returns the gain. */
    static double step(const Settings& s, double key, double& env) noexcept
    {
        const double keyDb = gainToDb(std::abs(key) + dcOffset);
        const double in = std::max(0.0, keyDb - s.threshold) + dcOffset;
        env = in + (in > env ? s.attack : s.release) * (env - in);
        return dbToGain((env - dcOffset) * (s.ratioSlope - 1.0));
    }

    double currentGain = 1.0;
    mivo::RelaxedValue<double> threshold { 0.0 };
    mivo::RelaxedValue<double> ratioSlope { 1.0 };
    double envDb = dcOffset;
};

//==============================================================================
/** Gate: opens (towards gain 1) while the key is above the threshold, closes towards 0 otherwise. */
class SimpleGate : public AttRelEnvelope
{
public:
    SimpleGate() noexcept;

    /** At -100 dB and below the linear threshold is 0, so any non-zero key opens the gate. */
    virtual void setThreshold(double dB) noexcept;
    virtual double getThreshold() const noexcept { return threshold; }
    virtual void resetState() noexcept { env = dcOffset; }

    /** Returns whether the key was above the threshold. */
    bool process(double& in1, double& in2, double key) noexcept
    {
        const bool above = std::abs(key) > thresholdGain;
        track((above ? 1.0 : 0.0) + dcOffset, env);
        currentGain = env - dcOffset;
        in1 *= currentGain;
        in2 *= currentGain;
        return above;
    }

    bool process(double& in1, double& in2) noexcept { return process(in1, in2, std::max(std::abs(in1), std::abs(in2))); }

    /** process() over a stereo block in place, keyed by the larger magnitude of the two channels. */
    void processBlock(float* left, float* right, int numSamples) noexcept
    {
        double e = env, gain = currentGain;
        const double t = thresholdGain;
        const double ca = attack.getCoefficient(), cr = release.getCoefficient();

        for (int i = 0; i < numSamples; ++i)
        {
            const double a = left[i], b = right[i];
            const bool above = std::max(std::abs(a), std::abs(b)) > t;
            const double in = (above ? 1.0 : 0.0) + dcOffset;
            e = in + (in > e ? ca : cr) * (e - in);
            gain = e - dcOffset;
            left[i] = (float) (a * gain);
            right[i] = (float) (b * gain);
        }

        env = e;
        currentGain = gain;
    }

    double getGain() const noexcept { return currentGain; }

private:
    double currentGain = 1.0;
    mivo::RelaxedValue<double> threshold { 0.0 };
    mivo::RelaxedValue<double> thresholdGain { 1.0 };
    double env = dcOffset;
};

//==============================================================================
/** Look-ahead peak limiter: the signal is delayed by the hold (its latency) while the gain reacts. */
class SimpleLimit
{
public:
    /** Detector whose coefficient covers 99 % of a step within the time constant. */
    class FastEnvelope : public EnvelopeDetector
    {
    public:
        using EnvelopeDetector::EnvelopeDetector;

    protected:
        void updateCoefficient() noexcept override;
    };

    static constexpr uint32_t delaySize = 4096;
    static constexpr uint32_t maxHold = delaySize - 1;

    SimpleLimit();
    virtual ~SimpleLimit() = default;

    virtual void setThreshold(double dB) noexcept;

    /** Attack in ms (at least 0.02 ms, NaN included); also sets the look-ahead hold. */
    virtual void setAttack(double ms) noexcept;
    virtual void setRelease(double ms) noexcept { releaseEnv.setTimeConstant(ms); }
    virtual double getThreshold() const noexcept { return threshold; }
    virtual double getAttack() const noexcept { return attackEnv.getTimeConstant(); }
    virtual double getRelease() const noexcept { return releaseEnv.getTimeConstant(); }
    virtual uint32_t getLatencySamples() const noexcept { return hold; }

    /** The hold keeps the length computed at the last setAttack(). */
    virtual void setSampleRate(double sr) noexcept;
    virtual double getSampleRate() const noexcept { return attackEnv.getSampleRate(); }
    virtual void resetState() noexcept;

    /** A sidechain key limits by its magnitude: a negative sample keys as strongly as a positive one. */
    void process(double& in1, double& in2, double key) noexcept
    {
        State s = load();
        currentGain = step(s, std::abs(key), in1, in2);
        store(s);
    }

    void process(double& in1, double& in2) noexcept { process(in1, in2, std::max(std::abs(in1), std::abs(in2))); }

    /** process() over a stereo block in place, keyed by the larger magnitude of the two channels. */
    void processBlock(float* left, float* right, int numSamples) noexcept
    {
        State s = load();
        double gain = currentGain;

        for (int i = 0; i < numSamples; ++i)
        {
            double a = left[i], b = right[i];
            gain = step(s, std::max(std::abs(a), std::abs(b)), a, b);
            left[i] = (float) a;
            right[i] = (float) b;
        }

        currentGain = gain;
        store(s);
    }

    double getGain() const noexcept { return currentGain; }

private:
    /** The state one step changes, held in locals while a block runs. */
    struct State
    {
        double peakHold, env;
        uint32_t peakTimer, cursor;
        double* left;
        double* right;
        // Settings, copied so that the writes into the delay lines cannot make them reload.
        double thresholdGain, attack, release;
        uint32_t hold;
    };

    State load() noexcept
    {
        return { peakHold, env, peakTimer, cursor, delayLines.get(), delayLines.get() + delaySize,
                 thresholdGain, attackEnv.getCoefficient(), releaseEnv.getCoefficient(), hold };
    }

    void store(const State& s) noexcept
    {
        peakHold = s.peakHold;
        env = s.env;
        peakTimer = s.peakTimer;
        cursor = s.cursor;
    }

    /** Follows the held peak, delays the input by the hold and returns the gain it applied. */
    static double step(State& s, double key, double& in1, double& in2) noexcept
    {
        const double k = key > s.thresholdGain ? key : s.thresholdGain;

        if (++s.peakTimer >= s.hold || k > s.peakHold)
        {
            s.peakHold = k;
            s.peakTimer = 0;
        }

        const double c = s.peakHold > s.env ? s.attack : s.release;
        s.env = s.peakHold + c * (s.env - s.peakHold);

        // A linear threshold of 0 (-100 dB) silences the output instead of dividing 0 by a silent envelope.
        double gain;

        if (s.thresholdGain <= 0.0)
            gain = 0.0;
        else
            gain = s.env > 0.0 ? s.thresholdGain / s.env : 1.0;

        // Write before reading, so that a hold of 0 means no delay (not a whole buffer of it).
        s.left[s.cursor] = in1;
        s.right[s.cursor] = in2;
        const uint32_t readIndex = (s.cursor - s.hold) & (delaySize - 1);
        s.cursor = (s.cursor + 1) & (delaySize - 1);

        in1 = s.left[readIndex] * gain;
        in2 = s.right[readIndex] * gain;
        return gain;
    }

    mivo::RelaxedValue<double> threshold { 0.0 };
    mivo::RelaxedValue<double> thresholdGain { 1.0 };
    mivo::RelaxedValue<uint32_t> hold { 0 };
    uint32_t peakTimer = 0;
    double peakHold = 1.0;
    double currentGain = 1.0;
    FastEnvelope attackEnv{ 1.0, 44100.0 };
    FastEnvelope releaseEnv{ 10.0, 44100.0 };
    double env = 1.0;
    uint32_t cursor = 0;

    struct FreeLines
    {
        void operator()(double* lines) const noexcept;
    };

    // Left, then right, delaySize each, as fresh zero pages: a limiter that is made but never
    // prepared (whose reset clears the lines) or run does not touch them.
    std::unique_ptr<double[], FreeLines> delayLines;
};

} // namespace brasswire_simple
