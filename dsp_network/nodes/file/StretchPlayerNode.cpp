/*
 * Loops an audio file in stereo, either through a time-stretch engine or by direct interpolated
 * reading. Setup replaces the data, scratch buffers and engine settings under a write lock, and
 * process skips the block when it cannot get its read lock. Parameter, tempo and transport
 * callbacks store values and raise pending flags, which process picks up in a fixed order: clock
 * position, gate, pitch, restart, then playback. The read position is kept in file frames and
 * wraps at the end of the file.
 */
#include "dsp_network/nodes/file/StretchPlayerNode.h"

#include "dsp_network/nodes/fx/ParameterHelpers.h"
// The same time-stretch engine the streaming sampler's voices use.
#include "toolkit/dsp/TimestretchWrapper.h"

#include <cmath>

namespace scriptnode::core
{
namespace
{
/** The file's channel c; a mono file serves both. */
const float* getFileChannel(const snex::ExternalData& d, int c) noexcept
{
    // Valid only for a single file with at least one channel: zero channels would give index -1.
    // process checks both before calling.
    auto** channels = static_cast<float**>(d.data);
    return channels[juce::jmin(c, d.numChannels - 1)];
}

// Four-point cubic interpolation whose neighbours wrap around the file, so the loop seam is
// interpolated too: position 0.5 in a file of 4 frames reads frames 3, 0, 1 and 2. The position
// must not be negative, because the cast rounds towards zero.
float catmullRom(const float* x, int length, double position) noexcept
{
    const auto i = (int) position;
    const auto t = (float) (position - (double) i);
    auto at = [x, length](int k) { return x[((k % length) + length) % length]; };
    const auto y0 = at(i - 1), y1 = at(i), y2 = at(i + 1), y3 = at(i + 2);
    return y1 + 0.5f * t * (y2 - y0 + t * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + t * (3.0f * (y1 - y2) + y3 - y0)));
}
} // namespace

stretch_player::stretch_player() : polyphonic_base(getStaticId()), stretcher(std::make_unique<mivo::timestretch_wrapper>(true))
{
    NodeFlagRegistry::addNodeId(getStaticId(), NodeFlagRegistry::Flags::IsProcessingMivoEvent);
}

stretch_player::~stretch_player() = default;

void stretch_player::setExternalData(const snex::ExternalData& d, int)
{
    mivo::ReadWriteSpinLock::ScopedWriteLock sl(setupLock);
    audioData = d;
    computeFileTempo();
    setUp();
}

void stretch_player::prepare(PrepareSpecs ps)
{
    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl(setupLock);
        specs = ps;
        setUp();
    }

    // Done after the setup lock is released, so that registering does not keep process locked out.
    registerWithSyncer(ps);
}

void stretch_player::setUp()
{
    const auto fileRate = audioData.sampleRate;
    const bool hasChannels = audioData.isXYZ == 0 && audioData.numChannels > 0 && audioData.data != nullptr;

    // The engine runs at the file's rate and always with two channels, as a mono file is fed to
    // both.
    if (hasChannels && fileRate > 0.0 && specs.blockSize > 0 && specs.numChannels > 0)
        stretcher->prepare(2, fileRate);

    if (specs.sampleRate > 0.0 && specs.blockSize > 0 && fileRate > 0.0)
    {
        // File frames per output frame. A 22050 Hz file at 44100 Hz with blocks of 512 gives 0.5,
        // hence maxInput 514, numEngineOutput 256 and maxOutput 516.
        resampleRatio = fileRate / specs.sampleRate;

        // Input for the largest time ratio (2) plus the rounding carry.
        maxInput = (int) std::ceil((double) specs.blockSize * resampleRatio * 2.0) + 2;
        numEngineOutput = (int) std::ceil((double) specs.blockSize * resampleRatio);
        maxOutput = specs.blockSize + (int) std::ceil(1.0 / resampleRatio) + 2;

        // One allocation holds both channels, the second starting at maxInput. Sizing happens here
        // so that process never has to allocate them.
        inputScratch.assign((size_t) (2 * maxInput), 0.0f);
        outputScratch.assign((size_t) (2 * juce::jmax(maxOutput, numEngineOutput)), 0.0f);
        // Equal rates need no conversion, so the memory stays empty and the engine gets a null
        // pointer.
        resampleMemory.assign(resampleRatio != 1.0 ? (size_t) (2 * (numEngineOutput + 1)) : 0u, 0.0f);

        // The engine keeps the memory address: set it anew, even for an unchanged ratio.
        stretcher->setResampleRatio(0.0, nullptr, 0);
        stretcher->setResampleRatio(resampleRatio, resampleMemory.empty() ? nullptr : resampleMemory.data(),
                                    (int) resampleMemory.size());
    }

    if (stretcher->isEnabled())
        stretcher->reset();

    // The carry was a remainder at the old rates, and the engine has lost its history, so the next
    // open block primes it again.
    carry = 0.0;
    restartPending = true;
}

void stretch_player::reset()
{
    stretcher->tryReset();
    carry = 0.0;
}

