// Cost per stereo block of 512 samples at 48 kHz of the built-in script DSP modules, each in three
// forms, next to a plain C++ loop that does the same arithmetic and, where JUCE has one, the JUCE
// class that does the same job:
//   ScriptDsp/<module>/module     the module's own processBlock (the figure held to 1.2x the loop)
//   ScriptDsp/<module>/instance   through the script instance: lock, two sanitising passes, module
//   ScriptDsp/<module>/plain      the plain loop
//   ScriptDsp/<module>/juce       biquad: dsp::IIR::Filter; allpass: dsp::FirstOrderTPTFilter;
//                                 delay: dsp::DelayLine; smoothed_gainer: SmoothedValue gain;
//                                 sine: dsp::Oscillator; peak_meter: AudioBuffer::getMagnitude
//   ScriptDsp/sanitise/engine     the instance's two sanitising passes over both channels alone
//   ScriptDsp/sanitise/juce       two passes of FloatVectorOperations::clip over both channels
// Before timing, every benchmark checks its output against the plain loop on the same input (the
// random modules: against the loop's bounds) and stops with an error when they differ.

#include "scripting/dsp/MivoCoreDspFactory.h"
#include "scripting/interpreter/wrappers/DspModuleGlue.h"
#include "toolkit/FloatSanitizers.h"
#include "toolkit/buffers/VariantBuffer.h"

#include "bench/BenchCommon.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
// Blocks compared after the settling blocks: 40 x 512 = 20480 samples per channel.
constexpr int numCheckedBlocks = 40;

// compareWithPlain builds two of these and feeds one to the plain loop and the other to the
// candidate, so two instances have to give the same blocks. That holds while the arguments here
// stay fixed.
struct Signal : public mivo::bench::FixedBlock
{
    Signal() : FixedBlock(noise(numChannels, blockSize, 4321, 0.5f)) {}
};

/** A block whose two channels are the same noise, for generators that write both channels alike. */
struct MonoSignal : public mivo::bench::FixedBlock
{
    // The random source has a fixed seed, so separate instances carry the same noise, from -0.5 up
    // to just under 0.5. Channel 1 is left at zero because drawing for it too would give it
    // different noise; the constructor body fills it from channel 0.
    MonoSignal() : FixedBlock(numChannels, blockSize, [random = juce::Random(99)](int c, int) mutable {
        return c == 0 ? random.nextFloat() - 0.5f : 0.0f;
    })
    {
        source.copyFrom(1, 0, source, 0, 0, blockSize);
    }
};

using Processor = std::function<void(juce::AudioBuffer<float>&)>;
using Parameters = std::vector<std::pair<int, float>>;

//==============================================================================
// The plain loops.

struct PlainDelay
{
    // The delay in samples has to lie between 0 and 65535, since the read position wraps within a
    // line of 65536.
    explicit PlainDelay(int d) : delay(d) {}

    void operator()(juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = b.getWritePointer(c);
            auto& line = lines[(size_t) c];
            // Both channels start from the same stored position, so the index runs in a local copy
            // and the member moves on once, after the channel loop.
            int w = writeIndex;

            for (int i = 0; i < blockSize; ++i)
            {
                // Writing comes before reading, so a delay of 0 would return the current sample
                // and not one from 65536 samples ago.
                line[(size_t) w] = x[i];
                // The mask wraps a negative position to the end of the line: with w = 50 and a
                // delay of 100, -50 & 65535 is 65486. It works as a modulo because the line length
                // is a power of two, so the length and the masks have to change together.
                x[i] = line[(size_t) ((w - delay) & 65535)];
                w = (w + 1) & 65535;
            }
        }

        writeIndex = (writeIndex + blockSize) & 65535;
    }

    int delay;
    int writeIndex = 0;
    std::vector<std::vector<float>> lines = std::vector<std::vector<float>>(2, std::vector<float>(65536, 0.0f));
};

struct PlainSmoother
{
    // x is the weight of the previous output. For 20 ms the corner is 1000 / 20 = 50 Hz, so x =
    // exp(-2 pi x 50 / 48000), about 0.9935, and a new sample enters with a weight of about
    // 0.0065.
    explicit PlainSmoother(float ms) : x(std::exp(-6.2831855f * (1000.0f / ms) / (float) sampleRate)) {}

