#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace juce
{
/** The engine's float buffer for scripts: one channel of 32-bit samples that a script
    value (juce::var) carries as an object, that scripts index, combine with operators
    and query with methods.

    A buffer either owns its samples, looks at plain memory owned by someone else (a ring
    buffer's read buffer, a slider pack's values), or is a view into another buffer. A view
    keeps the other buffer alive and finds its samples through it on every access, so it
    never reaches past the other buffer, even after that one was resized.

    Script errors are thrown as juce::String; the interpreter reports them as the error of
    the current statement. Not thread-safe: the owner's lock guards rebuilt views.

    Recognise a buffer inside a var with mivo::VariantBufferHelpers (below).
*/
class VariantBuffer : public DynamicObject
{
public:
    using Ptr = ReferenceCountedObjectPtr<VariantBuffer>;

    /** Largest decoded block "fromBase64" accepts (44100 samples and change). */
    static constexpr int maxBase64Bytes = 176403;

    /** Owns size zeroed samples; no storage for a size of 0 or less. */
    explicit VariantBuffer(int size);

    /** Looks at size samples at data without copying; null data gives size 0. */
    VariantBuffer(float* data, int size);

    ~VariantBuffer() override;

    /** With non-null data: frees owned storage and looks at size samples at data.
        With null data: the buffer has no samples and size 0. */
    void referToData(float* data, int size);

    /** Becomes a view of other from offset on. The length is numSamples, or all the
        remaining samples when numSamples is negative, but never more than other has
        after offset. A view that would (indirectly) look at itself is refused. */
    void referToBuffer(Ptr other, int offset = 0, int numSamples = -1);

    //==============================================================================
    /** The number of samples scripts see. */
    int getSize() const noexcept;

    /** Read access to the samples (null when empty). */
    const float* getReadPointer() const noexcept;

    /** Write access; marks the storage as not silent. */
    float* getWritePointer() noexcept;

    /** True when the buffer owns storage that has been cleared and not written since. */
    bool isSilent() const noexcept;

    /** The samples as a one-channel audio buffer that refers to them (empty when there are none). */
    AudioSampleBuffer toAudioBuffer() const;

    /** The buffer this one is a view of, if any. */
    VariantBuffer* getReferencedBuffer() const noexcept { return referencedBuffer.get(); }

    //==============================================================================
    /** Checked access used by the interpreter's subscripts; throw String on a bad index. */
    float getSampleChecked(int index) const;
    void setSampleChecked(int index, float value);
    float& sampleReference(int index);

    /** "Buffer (size: N)" and, with samples, ", Max: x, RMS: y" with three decimals. */
    String toDebugString() const;

    //==============================================================================
    // In-place operations behind the interpreter's + - * << >> with a buffer on the left.
    // Numbers that are zero, subnormal, infinite or NaN count as 0. Throw String on a too
    // small second buffer.
    void addValue(float value);
    void addBuffer(const VariantBuffer& other);
    void subtractValue(float value);
    void subtractBuffer(const VariantBuffer& other);
    void multiplyValue(float value);
    void multiplyBuffer(const VariantBuffer& other);
    void fillWith(float value);
    void copyFromBuffer(const VariantBuffer& other);
    void copyToBuffer(VariantBuffer& destination) const;

    //==============================================================================
    // Script methods (also reachable through var::call on a buffer value).
    void normalise();
    String toCharString(int numChars, float minValue, float maxValue) const;
    int indexOfPeak(int start, int numSamples) const;
    String toBase64() const;

    /** True when samples were read. Refuses text whose size prefix is negative, not a
        number, or claims more bytes than the text carries, without allocating it; throws
        "Too big" above maxBase64Bytes. */
    bool fromBase64(const String& text);

    float getMagnitude(int start, int numSamples) const;
    float getRMSLevel(int start, int numSamples) const;
    Ptr trim(int startOffset, int endOffset) const;
    Range<float> getPeakRange(int start, int numSamples) const;

    /** A copy that owns its samples. */
    DynamicObject::Ptr clone() override;

    //==============================================================================
    /** The script object registered under "Buffer": creates buffers and hands out
        views from a pool of 64 pre-made buffers. */
    class Factory : public DynamicObject
    {
    public:
        static constexpr int poolSize = 64;

        /** Whether a buffer of that many bytes may be made: the script engine's check of its
            memory, which lives above this layer. */
        using AllocationCheck = bool (*)(size_t numBytes);

        /** With a check, every buffer "create" makes is asked for first; without, only the
            system's refusal stops one. */
        explicit Factory(AllocationCheck mayAllocate = nullptr);

        /** "create": size samples, or an empty buffer for a size of 0 or less; "Out of memory"
            as a thrown String when the check or the system refuses the samples. */
        var create(int size) const;

        /** "referTo": a pooled buffer nobody else holds, turned into a view of other. */
        var referTo(const var& other, int offset, int numSamples);

        int getNumPooledBuffersInUse() const noexcept;

    private:
        ReferenceCountedArray<VariantBuffer> pool;
        AllocationCheck mayAllocate;

        JUCE_DECLARE_NON_COPYABLE(Factory)
    };

private:
    struct Span
    {
        float* data = nullptr;
        int size = 0;
    };

    Span getSpan() const noexcept;
    Span getWritableSpan() noexcept;
    void registerMethods();
    void releaseStorage();
    bool wouldReferToItself(const VariantBuffer* other) const noexcept;

    [[noreturn]] void throwIndexError(const char* what, int index) const;

    AudioSampleBuffer buffer;       // owned storage, or a channel pointing at plain memory
    int size = 0;                   // owned / plain memory: sample count; view: requested length
    Ptr referencedBuffer;           // set for views; keeps the other buffer alive
    int viewOffset = 0;
    bool looksAtPlainMemory = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(VariantBuffer)
    JUCE_DECLARE_NON_COPYABLE(VariantBuffer)
};
} // namespace juce

namespace mivo
{
/** How engine code (the script interpreter first of all) recognises a buffer in a var.

    A stock juce::var has no buffer kind: a buffer travels as an object (isObject() is
    true) whose object is a juce::VariantBuffer. Ask isBuffer() before getBuffer().
*/
struct VariantBufferHelpers
{
    /** True when the value holds a juce::VariantBuffer. */
    static bool isBuffer(const juce::var& value) noexcept;

    /** The buffer the value holds, or null. */
    static juce::VariantBuffer* getBuffer(const juce::var& value) noexcept;

    /** The interpreter's operators that a buffer on the left handles in place. */
    enum class Operator
    {
        add,         // +
        subtract,    // -
        multiply,    // *
        copyIn,      // <<
        copyOut      // >>
    };

    /** Applies the operator in place when left holds a buffer; the right operand is a
        number or another buffer ("copyOut" with a number does nothing). Returns false,
        changing nothing, when left is not a buffer. Throws juce::String on errors. */
    static bool applyOperator(Operator op, const juce::var& left, const juce::var& right);

    /** A script number as a sample value: zero, subnormal, infinite and NaN become 0. */
    static float toSampleValue(const juce::var& value) noexcept;
};
} // namespace mivo
