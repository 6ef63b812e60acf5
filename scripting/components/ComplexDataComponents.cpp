/*
 * Script components that show and edit a table, a slider pack or an audio file. The shared base
 * class decides which data object a component works on: that of a linked holder, else that of the
 * connected module, else its own. rebindDataObject makes that choice and moves the event listener,
 * and must run after anything that affects it. The subclasses add properties, script functions and
 * access to their kind of data, and reach the object through getCurrentDataObject, which can yield
 * null or another type.
 */
#include "scripting/components/ComplexDataComponents.h"
#include "scripting/components/DefaultComponentSize.h"

#include "toolkit/identifiers/StaticIdentifier.h"
#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/content/ContentIds.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/ScriptObjectFactories.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

#include <cmath>

namespace mivo::ScriptingApi
{
using juce::Identifier;
using juce::var;

namespace
{
ComplexDataUIBase* objectOf(snex::ExternalDataHolder& h, snex::ExternalDataHolder::DataType t, int index)
{
    using DT = snex::ExternalDataHolder::DataType;

    // One getter per data type. The holder can be a module or another component, and also the
    // calling component itself, as in rebindDataObject; its getter then leads back to
    // resolveDataObject.
    switch (t)
    {
        case DT::Table: return h.getTable(index);
        case DT::SliderPack: return h.getSliderPack(index);
        case DT::AudioFile: return h.getAudioFile(index);
        default: return nullptr;
    }
}
} // namespace

//==============================================================================
Content::ComplexDataScriptComponent::ComplexDataScriptComponent(ProcessorWithScriptingContent* p, Content* c,
                                                                const Identifier& name, DataType type,
                                                                SharedTables* typeTables)
    : ScriptComponent(p, c, name, 0, typeTables),
      dataType(type),
      ownObject(snex::ExternalDataHolder::createDefaultObject(type))
{
    // The own object needs an updater to send its events through; one that has an updater already
    // keeps it. The object is not bound here: that depends on properties which the subclass
    // constructors set up first, so each of them calls rebindDataObject itself.
    if (auto* mc = (c->getProcessorWithContent() != nullptr ? c->getProcessorWithContent()->getContentController() : nullptr); mc != nullptr && ownObject != nullptr && ownObject->getUpdater() == nullptr)
        ownObject->setUpdater(mc->getPooledUIUpdater());
}

Content::ComplexDataScriptComponent::~ComplexDataScriptComponent()
{
    // The data object may belong to a module or another component and outlive this one, so it must
    // not keep a listener that is gone.
    if (auto* current = currentObject.get())
        current->removeEventListener(this);
}

void Content::ComplexDataScriptComponent::registerComplexDataFunctions()
{
    // The function receives its component as an argument and captures nothing, so one registration
    // does not depend on a particular component.
    addFunction1("referToData", [](ApiClass* a, var d) -> var {
        componentOf<ComplexDataScriptComponent>(a)->referToData(d);
        return var::undefined();
    });
}

void Content::ComplexDataScriptComponent::registerAtParentFunction()
{
    addFunction1("registerAtParent", [](ApiClass* a, var index) -> var {
        return componentOf<ComplexDataScriptComponent>(a)->registerAtParent((int) index);
    });
}

// Puts this component's own object into a slot of the processor that runs the script, then reads
// it back from there like any module data. Returns a script reference to that slot, or a void
// value if there is no processor or it has no dynamic slots.
var Content::ComplexDataScriptComponent::registerAtParent(int index)
{
    auto* owner = getParentContent()->getProcessorWithContent();

    if (owner == nullptr)
        return var();

    auto* processor = owner->getContentProcessor();
    auto* slots = dynamic_cast<ProcessorWithDynamicExternalData*>(processor);

    if (slots == nullptr)
        return var();

    // The link comes first, so that the rebind below looks in the processor's slots and not at a
    // connected module. The object must be in its slot by then as well, or the slot's former
    // content would be bound.
    linkedHolder = static_cast<snex::ExternalDataHolder*>(slots);
    slots->setDataObject(dataType, index, ownObject.get());

    // A plain property write: applyPropertyChange would rebind before the slot is settled.
    setScriptObjectProperty(getDataIndexProperty(), index, true);
    rebindDataObject();

    return ScriptingObjects::createDataReference(owner->getContentScriptOwner(), processor, (int) dataType, index);
}

mivo::Table* Content::ComplexDataScriptComponent::getTable(int)
{
    // The index is ignored, as a component offers just one object. Asking for a type other than
    // its own gives null.
    return dynamic_cast<mivo::Table*>(resolveDataObject(DataType::Table));
}

SliderPackData* Content::ComplexDataScriptComponent::getSliderPack(int)
{
    return dynamic_cast<SliderPackData*>(resolveDataObject(DataType::SliderPack));
}

MultiChannelAudioBuffer* Content::ComplexDataScriptComponent::getAudioFile(int)
{
    return dynamic_cast<MultiChannelAudioBuffer*>(resolveDataObject(DataType::AudioFile));
}

snex::ExternalDataHolder* Content::ComplexDataScriptComponent::getDataHolder() const
{
    // An explicit link wins over the module named by the processor property. Null from here means
    // that the component uses its own object.
    if (auto* h = linkedHolder.get())
        return h;

    return dynamic_cast<snex::ExternalDataHolder*>(getConnectedProcessor());
}

// Finds the object anew on each call and stores it in currentObject as a side effect. The listener
// is not moved here; that is the part of rebindDataObject. If the holder is another component, its
// getter resolves in turn, so references can be chained.
ComplexDataUIBase* Content::ComplexDataScriptComponent::resolveDataObject(DataType t)
{
    if (t != dataType)
        return nullptr;

    if (auto* holder = getDataHolder())
        currentObject = objectOf(*holder, t, (int) getScriptObjectProperty(getDataIndexProperty()));
    else
        currentObject = ownObject.get();

    return currentObject.get();
}

void Content::ComplexDataScriptComponent::rebindDataObject()
{
    // Has to come before the look-up, which overwrites currentObject; afterwards the old object
    // could no longer be reached and would go on sending events here.
    if (auto* old = currentObject.get())
        old->removeEventListener(this);

    // Called for its side effect: the getter ends in resolveDataObject, which sets currentObject.
    objectOf(*this, dataType, 0);

    if (auto* current = currentObject.get())
        current->addEventListener(this);

    // Runs for a null object too, so the broadcaster does not stay with the old source.
    sourceBroadcaster.replaceSource(currentObject.get());
}

// Links to the data of another component, or with -1 drops the link, which leads back to the
// connected module or the own object. Other values are ignored.
void Content::ComplexDataScriptComponent::referToData(const var& data)
{
    if (auto* other = dynamic_cast<ComplexDataScriptComponent*>(data.getObject()))
    {
        // A chain of references that comes back here would resolve forever.
        for (auto* c = other; c != nullptr; c = dynamic_cast<ComplexDataScriptComponent*>(c->linkedHolder.get()))
        {
            // If A already refers to B, then B.referToData(A) walks from A to B, meets itself and
            // stops with the old link intact.
            if (c == this)
            {
                getParentContent()->logError("referToData would make " + getName().toString() + " refer to itself");
                return;
            }
        }

        if (other->getDataType() != dataType)
            getParentContent()->logError("Data Type mismatch");

        linkedHolder = static_cast<snex::ExternalDataHolder*>(other);
        rebindDataObject();
        return;
    }

    // The type is tested as well: -1.0 is a double and does not drop the link.
    if ((data.isInt() || data.isInt64()) && (int) data == -1)
    {
        linkedHolder = nullptr;
        rebindDataObject();
    }
}

juce::ValueTree Content::ComplexDataScriptComponent::exportAsValueTree() const
{
    // The base class state comes first and the data is added as one text property; without a bound
    // object the property is left out. restoreFromState reads the same property.
    auto v = ScriptComponent::exportAsValueTree();

    if (auto* current = currentObject.get())
        v.setProperty("data", current->exportAsText(), nullptr);

    return v;
}

void Content::ComplexDataScriptComponent::restoreFromState(const juce::ValueTree& v, const var& storedValue)
{
    // Restores the base state first, so the text goes to whichever object is current after that.
    ScriptComponent::restoreFromState(v, storedValue);

    if (auto* current = currentObject.get())
        current->restoreFromText(v.getProperty("data", juce::String()).toString());
}

juce::StringArray Content::ComplexDataScriptComponent::getOptionsFor(const Identifier& id)
{
    if (id != ContentIds::processorId)
        return ScriptComponent::getOptionsFor(id);

    juce::StringArray sa;

    // Offers the modules that hold at least one object of this component's type, found by walking
    // the whole tree below the main synth chain.
    if (auto* mc = getController())
    {
        ProcessorIterator<Processor> it(mc->getMainSynthChain());

        while (auto* proc = it.getNextProcessor())
            if (auto* holder = dynamic_cast<snex::ExternalDataHolder*>(proc); holder != nullptr && holder->getNumDataObjects(dataType) > 0)
                sa.add(proc->getId());
    }

    return sa;
}

void Content::ComplexDataScriptComponent::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    // The base class must store the new value first, because the rebind reads the processor and
    // the index back from the properties.
    ScriptComponent::applyPropertyChange(id, newValue, notify);

