/*
 * Checks that the plug-in's embedded blocks have the expected layout, that a FrontendProcessor is
 * built from them, and that its state survives a save and a restore. Helpers read raw blocks, swap
 * single ones for test data and find modules by type. The typical path runs from a block through a
 * createFrontendProcessor call to a live processor, then through chunkOf and setStateInformation
 * into a second instance. Tests share the app data and user preset folders on disk, the installed
 * dictionaries and a process-wide lock counter, so they set up or delete files before creating an
 * instance, and compare counts instead of assuming zero.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/KillStateHandler.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/automation/ModuleStateManager.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "frontend/EmbeddedData.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/FrontendTestHelpers.h"
#include "modules/core/EffectProcessorChain.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/effects/MdaLimiter.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"
#include "scripting/processor/ScriptMidiProcessor.h"
#include "pools/PoolFrames.h"
#include "pools/expansion/ExpansionHandler.h"
#include "toolkit/compression/DictionaryProviders.h"

#include <zstd.h>

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
// Returns a copy of the block's bytes. An index without data gives an empty MemoryBlock, so
// callers can compare sizes without a null check.
juce::MemoryBlock blockBytes(int index)
{
    const auto [data, size] = EmbeddedData::getBlock(index);
    return data != nullptr ? juce::MemoryBlock(data, size) : juce::MemoryBlock();
}

// A pool stream starts with a little-endian 64-bit length, followed by that many bytes of
// compressed header and then the item data. The length is read first because it tells how much to
// expand from offset 8. headerSize returns the compressed length, which callers need to find where
// the item data begins. The checks are EXPECT, as gtest's ASSERT macros can't be used in a
// function that returns a value.
juce::ValueTree poolHeader(int index, juce::int64& headerSize)
{
    const auto block = blockBytes(index);
    juce::MemoryInputStream in(block, false);
    headerSize = in.readInt64();
    juce::ValueTree header;
    EXPECT_TRUE(PoolFrames::expandValueTree(static_cast<const char*>(block.getData()) + 8, (size_t) headerSize, header).wasOk());
    return header;
}


juce::File userPresetFolder()
{
    return FrontendHandler::getUserPresetDirectory();
}

/** The product's blocks, with single blocks replaced. */
BlockSource blocksWith(std::map<int, juce::MemoryBlock> replacements)
{
    // The map is captured by value, so the source stays usable after the argument is gone, and one
    // source can create several processors. A replaced block is copied into its stream (the true
    // argument), so the stream doesn't depend on the lambda's lifetime either. Indices that aren't
    // in the map fall through to the product's data.
    return [replacements](int index) -> juce::InputStream* {
        if (auto it = replacements.find(index); it != replacements.end())
            return new juce::MemoryInputStream(it->second, true);

        return EmbeddedData::createStream(index);
    };
}

// Builds a frame with the user preset dictionary, so a test can put its own tree in block 4. The
// dictionaries are installed before the compressor that uses one of them is constructed.
juce::MemoryBlock compressedUserPresets(const juce::ValueTree& tree)
{
    EXPECT_TRUE(EmbeddedDictionaries::install().wasOk());
    juce::MemoryBlock mb;
    zstd::ZCompressor<UserPresetDictionaryProvider> compressor;
    EXPECT_TRUE(compressor.compress(tree, mb).wasOk());
    return mb;
}

juce::ValueTree treeOf(const juce::MemoryBlock& chunk)
{
    return juce::ValueTree::readFromData(chunk.getData(), chunk.getSize());
}

// Finds the gain by type, not by index or name, and returns the first match in chain order. The
// result is null when the chain holds no GainEffect, so callers check it before dereferencing. The
// processor keeps ownership.
GainEffect* masterGain(FrontendProcessor& p)
{
    auto* fx = p.getMainSynthChain()->getEffectChain();

    for (int i = 0; i < fx->getHandler()->getNumProcessors(); ++i)
        if (auto* g = dynamic_cast<GainEffect*>(fx->getHandler()->getProcessor(i)))
            return g;

    return nullptr;
}
} // namespace

// Embedded blocks --------------------------------------------------------------------------

TEST(EmbeddedData, OnlyTheProductsBlockIndicesHaveStreams)
{
    // Probes below the range, inside the gaps and above the highest index in use. An unknown index
    // must give a null stream, which is how a caller tells a missing block from an empty one.
    for (int index : { -1, 5, 7, 9, 13 })
    {
        std::unique_ptr<juce::MemoryInputStream> s(EmbeddedData::createStream(index));
        EXPECT_EQ(s, nullptr) << index;
    }

    for (int index : { 0, 1, 2, 3, 4, 6, 8 })
    {
        std::unique_ptr<juce::MemoryInputStream> s(EmbeddedData::createStream(index));
        // ASSERT ends the test here, because the next lines dereference the stream.
        ASSERT_NE(s, nullptr) << index;
        EXPECT_GT(s->getTotalLength(), 0) << index;
        EXPECT_EQ(s->getData(), EmbeddedData::getBlock(index).first) << "the stream reads the block in place";
    }
}

