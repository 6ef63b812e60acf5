/*
 * Pins down what a module does on its own and within a tree: its ID and stored form, editor
 * states, parameters, bypass, parent links, deletion and the searches over the tree. The fixture
 * tests use the controller whose queues run on request, so they can look at a module between a
 * request and its effect. The ProcessorDefaults test uses a plain controller instead and waits for
 * the real dispatcher and message thread. Small listener types record the calls they get, which
 * the tests then compare in number and order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/TestHelpers.h"
#include "controller/LockFreeDispatcher.h"
#include "modules/ModuleTestHelpers.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
struct CountingBypassListener : public Processor::BypassListener
{
    void bypassStateChanged(Processor*, bool b) override { calls.add(b); }
    juce::Array<bool> calls;
};

// Keeps the ID as text, because the module itself is destroyed right after processorDeleted
// returns.
struct CountingDeleteListener : public Processor::DeleteListener
{
    void processorDeleted(Processor* p) override { deleted.add(p->getId()); }
    void childListChanged(bool force) override { ++childCalls; lastForce = force; }
    juce::StringArray deleted;
    int childCalls = 0;
    bool lastForce = false;
};

class ProcessorBase : public ::testing::Test
{
protected:
    TestModuleRegistrations registrations;
    ModuleTestController mc;
};
} // namespace

TEST_F(ProcessorBase, NewProcessorExportsTheSharedItemsOnly)
{
    // The module is a temporary that dies at the end of this statement, so the exported tree has
    // to stand on its own.
    auto v = Processor(&mc, "Plain").exportAsValueTree();

    EXPECT_EQ(v.getType().toString(), "Processor");
    // Count and order are both fixed here, so a property added to the shared part of the stored
    // form has to be entered in this test as well.
    ASSERT_EQ(v.getNumProperties(), 3);
    EXPECT_EQ(v.getPropertyName(0).toString(), "Type");
    EXPECT_EQ(v.getPropertyName(1).toString(), "ID");
    EXPECT_EQ(v.getPropertyName(2).toString(), "Bypassed");
    EXPECT_EQ(v["ID"].toString(), "Plain");
    EXPECT_FALSE((bool) v["Bypassed"]);

    ASSERT_EQ(v.getNumChildren(), 2);
    auto states = v.getChild(0);
    EXPECT_EQ(states.getType().toString(), "EditorStates");
    // Compared as text, since a juce::var that holds true and one that holds the number 1 both
    // read as 1.
    EXPECT_EQ(states["BodyShown"].toString(), "1");
    EXPECT_EQ(states["Visible"].toString(), "1");
    EXPECT_EQ(states["Solo"].toString(), "0");
    // Only three of the four common states are exported by a new module. Folded appears once it
    // has been set.
    EXPECT_FALSE(states.hasProperty("Folded"));
    EXPECT_EQ(v.getChild(1).getType().toString(), "ChildProcessors");
    EXPECT_EQ(v.getChild(1).getNumChildren(), 0);
}

TEST_F(ProcessorBase, EditorStatesAreIndexedCommonFirstAndStayEachModulesOwn)
{
    struct WithOwnState : public Processor
    {
        // Added after the base constructor has run, so the module's own state comes behind the
        // four common ones, at index 4.
        WithOwnState(MainController* m, const juce::String& id) : Processor(m, id) { editorStateIdentifiers.add("OwnShown"); }
    };

    WithOwnState changed(&mc, "Changed");
    const Processor untouched(&mc, "Untouched");

    const char* expectedIds[] = { "Folded", "BodyShown", "Visible", "Solo", "OwnShown" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(changed.getEditorStateIdentifier(i).toString(), expectedIds[i]) << i;

    // One below the range, the first index past the five states, and one far outside. Each gives
    // an invalid identifier.
    for (int i : { -1, 5, 100 })
        EXPECT_FALSE(changed.getEditorStateIdentifier(i).isValid()) << i;

    EXPECT_FALSE(untouched.getEditorStateIdentifier(4).isValid()) << "a plain module has the common four only";

    // Index 0 is Folded and index 4 is OwnShown, while Visible is addressed by its identifier, so
    // both ways of setting a state are used.
    changed.setEditorState(0, true);
    changed.setEditorState(4, true);
    changed.setEditorState(juce::Identifier("Visible"), false);

    auto states = [](const Processor& p) { return p.exportAsValueTree().getChildWithName("EditorStates"); };
    const auto own = states(changed);
    // The three defaults plus Folded and OwnShown. Visible was already there and changed its value
    // without adding an entry.
    EXPECT_EQ(own.getNumProperties(), 5);
    EXPECT_EQ(own["Folded"].toString(), "1");
    EXPECT_EQ(own["OwnShown"].toString(), "1");
    EXPECT_EQ(own["Visible"].toString(), "0");
    EXPECT_EQ(own["BodyShown"].toString(), "1");
    EXPECT_TRUE((bool) changed.getEditorState("Folded"));

    // Nothing of that reaches another module, or one made afterwards.
    const Processor later(&mc, "Later");

    // One module was made before the changes and one after, so a list or a set of values shared
    // between modules would show up in at least one of them.
    for (const Processor* p : { &untouched, &later })
    {
        const auto other = states(*p);
        EXPECT_EQ(other.getNumProperties(), 3);
        EXPECT_EQ(other["Visible"].toString(), "1");
        EXPECT_FALSE(other.hasProperty("Folded"));
        // A state that was never set is void, which callers can tell apart from one that was set
        // to false.
        EXPECT_TRUE(p->getEditorState("Folded").isVoid());
    }
}

TEST_F(ProcessorBase, IdsBecomeIdentifiersOnlyWithTheAllowedCharacters)
{
    struct Case
    {
        const char* id;
        bool identifier;
    };

    // The accepted cases together use all the punctuation that juce::Identifier allows. A space, a
    // slash and an empty text each rule an identifier out.
    for (auto c : { Case { "My Gain", false }, Case { "My_Gain", true }, Case { "", false }, Case { "a:b#c@d$e%f-g", true },
                    Case { "Gain/2", false } })
    {
        Processor p(&mc, "x");
        p.setId(c.id);
        // The ID is kept exactly as given, even when no identifier can be made from it.
        EXPECT_EQ(p.getId(), c.id);
        EXPECT_EQ(p.getIDAsIdentifier().isValid(), c.identifier) << c.id;
    }
}

TEST_F(ProcessorBase, AnIdKeyMatchesExactlyTheModulesWhoseIdIsTheText)
{
    const juce::StringArray ids { "Gain1", "gain1", "Gain", "Gain1 ", "My Gain", "", "a:b#c@d$e%f-g", "Gain/2",
                                  juce::String::fromUTF8(u8"Grüße"), "Twin" };
    // All the IDs, plus near misses that match none of them: a longer text, the beginnings of two
    // IDs, another case and a leading space.
    const juce::StringArray texts = [&] {
        auto all = ids;
        all.addArray({ "Gain12", "My", juce::String::fromUTF8(u8"Grü"), "twin", " Gain1" });
        return all;
    }();

    Processor p(&mc, "Gain1");

    // The text a module is made with, then renames away and back again.
    for (auto& id : ids)
    {
        for (bool renamed : { false, true })
        {
            if (renamed)
                p.setId(id);

            Processor made(&mc, id);
            auto* module = renamed ? &p : &made;

            // A search can work out the key once and ask many modules with it. Several of these
            // texts, such as My Gain, Gain/2 and the empty one, cannot become an identifier, so
            // the key alone cannot tell them apart and the text has to decide.
            for (auto& text : texts)
                EXPECT_EQ(module->hasId(text, Processor::getIdKey(text)), module->getId() == text)
                    << "\"" << module->getId() << "\" asked for \"" << text << "\"";
        }
    }

    p.setId("Gain1");
    EXPECT_TRUE(p.hasId("Gain1", Processor::getIdKey("Gain1")));
    EXPECT_FALSE(p.hasId("Gain", Processor::getIdKey("Gain")));
    EXPECT_TRUE(Processor::getIdKey("Gain1") == p.getIDAsIdentifier());
    // A text that is no valid identifier has a null key, and hasId still has to answer correctly
    // for it, as the loop above checks.
    EXPECT_TRUE(Processor::getIdKey("My Gain").isNull());
}

TEST_F(ProcessorBase, OtherThreadsReadTheIdWhileTheLoadingThreadRenames)
{
    Processor p(&mc, "Name0");
    std::atomic<bool> done { false };
    std::atomic<int> wrongIds { 0 };
    std::atomic<int> reads { 0 };

    auto reader = [&]
    {
        while (! done.load())
        {
            const juce::String copy = p.getId();
            const auto identifier = p.getIDAsIdentifier();

            // Each name is Name plus one digit, so its length is 5 and a torn or freed string
            // would fail here. The text and the identifier are checked separately and not against
            // each other, because a rename may fall between the two reads.
            if (copy.length() != 5 || ! copy.startsWith("Name") || ! identifier.isValid()
                || ! identifier.toString().startsWith("Name"))
                wrongIds.fetch_add(1);

            reads.fetch_add(1);
        }
    };

    std::thread a(reader), b(reader);

    // On a busy machine the readers may not have started before the renames are over.
    while (reads.load() < 2)
        std::this_thread::yield();

    // Every name is a fresh string, so a replaced one is freed unless the module keeps it.
    for (int i = 0; i < 20000; ++i)
        p.setId("Name" + juce::String(i % 3));

    // The counters are judged only after both threads have been joined, when no reader can change
    // them or touch the module any more.
    done = true;
    a.join();
    b.join();

    EXPECT_EQ(wrongIds.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // 19999 % 3 is 1, so the last name given is Name1.
    EXPECT_EQ(p.getId(), "Name" + juce::String(19999 % 3));
    EXPECT_EQ(p.getIDAsIdentifier().toString(), p.getId());
}

TEST_F(ProcessorBase, BypassTellsListenersAndOnlyNotifiesWhenAsked)
{
    TestGain g(&mc, "G");
    CountingBypassListener l;
    g.addBypassListener(&l);
    // Added twice on purpose. The single entry per change below shows that a listener is held
    // once, and the one removal at the end has to be enough.
    g.addBypassListener(&l);
    // A value other than zero, so that the reset caused by bypassing can be seen.
    g.setOutputValue(0.7f);

    g.setBypassed(false, juce::sendNotification); // unchanged: nothing
    EXPECT_TRUE(l.calls.isEmpty());
    EXPECT_EQ(mc.numChangeMessages, 0);

    // The notification argument governs only the change message to the controller. Bypass
    // listeners hear of the change in either case.
    g.setBypassed(true, juce::dontSendNotification);
    EXPECT_EQ(l.calls, juce::Array<bool>({ true }));
    EXPECT_EQ(mc.numChangeMessages, 0);
    EXPECT_EQ(g.getOutputValue(), 0.0f);

    g.setBypassed(false, juce::sendNotification);
    EXPECT_EQ(l.calls, juce::Array<bool>({ true, false }));
    EXPECT_EQ(mc.numChangeMessages, 1);
    EXPECT_EQ(mc.lastChanged, &g);
    EXPECT_EQ(mc.lastChangeType, 4);

    g.removeBypassListener(&l);
    g.setBypassed(true, juce::sendNotification);
    // The module was bypassed once more, but the removed listener still has its two earlier
    // entries.
    EXPECT_EQ(l.calls.size(), 2);
}

TEST_F(ProcessorBase, ParameterLookupsStayInsideTheList)
{
    TestGain g(&mc, "G");
    EXPECT_EQ(g.getIdentifierForParameterIndex(0).toString(), "Gain");
    EXPECT_FALSE(g.getIdentifierForParameterIndex(1).isValid());
    EXPECT_FALSE(g.getIdentifierForParameterIndex(-1).isValid());
    EXPECT_EQ(g.getParameterIndexForIdentifier("Gain"), 0);
    EXPECT_EQ(g.getParameterIndexForIdentifier("Nope"), -1);

    // Enabled and Bypass have negative indexes, so they cannot collide with a module's own
    // parameters, which start at 0. In the name list these two come first, so a position there is
    // not an index: Gain is third in the list but has index 0.
    EXPECT_EQ(ProcessorHelpers::getParameterIndexForName(&g, "Enabled"), -4);
    EXPECT_EQ(ProcessorHelpers::getParameterIndexForName(&g, "Bypass"), -3);
    EXPECT_EQ(ProcessorHelpers::getParameterNameList(&g), juce::StringArray({ "Bypass", "Enabled", "Gain" }));

    // Both names work on one switch with opposite meaning: setting Enabled to 0 bypasses the
    // module, and Bypass then reads as 1.
    ProcessorHelpers::setAttributeForIndex(&g, -4, 0.0f);
    EXPECT_TRUE(g.isBypassed());
    EXPECT_EQ(ProcessorHelpers::getAttributeForIndex(&g, -3), 1.0f);
    ProcessorHelpers::setAttributeForIndex(&g, 0, 0.25f);
    EXPECT_EQ(g.getAttribute(0), 0.25f);
}

TEST_F(ProcessorBase, ChildListMessagesOfASubtreeCoalesceIntoOne)
{
    auto& fx = mc.root.chains.fxChain;
    auto g = new TestGain(&mc, "G");
    fx.getHandler()->add(g, nullptr);

    CountingDeleteListener rootListener, fxListener;
    mc.root.addDeleteListener(&rootListener);
    fx.addDeleteListener(&fxListener);

    // The chain asks first, so its message is already pending when the module below it asks. The
    // second request is covered by the first and queues nothing.
    fx.sendChildListChangeMessage();
    g->sendChildListChangeMessage();
    EXPECT_EQ(mc.dispatched.size(), 1u);
    EXPECT_TRUE(fx.isChildListMessagePending());

    mc.runDispatched();
    EXPECT_EQ(fxListener.childCalls, 1);
    EXPECT_TRUE(fxListener.lastForce);
    // A message reaches the listeners of the module that sent it and does not travel up to the
    // root.
    EXPECT_EQ(rootListener.childCalls, 0);
    EXPECT_FALSE(fx.isChildListMessagePending());

    // Parent pending, then the child: delivered once, to the parent.
    mc.root.sendChildListChangeMessage();
    fx.sendChildListChangeMessage();
    mc.runDispatched();
    EXPECT_EQ(rootListener.childCalls, 1);
    // Still 1 from the first round: the request of the chain was covered by the one pending at the
    // root, so its own listener was not called again.
    EXPECT_EQ(fxListener.childCalls, 1);
}

TEST_F(ProcessorBase, ParentsAreFoundThroughLinksAndThroughTheTree)
{
    auto synth = new TestSynth(&mc, "Synth1");
    // Only the link upwards is set. The root does not list this generator as a child, so the test
    // has to delete it itself at the end.
    synth->setParentProcessor(&mc.root);
    auto g = new TestGain(&mc, "G");
    synth->chains.fxChain.getHandler()->add(g, nullptr);

    // With false the nearest parent is returned, which is the chain. With true the search goes on
    // to the sound generator that holds the chain.
    EXPECT_EQ(g->findParent(false), &synth->chains.fxChain);
    EXPECT_EQ(g->findParent(true), synth);
    EXPECT_EQ(g->findParentProcessor(true), synth);
    EXPECT_EQ(mc.root.findParentProcessor(false), nullptr);
    EXPECT_TRUE(mc.root.hasParentOrIsRoot());

    // A module without links is found by walking the tree from the root.
    auto loose = new TestGain(&mc, "Loose");
    mc.root.chains.fxChain.getHandler()->add(loose, nullptr);
    // The chain still holds the module and only the link is gone, so just the walk from the root
    // can lead to the right parent.
    loose->setParentProcessor(nullptr);
    EXPECT_EQ(loose->findParentProcessor(false), &mc.root.chains.fxChain);
    EXPECT_EQ(loose->findParentProcessor(true), &mc.root);

    delete synth;
}

TEST_F(ProcessorBase, OnAirAndPendingDeleteReachTheWholeSubtree)
{
    auto g = new TestGain(&mc, "G");
    mc.root.chains.fxChain.getHandler()->add(g, nullptr);
    EXPECT_FALSE(g->isOnAir());

    mc.root.setIsOnAir(true);
    EXPECT_TRUE(g->isOnAir());

    auto later = new TestGain(&mc, "Later");
    mc.root.chains.fxChain.getHandler()->add(later, nullptr);
    EXPECT_TRUE(later->isOnAir()); // takes the chain's flag when it joins

    mc.root.chains.fxChain.setPendingDelete();
    EXPECT_TRUE(g->isPendingDelete());
    EXPECT_TRUE(later->isWaitingForDeletion());
    // The mark spreads from the chain down to its modules and leaves the root above it alone.
    EXPECT_FALSE(mc.root.isPendingDelete());
}

TEST_F(ProcessorBase, DeletionTellsDeleteListenersAndDropsMacroConnections)
{
    auto g = new TestGain(&mc, "Doomed");
    mc.root.chains.fxChain.getHandler()->add(g, nullptr);
    CountingDeleteListener l;
    g->addDeleteListener(&l);
    juce::WeakReference<Processor> ref(g);

    // The list is emptied at once, while the module itself goes to the controller's queue and
    // stays readable until the flush.
    mc.root.chains.fxChain.getHandler()->clearAndDeleteDeferred(nullptr);
    EXPECT_EQ(mc.root.chains.fxChain.getHandler()->getNumProcessors(), 0);
    EXPECT_TRUE(g->isPendingDelete());
    EXPECT_NE(ref.get(), nullptr); // deleted later, never inside the change

    mc.flushDeletions();
    EXPECT_EQ(ref.get(), nullptr);
    // One entry only: the listener is told when the module is really deleted, and not a second
    // time for being marked.
    EXPECT_EQ(l.deleted, juce::StringArray({ "Doomed" }));
    EXPECT_TRUE(mc.macroRemovals.contains("Doomed"));
}

TEST_F(ProcessorBase, IteratorSkipsModulesDeletedAfterTheSnapshot)
{
    auto& h = *mc.root.chains.fxChain.getHandler();
    auto a = new TestGain(&mc, "A");
    auto b = new TestGain(&mc, "B");
    h.add(a, nullptr);
    h.add(b, nullptr);

    ProcessorIterator<TestGain> iter(&mc.root);
    // The iterator already has its snapshot at this point. One that kept plain pointers would now
    // hand out a deleted module.
    h.remove(a, true);

    juce::StringArray ids;
    while (auto p = iter.getNextProcessor())
        ids.add(p->getId());

    // The root and the chains are missing because the iterator's type argument lets only TestGain
    // modules through.
    EXPECT_EQ(ids, juce::StringArray({ "B" }));
    EXPECT_EQ(ProcessorHelpers::findProcessorWithId(&mc.root, "B"), b);
    EXPECT_EQ(ProcessorHelpers::findProcessorWithId(&mc.root, "Root"), &mc.root);
    EXPECT_EQ(ProcessorHelpers::findProcessorWithId(&mc.root, "A"), nullptr);
}

TEST_F(ProcessorBase, AnIdSharedByModulesFindsTheFirstInTreeOrder)
{
    auto& h = *mc.root.chains.fxChain.getHandler();
    auto first = new TestGain(&mc, "Twin");
    auto second = new TestGain(&mc, "Twin");
    h.add(first, nullptr);
    h.add(second, nullptr);

    EXPECT_EQ(ProcessorHelpers::findProcessorWithId(&mc.root, "Twin"), first);

    // A chain comes before the modules it holds, and the MIDI chain before the effect chain.
    mc.root.chains.fxChain.setId("Twin");
    // Three modules now share the ID. The chain is visited before the two it holds, so it wins.
    EXPECT_EQ(ProcessorHelpers::findProcessorWithId(&mc.root, "Twin"), &mc.root.chains.fxChain);
    mc.root.chains.midiChain.setId("Twin");
    EXPECT_EQ(ProcessorHelpers::findProcessorWithId(&mc.root, "Twin"), &mc.root.chains.midiChain);

    // A search from inside the tree sees only what lies below its start.
    EXPECT_EQ(ProcessorHelpers::findProcessorWithId(second, "Twin"), second);
    // The starting module itself counts as part of the search, as the line before shows, but its
    // parents do not. A null start gives null.
    EXPECT_EQ(ProcessorHelpers::findProcessorWithId(&mc.root.chains.fxChain, "Root"), nullptr);
    EXPECT_EQ(ProcessorHelpers::findProcessorWithId(nullptr, "Twin"), nullptr);
}

TEST_F(ProcessorBase, UniqueNamesCountModulesWithTheSameBaseUpToTheModule)
{
    auto& h = *mc.root.chains.fxChain.getHandler();
    h.add(new TestGain(&mc, "LFO1"), nullptr);
    h.add(new TestGain(&mc, "LFO2"), nullptr);
    auto third = new TestGain(&mc, "LFO2");
    h.add(third, nullptr);

    // LFO1, LFO2 and this module share the base LFO. It is the third of them in tree order, hence
    // LFO3, and the duplicate number in its old ID does not matter.
    EXPECT_EQ(ProcessorHelpers::getUniqueName(third), "LFO3");
    // The only module with its base keeps its name and gets no number.
    EXPECT_EQ(ProcessorHelpers::getUniqueName(&mc.root), "Root");

    ProcessorHelpers::renameWithUniqueIds(third);
    EXPECT_EQ(third->getId(), "LFO3");

    // The list opens with a blank entry. It leaves out the chains and the module asked about,
    // which is called LFO3 since the rename above.
    auto connectable = ProcessorHelpers::getConnectableProcessorIds(third);
    EXPECT_EQ(connectable[0], " ");
    EXPECT_TRUE(connectable.contains("Root"));
    EXPECT_TRUE(connectable.contains("LFO1"));
    EXPECT_FALSE(connectable.contains("FX"));
    EXPECT_FALSE(connectable.contains("LFO3"));
}

TEST(ProcessorUtilities, BufferResizeGrowsOnDesktopAndFitsExactlyOnPluginDevices)
{
    juce::AudioSampleBuffer b(2, 1024);
    // With 0 a buffer that is large enough is left alone, so 1024 samples stay. With 2 it is cut
    // to exactly 512. The next call, with 0 again, has to grow it from 512 to 2048.
    ProcessorHelpers::resizeBufferForBlock(b, 512, 0);
    EXPECT_EQ(b.getNumSamples(), 1024);
    ProcessorHelpers::resizeBufferForBlock(b, 512, 2);
    EXPECT_EQ(b.getNumSamples(), 512);
    ProcessorHelpers::resizeBufferForBlock(b, 2048, 0);
    EXPECT_EQ(b.getNumSamples(), 2048);
    EXPECT_EQ(b.getNumChannels(), 2);
}

namespace
{
/** A controller without module-tree hooks of its own: the defaults serve it. */
struct PlainController : public MainController
{
    PlainController() : root(this) {}
    ~PlainController() override
    {
        // This controller has no queues of its own to empty. The flag must still be set before the
        // root is destroyed, which happens after this body.
        setIsBeingDeleted();
        getKillStateHandler().setState(MainController::KillStateHandler::ShutDown);
    }

