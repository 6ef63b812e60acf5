/*
 * These tests check how the built-in MIDI processors are created, listed and restored, and what
 * their shared base does with events, controls and timers. The factory tests compare type ids,
 * display names and indices, first on the built-in factory itself and then through the MIDI
 * chain's factory that includes it. The processor tests use a BuiltInRig with whichever module
 * shows the behaviour best, often the arpeggiator for its timer and many controls. State tests
 * export from one rig and restore into a second, so that a value found there can come from the
 * stored tree alone.
 */
#include "modules/midi/builtin/BuiltInRig.h"
#include "scripting/modules/builtin/Arpeggiator.h"
#include "scripting/modules/builtin/HardcodedScriptFactoryType.h"
#include "scripting/modules/builtin/LegatoProcessor.h"

using namespace mivo;
using namespace mivo::test;

TEST(HardcodedScriptFactory, CreatesTheEightTypesAtCombinedIndicesFourToEleven)
{
    // Declared before the factory, so the generator the factory was given outlives it.
    ProbeRig rig;
    HardcodedScriptFactoryType factory(rig.synth);

    struct Row
    {
        int index;
        const char* type;
        const char* name;
        const char* description;
    };

    // The texts are compared exactly, including the trailing space that some descriptions carry.
    const Row rows[] = {
        { 4, "LegatoWithRetrigger", "Legato with Retrigger", "Enables monophonic mode and retriggers the pressed key if there was a key release. " },
        { 5, "CCSwapper", "CC Swapper", "Swaps two control change numbers." },
        { 6, "ReleaseTrigger", "Release Trigger", "Allows release trigger functionality with a time variant decrease of the velocity. " },
        { 7, "CC2Note", "MIDI CC to Note Generator", "deprecated" },
        { 8, "ChannelFilter", "MIDI Channel Filter", "Filters messages that do not fit the given channel." },
        { 9, "ChannelSetter", "MIDI Channel Setter", "Changes the MIDI channel of every incoming message." },
        { 10, "MidiMuter", "MidiMuter", "Mutes the incoming note-on messages, but leaves everything else through." },
        { 11, "Arpeggiator", "Arpeggiator", "A arpeggiator module" },
    };

    ASSERT_EQ(factory.getTypeNames().size(), 8);

    for (const auto& r : rows)
    {
        // The caller owns what createProcessor() returns, so the module is deleted at the end of
        // each round without joining a chain.
        std::unique_ptr<Processor> p(factory.createProcessor(r.index, "P"));
        ASSERT_NE(p, nullptr) << r.index;
        EXPECT_EQ(p->getType().toString(), r.type);
        EXPECT_EQ(p->getName(), r.name);
        EXPECT_EQ(p->getDescription(), r.description);
        // The indices are those of the combined MIDI list, while this factory's own list starts at
        // 0: index 4 is entry 0 and index 11 is entry 7.
        EXPECT_EQ(factory.getTypeNames()[r.index - 4].type.toString(), r.type);
        EXPECT_EQ(factory.getTypeNames()[r.index - 4].name, r.name);

        // The module knows its sound generator and talks to it through its script objects.
        auto* h = dynamic_cast<HardcodedScriptProcessor*>(p.get());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getOwnerSoundGenerator(), rig.synth);
        EXPECT_EQ(h->getSynthObject()->getOwnerSynth(), rig.synth);
    }

    // Both sides of the range 4 to 11 are tried, including its direct neighbours 3 and 12. Such an
    // index gives null and no module.
    for (int index : { -1, 0, 3, 12, 100 })
        EXPECT_EQ(factory.createProcessor(index, "P"), nullptr) << index;
}

