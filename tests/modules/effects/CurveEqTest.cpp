/*
 * Measures an equaliser by its impulse response and compares it, in decibels, with the product of
 * the analytic responses of its bands. A band has to be added before its parameters can be
 * written, and these are reached through one flat index made of band and parameter. Parameter
 * changes ramp while audio is processed, so the response test prepares the effect after its last
 * write. Further tests collect the events sent when bands come and go, restore saved band lists
 * and read the spectrum buffer.
 */
#include <gtest/gtest.h>

#include "controller/EngineLocks.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/FilterResponseHelpers.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

std::unique_ptr<CurveEq> createEq(ModuleTestController& mc)
{
    return createEffectByType<CurveEq>(mc, "CurveEq", "EQ");
}

// A band takes five slots. Index 7 is therefore parameter 2 (Q) of band 1, and index 14 is
// parameter 4 (Type) of band 2.
int attr(int band, int parameter) { return band * CurveEq::BandOffset + parameter; }

// The two arrays grow together, so the same position in both belongs to one event.
struct EventLog
{
    juce::StringArray events;
    juce::Array<juce::var> values;

    JUCE_DECLARE_WEAK_REFERENCEABLE(EventLog)
};

// The log is passed as the listener object and comes back as l, so the lambda captures nothing.
// Registering logs no event by itself.
void listen(CurveEq& eq, EventLog& log)
{
    eq.eqBroadcaster.addListener(log, [](EventLog& l, juce::String e, juce::var v) {
        l.events.add(e);
        l.values.add(v);
    }, false);
}

// A is the square root of the linear gain. At the centre s * s is -1, the outer terms cancel and A
// * A remains: for 9 dB, A is 1.679 and the peak 2.818.
Complex peak(double f, double fc, double q, double dB)
{
    const double A = std::pow(10.0, dB / 40.0);
    auto s = prewarpedS(f, fc, rate);
    return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
}

// Far below the corner this tends to A * 1 / A = 1, far above it to A * A, the full gain.
Complex highShelf(double f, double fc, double q, double dB)
{
    const double A = std::pow(10.0, dB / 40.0);
    auto s = prewarpedS(f, fc, rate);
    return A * (A * s * s + s * std::sqrt(A) / q + 1.0) / (s * s + s * std::sqrt(A) / q + A);
}

// Takes no Q: the damping is fixed at the square root of 2, which puts the corner at -3 dB. The
// band under test has a Q of 1, so the comparison also shows that Q has no influence on this type.
Complex highPass(double f, double fc)
{
    auto s = prewarpedS(f, fc, rate);
    return s * s / (s * s + s * std::sqrt(2.0) + 1.0);
}
} // namespace

