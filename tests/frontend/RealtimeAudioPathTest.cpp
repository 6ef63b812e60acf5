#include <gtest/gtest.h>

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "controller/KillStateHandler.h"
#include "controller/LockFreeDispatcher.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/services/ControllerServices.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/FrontendTestHelpers.h"
#include "modules/core/EffectProcessorChain.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/effects/SlotFX.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/midi/MidiTestFiles.h"
#include "modules/modulators/MPEModulator.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "modules/synths/TestSynthFixtures.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int hostBlockSize = 512;
constexpr int numVoices = 16;
constexpr int learnedController = 21;

/** A host's processing thread: one thread for the whole test, running one job at a time. */
class HostAudioThread
{
public:
    HostAudioThread() : thread([this] { run(); }) {}

    ~HostAudioThread()
    {
        {
            std::lock_guard<std::mutex> sl(lock);
            quit = true;
        }

        wake.notify_all();
        thread.join();
    }

    /** Runs the job on the audio thread and waits until it is done. */
    void call(const std::function<void()>& f)
    {
        std::unique_lock<std::mutex> sl(lock);
        job = &f;
        wake.notify_all();
        wake.wait(sl, [this] { return job == nullptr; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> sl(lock);

        while (true)
        {
            wake.wait(sl, [this] { return quit || job != nullptr; });

            if (quit)
                return;

            (*job)();
            job = nullptr;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    const std::function<void()>* job = nullptr;
    bool quit = false;
    std::thread thread;
};

/** Host blocks prepared in advance: the buffers and MIDI a host hands over, one per block. */
struct HostBlocks
{
    void add(int numSamples, std::initializer_list<juce::MidiMessage> messages = {})
    {
        buffers.emplace_back(2, numSamples);
        buffers.back().clear();
        midi.emplace_back();
        midi.back().ensureSize(4096); // hosts hand over a buffer with room, as JUCE's wrappers do
        int position = 0;

        for (const auto& m : messages)
            midi.back().addEvent(m, juce::jmin(numSamples - 1, position++ * 7));
    }

    void addSilence(int numBlocks, int numSamples = hostBlockSize)
    {
        for (int i = 0; i < numBlocks; ++i)
            add(numSamples);
    }

    std::vector<juce::AudioBuffer<float>> buffers;
    std::vector<juce::MidiBuffer> midi;
};

/** A host's transport: playing, with a tempo and a signature the test changes. */
struct HostPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        info.setTimeSignature(signature);
        info.setTimeInSamples(samples);
        info.setPpqPosition(double(samples) / sampleRate * bpm / 60.0);
        return info;
    }

    bool playing = true;
    double bpm = 120.0;
    TimeSignature signature;
    juce::int64 samples = 0;
};

struct LengthListener
{
    std::atomic<int> numCalls { 0 };
    JUCE_DECLARE_WEAK_REFERENCEABLE(LengthListener)
};

juce::MidiMessage controller(int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

#define MIVO_SKIP_WITHOUT_GUARD()                                                                                      \
    if (! RealtimeGuard::isAvailable())                                                                                \
    GTEST_SKIP() << "the real-time guard is not built into sanitizer builds"

/** Keeps every page the process touches in memory while it lives, as a real-time host locks its
    memory: on a machine short of memory the kernel takes pages of the code and data the audio thread
    used blocks ago, and their return counts as a fault. Only pages already touched are kept (the
    locking brings nothing in), so a page the audio path touches for the first time still faults. */
struct TouchedPagesKept
{
    TouchedPagesKept() noexcept : locked(mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) == 0) {}
    ~TouchedPagesKept()
    {
        if (locked)
            munlockall();
    }

    const bool locked;
};

/** The pages the kernel has moved so far, machine-wide; -1 where it does not say. Compaction
    moves locked pages too, and a thread that touches one while it moves takes a fault that no
    first touch of the audio path caused. */
long long pagesMovedByTheKernel()
{
    const auto stats = juce::File("/proc/vmstat").loadFileAsString();

    for (const auto& line : juce::StringArray::fromLines(stats))
        if (line.startsWith("pgmigrate_success "))
            return line.fromFirstOccurrenceOf(" ", false, false).getLargeIntValue();

    return -1;
}

/** The calling thread's minor page faults so far. */
long threadMinorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}
} // namespace

