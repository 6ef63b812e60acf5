#include "ui/floating_tiles/panels/FFTDisplay.h"

#include "toolkit/mixins/ExternalDataHolder.h"

namespace mivo
{
FFTDisplay::FFTDisplay(Processor* analyser) : AudioAnalyserComponent(*this, analyser)
{
    if (auto* holder = dynamic_cast<snex::ExternalDataHolder*>(analyser))
        if (holder->getNumDataObjects(snex::ExternalDataHolder::DataType::DisplayBuffer) > 0)
            bindDataObject(holder->getDisplayBuffer(0));
}

double FFTDisplay::getSampleRate() const
{
    auto* p = getAnalyser();
    return p != nullptr ? p->getSampleRate() : 0.0;
}
} // namespace mivo
