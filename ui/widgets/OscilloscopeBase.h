#pragma once

#include "ui/widgets/RingBufferComponentBase.h"

namespace mivo
{
/** The oscilloscope of a ring buffer: background, three horizontal grid lines and the waveform
    path of its property object over -1..1. A frame is skipped while a writer holds the buffer. */
class OscilloscopeBase : public RingBufferComponentBase
{
public:
    void refresh() override { repaint(); }

    void drawOscilloscope(juce::Graphics& g);

    /** The waveform of another buffer through the ring buffer's property object, without
        background or grid. */
    void drawWaveform(juce::Graphics& g, const juce::AudioSampleBuffer& buffer);

    /** The grid lines at the centres of both halves and at the middle. */
    juce::Path createGrid() const;
};
} // namespace mivo
