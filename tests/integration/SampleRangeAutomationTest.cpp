// A host's lane on the sample range of the product's interface ("Sample Start", "Sample End",
// "Sample Loop"), played as a DAW plays it: the values arrive on the audio thread before the
// blocks they belong to, in real time at the pace of real time while the message thread runs,
// or in an offline bounce. The output never falls silent for a range change, the effects' tails
// included; a note that plays goes on; a note after the change plays the new range, in real time
// as in the bounce.

#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "frontend/FrontendProcessor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/view/ScriptedControlAudioParameter.h"
#include "tools/TinyKit.h"

#include "tools/expansion/PluginState.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
using namespace mivo;
using namespace mivo::expansion;
using mivo::test::RealtimeGuard;
using mivo::test::RealtimeReport;

constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;
constexpr int kick = 36;

ScriptedControlAudioParameter* hostParameter(FrontendProcessor& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
        if (auto* s = dynamic_cast<ScriptedControlAudioParameter*>(parameter); s != nullptr && s->getParameterID() == id)
            return s;

    return nullptr;
}

/** One lane: a point in every block from the first to the last, in a straight line. */
struct Lane
{
    const char* control;
    int firstBlock, lastBlock;
    float from, to;

    float valueAt(int block) const
    {
        if (lastBlock <= firstBlock)
            return from;

        return from + (to - from) * (float) (block - firstBlock) / (float) (lastBlock - firstBlock);
    }

    bool hasPointAt(int block) const { return block >= firstBlock && block <= lastBlock; }
};

struct Notes
{
    std::vector<int> on, off; // blocks with a note-on or note-off of the kick at their start
};

/** What a render gave: the output and each block's RMS. */
struct Render
{
    juce::AudioBuffer<float> output;
    std::vector<double> rms;
    RealtimeReport report;
    // What the first zone's sound plays at the end: start, end and loop.
    std::array<int, 3> range {};
    // How often the loading thread moved ranges during the render.
    int rangePasses = 0;

    int numSilentBlocksFrom(int first) const
    {
        int n = 0;

        for (size_t b = (size_t) first; b < rms.size(); ++b)
            n += rms[b] == 0.0 ? 1 : 0;

        return n;
    }

    /** The RMS of this render's difference from the other over the blocks, in dB of the other's RMS there. */
    double differenceDb(const Render& other, int firstBlock, int numBlocks) const
    {
        double diff = 0.0, level = 0.0;

        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = firstBlock * blockSize; i < (firstBlock + numBlocks) * blockSize; ++i)
            {
                const double a = output.getSample(c, i), b = other.output.getSample(c, i);
                diff += (a - b) * (a - b);
                level += b * b;
            }

        return level > 0.0 ? 10.0 * std::log10(juce::jmax(diff, 1.0e-30) / level) : 0.0;
    }
};

struct SampleRangeAutomation : public ::testing::Test
{
    void SetUp() override
    {
        kit.install(temp.folder);

        EffectChoice delay, reverb;
        ASSERT_TRUE(EffectChoice::parse("Delay", delay).wasOk());
        ASSERT_TRUE(EffectChoice::parse("Reverb:Mix=0.5,Size=0.9", reverb).wasOk());

        const auto file = temp.folder.getChildFile("state.bin");
        const auto written = PluginState::writeWithSampleMap(test::InstalledTinyKit::reference, file, false, { delay, reverb });
        ASSERT_TRUE(written.wasOk()) << written.getErrorMessage();
        ASSERT_TRUE(file.loadFileAsData(chunk));
    }

    /** A new instance with the state restored, as a host opens the project, set up for the mode. */
    std::unique_ptr<FrontendProcessor> openProject(bool offline)
    {
        std::unique_ptr<FrontendProcessor> p(createFrontendProcessorFromEmbeddedData());
        p->setNonRealtime(offline);
        p->prepareToPlay(sampleRate, blockSize);
        p->setStateInformation(chunk.getData(), (int) chunk.getSize());

        auto* sampler = dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(p->getMainSynthChain(), "Sampler"));
        EXPECT_NE(sampler, nullptr);

        if (sampler != nullptr)
            EXPECT_TRUE(test::pumpUntil([&] { return sampler->getNumZones() > 0 && ! sampler->hasPendingLoadJob(); }, 20000));

