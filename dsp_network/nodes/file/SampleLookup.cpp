/*
 * Resolves a note event to spans of sample data, a root note, a rate and loop points. Multi-sample
 * sources are searched item by item, while a single file answers every note with its bound range.
 * The spans point into the source's own memory, so nothing is copied.
 */
#include "dsp_network/nodes/file/SampleLookup.h"

#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

namespace scriptnode::core
{
juce::Range<int> sample_lookup::getRelativeLoop(juce::Range<int> range, juce::Range<int> loop) noexcept
{
    const auto rs = range.getStart();
    const auto re = range.getEnd();

    if (loop.getStart() == loop.getEnd() || loop.getStart() >= re)
        return { 0, re - rs };

    // Range 100 to 1000 with loop 200 to 500 gives 100 to 400. A loop starting before the range is
    // cut to its start, and one that also ends before it becomes empty at 0, as the end never
    // drops below the start.
    const auto start = juce::jmax(loop.getStart(), rs);
    return { start - rs, juce::jmax(start, juce::jmin(re, loop.getEnd())) - rs };
}

bool sample_lookup::find(const snex::ExternalData& d, const mivo::MivoEvent& e, Result& r) noexcept
{
    // Stale results are cleared, but rrGroup stays, since it is the caller's input.
    r.rootNote = -1.0;
    r.note = (double) (e.getNoteNumber() + e.getTransposeAmount());
    r.velocity = e.getVelocity();
    r.fromMultiSample = false;
    r.channels[0] = {};
    r.channels[1] = {};

    auto* buffer = dynamic_cast<mivo::MultiChannelAudioBuffer*>(d.obj);

    if (buffer == nullptr || d.dataType != snex::ExternalData::DataType::AudioFile)
        return false;

    // This read ends on return while the spans live on, so callers need their own read access
    // while using them, as granulator::process has.
    snex::ScopedDataRead sl(d);

    if (! sl.ok())
        return false;

    auto channelsOf = [&r](const juce::AudioSampleBuffer& b, int numSamples)
    {
        const auto numChannels = b.getNumChannels();

        if (numChannels == 0 || numSamples <= 0)
            return;

        for (int c = 0; c < 2; ++c)
            r.channels[c] = { b.getReadPointer(juce::jmin(c, numChannels - 1)), numSamples };
    };

    if (d.isXYZ != 0)
    {
        const auto* items = static_cast<const mivo::MultiChannelAudioBuffer::XYZItemList*>(d.data);

        if (items == nullptr)
            return false;

        const auto note = (int) r.note;

        for (const auto& item : *items)
        {
            if (! item.velocityRange.contains(r.velocity) || ! item.keyRange.contains(note))
                continue;

            if (r.rrGroup >= 0 && item.rrGroup != r.rrGroup)
                continue;

            // The first match decides: without data the search ends here and later items are not
            // tried.
            if (item.data == nullptr)
                return false;

            r.rootNote = item.root;
            r.fromMultiSample = true;
            r.sampleRate = item.data->sampleRate;
            r.loopStart = item.data->loopRange.getStart();
            r.loopEnd = item.data->loopRange.getEnd();
            channelsOf(item.data->buffer, item.data->buffer.getNumSamples());
            return true;
        }

        return false;
    }

    // A single file: the bound view is its playable range.
    const auto range = buffer->getCurrentRange();
    const auto loop = getRelativeLoop(range, buffer->getLoopRange());
    // Note minus root is 0, so the file plays untransposed unless the caller checks
    // fromMultiSample and uses another root.
    r.rootNote = r.note;
    r.sampleRate = d.sampleRate;
    r.loopStart = loop.getStart();
    r.loopEnd = loop.getEnd();

    if (d.data != nullptr && d.numChannels > 0)
    {
        auto** channels = static_cast<float**>(d.data);

        for (int c = 0; c < 2; ++c)
            r.channels[c] = { channels[juce::jmin(c, d.numChannels - 1)], d.numSamples };
    }

    // Also true when the file has no channels; the spans are then empty, which callers test with
    // isEmpty.
    return true;
}
} // namespace scriptnode::core
