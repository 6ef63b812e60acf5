#pragma once

#include "modules/midi/MidiPlayer.h"

namespace mivo
{
/** Base of the objects that follow one MIDI player (script handles, views): it holds the player
    weakly, so it never keeps the module alive, and hears about its sequences while it lives. */
class MidiPlayerBaseType : public MidiPlayer::SequenceListener
{
public:
    explicit MidiPlayerBaseType(MidiPlayer* player);
    ~MidiPlayerBaseType() override;

    MidiPlayer* getPlayer() const noexcept { return player.get(); }

    void sequenceLoaded(MivoMidiSequence::Ptr) override {}
    void sequencesCleared() override {}

protected:
    /** Unregisters from the player. A subclass whose listener calls reach its own members calls
        this first in its destructor, so no notification arrives while it is torn down. */
    void stopListening();

private:
    juce::WeakReference<MidiPlayer> player;
};
} // namespace mivo