    void operator()(juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* d = b.getWritePointer(c);
            float y = state[c];

            for (int i = 0; i < blockSize; ++i)
                d[i] = y = d[i] * (1.0f - x) + y * x;

            state[c] = y;
        }
    }

    float x;
    float state[2] = {};
};

struct PlainGainer
{
    // The factor is 1.0f - 0.99f as a float, the share of the target that one step of the one-pole
    // lets in. The gain therefore settles at the requested value: 0.5 x 0.00999999 / 0.00999999 =
    // 0.5.
    explicit PlainGainer(float gain) : target(gain * 0.009999990463256836f) {}

    void operator()(juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer(0);
        auto* r = b.getWritePointer(1);
        float v = g;

        // Both channels are scaled in one loop because they share the gain of that sample; a loop
        // per channel would advance the smoothing twice per block.
        for (int i = 0; i < blockSize; ++i)
        {
            v = 0.99f * v + target;
            l[i] *= v;
            r[i] *= v;
        }

        g = v;
    }

    float target;
    float g = 0.0f;
};

/** A first-order allpass stage with a coefficient that a linear ramp of rampSteps moves. */
struct PlainAllpassStage
{
    /** As juce::SmoothedValue::setTargetValue: an unchanged target keeps the running ramp. */
    void setTargets(float l, float r, int rampSteps)
    {
        // Sets where the coefficients go, in steps counted in blocks, since operator() takes one
        // step per call. rampSteps has to be positive: it is a divisor and the countdown. With g
        // at 0, a target of 0.5 and 28 steps, a step is about 0.0179.
        const float ts[] = { l, r };

        for (int c = 0; c < 2; ++c)
        {
            if (ts[c] == target[c])
                continue;

            target[c] = ts[c];
            step[c] = (target[c] - g[c]) / (float) rampSteps;
            countdown[c] = rampSteps;
        }
    }

    void operator()(juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
        {
            // The final step assigns the target itself, so rounding errors of the added steps do
            // not remain in the coefficient. Once the countdown is 0 the coefficient rests.
            if (countdown[c] > 0)
                g[c] = --countdown[c] > 0 ? g[c] + step[c] : target[c];

            // k is the pole of the stage, so its magnitude must stay below 1 for the filter to be
            // stable. The limit applies to the local value alone; g keeps ramping unclamped.
            const float k = juce::jlimit(-0.999f, 0.999f, g[c]);
            auto* d = b.getWritePointer(c);
            float s = state[c];

            for (int i = 0; i < blockSize; ++i)
            {
                // y needs the old state and the state needs the new y, and both need the input
                // sample, so d[i] may be overwritten only after these two lines.
                const float y = s - k * d[i];
                s = k * y + d[i];
                d[i] = y;
            }

            state[c] = s;
        }
    }

    float g[2] = {}, target[2] = {}, step[2] = {}, state[2] = {};
    int countdown[2] = {};
};

// Scales the side signal by width. At width 1 the samples come back unchanged apart from rounding,
// and at 0 both channels become the mean. With l = 0.4, r = 0.2 and width 1.5, s = (0.1 - 0.2) x
// 1.5 = -0.15, which gives 0.45 and 0.15. The grouping of the sums matters: the ms_encoder case is
// compared with a tolerance of 0.
void plainMidSide(juce::AudioBuffer<float>& b, float width)
{
    auto* l = b.getWritePointer(0);
    auto* r = b.getWritePointer(1);

    for (int i = 0; i < blockSize; ++i)
    {
        const float hl = l[i] * 0.5f, hr = r[i] * 0.5f;
        const float s = (hr - hl) * width;
        l[i] = (hl + hr) - s;
        r[i] = (hl + hr) + s;
    }
}

struct PlainStereo
{
    PlainStereo(float amount, float w) : width(w)
    {
        // Rest positions of the coefficients, one row per stage and one column per channel. An
        // amount of 0.5 puts the first stage at 0.2 and 0.435, and the modulation depth at 0.0065.
        const float shares[3][2] = { { 0.4f, 0.87f }, { 0.93f, 0.83f }, { 0.23f, 0.7f } };

        for (int s = 0; s < 3; ++s)
            for (int c = 0; c < 2; ++c)
                base[s][c] = shares[s][c] * amount;

        depth = 0.013f * amount;
    }

