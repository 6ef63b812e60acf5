#include "toolkit/dsp/TimestretchEngine.h"

#include "toolkit/identifiers/IdentifierTable.h"

#include <rubberband/RubberBandStretcher.h>

namespace mivo
{
const juce::Identifier rubberband_stretcher::engineId = IdentifierTable::get("rubberband");
const juce::Identifier rubberband_stretcher::legacyEngineId = IdentifierTable::get("signalsmith");

namespace
{
constexpr int discardSize = 16384;

// The library output a transposed call keeps ahead of its resampler, per channel.
constexpr int shiftSize = 16384;
constexpr int shiftHeadroom = 4;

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
                                                                   getOptions(), currentTimeRatio, 1.0);
    stretcher->setMaxProcessSize ((size_t) maxChunkSize);

    discardMemory.assign ((size_t) (discardSize * 2), 0.0f);
    shiftMemory.assign ((size_t) (shiftSize * 2), 0.0f);
    channelPointers.assign (2, nullptr);

    // The library makes some of its state at the first blocks it processes; run silence through it at the
    // ratios in use here, so that the audio thread later finds everything made.
    std::vector<float> silence ((size_t) maxChunkSize * 2, 0.0f);
    const float* in[2] = { silence.data(), silence.data() + maxChunkSize };
    outputEnabled = false;

    // The extremes size its buffers for every ratio between them.
    for (double ratio : { 1.0, 0.5, minLibraryRatio, 2.0, maxLibraryRatio, 1.0 })
    {
        setTimeRatio (ratio);
        const int chunk = juce::jmin (maxChunkSize, (int) (maxChunkSize * 2 / ratio));

        for (int i = 0; i < 8; ++i)
        {
            stretcher->process (in, (size_t) chunk, false);
            retrieve (nullptr, 0, (int) (chunk * ratio) + 4096);
        }
    }

    reset();
}

void rubberband_stretcher::reset()
{
    stretcher->reset();
    outputEnabled = true;
    shifting = false;
    shiftFill = 0;

    for (auto& s : shifters)
        s.reset();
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

void rubberband_stretcher::feed (const float* const* input, int numInput, float* const* output, int offset, int numOutput)
{
    if (numInput <= 0)
    {
        retrieve (output, offset, numOutput);
        return;
    }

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
        retrieve (output, offset + written, due - written);
        written = due;
    }
}

void rubberband_stretcher::process (const float* const* input, int numInput, float* const* output, int numOutput)
{
    // Once transposed, a note stays on the resampled path until its reset, so that its output runs on.
    shifting = shifting || currentPitchScale != 1.0;

    if (shifting)
    {
        processShifted (input, numInput, output, numOutput);
        return;
    }

    if (numInput > 0)
        setTimeRatio ((double) numOutput / (double) numInput);

    feed (input, numInput, output, 0, numOutput);
}

void rubberband_stretcher::processShifted (const float* const* input, int numInput, float* const* output, int numOutput)
{
    double factor = currentPitchScale;

    if (numInput > 0)
    {
        const double timeRatio = (double) numOutput / (double) numInput;
        factor = juce::jlimit (juce::jmin (1.0, minLibraryRatio / timeRatio), juce::jmax (1.0, maxLibraryRatio / timeRatio), factor);
        setTimeRatio (timeRatio * factor);
    }

    // Parts short enough that their stretched input fits the memory kept ahead of the resampler.
    const int partSize = juce::jlimit (1, discardSize, (int) ((shiftSize - 2 * shiftHeadroom) / factor));
    const bool toOutput = outputEnabled;
    int outDone = 0;
    int inDone = 0;

    while (outDone < numOutput)
    {
        const int part = juce::jmin (partSize, numOutput - outDone);
        const int partInput = numInput > 0 ? (int) ((juce::int64) numInput * (outDone + part) / numOutput) - inDone : 0;
        const int wanted = juce::jlimit (0, shiftSize - shiftFill, (int) std::ceil (part * factor) + shiftHeadroom - shiftFill);

        float* ahead[2] = { shiftMemory.data() + shiftFill, shiftMemory.data() + shiftSize + shiftFill };
        const float* partIn[2] = {};

        for (int c = 0; c < numChannels && numInput > 0; ++c)
            partIn[c] = input[c] + inDone;

        // The stretched input always lands ahead of the resampler; only the resampled output is thrown away.
        outputEnabled = true;
        feed (partIn, partInput, ahead, 0, wanted);
        outputEnabled = toOutput;

        shiftFill += wanted;
        int used = 0;

        for (int c = 0; c < numChannels; ++c)
        {
            float* target = toOutput ? output[c] + outDone : discardMemory.data() + (size_t) c * discardSize;
            used = shifters[c].process (factor, shiftMemory.data() + (size_t) c * shiftSize, target, part);
        }

        used = juce::jmin (used, shiftFill);

        for (int c = 0; c < numChannels; ++c)
        {
            float* memory = shiftMemory.data() + (size_t) c * shiftSize;
            std::memmove (memory, memory + used, sizeof (float) * (size_t) (shiftFill - used));
        }

        shiftFill -= used;
        outDone += part;
        inDone += partInput;
    }
}

void rubberband_stretcher::setTransposeSemitones (double semitones, double tonalityLimit)
{
    setTransposeFactor (std::pow (2.0, (double) (float) semitones / 12.0), tonalityLimit);
}

void rubberband_stretcher::setTransposeFactor (double factor, double)
{
    if (factor > 0.0 && std::isfinite (factor))
        currentPitchScale = juce::jlimit (minTransposeFactor, maxTransposeFactor, factor);
}

double rubberband_stretcher::getLatency (double ratio) const
{
    // The library pads the input and delays the output; both in input samples at this ratio.
    return (double) stretcher->getPreferredStartPad() + (double) stretcher->getStartDelay() * juce::jmax (0.0, ratio);
}
} // namespace mivo
