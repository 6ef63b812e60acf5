#pragma once

#include "toolkit/complex_data/ComplexDataUIBase.h"
#include "toolkit/mixins/ExternalDataHolder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace scriptnode::data
{
class base;
}

namespace snex
{
/** A flat view of one complex data object, as node types read it on the audio thread: the kind
    of data, its size, a pointer to its samples and the object itself.

    Views are built under the read side of the object's lock; whoever replaces an object's storage
    takes the write side and then rebinds the views, so a node never reads freed memory through a
    view as long as it reads under a try-read of the object's lock (see ScopedDataRead).
*/
struct ExternalData
{
    using DataType = ExternalDataHolder::DataType;

    /** The type number of a constant lookup: it has a name but no data object. */
    static constexpr int ConstantLookUp = 6;
    static constexpr int NumDataTypes = (int) DataType::numDataTypes;

    ExternalData() = default;

    /** Builds the view of the object (an empty view of type numDataTypes for anything unknown). */
    explicit ExternalData (mivo::ComplexDataUIBase* object);

    static DataType getDataType (const mivo::ComplexDataUIBase* object);
    /** "Table" ... "DisplayBuffer" (plural with an "s"), "ConstantLookup" for 6, else empty. */
    static juce::String getDataTypeName (int type, bool plural);
    static juce::String getDataTypeName (DataType type, bool plural) { return getDataTypeName ((int) type, plural); }
    /** The first bindable type whose singular name equals the id, else numDataTypes. */
    static DataType getDataTypeFromName (const juce::Identifier& id);
    /** "Num" + the plural name ("NumTables"); just "Num" for numDataTypes. */
    static juce::Identifier getNumDataTypeId (DataType type);
    static void forEachType (const std::function<void (DataType)>& f);

    /** The view of the holder's object of that type and index; empty when there is none. */
    static ExternalData getData (ExternalDataHolder& holder, DataType type, int index);
    static mivo::ComplexDataUIBase* getComplexDataObject (ExternalDataHolder& holder, DataType type, int index);
    /** index plus the counts of all types below type: the position over all of a holder's objects. */
    static int getAbsoluteIndex (ExternalDataHolder& holder, DataType type, int index);
    /** Binds every object of the holder, types in order, with the running index over all of them. */
    static void bindAllExternalData (scriptnode::data::base& node, ExternalDataHolder& holder);

    bool isEmpty() const noexcept { return dataType == DataType::numDataTypes || obj == nullptr; }
    bool isNotEmpty() const noexcept { return ! isEmpty(); }

    /** Refers to the view's samples without copying (no channels for filters and empty views). */
    juce::AudioBuffer<float> toAudioBuffer() const;

    /** One channel of the view: the float array of tables and slider packs, else the channel at
        min(channel, channels - 1); an empty block when there are no channels. */
    struct Block
    {
        float* data = nullptr;
        int size = 0;
    };

    Block referBlockTo (int channelIndex) const;

    /** Hands a display value to the object's editors (nothing for an empty view). */
    void setDisplayedValue (double value) const;

    DataType dataType = DataType::numDataTypes;
    int numSamples = 0;
    int numChannels = 0;
    int isXYZ = 0;
    void* data = nullptr;
    mivo::ComplexDataUIBase* obj = nullptr;
    double sampleRate = 0.0;
};

/** A holder that tells the other users of its objects when one of them was rebound elsewhere. */
class ExternalDataHolderWithForcedUpdate : public ExternalDataHolder
{
public:
    class ForcedUpdateListener
    {
    public:
        virtual ~ForcedUpdateListener() { masterReference.clear(); }
        virtual void forceRebuild (ExternalData::DataType type, int index) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ForcedUpdateListener)
    };

    ~ExternalDataHolderWithForcedUpdate() override = default;

    /** Adds a weak reference unless the listener is listed already. */
    void addForcedUpdateListener (ForcedUpdateListener* l);
    /** Removes every entry of the listener. */
    void removeForcedUpdateListener (ForcedUpdateListener* l);
    /** Tells every live listener except the source. */
    void sendForceUpdateMessage (ForcedUpdateListener* source, ExternalData::DataType type, int index);

    int getNumForcedUpdateListeners() const { return forcedUpdateListeners.size(); }

private:
    juce::Array<juce::WeakReference<ForcedUpdateListener>> forcedUpdateListeners;
};

/** A non-waiting read slot on a data object's lock for audio-thread readers and writers of
    slider packs and tables: ok() is false while another thread holds the write side (the
    values may be reallocated then), and the caller skips its read or write. */
struct ScopedDataRead
{
    explicit ScopedDataRead (const ExternalData& d) : sl (d.obj != nullptr ? &d.obj->getDataLock() : nullptr) {}
    bool ok() const noexcept { return sl.ok(); }
    explicit operator bool() const noexcept { return ok(); }

private:
    mivo::ReadWriteSpinLock::ScopedTryRead sl;
};
} // namespace snex
