#pragma once

#include "toolkit/complex_data/ComplexDataUIBase.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace mivo
{
class RingBufferComponentBase;

/** A display ring buffer: the audio side writes samples, displays read a chronological copy.

    This is the toolkit's part of it: writing, clearing, resizing and the read buffer. What a
    buffer holds and how it is drawn is decided by its property object.
*/
class SimpleRingBuffer : public ComplexDataUIBase,
                         public ComplexDataUIUpdaterBase::EventListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SimpleRingBuffer>;

    static constexpr int maxChannels = 16;
    static constexpr int singleWritesPerDisplayUpdate = 1025;

    class WriterBase
    {
    public:
        virtual ~WriterBase() { masterReference.clear(); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(WriterBase)
    };

    /** Validates and describes the buffer's dimensions. */
    class PropertyObject : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<PropertyObject>;

        explicit PropertyObject(WriterBase* w = nullptr) : writer(w) {}
        ~PropertyObject() override = default;

        virtual int getTypeId() const { return 0; }

        /** The display that fits the data: the modulation plotter unless a kind draws its own,
            null with the engine alone. The caller owns it. */
        virtual RingBufferComponentBase* createComponent();

        using DisplayMaker = RingBufferComponentBase* (*)();

        /** Set by the interface library while it loads: the display of the base kind. */
        static void setDefaultDisplayMaker(DisplayMaker maker);

        /** Corrects value in place: "BufferLength" 512..131072, "NumChannels" 1..2.
            True when the value was already valid; false for any other id (value untouched). */
        virtual bool validateInt(const juce::Identifier& id, int& value) const;

        virtual bool isModulationDisplay() const { return false; }

        /** Changes the copy a read just made; nothing by default. */
        virtual void postProcessReadBuffer(juce::AudioSampleBuffer&) {}

        void setRingBuffer(SimpleRingBuffer* b) { buffer = b; }
        SimpleRingBuffer* getRingBuffer() const { return buffer.get(); }
        WriterBase* getWriter() const { return writer.get(); }

        /** "BufferLength" and "NumChannels" of the live buffer; anything else, or either without
            a buffer, is undefined. */
        virtual juce::var getProperty(const juce::Identifier& id) const;

        /** Stores the value, then resizes a live buffer for a "BufferLength" or "NumChannels"
            above 0. */
        virtual void setProperty(const juce::Identifier& id, const juce::var& value);

        /** The ids set so far, in the order they were first set. */
        juce::Array<juce::Identifier> getPropertyIds() const;
        const juce::NamedValueSet& getStoredProperties() const noexcept { return properties; }

        /** The first channel of the read buffer over the sample range as a line through the
            larger magnitude of each step, fitted into the target area; sub-paths at the range's
            ends and the start value make its bounds span the whole value range. */
        virtual juce::Path createPath(juce::Range<int> sampleRange, juce::Range<float> valueRange,
                                      juce::Rectangle<float> targetBounds, double startValue) const;

    protected:
        juce::NamedValueSet properties;

    private:
        juce::WeakReference<WriterBase> writer;
        juce::WeakReference<SimpleRingBuffer> buffer;
    };

    SimpleRingBuffer();
    ~SimpleRingBuffer() override;

    // Ring buffer contents are never stored.
    bool restoreFromText(const juce::String&) override { return true; }
    juce::String exportAsText() const override { return {}; }

    /** Its own first listener: a content event sizes the read buffer, any other refreshes it
        by a read (and the property object's post-processing once others hold the buffer). */
    void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    /** Display side: a chronological copy (oldest first for rings of 4096 samples or more,
        shorter ones as they lie), non-finite and denormal values as 0, into as many channels and
        samples as both buffers have; the newest samples when the destination is shorter. Returns
        the samples written since the last read, or 0 without copying while a resize runs. */
    int read(juce::AudioSampleBuffer& destination);

    const juce::CriticalSection& getReadBufferLock() const noexcept { return readBufferLock; }

    /** Audio side. Skips the write while another thread resizes. Writes longer than the buffer
        keep only the newest length samples. */
    void writeValue(float value, int numSamples = 1);

    /** Audio side: writes a range of a buffer, channel c into channel c (the last source channel
        fills the rest). Same skipping and wrapping as writeValue(). */
    void write(const juce::AudioSampleBuffer& source, int startSample, int numSamples);

    void clear();

    /** Validates both numbers through the property object, then reallocates if they changed. */
    void resizeBuffer(int numChannels, int numSamples);

    /** Sizes b like the ring (the read buffer through new script buffers); any other b gets memory of its own. */
    void setupReadBuffer(juce::AudioSampleBuffer& b);

    /** Installs the property object, sizes the buffer from what it stored when the buffer has no
        size yet, and clears the storage (also when it is the current object). */
    void setPropertyObject(PropertyObject::Ptr p);
    PropertyObject::Ptr getPropertyObject() const { return properties; }

    /** Replaces the property object when its type is not the requested one: the node library's
        kind for that id, or the base object for an id it does not know. */
    void refreshPropertyObject();

    /** A new property object of the kind with that id for the writer; null for an id no kind
        has (0 among them). */
    static PropertyObject::Ptr createPropertyObject(int typeId, WriterBase* writer);

    juce::Array<juce::Identifier> getIdentifiers() const;
    juce::var getProperty(const juce::Identifier& id) const;
    void setProperty(const juce::Identifier& id, const juce::var& value);

    /** The kind of property object the writer wants; read by refreshPropertyObject(). */
    int requestedTypeId = 0;

    void attachWriter(WriterBase* w) { writer = w; }
    WriterBase* getAttachedWriter() const { return writer.get(); }
    void setWriter(WriterBase* w) { attachWriter(w); }

    void setSampleRate(double r) { sampleRate = r; }
    double getSampleRate() const noexcept { return sampleRate; }
    void setSamplerate(double r) { setSampleRate(r); }
    double getSamplerate() const noexcept { return getSampleRate(); }

    const juce::AudioSampleBuffer& getReadBuffer() const { return readBuffer; }
    const juce::AudioSampleBuffer& getWriteBuffer() const { return storage; }
    const juce::Array<juce::var>& getScriptBuffers() const { return scriptBuffers; }

    bool isActive() const noexcept { return active.load(); }
    void setActive(bool shouldBeActive) noexcept { active.store(shouldBeActive); }

    int getNumAvailable() const noexcept { return numAvailable.load(); }
    int getWriteIndex() const noexcept { return writeIndex.load(); }
    bool isBeingWritten() const noexcept { return beingWritten.load(); }

private:
    void resetCounters() noexcept;

    /** The stored write index, or 0 when it is out of range (the caller holds the lock). */
    int currentWriteIndex() const noexcept;

    /** Writes the newest samples of numSamples from the write index on, wrapping at the end:
        writePiece(channel, destination, sourceOffset, count) fills each contiguous piece. Then
        advances the index and the count and posts the position. The caller holds the lock. */
    template <typename F>
    void writeWrapped(int wi, int numSamples, F&& writePiece);

    juce::CriticalSection readBufferLock;
    bool notifyingResize = false;
    juce::WeakReference<WriterBase> writer;
    PropertyObject::Ptr properties;
    double sampleRate = -1.0;
    std::atomic<bool> active { true };

    juce::AudioSampleBuffer readBuffer;
    float* channelData[maxChannels] = {};
    juce::Array<juce::var> scriptBuffers;

    std::atomic<bool> beingWritten { false };
    std::atomic<int> numAvailable { 0 };
    std::atomic<int> writeIndex { 0 };
    juce::AudioSampleBuffer storage;
    int singleWriteCounter = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SimpleRingBuffer)
};
} // namespace mivo
