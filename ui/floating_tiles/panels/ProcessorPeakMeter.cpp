/*
 * Polls a module's output levels on a timer and passes them to a child meter, whose orientation
 * follows the shape of the component.
 */
#include "ui/floating_tiles/panels/ProcessorPeakMeter.h"

namespace mivo
{
ProcessorPeakMeter::ProcessorPeakMeter(Processor* p) : processor(p)
{
    meter = std::make_unique<VuMeter>(0.0f, 0.0f, VuMeter::stereoHorizontal);
    addAndMakeVisible(*meter);
    startTimer(refreshIntervalMilliseconds);
}

ProcessorPeakMeter::~ProcessorPeakMeter()
{
    // Stopped before the meter is released, because timerCallback dereferences meter without a
    // check.
    stopTimer();
    meter = nullptr;
}

void ProcessorPeakMeter::timerCallback()
{
    // The weak reference gives null once the module is deleted, and the tick then does nothing.
    if (auto* p = processor.get())
    {
        const auto values = p->getDisplayValues();
        meter->setPeak(values.outL, values.outR);
    }
}

void ProcessorPeakMeter::resized()
{
    // Choosing a stereo type starts both levels at the floor of -100 dB.
    meter->setType(getWidth() > getHeight() ? VuMeter::stereoHorizontal : VuMeter::stereoVertical);
    meter->setBounds(getLocalBounds());
}

void ProcessorPeakMeter::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff333333));
}
} // namespace mivo
