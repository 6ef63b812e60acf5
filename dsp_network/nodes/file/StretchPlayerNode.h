#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/data/ExternalData.h"
#include "dsp_network/nodes/control/TempoNodes.h"
#include "toolkit/ReadWriteSpinLock.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <atomic>
#include <memory>
#include <vector>

namespace mivo
{
class timestretch_wrapper;
}

namespace scriptnode::core
{
/** Plays the bound audio file in a loop through the sampler's time-stretch engine, with its own
    time ratio and pitch; with "ClockSync" it follows the host tempo and transport. Stereo blocks
    only; a mono file feeds both channels.

    Scratch buffers and the engine set-up change on the message thread (prepare, a new file) under
    the player's own lock, which the audio thread only tries: a block that meets a set-up is left
    as it is.
*/
class stretch_player : public data::base, public polyphonic_base, public control::clock_base
{
public:
    static constexpr int NumAudioFiles = 1;
    static constexpr double Tonality = 0.17;

    static juce::Identifier getStaticId()
    {
        static const juce::Identifier id = mivo::IdentifierTable::get("stretch_player");
        return id;
    }

    static juce::String getDescription() { return "A buffer player with timestretching"; }
    static constexpr bool exposesObject() { return false; }

    stretch_player();
    ~stretch_player() override;

    void setExternalData(const snex::ExternalData& d, int) override;
    void prepare(PrepareSpecs ps);
    void reset();
    void process(ProcessDataDyn& d);

    void tempoChanged(double newTempo) override;
    void onTransportChange(bool isPlaying, double ppqPosition) override;
    void onResync(double ppqPosition) override;

    template <int P>
    static void setParameterStatic(void* obj, double v);

    void createParameters(ParameterDataList& list);

    /** The ratio of file samples read per output sample: "TimeRatio", or with clock sync the host
        tempo over the file's tempo (at most 2). */
    double getEffectiveTimeRatio() const noexcept;

    /** The file's tempo: its length rounded to a power of two of quarters at the host tempo when
        it was bound; 0 without a file. */
    double getFileTempo() const noexcept { return fileTempo; }
    double getFileLengthInQuarters() const noexcept { return fileQuarters; }
    double getPitch() const noexcept { return pitch.load(); }
    double getPosition() const noexcept { return position; }
    double getResampleRatio() const noexcept { return resampleRatio; }
    /** Floats per channel of the engine's resampling memory (0 when the file plays at the node's rate). */
    int getResampleMemorySize() const noexcept { return (int) resampleMemory.size() / 2; }

private:
    void setUp();
    void computeFileTempo();
    double getSyncedPosition(double ppq) const noexcept;
    void readInput(const float* const* file, int fileLength, int numInput);
    void playWithoutStretching(ProcessDataDyn& d, const float* const* file, int fileLength, double step);

    std::unique_ptr<mivo::timestretch_wrapper> stretcher;
    mivo::ReadWriteSpinLock setupLock;
    snex::ExternalData audioData;
    PrepareSpecs specs;

    std::atomic<bool> enabled { true }, gate { true }, clockSync { false };
    std::atomic<bool> restartPending { true }, resyncPending { false }, pitchPending { false };
    std::atomic<double> timeRatio { 1.0 }, pitch { 0.0 };
    std::atomic<double> hostTempo { 120.0 }, syncPpq { 0.0 };
    std::atomic<bool> transportPlaying { false };
    int lastTransportPlaying = -1; // not seen yet: the first synced block applies the transport

    double position = 0.0;
    double carry = 0.0;
    double resampleRatio = 1.0;
    double fileTempo = 0.0;
    double fileQuarters = 0.0;
    int maxInput = 0;
    int numEngineOutput = 0;
    int maxOutput = 0;
    std::vector<float> inputScratch, outputScratch, resampleMemory;
};
} // namespace scriptnode::core
