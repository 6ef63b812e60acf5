/*
 * Checks that a master effect slot behaves the same whether its modulation chains exist or are
 * still unmade. The tests count a slot's unmade chains around a step, so the order of calls
 * matters: asking for a child or a chain makes it, while counting, exporting and rendering don't.
 * Slots whose chains were all asked for beforehand serve as the reference, and states are compared
 * as bytes. Later tests cover searches through the module tree, chains made from two threads at
 * once, and settings given to a chain before it exists.
 */
#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "modules/core/FactoryType.h"
#include "modules/core/ModuleIdIndex.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "toolkit/valuetree/BinaryTreeWriter.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace mivo;
using namespace mivo::test;

// A slot's modulation chains are made when something first asks for one: until then each is
// listed, named, exported and restored as the empty chain it stands for, and the audio path
// reads it as neutral.
namespace
{
using namespace mivo::test::effect_rig;

constexpr int numChains = HardcodedMasterFX::NumModulatedParameters;
// A list kept by hand: an effect is covered by the byte comparison only once its id is added here.
const char* const effectIds[] = { "", "Chorus", "Delay", "Reverb", "Saturation", "Tone", "Width" };

// An empty effect name skips the load, so the slot comes back prepared but with no effect chosen.
// Slots that share the default id can be compared byte for byte, as the id can't make them differ.
std::unique_ptr<HardcodedMasterFX> createSlot(ModuleTestController& mc, const juce::String& effect,
                                              const juce::String& id = "HardcodedMasterFX1")
{
    auto fx = createPreparedEffect<HardcodedMasterFX>(mc, "Hardcoded Master FX", id, rate, blockSize);

    if (fx != nullptr && effect.isNotEmpty())
        EXPECT_TRUE(fx->setEffect(effect, false)) << effect;

    return fx;
}

// Counts through the unmade list alone, since calling getChildProcessor would make the very chains
// being counted. A processor without such a list gives 0, the same as one whose chains are all
// made.
int numUnmade(const Processor& p)
{
    auto* unmade = p.getUnmadeChildren();
    int n = 0;

    for (int i = 0; unmade != nullptr && i < p.getNumChildProcessors(); ++i)
        n += unmade->getUnmadeId(i) != nullptr ? 1 : 0;

    return n;
}

// Asking for each child is what makes it. A failing ASSERT leaves only this helper, so the calling
// test goes on.
void makeEveryChain(Processor& p)
{
    for (int i = 0; i < p.getNumChildProcessors(); ++i)
        ASSERT_NE(p.getChildProcessor(i), nullptr);
}

// One of two export paths: here the processor writes itself into a binary writer, while treeBytes
// first builds a ValueTree and converts that. The tests require the same bytes from both.
juce::MemoryBlock writtenState(const Processor& p)
{
    ValueTreeConverters::BinaryTreeWriter writer;
    p.writeExportedState(writer);
    return writer.take();
}

juce::MemoryBlock treeBytes(const Processor& p)
{
    return ValueTreeConverters::writeBinaryValueTree(p.exportAsValueTree());
}

/** A modulator of the first type the chain offers, made by its factory as a restore would. */
Processor* createOfferedModulator(ModulatorChain& chain, const juce::String& id)
{
    auto* f = chain.getFactoryType();
    const auto types = f->getAllowedTypes();
    return types.isEmpty() ? nullptr : f->createProcessor(f->getProcessorTypeIndex(types[0].type), id);
}

void renderBlocks(HardcodedMasterFX& fx, int numBlocks)
{
    auto b = stereoSine(0.5f, 220.0f, blockSize * numBlocks, rate);
    RealtimeGuard guard;
    forEachBlock(b, blockSize, [&](juce::AudioSampleBuffer& view, int) { renderMaster(fx, view); });
    EXPECT_EQ(guard.report(), RealtimeReport {});
}
} // namespace