    if (id == ContentIds::processorId || id == getIdFor(getDataIndexProperty()))
        rebindDataObject();
}

void Content::ComplexDataScriptComponent::deactivateTypeProperties()
{
    // Shared by the three component types. The overrides in ScriptTable and ScriptAudioWaveform
    // call this and then switch off further properties of their own.
    for (const auto& id : MIVO_STATIC_ID_LIST("macroControl", "parameterId", "linkedTo", "isMetaParameter", "isPluginParameter", "pluginParameterName",
                     "automationID"))
        deactivate(id);
}

//==============================================================================
Content::ScriptTable::ScriptTable(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y)
    : ComplexDataScriptComponent(p, c, name, DataType::Table, &sharedTablesOf<ScriptTable>())
{
    // The ids must be added before the defaults below, which address them by number.
    addPropertyId("tableIndex");
    addPropertyId("customColours");

    setDefaultPosition(x, y, DefaultComponentSize<ScriptTable>::width, DefaultComponentSize<ScriptTable>::height);
    setDefaultValue(TableIndex, 0);
    setDefaultValue(customColours, 0);

    deactivateTypeProperties();
    writePositionIntoTree();

    // Processor and index are loaded before the rebind, which uses both to find the table. In the
    // other order the component would bind to the object the defaults lead to.
    loadInitialProperty(ScriptComponent::processorId);
    loadInitialProperty(TableIndex);
    rebindDataObject();

    addFunction1("getTableValue", [](ApiClass* a, var v) -> var { return componentOf<ScriptTable>(a)->getTableValue((float) (double) v); });
    addFunction2("connectToOtherTable", [](ApiClass* a, var id, var index) -> var {
        auto* t = componentOf<ScriptTable>(a);
        t->setScriptObjectProperty(ScriptComponent::processorId, id.toString(), false);
        t->setScriptObjectProperty(TableIndex, (int) index, true);
        return var::undefined();
    });
    addFunction1("setSnapValues", [](ApiClass* a, var values) -> var {
        auto* t = componentOf<ScriptTable>(a);

        if (! values.isArray())
            t->getParentContent()->logError("You must call setSnapValues with an array");

        t->snapValues = values;
        // The parameterId property has not changed. The message just tells listeners of the
        // property tree that something needs reading again; setTablePopupFunction uses the same
        // signal.
        t->getPropertyValueTree().sendPropertyChangeMessage(ContentIds::parameterId);
        return var::undefined();
    });
    registerComplexDataFunctions();
    addFunction1("setTablePopupFunction", [](ApiClass* a, var f) -> var {
        auto* t = componentOf<ScriptTable>(a);
        t->popupFunction = f;
        t->getPropertyValueTree().sendPropertyChangeMessage(ContentIds::parameterId);
        return var::undefined();
    });
    registerAtParentFunction();

    // Comes last, so the published tables contain all properties and functions registered above.
    publishTables(sharedTablesOf<ScriptTable>());
}

