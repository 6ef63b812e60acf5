#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MIVO_REVERB_WIDE_LANES 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#define MIVO_REVERB_WIDE_LANES 0
#else
#define MIVO_REVERB_WIDE_LANES 0
#endif

namespace mivo
{
/** juce::Reverb's algorithm, number for number: eight combs and four all-passes per side, the same
    parameters, smoothing and interface. Its lines wrap with a comparison where juce::Reverb takes
    the remainder of a division, once per line and sample (24 integer divisions a stereo frame,
    which bound its speed). Lines are sized by setSampleRate(), never while processing. */
class CombAllPassReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    CombAllPassReverb()
    {
        setParameters(Parameters());
        setSampleRate(44100.0);
    }

    const Parameters& getParameters() const noexcept { return parameters; }

    /** True where the processor has AVX2, whose eight lanes take the eight combs of a side at once. */
    static bool hasWideLanes() noexcept
    {
#if MIVO_REVERB_WIDE_LANES
        static const bool wide = [] { __builtin_cpu_init(); return __builtin_cpu_supports("avx2") != 0; }();
        return wide;
#else
        return false;
#endif
    }

    /** The lanes of the steady path: the wide ones only where hasWideLanes(); both give the same numbers. */
    void setWideLanes(bool shouldUseWide) noexcept { wideLanes = shouldUseWide && hasWideLanes(); }

    void setParameters(const Parameters& newParams)
    {
        const float wetScaleFactor = 3.0f;
        const float dryScaleFactor = 2.0f;

        const float wet = newParams.wetLevel * wetScaleFactor;
        dryGain.setTargetValue(newParams.dryLevel * dryScaleFactor);
        wetGain1.setTargetValue(0.5f * wet * (1.0f + newParams.width));
        wetGain2.setTargetValue(0.5f * wet * (1.0f - newParams.width));

        gain = isFrozen(newParams.freezeMode) ? 0.0f : 0.015f;
        parameters = newParams;
        updateDamping();
    }