    void operator()(juce::AudioBuffer<float>& b)
    {
        const double speeds[3][2] = { { 0.84, 0.53 }, { 0.74, 0.33 }, { 0.24, 0.07 } };
        // 0.3 seconds expressed in blocks: 0.3 x 48000 / 512 = 28.125, rounded down to 28.
        const int rampSteps = (int) std::floor(0.3 * sampleRate / blockSize);
        // The clock moves before the sines are read, so the first block already uses the time 512
        // / 48000, about 0.0107 s. Moving it to the end would shift the modulation by one block
        // against the module.
        time += blockSize / sampleRate;

        for (int s = 0; s < 3; ++s)
        {
            // The sine moves the target from block to block, and a changed target restarts the
            // 28-step ramp. The coefficient thus covers 1/28 of the remaining distance per block
            // and trails the sine. The stages run in series, each on the output of the one before.
            stages[s].setTargets((float) std::sin(speeds[s][0] * time) * depth + base[s][0],
                                 (float) std::sin(speeds[s][1] * time) * depth + base[s][1], rampSteps);
            stages[s](b);
        }

        plainMidSide(b, width);
    }

    float width, depth;
    float base[3][2] = {};
    double time = 0.0;
    PlainAllpassStage stages[3];
};

struct PlainSine
{
    // The phase step in radians per sample: 1000 Hz at 48 kHz gives 2 pi / 48, about 0.131. The
    // phase is a double and is not wrapped, so it grows for as long as the generator runs.
    PlainSine(double frequency, float a) : increment(juce::MathConstants<double>::twoPi * frequency / sampleRate), amplitude(a) {}

    void operator()(juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer(0);
        double p = phase;

        for (int i = 0; i < blockSize; ++i)
        {
            l[i] += (float) std::sin(p) * amplitude;
            p += increment;
        }

        phase = p;
        // The sine is added to the left channel alone and the sum is copied over the right one, so
        // whatever the right channel held is lost. The sine case therefore uses the input whose
        // channels are equal.
        b.copyFrom(1, 0, b, 0, 0, blockSize);
    }

    double increment;
    float amplitude;
    double phase = 0.0;
};

// Adds one random value per frame to both channels, between -gain and gain. A default juce::Random
// seeds itself randomly, so two runs give different samples and the output can be checked against
// a bound but not sample by sample.
struct PlainNoise
{
    explicit PlainNoise(float g) : gain(g) {}

    void operator()(juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer(0);
        auto* r = b.getWritePointer(1);
        const float g = gain;

        for (int i = 0; i < blockSize; ++i)
        {
            const float n = (2.0f * random.nextFloat() - 1.0f) * g;
            l[i] += n;
            r[i] += n;
        }
    }

    float gain;
    juce::Random random;
};

struct PlainPeakMeter
{
    void operator()(juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* d = b.getReadPointer(c);
            float m = 0.0f;

            for (int i = 0; i < blockSize; ++i)
                m = juce::jmax(m, std::abs(d[i]));

            // A louder block raises the level at once; otherwise the level decays by the
            // multiplier but not below the block's own peak. A level of 1.0 followed by silence
            // reads about 0.331, then 0.109.
            peak[c] = m > peak[c] ? m : juce::jmax(m, peak[c] * multiplier);
        }
    }

    // Converts a decay of 0.3 per 512 samples at 44.1 kHz to the block length and rate used here,
    // so the fall per second stays the same: 0.3 to the power of 44100 / 48000 is about 0.331.
    float multiplier = (float) std::pow((double) 0.3f, (blockSize / sampleRate) / (512.0 / 44100.0));
    float peak[2] = {};
};

// Sums six harmonics of a fundamental that advances 0.03 radians per sample, about 229 Hz at 48
// kHz. The input is overwritten, not added to. The target vector needs at least six entries, since
// the loop reads six without checking its size.
struct PlainAdditive
{
    explicit PlainAdditive(std::vector<float> t) : targets(std::move(t)) {}

    void operator()(juce::AudioBuffer<float>& b)
    {
        auto* l = b.getWritePointer(0);
        double p = phase;

        for (int i = 0; i < blockSize; ++i)
        {
            float sum = 0.0f;

            for (int k = 0; k < 6; ++k)
            {
                // A one-pole per sample with a time constant of about 1000 samples. The 40
                // settling blocks are 20480 samples, so the gains are practically at their targets
                // when the comparison starts.
                gains[k] = 0.999f * gains[k] + 0.001f * targets[(size_t) k];
                // The product is formed in double and narrowed before a float sine. The case
                // allows no difference, so the precision of these steps is part of what has to
                // match.
                sum += std::sin((float) ((k + 1) * p)) * gains[k];
            }

            l[i] = sum;
            p += 0.03;
        }

        phase = p;
        b.copyFrom(1, 0, b, 0, 0, blockSize);
    }

