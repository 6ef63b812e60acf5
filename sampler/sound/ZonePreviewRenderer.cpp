/*
 * Renders one zone's audio to a buffer away from the voices and hands it to the preview player.
 * The static start wraps a renderer in a job for the loading thread; renderPreview then picks the
 * engine rate, calls render and passes the result on with a position callback. Inside render the
 * file is read from the start offset, then the zone's settings are applied one by one to the whole
 * buffer, with the loop unrolled last. Static pitch never touches the samples: it goes into the
 * playback rate.
 */
#include "sampler/sound/ZonePreviewRenderer.h"

#include "controller/MainController.h"
#include "controller/samples/SampleManager.h"
#include "controller/services/BufferPreview.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/streaming/StreamingSamplerSound.h"

#include <cmath>
#include <memory>

namespace mivo
{
namespace ids = SamplePropertyIds;

ZonePreviewRenderer::ZonePreviewRenderer (ModulatorSamplerSound::Ptr z, int mic, int offset)
    : zone (std::move (z)), micIndex (mic), startOffset (offset)
{
}

ZonePreviewRenderer::Preview ZonePreviewRenderer::render (double engineSampleRate) const
{
    Preview p;

    if (zone == nullptr)
        return p;

    std::unique_ptr<juce::AudioFormatReader> reader (zone->createAudioReader (micIndex));

    if (reader == nullptr)
        return p;

    // The subtraction is done in 64 bits and then limited to the int range a buffer size needs. A
    // start at 5000 in a file of 4000 frames gives -1000, limited to 0 frames, and the preview is
    // still marked valid.
    const auto length = (juce::int64) reader->lengthInSamples;
    const auto start = juce::jmax ((juce::int64) 0, (juce::int64) startOffset);
    const auto numFrames = (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(), length - start);

    p.buffer.setSize (2, numFrames);
    p.buffer.clear();

    if (numFrames > 0)
        reader->read (&p.buffer, 0, numFrames, start, true, true);

    // The first sound's rate takes precedence over the reader's. Pitch in cents scales it as
    // 2^(cents / 1200): 44100 Hz at +100 cents becomes about 46722 Hz, so the player runs faster
    // and sounds a semitone higher.
    auto first = zone->holdSound (0);
    const auto soundRate = first != nullptr ? first->getSampleRate() : reader->sampleRate;
    const auto cents = (double) zone->getSampleProperty (ids::Pitch);
    p.sampleRate = soundRate * std::pow (2.0, cents / 1200.0);

    // LoopEnabled has to come last. The envelopes find their values by file position, counted from
    // the start offset, and an unrolled loop no longer matches the file frame for frame. It also
    // means that the repeats carry all the processing applied before.
    for (const auto& id : { ids::PitchTable, ids::Pan, ids::Normalized, ids::Volume, ids::GainTable,
                            ids::LowPassTable, ids::LoopXFade, ids::LoopEnabled })
        applyPropertyToBuffer (p.buffer, id, engineSampleRate);

    p.valid = true;
    return p;
}

void ZonePreviewRenderer::applyPropertyToBuffer (juce::AudioSampleBuffer& b, const juce::Identifier& id, double engineSampleRate) const
{
    using Envelope = ModulatorSamplerSound::EnvelopeTable;

    auto applyEnvelope = [&] (Envelope::Type type) {
        if (auto* e = zone->getEnvelope (type))
            e->processBuffer (b, startOffset);
    };

    if (id == ids::PitchTable)
        return applyEnvelope (Envelope::Pitch);

    if (id == ids::GainTable)
        return applyEnvelope (Envelope::Gain);

    if (id == ids::LowPassTable)
        return applyEnvelope (Envelope::LowPass);

    if (id == ids::Normalized)
    {
        if (zone->isNormalizedEnabled())
            b.applyGain (zone->getNormalizationGain());

        return;
    }

    if (id == ids::Volume)
    {
        // The lowest setting, -100 dB, is true silence rather than a gain of 0.00001. Above it the
        // usual conversion applies: -6 dB gives 10^(-0.3), about 0.5.
        const int db = (int) zone->getSampleProperty (ids::Volume);
        b.applyGain (db <= -100 ? 0.0f : std::pow (10.0f, (float) db * 0.05f));
        return;
    }

    if (id == ids::Pan)
    {
        if (b.getNumChannels() == 2)
        {
            b.applyGain (0, 0, b.getNumSamples(), zone->getBalanceGain (false));
            b.applyGain (1, 0, b.getNumSamples(), zone->getBalanceGain (true));
        }

        return;
    }

    if (id == ids::LoopEnabled)
    {
        // At 44100 Hz the target is 132300 frames. A buffer that already has that many is left
        // alone and plays through without repeating its loop.
        const auto numFrames = juce::roundToInt (loopedPreviewSeconds * engineSampleRate);

        if (! (bool) zone->getSampleProperty (ids::LoopEnabled) || b.getNumSamples() >= numFrames)
            return;

        // File positions become buffer positions: a loop start of 1000 with an offset of 400 lands
        // on frame 600. The result is negative when the preview starts inside the loop, which
        // makeLoopedBuffer handles by repeating from frame 0.
        const int loopStart = zone->getPropertyValueWithDefault (ids::LoopStart) - startOffset;
        const int loopEnd = zone->getPropertyValueWithDefault (ids::LoopEnd) - startOffset;

        // Started at or behind the loop's end: the loop never comes, the audio plays as read.
        if (loopEnd <= 0)
            return;

        b = makeLoopedBuffer (b, loopStart, loopEnd, numFrames);
    }
}

// With 1000 source frames, a loop of 200 to 500 and 1200 frames wanted, the head fills 0 to 500,
// two full repeats reach 1100 and a last one is cut to 100 frames.
juce::AudioSampleBuffer ZonePreviewRenderer::makeLoopedBuffer (const juce::AudioSampleBuffer& source, int loopStart, int loopEnd,
                                                               int numFrames)
{
    juce::AudioSampleBuffer out (2, juce::jmax (0, numFrames));
    out.clear();

    const int length = source.getNumSamples();

    if (source.getNumChannels() == 0 || source.hasBeenCleared() || out.getNumSamples() == 0)
        return out;

    auto copy = [&] (int destStart, int sourceStart, int num) {
        // A mono source feeds both output channels, because the channel index is capped at the
        // last one it has.
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, destStart, source, juce::jmin (c, source.getNumChannels() - 1), sourceStart, num);
    };

