#pragma once

#include "modules/core/Processor.h"
#include "toolkit/complex_data/FilterDataObject.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"
#include "toolkit/mixins/ExternalDataHolder.h"

#include <functional>

namespace mivo
{
using ExternalDataType = snex::ExternalDataHolder::DataType;

/** Data type names: singular ("Table") and plural ("Tables"); the stored count is "Num" + plural. */
struct ExternalDataNames
{
    static juce::String getName(ExternalDataType t, bool plural);
    static juce::Identifier getNumId(ExternalDataType t) { return juce::Identifier("Num" + getName(t, true)); }
};

/** The base of the modules that hold complex data objects: creates them wired to the engine and
    records links to the objects of other holders. */
class ProcessorWithExternalData : public snex::ExternalDataHolder
{
public:
    struct LinkRecord
    {
        int dataType = 0;
        int index = 0;
        int linkId = 0;
    };

    explicit ProcessorWithExternalData(MainController* mc) : mainController(mc) {}
    ~ProcessorWithExternalData() override = default;

    mivo::FilterDataObject* getFilterData(int) override { return nullptr; }
    void linkTo(DataType t, snex::ExternalDataHolder& src, int srcIndex, int dstIndex) override;
    bool isFinal() const override { return true; }

    /** Refreshes what a module cached from the slot after it was linked. */
    virtual void linkedDataChanged(DataType, int) {}

    /** A new object of the type with the engine's UI updater. */
    ComplexDataUIBase::Ptr createAndInit(DataType t);

    /** Any type's object at the index, through the typed getters. */
    ComplexDataUIBase* getComplexDataObject(DataType t, int index);

    const juce::Array<LinkRecord>& getLinks() const noexcept { return links; }
    juce::UndoManager* getUndoManager() const;
    PooledUIUpdater* getUIUpdater() const;

protected:
    /** Adds the record unless one for the type and index exists. */
    bool addLink(const LinkRecord& r);

    MainController* mainController;

private:
    juce::Array<LinkRecord> links;
};

/** Objects created at construction: tables, slider packs and one display buffer. */
class ProcessorWithStaticExternalData : public ProcessorWithExternalData
{
public:
    ProcessorWithStaticExternalData(MainController* mc, int numTables, int numSliderPacks);

    int getNumDataObjects(DataType t) const override;
    mivo::Table* getTable(int index) override;
    mivo::SliderPackData* getSliderPack(int index) override;
    mivo::MultiChannelAudioBuffer* getAudioFile(int index) override;
    mivo::SimpleRingBuffer* getDisplayBuffer(int index) override;
    void linkTo(DataType t, snex::ExternalDataHolder& src, int srcIndex, int dstIndex) override;

protected:
    juce::ReferenceCountedArray<SliderPackData> sliderPacks;
    juce::ReferenceCountedArray<Table> tables;
    juce::ReferenceCountedArray<MultiChannelAudioBuffer> audioFiles;
    juce::ReferenceCountedArray<SimpleRingBuffer> displayBuffers;
};

/** A fixed number of objects of one type.

    With makeWhenFirstNeeded each object is made by the first request for it instead of by the
    constructor: for a module that holds several whose content most trees never touch. The audio
    thread must never be the first to ask: such a module makes them all (makeAllObjects()) when it
    is prepared.
*/
class ProcessorWithSingleStaticExternalData : public ProcessorWithExternalData
{
public:
    ProcessorWithSingleStaticExternalData(MainController* mc, DataType type, int numObjects, bool makeWhenFirstNeeded = false);

    /** Makes every object not made yet (off the audio thread). */
    void makeAllObjects();

    /** False for an object that waits for its first request. */
    bool isObjectMade(int index) const;

    int getNumDataObjects(DataType t) const override { return t == dataType ? objects.size() : 0; }
    mivo::Table* getTable(int index) override;
    mivo::SliderPackData* getSliderPack(int index) override;
    mivo::MultiChannelAudioBuffer* getAudioFile(int index) override;
    mivo::FilterDataObject* getFilterData(int index) override;
    mivo::SimpleRingBuffer* getDisplayBuffer(int index) override;
    void linkTo(DataType t, snex::ExternalDataHolder& src, int srcIndex, int dstIndex) override;

protected:
    /** The object, made now when it waits for its first request. */
    ComplexDataUIBase* getObject(DataType t, int index) const;