    /** Sizes the lines for the rate (allocating) and clears them. */
    void setSampleRate(double sampleRate)
    {
        static const short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44100 Hz
        static const short allPassTunings[] = { 556, 441, 341, 225 };
        const int stereoSpread = 23;
        const int intSampleRate = (int) sampleRate;

        for (int i = 0; i < numCombs; ++i)
        {
            comb[0][i].setSize((intSampleRate * combTunings[i]) / 44100);
            comb[1][i].setSize((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
        }

        for (int i = 0; i < numAllPasses; ++i)
        {
            allPass[0][i].setSize((intSampleRate * allPassTunings[i]) / 44100);
            allPass[1][i].setSize((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100);
        }

        allLinesHoldFour = true;

        for (int j = 0; j < numChannels; ++j)
        {
            for (auto& c : comb[j])
                allLinesHoldFour = allLinesHoldFour && c.size >= 4;

            for (auto& a : allPass[j])
                allLinesHoldFour = allLinesHoldFour && a.size >= 4;
        }

        const double smoothTime = 0.01;
        damping.reset(sampleRate, smoothTime);
        feedback.reset(sampleRate, smoothTime);
        dryGain.reset(sampleRate, smoothTime);
        wetGain1.reset(sampleRate, smoothTime);
        wetGain2.reset(sampleRate, smoothTime);
    }

    void reset() noexcept
    {
        for (int j = 0; j < numChannels; ++j)
        {
            for (auto& c : comb[j])
                c.clear();

            for (auto& a : allPass[j])
                a.clear();
        }
    }

    void processStereo(float* const left, float* const right, const int numSamples) noexcept
    {
#if defined(__SSE2__)
        if (! isAnySmoothing())
        {
            processStereoSteady(left, right, numSamples);
            return;
        }
#endif

        for (int i = 0; i < numSamples; ++i)
        {
            const float input = (left[i] + right[i]) * gain;
            float outL = 0, outR = 0;

            const float damp = damping.getNextValue();
            const float feedbck = feedback.getNextValue();

            for (int j = 0; j < numCombs; ++j)
            {
                outL += comb[0][j].process(input, damp, feedbck);
                outR += comb[1][j].process(input, damp, feedbck);
            }

            for (int j = 0; j < numAllPasses; ++j)
            {
                outL = allPass[0][j].process(outL);
                outR = allPass[1][j].process(outR);
            }

            const float dry = dryGain.getNextValue();
            const float wet1 = wetGain1.getNextValue();
            const float wet2 = wetGain2.getNextValue();

            left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
            right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
        }
    }

    void processMono(float* const samples, const int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float input = samples[i] * gain;
            float output = 0;

            const float damp = damping.getNextValue();
            const float feedbck = feedback.getNextValue();

            for (int j = 0; j < numCombs; ++j)
                output += comb[0][j].process(input, damp, feedbck);

            for (int j = 0; j < numAllPasses; ++j)
                output = allPass[0][j].process(output);

            const float dry = dryGain.getNextValue();
            const float wet1 = wetGain1.getNextValue();

            samples[i] = output * wet1 + samples[i] * dry;
        }
    }

private:
    bool isAnySmoothing() const noexcept
    {
        return damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() || wetGain1.isSmoothing() || wetGain2.isSmoothing();
    }

#if defined(__SSE2__)
    /** The settled values of the steady path. */
    struct Steady
    {
        float damp, feedback, gain, dry, wet1, wet2;
    };

    /** processStereo() while no value is being smoothed: the combs run in lanes, each lane doing
        one comb's float operations in its order, and the sums and all-passes stay in their
        sequence; in runs that end at the first line's end or cross it through the samples the
        line lends after its end. */
    void processStereoSteady(float* const left, float* const right, const int numSamples) noexcept
    {
        const Steady v { damping.getTargetValue(), feedback.getTargetValue(), gain,
                         dryGain.getTargetValue(), wetGain1.getTargetValue(), wetGain2.getTargetValue() };

        // Each comb's damping state, side by side: comb j of side c at c * numCombs + j.
        alignas(32) float lasts[numChannels * numCombs];

        for (int j = 0; j < numChannels * numCombs; ++j)
            lasts[j] = comb[j / numCombs][j % numCombs].last;

        Line* lines[numLines];

        for (int j = 0; j < numChannels * numCombs; ++j)
            lines[j] = &comb[j / numCombs][j % numCombs];

        for (int j = 0; j < numChannels * numAllPasses; ++j)
            lines[numChannels * numCombs + j] = &allPass[j / numAllPasses][j % numAllPasses];

        for (int pos = 0; pos < numSamples;)
        {
            int toEnd = numSamples - pos;
            float* at[numLines];

            for (int j = 0; j < numLines; ++j)
            {
                toEnd = std::min(toEnd, lines[j]->size - lines[j]->index);
                at[j] = lines[j]->buffer.data() + lines[j]->index;
            }

            // Runs of whole fours up to the first line end, the last four crossing it (and any
            // other end within them): those lines lend their first samples after their end for
            // it. Only the block's last few samples go one at a time.
            int run = toEnd;
            bool across = false;

            if (allLinesHoldFour && numSamples - pos >= 4)
            {
                run = std::min((numSamples - pos) & ~3, (toEnd + 3) & ~3);
                across = run > toEnd;

                if (across)
                    for (auto* line : lines)
                        if (line->size - line->index < run)
                            line->spillStart(run);
            }

            float* const* combAt = at;
            float* const* allPassAt = at + numChannels * numCombs;
#if MIVO_REVERB_WIDE_LANES
            const int done = wideLanes ? wideSteps(left + pos, right + pos, run, combAt, allPassAt, lasts, v)
                                       : narrowSteps(left + pos, right + pos, run, combAt, allPassAt, lasts, v);
#else
            const int done = narrowSteps(left + pos, right + pos, run, combAt, allPassAt, lasts, v);
#endif
            singleSteps(left + pos, right + pos, done, run, combAt, allPassAt, lasts, v);

            for (auto* line : lines)
            {
                if (across && line->size - line->index < run)
                    line->foldStart(run);
                else
                    line->advance(run);
            }

            pos += run;
        }

        for (int j = 0; j < numChannels * numCombs; ++j)
            comb[j / numCombs][j % numCombs].last = lasts[j];
    }

    /** Four samples at a time of a run, with four combs in the lanes; returns the samples done.
        Within a run every comb and all-pass position is read once before it is written, so four
        consecutive samples of a line load and store together: the sums and all-passes run down
        the samples, and only the combs' damping filters, which chain from sample to sample, run
        with the combs in the lanes (transposed). */
    static int narrowSteps(float* left, float* right, int run, float* const* combAt, float* const* allPassAt, float* lasts,
                           const Steady& v) noexcept
    {
        const __m128 keep = _mm_set1_ps(v.damp), pass = _mm_set1_ps(1.0f - v.damp), fb = _mm_set1_ps(v.feedback);
        const __m128 tenth = _mm_set1_ps(0.1f), gainLanes = _mm_set1_ps(v.gain), half = _mm_set1_ps(0.5f);
        const __m128 dryLanes = _mm_set1_ps(v.dry), wet1Lanes = _mm_set1_ps(v.wet1), wet2Lanes = _mm_set1_ps(v.wet2);
        __m128 last[4];

        for (int g = 0; g < 4; ++g)
            last[g] = _mm_load_ps(lasts + 4 * g);

        int i = 0;

        for (; i + 4 <= run; i += 4)
        {
            const __m128 dryL = _mm_loadu_ps(left + i), dryR = _mm_loadu_ps(right + i);
            const __m128 input = _mm_mul_ps(_mm_add_ps(dryL, dryR), gainLanes);
            const __m128 in0 = _mm_shuffle_ps(input, input, 0x00), in1 = _mm_shuffle_ps(input, input, 0x55);
            const __m128 in2 = _mm_shuffle_ps(input, input, 0xaa), in3 = _mm_shuffle_ps(input, input, 0xff);
            __m128 sums[numChannels] = { _mm_setzero_ps(), _mm_setzero_ps() };

            for (int g = 0; g < 4; ++g)
            {
                float* const* lines = combAt + 4 * g;
                __m128 c0 = _mm_loadu_ps(lines[0] + i), c1 = _mm_loadu_ps(lines[1] + i);
                __m128 c2 = _mm_loadu_ps(lines[2] + i), c3 = _mm_loadu_ps(lines[3] + i);
                __m128& sum = sums[g / 2];
                sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(sum, c0), c1), c2), c3);

                // Named values, not arrays, so that they stay in registers.
                _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
                __m128 l = last[g];
                c0 = combStep(c0, in0, l, pass, keep, fb, tenth);
                c1 = combStep(c1, in1, l, pass, keep, fb, tenth);
                c2 = combStep(c2, in2, l, pass, keep, fb, tenth);
                c3 = combStep(c3, in3, l, pass, keep, fb, tenth);
                last[g] = l;
                _MM_TRANSPOSE4_PS(c0, c1, c2, c3);

                _mm_storeu_ps(lines[0] + i, c0);
                _mm_storeu_ps(lines[1] + i, c1);
                _mm_storeu_ps(lines[2] + i, c2);
                _mm_storeu_ps(lines[3] + i, c3);
            }

            __m128 outL = sums[0], outR = sums[1];

            for (int j = 0; j < numAllPasses; ++j)
            {
                outL = allPassSteps(allPassAt[j] + i, outL, half, tenth);
                outR = allPassSteps(allPassAt[numAllPasses + j] + i, outR, half, tenth);
            }

            _mm_storeu_ps(left + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(outL, wet1Lanes), _mm_mul_ps(outR, wet2Lanes)), _mm_mul_ps(dryL, dryLanes)));
            _mm_storeu_ps(right + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(outR, wet1Lanes), _mm_mul_ps(outL, wet2Lanes)), _mm_mul_ps(dryR, dryLanes)));
        }

        for (int g = 0; g < 4; ++g)
            _mm_store_ps(lasts + 4 * g, last[g]);

        return i;
    }

    /** The samples from `from` to the end of a run one at a time, the combs in the lanes. */
    static void singleSteps(float* left, float* right, int from, int run, float* const* combAt, float* const* allPassAt,
                            float* lasts, const Steady& v) noexcept
    {
        const __m128 keep = _mm_set1_ps(v.damp), pass = _mm_set1_ps(1.0f - v.damp), fb = _mm_set1_ps(v.feedback);
        const __m128 tenth = _mm_set1_ps(0.1f);

        for (int i = from; i < run; ++i)
        {
            const float input = (left[i] + right[i]) * v.gain;
            alignas(16) float outputs[numChannels * numCombs];

            for (int j = 0; j < numChannels * numCombs; ++j)
                outputs[j] = combAt[j][i];

            alignas(16) float temps[numChannels * numCombs];
            const __m128 in = _mm_set1_ps(input);

            for (int g = 0; g < 4; ++g)
            {
                const __m128 out = _mm_load_ps(outputs + 4 * g);
                __m128 l = _mm_load_ps(lasts + 4 * g);
                _mm_store_ps(temps + 4 * g, combStep(out, in, l, pass, keep, fb, tenth));
                _mm_store_ps(lasts + 4 * g, l);
            }

            for (int j = 0; j < numChannels * numCombs; ++j)
                combAt[j][i] = temps[j];

            float outL = 0, outR = 0;

            for (int j = 0; j < numCombs; ++j)
            {
                outL += outputs[j];
                outR += outputs[numCombs + j];
            }

            for (int j = 0; j < numAllPasses; ++j)
            {
                outL = allPassStep(allPassAt[j][i], outL);
                outR = allPassStep(allPassAt[numAllPasses + j][i], outR);
            }

            left[i] = outL * v.wet1 + outR * v.wet2 + left[i] * v.dry;
            right[i] = outR * v.wet1 + outL * v.wet2 + right[i] * v.dry;
        }
    }