/** The product as a host runs it, with a sounding generator and everything that acts on the
    audio thread: an MPE modulator driven by MPE, MIDI learn and a macro, and an effect slot in
    front of the product's own tail (dynamics, limiter, master gain). */
class RealtimeAudioPath : public ::testing::Test
{
protected:
    TouchedPagesKept touchedPagesKept; // first, so that it outlasts the processor and the audio thread

    void SetUp() override
    {
        MIVO_SKIP_WITHOUT_GUARD();

        processor.reset(createFrontendProcessorFromEmbeddedData());
        processor->setMidiChannelFilterData(1); // every channel, whatever earlier instances kept
        auto* chain = processor->getMainSynthChain();

        synth = new ProbeSynth(processor.get(), "Tone", numVoices);
        chain->getHandler()->add(synth, nullptr);

        mpe = new MPEModulator(processor.get(), "ToneMPE", numVoices, Modulation::GainMode);
        synth->getGainChain()->getHandler()->add(mpe, nullptr);

        slot = new SlotFX(processor.get(), "Slot");
        chain->getEffectChain()->getHandler()->add(slot, nullptr);

        auto& automation = processor->getMidiControllerAutomationHandler();
        automation.startLearning(mpe, MPEModulator::SmoothingTime, { 0.0, 2000.0 }, -1);
        automation.completeLearning(learnedController);

        macro = chain->getMacroControlData(0);
        macro->addParameter(mpe, MPEModulator::SmoothingTime, "SmoothingTime", { 0.0, 1000.0 }, true, false,
                            juce::dontSendNotification);

        auto& mpeData = automation.getMPEData();
        mpeData.setEnabled(true);
        mpeData.assignModulator(mpe, juce::dontSendNotification);

        // The product's own tail is part of what the blocks go through.
        juce::StringArray types;
        ProcessorIterator<Processor> it(chain);

        while (auto* p = it.getNextProcessor())
            types.add(p->getType().toString());

        for (const auto* type : { "Dynamics", "Limiter", "SimpleGain", "SlotFX", "MPEModulator" })
            ASSERT_TRUE(types.contains(type)) << type;

        processor->prepareToPlay(sampleRate, hostBlockSize);
        pumpMessages(20);

        // The first blocks already count: they end the all-notes-off the construction asked for.
        HostBlocks first;
        first.addSilence(2);
        EXPECT_EQ(render(first), RealtimeReport {});
    }

    /** Processes the blocks on the audio thread inside a guard; returns what it caught. */
    RealtimeReport render(HostBlocks& blocks, const std::function<void(size_t)>& beforeBlock = {})
    {
        RealtimeReport report;
        outputPeak = 0.0f;
        audioThreadFaults = 0;

        const std::function<void()> job = [&] {
            RealtimeGuard guard;

            for (size_t i = 0; i < blocks.buffers.size(); ++i)
            {
                if (beforeBlock)
                    beforeBlock(i);

                const auto faultsBefore = threadMinorFaults();
                processor->processBlock(blocks.buffers[i], blocks.midi[i]);
                audioThreadFaults += threadMinorFaults() - faultsBefore;
                outputPeak = juce::jmax(outputPeak, blocks.buffers[i].getMagnitude(0, blocks.buffers[i].getNumSamples()));
            }

            report = guard.report();
        };

        audioThread.call(job);
        return report;
    }

    bool keyShown(int channel, int note)
    {
        processor->getKeyboardState().updateFromAudioThread();
        return processor->getKeyboardState().isNoteOn(channel, note);
    }

    HostAudioThread audioThread;
    std::unique_ptr<FrontendProcessor> processor;
    ProbeSynth* synth = nullptr;
    MPEModulator* mpe = nullptr;
    SlotFX* slot = nullptr;
    MacroControlBroadcaster::MacroControlData* macro = nullptr;
    float outputPeak = 0.0f;
    long audioThreadFaults = 0; // minor page faults of the audio thread in the last render's process calls
};