    std::vector<float> targets;
    float gains[6] = {};
    double phase = 0.0;
};

struct PlainGlitch
{
    void operator()(juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            // Four draws are made per channel and block whichever branch follows, which keeps the
            // fixed cost of an undamaged block in the figure. The branches are tried in order, so
            // the first draw above 0.992 decides: 1 - 0.992^4 is about 3.2 %.
            const float r1 = random.nextFloat(), r2 = random.nextFloat(), r3 = random.nextFloat(), r4 = random.nextFloat();
            auto* d = b.getWritePointer(c);

            if (r1 > 0.992f)
                for (int i = 0; i < blockSize; ++i)
                    d[i] = (2.0f * random.nextFloat() - 1.0f) * std::numeric_limits<float>::max();
            else if (r2 > 0.992f)
                d[0] = (2.0f * random.nextFloat() - 1.0f) * std::numeric_limits<float>::max();
            else if (r3 > 0.992f)
                d[0] = std::numeric_limits<float>::infinity();
            else if (r4 > 0.992f)
                d[0] = std::numeric_limits<float>::quiet_NaN();
        }
    }

    juce::Random random;
};

/** The transposed direct form II of juce::IIRFilter, without its lock. */
struct PlainBiquad
{
    // The five coefficients are b0, b1, b2, a1 and a2, already divided by a0, which is why the
    // loop has no division and subtracts the last two.
    explicit PlainBiquad(const juce::IIRCoefficients& c)
    {
        for (int i = 0; i < 5; ++i)
            k[i] = c.coefficients[i];
    }

    void operator()(juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* d = b.getWritePointer(c);
            float v1 = s1[c], v2 = s2[c];

            for (int i = 0; i < blockSize; ++i)
            {
                const float in = d[i];
                const float out = k[0] * in + v1;
                d[i] = out;
                // v1 takes the v2 of the previous sample, so it has to be updated before v2 is.
                // The input is held in a local because d[i] already contains the output by now.
                v1 = k[1] * in - k[3] * out + v2;
                v2 = k[2] * in - k[4] * out;
            }

            s1[c] = v1;
            s2[c] = v2;
        }
    }

    float k[5] = {};
    float s1[2] = {}, s2[2] = {};
};

//==============================================================================
/** One module of the table: how to set it up and the loop that does its arithmetic. */
struct ModuleCase
{
    const char* name;
    Parameters parameters;
    // A factory and not a finished loop: the loops carry state, so a check and a timing run each
    // need one that starts afresh.
    std::function<Processor()> makePlain;
    double tolerance;       // < 0: random output, compared with the loop's bound instead
    bool sameChannels = false; // generators that write one signal into both channels
    int settleBlocks = 40;  // ramps and crossfades end before the comparison
    int checkedBlocks = numCheckedBlocks;
};

// The frequency, Q and gain repeat the values of parameters 0 to 2 in the biquad case below;
// change them together or the comparison fails. Both the plain loop and the JUCE filter take their
// coefficients from here.
const juce::IIRCoefficients biquadPeak = juce::IIRCoefficients::makePeakFilter(sampleRate, 2000.0, 1.0, 2.0f);

