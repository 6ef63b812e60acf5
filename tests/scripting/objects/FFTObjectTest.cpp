/*
 * Runs short scripts against the script FFT object and checks the chunks it hands to callbacks,
 * the output of its inverse transform and how it treats unusable arguments. A test builds its own
 * rig, exposes named buffers, runs script code and reads script variables back, while state that
 * the script does not return is read from the C++ object. In the scripts, prepare() must succeed
 * before process() calls a callback. One test does its work in a child process, so that a crash or
 * a huge allocation there ends as a failed exit code.
 */
#include "scripting/objects/ObjectScriptRig.h"

#include "scripting/objects/ScriptFFT.h"
#include "tests/common/HostileChild.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::ScriptFFT;

namespace
{
// The script and the test share one FFT object: the counted pointer lets a test read settings
// directly after a script has changed them.
struct FFTRig : public ObjectScriptRig
{
    FFTRig()
    {
        fft = new ScriptFFT(processor);
        expose("fft", fft.get());
    }

    // Without a fill function the samples stay as exposeBuffer() made them, which is how the
    // silent input is made. The pointer lets a test compare the input with the output later.
    juce::VariantBuffer* buffer(const juce::String& name, int size, std::function<float(int)> f = {})
    {
        auto* b = exposeBuffer(name, size);
        if (f)
            for (int i = 0; i < size; ++i)
                b->getWritePointer()[i] = f(i);
        return b;
    }

    juce::ReferenceCountedObjectPtr<ScriptFFT> fft;
};

// Written in the same one-line JSON form as the script arrays, so the two compare as text:
// offsetsFrom(0, 512, 3) gives "[0, 512, 1024]".
juce::String offsetsFrom(int first, int step, int count)
{
    juce::Array<juce::var> list;
    for (int i = 0; i < count; ++i)
        list.add(first + i * step);
    return juce::JSON::toString(juce::var(list), true);
}
} // namespace

TEST(FFTObject, ChunksStartAtEveryHopOfTheOverlap)
{
    struct Case
    {
        int size;
        double overlap;
        int numSamples;
        juce::String expectedOffsets;
    };

    // The hop is size * (1 - overlap), and chunks start while the offset lies inside the input:
    // 512 * 0.25 = 128 gives 1024 / 128 = 8 chunks, the last at 896 and running past the end. An
    // input shorter than the size still gives one chunk. For size 4 and overlap 0.99 the hop is
    // held at 1.
    const Case cases[] = {
        { 1024, 0.5, 4096, offsetsFrom(0, 512, 8) },
        { 1024, 0.0, 4096, offsetsFrom(0, 1024, 4) },
        { 1024, 0.0, 1000, "[0]" },
        { 512, 0.75, 1024, offsetsFrom(0, 128, 8) },
        { 4, 0.99, 6, offsetsFrom(0, 1, 6) }, // the hop would round to 0
    };

    for (auto& c : cases)
    {
        FFTRig rig;
        rig.buffer("input", c.numSamples, [](int i) { return std::sin(0.01f * (float) i); });
        const auto code = "var offsets = []; var phaseOffsets = []; fft.setMagnitudeFunction(function(m, offset) { offsets.push(offset); }, false);"
                          "fft.setPhaseFunction(function(p, offset) { phaseOffsets.push(offset); });"
                          "fft.setOverlap(" + juce::String(c.overlap) + "); fft.prepare(" + juce::String(c.size) + ", 1); r = fft.process(input);";
        ASSERT_TRUE(rig.run(code).wasOk()) << code;
        EXPECT_EQ(juce::JSON::toString(rig.get("offsets"), true), c.expectedOffsets) << code;
        EXPECT_EQ(juce::JSON::toString(rig.get("phaseOffsets"), true), c.expectedOffsets) << code;
        EXPECT_TRUE(rig.get("r").isVoid()) << "no output without the inverse transform";
    }
}