TEST(CurveEq, IdentityAndAttributeLayout)
{
    ModuleTestController mc;
    auto eq = createEq(mc);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->getName(), "Parametriq EQ");
    EXPECT_EQ(eq->getDescription(), "A parametric EQ with a variable amount of filter bands.");
    EXPECT_EQ(eq->getNumChildProcessors(), 0);
    EXPECT_TRUE(eq->isSuspendedOnSilence());
    EXPECT_EQ(eq->getMatrix().getNumAllowedConnections(), -1);

    // The last name belongs to the number of slots per band, not to a parameter.
    const juce::StringArray names { "Gain", "Freq", "Q", "Enabled", "Type", "BandOffset" };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(eq->getIdentifierForParameterIndex(i).toString(), names[i]);

    for (int i = 0; i < 3; ++i)
        eq->addFilterBand(1000.0 * (i + 1), 1.0);

    set(*eq, 7, 3.5f);
    // The target is read because the filter's current value only moves towards it while audio
    // runs.
    EXPECT_EQ(eq->getFilterBand(1)->filter.getTargetQ(), 3.5);
    set(*eq, 14, 1.0f);
    EXPECT_EQ(eq->getFilterBand(2)->filter.getMode(), 1);
    EXPECT_EQ(eq->getAttribute(14), 1.0f);
    EXPECT_EQ(eq->getAttribute(attr(0, CurveEq::Type)), 4.0f); // added bands are peaks
    EXPECT_EQ(eq->getAttribute(attr(2, CurveEq::Freq)), 3000.0f);

    set(*eq, attr(0, CurveEq::Gain), -120.0f);
    // The filter holds a linear factor. -120 dB is below the floor of -100 dB, which is stored as
    // exactly 0.
    EXPECT_EQ(eq->getFilterBand(0)->filter.getTargetGain(), 0.0);
    EXPECT_EQ(eq->getAttribute(attr(0, CurveEq::Gain)), -100.0f);
    set(*eq, attr(0, CurveEq::Gain), 30.0f);
    // 30 dB would be a factor of 31.6. The factor stops at 18, and that reads back as 20 *
    // log10(18) = 25.1 dB.
    EXPECT_EQ(eq->getFilterBand(0)->filter.getTargetGain(), 18.0);
    EXPECT_NEAR(eq->getAttribute(attr(0, CurveEq::Gain)), 25.1f, 0.01f);

    set(*eq, attr(1, CurveEq::Enabled), 0.4f);
    EXPECT_EQ(eq->getAttribute(attr(1, CurveEq::Enabled)), 0.0f);
    set(*eq, attr(1, CurveEq::Enabled), 0.5f);
    // The switch turns on at exactly 0.5.
    EXPECT_EQ(eq->getAttribute(attr(1, CurveEq::Enabled)), 1.0f);

    set(*eq, 15, 5.0f);
    // Three bands fill the indices 0 to 14, so 15 has no band: the write is dropped and the read
    // gives 0.
    EXPECT_EQ(eq->getAttribute(15), 0.0f);
    EXPECT_EQ(eq->getAttribute(-1), 0.0f);
    EXPECT_EQ(eq->getDefaultValue(3), 1.0f);
}

TEST(CurveEq, BandEventsAreSentWithTheAudioLockReleased)
{
    // A listener may take the script lock, which must never be taken under the audio lock.
    ModuleTestController mc;
    auto eq = createEq(mc);
    ASSERT_NE(eq, nullptr);
    EventLog log;
    juce::Array<bool> heldAudioLock;
    eq->eqBroadcaster.addListener(log, [&](EventLog& l, juce::String e, juce::var) {
        l.events.add(e);
        // Asked inside the callback, so the answer belongs to the moment the event is delivered.
        heldAudioLock.add(LockHelpers::isLockedBySameThread(mc, LockHelpers::AudioLock));
    }, false);

    eq->addFilterBand(500.0, 2.0);
    eq->removeFilterBand(0);
    eq->enableSpectrumAnalyser(true);

    EXPECT_EQ(log.events, juce::StringArray({ "BandAdded", "BandRemoved", "FFTEnabled" }));
    EXPECT_EQ(heldAudioLock, juce::Array<bool>({ false, false, false }));
}

TEST(CurveEq, AddingAndRemovingBandsSendsEvents)
{
    ModuleTestController mc;
    auto eq = createEq(mc);
    ASSERT_NE(eq, nullptr);
    EventLog log;
    listen(*eq, log);

    eq->addFilterBand(500.0, 2.0);
    eq->addFilterBand(5000.0, 0.5);
    EXPECT_EQ(log.events, juce::StringArray({ "BandAdded", "BandAdded" }));
    // The value sent is the index of the new band.
    EXPECT_EQ((int) log.values[1], 1);
    // A new band starts with a linear gain of 2, not at 0 dB.
    EXPECT_NEAR(eq->getAttribute(attr(0, CurveEq::Gain)), 6.02f, 0.01f);

    eq->removeFilterBand(0);
    EXPECT_EQ(eq->getNumFilterBands(), 1);
    EXPECT_EQ(log.events[2], "BandRemoved");
    EXPECT_EQ((int) log.values[2], 0);
    // The indices close up: the band at 5000 Hz has moved from 1 to 0.
    EXPECT_EQ(eq->getAttribute(attr(0, CurveEq::Freq)), 5000.0f);

    eq->addFilterBand(100.0, 1.0);
    eq->addFilterBand(200.0, 1.0);
    // -1 removes the last band. The list is 5000, 100, 200 here, so 200 goes, and the event
    // carries the resolved index 2 instead of -1.
    eq->removeFilterBand(-1);
    EXPECT_EQ(eq->getNumFilterBands(), 2);
    EXPECT_EQ((int) log.values.getLast(), 2);
    EXPECT_EQ(eq->getAttribute(attr(1, CurveEq::Freq)), 100.0f);

    // An index with no band still reports, and removes nothing.
    eq->removeFilterBand(7);
    EXPECT_EQ(eq->getNumFilterBands(), 2);
    EXPECT_EQ((int) log.values.getLast(), 7);

    eq->enableSpectrumAnalyser(true);
    EXPECT_EQ(log.events.strings.getLast(), "FFTEnabled");
    EXPECT_TRUE((bool) log.values.getLast());
    EXPECT_TRUE(eq->getFFTBuffer()->isActive());
    EXPECT_EQ(eq->getFFTBuffer()->getPropertyObject()->getTypeId(), CurveEq::fftPropertyId);
}