#endif

#if MIVO_REVERB_WIDE_LANES
    /** The four combs' rows of a side, transposed within each half: row j holds comb j's four
        samples in its lower half and comb j + 4's in its upper half, and becomes the four combs'
        values of sample j in each half (and back). */
    __attribute__((target("avx2"))) static void transposeHalves(__m256& r0, __m256& r1, __m256& r2, __m256& r3) noexcept
    {
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
        const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
        r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }

    /** combStep() on the eight combs of a side. */
    __attribute__((target("avx2"))) static __m256 combStep8(const __m256 output, const __m256 input, __m256& last, const __m256 pass,
                                                            const __m256 keep, const __m256 fb, const __m256 tenth) noexcept
    {
        const __m256 l = _mm256_add_ps(_mm256_mul_ps(output, pass), _mm256_mul_ps(last, keep));
        last = _mm256_sub_ps(_mm256_add_ps(l, tenth), tenth);
        const __m256 t = _mm256_add_ps(input, _mm256_mul_ps(last, fb));
        return _mm256_sub_ps(_mm256_add_ps(t, tenth), tenth);
    }

    /** narrowSteps() with the eight combs of a side in the eight lanes of one vector: the same
        operations on each comb, half the transposes and steps. */
    __attribute__((target("avx2"))) static int wideSteps(float* left, float* right, int run, float* const* combAt,
                                                         float* const* allPassAt, float* lasts, const Steady& v) noexcept
    {
        const __m256 keep = _mm256_set1_ps(v.damp), pass = _mm256_set1_ps(1.0f - v.damp), fb = _mm256_set1_ps(v.feedback);
        const __m256 tenth = _mm256_set1_ps(0.1f);
        const __m128 gainLanes = _mm_set1_ps(v.gain), half = _mm_set1_ps(0.5f), tenthLanes = _mm_set1_ps(0.1f);
        const __m128 dryLanes = _mm_set1_ps(v.dry), wet1Lanes = _mm_set1_ps(v.wet1), wet2Lanes = _mm_set1_ps(v.wet2);
        __m256 last[numChannels] = { _mm256_load_ps(lasts), _mm256_load_ps(lasts + numCombs) };
        int i = 0;

        for (; i + 4 <= run; i += 4)
        {
            const __m128 dryL = _mm_loadu_ps(left + i), dryR = _mm_loadu_ps(right + i);
            const __m128 input = _mm_mul_ps(_mm_add_ps(dryL, dryR), gainLanes);
            const __m256 both = _mm256_insertf128_ps(_mm256_castps128_ps256(input), input, 1);
            const __m256 in0 = _mm256_shuffle_ps(both, both, 0x00), in1 = _mm256_shuffle_ps(both, both, 0x55);
            const __m256 in2 = _mm256_shuffle_ps(both, both, 0xaa), in3 = _mm256_shuffle_ps(both, both, 0xff);
            __m128 sums[numChannels];

            for (int c = 0; c < numChannels; ++c)
            {
                float* const* lines = combAt + numCombs * c;
                const __m128 c0 = _mm_loadu_ps(lines[0] + i), c1 = _mm_loadu_ps(lines[1] + i);
                const __m128 c2 = _mm_loadu_ps(lines[2] + i), c3 = _mm_loadu_ps(lines[3] + i);
                const __m128 c4 = _mm_loadu_ps(lines[4] + i), c5 = _mm_loadu_ps(lines[5] + i);
                const __m128 c6 = _mm_loadu_ps(lines[6] + i), c7 = _mm_loadu_ps(lines[7] + i);

                __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_setzero_ps(), c0), c1), c2), c3);
                sums[c] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(sum, c4), c5), c6), c7);

                __m256 r0 = _mm256_insertf128_ps(_mm256_castps128_ps256(c0), c4, 1);
                __m256 r1 = _mm256_insertf128_ps(_mm256_castps128_ps256(c1), c5, 1);
                __m256 r2 = _mm256_insertf128_ps(_mm256_castps128_ps256(c2), c6, 1);
                __m256 r3 = _mm256_insertf128_ps(_mm256_castps128_ps256(c3), c7, 1);
                transposeHalves(r0, r1, r2, r3);

                __m256 l = last[c];
                r0 = combStep8(r0, in0, l, pass, keep, fb, tenth);
                r1 = combStep8(r1, in1, l, pass, keep, fb, tenth);
                r2 = combStep8(r2, in2, l, pass, keep, fb, tenth);
                r3 = combStep8(r3, in3, l, pass, keep, fb, tenth);
                last[c] = l;
                transposeHalves(r0, r1, r2, r3);

                _mm_storeu_ps(lines[0] + i, _mm256_castps256_ps128(r0));
                _mm_storeu_ps(lines[1] + i, _mm256_castps256_ps128(r1));
                _mm_storeu_ps(lines[2] + i, _mm256_castps256_ps128(r2));
                _mm_storeu_ps(lines[3] + i, _mm256_castps256_ps128(r3));
                _mm_storeu_ps(lines[4] + i, _mm256_extractf128_ps(r0, 1));
                _mm_storeu_ps(lines[5] + i, _mm256_extractf128_ps(r1, 1));
                _mm_storeu_ps(lines[6] + i, _mm256_extractf128_ps(r2, 1));
                _mm_storeu_ps(lines[7] + i, _mm256_extractf128_ps(r3, 1));
            }

            __m128 outL = sums[0], outR = sums[1];

            for (int j = 0; j < numAllPasses; ++j)
            {
                outL = allPassSteps(allPassAt[j] + i, outL, half, tenthLanes);
                outR = allPassSteps(allPassAt[numAllPasses + j] + i, outR, half, tenthLanes);
            }

            _mm_storeu_ps(left + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(outL, wet1Lanes), _mm_mul_ps(outR, wet2Lanes)), _mm_mul_ps(dryL, dryLanes)));
            _mm_storeu_ps(right + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(outR, wet1Lanes), _mm_mul_ps(outL, wet2Lanes)), _mm_mul_ps(dryR, dryLanes)));
        }

        _mm256_store_ps(lasts, last[0]);
        _mm256_store_ps(lasts + numCombs, last[1]);
        return i;
    }