TEST_F(RealtimeAudioPath, PlaysNotesControllersMpeAndMacrosWithoutAllocatingLockingOrFiles)
{
    HostBlocks blocks;
    blocks.add(hostBlockSize, { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100),
                                juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90) });

    for (int i = 0; i < 100; ++i)
    {
        // MPE on channel 2: a note with pressure, bend and slide; the learned controller on 1.
        if (i == 10)
            blocks.add(hostBlockSize, { juce::MidiMessage::noteOn(2, 67, (juce::uint8) 80) });
        else if (i == 80)
            blocks.add(hostBlockSize, { juce::MidiMessage::noteOff(2, 67), juce::MidiMessage::noteOff(1, 64) });
        else
            blocks.add(hostBlockSize, { controller(1, learnedController, i % 128),
                                        juce::MidiMessage::channelPressureChange(2, (i * 3) % 128),
                                        juce::MidiMessage::pitchWheel(2, 8192 + i * 10), controller(2, 74, i % 128),
                                        controller(1, 1, (i * 5) % 128) });
    }

    EXPECT_EQ(render(blocks), RealtimeReport {});
    EXPECT_GT(outputPeak, 0.0f) << "the notes sound";
    EXPECT_NEAR(mpe->getAttribute(MPEModulator::SmoothingTime), 2000.0 * 99.0 / 127.0, 1.0)
        << "the learned controller reached its target";

    // A macro moved on the message thread and keys pressed on screen reach the next blocks.
    macro->setValue(100.0f);
    processor->getKeyboardState().noteOn(1, 72, 1.0f);
    HostBlocks more;
    more.addSilence(50);
    const auto before = synth->getNumActiveVoices();
    EXPECT_EQ(render(more), RealtimeReport {});
    EXPECT_NEAR(mpe->getAttribute(MPEModulator::SmoothingTime), 1000.0 * 100.0 / 127.0, 1.0);
    EXPECT_EQ(synth->getNumActiveVoices(), before + 1) << "the key pressed on screen plays";
    EXPECT_TRUE(keyShown(1, 60));
    EXPECT_FALSE(keyShown(1, 64));
}

TEST_F(RealtimeAudioPath, HandsOverASwappedEffectSlotWithoutAllocatingLockingOrFiles)
{
    HostBlocks warmUp;
    warmUp.add(hostBlockSize, { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) });
    warmUp.addSilence(10);
    EXPECT_EQ(render(warmUp), RealtimeReport {});

    for (const auto* type : { "SimpleGain", "Dynamics", "EmptyFX" })
    {
        SCOPED_TRACE(type);
        ASSERT_TRUE(slot->setEffect(type, false)); // built here, handed over by the next blocks

        HostBlocks blocks;
        blocks.addSilence(20);
        EXPECT_EQ(render(blocks), RealtimeReport {});
        EXPECT_EQ(slot->getCurrentEffect()->getType().toString(), juce::String(type));
        pumpMessages(30); // the replaced effect is freed here
    }
}