TEST(HardcodedMasterFXChains, AnUnmadeChainExportsTheBytesOfAMadeEmptyOneForEveryEffect)
{
    for (auto effect : effectIds)
    {
        ModuleTestController mc;
        auto lazy = createSlot(mc, effect);
        auto made = createSlot(mc, effect);
        ASSERT_NE(lazy, nullptr);
        makeEveryChain(*made);

        // These counts and exports must come before the loop below, which asks lazy for its
        // children and so makes them.
        EXPECT_EQ(numUnmade(*lazy), numChains) << effect;
        EXPECT_EQ(numUnmade(*made), 0) << effect;

        EXPECT_EQ(writtenState(*lazy), writtenState(*made)) << effect;
        EXPECT_EQ(treeBytes(*lazy), treeBytes(*made)) << effect;
        EXPECT_EQ(writtenState(*lazy), treeBytes(*lazy)) << effect;
        EXPECT_EQ(numUnmade(*lazy), numChains) << "an export makes nothing: " << effect;

        // A chain made after the effect was chosen has the mode the effect gave it.
        for (int i = 0; i < numChains; ++i)
        {
            auto* a = dynamic_cast<ModulatorChain*>(lazy->getChildProcessor(i));
            auto* b = dynamic_cast<ModulatorChain*>(made->getChildProcessor(i));
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->getId(), b->getId());
            EXPECT_EQ(a->getMode(), b->getMode()) << effect << " " << i;
            EXPECT_EQ(a->getParentProcessor(), lazy.get());
            EXPECT_EQ(a->getParentProcessorLink(), lazy.get());
            EXPECT_DOUBLE_EQ(a->getSampleRate(), b->getSampleRate());
        }

        EXPECT_EQ(writtenState(*lazy), writtenState(*made)) << effect;
    }
}

TEST(HardcodedMasterFXChains, RestoreThenExportGivesTheStoredBytes)
{
    ModuleTestController mc;
    auto source = createSlot(mc, "Delay");
    auto* p2 = source->getModulationChain(1);
    ASSERT_NE(p2, nullptr);
    auto* mod = createOfferedModulator(*p2, "LFO in P2");
    ASSERT_NE(mod, nullptr);
    p2->getHandler()->add(mod, nullptr);
    // Chain 4 holds no modulator, but its bypass flag sets it apart from an empty chain, so it
    // must be stored and made again on restore. With chain 1 that gives two made chains and
    // numChains - 2 unmade ones.
    source->getChildProcessor(4)->setBypassed(true);
    const auto state = source->exportAsValueTree();

    // The chains the state holds something for are made; the empty ones stay unmade.
    auto target = createSlot(mc, {});
    target->restoreFromValueTree(state);
    // Counted before the next two lines, because asking for chains 1 and 4 would make them and
    // hide a restore that hadn't.
    EXPECT_EQ(numUnmade(*target), numChains - 2);
    EXPECT_EQ(target->getModulationChain(1)->getHandler()->getNumProcessors(), 1);
    EXPECT_TRUE(target->getChildProcessor(4)->isBypassed());
    EXPECT_EQ(writtenState(*target), writtenState(*source));
    EXPECT_EQ(treeBytes(*target), ValueTreeConverters::writeBinaryValueTree(state));

    // A state of empty chains, restored into unmade and into made chains, exports the same.
    auto emptySource = createSlot(mc, "Reverb");
    const auto emptyState = emptySource->exportAsValueTree();
    auto intoUnmade = createSlot(mc, {});
    auto intoMade = createSlot(mc, {});
    makeEveryChain(*intoMade);
    intoUnmade->restoreFromValueTree(emptyState);
    intoMade->restoreFromValueTree(emptyState);
    EXPECT_EQ(numUnmade(*intoUnmade), numChains);
    EXPECT_EQ(writtenState(*intoUnmade), writtenState(*intoMade));
    EXPECT_EQ(writtenState(*intoUnmade), ValueTreeConverters::writeBinaryValueTree(emptyState));

    // Restoring the empty state over a filled slot empties it.
    target->restoreFromValueTree(emptyState);
    // Compared by bytes and not by count: chains 1 and 4 were made earlier, and nothing here asks
    // whether they go back to being unmade.
    EXPECT_EQ(writtenState(*target), writtenState(*intoMade));
}

