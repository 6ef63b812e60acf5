#pragma once

#include "dsp_network/core/ProcessData.h"
#include "toolkit/mixins/EngineMixins.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace snex::Types
{
class DllBoundaryTempoSyncer;

/** The voice information of one network, read by every node that keeps state per voice.

    The audio thread sets the voice being rendered; a thread that changes a parameter for every
    voice marks itself as the all-voices thread for the duration of the call. Nodes resolve the
    voice through PolyData without locks.
*/
class PolyHandler
{
public:
    static constexpr int NumVoices = 256;

    explicit PolyHandler(bool isPolyphonic = false) noexcept : enabled(isPolyphonic ? 1 : 0) {}

    /** The voice that per-voice state addresses on the calling thread: -1 for all voices (the
        all-voices thread of a polyphonic network, or no voice rendered), 0 outside a polyphonic
        network, else the current voice. An index outside 0..255 counts as voice 0. */
    int getVoiceIndex() const noexcept
    {
        const auto e = enabled.load(std::memory_order_relaxed);
        const auto marked = allVoiceThread.load(std::memory_order_acquire);

        if (marked != 0 && marked == getCurrentThreadId())
            return -e;

        const auto v = currentVoiceIndex.load(std::memory_order_relaxed) * e;

        if (v >= NumVoices || v < -1)
        {
            jassertfalse;
            return 0;
        }

        return v;
    }

    bool isEnabled() const noexcept { return enabled.load() != 0; }
    void setEnabled(bool shouldBeEnabled) noexcept { enabled.store(shouldBeEnabled ? 1 : 0); }

    /** The voice the audio thread renders now; -1 while none. */
    void setVoiceIndex(int index) noexcept { currentVoiceIndex.store(index); }
    int getCurrentVoiceIndexRaw() const noexcept { return currentVoiceIndex.load(); }

    int64_t getAllVoiceThread() const noexcept { return allVoiceThread.load(); }

    /** Asks the voice resetter to end the voice the calling thread addresses (nothing when no
        single voice is addressed or no resetter is set). */
    void sendVoiceResetMessage() const;

    void setVoiceResetter(VoiceResetter* r) { voiceResetter = r; }
    VoiceResetter* getVoiceResetter() const { return voiceResetter.get(); }

    void setTempoSyncer(DllBoundaryTempoSyncer* s) noexcept { tempoSyncer.store(s); }
    DllBoundaryTempoSyncer* getTempoSyncer() const noexcept { return tempoSyncer.load(); }

    /** The operating-system id of the calling thread, as stored in the all-voices mark. */
    static int64_t getCurrentThreadId() noexcept;

    /** Marks the calling thread as the all-voices thread for its scope.

        Only one thread holds the mark at a time: a second thread waits briefly for it and, when it
        does not come free, goes on without it (its change then reaches the addressed voice only).
        The scope restores the mark only when it still holds its own id, so interleaved scopes of
        two threads can never leave a thread marked for good. Nested scopes on one thread are free.
    */
    class ScopedAllVoiceSetter
    {
    public:
        explicit ScopedAllVoiceSetter(PolyHandler* h) noexcept;
        explicit ScopedAllVoiceSetter(PolyHandler& h) noexcept : ScopedAllVoiceSetter(&h) {}
        ~ScopedAllVoiceSetter();

        /** True when this scope set the mark (false when nested, without handler or timed out). */
        bool ownsMark() const noexcept { return owns; }

        ScopedAllVoiceSetter(const ScopedAllVoiceSetter&) = delete;
        ScopedAllVoiceSetter& operator=(const ScopedAllVoiceSetter&) = delete;

    private:
        PolyHandler* handler;
        int64_t id = 0;
        bool owns = false;
    };

    /** Sets the voice being rendered for its scope and sets -1 again afterwards. */
    class ScopedVoiceSetter
    {
    public:
        ScopedVoiceSetter(PolyHandler& h, int voiceIndex) noexcept : handler(h) { handler.setVoiceIndex(voiceIndex); }
        ~ScopedVoiceSetter() { handler.setVoiceIndex(-1); }

        ScopedVoiceSetter(const ScopedVoiceSetter&) = delete;
        ScopedVoiceSetter& operator=(const ScopedVoiceSetter&) = delete;

    private:
        PolyHandler& handler;
    };

    std::atomic<int64_t> allVoiceThread { 0 };
    std::atomic<int> currentVoiceIndex { -1 };

private:
    std::atomic<int> enabled { 0 };
    juce::WeakReference<VoiceResetter> voiceResetter;
    std::atomic<DllBoundaryTempoSyncer*> tempoSyncer { nullptr };

    JUCE_DECLARE_NON_COPYABLE(PolyHandler)
};
} // namespace snex::Types