TEST(HardcodedScriptFactory, TheMidiFactoryListsThemAfterItsOwnFourTypes)
{
    ProbeRig rig;
    auto* f = rig.synth->getMidiChain()->getFactoryType();
    const auto& names = f->getTypeNames();

    // A lower bound, so types added after these twelve do not break the test. It also covers the
    // indexing below.
    ASSERT_GE(names.size(), 12);
    const char* own[] = { "ScriptProcessor", "Transposer", "MidiPlayer", "ChokeGroupProcessor" };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(names[i].type.toString(), own[i]);

    for (int i = 0; i < 8; ++i)
    {
        const auto& e = HardcodedScriptFactoryType::getBuiltInTypes()[i];
        // The position is looked up by type id, which ties the static table to the combined list:
        // entry 0 is found at 4, entry 7 at 11.
        EXPECT_EQ(f->getProcessorTypeIndex(e.type), 4 + i) << e.type.toString();

        std::unique_ptr<Processor> p(f->createProcessor(4 + i, "X"));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getType(), e.type);
    }

    FactoryTypeMenu m;
    const int next = f->fillTypeMenu(m, 1);
    // Numbering starts at 1 and the next free number comes back, so twelve types would give 13.
    // The submenu's header uses up no number.
    EXPECT_EQ(next, 1 + names.size());

    juce::StringArray topLevel, builtIn;

    for (const auto& item : m.entries)
    {
        topLevel.add(item.name);

        // Names inside the submenu are gathered apart from the top level, so the checks below can
        // tell in which of the two a type is listed.
        if (item.name == "Hardcoded Scripts" && item.isSubMenu)
            for (const auto& sub : item.subMenu)
                builtIn.add(sub.name);
    }

    // The menu shows display names, here "MIDI Player" for the type id "MidiPlayer".
    EXPECT_TRUE(topLevel.contains("MIDI Player"));
    EXPECT_FALSE(topLevel.contains("Arpeggiator"));
    // Joining the names into one string checks their order and number along with the texts.
    EXPECT_EQ(builtIn.joinIntoString(","),
              "Legato with Retrigger,CC Swapper,Release Trigger,MIDI CC to Note Generator,MIDI Channel Filter,"
              "MIDI Channel Setter,MidiMuter,Arpeggiator");
}

TEST(HardcodedScriptFactory, AStoredModuleTreeNamingABuiltInTypeRestoresIt)
{
    // The chain recreates its modules from their "Type" through the factory.
    BuiltInRig rig("ChannelSetter");
    rig.setControl("channelNumber", 9);
    // The whole chain is exported, not just the module, because the chain's restore is what has to
    // create the module again.
    const auto state = rig.synth->getMidiChain()->exportAsValueTree();

    ProbeRig other;
    other.synth->getMidiChain()->restoreFromValueTree(state);
    // The other chain started without this module, so the one found now was made by the restore.
    // The check also guards the getProcessor(0) below.
    ASSERT_EQ(other.synth->getMidiChain()->getHandler()->getNumProcessors(), 1);

    auto* restored = dynamic_cast<HardcodedScriptProcessor*>(other.synth->getMidiChain()->getHandler()->getProcessor(0));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getType().toString(), "ChannelSetter");
    // "BuiltIn" is the id that the BuiltInRig constructor passes to the factory; it travels with
    // the tree.
    EXPECT_EQ(restored->getId(), "BuiltIn");
    EXPECT_FLOAT_EQ(restored->getAttribute(0), 9.0f);

    // Reading the attribute shows just the control's value. An event moved from channel 1 to 9
    // shows that the value reached the processing too.
    MivoEvent e = eventOf(juce::MidiMessage::noteOn(1, 60, (uint8_t) 100));
    restored->processMivoEvent(e);
    EXPECT_EQ(e.getChannel(), 9);
}

TEST(HardcodedScriptProcessor, AttributesAreTheContentControls)
{
    BuiltInRig rig("MidiMuter");
    auto* p = rig.processor;

    ASSERT_EQ(p->getNumParameters(), 2);
    // A parameter's index is the position of its control in the content, and its identifier is the
    // control's name.
    EXPECT_EQ(p->getIdentifierForParameterIndex(0).toString(), "ignoreButton");
    EXPECT_EQ(p->getIdentifierForParameterIndex(1).toString(), "fixStuckNotes");
    EXPECT_EQ(p->getParameterIndexForIdentifier("fixStuckNotes"), 1);
    EXPECT_EQ(rig.control("ignoreButton")->getScriptObjectProperty(ScriptingApi::Content::ScriptComponent::Properties::text).toString(),
              "Ignore all events");

    // Even with dontSendNotification the module's onControl runs, as the swallowed note-on at the
    // end shows.
    p->setAttribute(0, 1.0f, juce::dontSendNotification);
    EXPECT_FLOAT_EQ(p->getAttribute(0), 1.0f);

    // Past the last control an attribute reads 1.
    EXPECT_FLOAT_EQ(p->getAttribute(5), 1.0f);

    // Setting the attribute ran onControl: note-ons are swallowed now.
    EXPECT_TRUE(rig.process(eventOf(juce::MidiMessage::noteOn(1, 60, (uint8_t) 100), 1)).isIgnored());
}

