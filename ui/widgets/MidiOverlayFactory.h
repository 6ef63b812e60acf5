#pragma once

#include "modules/midi/MidiPlayerBaseType.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace mivo
{
/** Makes the views of a MIDI player by their type id, for the tiles that show one. */
class MidiOverlayFactory : public juce::DeletedAtShutdown
{
public:
    using Creator = std::function<MidiPlayerBaseType*(MidiPlayer*)>;

    struct Item
    {
        Creator creator;
        juce::Identifier id;
    };

    /** The process's factory, with the four views registered on first use. */
    static MidiOverlayFactory& getInstance();

    ~MidiOverlayFactory() override;

    template <class OverlayType>
    void registerType()
    {
        items.push_back({ [](MidiPlayer* p) -> MidiPlayerBaseType* { return new OverlayType(p); },
                          OverlayType::getStaticId() });
    }

    juce::Array<juce::Identifier> getIdList() const;

    /** A new view of the type for the player (owned by the caller), or null for an unknown id. */
    MidiPlayerBaseType* create(const juce::Identifier& id, MidiPlayer* player) const;


private:
    MidiOverlayFactory();

    std::vector<Item> items;
};
} // namespace mivo