    /** Told of each object that takes a place after the constructor: one made on request
        (madeHere) or one linked in from another holder. */
    virtual void dataObjectMade(int /*index*/, ComplexDataUIBase* /*object*/, bool /*madeHere*/) {}

    const DataType dataType;
    // Null where an object waits for its first request.
    mutable juce::ReferenceCountedArray<ComplexDataUIBase> objects;

private:
    const bool makeWhenFirstNeeded;
    mutable juce::SpinLock makeLock;
};

/** Objects created on first request, counts stored with the module. */
class ProcessorWithDynamicExternalData : public ProcessorWithExternalData
{
public:
    explicit ProcessorWithDynamicExternalData(MainController* mc) : ProcessorWithExternalData(mc) {}

    int getNumDataObjects(DataType t) const override;
    mivo::Table* getTable(int index) override;
    mivo::SliderPackData* getSliderPack(int index) override;
    mivo::MultiChannelAudioBuffer* getAudioFile(int index) override;
    mivo::FilterDataObject* getFilterData(int index) override;
    mivo::SimpleRingBuffer* getDisplayBuffer(int index) override;
    void linkTo(DataType t, snex::ExternalDataHolder& src, int srcIndex, int dstIndex) override;

    /** Stores the object (of the type's class, else nothing) at the index. */
    void setDataObject(DataType t, int index, ComplexDataUIBase* obj);

    void saveDataCounts(juce::ValueTree& v) const;

    /** Creates the stored number of objects of every type (at most maxObjectsPerType each). */
    void restoreDataCounts(const juce::ValueTree& v);

    static constexpr int maxObjectsPerType = 128;

private:
    template <class T>
    T* getOrCreate(juce::ReferenceCountedArray<T>& list, DataType t, int index);

    juce::ReferenceCountedArray<SliderPackData> sliderPacks;
    juce::ReferenceCountedArray<Table> tables;
    juce::ReferenceCountedArray<MultiChannelAudioBuffer> audioFiles;
    juce::ReferenceCountedArray<SimpleRingBuffer> displayBuffers;
    juce::ReferenceCountedArray<FilterDataObject> filterData;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ProcessorWithDynamicExternalData)
};

/** Holds tables and gives them the value text of the module that uses them. */
class LookupTableProcessor : public ProcessorWithSingleStaticExternalData
{
public:
    using Converter = std::function<juce::String(float)>;

    LookupTableProcessor(MainController* mc, int numTables, bool makeWhenFirstNeeded = false);
    ~LookupTableProcessor() override;

    Table* getTableUnchecked(int index) { return static_cast<Table*>(getObject(dataType, index)); }

    void addYValueConverter(const Converter& f, Processor* p);
    void removeDeadConverters();
    void updateYConverters();

    /** The processor side of this holder (the module that derives from both). */
    virtual Processor* getHolderProcessor() { return dynamic_cast<Processor*>(this); }

protected:
    void dataObjectMade(int index, ComplexDataUIBase* object, bool madeHere) override;

private:
    Converter getCurrentConverter() const;

    struct ConverterRecord
    {
        Converter f;
        juce::WeakReference<Processor> processor;
    };

    Converter defaultYConverter;
    std::vector<ConverterRecord> yConverters;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LookupTableProcessor)
};

class SliderPackProcessor : public ProcessorWithSingleStaticExternalData
{
public:
    SliderPackProcessor(MainController* mc, int numSliderPacks)
        : ProcessorWithSingleStaticExternalData(mc, DataType::SliderPack, numSliderPacks) {}

    SliderPackData* getSliderPackUnchecked(int index) { return static_cast<SliderPackData*>(objects.getUnchecked(index).get()); }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(SliderPackProcessor)
};
} // namespace mivo
