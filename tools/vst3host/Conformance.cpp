/*
 * Runs a series of checks against the IComponent and IAudioProcessor interfaces of a plug-in that
 * JUCE has already loaded. runConformance takes the component away from the JUCE wrapper, fetches
 * both interfaces and hands them to one Checker, which the checks share. A processing check
 * typically calls start, sends blocks through process, calls stop and reports through check, which
 * folds the result into the overall answer. Notes and parameter changes travel in small host-side
 * lists that implement the SDK's interfaces. The component keeps its state from one check to the
 * next, so their order matters.
 */
#include "Conformance.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's Linux message loop step: the plug-in's messages go on while the run waits for it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace mivo::host
{
namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

/** Reference counting for the few host-side objects handed to the component. The objects live
    on the stack of the check; the count only has to be honest. */
template <class Interface>
class HostObject : public Interface
{
public:
    virtual ~HostObject() = default;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        // A request for the list's own interface or for FUnknown gets this object, with a
        // reference added for the caller. Any other iid gets null and kNoInterface.
        if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            this->addRef();
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // Both answer the new count. Reaching 0 deletes nothing, because the stack or a unique_ptr
    // owns the object; a reference held by the plug-in does not prolong its life.
    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }
    uint32 PLUGIN_API release() override { return (uint32) --refCount; }

private:
    // Starts at 1 for the owner's own reference. Atomic, because one of the checks processes on a
    // second thread and the count may be touched from there.
    std::atomic<int> refCount { 1 };
};

class ParamQueue : public HostObject<IParamValueQueue>
{
public:
    explicit ParamQueue(ParamID p) : id(p) {}

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override
    {
        // The index comes from the plug-in, so it is tested before the cast to size_t, which would
        // turn -1 into a huge position.
        if (index < 0 || index >= (int32) points.size())
            return kInvalidArgument;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override
    {
        // Points are appended and not sorted, so the caller has to add them with rising offsets,
        // as runConformance does with 0, n / 2 and n - 1.
        index = (int32) points.size();
        points.emplace_back(sampleOffset, value);
        return kResultOk;
    }

    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
};

class ParamChanges : public HostObject<IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        // An index out of range answers null; a valid one answers a pointer that this list still
        // owns.
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }

    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override
    {
        index = (int32) queues.size();
        queues.push_back(std::make_unique<ParamQueue>(id));
        return queues.back().get();
    }

    // Held by pointer so that a queue stays at its address when the vector grows: addParameterData
    // hands out raw pointers that have to remain valid while further parameters are added.
    std::vector<std::unique_ptr<ParamQueue>> queues;
};

class Events : public HostObject<IEventList>
{
public:
    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent(int32 index, Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kInvalidArgument;

        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent(Event& e) override
    {
        events.push_back(e);
        return kResultOk;
    }

    // Appends to what is there, so a list reused for another block has to be cleared first. The
    // offset must lie inside the block the list is sent with.
    void addNote(bool on, int32 offset, int16 pitch)
    {
        Event e {};
        e.sampleOffset = offset;
        e.type = on ? Event::kNoteOnEvent : Event::kNoteOffEvent;

        if (on)
        {
            e.noteOn.channel = 0;
            e.noteOn.pitch = pitch;
            e.noteOn.velocity = 0.8f;
            // -1 means that the host gives no note id; the plug-in then pairs the note-off with
            // its note-on by channel and pitch.
            e.noteOn.noteId = -1;
        }
        else
        {
            e.noteOff.channel = 0;
            e.noteOff.pitch = pitch;
            e.noteOff.velocity = 0.0f;
            e.noteOff.noteId = -1;
        }

        events.push_back(e);
    }

    std::vector<Event> events;
};

// Keeps plain references and adds no count of its own, so both interfaces have to outlive the
// calls made through it. runConformance releases the processor after the last of them.
class Checker
{
public:
    Checker(IComponent& c, IAudioProcessor& p, double rate, int maxBlock)
        : component(c), processor(p), sampleRate(rate), maxBlockSize(maxBlock)
    {
    }

