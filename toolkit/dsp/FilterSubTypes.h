/*
 * Declares the filter algorithms that MultiChannelFilter takes as its SubType template argument.
 * They share no base class: the engine relies on each one having the same names and signatures, so
 * a missing method shows up only when the template is instantiated. Control values arrive through
 * updateCoefficients(), which the engine calls only after a value, the mode, the sample rate or
 * the channel count has changed. Audio then passes in place through processSamples() for blocks or
 * processFrame() for single frames, using state kept for up to 16 channels. The display lists and
 * biquad designs serve the filter graph, which is computed apart from the audio path.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace mivo
{
/** Display design numbers used by MultiChannelFilter::getApproximateCoefficients(). */
namespace FilterDisplayDesign
{
// A subtype's displayList is indexed by its mode and yields one of these values, which
// getApproximateCoefficients() switches on. The numbers are written out literally in the lists, so
// renumbering an entry here means changing every list as well.
enum
{
    // Has no case of its own in the switch: it reaches the default branch, as does any mode
    // outside the list. That branch fixes Q at 0.7071, so the curve ignores the Q setting, unlike
    // LowPassQ.
    DefaultLowPass = 0,
    LowPassQ = 1,
    HighPassQ = 2,
    // Drawn with Q fixed at 0.7071, so the graph keeps its width when the user turns Q.
    BandPass = 3,
    Peak = 4,
    LowShelf = 5,
    HighShelf = 6,
    AllPass = 7
};
}

/** Biquad designs shared by the biquad subtype and the filter displays.

    Same formulas (and the same float rounding of the gain) as juce::IIRCoefficients' factories,
    so that what the display draws is what the filter does.
*/
namespace BiquadDesign
{
juce::IIRCoefficients lowPass(double sampleRate, double frequency, double q) noexcept;
juce::IIRCoefficients highPass(double sampleRate, double frequency, double q) noexcept;
juce::IIRCoefficients bandPass(double sampleRate, double frequency, double q) noexcept;
juce::IIRCoefficients allPass(double sampleRate, double frequency, double q) noexcept;
// The gain is a linear factor, not decibels, so 1.0 leaves the shelf flat.
juce::IIRCoefficients lowShelf(double sampleRate, double frequency, double q, float gainFactor) noexcept;
juce::IIRCoefficients highShelf(double sampleRate, double frequency, double q, float gainFactor) noexcept;
juce::IIRCoefficients peak(double sampleRate, double frequency, double q, float gainFactor) noexcept;
} // namespace BiquadDesign

/** Channels whose state the filter subtypes keep. */
static constexpr int maxFilterChannels = 16;

//==============================================================================
/** First-order low-pass / high-pass. */
class SimpleOnePoleSubType
{
public:
    // Mode 0 maps to the fixed-Q low-pass curve and mode 1 to the high-pass curve that follows Q.
    static constexpr std::array<int, 2> displayList{ 0, 2 };
    static constexpr int filterBankType = 5;

    SimpleOnePoleSubType() noexcept;

    static juce::Identifier staticNodeId();
    static juce::StringArray getModes();

    // All four parameters are doubles, so swapping q and gain compiles silently; the order here is
    // q, then gain. The engine limits frequency and q after modulation, but hands on gain as
    // modulated, which can lie outside its -18 to 18 setter range.
    void updateCoefficients(double sampleRate, double frequency, double q, double gain) noexcept;
    // render() updates the coefficients first and may then reset for a new channel count before
    // processing the same block. A reset that wiped coefficients would leave that block without
    // them, since the engine recomputes only at the next update. The count can be 0.
    void reset(int numChannels) noexcept;
    // Only stores the mode; the engine marks itself dirty after calling this, so coefficients
    // follow at the next update.
    void setType(int t) noexcept { type = t; }
    // The engine has already clipped the range to the buffer, and numSamples may be 0. The buffer
    // itself can hold more channels than there is state for, so loops over channels have to stop
    // at maxFilterChannels.
    void processSamples(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame(float* frame, int numChannels) noexcept;

    float getA0() const noexcept { return a0; }
    float getB1() const noexcept { return b1; }

private:
    int type = 0;
    int channelCount = maxFilterChannels;
    float lastValues[maxFilterChannels] = {};
    float a0 = 1.0f;
    float b1 = 0.0f;
};

//==============================================================================
/** Six fixed biquad designs; one biquad per channel, each guarded by its own spin lock. */
class StaticBiquadSubType
{
public:
    // Entries follow the order of Mode: Peak is 4 and finds design 4, while LowShelf is 2 and
    // finds design 5. Reordering one without the other draws the wrong curve.
    static constexpr std::array<int, 6> displayList{ 0, 2, 5, 6, 4, 1 };
    static constexpr int filterBankType = 4;

