#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/nodes/file/SampleLookup.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <array>

namespace scriptnode::core
{
/** A granular synthesiser: while notes are held it starts grains of the bound audio file (at
    "Position", "GrainSize" long, about every interval) from a fixed pool of 128 and adds their
    sum to a stereo signal. Grain starts are clamped into the file, so no grain reads outside it. */
class granulator : public data::base
{
public:
    static constexpr int NumAudioFiles = 1;
    static constexpr int NumGrains = 128;
    static constexpr int NumNoteSlots = 8;
    static constexpr int MaxHeldNotes = 7;
    static constexpr int MinInterval = 400;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("granulator");
        return id;
    }

    static juce::String getDescription() { return "A granular synthesiser"; }

    /** One grain: its read position and speed, its fade (0 rising, 1 full, 2 falling, 3 free), gain and pan. */
    struct Grain
    {
        /** The next frame of the grain, added to the sums; advances the grain. */
        void render(float& left, float& right) noexcept
        {
            const auto length = channels[0].size;
            const auto g = envelope * envelope * gain;
            const auto i0 = juce::jlimit(0, length - 1, (int) position);
            const auto i1 = juce::jlimit(0, length - 1, (int) position + 1);
            const auto f = (float) (position - (double) (int) position);
            const auto l = channels[0].data[i0] + (channels[0].data[i1] - channels[0].data[i0]) * f;
            const auto r = channels[1].data[i0] + (channels[1].data[i1] - channels[1].data[i0]) * f;

            left += l * g * leftGain;
            right += r * g * rightGain;

            position += increment;
            updateState();
        }

        /** The fade state for the current position: rising below the fade, falling in the last
            fade length, free from the end on. */
        void updateState() noexcept
        {
            const auto v = (int) position;
            const auto length = channels[0].size;
            state = (int) (v >= length - fadeLength) + (int) (v >= length) + (int) (v >= fadeLength);

            if (state == 0)
                envelope += fadeStep * (float) increment;
            else if (state == 2)
                envelope -= fadeStep * (float) increment;
            else if (state == 1)
                envelope = 1.0f;
        }

        bool isActive() const noexcept { return state < 3; }

        double position = 0.0;
        double increment = 1.0;
        int fadeLength = 0;
        float fadeStep = 1.0f;
        float envelope = 0.0f;
        int state = 3;
        float gain = 1.0f;
        float leftGain = 1.0f;
        float rightGain = 1.0f;
        sample_lookup::Span channels[2];
    };

    granulator() = default;

    void setExternalData(const snex::ExternalData& d, int) override;
    void prepare(PrepareSpecs ps);
    void reset();
    void handleMivoEvent(mivo::MivoEvent& e);

    void process(ProcessDataDyn& d)
    {
        if (d.getNumChannels() != 2 || ! hasAudio())
            return;

        snex::ScopedDataRead sl(audioData);

        if (! sl.ok())
            return;

        auto* l = d.getChannel(0);
        auto* r = d.getChannel(1);

        for (int i = 0; i < d.getNumSamples(); ++i)
            renderFrame(l[i], r[i]);
    }

    void processFrame(snex::Types::span<float, 2>& frame)
    {
        if (! hasAudio())
            return;

        snex::ScopedDataRead sl(audioData);

        if (sl.ok())
            renderFrame(frame[0], frame[1]);
    }

    /** One stereo frame: a grain may start, then every live grain is added. */
    void renderFrame(float& left, float& right) noexcept
    {
        if (numActiveNotes > 0)
            startGrain();

        float sumL = 0.0f, sumR = 0.0f;

        // Grains take the first free slot, so the live ones sit below activeEnd.
        for (int i = 0; i < activeEnd; ++i)
            if (grains[(size_t) i].isActive())
                grains[(size_t) i].render(sumL, sumR);

        while (activeEnd > 0 && ! grains[(size_t) activeEnd - 1].isActive())
            --activeEnd;

        left += sumL * gainCompensation;
        right += sumR * gainCompensation;
    }

    template <int P>
    static void setParameterStatic(void* obj, double v);

    void createParameters(ParameterDataList& list);

    /** Grain length, interval and gain compensation from size, pitch, density and sample rate. */
    void updateTiming() noexcept;

    /** Starts a grain when the interval since the last one has passed (once per frame). */
    void startGrain() noexcept;

    bool hasAudio() const noexcept
    {
        return audioData.dataType == snex::ExternalData::DataType::AudioFile && audioData.numSamples > 0
               && audioData.data != nullptr && (audioData.isXYZ != 0 || audioData.numChannels > 0);
    }

    int getNumActiveGrains() const noexcept;
    int getNumActiveNotes() const noexcept { return numActiveNotes; }
    int getNumHeldBackNotes() const noexcept { return numSustainedNotes; }

    // Timing, as the tests and the display read it.
    double grainLength = 0.0;
    int interval = MinInterval;
    float gainCompensation = 1.0f;

    std::array<Grain, NumGrains> grains;

private:
    void removeNote(const mivo::MivoEvent& noteOff);

    snex::ExternalData audioData;
    int activeEnd = 0;
    int sampleCounter = 0;
    int nextStart = 0;
    double grainSize = 80.0;
    double pitch = 1.0;
    double sampleRate = 44100.0;
    double fileSampleRate = 44100.0;
    double density = 0.0;
    double detune = 0.0;
    float spread = 0.0f;
    double position = 0.0;

    std::array<mivo::MivoEvent, NumNoteSlots> activeNotes {};
    int numActiveNotes = 0;
    std::array<mivo::MivoEvent, NumNoteSlots> sustainedNotes {};
    int numSustainedNotes = 0;
    bool sustain = false;
    int roundRobin = 0;

    // Its own generator: the process-wide one is not safe to share with the audio thread.
    juce::Random random;
};
} // namespace scriptnode::core
