#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo
{
/** The analysis window, stored and passed as a plain int (spectrogram parameters and
    the analyser hold these numbers, not the names). */
namespace WindowType
{
enum ID : int
{
    Rectangle = 0,
    Triangle = 1,
    Hamming = 2,
    Hann = 3,
    BlackmanHarris = 4,
    Kaiser = 5,
    FlatTop = 6,
    numWindowTypes
};
} // namespace WindowType

/** "Rectangle", "Triangle", "Hamming", "Hann", "Blackman Harris", "Kaiser", "FlatTop";
    an empty string for any other value. */
juce::String getWindowTypeName(int windowType);

/** All seven types in value order. */
juce::Array<int> getAvailableWindowTypes();

/** Multiplies data in place by the window. With normalise set the window is scaled so
    that its values sum to its length. Rectangle leaves the data untouched; a value
    outside the catalogue sets the data to zero. */
void applyWindow(int windowType, float* data, int numSamples, bool normalise);

/** Windows the first half of channel 0: the time-domain input of a real-only FFT
    laid out in 2N floats. */
void applyWindowToBuffer(int windowType, juce::AudioBuffer<float>& buffer, bool normalise);

/** Magnitude of each interleaved (re, im) pair of channel 0 of source. */
void toMagnitudes(const juce::AudioBuffer<float>& complexSource, juce::AudioBuffer<float>& destination);

/** Phase in radians of each interleaved (re, im) pair of channel 0 of source. */
void toPhases(const juce::AudioBuffer<float>& complexSource, juce::AudioBuffer<float>& destination);

/** Builds interleaved (re, im) pairs from phases and magnitudes. */
void toComplex(const juce::AudioBuffer<float>& phases, const juce::AudioBuffer<float>& magnitudes,
               juce::AudioBuffer<float>& complexDestination);

/** Scales a spectrum by 2 / N (and to decibels, floor -100), or undoes that. */
void scaleFrequencyOutput(juce::AudioBuffer<float>& buffer, bool convertToDecibels, bool inverse);

/** x position of a frequency on a logarithmic 20 Hz to 20 kHz axis of the given width
    (2.5 pixels of margin on either side). */
float getXForFrequency(float frequency, float width);

/** The inverse of getXForFrequency. */
float getFrequencyForX(float x, float width);
} // namespace mivo