TEST(CurveEq, BandsInSeriesGiveTheProductOfTheirResponses)
{
    ModuleTestController mc;
    auto eq = createEq(mc);
    ASSERT_NE(eq, nullptr);

    eq->addFilterBand(1000.0, 1.0);
    // This band and the next get their real frequency and type below.
    eq->addFilterBand(1.0, 1.0);
    eq->addFilterBand(1.0, 1.0);
    set(*eq, attr(0, CurveEq::Gain), 9.0f);
    set(*eq, attr(0, CurveEq::Q), 2.0f);
    set(*eq, attr(1, CurveEq::Type), (float) StaticBiquadSubType::HighShelf);
    set(*eq, attr(1, CurveEq::Freq), 8000.0f);
    set(*eq, attr(1, CurveEq::Gain), -6.0f);
    set(*eq, attr(1, CurveEq::Q), 0.7f);
    set(*eq, attr(2, CurveEq::Type), (float) StaticBiquadSubType::HighPass);
    set(*eq, attr(2, CurveEq::Freq), 80.0f);
    // Otherwise the filters would still be moving during the impulse, and a fixed formula could
    // not describe the result.
    eq->prepareToPlay(rate, 512); // the ramps start at the targets

    auto measure = [&]()
    {
        // 16384 is 32 blocks of 512, so the loop leaves no remainder.
        auto h = impulse(2, 16384);

        for (int s = 0; s < h.getNumSamples(); s += 512)
            eq->applyEffect(h, s, 512);

        return h;
    };

    auto h = measure();

    for (double f : { 30.0, 80.0, 300.0, 800.0, 1000.0, 1300.0, 5000.0, 8000.0, 15000.0 })
    {
        // The responses are multiplied as complex numbers, as the bands run one after the other,
        // and the magnitude is taken last.
        const double expected = toDb(std::abs(peak(f, 1000.0, 2.0, 9.0) * highShelf(f, 8000.0, 0.7, -6.0) * highPass(f, 80.0)));
        EXPECT_NEAR(toDb(std::abs(dftAt(h, 0, f, rate))), expected, 0.05) << f;
        EXPECT_NEAR(toDb(std::abs(dftAt(h, 1, f, rate))), expected, 0.05) << f;
    }

    // A disabled band drops out of the product.
    set(*eq, attr(0, CurveEq::Enabled), 0.0f);
    // At 1000 Hz the peak would add 9 dB, so a band that was still active would show there.
    h = measure();

    for (double f : { 1000.0, 8000.0 })
        EXPECT_NEAR(toDb(std::abs(dftAt(h, 0, f, rate))), toDb(std::abs(highShelf(f, 8000.0, 0.7, -6.0) * highPass(f, 80.0))), 0.05);
}

TEST(CurveEq, ParameterChangesRampOneStepPerSixtyFourSampleChunk)
{
    ModuleTestController mc;
    auto eq = createEq(mc);
    ASSERT_NE(eq, nullptr);
    eq->addFilterBand(1000.0, 1.0);
    eq->prepareToPlay(rate, 512);

    auto& f = eq->getFilterBand(0)->filter;
    const int steps = f.getRampLengthInSteps();
    // The ramp lasts 0.28 seconds with one step per 64 samples: about 210 steps at 48 kHz.
    EXPECT_EQ(steps, (int) std::floor(rate / 64.0 * 0.28));

    set(*eq, attr(0, CurveEq::Freq), 2050.0f);
    juce::AudioSampleBuffer b(2, 150);
    b.clear();
    eq->applyEffect(b, 0, 150); // 64 + 64 + 22

    // The last chunk has just 22 samples but counts as a full step. With 210 steps, three of them
    // move the frequency from 1000 to 1015 Hz.
    EXPECT_NEAR(f.getCurrentFrequency(), 1000.0 + 1050.0 * 3.0 / steps, 1e-6);
}