TEST(HardcodedMasterFXChains, AModulatorAddedToAnUnmadeChainAfterCreationModulates)
{
    ModuleTestController mc;
    auto fx = createSlot(mc, "Delay");
    // Set before any chain exists, so the chain made further down can only have the flag by taking
    // it over from the slot.
    fx->setIsOnAir(true);
    renderBlocks(*fx, 4);
    EXPECT_EQ(numUnmade(*fx), numChains) << "rendering makes no chain";

    // Asked for by the editor or a script, off the audio thread: made prepared and on air.
    auto* chain = fx->getModulationChain(2);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(numUnmade(*fx), numChains - 1);
    EXPECT_DOUBLE_EQ(chain->getSampleRate(), rate);
    EXPECT_TRUE(chain->isOnAir());
    EXPECT_FALSE(chain->isActive());

    auto* lfo = new SteppedLfo(&mc, "Lfo", Modulation::GainMode);
    lfo->table = { 0.25f };
    chain->getHandler()->add(lfo, nullptr);
    ASSERT_TRUE(chain->isActive());

    renderBlocks(*fx, 2);
    EXPECT_GT(lfo->numCalls, 0);
    EXPECT_NEAR(fx->getModulationValue(2, 0), 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(fx->getModulationValue(0, 0), 1.0f) << "an unmade chain reads neutral";
    // There is no value buffer behind an unmade chain, so code that reads the buffer has to take
    // null as the constant that getModulationValue gives.
    EXPECT_EQ(fx->getModulationValues(0, 0), nullptr);
}

TEST(HardcodedMasterFXChains, AChainMadeAfterTheEffectJoinedAnEffectChainTakesItsColour)
{
    ModuleTestController mc;
    auto* fx = createEffectByType<HardcodedMasterFX>(mc, "Hardcoded Master FX", "HardcodedMasterFX1").release();
    mc.root.chains.fxChain.getHandler()->add(fx, nullptr);
    ASSERT_EQ(numUnmade(*fx), numChains) << "adding colours no chain into being";

    auto* chain = fx->getModulationChain(4);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->getColour(), fx->getColour());

    // Outside an effect chain a made chain keeps its own colour.
    auto loose = createSlot(mc, "Delay");
    auto* own = loose->getModulationChain(4);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->getColour(), loose->getColour());
}

TEST(HardcodedMasterFXChains, SearchesMakeOnlyTheChainsTheyFind)
{
    ModuleTestController mc;
    auto* fx = createEffectByType<HardcodedMasterFX>(mc, "Hardcoded Master FX", "HardcodedMasterFX1").release();
    mc.root.chains.fxChain.getHandler()->add(fx, nullptr);
    ASSERT_EQ(numUnmade(*fx), numChains);

    // A walk for another kind passes the unmade chains by.
    ProcessorIterator<EffectProcessor> effects(&mc.root);
    int numEffects = 0;

    while (auto* e = effects.getNextProcessor())
        numEffects += e == fx ? 1 : 0;

    EXPECT_EQ(numEffects, 1);
    EXPECT_EQ(numUnmade(*fx), numChains);

    // By id, from the tree and from the root's index: the one chain, made when found.
    auto* p3 = Processor::findProcessorWithId(fx, "P3 Modulation");
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3, fx->getChildProcessor(2));
    EXPECT_EQ(numUnmade(*fx), numChains - 1);

    // Chain 6 is still unmade here, so the index has to know its id without the chain. Finding it
    // takes the count from numChains - 1 to numChains - 2.
    auto* p7 = mc.root.getModuleIdIndex().findFirst(&mc.root, "P7 Modulation");
    ASSERT_NE(p7, nullptr);
    EXPECT_EQ(p7, fx->getChildProcessor(6));
    EXPECT_EQ(numUnmade(*fx), numChains - 2);
    EXPECT_EQ(mc.root.getModuleIdIndex().findFirst(&mc.root, "P7 Modulation"), p7) << "after the index is built again";
    EXPECT_EQ(mc.root.getModuleIdIndex().findFirst(&mc.root, "P10 Modulation"), nullptr);

    // A walk for chains sees every one, in order.
    ProcessorIterator<ModulatorChain> chains(fx);
    std::vector<Processor*> seen;

    while (auto* c = chains.getNextProcessor())
        seen.push_back(c);

    ASSERT_EQ((int) seen.size(), numChains);

    for (int i = 0; i < numChains; ++i)
        EXPECT_EQ(seen[(size_t) i], fx->getChildProcessor(i));
}

