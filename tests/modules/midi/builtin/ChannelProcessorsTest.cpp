/*
 * These tests send single MIDI events through the channel filter, channel setter, CC swapper and
 * CC-to-note processors and compare the returned or scheduled events with expected values. Most
 * use a BuiltInRig, whose process() runs one event on a temporary registered audio thread and
 * joins it, so the results can be read straight afterwards. Notes made for later do not come back
 * from process(); they wait in the chain's future events until takeScheduled() empties them. The
 * group test needs a real sampler and brings its own rig. The last test renders whole blocks under
 * the real-time guard.
 */
#include "modules/midi/builtin/BuiltInRig.h"
#include "scripting/modules/builtin/CCToNoteProcessor.h"
#include "scripting/modules/builtin/ChannelFilterScriptProcessor.h"
#include "sampler/module/ModulatorSampler.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
using M = juce::MidiMessage;

// The verdict is the ignored flag on the returned copy, because a filtered event is flagged and
// not removed. The message itself stays as it was and can be reused.
bool passes(BuiltInRig& rig, const M& m)
{
    return ! rig.process(eventOf(m, 1)).isIgnored();
}

// The switch sits in the controller's MPE data and not in the processor, so it can be flipped
// while a rig is in use.
void enableMpe(BuiltInRig& rig, bool on)
{
    rig.mc.getMidiControllerAutomationHandler().getMPEData().setEnabled(on);
}
} // namespace

// Channel filter -----------------------------------------------------------------------------------

