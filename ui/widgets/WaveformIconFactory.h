#pragma once

#include "toolkit/graphics/PathFactory.h"

namespace mivo
{
/** The icons of the five basic waveforms: "sine", "triangle", "saw", "square" and "noise". */
class WaveformIconFactory : public PathFactory
{
public:
    juce::String getId() const override { return "Waveform"; }

    /** The icon of a waveform name in a unit square; an empty path for any other name. */
    juce::Path createPath(const juce::String& name) const override;

    juce::StringArray getIdList() const override;
};
} // namespace mivo
