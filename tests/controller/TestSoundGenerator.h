/*
 * Gives controller tests a root chain with predictable output, plus a controller and a play head
 * to run it in. Each block's length and events are recorded under a lock, then the block is
 * rendered in pieces split at the event timestamps, so a note change lands on its own sample. Note
 * starts, finished fades and resets keep one voice count, which the chain reports as its activity.
 * Taking the records also empties them.
 */
#pragma once

#include "controller/BlockSizeAdapter.h"
#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/events/MivoEventBuffer.h"

#include <array>
#include <mutex>
#include <vector>

namespace mivo::test
{
/** A small sound generator for the controller's tests: one voice per note that adds a
    constant level and fades out linearly on release, plus an optional pilot ramp that makes
    every rendered sample distinguishable, so tests can check that output is contiguous. */
class TestSoundGenerator : public ModulatorSynthChain
{
public:
    static constexpr float voiceLevel = 0.25f;

    struct ReceivedEvent
    {
        // Index into the block lengths recorded since takeBlockLengths was last called; taking the
        // lengths restarts the numbering, taking the events does not.
        int block;
        int blockLength;
        MivoEvent event;
    };

    explicit TestSoundGenerator(MainController* mc) : ModulatorSynthChain(mc, "Test Root")
    {
        received.reserve(4096);
        blockLengths.reserve(4096);
    }

    // Repeats after 4093 samples and never gives 0: index 0 gives 1/8192, index 4092 about 0.4996,
    // index 4093 gives 1/8192 again. A gap or a repeated sample therefore shows up in the output.
    static float pilotValue(int64_t sampleIndex) noexcept { return float(sampleIndex % 4093 + 1) / 8192.0f; }

    void renderNextBlock(juce::AudioBuffer<float>& buffer, const MivoEventBuffer& events) override
    {
        const int n = buffer.getNumSamples();
        {
            std::lock_guard<std::mutex> sl(recordLock);
            blockLengths.push_back(n);

            for (const auto& e : events)
                received.push_back({ int(blockLengths.size()) - 1, n, e });
        }

        int pos = 0;

        for (const auto& e : events)
        {
            // Renders up to the event before applying it: a note-on at 10 leaves samples 0 to 9
            // without the voice.
            renderRange(buffer, pos, e.getTimestamp());
            // Keeps pos from moving back if a timestamp is lower than the one before, which would
            // render samples twice.
            pos = juce::jmax(pos, e.getTimestamp());
            handleEvent(e);
        }

        renderRange(buffer, pos, n);
    }

    bool areVoicesActive() const override { return numActive.load() > 0; }

    // Starts fades rather than silencing: voices count as active until enough further samples are
    // rendered.
    void killAllVoices() override
    {
        ++numKills;
        for (auto& v : voices)
            if (v.active && ! v.releasing)
                startRelease(v);
    }

    void resetAllVoices() override
    {
        ++numResets;
        for (auto& v : voices)
            v = {};
        numActive = 0;
    }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override
    {
        preparedRate = sampleRate;
        preparedBlock = samplesPerBlock;
        ++numPrepares;
    }

    std::vector<ReceivedEvent> takeReceived()
    {
        std::lock_guard<std::mutex> sl(recordLock);
        // Copying and then clearing keeps the reserved capacity in place for the render call.
        auto r = received;
        received.clear();
        return r;
    }

    std::vector<int> takeBlockLengths()
    {
        std::lock_guard<std::mutex> sl(recordLock);
        auto r = blockLengths;
        blockLengths.clear();
        return r;
    }

    std::atomic<bool> pilot { false };
    // Must stay the same while a voice fades, since the countdown starts from it and each sample's
    // gain divides by it.
    std::atomic<int> releaseSamples { 64 };
    std::atomic<int> numKills { 0 }, numResets { 0 }, numPrepares { 0 };
    double preparedRate = 0.0;
    int preparedBlock = 0;

private:
    struct Voice
    {
        bool active = false, releasing = false;
        int remaining = 0;
    };

    void startRelease(Voice& v)
    {
        v.releasing = true;
        // At least one sample, because a voice is freed and uncounted at the end of its fade.
        v.remaining = juce::jmax(1, releaseSamples.load());
    }

    void handleEvent(const MivoEvent& e)
    {
        if (e.isNoteOn())
        {
            auto& v = voices[size_t(e.getNoteNumber() & 127)];
            // Retriggering a sounding or fading note restarts it at full level without counting it
            // twice.
            if (! v.active)
                ++numActive;
            v = { true, false, 0 };
        }
        else if (e.isNoteOff())
        {
            auto& v = voices[size_t(e.getNoteNumber() & 127)];
            if (v.active && ! v.releasing)
                startRelease(v);
        }
        else if (e.isAllNotesOff())
        {
            for (auto& v : voices)
                if (v.active && ! v.releasing)
                    startRelease(v);
        }
    }

    void renderRange(juce::AudioBuffer<float>& buffer, int start, int end)
    {
        for (int i = start; i < end; ++i)
        {
            float v = pilot.load() ? pilotValue(pilotCounter++) : 0.0f;

            for (auto& voice : voices)
            {
                if (! voice.active)
                    continue;

                if (voice.releasing)
                {
                    // With 64 release samples the fade runs from 0.25 × 64/64 down to 0.25 × 1/64,
                    // about 0.004, and the voice is freed after that last step.
                    v += voiceLevel * float(voice.remaining) / float(juce::jmax(1, releaseSamples.load()));

                    if (--voice.remaining <= 0)
                    {
                        voice = {};
                        --numActive;
                    }
                }
                else
                    v += voiceLevel;
            }

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.addSample(c, i, v);
        }
    }

    std::array<Voice, 128> voices {};
    std::atomic<int> numActive { 0 };
    int64_t pilotCounter = 0;

    std::mutex recordLock;
    std::vector<ReceivedEvent> received;
    std::vector<int> blockLengths;
};

/** A controller with the test generator as its root chain. */
struct TestController : public MainController
{
    TestController() : chain(this) { chain.setReadyToProcess(true); }
    // Runs before the chain member is destroyed, so the shutdown state is set while the chain
    // still exists.
    ~TestController() override { getKillStateHandler().setState(KillStateHandler::ShutDown); }

    ModulatorSynthChain* getMainSynthChain() override { return &chain; }
    const ModulatorSynthChain* getMainSynthChain() const override { return &chain; }
    juce::AudioPlayHead* getHostPlayHead() override { return playHead; }

    TestSoundGenerator chain;
    juce::AudioPlayHead* playHead = nullptr;
};

/** A host play head the test sets by hand. */
struct TestPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        std::lock_guard<std::mutex> sl(lock);
        return info;
    }

    void set(const juce::Optional<PositionInfo>& newInfo)
    {
        std::lock_guard<std::mutex> sl(lock);
        info = newInfo;
    }

    mutable std::mutex lock;
    juce::Optional<PositionInfo> info;
};
} // namespace mivo::test