    enum Mode
    {
        LowPass = 0,
        HighPass,
        LowShelf,
        HighShelf,
        Peak,
        // Differs from LowPass in the graph by selecting design 1, whose curve follows Q.
        ResoLow
    };

    StaticBiquadSubType() noexcept = default;

    static juce::Identifier staticNodeId();
    static juce::StringArray getModes();

    void updateCoefficients(double sampleRate, double frequency, double q, double gain) noexcept;
    void reset(int numChannels) noexcept;
    void setType(int t) noexcept;
    void processSamples(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame(float* frame, int numChannels) noexcept;

    const juce::IIRCoefficients& getCoefficients() const noexcept { return coefficients; }

private:
    /** One channel's biquad (transposed direct form II). */
    struct Section
    {
        void setCoefficients(const juce::IIRCoefficients& c) noexcept;
        void clearState() noexcept;
        void processBlock(float* samples, int numSamples) noexcept;

        // juce::SpinLock cannot be copied, so neither this subtype nor an engine built on it can
        // be copied or moved; containers have to construct them in place.
        juce::SpinLock lock;
        float c[5] = {};
        float v1 = 0.0f, v2 = 0.0f;
        bool active = false;
    };

    int numFilters = maxFilterChannels;
    juce::IIRCoefficients coefficients;
    Section filters[maxFilterChannels];
    int type = 0;
};

//==============================================================================
/** Trapezoidal state-variable filter with low, high, band, notch and all-pass outputs. */
class StateVariableFilterSubType
{
public:
    // Notch has no display design of its own and shares entry 3 with BP.
    static constexpr std::array<int, 5> displayList{ 1, 2, 3, 3, 7 };
    static constexpr int filterBankType = 2;

    enum Mode
    {
        LP = 0,
        HP,
        BP,
        Notch,
        Allpass
    };

    StateVariableFilterSubType() noexcept = default;

    static juce::Identifier staticNodeId();
    static juce::StringArray getModes();

    void updateCoefficients(double sampleRate, double frequency, double q, double gain) noexcept;
    void reset(int numChannels) noexcept;
    void setType(int t) noexcept { type = t; }
    void processSamples(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame(float* frame, int numChannels) noexcept;

    float getDamping() const noexcept { return k; }

private:
    // c indexes the per-channel arrays directly and must lie in 0 to 15.
    float processSample(float x, int c) noexcept;

    int type = 0;
    float x1[maxFilterChannels] = {};
    float band[maxFilterChannels] = {};
    float low[maxFilterChannels] = {};
    float k = 1.0f;
    float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    float apH = 0.0f, apD = 1.0f, apG = 0.0f, apR = 0.0f;
};

//==============================================================================
/** State-variable equaliser whose coefficients glide by 1 % per sample towards their targets. */
class StateVariableEqSubType
{
public:
    static constexpr std::array<int, 5> displayList{ 1, 2, 5, 6, 4 };
    // LinkwitzRiley uses -1 too, so this value does not identify a subtype.
    static constexpr int filterBankType = -1;

    enum Mode
    {
        LowPass = 0,
        HighPass,
        LowShelf,
        HighShelf,
        Peak
    };

    StateVariableEqSubType() noexcept = default;

    static juce::Identifier staticNodeId();
    static juce::StringArray getModes();