std::vector<ModuleCase> makeCases()
{
    return {
        { "delay", { { 0, 100.0f } }, [] { return Processor(PlainDelay(100)); }, 0.0 },
        { "smoother", { { 0, 20.0f } }, [] { return Processor(PlainSmoother(20.0f)); }, 1.0e-5 },
        { "smoothed_gainer", { { 0, 0.5f } }, [] { return Processor(PlainGainer(0.5f)); }, 0.0 },
        { "stereo", { { 1, 0.5f }, { 0, 1.2f } }, [] { return Processor(PlainStereo(0.5f, 1.2f)); }, 1.0e-5 },
        { "sine", { { 1, 1000.0f } }, [] { return Processor(PlainSine(1000.0, 1.0f)); }, 0.0, true, 0 },
        { "noise", { { 0, 0.5f } }, [] { return Processor(PlainNoise(0.5f)); }, -1.0 },
        { "allpass", { { 0, 0.5f }, { 1, 0.5f } },
          [] {
              // The target is set once, ahead of the first block, so the ramp ends after 28
              // blocks, within the 40 that are skipped. Copies of the returned function share this
              // one stage and its state.
              auto stage = std::make_shared<PlainAllpassStage>();
              stage->setTargets(0.5f, 0.5f, (int) std::floor(0.3 * sampleRate / blockSize));
              return Processor([stage](juce::AudioBuffer<float>& b) { (*stage)(b); });
          },
          1.0e-6 },
        { "ms_encoder", { { 0, 1.5f } }, [] { return Processor([](juce::AudioBuffer<float>& b) { plainMidSide(b, 1.5f); }); }, 0.0 },
        { "peak_meter", {}, [] { return Processor(PlainPeakMeter()); }, 0.0 },
        { "additive_synth", { { 0, 1.0f }, { 1, 0.5f }, { 2, 0.25f }, { 3, 0.125f }, { 4, 0.06f }, { 5, 0.03f } },
          [] { return Processor(PlainAdditive({ 1.0f, 0.5f, 0.25f, 0.125f, 0.06f, 0.03f })); }, 0.0 },
        // A glitch damages a channel in about 3 % of the blocks.
        { "glitch_creator", {}, [] { return Processor(PlainGlitch()); }, -1.0, false, 0, 1000 },
        { "biquad", { { 0, 2000.0f }, { 1, 1.0f }, { 2, 2.0f }, { 3, 4.0f } }, [] { return Processor(PlainBiquad(biquadPeak)); }, 1.0e-6 },
    };
}

/** A module of the core library with the case's parameters, prepared. */
std::unique_ptr<mivo::DspBaseObject> makeModule(const ModuleCase& c)
{
    // The factory is destroyed on return while the module lives on in the caller's hands. The name
    // has to be one the factory knows, since the result is used without a check.
    mivo::MivoCoreDspFactory core;
    std::unique_ptr<mivo::DspBaseObject> m(core.createDspBaseObject(c.name));

    // After the preparation: the biquad computes its coefficients at the first change after it.
    m->prepareToPlay(sampleRate, blockSize);

    for (auto [index, value] : c.parameters)
        m->setParameter(index, value);

    return m;
}

Processor moduleProcessor(std::shared_ptr<mivo::DspBaseObject> m)
{
    // std::function needs a copyable callable, so the module is held by a shared pointer; copies
    // of the function drive the same module.
    return [m](juce::AudioBuffer<float>& b) {
        float* channels[] = { b.getWritePointer(0), b.getWritePointer(1) };
        m->processBlock(channels, numChannels, blockSize);
    };
}

/** The instance over two script buffers that look at the block's memory. */
struct InstanceProcessor
{
    // Follows the same order as makeModule, preparation first and parameters after it, so both
    // forms of a module start equal. The library is declared ahead of the instance and is
    // therefore released after it.
    explicit InstanceProcessor(const ModuleCase& c) : library(new mivo::MivoCoreDspFactory())
    {
        instance = dynamic_cast<mivo::DspInstance*>(library->createModule(c.name).getObject());
        instance->prepareToPlay(sampleRate, blockSize);

        for (auto [index, value] : c.parameters)
            instance->setParameter(index, value);
    }

    void operator()(juce::AudioBuffer<float>& b)
    {
        // The wrappers are rebuilt only when the left channel's memory has moved, so creating them
        // does not count in blocks that reuse the same memory. The right channel is taken to move
        // together with the left.
        if (left == nullptr || left->getReadPointer() != b.getReadPointer(0))
        {
            left = new juce::VariantBuffer(b.getWritePointer(0), blockSize);
            right = new juce::VariantBuffer(b.getWritePointer(1), blockSize);
            data = juce::Array<juce::var> { juce::var(left.get()), juce::var(right.get()) };
        }

        instance->processBlock(data);
    }

    mivo::DspFactory::Ptr library;
    mivo::DspInstance::Ptr instance;
    juce::VariantBuffer::Ptr left, right;
    juce::var data;
};

/** Runs a processor over the fixed input and collects its output. */
template <class Input>
std::vector<float> render(Input& input, Processor& p, int numBlocks)
{
    // The output is laid out block by block, with 512 samples of channel 0 followed by 512 of
    // channel 1. compareWithPlain relies on this order to find the channel and position of an
    // index.
    std::vector<float> out;

    for (int block = 0; block < numBlocks; ++block)
    {
        auto& b = input.next();
        p(b);

        for (int c = 0; c < numChannels; ++c)
            out.insert(out.end(), b.getReadPointer(c), b.getReadPointer(c) + blockSize);
    }

    return out;
}

