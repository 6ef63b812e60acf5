/*
 * Holds sample data as floats or as 16-bit words, where a list of ranges tells by which power of
 * two a stretch of words must be divided to get its real level. prepareNormalisationMaps sizes and
 * zeroes the per-quarter shift maps, buildNormalisationRanges turns the shifts later stored there
 * into ranges, and convertToFloat or applyNormalisation divides them out. Code that replaces or
 * moves words has to keep the ranges in step with them. The float form carries no ranges.
 */
#include "codec/SampleBuffer.h"

#include <algorithm>
#include <cmath>

namespace mivo
{
//==============================================================================
NormalisationMap& NormalisationMap::operator= (const NormalisationMap& other)
{
    // Without this test, a self-assignment would free the heap block in malloc below before
    // copying from it.
    if (this == &other)
        return *this;

    threshold = other.threshold;
    mode = other.mode;
    offset = other.offset;
    isUsed = other.isUsed;
    internalShifts = other.internalShifts;
    capacity = other.capacity;

    if (other.heapShifts != nullptr)
    {
        heapShifts.malloc (capacity);
        std::copy_n (other.heapShifts.get(), capacity, heapShifts.get());
    }
    else
    {
        // getShifts prefers the heap block whenever there is one, so a leftover block would hide
        // the internal shifts just copied.
        heapShifts.free();
    }

    return *this;
}

void NormalisationMap::setCapacity (int numEntries)
{
    // The upper limit is what the 16-bit capacity field can hold. A request for 5 entries gives
    // the 16 internal ones, a request for 24 gives a heap block of 24. Earlier shifts are lost
    // either way.
    numEntries = juce::jlimit (numInternalEntries, 65535, numEntries);

    if (numEntries > numInternalEntries)
        heapShifts.calloc ((size_t) numEntries);
    else
        heapShifts.free();

    capacity = (juce::uint16) numEntries;
    clearShifts();
}

void NormalisationMap::setShifts (int firstEntry, juce::uint32 word) noexcept
{
    // A word is stored whole or not at all: with 16 entries, firstEntry 12 still fits and 13 is
    // ignored.
    if (firstEntry < 0 || firstEntry + 4 > (int) capacity)
        return;

    auto* s = getShifts() + firstEntry;

    // The lowest byte goes to the first entry: 0x03020100 stored from entry 4 on gives entries 4
    // to 7 the shifts 0, 1, 2 and 3.
    for (int i = 0; i < 4; ++i)
        s[i] = (juce::uint8) ((word >> (8 * i)) & 0xFF);
}

//==============================================================================
void NormalisationRangeList::reserve (int numEntries)
{
    if (numEntries <= capacity())
        return;

    // The vector is sized, not just reserved, because capacity() reads its size. Once it is moved
    // into heap, data() points there instead of at the internal array, so pointers and references
    // to entries taken earlier no longer hold.
    std::vector<NormalisationRange> bigger ((size_t) numEntries);
    std::copy (begin(), end(), bigger.begin());
    heap = std::move (bigger);
}

void NormalisationRangeList::add (const NormalisationRange& r)
{
    if (num == capacity())
        reserve (capacity() * 2);

    data()[num++] = r;
}

void NormalisationRangeList::insert (int index, const NormalisationRange& r)
{
    if (num == capacity())
        reserve (capacity() * 2);

    index = juce::jlimit (0, num, index);
    // Source and destination overlap, so the entries move last one first. Inserting at index 1 of
    // three entries moves entries 1 and 2 to 2 and 3.
    std::move_backward (data() + index, data() + num, data() + num + 1);
    data()[index] = r;
    ++num;
}

void NormalisationRangeList::remove (int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, num))
        return;

    std::move (data() + index + 1, data() + num, data() + index);
    --num;
}

//==============================================================================
void Int16ChannelBuffer::allocate (int numSamples)
{
    numSamples = juce::jmax (0, numSamples);
    external = nullptr;
    // At least one word is allocated, so an empty channel still has a non-null pointer. The words
    // start as zeros.
    storage.calloc ((size_t) juce::jmax (1, numSamples));
    size = numSamples;
}

void Int16ChannelBuffer::setExternal (juce::int16* data, int numSamples) noexcept
{
    // Owned memory is released, so setExternal (nullptr, 0) leaves the channel with no data at
    // all. External memory stays the caller's and must outlive its use here.
    storage.free();
    external = data;
    size = numSamples;
}