TEST(FFTObject, PrepareChecksTheSizeAndLimitsChannelsAndOverlap)
{
    FFTRig rig;
    // A size that is not a power of two, or not positive, does not fail the script; the object
    // just stays unprepared. Callers have to look at isPrepared() to notice.
    ASSERT_TRUE(rig.run("fft.prepare(1000, 1);").wasOk());
    EXPECT_FALSE(rig.fft->isPrepared());
    ASSERT_TRUE(rig.run("fft.prepare(-8, 1); fft.prepare(0, 1);").wasOk());
    EXPECT_FALSE(rig.fft->isPrepared());

    struct Case
    {
        int channels, expected;
    };

    // The channel count is limited to 1 to 16, so 0 becomes 1 and 40 becomes 16.
    for (auto c : { Case { 0, 1 }, Case { 1, 1 }, Case { 40, 16 }, Case { 3, 3 } })
    {
        ASSERT_TRUE(rig.run("fft.prepare(1024, " + juce::String(c.channels) + ");").wasOk());
        EXPECT_EQ(rig.fft->getFFTSize(), 1024);
        EXPECT_EQ(rig.fft->getNumPreparedChannels(), c.expected) << c.channels;
    }

    ASSERT_TRUE(rig.run("fft.prepare(1000, 2);").wasOk());
    EXPECT_EQ(rig.fft->getFFTSize(), 1024) << "a bad size keeps the previous preparation";

    for (auto [given, stored] : { std::pair { 1.5, 0.99 }, { -1.0, 0.0 }, { 0.5, 0.5 } })
    {
        rig.fft->setOverlap(given);
        EXPECT_DOUBLE_EQ(rig.fft->getOverlap(), stored) << given;
    }

    // The loop above ended with an overlap of 0.5, which gives 1 / (1 - 0.5) = 2. For 0.99 the
    // quotient is 100, and the factor is the next power of two, 128.
    EXPECT_EQ(rig.fft->getParameters()->oversamplingFactor.load(), 2);
    rig.fft->setOverlap(0.99);
    EXPECT_EQ(rig.fft->getParameters()->oversamplingFactor.load(), 128);
}

/** 0 when every size beyond what can be had is the script's error and the preparation before stays. */
static int refuseSizesThatCannotBeHad()
{
    limitHostileChild(size_t(768) << 20, 60);
    FFTRig rig;

    // The return value is the exit code of the child: 2 means the valid preparation failed, 1 that
    // a size was not refused or disturbed the old state, 3 that the later window change failed or
    // altered the size.
    if (! rig.run("fft.prepare(1024, 2);").wasOk())
        return 2;

    // 2^30 once doubled passed an int; 2^22 with sixteen channels needs more than the engine allows.
    for (const char* code : { "fft.prepare(1073741824, 1);", "fft.prepare(536870912, 16);", "fft.prepare(4194304, 16);" })
    {
        const auto r = rig.run(code);

        if (! r.getErrorMessage().contains("is too large") || rig.fft->getFFTSize() != 1024 || rig.fft->getNumPreparedChannels() != 2)
            return 1;
    }

    // What was refused is not prepared again by a later change.
    if (! rig.run("fft.setWindowType(fft.Hann);").wasOk() || rig.fft->getFFTSize() != 1024)
        return 3;

    return 0;
}

TEST(FFTObjectDeathTest, SizesThatCannotBeHadAreTheScriptsError)
{
    // _Exit ends the child without running static destructors or exit handlers. Failed
    // expectations inside the child do not reach the parent, so the verdict has to travel in the
    // exit code.
    EXPECT_EXIT(std::_Exit(refuseSizesThatCannotBeHad()), ::testing::ExitedWithCode(0), "");
}

TEST(FFTObject, MagnitudesAreScaledToTheAmplitudeAndSilenceIsMinus100Decibels)
{
    FFTRig rig;
    // A sine of amplitude 0.5 exactly on bin 16 of a 1024-point transform.
    rig.buffer("sine", 1024, [](int i) { return 0.5f * std::sin(juce::MathConstants<float>::twoPi * 16.0f * (float) i / 1024.0f); });
    rig.buffer("silence", 2048);

    // The peak search covers the lower 512 bins, although a callback gets 1024 values. No overlap
    // is set, and the 2048 silent samples give two chunks, hence 2 * 1024 bins. The second
    // function replaces the first, so the silence cannot change the peak.
    ASSERT_TRUE(rig.run("var peak = 0; var peakBin = -1; var notFloor = 0; var bins = 0;"
                        "fft.prepare(1024, 1);"
                        "fft.setMagnitudeFunction(function(m, o) { for (i = 0; i < 512; i++) if (m[i] > peak) { peak = m[i]; peakBin = i; } }, false);"
                        "fft.process(sine);"
                        "fft.setMagnitudeFunction(function(m, o) { bins += m.length; for (i = 0; i < m.length; i++) if (m[i] != -100) notFloor++; }, true);"
                        "fft.process(silence);")
                    .wasOk());

    EXPECT_EQ((int) rig.get("peakBin"), 16);
    EXPECT_NEAR((double) rig.get("peak"), 0.5, 1e-3);
    EXPECT_EQ((int) rig.get("bins"), 2 * 1024);
    EXPECT_EQ((int) rig.get("notFloor"), 0);
}

