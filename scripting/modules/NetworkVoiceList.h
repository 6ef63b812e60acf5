#pragma once

#include "dsp_network/core/PolyHandler.h"
#include "toolkit/events/MivoEvent.h"

#include <array>
#include <cstdint>

namespace scriptnode
{
/** The voices a polyphonic network host has started, each with the note-on that started it,
    and the routing of later events to them: a note-off to the voices of its event id, controller,
    pitch-bend and aftertouch events to the voices of their channel, an all-notes-off as a note-off
    of each voice's own note-on, other events to every voice. Each delivery runs with the
    network's voice index set to the voice.

    A fixed array: 255 voices are recorded; a further start goes into the spare last slot, which
    is not counted, so the voice is started in the network but later events do not reach it.

    Network is DspNetwork or any type with handleMivoEvent(MivoEvent&) and resetVoiceState(),
    which resets the state of the voice the handler addresses.
*/
class NetworkVoiceList
{
public:
    static constexpr int numSlots = 256;
    static constexpr int maxRecordedVoices = numSlots - 1;

    struct Entry
    {
        int32_t voiceIndex = 0;
        mivo::MivoEvent event;
    };

    NetworkVoiceList() = default;
    ~NetworkVoiceList() { clear(); }

    /** Records the voice, resets the network's state for it and sends it the note-on. */
    template <class Network>
    void startVoice(Network& network, snex::Types::PolyHandler& handler, int voiceIndex, const mivo::MivoEvent& noteOn)
    {
        entries[(size_t) position] = { voiceIndex, noteOn };
        position = std::min(position + 1, maxRecordedVoices);

        ScopedVoice sv(handler, voiceIndex);
        network.resetVoiceState();
        auto copy = noteOn;
        network.handleMivoEvent(copy);
    }

    /** Delivers the event to the voices it concerns (a note-on to none). */
    template <class Network>
    void handleEvent(Network& network, snex::Types::PolyHandler& handler, const mivo::MivoEvent& e)
    {
        using Type = mivo::MivoEvent::Type;

        auto deliver = [&](const Entry& entry, mivo::MivoEvent copy) {
            ScopedVoice sv(handler, entry.voiceIndex);
            network.handleMivoEvent(copy);
        };

        switch (e.getType())
        {
            case Type::NoteOn: return;

            case Type::NoteOff:
                for (int i = 0; i < position; ++i)
                    if (entries[(size_t) i].event.getEventId() == e.getEventId())
                        deliver(entries[(size_t) i], e);
                return;

            case Type::AllNotesOff:
                for (int i = 0; i < position; ++i)
                {
                    auto noteOff = entries[(size_t) i].event;
                    noteOff.setType(Type::NoteOff);
                    noteOff.setVelocity(0);
                    deliver(entries[(size_t) i], noteOff);
                }
                return;

            case Type::Controller:
            case Type::PitchBend:
            case Type::Aftertouch:
                if (position == 0)
                {
                    auto copy = e;
                    network.handleMivoEvent(copy);
                    return;
                }

                for (int i = 0; i < position; ++i)
                    if (entries[(size_t) i].event.getChannel() == e.getChannel())
                        deliver(entries[(size_t) i], e);
                return;

            default:
                for (int i = 0; i < position; ++i)
                    deliver(entries[(size_t) i], e);
                return;
        }
    }

    /** Drops the first entry of the voice by moving the last entry into its place. */
    void removeVoice(int voiceIndex) noexcept
    {
        for (int i = 0; i < position; ++i)
        {
            if (entries[(size_t) i].voiceIndex == voiceIndex)
            {
                entries[(size_t) i] = entries[(size_t) (position - 1)];
                entries[(size_t) (position - 1)] = {};
                --position;
                return;
            }
        }
    }

    bool containsVoice(int voiceIndex) const noexcept
    {
        for (int i = 0; i < position; ++i)
            if (entries[(size_t) i].voiceIndex == voiceIndex)
                return true;

        return false;
    }

    void clear() noexcept
    {
        entries = {};
        position = 0;
    }

    int size() const noexcept { return position; }
    const Entry& operator[](int index) const noexcept { return entries[(size_t) index]; }

private:
    /** The handler's voice for one delivery, -1 again afterwards; nothing while it is disabled. */
    struct ScopedVoice
    {
        ScopedVoice(snex::Types::PolyHandler& h, int voiceIndex) noexcept : handler(h), enabled(h.isEnabled())
        {
            if (enabled)
                handler.setVoiceIndex(voiceIndex);
        }

        ~ScopedVoice()
        {
            if (enabled)
                handler.setVoiceIndex(-1);
        }

        snex::Types::PolyHandler& handler;
        const bool enabled;
    };

    std::array<Entry, numSlots> entries {};
    int position = 0;
};
} // namespace scriptnode

namespace mivo
{
/** The voice event stack of the scripted polyphonic modules. */
using VoiceEventStack = scriptnode::NetworkVoiceList;
} // namespace mivo