// The queues an audio thread fills for the message thread (the keyboard display, the dispatchers)
// cycle through all their slots as notes come: a slot's page first written on the audio thread
// would stall it in the kernel, at any block, long after the instance was made.
TEST_F(RealtimeAudioPath, InsertsEffectsWhileNotesPlayWithoutAPageFaultOnTheAudioThread)
{
    auto* network = dynamic_cast<HardcodedMasterFX*>(Processor::findProcessorWithId(processor->getMainSynthChain(), "HardcodedMasterFX1"));
    ASSERT_NE(network, nullptr);

    // Blocks full of short notes on two channels, with controllers, pressure and bends.
    auto busyBlocks = [](int numBlocks) {
        HostBlocks blocks;

        for (int i = 0; i < numBlocks; ++i)
        {
            std::vector<juce::MidiMessage> messages;

            for (int n = 0; n < 8; ++n)
            {
                const int channel = 1 + n % 2;
                const int note = 36 + (i * 8 + n) % 60;
                messages.push_back(juce::MidiMessage::noteOn(channel, note, (juce::uint8) 100));
                messages.push_back(juce::MidiMessage::noteOff(channel, note));
            }

            messages.push_back(controller(1, 1, i % 128));
            messages.push_back(juce::MidiMessage::channelPressureChange(2, 90));
            messages.push_back(juce::MidiMessage::pitchWheel(2, 8192 + (i % 64) * 16));

            blocks.add(hostBlockSize);
            int position = 0;

            for (const auto& m : messages)
                blocks.midi.back().addEvent(m, (position++ * 24) % hostBlockSize);
        }

        return blocks;
    };

    struct Insertion
    {
        bool network; // else the slot's effect
        const char* type;
    };

    const Insertion insertions[] = { { false, "SimpleGain" }, { true, "Delay" }, { false, "Dynamics" },
                                     { true, "Chorus" },      { false, "EmptyFX" }, { true, "Tone" } };

    auto insert = [&](const Insertion& i) {
        return i.network ? network->setEffect(i.type, false) : slot->setEffect(i.type, false);
    };

    // Every effect once and a few notes: the code and the buffers of each have been used since.
    for (const auto& i : insertions)
    {
        ASSERT_TRUE(insert(i)) << i.type;
        auto blocks = busyBlocks(4);
        EXPECT_EQ(render(blocks), RealtimeReport {}) << i.type;
        pumpMessages(40);
    }

    long faults = 0;

    for (int round = 0; round < 12; ++round)
    {
        const auto& i = insertions[size_t(round) % std::size(insertions)];
        SCOPED_TRACE(i.type);

        // A round whose faults came while the kernel moved pages is played again with a fresh
        // insertion: a first touch of the audio path faults again then, a moved page does not.
        for (int attempt = 0;; ++attempt)
        {
            ASSERT_TRUE(insert(i));

            auto blocks = busyBlocks(30);
            const auto movedBefore = pagesMovedByTheKernel();
            EXPECT_EQ(render(blocks), RealtimeReport {});
            const bool kernelMovedPages = pagesMovedByTheKernel() != movedBefore;
            EXPECT_GT(outputPeak, 0.0f) << "the notes sound";
            pumpMessages(40); // the display takes the notes, the replaced effects go

            if (audioThreadFaults == 0 || ! kernelMovedPages || attempt == 4)
            {
                faults += audioThreadFaults;
                break;
            }
        }
    }

    EXPECT_EQ(faults, 0) << "minor page faults of the audio thread";
}

TEST_F(RealtimeAudioPath, RendersThroughTheNineCompiledEffectSlotsWithoutAllocatingLockingOrFiles)
{
    auto slotAt = [this](int i) {
        return dynamic_cast<HardcodedMasterFX*>(
            Processor::findProcessorWithId(processor->getMainSynthChain(), "HardcodedMasterFX" + juce::String(i + 1)));
    };

    // An MPE note with pressure: the generator's gain follows the MPE modulator.
    auto playNote = [this](int note) {
        HostBlocks blocks;
        blocks.add(hostBlockSize, { juce::MidiMessage::noteOn(2, note, (juce::uint8) 100) });

        for (int i = 0; i < 30; ++i)
            blocks.add(hostBlockSize, { juce::MidiMessage::channelPressureChange(2, 100) });

        blocks.add(hostBlockSize, { juce::MidiMessage::noteOff(2, note) });
        blocks.addSilence(10);
        EXPECT_EQ(render(blocks), RealtimeReport {});
    };

    const char* networks[] = { "Chorus", "Delay", "Reverb", "Saturation", "Tone", "Width", "Delay", "Chorus", "Width" };

    // Notes right after the preparation do not sound yet (see the other tests' warm-up).
    HostBlocks warmUp;
    warmUp.addSilence(50);
    EXPECT_EQ(render(warmUp), RealtimeReport {});
    playNote(48);
    ASSERT_GT(outputPeak, 0.0f) << "the note sounds without networks";

    // Each network alone in the first slot, then one in every slot.
    for (auto* id : networks)
    {
        ASSERT_NE(slotAt(0), nullptr);
        ASSERT_TRUE(slotAt(0)->setEffect(id, false)) << id;
        playNote(60);
        EXPECT_GT(outputPeak, 0.0f) << id << " passes the note";
    }

    for (int i = 0; i < 9; ++i)
    {
        ASSERT_NE(slotAt(i), nullptr) << i;
        ASSERT_TRUE(slotAt(i)->setEffect(networks[i], false)) << networks[i];
    }

    playNote(64);
    EXPECT_GT(outputPeak, 0.0f) << "the note sounds through all nine slots";
}