    const int head = juce::jlimit (0, juce::jmin (length, out.getNumSamples()), loopEnd);

    if (head > 0)
        copy (0, 0, head);

    // Only frames inside the buffer repeat; an empty or inverted loop leaves the rest silent,
    // so the filling always ends.
    const int repeatStart = juce::jmax (0, loopStart);
    const int repeatEnd = juce::jmin (length, loopEnd);

    if (repeatEnd <= repeatStart)
        return out;

    for (int pos = head; pos < out.getNumSamples();)
    {
        const int num = juce::jmin (repeatEnd - repeatStart, out.getNumSamples() - pos);
        copy (pos, repeatStart, num);
        pos += num;
    }

    return out;
}

void ZonePreviewRenderer::renderPreview (ModulatorSampler& sampler) const
{
    auto* mc = sampler.getMainController();

    if (mc == nullptr || zone == nullptr)
        return;

    // The rate falls back from the sampler to the controller and finally to 44100, so the looped
    // length is never computed from a rate of zero or less.
    auto engineRate = sampler.getSampleRate();

    if (engineRate <= 0.0)
        engineRate = mc->getProcessingSampleRate();

    auto preview = render (engineRate > 0.0 ? engineRate : 44100.0);

    if (! preview.valid)
        return;

    mc->getBufferPreviewHandler().startBufferPreview (preview.buffer, preview.sampleRate, makePositionCallback (sampler));
}

// The callback captures plain numbers and a weak reference, not this renderer, so it can outlive
// the job and does nothing once the sampler is gone. With a start offset of 5000, a "SampleStart"
// of 1000 and a length of 8000, position 0 shows as 0.5. The length check prevents a division by
// zero.
std::function<void (int)> ZonePreviewRenderer::makePositionCallback (ModulatorSampler& sampler) const
{
    auto first = zone != nullptr ? zone->holdSound (0) : nullptr;
    const int offset = zone != nullptr ? startOffset - zone->getPropertyValueWithDefault (ids::SampleStart) : 0;
    const int length = first != nullptr ? first->getSampleLength() : 0;
    juce::WeakReference<Processor> weakSampler (&sampler);

    return [weakSampler, offset, length] (int position) {
        if (auto* s = dynamic_cast<ModulatorSampler*> (weakSampler.get()))
            if (length > 0)
                s->setDisplayPosition ((double) (position + offset) / (double) length);
    };
}

void ZonePreviewRenderer::start (ModulatorSampler& sampler, ModulatorSamplerSound::Ptr zone, int micIndex, int startOffset)
{
    auto* mc = sampler.getMainController();

    if (mc == nullptr || zone == nullptr)
        return;

    // Copies of the lambda share this one job, which keeps its reference to the zone until the
    // last copy is destroyed.
    auto job = std::make_shared<ZonePreviewRenderer> (std::move (zone), micIndex, startOffset);

    mc->getSampleManager().addDeferredFunction (&sampler, [job] (Processor* p) {
        if (auto* s = dynamic_cast<ModulatorSampler*> (p))
        {
            job->renderPreview (*s);
            return SafeFunctionCall::OK;
        }

        return SafeFunctionCall::processorWasDeleted;
    });
}
} // namespace mivo
