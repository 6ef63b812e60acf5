/*
 * Checks how a list of started voices decides which voices an event is sent to, and which voice
 * index the shared PolyHandler has at that moment. A recording network stores the handler's raw
 * index with each call, so a delivery shows both the event and the voice it was meant for. A rig
 * ties handler, network and list together: tests start voices, often drop the note-ons this
 * delivers, then send an event and compare what arrived. Later tests cover the limit of 255
 * entries, removal, a disabled handler and real-time use.
 */
#include "scripting/modules/NetworkVoiceList.h"

#include "common/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mivo;
using scriptnode::NetworkVoiceList;

namespace
{
/** Records each event it is given with the voice index its handler had at that moment. */
struct RecordingNetwork
{
    // Holds a copy of the event, so the record stays as delivered even if the event passed by
    // reference changes later.
    struct Delivery
    {
        MivoEvent event;
        int voice;
    };

    // Both vectors reserve their memory up front. The real-time test sends 100 starts and then 100
    // note-offs while its guard is active, and a growing vector would allocate there.
    explicit RecordingNetwork(snex::Types::PolyHandler& h) : handler(h) { deliveries.reserve(600); resets.reserve(600); }

    void handleMivoEvent(MivoEvent& e) { deliveries.push_back({ e, handler.getCurrentVoiceIndexRaw() }); }
    void resetVoiceState() { resets.push_back(handler.getCurrentVoiceIndexRaw()); }

    snex::Types::PolyHandler& handler;
    std::vector<Delivery> deliveries;
    std::vector<int> resets;
};

// Two events built with the same note, id and channel compare equal, so a test can rebuild the
// expected event instead of keeping the one it sent.
MivoEvent noteOnEvent(int note, uint16_t id, int channel = 1)
{
    MivoEvent e(juce::MidiMessage::noteOn(channel, note, (uint8_t) 100));
    e.setEventId(id);
    return e;
}

MivoEvent noteOffEvent(int note, uint16_t id, int channel = 1)
{
    MivoEvent e(juce::MidiMessage::noteOff(channel, note));
    e.setEventId(id);
    return e;
}

struct ListRig
{
    // The handler has to be enabled, or starts and events leave its voice index as it is.
    ListRig() { handler.setEnabled(true); }

    void start(int voice, const MivoEvent& noteOn) { list.startVoice(network, handler, voice, noteOn); }
    void handle(const MivoEvent& e) { list.handleEvent(network, handler, e); }

    /** The voice indexes of the deliveries since the last call. */
    std::vector<int> deliveredVoices()
    {
        std::vector<int> voices;

        for (auto& d : network.deliveries)
            voices.push_back(d.voice);

        // Only the deliveries are emptied; the recorded resets go on growing for as long as the
        // rig lives.
        network.deliveries.clear();
        return voices;
    }

    // Declared before the network, which keeps a reference to it, so the handler is built first
    // and destroyed last.
    snex::Types::PolyHandler handler { true };
    RecordingNetwork network { handler };
    NetworkVoiceList list;
};
} // namespace

TEST(NetworkVoiceList, StartingAVoiceRecordsItResetsItsStateAndSendsTheNoteOnWithTheVoiceSet)
{
    ListRig rig;
    rig.start(7, noteOnEvent(60, 10));

    ASSERT_EQ(rig.list.size(), 1);
    EXPECT_EQ(rig.list[0].voiceIndex, 7);
    EXPECT_EQ(rig.list[0].event, noteOnEvent(60, 10));
    // The reset has to run with the voice index already set; a recorded -1 would mean that it ran
    // without a voice.
    EXPECT_EQ(rig.network.resets, std::vector<int> { 7 });
    ASSERT_EQ(rig.network.deliveries.size(), 1u);
    // The event is checked first because deliveredVoices() below empties the deliveries.
    EXPECT_EQ(rig.network.deliveries[0].event, noteOnEvent(60, 10));
    EXPECT_EQ(rig.deliveredVoices(), std::vector<int> { 7 });
    EXPECT_EQ(rig.handler.getCurrentVoiceIndexRaw(), -1) << "set back after the start";
}

