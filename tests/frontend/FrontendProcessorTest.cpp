/*
 * Drives FrontendProcessor as a host would: bus layouts, preparation, audio blocks, saving and
 * restoring state, and the settings file that closing may write. Instances are built without a
 * module tree, so their audio output is expected to be exactly zero and a saved chunk can be
 * compared whole, byte for byte. Audio calls go through a second thread that is joined before the
 * results are read. The settings file, JUCE's current wrapper type and the last prepare report
 * outlive an instance, so tests touching the first two delete or restore them at the end.
 */
#include <gtest/gtest.h>

#include "controller/BlockSizeAdapter.h"
#include "controller/LockFreeDispatcher.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/FrontendTestHelpers.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Runs a function on a thread of its own, as a host's audio thread would. */
void onAudioThread(const std::function<void()>& f)
{
    // f may capture the caller's locals by reference, because the join keeps them alive until it
    // has finished and makes its writes visible to the checks that follow. An exception leaving f
    // would end the whole test program.
    std::thread t(f);
    t.join();
}

// Asks the root chain rather than the processor, to show that the prepared size travelled down to
// the modules.
int preparedChainBlockSize(FrontendProcessor& p)
{
    return p.getMainSynthChain()->getLargestBlockSize();
}

juce::MemoryBlock chunkOf(const juce::ValueTree& tree)
{
    juce::MemoryBlock mb;
    juce::MemoryOutputStream out(mb, false);
    tree.writeToStream(out);
    // The stream may grow the block beyond what was written, and flush trims it to size. The
    // returned block is formed before the stream's destructor runs, so without this line spare
    // bytes could follow the tree and spoil the byte comparisons.
    out.flush();
    return mb;
}

} // namespace

TEST(FrontendProcessor, PresentsTheProductToTheHost)
{
    FrontendProcessor p;

    EXPECT_EQ(p.getName(), "Orvandel Lumivex");
    // Asserted, not expected, because the next lines dereference bus 0.
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Channel 1+2");
    EXPECT_EQ(p.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.getBus(false, 0)->isEnabled());
    EXPECT_EQ(p.getBusCount(true), 0);
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getProgramName(0), "Default");
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(p.getMainSynthChain()->getId(), "") << "a module tree without \"ID\" gives the root chain an empty id";
}

// The stand-alone application opened and muted an audio input when the instrument declared one.
TEST(FrontendProcessor, DeclaresNoInputInAnyWrapper)
{
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;

    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        // Set before the instance exists: an AudioProcessor receives its buses in its constructor,
        // so a choice that depended on the wrapper would be made there.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
        FrontendProcessor p;
        SCOPED_TRACE(juce::AudioProcessor::getWrapperTypeDescription(wrapper));

        EXPECT_EQ(p.getBusCount(true), 0);
        EXPECT_EQ(p.getTotalNumInputChannels(), 0);
        EXPECT_EQ(p.getMainBusNumInputChannels(), 0);
        ASSERT_EQ(p.getBusCount(false), 1);
        EXPECT_EQ(p.getMainBusNumOutputChannels(), 2);
    }

    // The value is static to the process, and tests that run later would otherwise see the last
    // wrapper of the loop.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
}