//==============================================================================
SampleBuffer::SampleBuffer() = default;

SampleBuffer::SampleBuffer (int channels, int numSamples)
    : SampleBuffer (true, channels, numSamples)
{
}

SampleBuffer::SampleBuffer (bool floatingPoint, int channels, int numSamples)
    : isFloat (floatingPoint)
{
    setSize (channels, numSamples);
}

SampleBuffer::SampleBuffer (juce::int16* const* channels, int channelCount, int numSamples)
    : numChannels (juce::jlimit (1, 2, channelCount)), size (juce::jmax (0, numSamples)), isFloat (false)
{
    left.setExternal (channels[0], size);

    // A missing second pointer turns the buffer into a mono one, so later code can rely on
    // numChannels == 2 meaning that right has data.
    if (numChannels == 2 && channels[1] != nullptr)
        right.setExternal (channels[1], size);
    else
        numChannels = 1;
}

SampleBuffer::SampleBuffer (float* const* channels, int channelCount, int startSample, int numSamples)
    : numChannels (juce::jlimit (1, 2, channelCount)), size (juce::jmax (0, numSamples)), isFloat (true),
      floatData (channels, juce::jlimit (1, 2, channelCount), startSample, juce::jmax (0, numSamples))
{
}

SampleBuffer SampleBuffer::createView (SampleBuffer& source, int offset)
{
    jassert (! source.isFloat);
    offset = juce::jlimit (0, source.size, offset);

    juce::int16* channels[2] = { source.left.getData() + offset,
                                 source.numChannels > 1 ? source.right.getData() + offset : nullptr };
    // The view shares the words but starts with empty ranges and maps of its own. Ranges built on
    // it count from the view's first sample and reach the source only through takeOverViewRanges.
    // The source's memory must outlive the view.
    SampleBuffer view (channels, source.numChannels, source.size - offset);
    view.useOneMap = source.useOneMap;
    return view;
}

void SampleBuffer::setSize (int channels, int numSamples)
{
    numChannels = juce::jlimit (1, 2, channels);
    size = juce::jmax (0, numSamples);
    // The old contents are not kept, so ranges that described them must go too.
    normalisationRanges.clear();
    hasPendingNormalisation = false;

    if (isFloat)
    {
        floatData.setSize (numChannels, size);
        floatData.clear();
    }
    else
    {
        left.allocate (size);

        if (numChannels == 2)
            right.allocate (size);
        else
            right.setExternal (nullptr, 0);
    }
}

void SampleBuffer::clear()
{
    normalisationRanges.clear();
    hasPendingNormalisation = false;

    if (isFloat)
    {
        floatData.clear();
        return;
    }

    if (size > 0)
    {
        juce::zeromem (left.getData(), sizeof (juce::int16) * (size_t) size);

        if (numChannels == 2)
            juce::zeromem (right.getData(), sizeof (juce::int16) * (size_t) size);
    }
}

void SampleBuffer::clear (int start, int numSamples)
{
    start = juce::jlimit (0, size, start);
    numSamples = juce::jmin (numSamples, size - start);

    if (numSamples <= 0)
        return;

    if (isFloat)
    {
        floatData.clear (start, numSamples);
        return;
    }

    juce::zeromem (left.getData() + start, sizeof (juce::int16) * (size_t) numSamples);

    if (numChannels == 2)
        juce::zeromem (right.getData() + start, sizeof (juce::int16) * (size_t) numSamples);

    // Zeroed words need no shift, and a range left here would wrongly scale whatever is written
    // next.
    removeRangeRegion (start, start + numSamples);
}

void SampleBuffer::reverse (int start, int numSamples)
{
    start = juce::jlimit (0, size, start);
    numSamples = juce::jmin (numSamples, size - start);

    if (numSamples <= 0)
        return;

    if (isFloat)
    {
        floatData.reverse (start, numSamples);
        return;
    }

    // Ranges are tied to sample positions, so reversing words beneath them would scale the wrong
    // samples. The shifts are therefore worked into the words first, over the whole buffer and not
    // just the reversed part.
    applyNormalisation();

    std::reverse (left.getData() + start, left.getData() + start + numSamples);

    if (numChannels == 2)
        std::reverse (right.getData() + start, right.getData() + start + numSamples);
}

