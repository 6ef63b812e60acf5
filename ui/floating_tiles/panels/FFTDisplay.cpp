/*
 * Feeds a spectrum display from its analyser's display buffer and passes on the analyser's sample
 * rate.
 */
#include "ui/floating_tiles/panels/FFTDisplay.h"

namespace mivo
{
FFTDisplay::FFTDisplay(Processor* analyser) : AudioAnalyserComponent(*this, analyser)
{
    bindDataObject(getDisplayBufferOf(analyser));
}

double FFTDisplay::getSampleRate() const
{
    auto* p = getAnalyser();
    return p != nullptr ? p->getSampleRate() : 0.0;
}
} // namespace mivo
