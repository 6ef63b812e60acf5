#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/nodes/file/SampleLookup.h"
#include "dsp_network/nodes/fx/ParameterHelpers.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <cmath>

namespace scriptnode::core
{
/** Plays the bound audio file per voice: looping at a fixed speed ("Static"), at the positions
    the input signal gives ("Signal in"), or at the pitch of the MIDI notes ("MIDI": against the
    root notes of a multi-sample source, else against "RootFrequency"). Mono files feed both
    channels. */
template <int NV>
class file_player : public data::base, public polyphonic_base
{
public:
    static constexpr int NumAudioFiles = 1;
    static constexpr int DisplayInterval = 1024;

    enum Mode
    {
        Static = 0,
        SignalIn = 1,
        Midi = 2
    };

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("file_player");
        return id;
    }

    static juce::String getDescription() { return "A simple file player with multiple playback modes"; }
    static constexpr bool isPolyphonic() { return NV > 1; }

    /** The play state of one voice and the sample it reads. */
    struct Voice
    {
        double position = 0.0;
        double step = 0.0;
        double frequencyRatio = 1.0;
        double startOffset = 0.0;
        double rateFactor = 1.0;
        sample_lookup::Result sample;
    };

    file_player() : polyphonic_base(getStaticId())
    {
        NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsProcessingMivoEvent);
    }

    void setExternalData(const snex::ExternalData& d, int) override
    {
        audioData = d;

        if (specs.isValid())
            voices.setHandler(specs.voiceIndex);

        // Binding happens outside any voice: every voice restarts on the new data.
        for (auto& v : voices)
        {
            v.position = 0.0;
            v.step = 0.0;
            v.sample = {};
        }

        recomputePitch();
    }

    void prepare(PrepareSpecs ps)
    {
        specs = ps;
        voices.prepare(ps);
        reset();
    }

    void reset()
    {
        for (auto& v : voices)
            v.position = 0.0;

        recomputePitch();
    }

    void handleMivoEvent(mivo::MivoEvent& e)
    {
        if (mode != Midi || ! e.isNoteOn())
            return;

        auto& v = voices.get();

        if (sample_lookup::find(audioData, e, v.sample) && v.sample.fromMultiSample)
            v.step = std::pow(2.0, (v.sample.note - v.sample.rootNote) / 12.0);
        else
            v.step = e.getFrequency() / rootFrequency;

        v.rateFactor = getRateFactor(v.sample);
        v.position = 0.0;
    }

    void process(ProcessDataDyn& d)
    {
        const auto numChannels = d.getNumChannels();

        if (numChannels != 1 && numChannels != 2)
            return;

        snex::ScopedDataRead sl(audioData);
        auto& v = voices.get();

        if (! sl.ok() || ! hasFile() || v.sample.channels[0].isEmpty())
        {
            if (mode == SignalIn)
                for (int c = 0; c < numChannels; ++c)
                    juce::FloatVectorOperations::clear(d.getChannel(c), d.getNumSamples());

            return;
        }

        if (mode == SignalIn)
        {
            const auto n = v.sample.getNumSamples();
            auto* in = d.getChannel(0);
            float x = 0.0f;

            for (int i = 0; i < d.getNumSamples(); ++i)
            {
                x = juce::jlimit(0.0f, 1.0f, in[i]);
                const auto p = (double) x * (double) n;

                // The first channel is the position: every channel is read before it is replaced.
                for (int c = numChannels; --c >= 0;)
                    d.getChannel(c)[i] = readClamped(v.sample.channels[c], p);
            }

            audioData.setDisplayedValue((double) x * (double) n);
            return;
        }

        if (v.step == 0.0)
            return;

        for (int i = 0; i < d.getNumSamples(); ++i)
        {
            const auto p = getReadPoint(v.sample, (v.position + v.startOffset) * v.rateFactor);

            for (int c = 0; c < numChannels; ++c)
                d.getChannel(c)[i] += p.read(v.sample.channels[c]);

            v.position += v.step * v.frequencyRatio;
        }

        audioData.setDisplayedValue(wrapIndex(v.sample, v.position * v.rateFactor));
    }

    template <int C>
    void processFrame(snex::Types::span<float, C>& frame)
    {
        snex::ScopedDataRead sl(audioData);
        auto& v = voices.get();

        if (! sl.ok() || ! hasFile() || v.sample.channels[0].isEmpty())
        {
            if (mode == SignalIn)
                for (auto& s : frame)
                    s = 0.0f;

            return;
        }

        if (mode == SignalIn)
        {
            const auto p = (double) juce::jlimit(0.0f, 1.0f, frame[0]) * (double) v.sample.getNumSamples();

            for (int c = C; --c >= 0;)
                frame[c] = readClamped(v.sample.channels[c], p);

            return;
        }

        if (v.step == 0.0)
            return;

        const auto index = (v.position + v.startOffset) * v.rateFactor;

        for (int c = 0; c < C; ++c)
            frame[c] += readLooped(v.sample, c, index);

        v.position += v.step * v.frequencyRatio;

        if (++displayCounter >= DisplayInterval)
        {
            displayCounter = 0;
            audioData.setDisplayedValue(std::fmod(v.position * v.rateFactor, (double) juce::jmax(1, v.sample.getNumSamples())));
        }
    }

    template <int P>
    static void setParameterStatic(void* obj, double value)
    {
        auto& n = *static_cast<file_player*>(obj);

        if constexpr (P == 0)
        {
            n.mode = juce::jlimit(0, 2, (int) value);
            n.reset();
        }
        else if constexpr (P == 1)
        {
            n.gateOpen = value > 0.5;

            for (auto& v : n.voices)
            {
                v.step = n.gateOpen ? 1.0 : 0.0;

                if (n.gateOpen)
                    v.position = 0.0;
            }
        }
        else if constexpr (P == 2)
        {
            n.rootFrequency = juce::jlimit(20.0, 8000.0, value);
        }
        else if constexpr (P == 3)
        {
            for (auto& v : n.voices)
                v.frequencyRatio = value;
        }
    }

    void createParameters(ParameterDataList& list)
    {
        using namespace parameter;
        auto playbackMode = make("PlaybackMode", 0.0, 2.0, 1.0, 0.0);
        playbackMode.setParameterValueNames({ "Static", "Signal in", "MIDI" });
        add<file_player, 0>(list, this, playbackMode);
        add<file_player, 1>(list, this, make("Gate", 0.0, 1.0, 1.0, 1.0));
        add<file_player, 2>(list, this, make("RootFrequency", 20.0, 2000.0, 0.0, 440.0));
        add<file_player, 3>(list, this, make("FreqRatio", 0.0, 2.0, 0.01, 1.0));
    }

    /** The index wrapped into the sample's loop: indexes before the loop start are played as they
        are, the rest repeat the loop (the whole sample when the loop is empty). */
    static double wrapIndex(const sample_lookup::Result& s, double index) noexcept
    {
        const auto start = (double) s.loopStart;
        const auto end = (double) juce::jmax(s.loopStart, s.loopEnd);

        if (index < start)
            return juce::jmax(0.0, index);

        if (end > start)
            return start + std::fmod(index - start, end - start);

        return std::fmod(index, (double) juce::jmax(1, s.getNumSamples()));
    }

    /** Two neighbouring samples inside the loop and the fraction between them. */
    struct ReadPoint
    {
        float read(const sample_lookup::Span& ch) const noexcept { return ch.data[i0] + (ch.data[i1] - ch.data[i0]) * f; }

        int i0, i1;
        float f;
    };

    /** Where the index reads, wrapped into the sample's loop (the same for every channel). */
    static ReadPoint getReadPoint(const sample_lookup::Result& s, double index) noexcept
    {
        const auto size = s.channels[0].size;
        const auto p = wrapIndex(s, index);
        const auto i0 = juce::jmin((int) p, size - 1);
        auto i1 = i0 + 1;

        // The next sample, wrapped as wrapIndex would wrap it.
        if (const auto end = juce::jmax(s.loopStart, s.loopEnd); end > s.loopStart)
            i1 = i1 >= end && i0 >= s.loopStart ? s.loopStart : i1;
        else if (i1 >= size)
            i1 = 0;

        return { i0, juce::jmin(i1, size - 1), (float) (p - (double) (int) p) };
    }

    /** Channel c of the sample at the index, linearly interpolated inside the loop. */
    static float readLooped(const sample_lookup::Result& s, int c, double index) noexcept
    {
        return getReadPoint(s, index).read(s.channels[c]);
    }

    /** The channel at p, linearly interpolated; positions outside hold the first or last sample. */
    static float readClamped(const sample_lookup::Span& ch, double p) noexcept
    {
        const auto i0 = juce::jlimit(0, ch.size - 1, (int) p);
        const auto i1 = juce::jlimit(0, ch.size - 1, i0 + 1);
        const auto f = (float) juce::jlimit(0.0, 1.0, p - (double) i0);
        return ch.data[i0] + (ch.data[i1] - ch.data[i0]) * f;
    }

    bool hasFile() const noexcept
    {
        return audioData.dataType == snex::ExternalData::DataType::AudioFile && audioData.numSamples > 0
               && audioData.data != nullptr;
    }

    int getMode() const noexcept { return mode; }
    Voice& getVoice(int index) noexcept { return voices.getVoice(index); }

private:
    /** Outside "MIDI" mode each voice in scope reads the sample of note 64 (a single file: the
        file) at its root pitch, when the gate is open. */
    void recomputePitch()
    {
        for (auto& v : voices)
        {
            if (mode == Midi)
                continue;

            mivo::MivoEvent note64(mivo::MivoEvent::Type::NoteOn, 64, 1, 1);

            if (sample_lookup::find(audioData, note64, v.sample))
            {
                v.rateFactor = getRateFactor(v.sample);

                if (gateOpen)
                    v.step = std::pow(2.0, (v.sample.note - v.sample.rootNote) / 12.0);
            }

            v.position = 0.0;
        }
    }

    double getRateFactor(const sample_lookup::Result& s) const noexcept
    {
        return specs.sampleRate > 0.0 && s.sampleRate > 0.0 ? s.sampleRate / specs.sampleRate : 1.0;
    }

    snex::ExternalData audioData;
    double rootFrequency = 440.0;
    int mode = Static;
    bool gateOpen = true;
    int displayCounter = 0;
    PolyData<Voice, NV> voices;
    PrepareSpecs specs;
};
} // namespace scriptnode::core
