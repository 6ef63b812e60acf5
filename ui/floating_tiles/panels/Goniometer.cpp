/*
 * Connects a stereo field display to the given analyser's display buffer.
 */
#include "ui/floating_tiles/panels/Goniometer.h"

namespace mivo
{
Goniometer::Goniometer(Processor* analyser) : AudioAnalyserComponent(*this, analyser)
{
    bindDataObject(getDisplayBufferOf(analyser));
}
} // namespace mivo