TEST(HardcodedScriptProcessor, ATimerEventReachesOnlyTheModuleWhoseSlotItNames)
{
    BuiltInRig rig("Arpeggiator");
    auto* arp = rig.as<Arpeggiator>();

    // A held key starts the step timer in a slot of the generator.
    rig.process(eventOf(juce::MidiMessage::noteOn(1, 60, (uint8_t) 100), 1));
    // Drops whatever the key press itself scheduled, so that later lists hold the results of the
    // timer events alone.
    rig.takeScheduled();
    const int slot = arp->getTimerSlot();
    // A negative slot would mean that no timer was started, and the slot numbers built from it
    // below would be meaningless.
    ASSERT_GE(slot, 0);

    // The modulo keeps the foreign slot within 0 to 3: slot 3 wraps to 0. A foreign timer event
    // passes on unflagged, so that another module can still take it.
    auto other = MivoEvent::createTimerEvent((uint8_t) ((slot + 1) % 4), 64);
    other = rig.process(other);
    EXPECT_FALSE(other.isIgnored());
    EXPECT_TRUE(rig.takeScheduled().empty()) << "no step ran";

    auto mine = rig.process(MivoEvent::createTimerEvent((uint8_t) slot, 64));
    // The module that owns the slot consumes the event by flagging it as ignored.
    EXPECT_TRUE(mine.isIgnored());

    int noteOns = 0;
    // Note-ons alone are counted, because a step may schedule a note-off as well.
    for (const auto& e : rig.takeScheduled())
        noteOns += e.isNoteOn() ? 1 : 0;

    EXPECT_EQ(noteOns, 1) << "one step ran";
}

TEST(HardcodedScriptProcessor, AnIgnoredFlagIsClearedBeforeTheCallbacks)
{
    BuiltInRig rig("ChannelSetter");
    auto e = eventOf(juce::MidiMessage::noteOn(1, 60, (uint8_t) 100), 1);
    // The flag is set as if an earlier module had swallowed the event. The base clears it, so a
    // module has to set it again for the event to stay ignored.
    e.ignoreEvent(true);
    e = rig.process(e);
    EXPECT_FALSE(e.isIgnored());
}

TEST(HardcodedScriptProcessor, KeysAreCountedForTheSynthObject)
{
    BuiltInRig rig("ChannelSetter");
    auto* synthObject = rig.processor->getSynthObject();

    rig.process(eventOf(juce::MidiMessage::noteOn(1, 60, (uint8_t) 100), 1));
    rig.process(eventOf(juce::MidiMessage::noteOn(1, 64, (uint8_t) 100), 2));
    EXPECT_EQ(synthObject->getNumPressedKeys(), 2);
    EXPECT_TRUE(synthObject->isKeyDown(64));

    rig.process(eventOf(juce::MidiMessage::noteOff(1, 64), 2));
    EXPECT_EQ(synthObject->getNumPressedKeys(), 1);
    EXPECT_FALSE(synthObject->isKeyDown(64));

    // Key 60 is still held here and gets no note-off of its own; the all-notes-off event has to
    // bring the count from 1 to 0.
    MivoEvent allOff(MivoEvent::Type::AllNotesOff, 0, 0);
    rig.process(allOff);
    EXPECT_EQ(synthObject->getNumPressedKeys(), 0);
}

// A processor without the callback of an event's kind treats it as a script's empty callback
// does: the event keeps everything but its ignored flag, and its key is still counted.
TEST(HardcodedScriptProcessor, EventsWithoutTheirCallbackOnlyLoseTheIgnoredFlagAndCountTheirKey)
{
    struct Case
    {
        const char* type;
        juce::MidiMessage message;
        // Number of keys the synth object should count as held once the event has passed.
        int keysAfter;
    };

    const Case cases[] = {
        { "CCSwapper", juce::MidiMessage::noteOn(2, 61, (uint8_t) 90), 1 },
        { "CCSwapper", juce::MidiMessage::noteOff(2, 61), 0 },
        { "LegatoWithRetrigger", juce::MidiMessage::controllerEvent(3, 1, 70), 0 },
        { "LegatoWithRetrigger", juce::MidiMessage::pitchWheel(3, 9000), 0 },
        { "ReleaseTrigger", juce::MidiMessage::controllerEvent(3, 64, 127), 0 },
        { "MidiMuter", juce::MidiMessage::controllerEvent(4, 11, 5), 0 },
    };

    for (const auto& c : cases)
    {
        BuiltInRig rig(c.type);
        ASSERT_NE(rig.processor, nullptr) << c.type;

        // A key held before, so that a note-off has one to release.
        if (c.message.isNoteOff())
            rig.processor->getSynthObject()->handleNoteCounter(eventOf(juce::MidiMessage::noteOn(2, 61, (uint8_t) 90), 1));

        auto in = eventOf(c.message, 7);
        in.ignoreEvent(true);
        // process() takes its event by value, so the input stays unchanged and serves as the
        // reference for each field below.
        const auto out = rig.process(in);

        EXPECT_FALSE(out.isIgnored()) << c.type;
        EXPECT_EQ(out.getType(), in.getType()) << c.type;
        EXPECT_EQ(out.getChannel(), in.getChannel()) << c.type;
        EXPECT_EQ(out.getNoteNumber(), in.getNoteNumber()) << c.type;
        EXPECT_EQ(out.getVelocity(), in.getVelocity()) << c.type;
        EXPECT_EQ(out.getEventId(), in.getEventId()) << c.type;
        EXPECT_EQ(rig.processor->getSynthObject()->getNumPressedKeys(), c.keysAfter) << c.type;
        EXPECT_TRUE(rig.takeScheduled().empty()) << c.type;
    }
}

