/*
 * Turns tables, slider packs, audio files, filters and display buffers into one flat view that
 * nodes can read without knowing the class. The constructor finds the kind by dynamic cast and
 * copies pointers and sizes, never samples, so a view must be rebuilt once the object's storage is
 * replaced. Holders are walked type by type in enum order, which gives each object one running
 * index for binding. The end of the code keeps a weak list of listeners and tells them when an
 * object was rebound elsewhere.
 */
#include "dsp_network/data/ExternalData.h"

#include "dsp_network/core/NodeBases.h"
#include "toolkit/complex_data/FilterDataObject.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

namespace snex
{
namespace
{
// Indexed by type number, so the order must match DataType and each bindable type needs an entry.
const char* const typeNames[] = { "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer" };

/** The read side of the object's lock, unless this thread writes it or locking is off. */
struct ScopedViewRead
{
    explicit ScopedViewRead (mivo::ReadWriteSpinLock& l) : lock (l)
    {
        if (lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
            sl = std::make_unique<mivo::ReadWriteSpinLock::ScopedReadLock> (lock);
    }

    mivo::ReadWriteSpinLock& lock;
    // Stays empty when no lock was taken; otherwise the read side is released when the view is
    // complete.
    std::unique_ptr<mivo::ReadWriteSpinLock::ScopedReadLock> sl;
};
} // namespace

// An object of unknown class keeps its pointer in obj, but the type numDataTypes makes isEmpty()
// true and the sizes stay zero.
ExternalData::ExternalData (mivo::ComplexDataUIBase* object) : dataType (getDataType (object)), obj (object)
{
    if (obj == nullptr || dataType == DataType::numDataTypes)
        return;

    ScopedViewRead sl (obj->getDataLock());

    // The static casts below rely on getDataType having established the class.
    switch (dataType)
    {
        case DataType::Table:
        {
            auto* t = static_cast<mivo::Table*> (obj);
            // For tables and slider packs data is the float array itself; for audio files and
            // display buffers it is an array of channel pointers. Readers must check dataType
            // before they cast.
            data = t->lookupWriteData();
            numSamples = t->lookupSize();
            numChannels = 1;
            break;
        }
        case DataType::SliderPack:
        {
            auto* sp = static_cast<mivo::SliderPackData*> (obj);
            data = sp->getRawValues();
            numSamples = sp->getNumSliders();
            numChannels = 1;
            break;
        }
        case DataType::AudioFile:
        {
            auto* af = static_cast<mivo::MultiChannelAudioBuffer*> (obj);
            const auto& items = af->getXYZItems();

            if (af->getXYZProvider() != nullptr)
            {
                // Here data points to the item list, not to samples, and numSamples counts items.
                // Three items whose first is stereo at 48000 Hz give numSamples 3, numChannels 2
                // and sampleRate 48000. The flag keeps toAudioBuffer and referBlockTo from reading
                // the list as audio.
                isXYZ = 1;
                data = const_cast<mivo::MultiChannelAudioBuffer::XYZItemList*> (&items);
                numSamples = (int) items.size();
                sampleRate = 44100.0;
                numChannels = 0;

                if (! items.empty() && items.front().data != nullptr)
                {
                    sampleRate = items.front().data->sampleRate;
                    numChannels = items.front().data->buffer.getNumChannels();
                }
            }
            else
            {
                auto& b = const_cast<juce::AudioSampleBuffer&> (af->getRangeBuffer());
                numChannels = b.getNumChannels();
                numSamples = b.getNumSamples();
                // Without channels there is no pointer to hand out, so data stays null and readers
                // stop there.
                data = numChannels > 0 ? (void*) b.getArrayOfWritePointers() : nullptr;
                sampleRate = af->getSampleRate();
            }
            break;
        }
        case DataType::DisplayBuffer:
        {
            auto* rb = static_cast<mivo::SimpleRingBuffer*> (obj);
            auto& b = const_cast<juce::AudioSampleBuffer&> (rb->getReadBuffer());
            numChannels = b.getNumChannels();
            numSamples = b.getNumSamples();
            data = numChannels > 0 ? (void*) b.getArrayOfWritePointers() : nullptr;
            break;
        }
        // A filter view has no samples, yet it isn't empty, since its type and object are set.
        case DataType::FilterCoefficients:
        case DataType::numDataTypes:
        default: break;
    }
}

// A null object fails each cast and ends as numDataTypes, so callers needn't test for it first.
ExternalData::DataType ExternalData::getDataType (const mivo::ComplexDataUIBase* o)
{
    if (dynamic_cast<const mivo::SliderPackData*> (o) != nullptr)
        return DataType::SliderPack;
    if (dynamic_cast<const mivo::Table*> (o) != nullptr)
        return DataType::Table;
    if (dynamic_cast<const mivo::MultiChannelAudioBuffer*> (o) != nullptr)
        return DataType::AudioFile;
    if (dynamic_cast<const mivo::FilterDataObject*> (o) != nullptr)
        return DataType::FilterCoefficients;
    if (dynamic_cast<const mivo::SimpleRingBuffer*> (o) != nullptr)
        return DataType::DisplayBuffer;

    return DataType::numDataTypes;
}

juce::String ExternalData::getDataTypeName (int type, bool plural)
{
    // Tested before the range check because typeNames has no entry for it; the plural flag has no
    // effect here.
    if (type == ConstantLookUp)
        return "ConstantLookup";

    if (! juce::isPositiveAndBelow (type, NumDataTypes))
        return {};

    // Type 3 with plural set gives "Filters".
    return juce::String (typeNames[type]) + (plural ? "s" : "");
}

ExternalData::DataType ExternalData::getDataTypeFromName (const juce::Identifier& id)
{
    // The match is exact and case-sensitive: "Tables" and "table" both end as numDataTypes.
    for (int i = 0; i < NumDataTypes; ++i)
        if (id.toString() == typeNames[i])
            return (DataType) i;

    return DataType::numDataTypes;
}

juce::Identifier ExternalData::getNumDataTypeId (DataType type)
{
    // A slider pack gives "NumSliderPacks".
    return juce::Identifier ("Num" + getDataTypeName (type, true));
}

void ExternalData::forEachType (const std::function<void (DataType)>& f)
{
    for (int i = 0; i < NumDataTypes; ++i)
        f ((DataType) i);
}

mivo::ComplexDataUIBase* ExternalData::getComplexDataObject (ExternalDataHolder& h, DataType type, int index)
{
    switch (type)
    {
        case DataType::Table: return h.getTable (index);
        case DataType::SliderPack: return h.getSliderPack (index);
        case DataType::AudioFile: return h.getAudioFile (index);
        case DataType::FilterCoefficients: return h.getFilterData (index);
        case DataType::DisplayBuffer: return h.getDisplayBuffer (index);
        default: return nullptr;
    }
}

ExternalData ExternalData::getData (ExternalDataHolder& h, DataType type, int index)
{
    if (auto* o = getComplexDataObject (h, type, index))
        return ExternalData (o);

    return {};
}

int ExternalData::getAbsoluteIndex (ExternalDataHolder& h, DataType type, int index)
{
    // With two tables and one slider pack, audio file 1 gets 1 + 2 + 1 = 4. The second bound stops
    // the sum at the last bindable type.
    for (int t = 0; t < (int) type && t < NumDataTypes; ++t)
        index += h.getNumDataObjects ((DataType) t);

    return index;
}

void ExternalData::bindAllExternalData (scriptnode::data::base& node, ExternalDataHolder& h)
{
    int running = 0;

    // Numbers objects as getAbsoluteIndex does: two tables take 0 and 1, the first slider pack 2.
    // An index whose object is null still uses up a number and binds an empty view, so later
    // objects keep their places.
    for (int t = 0; t < NumDataTypes; ++t)
        for (int i = 0; i < h.getNumDataObjects ((DataType) t); ++i)
            node.setExternalData (getData (h, (DataType) t, i), running++);
}

juce::AudioBuffer<float> ExternalData::toAudioBuffer() const
{
    if (isEmpty() || dataType == DataType::FilterCoefficients || numSamples == 0 || numChannels == 0 || data == nullptr
        || isXYZ != 0)
        return {};

    if (dataType == DataType::Table || dataType == DataType::SliderPack)
    {
        // The local array may go out of scope, since AudioBuffer copies the channel pointers and
        // refers to the samples.
        float* channels[1] = { static_cast<float*> (data) };
        return juce::AudioBuffer<float> (channels, 1, numSamples);
    }

    return juce::AudioBuffer<float> (static_cast<float**> (data), numChannels, numSamples);
}

ExternalData::Block ExternalData::referBlockTo (int channelIndex) const
{
    if (data == nullptr || isXYZ != 0)
        return {};

    // These have a single channel, so channelIndex is ignored.
    if (dataType == DataType::Table || dataType == DataType::SliderPack)
        return { static_cast<float*> (data), numSamples };

    if (dataType == DataType::AudioFile || dataType == DataType::DisplayBuffer)
    {
        if (numChannels <= 0)
            return {};

        // With two channels, index 5 gives channel 1 and index -1 gives channel 0. The test above
        // must come first, because without channels the upper limit would be below the lower one.
        const int c = juce::jlimit (0, numChannels - 1, channelIndex);
        return { static_cast<float**> (data)[c], numSamples };
    }

    return {};
}

void ExternalData::setDisplayedValue (double value) const
{
    if (obj != nullptr)
        obj->sendDisplayPosition ((float) value);
}

//==============================================================================
void ExternalDataHolderWithForcedUpdate::addForcedUpdateListener (ForcedUpdateListener* l)
{
    for (auto& w : forcedUpdateListeners)
        if (w.get() == l)
            return;

    // The list doesn't own its listeners; the entry of a deleted one reads as null.
    forcedUpdateListeners.add (l);
}

void ExternalDataHolderWithForcedUpdate::removeForcedUpdateListener (ForcedUpdateListener* l)
{
    // Runs backwards so that a removal doesn't shift entries still to be visited, and clears out
    // entries of deleted listeners on the way.
    for (int i = forcedUpdateListeners.size(); --i >= 0;)
        if (forcedUpdateListeners.getReference (i).get() == l || forcedUpdateListeners.getReference (i).get() == nullptr)
            forcedUpdateListeners.remove (i);
}

void ExternalDataHolderWithForcedUpdate::sendForceUpdateMessage (ForcedUpdateListener* source, ExternalData::DataType type, int index)
{
    // Iterating over a copy lets a listener add or remove entries from within forceRebuild. The
    // copies are weak too, so a listener deleted by an earlier callback is skipped, but one merely
    // removed during the loop is still told.
    auto copy = forcedUpdateListeners;

    for (auto& w : copy)
        if (auto* l = w.get())
            if (l != source)
                l->forceRebuild (type, index);
}
} // namespace snex
