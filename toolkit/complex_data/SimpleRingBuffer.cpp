/*
 * Moves samples from an audio writer into a wrapping store and copies them into a second buffer
 * that displays draw from. Writers and read() share the read side of dataLock and give up when
 * they can't get it, while resizeBuffer() takes the write side, so a write is dropped rather than
 * delayed by a reallocation. Sizes pass through the property object's validateInt() before the
 * storage changes. The ring listens to its own events and answers them by sizing or refilling the
 * read buffer, which has a separate lock that drawing code holds.
 */
#include "toolkit/complex_data/SimpleRingBuffer.h"

#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/FloatSanitizers.h"

#include <thread>

namespace mivo
{
namespace
{
const juce::Identifier bufferLengthId = IdentifierTable::get("BufferLength");
const juce::Identifier numChannelsId = IdentifierTable::get("NumChannels");

// Displays read whole rings on every update: wider vectors where the machine has them. Not in
// sanitizer builds: the clone's resolver runs while the program is relocated, before the
// sanitizer's runtime is ready, and its instrumented code crashes there.
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) \
    && ! defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void copySanitized(float* __restrict destination, const float* __restrict source, int numValues) noexcept
{
    // The __restrict promise holds for the read buffer because its samples lie in script buffers
    // with memory of their own. A destination that overlaps the ring's storage would break it.
    FloatSanitizers::copySanitized(destination, source, numValues);
}
} // namespace

namespace
{
SimpleRingBuffer::PropertyObject::DisplayMaker defaultDisplayMaker = nullptr;
} // namespace

void SimpleRingBuffer::PropertyObject::setDefaultDisplayMaker(DisplayMaker maker)
{
    defaultDisplayMaker = maker;
}

RingBufferComponentBase* SimpleRingBuffer::PropertyObject::createComponent()
{
    return defaultDisplayMaker != nullptr ? defaultDisplayMaker() : nullptr;
}

// The value is corrected even when the result is false, so a caller that needs the original passes
// a copy. A length of 100 becomes 512 and returns false; 1000 stays and returns true.
bool SimpleRingBuffer::PropertyObject::validateInt(const juce::Identifier& id, int& value) const
{
    if (id == bufferLengthId)
    {
        const auto valid = juce::jlimit(512, 131072, value);
        const bool ok = valid == value;
        value = valid;
        return ok;
    }

    if (id == numChannelsId)
    {
        const auto valid = juce::jlimit(1, 2, value);
        const bool ok = valid == value;
        value = valid;
        return ok;
    }

    return false;
}

SimpleRingBuffer::SimpleRingBuffer()
{
    // Before anything else can register.
    addEventListener(this);
    setPropertyObject(new PropertyObject());
}

SimpleRingBuffer::~SimpleRingBuffer()
{
    // Property objects are reference counted and can outlive the ring. Clearing the weak
    // references first makes their buffer pointer null before the members go.
    masterReference.clear();
    removeEventListener(this);
}

juce::var SimpleRingBuffer::PropertyObject::getProperty(const juce::Identifier& id) const
{
    if (auto* b = buffer.get())
    {
        if (id == bufferLengthId)
            return b->getWriteBuffer().getNumSamples();

        if (id == numChannelsId)
            return b->getWriteBuffer().getNumChannels();
    }

    return juce::var::undefined();
}

void SimpleRingBuffer::PropertyObject::setProperty(const juce::Identifier& id, const juce::var& value)
{
    // Stored unchecked and before the live buffer is touched, so a size set without a buffer waits
    // here for setPropertyObject(). The store and the ring can differ: a length of 100 stays 100
    // here, while the base kind gives the ring 512 samples and getProperty() reports 512.
    properties.set(id, value);

    auto* b = buffer.get();

    // Text, booleans and numbers that truncate to 0 or less are stored but resize nothing.
    if (b == nullptr || ! (value.isInt() || value.isInt64() || value.isDouble()) || (int) value <= 0)
        return;

    const auto& w = b->getWriteBuffer();

    if (id == bufferLengthId)
        b->resizeBuffer(w.getNumChannels(), (int) value);
    else if (id == numChannelsId)
        b->resizeBuffer((int) value, w.getNumSamples());
}