// A stereo output beside no input or a stereo input (a host may offer one), and nothing else,
// not even another layout of two channels.
TEST(FrontendProcessor, AcceptsAStereoOutputWithNoInputOrAStereoInput)
{
    FrontendProcessor p;
    const auto none = juce::AudioChannelSet::disabled();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Two channels that are not left and right: a check that merely counted channels would accept
    // this set.
    juce::AudioChannelSet centreAndLfe;
    centreAndLfe.addChannel(juce::AudioChannelSet::centre);
    centreAndLfe.addChannel(juce::AudioChannelSet::LFE);
    // Holds left and right plus two more, so a check that only looked for the stereo pair would
    // accept it.
    auto stereoCLfe = stereo;
    stereoCLfe.addChannel(juce::AudioChannelSet::centre);
    stereoCLfe.addChannel(juce::AudioChannelSet::LFE);

    struct Case
    {
        juce::AudioChannelSet input, output;
        bool supported;
    };

    const Case cases[] = {
        { none, stereo, true },
        { none, juce::AudioChannelSet::mono(), false },
        { none, centreAndLfe, false },
        { none, juce::AudioChannelSet::discreteChannels(2), false },
        { none, juce::AudioChannelSet::createLCR(), false },
        { none, stereoCLfe, false },
        { stereo, stereo, true },
        { juce::AudioChannelSet::mono(), stereo, false },
        { centreAndLfe, stereo, false },
        { juce::AudioChannelSet::discreteChannels(2), stereo, false },
        { stereoCLfe, stereo, false },
        { stereo, stereoCLfe, false },
        { stereo, none, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(c.output);

        // No input is expressed as an empty bus list, not as a bus with a disabled set. The output
        // bus is added in either case, so the last row offers a stereo input beside a disabled
        // output.
        if (! c.input.isDisabled())
            layout.inputBuses.add(c.input);

        EXPECT_EQ(p.isBusesLayoutSupported(layout), c.supported)
            << c.input.getDescription() << " in, " << c.output.getDescription() << " out";
    }

    // JUCE's own entry point first compares the number of buses with the processor's, then asks
    // isBusesLayoutSupported. One output and no input matches what the instance declares.
    juce::AudioProcessor::BusesLayout stereoOut;
    stereoOut.outputBuses.add(stereo);
    EXPECT_TRUE(p.checkBusesLayoutSupported(stereoOut));
}

// Closing an instance rewrites the machine settings only when one of them changed.
TEST(FrontendProcessor, ClosingWritesTheSettingsFileOnlyWhenASettingChanged)
{
    const auto file = GlobalSettingManager::getGeneralSettingsFile();
    file.deleteFile();

    // Built and destroyed in one statement, since it is the closing that writes.
    std::make_unique<FrontendProcessor>().reset();
    ASSERT_TRUE(file.existsAsFile()) << "the first instance writes the file it did not find";

    const auto content = file.loadFileAsString();
    // A rewrite would stamp the current time. Backdating by an hour makes that visible even when
    // the whole test runs within one tick of the file system's clock.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1.0);

    for (int instance = 0; instance < 2; ++instance)
    {
        ASSERT_TRUE(file.setLastModificationTime(longAgo));
        std::make_unique<FrontendProcessor>().reset();
        // Compared in whole seconds, because a file system may drop the milliseconds of the time
        // that was set.
        EXPECT_EQ(file.getLastModificationTime().toMilliseconds() / 1000, longAgo.toMilliseconds() / 1000)
            << "instance " << instance << " rewrote unchanged settings";
        EXPECT_EQ(file.loadFileAsString(), content);
    }

    {
        FrontendProcessor p;
        // The value must differ from the one in the file, or closing would find nothing to write.
        // The enclosing scope ends the instance before the file is examined.
        p.voiceAmountMultiplier = 4;
    }

    EXPECT_GT(file.getLastModificationTime(), longAgo);
    EXPECT_TRUE(file.loadFileAsString().contains("VOICE_AMOUNT_MULTIPLIER=\"4\"")) << file.loadFileAsString();
    // Removes the changed multiplier, which later instances would otherwise load.
    file.deleteFile();
}

// Instances open at once in a first start: the first to close writes the settings, the others
// find the same text there and leave the file alone.
TEST(FrontendProcessor, InstancesOpenTogetherWriteTheMissingSettingsFileOnce)
{
    const auto file = GlobalSettingManager::getGeneralSettingsFile();
    file.deleteFile();

    auto first = std::make_unique<FrontendProcessor>();
    // Must be built before the first closes, so that both have started without a file.
    auto second = std::make_unique<FrontendProcessor>();
    first.reset();
    ASSERT_TRUE(file.existsAsFile());

    const auto content = file.loadFileAsString();
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1.0);
    ASSERT_TRUE(file.setLastModificationTime(longAgo));

    second.reset();
    EXPECT_EQ(file.getLastModificationTime().toMilliseconds() / 1000, longAgo.toMilliseconds() / 1000)
        << "the second instance rewrote the text the first had written";
    EXPECT_EQ(file.loadFileAsString(), content);

    // A setting the other instance changed still reaches the file.
    first = std::make_unique<FrontendProcessor>();
    // Also opened before the other closes. The unchanged instance goes first and the changed one
    // last; the reverse order would ask a different question, whether an unchanged instance
    // overwrites its neighbour's setting.
    second = std::make_unique<FrontendProcessor>();
    second->voiceAmountMultiplier = 4;
    first.reset();
    second.reset();
    EXPECT_TRUE(file.loadFileAsString().contains("VOICE_AMOUNT_MULTIPLIER=\"4\"")) << file.loadFileAsString();
    file.deleteFile();
}

