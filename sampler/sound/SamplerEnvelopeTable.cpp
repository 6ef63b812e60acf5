/*
 * Turns a zone's drawn gain, pitch or low-pass curve into a table with one value per
 * framesPerValue frames, already in the unit its user needs. An edit stores the curve's text at
 * once and starts a timer, whose callback rebuilds the table. Voices read single values through
 * getValue(), while processBuffer() applies the envelope to whole buffers. The table, its size and
 * the sample range change together under the write lock, so a reader sees either the old set or
 * the new one.
 */
#include "sampler/sound/SamplerEnvelopeTable.h"

#include "sampler/SamplePropertyIds.h"
#include "sampler/sound/SamplerEnvelopeFilter.h"
#include "toolkit/buffers/VariantBuffer.h"

namespace mivo
{
SamplerEnvelopeTable::SamplerEnvelopeTable (Host& h, Type t, const juce::String& curveText)
    : host (h), type (t), table (new Curve())
{
    // Restoring the points below may already send events; onComplexDataEvent() ignores them until
    // constructed is set at the end.
    table->addEventListener (this);

    if (table->getUpdater() == nullptr && host.getEnvelopeUpdater() != nullptr)
        table->setUpdater (host.getEnvelopeUpdater());

    // The defaults go in before the text, so that an empty text gives the neutral flat curve.
    table->setStartAndEndY (getDefaultCurveValue (t), getDefaultCurveValue (t));
    table->restorePointsFromText (curveText);
    // Captures the type by value and not this object, so the text function does not depend on the
    // envelope's lifetime.
    table->setValueTextFunction ([t] (float v) { return getValueText (t, v); });
    table->refreshLookup();

    stopTimer();
    // Built directly and not through the timer, so values are ready when the constructor returns.
    rebuildLookupTable();
    constructed = true;
}

SamplerEnvelopeTable::~SamplerEnvelopeTable()
{
    stopTimer();

    // Waits for readers that are inside the lock before the values go.
    ReadWriteSpinLock::ScopedWriteLock sl (lock);
    table->removeEventListener (this);
    lookupValues.clear();
    numLookupValues = 0;
}

juce::Identifier SamplerEnvelopeTable::getPropertyId (Type t)
{
    switch (t)
    {
        case Gain:    return SamplePropertyIds::GainTable;
        case Pitch:   return SamplePropertyIds::PitchTable;
        case LowPass: return SamplePropertyIds::LowPassTable;
        default:      return {};
    }
}

float SamplerEnvelopeTable::mapValue (Type t, float v) noexcept
{
    switch (t)
    {
        case Gain:    return 2.0f * v;
        case Pitch:   return std::pow (2.0f, (2.0f * v - 1.0f) / 12.0f);
        case LowPass: return (1.0f - std::pow (juce::jmax (0.0f, 1.0f - v), 0.2f)) * 20000.0f;
        default:      return 1.0f;
    }
}

juce::String SamplerEnvelopeTable::getValueText (Type t, float v)
{
    switch (t)
    {
        case Gain:
        {
            const float g = 2.0f * v;
            // A gain of 0 has no logarithm, so it is shown as the floor of -100 dB; a height of
            // 0.25 is a factor of 0.5 and reads "-6.0dB".
            const float db = g > 0.0f ? 20.0f * std::log10 (g) : -100.0f;
            return juce::String (db < -100.0f ? -100.0f : db, 1) + "dB";
        }
        case Pitch:
            return juce::String (juce::roundToInt ((2.0f * v - 1.0f) * 100.0f)) + " ct";
        case LowPass:
        {
            const float f = mapValue (LowPass, v);
            return f > 1000.0f ? juce::String (f / 1000.0f, 1) + " kHz" : juce::String (juce::roundToInt (f)) + " Hz";
        }
        default:
            return {};
    }
}

void SamplerEnvelopeTable::rebuildLookupTable()
{
    const int fileLength = juce::jmax (0, host.getEnvelopeFileLength());
    // A file of ten steps gives 11 values: ten are rendered from the curve and the last repeats
    // the tenth, so that interpolating towards the next value still has a target at the end of the
    // file.
    const int n = fileLength / framesPerValue + 1;

    const auto range = host.getEnvelopeSampleRange();

    std::vector<float> values ((size_t) n);

    if (n < 3)
    {
        // A missing or very short file has no room for the curve: hold its start value.
        float first = 0.0f;
        table->render (&first, 1);
        std::fill (values.begin(), values.end(), first);
    }
    else
    {
        table->render (values.data(), n - 1);
        values[(size_t) n - 1] = values[(size_t) n - 2];
    }

    for (auto& v : values)
        v = mapValue (type, v);

    {
        // All rendering and mapping is done before this point, so the lock is held only for the
        // swap. The old values end up in the local vector and are freed after the lock is
        // released.
        ReadWriteSpinLock::ScopedWriteLock sl (lock);
        lookupValues.swap (values);
        numLookupValues = n;
        // A start behind the end is pulled back onto it: 500 to 300 becomes an empty range at 300,
        // which processScriptBuffers() takes as nothing to do.
        sampleRange = { juce::jmin (range.getStart(), range.getEnd()), range.getEnd() };
    }

    refreshWaveformDisplay();
}

void SamplerEnvelopeTable::setWaveformDisplay (WaveformDisplay* display)
{
    waveformDisplay = display;
}

void SamplerEnvelopeTable::refreshWaveformDisplay()
{
    if (waveformDisplay.get() == nullptr)
        return;

    auto reader = host.createEnvelopeDisplayReader();
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        if (auto* d = waveformDisplay.get())
            d->setEnvelopeReader (std::move (reader));

        return;
    }