juce::Array<juce::Identifier> SimpleRingBuffer::PropertyObject::getPropertyIds() const
{
    juce::Array<juce::Identifier> ids;

    for (const auto& nv : properties)
        ids.add(nv.name);

    return ids;
}

juce::Path SimpleRingBuffer::PropertyObject::createPath(juce::Range<int> sampleRange, juce::Range<float> valueRange,
                                                        juce::Rectangle<float> targetBounds, double startValue) const
{
    juce::Path path;
    auto* b = buffer.get();

    if (b == nullptr)
        return path;

    // Keeps the read buffer from being refilled or pointed at other memory while the path is
    // built.
    const juce::ScopedLock sl(b->getReadBufferLock());
    const auto& rb = b->getReadBuffer();

    if (rb.getNumChannels() == 0 || rb.getNumSamples() == 0)
        return path;

    // Clamping the end against the start keeps the length at 0 or above. On 512 samples, a range
    // of 600 to 900 becomes 512 to 512 and the loop draws nothing.
    const int start = juce::jlimit(0, rb.getNumSamples(), sampleRange.getStart());
    const int end = juce::jlimit(start, rb.getNumSamples(), sampleRange.getEnd());
    const int length = end - start;
    // Samples per drawn point, about one point per unit of width: 1000 samples over a width of 250
    // give 4. With 100 samples the ratio rounds to 0, and the loop would never advance without the
    // minimum of 1.
    const int step = juce::jmax(1, targetBounds.getWidth() > 0.0f ? juce::roundToInt((float) length / targetBounds.getWidth()) : 1);

    const auto lo = valueRange.getStart(), hi = valueRange.getEnd();
    // Path y grows downwards, so values are subtracted from the top of the range. For a range of 0
    // to 1, a start value of 0 lies at y 1 and a sample of 1 at y 0.
    const auto y0 = (float) (hi - (hi - lo) * startValue);

    // A line takes three floats in a JUCE path: its marker, x and y. The extra 8 leave room for
    // the sub-path starts and the closing line.
    path.preallocateSpace(3 * (length / step + 8));
    path.startNewSubPath(0.0f, lo);
    path.startNewSubPath(0.0f, hi);
    path.startNewSubPath(0.0f, y0);

    const auto* data = rb.getReadPointer(0);

    for (int i = start; i < end; i += step)
    {
        const int num = juce::jmin(step, end - i);
        auto mm = juce::FloatVectorOperations::findMinAndMax(data + i, num);
        // Keeps the sign of the stronger peak: a step between -0.8 and 0.5 gives -0.8. Equal
        // magnitudes take the maximum.
        auto v = std::abs(mm.getStart()) > std::abs(mm.getEnd()) ? mm.getStart() : mm.getEnd();

        // Zero, denormal, infinite and NaN samples count as silence.
        if (! std::isnormal(v))
            v = 0.0f;

        path.lineTo((float) i, hi - valueRange.clipValue(v));
    }

    path.lineTo((float) end, y0);

    // scaleToFit() divides by the path's own width and height, so a path without extent is
    // returned unscaled.
    if (const auto bounds = path.getBounds(); bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f
                                                && targetBounds.getWidth() > 0.0f && targetBounds.getHeight() > 0.0f)
        path.scaleToFit(targetBounds.getX(), targetBounds.getY(), targetBounds.getWidth(), targetBounds.getHeight(), false);

    return path;
}