Content::ScriptTable::~ScriptTable()
{
    popupFunction = var();
    snapValues = var();
}

void Content::ScriptTable::dropScriptLinks()
{
    ComplexDataScriptComponent::dropScriptLinks();
    // A stored script function can hold references that lead back to this component. Letting go of
    // it here breaks such a circle before destruction, which the circle would otherwise prevent.
    popupFunction = var();
}

void Content::ScriptTable::deactivateTypeProperties()
{
    ComplexDataScriptComponent::deactivateTypeProperties();

    for (const auto& id : MIVO_STATIC_ID_LIST("max", "min", "defaultValue", "textColour"))
        deactivate(id);
}

void Content::ScriptTable::restoreDefaultValue()
{
    // Resets the curve itself and not a stored number. On a linked table this changes the points
    // for all its other users too.
    if (auto* t = dynamic_cast<mivo::Table*>(getCurrentDataObject()))
        t->resetToDefaultPoints();
}

double Content::ScriptTable::getTableValue(float input)
{
    // Needs the lookup kind of table; for any other kind, or none, the answer is 0.0. The read
    // also sends an asynchronous notification, so calling it is not free of effects.
    if (auto* t = dynamic_cast<SampleLookupTable*>(getCurrentDataObject()))
        return (double) t->getInterpolatedValue((double) input, juce::sendNotificationAsync);

    return 0.0;
}