TEST(CurveEq, SavedBandListRoundTrips)
{
    ModuleTestController mc;
    auto eq = createEq(mc);
    ASSERT_NE(eq, nullptr);
    eq->addFilterBand(400.0, 2.0);
    eq->addFilterBand(6000.0, 0.5);
    set(*eq, attr(1, CurveEq::Q), 3.0f);
    set(*eq, attr(1, CurveEq::Type), 3.0f);
    set(*eq, attr(0, CurveEq::Enabled), 0.0f);
    eq->enableSpectrumAnalyser(true);

    const auto v = eq->exportAsValueTree();
    EXPECT_EQ((int) v["NumFilters"], 2);
    // Two bands of five values each are saved under flat keys, Band0 to Band9.
    EXPECT_TRUE(v.hasProperty("Band9"));
    EXPECT_FALSE(v.hasProperty("Band10"));
    EXPECT_TRUE((bool) v["FFTEnabled"]);
    EXPECT_TRUE(v.getChildWithName("RoutingMatrix").isValid());

    auto copy = createEq(mc);
    EventLog log;
    // Attached before the restore, so a BandAdded event sent by it would be caught.
    listen(*copy, log);
    copy->restoreFromValueTree(v);
    ASSERT_EQ(copy->getNumFilterBands(), 2);
    EXPECT_FALSE(log.events.contains("BandAdded"));

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(copy->getAttribute(i), eq->getAttribute(i)) << i;

    EXPECT_TRUE(copy->getFFTBuffer()->isActive());

    // A band without keys: disabled low pass at the lowest frequency, 0 dB, the lowest Q.
    juce::ValueTree bare("Processor");
    bare.setProperty("Type", "CurveEq", nullptr);
    bare.setProperty("NumFilters", 1, nullptr);
    copy->restoreFromValueTree(bare);
    // The copy had two bands before: a restore replaces the list instead of adding to it.
    ASSERT_EQ(copy->getNumFilterBands(), 1);
    EXPECT_EQ(copy->getAttribute(attr(0, CurveEq::Enabled)), 0.0f);
    EXPECT_EQ(copy->getAttribute(attr(0, CurveEq::Type)), 0.0f);
    EXPECT_EQ(copy->getAttribute(attr(0, CurveEq::Freq)), 20.0f);
    EXPECT_EQ(copy->getAttribute(attr(0, CurveEq::Gain)), 0.0f);
    EXPECT_FLOAT_EQ(copy->getAttribute(attr(0, CurveEq::Q)), 0.3f);
    // The analyser was on after the first restore, so a missing key switches it off.
    EXPECT_FALSE(copy->getFFTBuffer()->isActive());

    // A forged count does not allocate without bound.
    bare.setProperty("NumFilters", 100000000, nullptr);
    copy->restoreFromValueTree(bare);
    EXPECT_EQ(copy->getNumFilterBands(), CurveEq::maxNumBands);
}

TEST(CurveEq, ActiveSpectrumBufferReceivesTheProcessedBlock)
{
    ModuleTestController mc;
    auto eq = createEq(mc);
    ASSERT_NE(eq, nullptr);
    auto fft = eq->getFFTBuffer();
    // Twice the block size, so one block fits without wrapping.
    fft->resizeBuffer(1, 1024);
    eq->prepareToPlay(rate, 512);

    auto b = sine(2, 512, 1000.0, rate);
    eq->applyEffect(b, 0, 512);
    // While the analyser is off, processing leaves the buffer empty.
    EXPECT_EQ(fft->getNumAvailable(), 0);

    eq->enableSpectrumAnalyser(true);
    eq->applyEffect(b, 0, 512);
    EXPECT_EQ(fft->getNumAvailable(), 512);
    // b has been processed in place by now, so the match shows that the buffer receives the
    // output, not the input.
    EXPECT_EQ(fft->getWriteBuffer().getSample(0, 100), b.getSample(0, 100));
}
