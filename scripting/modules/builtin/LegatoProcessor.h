#pragma once

#include "scripting/modules/builtin/HardcodedScriptProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** "LegatoWithRetrigger": one note at a time. A new key ends the sounding note; releasing the
    newest key while the one before it is still held plays that older key again (only one such
    key is remembered). */
class LegatoProcessor : public HardcodedScriptProcessor
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("LegatoWithRetrigger"); }

    LegatoProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth);

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Legato with Retrigger"; }
    juce::String getDescription() const override
    {
        return "Enables monophonic mode and retriggers the pressed key if there was a key release. ";
    }

    int getSoundingNote() const noexcept { return lastNote; }
    int getSoundingEventId() const noexcept { return lastEventId; }

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;

private:
    int lastNote = -1;
    int lastEventId = -1;
    int lastChannel = 1;
    int retriggerChannel = -1;
    int retriggerNote = -1;
    int lastVelocity = 0;
};
} // namespace mivo