    // A rebuild on the loading thread hands the reader over to where the display lives.
    auto holder = std::make_shared<std::unique_ptr<juce::AudioFormatReader>> (std::move (reader));

    juce::MessageManager::callAsync ([display = waveformDisplay, holder]() mutable
    {
        // The display may have gone before the message is delivered, so it is looked up again; the
        // reader is then freed with the holder.
        if (auto* d = display.get())
            d->setEnvelopeReader (std::move (*holder));
    });
}

float SamplerEnvelopeTable::getValue (double voiceUptime) const noexcept
{
    // Does not wait for a rebuild that holds the lock, but answers 1 at once. From here on there
    // is a single way out, through exitRead().
    if (! lock.tryEnterRead())
        return 1.0f;

    double position = voiceUptime + sampleRange.getStart();
    const auto loop = host.getEnvelopeLoopRange();

    // A loop of zero length (reachable when the sample end is pulled onto the loop start) does not wrap.
    if (loop.getLength() > 0 && position > loop.getStart())
    {
        // With a loop that starts at 1000 and is 500 long, position 1700 gives an offset of 200
        // and reads at 1200. Positions inside the first pass map to themselves.
        double offset = std::fmod (position - loop.getStart(), (double) loop.getLength());

        if (offset < 0.0)
            offset += loop.getLength();

        position = loop.getStart() + offset;
    }

    float result = 1.0f;

    if (numLookupValues > 0)
    {
        const double scaled = position / framesPerValue;
        // Takes the nearest value without interpolating and holds the last one past the end. The
        // finite test comes before the cast, because converting NaN to int is undefined.
        const int index = std::isfinite (scaled) ? (int) juce::jlimit (0.0, (double) (numLookupValues - 1), std::round (scaled)) : 0;
        result = lookupValues[(size_t) index];
    }

    lock.exitRead();
    return result;
}

void SamplerEnvelopeTable::processScriptBuffers (juce::VariantBuffer* left, juce::VariantBuffer* right) const
{
    if (left == nullptr)
        return;

    {
        // Held for this test only and released at the end of the block, as processBuffer() enters
        // the lock itself.
        ReadWriteSpinLock::ScopedReadLock sl (lock);

        if (sampleRange.isEmpty())
            return;
    }

    juce::VariantBuffer* channels[2] = { left, right };
    const int numChannels = right != nullptr ? 2 : 1;
    int numSamples = left->getSize();

    if (right != nullptr)
        numSamples = juce::jmin (numSamples, right->getSize());

    if (numSamples <= 0)
        return;

    // A copy, because a pitch envelope changes the length and the script buffers cannot.
    juce::AudioSampleBuffer b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        b.copyFrom (c, 0, channels[c]->getReadPointer(), numSamples);

    processBuffer (b, 0);

    // A longer result is cut to the old length, and a shorter one is followed by silence: 944
    // samples out of 1000 leave 56 zeros.
    const int numResult = juce::jmin (numSamples, b.getNumSamples());

    for (int c = 0; c < numChannels; ++c)
    {
        auto* dest = channels[c]->getWritePointer();
        juce::FloatVectorOperations::copy (dest, b.getReadPointer (c), numResult);
        juce::FloatVectorOperations::clear (dest + numResult, numSamples - numResult);
    }
}

