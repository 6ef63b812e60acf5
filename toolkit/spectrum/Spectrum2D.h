#pragma once

#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

namespace mivo
{
/** A spectrogram: a short-time FFT of channel 0 of a buffer, each bin normalised to the loudest
    value of the analysis, mapped through a decibel window onto a warped frequency axis and
    coloured from a 512-entry table.

    Build one per computation on the holder's worker thread: createSpectrumBuffer(), then
    createSpectrumImage().
*/
class Spectrum2D
{
public:
    /** The colour table shared by every Parameters object of the process. */
    struct LookupTable
    {
        static constexpr int LookupTableSize = 512;

        enum ColourScheme
        {
            BlackWhite = 0,
            Rainbow,
            VioletOrange,
            MivoColours,
            numColourSchemes
        };

        using Colours = std::array<juce::PixelARGB, LookupTableSize>;

        LookupTable();

        /** Rebuilds the table for the scheme; nothing happens when it is the current one. */
        void setColourScheme(int newScheme);
        int getColourScheme() const noexcept { return colourScheme.load(); }

        /** The table entry at c × 512, dimmed to (c × 0.7 + 0.3) of its brightness; opaque. */
        juce::Colour getColour(float proportion) const;

        /** A consistent copy of the table, for drawing many pixels. */
        Colours copyColours() const;

        static juce::Colour getColour(const Colours& table, float proportion) noexcept;
        static juce::PixelARGB getPixel(const Colours& table, float proportion) noexcept;

        /** How often the table has been built; for checking that a repeated scheme is free. */
        int getNumBuilds() const noexcept { return numBuilds.load(); }

    private:
        std::atomic<int> colourScheme { -1 };
        std::atomic<int> numBuilds { 0 };
        mutable juce::SpinLock lock;
        Colours colours {};
    };

    struct Parameters : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Parameters>;

        static constexpr int minDynamicRange = 10;
        static constexpr int minOversampling = 1;
        static constexpr int maxOversampling = 64;

        struct Ids
        {
            static inline const juce::Identifier FFTSize = ::mivo::IdentifierTable::get("FFTSize");
            static inline const juce::Identifier DynamicRange = ::mivo::IdentifierTable::get("DynamicRange");
            static inline const juce::Identifier Oversampling = ::mivo::IdentifierTable::get("Oversampling");
            static inline const juce::Identifier ColourScheme = ::mivo::IdentifierTable::get("ColourScheme");
            static inline const juce::Identifier WindowType = ::mivo::IdentifierTable::get("WindowType");
            static inline const juce::Identifier All = ::mivo::IdentifierTable::get("All");
        };

        Parameters();
        ~Parameters() override;

        /** The value of a parameter, or 0 for an identifier that names none. */
        int getParameter(const juce::Identifier& id) const;

        /** Stores a parameter (limited where needed) and, unless told not to, sends the value
            as passed in, also for an identifier that names no parameter. */
        void setParameter(const juce::Identifier& id, int value, juce::NotificationType n);

        /** FFT order 11 (2048), then ("All", -1) to listeners at once. */
        void initialise();

        LambdaBroadcaster<juce::Identifier, int> broadcaster;

        // Atomic: analyses on worker threads read them while the message thread sets them.
        std::atomic<int> dynamicRange { 110 };
        std::atomic<int> order { 0 };
        std::atomic<int> oversamplingFactor { 4 };
        std::atomic<int> fftSize { 0 };
        std::atomic<int> windowType { 4 };

        juce::SharedResourcePointer<LookupTable> lut;

        /** Choice boxes for the parameters above a legend of the decibel window; a component
            of the interface library. */
        struct Editor;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Parameters)
    };

    /** What shows a spectrogram: it owns the parameters and supplies the mapping curves. */
    struct Holder
    {
        virtual ~Holder();

        virtual Parameters::Ptr getParameters() const = 0;

        /** The decibel window: 1 for the loudest bin, 0 for anything the dynamic range or more below it. */
        virtual float getLevelForMagnitude(float normalisedMagnitude) const;

        /** The frequency warp: the proportion of the drawn bins shown at a vertical proportion. */
        virtual float getFrequencyProportionForY(float yProportion) const;

        JUCE_DECLARE_WEAK_REFERENCEABLE(Holder)
    };

    Spectrum2D(Holder* h, const juce::AudioSampleBuffer& source);

    /** One channel per FFT bin, one sample per frame; empty when the source is shorter than
        the analysis needs or the parameters have no valid FFT size. */
    juce::AudioSampleBuffer createSpectrumBuffer() const;

    /** The spectrogram image: width = frames, height = half the channels. A null image when
        the holder is gone or the buffer is empty. */
    juce::Image createSpectrumImage(const juce::AudioSampleBuffer& spectrum) const;

    Parameters::Ptr parameters;
    juce::WeakReference<Holder> holder;
    const juce::AudioSampleBuffer& originalSource;
};
} // namespace mivo
