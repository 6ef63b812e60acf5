#pragma once

#include "modules/midi/MidiPlayer.h"
#include "modules/midi/PoolRootController.h"

namespace mivo::test
{
/** A probe generator whose MIDI chain holds one player, prepared at 44.1 kHz / 512. */
struct PlayerRig : public ProbeRigOf<PoolRootController>
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 512;

    PlayerRig()
    {
        addProbe(8, rate, blockSize);
        auto* f = synth->getMidiChain()->getFactoryType();
        player = dynamic_cast<MidiPlayer*>(f->createProcessor(f->getProcessorTypeIndex("MidiPlayer"), "Player"));
        synth->getMidiChain()->getHandler()->add(player, nullptr);
    }

    /** A sequence from the file, added and selected. */
    MivoMidiSequence::Ptr add(const juce::MidiFile& file, const juce::String& id = "Seq")
    {
        MivoMidiSequence::Ptr s = new MivoMidiSequence();
        s->setId(juce::Identifier(id));
        s->loadFrom(file);
        player->addSequence(s, true);
        return s;
    }

    /** One block of the player alone; the events it wrote. */
    MivoEventBuffer block(int numSamples = blockSize)
    {
        MivoEventBuffer b;
        player->preprocessWholeBlock(b, numSamples);
        return b;
    }

    MidiPlayer* player = nullptr;
};
} // namespace mivo::test