TEST(NetworkVoiceList, EventsReachTheVoicesTheyConcern)
{
    MivoEvent cc2(juce::MidiMessage::controllerEvent(2, 1, 64));
    MivoEvent cc3(juce::MidiMessage::controllerEvent(3, 1, 64));
    MivoEvent bend1(juce::MidiMessage::pitchWheel(1, 9000));
    MivoEvent touch2(juce::MidiMessage::channelPressureChange(2, 30));
    MivoEvent start;
    start.setType(MivoEvent::Type::MidiStart);

    // Each case lists its voices in the order they were started. The vectors are compared whole,
    // so a different order or a double delivery fails as well.
    struct Case
    {
        const char* what;
        MivoEvent event;
        std::vector<int> voices;
    };

    // Voices 0 and 1 on channel 1 (event ids 10 and 11), voice 5 on channel 2 (id 12).
    const Case cases[] = {
        { "a note-off reaches the voice of its event id", noteOffEvent(61, 11), { 1 } },
        { "a note-off of an unknown id reaches none", noteOffEvent(61, 99), {} },
        { "a controller reaches the voices of its channel", cc2, { 5 } },
        { "a controller of a channel without voices reaches none", cc3, {} },
        { "pitch bend by channel", bend1, { 0, 1 } },
        { "aftertouch by channel", touch2, { 5 } },
        { "a note-on reaches none", noteOnEvent(70, 20), {} },
        { "other events reach every voice", start, { 0, 1, 5 } },
    };

    for (const auto& c : cases)
    {
        ListRig rig;
        rig.start(0, noteOnEvent(60, 10));
        rig.start(1, noteOnEvent(61, 11));
        rig.start(5, noteOnEvent(62, 12, 2));
        // Drops the three note-ons sent by the starts, so what is left comes from the event under
        // test.
        rig.deliveredVoices();

        rig.handle(c.event);
        // Copied before deliveredVoices() clears the records, as the events are compared further
        // down.
        const auto delivered = rig.network.deliveries;
        EXPECT_EQ(rig.deliveredVoices(), c.voices) << c.what;

        for (auto& d : delivered)
            EXPECT_EQ(d.event, c.event) << c.what << ": the event itself is delivered";

        EXPECT_EQ(rig.handler.getCurrentVoiceIndexRaw(), -1) << c.what;
    }
}

TEST(NetworkVoiceList, AllNotesOffBecomesANoteOffOfEachVoicesOwnNoteOn)
{
    ListRig rig;
    const MivoEvent starts[] = { noteOnEvent(60, 10), noteOnEvent(64, 11), noteOnEvent(67, 12, 3) };

    // Voice indexes start at 2 and list positions at 0, so a position used in place of a voice
    // index would show.
    for (int v = 0; v < 3; ++v)
        rig.start(v + 2, starts[v]);

    rig.deliveredVoices();

    MivoEvent allOff;
    allOff.setType(MivoEvent::Type::AllNotesOff);
    rig.handle(allOff);

    ASSERT_EQ(rig.network.deliveries.size(), 3u);

    for (int v = 0; v < 3; ++v)
    {
        // Only type and velocity differ from the voice's note-on. Note, channel and event id have
        // to survive, such as channel 3 and id 12 for the third voice.
        auto expected = starts[v];
        expected.setType(MivoEvent::Type::NoteOff);
        expected.setVelocity(0);
        EXPECT_EQ(rig.network.deliveries[(size_t) v].event, expected);
        EXPECT_EQ(rig.network.deliveries[(size_t) v].voice, v + 2);
    }
}