void stretch_player::computeFileTempo()
{
    fileTempo = 0.0;
    fileQuarters = 0.0;
    const auto s = (double) audioData.numSamples;
    const auto fs = audioData.sampleRate;

    // Written as a negated comparison so that a NaN rate is turned away as well.
    if (audioData.isXYZ != 0 || s <= 0.0 || ! (fs > 0.0))
        return;

    const auto seconds = s / fs;
    const auto beat = 60.0 / mivo::TempoListener::getCurrentTempo(hostTempo.load());
    // Assumes the file is a power of two quarters long, the one nearest to its length at the host
    // tempo. At 120 bpm, 3.5 seconds are 7 beats; log2 is about 2.81, rounded to 3, so 8 quarters
    // and a file tempo of about 137.
    fileQuarters = std::pow(2.0, std::round(std::log2(seconds / beat)));
    fileTempo = 60.0 / (seconds / fileQuarters);
}

double stretch_player::getEffectiveTimeRatio() const noexcept
{
    // The ratio is file time consumed per output time, so above 1 plays faster: host 120 against
    // file 137 gives about 0.875. The cap of 2 is the ratio the input scratch is sized for.
    if (clockSync.load() && fileTempo > 0.0)
        return juce::jmin(2.0, mivo::TempoListener::getCurrentTempo(hostTempo.load()) / fileTempo);

    return timeRatio.load();
}

double stretch_player::getSyncedPosition(double ppq) const noexcept
{
    if (fileQuarters <= 0.0)
        return 0.0;

    // The file repeats every fileQuarters. With 8 quarters, ppq 10 lands on quarter 2, a quarter
    // of the way in; ppq -1 leaves -1 after fmod and is lifted to 7.
    auto q = std::fmod(ppq, fileQuarters);

    if (q < 0.0)
        q += fileQuarters;

    return q / fileQuarters * (double) audioData.numSamples;
}

void stretch_player::tempoChanged(double newTempo)
{
    hostTempo = newTempo;
}

void stretch_player::onTransportChange(bool isPlaying, double ppqPosition)
{
    // Stored before the playing flag, so that process finds the new ppq when it notices the
    // transport change.
    syncPpq = ppqPosition;
    transportPlaying = isPlaying;
}

void stretch_player::onResync(double ppqPosition)
{
    // The position goes first here too, since process reads it as soon as it has taken the flag.
    syncPpq = ppqPosition;
    resyncPending = true;
}

// Fills the scratch with the next numInput frames but leaves position alone; process advances it
// afterwards. numInput must not exceed maxInput, the distance between the channels in the scratch.
void stretch_player::readInput(const float* const* file, int fileLength, int numInput)
{
    // Two pieces when the read wraps around the end of the file.
    auto pos = juce::jlimit(0, fileLength - 1, (int) position);
    int written = 0;

    while (written < numInput)
    {
        // With 1000 frames, position 900 and 250 wanted, this copies 100 and then 150 from the
        // start. A file shorter than the request is simply repeated.
        const auto num = juce::jmin(numInput - written, fileLength - pos);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy(inputScratch.data() + c * maxInput + written, file[c] + pos, num);

        written += num;
        pos = 0;
    }
}

void stretch_player::playWithoutStretching(ProcessDataDyn& d, const float* const* file, int fileLength, double step)
{
    auto* l = d.getChannel(0);
    auto* r = d.getChannel(1);
    const auto length = (double) fileLength;

    for (int i = 0; i < d.getNumSamples(); ++i)
    {
        // At exactly one file frame per output frame the samples are copied without interpolation.
        if (step == 1.0)
        {
            const auto index = juce::jlimit(0, fileLength - 1, (int) position);
            l[i] = file[0][index];
            r[i] = file[1][index];
        }
        else
        {
            l[i] = catmullRom(file[0], fileLength, position);
            r[i] = catmullRom(file[1], fileLength, position);
        }

        position += step;

        // fmod instead of one subtraction, since a step can be longer than a very short file.
        if (position >= length)
            position = std::fmod(position, length);
    }
}

