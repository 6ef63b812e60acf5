/*
 * Checks how a note-on in one sound generator ends notes in the others of its choke group. Some
 * tests hand single events straight to one processor and read its counters, while others render a
 * root with three generators, so that events pass through the MIDI chains and reach voices. In the
 * rendered tests the attributes come first, then one note per render call, and voices carry over
 * from one call to the next. A threaded test covers registration of a processor while another
 * thread holds the audio lock.
 */
#include <gtest/gtest.h>

#include "controller/EngineLocks.h"
#include "modules/effects/ChokeGroupProcessor.h"
#include "modules/effects/EffectTestHelpers.h"
#include "modules/synths/TestSynthFixtures.h"

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;
constexpr double sampleRate = 48000.0;

// Goes through the factory of the owner's MIDI chain instead of calling the constructor, so the
// lookup by type name is exercised too. An unknown name gives null and leaves the chain unchanged,
// so callers have to check the result before use.
ChokeGroupProcessor* createChoke(MainController& mc, ModulatorSynth& owner, const juce::String& id)
{
    auto* f = owner.getMidiChain()->getFactoryType();
    const int index = f->getProcessorTypeIndex("ChokeGroupProcessor");

    if (index < 0)
        return nullptr;

    auto* p = dynamic_cast<ChokeGroupProcessor*>(f->createProcessor(index, id));

    if (p != nullptr)
        owner.getMidiChain()->getHandler()->add(p, nullptr);

    return p;
}

/** Three probe generators, each with a choke group processor. */
struct Rig
{
    Rig()
    {
        for (auto name : { "A", "B", "C" })
        {
            auto* s = new ProbeSynth(&mc, name, 4);
            mc.root.getHandler()->add(s, nullptr);
            synths.add(s);
            // A null result is stored as well, so one index means the same generator in both
            // arrays.
            chokes.add(createChoke(mc, *s, juce::String(name) + "Choke"));
        }

        // Prepared after the loop, when all three generators and their processors are already in
        // place.
        mc.root.prepareToPlay(sampleRate, blockSize);
    }

    void render(std::initializer_list<MivoEvent> events) { renderRoot(mc.root, events); }

    // Searches the active voices only, so a voice that has ended gives null like one that was
    // never started. A voice marked for killing is still found while it is active, and the choke
    // test depends on that.
    ModulatorSynthVoice* voiceOf(int synth, int note)
    {
        auto* s = synths[synth];
        for (int i = 0; i < s->getNumVoices(); ++i)
            if (auto* v = s->getVoice(i); v->isActive() && v->getCurrentlyPlayingNote() == note)
                return v;
        return nullptr;
    }

    RootController mc;
    // Plain pointers: the arrays delete nothing. Index 0, 1 and 2 are A, B and C.
    juce::Array<ProbeSynth*> synths;
    juce::Array<ChokeGroupProcessor*> chokes;
};
} // namespace

TEST(ChokeGroupProcessor, IdentityAttributesAndKeyRange)
{
    RootController mc;
    ProbeSynth synth(&mc, "S", 2);
    auto* c = createChoke(mc, synth, "Choke");
    ASSERT_NE(c, nullptr);

    EXPECT_EQ(c->getType().toString(), "ChokeGroupProcessor");
    EXPECT_EQ(c->getName(), "Choke Group Processor");
    EXPECT_EQ(c->getDescription(), "Kills notes when another choke group processor receives a note on.");
    EXPECT_EQ(c->getIdentifierForParameterIndex(0).toString(), "ChokeGroup");

    // In index order: group 0, low key 0, high key 127, kill voice on.
    const float construction[] = { 0.0f, 0.0f, 127.0f, 1.0f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(c->getAttribute(i), construction[i]);
        EXPECT_EQ(c->getDefaultValue(i), construction[i]);
    }

    set(*c, ChokeGroupProcessor::ChokeGroup, 40.0f);
    // 40 is limited to 16, the highest group.
    EXPECT_EQ(c->getAttribute(0), 16.0f);
    set(*c, ChokeGroupProcessor::ChokeGroup, 3.9f);
    // The fraction is cut off, not rounded: 3.9 gives 3, not 4.
    EXPECT_EQ(c->getAttribute(0), 3.0f);

    struct Case
    {
        int note;
        bool ignored;
    };

    // The construction range holds 0 .. 126; 127 is its end and outside.
    for (auto k : { Case { 0, false }, Case { 126, false }, Case { 127, true } })
    {
        MivoEvent e(MivoEvent::Type::NoteOn, (uint8_t) k.note, 100, 1);
        c->processMivoEvent(e);
        EXPECT_EQ(e.isIgnored(), k.ignored) << k.note;
    }

    // Raising the low key above the high key raises the high key: an empty range.
    set(*c, ChokeGroupProcessor::HiKey, 60.0f);
    set(*c, ChokeGroupProcessor::LoKey, 100.0f);
    EXPECT_EQ(c->getAttribute(ChokeGroupProcessor::HiKey), 100.0f);
    // Both keys are now 100. The high key is exclusive, so not even note 100 is inside.
    MivoEvent e(MivoEvent::Type::NoteOn, 100, 100, 1);
    c->processMivoEvent(e);
    EXPECT_TRUE(e.isIgnored());

    // The key is the transposed note.
    set(*c, ChokeGroupProcessor::HiKey, 110.0f);
    // 95 + 10 = 105 lies in the range 100 .. 109, while 95 alone is below it. The event passes
    // only if the transposition is counted.
    MivoEvent t(MivoEvent::Type::NoteOn, 95, 100, 1);
    t.setTransposeAmount(10);
    c->processMivoEvent(t);
    EXPECT_FALSE(t.isIgnored());

    synth.getMidiChain()->getHandler()->remove(c);
}