TEST(EmbeddedData, PoolBlocksFollowThePoolStreamLayout)
{
    for (int index : { 0, 2, 3 })
    {
        juce::int64 headerSize = 0;
        const auto header = poolHeader(index, headerSize);
        EXPECT_TRUE(header.hasType("PoolData"));
        EXPECT_EQ(header.getNumChildren(), 0) << "block " << index << " is an empty pool";
        // An empty pool is nothing but its header: 8 length bytes plus 20 header bytes make the 28
        // bytes checked below, with no item data after them.
        EXPECT_EQ(headerSize, 20);
        EXPECT_EQ(blockBytes(index).getSize(), 28u);
    }

    juce::int64 headerSize = 0;
    const auto images = poolHeader(1, headerSize);
    ASSERT_EQ(images.getNumChildren(), 28);

    const auto block = blockBytes(1);
    // Holds the end of the previous item while the loop runs. If the first item covers 0 to 500,
    // the second must start at 500; a gap or an overlap fails at the item where it occurs.
    juce::int64 expectedStart = 0;
    juce::StringArray ids;

    for (const auto& item : images)
    {
        const auto id = item["ID"].toString();
        ids.add(id);
        EXPECT_TRUE(id.startsWith("{PROJECT_FOLDER}") && id.endsWith(".png")) << id;
        // The stored hash must match JUCE's 64-bit hash of the complete ID string, including the
        // {PROJECT_FOLDER} prefix. Hashing the bare file name would give another value.
        EXPECT_EQ((juce::int64) item["HashCode"], id.hashCode64());
        EXPECT_EQ((juce::int64) item["ChunkStart"], expectedStart) << "chunks tile the data without gaps";
        expectedStart = (juce::int64) item["ChunkEnd"];

        // ChunkStart and ChunkEnd count from the first byte after the header, not from the start
        // of the block. With a header of 300 bytes, an item starting at 500 lies at 8 + 300 + 500
        // = 808. The image is decoded from exactly its own range, so a wrong offset shows up as an
        // invalid image.
        const auto* chunk = static_cast<const char*>(block.getData()) + 8 + headerSize + (juce::int64) item["ChunkStart"];
        const auto image = juce::ImageFileFormat::loadFrom(chunk, (size_t) ((juce::int64) item["ChunkEnd"] - (juce::int64) item["ChunkStart"]));
        EXPECT_TRUE(image.isValid()) << id;

        // The opaque backgrounds carry no alpha: the interface copies them instead of blending.
        if (id.startsWith("{PROJECT_FOLDER}Background"))
            EXPECT_FALSE(image.hasAlphaChannel()) << id;
    }

    // After the loop expectedStart is the last ChunkEnd, so the length field, the header and the
    // items together must account for the whole block, with no bytes left over at the end.
    EXPECT_EQ(8 + headerSize + expectedStart, (juce::int64) block.getSize());

    for (const auto* name : { "Background.png", "KnobFilmstrip.png", "SliderHorizontal.png", "ButtonPower.png", "MeterFill.png",
                              "Logo.png", "IconChorus.png", "IconWobble.png" })
        EXPECT_TRUE(ids.contains(juce::String("{PROJECT_FOLDER}") + name)) << name;
}

TEST(EmbeddedData, TreeBlocksAreFramesNamingTheirDictionary)
{
    struct Case
    {
        int index;
        int dictionary;
        const char* rootType;
    };

    const Case cases[] = { { 4, 3, "UserPresets" }, { 6, 1, "ExternalFiles" }, { 8, 0, "Processor" } };
    ASSERT_TRUE(EmbeddedDictionaries::install().wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        const auto frame = blockBytes(c.index);
        const auto dictionary = EmbeddedDictionaries::get(c.dictionary);
        ASSERT_GT(dictionary.getSize(), 0u);

        // zstd reports 0 for a frame that names no dictionary, and also for data that isn't a
        // valid frame. Ruling out 0 first keeps the comparison below from passing on two zeros.
        EXPECT_NE(ZSTD_getDictID_fromFrame(frame.getData(), frame.getSize()), 0u);
        EXPECT_EQ(ZSTD_getDictID_fromFrame(frame.getData(), frame.getSize()),
                  ZSTD_getDictID_fromDict(dictionary.getData(), dictionary.getSize()));

        // Without the dictionary the frame does not expand.
        zstd::ZCompressor<> plain;
        juce::ValueTree tree;
        EXPECT_TRUE(plain.expand(frame, tree).failed());
    }

    juce::ValueTree moduleTree, externalFiles;
    // Each block expands with the dictionary it was matched to above: block 8 with the preset
    // dictionary and block 6 with the script dictionary. The roots and a few stored values are
    // then checked, since a successful expansion alone doesn't show that the content is the
    // expected tree.
    EXPECT_TRUE(zstd::ZCompressor<PresetDictionaryProvider>().expand(blockBytes(8), moduleTree).wasOk());
    EXPECT_TRUE(zstd::ZCompressor<JavascriptDictionaryProvider>().expand(blockBytes(6), externalFiles).wasOk());
    EXPECT_EQ(moduleTree["Type"].toString(), "SynthChain");
    EXPECT_TRUE(externalFiles.hasType("ExternalFiles"));

    const auto preset = externalFiles.getChildWithName("DefaultPreset").getChild(0);
    EXPECT_TRUE(preset.hasType("Preset"));
    EXPECT_EQ(preset["Version"].toString(), "1.0.0");
    EXPECT_EQ(preset.getChildWithName("Modules").getNumChildren(), 9);
    EXPECT_EQ(preset.getChildWithName("MPEData")["Enabled"].toString(), "0");
}

// Creation ---------------------------------------------------------------------------------

