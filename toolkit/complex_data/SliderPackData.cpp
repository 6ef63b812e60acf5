/*
 * Holds a pack of float values that the interface edits, scripts can share and the audio thread
 * reads, and converts it to base-64 text and back. A replacement buffer is built first and then
 * exchanged under the write side of dataLock; access to a single value takes the read side. In
 * preallocated mode the values lie in one block and the current buffer is a view of its front, so
 * a new count only changes the view. Values are sanitised on their way in, and changes reach a
 * Listener as events that it turns into callbacks.
 */
#include "toolkit/complex_data/SliderPackData.h"

#include "toolkit/FloatSanitizers.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/complex_data/SafeBase64.h"

namespace mivo
{
namespace
{
// The largest count whose bytes still fit the decoder's limit, so a pack of this size can be
// restored from its own text.
constexpr int maxSliders = (int) (SliderPackData::maxTextBytes / sizeof(float));

float sanitized(float v) noexcept
{
    return FloatSanitizers::sanitizeSingle(v);
}

// The bytes are written in little-endian order on every machine, which keeps the text portable. A
// count of 0 gives the text of an empty block, which base64ToFloats() rejects.
juce::String floatsToBase64(const float* data, int num)
{
    juce::MemoryBlock mb(sizeof(float) * (size_t) num);

    for (int i = 0; i < num; ++i)
    {
        juce::uint32 bits;
        std::memcpy(&bits, data + i, 4);
        bits = juce::ByteOrder::swapIfBigEndian(bits);
        std::memcpy(static_cast<char*>(mb.getData()) + i * 4, &bits, 4);
    }

    return mb.toBase64Encoding();
}

/** False when the text is empty, malformed, oversized or shorter than one float. */
bool base64ToFloats(const juce::String& text, juce::Array<float>& result)
{
    juce::MemoryBlock mb;

    if (text.isEmpty() || ! SafeBase64::decode(text, SliderPackData::maxTextBytes, mb) || mb.getSize() < sizeof(float))
        return false;

    // Bytes that don't fill a whole float are dropped: 10 bytes give 2 values.
    const auto numValues = (int) (mb.getSize() / sizeof(float));
    result.resize(numValues);
    auto* out = result.getRawDataPointer();

#if JUCE_LITTLE_ENDIAN
    std::memcpy(out, mb.getData(), (size_t) numValues * sizeof(float));
#else
    const auto* d = static_cast<const char*>(mb.getData());

    for (int i = 0; i < numValues; ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt(d + (size_t) i * sizeof(float));
        std::memcpy(out + i, &bits, sizeof(float));
    }
#endif

    // Stored values from outside: no NaN, infinity or denormal reaches the audio thread.
    FloatSanitizers::sanitizeArray(out, numValues);
    return true;
}
} // namespace

void SliderPackData::Listener::onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    auto* pack = connectedPack.get();

    switch (type)
    {
        case ComplexDataUIUpdaterBase::EventType::DisplayPosition: displayedIndexChanged(pack, (int) value); break;
        case ComplexDataUIUpdaterBase::EventType::ContentChange: sliderPackChanged(pack, (int) value); break;
        case ComplexDataUIUpdaterBase::EventType::ContentRedirect: sliderAmountChanged(pack); break;
        default: break;
    }
}

SliderPackData::SliderPackAction::SliderPackAction(SliderPackData* p, int i, float oldV, float newV, juce::NotificationType n)
    : pack(p), index(i), oldValue(oldV), newValue(newV), notification(n)
{
}

bool SliderPackData::SliderPackAction::perform()
{
    if (auto* p = pack.get())
    {
        // The last argument must be false: with true, setValue() would create another action
        // instead of writing.
        p->setValue(index, newValue, notification, false);
        return true;
    }

    // The pack is gone. The false result tells the UndoManager that the action failed.
    return false;
}

bool SliderPackData::SliderPackAction::undo()
{
    if (auto* p = pack.get())
    {
        p->setValue(index, oldValue, notification, false);
        return true;
    }

    return false;
}

SliderPackData::SliderPackData()
{
    dataBuffer = new juce::VariantBuffer(defaultNumSliders);
    juce::FloatVectorOperations::fill(dataBuffer->getWritePointer(), defaultValue, defaultNumSliders);
}

SliderPackData::~SliderPackData()
{
    masterReference.clear();
}

int SliderPackData::getNumSliders() const
{
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    return dataBuffer != nullptr ? dataBuffer->getSize() : 0;
}

float* SliderPackData::getRawValues() noexcept
{
    // Takes no lock. The pointer belongs to the current buffer and can go stale once the pack's
    // buffer is exchanged.
    return dataBuffer != nullptr ? dataBuffer->getWritePointer() : nullptr;
}