/** Empty when the candidate matches the plain loop (or, for random output, stays within the
    loop's bound of input + gain and differs from the input); the reason otherwise. */
juce::String compareWithPlain(const ModuleCase& c, Processor candidate)
{
    Signal a, b;
    MonoSignal ma, mb;
    auto plain = c.makePlain();
    const int settle = c.settleBlocks;
    const int n = settle + c.checkedBlocks;
    const auto reference = c.sameChannels ? render(ma, plain, n) : render(a, plain, n);
    const auto result = c.sameChannels ? render(mb, candidate, n) : render(b, candidate, n);
    // Both sides process the settling blocks, so their states develop alike, and only the
    // comparison skips them: 40 x 2 x 512 = 40960 values.
    const size_t from = (size_t) settle * numChannels * blockSize;

    if (c.tolerance < 0.0)
    {
        // Noise adds at most 0.5 to an input of at most 0.5; a glitch may put anything finite or not.
        int changed = 0;

        for (size_t i = from; i < result.size(); ++i)
        {
            // Written as a negated comparison so that a NaN, for which <= is false, is reported as
            // well.
            if (juce::String(c.name) == "noise" && !(std::abs(result[i]) <= 1.0f))
                return "noise out of its bound";

            // Turns an index back into channel and sample: 1500 gives 1500 / 512 = 2, which is
            // channel 0, and sample 476, in the second block. The module has to alter at least one
            // sample, or a module that does nothing would pass.
            changed += result[i] != a.source.getSample((int) ((i / blockSize) % numChannels), (int) (i % blockSize)) ? 1 : 0;
        }

        return changed > 0 ? juce::String() : "the random module changed nothing";
    }

    // The negated form also rejects a NaN on either side. With a tolerance of 0.0 the values have
    // to be equal.
    for (size_t i = from; i < result.size(); ++i)
        if (!(std::abs((double) result[i] - (double) reference[i]) <= c.tolerance))
            return "sample " + juce::String((int) i) + ": " + juce::String(result[i], 9) + " against " + juce::String(reference[i], 9);

    return {};
}

template <class Input>
void timeBlocks(benchmark::State& state, Input& input, Processor& p, const juce::String& mismatch)
{
    if (mismatch.isNotEmpty())
    {
        state.SkipWithError(mismatch.toRawUTF8());
        return;
    }

    // Makes the processor treat denormal numbers as zero while timing, so decaying filter states
    // do not slow the loop.
    juce::ScopedNoDenormals noDenormals;
    mivo::bench::runBlocks(state, input, p);
    // Counts frames, not single samples: a stereo block is 512 items.
    state.SetItemsProcessed(state.iterations() * blockSize);
}

/** Times p on the input the case's comparison used. */
void timeCase(benchmark::State& state, const ModuleCase& c, Processor p, const juce::String& mismatch)
{
    Signal signal;
    MonoSignal mono;

    if (c.sameChannels)
        timeBlocks(state, mono, p, mismatch);
    else
        timeBlocks(state, signal, p, mismatch);
}

// Calls the factory twice: one processor is used up by the comparison, and the timed one begins in
// its initial state, with its ramps still ahead.
void runCase(benchmark::State& state, const ModuleCase& c, const std::function<Processor()>& make)
{
    const auto mismatch = compareWithPlain(c, make());
    timeCase(state, c, make(), mismatch);
}

//==============================================================================
// The JUCE peers, each compared with its plain loop on the same input first.

Processor juceBiquad()
{
    // One filter per channel, since juce::dsp::IIR::Filter handles a single channel and keeps its
    // own state. Both share one reference-counted coefficient object.
    auto filters = std::make_shared<std::vector<juce::dsp::IIR::Filter<float>>>(2);
    const auto& k = biquadPeak.coefficients;
    // The constructor takes a0 as its fourth argument and divides by it. The values are already
    // normalised, so it is 1.
    auto coefficients = new juce::dsp::IIR::Coefficients<float>(k[0], k[1], k[2], 1.0f, k[3], k[4]);

    for (auto& f : *filters)
    {
        f.coefficients = coefficients;
        f.prepare({ sampleRate, (juce::uint32) blockSize, 1 });
    }

    return [filters](juce::AudioBuffer<float>& b) {
        for (int c = 0; c < numChannels; ++c)
        {
            float* channel[] = { b.getWritePointer(c) };
            juce::dsp::AudioBlock<float> block(channel, 1, (size_t) blockSize);
            (*filters)[(size_t) c].process(juce::dsp::ProcessContextReplacing<float>(block));
        }
    };
}

