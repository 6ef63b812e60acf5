/*
 * Connects nodes to the ring buffers that displays draw from. A process-wide registry maps
 * property-object ids to creators, and the property objects made from it may fix a buffer's length
 * and channel count. Binding a node detaches it from its old buffer, makes it writer of the new
 * one, installs the property object of its kind and then repeats the last prepare, in that order.
 * After that, values go straight into the bound buffer, while positions and change events go out
 * through it as notifications.
 */
#include "dsp_network/data/DisplayBuffer.h"

#include "dsp_network/nodes/envelope/AhdsrNode.h"
#include "dsp_network/nodes/envelope/SimpleArNode.h"
#include "dsp_network/nodes/oscillators/OscillatorNodes.h"
#include "toolkit/complex_data/ModulationPlotProperties.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <map>
#include <mutex>

namespace scriptnode::data
{
namespace
{
// The two names that stand for a buffer dimension; validateInt and setProperty treat them apart
// from other properties.
const juce::Identifier bufferLengthId = mivo::IdentifierTable::get("BufferLength");
const juce::Identifier numChannelsId = mivo::IdentifierTable::get("NumChannels");

struct CreatorRegistry
{
    // Guards both maps. It isn't recursive, so creators are called only after it has been
    // released.
    std::mutex lock;
    std::map<int, RingBufferPropertyFactory::Creator> creators;
    std::map<int, RingBufferDisplays::Creator> displays;

    CreatorRegistry()
    {
        using Ptr = mivo::SimpleRingBuffer::PropertyObject::Ptr;
        using Writer = mivo::SimpleRingBuffer::WriterBase;
        using namespace envelope::pimpl;

        // The engine's own kinds; node families with displays of their own register theirs.
        creators[simple_ar_base::PropertyObjectId] = [] (Writer* w) { return Ptr (new simple_ar_base::PropertyObject (w)); };
        creators[ahdsr_base::PropertyObjectId] = [] (Writer* w) { return Ptr (new ahdsr_base::AhdsrRingBufferProperties (w)); };
        creators[mivo::ModulationPlotProperties::typeId] = [] (Writer* w) { return Ptr (new mivo::ModulationPlotProperties (w)); };
        creators[mivo::OscillatorDisplayProvider::PropertyObjectId] = [] (Writer* w)
        {
            return Ptr (new mivo::OscillatorDisplayProvider::OscillatorDisplayObject (w));
        };
    }

    static CreatorRegistry& get()
    {
        // Built on first use, so other source files can register from their own static
        // initialisers in whatever order those run. The built-in kinds are in the map before the
        // first registration gets there.
        static CreatorRegistry r;
        return r;
    }
};
} // namespace

void RingBufferPropertyFactory::registerCreator (int id, Creator c)
{
    auto& r = CreatorRegistry::get();
    std::lock_guard<std::mutex> sl (r.lock);
    // emplace leaves an existing entry alone, so a second call with the same id is dropped
    // silently, and a built-in kind can't be replaced.
    r.creators.emplace (id, std::move (c));
}

mivo::SimpleRingBuffer::PropertyObject::Ptr RingBufferPropertyFactory::createPropertyObject (int id, mivo::SimpleRingBuffer::WriterBase* writer)
{
    Creator c;

    {
        auto& r = CreatorRegistry::get();
        std::lock_guard<std::mutex> sl (r.lock);
        auto it = r.creators.find (id);

        if (it == r.creators.end())
            return nullptr;

        // The creator is copied out so that it can run after the lock is released; a creator that
        // registers another id would otherwise block on its own lock.
        c = it->second;
    }

    return c (writer);
}

void RingBufferDisplays::registerDisplay (int id, Creator c)
{
    auto& r = CreatorRegistry::get();
    std::lock_guard<std::mutex> sl (r.lock);
    r.displays.emplace (id, c);
}

mivo::RingBufferComponentBase* RingBufferDisplays::create (int id)
{
    // Stays null for an unknown id, which the last line passes on as a null display.
    Creator c = nullptr;

    {
        auto& r = CreatorRegistry::get();
        std::lock_guard<std::mutex> sl (r.lock);

        if (auto it = r.displays.find (id); it != r.displays.end())
            c = it->second;
    }

    return c != nullptr ? c() : nullptr;
}

} // namespace scriptnode::data

// A static member of the toolkit's ring buffer, defined here so that its property objects come
// from this registry.
mivo::SimpleRingBuffer::PropertyObject::Ptr mivo::SimpleRingBuffer::createPropertyObject (int typeId, WriterBase* writer)
{
    return scriptnode::data::RingBufferPropertyFactory::createPropertyObject (typeId, writer);
}

