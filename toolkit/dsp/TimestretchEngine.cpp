#include "toolkit/dsp/TimestretchEngine.h"

#include <rubberband/RubberBandStretcher.h>

namespace mivo
{
const juce::Identifier rubberband_stretcher::engineId ("rubberband");
const juce::Identifier rubberband_stretcher::legacyEngineId ("signalsmith");

namespace
{
constexpr int discardSize = 16384;

RubberBand::RubberBandStretcher::Options getOptions()
{
    using RB = RubberBand::RubberBandStretcher;
    return RB::OptionProcessRealTime | RB::OptionEngineFaster
           | RB::OptionThreadingNever;
}
} // namespace

rubberband_stretcher::rubberband_stretcher()
{
    configure (2, 44100.0);
}

rubberband_stretcher::~rubberband_stretcher() = default;

void rubberband_stretcher::configure (int newNumChannels, double newSampleRate)
{
    const int channels = juce::jlimit (1, 2, newNumChannels);
    const double rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    // Building the library's stretcher again costs milliseconds: the same layout only resets it.
    if (stretcher != nullptr && channels == numChannels && rate == sampleRate)
    {
        reset();
        return;
    }

    numChannels = channels;
    sampleRate = rate;

    stretcher = std::make_unique<RubberBand::RubberBandStretcher> ((size_t) juce::roundToInt (sampleRate), (size_t) numChannels,
                                                                   getOptions(), currentTimeRatio, currentPitchScale);
    stretcher->setMaxProcessSize ((size_t) maxChunkSize);

    discardMemory.assign ((size_t) (discardSize * 2), 0.0f);
    channelPointers.assign (2, nullptr);

    // The library makes some of its state at the first blocks it processes; run silence through it at the
    // ratios in use here, so that the audio thread later finds everything made.
    std::vector<float> silence ((size_t) maxChunkSize * 2, 0.0f);
    const float* in[2] = { silence.data(), silence.data() + maxChunkSize };
    outputEnabled = false;

    for (double ratio : { 1.0, 0.5, 2.0, 1.0 })
    {
        setTimeRatio (ratio);

        for (int i = 0; i < 8; ++i)
        {
            stretcher->process (in, (size_t) maxChunkSize, false);
            retrieve (nullptr, 0, (int) (maxChunkSize * ratio) + 4096);
        }
    }

    reset();
}

void rubberband_stretcher::reset()
{
    stretcher->reset();
    outputEnabled = true;
}

void rubberband_stretcher::setTimeRatio (double outputPerInput)
{
    // Changes of the ratio are cheap in the real-time mode; skip the call when nothing changed.
    if (outputPerInput > 0.0 && std::isfinite (outputPerInput) && outputPerInput != currentTimeRatio)
    {
        currentTimeRatio = outputPerInput;
        stretcher->setTimeRatio (outputPerInput);
    }
}

void rubberband_stretcher::retrieve (float* const* output, int offset, int numOutput)
{
    int done = 0;

    while (done < numOutput)
    {
        const int available = juce::jmax (0, stretcher->available());

        if (available == 0)
            break;

        const int n = juce::jmin (available, numOutput - done, discardSize);

        if (outputEnabled)
        {
            for (int c = 0; c < numChannels; ++c)
                channelPointers[(size_t) c] = output[c] + offset + done;
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                channelPointers[(size_t) c] = discardMemory.data() + (size_t) c * discardSize;
        }

        stretcher->retrieve (channelPointers.data(), (size_t) n);
        done += n;
    }

    // Not enough output yet (the start of a note): silence rather than old data.
    if (outputEnabled && done < numOutput)
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (output[c] + offset + done, numOutput - done);
}

void rubberband_stretcher::process (const float* const* input, int numInput, float* const* output, int numOutput)
{
    if (numInput <= 0)
    {
        retrieve (output, 0, numOutput);
        return;
    }

    setTimeRatio ((double) numOutput / (double) numInput);

    const float* chunk[2] = {};
    int consumed = 0;
    int written = 0;

    while (consumed < numInput)
    {
        const int n = juce::jmin (maxChunkSize, numInput - consumed);

        for (int c = 0; c < numChannels; ++c)
            chunk[c] = input[c] + consumed;

        stretcher->process (chunk, (size_t) n, false);
        consumed += n;

        // Hand out what belongs to this part of the input, so the library's output queue never grows.
        const int due = (int) ((juce::int64) numOutput * consumed / numInput);
        retrieve (output, written, due - written);
        written = due;
    }
}

void rubberband_stretcher::setTransposeSemitones (double semitones, double tonalityLimit)
{
    setTransposeFactor (std::pow (2.0, (double) (float) semitones / 12.0), tonalityLimit);
}

void rubberband_stretcher::setTransposeFactor (double factor, double)
{
    if (factor > 0.0 && std::isfinite (factor) && factor != currentPitchScale)
    {
        currentPitchScale = factor;
        stretcher->setPitchScale (factor);
    }
}

double rubberband_stretcher::getLatency (double ratio) const
{
    // The library pads the input and delays the output; both in input samples at this ratio.
    return (double) stretcher->getPreferredStartPad() + (double) stretcher->getStartDelay() * juce::jmax (0.0, ratio);
}
} // namespace mivo
