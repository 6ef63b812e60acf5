#pragma once

#include "controller/TempoListener.h"
#include "toolkit/ReadWriteSpinLock.h"

#include <atomic>
#include <memory>

namespace snex::Types
{
/** The tempo listener through which compiled DSP networks pass tempo and transport on to their
    own nodes. Forwarding may run on the audio thread while nodes register on another thread. */
class DllBoundaryTempoSyncer : public mivo::TempoListener
{
public:
    static constexpr int numSlots = 256;
    static constexpr int maxNumListeners = numSlots - 1;

    DllBoundaryTempoSyncer() = default;
    ~DllBoundaryTempoSyncer() override;

    void tempoChanged(double newTempo) override;
    void onTransportChange(bool isPlaying, double ppqPosition) override;
    void onResync(double ppqPosition) override;

    /** Registers a node and tells it the stored tempo and transport at once. False (and no
        calls) when the node could not be registered because all slots are taken. */
    bool registerItem(mivo::TempoListener* l);

    /** Removes every entry of the listener; the last entry moves into the gap. */
    void deregisterItem(mivo::TempoListener* l);

    int getNumRegistered() const noexcept { return numRegistered.load(); }
    double getBpm() const noexcept { return bpm.load(); }
    bool getIsPlaying() const noexcept { return isPlaying.load(); }
    double getPpqPosition() const noexcept { return ppqPosition.load(); }

private:
    template <typename F>
    void forEachListener(F&& f);

    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> isPlaying { false };
    std::atomic<double> ppqPosition { 0.0 };
    mivo::ReadWriteSpinLock lock;

    // Made by the first registration (off the audio thread): most hosts never run a node that
    // listens, and a slot list is 2 KB.
    std::unique_ptr<juce::WeakReference<mivo::TempoListener>[]> listeners;
    std::atomic<bool> slotsMade { false };
    std::atomic<int> numRegistered { 0 };

    JUCE_DECLARE_NON_COPYABLE(DllBoundaryTempoSyncer)
};
} // namespace snex::Types