    bool check(const juce::String& name, bool passed, const juce::String& detail = {})
    {
        std::cout << "conformance " << name << ": " << (passed ? "ok" : "FAILED " + detail) << std::endl;
        // Sticky: one failed check keeps the whole run failed, while the later checks still run
        // and print their lines.
        allPassed = allPassed && passed;
        return passed;
    }

    // Has to be called while the component is inactive, which is why start calls it before
    // setActive. Later blocks must not exceed blockSize.
    tresult setup(int blockSize)
    {
        ProcessSetup s {};
        s.processMode = kRealtime;
        s.symbolicSampleSize = kSample32;
        s.maxSamplesPerBlock = blockSize;
        s.sampleRate = sampleRate;
        return processor.setupProcessing(s);
    }

    /** One block; answers false when the output is not finite or a channel flagged silent is not. */
    bool process(int numSamples, IParameterChanges* params = nullptr, IEventList* events = nullptr,
                 juce::String* problem = nullptr)
    {
        const int n = juce::jmax(0, numSamples);
        // At least one sample is allocated even for a block of none, so the channel pointers are
        // valid when n is 0. The values are far from zero, so a channel that is flagged silent but
        // left unwritten fails the test below.
        left.assign((size_t) juce::jmax(1, n), 0.5f); // garbage the plug-in must overwrite
        right.assign((size_t) juce::jmax(1, n), -0.5f);
        float* channels[2] = { left.data(), right.data() };

        AudioBusBuffers out {};
        out.numChannels = 2;
        out.silenceFlags = 0;
        out.channelBuffers32 = channels;

        ProcessContext context {};
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        context.projectTimeSamples = position;

        ProcessData data {};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        data.numInputs = 0;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputParameterChanges = params;
        data.inputEvents = events;
        data.processContext = &context;

        const auto result = processor.process(data);
        // Counted across all checks and not set back on a restart, so the plug-in sees the project
        // time run on.
        position += n;
        // Cleared before the result is looked at: after a refused block or a block of none the
        // peak reads 0 and not the value of an earlier block.
        lastPeak = 0.0f;

        if (result != kResultOk)
        {
            if (problem != nullptr)
                *problem = "process returned " + juce::String((int) result);
            return false;
        }

        for (int c = 0; c < 2; ++c)
        {
            // Bit c stands for channel c: flags of 2 declare channel 1 silent and leave channel 0
            // as an ordinary one.
            const bool flaggedSilent = (out.silenceFlags & ((uint64) 1 << c)) != 0;

            for (int i = 0; i < n; ++i)
            {
                const float v = channels[c][i];

                lastPeak = std::max(lastPeak, std::abs(v));

                // The comparison with zero is exact, so even a tiny residue in a channel flagged
                // silent counts as a failure. The first bad sample ends the scan, and the message
                // names its channel and index.
                if (! std::isfinite(v) || (flaggedSilent && v != 0.0f))
                {
                    if (problem != nullptr)
                        *problem = "channel " + juce::String(c) + " sample " + juce::String(i) + " = " + juce::String(v)
                                   + (flaggedSilent ? " while flagged silent" : "");
                    return false;
                }
            }
        }

        return true;
    }

    // The && chain keeps the order setup, activation, processing, and stops at the first refusal.
    // For setProcessing just kInternalError counts as a failure, because a plug-in may answer
    // kNotImplemented there and still work.
    bool start(int blockSize)
    {
        return setup(blockSize) == kResultOk && component.setActive(true) == kResultOk
               && processor.setProcessing(true) != kInternalError;
    }

    // Undoes start in reverse order. The answers are ignored, so it can also follow a start that
    // failed halfway.
    void stop()
    {
        processor.setProcessing(false);
        component.setActive(false);
    }