TEST(PluginCreation, BuildsTheProductTreeAsFarAsItsModuleTypesExist)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    auto* chain = p->getMainSynthChain();

    EXPECT_EQ(chain->getId(), "Orvandel Lumivex");
    EXPECT_EQ(p->getCurrentOverlayState(), 0) << p->getCurrentOverlayMessage();
    EXPECT_FALSE(p->isSuspended());

    // What exists is built, in the product's order, with its stored values.
    auto* fx = chain->getEffectChain()->getHandler();
    // The nine effect slots first, then the tail.
    ASSERT_EQ(fx->getNumProcessors(), 12);

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(fx->getProcessor(i)->getId(), "HardcodedMasterFX" + juce::String(i + 1));

    // Index of the first processor after the nine slots. The tail therefore sits at 9 (dynamics),
    // 10 (limiter) and 11 (master gain), which adds up to the 12 processors asserted above. Other
    // tests rely on this order, such as the one that renames processor 11.
    constexpr int tail = 9;
    EXPECT_EQ(fx->getProcessor(tail)->getId(), "Dynamics1");
    EXPECT_EQ(fx->getProcessor(tail + 1)->getId(), "Limiter1");
    EXPECT_EQ(fx->getProcessor(tail + 2)->getId(), "Master Gain");
    ASSERT_NE(masterGain(*p), nullptr);
    EXPECT_NEAR(masterGain(*p)->getAttribute(GainEffect::Gain), -2.5f, 1e-4);

    // The dynamics compress (ratio 1, so unchanged) with makeup; gate and limiter are off.
    auto* dynamics = dynamic_cast<DynamicsEffect*>(fx->getProcessor(tail));
    ASSERT_NE(dynamics, nullptr);
    const std::pair<int, float> dynamicsValues[] = {
        { DynamicsEffect::GateEnabled, 0.0f },        { DynamicsEffect::CompressorEnabled, 1.0f },
        { DynamicsEffect::CompressorThreshold, -32.8f }, { DynamicsEffect::CompressorRatio, 1.0f },
        { DynamicsEffect::CompressorAttack, 10.0f },  { DynamicsEffect::CompressorRelease, 100.0f },
        { DynamicsEffect::CompressorMakeup, 1.0f },   { DynamicsEffect::LimiterEnabled, 0.0f },
        { DynamicsEffect::LimiterThreshold, -10.9f }, { DynamicsEffect::LimiterMakeup, 1.0f },
    };

    for (const auto& [index, value] : dynamicsValues)
        EXPECT_NEAR(dynamics->getAttribute(index), value, 1e-4) << "dynamics attribute " << index;

    auto* limiter = dynamic_cast<MdaLimiterEffect*>(fx->getProcessor(tail + 1));
    ASSERT_NE(limiter, nullptr);
    const std::pair<int, float> limiterValues[] = {
        { MdaLimiterEffect::Threshhold, 0.81f }, { MdaLimiterEffect::Output, 0.49f }, { MdaLimiterEffect::Release, 0.5f },
        { MdaLimiterEffect::Attack, 0.15f },     { MdaLimiterEffect::Knee, 1.0f },
    };

    for (const auto& [index, value] : limiterValues)
        EXPECT_NEAR(limiter->getAttribute(index), value, 1e-6) << "limiter attribute " << index;

    // Every module type of the tree exists; the interface's script processor was compiled
    // while the plug-in was created.
    const auto& skipped = p->getSkippedModules();
    // Prints the skipped names on failure, so a module type that can't be built is identified
    // directly in the test output.
    EXPECT_TRUE(skipped.isEmpty()) << skipped.joinIntoString(", ");

    auto* interface = dynamic_cast<JavascriptMidiProcessor*>(Processor::findProcessorWithId(chain, "Interface"));
    ASSERT_NE(interface, nullptr);
    EXPECT_TRUE(interface->wasLastCompileOk()) << interface->getLastErrorMessage();

    // The nine effect slots start without a network, routed to the stereo pair.
    for (int i = 1; i <= 9; ++i)
    {
        // The IDs count from 1 while the handler's indices count from 0, so HardcodedMasterFX1 is
        // processor 0. The lookup goes by ID through the whole tree, starting at the main chain.
        auto* slot = dynamic_cast<HardcodedMasterFX*>(Processor::findProcessorWithId(p->getMainSynthChain(), "HardcodedMasterFX" + juce::String(i)));
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_FALSE(slot->hasNetwork());
        EXPECT_EQ(slot->getLeftSourceChannel(), 0);
        EXPECT_EQ(slot->getRightSourceChannel(), 1);
        EXPECT_EQ(slot->getModuleList(), project::Factory::getNetworkIds());
    }
    EXPECT_FALSE(skipped.contains("Dynamics1 (Dynamics)"));
    EXPECT_FALSE(skipped.contains("Sampler (StreamingSampler)"));
    EXPECT_FALSE(skipped.contains("DefaultEnvelope (SimpleEnvelope)")) << "the sampler's gain envelope";

    for (const auto& s : skipped)
        EXPECT_TRUE(consoleContains(*p, "Module tree: skipped " + s)) << s;

    // The pools come from the embedded streams; the external files reached the processor.
    EXPECT_EQ(p->getPoolCollection().getImagePool()->getDataProvider()->getEmbeddedReferences().size(), 28);
    EXPECT_EQ(p->getPoolCollection().getSampleMapPool()->getDataProvider()->getEmbeddedReferences().size(), 0);
    EXPECT_EQ(p->getExternalScripts().getNumChildren(), 1);
    EXPECT_TRUE(p->getDefaultPreset().hasType("Preset"));

    // The sampler is built from the tree, with no sample map selected yet.
    auto* sampler = Processor::findProcessorWithId(p->getMainSynthChain(), "Sampler");
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->getType().toString(), "StreamingSampler");

    // Ready to play: the chain renders, silently while no sample map is loaded.
    p->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    // Renders on a thread of its own, as a host does, while the test runs on the message thread.
    // The join finishes the block before the buffer is read, so the two threads never touch it at
    // the same time.
    std::thread([&] { p->processBlock(buffer, midi); }).join();
    EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f);
}