const float* SliderPackData::getCachedData() const noexcept
{
    return dataBuffer != nullptr ? dataBuffer->getReadPointer() : nullptr;
}

// Callers limit numValues to preallocatedLength, because the view has to lie inside the block.
SliderPackData::BufferPtr SliderPackData::viewOfBlock(int numValues) const
{
    BufferPtr view = new juce::VariantBuffer(0);
    view->referToBuffer(preallocatedBlock, 0, numValues);
    return view;
}

void SliderPackData::setNumSliders(int numSliders)
{
    numSliders = juce::jmin(numSliders, maxSliders);

    // The current count returns early, so setting it again sends no event.
    if (numSliders <= 0 || numSliders == getNumSliders())
        return;

    if (preallocatedLength > 0)
    {
        // The block keeps what lay beyond a smaller count: it comes back when the pack grows.
        auto view = viewOfBlock(juce::jmin(numSliders, preallocatedLength));

        {
            const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
            // The previous view leaves in the local variable and is released after the lock, so no
            // reader waits for the deallocation.
            std::swap(dataBuffer, view);
        }

        notifyRedirect();
        return;
    }

    BufferPtr newValues = new juce::VariantBuffer(numSliders);
    auto* d = newValues->getWritePointer();

    for (int i = 0; i < numSliders; ++i)
        d[i] = getValue(i);

    swapData(newValues);
    notifyRedirect();
}

// Sends no event; callers that want one call notifyRedirect() afterwards.
void SliderPackData::swapData(BufferPtr newBuffer)
{
    if (preallocatedLength > 0)
    {
        // A longer buffer is cut to the block: 200 values in a block of 128 leave 128 sliders.
        // After a shorter one, the rest of the block keeps its old contents.
        const int numValues = juce::jmin(newBuffer->getSize(), preallocatedLength);
        auto view = viewOfBlock(numValues);

        {
            const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
            juce::FloatVectorOperations::copy(preallocatedBlock->getWritePointer(), newBuffer->getReadPointer(), numValues);
            std::swap(dataBuffer, view);
        }

        return;
    }

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        std::swap(dataBuffer, newBuffer);
    }

    // The old buffer is released here, after the lock.
}

void SliderPackData::setRange(double minValue, double maxValue, double newStepSize) noexcept
{
    minimum = minValue;
    // A maximum below the minimum is raised to it, so 5 and 2 give a range of 5 to 5. Values
    // already in the pack are not clipped.
    maximum = juce::jmax(minValue, maxValue);
    stepSize = newStepSize;
}

void SliderPackData::setUsePreallocatedLength(int length)
{
    length = juce::jmin(length, maxSliders);

    // Zero and negative lengths both mean off, so neither does anything when no block is in use.
    if (length == preallocatedLength || (length <= 0 && preallocatedLength == 0))
        return;

    if (length <= 0)
    {
        // The values move into a buffer of their own before the block goes.
        const int numValues = getNumSliders();
        BufferPtr own = new juce::VariantBuffer(numValues);

        for (int i = 0; i < numValues; ++i)
            own->getWritePointer()[i] = getValue(i);

        // Must be 0 before swapData(), which would otherwise copy the values back into the block
        // instead of installing the new buffer.
        preallocatedLength = 0;
        swapData(own);
        preallocatedBlock = nullptr;
        notifyRedirect();
        return;
    }

    // A fresh zeroed block: what lay beyond the old count is gone.
    BufferPtr block = new juce::VariantBuffer(length);
    // The count survives as far as it fits: 16 sliders in a block of 128 stay 16 with 112 zeros to
    // spare, while a block of 8 cuts them to 8.
    const int numValues = juce::jmin(getNumSliders(), length);

    for (int i = 0; i < numValues; ++i)
        block->getWritePointer()[i] = getValue(i);

    BufferPtr view = new juce::VariantBuffer(0);
    view->referToBuffer(block, 0, numValues);

    {
        // Block, view and length change together, so a holder of the read lock never finds a view
        // that belongs to another block.
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        std::swap(preallocatedBlock, block);
        std::swap(dataBuffer, view);
        preallocatedLength = length;
    }

    notifyRedirect();
}

float SliderPackData::getValue(int index) const
{
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);

    if (dataBuffer != nullptr && juce::isPositiveAndBelow(index, dataBuffer->getSize()))
        return dataBuffer->getReadPointer()[index];

    return defaultValue;
}