//==============================================================================
Content::ScriptSliderPack::ScriptSliderPack(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y)
    : ComplexDataScriptComponent(p, c, name, DataType::SliderPack, &sharedTablesOf<ScriptSliderPack>())
{
    addPropertyIds(MIVO_STATIC_ID_LIST("sliderAmount", "stepSize", "flashActive", "showValueOverlay", "SliderPackIndex", "mouseUpCallback"));

    setDefaultPosition(x, y, DefaultComponentSize<ScriptSliderPack>::width, DefaultComponentSize<ScriptSliderPack>::height);
    setDefaultValue(ScriptComponent::defaultValue, 1.0);
    setDefaultValue(ScriptComponent::bgColour, 0);
    // This colour fits a 32 bit int, as its top byte is below 0x80. Colours from 0x80000000 up
    // need the 64 bit cast that the waveform's defaults use.
    setDefaultValue(ScriptComponent::itemColour, (int) 0x77FFFFFF);
    setDefaultValue(ScriptComponent::itemColour2, (int) 0x77FFFFFF);
    setDefaultValue(ScriptComponent::textColour, (int) 0x33FFFFFF);
    setDefaultValue(mouseUpCallback, false);
    setDefaultValue(flashActive, true);
    setDefaultValue(showValueOverlay, true);
    setDefaultValue(SliderPackIndex, 0);
    setDefaultValue(sliderAmount, 16);
    setDefaultValue(stepSize, 0.01);

    deactivateTypeProperties();
    writePositionIntoTree();

    for (int i : { (int) sliderAmount, (int) ScriptComponent::min, (int) ScriptComponent::max, (int) stepSize, (int) flashActive,
                   (int) showValueOverlay, (int) ScriptComponent::processorId, (int) SliderPackIndex, (int) mouseUpCallback })
        loadInitialProperty(i);

    // Follows the loop, since the pack is found through the processor and index properties loaded
    // there.
    rebindDataObject();

    addFunction2("setSliderAtIndex", [](ApiClass* a, var i, var v) -> var {
        componentOf<ScriptSliderPack>(a)->setSliderAtIndex((int) i, (double) v);
        return var::undefined();
    });
    addFunction1("getSliderValueAt", [](ApiClass* a, var i) -> var { return componentOf<ScriptSliderPack>(a)->getSliderValueAt((int) i); });
    addFunction1("setAllValues", [](ApiClass* a, var v) -> var { componentOf<ScriptSliderPack>(a)->setAllValues(v); return var::undefined(); });
    addFunction0("getNumSliders", [](ApiClass* a) -> var { return componentOf<ScriptSliderPack>(a)->getNumSliders(); });
    registerComplexDataFunctions();
    addFunction1("setWidthArray", [](ApiClass* a, var w) -> var { componentOf<ScriptSliderPack>(a)->setWidthArray(w); return var::undefined(); });
    registerAtParentFunction();
    addFunction0("getDataAsBuffer", [](ApiClass* a) -> var { return componentOf<ScriptSliderPack>(a)->getDataAsBuffer(); });
    addFunction1("setAllValueChangeCausesCallback", [](ApiClass* a, var b) -> var {
        componentOf<ScriptSliderPack>(a)->allValueChangeCausesCallback = (bool) b;
        return var::undefined();
    });
    addFunction1("setUsePreallocatedLength", [](ApiClass* a, var n) -> var {
        componentOf<ScriptSliderPack>(a)->setUsePreallocatedLength((int) n);
        return var::undefined();
    });

    publishTables(sharedTablesOf<ScriptSliderPack>());
}

