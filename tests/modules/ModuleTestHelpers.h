/*
 * Gives the module tests a small engine whose deferred work happens only when a test asks for it.
 * A module dropped by a chain goes through removeProcessorSafely into a queue and dies in
 * flushDeletions, and callbacks meant for the message thread wait until runDispatched. The root
 * and TestSynth both hold a GeneratorChains, while the small effects and the MIDI processor keep
 * counts and copies of what they were given. A TestModuleRegistrations object has to be alive
 * while a stored tree with these modules is restored, because modules are created from their type
 * text.
 */
#pragma once

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/core/EffectProcessorChain.h"
#include "modules/core/FactoryType.h"
#include "modules/core/MidiProcessor.h"
#include "modules/core/ModuleTreeHooks.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <deque>
#include <functional>
#include <vector>

namespace mivo::test
{
/** The two chains every test sound generator holds (internal children 0 and 1). */
struct GeneratorChains
{
    GeneratorChains(Processor* owner, MainController* mc)
        : midiChain(mc, "Midi Processor", owner), fxChain(owner, "FX", 4)
    {
        // This link is what lets a search for a parent climb from a module to its chain and on to
        // the generator.
        midiChain.setParentProcessor(owner);
        fxChain.setParentProcessor(owner);
    }

    // Any index but 0 and 1, negative ones included, gives null. The order matters to callers:
    // tree searches reach the MIDI chain and its modules before the effect chain. The casts give
    // both branches of the conditional a common pointer type.
    Processor* get(int index)
    {
        return index == 0 ? (Processor*) &midiChain : index == 1 ? (Processor*) &fxChain : nullptr;
    }

    MidiProcessorChain midiChain;
    EffectProcessorChain fxChain;
    MivoEventBuffer eventBuffer;
};

/** A sound generator that is not the root: two internal chains and a routing matrix. */
class TestSynth : public Processor, public SoundGeneratorSeam, public RoutableProcessor
{
public:
    TestSynth(MainController* mc, const juce::String& id) : Processor(mc, id, 4), chains(this, mc)
    {
        // The inherited matrix has to be told which module it belongs to.
        matrix.setOwnerProcessor(this);
    }

    juce::Identifier getType() const override { return "TestSynth"; }
    Processor* getChildProcessor(int i) override { return chains.get(i); }
    // get() is not const, so the const is cast away to reuse its index mapping. Nothing is
    // modified, and the result is const again for the caller.
    const Processor* getChildProcessor(int i) const override { return const_cast<GeneratorChains&>(chains).get(i); }
    int getNumChildProcessors() const override { return 2; }
    // Equal to the number of children, because both are members of this object and neither can be
    // added or removed at run time.
    int getNumInternalChains() const override { return 2; }

    MivoEventBuffer* getEventBufferForMasterEffects() override { return &chains.eventBuffer; }
    RoutableProcessor* getRoutableOwner() override { return this; }
    MidiProcessorChain* getMidiChain() override { return &chains.midiChain; }

    void numSourceChannelsChanged() override {}
    void numDestinationChannelsChanged() override {}

    GeneratorChains chains;
};

/** The root chain of the test controller: a sound generator holding the two chains. */
class TestRootChain : public ModulatorSynthChain
{
public:
    explicit TestRootChain(MainController* mc) : ModulatorSynthChain(mc, "Root"), chains(this, mc)
    {
        matrix.setOwnerProcessor(this);
    }

    // Stored root trees carry this same text as their Type. A state text whose Type differs is
    // refused by the root.
    juce::Identifier getType() const override { return "SynthChain"; }
    Processor* getChildProcessor(int i) override { return chains.get(i); }
    const Processor* getChildProcessor(int i) const override { return const_cast<GeneratorChains&>(chains).get(i); }
    int getNumChildProcessors() const override { return 2; }
    int getNumInternalChains() const override { return 2; }

    // The root renders nothing and never reports an active voice, so audio in a test changes only
    // through the modules that the test itself drives.
    void renderNextBlock(juce::AudioBuffer<float>&, const MivoEventBuffer&) override {}
    bool areVoicesActive() const override { return false; }
    void killAllVoices() override {}
    void resetAllVoices() override {}
    // Names Processor's version directly, then passes the rate and block size on to both chains,
    // which hand-written children of this root need in order to be prepared as well.
    void prepareToPlay(double sr, int bs) override
    {
        Processor::prepareToPlay(sr, bs);
        chains.midiChain.prepareToPlay(sr, bs);
        chains.fxChain.prepareToPlay(sr, bs);
    }

    MivoEventBuffer* getEventBufferForMasterEffects() override { return &chains.eventBuffer; }
    RoutableProcessor* getRoutableOwner() override { return this; }
    MidiProcessorChain* getMidiChain() override { return &chains.midiChain; }

    void numSourceChannelsChanged() override {}
    void numDestinationChannelsChanged() override {}

    GeneratorChains chains;
};

/** A controller whose module-tree services run when the test says so. */
class ModuleTestController : public MainController, public ModuleTreeHooks
{
public:
    ModuleTestController() : root(this) {}

