#include "toolkit/complex_data/SliderPackData.h"

#include "toolkit/FloatSanitizers.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/complex_data/SafeBase64.h"

namespace mivo
{
namespace
{
constexpr int maxSliders = (int) (SliderPackData::maxTextBytes / sizeof(float));

float sanitized(float v) noexcept
{
    return FloatSanitizers::sanitizeSingle(v);
}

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

    result.clearQuick();
    result.ensureStorageAllocated((int) (mb.getSize() / sizeof(float)));
    const auto* d = static_cast<const char*>(mb.getData());

    for (size_t i = 0; i + sizeof(float) <= mb.getSize(); i += sizeof(float))
    {
        auto bits = juce::ByteOrder::littleEndianInt(d + i);
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        result.add(sanitized(f));
    }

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
        p->setValue(index, newValue, notification, false);
        return true;
    }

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
    values.insertMultiple(0, defaultValue, defaultNumSliders);
}

int SliderPackData::getNumSliders() const
{
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    return values.size();
}

void SliderPackData::setNumSliders(int numSliders)
{
    numSliders = juce::jmin(numSliders, maxSliders);

    if (numSliders <= 0 || numSliders == getNumSliders())
        return;

    if (preallocatedLength > 0)
    {
        {
            const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
            numSliders = juce::jmin(numSliders, preallocatedLength);

            for (int i = 0; i < values.size(); ++i)
                retained.set(i, values.getUnchecked(i));

            const int oldSize = values.size();
            values.resize(numSliders);

            for (int i = oldSize; i < numSliders; ++i)
                values.set(i, retained[i]);
        }

        notifyRedirect();
        return;
    }

    juce::Array<float> newValues;
    newValues.ensureStorageAllocated(numSliders);

    for (int i = 0; i < numSliders; ++i)
        newValues.add(getValue(i));

    installValues(newValues);
    notifyRedirect();
}

void SliderPackData::installValues(juce::Array<float>& newValues)
{
    if (preallocatedLength > 0)
        newValues.resize(juce::jmin(newValues.size(), preallocatedLength));

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        values.swapWith(newValues);

        for (int i = 0; i < juce::jmin(values.size(), retained.size()); ++i)
            retained.set(i, values.getUnchecked(i));
    }

    // The old values are released here, after the lock.
    newValues.clear();
}

void SliderPackData::setRange(double minValue, double maxValue, double newStepSize) noexcept
{
    minimum = minValue;
    maximum = juce::jmax(minValue, maxValue);
    stepSize = newStepSize;
}

void SliderPackData::setUsePreallocatedLength(int length)
{
    length = juce::jmin(length, maxSliders);

    if (length == preallocatedLength || (length <= 0 && preallocatedLength == 0))
        return;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);

        if (length <= 0)
        {
            preallocatedLength = 0;
            retained.clear();
        }
        else
        {
            // A fresh zeroed block: what lay beyond the old count is gone.
            juce::Array<float> block;
            block.insertMultiple(0, 0.0f, length);

            for (int i = 0; i < juce::jmin(values.size(), length); ++i)
                block.set(i, values.getUnchecked(i));

            retained.swapWith(block);
            preallocatedLength = length;
            values.resize(juce::jmin(values.size(), length));
        }
    }

    notifyRedirect();
}

float SliderPackData::getValue(int index) const
{
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    return juce::isPositiveAndBelow(index, values.size()) ? values.getUnchecked(index) : defaultValue;
}

void SliderPackData::setValue(int index, float value, juce::NotificationType n, bool useUndoManager)
{
    if (auto* um = getUndoManager(); um != nullptr && useUndoManager)
    {
        um->perform(new SliderPackAction(this, index, getValue(index), value, n));
        return;
    }

    value = sanitized(value);

    {
        const ReadWriteSpinLock::ScopedReadLock sl(dataLock);

        if (juce::isPositiveAndBelow(index, values.size()))
            values.getReference(index) = value;
    }

    if (n != juce::dontSendNotification)
        notifyContentChange(n, index);
}

void SliderPackData::setFromVar(const juce::var& newValues)
{
    juce::Array<float> v;

    if (auto* a = newValues.getArray())
    {
        for (const auto& x : *a)
            v.add(sanitized((float) (double) x));
    }
    else if (auto* b = VariantBufferHelpers::getBuffer(newValues))
    {
        // The values are copied: the pack's storage stays its own under its lock.
        const auto* d = b->getReadPointer();

        for (int i = 0; i < b->getSize(); ++i)
            v.add(sanitized(d[i]));
    }
    else
    {
        return;
    }

    if (v.isEmpty() || v.size() > maxSliders)
        return;

    installValues(v);
}

juce::var SliderPackData::getDataArray() const
{
    juce::Array<juce::var> a;
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);

    for (auto v : values)
        a.add((double) v);

    return a;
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
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    return floatsToBase64(values.begin(), values.size());
}

bool SliderPackData::restoreFromText(const juce::String& text)
{
    juce::Array<float> newValues;

    if (base64ToFloats(text, newValues))
    {
        installValues(newValues);
        notifyRedirect();
    }

    return getNumSliders() > 0;
}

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

    if (base64ToFloats(text, v))
        for (auto f : v)
            result.add((double) f);

    return result;
}
} // namespace mivo