    IComponent& component;
    IAudioProcessor& processor;
    const double sampleRate;
    const int maxBlockSize;
    TSamples position = 0;
    float lastPeak = 0.0f; // of the last block's output
    bool allPassed = true;
    std::vector<float> left, right;
};
} // namespace

bool runConformance(juce::AudioPluginInstance& plugin, double sampleRate, int maxBlockSize)
{
    // The wrapper has to let go first: the checks below call setup and activation themselves and
    // begin with an inactive component.
    plugin.releaseResources();

    // JUCE hands out the component through a visitor. The pointer stays null for a plug-in that is
    // not VST3, and no reference is added here, so none is released at the end.
    struct ComponentOf : public juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        IComponent* component = nullptr;
    } visitor;

    plugin.getExtensions(visitor);
    auto* component = visitor.component;

    if (component == nullptr)
    {
        std::cout << "conformance component: FAILED no VST3 component" << std::endl;
        return false;
    }

    IAudioProcessor* rawProcessor = nullptr;

    // A successful query adds a reference, which the release at the end of the function gives
    // back.
    if (component->queryInterface(IAudioProcessor::iid, (void**) &rawProcessor) != kResultOk || rawProcessor == nullptr)
    {
        std::cout << "conformance component: FAILED no audio processor interface" << std::endl;
        return false;
    }

    Checker c(*component, *rawProcessor, sampleRate, maxBlockSize);

    // Bus layout and activation, with indices and kinds that do not exist.
    {
        const bool counts = component->getBusCount(kAudio, kOutput) == 1 && component->getBusCount(kAudio, kInput) == 0
                            && component->getBusCount(kEvent, kInput) == 1;
        c.check("bus counts", counts);

        BusInfo info {};
        const bool outputInfo = component->getBusInfo(kAudio, kOutput, 0, info) == kResultOk && info.channelCount == 2;
        // With one audio output and no audio input, output 1, output -1 and input 0 do not exist,
        // so each of them has to be refused.
        const bool badInfo = component->getBusInfo(kAudio, kOutput, 1, info) != kResultOk
                             && component->getBusInfo(kAudio, kOutput, -1, info) != kResultOk
                             && component->getBusInfo(kAudio, kInput, 0, info) != kResultOk;
        c.check("bus info", outputInfo && badInfo);

        const bool valid = component->activateBus(kAudio, kOutput, 0, true) == kResultOk
                           && component->activateBus(kEvent, kInput, 0, true) == kResultOk;
        const bool invalid = component->activateBus(kAudio, kOutput, 1, true) != kResultOk
                             && component->activateBus(kAudio, kOutput, -1, true) != kResultOk
                             && component->activateBus(kAudio, kInput, 0, true) != kResultOk
                             && component->activateBus(kEvent, kInput, 7, true) != kResultOk
                             && component->activateBus(kEvent, kOutput, 0, true) != kResultOk;
        c.check("bus activation", valid && invalid);

        SpeakerArrangement mono = SpeakerArr::kMono;
        SpeakerArrangement stereo = SpeakerArr::kStereo;
        SpeakerArrangement current = 0;
        // The refused mono request must leave the layout as it was, so the current arrangement is
        // read back before stereo is offered.
        const bool refusesMono = rawProcessor->setBusArrangements(nullptr, 0, &mono, 1) != kResultOk;
        const bool keepsStereo = rawProcessor->getBusArrangement(kOutput, 0, current) == kResultOk && current == stereo;
        const bool acceptsStereo = rawProcessor->setBusArrangements(nullptr, 0, &stereo, 1) == kResultOk;
        const bool badArrangementIndex = rawProcessor->getBusArrangement(kOutput, 3, current) != kResultOk;
        c.check("bus arrangements", refusesMono && keepsStereo && acceptsStereo && badArrangementIndex);

        c.check("sample sizes", rawProcessor->canProcessSampleSize(kSample32) == kResultTrue);
    }

    // State transitions out of order must be answered, never crash or leave the component broken.
    {
        rawProcessor->setProcessing(true); // not active yet
        rawProcessor->setProcessing(false);
        component->setActive(false); // already inactive
        // The answers to the misplaced calls around it are not judged. What counts is that this
        // setup succeeds and that both blocks below come out right.
        const bool setupOk = c.setup(maxBlockSize) == kResultOk;
        component->setActive(true);
        component->setActive(true); // twice
        rawProcessor->setProcessing(true);
        rawProcessor->setProcessing(true);
        juce::String problem;
        const bool processes = c.process(maxBlockSize, nullptr, nullptr, &problem);
        component->setActive(false); // while processing
        component->setActive(true);
        // No setProcessing(true) follows the second activation, and the block still has to be
        // processed.
        const bool processesAgain = c.process(maxBlockSize, nullptr, nullptr, &problem);
        c.stop();
        c.check("state transitions", setupOk && processes && processesAgain, problem);
    }

    // Blocks of every size up to the maximum, and blocks of none (a parameter flush), on a thread
    // that did not activate the component.
    {
        c.start(maxBlockSize);
        juce::String problem;
        bool ok = true;

        // ok and problem are shared by reference without a lock. That holds because this thread is
        // the one user of them until join returns.
        std::thread audioThread([&]() {
            // The fixed seed makes the block sizes and note offsets repeat from run to run for the
            // same maximum size.
            std::mt19937 random(7);
            Events notes;
            int blocks = 0;

            // Sizes above the maximum are clipped: with a maximum of 256, the last three entries
            // all become 256.
            for (int size : { 1, 7, 8, 9, 63, 64, 100, 500, 511, 512 })
                ok = ok && c.process(juce::jmin(size, maxBlockSize), nullptr, nullptr, &problem);

            for (; blocks < 300 && ok; ++blocks)
            {
                const int size = (int) (random() % (unsigned) (maxBlockSize + 1)); // 0 included
                notes.events.clear();

                if (size > 0 && blocks % 5 == 0)
                    notes.addNote(true, (int32) (random() % (unsigned) size), (int16) (48 + blocks % 24));
                // Ends the note started two blocks earlier: block 25 starts pitch 48 + 25 % 24 =
                // 49, and block 27 ends 48 + (27 - 2) % 24 = 49. When either block has size 0 its
                // event is left out.
                if (size > 0 && blocks % 5 == 2)
                    notes.addNote(false, 0, (int16) (48 + (blocks - 2) % 24));

                ok = c.process(size, nullptr, &notes, &problem);
            }
        });

        audioThread.join();
        c.stop();
        c.check("variable blocks on another thread", ok, problem);
    }

    // Without notes the output is silence; a channel flagged silent must hold zeros.
    {
        c.start(maxBlockSize);
        juce::String problem;
        bool ok = true;

        for (int i = 0; i < 50 && ok; ++i)
            ok = c.process(maxBlockSize, nullptr, nullptr, &problem);

        c.stop();
        c.check("silence flags", ok, problem);
    }

    // Hosts deactivate and activate every plug-in before an export: held notes, and whatever they
    // rang into, must not sound after the activation, nor before the next note arrives. Before the
    // parameter changes, which leave the plug-in bypassed.
    {
        juce::String problem;
        bool ok = c.start(maxBlockSize);
        Events notes;

        for (int16 pitch : { 36, 38, 48, 60 })
            notes.addNote(true, 0, pitch);

        // The instrument may still be loading what it plays: the notes come again until they sound.
        const int blocksPerSecond = juce::jmax(1, (int) (sampleRate / juce::jmax(1, maxBlockSize)));
        // Measured on the clock and not in blocks, because these blocks run faster than real time
        // and loading takes real time.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;
        bool sounded = false;

        for (int block = 0; ok && ! sounded && juce::Time::getMillisecondCounterHiRes() < deadline; ++block)
        {
            // The chord goes in with blocks 0, 50, 100 and so on until a block has a peak above 0.
            ok = c.process(maxBlockSize, nullptr, block % 50 == 0 ? &notes : nullptr, &problem);
            sounded = c.lastPeak > 0.0f;

            // Pending messages are handled one per block, as loading may depend on them. The short
            // sleep is taken when the queue was empty, so the loop does not spin.
            if (! sounded && ! juce::dispatchNextMessageOnSystemQueue(true))
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }

        // A little more, and the instrument still sounds when the host deactivates it.
        for (int block = 0; ok && sounded && block < blocksPerSecond / 20; ++block)
            ok = c.process(maxBlockSize, nullptr, nullptr, &problem);

        // Judged anew on the last block: a sound that died away in the meantime would prove
        // nothing about the reset.
        sounded = sounded && c.lastPeak > 0.0f;

        c.stop();
        ok = ok && c.start(maxBlockSize);

        // At 48000 Hz and 512 samples blocksPerSecond is 93, so 47 blocks, about half a second,
        // are listened to. The added 1 keeps at least one block when blocksPerSecond is 1.
        for (int block = 0; ok && block < blocksPerSecond / 2 + 1; ++block)
        {
            ok = c.process(maxBlockSize, nullptr, nullptr, &problem);

            if (ok && c.lastPeak != 0.0f)
            {
                ok = false;
                problem = "block " + juce::String(block) + " after the activation has a peak of "
                          + juce::String(juce::Decibels::gainToDecibels(c.lastPeak), 1) + " dBFS";
            }
        }

        c.stop();
        // When nothing sounded before the deactivation the name says so, since silence afterwards
        // is then weaker evidence.
        c.check(sounded ? "reset on deactivation" : "reset on deactivation (nothing sounding before)", ok, problem);
    }

    // Parameter changes at points inside the block, for every parameter the plug-in has.
    {
        c.start(maxBlockSize);
        juce::String problem;
        bool ok = true;
        const int n = juce::jmax(8, maxBlockSize);
        ParamChanges changes;

        for (auto* p : plugin.getParameters())
        {
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            {
                int32 index = 0;
                // The parameter's id is a string holding the VST3 number, so it is parsed and
                // narrowed to a ParamID.
                auto* queue = changes.addParameterData((ParamID) hosted->getParameterID().getLargeIntValue(), index);
                int32 pointIndex = 0;
                // For n = 512 the points are 0.0 at sample 0, 0.5 at 256 and 1.0 at 511. Every
                // parameter therefore ends at its maximum, which later checks inherit.
                queue->addPoint(0, 0.0, pointIndex);
                queue->addPoint(n / 2, 0.5, pointIndex);
                queue->addPoint(n - 1, 1.0, pointIndex);
            }
        }

        // The last block has no changes and shows that the plug-in still processes with the values
        // it was left with.
        ok = c.process(n, &changes, nullptr, &problem) && c.process(0, &changes, nullptr, &problem)
             && c.process(n, nullptr, nullptr, &problem);
        c.stop();
        c.check("parameter changes inside the block (" + juce::String((int) changes.queues.size()) + " parameters)", ok,
                problem);
    }

    // Suspend and resume many times, processing in between.
    {
        juce::String problem;
        bool ok = true;

        for (int i = 0; i < 25 && ok; ++i)
        {
            // A block never exceeds the size announced in the setup: that is the host's side of the contract.
            const int announced = i % 2 == 0 ? maxBlockSize : juce::jmax(1, maxBlockSize / 3);
            ok = c.start(announced);
            // With a maximum of 512 the first rounds announce 512, 170, 512, 170 and process 512,
            // 85, 170, 42 samples.
            ok = ok && c.process(juce::jmax(1, announced / (1 + i % 4)), nullptr, nullptr, &problem);
            c.stop();
        }

        c.check("repeated suspend and resume", ok, problem);
    }

    rawProcessor->release();
    return c.allPassed;
}
} // namespace mivo::host
