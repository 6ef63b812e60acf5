/*
 * Follows the spectrum analysis from its settings to the finished picture. Parameters limit the
 * values they are given and tell their listeners; the analysis turns a source into a buffer with
 * one channel for each bin and one sample for each frame; the image step maps those magnitudes
 * through the holder's decibel and frequency curves and the shared colour table to pixels. The
 * buffer has to be made before the image, and the image step also needs a holder that is still
 * alive. Unless a test changes them, the numbers rest on an FFT size of 2048 and a hop of 512.
 */
#include "toolkit/spectrum/Spectrum2D.h"

#include "toolkit/dsp/FFTHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using mivo::Spectrum2D;
using Parameters = Spectrum2D::Parameters;
using Ids = Parameters::Ids;

// The least a holder needs: it owns its parameters and hands them out.
struct TestHolder : public Spectrum2D::Holder
{
    // The member initialiser has already created params when this body runs. Without initialise()
    // the FFT size would stay 0, and no analysis would be made.
    TestHolder() { params->initialise(); }
    Parameters::Ptr getParameters() const override { return params; }
    Parameters::Ptr params { new Parameters() };
};

// Collects the messages of a broadcaster. The macro lets the broadcaster refer to the object
// weakly, so the object may go first.
struct ListenerObject
{
    std::vector<std::pair<juce::String, int>> messages;
    JUCE_DECLARE_WEAK_REFERENCEABLE(ListenerObject)
};

// The lambda captures nothing and gets the object as its argument, because the broadcaster takes
// object and function separately.
void listen(Parameters& p, ListenerObject& l, bool initialValue = true)
{
    p.broadcaster.addListener(
        l, [](ListenerObject& o, const juce::Identifier& id, int v) { o.messages.emplace_back(id.toString(), v); },
        initialValue);
}