    void updateCoefficients(double sampleRate, double frequency, double q, double gain) noexcept;
    void reset(int numChannels) noexcept;
    void setType(int t) noexcept { type = t; }
    void processSamples(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame(float* frame, int numChannels) noexcept;

    struct Coefficients
    {
        double m0 = 0.0, m1 = 0.0, m2 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    };

    const Coefficients& getTargetCoefficients() const noexcept { return target; }
    const Coefficients& getCurrentCoefficients() const noexcept { return current; }

private:
    struct ChannelState
    {
        double ic1eq = 0.0, ic2eq = 0.0;
        double lastInput = 0.0, lastBand = 0.0, lastLow = 0.0, lastDiff = 0.0;
    };

    // A gap that shrinks by 1 % per sample is still about 37 % of its size after 100 samples (0.99
    // to the power 100) and only creeps towards zero, hence the separate snap in settleIfClose().
    static void glide(Coefficients& c, const Coefficients& t) noexcept;
    static double processSample(double x, ChannelState& s, const Coefficients& c) noexcept;

    /** Snaps the coefficients to their targets once they are within rounding of them. */
    void settleIfClose() noexcept;

    int type = 0;
    bool settled = false; ///< current == target: no glide until the targets change
    double A = 1.0;
    double sqrtA = 1.0;
    // One pair serves all channels. Advancing current once per channel instead of once per sample
    // would make the glide depend on the channel count and give channels different coefficients.
    Coefficients target, current;
    ChannelState state[maxFilterChannels];
};

//==============================================================================
/** Fourth-order Linkwitz-Riley crossover section (low, high or their sum). */
class LinkwitzRiley
{
public:
    // The sum of both Linkwitz-Riley halves has a flat magnitude and only shifts phase, so mode 2
    // is drawn as an all-pass.
    static constexpr std::array<int, 3> displayList{ 0, 2, 7 };
    static constexpr int filterBankType = -1;

    LinkwitzRiley() noexcept = default;

    static juce::Identifier staticNodeId();
    static juce::StringArray getModes();

    void updateCoefficients(double sampleRate, double frequency, double q, double gain) noexcept;
    void reset(int numChannels) noexcept;
    void setType(int t) noexcept { type = t; }
    void processSamples(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame(float* frame, int numChannels) noexcept;

private:
    struct History
    {
        double xm1 = 0.0, xm2 = 0.0, xm3 = 0.0, xm4 = 0.0;
        double ym1 = 0.0, ym2 = 0.0, ym3 = 0.0, ym4 = 0.0;
    };

    // Low and high outputs have the same poles, so one feedback set serves both and only the
    // five-term input sets differ.
    struct Coefficients
    {
        double b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0;
        double lowA[5] = {};
        double highA[5] = {};
    };

    // a must point to five values, lowA or highA, and h must be the matching history of the same
    // channel. The recursion feeds on its own past outputs, so crossing the two would corrupt
    // both.
    static double runSection(double x, const double* a, const Coefficients& c, History& h) noexcept;
    static float mix(double low, double high, int type) noexcept;
    float processSample(float x, int channel) noexcept;

    // Not re-entrant: code that holds it must not call another method that takes it, or the thread
    // spins forever.
    juce::SpinLock lock;
    Coefficients coeffs;
    History highHistory[maxFilterChannels];
    History lowHistory[maxFilterChannels];
    int type = 0;
};

//==============================================================================
/** Four one-pole stages with resonance feedback (double precision). */
class MoogFilterSubType
{
public:
    static constexpr std::array<int, 3> displayList{ 1, 1, 1 };
    static constexpr int filterBankType = 0;

    MoogFilterSubType() noexcept;

    static juce::Identifier staticNodeId();
    static juce::StringArray getModes();

