/*
 * Gives scripts three handles for the data of a module: its tables, its slider packs and its audio
 * file. A script call lands in a static wrapper, which gets the module from the handle's weak
 * reference and casts it to a data holder anew on each call, so no data pointer is kept between
 * calls. Edits and reads then work on the data object directly, while the calls that hand out an
 * object go through referenceTo(). When the data cannot be reached, edits do nothing and reads
 * give 0 or an empty text.
 */
#include "scripting/objects/ModuleHandlesData.h"

#include "modules/core/ProcessorWithExternalData.h"
#include "scripting/objects/ScriptObjectFactories.h"

namespace mivo::ScriptingObjects
{
using Shared = SharedModuleWrappers;
using DataType = snex::ExternalDataHolder::DataType;

namespace data_handles
{
// A cast of a null pointer gives null, so a module that is gone and one that holds no external
// data look the same to the caller.
snex::ExternalDataHolder* holderOf(ApiClass* o) { return dynamic_cast<snex::ExternalDataHolder*>(Shared::h(o).getModule()); }

/** The table at the index of the live module, or null after the report "No table". */
Table* tableOf(ApiClass* o, const juce::var& index)
{
    auto* holder = holderOf(o);
    const int i = (int) index;
    // The holder is tested first and the index second, so getTable() sees just indices that exist:
    // with two tables 0 and 1 pass, while -1 and 2 end as null.
    auto* t = holder != nullptr && juce::isPositiveAndBelow(i, holder->getNumDataObjects(DataType::Table)) ? holder->getTable(i) : nullptr;

    if (t == nullptr)
        reportScriptError("No table");

    return t;
}

/** A new reference to a data object of the module; void after "Not a valid object". */
juce::var referenceTo(ApiClass* o, DataType type, const juce::var& index)
{
    auto& h = Shared::h(o);

    // The alive check comes first because the cast needs a module to look at. The test here is for
    // ProcessorWithExternalData, not for the plain holder interface that tableOf() asks for.
    if (h.checkAlive() && dynamic_cast<ProcessorWithExternalData*>(h.getModule()) != nullptr)
        return createDataReference(h.getScriptProcessor(), h.getModule(), (int) type, (int) index);

    reportScriptError("Not a valid object");
    return {};
}

// The audio file in slot 0, or null. A dead module is reported by checkAlive(), but a live one
// without an audio file gives null with no report from here, so callers must test the result.
MultiChannelAudioBuffer* audioFileOf(ApiClass* o)
{
    auto& h = Shared::h(o);

    if (! h.checkAlive())
        return nullptr;

    auto* holder = dynamic_cast<snex::ExternalDataHolder*>(h.getModule());
    return holder != nullptr && holder->getNumDataObjects(DataType::AudioFile) > 0 ? holder->getAudioFile(0) : nullptr;
}
} // namespace data_handles


// A cast across to the module side of the same object. Null stays null, which lets the
// constructors below pass the result straight to the base class.
Processor* asModule(snex::ExternalDataHolder* holder)
{
    return dynamic_cast<Processor*>(holder);
}

// TableProcessor --------------------------------------------------------------------------------

struct ScriptingTableProcessor::Wrapper
{
    static juce::var addTablePoint(ApiClass* o, juce::var index, juce::var x, juce::var y)
    {
        // tableOf() has already reported a missing table, so the wrapper just skips the edit.
        if (auto* t = data_handles::tableOf(o, index))
            t->addTablePoint((float) (double) x, (float) (double) y, 0.5f);

        return juce::var::undefined();
    }

    static juce::var reset(ApiClass* o, juce::var index)
    {
        if (auto* t = data_handles::tableOf(o, index))
            t->resetToDefaultPoints();

        return juce::var::undefined();
    }

    static juce::var setTablePoint(ApiClass* o, juce::var index, juce::var point, juce::var x, juce::var y, juce::var curve)
    {
        if (auto* t = data_handles::tableOf(o, index))
            t->setTablePoint((int) point, (float) (double) x, (float) (double) y, (float) (double) curve);

        return juce::var::undefined();
    }

    static juce::var exportAsBase64(ApiClass* o, juce::var index)
    {
        auto* t = data_handles::tableOf(o, index);
        return t != nullptr ? t->exportData() : juce::String();
    }

    static juce::var restoreFromBase64(ApiClass* o, juce::var index, juce::var state)
    {
        if (auto* t = data_handles::tableOf(o, index))
            t->restoreData(state.toString());

        return juce::var::undefined();
    }