void SampleBuffer::copyFrom (const SampleBuffer& source, int destStart, int sourceStart, int numSamples)
{
    if (source.isFloat != isFloat)
        return;

    // Keep both regions inside their buffers.
    if (destStart < 0 || sourceStart < 0)
        return;

    numSamples = juce::jmin (numSamples, size - destStart, source.size - sourceStart);

    if (numSamples <= 0)
        return;

    // A 16-bit source with one map counts as mono even if it has two channels: its left words also
    // supply the right side.
    const bool sourceIsMono = source.numChannels == 1 || (! source.isFloat && source.useOneMap);
    const int sourceRightChannel = sourceIsMono ? 0 : 1;

    if (isFloat)
    {
        floatData.copyFrom (0, destStart, source.floatData, 0, sourceStart, numSamples);

        if (numChannels == 2)
            floatData.copyFrom (1, destStart, source.floatData, sourceRightChannel, sourceStart, numSamples);

        return;
    }

    std::copy_n (source.left.getData() + sourceStart, numSamples, left.getData() + destStart);

    if (numChannels == 2)
    {
        const auto* src = sourceRightChannel == 0 ? source.left.getData() : source.right.getData();
        std::copy_n (src + sourceStart, numSamples, right.getData() + destStart);
    }

    // The old ranges of the overwritten region go first. Otherwise a sample could end up under two
    // ranges, and convertToFloat would scale it twice.
    removeRangeRegion (destStart, destStart + numSamples);

    const int delta = destStart - sourceStart;

    for (const auto& r : source.normalisationRanges)
    {
        const int s = juce::jmax (r.start, sourceStart);
        const int e = juce::jmin (r.end, sourceStart + numSamples);

        if (s >= e)
            continue;

        // Ranges are cut to the copied part and moved with it. Copying 1000 samples from 500 to 0
        // turns a source range 1000 to 2000 into 500 to 1000. When left words were copied to the
        // right channel, their shift has to go along as well.
        NormalisationRange moved { r.leftShift, sourceIsMono && ! useOneMap ? r.leftShift : r.rightShift, s + delta, e + delta };
        mergeRange (moved);
    }

    hasPendingNormalisation = ! normalisationRanges.isEmpty();
}

void SampleBuffer::addFrom (const SampleBuffer& source, int numSamples)
{
    if (source.isFloat != isFloat)
        return;

    // Words are summed as stored and the ranges of neither buffer are consulted, so shifted words
    // need applyNormalisation beforehand.
    numSamples = juce::jmin (numSamples, size, source.size);

    if (numSamples <= 0)
        return;

    const int sourceRightChannel = source.numChannels == 1 ? 0 : 1;

    if (isFloat)
    {
        floatData.addFrom (0, 0, source.floatData, 0, 0, numSamples);

        if (numChannels == 2)
            floatData.addFrom (1, 0, source.floatData, sourceRightChannel, 0, numSamples);

        return;
    }

    // Saturate: crossfade gains can sum above 1, and a wrapped word is a full-scale click.
    auto addSaturating = [numSamples] (juce::int16* dst, const juce::int16* src)
    {
        for (int i = 0; i < numSamples; ++i)
            dst[i] = (juce::int16) juce::jlimit (-32768, 32767, (int) dst[i] + (int) src[i]);
    };

    addSaturating (left.getData(), source.left.getData());

    if (numChannels == 2)
        addSaturating (right.getData(), sourceRightChannel == 0 ? source.left.getData() : source.right.getData());
}

void SampleBuffer::applyGainRamp (int channel, int numSamples, float startGain, float endGain)
{
    if (! juce::isPositiveAndBelow (channel, numChannels))
        return;

    numSamples = juce::jmin (numSamples, size);

    // The step below divides by numSamples - 1, so that the last sample gets exactly the end
    // gain's position. Five samples from 0 to 1 get 0, 0.25, 0.5, 0.75 and 1; a single sample is
    // left unchanged.
    if (numSamples < 2)
        return;

    const float delta = (endGain - startGain) / (float) (numSamples - 1);

    if (isFloat)
    {
        auto* d = floatData.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            d[i] *= startGain + (float) i * delta;

        return;
    }

    auto* d = getInt16Channel (channel).getData();

    // A gain scales shifted and unshifted words alike, so the ranges stay valid and are not
    // touched.
    for (int i = 0; i < numSamples; ++i)
        d[i] = (juce::int16) juce::jlimit (-32768.0f, 32767.0f, (float) d[i] * (startGain + (float) i * delta));
}

