/*
 * Checks the text for a relative position in a sound of given length and rate: mode 0 counts
 * samples, mode 1 milliseconds, mode 2 minutes, seconds and milliseconds.
 */
#include "ui/widgets/TimeDisplayFormat.h"

#include <gtest/gtest.h>

using namespace mivo;

TEST(TimeDisplayFormat, TextsOfThePositionInEachMode)
{
    struct Case
    {
        float numSamples;
        double sampleRate, position;
        int mode;
        const char* text;
    };

    // 3991050 samples at 44100 Hz last 90.5 s, so position 1.0 reads 01:30:500. A rate of zero or
    // below gives an empty text.
    for (auto c : { Case{ 88200, 44100, 0.5, 0, "44100" }, Case{ 88200, 44100, 0.5, 1, "1000 ms" },
                    Case{ 88200, 44100, 0.5, 2, "00:01:000" }, Case{ 3991050, 44100, 1.0, 2, "01:30:500" },
                    Case{ 44100, 44100, 0.003, 2, "00:00:003" }, Case{ 88200, 44100, 0.0, 2, "00:00:000" },
                    Case{ 88200, 0, 0.5, 0, "" }, Case{ 88200, 0, 0.5, 1, "" }, Case{ 88200, 0, 0.5, 2, "" },
                    Case{ 1000, -1, 0.5, 0, "" } })
    {
        TimeDisplayFormat f;
        f.numSamples = c.numSamples;
        f.sampleRate = c.sampleRate;
        f.mode = c.mode;
        EXPECT_EQ(f.getText(c.position), juce::String(c.text)) << c.numSamples << " " << c.position << " " << c.mode;
    }
}
