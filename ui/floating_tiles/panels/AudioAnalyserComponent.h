#pragma once

#include "modules/core/Processor.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The side every analyser display shares: the analyser effect it shows, held weakly, a 30 ms
    repaint timer, and the colours it draws with, taken from the analyser panel it sits in. */
class AudioAnalyserComponent : private juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 30;

    AudioAnalyserComponent(juce::Component& display, Processor* analyser);
    ~AudioAnalyserComponent() override;

    Processor* getAnalyser() const { return analyser.get(); }

    /** The module's first display buffer, the one its displays draw from; null without one. */
    static SimpleRingBuffer* getDisplayBufferOf(Processor* p);

    /** Ids 12, 13 and 14 give the enclosing analyser panel's background and first two item
        colours; without a panel, the display's own colour 12 and 0xff555555 for 13 and 14. Any
        other id is transparent. */
    juce::Colour getAnalyserColour(int colourId) const;

private:
    void timerCallback() override;

    juce::Component& display;
    juce::WeakReference<Processor> analyser;
};
} // namespace mivo