    // The order matters. With the flag set first, a module removed by one of the remaining
    // callbacks is deleted at once and not queued. The flush then frees what was queued earlier.
    // The root and its chains are destroyed after this body, and whatever they still remove is
    // deleted at once too, as no further flush would come.
    ~ModuleTestController() override
    {
        setIsBeingDeleted();
        runDispatched();
        flushDeletions();
        getKillStateHandler().setState(MainController::KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    void sendProcessorChangeMessage(Processor* p, int eventType) override
    {
        ++numChangeMessages;
        lastChanged = p;
        lastChangeType = eventType;
    }

    // Keeps only a weak reference to the target, because a test may delete it before it runs the
    // queue.
    void callOnMessageThreadAfterSuspension(Dispatchable* d, const Dispatchable::Function& f) override
    {
        dispatched.push_back({ juce::WeakReference<Dispatchable>(d), f });
    }

    // Marks the module at once but deletes it later, so that a test can look at the state in
    // between. While the controller is being destroyed there is no later, and the module goes
    // immediately.
    void removeProcessorSafely(Processor* p) override
    {
        p->setPendingDelete();

        if (isBeingDeleted())
        {
            // Sent while the module is still whole, since listeners read its ID from the pointer
            // they receive.
            p->sendDeleteMessage();
            delete p;
            return;
        }

        pendingDeletions.push_back(p);
    }

    // Records the ID and not the pointer, which would be dangling by the time a test looks at it.
    void removeMacroConnectionsTo(Processor* p) override { macroRemovals.add(p->getId()); }

    // Runs callbacks in the order they were queued, including those queued by a callback during
    // the run, and returns how many ran. Targets that have died are skipped and not counted. A
    // callback that queued itself again each time would keep this loop going forever.
    int runDispatched()
    {
        int n = 0;

        while (! dispatched.empty())
        {
            // Copied and popped before the call, so a callback may add to the queue without
            // disturbing the entry being run.
            auto item = dispatched.front();
            dispatched.pop_front();

            if (auto d = item.first.get())
            {
                item.second(d);
                ++n;
            }
        }

        return n;
    }

    void flushDeletions()
    {
        // The list is moved out first. Deleting a module may remove others, and these then land in
        // the emptied member, not in the vector being walked. They wait for the next flush.
        auto list = std::move(pendingDeletions);
        pendingDeletions.clear();

        for (auto p : list)
        {
            p->sendDeleteMessage();
            delete p;
        }
    }

    int numChangeMessages = 0;
    // Not owned, and meant for comparing addresses only: the module may be gone by the time a test
    // reads it.
    Processor* lastChanged = nullptr;
    int lastChangeType = -1;
    std::deque<std::pair<juce::WeakReference<Dispatchable>, Dispatchable::Function>> dispatched;
    std::vector<Processor*> pendingDeletions;
    juce::StringArray macroRemovals;

    // Declared last, so it is built after the queues and destroyed before them. Modules that die
    // with the root can therefore still reach pendingDeletions and macroRemovals.
    TestRootChain root;
};

// Small real modules --------------------------------------------------------------------------

/** A master effect that multiplies by its "Gain" attribute and counts its resets. */
class TestGain : public MasterEffectProcessor
{
public:
    TestGain(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
    {
        // The position of a name in this list is its attribute index, so Gain must stay first to
        // match index 0 in getAttribute and setInternalAttribute.
        parameterNames.add("Gain");
        finaliseModulationChains();
    }

    juce::Identifier getType() const override { return "TestGain"; }
    float getAttribute(int i) const override { return i == 0 ? gain : 0.0f; }
    void setInternalAttribute(int i, float v) override
    {
        if (i == 0)
            gain = v;
    }

    bool hasTail() const override { return tail; }
    bool isSuspendedOnSilence() const override { return suspendOnSilence; }
    void resetEffectState() override { ++numResets; }
    void applyEffect(juce::AudioSampleBuffer& b, int start, int n) override
    {
        // Counts the call even when the gain of 1 leaves the audio as it was, which lets a test
        // tell a skipped effect from a neutral one.
        ++numApplied;
        b.applyGain(start, n, gain);
    }

    juce::ValueTree exportAsValueTree() const override
    {
        auto v = MasterEffectProcessor::exportAsValueTree();
        v.setProperty("Gain", gain, nullptr);
        return v;
    }

    void restoreFromValueTree(const juce::ValueTree& v) override
    {
        MasterEffectProcessor::restoreFromValueTree(v);
        // A tree without the property sets the gain back to 1 and does not keep the current value.
        gain = v.getProperty("Gain", 1.0f);
    }

    float gain = 1.0f;
    // This and the next flag are read on every query, so a test can switch them between blocks.
    bool tail = true;
    bool suspendOnSilence = false;
    int numResets = 0;
    int numApplied = 0;
};

// Halves whatever it is given, for any voice: a sample of 1.0 becomes 0.5.
class TestVoiceFx : public VoiceEffectProcessor
{
public:
    TestVoiceFx(MainController* mc, const juce::String& id, int voices) : VoiceEffectProcessor(mc, id, voices) {}
    juce::Identifier getType() const override { return "TestVoiceFx"; }
    bool hasTail() const override { return false; }
    void renderNextBlock(juce::AudioSampleBuffer&, int, int) override {}
    void applyEffect(int, juce::AudioSampleBuffer& b, int start, int n) override { b.applyGain(start, n, 0.5f); }
};

// Doubles the audio and notes the length of each piece. A block of 512 samples delivered in two
// halves leaves 256, 256 in slices.
class TestMonoFx : public MonophonicEffectProcessor
{
public:
    TestMonoFx(MainController* mc, const juce::String& id) : MonophonicEffectProcessor(mc, id) {}
    juce::Identifier getType() const override { return "TestMonoFx"; }
    bool hasTail() const override { return false; }
    void applyEffect(juce::AudioSampleBuffer& b, int start, int n) override
    {
        slices.add(n);
        b.applyGain(start, n, 2.0f);
    }

    juce::Array<int> slices;
};

/** Transposes notes by its "Amount" attribute; optionally a whole-block processor. */
class TestTranspose : public MidiProcessor
{
public:
    TestTranspose(MainController* mc, const juce::String& id, bool wholeBlock = false)
        : MidiProcessor(mc, id), whole(wholeBlock)
    {
        parameterNames.add("Amount");
    }

    // The type text carries the whole-block flag, which is not exported as a property. An exported
    // module thus comes back through the factory that sets the flag again.
    juce::Identifier getType() const override { return whole ? "TestWholeBlock" : "TestTranspose"; }
    float getAttribute(int) const override { return (float) amount; }
    // The index is ignored, and the cast drops the fraction: 2.7 becomes 2 and -2.7 becomes -2.
    void setInternalAttribute(int, float v) override { amount = (int) v; }
    bool processesWholeBlock() const override { return whole; }

    void processMivoEvent(MivoEvent& e) override
    {
        // Stored before the note is changed. With an amount of 12, a note-on for 60 is kept in
        // seen as 60, while onEvent receives 72. Events of other types pass with their note number
        // unchanged.
        seen.add(e);

        if (e.getType() == MivoEvent::Type::NoteOn)
            e.setNoteNumber(e.getNoteNumber() + amount);

        if (onEvent)
            onEvent(*this, e);
    }

    bool beginEventBlock(const MivoEventBuffer& events) override
    {
        ++numBegun;
        // The comma expression counts a refusal down and answers false. With refuseBlocks at 2,
        // the next two blocks that hold events are refused and the third is taken. An empty block
        // is accepted and uses up no refusal. numBegun counts refused blocks too.
        return refuseBlocks <= 0 || events.isEmpty() ? true : (--refuseBlocks, false);
    }

    void endEventBlock() override { ++numEnded; }

    juce::ValueTree exportAsValueTree() const override
    {
        auto v = MidiProcessor::exportAsValueTree();
        v.setProperty("Amount", amount, nullptr);
        return v;
    }

    void restoreFromValueTree(const juce::ValueTree& v) override
    {
        MidiProcessor::restoreFromValueTree(v);
        amount = v.getProperty("Amount", 0);
    }

    int amount = 0;
    bool whole;
    juce::Array<MivoEvent> seen;
    std::function<void(TestTranspose&, MivoEvent&)> onEvent;

    // How many of the next blocks it cannot take (beginEventBlock answers false).
    int refuseBlocks = 0;
    int numBegun = 0, numEnded = 0;
};

/** Registers the test modules under test type ids for the life of the object. */
struct TestModuleRegistrations
{
    using C = ModuleCatalogue;

    // The ID here has to equal what the class returns from getType, because an exported tree names
    // its modules by that text and a restore picks the factory by it.
    C::ScopedRegistration gain { C::Effects, "TestGain", "Test Gain",
                                 [](const C::CreateArgs& a) { return new TestGain(a.mc, a.id); } };
    C::ScopedRegistration voice { C::Effects, "TestVoiceFx", "Test Voice FX",
                                  [](const C::CreateArgs& a) { return new TestVoiceFx(a.mc, a.id, a.numVoices); } };
    C::ScopedRegistration mono { C::Effects, "TestMonoFx", "Test Mono FX",
                                 [](const C::CreateArgs& a) { return new TestMonoFx(a.mc, a.id); } };
    C::ScopedRegistration transpose { C::MidiProcessors, "TestTranspose", "Test Transpose",
                                      [](const C::CreateArgs& a) { return new TestTranspose(a.mc, a.id); } };
    // Makes the same class as the registration before it, with the whole-block flag set.
    C::ScopedRegistration whole { C::MidiProcessors, "TestWholeBlock", "Test Whole Block",
                                  [](const C::CreateArgs& a) { return new TestTranspose(a.mc, a.id, true); } };
    C::ScopedRegistration synth { C::SoundGenerators, "TestSynth", "Test Synth",
                                  [](const C::CreateArgs& a) { return new TestSynth(a.mc, a.id); } };
};
} // namespace mivo::test
