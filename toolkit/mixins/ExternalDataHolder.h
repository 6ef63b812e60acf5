#pragma once

#include "toolkit/complex_data/ComplexDataUIBase.h"

namespace mivo
{
class Table;
class SliderPackData;
class MultiChannelAudioBuffer;
class FilterDataObject;
class SimpleRingBuffer;
} // namespace mivo

namespace snex
{
/** Access to the complex data objects of a processor or node, by data type and index. */
class ExternalDataHolder
{
public:
    enum class DataType
    {
        Table = 0,
        SliderPack = 1,
        AudioFile = 2,
        FilterCoefficients = 3,
        DisplayBuffer = 4,
        numDataTypes = 5
    };

    virtual ~ExternalDataHolder() { masterReference.clear(); }

    virtual int getNumDataObjects(DataType t) const = 0;
    virtual mivo::Table* getTable(int index) = 0;
    virtual mivo::SliderPackData* getSliderPack(int index) = 0;
    virtual mivo::MultiChannelAudioBuffer* getAudioFile(int index) = 0;
    virtual mivo::FilterDataObject* getFilterData(int index) = 0;
    virtual mivo::SimpleRingBuffer* getDisplayBuffer(int index) = 0;

    /** Makes the own object at ownIndex the other holder's object at otherIndex. */
    virtual void linkTo(DataType t, ExternalDataHolder& other, int otherIndex, int ownIndex) {}

    virtual bool isFinal() const = 0;

    /** A new, empty object of the type (0 table .. 4 display buffer); null for other numbers. */
    static mivo::ComplexDataUIBase::Ptr createDefaultDataObject(int dataType);
    static mivo::ComplexDataUIBase::Ptr createDefaultObject(DataType t) { return createDefaultDataObject((int) t); }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(ExternalDataHolder)
};

inline mivo::ComplexDataUIBase::Ptr createDefaultDataObject(int dataType) { return ExternalDataHolder::createDefaultDataObject(dataType); }
} // namespace snex