void SampleBuffer::convertToFloat (float* const* dest, int numDest, int start, int numSamples) const
{
    if (isFloat || numDest <= 0 || dest == nullptr)
        return;

    start = juce::jlimit (0, size, start);
    numSamples = juce::jmin (numSamples, size - start);

    if (numSamples <= 0)
        return;

    // With one map only the left channel is converted, and the result is copied to the second
    // destination at the end. Otherwise destinations beyond the buffer's own channels are left as
    // they were.
    const int numToConvert = useOneMap ? 1 : juce::jmin (numDest, numChannels);

    for (int c = 0; c < numToConvert; ++c)
        if (dest[c] != nullptr)
            convertWordsToFloat (getInt16Channel (c).getData() + start, dest[c], numSamples);

    // Everything was converted with shift 0 above; now the stretches under a range are scaled
    // down. A word of 16384 under shift 2 first becomes about 0.5 and then about 0.125.
    for (const auto& r : normalisationRanges)
    {
        const int s = juce::jmax (r.start, start);
        const int e = juce::jmin (r.end, start + numSamples);

        if (s >= e)
            continue;

        for (int c = 0; c < numToConvert; ++c)
        {
            const auto shift = c == 0 ? r.leftShift : r.rightShift;

            if (shift == 0 || dest[c] == nullptr)
                continue;

            // Ranges count from the start of the buffer but dest begins at start, hence s - start.
            juce::FloatVectorOperations::multiply (dest[c] + (s - start), std::ldexp (1.0f, -(int) shift), e - s);
        }
    }

    if (useOneMap && numDest > 1 && dest[1] != nullptr && dest[0] != nullptr)
        std::copy_n (dest[0], numSamples, dest[1]);
}

void SampleBuffer::applyNormalisation()
{
    if (isFloat || size == 0)
        return;

    // Without ranges the words are already at their real level, which spares them the round trip
    // through float.
    if (! normalisationRanges.isEmpty())
    {
        juce::AudioBuffer<float> temp (2, size);
        convertToFloat (temp.getArrayOfWritePointers(), numChannels, 0, size);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* words = getInt16Channel (c).getData();
            const auto* src = temp.getReadPointer (c);

            // Same scale as the conversion to float, so a word of 4000 under shift 2 ends near
            // 1000. The cast cuts off the fraction. With one map, the right channel receives the
            // left one's result.
            for (int i = 0; i < size; ++i)
                words[i] = (juce::int16) (src[i] * 32767.0f);
        }
    }

    normalisationRanges.clear();
    hasPendingNormalisation = false;
}

void SampleBuffer::prepareNormalisationMaps (juce::int64 startSample)
{
    // Maps count quarters from the frame start, not from the buffer's first sample: startSample
    // 5000 lies 904 samples into its frame.
    const int offset = (int) (startSample % 4096);
    const int needed = (offset + size) / 1024 + 4;

    for (auto* ch : { &left, &right })
    {
        ch->map.offset = offset;
        ch->map.isUsed = false;

        // The internal entries cover 16384 samples. With offset 904 and 20000 samples, 20904 /
        // 1024 + 4 gives 24 entries on the heap. Both branches also zero the shifts left from an
        // earlier use.
        if (offset + size > NormalisationMap::numInternalEntries * 1024)
            ch->map.setCapacity (needed);
        else
            ch->map.setCapacity (NormalisationMap::numInternalEntries);
    }

    // A buffer can touch at most size / 1024 + 2 quarters, so buildNormalisationRanges never has
    // to allocate for this size.
    normalisationRanges.reserve (size / 1024 < 14 ? 16 : size / 1024 + 3);
}

