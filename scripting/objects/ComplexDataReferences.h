#pragma once

#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/mixins/ExternalDataHolder.h"

#include <memory>

namespace mivo
{
class SimpleRingBuffer;

namespace ScriptingObjects
{
/** A script reference to one complex data object (table, slider pack, audio file or display
    buffer) in a slot of a data holder: it keeps the object weakly and forwards the object's
    events to two script callbacks, queued on the owner's script thread (display positions to
    the display callback, everything else to the content callback).

    A reference whose data object is gone answers neutral values and changes nothing.
*/
class ScriptComplexDataReferenceBase : public ConstScriptingObject,
                                       public ComplexDataUIUpdaterBase::EventListener
{
public:
    using DataType = snex::ExternalDataHolder::DataType;

    ScriptComplexDataReferenceBase(ScriptEngineOwner* owner, int index, DataType type, snex::ExternalDataHolder* holder);
    ~ScriptComplexDataReferenceBase() override;

    bool objectDeleted() const override { return complexObject.get() == nullptr; }
    bool objectExists() const override { return complexObject.get() != nullptr; }

    /** "Script" + the data type's word ("ScriptTable", "ScriptSliderPack", ...). */
    juce::String getNameText() const override;
    juce::String getValueText() const override { return getNameText(); }
    juce::String getDataTypeText() const override { return getNameText(); }
    int getNumChildren() const override { return 0; }

    void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    DataType getDataType() const noexcept { return type; }
    int getIndex() const noexcept { return index; }
    ComplexDataUIBase* getDataObject() const { return complexObject.get(); }
    snex::ExternalDataHolder* getHolder() const { return holder.get(); }

    /** The holder's object of the type at the index, through its typed getters. */
    static ComplexDataUIBase* getObjectOfType(snex::ExternalDataHolder& holder, DataType type, int index);

    // The shared script functions
    double getCurrentlyDisplayedIndex() const;
    void setDisplayCallback(const juce::var& f) { setCallback(displayCallback, f); }
    void setContentCallback(const juce::var& f) { setCallback(contentCallback, f); }
    void linkTo(const juce::var& other);

protected:
    template <typename T>
    T* getTyped() const { return dynamic_cast<T*>(complexObject.get()); }

    /** Registers the four shared functions (the subclasses place them in their own order). */
    struct CommonWrapper;

private:
    void setCallback(std::unique_ptr<WeakCallbackHolder>& target, const juce::var& f);
    void bindTo(ComplexDataUIBase* object);

    const DataType type;
    const int index;
    juce::WeakReference<snex::ExternalDataHolder> holder;
    juce::WeakReference<ComplexDataUIBase> complexObject;
    std::unique_ptr<WeakCallbackHolder> displayCallback, contentCallback;
};

/** "Table": the curve of a table slot. */
class ScriptTableData : public ScriptComplexDataReferenceBase
{
public:
    ScriptTableData(ScriptEngineOwner* owner, int index, snex::ExternalDataHolder* holder = nullptr);
    juce::Identifier getObjectName() const override { return "Table"; }

    void reset();
    void addTablePoint(float x, float y);
    void setTablePoint(int pointIndex, float x, float y, float curve);
    double getTableValueNormalised(double normalisedInput);
    void setTablePointsFromArray(const juce::var& pointList);
    juce::var getTablePointsAsArray() const;

private:
    struct Wrapper;
};

/** "SliderPackData": the values of a slider-pack slot. */
class ScriptSliderPackData : public ScriptComplexDataReferenceBase
{
public:
    ScriptSliderPackData(ScriptEngineOwner* owner, int index, snex::ExternalDataHolder* holder = nullptr);
    juce::Identifier getObjectName() const override { return "SliderPackData"; }

    void setValue(int sliderIndex, float value);
    void setNumSliders(int numSliders);
    double getValue(int index) const;
    int getNumSliders() const;
    void setRange(double minValue, double maxValue, double stepSize);
    void setUsePreallocatedLength(int length);

private:
    struct Wrapper;
};

/** "AudioFile": a multichannel audio file slot and its playable range. */
class ScriptAudioFile : public ScriptComplexDataReferenceBase
{
public:
    ScriptAudioFile(ScriptEngineOwner* owner, int index, snex::ExternalDataHolder* holder = nullptr);
    juce::Identifier getObjectName() const override { return "AudioFile"; }

    void setRange(int min, int max);
    void loadFile(const juce::String& filePath);

    /** One Buffer per channel of the current range. The Buffers own copies of the samples:
        the file's storage is replaced by every load and range change, and a Buffer a script
        keeps must never point into freed memory. */
    juce::var getContent() const;
    void update();
    int getNumSamples() const;
    double getSampleRate() const;
    juce::String getCurrentlyLoadedFile() const;

private:
    struct Wrapper;
};

/** "ScriptRingBuffer": a display buffer that a module writes on the audio thread. */
class ScriptRingBuffer : public ScriptComplexDataReferenceBase
{
public:
    ScriptRingBuffer(ScriptEngineOwner* owner, int index, snex::ExternalDataHolder* holder = nullptr);
    juce::Identifier getObjectName() const override { return "ScriptRingBuffer"; }

    /** The Buffer that owns the first channel of the read buffer: a resize makes new storage and
        the old Buffer stays valid for the script that holds it. */
    juce::var getReadBuffer() const;
    juce::var createPath(const juce::var& dstArea, const juce::var& sourceRange, const juce::var& normalisedStartValue) const;
    juce::var getResizedBuffer(int numDestSamples, int resampleMode) const;
    void setRingBufferProperties(const juce::var& propertyData);
    void copyReadBuffer(const juce::var& targetBuffer) const;
    void setActive(bool shouldBeActive);

private:
    struct Wrapper;
    SimpleRingBuffer* getRingBuffer() const;
};

/** "DisplayBufferSource": hands out ring buffer references to a module's display buffers. */
class ScriptDisplayBufferSource : public ConstScriptingObject
{
public:
    ScriptDisplayBufferSource(ScriptEngineOwner* owner, snex::ExternalDataHolder* holder);

    juce::Identifier getObjectName() const override { return "DisplayBufferSource"; }
    bool objectDeleted() const override { return holder.get() == nullptr; }
    bool objectExists() const override { return holder.get() != nullptr; }
    int getNumChildren() const override { return 0; }

    juce::var getDisplayBuffer(int index);

private:
    struct Wrapper;
    juce::WeakReference<snex::ExternalDataHolder> holder;
};
} // namespace ScriptingObjects
} // namespace mivo
