/*
 * Takes module state through its round trips: a stored tree is restored into the root of a test
 * controller, which creates the modules through the registered factories, and is then exported
 * again as a tree or as text. Other tests feed in damaged text, damaged streams and trees of the
 * wrong kind, and compare the module tree before and after. The last test follows the modules that
 * a second restore replaces, from being marked to being deleted.
 */
#include <gtest/gtest.h>

#include "controller/LockFreeDispatcher.h"
#include "modules/ModuleTestHelpers.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Writes by hand the layout that an exported module has. The ChildProcessors node must be there
// even when it stays empty, because children() looks it up and a child added to an invalid tree is
// lost.
juce::ValueTree makeModule(const juce::String& type, const juce::String& id, bool bypassed = false)
{
    juce::ValueTree v("Processor");
    v.setProperty("Type", type, nullptr);
    v.setProperty("ID", id, nullptr);
    v.setProperty("Bypassed", bypassed, nullptr);
    v.addChild(juce::ValueTree("EditorStates"), -1, nullptr);
    v.addChild(juce::ValueTree("ChildProcessors"), -1, nullptr);
    return v;
}

// A juce::ValueTree is a handle to shared data, so adding to the returned node changes the tree
// that was passed in, although the parameter is taken by value.
juce::ValueTree children(juce::ValueTree v)
{
    return v.getChildWithName("ChildProcessors");
}

/** A stored root: MIDI chain with two processors, effect chain with a voice, a mono and two master effects. */
juce::ValueTree makeRootTree()
{
    auto root = makeModule("SynthChain", "Root");
    // The IDs of both chains repeat the ones GeneratorChains gives its members. Fixed children are
    // matched to stored entries by ID, so another text here would leave the chain without its
    // state.
    auto midi = makeModule("MidiProcessorChain", "Midi Processor");
    auto t1 = makeModule("TestTranspose", "Up12");
    t1.setProperty("Amount", 12, nullptr);
    children(midi).addChild(t1, -1, nullptr);
    children(midi).addChild(makeModule("TestWholeBlock", "Player"), -1, nullptr);

    auto fx = makeModule("EffectChain", "FX");
    children(fx).addChild(makeModule("TestVoiceFx", "Voice1"), -1, nullptr);
    children(fx).addChild(makeModule("TestMonoFx", "Mono1"), -1, nullptr);
    auto g1 = makeModule("TestGain", "Gain1", true);
    g1.setProperty("Gain", 0.5f, nullptr);
    children(fx).addChild(g1, -1, nullptr);
    auto g2 = makeModule("TestGain", "Gain2");
    g2.setProperty("Gain", 0.25f, nullptr);
    children(fx).addChild(g2, -1, nullptr);

    children(root).addChild(midi, -1, nullptr);
    children(root).addChild(fx, -1, nullptr);
    return root;
}

// The registrations are declared before the controller, so the factories exist before a module is
// created and are withdrawn only after the controller and its modules are gone.
class ModuleState : public ::testing::Test
{
protected:
    TestModuleRegistrations registrations;
    ModuleTestController mc;
};
} // namespace

TEST_F(ModuleState, ATreeIsBuiltThroughTheFactoriesAndExportsBackEquivalently)
{
    mc.root.restoreFromValueTree(makeRootTree());

    auto& midi = mc.root.chains.midiChain;
    auto& fx = mc.root.chains.fxChain;
    ASSERT_EQ(midi.getNumChildProcessors(), 2);
    ASSERT_EQ(fx.getNumChildProcessors(), 4);

    // The whole-block processor moved to the front of the MIDI chain.
    EXPECT_EQ(midi.getChildProcessor(0)->getId(), "Player");
    // Up12 was stored first and now stands second, behind Player. Its Amount of 12 must have
    // followed it to the new place.
    auto up = dynamic_cast<TestTranspose*>(midi.getChildProcessor(1));
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->amount, 12);

    auto g1 = dynamic_cast<TestGain*>(ProcessorHelpers::findProcessorWithId(&mc.root, "Gain1"));
    ASSERT_NE(g1, nullptr);
    EXPECT_TRUE(g1->isBypassed());
    EXPECT_EQ(g1->gain, 0.5f);
    EXPECT_EQ(g1->getParentProcessorLink(), &fx);
    EXPECT_EQ(g1->getMainController(), &mc);

    // Exported again, restored into a second controller, exported once more: the same tree.
    const auto first = mc.root.exportAsValueTree();
    ModuleTestController other;
    other.root.restoreFromValueTree(first);
    const auto second = other.root.exportAsValueTree();
    EXPECT_TRUE(first.isEquivalentTo(second)) << first.toXmlString() << second.toXmlString();
    // Child 1 of the root is the effect chain. Its four modules show that the two equivalent trees
    // are not just equally empty.
    EXPECT_EQ(children(children(first).getChild(1)).getNumChildren(), 4);
}