int SampleBuffer::buildNormalisationRanges (int start, int end)
{
    normalisationRanges.clear();
    start = juce::jmax (0, start);
    end = juce::jmin (end, size);

    const int offset = left.map.offset;

    // Each step runs to the next quarter boundary. With offset 904 the first step covers samples 0
    // to 119, the next one 120 to 1143. The walk begins at 0 even if start is later; start only
    // trims what is added.
    for (int pos = 0; pos < end;)
    {
        const int framePos = offset + pos;
        const int quarter = framePos / 1024;
        const int stepEnd = juce::jmin (end, (quarter + 1) * 1024 - offset);

        const auto l = left.map.getShift (quarter);
        const auto r = useOneMap ? l : right.map.getShift (quarter);

        const int s = juce::jmax (pos, start);

        if (s < stepEnd && (l != 0 || r != 0))
        {
            if (! normalisationRanges.isEmpty())
            {
                auto& last = normalisationRanges[normalisationRanges.size() - 1];

                // Neighbouring quarters with equal shifts become one range, which keeps the list
                // short.
                if (last.end == s && last.leftShift == l && last.rightShift == r)
                {
                    last.end = stepEnd;
                    pos = stepEnd;
                    continue;
                }
            }

            normalisationRanges.add ({ l, r, s, stepEnd });
        }

        pos = stepEnd;
    }

    hasPendingNormalisation = ! normalisationRanges.isEmpty();
    return normalisationRanges.size();
}

void SampleBuffer::takeOverViewRanges (const SampleBuffer& view, int offset, int numSamples)
{
    // Clearing the region first keeps the merged ranges from overlapping old ones.
    removeRangeRegion (offset, offset + numSamples);

    for (auto r : view.normalisationRanges)
    {
        // The view may reach beyond the samples taken over, so its ranges are cut before they
        // move. With offset 256, a view range 0 to 120 becomes 256 to 376.
        r.end = juce::jmin (r.end, numSamples);

        if (r.start >= r.end)
            continue;

        r.start += offset;
        r.end += offset;
        mergeRange (r);
    }

    hasPendingNormalisation = ! normalisationRanges.isEmpty();
}

void SampleBuffer::removeRangeRegion (int start, int end)
{
    if (start >= end)
        return;

    if (start <= 0 && end >= size)
    {
        normalisationRanges.clear();
        return;
    }

    // Going backwards, a removal or insertion shifts only entries that have been dealt with.
    for (int i = normalisationRanges.size(); --i >= 0;)
    {
        // A copy, because the split below still needs the old end after the entry has been
        // shortened.
        auto r = normalisationRanges[i];

        if (r.end <= start || r.start >= end)
            continue;

        if (r.start >= start && r.end <= end)
        {
            normalisationRanges.remove (i);
        }
        else if (r.start < start && r.end > end)
        {
            // The region lies inside the range, which splits: taking 200 to 300 out of 0 to 1000
            // leaves 0 to 200 and 300 to 1000.
            normalisationRanges[i].end = start;
            normalisationRanges.insert (i + 1, { r.leftShift, r.rightShift, end, r.end });
        }
        else if (r.start < start)
        {
            normalisationRanges[i].end = start;
        }
        else
        {
            normalisationRanges[i].start = end;
        }
    }
}

void SampleBuffer::mergeRange (NormalisationRange r)
{
    if (r.start >= r.end)
        return;

    // A zero shift changes nothing and needs no entry. With one map the left shift alone decides.
    if (useOneMap ? r.leftShift == 0 : (r.leftShift == 0 && r.rightShift == 0))
        return;

    // The new range must not overlap an existing one. Only the first touching match is widened, so
    // a range that closes a gap may leave two adjacent entries with equal shifts, which convert
    // the same.
    for (auto& existing : normalisationRanges)
    {
        if (existing.leftShift != r.leftShift || existing.rightShift != r.rightShift)
            continue;

        if (existing.end == r.start)
        {
            existing.end = r.end;
            return;
        }

        if (existing.start == r.end)
        {
            existing.start = r.start;
            return;
        }
    }

    // Added at the end, so the list is not necessarily sorted by position.
    normalisationRanges.add (r);
}

void* SampleBuffer::getWritePointer (int channel, int sample) noexcept
{
    // The pointer is to floats or to 16-bit words depending on the form, so callers must check
    // isFloatingPoint before casting. The sample offset counts elements, not bytes.
    if (isFloat)
        return floatData.getWritePointer (channel, sample);

    return getInt16Channel (channel).getData() + sample;
}

const void* SampleBuffer::getReadPointer (int channel, int sample) const noexcept
{
    if (isFloat)
        return floatData.getReadPointer (channel, sample);

    return getInt16Channel (channel).getData() + sample;
}
} // namespace mivo