TEST(FrontendProcessor, PreparesTheControllerWithBlockSizesRoundedUpToEight)
{
    struct Case
    {
        int hostBlock, controllerBlock;
        // Tells whether the host's size was no multiple of 8, not whether the two sizes differ.
        // 500 becomes 504 and is flagged; 513 would become 520, is capped to 512 and is flagged;
        // 4096 is capped to 512 but not flagged.
        bool rounded;
    };

    // The controller's maximum block size (512) caps the rounded size.
    const Case cases[] = { { 512, 512, false }, { 500, 504, true }, { 513, 512, true }, { 1, 8, true },
                           { 8, 8, false },     { 7, 8, true },     { 4096, 512, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE("host block " + std::to_string(c.hostBlock));
        FrontendProcessor p;
        p.prepareToPlay(48000.0, c.hostBlock);

        // Despite its name this getter gives the size after rounding and capping. The host's own
        // number is found in the report's hostBlockSize below.
        EXPECT_EQ(p.getHostBlockSize(), c.controllerBlock);
        EXPECT_EQ(p.getProcessingBlockSize(), c.controllerBlock);
        EXPECT_EQ(p.getBlockSizeAdapter().wasBlockSizeRounded(), c.rounded);
        EXPECT_EQ(preparedChainBlockSize(p), c.controllerBlock);

        // The report is static, so it is read right after this instance's preparation, before
        // another one can replace it.
        const auto report = FrontendProcessor::getLastPrepareReportOfAnyInstance();
        EXPECT_EQ(report.hostBlockSize, c.hostBlock);
        EXPECT_EQ(report.controllerBlockSize, c.controllerBlock);
        EXPECT_EQ(report.blockSizeRounded, c.rounded);
        EXPECT_EQ(report.hostSampleRate, 48000.0);
    }
}

TEST(FrontendProcessor, IgnoresAPreparationWithoutSampleRateOrBlockSize)
{
    FrontendProcessor p;
    // A valid preparation comes first, and the valid half of each bad call differs from it. Taking
    // over only the block size of the second call would show as 504, only the sample rate of the
    // third as 48000.
    p.prepareToPlay(44100.0, 256);
    p.prepareToPlay(0.0, 500);
    p.prepareToPlay(48000.0, 0);

    EXPECT_EQ(p.getHostBlockSize(), 256);
    EXPECT_EQ(p.getHostSampleRate(), 44100.0);
}

TEST(FrontendProcessor, ProcessesHostBlocksOfAnyLengthIntoSilenceWithoutMidiOutput)
{
    FrontendProcessor p;
    // 500 is rounded to 504, so the lengths below fall under, on and over the prepared size, with
    // 1, 7, 13 and 500 being no multiples of 8. One instance serves them all, so anything an odd
    // block leaves behind meets the next one.
    p.prepareToPlay(48000.0, 500);

    for (int n : { 1, 7, 8, 13, 500, 504, 1000, 4096 })
    {
        SCOPED_TRACE("block " + std::to_string(n));
        juce::AudioBuffer<float> buffer(2, n);
        juce::MidiBuffer midi;
        // n / 2 stays inside the block for every length, down to offset 0 for a single sample.
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), n / 2);

        // An instrument: whatever the host left in the buffer must not come out.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 9.0f, n);

        onAudioThread([&]() { p.processBlock(buffer, midi); });

        EXPECT_EQ(buffer.getMagnitude(0, n), 0.0f);
        // The same buffer carries MIDI back to the host, so events left in it would count as
        // output.
        EXPECT_TRUE(midi.isEmpty());
    }

    // Checked once after the loop: it shows that events got through, not that those of every block
    // did.
    EXPECT_TRUE(p.takeMidiInputSeen()) << "the events reached the controller";
}