TEST_F(RealtimeAudioPath, RestoresStateAndReleasesHeldNotesWithoutAllocatingLockingOrFiles)
{
    const auto chunk = chunkOf(*processor);

    HostBlocks held;
    held.add(hostBlockSize, { juce::MidiMessage::noteOn(1, 48, (juce::uint8) 100),
                              juce::MidiMessage::noteOn(1, 52, (juce::uint8) 100),
                              juce::MidiMessage::noteOn(3, 55, (juce::uint8) 100) });
    held.addSilence(5);
    processor->getKeyboardState().noteOn(1, 59, 1.0f); // before the display saw the first blocks' release
    EXPECT_EQ(render(held), RealtimeReport {});
    ASSERT_TRUE(keyShown(1, 48));
    ASSERT_TRUE(keyShown(1, 59));
    ASSERT_GT(synth->getNumActiveVoices(), 0);

    // The host restores a state while the notes are held; the next blocks release them.
    processor->setStateInformation(chunk.getData(), (int) chunk.getSize());
    processor->allNotesOff();
    HostBlocks after;
    after.addSilence(60);
    EXPECT_EQ(render(after), RealtimeReport {});

    EXPECT_FALSE(keyShown(1, 48));
    EXPECT_FALSE(keyShown(1, 52));
    EXPECT_FALSE(keyShown(3, 55));
    EXPECT_FALSE(keyShown(1, 59));
    EXPECT_EQ(synth->getNumActiveVoices(), 0);

    // A bypassed block asks for the same.
    HostBlocks again;
    again.add(hostBlockSize, { juce::MidiMessage::noteOn(1, 50, (juce::uint8) 100) });
    again.addSilence(3);
    EXPECT_EQ(render(again), RealtimeReport {});
    ASSERT_TRUE(keyShown(1, 50));

    RealtimeReport bypassed;
    const std::function<void()> job = [&] {
        juce::AudioBuffer<float> buffer(2, hostBlockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(256);

        RealtimeGuard guard;
        processor->processBlockBypassed(buffer, midi);

        for (int i = 0; i < 10; ++i)
            processor->processBlock(buffer, midi);

        bypassed = guard.report();
    };

    audioThread.call(job);
    EXPECT_EQ(bypassed, RealtimeReport {});
    EXPECT_FALSE(keyShown(1, 50));
}

TEST_F(RealtimeAudioPath, AdaptsChangingHostBlockSizesWithoutAllocatingLockingOrFiles)
{
    // An MPE note (channel 2) whose pressure opens the modulated gain.
    HostBlocks blocks;
    blocks.add(hostBlockSize, { juce::MidiMessage::noteOn(2, 60, (juce::uint8) 100) });

    // Odd sizes go through the adapter's leftover; longer ones than prepared are split.
    for (int round = 0; round < 4; ++round)
        for (int n : { 500, 37, 1, 8, 129, 512, 3, 1000, 4096, 511 })
            blocks.add(n, { controller(1, learnedController, (n + round) % 128),
                            juce::MidiMessage::channelPressureChange(2, 100 + round),
                            juce::MidiMessage::noteOn(3, 40 + round, (juce::uint8) 64) });

    // Someone listens to the engine's block length, which these blocks change.
    LengthListener listener;
    processor->blockLengthBroadcaster.addListener(listener, [](LengthListener& l, int) { ++l.numCalls; }, false);

    EXPECT_EQ(render(blocks), RealtimeReport {});
    EXPECT_GT(outputPeak, 0.0f);
    EXPECT_TRUE(pumpUntil([&] { return listener.numCalls.load() > 0; })) << "told on the message thread";
    processor->blockLengthBroadcaster.removeListener(listener);
}

TEST_F(RealtimeAudioPath, CompletesAMidiLearnWithAControllerOfTheBlock)
{
    struct ChangeCounter : public SafeChangeListener
    {
        void changeListenerCallback(SafeChangeBroadcaster*) override { ++numChanges; }
        int numChanges = 0;
    } counter;

    auto& automation = processor->getMidiControllerAutomationHandler();
    automation.addChangeListener(&counter);
    synth->setAttribute(ModulatorSynth::Gain, 0.5f, juce::dontSendNotification);
    automation.startLearning(synth, ModulatorSynth::Gain, { 0.0, 1.0 }, -1);

    HostBlocks blocks;
    blocks.add(hostBlockSize, { controller(1, 33, 127) });
    blocks.addSilence(5);
    EXPECT_EQ(render(blocks), RealtimeReport {});

    // The controller that ended the learn already moved its new target.
    EXPECT_FALSE(automation.isLearning());
    EXPECT_EQ(automation.getControllerNumberFor(synth, ModulatorSynth::Gain), 33);
    EXPECT_FLOAT_EQ(synth->getAttribute(ModulatorSynth::Gain), 1.0f);

    // The listeners hear of it on the message thread.
    EXPECT_TRUE(pumpUntil([&] { return counter.numChanges > 0; }));
    automation.removeChangeListener(&counter);

    HostBlocks moved;
    moved.add(hostBlockSize, { controller(1, 33, 0) });
    EXPECT_EQ(render(moved), RealtimeReport {});
    EXPECT_FLOAT_EQ(synth->getAttribute(ModulatorSynth::Gain), 0.0f);
}

TEST_F(RealtimeAudioPath, FollowsTheHostTransportAndOfflineRenderingWithoutAllocatingLockingOrFiles)
{
    HostPlayHead playHead;
    processor->setPlayHead(&playHead);

    HostBlocks blocks;
    blocks.add(hostBlockSize, { juce::MidiMessage::noteOn(2, 62, (juce::uint8) 100) });
    blocks.addSilence(120);

    // Tempo, signature and transport change while the blocks run.
    const auto move = [&](size_t block) {
        playHead.samples = juce::int64(block) * hostBlockSize;
        playHead.bpm = block < 40 ? 120.0 : 97.5;
        playHead.signature = block < 60 ? juce::AudioPlayHead::TimeSignature {} : juce::AudioPlayHead::TimeSignature { 7, 8 };
        playHead.playing = block < 90;
    };

    EXPECT_EQ(render(blocks, move), RealtimeReport {});
    EXPECT_DOUBLE_EQ(processor->getBpm(), 97.5);

    // The host switches to offline rendering and back; the blocks tell the modules.
    processor->setNonRealtime(true);
    HostBlocks offline;
    offline.addSilence(10);
    EXPECT_EQ(render(offline), RealtimeReport {});
    processor->setNonRealtime(false);
    EXPECT_EQ(render(offline), RealtimeReport {});

    processor->setPlayHead(nullptr);
}

// A host's new processing thread in its first blocks, as JUCE's VST3 wrapper drives it: before
// every block it hands over the offline mode, before the engine knows the thread as an audio thread.
TEST_F(RealtimeAudioPath, ANewAudioThreadsFirstBlocksTakeNoLockAtAnyBlockSize)
{
    for (int blockSize : { 64, 512 })
    {
        SCOPED_TRACE("blocks of " + juce::String(blockSize));

        // The host's setup, on the message thread.
        processor->setNonRealtime(false);
        processor->prepareToPlay(sampleRate, blockSize);
        pumpMessages(20);

        HostBlocks blocks;
        blocks.add(blockSize, { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) });
        blocks.addSilence(20, blockSize);

        RealtimeReport report;
        std::thread newAudioThread([&] {
            RealtimeGuard guard;

            for (size_t i = 0; i < blocks.buffers.size(); ++i)
            {
                processor->setNonRealtime(false);
                processor->processBlock(blocks.buffers[i], blocks.midi[i]);
            }

            report = guard.report();
        });
        newAudioThread.join();

        EXPECT_EQ(report, RealtimeReport {});
    }
}

