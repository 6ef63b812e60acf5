// Offline rendering of the whole instrument (the plug-in with a scripted synthesiser whose network
// plays 0.25 per voice), two minutes of a held chord of 16 notes at 48 kHz in blocks of 512, as a
// multiple of real time (counter "x_realtime"):
//   OfflineRender/renderer/pauses      the "AudioExportThread" as scripts run it: 60 ms pause
//                                      after each progress report (at most one per 90 ms)
//   OfflineRender/renderer/noPauses    the same thread without the pauses
//   OfflineRender/direct               the peer: the same blocks (lead-in, the minute, the tail)
//                                      handed to the plug-in's processBlock in a plain loop
// A render includes its start: the wait until the host's audio thread has silenced the voices,
// which the renderer checks every 400 ms.
// Before timing, the renderer's buffers and the loop's output are checked against each other and
// against the chord: 16 x 0.25 from the first sample to the note-offs on their raster, 0 after.
#include "bench/BenchMain.h"

#include "dsp_network/network/NodeParameter.h"
#include "frontend/FrontendProcessor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/api/AudioRenderer.h"
#include "scripting/api/MessageHolder.h"
#include "scripting/modules/ScriptSynth.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace mivo;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int noteLength = 120 * 48000;
constexpr int numNotes = 16;
constexpr float chordLevel = numNotes * 0.25f;

// An event in the last four blocks of a render moves onto the raster below the end: the note-off at
// the render's last sample plays 8 samples early.
constexpr int noteOffPosition = noteLength - 8;

/** The host's audio thread, asking for a block every 10 ms: it moves the kill state on, so a render
    gets the engine (its own blocks are silent while the render runs). */
struct HostThread : public juce::Thread
{
    explicit HostThread(FrontendProcessor& p) : juce::Thread("host audio"), processor(p) { startThread(); }
    ~HostThread() override { stopThread(2000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;

        while (! threadShouldExit())
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
            wait(10);
        }

        processor.getKillStateHandler().removeCurrentThreadAsAudioThread();
    }

    FrontendProcessor& processor;
};

struct RenderedInstrument
{
    RenderedInstrument()
    {
        auto* synth = new JavascriptSynthesiser(&processor, "synth", numNotes);
        processor.getMainSynthChain()->getHandler()->add(synth, nullptr);

        auto* net = synth->getOrCreate("net");
        net->createAndAdd("math.add", "a", juce::var("net"));
        net->getNodeWithId("a")->getParameterFromIndex(0)->setValueSync(0.25);

        processor.prepareToPlay(sampleRate, blockSize);
    }

    static MivoEvent event(const juce::MidiMessage& m, int timestamp)
    {
        MivoEvent e(m);
        e.setTimestamp(timestamp);
        return e;
    }

    juce::var eventList()
    {
        juce::Array<juce::var> list;

        for (int n = 0; n < numNotes; ++n)
        {
            for (const auto& e : { event(juce::MidiMessage::noteOn(1, 48 + n, (juce::uint8) 100), 0),
                                   event(juce::MidiMessage::noteOff(1, 48 + n), noteLength) })
            {
                auto* h = new ScriptingObjects::ScriptingMessageHolder(&owner);
                h->setMessage(e);
                list.add(juce::var(h));
            }
        }

        return list;
    }

    /** One render on the export thread, the host thread running; the finished renderer. */
    std::unique_ptr<AudioRenderer> render(bool pauses)
    {
        std::unique_ptr<AudioRenderer> renderer;
        AudioRenderer::startRender(renderer, &owner, &processor, eventList(), juce::var(), AudioRenderOptions { pauses });

        while (renderer->isThreadRunning())
            std::this_thread::sleep_for(std::chrono::microseconds(200));

        return renderer;
    }

    /** Until the host thread has the engine back after a render. */
    void waitForClearState()
    {
        while (processor.getKillStateHandler().getState() != MainController::KillStateHandler::Clear)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    /** The peer: the renderer's blocks in a plain loop; writes the rendered part into out. */
    void renderDirect(std::vector<float>& out)
    {
        const int numBlocks = noteLength / blockSize + (noteLength % blockSize != 0 ? 1 : 0);
        const int noteOff = noteOffPosition;
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;

        auto run = [&](int position, bool keep) {
            buffer.clear();
            midi.clear();

            for (int n = 0; n < numNotes; ++n)
            {
                if (position == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 48 + n, (juce::uint8) 100), 0);

                if (noteOff >= position && noteOff < position + blockSize)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 48 + n), noteOff - position);
            }

            processor.processBlock(buffer, midi);

            if (keep)
                std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize, out.begin() + position);
        };

        for (int i = 0; i < AudioRenderer::leadInBlocks; ++i)
            run(-1, false);

        for (int b = 0; b < numBlocks; ++b)
            run(b * blockSize, true);

        for (int i = 0; i < AudioRenderer::tailBlocks; ++i)
            run(-1, false);
    }

    ScriptEngineOwner owner;
    FrontendProcessor processor;
};

/** The renderer's channels and the loop's output both hold the chord exactly. */
bool rendersTheNote(RenderedInstrument& r)
{
    std::unique_ptr<AudioRenderer> renderer;

    {
        HostThread host(r.processor);
        renderer = r.render(false);
        r.waitForClearState();
    }

    // Without a host thread: the loop is the audio thread now.
    std::vector<float> direct((size_t) (noteLength + blockSize), -1.0f);
    r.renderDirect(direct);

    if (! renderer->hasCompleted() || renderer->getNumActualSamples() != noteLength || renderer->getNumChannels() != 2)
        return false;

    for (int c = 0; c < 2; ++c)
    {
        const float* rendered = renderer->getRenderedSamples(c)->getReadPointer();

        for (int i = 0; i < noteLength; ++i)
        {
            const float expected = i < noteOffPosition ? chordLevel : 0.0f;

            if (rendered[i] != expected || direct[(size_t) i] != expected)
                return false;
        }
    }

    return true;
}

void report(benchmark::State& state, double secondsRendered)
{
    state.counters["x_realtime"] = benchmark::Counter(secondsRendered * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void rendererWithPauses(benchmark::State& state)
{
    RenderedInstrument r;

    if (! rendersTheNote(r))
    {
        state.SkipWithError("the renderer and the loop do not play the chord");
        return;
    }

    HostThread host(r.processor);

    for (auto _ : state)
    {
        if (! r.render(true)->hasCompleted())
            state.SkipWithError("the render did not complete");

        state.PauseTiming();
        r.waitForClearState();
        state.ResumeTiming();
    }

    report(state, noteLength / sampleRate);
}

void rendererWithoutPauses(benchmark::State& state)
{
    RenderedInstrument r;
    HostThread host(r.processor);

    for (auto _ : state)
    {
        if (! r.render(false)->hasCompleted())
            state.SkipWithError("the render did not complete");

        state.PauseTiming();
        r.waitForClearState();
        state.ResumeTiming();
    }

    report(state, noteLength / sampleRate);
}

void directLoop(benchmark::State& state)
{
    RenderedInstrument r;
    std::vector<float> out((size_t) (noteLength + blockSize));

    for (auto _ : state)
        r.renderDirect(out);

    report(state, noteLength / sampleRate);
}
} // namespace

BENCHMARK(rendererWithPauses)->Name("OfflineRender/renderer/pauses")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(rendererWithoutPauses)->Name("OfflineRender/renderer/noPauses")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(directLoop)->Name("OfflineRender/direct")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