void SimpleRingBuffer::setPropertyObject(PropertyObject::Ptr p)
{
    if (p == nullptr)
        return;

    if (properties != p)
        properties = p;

    properties->setRingBuffer(this);

    // A buffer without a size takes the one its new kind stored.
    int numChannels = storage.getNumChannels();
    int numSamples = storage.getNumSamples();
    bool tookStored = false;
    const auto& stored = properties->getStoredProperties();

    if (numSamples == 0 && stored.contains(bufferLengthId))
    {
        numSamples = (int) stored[bufferLengthId];
        tookStored = true;
    }

    if (numChannels == 0 && stored.contains(numChannelsId))
    {
        numChannels = (int) stored[numChannelsId];
        tookStored = true;
    }

    // validateInt() corrects in place, so it gets copies here and resizeBuffer() makes the real
    // correction. One valid dimension or one stored number is enough to resize: with the base
    // kind, a stored length of 1000 alone calls resizeBuffer(0, 1000) and ends as one channel of
    // 1000 samples. A new ring of 0 by 0 with an empty store fails both checks and stays without a
    // size.
    int c = numChannels, s = numSamples;
    bool valid = properties->validateInt(numChannelsId, c);

    if (! valid)
        valid = properties->validateInt(bufferLengthId, s);

    if (valid || tookStored)
        resizeBuffer(numChannels, numSamples);

    postDisplayPosition(0.0f);
    // resizeBuffer() returns early when the dimensions stay the same, so this is what removes the
    // previous kind's samples then.
    clear();
}

void SimpleRingBuffer::refreshPropertyObject()
{
    // A matching type leaves the ring's contents alone; a replacement goes through
    // setPropertyObject(), which clears them.
    if (properties != nullptr && properties->getTypeId() == requestedTypeId)
        return;

    auto p = createPropertyObject(requestedTypeId, writer.get());

    if (p == nullptr)
        p = new PropertyObject(writer.get());

    setPropertyObject(p);
}

juce::Array<juce::Identifier> SimpleRingBuffer::getIdentifiers() const
{
    return properties != nullptr ? properties->getPropertyIds() : juce::Array<juce::Identifier>();
}

juce::var SimpleRingBuffer::getProperty(const juce::Identifier& id) const
{
    return properties != nullptr ? properties->getProperty(id) : juce::var::undefined();
}

void SimpleRingBuffer::setProperty(const juce::Identifier& id, const juce::var& value)
{
    if (properties != nullptr)
        properties->setProperty(id, value);
}

void SimpleRingBuffer::resetCounters() noexcept
{
    numAvailable.store(0);
    writeIndex.store(0);
    singleWriteCounter = 0;
}

int SimpleRingBuffer::currentWriteIndex() const noexcept
{
    // Loaded once, so the value that is checked is also the value returned.
    const int wi = writeIndex.load();
    return wi >= storage.getNumSamples() || wi < 0 ? 0 : wi;
}

// With a length of 512, a write of 20 samples at index 500 puts 12 at the end and 8 at the front
// and leaves the index at 8. A write of 600 from the same index skips the oldest 88, starts at
// (500 + 88) % 512 = 76, fills 436 samples and then 76 from the front, and leaves the index at 76.
// The length must be above 0 because of the modulo; both callers check it.
template <typename F>
void SimpleRingBuffer::writeWrapped(int wi, int numSamples, F&& writePiece)
{
    const int length = storage.getNumSamples();
    // Writer and reader both hold the shared side of the lock, which does not keep them apart, so
    // read() waits on this flag. It drops after the index and the count are set.
    beingWritten.store(true);

    // Only the newest length samples survive a longer write: skip the rest.
    const int toWrite = juce::jmin(numSamples, length);
    const int offset = numSamples - toWrite;
    const int start = (int) (((juce::int64) wi + (juce::int64) offset) % length);
    const int first = juce::jmin(toWrite, length - start);
    const int remainder = toWrite - first;

    for (int c = 0; c < storage.getNumChannels(); ++c)
    {
        writePiece(c, storage.getWritePointer(c, start), offset, first);

        if (remainder > 0)
            writePiece(c, storage.getWritePointer(c, 0), offset + first, remainder);
    }

    const int end = start + toWrite;
    // The start is below length and the piece is at most length, so one subtraction is enough to
    // wrap.
    writeIndex.store(end >= length ? end - length : end);
    // Skipped samples count too: the reader learns how much was written, which can exceed the
    // ring's length.
    numAvailable.fetch_add(numSamples);

    beingWritten.store(false);
    postDisplayPosition((float) numAvailable.load());
}