Processor juceAllpass()
{
    // The TPT allpass (c + z^-1) / (1 + c z^-1) with c = (t - 1) / (t + 1), t = tan(pi fc / fs):
    // c = -0.5 is the module's coefficient 0.5.
    auto f = std::make_shared<juce::dsp::FirstOrderTPTFilter<float>>();
    f->setType(juce::dsp::FirstOrderTPTFilterType::allpass);
    f->prepare(mivo::bench::processSpec(sampleRate, blockSize));
    // Solving c = -0.5 for t gives t = 1/3, so the cutoff is 48000 x atan(1/3) / pi, about 4916
    // Hz.
    f->setCutoffFrequency((float) (sampleRate * std::atan(1.0 / 3.0) / juce::MathConstants<double>::pi));
    return [f](juce::AudioBuffer<float>& b) { mivo::bench::processInPlace(*f, b); };
}

Processor juceDelay()
{
    auto d = std::make_shared<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>>(65536);
    d->prepare(mivo::bench::processSpec(sampleRate, blockSize));
    // A whole number of samples, the same 100 as in the delay case. Without interpolation the
    // output is an exact copy of earlier input, so its peer entry can ask for a tolerance of 0.
    d->setDelay(100.0f);
    return [d](juce::AudioBuffer<float>& b) { mivo::bench::processInPlace(*d, b); };
}

Processor juceGain()
{
    // Settled at the gain the fast one-pole reaches: 0.5 x 0.00999999 / 0.01.
    auto g = std::make_shared<juce::SmoothedValue<float>>(0.0f);
    // A ramp of 0.02 s is 960 samples and ends in the second block, long before the comparison
    // begins.
    g->reset(sampleRate, 0.02);
    g->setTargetValue(0.5f * 0.009999990463256836f / (1.0f - 0.99f));
    return [g](juce::AudioBuffer<float>& b) { g->applyGain(b, blockSize); };
}

Processor juceSine()
{
    // The JUCE oscillator calls its function with a phase that starts at -pi, and -sin(p - pi)
    // equals sin(p), so the negation lines it up with the plain loop's sine.
    auto o = std::make_shared<juce::dsp::Oscillator<float>>([](float x) { return -std::sin(x); });
    o->prepare(mivo::bench::processSpec(sampleRate, blockSize));
    // The second argument sets the frequency at once. A glide would show up in the comparison,
    // because the sine case has no settling blocks.
    o->setFrequency(1000.0f, true);
    return [o](juce::AudioBuffer<float>& b) { mivo::bench::processInPlace(*o, b); };
}

/** A peak meter over AudioBuffer::getMagnitude; its levels are compared, not the signal. */
struct JucePeakMeter
{
    void operator()(juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float m = b.getMagnitude(c, 0, blockSize);
            peak[c] = m > peak[c] ? m : juce::jmax(m, peak[c] * multiplier);
        }
    }

    float multiplier = PlainPeakMeter().multiplier;
    float peak[2] = {};
};

// A peer is tied to its module by the text of the name; one that matches no case is not
// registered. Its tolerance and number of checked blocks replace those of the case.
struct JucePeer
{
    const char* module;
    std::function<Processor()> make;
    double tolerance;
    int checkedBlocks = numCheckedBlocks;
};

void runPeer(benchmark::State& state, const ModuleCase& c, const JucePeer& peer)
{
    // Works on a copy, so the shared table keeps its own tolerance. The settling blocks and the
    // kind of input stay those of the case.
    ModuleCase compared = c;
    compared.tolerance = peer.tolerance;
    compared.checkedBlocks = peer.checkedBlocks;
    auto mismatch = compareWithPlain(compared, peer.make());

    // The meters leave the signal alone: compare their levels.
    if (juce::String(c.name) == "peak_meter")
    {
        Signal a, b;
        auto plain = std::make_shared<PlainPeakMeter>();
        auto juce = std::make_shared<JucePeakMeter>();

        for (int i = 0; i < numCheckedBlocks; ++i)
        {
            (*plain)(a.next());
            (*juce)(b.next());
        }

        if (plain->peak[0] != juce->peak[0] || plain->peak[1] != juce->peak[1])
            mismatch = "peak levels differ";
    }

    timeCase(state, c, peer.make(), mismatch);
}