TEST(ChannelFilterScriptProcessor, PassesOnlyItsChannel)
{
    BuiltInRig rig("ChannelFilter");
    rig.setControl("channelNumber", 3);

    struct Case
    {
        M message;
        bool passes;
    };

    // The four kinds of message come in pairs, one on channel 3 and one on another channel, so a
    // kind that escaped the filter would show up as a failed false row.
    const Case cases[] = {
        { M::noteOn(3, 60, (uint8_t) 100), true },  { M::noteOn(4, 60, (uint8_t) 100), false },
        { M::noteOff(3, 60), true },                { M::noteOff(1, 60), false },
        { M::controllerEvent(3, 1, 64), true },     { M::controllerEvent(2, 1, 64), false },
        { M::pitchWheel(3, 9000), true },           { M::pitchWheel(16, 9000), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(passes(rig, c.message), c.passes) << c.message.getDescription();
}

TEST(ChannelFilterScriptProcessor, InMpeModeMemberChannelsPassAndChannelOneOnlyAfterAChange)
{
    BuiltInRig rig("ChannelFilter");
    enableMpe(rig, true);

    // Right after creation the member channels 2 to 16 pass, the master channel does not.
    EXPECT_FALSE(passes(rig, M::noteOn(1, 60, (uint8_t) 100)));

    // The channel is streamed into the failure text, since the line number alone would not tell
    // which of the 15 passes failed.
    for (int c = 2; c <= 16; ++c)
        EXPECT_TRUE(passes(rig, M::noteOn(c, 60, (uint8_t) 100))) << c;

    // The changed start rebuilds the set: 5 to 16 pass, 4 no longer does, and channel 1 has now
    // joined.
    rig.setControl("mpeStart", 5);
    EXPECT_TRUE(passes(rig, M::noteOn(1, 60, (uint8_t) 100)));
    EXPECT_FALSE(passes(rig, M::noteOn(4, 60, (uint8_t) 100)));
    EXPECT_TRUE(passes(rig, M::controllerEvent(5, 74, 10)));
    EXPECT_TRUE(passes(rig, M::noteOn(16, 60, (uint8_t) 100)));

    // An end below the start leaves only channel 1.
    rig.setControl("mpeEnd", 3);
    // Bit 0 of the mask stands for channel 1, so a value of 1 means that no member channel is
    // left.
    EXPECT_EQ(rig.as<ChannelFilterScriptProcessor>()->getMpeChannelMask(), 1u);

    // With MPE off the plain channel number decides again. It was not set in this rig, and channel
    // 1 passes while 5 does not.
    enableMpe(rig, false);
    EXPECT_TRUE(passes(rig, M::noteOn(1, 60, (uint8_t) 100)));
    EXPECT_FALSE(passes(rig, M::noteOn(5, 60, (uint8_t) 100)));
}

TEST(ChannelFilterScriptProcessor, ARestoreRebuildsTheMemberSetWithChannelOne)
{
    BuiltInRig rig("ChannelFilter");
    const auto state = rig.processor->exportAsValueTree();

    BuiltInRig other("ChannelFilter");
    // 0xFFFE has bits 1 to 15 set, which are channels 2 to 16. The stored state comes from an
    // equally untouched rig, so the extra bit 0 in 0xFFFF is the work of the restore and not of a
    // stored value.
    EXPECT_EQ(other.as<ChannelFilterScriptProcessor>()->getMpeChannelMask(), 0xFFFEu);
    other.processor->restoreFromValueTree(state);
    EXPECT_EQ(other.as<ChannelFilterScriptProcessor>()->getMpeChannelMask(), 0xFFFFu);
}

// Channel setter -----------------------------------------------------------------------------------

TEST(ChannelSetterScriptProcessor, MovesNotesAndControllersToItsChannel)
{
    BuiltInRig rig("ChannelSetter");
    rig.setControl("channelNumber", 9);

    // The source channels 1, 3, 16 and 2 all differ from 9, so an event left alone could not pass
    // by chance.
    for (const auto& m : { M::noteOn(1, 60, (uint8_t) 100), M::noteOff(3, 60), M::controllerEvent(16, 1, 3), M::pitchWheel(2, 100) })
    {
        const auto e = rig.process(eventOf(m, 1));
        EXPECT_EQ(e.getChannel(), 9) << m.getDescription();
        EXPECT_FALSE(e.isIgnored());
    }
}

// CC swapper ----------------------------------------------------------------------------------------

TEST(CCSwapper, SwapsItsTwoControllersAndLeavesTheRest)
{
    BuiltInRig rig("CCSwapper");
    rig.setControl("FirstCC", 1);
    rig.setControl("SecondCC", 11);
    EXPECT_EQ(rig.processor->getContent()->getContentName(), "CC Swapper");

    struct Case
    {
        M message;
        int number; // afterwards
    };

    // Pitch bend and channel pressure report the numbers 128 and 129, outside the controller
    // range. The pressure value 11 equals SecondCC on purpose: the swap has to compare numbers,
    // not values.
    const Case cases[] = {
        { M::controllerEvent(1, 1, 20), 11 },
        { M::controllerEvent(1, 11, 20), 1 },
        { M::controllerEvent(1, 7, 20), 7 },
        { M::pitchWheel(1, 1), 128 },
        { M::channelPressureChange(1, 11), 129 },
    };

    for (const auto& c : cases)
    {
        const auto e = rig.process(eventOf(c.message));
        EXPECT_EQ(e.getControllerNumber(), c.number) << c.message.getDescription();
        // The expected value is read from a fresh event of the same message, so that just the
        // number may differ.
        EXPECT_EQ(e.getControllerValue(), eventOf(c.message).getControllerValue());
    }

    // A pitch bend keeps its 14-bit value whatever the knobs hold.
    rig.setControl("FirstCC", 0);
    // 8190 is 63 * 128 + 126, so the bend fills both data bytes and a change to either one would
    // alter the result.
    const auto bend = rig.process(eventOf(M::pitchWheel(1, 8190)));
    EXPECT_EQ(bend.getPitchBendValue(), 8190);
}

// The swapper's events skip binding the Message object, but keep the base's key count and flags.
TEST(CCSwapper, CountsHeldKeysAndClearsTheIgnoredFlagWithoutBindingItsMessage)
{
    BuiltInRig rig("CCSwapper");
    auto* synth = rig.processor->getSynthObject();

    rig.process(eventOf(M::noteOn(1, 60, (juce::uint8) 100)));
    rig.process(eventOf(M::noteOn(1, 64, (juce::uint8) 100)));
    EXPECT_EQ(synth->getNumPressedKeys(), 2);
    EXPECT_TRUE(synth->isKeyDown(60));

    rig.process(eventOf(M::noteOff(1, 60)));
    EXPECT_EQ(synth->getNumPressedKeys(), 1);
    EXPECT_FALSE(synth->isKeyDown(60));
    EXPECT_TRUE(synth->isKeyDown(64));

    // Sent with the flag already set, the event has to come back without it.
    auto ignored = eventOf(M::controllerEvent(1, 7, 3));
    ignored.ignoreEvent(true);
    EXPECT_FALSE(rig.process(ignored).isIgnored());

    // Read after four events have gone through, so a binding made by one of them and left behind
    // would be seen here.
    const auto binding = rig.processor->getMessageObject()->getBinding();
    EXPECT_EQ(binding.current, nullptr);
    EXPECT_EQ(binding.writable, nullptr);
}

// CC to note ----------------------------------------------------------------------------------------

TEST(CCToNoteProcessor, ReplaysTheHeldKeyAtTheControllerValue)
{
    BuiltInRig rig("CC2Note");
    rig.setControl("ccSelector", 64);

    auto* menu = dynamic_cast<ScriptingApi::Content::ScriptComboBox*>(rig.control("ccSelector"));
    ASSERT_NE(menu, nullptr);
    // The item at index 63 reads "CC 64", so the menu's value counts from 1 and equals the
    // controller number: setting 64 listens to CC 64.
    EXPECT_EQ(menu->getItems().size(), 126);
    EXPECT_EQ(menu->getItems()[63], "CC 64");

    // Without a held key nothing plays.
    rig.process(eventOf(M::controllerEvent(1, 64, 90)));
    EXPECT_TRUE(rig.takeScheduled().empty());

    // The key press is swallowed and just remembered; it sounds when the controller arrives.
    EXPECT_TRUE(rig.process(eventOf(M::noteOn(1, 62, (uint8_t) 100), 1)).isIgnored());

    struct Case
    {
        M message;
        int velocity; // 0: nothing
    };

    // Value 1 is the smallest that plays, 0 plays nothing, and CC 65 is not the selected
    // controller.
    const Case cases[] = {
        { M::controllerEvent(1, 64, 90), 90 },
        { M::controllerEvent(1, 64, 1), 1 },
        { M::controllerEvent(1, 64, 0), 0 },
        { M::controllerEvent(1, 65, 90), 0 },
    };

    for (const auto& c : cases)
    {
        rig.process(eventOf(c.message));
        // Taking the list also empties it, so a row cannot see the note of the row before.
        const auto scheduled = rig.takeScheduled();

        if (c.velocity == 0)
        {
            EXPECT_TRUE(scheduled.empty()) << c.message.getDescription();
            continue;
        }

        // Stops the test here if the list is empty, since the next lines index its first entry.
        ASSERT_EQ(scheduled.size(), 1u);
        EXPECT_TRUE(scheduled[0].isNoteOn());
        EXPECT_EQ(scheduled[0].getNoteNumber(), 62);
        EXPECT_EQ(scheduled[0].getVelocity(), c.velocity);
    }

    // The release is swallowed as well and forgets the key, so the same controller message that
    // played before is now silent.
    EXPECT_TRUE(rig.process(eventOf(M::noteOff(1, 62), 1)).isIgnored());
    rig.process(eventOf(M::controllerEvent(1, 64, 90)));
    EXPECT_TRUE(rig.takeScheduled().empty());
}

namespace
{
/** A sampler with its own generator's MIDI chain holding a CC-to-note processor. */
struct SamplerRig : public ProbeRigOf<TempoController>
{
    SamplerRig()
    {
        mc.updateBufferSpecs(44100.0, 512);
        sampler = new ModulatorSampler(&mc, "Sampler", 8);
        mc.root.getHandler()->add(sampler, nullptr);
        mc.root.prepareToPlay(44100.0, 512);
        // Four groups make two complete pairs, 1 and 2, then 3 and 4.
        sampler->setAttribute(ModulatorSampler::RRGroupAmount, 4.0f, juce::dontSendNotification);

        auto* f = sampler->getMidiChain()->getFactoryType();
        processor = dynamic_cast<CCToNoteProcessor*>(f->createProcessor(f->getProcessorTypeIndex("CC2Note"), "CC"));
        sampler->getMidiChain()->getHandler()->add(processor, nullptr);
    }

    // Sends CC 64 with the value and returns the sampler's group afterwards. The thread is joined
    // before the event goes out of scope, and the replayed notes are thrown away because the group
    // alone matters here.
    int trigger(int value)
    {
        MivoEvent e = eventOf(juce::MidiMessage::controllerEvent(1, 64, value));
        std::thread t([&] {
            mc.getKillStateHandler().addCurrentThreadAsAudioThread();
            processor->processMivoEvent(e);
            mc.getKillStateHandler().removeCurrentThreadAsAudioThread();
        });
        t.join();
        sampler->getMidiChain()->getFutureEvents().clear();
        return sampler->getCurrentRRGroup();
    }

    ModulatorSampler* sampler = nullptr;
    CCToNoteProcessor* processor = nullptr;
};
} // namespace

TEST(CCToNoteProcessor, SwitchesTheSamplersGroupsInPairs)
{
    SamplerRig rig;
    ASSERT_NE(rig.processor, nullptr);
    // With the processor in its chain the sampler no longer cycles its groups itself; the end of
    // the test switches that back.
    EXPECT_FALSE(rig.sampler->isRoundRobinEnabled());

    const int selector = rig.processor->getContent()->getComponentIndex("ccSelector");
    rig.processor->setAttribute(selector, 64.0f, juce::dontSendNotification);
    EXPECT_EQ(rig.processor->getGroupCount(), 4);
    // A fixed seed makes the draws the same in each run.
    rig.processor->setRandomSeed(3);

    // The controller does nothing without a held key, so one is pressed before the first trigger.
    MivoEvent key = eventOf(juce::MidiMessage::noteOn(1, 60, (uint8_t) 100), 1);
    rig.processor->processMivoEvent(key);

    // The first message selects group 2; then each pair p gives 2p + 1 and 2p + 2.
    EXPECT_EQ(rig.trigger(100), 2);

    // Group 2 is the second half of pair 0 (2 * 0 + 2), so that pair is used up and the first draw
    // in the loop has to differ from 0.
    int lastPair = 0;

    for (int i = 0; i < 20; ++i)
    {
        // Taken before the trigger, as a refused group leaves this one in place. After pair 1 it
        // is 4, and a following pair 2 keeps it at 4 for both triggers.
        const int before = rig.sampler->getCurrentRRGroup();
        const int first = rig.trigger(100);
        const int pair = rig.processor->getCurrentGroupPair();

        EXPECT_NE(pair, lastPair) << i;
        EXPECT_GE(pair, 0);
        EXPECT_LE(pair, 2);

        // Pair 2 asks for groups 5 and 6, which a sampler of 4 groups refuses: its group stays.
        if (pair == 2)
        {
            EXPECT_EQ(first, before);
            EXPECT_EQ(rig.trigger(100), before);
        }
        else
        {
            EXPECT_EQ(first, 2 * pair + 1);
            // The second trigger draws no new pair but plays the other half: pair 1 gives 3, then
            // 4.
            EXPECT_EQ(rig.trigger(100), 2 * pair + 2);
        }

        lastPair = pair;
    }

    // The button gives the sampler its own round-robin back.
    const int bypass = rig.processor->getContent()->getComponentIndex("Bypass");
    rig.processor->setAttribute(bypass, 1.0f, juce::dontSendNotification);
    EXPECT_TRUE(rig.sampler->isRoundRobinEnabled());
}

TEST(CCToNoteProcessor, ADrawWithFewerThanTwoGroupsEnds)
{
    BuiltInRig rig("CC2Note");
    rig.setControl("ccSelector", 1);

    // The probe generator's attribute 7 is no group count: whatever it reads, the draw ends.
    rig.process(eventOf(M::noteOn(1, 60, (uint8_t) 100), 1));

    for (int i = 0; i < 5; ++i)
        rig.process(eventOf(M::controllerEvent(1, 1, 50)));

    // A draw has to differ from the last pair, which nothing can satisfy if there is one pair to
    // choose from. Getting this far is therefore part of the check, and the five notes show that
    // each message still played.
    EXPECT_LT(rig.as<CCToNoteProcessor>()->getGroupCount(), 2);
    EXPECT_EQ(rig.takeScheduled().size(), 5u);
}

// Real time -----------------------------------------------------------------------------------------

TEST(ChannelProcessors, TheirCallbacksStayRealtimeSafe)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time guard under the sanitizers";

    for (auto* type : { "ChannelFilter", "ChannelSetter", "CCSwapper", "CC2Note" })
    {
        BuiltInRig rig(type);

        // CC 1 is the controller the input below sends, so the processor has work to do while it
        // is measured.
        if (juce::String(type) == "CC2Note")
            rig.setControl("ccSelector", 1);

        // Two unmeasured blocks run first and move blockStart to 1024.
        rig.render({ on(0, 30), off(100, 30) }, 2);

        std::vector<InEvent> in;
        for (int i = 0; i < 40; ++i)
        {
            // render() takes absolute times, so they are offset by blockStart. The controller
            // falls at 50, between the note-on at 0 and the note-off at 150, while the key is
            // held. The last event lies at 39 * 200 + 150 = 7950, inside the 20 * 512 = 10240
            // samples rendered.
            in.push_back(on(rig.blockStart + i * 200, 40 + i, 60 + i, 1 + i % 16));
            in.push_back(cc(rig.blockStart + i * 200 + 50, 1, i, 1 + i % 16));
            in.push_back(off(rig.blockStart + i * 200 + 150, 40 + i, 1 + i % 16));
        }

        RealtimeReport report;
        rig.render(in, 20, &report);
        // A default report is one with nothing recorded, so any entry fails the comparison.
        EXPECT_EQ(report, RealtimeReport {}) << type;
    }
}
