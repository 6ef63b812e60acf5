#include "ui/floating_tiles/panels/Goniometer.h"

#include "toolkit/mixins/ExternalDataHolder.h"

namespace mivo
{
Goniometer::Goniometer(Processor* analyser) : AudioAnalyserComponent(*this, analyser)
{
    if (auto* holder = dynamic_cast<snex::ExternalDataHolder*>(analyser))
        if (holder->getNumDataObjects(snex::ExternalDataHolder::DataType::DisplayBuffer) > 0)
            bindDataObject(holder->getDisplayBuffer(0));
}
} // namespace mivo
