#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo
{
/** Time-domain pitch detector: the dynamic wavelet algorithm of Larson and Maddox
    (Haar wavelet levels, distances between extrema, mode of the distance histogram)
    followed by a small tracker that suppresses octave errors across windows.

    The analysis runs at a nominal rate of 44100 Hz; callers rescale to their real rate.
    It allocates work arrays, so it belongs on the message or a loader thread, never on
    the audio thread.
*/
struct PitchDetection
{
    static constexpr double nominalSampleRate = 44100.0;

    /** Tracker state carried across successive windows. */
    struct TrackerState
    {
        double previousPitch = -1.0; // -1: none
        int confidence = 0;          // 0..5
    };

    /** Raw pitch in Hz at the nominal rate, 0 when none is found. Only the largest
        power-of-two prefix of the range is analysed. */
    static double computePitch(const float* samples, int start, int count);

    /** computePitch followed by one tracker step; the tracked pitch or 0. */
    static double trackPitch(TrackerState& state, const float* samples, int start, int count);

    /** The tracker step alone, with a raw pitch (0 means none). */
    static double trackerStep(TrackerState& state, double rawPitch) noexcept;

    /** The analysis window for a sample rate: 132300 / fmin rounded up to a power of two,
        fmin = int(44100 / sampleRate * 50). 4096 at 44100 Hz, 8192 at 88200 Hz. */
    static int getWindowSize(double sampleRate) noexcept;

    /** Windowed analysis of one channel (hop of half a window) with a fresh tracker;
        the median of the per-window results. 0 without a full window or a usable rate. */
    static double detectPitch(const float* samples, int count, double sampleRate);

    /** The same on the first channel of a buffer view; a view without channels or
        samples yields 0. */
    static double detectPitch(const juce::AudioSampleBuffer& firstChannelView, double sampleRate);

    /** The same on the first channel of a node's data view, at the view's sample rate; a view
        without samples or channels (tables, packs, empty slots) yields 0. The caller holds the
        view's data under a read slot. A template, so that the detector needs nothing of the
        node library that defines the view. */
    template <typename DataView>
    static double detectPitch(const DataView& view)
    {
        if (view.dataType != DataView::DataType::AudioFile || view.numChannels <= 0 || view.numSamples <= 0)
            return 0.0;

        const auto first = view.referBlockTo(0);
        return detectPitch(first.data, juce::jmin(first.size, view.numSamples), view.sampleRate);
    }

    /** One tracker step over [start, start + count) of a one- or two-channel buffer
        (two channels are averaged first), scaled by sampleRate / 44100. 0 when no pitch
        is found. The range is clipped to the buffer. */
    static double detectPitchOfRange(const juce::AudioSampleBuffer& buffer, int start, int count, double sampleRate);
};

/** The detector as the script buffers use it: like detectPitchOfRange, but a range
    without a detectable pitch gives -1 scaled by sampleRate / 44100 (so always negative
    for a valid rate); an invalid rate gives -1. */
double detectPitchOfBuffer(const juce::AudioSampleBuffer& buffer, int start, int numSamples, double sampleRate);
} // namespace mivo