void SliderPackData::setValue(int index, float value, juce::NotificationType n, bool useUndoManager)
{
    if (auto* um = getUndoManager(); um != nullptr && useUndoManager)
    {
        // The action keeps the value as given; it is sanitised when perform() comes back through
        // setValue(). The UndoManager owns the action from here.
        um->perform(new SliderPackAction(this, index, getValue(index), value, n));
        return;
    }

    value = sanitized(value);

    {
        // The read side is enough for this write: the lock protects the buffer from being
        // exchanged, not the single floats from each other. An index outside the pack writes
        // nothing.
        const ReadWriteSpinLock::ScopedReadLock sl(dataLock);

        if (dataBuffer != nullptr && juce::isPositiveAndBelow(index, dataBuffer->getSize()))
            dataBuffer->getWritePointer()[index] = value;
    }

    if (n != juce::dontSendNotification)
        notifyContentChange(n, index);
}

void SliderPackData::setFromVar(const juce::var& newValues)
{
    BufferPtr b;

    if (auto* a = newValues.getArray())
    {
        // An empty or oversized array leaves the current values as they are.
        if (a->isEmpty() || a->size() > maxSliders)
            return;

        b = new juce::VariantBuffer(a->size());
        auto* d = b->getWritePointer();

        for (int i = 0; i < a->size(); ++i)
            d[i] = sanitized((float) (double) a->getReference(i));
    }
    else if (auto* shared = VariantBufferHelpers::getBuffer(newValues))
    {
        // The script's own buffer becomes the values: what the script writes into it later is
        // what the sliders show and the audio thread reads.
        if (shared->getSize() <= 0 || shared->getSize() > maxSliders)
            return;

        if (preallocatedLength > 0)
        {
            // Copied into the block: the script's buffer stays as it is.
            b = new juce::VariantBuffer(shared->getSize());
            juce::FloatVectorOperations::copy(b->getWritePointer(), shared->getReadPointer(), shared->getSize());
        }
        else
        {
            b = shared;
        }

        // For a shared buffer this works in place, so the script finds its own NaN, infinite or
        // denormal entries changed as well.
        FloatSanitizers::sanitizeArray(b->getWritePointer(), b->getSize());
    }
    else
    {
        return;
    }

    swapData(b);
}

juce::var SliderPackData::getDataArray() const
{
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    // The var holds a reference to the live buffer rather than a copy, so writes through it change
    // the sliders until another buffer takes its place.
    return juce::var(dataBuffer.get());
}

void SliderPackData::setDisplayedIndex(int index)
{
    displayedIndex = index;
    sendUpdateEvent(EventType::DisplayPosition, index, juce::sendNotificationAsync);
}

void SliderPackData::addListener(Listener* l)
{
    if (l == nullptr)
        return;

    // Set before registering, so the callbacks find their pack from the first event on. A listener
    // has one such pointer, and adding it to a second pack redirects it there.
    l->connectedPack = this;
    addEventListener(l);
}

void SliderPackData::removeListener(Listener* l)
{
    if (l == nullptr)
        return;

    l->connectedPack = nullptr;
    removeEventListener(l);
}

juce::String SliderPackData::exportAsText() const
{
    // Held for the whole encoding, so the buffer can't be exchanged while its values are being
    // read.
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    return dataBuffer != nullptr ? floatsToBase64(dataBuffer->getReadPointer(), dataBuffer->getSize()) : floatsToBase64(nullptr, 0);
}

bool SliderPackData::restoreFromText(const juce::String& text)
{
    juce::Array<float> newValues;

    if (base64ToFloats(text, newValues))
    {
        BufferPtr b = new juce::VariantBuffer(newValues.size());
        juce::FloatVectorOperations::copy(b->getWritePointer(), newValues.begin(), newValues.size());
        swapData(b);
        notifyRedirect();
    }

    // Reports whether the pack has sliders, not whether the text was accepted: rejected text
    // leaves the old values in place and still returns true for a pack that has some.
    return getNumSliders() > 0;
}

// Anything but an array is encoded as an empty block. Values are not sanitised here; that happens
// when the text is decoded.
juce::String SliderPackData::dataVarToBase64(const juce::var& array)
{
    juce::Array<float> v;

    if (auto* a = array.getArray())
        for (const auto& x : *a)
            v.add((float) (double) x);

    return floatsToBase64(v.begin(), v.size());
}

juce::var SliderPackData::base64ToDataVar(const juce::String& text)
{
    juce::Array<float> v;
    juce::Array<juce::var> result;

    // Rejected text gives an empty array, not an undefined value.
    if (base64ToFloats(text, v))
        for (auto f : v)
            result.add((double) f);

    return result;
}
} // namespace mivo