TEST(HardcodedMasterFXChains, ChainsMadeWhileAnotherThreadWalksAreMadeOnceAndFollowTheFlags)
{
    // Each round takes a fresh slot whose chains are all unmade again, and 20 rounds give the
    // threads more chances to overlap in different ways.
    for (int round = 0; round < 20; ++round)
    {
        ModuleTestController mc;
        auto fx = createSlot(mc, "Width");
        std::atomic<int> ready { 0 };
        std::atomic<bool> go { false };
        std::vector<Processor*> seen[2];

        // Maker 0 asks for the chains upwards and maker 1 downwards, so they cross on the way and
        // may want the same one at once. Each writes to its own vector, which needs no lock and is
        // read only after the join.
        auto maker = [&](int k) {
            ++ready;

            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < numChains; ++i)
                seen[k].push_back(fx->getChildProcessor(k == 0 ? i : numChains - 1 - i));
        };

        std::thread a(maker, 0), b(maker, 1);

        // A walker that exports and flips the on-air flag while the chains are being made.
        std::thread walker([&] {
            ++ready;

            while (! go.load())
                std::this_thread::yield();

            // Flips on, off, on, off, on for i = 0 to 4. The call after the loop leaves the flag
            // on, and that is what each chain must show after the join, even one made during an
            // off phase.
            for (int i = 0; i < 5; ++i)
            {
                writtenState(*fx);
                fx->setIsOnAir(i % 2 == 0);
            }

            fx->setIsOnAir(true);
        });

        while (ready.load() < 3)
            std::this_thread::yield();

        go = true;
        a.join();
        b.join();
        walker.join();

        EXPECT_EQ(numUnmade(*fx), 0);

        for (int i = 0; i < numChains; ++i)
        {
            // Maker 1 ran backwards, so its entry for chain i sits at numChains - 1 - i: with nine
            // chains, chain 2 is seen[0][2] and seen[1][6].
            EXPECT_EQ(seen[0][(size_t) i], seen[1][(size_t) (numChains - 1 - i)]) << "one chain per index";
            EXPECT_EQ(seen[0][(size_t) i], fx->getChildProcessor(i));
            EXPECT_TRUE(fx->getChildProcessor(i)->isOnAir()) << i;
            EXPECT_DOUBLE_EQ(fx->getChildProcessor(i)->getSampleRate(), rate);
        }
    }
}

TEST(HardcodedMasterFXChains, WhatAnUnmadeChainIsToldItHasOnceMade)
{
    ModuleTestController mc;
    auto fx = createSlot(mc, {});

    // A mode and a constrainer given before the chain exists, as to a made chain.
    ModulatorChain::Collection unmade, made;

    for (auto* c : { &unmade, &made })
    {
        c->addChainRecord({ fx.get(), "A", ModulatorChain::Collection::Type::TimeVariantOnly, Modulation::GainMode });
        c->addChainRecord({ fx.get(), "B", ModulatorChain::Collection::Type::TimeVariantOnly, Modulation::GainMode });
    }

    unmade.finalise(true);
    made.finalise(false);
    ASSERT_NE(unmade.getUnmadeId(0), nullptr);
    EXPECT_EQ(*unmade.getUnmadeId(1), "B");
    EXPECT_EQ(made.getUnmadeId(0), nullptr);

    for (auto* c : { &unmade, &made })
        c->setMode(1, Modulation::PanMode);

    EXPECT_EQ(unmade.getChain(1), nullptr) << "setting the mode makes nothing";

    // Index 0 keeps the mode from its record and index 1 has the later PanMode, so both ways of
    // getting a mode are compared. getChain gives null for an unmade chain, while getOrMakeChain
    // makes it.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(unmade.getOrMakeChain(i)->getMode(), made.getChain(i)->getMode()) << i;
        EXPECT_FLOAT_EQ(unmade.getOrMakeChain(i)->getNeutralValue(), made.getChain(i)->getNeutralValue()) << i;
    }

    NoGlobalsConstrainer constrainer;
    fx->setConstrainerForInternalChains(&constrainer);
    EXPECT_EQ(numUnmade(*fx), numChains);
    // Chain 5 is made only now, after the constrainer was set, so it must receive it on being
    // made. The same pointer is expected, not a copy.
    auto* chain = dynamic_cast<ModulatorChain*>(fx->getChildProcessor(5));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->getFactoryType()->getConstrainer(), &constrainer);
}