        // The interface's callbacks of the restore write the range on the scripting thread.
        test::pumpMessages(300);
        return p;
    }

    using Range = std::array<int, 3>;

    /** Renders the blocks on a thread of the host's (at the pace of real time unless offline) while
        this thread serves the messages; each block's lane points are set before it, on that thread.
        With settled, empty blocks go on after them until the first zone's range is one it accepts
        (a host value takes its way through the scripting and loading threads, slower on a loaded
        machine, and the audio thread takes the new range over at a block's start). */
    Render render(bool offline, int numBlocks, const Notes& notes, const std::vector<Lane>& lanes,
                  const std::function<bool(const Range&)>& settled = {})
    {
        auto p = openProject(offline);
        Render r;
        r.output.setSize(2, numBlocks * blockSize);
        r.output.clear();
        r.rms.assign((size_t) numBlocks, 0.0);

        std::vector<std::pair<const Lane*, ScriptedControlAudioParameter*>> automated;

        for (const auto& l : lanes)
        {
            auto* parameter = hostParameter(*p, l.control);
            EXPECT_NE(parameter, nullptr) << l.control;

            if (parameter != nullptr)
                automated.emplace_back(&l, parameter);
        }

        auto* sampler = dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(p->getMainSynthChain(), "Sampler"));
        const auto passes = [sampler] {
            auto* map = sampler != nullptr ? sampler->getSampleMap() : nullptr;
            return map != nullptr ? map->getNotifier().getNumStreamingPasses() : 0;
        };
        const int passesBefore = passes();
        const auto rangeNow = [sampler] {
            Range range {};

            if (auto* zone = sampler != nullptr ? sampler->getZone(0) : nullptr)
                if (const auto s = zone->holdSound(0))
                    range = { s->getSampleStart(), s->getSampleEnd(), s->isLoopEnabled() ? 1 : 0 };

            return range;
        };
        std::atomic<bool> done { false }, stop { false };

        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);

            // The first blocks set up what the thread keeps.
            for (int i = 0; i < 4; ++i)
            {
                buffer.clear();
                p->processBlock(buffer, midi);
            }

            const auto start = std::chrono::steady_clock::now();
            const auto blockTime = std::chrono::duration<double>((double) blockSize / sampleRate);
            RealtimeGuard guard;

            for (int b = 0; b < numBlocks; ++b)
            {
                midi.clear();

                for (int n : notes.on)
                    if (n == b)
                        midi.addEvent(juce::MidiMessage::noteOn(10, kick, (juce::uint8) 100), 0);

                for (int n : notes.off)
                    if (n == b)
                        midi.addEvent(juce::MidiMessage::noteOff(10, kick), 0);

                for (auto& [lane, parameter] : automated)
                    if (lane->hasPointAt(b))
                        parameter->setValue(lane->valueAt(b));

                buffer.clear();
                p->processBlock(buffer, midi);

                double sum = 0.0;

                for (int c = 0; c < 2; ++c)
                {
                    r.output.copyFrom(c, b * blockSize, buffer, c, 0, blockSize);

                    for (int i = 0; i < blockSize; ++i)
                        sum += (double) buffer.getSample(c, i) * (double) buffer.getSample(c, i);
                }

                r.rms[(size_t) b] = std::sqrt(sum / (2.0 * blockSize));

                if (! offline)
                    std::this_thread::sleep_until(start + (b + 1) * blockTime);
            }

            r.report = guard.report();
            done = true;

            for (int b = numBlocks; ! stop.load(); ++b)
            {
                midi.clear();
                buffer.clear();
                p->processBlock(buffer, midi);

                if (! offline)
                    std::this_thread::sleep_until(start + (b + 1) * blockTime);
            }
        });

        test::pumpUntil([&] { return done.load(); }, 120000);

        if (settled && ! test::pumpUntil([&] { return settled(rangeNow()); }, 20000))
        {
            juce::String where;

            for (auto& [lane, parameter] : automated)
                where << lane->control << " reads " << parameter->getValue() << "; ";

            const auto range = rangeNow();
            ADD_FAILURE() << "the range never became the one expected: " << where << "the first zone plays "
                          << range[0] << ".." << range[1] << ", loop " << range[2];
        }

        // What the lane's last point gave has reached the sound by now.
        test::pumpMessages(200);
        stop = true;
        audio.join();

        r.rangePasses = passes() - passesBefore;
        r.range = rangeNow();

        p->releaseResources();
        return r;
    }

    test::ScopedTempFolder temp;
    test::InstalledTinyKit kit;
    juce::MemoryBlock chunk;
};

Notes everySixBlocks(int numBlocks)
{
    Notes n;

    for (int b = 0; b < numBlocks; b += 6)
    {
        n.on.push_back(b);
        n.off.push_back(b + 3);
    }

    return n;
}
} // namespace

