#pragma once

#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/complex_data/ComplexDataUIBase.h"
#include "toolkit/mixins/ExternalDataHolder.h"

namespace mivo::ScriptingApi
{
/** The base of the components that show a data object instead of a number (table, slider pack,
    audio waveform). It owns a data object of its type and shows it, or the object of a module
    named by "processorId" at the slot of its index property, or the object of another
    component it refers to; it is a data holder itself, so others can refer to it. Presets carry
    the shown object's text form as "data".
*/
class Content::ComplexDataScriptComponent : public Content::ScriptComponent,
                                            public snex::ExternalDataHolder,
                                            public ComplexDataUIUpdaterBase::EventListener
{
public:
    using DataType = snex::ExternalDataHolder::DataType;

    ComplexDataScriptComponent(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, DataType type,
                               SharedTables* typeTables = nullptr);
    ~ComplexDataScriptComponent() override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromState(const juce::ValueTree& v, const juce::var& storedValue) override;
    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;
    void deactivateTypeProperties() override;

    /** The index of the property that chooses the holder's slot. */
    virtual int getDataIndexProperty() const = 0;

    // The holder face: one object of the own type, whatever the index.
    int getNumDataObjects(DataType t) const override { return t == dataType ? 1 : 0; }
    mivo::Table* getTable(int) override;
    mivo::SliderPackData* getSliderPack(int) override;
    mivo::MultiChannelAudioBuffer* getAudioFile(int) override;
    mivo::FilterDataObject* getFilterData(int) override { return nullptr; }
    mivo::SimpleRingBuffer* getDisplayBuffer(int) override { return nullptr; }
    bool isFinal() const override { return true; }

    void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType, juce::var) override {}

    ComplexDataUIBase* resolveDataObject(DataType t);
    void rebindDataObject();

    /** The holder the shown object comes from: the referred one, else the connected module. */
    snex::ExternalDataHolder* getDataHolder() const;

    ComplexDataUIBase::SourceBroadcaster& getSourceBroadcaster() noexcept { return sourceBroadcaster; }
    ComplexDataUIBase* getCurrentDataObject() const { return currentObject.get(); }
    ComplexDataUIBase* getOwnDataObject() const { return ownObject.get(); }
    DataType getDataType() const noexcept { return dataType; }

    /** Another complex-data component or -1 (back to the module or the own object); anything
        else, and a reference that would lead back to this component, changes nothing. */
    void referToData(const juce::var& data);

    /** Puts the own data object into the owning script processor's slot of the type at the index
        (a negative index stores nothing, one past the list appends) and shows that slot. Returns
        a data reference to the slot, or void when the processor has no dynamic data slots. */
    juce::var registerAtParent(int index);

protected:
    void registerComplexDataFunctions();
    void registerAtParentFunction();

private:
    const DataType dataType;
    juce::WeakReference<snex::ExternalDataHolder> linkedHolder;
    juce::WeakReference<ComplexDataUIBase> currentObject;
    ComplexDataUIBase::Ptr ownObject;
    ComplexDataUIBase::SourceBroadcaster sourceBroadcaster;
};

/** A curve editor over a 512-value lookup table. */
class Content::ScriptTable : public Content::ComplexDataScriptComponent
{
public:
    enum Properties
    {
        TableIndex = ScriptComponent::numProperties,
        customColours,
        numTableProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptTable");
        return typeName;
    }

    ScriptTable(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptTable() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    void restoreDefaultValue() override;
    void deactivateTypeProperties() override;
    int getDataIndexProperty() const override { return TableIndex; }

    /** The lookup at the input (0 without a lookup table); moves the editor's ruler. */
    double getTableValue(float input);

    const juce::var& getSnapValues() const noexcept { return snapValues; }
    const juce::var& getPopupFunction() const noexcept { return popupFunction; }

    void dropScriptLinks() override;

private:
    juce::var snapValues, popupFunction;
};

/** A row of bars over slider-pack data. Its value is the index of the slider that changed last
    (-1 after a change of all of them). */
class Content::ScriptSliderPack : public Content::ComplexDataScriptComponent
{
public:
    enum Properties
    {
        sliderAmount = ScriptComponent::numProperties,
        stepSize,
        flashActive,
        showValueOverlay,
        SliderPackIndex,
        mouseUpCallback,
        numSliderPackProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptSliderPack");
        return typeName;
    }

    ScriptSliderPack(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptSliderPack() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void restoreDefaultValue() override;
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;
    void setValue(const juce::var& newValue) override;
    void changed() override;
    int getDataIndexProperty() const override { return SliderPackIndex; }
    void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    SliderPackData* getSliderPackData() const;

    void setSliderAtIndex(int index, double newValue);
    double getSliderValueAt(int index);
    void setAllValues(const juce::var& newValue);
    int getNumSliders() const;
    void setWidthArray(const juce::var& widths);

    /** The data's live value buffer (writes into it are the slider values, without events);
        void without a data object. */
    juce::var getDataAsBuffer() const;

    /** Caps the number of sliders and keeps values over shrinks (0 or less: off). */
    void setUsePreallocatedLength(int numMaxSliders);
    const juce::Array<juce::var>& getWidthArray() const noexcept { return widthArray; }

private:
    juce::Array<juce::var> widthArray;
    bool allValueChangeCausesCallback = true;
};

/** An audio file display with a playback range and position. */
class Content::ScriptAudioWaveform : public Content::ComplexDataScriptComponent
{
public:
    enum Properties
    {
        itemColour3 = ScriptComponent::numProperties,
        opaque,
        showLines,
        showFileName,
        sampleIndex,
        enableRange,
        numAudioWaveformProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptAudioWaveform");
        return typeName;
    }

    ScriptAudioWaveform(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptAudioWaveform() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    juce::ValueTree exportAsValueTree() const override;
    void restoreFromState(const juce::ValueTree& v, const juce::var& storedValue) override;
    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void restoreDefaultValue() override;
    void deactivateTypeProperties() override;
    int getDataIndexProperty() const override { return sampleIndex; }

    MultiChannelAudioBuffer* getAudioBuffer() const;
    int getRangeStart() const;
    int getRangeEnd() const;

    /** The folder the audio file's loader starts from; anything but a file object changes nothing. */
    void setDefaultFolder(const juce::var& newDefaultFolder);

    /** The range's length times the position (the start is not added); the displays hear it later. */
    void setPlaybackPosition(double normalisedPosition);
};
} // namespace mivo::ScriptingApi
