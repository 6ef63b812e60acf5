/*
 * Implements a script's buffer of float samples, which owns its storage, points at outside memory
 * or is a view into another buffer. Reads go through getSpan and writes through getWritableSpan;
 * both follow a chain of views to the buffer that holds the samples, and the second also ends that
 * buffer's cleared state, which isSilent uses to skip work. The script methods are lambdas in one
 * shared table, Factory makes buffers and hands out pooled views, and VariantBufferHelpers applies
 * operators between script values. Errors meant for the script are thrown as strings.
 */
#include "toolkit/buffers/VariantBuffer.h"

#include "toolkit/dsp/PitchDetection.h"
#include "toolkit/FloatSanitizers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace juce
{
namespace
{
float sanitized(float value) noexcept
{
    return mivo::FloatSanitizers::sanitizeSingle(value);
}

/** A script number as a float; values beyond the float range become infinite, not undefined. */
float scriptNumberToFloat(const var& value) noexcept
{
    const auto d = (double) value;

    // Converting a double outside the float range is undefined in C++, so 1e39 is turned into
    // infinity here by hand. NaN fails the comparison and reaches the plain cast.
    if (std::abs(d) > (double) std::numeric_limits<float>::max())
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();

    return (float) d; // NaN stays NaN
}

/** A script number as an int without undefined conversions: NaN is 0, the rest saturates. */
int toIntClamped(const var& value) noexcept
{
    const auto d = (double) value;

    if (std::isnan(d))
        return 0;

    // Both int limits are exact as doubles, so after these two tests the cast is always in range.
    // It cuts towards zero: -2.7 becomes -2.
    if (d >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();

    if (d <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    return (int) d;
}

Range<int> clampRange(int length, int start, int numSamples) noexcept
{
    // The count is clamped first and wins over the start, which moves back until the run fits.
    // With a length of 100, start 90 and count 50 give 50 to 100, and a count of 100 forces the
    // start to 0. A negative count gives an empty range. Clamping a result again changes nothing,
    // so callers may pass one on to a method that clamps too.
    numSamples = jlimit(0, length, numSamples);
    start = jlimit(0, jmax(0, length - numSamples), start);
    return { start, start + numSamples };
}

/** Script range arguments: numSamples defaults to the length, start to 0. */
Range<int> rangeFromArguments(int length, const var::NativeFunctionArgs& a, int startIndex, int numIndex)
{
    const int numSamples = a.numArguments > numIndex ? toIntClamped(a.arguments[numIndex]) : length;
    const int start = a.numArguments > startIndex ? toIntClamped(a.arguments[startIndex]) : 0;
    return clampRange(length, start, numSamples);
}

// The characters of toCharString: digits 0..84 from '(' upwards, skipping the backslash.
juce_wchar charForDigit(int digit) noexcept
{
    // Digit 51 is code 91, digit 52 would be the backslash at 92 and becomes 93, and digit 84 ends
    // at 125. A decoder has to undo the same shift.
    auto c = 40 + jlimit(0, 84, digit);
    return (juce_wchar) (c >= 92 ? c + 1 : c);
}

// How many bytes the characters after the dot can fill: JUCE's decoder takes six bits
// from every character whose code lies in its table ('+' .. 'z') and skips the others.
size_t base64Capacity(String::CharPointerType payload) noexcept
{
    size_t numCodes = 0;

    for (;;)
    {
        const auto c = (int) payload.getAndAdvance();

        if (c == 0)
            break;

        if (c >= 43 && c < 43 + 80)
            ++numCodes;
    }

    // Whole bytes only: the 4 bytes of one float need 6 characters, as 6 * 6 / 8 = 4, while 5
    // characters would carry just 3.
    return numCodes * 6 / 8;
}
} // namespace

//==============================================================================
VariantBuffer::VariantBuffer(int numSamples)
{
    // A count of zero or less leaves the buffer without a channel; the span functions test for
    // that and return an empty span.
    if (numSamples > 0)
    {
        buffer.setSize(1, numSamples);
        // Zeroes the samples and also sets JUCE's cleared flag, so a new buffer counts as silent
        // until someone asks for write access.
        buffer.clear();
        size = numSamples;
    }

    registerMethods();
}

VariantBuffer::VariantBuffer(float* data, int numSamples)
{
    // The memory is not copied or owned, so the caller must keep it alive for as long as this
    // object, or any view of it, may be read.
    referToData(data, numSamples);
    registerMethods();
}

VariantBuffer::~VariantBuffer()
{
    referencedBuffer = nullptr;
    // Empties the weak references to this object while it is still whole, so their holders find
    // null afterwards.
    masterReference.clear();
}

void VariantBuffer::releaseStorage()
{
    // Brings the object back to the empty state from any of its three forms. Dropping
    // referencedBuffer can delete the buffer looked at if this was its last holder, so a caller
    // that still needs it must hold its own reference.
    buffer = AudioSampleBuffer();
    size = 0;
    viewOffset = 0;
    looksAtPlainMemory = false;
    referencedBuffer = nullptr;
}

void VariantBuffer::referToData(float* data, int numSamples)
{
    releaseStorage();

    if (data != nullptr && numSamples > 0)
    {
        // JUCE takes a list of channel pointers here; it copies the pointer, so the address of the
        // parameter is enough.
        buffer.setDataToReferTo(&data, 1, numSamples);
        size = numSamples;
        looksAtPlainMemory = true;
    }
}

bool VariantBuffer::wouldReferToItself(const VariantBuffer* other) const noexcept
{
    // Follows the views from the candidate down to the buffer with the samples. The walk ends
    // because referToBuffer makes this test before each new link, so no circle can form.
    for (auto* b = other; b != nullptr; b = b->referencedBuffer.get())
        if (b == this)
            return true;

    return false;
}

void VariantBuffer::referToBuffer(Ptr other, int offset, int numSamples)
{
    if (other == nullptr)
    {
        referToData(nullptr, 0);
        return;
    }

    // A buffer looking at itself would free the samples it looks at, or never die.
    if (wouldReferToItself(other.get()))
        return;

    const int otherSize = other->getSize();
    // The offset counts from the start of the other buffer's own span, so a view of a view adds up
    // both offsets. With 100 samples, offset 30 and a count of -1 the view gets 70; a count of 90
    // is cut to 70 as well. An offset at or past the end gives an empty view.
    offset = jlimit(0, otherSize, offset);
    const int available = otherSize - offset;
    const int length = numSamples < 0 ? available : jmin(numSamples, available);

    // The parameter is a Ptr held by value, so the other buffer survives this call even if this
    // object's old link was what kept it alive.
    releaseStorage();
    referencedBuffer = other;
    viewOffset = offset;
    size = length;

    other->getWritableSpan(); // the view can write into it, so it is no longer silent
}

//==============================================================================
VariantBuffer::Span VariantBuffer::getSpan() const noexcept
{
    if (referencedBuffer != nullptr)
    {
        // Resolved on every access, so a view shrinks with a resized buffer.
        const auto other = referencedBuffer->getSpan();
        // The stored offset and size stay as they were asked for and only the result is cut. A
        // view of 50 samples from 30 gives 30 samples when its target shrinks to 60 and none when
        // it shrinks to 20. It is whole again if the target grows back.
        const int offset = jmin(viewOffset, other.size);
        const int length = jmin(size, other.size - offset);
        return { length > 0 ? other.data + offset : nullptr, jmax(0, length) };
    }

    if (size <= 0 || buffer.getNumChannels() == 0)
        return {};

    // getReadPointer leaves the cleared flag alone, so reading does not end silence. The cast only
    // makes the type fit: write through getWritableSpan, or isSilent goes on reporting true for a
    // buffer with sound in it.
    return { const_cast<float*>(buffer.getReadPointer(0)), jmin(size, buffer.getNumSamples()) };
}

VariantBuffer::Span VariantBuffer::getWritableSpan() noexcept
{
    if (referencedBuffer != nullptr)
    {
        // Recurses with the writable form, so the flag is ended in the buffer that holds the
        // samples, however many views lie between.
        const auto other = referencedBuffer->getWritableSpan();
        const int offset = jmin(viewOffset, other.size);
        const int length = jmin(size, other.size - offset);
        return { length > 0 ? other.data + offset : nullptr, jmax(0, length) };
    }

    if (size <= 0 || buffer.getNumChannels() == 0)
        return {};

    // getWritePointer resets JUCE's cleared flag even if nothing is written afterwards. Methods
    // that may still fail or return early therefore ask for this span last.
    return { buffer.getWritePointer(0), jmin(size, buffer.getNumSamples()) };
}

int VariantBuffer::getSize() const noexcept
{
    // The resolved length, which can be less than the size member when a view's target has shrunk.
    return getSpan().size;
}

const float* VariantBuffer::getReadPointer() const noexcept
{
    return getSpan().data;
}

float* VariantBuffer::getWritePointer() noexcept
{
    return getWritableSpan().data;
}

bool VariantBuffer::isSilent() const noexcept
{
    // Plain memory is written by its owner behind our back, so only owned storage can know.
    return referencedBuffer == nullptr && ! looksAtPlainMemory && buffer.getNumChannels() > 0
           && buffer.hasBeenCleared();
}

AudioSampleBuffer VariantBuffer::toAudioBuffer() const
{
    const auto s = getSpan();

    if (s.size == 0)
        return {};

    // The result points at these samples without copying them. It must not outlive the storage,
    // and writes through it would not end the silent state.
    float* channels[] = { s.data };
    return AudioSampleBuffer(channels, 1, s.size);
}

//==============================================================================
void VariantBuffer::throwIndexError(const char* what, int index) const
{
    // The callers' text ends in a space, so this reads "Invalid get sample index: 12".
    throw toDebugString() + " Error: Invalid " + what + "index: " + String(index);
}

float VariantBuffer::getSampleChecked(int index) const
{
    const auto s = getSpan();

    if (! isPositiveAndBelow(index, s.size))
        throwIndexError("get sample ", index);

    return s.data[index];
}

void VariantBuffer::setSampleChecked(int index, float value)
{
    // Tested with getSize, so a bad index throws before the write access below could end the
    // silent state.
    if (! isPositiveAndBelow(index, getSize()))
        throwIndexError("set sample ", index);

    getWritableSpan().data[index] = sanitized(value);
}

float& VariantBuffer::sampleReference(int index)
{
    if (! isPositiveAndBelow(index, getSize()))
        throwIndexError("sample ", index);

    // Points straight into the storage: the reference is void once the samples are released or
    // resized. Asking for it ends the silent state even when the caller only reads.
    return getWritableSpan().data[index];
}

String VariantBuffer::toDebugString() const
{
    const int n = getSize();
    String s = "Buffer (size: " + String(n) + ")";

    // Four samples of 0.5, 0, 0, 0 give "Buffer (size: 4), Max: 0.500, RMS: 0.250"; an empty
    // buffer shows its size alone.
    if (n > 0)
        s << ", Max: " << String(getMagnitude(0, n), 3) << ", RMS: " << String(getRMSLevel(0, n), 3);

    return s;
}

//==============================================================================
void VariantBuffer::addValue(float value)
{
    const auto s = getWritableSpan();

    if (s.size > 0)
        FloatVectorOperations::add(s.data, sanitized(value), s.size);
}

void VariantBuffer::addBuffer(const VariantBuffer& other)
{
    const int n = getSize();
    const auto src = other.getSpan();

    // The other buffer may be longer, and its extra samples are ignored. The test comes before any
    // write, so a throw leaves this buffer as it was.
    if (src.size < n)
        throw "second buffer too small: " + String(n);

    if (n > 0)
        FloatVectorOperations::add(getWritableSpan().data, src.data, n);
}

void VariantBuffer::subtractValue(float value)
{
    addValue(-sanitized(value));
}

void VariantBuffer::subtractBuffer(const VariantBuffer& other)
{
    const int n = getSize();
    const auto src = other.getSpan();

    if (src.size < n)
        throw "second buffer too small: " + String(n);

    if (n > 0)
        FloatVectorOperations::subtract(getWritableSpan().data, src.data, n);
}

void VariantBuffer::multiplyValue(float value)
{
    value = sanitized(value);

    // Nothing would change in these cases, and returning before getWritableSpan keeps a silent
    // buffer silent.
    if (value == 1.0f || isSilent() || getSize() == 0)
        return;

    if (value == 0.0f)
    {
        // Owned storage is cleared through JUCE, which sets the flag again and makes the buffer
        // silent. A view's own buffer member is empty, so its range has to be zeroed in the
        // target. For plain memory the flag would say nothing once the owner writes again, and
        // JUCE skips a clear while the flag is set.
        if (referencedBuffer == nullptr && ! looksAtPlainMemory)
            buffer.clear();
        else
            FloatVectorOperations::clear(getWritableSpan().data, getSize());

        return;
    }

    const auto s = getWritableSpan();
    FloatVectorOperations::multiply(s.data, value, s.size);
}

void VariantBuffer::multiplyBuffer(const VariantBuffer& other)
{
    const int n = getSize();
    const auto src = other.getSpan();

    // The message names the other buffer's size here, unlike + and -; scripts see it as is.
    if (src.size < n)
        throw "second buffer too small: " + String(src.size);

    if (n > 0)
        FloatVectorOperations::multiply(getWritableSpan().data, src.data, n);
}

void VariantBuffer::fillWith(float value)
{
    const auto s = getWritableSpan();

    if (s.size > 0)
        FloatVectorOperations::fill(s.data, sanitized(value), s.size);
}

void VariantBuffer::copyFromBuffer(const VariantBuffer& other)
{
    const int n = getSize();
    const auto src = other.getSpan();

    // This buffer's length decides: it is filled completely from the start of the other one, or
    // not touched at all.
    if (src.size < n)
        throw "second buffer too small: " + String(n);

    if (n == 0)
        return;

    const auto dst = getWritableSpan();
    std::memmove(dst.data, src.data, sizeof(float) * (size_t) n); // views may overlap
    mivo::FloatSanitizers::sanitizeArray(dst.data, n);
}

void VariantBuffer::copyToBuffer(VariantBuffer& destination) const
{
    const auto src = getSpan();

    // Here the source's length decides. A longer destination keeps its samples after the copied
    // part, though the sanitizing pass below runs over all of it.
    if (destination.getSize() < src.size)
        throw "destination buffer too small: " + String(src.size);

    const auto dst = destination.getWritableSpan();

    if (src.size > 0)
        std::memmove(dst.data, src.data, sizeof(float) * (size_t) src.size);

    if (dst.size > 0)
        mivo::FloatSanitizers::sanitizeArray(dst.data, dst.size);
}

//==============================================================================
void VariantBuffer::normalise()
{
    if (isSilent())
        return;

    const int n = getSize();
    const auto peak = getMagnitude(0, n);

    // A peak of 0.25 multiplies everything by 4. A peak of zero would divide by zero, and an
    // infinite one would turn finite samples into 0 and infinite ones into NaN.
    if (peak > 0.0f && std::isfinite(peak))
        FloatVectorOperations::multiply(getWritableSpan().data, 1.0f / peak, n);
}

String VariantBuffer::toCharString(int numChars, float minValue, float maxValue) const
{
    const auto s = getSpan();
    numChars = jmax(1, numChars);

    // More characters than samples would give a block size of 0 and never advance.
    const int blockSize = jmax(1, s.size / numChars);
    const bool silent = isSilent();
    const bool usableRange = std::isfinite(minValue) && std::isfinite(maxValue) && maxValue > minValue;

    String result;
    result.preallocateBytes((size_t) (2 * (s.size / blockSize + 1) + 1));

    for (int offset = 0; offset < s.size; offset += blockSize)
    {
        const int numInBlock = jmin(blockSize, s.size - offset);
        auto range = silent ? Range<float>() : FloatVectorOperations::findMinAndMax(s.data + offset, numInBlock);

        // One value stands for the block: the extreme with the larger magnitude, sign included.
        // When both are equally far from zero the upper one is taken.
        float v = std::abs(range.getStart()) > std::abs(range.getEnd()) ? range.getStart() : range.getEnd();
        double c = 0.0;

        if (usableRange && ! std::isnan(v))
        {
            v = jlimit(minValue, maxValue, v);
            // Scales to 0 to 84 and writes the whole part and then the fraction as a second digit.
            // In the range 0 to 1, a value of 0.3 gives 25.2: digit 25 is 'A', and 0.2 * 84 = 16.8
            // gives digit 16, '8'. The maximum gives 84 and a fraction of 0. A NaN or an unusable
            // range leaves 0, written as two '(' characters.
            c = (double) (v - minValue) / (double) (maxValue - minValue) * 84.0;
        }

        const auto whole = std::floor(c);
        result << String::charToString(charForDigit((int) whole))
               << String::charToString(charForDigit((int) (84.0 * (c - whole))));
    }

    return result;
}

int VariantBuffer::indexOfPeak(int start, int numSamples) const
{
    const auto s = getSpan();
    const auto r = clampRange(s.size, start, numSamples);

    if (r.isEmpty())
        return -1;

    int best = r.getStart();
    float bestMagnitude = std::abs(s.data[best]);

    for (int i = r.getStart() + 1; i < r.getEnd(); ++i)
    {
        const auto m = std::abs(s.data[i]);

        // Strictly greater, so the first of several equal peaks is returned. The index counts from
        // the start of the buffer, not of the range.
        if (m > bestMagnitude)
        {
            best = i;
            bestMagnitude = m;
        }
    }

    return best;
}

String VariantBuffer::toBase64() const
{
    const auto s = getSpan();
    MemoryBlock mb((size_t) s.size * sizeof(float));

    for (int i = 0; i < s.size; ++i)
    {
        uint32 bits;
        std::memcpy(&bits, s.data + i, sizeof(bits));
        // The bytes are stored in little-endian order on every machine, and fromBase64 swaps them
        // back the same way.
        bits = ByteOrder::swapIfBigEndian(bits);
        mb.copyFrom(&bits, (int) (i * sizeof(bits)), sizeof(bits));
    }

    // JUCE writes the number of bytes, a dot and then the characters, so one sample gives
    // "Buffer4." and 6 characters.
    return "Buffer" + mb.toBase64Encoding();
}

bool VariantBuffer::fromBase64(const String& text)
{
    if (text == "Buffer")
        return false;

    // Read in place, never through a cut of the text: JUCE copies a cut's bytes into room counted
    // from its characters, and an overlong UTF-8 sequence, which a text made of outside bytes
    // keeps as it came, is more bytes than its character takes.
    auto encoded = text.getCharPointer();

    for (int i = 0; i < 6 && ! encoded.isEmpty(); ++i)
        ++encoded;

    auto dot = encoded;

    while (! dot.isEmpty() && *dot != '.')
        ++dot;

    if (dot.isEmpty())
        return false;

    // JUCE sizes its block from this prefix before reading anything, so check it first, byte by
    // byte as JUCE reads it (a digit in an overlong sequence is none).
    int64 claimedBytes = 0;

    for (auto p = encoded.getAddress(); p != dot.getAddress(); ++p)
    {
        if (*p < '0' || *p > '9')
            return false;

        // Stops growing once it is above the int range, so a long run of digits cannot overflow
        // the int64; the value is then already large enough to be judged.
        if (claimedBytes <= std::numeric_limits<int>::max())
            claimedBytes = claimedBytes * 10 + (*p - '0');
    }

    // The size is answered before the payload is looked at: a block above the limit is an
    // error even when the text could never have carried it.
    if (claimedBytes > maxBase64Bytes)
        throw String("Too big");

    // Each false up to here and from the decoder below leaves the current samples and storage as
    // they were.
    if ((size_t) claimedBytes > base64Capacity(dot + 1))
        return false;

    MemoryBlock mb;

    if (! mb.fromBase64Encoding(StringRef(encoded)))
        return false;

    // Bytes that do not fill a whole float are dropped: 10 bytes give 2 samples.
    const int numSamples = (int) (mb.getSize() / sizeof(float));

    // With an equal length the storage stays, so a view writes the decoded samples into its target
    // and plain memory is written in place. With another length the object lets go of both and
    // owns its samples from then on.
    if (numSamples != getSize())
    {
        releaseStorage();

        if (numSamples > 0)
        {
            // The new samples are not cleared, because the loop below writes every one of them.
            buffer.setSize(1, numSamples);
            size = numSamples;
        }
    }

    const auto dst = getWritableSpan();

    for (int i = 0; i < dst.size; ++i)
    {
        uint32 bits;
        std::memcpy(&bits, static_cast<const char*>(mb.getData()) + i * sizeof(bits), sizeof(bits));
        bits = ByteOrder::swapIfBigEndian(bits);
        std::memcpy(dst.data + i, &bits, sizeof(bits));
    }

    // Stored text is outside input: never let NaNs or denormals into the samples.
    if (dst.size > 0)
        mivo::FloatSanitizers::sanitizeArray(dst.data, dst.size);

    return true;
}

float VariantBuffer::getMagnitude(int start, int numSamples) const
{
    const auto s = getSpan();
    const auto r = clampRange(s.size, start, numSamples);

    if (r.isEmpty() || isSilent())
        return 0.0f;

    const auto mm = FloatVectorOperations::findMinAndMax(s.data + r.getStart(), r.getLength());
    // The extremes are signed: -0.8 and 0.5 give 0.8.
    return jmax(std::abs(mm.getStart()), std::abs(mm.getEnd()));
}

float VariantBuffer::getRMSLevel(int start, int numSamples) const
{
    const auto s = getSpan();
    const auto r = clampRange(s.size, start, numSamples);

    if (r.isEmpty() || isSilent())
        return 0.0f;

    // Summed as double, so that small squares are not lost against a large sum over a long buffer.
    double sum = 0.0;

    for (int i = r.getStart(); i < r.getEnd(); ++i)
        sum += (double) s.data[i] * (double) s.data[i];

    // Divides by the clamped length, so a request past the end is not diluted by samples that do
    // not exist.
    return (float) std::sqrt(sum / r.getLength());
}

VariantBuffer::Ptr VariantBuffer::trim(int startOffset, int endOffset) const
{
    const auto s = getSpan();
    // The start stops at the last sample and the end offset takes at most what is left. With 100
    // samples, 20 and 30 leave 50; a start of 200 becomes 99 and leaves 1; 20 and 500 leave none.
    // The length cannot become negative.
    startOffset = jlimit(0, jmax(0, s.size - 1), startOffset);
    endOffset = jlimit(0, s.size - startOffset, endOffset);

    const int length = s.size - startOffset - endOffset;
    Ptr result = new VariantBuffer(length);

    if (length > 0)
        FloatVectorOperations::copy(result->getWritePointer(), s.data + startOffset, length);

    return result;
}

Range<float> VariantBuffer::getPeakRange(int start, int numSamples) const
{
    const auto s = getSpan();
    const auto r = clampRange(s.size, start, numSamples);

    // Empty and silent both give 0 to 0, so the result alone does not tell them apart.
    if (r.isEmpty() || isSilent())
        return {};

    return FloatVectorOperations::findMinAndMax(s.data + r.getStart(), r.getLength());
}

DynamicObject::Ptr VariantBuffer::clone()
{
    const auto s = getSpan();
    // The copy owns its samples even when this object is a view or looks at plain memory, so later
    // writes to either do not reach the other. Its properties are the method table from its
    // constructor; others set on this object are not carried over.
    Ptr copy = new VariantBuffer(s.size);

    if (s.size > 0)
        FloatVectorOperations::copy(copy->getWritePointer(), s.data, s.size);

    return DynamicObject::Ptr(copy.get());
}

//==============================================================================
void VariantBuffer::registerMethods()
{
    // Every buffer carries the same stateless methods: a script engine makes a pool of tens of
    // buffers, so the table is made once and copied.
    static const NamedValueSet methods = [] {
        NamedValueSet table;
        // Hides the member of the same name on purpose of the table: each method goes into the
        // shared set, not into the object being constructed.
        const auto setMethod = [&table](const Identifier& id, var::NativeFunction f) { table.set(id, var(std::move(f))); };

        using Args = var::NativeFunctionArgs;

        static const Identifier normaliseId("normalise"), toCharStringId("toCharString"), detectPitchId("detectPitch"),
            indexOfPeakId("indexOfPeak"), toBase64Id("toBase64"), fromBase64Id("fromBase64"), getMagnitudeId("getMagnitude"),
            getRMSLevelId("getRMSLevel"), trimId("trim"), getPeakRangeId("getPeakRange");

        // The methods look at the value they are called on, not at this object, so a method
        // taken off one value and called on another never reaches a stale buffer.
        setMethod(normaliseId, [](const Args& a) -> var {
            if (auto* b = mivo::VariantBufferHelpers::getBuffer(a.thisObject))
                b->normalise();

            return 0;
        });

        setMethod(toCharStringId, [](const Args& a) -> var {
            auto* b = mivo::VariantBufferHelpers::getBuffer(a.thisObject);

            if (b == nullptr)
                return {};

            // Without an argument there is one block per sample, so the text has two characters
            // for each.
            const int numChars = a.numArguments > 0 ? toIntClamped(a.arguments[0]) : b->getSize();
            float minValue = 0.0f, maxValue = 1.0f;

            if (a.numArguments > 1)
                if (auto* range = a.arguments[1].getArray())
                {
                    if (range->size() > 0)
                        minValue = scriptNumberToFloat(range->getReference(0));

                    if (range->size() > 1)
                        maxValue = scriptNumberToFloat(range->getReference(1));
                }

            return b->toCharString(numChars, minValue, maxValue);
        });

        setMethod(detectPitchId, [](const Args& a) -> var {
            auto* b = mivo::VariantBufferHelpers::getBuffer(a.thisObject);

            if (b == nullptr)
                return 0;

            const double sampleRate = a.numArguments > 0 ? (double) a.arguments[0] : 0.0;

            // Also covers text or other values that convert to 0, and keeps NaN and infinity away
            // from the pitch detection.
            if (a.numArguments == 0 || ! std::isfinite(sampleRate) || sampleRate <= 0.0)
                throw String("samplerate expected as first argument");

            // The sample rate takes the first place, so start and count are arguments 1 and 2 here
            // and 0 and 1 in the other methods.
            const auto r = rangeFromArguments(b->getSize(), a, 1, 2);
            return mivo::detectPitchOfBuffer(b->toAudioBuffer(), r.getStart(), r.getLength(), sampleRate);
        });

        setMethod(indexOfPeakId, [](const Args& a) -> var {
            auto* b = mivo::VariantBufferHelpers::getBuffer(a.thisObject);

            if (b == nullptr)
                return 0;

            const auto r = rangeFromArguments(b->getSize(), a, 0, 1);
            return b->indexOfPeak(r.getStart(), r.getLength());
        });

        setMethod(toBase64Id, [](const Args& a) -> var {
            if (auto* b = mivo::VariantBufferHelpers::getBuffer(a.thisObject))
                return b->toBase64();

            return {};
        });

        setMethod(fromBase64Id, [](const Args& a) -> var {
            auto* b = mivo::VariantBufferHelpers::getBuffer(a.thisObject);

            if (b == nullptr)
                return {};

            if (a.numArguments == 0)
                throw String("expected string");

            return b->fromBase64(a.arguments[0].toString());
        });

        setMethod(getMagnitudeId, [](const Args& a) -> var {
            auto* b = mivo::VariantBufferHelpers::getBuffer(a.thisObject);

            if (b == nullptr)
                return 0;

            const auto r = rangeFromArguments(b->getSize(), a, 0, 1);
            return b->getMagnitude(r.getStart(), r.getLength());
        });

        setMethod(getRMSLevelId, [](const Args& a) -> var {
            auto* b = mivo::VariantBufferHelpers::getBuffer(a.thisObject);

            if (b == nullptr)
                return 0;

            const auto r = rangeFromArguments(b->getSize(), a, 0, 1);
            return b->getRMSLevel(r.getStart(), r.getLength());
        });

        setMethod(trimId, [](const Args& a) -> var {
            auto* b = mivo::VariantBufferHelpers::getBuffer(a.thisObject);

            if (b == nullptr)
                return {};

            const int startOffset = a.numArguments > 0 ? toIntClamped(a.arguments[0]) : 0;
            const int endOffset = a.numArguments > 1 ? toIntClamped(a.arguments[1]) : 0;
            // The temporary Ptr lives until the end of the statement, by which time the var holds
            // its own reference to the new buffer.
            return var(b->trim(startOffset, endOffset).get());
        });

        setMethod(getPeakRangeId, [](const Args& a) -> var {
            Array<var> result;
            Range<float> range;

            if (auto* b = mivo::VariantBufferHelpers::getBuffer(a.thisObject))
            {
                const auto r = rangeFromArguments(b->getSize(), a, 0, 1);
                range = b->getPeakRange(r.getStart(), r.getLength());
            }

            // Two separate elements, lowest first; a value that is not a buffer gives 0 and 0.
            result.add(range.getStart(), range.getEnd());
            return result;
        });

        return table;
    }();

    getProperties() = methods;
}

//==============================================================================
VariantBuffer::Factory::Factory(AllocationCheck check) : mayAllocate(check)
{
    // All views are made up front and empty, so referTo later only points one of them at its
    // target.
    for (int i = 0; i < poolSize; ++i)
        pool.add(new VariantBuffer(0));

    using Args = var::NativeFunctionArgs;

    auto getFactory = [](const Args& a) -> Factory& {
        // A script can call the method on another object, so the type is tested on each call; a
        // value without an object gives null and throws as well.
        if (auto* f = dynamic_cast<Factory*>(a.thisObject.getDynamicObject()))
            return *f;

        throw String("Factory Object is wrong");
    };

    setMethod("create", [getFactory](const Args& a) -> var {
        auto& f = getFactory(a);
        // Any other number of arguments gives an empty buffer.
        return f.create(a.numArguments == 1 ? toIntClamped(a.arguments[0]) : 0);
    });

    setMethod("referTo", [getFactory](const Args& a) -> var {
        auto& f = getFactory(a);

        if (a.numArguments < 1)
            throw String("Referenced object is not a buffer");

        const int offset = a.numArguments > 1 ? toIntClamped(a.arguments[1]) : 0;
        // A negative count, the default, takes everything from the offset to the end.
        const int numSamples = a.numArguments > 2 ? toIntClamped(a.arguments[2]) : -1;
        return f.referTo(a.arguments[0], offset, numSamples);
    });
}

var VariantBuffer::Factory::create(int numSamples) const
{
    static constexpr const char* outOfMemory = "Out of memory";

    // Asked in bytes and before allocating: 48000 samples ask for 192000. Without a check function
    // there is no limit here, and an empty buffer is never asked about.
    if (numSamples > 0 && mayAllocate != nullptr && ! mayAllocate((size_t) numSamples * sizeof(float)))
        throw String(outOfMemory);

    try
    {
        return var(new VariantBuffer(numSamples));
    }
    catch (const std::bad_alloc&)
    {
        // Turned into the same string as a refusal above, so the script sees one error for both.
        throw String(outOfMemory);
    }
}

var VariantBuffer::Factory::referTo(const var& other, int offset, int numSamples)
{
    auto* target = mivo::VariantBufferHelpers::getBuffer(other);

    if (target == nullptr)
        throw String("Referenced object is not a buffer");

    for (auto* pooled : pool)
    {
        // Held by the pool alone: no script value or view uses it any more.
        if (pooled->getReferenceCount() == 1)
        {
            pooled->referToBuffer(target, offset, numSamples);
            return var(pooled);
        }
    }

    throw String("Buffer stack size reached!");
}

int VariantBuffer::Factory::getNumPooledBuffersInUse() const noexcept
{
    int n = 0;

    for (auto* pooled : pool)
        if (pooled->getReferenceCount() > 1)
            ++n;

    return n;
}
} // namespace juce

//==============================================================================
namespace mivo
{
bool VariantBufferHelpers::isBuffer(const juce::var& value) noexcept
{
    return getBuffer(value) != nullptr;
}

juce::VariantBuffer* VariantBufferHelpers::getBuffer(const juce::var& value) noexcept
{
    // Null for numbers, text and objects of other types, which is how the callers tell a buffer
    // from a plain value.
    return dynamic_cast<juce::VariantBuffer*>(value.getObject());
}

float VariantBufferHelpers::toSampleValue(const juce::var& value) noexcept
{
    auto f = juce::scriptNumberToFloat(value);
    return FloatSanitizers::sanitizeSingle(f);
}

bool VariantBufferHelpers::applyOperator(Operator op, const juce::var& left, const juce::var& right)
{
    // False is returned only when the left side is not a buffer. Buffers whose sizes do not fit
    // throw instead, so true means the operator was handled.
    auto* b = getBuffer(left);

    if (b == nullptr)
        return false;

    if (auto* other = getBuffer(right))
    {
        switch (op)
        {
            case Operator::add:      b->addBuffer(*other); break;
            case Operator::subtract: b->subtractBuffer(*other); break;
            case Operator::multiply: b->multiplyBuffer(*other); break;
            case Operator::copyIn:   b->copyFromBuffer(*other); break;
            // The one case that writes to the right side: the left buffer is copied into it.
            case Operator::copyOut:  b->copyToBuffer(*other); break;
        }

        return true;
    }

    // Whatever is not a buffer is read as a number and applied to every sample.
    const auto value = toSampleValue(right);

    switch (op)
    {
        case Operator::add:      b->addValue(value); break;
        case Operator::subtract: b->subtractValue(value); break;
        case Operator::multiply: b->multiplyValue(value); break;
        case Operator::copyIn:   b->fillWith(value); break;
        case Operator::copyOut:  break; // a number cannot receive samples
    }

    return true;
}
} // namespace mivo
