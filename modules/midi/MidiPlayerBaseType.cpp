/*
 * Registers a listener with its player at construction and unregisters it at destruction or
 * earlier.
 */
#include "modules/midi/MidiPlayerBaseType.h"

namespace mivo
{
MidiPlayerBaseType::MidiPlayerBaseType(MidiPlayer* p) : player(p)
{
    if (p != nullptr)
        p->addSequenceListener(this);
}

MidiPlayerBaseType::~MidiPlayerBaseType()
{
    stopListening();
    masterReference.clear();
}

void MidiPlayerBaseType::stopListening()
{
    // Null once the player is gone, leaving nothing to unregister from.
    if (auto* p = player.get())
        p->removeSequenceListener(this);
}
} // namespace mivo
