#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/events/MivoEvent.h"

#include <array>
#include <memory>

namespace mivo
{
class MainController;

namespace ScriptingApi
{
/** The script object "Message": the event the processor is handling right now.

    Getters read the bound event, setters write the writable one; a deferred callback binds a
    copy read-only, so it can read but not change the event. Without a bound event every getter
    answers a neutral value (0, false or undefined) and every setter does nothing. The bodies
    are field accessors on the event: they allocate nothing and take no lock, so they run in
    MIDI callbacks on the audio thread.
*/
class Message : public ConstScriptingObject
{
public:
    static constexpr int pitchBendNumber = 128;
    static constexpr int aftertouchNumber = 129;

    Message(ScriptEngineOwner* owner, MainController* mc);
    ~Message() override;

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Message"); }
    bool objectExists() const override { return true; }

    /** What the processor binds before a callback and restores after it. */
    struct Binding
    {
        MivoEvent* writable = nullptr;
        const MivoEvent* current = nullptr;
    };

    void setCurrentEvent(MivoEvent& e) noexcept { binding = { &e, &e }; }
    void setCurrentEvent(const MivoEvent& e) noexcept { binding = { nullptr, &e }; }
    Binding getBinding() const noexcept { return binding; }
    void setBinding(Binding b) noexcept { binding = b; }

    /** Binds for a scope and gives the previous binding back afterwards. */
    struct ScopedBinding
    {
        template <typename Event>
        ScopedBinding(Message& m, Event& e) noexcept : message(m), previous(m.getBinding()) { m.setCurrentEvent(e); }
        ~ScopedBinding() { message.setBinding(previous); }

    private:
        Message& message;
        const Binding previous;
    };

    /** Calls the script's all-notes-off function at once, when one is set and still alive. */
    void callAllNotesOffCallback();
    bool hasAllNotesOffCallback() const;

    /** Makes the writable event artificial (with a new id for a note-on, the note-on's id for
        its note-off) and answers its id; 0 without a writable event. */
    int makeArtificialCopy(bool makeLocal);

    /** The id recorded for the artificial note-on of a note number (0 when none). */
    uint16_t getArtificialNoteId(int noteNumber) const noexcept;

    /** Records the id of an artificial note-on that "Synth" made for the note number. */
    void setArtificialNoteId(int noteNumber, uint16_t id) noexcept
    {
        if (juce::isPositiveAndBelow(noteNumber, 128))
            artificialNoteIds[size_t(noteNumber)] = id;
    }

private:
    struct Wrapper;

    const MivoEvent* read() const noexcept { return binding.current; }
    MivoEvent* write() const noexcept { return binding.writable; }

    Binding binding;
    MainController* mc;
    std::array<uint16_t, 128> artificialNoteIds {};
    std::unique_ptr<WeakCallbackHolder> allNotesOffCallback;
};
} // namespace ScriptingApi
} // namespace mivo