    static juce::var getTable(ApiClass* o, juce::var index) { return data_handles::referenceTo(o, DataType::Table, index); }
};

ScriptingTableProcessor::ScriptingTableProcessor(ScriptEngineOwner* owner, snex::ExternalDataHolder* holder)
    : ModuleHandleBase(owner, asModule(holder), Constants::Attributes, "Invalid Processor")
{
    // Stays in scope until the constructor ends, so it has to be declared ahead of the
    // registrations.
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<ScriptingTableProcessor>());

    // The digit in addFunction3 counts the script's arguments. The wrapper takes the handle as one
    // more: o, then index, x and y.
    addFunction3("addTablePoint", Wrapper::addTablePoint);
    addFunction1("reset", Wrapper::reset);
    addFunction5("setTablePoint", Wrapper::setTablePoint);
    addFunction1("exportAsBase64", Wrapper::exportAsBase64);
    addFunction2("restoreFromBase64", Wrapper::restoreFromBase64);
    addFunction1("getTable", Wrapper::getTable);
}

// SliderPackProcessor ---------------------------------------------------------------------------

struct ScriptSliderPackProcessor::Wrapper
{
    static juce::var getSliderPack(ApiClass* o, juce::var index) { return data_handles::referenceTo(o, DataType::SliderPack, index); }
};

ScriptSliderPackProcessor::ScriptSliderPackProcessor(ScriptEngineOwner* owner, snex::ExternalDataHolder* holder)
    : ModuleHandleBase(owner, asModule(holder), Constants::None, nullptr)
{
    // Replaces whatever name the base constructor set. The debugger text is unaffected, as
    // getNameText() returns the object name in this class.
    name = {};
    addFunction1("getSliderPack", Wrapper::getSliderPack);
}

// AudioSampleProcessor --------------------------------------------------------------------------

struct ScriptingAudioSampleProcessor::Wrapper
{
    static juce::var getSampleLength(ApiClass* o)
    {
        auto* b = data_handles::audioFileOf(o);
        return b != nullptr ? b->getCurrentRange().getLength() : 0;
    }

    static juce::var setSampleRange(ApiClass* o, juce::var start, juce::var end)
    {
        // The end is raised to the start when it lies before it, so the range never has a negative
        // length: start 500 and end 200 give 500 to 500, which is empty.
        if (auto* b = data_handles::audioFileOf(o))
            b->setRange({ (int) start, juce::jmax((int) start, (int) end) });

        return juce::var::undefined();
    }

    static juce::var setFile(ApiClass* o, juce::var reference)
    {
        if (auto* b = data_handles::audioFileOf(o))
            b->fromBase64String(reference.toString());

        return juce::var::undefined();
    }

    // Takes an index, unlike the other audio calls here, which work on slot 0.
    static juce::var getAudioFile(ApiClass* o, juce::var index) { return data_handles::referenceTo(o, DataType::AudioFile, index); }

    static juce::var getFilename(ApiClass* o)
    {
        auto* b = data_handles::audioFileOf(o);
        return b != nullptr ? b->toBase64String() : juce::String();
    }

    static juce::var getSampleStart(ApiClass* o)
    {
        auto* b = data_handles::audioFileOf(o);
        return b != nullptr ? b->getCurrentRange().getStart() : 0;
    }
};

ScriptingAudioSampleProcessor::ScriptingAudioSampleProcessor(ScriptEngineOwner* owner, Processor* module)
    : ModuleHandleBase(owner, module, Constants::Attributes, "Invalid Processor")
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<ScriptingAudioSampleProcessor>());

    // The shared wrappers act on the module itself through the base class, the ones from
    // getSampleLength on act on its audio data.
    addFunction2("setAttribute", Shared::setAttribute);
    addFunction1("getAttribute", Shared::getAttribute);
    addFunction1("getAttributeId", Shared::getAttributeId);
    addFunction1("getAttributeIndex", Shared::getAttributeIndex);
    addFunction0("getNumAttributes", Shared::getNumAttributes);
    addFunction1("setBypassed", Shared::setBypassed);
    addFunction0("isBypassed", Shared::isBypassed);
    addFunction0("getSampleLength", Wrapper::getSampleLength);
    addFunction2("setSampleRange", Wrapper::setSampleRange);
    addFunction1("setFile", Wrapper::setFile);
    addFunction1("getAudioFile", Wrapper::getAudioFile);
    addFunction0("getFilename", Wrapper::getFilename);
    addFunction0("getSampleStart", Wrapper::getSampleStart);
}

} // namespace mivo::ScriptingObjects