void SimpleRingBuffer::writeValue(float value, int numSamples)
{
    if (numSamples <= 0)
        return;

    ReadWriteSpinLock::ScopedTryRead sl(dataLock);

    if (! sl.ok())
        return;

    const int length = storage.getNumSamples();

    if (length <= 0)
        return;

    const int wi = currentWriteIndex();

    if (numSamples == 1)
    {
        for (int c = 0; c < storage.getNumChannels(); ++c)
            storage.setSample(c, wi, value);

        writeIndex.store(wi + 1 >= length ? 0 : wi + 1);
        numAvailable.fetch_add(1);

        // Single values post a position once per 1025 writes, whereas each longer write posts its
        // own.
        if (++singleWriteCounter >= singleWritesPerDisplayUpdate)
        {
            singleWriteCounter = 0;
            postDisplayPosition((float) numAvailable.load());
        }

        return;
    }

    writeWrapped(wi, numSamples, [value](int, float* destination, int, int count)
    {
        juce::FloatVectorOperations::fill(destination, value, count);
    });
}

void SimpleRingBuffer::write(const juce::AudioSampleBuffer& source, int startSample, int numSamples)
{
    const int sourceChannels = source.getNumChannels();
    // The start is clamped first because the count depends on it: 100 samples from 200 in a source
    // of 256 become 56.
    startSample = juce::jlimit(0, source.getNumSamples(), startSample);
    numSamples = juce::jmin(numSamples, source.getNumSamples() - startSample);

    if (numSamples <= 0 || sourceChannels <= 0)
        return;

    ReadWriteSpinLock::ScopedTryRead sl(dataLock);

    if (! sl.ok() || storage.getNumSamples() <= 0)
        return;

    // Channels past the source's last repeat its last channel.
    writeWrapped(currentWriteIndex(), numSamples, [&](int c, float* destination, int sourceOffset, int count)
    {
        // sourceOffset passes over the samples that writeWrapped() drops from the front of a write
        // longer than the ring.
        const float* src = source.getReadPointer(juce::jmin(c, sourceChannels - 1), startSample + sourceOffset);
        juce::FloatVectorOperations::copy(destination, src, count);
    });
}

void SimpleRingBuffer::clear()
{
    ReadWriteSpinLock::ScopedTryRead sl(dataLock);

    // Gives up while a resize on another thread holds the lock; that resize clears the storage and
    // the counters itself.
    if (! sl.ok())
        return;

    storage.clear();
    resetCounters();
}

void SimpleRingBuffer::resizeBuffer(int numChannels, int numSamples)
{
    if (properties != nullptr)
    {
        properties->validateInt(bufferLengthId, numSamples);
        properties->validateInt(numChannelsId, numChannels);
    }

    // validateInt() is virtual, so another kind may allow more channels. This limit keeps
    // setupReadBuffer() inside channelData, which has maxChannels entries.
    numChannels = juce::jlimit(1, maxChannels, numChannels);
    numSamples = juce::jmax(0, numSamples);

    if (numChannels == storage.getNumChannels() && numSamples == storage.getNumSamples())
        return;

    {
        // Size, contents, counters and read buffer change under one write lock, so no writer
        // combines the old index with the new length.
        const ReadWriteSpinLock::ScopedWriteLock sl(dataLock);
        storage.setSize(numChannels, numSamples);
        storage.clear();
        resetCounters();
        setupReadBuffer(readBuffer);
    }

    // Sent after the lock is released. If a listener resizes again during the notification, that
    // resize takes effect but sends no nested one.
    if (! notifyingResize)
    {
        const juce::ScopedValueSetter<bool> svs(notifyingResize, true);
        notifyRedirect();
    }
}