// Every instance reads the one expanded module tree and the one expanded external files:
// neither building from them nor what an instance does afterwards may change them.
TEST(PluginCreation, InstancesBuiltFromTheProductTreeLeaveItAsItWas)
{
    ASSERT_TRUE(EmbeddedDictionaries::install().wasOk());
    juce::ValueTree moduleTree, externalFiles;
    ASSERT_TRUE(zstd::ZCompressor<PresetDictionaryProvider>().expand(blockBytes(8), moduleTree).wasOk());
    ASSERT_TRUE(zstd::ZCompressor<JavascriptDictionaryProvider>().expand(blockBytes(6), externalFiles).wasOk());
    // createCopy makes deep copies. Assigning a ValueTree would only add another reference to the
    // same data, and the comparison would then hold however much an instance changed the tree.
    const auto stored = moduleTree.createCopy();
    const auto storedFiles = externalFiles.createCopy();

    auto create = [&] {
        // Both trees are shared with each new instance: the module tree is a reference to the same
        // data, and the external files are passed by address. Neither is copied for the instance
        // here, so a write through either one would show up in unchanged().
        return std::make_unique<FrontendProcessor>(moduleTree, nullptr, nullptr, nullptr, nullptr, &externalFiles);
    };

    auto unchanged = [&] { return moduleTree.isEquivalentTo(stored) && externalFiles.isEquivalentTo(storedFiles); };

    // Both instances are alive at the same time, so the check covers building a second one while
    // the first is still using the trees.
    auto first = create();
    auto second = create();
    EXPECT_TRUE(unchanged()) << "built twice";

    auto* interface = dynamic_cast<JavascriptMidiProcessor*>(Processor::findProcessorWithId(first->getMainSynthChain(), "Interface"));
    ASSERT_NE(interface, nullptr);
    EXPECT_TRUE(interface->wasLastCompileOk()) << interface->getLastErrorMessage();

    // One instance changes its modules and the host stores and restores it.
    auto* slot = dynamic_cast<HardcodedMasterFX*>(Processor::findProcessorWithId(first->getMainSynthChain(), "HardcodedMasterFX3"));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->setEffect("Reverb", true));
    slot->setAttribute(0, 0.25f, juce::dontSendNotification);
    slot->setBypassed(true, juce::sendNotification);
    // Processor 11 is the master gain in the product's order. If the new name reached the shared
    // tree, the third instance at the end couldn't find a module called Master Gain.
    first->getMainSynthChain()->getEffectChain()->getHandler()->getProcessor(11)->setId("Renamed Gain");

    const auto chunk = chunkOf(*first);
    first->setStateInformation(chunk.getData(), (int) chunk.getSize());
    // The second instance receives the first one's state as well, so restoring foreign changes is
    // covered along with restoring an instance's own.
    second->setStateInformation(chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE(unchanged()) << "changed and restored";

    // The default preset applied again over the changes, through its manager and as a user preset.
    auto& presets = first->getUserPresetHandler();
    ASSERT_NE(presets.getDefaultPresetManager(), nullptr);
    presets.getDefaultPresetManager()->restoreDefault();
    presets.loadUserPresetTree(first->getDefaultPreset(), false);
    EXPECT_TRUE(unchanged()) << "default preset applied";

    // Both instances are destroyed before the comparison, so anything their destructors write to
    // the trees would be caught too.
    first.reset();
    second.reset();
    EXPECT_TRUE(unchanged()) << "deleted";

    // A third instance still starts from the stored state.
    auto third = create();
    auto* fresh = dynamic_cast<HardcodedMasterFX*>(Processor::findProcessorWithId(third->getMainSynthChain(), "HardcodedMasterFX3"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->hasNetwork());
    EXPECT_FALSE(fresh->isBypassed());
    EXPECT_NE(Processor::findProcessorWithId(third->getMainSynthChain(), "Master Gain"), nullptr);
}

// Closing an instance takes the engine's locks in their order or needs none: a refused lock
// runs its scope unprotected. JUCE's VST3 wrapper on Linux deletes the instance on the host's
// thread while it holds the message-manager lock, where the engine refuses every lock.
TEST(PluginCreation, ClosingAnInstanceRefusesNoLock)
{
    using KSH = MainController::KillStateHandler;

    struct Case
    {
        bool played, closedOnHostThread;
    };

    // Covers the four combinations of played or not and closed on either thread, because an
    // instance that has rendered may have more to shut down than one that never did.
    for (const auto c : { Case { false, false }, Case { true, false }, Case { false, true }, Case { true, true } })
    {
        // The counter belongs to the process, so earlier tests may already have raised it.
        // Comparing with the value taken at the start of this round shows the refusals of this
        // instance alone, whatever the absolute number is.
        const int refusedBefore = KSH::getNumRefusedLocksInProcess();
        std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());

        if (c.played)
        {
            p->prepareToPlay(48000.0, 512);
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            std::thread([&] { p->processBlock(buffer, midi); }).join();
            p->releaseResources();
        }

        EXPECT_EQ(KSH::getNumRefusedLocksInProcess(), refusedBefore) << "while creating";

        if (c.closedOnHostThread)
        {
            // Written by the host thread and polled by this one, hence atomic. It is set after the
            // reset, so seeing true means the processor is completely gone.
            std::atomic<bool> closed { false };
            std::thread host([&] {
                const juce::MessageManagerLock mm;
                p.reset();
                closed = true;
            });

            // The message loop must keep running here: MessageManagerLock on the other thread is
            // granted only once the message thread handles its request, so joining straight away
            // would block both threads for good. The check is EXPECT and not ASSERT, because
            // returning early would destroy a joinable std::thread, which terminates the process.
            EXPECT_TRUE(pumpUntil([&] { return closed.load(); }, 20000));
            host.join();
        }
        else
        {
            p.reset();
        }

        EXPECT_EQ(KSH::getNumRefusedLocksInProcess(), refusedBefore)
            << (c.played ? "played, " : "never played, ") << (c.closedOnHostThread ? "closed on the host's thread" : "closed on the message thread");
    }
}