Content::ScriptSliderPack::~ScriptSliderPack()
{
    widthArray.clear();
}

SliderPackData* Content::ScriptSliderPack::getSliderPackData() const
{
    return dynamic_cast<SliderPackData*>(getCurrentDataObject());
}

juce::StringArray Content::ScriptSliderPack::getOptionsFor(const Identifier& id)
{
    // Fixed suggestions for the step size; the other properties, the processor list among them, go
    // to the base class.
    if (id == getIdFor(stepSize))
        return { "0.01", "0.1", "1.0" };

    return ComplexDataScriptComponent::getOptionsFor(id);
}

void Content::ScriptSliderPack::restoreDefaultValue()
{
    // The default is a single number, so setAllValues writes it to each slider.
    setAllValues((double) ScriptValueHelpers::sanitizeFloat((double) getScriptObjectProperty(ScriptComponent::defaultValue)));
}

void Content::ScriptSliderPack::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    // A slider pack drives no module parameter.
    if (id == ContentIds::parameterId)
        return;

    if (id == getIdFor(sliderAmount))
    {
        auto* data = getSliderPackData();
        const int n = (int) newValue;

        // Zero, negative and unchanged amounts leave the pack alone. With 16 sliders, a new amount
        // of 8 resizes it, while 0 is still stored as the property but has no effect on the data.
        if (data != nullptr && n > 0 && n != data->getNumSliders())
            data->setNumSliders(n);
    }

    ComplexDataScriptComponent::applyPropertyChange(id, newValue, notify);
}

void Content::ScriptSliderPack::setValue(const var& newValue)
{
    // The base class stores the value whatever its type; the code below copies it into the pack if
    // it is an array.
    ComplexDataScriptComponent::setValue(newValue);

    auto* data = getSliderPackData();

    if (data == nullptr || ! newValue.isArray())
        return;

    auto* list = newValue.getArray();

    // The pack takes on the length of the list: three values on a pack of 16 leave three sliders.
    // An empty list keeps the sliders as they are.
    if (list->size() > 0 && list->size() != data->getNumSliders())
        data->setNumSliders(list->size());

    // Each slider is written without a notification, so a long list does not cause one event per
    // slider.
    for (int i = 0; i < list->size(); ++i)
        data->setValue(i, ScriptValueHelpers::sanitizeFloat((double) list->getReference(i)), juce::dontSendNotification);
}

// The script's control callback receives the stored number, which for this component is the index
// of the slider last changed and not the list of slider values.
void Content::ScriptSliderPack::changed()
{
    // The data's own events call here; no coalescing and no initialisation check.
    if (auto* p = getParentContent()->getProcessorWithContent())
        p->controlCallback(this, ScriptComponent::getValue());
}

void Content::ScriptSliderPack::onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, var newValue)
{
    // Display position events end here. Without this test, getSliderValueAt, which sends one on
    // each read, would trigger the control callback.
    if (type != ComplexDataUIUpdaterBase::EventType::ContentChange)
        return;

    // Stored before changed() runs, as that passes the stored value on. Moving slider 3 thus calls
    // the script with 3, and a change of all sliders, sent by setAllValues as -1, with -1.
    storeValue((int) newValue);
    changed();
}

void Content::ScriptSliderPack::setSliderAtIndex(int index, double newValue)
{
    auto* data = getSliderPackData();

    if (data == nullptr)
        return;

    // Remembers the index, as an edit by the user does, but the slider is then written without a
    // notification. The display position sent below is dropped by onComplexDataEvent, so this path
    // does not run the control callback.
    storeValue(index);
    data->setValue(index, (float) newValue, juce::dontSendNotification);

    if (allValueChangeCausesCallback)
        data->sendDisplayPosition((float) index);
}

double Content::ScriptSliderPack::getSliderValueAt(int index)
{
    auto* data = getSliderPackData();

    if (data == nullptr)
        return 0.0;

    // Reading also marks the slider as the displayed position, so a script that reads sliders in
    // turn moves the display along.
    data->sendDisplayPosition((float) index);
    return (double) data->getValue(index);
}

