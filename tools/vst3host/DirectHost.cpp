/*
 * Loads a VST3 module with dlopen and works through a list of text steps against it, using the
 * SDK's interfaces directly. runDirect makes one DirectHost, calls load, then runStep until a step
 * fails, and finish in every case. runStep parses a step and lets perform carry it out, on the
 * calling thread or on a ProcessThread while the caller waits, so the host's steps never overlap.
 * A Player holds one instance, and the selected number decides which players a step touches. The
 * end follows a strict order: instances, factory, ModuleExit, dlclose, host object.
 */
#include "DirectHost.h"

#include "MinimalHost.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace mivo::host
{
namespace
{
using namespace mivo::minimalhost;

/** The note-ons of one block, all at its start. */
struct NoteOns : public HostObject<vst::IEventList>
{
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { return answer(iid, vst::IEventList_iid, obj); }
    Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }

    tresult PLUGIN_API getEvent(Steinberg::int32 index, vst::Event& e) override
    {
        // Tested before the cast to size_t, which would turn a negative index into a huge
        // position.
        if (index < 0 || index >= (Steinberg::int32) events.size())
            return Steinberg::kInvalidArgument;

        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent(vst::Event& e) override
    {
        events.push_back(e);
        return kResultOk;
    }

    void add(int pitch)
    {
        // The zeroed event leaves the sample offset, the bus and the channel at 0, so just the
        // differing fields are set.
        vst::Event e {};
        e.type = vst::Event::kNoteOnEvent;
        e.noteOn.pitch = (Steinberg::int16) pitch;
        e.noteOn.velocity = 0.8f;
        e.noteOn.noteId = -1;
        events.push_back(e);
    }

    std::vector<vst::Event> events;
};

/** One instance with its processor face and what the host knows of its state. */
struct Player
{
    Player(Steinberg::IPluginFactory& factory, const Steinberg::TUID classId, HostApplication& host)
        : instance(factory, classId, host)
    {
        // Leaves processor null after a failed creation. The create step tests both created and
        // processor before it counts the instance as made.
        if (! instance.created)
            return;

        processor = queryOrNull<vst::IAudioProcessor>(instance.component, vst::IAudioProcessor_iid);
        instance.component->activateBus(vst::kAudio, vst::kOutput, 0, true);
        instance.component->activateBus(vst::kEvent, vst::kInput, 0, true);
        // At least one buffer is kept even when the instance reports no output channels, so a
        // block has a channel to point to.
        channels.resize((size_t) std::max(1, instance.shape.outputChannels));
    }

    /** How a host ends with its instances. */
    enum class Ending
    {
        componentFirst, // the component terminated and released, then the controller
        sdk,            // both terminated, then both released, as the SDK's own host does
        kept            // as sdk, but the host keeps one reference to the component for good, as a
                        // host does that takes one more than it gives back (the SDK's harness)
    };

    /** Processing and activation end, the connection goes, then both sides as the ending says. */
    void end(Ending ending)
    {
        // teardown calls this with the wanted ending, and the destructor then calls it again with
        // componentFirst. The second call has to do nothing: active may still be true while the
        // component pointer is already null.
        if (ended)
            return;

        ended = true;

        if (processor != nullptr)
        {
            // Sent whether or not processing was ever switched on. The processor reference goes
            // before the component is terminated.
            processor->setProcessing(false);
            processor->release();
            processor = nullptr;
        }

        auto& i = instance;

        // Set by a successful active step alone, so an instance that was never activated gets no
        // setActive(false).
        if (active)
            i.component->setActive(false);

        // Each side is told to drop the other while both are still alive; only then are the two
        // connection points released.
        if (i.componentPoint != nullptr && i.controllerPoint != nullptr)
        {
            i.componentPoint->disconnect(i.controllerPoint);
            i.controllerPoint->disconnect(i.componentPoint);
        }

        release(i.componentPoint);
        release(i.controllerPoint);
        terminate(i.component);

        // With componentFirst the component's reference is gone before the controller is
        // terminated, and the release further down finds null. With sdk it stays until both sides
        // have been terminated.
        if (ending == Ending::componentFirst)
            release(i.component);

        terminate(i.controller);

        if (ending == Ending::kept)
            i.component = nullptr; // never released: the instance outlives the module's exit

        release(i.component);
        release(i.controller);
    }

    ~Player() { end(Ending::componentFirst); }

    template <typename Interface>
    static void terminate(Interface* p)
    {
        if (p != nullptr)
            p->terminate();
    }

    template <typename Interface>
    static void release(Interface*& p)
    {
        // The pointer is cleared before release runs, so a repeated call on the same pointer does
        // nothing.
        if (p != nullptr)
            std::exchange(p, nullptr)->release();
    }

    Instance instance;
    vst::IAudioProcessor* processor = nullptr;
    // One buffer for each output channel, resized to the block at hand in DirectHost::process.
    std::vector<std::vector<float>> channels;
    // Project time of this instance in samples. It runs on over several play and render steps.
    Steinberg::int64 position = 0;
    bool active = false, ended = false;
};

/** The host's own audio thread: the steps given to it run there, one at a time, while the
    steps' thread waits. */
class ProcessThread
{
public:
    ProcessThread() : thread([this] { loop(); }) {}

    // A job already handed over is still carried out, since the loop looks at job before it ends.
    // The join makes sure that the thread no longer uses the members when they are destroyed.
    ~ProcessThread()
    {
        {
            const std::lock_guard<std::mutex> lg(lock);
            stopping = true;
        }

        wake.notify_all();
        thread.join();
    }

    // Blocks until the step has run and passes on its answer. The step must hold a callable, as an
    // empty one would never wake the loop, and run must not be called from the step itself,
    // because the thread would then wait for its own end.
    bool run(const std::function<bool()>& step)
    {
        std::unique_lock<std::mutex> l(lock);
        job = step;
        done = false;
        // The same condition variable serves both directions, so all waiters are woken and each
        // tests its own condition.
        wake.notify_all();
        wake.wait(l, [this] { return done; });
        return result;
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> l(lock);

        for (;;)
        {
            // The condition is tested under the lock, so a job set before the thread first gets
            // here is not missed.
            wake.wait(l, [this] { return stopping || job != nullptr; });

            if (job == nullptr)
                return;

            auto step = std::move(job);
            // Cleared explicitly, because a moved-from std::function has no defined content and
            // the wait above tests it against null.
            job = nullptr;
            // The step runs without the lock. The result is stored and done is set after the lock
            // is taken again, so run reads a matching pair.
            l.unlock();
            const bool ok = step();
            l.lock();
            result = ok;
            done = true;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::function<bool()> job;
    bool done = false, result = false, stopping = false;
    // Declared last on purpose: members are made in this order, and the thread starts using the
    // mutex, the condition variable and the flags as soon as it exists.
    std::thread thread;
};

// A gain of 0.5 gives "-6.0 dBFS". Zero has no logarithm and is written as -400.0.
std::string toDb(double gain)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dBFS", gain > 0.0 ? 20.0 * std::log10(gain) : -400.0);
    return text;
}

// Answers false so that a caller can print the reason and give up in one return statement.
bool fail(const std::string& message)
{
    std::cout << "error: " << message << std::endl;
    return false;
}

class DirectHost
{
public:
    explicit DirectHost(std::string bundleToLoad) : bundle(std::move(bundleToLoad)) {}

    // After finish both calls find nothing left to do. Otherwise the players have to go first,
    // because their code lives in the module that unload closes.
    ~DirectHost()
    {
        players.clear();
        unload();
    }

    bool load()
    {
        // A sanitizer's runtime starts a thread of its own with the first one the process makes: one
        // made and ended here makes it one of the host's.
        std::thread([] {}).join();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Taken before dlopen, so that the threads step can tell the module's threads from those
        // that were there already.
        threadsBeforeLoad = countThreads();

        const auto file = moduleFileOf(bundle);
        // RTLD_NOW resolves all symbols at once, so a missing one fails here and not in the middle
        // of a step. RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
        module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
            return fail("cannot load " + file + ": " + dlerror());

        using EntryFunction = bool (*)(void*);
        using FactoryFunction = Steinberg::IPluginFactory* (*)();
        auto entry = reinterpret_cast<EntryFunction>(dlsym(module, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()>(dlsym(module, "ModuleExit"));
        auto getFactory = reinterpret_cast<FactoryFunction>(dlsym(module, "GetPluginFactory"));

        // The || chain calls the entry function last, after all three symbols were found. On Linux
        // it receives the handle from dlopen.
        if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! entry(module))
            return fail("the module has no working ModuleEntry, ModuleExit and GetPluginFactory");

        // From here on unload owes the module a ModuleExit. A failed entry leaves this false, and
        // the exit is then skipped.
        entered = true;
        factory = getFactory();

        if (factory == nullptr || ! findAudioClass(*factory, classId))
            return fail("the module's factory has no audio processor class");

        // The interface is optional: a factory without it is used as it is. The context is given
        // before the first instance is made.
        if (auto* factory3 = queryOrNull<Steinberg::IPluginFactory3>(factory, Steinberg::IPluginFactory3_iid))
        {
            factory3->setHostContext(host);
            factory3->release();
        }

        std::cout << "loaded: " << file << std::endl;
        return true;
    }

    bool runStep(const std::string& text)
    {
        // "K:STEP" runs the step for the K-th instance alone.
        auto step = text;
        const auto colon = step.find(':');
        // Set back for each step, so a selection lasts for the step that names it and no longer.
        selected = 0;

        // The text before the first colon has to be digits alone. "2:active 1" gives instance 2
        // and "active 1", while in "state a:b" the first non-digit comes before the colon and the
        // step stays whole.
        if (colon != std::string::npos && colon > 0 && step.find_first_not_of("0123456789") == colon)
        {
            selected = std::atoi(step.substr(0, colon).c_str());
            step = step.substr(colon + 1);

            // Instances count from 1, so "0:" is refused and cannot be mistaken for the 0 that
            // means all.
            if (selected < 1 || selected > (int) players.size())
                return fail("no instance " + std::to_string(selected) + " for \"" + text + "\"");
        }

        std::istringstream words(step);
        std::string verb;
        words >> verb;
        // Arguments are split at white space, so a single argument, such as the path for state,
        // cannot contain any.
        std::vector<std::string> args { std::istream_iterator<std::string>(words), std::istream_iterator<std::string>() };

        // Handled here and not in perform, because replacing the process thread joins it, which it
        // could not do to itself.
        if (verb == "on" && args.size() == 1 && (args[0] == "process" || args[0] == "host" || args[0] == "new"))
        {
            if (args[0] == "new")
                processThread.reset();

            // "process" keeps a thread that already exists. "host" leaves it alive but idle, so a
            // later "process" goes on with the same one.
            if (args[0] != "host" && processThread == nullptr)
                processThread = std::make_unique<ProcessThread>();

            onProcessThread = args[0] != "host";
            std::cout << "on: " << args[0] << std::endl;
            return true;
        }

        const auto run = [this, verb, args, step] { return perform(verb, args, step); };
        // selected was written before the step is handed over, and the mutex in run makes that
        // value visible to the process thread.
        return onProcessThread ? processThread->run(run) : run();
    }

    /** Tears down what the steps left and unloads, on the thread the last steps ran on. */
    bool finish()
    {
        const auto run = [this] {
            // The last step may have named one instance, so the selection is cleared first;
            // otherwise teardown would leave the other players alive while the module is closed.
            selected = 0;
            teardown();
            unload();
            return true;
        };

        const bool ok = onProcessThread ? processThread->run(run) : run();
        // Just now, because the teardown above may have run on this very thread.
        processThread.reset();
        return ok;
    }

private:
    bool perform(const std::string& verb, const std::vector<std::string>& args, const std::string& step)
    {
        // A missing argument gives the fallback. Text that is not a finite number to its last
        // character gives -1, so "12x" and "inf" both do. The callers reject -1 as out of range,
        // which spares them a separate error path.
        const auto number = [&args](size_t i, double fallback) {
            if (i >= args.size())
                return fallback;

            char* end = nullptr;
            const double v = std::strtod(args[i].c_str(), &end);
            return end != nullptr && *end == 0 && std::isfinite(v) ? v : -1.0;
        };

        if (verb == "create" && args.size() <= 1)
        {
            // The fraction is cut off: "create 2.7" makes 2, and "create 0.5" gives 0 and is
            // refused.
            const int n = (int) number(0, 1.0);

            if (factory == nullptr || n < 1 || n > 16)
                return fail("create needs a loaded module and 1 to 16 instances: \"" + step + "\"");

            for (int i = 0; i < n; ++i)
            {
                players.push_back(std::make_unique<Player>(*factory, classId, *host));

                if (! players.back()->instance.created || players.back()->processor == nullptr)
                    return fail("an instance could not be created");
            }

            // Prints the total and not the number just added: two steps of "create 2" end with 4
            // instances.
            std::cout << "created: " << players.size() << (players.size() == 1 ? " instance" : " instances") << std::endl;
            return true;
        }

        if (verb == "state" && args.size() == 1)
            return restoreState(args[0]);

        if (verb == "setup" && (args.size() == 1 || args.size() == 3) && (args[0] == "realtime" || args[0] == "offline"))
        {
            vst::ProcessSetup s {};
            s.processMode = args[0] == "offline" ? vst::kOffline : vst::kRealtime;
            s.symbolicSampleSize = vst::kSample32;
            s.sampleRate = number(1, 48000.0);
            s.maxSamplesPerBlock = (Steinberg::int32) number(2, 512.0);

            if (s.sampleRate < 8000.0 || s.sampleRate > 384000.0 || s.maxSamplesPerBlock < 1 || s.maxSamplesPerBlock > 65536)
                return fail("setup needs a rate of 8000 to 384000 Hz and a block of 1 to 65536: \"" + step + "\"");

            // Reaches the instances that exist at this moment, so one created later is not covered
            // by this step.
            for (auto* p : targets())
                if (p->processor->setupProcessing(s) != kResultOk)
                    return fail("setupProcessing was refused");

            // Kept once every target has accepted it. There is one setup for the whole host, so a
            // step for a single instance also changes the rate and block size that later play
            // steps use for the others.
            setup = s;
            blockMode = s.processMode;
            paced = s.processMode == vst::kRealtime;
            std::cout << "setup: " << args[0] << " rate=" << s.sampleRate << " block=" << s.maxSamplesPerBlock << std::endl;
            return true;
        }

        if (verb == "mode" && args.size() == 1 && (args[0] == "realtime" || args[0] == "offline" || args[0] == "freewheel"))
        {
            // The instances are not told: just the mode carried by later blocks and the pacing
            // change. "freewheel" gives realtime blocks without the pace, "offline" gives offline
            // blocks without it.
            blockMode = args[0] == "offline" ? vst::kOffline : vst::kRealtime;
            paced = args[0] == "realtime";
            std::cout << "mode: " << args[0] << std::endl;
            return true;
        }

        if ((verb == "active" || verb == "processing") && args.size() == 1 && (args[0] == "0" || args[0] == "1"))
        {
            const bool on = args[0] == "1";

            for (auto* p : targets())
            {
                if (verb == "active")
                {
                    if (p->instance.component->setActive(on) != kResultOk)
                        return fail("setActive was refused");

                    // Recorded after the call succeeded, as Player::end relies on it to decide
                    // about setActive(false).
                    p->active = on;
                }
                else if (p->processor->setProcessing(on) == Steinberg::kInternalError)
                {
                    return fail("setProcessing failed");
                }
            }

            std::cout << verb << ": " << args[0] << std::endl;
            return true;
        }

        if ((verb == "play" || verb == "render") && (args.size() == 1 || args.size() == 2))
        {
            const double ms = number(0, -1.0), note = number(1, -1.0);

            // Without a second argument the note stays -1, which process takes as no note. A given
            // note has to be whole, so 60.5 is refused.
            if (ms <= 0.0 || ms > 60000.0 || (args.size() == 2 && (note < 0.0 || note > 127.0 || note != std::floor(note))))
                return fail(verb + " needs a length of up to 60000 ms and at most a note number 0-127: \"" + step + "\"");

            // Rounded up, so even a very short length gives one sample: 1.5 ms at 44100 Hz is
            // 66.15 and becomes 67.
            return process((Steinberg::int64) std::ceil(ms * setup.sampleRate / 1000.0), (int) note, verb == "render");
        }

        if (verb == "wait" && args.size() == 1 && number(0, -1.0) >= 0.0)
        {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(number(0, 0.0)));
            return true;
        }

        if (verb == "teardown" && (args.empty() || (args.size() == 1 && (args[0] == "sdk" || args[0] == "kept"))))
        {
            // Counted beforehand, because the instances are gone from the list afterwards.
            const auto n = targets().size();
            teardown(args.empty() ? Player::Ending::componentFirst : args[0] == "sdk" ? Player::Ending::sdk : Player::Ending::kept);
            std::cout << "torn down: " << n << (n == 1 ? " instance" : " instances") << std::endl;
            return true;
        }

        if (verb == "threads" && args.empty() && selected == 0)
        {
            // The process's threads but the host's own (those before the module came, and its process
            // thread). A thread told to end may take a moment to be gone: up to a second for the count
            // to reach 0.
            const auto count = [this] { return countThreads() - threadsBeforeLoad - (processThread != nullptr ? 1 : 0); };
            int n = count();

            // 100 tries of 10 ms make up the second. The step reports what is left and does not
            // fail over it.
            for (int tries = 0; n > 0 && tries < 100; ++tries, n = count())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));

            std::cout << "threads: " << n << " besides the host's" << std::endl;
            return true;
        }

        if (verb == "unload" && args.empty() && selected == 0)
        {
            // The instances have to go before the module. With the factory gone, a later create
            // step is refused.
            teardown();
            unload();
            std::cout << "unloaded" << std::endl;
            return true;
        }

        return fail("unknown step \"" + step + "\"");
    }

    bool restoreState(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);

        if (! in)
            return fail("cannot read " + path);

        // Made on the heap because it is counted: an instance that keeps a reference can hold the
        // stream beyond this function.
        auto* stream = new HostStream();
        stream->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        bool ok = true;

        for (auto* p : targets())
        {
            // Reading moves the stream's position, so it goes back to the start before each
            // reader, the controller of the same instance included.
            stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
            // The call stands before && ok, so every instance still gets the state after another
            // one has refused it.
            ok = p->instance.component->setState(stream) == kResultOk && ok;
            stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
            p->instance.controller->setComponentState(stream);
        }

        // Read before the release, after which the stream may no longer exist.
        const auto size = stream->bytes.size();
        stream->release();

        if (! ok)
            return fail("the state was refused");

        std::cout << "state restored: " << size << " bytes" << std::endl;
        return true;
    }

    /** What one instance played during a render. */
    struct Level
    {
        // Sums run over the values of all channels together. For two channels each holding 0.5 and
        // 0 the sum of squares is 0.5 over 4 values, which gives an rms of about 0.354, or -9.0
        // dBFS.
        double peak = 0.0, sumOfSquares = 0.0, firstBlockSumOfSquares = 0.0;
        Steinberg::int64 firstSound = -1, numValues = 0, firstBlockValues = 0;

        // Called once for each channel of a block. position is the block's start counted from the
        // beginning of the render, so 0 marks the first block.
        void add(const std::vector<float>& samples, Steinberg::int64 position)
        {
            for (size_t s = 0; s < samples.size(); ++s)
            {
                const double v = samples[s];

                if (v != 0.0 && firstSound < 0)
                    firstSound = position + (Steinberg::int64) s;

                peak = std::max(peak, std::abs(v));
                sumOfSquares += v * v;

                if (position == 0)
                    firstBlockSumOfSquares += v * v;
            }

            numValues += (Steinberg::int64) samples.size();

            if (position == 0)
                firstBlockValues += (Steinberg::int64) samples.size();
        }

        std::string describe() const
        {
            // A firstSound still at -1 means that every sample was exactly 0; the faintest residue
            // would already give a level.
            if (firstSound < 0)
                return "digital silence";

            return "peak " + toDb(peak) + ", rms " + toDb(std::sqrt(sumOfSquares / (double) std::max<Steinberg::int64>(1, numValues)))
                   + ", sounding from sample " + std::to_string(firstSound) + ", first block rms "
                   + toDb(std::sqrt(firstBlockSumOfSquares / (double) std::max<Steinberg::int64>(1, firstBlockValues)));
        }
    };

    /** Processes the samples in blocks of the setup's size, every instance in turn, at the pace
        of real time when set up for it. A render prints each instance's level. */
    bool process(Steinberg::int64 total, int note, bool report)
    {
        if (targets().empty())
            return fail("nothing to process: create first");

        const int block = setup.maxSamplesPerBlock;
        const auto start = std::chrono::steady_clock::now();
        // Hides the member of the same name: the loop works on the selected players and not on all
        // of them.
        const auto players = targets();
        std::vector<Level> levels(players.size());

        for (Steinberg::int64 done = 0; done < total;)
        {
            // The last block takes what remains: 1000 samples in blocks of 512 make 512 and 488.
            const int n = (int) std::min<Steinberg::int64>(block, total - done);

            for (size_t i = 0; i < players.size(); ++i)
            {
                auto& p = *players[i];
                std::vector<float*> pointers;

                for (auto& c : p.channels)
                {
                    c.assign((size_t) n, 0.5f); // what the plug-in must overwrite
                    pointers.push_back(c.data());
                }

                vst::AudioBusBuffers out {};
                out.numChannels = (Steinberg::int32) pointers.size();
                out.channelBuffers32 = pointers.data();

                NoteOns events;

                // The note-on goes in with the first block of the step and no note-off follows, so
                // the note is still held when the step ends.
                if (done == 0 && note >= 0)
                    events.add(note);

                vst::ProcessContext context {};
                context.state = vst::ProcessContext::kPlaying | vst::ProcessContext::kTempoValid;
                context.sampleRate = setup.sampleRate;
                context.tempo = 120.0;
                // The instance's own position, which runs on between steps, while done starts at 0
                // with each of them.
                context.projectTimeSamples = p.position;

                vst::ProcessData data {};
                data.processMode = blockMode;
                data.symbolicSampleSize = vst::kSample32;
                data.numSamples = n;
                data.numOutputs = 1;
                data.outputs = &out;
                data.inputEvents = &events;
                data.processContext = &context;

                if (p.processor->process(data) != kResultOk)
                    return fail("process was refused");

                p.position += n;

                for (const auto& c : p.channels)
                {
                    // Tested before the level is added, as one NaN or infinity would spoil the
                    // sums for the whole render.
                    if (! std::all_of(c.begin(), c.end(), [](float v) { return std::isfinite(v); }))
                        return fail("the output holds samples that are not finite");

                    levels[i].add(c, done);
                }
            }

            done += n;

            if (paced)
                std::this_thread::sleep_until(start + std::chrono::duration<double>((double) done / setup.sampleRate));
        }

        if (! report)
        {
            std::cout << "played: " << total << " samples" << (note >= 0 ? ", note " + std::to_string(note) : std::string())
                      << std::endl;
            return true;
        }

        for (size_t i = 0; i < levels.size(); ++i)
            std::cout << "render: " << total << " samples" << (levels.size() > 1 ? " (instance " + std::to_string(i + 1) + ")" : std::string())
                      << (note >= 0 ? ", note " + std::to_string(note) : std::string()) << ", " << levels[i].describe() << std::endl;

        return true;
    }

    /** The instances the current step is for: the one it names, else all. */
    std::vector<Player*> targets() const
    {
        std::vector<Player*> result;

        // selected counts from 1 and the vector from 0, hence the added 1.
        for (size_t i = 0; i < players.size(); ++i)
            if (selected == 0 || (int) i + 1 == selected)
                result.push_back(players[i].get());

        return result;
    }

    /** The last instance made goes first, as scopes end. */
    void teardown(Player::Ending ending = Player::Ending::componentFirst)
    {
        // Going backwards keeps the lower indices valid while entries are erased. The remaining
        // instances move up: after "1:teardown" the former instance 2 answers to "1:".
        for (int i = (int) players.size(); --i >= 0;)
        {
            if (selected == 0 || i + 1 == selected)
            {
                players[(size_t) i]->end(ending);
                players.erase(players.begin() + i);
            }
        }
    }

    static int countThreads()
    {
        int n = 0;

        // Linux lists one directory entry here for each thread of the process. Names that begin
        // with a dot are the directory itself and its parent, and are left out.
        if (auto* tasks = opendir("/proc/self/task"))
        {
            while (auto* entry = readdir(tasks))
                n += entry->d_name[0] != '.' ? 1 : 0;

            closedir(tasks);
        }

        return n;
    }

    // Each member is cleared once it is dealt with, so the call from the destructor after finish
    // or an unload step does nothing.
    void unload()
    {
        if (factory != nullptr)
            factory->release();

        factory = nullptr;

        // Has to come before dlclose, because moduleExit points into the module.
        if (entered)
            moduleExit();

        entered = false;

        if (module != nullptr)
            dlclose(module);

        module = nullptr;

        // Last of all, since the module was given this pointer through the factory and the
        // instances and may use it until it is closed.
        if (host != nullptr)
            host->release();

        host = nullptr;
    }

    const std::string bundle;
    // Counted and not owned by scope: unload gives back the host's reference instead of deleting
    // it.
    HostApplication* host = new HostApplication();
    void* module = nullptr;
    bool entered = false;
    bool (*moduleExit)() = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::TUID classId {};
    std::vector<std::unique_ptr<Player>> players;
    int selected = 0; // the instance the current step names (from 1), or 0 for all
    // These values hold for play and render steps that come before any setup step.
    vst::ProcessSetup setup { vst::kRealtime, vst::kSample32, 512, 48000.0 };
    Steinberg::int32 blockMode = vst::kRealtime; // what the blocks carry, as the last setup or mode step set it
    bool paced = true;
    std::unique_ptr<ProcessThread> processThread;
    bool onProcessThread = false;
    int threadsBeforeLoad = 1;
};
} // namespace

