#pragma once

#include "dsp_network/data/DisplayBuffer.h"
#include "toolkit/events/MivoEvent.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/notifications/SuspendableTimer.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <type_traits>

namespace scriptnode::analyse
{
namespace Helpers
{
/** The ring-buffer property object of an analyser: its named properties and how it sizes the
    buffer it describes. Setting "BufferLength" or "NumChannels" (above 0) resizes the buffer,
    which validates the numbers through validateInt(). Message thread. */
class AnalyserProperties : public mivo::SimpleRingBuffer::PropertyObject
{
public:
    AnalyserProperties(mivo::SimpleRingBuffer::WriterBase* w, int typeId);

    int getTypeId() const override { return typeId; }

    void setProperty(const juce::Identifier& id, const juce::var& value) override;
    juce::var getProperty(const juce::Identifier& id) const override;
    /** Sizes a buffer that just got this object (it keeps its size by default). */
    virtual void initialiseForBuffer(mivo::SimpleRingBuffer& b);

    const juce::NamedValueSet& getProperties() const noexcept { return properties; }

private:
    const int typeId;
};

/** The spectrum analyser's buffer: one channel of 1024 .. 32768 samples (a power of two), read as
    a smoothed magnitude spectrum on the message thread. */
class FFT : public AnalyserProperties
{
public:
    static constexpr int typeId = 3001;

    explicit FFT(mivo::SimpleRingBuffer::WriterBase* w = nullptr);

    bool validateInt(const juce::Identifier& id, int& value) const override;
    void setProperty(const juce::Identifier& id, const juce::var& value) override;
    juce::var getProperty(const juce::Identifier& id) const override;
    void initialiseForBuffer(mivo::SimpleRingBuffer& b) override;

    /** Turns n samples of channel 0 (n a power of two) into bin magnitudes in place: entry k - 1
        holds bin k for k = 1 .. n/2 - 1, scaled by 1/n and smoothed against the last read. */
    void transformReadBuffer(juce::AudioBuffer<float>& b);

    /** The spectrum of the buffer's read data over a logarithmic 20 Hz .. 20 kHz axis; empty for
        an area of 5 pixels or less. Never reads past the data. */
    juce::Path createPath(juce::Rectangle<float> area) const;

    int windowType = 4;
    bool useLogarithmicFreqAxis = true, useDecibelScale = true, usePeakDecay = false;
    float decibelMin = -50.0f, decibelMax = 0.0f, yGamma = 1.0f, decay = 0.7f;

private:
    void computeWindow(int n);
    void postContentChange();
    float mapY(float v, float height) const noexcept;

    juce::HeapBlock<float> window;
    int windowSize = 0;
    juce::AudioBuffer<float> lastValues, work;
    bool lastValuesClear = true;
    std::unique_ptr<juce::dsp::FFT> fft;
};

/** The oscilloscope's buffer: 1 or 2 channels of 128 .. 65536 samples. */
class Oscilloscope : public AnalyserProperties
{
public:
    static constexpr int typeId = 3002;

    explicit Oscilloscope(mivo::SimpleRingBuffer::WriterBase* w = nullptr);

    bool validateInt(const juce::Identifier& id, int& value) const override;
    void initialiseForBuffer(mivo::SimpleRingBuffer& b) override;

    /** The waveform of each channel in its own stripe of the area (maxima, and for wide views the
        minima too). */
    juce::Path createPath(juce::Rectangle<float> area) const;
};

/** The goniometer's buffer: 2 channels of 512 .. 32768 samples. */
class GonioMeter : public AnalyserProperties
{
public:
    static constexpr int typeId = 3003;

    explicit GonioMeter(mivo::SimpleRingBuffer::WriterBase* w = nullptr);

