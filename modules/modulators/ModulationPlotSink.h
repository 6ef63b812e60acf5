#pragma once

namespace mivo
{
/** What shows a modulation's raw values: the interface's plotter implements it and attaches
    itself to the modulation, so the engine never knows the component. Called on the audio
    thread: an implementation neither allocates nor blocks. */
class ModulationPlotSink
{
public:
    virtual ~ModulationPlotSink() = default;

    /** Takes values [startIndex, startIndex + numValues) of data. */
    virtual void addValues(const float* data, int startIndex, int numValues) = 0;
};
} // namespace mivo