const char* getDirectUsage()
{
    return "       mivo_vst3host BUNDLE.vst3 --direct STEP...\n"
           "  drives the VST3 module through the SDK's interfaces alone (loaded with dlopen, ModuleEntry,\n"
           "  GetPluginFactory), one step an argument, in order; what the steps leave is torn down and\n"
           "  unloaded at the end, and the process exits right after. A step acts on every instance, or\n"
           "  written \"K:STEP\" on the K-th one alone:\n"
           "    create N            N more instances (component and controller, connected, buses on)\n"
           "    state FILE          restore the state chunk (setState, then the controller's setComponentState)\n"
           "    setup MODE [HZ N]   setupProcessing, MODE realtime or offline (default 48000 Hz, 512)\n"
           "    mode MODE           the later blocks carry MODE (realtime, offline, or freewheel: realtime\n"
           "                        without the pace) without a new setupProcessing, as a host's export does\n"
           "    active 0|1          setActive\n"
           "    processing 0|1      setProcessing\n"
           "    play MS [NOTE]      process MS ms (a held note-on of NOTE in the first block), at the pace\n"
           "                        of real time when set up realtime\n"
           "    render MS [NOTE]    as play, then print each instance's level (\"digital silence\" when\n"
           "                        every sample is 0, else its peak, RMS and the first block's RMS)\n"
           "    on process|new|host the later steps run on the host's process thread (new: a thread that\n"
           "                        replaces it), or on its main thread\n"
           "    wait MS             sleep\n"
           "    teardown [sdk|kept] the last made first: setProcessing 0, setActive 0, then the component\n"
           "                        terminated and released before the controller (sdk: both terminated,\n"
           "                        then both released; kept: as sdk, but one reference to each component\n"
           "                        is kept for good, as a host that takes one more than it gives back)\n"
           "    unload              tear down, release the factory, ModuleExit, dlclose\n"
           "    threads             print the number of the process's threads besides the host's own (after\n"
           "                        up to a second for threads that are ending)\n";
}

int runDirect(const std::string& bundle, const std::vector<std::string>& steps)
{
    DirectHost host(bundle);
    bool ok = host.load();

    for (size_t i = 0; ok && i < steps.size(); ++i)
        ok = host.runStep(steps[i]);

    // finish stands first so that it runs even after a failed load or step; with ok in front, &&
    // would skip the teardown.
    ok = host.finish() && ok;
    std::cout << (ok ? "direct: done" : "direct: failed") << std::endl;
    return ok ? 0 : 1;
}
} // namespace mivo::host