// The notes are chosen so that A and B never both accept one: 48 is below the split at 60 and 72
// above it. C keeps the full key range and plays both, so only its group number protects it.
TEST(ChokeGroupProcessor, ANoteInOneMemberKillsTheVoicesOfTheOthers)
{
    Rig rig;
    ASSERT_EQ(rig.chokes.size(), 3);
    for (auto* c : rig.chokes)
        ASSERT_NE(c, nullptr);

    // A plays below 60, B from 60 up, C is in another group.
    set(*rig.chokes[0], ChokeGroupProcessor::ChokeGroup, 3.0f);
    set(*rig.chokes[0], ChokeGroupProcessor::HiKey, 60.0f);
    set(*rig.chokes[1], ChokeGroupProcessor::ChokeGroup, 3.0f);
    set(*rig.chokes[1], ChokeGroupProcessor::LoKey, 60.0f);
    set(*rig.chokes[2], ChokeGroupProcessor::ChokeGroup, 4.0f);

    rig.render({ noteOn(48, 100, 0, 1) });
    ASSERT_NE(rig.voiceOf(0, 48), nullptr);
    EXPECT_EQ(rig.voiceOf(1, 48), nullptr); // outside B's range
    ASSERT_NE(rig.voiceOf(2, 48), nullptr);
    // A has remembered note 48, which makes it a candidate for a later choke.
    EXPECT_EQ(rig.chokes[0]->getNumActiveNoteOns(), 1);

    rig.render({ noteOn(72, 100, 0, 2) });
    ASSERT_NE(rig.voiceOf(1, 72), nullptr);
    // Choking marks the voice instead of removing it at once, so the lookup still succeeds after
    // this block.
    ASSERT_NE(rig.voiceOf(0, 48), nullptr);
    EXPECT_TRUE(rig.voiceOf(0, 48)->isKillPending()); // choked by B
    EXPECT_FALSE(rig.voiceOf(2, 48)->isKillPending()); // group 4 is not affected
    // The choked note also leaves A's memory, so the next note in B finds nothing left to choke
    // there.
    EXPECT_EQ(rig.chokes[0]->getNumActiveNoteOns(), 0);

    // B never chokes itself.
    EXPECT_FALSE(rig.voiceOf(1, 72)->isKillPending());
}

// Same key split as in the kill test, with the switch off in both members. C stays in group 0 and
// takes no part.
TEST(ChokeGroupProcessor, WithoutKillVoiceTheNotesAreReleased)
{
    Rig rig;
    for (int i : { 0, 1 })
    {
        set(*rig.chokes[i], ChokeGroupProcessor::ChokeGroup, 2.0f);
        set(*rig.chokes[i], ChokeGroupProcessor::KillVoice, 0.0f);
    }

    set(*rig.chokes[0], ChokeGroupProcessor::HiKey, 60.0f);
    set(*rig.chokes[1], ChokeGroupProcessor::LoKey, 60.0f);

    rig.render({ noteOn(50, 100, 0, 1) });
    // The pointer is kept because voiceOf skips inactive voices and could return null after the
    // release.
    auto* v = rig.voiceOf(0, 50);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isKeyDown());

    rig.render({ noteOn(70, 100, 0, 2) });

    // Released through a note-off of its event id (without an envelope the voice ends at once).
    EXPECT_FALSE(v->isKillPending());
    EXPECT_FALSE(v->isKeyDown());
    EXPECT_TRUE(! v->isActive() || v->isReleasing());
}