// Hosts deactivate and activate every plug-in before an export; some stop processing on their audio
// thread. Either way the held notes and the delay they rang into do not sound afterwards, and the
// next note plays.
TEST_F(RealtimeAudioPath, ADeactivationOrAResetStartsTheInstrumentFromSilence)
{
    auto* delay = dynamic_cast<HardcodedMasterFX*>(Processor::findProcessorWithId(processor->getMainSynthChain(), "HardcodedMasterFX1"));
    ASSERT_NE(delay, nullptr);
    ASSERT_TRUE(delay->setEffect("Delay", false));

    // A MIDI player in the generator's MIDI chain, playing a long sequence.
    auto* player = new MidiPlayer(processor.get(), "Player");
    synth->getMidiChain()->getHandler()->add(player, nullptr);
    MivoMidiSequence::Ptr sequence = new MivoMidiSequence();
    sequence->loadFrom(makeNoteFile({ { 72, 0, 96000 } }, 96000.0));
    player->addSequence(sequence, true);
    processor->prepareToPlay(sampleRate, hostBlockSize);
    pumpMessages(20);

    HostBlocks warmUp;
    warmUp.addSilence(50);
    EXPECT_EQ(render(warmUp), RealtimeReport {});

    struct Case
    {
        const char* name;
        bool deactivate; // else reset() on the audio thread, right before the next block
        bool released;   // the notes end first: only the delay rings
        int blockSize;   // of 100, the adapter renders 104 and keeps 4 for the next block
    };

    const Case cases[] = {
        { "deactivation, notes held", true, false, hostBlockSize },
        { "deactivation, the delay ringing", true, true, hostBlockSize },
        { "deactivation at blocks of 100, the delay ringing", true, true, 100 },
        { "reset on the audio thread, notes held", false, false, hostBlockSize },
        { "reset on the audio thread, the delay ringing", false, true, hostBlockSize },
        { "reset on the audio thread at blocks of 100, the delay ringing", false, true, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int n = c.blockSize;
        processor->prepareToPlay(sampleRate, n);

        // The player plays along while the notes are held (its note would hang on otherwise).
        if (! c.released)
            ASSERT_TRUE(player->play(0));

        // MPE notes with pressure: the generator's gain follows the MPE modulator.
        HostBlocks held;
        held.add(n, { juce::MidiMessage::noteOn(2, 48, (juce::uint8) 100),
                                  juce::MidiMessage::noteOn(3, 55, (juce::uint8) 100) });

        for (int i = 0; i < 40 * hostBlockSize / n; ++i)
            held.add(n, { juce::MidiMessage::channelPressureChange(2, 100),
                                      juce::MidiMessage::channelPressureChange(3, 100) });

        EXPECT_EQ(render(held), RealtimeReport {});
        ASSERT_GT(outputPeak, 0.0f) << "the notes sound";
        ASSERT_GT(synth->getNumActiveVoices(), 0);
        ASSERT_TRUE(c.released || player->getPlaybackPosition() > 0.0) << "the player moves on";

        if (c.released)
        {
            HostBlocks off;
            off.add(n, { juce::MidiMessage::noteOff(2, 48), juce::MidiMessage::noteOff(3, 55) });
            off.addSilence(10, n);
            EXPECT_EQ(render(off), RealtimeReport {});
            ASSERT_EQ(synth->getNumActiveVoices(), 0);

            HostBlocks ringing;
            ringing.addSilence(1, n);
            EXPECT_EQ(render(ringing), RealtimeReport {});
            ASSERT_GT(outputPeak, 0.0f) << "the delay rings on";
        }

        HostBlocks after;
        after.addSilence(40, n);
        std::function<void(size_t)> beforeBlock;

        if (c.deactivate)
        {
            processor->releaseResources();
            processor->prepareToPlay(sampleRate, n);
        }
        else
        {
            beforeBlock = [this](size_t i) {
                if (i == 0)
                    processor->reset();
            };
        }

        EXPECT_EQ(render(after, beforeBlock), RealtimeReport {});
        EXPECT_EQ(outputPeak, 0.0f) << "digital silence from the first block on";
        EXPECT_EQ(synth->getNumActiveVoices(), 0);
        EXPECT_FALSE(keyShown(2, 48));
        EXPECT_EQ(player->getPlayState(), MidiPlayer::Stop);
        EXPECT_LE(player->getPlaybackPosition(), 0.0) << "the player starts again from the beginning";

        HostBlocks next;
        next.add(n, { juce::MidiMessage::noteOn(2, 60, (juce::uint8) 100) });

        for (int i = 0; i < 10; ++i)
            next.add(n, { juce::MidiMessage::channelPressureChange(2, 100) });

        next.add(n, { juce::MidiMessage::noteOff(2, 60) });
        next.addSilence(40, n);
        EXPECT_EQ(render(next), RealtimeReport {});
        EXPECT_GT(outputPeak, 0.0f) << "the next note plays";
    }
}

// An export's first block after a reset asked for on the audio thread (a host that takes the plug-in
// out of processing and back there), offline, while another thread holds the processing lock for a
// moment (the message thread handing the offline mode to the modules, say): the block waits for the
// lock and renders, and the reset must not wait for a later block meanwhile.
TEST_F(RealtimeAudioPath, AResetMeetsAnOfflineBlockThatWaitsForTheProcessingLock)
{
    auto* delay = dynamic_cast<HardcodedMasterFX*>(Processor::findProcessorWithId(processor->getMainSynthChain(), "HardcodedMasterFX1"));
    ASSERT_NE(delay, nullptr);
    ASSERT_TRUE(delay->setEffect("Delay", false));

    for (const int n : { hostBlockSize, 100 })
    {
        SCOPED_TRACE("blocks of " + juce::String(n));
        processor->setNonRealtime(false);
        processor->prepareToPlay(sampleRate, n);

        HostBlocks played;
        played.add(n, { juce::MidiMessage::noteOn(2, 48, (juce::uint8) 100) });

        for (int i = 0; i < 40 * hostBlockSize / n; ++i)
            played.add(n, { juce::MidiMessage::channelPressureChange(2, 100) });

        played.add(n, { juce::MidiMessage::noteOff(2, 48) });
        played.addSilence(10, n);
        EXPECT_EQ(render(played), RealtimeReport {});

        HostBlocks ringing;
        ringing.addSilence(1, n);
        EXPECT_EQ(render(ringing), RealtimeReport {});
        ASSERT_GT(outputPeak, 0.0f) << "the delay rings on";

        processor->setNonRealtime(true);

        std::mutex m;
        std::condition_variable cv;
        bool held = false;
        std::thread holder([&] {
            const juce::ScopedLock sl(processor->getLock());

            {
                const std::lock_guard<std::mutex> lg(m);
                held = true;
            }

            cv.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });

        {
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [&] { return held; });
        }

        HostBlocks exported;
        exported.addSilence(20, n);
        render(exported, [this](size_t i) {
            if (i == 0)
            {
                processor->reset();
                processor->releaseResources();
            }
        });
        holder.join();

        EXPECT_EQ(outputPeak, 0.0f) << "digital silence from the first block on";
        EXPECT_EQ(synth->getNumActiveVoices(), 0);
    }

    processor->setNonRealtime(false);
}

