/*
 * Fits host blocks to what the engine accepts, so the controller renders lengths that are
 * multiples of 8. process() splits a long block into chunks, and processInRaster() renders each
 * one, playing out the surplus of the previous render first. The leftover samples, their count and
 * the waiting events carry over from one call to the next, so blocks must come in stream order,
 * and reset() ends that chain. prepareToPlay() has to size the engine before process() can render.
 */
#include "controller/BlockSizeAdapter.h"

#include <algorithm>
#include <iterator>

namespace mivo
{
using Adapter = MainController::BlockSizeAdapter;

Adapter::BlockSizeAdapter(MainController& owner) : mc(owner)
{
    splitMidi.ensureSize(4096);
    rebuiltMidi.ensureSize(4096);
    splitOutput.ensureSize(4096);
}

void Adapter::prepareToPlay(double sampleRate, int blockSize)
{
    if (blockSize < 1)
        return;

    // Integer division rounds up to the next multiple of 8: 441 gives 448 / 8 * 8 = 448, while 512
    // stays 512.
    const int rounded = (blockSize + 7) / 8 * 8;
    blockSizeWasRounded = rounded != blockSize;

    const int engineBlock = juce::jmin(rounded, mc.getMaximumBlockSize());
    renderBuffer.setSize(2, engineBlock, false, true, true);

    mc.updateBufferSpecs(sampleRate, engineBlock);
}

void Adapter::reset() noexcept
{
    for (auto& channel : leftover)
        std::fill(std::begin(channel), std::end(channel), 0.0f);

    numLeftover = 0;
    pendingEvents.clear();
    pendingOffset = 0;
}

void Adapter::silenceLeftover() noexcept
{
    for (auto& channel : leftover)
        std::fill(std::begin(channel), std::end(channel), 0.0f);
}

void Adapter::process(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int maxBlock = juce::jmin(mc.getHostBlockSize(), mc.getMaximumBlockSize());

    if (maxBlock <= 0)
    {
        // Not prepared: nothing to render into.
        buffer.clear();
        midi.clear();
        return;
    }

    if (numSamples <= maxBlock)
    {
        processInRaster(buffer, midi);
        return;
    }

    const int numChannels = buffer.getNumChannels();
    float* channels[64];
    splitOutput.clear();
    const int numUsable = juce::jmin(numChannels, 64);

    // With a limit of 512, a block of 1200 runs as chunks of 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += maxBlock)
    {
        const int chunk = juce::jmin(maxBlock, numSamples - offset);

        for (int c = 0; c < numUsable; ++c)
            channels[c] = buffer.getWritePointer(c, offset);

        juce::AudioBuffer<float> view(channels, numUsable, chunk);

        splitMidi.clear();
        // Positions become relative to the chunk: at offset 512, an event at 600 moves to 88.
        splitMidi.addEvents(midi, offset, chunk, -offset);

        mc.setSubBlockOffset(offset);
        processInRaster(view, splitMidi);

        // What each part leaves in its buffer is its outgoing MIDI, placed back at its offset.
        splitOutput.addEvents(splitMidi, 0, chunk, offset);
    }

    mc.setSubBlockOffset(0);

    // The host gets the outgoing events of the whole block, not its own input back.
    midi.swapWith(splitOutput);
}

void Adapter::processInRaster(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // The direct path also needs an empty leftover, since waiting samples must be played before
    // anything newly rendered.
    if (numSamples % 8 == 0 && numLeftover == 0)
    {
        mc.processBlockCommon(buffer, midi);
        return;
    }

    const int needed = numSamples - numLeftover;
    const int numKept = juce::jmin(numChannels, maxLeftoverChannels);

    if (needed <= 0)
    {
        // The leftover covers this block; its MIDI waits for the next rendered block.
        for (const auto m : midi)
        {
            auto e = MivoEvent::fromRawMidi(m.data, m.numBytes, 0);

            if (! e.isEmpty())
            {
                e.setTimestamp(int64_t(m.samplePosition) + pendingOffset);
                pendingEvents.addEvent(e);
            }
        }

        if (! midi.isEmpty())
            pendingOffset += numSamples;

        for (int c = 0; c < numKept; ++c)
        {
            auto* out = buffer.getWritePointer(c);
            std::copy(leftover[c], leftover[c] + numSamples, out);
            // The rest moves to the front for the next call: of 7 samples, a block of 3 plays the
            // first 3 and the other 4 move to index 0.
            std::copy(leftover[c] + numSamples, leftover[c] + numLeftover, leftover[c]);
        }

        for (int c = numKept; c < numChannels; ++c)
            buffer.clear(c, 0, numSamples);

        numLeftover -= numSamples;
        midi.clear();
        return;
    }

    // A block of 100 with nothing left over renders 104 and keeps 4; the next 100 then needs 96,
    // renders 96 and keeps none.
    const int toRender = (needed + 7) / 8 * 8;
    const int pad = toRender - needed;

    if (renderBuffer.getNumChannels() < numChannels || renderBuffer.getNumSamples() < toRender)
        renderBuffer.setSize(juce::jmax(numChannels, renderBuffer.getNumChannels()),
                             juce::jmax(toRender, renderBuffer.getNumSamples()), false, true, true);

    juce::AudioBuffer<float> rendered(renderBuffer.getArrayOfWritePointers(), numChannels, toRender);
    rendered.clear();

    // Input shorter than the render leaves the cleared zeros at the end. It can also be longer:
    // with 7 left over, a block of 9 needs 2 and renders 8, so the copy stops at 8.
    for (int c = 0; c < numChannels; ++c)
        rendered.copyFrom(c, 0, buffer, c, 0, juce::jmin(numSamples, toRender));

    int lastPosition = 0;

    for (const auto m : midi)
        lastPosition = juce::jmax(lastPosition, m.samplePosition);

    if (lastPosition > needed || ! pendingEvents.isEmpty())
    {
        rebuiltMidi.clear();

        // Waiting events go in before the new ones, so at equal positions they stay in front.
        for (const auto& e : pendingEvents)
            rebuiltMidi.addEvent(e.toMidiMessage(), juce::jmin(e.getTimestamp(), needed));

        for (const auto m : midi)
            rebuiltMidi.addEvent(m.data, m.numBytes, juce::jmin(m.samplePosition + pendingOffset, needed));

        rebuiltMidi.swapWith(midi);
        pendingEvents.clear();
        pendingOffset = 0;
    }

    mc.setValidSampleCount(needed);
    mc.processBlockCommon(rendered, midi);
    mc.setValidSampleCount(0);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = buffer.getWritePointer(c);
        const auto* in = rendered.getReadPointer(c);

        if (c < numKept)
        {
            // The old leftover must go out before the last copy overwrites it with the new
            // surplus. Together with the needed samples it fills the block exactly.
            std::copy(leftover[c], leftover[c] + numLeftover, out);
            std::copy(in, in + needed, out + numLeftover);
            std::copy(in + needed, in + toRender, leftover[c]);
        }
        else
        {
            // Channels beyond the kept ones lose their leftover: start them silent.
            juce::FloatVectorOperations::clear(out, numLeftover);
            std::copy(in, in + needed, out + numLeftover);
        }
    }

    // Set after the loop, which still places the output by the old count. The pad is at most 7, so
    // it fits the 8 slots of a leftover row.
    numLeftover = pad;
}
} // namespace mivo