TEST_F(ModuleState, TheTextFormRoundTrips)
{
    mc.root.restoreFromValueTree(makeRootTree());
    const auto tree = mc.root.exportAsValueTree();
    const auto text = ProcessorHelpers::valueTreeToBase64(tree);

    // juce::MemoryBlock writes its base64 form as the byte count in decimal, a dot and then the
    // data, so only digits may stand before the first dot.
    EXPECT_TRUE(text.upToFirstOccurrenceOf(".", false, false).containsOnly("0123456789"));
    EXPECT_TRUE(ProcessorHelpers::createValueTreeFromBase64(text).isEquivalentTo(tree));

    ModuleTestController other;
    ASSERT_TRUE(ProcessorHelpers::restoreStateFromBase64(&other.root, ProcessorHelpers::exportStateAsBase64(&mc.root, false), false).wasOk());
    EXPECT_TRUE(other.root.exportAsValueTree().isEquivalentTo(tree));
    EXPECT_EQ(ProcessorHelpers::exportStateAsBase64(&mc.root, true), "");
}

TEST_F(ModuleState, AnUnknownTypeStopsTheChainRebuildAndIsReported)
{
    auto root = makeRootTree();
    auto fxChildren = children(children(root).getChild(1));
    // Index 2 puts the unknown module between Mono1 and Gain1, leaving two known modules on either
    // side of it.
    fxChildren.addChild(makeModule("NoSuchEffect", "Ghost"), 2, nullptr);

    // The text form is used here because it returns a juce::Result that can be checked.
    const auto result = ProcessorHelpers::restoreStateFromBase64(&mc.root, ProcessorHelpers::valueTreeToBase64(root), false);
    EXPECT_FALSE(result.wasOk());
    EXPECT_EQ(result.getErrorMessage(), "The Processor (NoSuchEffect) Ghostcould not be generated. Skipping!");

    // The console hears of it too.
    mc.getConsoleHandler().drainQueue();
    EXPECT_TRUE(mc.getConsoleHandler().getConsoleLines().joinIntoString("\n").contains("Ghostcould not be generated"));

    // The modules before it exist, none of them got its state.
    auto& fx = mc.root.chains.fxChain;
    // Two of the five stored effects exist: creation ended at Ghost, so Gain1 and Gain2 behind it
    // were not made either.
    ASSERT_EQ(fx.getHandler()->getNumProcessors(), 2);
    EXPECT_EQ(fx.getAllEffects()[0]->getId(), "Voice1");
    EXPECT_EQ(fx.getAllEffects()[1]->getId(), "Mono1");

    // The MIDI chain (a sibling) was rebuilt and restored normally.
    EXPECT_EQ(mc.root.chains.midiChain.getNumChildProcessors(), 2);
}

TEST_F(ModuleState, StateTextThatIsNotAModuleStateChangesNothing)
{
    // The root is filled first, since a change to an empty tree could pass unnoticed.
    mc.root.restoreFromValueTree(makeRootTree());
    const auto before = mc.root.exportAsValueTree();

    // Each of these two trees has one half right: the first is a Processor node with another
    // module's Type, the second carries the root's Type on a node with another name.
    auto otherType = makeModule("TestGain", "X");
    auto notAProcessor = juce::ValueTree("Something");
    notAProcessor.setProperty("Type", "SynthChain", nullptr);

    // The early entries fail as text: 12.abc promises 12 bytes, but three base64 characters hold
    // only 18 bits, and 99999999999 does not even fit in 32 bits. The entries made by
    // valueTreeToBase64 are well-formed text and have to be refused for their content.
    const juce::StringArray texts {
        "",
        "hello",
        "12.abc",
        "99999999999.AAAA",                        // claims far more bytes than it carries
        "-5.AAAA",
        ProcessorHelpers::valueTreeToBase64(otherType),
        ProcessorHelpers::valueTreeToBase64(notAProcessor),
        ProcessorHelpers::valueTreeToBase64(juce::ValueTree()),
    };

    for (const auto& t : texts)
    {
        const auto r = ProcessorHelpers::restoreStateFromBase64(&mc.root, t, false);
        EXPECT_FALSE(r.wasOk()) << t;
        EXPECT_TRUE(r.getErrorMessage().isNotEmpty());
    }

    EXPECT_TRUE(mc.root.exportAsValueTree().isEquivalentTo(before));
    EXPECT_EQ(mc.root.chains.fxChain.getHandler()->getNumProcessors(), 4);
    // A rebuild would have passed the old modules to removeProcessorSafely, which queues them
    // here. An empty queue shows that no chain was cleared and refilled on the way.
    EXPECT_TRUE(mc.pendingDeletions.empty());
}

