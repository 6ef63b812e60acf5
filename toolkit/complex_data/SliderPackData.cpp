#include "toolkit/complex_data/SliderPackData.h"

#include "toolkit/FloatSanitizers.h"
#include "toolkit/complex_data/SafeBase64.h"

namespace mivo
{
SliderPackData::SliderPackData()
{
    values.insertMultiple(0, 1.0f, defaultNumSliders);
}

int SliderPackData::getNumSliders() const
{
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    return values.size();
}

void SliderPackData::setNumSliders(int numSliders)
{
    numSliders = juce::jlimit(0, (int) (maxTextBytes / sizeof(float)), numSliders);

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);

        if (preallocatedLength > 0)
        {
            numSliders = juce::jmin(numSliders, preallocatedLength);

            for (int i = 0; i < values.size(); ++i)
                retained.set(i, values.getUnchecked(i));

            const int oldSize = values.size();
            values.resize(numSliders);

            for (int i = oldSize; i < numSliders; ++i)
                values.set(i, retained[i]);
        }
        else
        {
            values.resize(numSliders);
        }
    }

    notifyRedirect();
}

void SliderPackData::setRange(double minValue, double maxValue, double newStepSize) noexcept
{
    minimum = minValue;
    maximum = juce::jmax(minValue, maxValue);
    stepSize = newStepSize;
}

void SliderPackData::setUsePreallocatedLength(int length)
{
    const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);

    if (length <= 0)
    {
        preallocatedLength = 0;
        retained.clear();
        return;
    }

    // Fewer than the current sliders would lose values or leave the buffer shorter than the count.
    preallocatedLength = juce::jlimit(values.size(), juce::jmax(values.size(), (int) (maxTextBytes / sizeof(float))), length);
    retained.resize(preallocatedLength);

    for (int i = 0; i < values.size(); ++i)
        retained.set(i, values.getUnchecked(i));
}

float SliderPackData::getValue(int index) const
{
    const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
    return juce::isPositiveAndBelow(index, values.size()) ? values.getUnchecked(index) : 0.0f;
}

void SliderPackData::setValue(int index, float value, juce::NotificationType n)
{
    {
        const ReadWriteSpinLock::ScopedReadLock sl(dataLock);

        if (! juce::isPositiveAndBelow(index, values.size()))
            return;

        values.getReference(index) = FloatSanitizers::sanitizeSingle(value);
    }

    notifyContentChange(n, index);
}

juce::String SliderPackData::exportAsText() const
{
    juce::MemoryBlock mb;

    {
        const ReadWriteSpinLock::ScopedReadLock sl(dataLock);
        mb.setSize(sizeof(float) * (size_t) values.size());

        for (int i = 0; i < values.size(); ++i)
        {
            juce::uint32 bits;
            std::memcpy(&bits, values.begin() + i, 4);
            bits = juce::ByteOrder::swapIfBigEndian(bits);
            std::memcpy(static_cast<char*>(mb.getData()) + i * 4, &bits, 4);
        }
    }

    return mb.toBase64Encoding();
}

bool SliderPackData::restoreFromText(const juce::String& text)
{
    juce::MemoryBlock mb;

    if (text.isNotEmpty() && SafeBase64::decode(text, maxTextBytes, mb) && mb.getSize() >= sizeof(float))
    {
        const auto numValues = (int) (mb.getSize() / sizeof(float));
        juce::Array<float> newValues;
        newValues.resize(numValues);
        auto* out = newValues.getRawDataPointer();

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

        {
            const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
            values.swapWith(newValues);
        }

        notifyRedirect();
    }

    return getNumSliders() > 0;
}
} // namespace mivo
