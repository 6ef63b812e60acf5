#pragma once

#include "modules/core/MidiProcessor.h"
#include "toolkit/events/EventIdHandler.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>

namespace mivo
{
/** A member of a choke group: a note-on that passes it ends the notes the other members of its
    group have seen start. It also limits its sound generator to a key range. */
class ChokeGroupProcessor : public MidiProcessor,
                            public EventIdHandler::ChokeListener
{
public:
    enum Attributes
    {
        ChokeGroup = 0,
        LoKey,
        HiKey,
        KillVoice,
        numAttributes
    };

    static constexpr int maxGroup = 16;
    static constexpr int eventListSize = 256;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("ChokeGroupProcessor"); }

    ChokeGroupProcessor(MainController* mc, const juce::String& id);
    ~ChokeGroupProcessor() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Choke Group Processor"; }
    juce::String getDescription() const override
    {
        return "Kills notes when another choke group processor receives a note on.";
    }

    float getAttribute(int index) const override;
    float getDefaultValue(int index) const override;
    void setInternalAttribute(int index, float value) override;

    void processMivoEvent(MivoEvent& e) override;
    void chokeMessageSent() override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    int getNumActiveNoteOns() const noexcept { return activeNoteOns.count; }
    int getNumReleasedNoteOffs() const noexcept { return releasedNoteOffs.count; }

private:
    struct EventList
    {
        void add(const MivoEvent& e) noexcept
        {
            // At 255 the newest event overwrites the spare last slot without being counted.
            events[(size_t) count] = e;
            count = std::min(count + 1, eventListSize - 1);
        }

        void removeAt(int index) noexcept
        {
            for (int i = index; i < count - 1; ++i)
                events[(size_t) i] = events[(size_t) i + 1];

            --count;
        }

        void clear() noexcept { count = 0; }

        std::array<MivoEvent, eventListSize> events {};
        int count = 0;
    };

    bool killVoice = true;
    int loKey = 0;
    int hiKey = 127;
    EventList activeNoteOns;
    EventList releasedNoteOffs;
};
} // namespace mivo