TEST_F(ModuleState, HostileStreamsDecodeToAnInvalidTree)
{
    // Packs raw bytes as compressed base64, so that the decoder gets past the text and the
    // compression and meets the bad tree data itself.
    auto compress = [](const juce::MemoryBlock& raw)
    {
        juce::MemoryOutputStream mos;
        {
            // The inner scope ends the compressor before mos is read. Its destructor writes out
            // the remaining compressed data, without which every stream would be cut short.
            juce::GZIPCompressorOutputStream zos(mos, 9);
            zos.write(raw.getData(), raw.getSize());
        }
        return mos.getMemoryBlock().toBase64Encoding();
    };

    // "Processor\0", then a property count of 2^30 with nothing behind it.
    juce::MemoryOutputStream hugeCount;
    hugeCount.writeString("Processor");
    hugeCount.writeCompressedInt(1 << 30);
    EXPECT_FALSE(ProcessorHelpers::createValueTreeFromBase64(compress(hugeCount.getMemoryBlock())).isValid());

    // A binary property that claims 2 GB.
    juce::MemoryOutputStream hugeBlob;
    hugeBlob.writeString("Processor");
    hugeBlob.writeCompressedInt(1);
    hugeBlob.writeString("ID");
    hugeBlob.writeCompressedInt(0x7fffffff);
    hugeBlob.writeByte(6);
    EXPECT_FALSE(ProcessorHelpers::createValueTreeFromBase64(compress(hugeBlob.getMemoryBlock())).isValid());

    // A truncated but otherwise valid stream.
    juce::MemoryOutputStream good;
    makeModule("TestGain", "G").writeToStream(good);
    auto truncated = good.getMemoryBlock();
    // The stream ends with the two zero counts of the empty ChildProcessors node, one byte each.
    // Cutting three bytes removes both and the terminator of that node's name.
    truncated.setSize(truncated.getSize() - 3);
    EXPECT_FALSE(ProcessorHelpers::createValueTreeFromBase64(compress(truncated)).isValid());
    // The whole stream has to decode, which proves that the packing helper is not what makes the
    // other streams fail.
    EXPECT_TRUE(ProcessorHelpers::createValueTreeFromBase64(compress(good.getMemoryBlock())).isValid());
}

TEST_F(ModuleState, RestoringKeepsTheModulesOwnIdAndMatchesChildrenById)
{
    auto g = new TestGain(&mc, "Mine");
    mc.root.chains.fxChain.getHandler()->add(g, nullptr);

    // Same type but another ID than the target, so the checks below can tell state that was taken
    // over from the ID that was not.
    auto stored = makeModule("TestGain", "Stored", true);
    stored.setProperty("Gain", 0.125f, nullptr);
    ASSERT_TRUE(ProcessorHelpers::restoreStateFromBase64(g, ProcessorHelpers::valueTreeToBase64(stored), false).wasOk());
    EXPECT_EQ(g->getId(), "Mine");
    EXPECT_TRUE(g->isBypassed());
    EXPECT_EQ(g->gain, 0.125f);

    // Script controls of a module without a scripted interface: nothing happens.
    EXPECT_TRUE(ProcessorHelpers::restoreStateFromBase64(g, "garbage", true).wasOk());
    EXPECT_EQ(g->gain, 0.125f);
}

TEST_F(ModuleState, RebuildingAChainDefersTheDeletionOfItsOldModules)
{
    mc.root.restoreFromValueTree(makeRootTree());
    // Puts the first set of modules on air, otherwise the later check that the replaced one is off
    // air would hold from the start.
    mc.root.setIsOnAir(true);
    // A weak reference, because the test still asks about this module after it has been deleted.
    juce::WeakReference<Processor> old(mc.root.chains.fxChain.getAllEffects()[0]);

    mc.root.restoreFromValueTree(makeRootTree());
    // The controller has only marked and queued the old module, so it can still be examined until
    // flushDeletions runs.
    EXPECT_NE(old.get(), nullptr);
    EXPECT_TRUE(old->isPendingDelete());
    EXPECT_FALSE(old->isOnAir());

    // The new modules are live like the chain.
    EXPECT_TRUE(mc.root.chains.fxChain.getAllEffects()[0]->isOnAir());
    mc.flushDeletions();
    EXPECT_EQ(old.get(), nullptr);
}