TEST(HardcodedScriptProcessor, TheStateStoresContentAndRestoresThroughOnInitAndOnControl)
{
    BuiltInRig rig("Arpeggiator");
    rig.setControl("SequenceComboBox", 3);
    // The selector's value is one above the channel the module reports: 4 is stored here and
    // getOutputChannel() gives 3 after the restore. MPEStartChannel has no such offset, 5 stays 5.
    rig.setControl("OutputChannelSelector", 4);
    rig.setControl("Hold", 1);
    rig.setControl("MPEStartChannel", 5);
    rig.setControl("NumStepSlider", 7);

    const auto state = rig.processor->exportAsValueTree();
    ASSERT_TRUE(state.getChildWithName("Content").isValid());
    EXPECT_EQ(state["Type"].toString(), "Arpeggiator");

    BuiltInRig other("Arpeggiator");
    auto* arp = other.as<Arpeggiator>();
    // The untouched module reports 0, so the 3 read later must come from the restored state.
    EXPECT_EQ(arp->getOutputChannel(), 0);

    other.processor->restoreFromValueTree(state);
    EXPECT_EQ(other.value("SequenceComboBox"), 3.0);
    EXPECT_EQ(arp->getOutputChannel(), 3);
    EXPECT_EQ(arp->getMpeStartChannel(), 5);
    EXPECT_EQ(other.value("NumStepSlider"), 7.0);

    // onControl ran for the step count: the packs follow it.
    auto* pack = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*>(other.control("VelocitySliderPack"));
    ASSERT_NE(pack, nullptr);
    // The step count was restored as a plain control value; the pack has 7 sliders because
    // onControl resized it.
    EXPECT_EQ(pack->getNumSliders(), 7);

    // The restore found the components by name: none was added twice.
    EXPECT_EQ(other.processor->getContent()->getNumComponents(), 28);
}

TEST(HardcodedScriptProcessor, TheContentSizeIsFixedAfterOnInit)
{
    BuiltInRig rig("Arpeggiator");
    auto* c = rig.processor->getContent();
    // Has to exist before the setters are called, as it gathers the script errors they raise.
    ScopedScriptErrorCollector errors;

    c->setWidth(300);
    c->setHeight(100);

    // The refused calls change nothing: the size is still the one from onInit, not 300 by 100.
    EXPECT_EQ(c->getContentWidth(), 800);
    EXPECT_EQ(c->getContentHeight(), 550);
    EXPECT_TRUE(errors.messages.contains("the width can't be changed after onInit()"));
    EXPECT_TRUE(errors.messages.contains("the height can't be changed after onInit()"));
}

TEST(HardcodedScriptProcessor, AModuleRemovedWhileItsTimerRunsGivesTheSlotBack)
{
    BuiltInRig rig("Arpeggiator");
    rig.process(eventOf(juce::MidiMessage::noteOn(1, 60, (uint8_t) 100), 1));
    rig.takeScheduled();

    // Kept in a local variable because the module can't be asked for its slot once it has been
    // removed.
    const int slot = rig.processor->getTimerSlot();
    ASSERT_GE(slot, 0);
    // A positive interval proves that the timer is running, without which the 0 after the removal
    // would say nothing.
    EXPECT_GT(rig.synth->getTimerInterval(slot), 0.0);

    rig.synth->getMidiChain()->getHandler()->remove(rig.processor, true);
    // The rig's pointer is cleared as well, so that nothing reaches the removed module through it.
    rig.processor = nullptr;

    EXPECT_EQ(rig.synth->getTimerInterval(slot), 0.0);
    // Slot 0 is on offer again, so the removal freed the slot as well as stopping its timer.
    EXPECT_EQ(rig.synth->getFreeTimerSlot(), 0);
}