TEST(FrontendProcessor, BypassedBlocksAreSilentAndEmptyTheMidi)
{
    FrontendProcessor p;
    p.prepareToPlay(48000.0, 64);

    // Filled with a non-zero level, so silence afterwards can only come from the bypassed call
    // itself.
    juce::AudioBuffer<float> buffer(2, 64);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, 64);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 3);

    onAudioThread([&]() { p.processBlockBypassed(buffer, midi); });

    EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
}

TEST(FrontendProcessor, SavesOneControlDataTreeAndNothingElse)
{
    FrontendProcessor p;
    const auto chunk = chunkOf(p);

    // Reads the chunk without copying it. Parsing stops right behind the tree, which lets
    // isExhausted reveal extra bytes.
    juce::MemoryInputStream in(chunk, false);
    const auto tree = juce::ValueTree::readFromStream(in);

    ASSERT_TRUE(tree.hasType("ControlData"));
    EXPECT_TRUE(in.isExhausted()) << "nothing may follow the tree";

    // The order matters because properties are serialised in sequence: the same values in another
    // order would give a different chunk.
    const char* expectedOrder[] = { "MidiChannelFilterData", "Program", "HostTempo", "UserPreset", "Version" };
    ASSERT_EQ(tree.getNumProperties(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tree.getPropertyName(i).toString(), expectedOrder[i]);

    EXPECT_EQ((int) tree["MidiChannelFilterData"], 1);
    EXPECT_EQ((int) tree["Program"], 0);
    EXPECT_EQ((double) tree["HostTempo"], -1.0);
    EXPECT_EQ(tree["UserPreset"].toString(), "");
    EXPECT_EQ(tree["Version"].toString(), "1.0.0");
    EXPECT_FALSE(tree.hasProperty("CurrentExpansion"));
    // The registered state managers in their order around the interface data; no module is
    // registered with the module state manager, so "Modules" is absent.
    ASSERT_EQ(tree.getNumChildren(), 3);
    EXPECT_TRUE(tree.getChild(0).hasType("MidiAutomation"));
    EXPECT_TRUE(tree.getChild(1).hasType("InterfaceData"));
    EXPECT_TRUE(tree.getChild(2).hasType("MPEData"));

    // The host's block is replaced, not appended to.
    juce::MemoryBlock reused(4096, true);
    p.getStateInformation(reused);
    // Equality covers size as well as content, so leftover bytes of the old 4096 would fail here.
    EXPECT_EQ(reused, chunk);
}

TEST(FrontendProcessor, StateSurvivesSaveAndRestoreIntoASecondInstance)
{
    // Starts from a fresh export and moves three properties off their defaults of 0, 1 and -1; a
    // value lost on the way would otherwise look restored.
    auto tree = FrontendProcessor().exportState();
    tree.setProperty("Program", 3, nullptr);
    tree.setProperty("MidiChannelFilterData", 0b110, nullptr);
    tree.setProperty("HostTempo", 98.5, nullptr);

    FrontendProcessor first;
    const auto chunk = chunkOf(tree);
    first.setStateInformation(chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ(first.getStoredProgram(), 3);
    EXPECT_EQ(first.getMidiChannelFilterData(), 0b110);
    EXPECT_EQ(first.getHostTempo(), 98.5);

    const auto saved = chunkOf(first);
    FrontendProcessor second;
    second.setStateInformation(saved.getData(), (int) saved.getSize());
    // Compares what the two instances save, so properties that have no getter check above are
    // covered too.
    EXPECT_EQ(chunkOf(second), saved);
}

TEST(FrontendProcessor, ReadsMissingPropertiesAsTheirDefaults)
{
    FrontendProcessor p;
    // Leaves the defaults first, so that falling back and keeping the current value can be told
    // apart.
    auto changed = p.exportState();
    changed.setProperty("MidiChannelFilterData", 0b10, nullptr);
    changed.setProperty("HostTempo", 140.0, nullptr);
    changed.setProperty("Program", 2, nullptr);
    ASSERT_TRUE(p.restoreState(changed));

    // Program and host tempo fall back to 0 and -1; a missing (or -1) filter keeps the current one.
    ASSERT_TRUE(p.restoreState(juce::ValueTree("ControlData")));
    EXPECT_EQ(p.getStoredProgram(), 0);
    EXPECT_EQ(p.getHostTempo(), -1.0);
    EXPECT_EQ(p.getMidiChannelFilterData(), 0b10);

    auto minusOne = p.exportState();
    minusOne.setProperty("MidiChannelFilterData", -1, nullptr);
    ASSERT_TRUE(p.restoreState(minusOne));
    EXPECT_EQ(p.getMidiChannelFilterData(), 0b10);

    // A filter value out of range does not reject the tree: the restore still succeeds and the
    // filter stays at 0b10.
    auto outOfRange = p.exportState();
    outOfRange.setProperty("MidiChannelFilterData", 1 << 20, nullptr);
    ASSERT_TRUE(p.restoreState(outOfRange));
    EXPECT_EQ(p.getMidiChannelFilterData(), 0b10);
}

TEST(FrontendProcessor, DamagedOrForeignChunksLeaveTheStateAsItWasAndAreLogged)
{
    FrontendProcessor p;
    auto tree = p.exportState();
    tree.setProperty("Program", 5, nullptr);
    tree.setProperty("HostTempo", 90.0, nullptr);
    const auto good = chunkOf(tree);
    p.setStateInformation(good.getData(), (int) good.getSize());
    // Taken after the good chunk is loaded, so a reset to defaults would show as well as a partial
    // restore.
    const auto before = chunkOf(p);

    juce::ValueTree foreignTree("SomethingElse");
    // A property the processor does know: reading it without checking the tree's type would change
    // the program from 5 to 9.
    foreignTree.setProperty("Program", 9, nullptr);
    const auto foreign = chunkOf(foreignTree);

    juce::MemoryBlock garbage;
    for (int i = 0; i < 64; ++i)
        garbage.append("\x7f\xff\xff\xff", 4);

    // A count far beyond the data: the reader would allocate for it if asked.
    juce::MemoryBlock hugeCount;
    {
        // The type name is right, so only the property count that follows it can give the chunk
        // away. The scope closes the stream, which trims the block before it is copied into the
        // cases.
        juce::MemoryOutputStream out(hugeCount, false);
        out.writeString("ControlData");
        out.writeCompressedInt(0x7fffffff);
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };

    // The tree in front is complete and would parse, so refusing it takes a look at what remains
    // in the stream.
    auto trailing = good;
    trailing.append("\x01\x02\x03", 3);

    std::vector<Case> cases = { { "foreign tree", foreign },
                                { "garbage", garbage },
                                { "huge count", hugeCount },
                                { "data after the tree", trailing } };

    // Lengths 1 and 5 end within the 11 letters of the type name, and the last one lacks a single
    // byte.
    for (size_t len : { size_t(1), size_t(5), good.getSize() / 2, good.getSize() - 1 })
        cases.push_back({ "truncated", juce::MemoryBlock(good.getData(), len) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.data.getSize()));
        p.setStateInformation(c.data.getData(), (int) c.data.getSize());
        // All cases run on one instance, so a chunk that did alter the state also fails the cases
        // after it.
        EXPECT_EQ(chunkOf(p), before);
    }

    // No data with a positive size, then real data with an empty and a negative size. The size
    // arrives as an int, and a negative one turned unsigned would become huge.
    p.setStateInformation(nullptr, 100);
    p.setStateInformation(good.getData(), 0);
    p.setStateInformation(good.getData(), -4);
    EXPECT_EQ(chunkOf(p), before);

    EXPECT_TRUE(consoleContains(p, "Plug-in state ignored"));
}