TEST(PluginCreation, AnImageFromTheEmbeddedPoolLoadsFromTheModulesData)
{
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
    auto* provider = p->getPoolCollection().getImagePool()->getDataProvider();
    std::unique_ptr<juce::InputStream> stream(provider->createInputStream("{PROJECT_FOLDER}KnobFilmstrip.png"));
    ASSERT_NE(stream, nullptr);

    // The cast gives access to the stream's data pointer. A provider that returned another kind of
    // stream would fail at the next line and not be mistaken for one that reads in place.
    auto* memory = dynamic_cast<juce::MemoryInputStream*>(stream.get());
    ASSERT_NE(memory, nullptr);
    const auto [data, size] = EmbeddedData::getBlock(1);
    const auto* bytes = static_cast<const char*>(memory->getData());
    // The lower bound is strict because the length field and the header come before the first
    // image, so no image can begin at the very start of the block.
    EXPECT_TRUE(bytes > static_cast<const char*>(data) && bytes < static_cast<const char*>(data) + size)
        << "the image is read where the module holds it, not from a copy";

    const auto image = juce::ImageFileFormat::loadFrom(*stream);
    ASSERT_TRUE(image.isValid());
    // The frames are square and stacked vertically: a strip 100 pixels wide must be 100 * 128 =
    // 12800 pixels high.
    EXPECT_EQ(image.getHeight(), image.getWidth() * 128) << "a filmstrip of 128 frames";
}