#endif

#if defined(__SSE2__)
    /** One sample of four combs (one a lane): the damping filter's step on each comb's output
        and the value written back, as CombFilter::process() does it. */
    static __m128 combStep(const __m128 output, const __m128 input, __m128& last, const __m128 pass, const __m128 keep,
                           const __m128 fb, const __m128 tenth) noexcept
    {
        __m128 l = _mm_add_ps(_mm_mul_ps(output, pass), _mm_mul_ps(last, keep));
        last = _mm_sub_ps(_mm_add_ps(l, tenth), tenth);
        const __m128 t = _mm_add_ps(input, _mm_mul_ps(last, fb));
        return _mm_sub_ps(_mm_add_ps(t, tenth), tenth);
    }

    /** allPassStep() on four consecutive samples of a line. */
    static __m128 allPassSteps(float* buffered, const __m128 input, const __m128 half, const __m128 tenth) noexcept
    {
        const __m128 bufferedValues = _mm_loadu_ps(buffered);
        const __m128 temp = _mm_add_ps(input, _mm_mul_ps(bufferedValues, half));
        _mm_storeu_ps(buffered, _mm_sub_ps(_mm_add_ps(temp, tenth), tenth));
        return _mm_sub_ps(bufferedValues, input);
    }
#endif

    /** One all-pass step on its line's current sample, as AllPassFilter::process() does it. */
    static float allPassStep(float& buffered, const float input) noexcept
    {
        const float bufferedValue = buffered;
        float temp = input + (bufferedValue * 0.5f);
        JUCE_UNDENORMALISE(temp);
        buffered = temp;
        return bufferedValue - input;
    }

    static bool isFrozen(const float freezeMode) noexcept { return freezeMode >= 0.5f; }

    void updateDamping() noexcept
    {
        const float roomScaleFactor = 0.28f;
        const float roomOffset = 0.7f;
        const float dampScaleFactor = 0.4f;

        if (isFrozen(parameters.freezeMode))
            setDamping(0.0f, 1.0f);
        else
            setDamping(parameters.damping * dampScaleFactor, parameters.roomSize * roomScaleFactor + roomOffset);
    }

    void setDamping(const float dampingToUse, const float roomSizeToUse) noexcept
    {
        damping.setTargetValue(dampingToUse);
        feedback.setTargetValue(roomSizeToUse);
    }

    /** A line of at least one sample; a size that stays keeps its position (and is cleared). */
    struct Line
    {
        void setSize(int newSize)
        {
            newSize = std::max(1, newSize);

            if (newSize != size)
            {
                index = 0;
                buffer.assign((size_t) (newSize + spare), 0.0f);
                size = newSize;
            }

            clear();
        }

        void clear() noexcept
        {
            last = 0.0f;
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        }

        void advance() noexcept
        {
            if (++index >= size)
                index = 0;
        }

        /** Moves on by a run that ends at the line's end at the latest. */
        void advance(int run) noexcept
        {
            index += run;

            if (index >= size)
                index = 0;
        }

        /** Before a run that crosses the line's end by at most `spare` samples: its first samples
            go after the end, where the run reads and writes them in one piece. */
        void spillStart(int run) noexcept
        {
            for (int k = 0; k < run - (size - index); ++k)
                buffer[(size_t) (size + k)] = buffer[(size_t) k];
        }

        /** After such a run: the samples after the end go back to the start, and the position
            moves on past them. */
        void foldStart(int run) noexcept
        {
            const int over = run - (size - index);

            for (int k = 0; k < over; ++k)
                buffer[(size_t) k] = buffer[(size_t) (size + k)];

            index = over;
        }

        /** The floats after the line's end that a run of whole fours crossing it uses. */
        static constexpr int spare = 3;

        std::vector<float> buffer;
        int size = 0, index = 0;
        float last = 0.0f;
    };

    struct CombFilter : Line
    {
        float process(const float input, const float damp, const float feedbackLevel) noexcept
        {
            const float output = buffer[(size_t) index];
            last = (output * (1.0f - damp)) + (last * damp);
            JUCE_UNDENORMALISE(last);

            float temp = input + (last * feedbackLevel);
            JUCE_UNDENORMALISE(temp);
            buffer[(size_t) index] = temp;
            advance();
            return output;
        }
    };

    struct AllPassFilter : Line
    {
        float process(const float input) noexcept
        {
            const float bufferedValue = buffer[(size_t) index];
            float temp = input + (bufferedValue * 0.5f);
            JUCE_UNDENORMALISE(temp);
            buffer[(size_t) index] = temp;
            advance();
            return bufferedValue - input;
        }
    };

    enum
    {
        numCombs = 8,
        numAllPasses = 4,
        numChannels = 2,
        numLines = numChannels * (numCombs + numAllPasses)
    };

    Parameters parameters;
    float gain = 0.015f;
    bool wideLanes = hasWideLanes();
    bool allLinesHoldFour = true; // four samples cross a line's end at most once

    CombFilter comb[numChannels][numCombs];
    AllPassFilter allPass[numChannels][numAllPasses];

    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};
} // namespace mivo
