/*
 * Turns a data type number into a newly created object of the matching complex data class.
 */
#include "toolkit/mixins/ExternalDataHolder.h"

#include "toolkit/complex_data/FilterDataObject.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

namespace snex
{
mivo::ComplexDataUIBase::Ptr ExternalDataHolder::createDefaultDataObject(int dataType)
{
    // The case numbers have to match the DataType values, because createDefaultObject casts the
    // enum straight to int.
    switch (dataType)
    {
        case 0: return new mivo::SampleLookupTable();
        case 1: return new mivo::SliderPackData();
        case 2: return new mivo::MultiChannelAudioBuffer();
        case 3: return new mivo::FilterDataObject();
        case 4: return new mivo::SimpleRingBuffer();
        default: return nullptr;
    }
}
} // namespace snex
