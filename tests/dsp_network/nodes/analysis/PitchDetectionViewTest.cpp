#include <gtest/gtest.h>

#include "dsp_network/data/ExternalData.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/dsp/PitchDetection.h"
#include "toolkit/dsp/PitchTestSignals.h"

#include <cmath>
#include <vector>

// The detector on a node's data view: the node library's side of the toolkit's pitch detection.

using mivo::PitchDetection;
using mivo::test::makeSine;

namespace
{
/** Hands out a one-channel sine at a rate for any reference. */
struct SineProvider : public mivo::MultiChannelAudioBuffer::DataProvider
{
    SineProvider(double f, double r, int n, float g) : frequency(f), rate(r), numSamples(n), gain(g) {}

    mivo::MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String& text) override
    {
        auto s = new mivo::MultiChannelAudioBuffer::SampleReference(true, text);
        const auto sine = makeSine(frequency, rate, numSamples, gain);
        s->buffer.setSize(1, numSamples);
        s->buffer.copyFrom(0, 0, sine.data(), numSamples);
        s->sampleRate = rate;
        return s;
    }

    double frequency, rate;
    int numSamples;
    float gain;
};
} // namespace

TEST(PitchDetection, TheAudioFileViewOfANodeAtItsOwnRate)
{
    struct Case
    {
        double frequency, rate;
        float gain;
        double expected;
    };

    // 0 for silence; a file at 88.2 kHz is analysed in its own windows and rescaled.
    const Case cases[] = { { 220.0, 44100.0, 0.8f, 220.0 }, { 220.0, 88200.0, 0.8f, 220.0 }, { 220.0, 44100.0, 0.0f, 0.0 } };

    for (const auto& c : cases)
    {
        mivo::MultiChannelAudioBuffer::Ptr audio(new mivo::MultiChannelAudioBuffer());
        audio->setProvider(new SineProvider(c.frequency, c.rate, 30000, c.gain));
        ASSERT_TRUE(audio->fromBase64String("{PROJECT_FOLDER}sine.wav"));

        const snex::ExternalData view(audio.get());
        ASSERT_EQ(view.numChannels, 1);
        ASSERT_EQ(view.sampleRate, c.rate);
        EXPECT_NEAR(PitchDetection::detectPitch(view), c.expected, c.expected * 0.01) << c.rate << " " << c.gain;

        // A file without a usable rate has no pitch (and no window to divide by).
        for (double badRate : { 0.0, -44100.0, std::nan("") })
        {
            auto bad = view;
            bad.sampleRate = badRate;
            EXPECT_EQ(PitchDetection::detectPitch(bad), 0.0) << badRate;
        }
    }

    // Views without audio: an empty slot and a table.
    EXPECT_EQ(PitchDetection::detectPitch(snex::ExternalData()), 0.0);
    auto sine = makeSine(220.0, 44100.0, 30000);
    snex::ExternalData table;
    table.dataType = snex::ExternalData::DataType::Table;
    table.numSamples = (int) sine.size();
    table.data = sine.data();
    table.sampleRate = 44100.0;
    EXPECT_EQ(PitchDetection::detectPitch(table), 0.0);
}