    ModulatorSynthChain* getMainSynthChain() override { return &root; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &root; }

    TestRootChain root;
};
} // namespace

TEST(ProcessorDefaults, ChildListMessagesAndDeletionsGoThroughTheMessageThread)
{
    TestModuleRegistrations registrations;
    PlainController mc;
    auto& fx = mc.root.chains.fxChain;

    CountingDeleteListener fxListener;
    fx.addDeleteListener(&fxListener);
    fx.sendChildListChangeMessage();
    // Delivers the queued message by hand, so this half of the test does not depend on the message
    // loop.
    mc.getLockFreeDispatcher().dispatchPendingJobs();
    EXPECT_EQ(fxListener.childCalls, 1);
    EXPECT_FALSE(fx.isChildListMessagePending());

    auto g = new TestGain(&mc, "G");
    fx.getHandler()->add(g, nullptr);
    CountingDeleteListener gListener;
    g->addDeleteListener(&gListener);
    juce::WeakReference<Processor> ref(g);

    fx.getHandler()->clearAndDeleteDeferred(nullptr);

    // On the message thread of a running engine the deletion may happen at once.
    if (auto* stillThere = ref.get())
        EXPECT_TRUE(stillThere->isPendingDelete());

    // Waits with a limit, so a deletion that never comes makes the test fail and not hang.
    EXPECT_TRUE(mivo::test::pumpUntil([&] { return ref.get() == nullptr; }, 2000));
    EXPECT_EQ(gListener.deleted, juce::StringArray({ "G" }));
}

