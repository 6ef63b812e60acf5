#pragma once

#include "modules/midi/MidiPlayer.h"

#include <juce_graphics/juce_graphics.h>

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

    /** The height a host gives the view (its width is always the host's); 0 for no preference. */
    virtual int getPreferredHeight() const { return 0; }

    const juce::Font& getFont() const noexcept { return font; }
    void setFont(const juce::Font& newFont) { font = newFont; }

protected:
    /** Unregisters from the player. A subclass whose listener calls reach its own members calls
        this first in its destructor, so no notification arrives while it is torn down. */
    void stopListening();

private:
    juce::Font font { 14.0f };
    juce::WeakReference<MidiPlayer> player;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MidiPlayerBaseType)
};
} // namespace mivo