TEST(ChokeGroupProcessor, GroupZeroRemembersNothingAndAllNotesOffClears)
{
    RootController mc;
    ProbeSynth synth(&mc, "S", 2);
    auto* c = createChoke(mc, synth, "Choke");
    ASSERT_NE(c, nullptr);

    MivoEvent on(MivoEvent::Type::NoteOn, 60, 100, 1);
    // The note-off below carries the same id, which ties it to this note-on.
    on.setEventId(5);
    c->processMivoEvent(on);
    EXPECT_EQ(c->getNumActiveNoteOns(), 0);

    set(*c, ChokeGroupProcessor::ChokeGroup, 1.0f);
    // The very same event counts once the processor is in a group.
    c->processMivoEvent(on);
    EXPECT_EQ(c->getNumActiveNoteOns(), 1);

    MivoEvent off(MivoEvent::Type::NoteOff, 60, 0, 1);
    off.setEventId(5);
    c->processMivoEvent(off);
    EXPECT_EQ(c->getNumActiveNoteOns(), 0);
    // The note moves from one count to the other: it is no longer active but is remembered as
    // released.
    EXPECT_EQ(c->getNumReleasedNoteOffs(), 1);

    // Controller 64 is the sustain pedal, and value 0 lifts it. That clears the remembered
    // note-offs.
    MivoEvent sustainUp(MivoEvent::Type::Controller, 64, 0, 1);
    c->processMivoEvent(sustainUp);
    EXPECT_EQ(c->getNumReleasedNoteOffs(), 0);

    // The counts stop at 255.
    for (int i = 0; i < 300; ++i)
        c->processMivoEvent(on);
    // The count started at 0, so the last 45 of the 300 events add nothing. Repeats of one event
    // id are counted separately up to that limit.
    EXPECT_EQ(c->getNumActiveNoteOns(), 255);

    MivoEvent allOff(MivoEvent::Type::AllNotesOff, 0, 0, 1);
    c->processMivoEvent(allOff);
    EXPECT_EQ(c->getNumActiveNoteOns(), 0);

    synth.getMidiChain()->getHandler()->remove(c);
}

TEST(ChokeGroupProcessor, RegistryChangesWaitForTheAudioLock)
{
    RootController mc;
    ProbeSynth synth(&mc, "S", 2);
    // Compared relative to this value, so listeners that are already registered do not matter.
    const int before = mc.getEventIdHandler().getNumChokeListeners();

    // Another thread renders: it holds the audio lock while it walks the registry.
    std::atomic<bool> locked { false }, release { false };
    std::thread audio([&]()
    {
        auto& lock = mc.getLockForType(LockHelpers::AudioLock);
        lock.enter();
        locked = true;
        while (! release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.exit();
    });

    // The creator may start only once the lock is held. Otherwise it could register first, and the
    // checks below would fail.
    while (! locked)
        std::this_thread::yield();

    std::atomic<bool> created { false };
    std::unique_ptr<ChokeGroupProcessor> p;
    std::thread creator([&]()
    {
        p = std::make_unique<ChokeGroupProcessor>(&mc, "Late");
        created = true;
    });

    // Gives the creator time to reach the lock. If it is slower than this, the two checks still
    // hold, because nothing has been registered yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(created.load());
    EXPECT_EQ(mc.getEventIdHandler().getNumChokeListeners(), before);

    // Has to come before the joins: the creator is waiting for the lock, so joining it first would
    // hang.
    release = true;
    creator.join();
    audio.join();
    EXPECT_TRUE(created.load());
    EXPECT_EQ(mc.getEventIdHandler().getNumChokeListeners(), before + 1);

    p.reset();
    EXPECT_EQ(mc.getEventIdHandler().getNumChokeListeners(), before);
}

TEST(ChokeGroupProcessor, StateRoundTripAndAMissingHighKeyKeepsTheFullRange)
{
    RootController mc;
    ProbeSynth synth(&mc, "S", 2);
    auto* c = createChoke(mc, synth, "Choke");
    ASSERT_NE(c, nullptr);
    set(*c, ChokeGroupProcessor::ChokeGroup, 7.0f);
    set(*c, ChokeGroupProcessor::LoKey, 20.0f);
    set(*c, ChokeGroupProcessor::HiKey, 90.0f);
    set(*c, ChokeGroupProcessor::KillVoice, 0.0f);

    const auto v = c->exportAsValueTree();
    EXPECT_EQ((double) v.getProperty("ChokeGroup"), 7.0);
    EXPECT_EQ((double) v.getProperty("HiKey"), 90.0);

    auto* copy = createChoke(mc, synth, "Copy");
    copy->restoreFromValueTree(v);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copy->getAttribute(i), c->getAttribute(i)) << i;

    // A ValueTree is a handle to shared data, so removing properties from a plain copy would
    // change v too.
    auto partial = v.createCopy();
    partial.removeProperty("HiKey", nullptr);
    partial.removeProperty("LoKey", nullptr);
    copy->restoreFromValueTree(partial);
    // The copy held 20 and 90 from the first restore, so 0 and 127 show that missing keys reset
    // the range instead of leaving it.
    EXPECT_EQ(copy->getAttribute(ChokeGroupProcessor::HiKey), 127.0f);
    EXPECT_EQ(copy->getAttribute(ChokeGroupProcessor::LoKey), 0.0f);

    synth.getMidiChain()->getHandler()->remove(c);
    synth.getMidiChain()->getHandler()->remove(copy);
}