// Applies the envelope in place, with startOffset rounded down to a whole table step. A pitch
// envelope replaces the buffer with one of another length, so callers must read the size again
// afterwards.
void SamplerEnvelopeTable::processBuffer (juce::AudioSampleBuffer& buffer, int startOffset) const
{
    ReadWriteSpinLock::ScopedReadLock sl (lock);

    if (numLookupValues == 0 || buffer.getNumSamples() == 0)
        return;

    const int base = startOffset / framesPerValue;
    // Clamping lets the code below ask for the entry after the last one and get the last value
    // again.
    auto entry = [&] (int i) { return lookupValues[(size_t) juce::jlimit (0, numLookupValues - 1, i)]; };
    const int numSamples = buffer.getNumSamples();

    if (type == Gain)
    {
        if (buffer.hasBeenCleared())
            return;

        for (int k = 0; k < numLookupValues - 1 && k * framesPerValue < numSamples; ++k)
        {
            const int start = k * framesPerValue;
            const int num = juce::jmin (framesPerValue, numSamples - start);
            const float c = entry (base + k), d = entry (base + k + 1);

            if (c != d)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                {
                    auto* data = buffer.getWritePointer (ch, start);

                    // The ramp stops just short of d, which is where the next step begins, so the
                    // gain has no jump between steps. From 1 to 0.5, the middle sample is scaled
                    // by 0.75.
                    for (int i = 0; i < num; ++i)
                        data[i] *= c + (float) i * (d - c) / (float) framesPerValue;
                }
            }
            else if (c == 0.0f)
                buffer.clear (start, num);
            else if (c != 1.0f)
                buffer.applyGain (start, num, c);
        }
    }
    else if (type == Pitch)
    {
        std::vector<float> pitch ((size_t) numSamples);
        double newLength = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const float a = entry (base + i / framesPerValue), b = entry (base + i / framesPerValue + 1);
            pitch[(size_t) i] = a + (b - a) * (float) (i % framesPerValue) / (float) framesPerValue;
            // An input sample read at ratio r fills 1/r output samples: 1000 samples at a steady
            // 1.0595 come to about 944.
            newLength += 1.0 / pitch[(size_t) i];
        }

        const int outLength = juce::jlimit (0, numSamples * 4, juce::roundToInt (newLength));
        juce::AudioSampleBuffer out (buffer.getNumChannels(), outLength);

        double t = 0.0;

        for (int k = 0; k < outLength; ++k)
        {
            const int i0 = juce::jmin ((int) t, numSamples - 1);
            // Behind the end both indices are the last sample, so the difference is zero and that
            // sample is held whatever alpha is.
            const int i1 = juce::jmin (i0 + 1, numSamples - 1);
            const float alpha = (float) (t - i0);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                auto* src = buffer.getReadPointer (ch);
                out.setSample (ch, k, src[i0] + alpha * (src[i1] - src[i0]));
            }

            t += k < numSamples ? pitch[(size_t) k] : 0.0;
        }

        buffer.makeCopyOf (out);
    }
    else if (type == LowPass)
    {
        // A filter of its own, so offline work never touches the states the voices use.
        SamplerEnvelopeFilter filter;
        // A sample rate of 0 leaves the filter unprepared, and process() then returns without
        // changing the buffer.
        filter.prepare (host.getEnvelopeSampleRate(), framesPerValue, buffer.getNumChannels());
        filter.setVoiceIndex (0);
        filter.reset();

        // The table values are cutoffs in Hz already; each step is filtered with one fixed cutoff,
        // while the filter state carries on from step to step.
        for (int k = 0; k * framesPerValue < numSamples; ++k)
            filter.process (entry (base + k), buffer, k * framesPerValue, juce::jmin (framesPerValue, numSamples - k * framesPerValue));

        filter.setVoiceIndex (-1);
    }
}

void SamplerEnvelopeTable::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType eventType, juce::var)
{
    // The restore in the constructor is the property's own text: nothing to store back.
    if (eventType == ComplexDataUIUpdaterBase::EventType::DisplayPosition || ! constructed)
        return;

    host.storeEnvelopeText (type, table->exportAsText());
    // Starting a running timer begins its interval anew, so a drag that sends many events leads to
    // one rebuild after it pauses.
    startTimer (rebuildDelayMs);
}

void SamplerEnvelopeTable::timerCallback()
{
    rebuildLookupTable();
    // JUCE timers repeat until they are stopped, so this makes it a single shot per edit.
    stopTimer();
}
} // namespace mivo