TEST(PluginCreation, ABlockThatDoesNotExpandIsShownAsCriticalMessage)
{
    const char garbage[] = "not a zstd frame";
    // sizeof counts the terminating zero, so the block holds 17 bytes. It isn't empty, which means
    // the failure comes from expanding the content and not from a missing block.
    juce::MemoryBlock broken(garbage, sizeof(garbage));

    struct Case
    {
        int index;
        const char* text;
    };

    // One block is broken per round while the others stay intact, so the overlay text can be tied
    // to the block that caused it.
    for (const auto& c : { Case { 8, "module tree could not be expanded" }, Case { 6, "external files could not be expanded" } })
    {
        SCOPED_TRACE(c.index);
        std::unique_ptr<FrontendProcessor> p(createFrontendProcessor(blocksWith({ { c.index, broken } })));

        EXPECT_EQ(p->getCurrentOverlayState(), OverlayMessageBroadcaster::criticalState);
        EXPECT_TRUE(p->getCurrentOverlayMessage().contains(c.text)) << p->getCurrentOverlayMessage();
        EXPECT_TRUE(consoleContains(*p, c.text));

        // Still a working processor.
        p->prepareToPlay(44100.0, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        p->processBlock(buffer, midi);
        EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    }
}

TEST(PluginCreation, AMissingPoolStreamReadsItsFallbackFileOrShowsWhichFileIsMissing)
{
    const auto imageFile = FrontendHandler::getAppDataDirectory().getChildFile("ImageResources.dat");
    // Removes a file that an earlier run may have left behind. With it in place the pool would
    // find its fallback and the missing-file message would not appear.
    imageFile.deleteFile();

    {
        FrontendProcessor p;
        EXPECT_EQ(p.getCurrentOverlayState(), OverlayMessageBroadcaster::criticalState);
        // The images load first: theirs is the message the overlay keeps.
        EXPECT_EQ(p.getCurrentOverlayMessage(),
                  "The file " + FrontendHandler::getAppDataDirectory().getChildFile("ImageResources.dat").getFullPathName()
                      + " can't be found.");
        EXPECT_EQ(p.getPoolCollection().getImagePool()->getDataProvider()->getEmbeddedReferences().size(), 0);
    }

    // With the fallback files present the pools read them.
    const auto [data, size] = EmbeddedData::getBlock(1);
    // The fallback file has the same layout as the embedded stream, so block 1 can be written to
    // disk byte for byte and must give the same 28 references.
    ASSERT_TRUE(imageFile.replaceWithData(data, size));

    for (const auto* name : { "AudioResources.dat", "SampleMapResources.dat", "MidiFilesResources.dat" })
    {
        // Block 0 is an empty pool, and its header has no type-specific content, so it can stand
        // in for the audio, sample map and MIDI files alike. All four files have to exist, as a
        // missing one would set the overlay again.
        const auto [d, s] = EmbeddedData::getBlock(0);
        ASSERT_TRUE(FrontendHandler::getAppDataDirectory().getChildFile(name).replaceWithData(d, s));
    }

    {
        FrontendProcessor p;
        EXPECT_EQ(p.getCurrentOverlayState(), 0) << p.getCurrentOverlayMessage();
        EXPECT_EQ(p.getPoolCollection().getImagePool()->getDataProvider()->getEmbeddedReferences().size(), 28);
    }

    // These files would change how later instances without embedded streams start, so they are
    // removed once the test is done.
    for (const auto* name : { "ImageResources.dat", "AudioResources.dat", "SampleMapResources.dat", "MidiFilesResources.dat" })
        FrontendHandler::getAppDataDirectory().getChildFile(name).deleteFile();
}

TEST(PluginCreation, UserPresetsAreInstalledOnlyWhenTheFolderIsMissing)
{
    // Smallest tree that installs something: one PresetFile whose FileName "Init" becomes
    // Init.preset in the user preset folder, with the preset itself as its child.
    juce::ValueTree presets("UserPresets");
    juce::ValueTree file("PresetFile");
    file.setProperty("FileName", "Init", nullptr);
    file.appendChild(juce::ValueTree("Preset").setProperty("Version", "1.0.0", nullptr), nullptr);
    presets.appendChild(file, nullptr);
    const auto source = blocksWith({ { 4, compressedUserPresets(presets) } });

    // Installation depends on the folder being absent, and instances created by earlier tests may
    // have left one behind.
    userPresetFolder().deleteRecursively();

    {
        std::unique_ptr<FrontendProcessor> first(createFrontendProcessor(source));
        EXPECT_TRUE(userPresetFolder().getChildFile("Init.preset").existsAsFile());
    }

    // The user removed the preset: a second instance finds the folder and writes nothing.
    ASSERT_TRUE(userPresetFolder().getChildFile("Init.preset").deleteFile());

    {
        std::unique_ptr<FrontendProcessor> second(createFrontendProcessor(source));
        // Zero entries shows that the existence of the folder decides, not its content: an empty
        // folder counts as the user's choice and isn't filled again.
        EXPECT_EQ(userPresetFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ(second->getCurrentOverlayState(), 0);
    }

    userPresetFolder().deleteRecursively();
}

TEST(PluginCreation, AUserPresetBlockThatFailsIsShownAndCreationGoesOn)
{
    // Starting without the folder makes the processor try to install the presets. With the folder
    // in place, the broken block might never be expanded.
    userPresetFolder().deleteRecursively();
    const char garbage[] = "garbage";
    std::unique_ptr<FrontendProcessor> p(createFrontendProcessor(blocksWith({ { 4, juce::MemoryBlock(garbage, sizeof(garbage)) } })));

    EXPECT_EQ(p->getCurrentOverlayState(), OverlayMessageBroadcaster::criticalState);
    EXPECT_FALSE(userPresetFolder().exists()) << "no empty folder that would stop the next try";
    EXPECT_EQ(p->getMainSynthChain()->getId(), "Orvandel Lumivex");
}

// State chunk ------------------------------------------------------------------------------

TEST(PluginState, RegisteredModuleStatesTravelInTheChunk)
{
    // The dynamics: no control of the interface sets it (the master faders, saved with the
    // interface, set the master gain again after the module states).
    std::unique_ptr<FrontendProcessor> first(createFrontendProcessorFromEmbeddedData());
    // Looks the module up again on each call, so the same lambda serves both instances and no
    // pointer is kept across a restore.
    auto dynamics = [](FrontendProcessor& p) { return Processor::findProcessorWithId(p.getMainSynthChain(), "Dynamics1"); };
    ASSERT_NE(dynamics(*first), nullptr);
    const int threshold = dynamics(*first)->getParameterIndexForIdentifier("CompressorThreshold");
    // The module is registered before the chunk is written, and the second instance registers it
    // too before reading. Registration belongs to one instance and isn't carried over to another.
    ASSERT_TRUE(first->getModuleStateManager().registerModule("Dynamics1").wasOk());
    dynamics(*first)->setAttribute(threshold, -12.0f, juce::dontSendNotification);
    first->setMidiChannelFilterData(0b100);

    const auto chunk = chunkOf(*first);
    const auto tree = treeOf(chunk);

    ASSERT_TRUE(tree.hasType("ControlData"));
    EXPECT_FALSE(tree.hasProperty("CurrentExpansion"));
    EXPECT_TRUE(tree.getChildWithName("Modules").isValid());
    EXPECT_TRUE(tree.getChildWithName("InterfaceData").isValid());
    EXPECT_FALSE(tree.getChildWithName("CustomJSON").isValid());
    EXPECT_EQ(tree.getChild(0).getType().toString(), "Modules") << "the module states come first";

    const juce::Identifier order[] = { "MidiChannelFilterData", "Program", "HostTempo", "UserPreset", "Version" };
    // The count is asserted first so the loop stays within the properties, and so an additional
    // property fails the test even if the first five are in order.
    ASSERT_EQ(tree.getNumProperties(), 5);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tree.getPropertyName(i), order[i]);

    std::unique_ptr<FrontendProcessor> second(createFrontendProcessorFromEmbeddedData());
    ASSERT_TRUE(second->getModuleStateManager().registerModule("Dynamics1").wasOk());
    // Confirms the product's value before the restore. Without this step, -12 afterwards wouldn't
    // prove that the chunk had set it.
    EXPECT_NEAR(dynamics(*second)->getAttribute(threshold), -32.8f, 1e-4);
    second->setStateInformation(chunk.getData(), (int) chunk.getSize());

    EXPECT_NEAR(dynamics(*second)->getAttribute(threshold), -12.0f, 1e-4);
    EXPECT_EQ(second->getMidiChannelFilterData(), 0b100);
    // Saving again must give the same bytes, not just an equivalent tree. This makes the order of
    // properties and children part of the contract, as well as their values.
    EXPECT_EQ(chunkOf(*second), chunk);
}

// The user picks effects for the slots (the interface will register them, as the default preset
// shows): a host's project brings them back with their settings.
TEST(PluginState, TheEffectsPickedForTheSlotsTravelInTheChunk)
{
    auto slot = [](FrontendProcessor& p, int index) {
        return dynamic_cast<HardcodedMasterFX*>(
            Processor::findProcessorWithId(p.getMainSynthChain(), "HardcodedMasterFX" + juce::String(index)));
    };

    std::unique_ptr<FrontendProcessor> first(createFrontendProcessorFromEmbeddedData());
    ASSERT_NE(slot(*first, 2), nullptr);
    ASSERT_TRUE(slot(*first, 2)->setEffect("Reverb", true));
    ASSERT_TRUE(slot(*first, 5)->setEffect("Delay", true));
    slot(*first, 2)->setAttribute(0, 0.7f, juce::dontSendNotification);
    slot(*first, 5)->setAttribute(2, 0.55f, juce::dontSendNotification);

    // The effects were set behind the interface's back: its knobs (host parameters whose
    // values travel in the chunk) follow the modules once a restore shows them, as a pick in
    // the interface does at once.
    const auto unshown = chunkOf(*first);
    first->setStateInformation(unshown.getData(), (int) unshown.getSize());
    const auto chunk = chunkOf(*first);
    EXPECT_EQ(treeOf(chunk).getChildWithName("Modules").getChildWithProperty("ID", "HardcodedMasterFX2")["Network"].toString(),
              "Reverb");

    std::unique_ptr<FrontendProcessor> second(createFrontendProcessorFromEmbeddedData());
    second->setStateInformation(chunk.getData(), (int) chunk.getSize());

    // Goes through all nine slots, so an effect restored into the wrong slot is noticed as well as
    // a missing one: slots 2 and 5 hold their effects and the other seven must report an empty ID.
    for (int i = 1; i <= 9; ++i)
    {
        auto* s = slot(*second, i);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->getCurrentEffectId(), i == 2 ? "Reverb" : i == 5 ? "Delay" : "") << "slot " << i;
    }

    EXPECT_NEAR(slot(*second, 2)->getAttribute(0), 0.7f, 1.0e-6f);
    EXPECT_NEAR(slot(*second, 5)->getAttribute(2), 0.55f, 1.0e-6f);
    EXPECT_EQ(chunkOf(*second), chunk);
}