    void updateCoefficients(double sampleRate, double frequency, double q, double gain) noexcept;
    void reset(int numChannels) noexcept;
    // The mode has no effect on the sound. The engine still stores it and marks itself dirty, so a
    // mode change costs one recalculation with unchanged values.
    void setType(int) noexcept {}
    void processSamples(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame(float* frame, int numChannels) noexcept;

    double getResonance() const noexcept { return resonance; }

private:
    float processSample(float x, int c) noexcept;

    double in1[maxFilterChannels] = {}, in2[maxFilterChannels] = {}, in3[maxFilterChannels] = {},
           in4[maxFilterChannels] = {};
    double out1[maxFilterChannels] = {}, out2[maxFilterChannels] = {}, out3[maxFilterChannels] = {},
           out4[maxFilterChannels] = {};
    double f = 0.0, f4 = 0.0, decay = 0.0, feedback = 0.0, fc = 0.0, resonance = 0.0;
};

//==============================================================================
/** 24 dB ladder low-pass in single precision. */
class LadderSubType
{
public:
    // Only mode 0 finds the curve that follows Q. The engine starts at mode -1, so until
    // setType(0) is called the graph shows the fixed-Q low-pass.
    static constexpr std::array<int, 1> displayList{ 1 };
    static constexpr int filterBankType = 1;

    LadderSubType() noexcept = default;

    static juce::Identifier staticNodeId();
    static juce::StringArray getModes();

    void updateCoefficients(double sampleRate, double frequency, double q, double gain) noexcept;
    void reset(int numChannels) noexcept;
    void setType(int) noexcept {}
    void processSamples(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame(float* frame, int numChannels) noexcept;

    float getCutoff() const noexcept { return cutoff; }
    float getResonance() const noexcept { return resonance; }

private:
    float processSample(float x, int c) noexcept;

    // The channel comes first, which keeps the four values of one channel next to each other.
    float stage[maxFilterChannels][4] = {};
    float cutoff = 0.0f;
    float resonance = 0.0f;
};

//==============================================================================
/** Six-stage phaser with feedback; the output is dry plus wet. */
class PhaseAllpassSubType
{
public:
    static constexpr std::array<int, 1> displayList{ 7 };
    static constexpr int filterBankType = 6;

    /** Loop gain limit: the raw mapping reaches 1.0002 at the highest Q, which would diverge. */
    static constexpr float maxFeedback = 0.99f;

    PhaseAllpassSubType() noexcept = default;

    static juce::Identifier staticNodeId();
    static juce::StringArray getModes();

    void updateCoefficients(double sampleRate, double frequency, double q, double gain) noexcept;
    void reset(int numChannels) noexcept;
    void setType(int) noexcept {}
    void processSamples(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame(float* frame, int numChannels) noexcept;

private:
    // Each channel carries its own coefficients along with its state, so a parameter change has to
    // reach every chain in use, not one shared set.
    struct Chain
    {
        float process(float x) noexcept;

        struct Stage
        {
            float a = 0.0f;
            float memory = 0.0f;
        };

        // Each first-order all-pass turns the phase by up to 180 degrees, 1080 in total. Without
        // feedback, dry plus wet therefore cancels at 180, 540 and 900 degrees, giving three
        // notches.
        Stage stages[6];
        float delay = 0.0f;
        // The all-pass stages keep the level, so this factor alone sets how fast the loop dies
        // away: at 0.99 it takes about 69 trips to halve.
        float feedback = 0.0f;
        float frequency = 0.0f;
        float zm1 = 0.0f;
    };

    int channelCount = maxFilterChannels;
    Chain chains[maxFilterChannels];
};

//==============================================================================
/** Ring modulator: a sine at the cutoff frequency mixed in by Q. */
class RingmodFilterSubType
{
public:
    static constexpr std::array<int, 1> displayList{ 7 };
    static constexpr int filterBankType = 7;

    RingmodFilterSubType() noexcept = default;

    static juce::Identifier staticNodeId();
    static juce::StringArray getModes();

    void updateCoefficients(double sampleRate, double frequency, double q, double gain) noexcept;
    // The channel count is irrelevant because one oscillator serves all channels. Speed and mix
    // are kept, so the sine restarts from zero phase without needing a coefficient update.
    void reset(int numChannels) noexcept { phase = 0.0; }
    void setType(int) noexcept {}
    void processSamples(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void processFrame(float* frame, int numChannels) noexcept;

    float getMix() const noexcept { return mix; }

private:
    double phaseDelta = 0.0;
    // Shared by all channels: block code that works channel by channel has to start each from the
    // same phase and store the end phase once, or the channels drift apart.
    double phase = 0.0;
    float mix = 1.0f;
};

} // namespace mivo