TEST(NetworkVoiceList, WithoutVoicesAControllerReachesTheNetworkOnceWithoutAVoice)
{
    ListRig rig;
    rig.handle(MivoEvent(juce::MidiMessage::controllerEvent(1, 7, 100)));
    EXPECT_EQ(rig.deliveredVoices(), std::vector<int> { -1 });

    // A note-off has no such fallback: if no voice holds its event id, it goes nowhere.
    rig.handle(noteOffEvent(60, 1));
    EXPECT_TRUE(rig.deliveredVoices().empty());
}

TEST(NetworkVoiceList, Records255VoicesAndStartsButDoesNotRecordMore)
{
    ListRig rig;

    // The event id is the voice index plus one, so id 255 belongs to voice 254, the last one that
    // fits.
    for (int v = 0; v < 255; ++v)
        rig.start(v, noteOnEvent(60, (uint16_t) (v + 1)));

    EXPECT_EQ(rig.list.size(), 255);

    // The 256th start reaches the network but is not recorded.
    rig.deliveredVoices();
    rig.start(255, noteOnEvent(61, 1000));
    EXPECT_EQ(rig.deliveredVoices(), std::vector<int> { 255 });
    EXPECT_EQ(rig.list.size(), 255);
    EXPECT_FALSE(rig.list.containsVoice(255));

    // Voice 255 has no entry, so nothing matches id 1000 and its note-off is not delivered.
    rig.handle(noteOffEvent(61, 1000));
    EXPECT_TRUE(rig.deliveredVoices().empty());

    rig.handle(noteOffEvent(60, 255));
    EXPECT_EQ(rig.deliveredVoices(), std::vector<int> { 254 });
}

TEST(NetworkVoiceList, RemovingAVoiceMovesTheLastEntryIntoItsPlace)
{
    ListRig rig;

    for (int v = 0; v < 4; ++v)
        rig.start(v * 10, noteOnEvent(60 + v, (uint16_t) (v + 1)));

    // The list holds voices 0, 10, 20 and 30. Taking out 10 moves 30 into position 1 and leaves 20
    // at position 2, so the order of starts is not kept after a removal.
    rig.list.removeVoice(10);
    ASSERT_EQ(rig.list.size(), 3);
    EXPECT_EQ(rig.list[0].voiceIndex, 0);
    EXPECT_EQ(rig.list[1].voiceIndex, 30);
    EXPECT_EQ(rig.list[2].voiceIndex, 20);
    EXPECT_FALSE(rig.list.containsVoice(10));

    rig.list.removeVoice(77); // not on the list: nothing changes
    EXPECT_EQ(rig.list.size(), 3);

    rig.list.clear();
    EXPECT_EQ(rig.list.size(), 0);
}

TEST(NetworkVoiceList, ADisabledHandlerIsNeverTouched)
{
    ListRig rig;
    rig.handler.setEnabled(false);
    rig.handler.setVoiceIndex(42);

    // Both deliveries carry the 42 set above and not voice 3. The voice is still recorded, as the
    // note-off finds it by its id.
    rig.start(3, noteOnEvent(60, 10));
    rig.handle(noteOffEvent(60, 10));

    EXPECT_EQ(rig.deliveredVoices(), (std::vector<int> { 42, 42 }));
    EXPECT_EQ(rig.handler.getCurrentVoiceIndexRaw(), 42);
}

TEST(NetworkVoiceList, StartsAndEventsNeitherAllocateNorLock)
{
    if (! mivo::test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built into sanitizer builds";

    ListRig rig;
    // Created after the rig, because building the rig reserves memory.
    mivo::test::RealtimeGuard guard;

    for (int v = 0; v < 100; ++v)
        rig.start(v, noteOnEvent(60, (uint16_t) (v + 1)));

    MivoEvent allOff;
    allOff.setType(MivoEvent::Type::AllNotesOff);
    rig.handle(allOff);

    for (int v = 0; v < 100; ++v)
        rig.list.removeVoice(v);

    MIVO_EXPECT_REALTIME_SAFE(guard);
}