    bool validateInt(const juce::Identifier& id, int& value) const override;
};

/** A node that feeds a display buffer. */
class AnalyserDataProvider : public data::display_buffer_base
{
public:
    static constexpr int NumDisplayBuffers = 1;
};

/** Registers the three property objects by their ids (once; called by the node library). */
void registerPropertyObjects();
} // namespace Helpers

/** An analyser node: copies the audio it sees into its display buffer and leaves the audio as it
    is; the buffer's property object (T) decides size and drawing. The oscilloscope also follows
    note-ons: the buffer becomes a power-of-two multiple of the note's period, resized on the
    message thread. One voice only. */
template <class T>
class analyse_base : public Helpers::AnalyserDataProvider,
                     public mivo::LockfreeAsyncUpdater
{
public:
    static constexpr bool isOscilloscope = std::is_same_v<T, Helpers::Oscilloscope>;

    static juce::Identifier getStaticId()
    {
        if constexpr (std::is_same_v<T, Helpers::FFT>)
        {
            static const juce::Identifier id = mivo::IdentifierTable::get("fft");
            return id;
        }
        else if constexpr (isOscilloscope)
        {
            static const juce::Identifier id = mivo::IdentifierTable::get("oscilloscope");
            return id;
        }
        else
        {
            static const juce::Identifier id = mivo::IdentifierTable::get("goniometer");
            return id;
        }
    }

    static juce::String getDescription()
    {
        if constexpr (std::is_same_v<T, Helpers::FFT>)
            return "A FFT analyser";
        else if constexpr (isOscilloscope)
            return "an oscilloscope with optional MIDI input sync";
        else
            return "A goniometer (stereo correlation display).";
    }
    static constexpr bool isProcessingMivoEvent() { return isOscilloscope; }

    int getPropertyObjectId() const override { return T::typeId; }

    void setRingBufferPropertyId(mivo::SimpleRingBuffer::Ptr b) override
    {
        if (b == nullptr)
            return;

        auto current = b->getPropertyObject();

        if (current != nullptr && current->getTypeId() == T::typeId)
            return;

        auto p = mivo::SimpleRingBuffer::PropertyObject::Ptr(new T(this));
        b->setPropertyObject(p);
        static_cast<T*>(p.get())->initialiseForBuffer(*b);
    }

    void reset()
    {
        if (rb != nullptr)
            rb->clear();
    }

    void process(ProcessDataDyn& d)
    {
        if (rb == nullptr || (! rb->isActive() && rb->getAttachedWriter() != this))
            return;

        constexpr int maxWritten = std::is_same_v<T, Helpers::FFT> ? 1 : 2;
        const int numChannels = juce::jmin(maxWritten, d.getNumChannels());

        if (numChannels < 1)
            return;

        // Refers to the block's channels: no allocation for so few.
        const juce::AudioBuffer<float> view(d.getRawDataPointers(), numChannels, d.getNumSamples());
        rb->write(view, 0, d.getNumSamples());
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>&)
    {
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        if constexpr (isOscilloscope)
        {
            if (! e.isNoteOn() || rb == nullptr)
                return;

            double samples = rb->getSampleRate() / e.getFrequency();

            while (samples < 128.0 && samples != 0.0 && std::isfinite(samples))
                samples *= 2.0;

            pendingBufferLength.store(std::isfinite(samples) ? juce::roundToInt(samples) : 0);
            triggerAsyncUpdate();
        }
        else
        {
            juce::ignoreUnused(e);
        }
    }

    /** Message thread: applies the length the last note-on asked for. */
    void handleAsyncUpdate() override
    {
        if (rb != nullptr)
            rb->resizeBuffer(2, pendingBufferLength.load());
    }

    int getPendingBufferLength() const noexcept { return pendingBufferLength.load(); }

private:
    std::atomic<int> pendingBufferLength { 0 };
};

using fft = analyse_base<Helpers::FFT>;
using oscilloscope = analyse_base<Helpers::Oscilloscope>;
using goniometer = analyse_base<Helpers::GonioMeter>;
} // namespace scriptnode::analyse