namespace scriptnode::data
{
//==============================================================================
NamedRingBufferProperties::NamedRingBufferProperties (mivo::SimpleRingBuffer::WriterBase* w, int id, int bufferLength, int numChannels)
    : PropertyObject (w), typeId (id)
{
    // A size of zero or less stores nothing, which leaves that dimension free: validateInt then
    // hands it to the base class.
    if (bufferLength > 0)
        properties.set (bufferLengthId, bufferLength);

    if (numChannels > 0)
        properties.set (numChannelsId, numChannels);
}

bool NamedRingBufferProperties::validateInt (const juce::Identifier& id, int& value) const
{
    // A fixed size of this kind of display wins over what a writer asks for.
    if (properties.contains (id) && (id == bufferLengthId || id == numChannelsId))
    {
        // With a stored length of 65536, a request for 1024 is changed to 65536 and returns false;
        // a request for 65536 returns true.
        const int fixed = (int) properties[id];
        const bool ok = fixed == value;
        value = fixed;
        return ok;
    }

    return PropertyObject::validateInt (id, value);
}

void NamedRingBufferProperties::setProperty (const juce::Identifier& id, const juce::var& value)
{
    if (id == bufferLengthId || id == numChannelsId)
    {
        int v = (int) value;
        // The base version is called by name. The override above would turn the new value back
        // into the stored one, so a size once fixed could never change.
        PropertyObject::validateInt (id, v);
        properties.set (id, v);

        if (auto* b = getRingBuffer())
        {
            // Runs after the new value is stored, so it is picked up here; a dimension without a
            // property keeps the size of the current write buffer.
            const int length = properties.contains (bufferLengthId) ? (int) properties[bufferLengthId] : b->getWriteBuffer().getNumSamples();
            const int channels = properties.contains (numChannelsId) ? (int) properties[numChannelsId] : b->getWriteBuffer().getNumChannels();
            b->resizeBuffer (channels, length);
        }

        return;
    }

    properties.set (id, value);
}

//==============================================================================
display_buffer_base::~display_buffer_base()
{
    // Buffers and property objects that still point at this writer see it gone afterwards.
    setExternalData ({}, 0);
    rb = nullptr;
}

void display_buffer_base::setExternalData (const snex::ExternalData& d, int)
{
    // Another node may have become the buffer's writer since, and that one must stay attached.
    if (rb != nullptr && rb->getAttachedWriter() == this)
        rb->attachWriter (nullptr);

    externalData = d;
    // Null for an empty view and for objects of another kind; externalData still keeps the view in
    // that case.
    rb = dynamic_cast<mivo::SimpleRingBuffer*> (d.obj);

    if (rb != nullptr)
    {
        rb->attachWriter (this);
        setRingBufferPropertyId (rb);

        // Only the buffer part: a node's own prepare must not run from a rebinding.
        if (lastSpecs.sampleRate > 0.0)
            display_buffer_base::prepare (lastSpecs);
    }
}

void display_buffer_base::setRingBufferPropertyId (mivo::SimpleRingBuffer::Ptr b)
{
    if (b == nullptr)
        return;

    const int wanted = getPropertyObjectId();
    auto current = b->getPropertyObject();

    // A property object of the right kind stays, together with the values set on it.
    if (current != nullptr && current->getTypeId() == wanted)
        return;

    auto p = RingBufferPropertyFactory::createPropertyObject (wanted, this);

    // An id without a creator still gets a plain property object.
    if (p == nullptr)
        p = new mivo::SimpleRingBuffer::PropertyObject (this);

    b->setPropertyObject (p);

    // A new property object may fix the size (the plotter keeps 65536 samples on one channel).
    const auto& w = b->getWriteBuffer();
    // An empty buffer asks for 1 channel and 65536 samples; one with 2 channels and 1024 samples
    // asks for its own size again.
    b->resizeBuffer (juce::jmax (1, w.getNumChannels()), w.getNumSamples() > 0 ? w.getNumSamples() : 65536);
}

void display_buffer_base::prepare (PrepareSpecs ps)
{
    // Kept even without a buffer, so that one bound later can be prepared from setExternalData.
    lastSpecs = ps;

    if (rb != nullptr)
    {
        // Only the channel count follows the specs; the length belongs to the display.
        rb->resizeBuffer (ps.numChannels, rb->getWriteBuffer().getNumSamples());
        rb->setSampleRate (ps.sampleRate);
    }
}

bool display_buffer_base::writeToBoundBuffer (double value, int numSamples)
{
    // A single try: the write goes ahead (the ring buffer guards its own storage) whether or not
    // the slot was free, but it never waits.
    mivo::ReadWriteSpinLock::ScopedTryRead sl (externalData.obj != nullptr ? &externalData.obj->getDataLock() : nullptr);

    if (rb == nullptr)
        return false;

    // When two nodes share a buffer, the one bound last is its writer. The other gets false here
    // unless the buffer is active.
    if (! rb->isActive() && rb->getAttachedWriter() != this)
        return false;

    rb->writeValue ((float) value, numSamples);
    return true;
}

void display_buffer_base::postDisplayIndex (float position)
{
    mivo::ReadWriteSpinLock::ScopedTryRead sl (externalData.obj != nullptr ? &externalData.obj->getDataLock() : nullptr);

    // Unlike a value write, a position is dropped when the slot isn't free.
    if (sl.ok() && rb != nullptr)
        rb->sendDisplayPosition (position);
}

void display_buffer_base::postContentChange (int index)
{
    mivo::ReadWriteSpinLock::ScopedTryRead sl (externalData.obj != nullptr ? &externalData.obj->getDataLock() : nullptr);

    // An event that finds the slot taken is dropped too, not queued for later.
    if (sl.ok() && rb != nullptr)
        rb->sendUpdateEvent (mivo::ComplexDataUIUpdaterBase::EventType::ContentChange, index, juce::sendNotificationAsync);
}
} // namespace scriptnode::data