TEST(PluginState, TheUserPresetPathIsTakenOnlyForAPresetOfOurFolders)
{
    test::ScopedTempFolder temp;
    const auto presets = userPresetFolder();
    presets.getChildFile("Bank/Cat").createDirectory();
    const auto good = presets.getChildFile("Bank/Cat/Warm.preset");
    good.replaceWithText("<Preset/>");
    const auto outside = temp.folder.getChildFile("Evil.preset");
    outside.replaceWithText("<Preset/>");
    const auto wrongExtension = presets.getChildFile("Notes.txt");
    wrongExtension.replaceWithText("x");
    const auto link = presets.getChildFile("Link.preset");
    link.deleteFile();
    // The link itself lies in the preset folder and has the right extension, but it points to a
    // file outside. Checking the path text alone would accept it, so this case needs the link to
    // be resolved.
    ASSERT_TRUE(outside.createSymbolicLink(link, true));

    struct Case
    {
        juce::String path;
        juce::String expected;
    };

    // An empty expected string means the path must be refused. The third path starts in the preset
    // folder, but Bank/../../ climbs one level above it, so a plain prefix comparison would let it
    // through. The fourth also contains a parent step, yet resolves to Warm.preset and is accepted
    // under its normalised name. The others fail for a missing file, a wrong extension, a relative
    // path or a location elsewhere.
    const Case cases[] = {
        { good.getFullPathName(), good.getFullPathName() },
        { outside.getFullPathName(), {} },
        { presets.getFullPathName() + "/Bank/../../" + outside.getParentDirectory().getFileName() + "/Evil.preset", {} },
        { presets.getFullPathName() + "/Bank/Cat/../Cat/Warm.preset", good.getFullPathName() },
        { presets.getChildFile("Missing.preset").getFullPathName(), {} },
        { wrongExtension.getFullPathName(), {} },
        { link.getFullPathName(), {} },
        { "Bank/Cat/Warm.preset", {} },
        { "/etc/passwd", {} },
    };

    FrontendProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path.toStdString());
        // Starts each case with a valid preset selected. A refused path must therefore clear the
        // current file: an empty result can't simply be left over from the case before.
        p.getUserPresetHandler().setCurrentPresetFile(good);

        auto tree = p.exportState();
        tree.setProperty("UserPreset", c.path, nullptr);
        ASSERT_TRUE(p.restoreState(tree));

        EXPECT_EQ(p.getUserPresetHandler().getCurrentPresetFile().getFullPathName(), c.expected);
    }

    EXPECT_TRUE(consoleContains(p, "is no preset file of the user-preset or an expansion's folder"));
    presets.deleteRecursively();
}

TEST(PluginState, CurrentExpansionIsSavedByNameAndRestored)
{
    const auto folder = FrontendHandler::getAppDataDirectory().getChildFile("Expansions/Brass");
    folder.createDirectory();
    // The info file has to be on disk before the first instance is created, because the scan
    // during creation is what lists the expansion.
    folder.getChildFile("expansion_info.xml").replaceWithText("<ExpansionInfo Name=\"Brass\" Version=\"1.0.0\"/>\n");

    std::unique_ptr<FrontendProcessor> first(createFrontendProcessorFromEmbeddedData());
    ASSERT_EQ(first->getExpansionHandler().getNumExpansions(), 1) << "the first scan ran at creation";
    ASSERT_TRUE(first->getExpansionHandler().setCurrentExpansion("Brass"));

    const auto chunk = chunkOf(*first);
    EXPECT_EQ(treeOf(chunk)["CurrentExpansion"].toString(), "Brass");
    // With an expansion selected, the chunk gains this property in front of the others. Without
    // one it is left out entirely, as the module state test checks.
    EXPECT_EQ(treeOf(chunk).getPropertyName(0).toString(), "CurrentExpansion");

    std::unique_ptr<FrontendProcessor> second(createFrontendProcessorFromEmbeddedData());
    second->setStateInformation(chunk.getData(), (int) chunk.getSize());
    ASSERT_NE(second->getExpansionHandler().getCurrentExpansion(), nullptr);
    EXPECT_EQ(second->getExpansionHandler().getCurrentExpansion()->getName(), "Brass");

    // A chunk without the property clears it; an unknown name too, and is logged.
    auto none = treeOf(chunk);
    none.removeProperty("CurrentExpansion", nullptr);
    second->restoreState(none);
    EXPECT_EQ(second->getExpansionHandler().getCurrentExpansion(), nullptr);

    // Selects Brass again first. The previous step had already cleared the expansion, so otherwise
    // the unknown name would have nothing to clear.
    second->restoreState(treeOf(chunk));
    auto unknown = treeOf(chunk);
    unknown.setProperty("CurrentExpansion", "Strings", nullptr);
    second->restoreState(unknown);
    EXPECT_EQ(second->getExpansionHandler().getCurrentExpansion(), nullptr);
    EXPECT_TRUE(consoleContains(*second, "the expansion Strings is not installed"));

    // The instances go before the folder does, so no expansion is still open when its files are
    // deleted.
    second.reset();
    first.reset();
    folder.getParentDirectory().deleteRecursively();
}

