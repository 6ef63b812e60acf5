#pragma once

#include "ui/widgets/RingBufferComponentBase.h"

namespace mivo
{
/** The goniometer of a stereo ring buffer: 128 dots per frame in a centred square over its two
    diagonals, the last six frames fading by age. A frame is skipped while a writer holds the
    buffer. */
class GoniometerBase : public RingBufferComponentBase
{
public:
    static constexpr int numLists = 6;
    static constexpr int numDots = 128;

    void refresh() override { repaint(); }

    void drawGoniometer(juce::Graphics& g);

    /** Where a sample pair lies in a square of that size: silence in the centre, the channels'
        difference sideways, their sum upwards; samples past full scale count as full scale. */
    static juce::Point<float> getGoniometerPoint(float left, float right, float size);

    /** The 128 dots of a stereo buffer in the square area (none for a pair holding NaN). */
    static juce::RectangleList<float> createDots(const juce::AudioSampleBuffer& buffer, juce::Rectangle<int> square);

    const juce::RectangleList<float>& getDotList(int index) const { return dotLists[juce::jlimit(0, numLists - 1, index)]; }
    int getCurrentList() const noexcept { return currentList; }

private:
    juce::RectangleList<float> dotLists[numLists];
    int currentList = 0;
};
} // namespace mivo