// Every network the effect slots offer starts from silence after a deactivation, whatever it held.
TEST_F(RealtimeAudioPath, EveryNetworkOfTheSlotsIsSilentAfterADeactivation)
{
    auto* slotEffect = dynamic_cast<HardcodedMasterFX*>(Processor::findProcessorWithId(processor->getMainSynthChain(), "HardcodedMasterFX1"));
    ASSERT_NE(slotEffect, nullptr);

    HostBlocks warmUp;
    warmUp.addSilence(50);
    EXPECT_EQ(render(warmUp), RealtimeReport {});

    for (const auto* network : { "Chorus", "Delay", "Reverb", "Saturation", "Tone", "Width" })
    {
        SCOPED_TRACE(network);
        ASSERT_TRUE(slotEffect->setEffect(network, false));

        HostBlocks played;
        played.add(hostBlockSize, { juce::MidiMessage::noteOn(2, 50, (juce::uint8) 110) });

        for (int i = 0; i < 20; ++i)
            played.add(hostBlockSize, { juce::MidiMessage::channelPressureChange(2, 110) });

        played.add(hostBlockSize, { juce::MidiMessage::noteOff(2, 50) });
        EXPECT_EQ(render(played), RealtimeReport {});
        ASSERT_GT(outputPeak, 0.0f);

        processor->releaseResources();
        processor->prepareToPlay(sampleRate, hostBlockSize);

        HostBlocks after;
        after.addSilence(40);
        EXPECT_EQ(render(after), RealtimeReport {});
        EXPECT_EQ(outputPeak, 0.0f);
    }
}