TEST(FFTObject, TheInverseWithARectangleWindowAndNoOverlapGivesTheInputTimesOneConstant)
{
    FFTRig rig;
    // The fixed seed gives the same noise in every run. At 3000 samples the last of the 512-sample
    // chunks is only partly filled, yet the output must keep the input's length.
    juce::Random random(7);
    auto* input = rig.buffer("input", 3000, [&](int) { return random.nextFloat() * 2.0f - 1.0f; });
    rig.buffer("second", 3000, [&](int i) { return 0.25f * std::cos(0.05f * (float) i); });

    for (const bool decibels : { false, true })
    {
        const auto code = juce::String("fft.setWindowType(fft.Rectangle); fft.setOverlap(0); fft.setEnableInverseFFT(true);"
                                       "fft.setMagnitudeFunction(function(m, o) {}, ") + (decibels ? "true" : "false") + "); fft.prepare(512, 2);"
                          "r = fft.process(input); var both = fft.process([input, second]);";
        ASSERT_TRUE(rig.run(code).wasOk()) << code;

        auto* out = VariantBufferHelpers::getBuffer(rig.get("r"));
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->getSize(), 3000);

        // The scale itself is not prescribed, only that one factor fits the whole output. The
        // lower limit rules out a silent output, which would match with a factor of 0.
        const float factor = out->getReadPointer()[1] / input->getReadPointer()[1];
        EXPECT_GT(std::abs(factor), 1e-3f);

        for (int i = 0; i < 3000; ++i)
            ASSERT_NEAR(out->getReadPointer()[i], factor * input->getReadPointer()[i], decibels ? 2e-3f : 1e-4f) << "sample " << i << (decibels ? " (decibels)" : "");

        auto* both = rig.get("both").getArray();
        ASSERT_NE(both, nullptr);
        ASSERT_EQ(both->size(), 2);
        auto* secondOut = VariantBufferHelpers::getBuffer((*both)[1]);
        // The second channel must carry its own signal with the same factor: at sample 100 the
        // cosine's argument is 0.05 * 100 = 5.
        EXPECT_NEAR(secondOut->getReadPointer()[100], factor * 0.25f * std::cos(5.0f), 1e-3f);
    }
}

TEST(FFTObject, ScriptsCanChangeTheSpectrumBeforeItIsTransformedBack)
{
    FFTRig rig;
    rig.buffer("input", 2048, [](int i) { return std::sin(0.3f * (float) i); });
    // The callback writes into the array it is given, and the inverse transform has to use those
    // values. With zero magnitudes the phases no longer matter, so the output must be exactly 0.
    ASSERT_TRUE(rig.run("fft.setEnableInverseFFT(true); fft.prepare(1024, 1);"
                        "fft.setMagnitudeFunction(function(m, o) { for (i = 0; i < m.length; i++) m[i] = 0; }, false); r = fft.process(input);")
                    .wasOk());

    auto* out = VariantBufferHelpers::getBuffer(rig.get("r"));
    ASSERT_NE(out, nullptr);
    float peak = 0.0f;
    for (int i = 0; i < out->getSize(); ++i)
        peak = juce::jmax(peak, std::abs(out->getReadPointer()[i]));
    EXPECT_EQ(peak, 0.0f);
}

TEST(FFTObject, OutOfRangeInputIsIgnoredWithoutReadingOutsideABuffer)
{
    FFTRig rig;
    rig.buffer("input", 100, [](int i) { return (float) i; });
    rig.buffer("shorter", 10, [](int i) { return 1.0f; });
    ASSERT_TRUE(rig.run("var calls = 0; var width = 0; fft.setMagnitudeFunction(function(m, o) { calls++; width = m.length; }, false);"
                        "var before = fft.process(input);").wasOk());
    EXPECT_TRUE(rig.get("before").isVoid()) << "not prepared";
    EXPECT_EQ((int) rig.get("calls"), 0);

    rig.exposeValue("many", [&] {
        juce::Array<juce::var> list;
        for (int i = 0; i < 20; ++i)
            list.add(i == 5 ? juce::var(3) : juce::var(new juce::VariantBuffer(64)));
        return juce::var(list);
    }());

    // 100 samples give chunks at 0 and 64, one call per chunk and not per channel. The list of 20
    // holds buffers of 64 samples and a number at index 5, and adds a single call, which makes 3.
    ASSERT_TRUE(rig.run("fft.prepare(64, 40); fft.process([input, shorter, 5]); var firstCalls = calls; fft.process(many); fft.process(12); fft.process([]);").wasOk());
    EXPECT_EQ((int) rig.get("firstCalls"), 2) << "100 samples in chunks of 64";
    EXPECT_EQ((int) rig.get("calls"), 3) << "the array of 20 analyses 16 channels once; no buffers, no calls";
}

TEST(FFTObject, TheSpectrogramOfInputAndOutputIsRenderedOnlyWhenEnabled)
{
    FFTRig rig;
    rig.buffer("input", 44100, [](int i) { return std::sin(0.2f * (float) i); });
    ASSERT_TRUE(rig.run("fft.setMagnitudeFunction(function(m, o) {}, false); fft.setEnableInverseFFT(true); fft.prepare(2048, 1); fft.process(input);").wasOk());
    EXPECT_FALSE(rig.fft->getInputImage().isValid());

    ASSERT_TRUE(rig.run("fft.setEnableSpectrum2D(true); fft.process(input);").wasOk());
    EXPECT_TRUE(rig.fft->getInputImage().isValid());
    EXPECT_TRUE(rig.fft->getOutputImage().isValid());
}
