/*
 * Creates, holds and shares the data objects of modules: tables, slider packs, audio files, filter
 * data and display buffers. The base class makes and prepares an object and records links, while
 * the derived holders decide when objects are made: in the constructor, at the first request, or
 * whenever a new index is asked for. To link, a holder first puts the source's object into its own
 * slot and then calls the base class, which records both ends and announces the change.
 * LookupTableProcessor builds on the single-type holder and keeps the value text of its tables in
 * step with the registered converters.
 */
#include "modules/core/ProcessorWithExternalData.h"

#include "modules/core/ModuleTreeHooks.h"
#include "pools/PooledAudioFileDataProvider.h"

namespace mivo
{
// An unknown type gives an empty string.
juce::String ExternalDataNames::getName(ExternalDataType t, bool plural)
{
    switch (t)
    {
        case ExternalDataType::Table: return plural ? "Tables" : "Table";
        case ExternalDataType::SliderPack: return plural ? "SliderPacks" : "SliderPack";
        case ExternalDataType::AudioFile: return plural ? "AudioFiles" : "AudioFile";
        case ExternalDataType::FilterCoefficients: return plural ? "Filters" : "Filter";
        case ExternalDataType::DisplayBuffer: return plural ? "DisplayBuffers" : "DisplayBuffer";
        default: return {};
    }
}

// ProcessorWithExternalData --------------------------------------------------------------------

juce::UndoManager* ProcessorWithExternalData::getUndoManager() const
{
    return mainController != nullptr ? ModuleTreeHooks::get(mainController).getControlUndoManager() : nullptr;
}

PooledUIUpdater* ProcessorWithExternalData::getUIUpdater() const
{
    return mainController != nullptr ? ModuleTreeHooks::get(mainController).getDataUIUpdater() : nullptr;
}

// Every holder makes its objects through this function, so they all get the same preparation. The
// result is null when there is no default object for the type, and callers have to expect that.
ComplexDataUIBase::Ptr ProcessorWithExternalData::createAndInit(DataType t)
{
    auto obj = snex::ExternalDataHolder::createDefaultObject(t);

    if (obj == nullptr)
        return nullptr;

    // Audio files load through the engine's pools.
    if (auto audio = dynamic_cast<MultiChannelAudioBuffer*>(obj.get()))
    {
        auto& hooks = ModuleTreeHooks::get(mainController);

        // Without pools the buffer keeps the provider it was created with.
        if (auto pools = hooks.getProductPools())
        {
            auto provider = new PooledAudioFileDataProvider(mainController, *pools);
            audio->setProvider(provider);
            hooks.initialiseAudioFileProvider(*provider);
            hooks.addMultiSampleProviders(*audio);
        }
    }

    // An updater that the object already has is left alone.
    if (obj->getUpdater() == nullptr)
        if (auto u = getUIUpdater())
            obj->setUpdater(u);

    return obj;
}

// Goes through the getters of the actual holder, so in a holder that makes objects on demand this
// call can create one. restoreDataCounts relies on that.
ComplexDataUIBase* ProcessorWithExternalData::getComplexDataObject(DataType t, int index)
{
    switch (t)
    {
        case DataType::Table: return getTable(index);
        case DataType::SliderPack: return getSliderPack(index);
        case DataType::AudioFile: return getAudioFile(index);
        case DataType::FilterCoefficients: return getFilterData(index);
        case DataType::DisplayBuffer: return getDisplayBuffer(index);
        default: return nullptr;
    }
}

// A slot, meaning a type and an index, has at most one record. A second record for the same slot
// is refused and the first one stays.
bool ProcessorWithExternalData::addLink(const LinkRecord& r)
{
    for (const auto& l : links)
        if (l.dataType == r.dataType && l.index == r.index)
            return false;

    links.add(r);
    return true;
}

// Only does the bookkeeping; the derived class must have exchanged the object before calling this,
// because linkedDataChanged may look at the slot. A source of another holder class gets no record
// and causes no notification.
void ProcessorWithExternalData::linkTo(DataType t, snex::ExternalDataHolder& src, int srcIndex, int dstIndex)
{
    auto other = dynamic_cast<ProcessorWithExternalData*>(&src);

    if (other == nullptr)
        return;

    // One id is offered to both ends, so the two records can be recognised as a pair.
    const int id = juce::Random().nextInt();
    other->addLink({ (int) t, srcIndex, id });
    addLink({ (int) t, dstIndex, id });
    linkedDataChanged(t, dstIndex);
}

namespace
{
// A null object or one of another class is dropped without a placeholder, so the list can end up
// shorter than the number of calls.
template <class T>
void addTyped(juce::ReferenceCountedArray<T>& list, const ComplexDataUIBase::Ptr& obj)
{
    if (auto typed = dynamic_cast<T*>(obj.get()))
        list.add(typed);
}

// Works on any holder through its public getters, and like them may create the object it returns.
ComplexDataUIBase* getObjectOfType(snex::ExternalDataHolder& h, ExternalDataType t, int index)
{
    switch (t)
    {
        case ExternalDataType::Table: return h.getTable(index);
        case ExternalDataType::SliderPack: return h.getSliderPack(index);
        case ExternalDataType::AudioFile: return h.getAudioFile(index);
        case ExternalDataType::FilterCoefficients: return h.getFilterData(index);
        case ExternalDataType::DisplayBuffer: return h.getDisplayBuffer(index);
        default: return nullptr;
    }
}
} // namespace

// Static holder ------------------------------------------------------------------------------------

ProcessorWithStaticExternalData::ProcessorWithStaticExternalData(MainController* mc, int numTables, int numSliderPacks)
    : ProcessorWithExternalData(mc)
{
    for (int i = 0; i < numTables; ++i)
        addTyped(tables, createAndInit(DataType::Table));

    for (int i = 0; i < numSliderPacks; ++i)
        addTyped(sliderPacks, createAndInit(DataType::SliderPack));

    // There is one display buffer whatever the arguments are. Audio files are not created here, so
    // their list starts out empty.
    addTyped(displayBuffers, createAndInit(DataType::DisplayBuffer));
}

int ProcessorWithStaticExternalData::getNumDataObjects(DataType t) const
{
    switch (t)
    {
        case DataType::Table: return tables.size();
        case DataType::SliderPack: return sliderPacks.size();
        case DataType::AudioFile: return audioFiles.size();
        case DataType::DisplayBuffer: return displayBuffers.size();
        default: return 0;
    }
}

// The array's index operator returns null for an index out of range, so these four getters need no
// check of their own.
mivo::Table* ProcessorWithStaticExternalData::getTable(int index) { return tables[index].get(); }
mivo::SliderPackData* ProcessorWithStaticExternalData::getSliderPack(int index) { return sliderPacks[index].get(); }
mivo::MultiChannelAudioBuffer* ProcessorWithStaticExternalData::getAudioFile(int index) { return audioFiles[index].get(); }
mivo::SimpleRingBuffer* ProcessorWithStaticExternalData::getDisplayBuffer(int index) { return displayBuffers[index].get(); }

void ProcessorWithStaticExternalData::linkTo(DataType t, snex::ExternalDataHolder& src, int srcIndex, int dstIndex)
{
    // Only slots that exist can be linked. Filter data has no list here and counts as 0, so it is
    // turned away at this point.
    if (! juce::isPositiveAndBelow(dstIndex, getNumDataObjects(t)))
        return;

    // The old object lives until the call returns, so a render in progress keeps a valid one.
    ComplexDataUIBase::Ptr old = getObjectOfType(*this, t, dstIndex);
    auto incoming = getObjectOfType(src, t, srcIndex);

    // The slot takes a reference to the source's object and no copy is made. From here on both
    // holders show and change the same data.
    switch (t)
    {
        case DataType::Table: tables.set(dstIndex, dynamic_cast<Table*>(incoming)); break;
        case DataType::SliderPack: sliderPacks.set(dstIndex, dynamic_cast<SliderPackData*>(incoming)); break;
        case DataType::AudioFile: audioFiles.set(dstIndex, dynamic_cast<MultiChannelAudioBuffer*>(incoming)); break;
        case DataType::DisplayBuffer: displayBuffers.set(dstIndex, dynamic_cast<SimpleRingBuffer*>(incoming)); break;
        default: break;
    }

    ProcessorWithExternalData::linkTo(t, src, srcIndex, dstIndex);
}

// Single-type holder -------------------------------------------------------------------------------

ProcessorWithSingleStaticExternalData::ProcessorWithSingleStaticExternalData(MainController* mc, DataType type, int numObjects,
                                                                             bool makeLater)
    : ProcessorWithExternalData(mc), dataType(type), makeWhenFirstNeeded(makeLater)
{
    // With late making, each slot starts as a null placeholder, so the count is right from the
    // start although nothing has been made.
    for (int i = 0; i < numObjects; ++i)
    {
        if (makeWhenFirstNeeded)
            objects.add(nullptr);
        else if (auto obj = createAndInit(type))
            objects.add(obj.get());
    }
}

ComplexDataUIBase* ProcessorWithSingleStaticExternalData::getObject(DataType t, int index) const
{
    if (t != dataType)
        return nullptr;

    // Objects made in the constructor need no making here, so this path takes no lock; an index
    // out of range gives null.
    if (! makeWhenFirstNeeded)
        return objects[index].get();

    // The lock stays held from the test to the store, so two threads asking for the same slot
    // cannot make two objects.
    const juce::SpinLock::ScopedLockType sl(makeLock);

    if (! juce::isPositiveAndBelow(index, objects.size()))
        return nullptr;

    if (auto* existing = objects.getUnchecked(index).get())
        return existing;

    // Filling a slot late counts as caching, hence the const_cast in a const method.
    auto* self = const_cast<ProcessorWithSingleStaticExternalData*>(this);
    auto made = self->createAndInit(dataType);
    objects.set(index, made.get());

    // The lock is still held here and a juce::SpinLock is not re-entrant. An override of
    // dataObjectMade must use the object it is given; calling getTable or isObjectMade from there
    // would lock up.
    if (made != nullptr)
        self->dataObjectMade(index, made.get(), true);

    // The raw pointer stays valid after made goes out of scope because the array holds a
    // reference. If nothing could be made, the slot is still null and the next request tries
    // again.
    return made.get();
}

// Does nothing for a holder that made its objects in the constructor, as the flag is part of the
// loop condition.
void ProcessorWithSingleStaticExternalData::makeAllObjects()
{
    for (int i = 0; makeWhenFirstNeeded && i < objects.size(); ++i)
        getObject(dataType, i);
}

// Answers without creating anything, which getObject cannot do in a holder with late making.
bool ProcessorWithSingleStaticExternalData::isObjectMade(int index) const
{
    if (! makeWhenFirstNeeded)
        return objects[index] != nullptr;

    const juce::SpinLock::ScopedLockType sl(makeLock);
    return objects[index] != nullptr;
}

// getObject returns null for any type but the holder's own, so only one of these five getters can
// deliver an object.
mivo::Table* ProcessorWithSingleStaticExternalData::getTable(int i) { return dynamic_cast<Table*>(getObject(DataType::Table, i)); }
mivo::SliderPackData* ProcessorWithSingleStaticExternalData::getSliderPack(int i) { return dynamic_cast<SliderPackData*>(getObject(DataType::SliderPack, i)); }
mivo::MultiChannelAudioBuffer* ProcessorWithSingleStaticExternalData::getAudioFile(int i) { return dynamic_cast<MultiChannelAudioBuffer*>(getObject(DataType::AudioFile, i)); }
mivo::FilterDataObject* ProcessorWithSingleStaticExternalData::getFilterData(int i) { return dynamic_cast<FilterDataObject*>(getObject(DataType::FilterCoefficients, i)); }
mivo::SimpleRingBuffer* ProcessorWithSingleStaticExternalData::getDisplayBuffer(int i) { return dynamic_cast<SimpleRingBuffer*>(getObject(DataType::DisplayBuffer, i)); }

void ProcessorWithSingleStaticExternalData::linkTo(DataType t, snex::ExternalDataHolder& src, int srcIndex, int dstIndex)
{
    if (! juce::isPositiveAndBelow(srcIndex, src.getNumDataObjects(dataType)) || dstIndex < 0)
        return;

    // Fetched before the lock is taken: the source may be a late-making holder, even this one, and
    // its getter takes its own lock. The Ptr keeps the object alive in the meantime.
    ComplexDataUIBase::Ptr incoming = getObjectOfType(src, t, srcIndex);

    {
        const juce::SpinLock::ScopedLockType sl(makeLock);

        // An index equal to the size adds a slot: with two objects, dstIndex 2 makes a third.
        if (dstIndex < objects.size())
            objects.set(dstIndex, incoming.get());
        else
            objects.add(incoming.get());
    }

    // Called after the lock is released, with false to say that the object came from another
    // holder.
    if (makeWhenFirstNeeded && incoming != nullptr)
        dataObjectMade(dstIndex, incoming.get(), false);

    ProcessorWithExternalData::linkTo(t, src, srcIndex, dstIndex);
}

// Dynamic holder -----------------------------------------------------------------------------------

int ProcessorWithDynamicExternalData::getNumDataObjects(DataType t) const
{
    switch (t)
    {
        case DataType::Table: return tables.size();
        case DataType::SliderPack: return sliderPacks.size();
        case DataType::AudioFile: return audioFiles.size();
        case DataType::FilterCoefficients: return filterData.size();
        case DataType::DisplayBuffer: return displayBuffers.size();
        default: return 0;
    }
}

// Returns the object at index and makes it when the slot is missing or null. A new slot goes to
// the end of the list, so new indices have to be asked for in order from 0. A negative index
// stores nothing and gives null.
template <class T>
T* ProcessorWithDynamicExternalData::getOrCreate(juce::ReferenceCountedArray<T>& list, DataType t, int index)
{
    if (juce::isPositiveAndBelow(index, list.size()) && list[index] != nullptr)
        return list[index].get();

    const auto obj = createAndInit(t);

    if (auto typed = dynamic_cast<T*>(obj.get()))
    {
        if (index >= 0 && index < list.size())
            list.set(index, typed);
        else if (index >= 0)
            list.add(typed);
    }

    return juce::isPositiveAndBelow(index, list.size()) ? list[index].get() : nullptr;
}

mivo::Table* ProcessorWithDynamicExternalData::getTable(int i) { return getOrCreate(tables, DataType::Table, i); }
mivo::SliderPackData* ProcessorWithDynamicExternalData::getSliderPack(int i) { return getOrCreate(sliderPacks, DataType::SliderPack, i); }
mivo::MultiChannelAudioBuffer* ProcessorWithDynamicExternalData::getAudioFile(int i) { return getOrCreate(audioFiles, DataType::AudioFile, i); }
mivo::FilterDataObject* ProcessorWithDynamicExternalData::getFilterData(int i) { return getOrCreate(filterData, DataType::FilterCoefficients, i); }
mivo::SimpleRingBuffer* ProcessorWithDynamicExternalData::getDisplayBuffer(int i) { return getOrCreate(displayBuffers, DataType::DisplayBuffer, i); }

// A null object, or one of the wrong class, empties the slot; getOrCreate puts a new default
// object there at the next request. An index past the end appends, and a negative one is ignored.
void ProcessorWithDynamicExternalData::setDataObject(DataType t, int index, ComplexDataUIBase* obj)
{
    auto put = [&](auto& list, auto* typed)
    {
        if (index >= 0)
            list.set(index, typed);
    };

    switch (t)
    {
        case DataType::Table: put(tables, dynamic_cast<Table*>(obj)); break;
        case DataType::SliderPack: put(sliderPacks, dynamic_cast<SliderPackData*>(obj)); break;
        case DataType::AudioFile: put(audioFiles, dynamic_cast<MultiChannelAudioBuffer*>(obj)); break;
        case DataType::FilterCoefficients: put(filterData, dynamic_cast<FilterDataObject*>(obj)); break;
        case DataType::DisplayBuffer: put(displayBuffers, dynamic_cast<SimpleRingBuffer*>(obj)); break;
        default: break;
    }
}

void ProcessorWithDynamicExternalData::linkTo(DataType t, snex::ExternalDataHolder& src, int srcIndex, int dstIndex)
{
    // Checked first because the target has to exist already; linking does not add slots to this
    // holder.
    if (! juce::isPositiveAndBelow(dstIndex, getNumDataObjects(t)))
        return;

    setDataObject(t, dstIndex, getObjectOfType(src, t, srcIndex));
    ProcessorWithExternalData::linkTo(t, src, srcIndex, dstIndex);
}

// Stores how many objects there are, not their contents. Types without objects are left out, which
// restoreDataCounts reads as 0.
void ProcessorWithDynamicExternalData::saveDataCounts(juce::ValueTree& v) const
{
    for (int i = 0; i < (int) DataType::numDataTypes; ++i)
    {
        const auto t = DataType(i);
        const int n = getNumDataObjects(t);

        if (n > 0)
            v.setProperty(ExternalDataNames::getNumId(t), n, nullptr);
    }
}

void ProcessorWithDynamicExternalData::restoreDataCounts(const juce::ValueTree& v)
{
    for (int i = 0; i < (int) DataType::numDataTypes; ++i)
    {
        const auto t = DataType(i);
        // The stored number comes from outside, so it is clamped before it decides how many
        // objects are made.
        const int n = juce::jlimit(0, maxObjectsPerType, (int) v.getProperty(ExternalDataNames::getNumId(t), 0));

        // Counting up from 0 meets the order getOrCreate needs: a stored 3 asks for 0, 1 and 2.
        // Existing objects are kept, and a lower count removes none.
        for (int j = 0; j < n; ++j)
            getComplexDataObject(t, j);
    }
}

// LookupTableProcessor -----------------------------------------------------------------------------

LookupTableProcessor::LookupTableProcessor(MainController* mc, int numTables, bool makeWhenFirstNeeded)
    : ProcessorWithSingleStaticExternalData(mc, DataType::Table, numTables, makeWhenFirstNeeded)
{
    // Shows the value as a rounded percentage, so 0.256 becomes "26%".
    defaultYConverter = [](float v) { return juce::String(juce::roundToInt(v * 100.0f)) + "%"; };
    // Tables made at once were built in the base constructor, before this converter existed, so
    // they receive it now.
    updateYConverters();
}

LookupTableProcessor::~LookupTableProcessor()
{
    yConverters.clear();
}

// The holder's own converter becomes the default, while those of other modules are kept as
// records.
void LookupTableProcessor::addYValueConverter(const Converter& f, Processor* p)
{
    if (p != nullptr && p == getHolderProcessor())
        defaultYConverter = f;
    else
    {
        // Removing the old record of p along with the dead ones leaves one record per module.
        // getCurrentConverter goes by the number of records, so a duplicate would change its
        // answer.
        yConverters.erase(std::remove_if(yConverters.begin(), yConverters.end(), [p](const ConverterRecord& r)
        {
            return r.processor.get() == nullptr || r.processor.get() == p;
        }), yConverters.end());

        yConverters.push_back({ f, p });
    }

    updateYConverters();
}

void LookupTableProcessor::removeDeadConverters()
{
    yConverters.erase(std::remove_if(yConverters.begin(), yConverters.end(), [](const ConverterRecord& r)
    {
        return r.processor.get() == nullptr;
    }), yConverters.end());

    // Needed because the choice may have changed: when one of two modules is gone, the converter
    // of the other takes over from the default.
    updateYConverters();
}

// A registered converter is used only when it is the sole one. With none, or with two that may
// disagree about the text, the default applies.
LookupTableProcessor::Converter LookupTableProcessor::getCurrentConverter() const
{
    return yConverters.size() == 1 ? yConverters.front().f : defaultYConverter;
}

void LookupTableProcessor::updateYConverters()
{
    const auto f = getCurrentConverter();

    // A table not made yet takes the converter when it is made.
    for (int i = 0; i < getNumDataObjects(DataType::Table); ++i)
        if (isObjectMade(i))
            if (auto t = getTable(i))
                t->setValueTextFunction(f);
}

// Gives a late-made table the converter that updateYConverters could not set before. It runs under
// the holder's lock, so it works on the object passed in and does not call getTable. A table
// linked from another holder keeps its text function here.
void LookupTableProcessor::dataObjectMade(int, ComplexDataUIBase* object, bool madeHere)
{
    if (auto t = dynamic_cast<Table*>(object); t != nullptr && madeHere)
        t->setValueTextFunction(getCurrentConverter());
}
} // namespace mivo