// One channel with a period of fftSize / bin samples. Bin 64 of 2048 repeats every 32 samples, so
// each frame holds whole periods and the sine falls exactly on its bin. The phase is worked out in
// double to keep rounding small at high sample numbers.
juce::AudioSampleBuffer makeSine(int numSamples, int bin, int fftSize, float amplitude)
{
    juce::AudioSampleBuffer b(1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        b.setSample(0, i, amplitude * (float) std::sin(juce::MathConstants<double>::twoPi * bin * i / fftSize));

    return b;
}

struct Computed
{
    juce::AudioSampleBuffer spectrum;
    juce::Image image;
};

// Runs both steps in their order and returns both results, so that a test can hold the pixels
// against the magnitudes they came from.
Computed compute(TestHolder& holder, const juce::AudioSampleBuffer& source)
{
    Spectrum2D s(&holder, source);
    s.parameters = holder.getParameters();
    auto spectrum = s.createSpectrumBuffer();
    auto image = s.createSpectrumImage(spectrum);
    // The buffer can be moved out now, as the image has already been drawn from it.
    return { std::move(spectrum), image };
}

//==============================================================================
TEST(Spectrum2DParameters, SizesAreLimitedWhileListenersHearTheValuesPassedIn)
{
    Parameters::Ptr p(new Parameters());
    EXPECT_EQ(p->fftSize.load(), 0);
    p->initialise();
    // The parameter is an exponent, the field holds the size: 2 to the power of 11 is 2048.
    EXPECT_EQ(p->getParameter(Ids::FFTSize), 11);
    EXPECT_EQ(p->fftSize.load(), 2048);

    ListenerObject l;
    listen(*p, l);
    // The message of initialise() is kept for late listeners.
    ASSERT_EQ(l.messages.size(), 1u);
    // "All" with -1 stands for every parameter at once instead of naming one with its value.
    EXPECT_EQ(l.messages[0], std::make_pair(juce::String("All"), -1));

    struct Case
    {
        const juce::Identifier& id;
        int value, stored;
    };

    // These rows fix the limits: exponent 7 to 13, dynamic range at least 10, oversampling 1 to
    // 64. The window type is stored as given, even 9, which names no window; the analysis has to
    // cope with it.
    const Case cases[] = { { Ids::FFTSize, 20, 13 },         { Ids::FFTSize, 3, 7 },
                           { Ids::FFTSize, 9, 9 },           { Ids::DynamicRange, 80, 80 },
                           { Ids::DynamicRange, 0, 10 },     { Ids::DynamicRange, -40, 10 },
                           { Ids::Oversampling, 8, 8 },      { Ids::Oversampling, 0, 1 },
                           { Ids::Oversampling, -3, 1 },     { Ids::Oversampling, 100000, 64 },
                           { Ids::WindowType, 9, 9 },        { Ids::WindowType, 2, 2 } };

    for (auto& c : cases)
    {
        l.messages.clear();
        p->setParameter(c.id, c.value, juce::sendNotificationSync);
        EXPECT_EQ(p->getParameter(c.id), c.stored) << c.id.toString() << " " << c.value;
        ASSERT_EQ(l.messages.size(), 1u);
        // The message carries the value as passed in: 20 goes out while 13 is stored. A listener
        // that needs the value in force must read it back.
        EXPECT_EQ(l.messages[0], std::make_pair(c.id.toString(), c.value));
    }

    p->setParameter(Ids::FFTSize, 20, juce::dontSendNotification);
    // The limits hold without a notification too: 20 becomes 13 and gives 8192, and 3 becomes 7
    // and gives 128 below.
    EXPECT_EQ(p->fftSize.load(), 8192);
    p->setParameter(Ids::FFTSize, 3, juce::dontSendNotification);
    EXPECT_EQ(p->fftSize.load(), 128);

    // Unknown identifiers read 0 and change nothing, but the message goes out.
    l.messages.clear();
    p->setParameter("Gain", 5, juce::sendNotificationSync);
    EXPECT_EQ(p->getParameter("Gain"), 0);
    ASSERT_EQ(l.messages.size(), 1u);
    EXPECT_EQ(l.messages[0], std::make_pair(juce::String("Gain"), 5));

    l.messages.clear();
    p->setParameter(Ids::DynamicRange, 60, juce::dontSendNotification);
    EXPECT_TRUE(l.messages.empty());
    EXPECT_EQ(p->getParameter(Ids::DynamicRange), 60);
}

TEST(Spectrum2DParameters, ColourTableIsSharedByAllParameters)
{
    Parameters::Ptr a(new Parameters()), b(new Parameters());
    EXPECT_EQ(a->getParameter(Ids::ColourScheme), 2);
    // Compares addresses, so equal but separate tables would fail.
    EXPECT_EQ(&*a->lut, &*b->lut);

    const auto before = b->lut->getColour(0.5f);
    const int builds = b->lut->getNumBuilds();

    a->setParameter(Ids::ColourScheme, 1, juce::sendNotificationSync);
    EXPECT_EQ(b->getParameter(Ids::ColourScheme), 1);
    EXPECT_NE(b->lut->getColour(0.5f), before);
    // Exactly one build, although two sets of parameters share the table. A build for each of them
    // would make it two.
    EXPECT_EQ(b->lut->getNumBuilds(), builds + 1);

    b->setParameter(Ids::ColourScheme, 1, juce::sendNotificationSync);
    // Scheme 1 is already in force, so setting it again, even through the other parameters, builds
    // nothing.
    EXPECT_EQ(a->lut->getNumBuilds(), builds + 1);

    // With the last parameters gone the table goes too; the next one starts at scheme 2 again.
    a = nullptr;
    b = nullptr;
    Parameters::Ptr c(new Parameters());
    EXPECT_EQ(c->getParameter(Ids::ColourScheme), 2);
}

TEST(Spectrum2DLookupTable, ColoursAreDimmedTableEntries)
{
    Parameters::Ptr p(new Parameters());
    // A level c picks entry c × 512, limited to 511, and is then dimmed to 0.3 + 0.7 × c of its
    // brightness. So 0.5 reads entry 256 at 65 %, and 0.66 reads entry 337 at about 76 %.
    auto& lut = *p->lut;

    struct Case
    {
        int scheme;
        float c;
        juce::uint32 expected;
    };

    const Case cases[] = {
        { 2, 1.0f, 0xFFFFFFFF },  // index 512 limited to 511: the white end, full brightness
        { 2, 0.0f, 0xFF000000 },  // black at 30 %
        { 1, 1.5f, 0xFFFFFFFF },  // limited like 1
        { 3, -2.0f, 0xFF000000 }, // limited like 0
        { 7, 1.0f, 0xFFFFFFFF },  // an unknown scheme is black to white
    };

    for (auto& c : cases)
    {
        lut.setColourScheme(c.scheme);
        EXPECT_EQ(lut.getColour(c.c).getARGB(), c.expected) << c.scheme << " " << c.c;
    }

    // Entry 256 of the grey ramp at 65 % brightness.
    lut.setColourScheme(0);
    const auto grey = lut.getColour(0.5f);
    // 128 × 0.65 is about 83; the tolerance leaves room for rounding in the table and in the
    // dimming.
    EXPECT_NEAR(grey.getRed(), 128 * 0.65, 2.0);
    EXPECT_EQ(grey.getRed(), grey.getGreen());
    EXPECT_EQ(grey.getAlpha(), 255);

    // The second stop of the engine's own scheme, at 76 % brightness.
    lut.setColourScheme(3);
    const auto stop = lut.getColour(0.66f);
    const float brightness = 0.66f * 0.7f + 0.3f;
    EXPECT_NEAR(stop.getRed(), 0x90 * brightness, 3.0);
    EXPECT_NEAR(stop.getGreen(), 0xFF * brightness, 3.0);
    EXPECT_NEAR(stop.getBlue(), 0xB1 * brightness, 3.0);

    // Not a number: the first entry, never an index out of the table.
    lut.setColourScheme(2);
    EXPECT_EQ(lut.getColour(std::nanf("")).getARGB(), 0xFF000000u);
    // Infinity is handled like a value that is not a number and gives black, whereas the finite
    // 1.5 above is limited to 1 and gives white.
    EXPECT_EQ(lut.getColour(INFINITY).getARGB(), 0xFF000000u);
}

//==============================================================================
TEST(Spectrum2D, FrameCountsAndHop)
{
    TestHolder holder;

    struct Case
    {
        int numSamples, frames;
    };

    // The count is the number of whole FFT lengths times 4, less 1. 8192 holds four: 4 × 4 − 1 =
    // 15. 4095 holds only one and gives 3, and 4096 holds two and gives 7. 2047 holds none, and
    // the −1 that would follow has to become 0.
    for (auto c : { Case { 8192, 15 }, Case { 4095, 3 }, Case { 2047, 0 }, Case { 4096, 7 }, Case { 0, 0 } })
    {
        juce::AudioSampleBuffer source(1, c.numSamples);
        source.clear();
        Spectrum2D s(&holder, source);
        const auto spectrum = s.createSpectrumBuffer();
        EXPECT_EQ(spectrum.getNumSamples(), c.frames) << c.numSamples;
        // Without frames the buffer has no channels either, so callers can recognise an empty
        // result by both counts.
        EXPECT_EQ(spectrum.getNumChannels(), c.frames > 0 ? 2048 : 0) << c.numSamples;
    }

    // An impulse at 7680 lies in the frames starting at 6144, 6656 and 7168 (hop 512); the
    // last frame copies only 1024 samples, the impulse among them.
    juce::AudioSampleBuffer source(1, 8192);
    source.clear();
    source.setSample(0, 7680, 1.0f);

    Spectrum2D s(&holder, source);
    const auto spectrum = s.createSpectrumBuffer();
    ASSERT_EQ(spectrum.getNumSamples(), 15);

    // Frame 11 starts at 5632 and ends just before 7680, so the impulse misses it by one sample.
    // Frames that hold only zeros must give exact zeros.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(spectrum.getSample(10, i), 0.0f) << i;

    // An impulse has a flat spectrum: the window value at its position, times 2 / 2048.
    std::vector<float> window(2048, 1.0f);
    // The array of ones becomes the window itself, from which the expected magnitudes are read.
    mivo::applyWindow(mivo::WindowType::BlackmanHarris, window.data(), 2048, true);

    // Where the impulse sits in frames 12, 13 and 14: 7680 less their starts at 6144, 6656 and
    // 7168.
    const int positions[] = { 1536, 1024, 512 };

    for (int i = 12; i < 15; ++i)
        for (int bin : { 0, 100, 1023, 2047 })
            EXPECT_NEAR(spectrum.getSample(bin, i), window[(size_t) positions[i - 12]] * 2.0f / 2048.0f, 1.0e-5f)
                << i << " " << bin;
}

TEST(Spectrum2D, SineGivesItsAmplitudeAndAWhitePixelInItsRow)
{
    TestHolder holder;
    constexpr int bin = 64;
    const auto source = makeSine(8192, bin, 2048, 0.5f);

    const auto result = compute(holder, source);
    ASSERT_EQ(result.spectrum.getNumChannels(), 2048);
    // Frames 0 to 12 lie wholly inside the source: frame 12 covers 6144 to 8191.
    ASSERT_EQ(result.spectrum.getNumSamples(), 15);

    // The normalised window keeps a bin-centred sine at its amplitude (frames 13 and 14 run
    // past the end of the source).
    for (int i = 0; i < 13; ++i)
        EXPECT_NEAR(result.spectrum.getSample(bin, i), 0.5f, 0.005f) << i;

    ASSERT_TRUE(result.image.isValid());
    EXPECT_EQ(result.image.getWidth(), 15);
    // Only half of the 2048 bins get a row each.
    EXPECT_EQ(result.image.getHeight(), 1024);
    EXPECT_EQ(result.image.getFormat(), juce::Image::ARGB);

    // Scans from the top row down and replaces the best only when a pixel is brighter, so the
    // topmost of several equal rows is kept.
    int brightest = 0, brightestRow = -1;

    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 15; ++x)
        {
            const auto p = result.image.getPixelAt(x, y);
            ASSERT_EQ(p.getAlpha(), 255);
            const int sum = p.getRed() + p.getGreen() + p.getBlue();

            if (sum > brightest)
            {
                brightest = sum;
                brightestRow = y;
            }
        }

    // The brightest pixel is full white although the sine's amplitude is only 0.5.
    EXPECT_EQ(brightest, 3 * 255);

    // The brightest row shows the sine's bin; the top row (the highest bin) is at the floor.
    const float proportion = holder.getFrequencyProportionForY((float) brightestRow / 1024.0f);
    // Leads back from the row to the bin: the row as a share of the height gives a share of the
    // frequency range, and times 1024, cut to a whole number, that has to be 64 again.
    EXPECT_EQ((int) (1024.0f * proportion), bin);

    bool anyWhite = false;

    for (int x = 0; x < 15; ++x)
        anyWhite = anyWhite || result.image.getPixelAt(x, brightestRow).getARGB() == 0xFFFFFFFFu;

    EXPECT_TRUE(anyWhite);
    // The floor is opaque black, not transparent.
    EXPECT_EQ(result.image.getPixelAt(3, 0).getARGB(), 0xFF000000u);

    // The last frame holds half a frame of signal: dimmer than the full frames.
    const auto last = result.image.getPixelAt(14, brightestRow);
    EXPECT_LT(last.getRed() + last.getGreen() + last.getBlue(), brightest);
}