// Every instance starts with the installed expansions listed; what an expansion holds is read when it is first
// used, and the info file of an expansion the product wrote before stays as it is.
TEST(PluginCreation, InstalledExpansionsAreListedAtCreationAndTheirContentReadAtFirstUse)
{
    const auto folder = FrontendHandler::getAppDataDirectory().getChildFile("Expansions/BrassFolder");
    const auto info = folder.getChildFile("expansion_info.xml");
    folder.getChildFile("SampleMaps").createDirectory();
    juce::ValueTree tree("ExpansionInfo");

    for (const auto& [id, value] : { std::pair<const char*, const char*> { "Name", "Brass" }, { "Version", "1.0.0" },
                                     { "ProjectName", "Orvandel Lumivex" }, { "ProjectVersion", "1.0.0" }, { "Tags", "" } })
        tree.setProperty(id, value, nullptr);

    // Writes the text through the same function that produces the product's info files, with plain
    // line feeds, so the file already has the form the product would give it and there is no
    // reason to rewrite it.
    ASSERT_TRUE(info.replaceWithText(Expansion::toInfoFileText(tree), false, false, "\n"));
    ASSERT_TRUE(folder.getChildFile("SampleMaps/Section.xml")
                    .replaceWithText("<samplemap ID=\"Section\" SaveMode=\"0\"/>\n", false, false, "\n"));
    // Dating the file two days back makes a rewrite visible even where file times are coarse. The
    // time is then read back instead of being reused, since the file system may round what was
    // set.
    ASSERT_TRUE(info.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::days(2)));
    const auto written = info.getLastModificationTime();

    // The first instance only lists the expansion and is closed again. The second also selects it,
    // so the content is read there and the info file's time is checked after both ways of using
    // it.
    for (int instance = 0; instance < 2; ++instance)
    {
        std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
        auto& handler = p->getExpansionHandler();
        ASSERT_EQ(handler.getNumExpansions(), 1);
        auto* e = handler.getExpansion(0);
        EXPECT_EQ(e->getName(), "Brass");
        EXPECT_EQ(handler.getListOfExpansionNames(), juce::var(juce::Array<juce::var> { "Brass" }));
        // This getter reports the collection without filling it. Calling getPoolCollection here
        // would itself be the first use and would hide whether creation had read the content.
        EXPECT_EQ(e->getPoolCollectionIfFilled(), nullptr) << "creation read the expansion's sample maps";
        EXPECT_EQ(info.getLastModificationTime(), written) << "creation wrote the expansion's unchanged info file";

        if (instance == 1)
        {
            ASSERT_TRUE(handler.setCurrentExpansion("Brass"));
            EXPECT_EQ(handler.getCurrentExpansion()->getPoolCollection()->getSampleMapPool()->getLoadedReferenceStrings(),
                      juce::StringArray("{EXP::Brass}Section"));
        }
    }

    EXPECT_EQ(info.getLastModificationTime(), written) << "closing wrote the expansion's unchanged info file";
    folder.getParentDirectory().deleteRecursively();
}

TEST(PluginState, ARestoreWithoutEditorRunsTheTimersAndSuspendsThemAgainLater)
{
    // Records the calls in order, so the test can tell a single switch from repeated ones. It is
    // declared before the processor and therefore outlives it.
    struct Manager : SuspendableTimer::Manager
    {
        void setTimersSuspended(bool s) override { calls.add(s); }
        juce::Array<bool> calls;
    } manager;

    FrontendProcessor p;
    p.addSuspendableTimerManager(&manager);
    ASSERT_TRUE(test::pumpUntil([&] { return p.areTimersSuspended(); }, 3000)) << "suspended 500 ms after construction";
    EXPECT_EQ(manager.calls, juce::Array<bool>({ true }));

    const auto chunk = chunkOf(p);
    // No editor is open, so the timers resume for the restore and a new suspension is left
    // pending. The recorded calls grow from {true} to {true, false} at once, and to {true, false,
    // true} after the delay.
    p.setStateInformation(chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ(manager.calls, juce::Array<bool>({ true, false })) << "resumed for the restore";
    EXPECT_TRUE(p.isSuspendRequested());
    EXPECT_TRUE(test::pumpUntil([&] { return p.areTimersSuspended(); }, 3000));
    EXPECT_EQ(manager.calls, juce::Array<bool>({ true, false, true }));

    // An open editor keeps them running; closing one of two changes nothing.
    p.noteEditorOpened();
    // Open editors are counted: two openings and one closing leave one open, so the timers keep
    // running. They may be suspended only after the second closing.
    p.noteEditorOpened();
    EXPECT_FALSE(p.areTimersSuspended());
    p.noteEditorClosed();
    // Waits longer than the 500 ms delay, so a suspension wrongly started by the first closing
    // would have taken effect before the check.
    test::pumpMessages(700);
    EXPECT_FALSE(p.areTimersSuspended());
    p.noteEditorClosed();
    EXPECT_TRUE(test::pumpUntil([&] { return p.areTimersSuspended(); }, 3000));
    p.removeSuspendableTimerManager(&manager);
}