void SimpleRingBuffer::setupReadBuffer(juce::AudioSampleBuffer& b)
{
    // The writer's own thread (a resize) may read here too.
    const ReadWriteSpinLock::ScopedReadLock dl(dataLock);
    // Taken after dataLock, as in a resize. onComplexDataEvent() holds the two in the opposite
    // order but only tries for dataLock, so neither side can block the other for good.
    const juce::ScopedLock sl(readBufferLock);

    const int numChannels = storage.getNumChannels();
    const int length = storage.getNumSamples();

    if (&b != &readBuffer)
    {
        // Any other buffer gets memory of its own: the script buffers stay, since the read buffer
        // that displays draw from points into them.
        if (b.getNumChannels() != numChannels || b.getNumSamples() != length)
            b.setSize(numChannels, length);

        b.clear();
        return;
    }

    // An unchanged size keeps the script buffers, so a script that holds one goes on seeing new
    // reads.
    if (b.getNumChannels() == numChannels && b.getNumSamples() == length)
        return;

    // This array holds the references that keep the samples behind channelData alive. Until the
    // read buffer is pointed at the new ones its old pointers may dangle, which is why
    // readBufferLock covers the whole exchange.
    scriptBuffers.clearQuick();

    for (int c = 0; c < maxChannels; ++c)
        channelData[c] = nullptr;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* vb = new juce::VariantBuffer(length);
        scriptBuffers.add(juce::var(vb));
        channelData[c] = vb->getWritePointer();
    }

    if (numChannels > 0 && length > 0)
        b.setDataToReferTo(channelData, numChannels, length);
    else
        b.setSize(0, 0);
}

int SimpleRingBuffer::read(juce::AudioSampleBuffer& destination)
{
    ReadWriteSpinLock::ScopedTryRead sl(dataLock);

    if (! sl.ok())
        return 0;

    while (beingWritten.load())
        std::this_thread::yield();

    const int length = storage.getNumSamples();
    const int numChannels = juce::jmin(destination.getNumChannels(), storage.getNumChannels());
    const int n = juce::jmin(destination.getNumSamples(), length);

    if (numChannels > 0 && n > 0)
    {
        // Rings of parameter snapshots and wavetables are shorter and read as they lie.
        const int wi = length >= 4096 ? currentWriteIndex() : 0;
        // For a ring of 4096 with the write index at 100, a full copy starts at 100, the oldest
        // sample, and takes 3996 and then 100 samples. A destination of 1024 starts at 3172 and
        // takes 924 and then 100.
        const int start = (int) (((juce::int64) wi + (length - n)) % length);
        const int first = juce::jmin(n, length - start);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* d = destination.getWritePointer(c);
            copySanitized(d, storage.getReadPointer(c, start), first);

            if (n > first)
                copySanitized(d + first, storage.getReadPointer(c), n - first);
        }
    }

    // Fetching and zeroing in one atomic step leaves a count added afterwards for the next read.
    return numAvailable.exchange(0);
}

void SimpleRingBuffer::onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    if (type == ComplexDataUIUpdaterBase::EventType::ContentRedirect)
    {
        // Runs without readBufferLock, since setupReadBuffer() waits for dataLock first.
        setupReadBuffer(readBuffer);
        return;
    }

    // Held over the copy and the post-processing, so a display that takes the lock sees the
    // finished result.
    const juce::ScopedLock sl(readBufferLock);
    read(readBuffer);

    if (getReferenceCount() > 1 && properties != nullptr)
        properties->postProcessReadBuffer(readBuffer);
}
} // namespace mivo