// A lane that moves for a hundred blocks or a switch that flips: the hits every six blocks and the
// tails of the delay and the reverb sound through every block, as with a lane of the master gain.
// The range costs work only when it changes: a lane that stays where the range is moves nothing.
TEST_F(SampleRangeAutomation, ARangeLaneInRealTimeNeverSilencesTheOutput)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << "the real-time guard is not built into sanitizer builds";

    constexpr int numBlocks = 160;

    const struct
    {
        const char* name;
        Lane lane;
        bool movesRange;
    } cases[] = {
        { "Master Gain moving (no range)", { "MasterGainFader", 20, 120, 0.7f, 0.3f }, false },
        { "Sample Start still at its value", { "SampleStartKnob", 20, 120, 0.0f, 0.0f }, false },
        { "Sample Start moving", { "SampleStartKnob", 20, 120, 0.0f, 0.3f }, true },
        { "Sample End moving", { "SampleEndKnob", 20, 120, 1.0f, 0.7f }, true },
        { "Sample Loop switched on", { "LoopButton", 20, 20, 1.0f, 1.0f }, true },
        { "Sample Start set once", { "SampleStartKnob", 20, 20, 0.2f, 0.2f }, true },
    };

    Range initialRange {};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto moved = [&](const Range& range) { return ! c.movesRange || range != initialRange; };
        const auto r = render(false, numBlocks, everySixBlocks(numBlocks), { c.lane }, moved);

        if (juce::String(c.lane.control) == "MasterGainFader")
            initialRange = r.range;

        EXPECT_EQ(r.numSilentBlocksFrom(0), 0);
        EXPECT_TRUE(r.report.isClean()) << r.report.describe();
        EXPECT_EQ(r.range != initialRange, c.movesRange) << "start " << r.range[0] << ", end " << r.range[1] << ", loop " << r.range[2];
        EXPECT_EQ(r.rangePasses > 0, c.movesRange) << r.rangePasses << " passes";
    }
}

// A held note plays on through a change of its range: the blocks after the change sound as they
// do without it, until the next note.
TEST_F(SampleRangeAutomation, ANotePlayingThroughARangeChangeGoesOn)
{
    constexpr int numBlocks = 60;
    const Notes held { { 4 }, { 56 } };

    const auto plain = render(false, numBlocks, held, {});
    ASSERT_EQ(plain.numSilentBlocksFrom(4), 0);

    for (const auto& lane : { Lane { "SampleStartKnob", 8, 8, 0.5f, 0.5f }, Lane { "SampleEndKnob", 8, 8, 0.3f, 0.3f },
                              Lane { "LoopButton", 8, 8, 1.0f, 1.0f }, Lane { "SampleStartKnob", 8, 40, 0.0f, 0.4f } })
    {
        SCOPED_TRACE(juce::String(lane.control) + " from block " + juce::String(lane.firstBlock) + " to " + juce::String(lane.lastBlock));
        const auto changed = render(false, numBlocks, held, { lane }, [&](const Range& range) { return range != plain.range; });

        EXPECT_EQ(changed.numSilentBlocksFrom(4), 0);
        EXPECT_LT(changed.differenceDb(plain, 4, 50), -60.0) << "the held note sounds as without the change";
        EXPECT_NE(changed.range, plain.range) << "the range moved";
    }
}

// The note after a change plays the new range, in real time as in the bounce; without the change
// it sounds otherwise. The bounce moves the zones once for a change.
TEST_F(SampleRangeAutomation, ANoteAfterARangeChangePlaysTheNewRangeInRealTimeAsOffline)
{
    constexpr int numBlocks = 70;
    const Notes later { { 40 }, { 66 } };

    const struct
    {
        const char* name;
        Lane lane;
    } cases[] = {
        { "Sample Start", { "SampleStartKnob", 10, 10, 0.5f, 0.5f } },
        { "Sample End", { "SampleEndKnob", 10, 10, 0.05f, 0.05f } },
    };

    const auto unchanged = render(true, numBlocks, later, {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto offline = render(true, numBlocks, later, { c.lane });
        const auto realtime = render(false, numBlocks, later, { c.lane });

        EXPECT_EQ(realtime.numSilentBlocksFrom(40), 0);
        EXPECT_GT(offline.differenceDb(unchanged, 40, 25), -20.0) << "the range changes the note";
        EXPECT_EQ(offline.rangePasses, 1) << "the bounce moves the zones once for the change, not once for each position";
        EXPECT_LT(realtime.differenceDb(offline, 40, 25), -60.0) << "real time sounds as the bounce";
    }
}