//==============================================================================
// The two sanitising passes of the instance, alone, against JUCE vector passes over the same data.

void sanitiseEngine(benchmark::State& state)
{
    Signal signal;
    auto& b = signal.next();
    auto copy = b;

    // Sanitises a copy and then compares it bit by bit with the untouched block: ordinary samples
    // have to pass through unchanged.
    for (int c = 0; c < numChannels; ++c)
        mivo::FloatSanitizers::sanitizeArray(copy.getWritePointer(c), blockSize);

    for (int c = 0; c < numChannels; ++c)
        if (std::memcmp(copy.getReadPointer(c), b.getReadPointer(c), sizeof(float) * blockSize) != 0)
            state.SkipWithError("sanitising changed normal samples");

    // The instance knows the block length only at run time: so does this loop.
    Processor p = [](juce::AudioBuffer<float>& block) {
        int n = blockSize;
        benchmark::DoNotOptimize(n);

        for (int pass = 0; pass < 2; ++pass)
            for (int c = 0; c < numChannels; ++c)
                mivo::FloatSanitizers::sanitizeArray(block.getWritePointer(c), n);
    };

    timeBlocks(state, signal, p, {});
}

void sanitiseJuce(benchmark::State& state)
{
    Signal signal;
    Processor p = [](juce::AudioBuffer<float>& block) {
        int n = blockSize;
        // Hides the constant from the optimiser as in sanitiseEngine, so neither loop is
        // specialised for a length of 512.
        benchmark::DoNotOptimize(n);

        for (int pass = 0; pass < 2; ++pass)
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::clip(block.getWritePointer(c), block.getReadPointer(c),
                                                  -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), n);
    };

    auto& b = signal.next();
    auto copy = b;
    // The check runs the same function that is timed. Limits at the largest finite float leave
    // ordinary samples as they are.
    p(copy);

    for (int c = 0; c < numChannels; ++c)
        if (std::memcmp(copy.getReadPointer(c), b.getReadPointer(c), sizeof(float) * blockSize) != 0)
            state.SkipWithError("clipping changed normal samples");

    timeBlocks(state, signal, p, {});
}

// Runs during static initialisation, so the benchmarks are registered before main starts.
// biquadPeak is defined earlier in the file and is therefore ready by then.
[[maybe_unused]] const bool registered = [] {
    // Static because the registered functions keep pointers to the elements and run long after
    // this lambda has returned. The vectors must not be resized once registration has begun.
    static const auto cases = makeCases();
    static const std::vector<JucePeer> peers {
        { "biquad", juceBiquad, 1.0e-5 },         { "allpass", juceAllpass, 1.0e-5 },
        { "delay", juceDelay, 0.0 },              { "smoothed_gainer", juceGain, 1.0e-6 },
        { "sine", juceSine, 2.0e-4, 4 }, // its phase is a float: it drifts             { "peak_meter", [] { return Processor(JucePeakMeter()); }, 0.0 },
    };

    for (const auto& c : cases)
    {
        const juce::String path = juce::String("ScriptDsp/") + c.name;
        const auto* mc = &c;

        benchmark::RegisterBenchmark((path + "/module").toRawUTF8(), [mc](benchmark::State& s) {
            runCase(s, *mc, [mc] { return moduleProcessor(std::shared_ptr<mivo::DspBaseObject>(makeModule(*mc))); });
        });

        benchmark::RegisterBenchmark((path + "/instance").toRawUTF8(), [mc](benchmark::State& s) {
            runCase(s, *mc, [mc] { return Processor(InstanceProcessor(*mc)); });
        });

        // The plain loop passes through the same check against a second copy of itself, so its
        // figure is obtained by the same steps as the others.
        benchmark::RegisterBenchmark((path + "/plain").toRawUTF8(), [mc](benchmark::State& s) { runCase(s, *mc, mc->makePlain); });

        for (const auto& peer : peers)
            if (juce::String(peer.module) == c.name)
            {
                const auto* pp = &peer;
                benchmark::RegisterBenchmark((path + "/juce").toRawUTF8(), [mc, pp](benchmark::State& s) { runPeer(s, *mc, *pp); });
            }
    }

    benchmark::RegisterBenchmark("ScriptDsp/sanitise/engine", sanitiseEngine);
    benchmark::RegisterBenchmark("ScriptDsp/sanitise/juce", sanitiseJuce);
    return true;
}();
} // namespace
