#pragma once

#include "modules/core/Processor.h"
#include "ui/widgets/VuMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
/** A small stereo level meter of one module's output, polled on its own timer. It holds the
    module weakly: a deleted module leaves the meter where it was. */
class ProcessorPeakMeter : public juce::Component,
                           public juce::Timer
{
public:
    /** 30 refreshes a second: smooth enough for a level, and the meter's fall of 3 dB per
        refresh then drops a full-scale peak to silence in about a second. */
    static constexpr int refreshIntervalMilliseconds = 33;

    explicit ProcessorPeakMeter(Processor* p);
    ~ProcessorPeakMeter() override;

    void timerCallback() override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    VuMeter& getMeter() noexcept { return *meter; }

private:
    std::unique_ptr<VuMeter> meter;
    juce::WeakReference<Processor> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProcessorPeakMeter)
};
} // namespace mivo
