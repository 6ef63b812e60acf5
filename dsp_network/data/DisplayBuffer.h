#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/data/ExternalData.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"

#include <functional>

namespace scriptnode::data
{
/** The property objects of display ring buffers by id: node types that draw their own kind of
    display register a creator for their id once (1000, the modulation plotter, comes with the
    interface library). */
struct RingBufferPropertyFactory
{
    using Creator = std::function<mivo::SimpleRingBuffer::PropertyObject::Ptr (mivo::SimpleRingBuffer::WriterBase*)>;

    /** The first creator for an id stays. */
    static void registerCreator (int id, Creator c);
    /** A new property object for the id, or null for an id nobody registered. */
    static mivo::SimpleRingBuffer::PropertyObject::Ptr createPropertyObject (int id, mivo::SimpleRingBuffer::WriterBase* writer);
};

/** The displays of ring-buffer kinds by property-object id. They are components, made by the
    interface library, which registers one per kind when it loads; with the engine alone no kind
    has a display. */
struct RingBufferDisplays
{
    using Creator = mivo::RingBufferComponentBase* (*) ();

    /** The first creator for an id stays. */
    static void registerDisplay (int id, Creator c);
    /** A new display for the kind (owned by the caller), or null when none is registered. */
    static mivo::RingBufferComponentBase* create (int id);
};

/** A property object with a named-value set; setting "BufferLength" or "NumChannels" resizes a
    bound buffer. The modulation plotter's (id 1000) is one with 65536 samples on one channel. */
class NamedRingBufferProperties : public mivo::SimpleRingBuffer::PropertyObject
{
public:
    NamedRingBufferProperties (mivo::SimpleRingBuffer::WriterBase* w, int typeId, int bufferLength = 0, int numChannels = 0);

    int getTypeId() const override { return typeId; }
    bool validateInt (const juce::Identifier& id, int& value) const override;
    bool isModulationDisplay() const override { return typeId == 1000; }

    void setProperty (const juce::Identifier& id, const juce::var& value) override;

    /** Turns what the buffer holds into what its display draws (in place, on the message thread);
        the plain buffers show their samples as they are. */
    virtual void transformReadBuffer (juce::AudioSampleBuffer&) {}
    juce::var getProperty (const juce::Identifier& id) const override { return properties[id]; }
    const juce::NamedValueSet& getProperties() const { return properties; }

private:
    const int typeId;
};

/** The node side of a display buffer: the node becomes the bound ring buffer's writer, gives it
    the property object of its kind and its channel count and sample rate, and writes one value
    per call from the audio thread. */
class display_buffer_base : public data::base, public mivo::SimpleRingBuffer::WriterBase
{
public:
    display_buffer_base() = default;
    ~display_buffer_base() override;

    void setExternalData (const snex::ExternalData& d, int index) override;
    virtual void prepare (PrepareSpecs ps);

    /** The property-object id this node's buffers use (1000, the modulation plotter). */
    virtual int getPropertyObjectId() const { return 1000; }

    /** Installs the property object of getPropertyObjectId() unless the buffer has one of that id. */
    virtual void setRingBufferPropertyId (mivo::SimpleRingBuffer::Ptr b);

    /** Audio thread: writes when the buffer is active or this node is its writer; never waits.
        Nodes call it per frame, and most have no display: that test is inline. */
    bool writeToBuffer (double value, int numSamples)
    {
        return rb != nullptr && writeToBoundBuffer (value, numSamples);
    }

    /** Any thread: posts the position a display highlights (asynchronous, never waits). */
    void postDisplayIndex (float position);

    /** Any thread: tells the display that a setting it draws changed (asynchronous). */
    void postContentChange (int index);

    mivo::SimpleRingBuffer* getRingBuffer() const noexcept { return rb.get(); }
    const snex::ExternalData& getExternalData() const noexcept { return externalData; }

protected:
    snex::ExternalData externalData;
    mivo::SimpleRingBuffer::Ptr rb;
    PrepareSpecs lastSpecs;

private:
    bool writeToBoundBuffer (double value, int numSamples);
};
} // namespace scriptnode::data
