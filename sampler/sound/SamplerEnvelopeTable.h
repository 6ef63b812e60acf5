#pragma once

#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/complex_data/Table.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace juce
{
class VariantBuffer;
}

namespace mivo
{
/** A gain, pitch or low-pass envelope drawn over a zone's sample file. The curve is stored as text
    in the zone's "GainTable", "PitchTable" or "LowPassTable"; voices read a lookup with one mapped
    value per 32 frames of the file at their play position. */
class SamplerEnvelopeTable : public ComplexDataUIUpdaterBase::EventListener,
                             private juce::Timer
{
public:
    enum Type
    {
        Gain = 0,
        Pitch,
        LowPass,
        numTypes
    };

    static constexpr int framesPerValue = 32;
    static constexpr int rebuildDelayMs = 200;

    /** What the envelope reads of its zone. */
    struct Host
    {
        virtual ~Host() = default;

        /** Frames in the first microphone's file; 0 when it is missing. */
        virtual int getEnvelopeFileLength() const = 0;

        /** The zone's "SampleStart" and "SampleEnd". */
        virtual juce::Range<int> getEnvelopeSampleRange() const = 0;

        /** The first streaming sound's loop in file frames; empty when the loop is off. */
        virtual juce::Range<int> getEnvelopeLoopRange() const = 0;

        /** Stores the curve text in the zone's property of the type (with undo). */
        virtual void storeEnvelopeText (Type type, const juce::String& text) = 0;

        virtual juce::UndoManager* getEnvelopeUndoManager() const { return nullptr; }

        /** The engine's sample rate, for the offline low-pass. */
        virtual double getEnvelopeSampleRate() const { return 44100.0; }
        virtual PooledUIUpdater* getEnvelopeUpdater() const { return nullptr; }

        /** A new reader over the zone's first microphone position for a waveform display, or null. */
        virtual std::unique_ptr<juce::AudioFormatReader> createEnvelopeDisplayReader() { return nullptr; }
    };

    /** A display that shows the zone with this envelope; after each rebuild it gets a fresh reader
        of the zone (on the message thread) so that it redraws. */
    struct WaveformDisplay
    {
        virtual ~WaveformDisplay() = default;
        virtual void setEnvelopeReader (std::unique_ptr<juce::AudioFormatReader> reader) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (WaveformDisplay)
    };

    /** The curve heights an editor's reset restores: flat at the neutral value of the type. */
    static float getDefaultCurveValue (Type type) noexcept { return type == LowPass ? 1.0f : 0.5f; }

    SamplerEnvelopeTable (Host& host, Type type, const juce::String& curveText);
    ~SamplerEnvelopeTable() override;

    /** Audio thread: the lookup value at a voice's position (frames from the zone's start). Never
        waits: while a rebuild holds the lock it returns 1. */
    float getValue (double voiceUptime) const noexcept;

    /** Applies the envelope offline to a buffer whose first frame is frame startOffset of the file.
        Gain scales, pitch resamples, the low-pass filters with an envelope filter of its own. */
    void processBuffer (juce::AudioSampleBuffer& buffer, int startOffset) const;

    /** processBuffer from offset 0 on one script buffer, or on two as a stereo pair (the shorter
        length counts). A script buffer keeps its size: a pitch envelope's result is cut or padded
        with silence. Nothing happens while the zone's sample range is empty. */
    void processScriptBuffers (juce::VariantBuffer* left, juce::VariantBuffer* right) const;

    /** Rebuilds the lookup from the curve and the zone's current file and range. */
    void rebuildLookupTable();

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    /** The mapped value of a curve value 0..1 for a type. */
    static float mapValue (Type type, float curveValue) noexcept;

    /** The display text of a curve value 0..1 for a type. */
    static juce::String getValueText (Type type, float curveValue);

    static juce::Identifier getPropertyId (Type type);

    /** Message thread. The display is held weakly; null detaches it. */
    void setWaveformDisplay (WaveformDisplay* display);

    /** The zone's undo manager, for editors of the curve's points. */
    juce::UndoManager* getUndoManager() const { return host.getEnvelopeUndoManager(); }

    SampleLookupTable& getTable() noexcept { return *table; }
    int getNumLookupValues() const noexcept { return numLookupValues; }
    Type getType() const noexcept { return type; }

private:
    /** Exposes the curve renderer so the lookup can hold any number of values. */
    struct Curve : public SampleLookupTable
    {
        void render (float* data, int numValues) const { renderLookup (data, numValues); }
    };

    void timerCallback() override;
    void refreshWaveformDisplay();

    Host& host;
    const Type type;
    juce::ReferenceCountedObjectPtr<Curve> table;
    juce::Range<int> sampleRange;
    juce::WeakReference<WaveformDisplay> waveformDisplay;

    mutable ReadWriteSpinLock lock;
    std::vector<float> lookupValues;
    int numLookupValues = 0;
    bool constructed = false;

    JUCE_DECLARE_NON_COPYABLE (SamplerEnvelopeTable)
};
} // namespace mivo