void Content::ScriptSliderPack::setAllValues(const var& newValue)
{
    auto* data = getSliderPackData();

    if (data == nullptr)
        return;

    // Null for a single number, which then goes to each slider. A list is matched by position and
    // never resizes the pack, unlike in setValue: [1, 0] on 16 sliders changes the first two, and
    // surplus entries are ignored.
    const auto* list = newValue.getArray();

    for (int i = 0; i < data->getNumSliders(); ++i)
    {
        if (list == nullptr)
            data->setValue(i, (float) (double) newValue, juce::dontSendNotification);
        else if (i < list->size())
            data->setValue(i, (float) (double) list->getReference(i), juce::dontSendNotification);
        else
            break;
    }

    // One event for the whole change, sent after the loop so that listeners find all values in
    // place. -1 stands for no particular slider. As a ContentChange it reaches the control
    // callback through onComplexDataEvent; as a display position it does not.
    if (allValueChangeCausesCallback)
        data->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::ContentChange, -1, juce::sendNotificationAsync);
    else
        data->sendUpdateEvent(ComplexDataUIUpdaterBase::EventType::DisplayPosition, -1.0, juce::sendNotificationAsync);
}

int Content::ScriptSliderPack::getNumSliders() const
{
    auto* data = getSliderPackData();
    return data != nullptr ? data->getNumSliders() : 0;
}

void Content::ScriptSliderPack::setWidthArray(const var& widths)
{
    if (! widths.isArray())
        return;

    // A pack of 16 sliders takes 17 entries.
    if (widths.size() != getNumSliders() + 1)
        getParentContent()->logError("Width array length must be numSliders + 1");

    widthArray = *widths.getArray();
    sendValueChangeMessage();
}

var Content::ScriptSliderPack::getDataAsBuffer() const
{
    auto* data = getSliderPackData();
    return data != nullptr ? data->getDataArray() : var();
}

void Content::ScriptSliderPack::setUsePreallocatedLength(int numMaxSliders)
{
    if (auto* data = getSliderPackData())
        data->setPreallocatedLength(numMaxSliders);
}

//==============================================================================
Content::ScriptAudioWaveform::ScriptAudioWaveform(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y)
    : ComplexDataScriptComponent(p, c, name, DataType::AudioFile, &sharedTablesOf<ScriptAudioWaveform>())
{
    addPropertyIds(MIVO_STATIC_ID_LIST("itemColour3", "opaque", "showLines", "showFileName", "sampleIndex", "enableRange"));

    setDefaultPosition(x, y, DefaultComponentSize<ScriptAudioWaveform>::width, DefaultComponentSize<ScriptAudioWaveform>::height);
    setDefaultValue(itemColour3, (int) 0x22FFFFFF);
    // 0xFF555555 is 4283782485 and too large for a 32 bit int, hence the 64 bit type here and on
    // the next two colours.
    setDefaultValue(ScriptComponent::bgColour, (juce::int64) 0xFF555555);
    setDefaultValue(ScriptComponent::itemColour2, (juce::int64) 0xFFCCCCCC);
    setDefaultValue(ScriptComponent::itemColour, (juce::int64) 0xA2181818);
    setDefaultValue(opaque, true);
    setDefaultValue(showLines, false);
    setDefaultValue(showFileName, true);
    setDefaultValue(sampleIndex, 0);
    setDefaultValue(enableRange, true);

    deactivateTypeProperties();
    writePositionIntoTree();
    rebindDataObject();

    registerComplexDataFunctions();
    addFunction0("getRangeStart", [](ApiClass* a) -> var { return componentOf<ScriptAudioWaveform>(a)->getRangeStart(); });
    addFunction0("getRangeEnd", [](ApiClass* a) -> var { return componentOf<ScriptAudioWaveform>(a)->getRangeEnd(); });
    addFunction1("setDefaultFolder", [](ApiClass* a, var folder) -> var {
        componentOf<ScriptAudioWaveform>(a)->setDefaultFolder(folder);
        return var::undefined();
    });
    registerAtParentFunction();
    addFunction1("setPlaybackPosition", [](ApiClass* a, var pos) -> var {
        componentOf<ScriptAudioWaveform>(a)->setPlaybackPosition((double) pos);
        return var::undefined();
    });

    publishTables(sharedTablesOf<ScriptAudioWaveform>());
}

Content::ScriptAudioWaveform::~ScriptAudioWaveform() = default;