void stretch_player::process(ProcessDataDyn& d)
{
    if (d.getNumChannels() != 2)
        return;

    mivo::ReadWriteSpinLock::ScopedTryRead setup(setupLock);

    if (! setup.ok())
        return;

    snex::ScopedDataRead sl(audioData);

    // maxInput stays 0 until setUp has sized the buffers, so this also catches a block that
    // arrives before that.
    if (! sl.ok() || audioData.isXYZ != 0 || audioData.numSamples <= 0 || audioData.numChannels <= 0
        || audioData.data == nullptr || maxInput == 0)
        return;

    const auto fileLength = audioData.numSamples;
    const float* file[2] = { getFileChannel(audioData, 0), getFileChannel(audioData, 1) };

    if (clockSync.load())
    {
        const auto playing = transportPlaying.load();

        // The gate follows the transport only when it changes, so a Gate parameter set in between
        // stays in force.
        if ((int) playing != lastTransportPlaying)
        {
            lastTransportPlaying = (int) playing;
            gate = playing;

            if (playing)
                resyncPending = true;
        }

        if (resyncPending.exchange(false))
            position = getSyncedPosition(syncPpq.load());
    }

    // Pitch and restart flags are handled below, so requests made while the gate is closed wait
    // until it opens.
    if (! gate.load())
        return;

    const auto ratio = getEffectiveTimeRatio();
    const bool stretching = enabled.load() && stretcher->isEnabled();

    if (pitchPending.exchange(false))
        stretcher->setTransposeSemitones(pitch.load(), Tonality);

    if (restartPending.exchange(false))
    {
        // The engine is primed with the start of the file, so its output begins there at once.
        // With clock sync it starts where the clock put it.
        carry = 0.0;
        const auto start = clockSync.load() ? juce::jlimit(0, fileLength - 1, (int) position) : 0;
        const float* from[2] = { file[0] + start, file[1] + start };
        const auto consumed = stretching ? stretcher->skipLatency(from, ratio, fileLength - start) : 0.0;
        // Reading goes on behind the frames the priming used, so they are not fed to the engine
        // twice.
        position = std::fmod((double) start + consumed, (double) fileLength);
    }

    if (! stretching)
    {
        // Without the engine the time ratio changes the reading speed, so pitch moves with it and
        // the Pitch parameter has no effect.
        playWithoutStretching(d, file, fileLength, ratio * resampleRatio);
    }
    else
    {
        // The engine takes whole frames, and the carry keeps the rounding from adding up. 512
        // frames at ratio 1.1 need 563.2: the blocks read 563, 563 and then 564, with carries of
        // 0.2, 0.4 and -0.4.
        const auto exact = (double) d.getNumSamples() * resampleRatio * ratio + carry;
        const auto numInput = juce::jlimit(1, maxInput, (int) std::round(exact));
        carry = exact - (double) numInput;
        readInput(file, fileLength, numInput);

        // Counted in frames at the file's rate: at resampleRatio 0.5 a block of 512 asks for 256.
        const auto numOutput = resampleRatio == 1.0 ? d.getNumSamples()
                                                    : juce::jmin(numEngineOutput, (int) std::ceil((double) d.getNumSamples() * resampleRatio));
        const float* in[2] = { inputScratch.data(), inputScratch.data() + maxInput };
        const auto outStride = (int) outputScratch.size() / 2;
        float* out[2] = { outputScratch.data(), outputScratch.data() + outStride };
        stretcher->process(in, numInput, out, numOutput);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy(d.getChannel(c), out[c], d.getNumSamples());

        // Advances by the whole frames actually read; the fraction is already in the carry.
        position = std::fmod(position + numInput, (double) fileLength);
    }

    audioData.setDisplayedValue(position);
}

template <int P>
void stretch_player::setParameterStatic(void* obj, double v)
{
    auto& n = *static_cast<stretch_player*>(obj);

    if constexpr (P == 0)
    {
        // A voice whose gate was closed restarts from the beginning (the audio thread seeks).
        const bool on = v > 0.5;

        // Only a change from closed to open restarts; repeating "on" plays through. The flag is
        // raised before the gate opens, so process cannot see an open gate without it.
        if (on && ! n.gate.load())
            n.restartPending = true;

        n.gate = on;
    }
    else if constexpr (P == 1)
    {
        n.timeRatio = juce::jlimit(0.5, 2.0, v);
    }
    else if constexpr (P == 2)
    {
        const auto p = juce::jlimit(-24.0, 24.0, v);

        // An unchanged pitch raises no flag, which spares the engine a needless update.
        if (p != n.pitch.load())
        {
            n.pitch = p;
            n.pitchPending = true;
        }
    }
    else if constexpr (P == 3)
    {
        n.enabled = v > 0.5;
    }
    else if constexpr (P == 4)
    {
        const bool on = v > 0.5;

        // Switching sync on jumps to the clock's position, and the request is in place before
        // process can see clockSync.
        if (on && ! n.clockSync.load())
            n.resyncPending = true;

        n.clockSync = on;
    }
}

void stretch_player::createParameters(ParameterDataList& list)
{
    using namespace parameter;
    auto onOff = [](description p)
    {
        p.setParameterValueNames({ "Off", "On" });
        return p;
    };

    // The template number selects the branch of setParameterStatic that serves the name, so the
    // two must be changed together.
    add<stretch_player, 0>(list, this, onOff(make("Gate", 0.0, 1.0, 1.0, 1.0)));
    add<stretch_player, 1>(list, this, make("TimeRatio", 0.5, 2.0, 0.0, 1.0, 1.0));
    add<stretch_player, 2>(list, this, make("Pitch", -12.0, 12.0, 0.0, 0.0));
    add<stretch_player, 3>(list, this, onOff(make("Enable", 0.0, 1.0, 1.0, 1.0)));
    add<stretch_player, 4>(list, this, onOff(make("ClockSync", 0.0, 1.0, 1.0, 0.0)));
}
} // namespace scriptnode::core