namespace
{
/** A module with two fixed child modules, as internal chains are. */
struct TwoChildModule : public Processor
{
    TwoChildModule(MainController* mc) : Processor(mc, "Parent"), a(mc, "A"), b(mc, "B") {}

    Processor* getChildProcessor(int i) override { return i == 0 ? &a : i == 1 ? &b : nullptr; }
    const Processor* getChildProcessor(int i) const override { return i == 0 ? &a : i == 1 ? &b : nullptr; }
    int getNumChildProcessors() const override { return 2; }

    // Held by value, so a restore cannot replace these modules and can only hand them their state.
    Processor a, b;
};

juce::ValueTree storedChild(const juce::String& id, bool bypassed)
{
    // Only the ID and the bypass flag are stored, without a type or child nodes, since matching
    // has to work by ID alone.
    return juce::ValueTree("Processor").setProperty("ID", id, nullptr).setProperty("Bypassed", bypassed, nullptr);
}
} // namespace

TEST_F(ProcessorBase, ChildModulesTakeTheFirstStoredEntryWithTheirIdInAnyOrder)
{
    struct Case
    {
        std::vector<std::pair<juce::String, bool>> stored;
        bool aBypassed, bBypassed;
    };

    // The cases cover stored order, reversed order, a duplicate, a foreign entry with a duplicate,
    // and no match at all. In the third, A is stored as true and then as false, and the first
    // entry counts, so A ends up bypassed. In the last, both modules keep their default.
    const Case cases[] = {
        { { { "A", true }, { "B", false } }, true, false },
        { { { "B", true }, { "A", false } }, false, true },
        { { { "B", false }, { "A", true }, { "A", false } }, true, false },
        { { { "Other", true }, { "A", false }, { "B", true }, { "B", false } }, false, true },
        { { { "Other", true } }, false, false },
    };

    for (const auto& c : cases)
    {
        // A new parent for each case. The last one expects untouched defaults, and the case before
        // it leaves B bypassed.
        TwoChildModule parent(&mc);
        juce::ValueTree v("Processor");
        juce::ValueTree children("ChildProcessors");

        for (const auto& [id, bypassed] : c.stored)
            children.appendChild(storedChild(id, bypassed), nullptr);

        v.appendChild(children, nullptr);
        parent.restoreFromValueTree(v);

        EXPECT_EQ(parent.a.isBypassed(), c.aBypassed) << children.toXmlString();
        EXPECT_EQ(parent.b.isBypassed(), c.bBypassed) << children.toXmlString();
    }
}