void Content::ScriptAudioWaveform::deactivateTypeProperties()
{
    // Runs the base list first, so the names below come on top of it.
    ComplexDataScriptComponent::deactivateTypeProperties();

    for (const auto& id : MIVO_STATIC_ID_LIST("text", "min", "max", "defaultValue", "macroControl"))
        deactivate(id);
}

MultiChannelAudioBuffer* Content::ScriptAudioWaveform::getAudioBuffer() const
{
    return dynamic_cast<MultiChannelAudioBuffer*>(getCurrentDataObject());
}

int Content::ScriptAudioWaveform::getRangeStart() const
{
    auto* b = getAudioBuffer();
    // Without a buffer both ends of the range are 0, which makes its length 0 for
    // setPlaybackPosition.
    return b != nullptr ? b->getCurrentRange().getStart() : 0;
}

int Content::ScriptAudioWaveform::getRangeEnd() const
{
    auto* b = getAudioBuffer();
    return b != nullptr ? b->getCurrentRange().getEnd() : 0;
}

void Content::ScriptAudioWaveform::setDefaultFolder(const var& newDefaultFolder)
{
    auto* b = getAudioBuffer();

    if (b == nullptr)
        return;

    auto* f = ScriptingObjects::ScriptFile::fromVar(newDefaultFolder);

    if (f == nullptr)
    {
        getParentContent()->logError("newDefaultFolder must be a File object");
        return;
    }

    // The folder is handed to the buffer's provider and not kept here, so without a provider the
    // call has no effect.
    if (auto provider = b->getProvider())
        provider->setRootFolder(f->file);
}

void Content::ScriptAudioWaveform::setPlaybackPosition(double normalisedPosition)
{
    auto* b = getAudioBuffer();

    if (b == nullptr)
        return;

    // The position is relative to the start of the range: for a range from 1000 to 5000, an input
    // of 0.25 gives 1000 and not 2000. The input is not clamped, so 1.5 would give 6000, past the
    // length of 4000.
    const double length = (double) (getRangeEnd() - getRangeStart());
    const int position = (int) std::nearbyint(length * normalisedPosition);
    b->sendDisplayPosition((float) position);
}

juce::ValueTree Content::ScriptAudioWaveform::exportAsValueTree() const
{
    auto v = ComplexDataScriptComponent::exportAsValueTree();

    // The range is saved beside the file text of the base class, because restoreFromState sets it
    // in a separate step.
    if (getAudioBuffer() != nullptr)
    {
        v.setProperty("rangeStart", getRangeStart(), nullptr);
        v.setProperty("rangeEnd", getRangeEnd(), nullptr);
    }

    return v;
}

void Content::ScriptAudioWaveform::restoreFromState(const juce::ValueTree& v, const var& storedValue)
{
    // Loads the audio first; the range is set at the end because it applies to the audio loaded by
    // then.
    ComplexDataScriptComponent::restoreFromState(v, storedValue);

    auto* b = getAudioBuffer();

    if (b == nullptr)
        return;

    // Trees of earlier versions name the file in "fileName".
    if (v.hasProperty("fileName") && ! v.hasProperty("data"))
        b->restoreFromText(v.getProperty("fileName").toString());

    const int end = (int) v.getProperty("rangeEnd", 0);
    const int start = (int) v.getProperty("rangeStart", 0);
    // A start beyond the end gives an empty range and not a reversed one: start 500 with end 0
    // becomes 500 to 500. If both properties are missing, the range is set to 0 to 0.
    b->setRange({ start, juce::jmax(start, end) });
}

juce::StringArray Content::ScriptAudioWaveform::getOptionsFor(const Identifier& id)
{
    auto sa = ComplexDataScriptComponent::getOptionsFor(id);

    // Samplers are appended to the modules the base class found; for other properties its list is
    // returned as it is.
    if (id == ContentIds::processorId)
    {
        if (auto* mc = getController())
        {
            ProcessorIterator<ModulatorSampler> it(mc->getMainSynthChain());

            while (auto* s = it.getNextProcessor())
                sa.add(s->getId());
        }
    }

    return sa;
}

void Content::ScriptAudioWaveform::restoreDefaultValue()
{
    if (auto* current = getCurrentDataObject())
        current->restoreFromText({});
}
} // namespace mivo::ScriptingApi