TEST(Spectrum2D, SilenceAndUnknownWindowsGiveTransparentImages)
{
    TestHolder holder;
    const auto sine = makeSine(8192, 10, 2048, 1.0f);
    juce::AudioSampleBuffer silence(1, 8192);
    silence.clear();

    // Window 4 gets silence; 9 and -1 are unknown types and get a full-scale sine, so there the
    // window alone is what keeps the picture empty.
    for (int window : { 4, 9, -1 })
    {
        holder.params->setParameter(Ids::WindowType, window, juce::dontSendNotification);
        const auto result = compute(holder, window == 4 ? silence : sine);
        // The image keeps its full size. Only its pixels are zero, alpha included, unlike the
        // opaque black a quiet bin gets beside a louder one.
        ASSERT_EQ(result.image.getWidth(), 15);
        ASSERT_EQ(result.image.getHeight(), 1024);

        for (int y = 0; y < 1024; y += 7)
            for (int x = 0; x < 15; ++x)
                ASSERT_EQ(result.image.getPixelAt(x, y).getARGB(), 0u) << window;
    }
}

TEST(Spectrum2D, DecibelWindowAndFrequencyWarp)
{
    TestHolder holder;
    EXPECT_FLOAT_EQ(holder.getLevelForMagnitude(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(holder.getLevelForMagnitude(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(holder.getLevelForMagnitude(std::pow(10.0f, -110.0f / 20.0f)), 0.0f);
    // −55 dB is half of the 110 dB range, and the level is the square of that share: 0.5 × 0.5 =
    // 0.25.
    EXPECT_NEAR(holder.getLevelForMagnitude(std::pow(10.0f, -55.0f / 20.0f)), 0.25f, 1.0e-5f);

    EXPECT_FLOAT_EQ(holder.getFrequencyProportionForY(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(holder.getFrequencyProportionForY(1.0f), 0.0f);
    // The curve is 1 − y to the power of 0.2 with y counted from the top. At half height it gives
    // about 0.13, so the lower half of the image shows just the lowest 13 % of the range.
    EXPECT_NEAR(holder.getFrequencyProportionForY(0.5f), 1.0f - std::pow(0.5f, 0.2f), 1.0e-6f);
}

// Settings that used to divide by zero or feed NaN into the colour table.
TEST(Spectrum2D, DegenerateSettingsNeverBreakTheAnalysis)
{
    TestHolder holder;
    // Both zeros are raised on the way in, to 10 and to 1.
    holder.params->setParameter(Ids::DynamicRange, 0, juce::sendNotificationSync);
    holder.params->setParameter(Ids::Oversampling, 0, juce::sendNotificationSync);

    for (float v : { 0.0f, 1.0e-30f, 0.5f, 1.0f })
        EXPECT_TRUE(std::isfinite(holder.getLevelForMagnitude(v))) << v;

    // Oversampling 1: (8192 / 2048) × 1 − 1 frames.
    const auto source = makeSine(8192, 64, 2048, 0.5f);
    auto result = compute(holder, source);
    EXPECT_EQ(result.image.getWidth(), 3);

    // A holder writing the fields directly is guarded the same way.
    holder.params->dynamicRange = 0;
    holder.params->oversamplingFactor = 0;
    // Writing the fields directly goes past setParameter and its limits, so they really hold 0
    // here. The code that reads them has to apply the lower bounds itself, and the image comes out
    // 3 frames wide as before.
    EXPECT_TRUE(std::isfinite(holder.getLevelForMagnitude(0.0f)));
    result = compute(holder, source);
    EXPECT_EQ(result.image.getWidth(), 3);

    // No FFT size (never initialised) or a size that is no power of two: no analysis.
    holder.params->fftSize = 0;
    EXPECT_EQ(compute(holder, source).spectrum.getNumChannels(), 0);
    // 1000 lies between the smallest and largest size but is no power of two.
    holder.params->fftSize = 1000;
    EXPECT_EQ(compute(holder, source).spectrum.getNumChannels(), 0);
    // An empty buffer leads to an invalid image instead of one without columns.
    EXPECT_FALSE(compute(holder, source).image.isValid());
}

TEST(Spectrum2D, NoImageWithoutALiveHolder)
{
    const auto source = makeSine(8192, 64, 2048, 0.5f);

    // Held by pointer so that the holder can be destroyed while the analysis object lives on.
    auto holder = std::make_unique<TestHolder>();
    Spectrum2D s(holder.get(), source);
    s.parameters = holder->getParameters();
    const auto spectrum = s.createSpectrumBuffer();
    EXPECT_TRUE(s.createSpectrumImage(spectrum).isValid());

    holder.reset();
    // The holder supplies the level and frequency curves, so nothing can be drawn without it. The
    // buffer made earlier is still there; only the missing holder makes the difference.
    EXPECT_FALSE(s.createSpectrumImage(spectrum).isValid());

    Spectrum2D orphan(nullptr, source);
    // The analysis itself works without any holder; only the image step asks for one.
    EXPECT_EQ(orphan.createSpectrumBuffer().getNumSamples(), 15);
    EXPECT_FALSE(orphan.createSpectrumImage(spectrum).isValid());
}
} // namespace
