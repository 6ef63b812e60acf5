/*
 * Filters incoming notes for a synth: while muting is on, note-ons are marked as ignored, and
 * note-offs as well unless the fix option lets them pass. The control callback writes two atomic
 * flags, and the note callbacks read them and keep a bit per key that decides which note-offs may
 * pass.
 */
#include "scripting/modules/builtin/MuteAllScriptProcessor.h"

namespace mivo
{
MuteAllScriptProcessor::MuteAllScriptProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth)
    : HardcodedScriptProcessor(mc, id, ownerSynth)
{
    setEventCallbacks(NoteOnCallback | NoteOffCallback);
    runOnInit();
}

void MuteAllScriptProcessor::onInit()
{
    ignore.store(false);
    fixStuckNotes.store(false);
    heldKeys.reset();

    ignoreButton = add<ScriptingApi::Content::ScriptButton>("ignoreButton", 10, 0);
    ignoreButton->set("text", "Ignore all events");

    fixButton = add<ScriptingApi::Content::ScriptButton>("fixStuckNotes", 140, 0);
    fixButton->set("text", "Fix stuck notes");
}

void MuteAllScriptProcessor::onNoteOn()
{
    auto* e = getEvent();

    if (ignore.load())
        e->ignoreEvent(true);

    heldKeys.set((size_t) (e->getNoteNumber() & 127));
}

void MuteAllScriptProcessor::onNoteOff()
{
    auto* e = getEvent();
    const auto bit = (size_t) (e->getNoteNumber() & 127);

    if (ignore.load())
        e->ignoreEvent(! (fixStuckNotes.load() && heldKeys.test(bit)));

    // Cleared after the test above, since clearing it first would make the test fail for every
    // key.
    heldKeys.reset(bit);
}

void MuteAllScriptProcessor::onControl(ScriptComponent* c, const juce::var& value)
{
    if (c == ignoreButton)
        ignore.store((double) value > 0.5);
    else if (c == fixButton)
        fixStuckNotes.store((double) value > 0.5);
}
} // namespace mivo
