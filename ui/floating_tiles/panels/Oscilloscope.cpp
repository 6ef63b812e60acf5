/*
 * Connects the oscilloscope to the analyser's display buffer when it is constructed.
 */
#include "ui/floating_tiles/panels/Oscilloscope.h"

namespace mivo
{
Oscilloscope::Oscilloscope(Processor* analyser) : AudioAnalyserComponent(*this, analyser)
{
    bindDataObject(getDisplayBufferOf(analyser));
}
} // namespace mivo
