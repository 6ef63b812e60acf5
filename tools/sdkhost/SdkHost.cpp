/*
 * Loads a VST3 bundle, builds a component and controller from its factory, and drives them block
 * by block, optionally with an editor in an X11 window. Control runs from Module, whose factory
 * must be open, to Plugin, then through setup, start, process and stop; a Plugin has to go before
 * its Module, because its objects run code in the loaded library. ParamChanges and EventList carry
 * a block's input into process, while ComponentHandler counts what the plug-in reports back.
 * AudioThread runs jobs handed to it one at a time, and RunLoopFrame serves the editor's
 * descriptors and timers only while it is pumped.
 */
#include "tools/sdkhost/SdkHost.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace mivo::sdkhost
{
using Steinberg::int32;
using Steinberg::kResultOk;
using Steinberg::kResultFalse;
using Steinberg::kResultTrue;
using Steinberg::tresult;

tresult PLUGIN_API ParamQueue::getPoint(int32 index, int32& offset, vst::ParamValue& value)
{
    if (index < 0 || index >= (int32) points.size())
        return Steinberg::kInvalidArgument;

    offset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultOk;
}

// Points stay in the order they were added, with no sorting or merging by offset, so callers add
// them in ascending offset. The index handed back is the new point's own: the third point gets 2.
tresult PLUGIN_API ParamQueue::addPoint(int32 offset, vst::ParamValue value, int32& index)
{
    index = (int32) points.size();
    points.emplace_back(offset, value);
    return kResultOk;
}

// The pointer stays owned by this object and is good only as long as it lives. An index out of
// range gives null.
vst::IParamValueQueue* PLUGIN_API ParamChanges::getParameterData(int32 index)
{
    return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
}

// Keeps one queue per parameter: an id already present gives back its queue and position, a new
// one is appended. The queues are held by pointer, so those handed out earlier stay valid when the
// vector grows.
vst::IParamValueQueue* PLUGIN_API ParamChanges::addParameterData(const vst::ParamID& id, int32& index)
{
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i]->id == id)
        {
            index = (int32) i;
            return queues[i].get();
        }
    }

    index = (int32) queues.size();
    queues.push_back(std::make_unique<ParamQueue>(id));
    return queues.back().get();
}

// Adding the same id twice keeps both values: 0.2 and then 0.9 leave one queue with two points at
// offset 0, in that order.
void ParamChanges::add(vst::ParamID id, double value)
{
    // Used for two answers in turn, the queue's position and then the point's; neither is needed
    // here.
    int32 index = 0;
    auto* queue = addParameterData(id, index);
    queue->addPoint(0, value, index);
}

tresult PLUGIN_API EventList::getEvent(int32 index, vst::Event& e)
{
    if (index < 0 || index >= (int32) events.size())
        return Steinberg::kInvalidArgument;

    e = events[(size_t) index];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(vst::Event& e)
{
    events.push_back(e);
    return kResultOk;
}

void EventList::addNote(bool on, int32 offset, Steinberg::int16 pitch, float velocity)
{
    // Zeroed first, so the fields not set below, such as bus and channel, are 0.
    vst::Event e {};
    e.sampleOffset = offset;
    // The note structs share a union, so the type must match the one filled in below. The velocity
    // argument counts for a note-on only; a note-off keeps 0.
    e.type = on ? vst::Event::kNoteOnEvent : vst::Event::kNoteOffEvent;

    if (on)
    {
        e.noteOn.pitch = pitch;
        e.noteOn.velocity = velocity;
        // In VST3 a note id of -1 means that none is given, so a note-off is matched to its note
        // by pitch and channel.
        e.noteOn.noteId = -1;
    }
    else
    {
        e.noteOff.pitch = pitch;
        e.noteOff.noteId = -1;
    }

    events.push_back(e);
}

//==============================================================================
tresult PLUGIN_API ComponentHandler::beginEdit(vst::ParamID id)
{
    const std::lock_guard<std::mutex> lg(lock);
    // A multiset, so nested gestures on one parameter count: two begins need two ends before the
    // gesture is closed.
    openGestures.insert(id);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(vst::ParamID id, vst::ParamValue)
{
    const std::lock_guard<std::mutex> lg(lock);
    ++counts.performEdits;

    // The value itself is not kept; what matters is whether a beginEdit for this id is still open.
    if (openGestures.count(id) == 0)
        ++counts.performEditsOutsideGestures;

    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(vst::ParamID id)
{
    const std::lock_guard<std::mutex> lg(lock);
    const auto found = openGestures.find(id);

    // Erasing by iterator closes one gesture; erasing by id would close all those open on the
    // parameter. An end without a begin is ignored.
    if (found != openGestures.end())
        openGestures.erase(found);

    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    const std::lock_guard<std::mutex> lg(lock);
    ++counts.restarts;

    // The flags are a bit mask, so a restart that reports changed values along with something else
    // counts in both totals.
    if ((flags & vst::kParamValuesChanged) != 0)
        ++counts.valueRestarts;

    return kResultOk;
}

// Reading and clearing happen under one lock, so an edit from another thread lands either in this
// result or in the next. Open gestures are not cleared: an edit whose gesture began before this
// call still counts as inside it.
ComponentHandler::Counts ComponentHandler::takeCounts()
{
    const std::lock_guard<std::mutex> lg(lock);
    const auto c = counts;
    counts = {};
    return c;
}

//==============================================================================
AudioThread::AudioThread() : thread([this] { loop(); }) {}

AudioThread::~AudioThread()
{
    {
        // Set under the lock, so the change cannot slip in between the loop's check of its
        // condition and its going to sleep, which would lose the wake-up and hang the join.
        const std::lock_guard<std::mutex> lg(lock);
        quit = true;
    }

    wake.notify_all();
    thread.join();
}

// Blocks until the job has run, so a job may capture the caller's locals by reference. There is
// one slot for a job, so callers take turns, and a job must not call run itself: it would wait for
// its own thread.
void AudioThread::run(const std::function<void()>& job)
{
    std::unique_lock<std::mutex> ul(lock);
    pending = job;
    hasJob = true;
    wake.notify_all();
    // The wait gives up the lock, which lets the loop pick up the job.
    finished.wait(ul, [this] { return ! hasJob; });
}

void AudioThread::loop()
{
    std::unique_lock<std::mutex> ul(lock);

    for (;;)
    {
        wake.wait(ul, [this] { return hasJob || quit; });

        if (quit)
            return;

        auto job = std::move(pending);
        // The job runs without the lock. An exception leaving it would end the process, as nothing
        // on this thread catches it.
        ul.unlock();
        job();
        ul.lock();
        // Cleared only after the job has returned, since this is what run waits for.
        hasJob = false;
        finished.notify_all();
    }
}

//==============================================================================
tresult PLUGIN_API RunLoopFrame::queryInterface(const Steinberg::TUID iid, void** obj)
{
    // The casts matter: the two interfaces are separate bases at different addresses, so each id
    // needs its own pointer. FUnknown is answered through IPlugFrame, as a direct cast would be
    // ambiguous. No reference is counted, because the frame's lifetime is that of its owner.
    if (minimalhost::sameIid(iid, Steinberg::IPlugFrame_iid) || minimalhost::sameIid(iid, Steinberg::FUnknown_iid))
    {
        *obj = static_cast<Steinberg::IPlugFrame*>(this);
        return kResultOk;
    }

    if (minimalhost::sameIid(iid, Steinberg::Linux::IRunLoop_iid))
    {
        *obj = static_cast<Steinberg::Linux::IRunLoop*>(this);
        return kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

tresult PLUGIN_API RunLoopFrame::resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize)
{
    // The size goes straight back to the view and its answer is returned; the X11 window is not
    // touched here.
    return view != nullptr && newSize != nullptr ? view->onSize(newSize) : Steinberg::kInvalidArgument;
}

tresult PLUGIN_API RunLoopFrame::registerEventHandler(Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd)
{
    // One handler may be registered with several descriptors, each as its own entry; unregistering
    // it removes them all.
    handlers.emplace_back(handler, fd);
    return kResultOk;
}

tresult PLUGIN_API RunLoopFrame::unregisterEventHandler(Steinberg::Linux::IEventHandler* handler)
{
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [handler](const auto& h) { return h.first == handler; }),
                   handlers.end());
    return kResultOk;
}

tresult PLUGIN_API RunLoopFrame::registerTimer(Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds)
{
    // An interval of 0 becomes 1 ms, so a timer is never due again at the very moment it was
    // served. The first call comes one interval after registration.
    const std::chrono::milliseconds interval((long) std::max<Steinberg::uint64>(1, milliseconds));
    timers.push_back({ handler, interval, std::chrono::steady_clock::now() + interval });
    return kResultOk;
}

tresult PLUGIN_API RunLoopFrame::unregisterTimer(Steinberg::Linux::ITimerHandler* handler)
{
    timers.erase(std::remove_if(timers.begin(), timers.end(), [handler](const Timer& t) { return t.handler == handler; }),
                 timers.end());
    return kResultOk;
}

void RunLoopFrame::pump(int milliseconds)
{
    // Copies: a handler may register or unregister others while it is served.
    const auto ready = handlers;
    std::vector<pollfd> fds;

    for (const auto& h : ready)
        fds.push_back({ h.second, POLLIN, 0 });

    // A negative time counts as 0, as poll would take it to mean waiting without end. On a timeout
    // or an error no handler is called, and the timers still get their turn.
    if (! fds.empty() && poll(fds.data(), (nfds_t) fds.size(), std::max(0, milliseconds)) > 0)
    {
        for (size_t i = 0; i < fds.size(); ++i)
        {
            // The live list, not the copy: a handler served earlier in this round may have
            // unregistered this one, which may be gone by now. Both handler and descriptor must
            // match.
            const auto& current = handlers;
            const bool stillThere = std::find(current.begin(), current.end(), ready[i]) != current.end();

            if ((fds[i].revents & POLLIN) != 0 && stillThere)
                ready[i].first->onFDIsSet(ready[i].second);
        }
    }
    else if (fds.empty())
    {
        // With nothing to poll, the wait is still kept, so a caller that pumps in a loop does not
        // spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, milliseconds)));
    }

    // Taken after the wait, so timers that fell due during it are served in this call.
    const auto now = std::chrono::steady_clock::now();
    const auto due = timers;

    for (const auto& t : due)
    {
        auto found = std::find_if(timers.begin(), timers.end(), [&t](const Timer& x) { return x.handler == t.handler; });

        if (found != timers.end() && found->due <= now)
        {
            // Set before the callback, which may change the timers and leave the iterator invalid.
            // The next time counts from now, so missed turns are not made up: a 10 ms timer pumped
            // after 35 ms fires once, then is due 10 ms later.
            found->due = now + found->interval;
            t.handler->onTimer();
        }
    }
}

EditorWindow::~EditorWindow()
{
    if (view != nullptr)
    {
        // The view goes before the window it is embedded in, and the frame, a member, outlives
        // both.
        view->removed();
        view->setFrame(nullptr);
        view->release();
    }

    if (display != nullptr)
    {
        auto* d = static_cast<Display*>(display);

        if (window != 0)
            XDestroyWindow(d, (Window) window);

        XCloseDisplay(d);
    }
}

bool EditorWindow::open(vst::IEditController& controller, std::string& problem)
{
    auto* d = XOpenDisplay(nullptr);

    if (d == nullptr)
    {
        problem = "no X display";
        return false;
    }

    // Stored at once, as are the window and the view, so that a failure further down needs no
    // cleanup here: the destructor releases what was reached.
    display = d;
    window = (unsigned long) XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1000, 680, 0, 0, 0);
    XMapWindow(d, (Window) window);
    // Xlib buffers requests. Without the flush the server might not know the window yet when the
    // plug-in embeds into it over a connection of its own.
    XFlush(d);

    view = controller.createView(Steinberg::Vst::ViewType::kEditor);

    if (view == nullptr || view->isPlatformTypeSupported(Steinberg::kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        problem = "the plug-in gives no X11 view";
        return false;
    }

    // Set before attaching, so the view can already ask the frame for its run loop while it
    // attaches.
    view->setFrame(&frame);

    // The X11 window's id itself travels in the pointer argument, not the address of a variable.
    if (view->attached((void*) (std::uintptr_t) window, Steinberg::kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        problem = "the view did not attach";
        return false;
    }

    return true;
}

//==============================================================================
Module::Module(const std::string& bundlePath)
{
    // The library is named after the bundle: "/x/Foo.vst3" gives
    // "/x/Foo.vst3/Contents/x86_64-linux/Foo.so". The path must not end in a slash, which would
    // leave the name empty.
    auto name = bundlePath.substr(bundlePath.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    const auto file = bundlePath + "/Contents/x86_64-linux/" + name + ".so";

    // RTLD_NOW makes unresolved symbols fail here, where dlerror can be reported, rather than at a
    // later call.
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        error = std::string("cannot load ") + file + ": " + dlerror();
        return;
    }

    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));

    if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! entry(handle))
    {
        error = "the module has no VST3 entry points, or its entry failed";
        // Cleared so that the destructor does not call the exit of a module whose entry did not
        // succeed.
        moduleExit = nullptr;
        return;
    }

    auto* f = getFactory();

    if (f == nullptr || ! minimalhost::findAudioClass(*f, classId))
    {
        error = "the factory has no audio processor class";
        return;
    }

    // Set last, so isOpen means that both the factory and the class id can be used. getFactory
    // dereferences this pointer, so check isOpen first.
    factory = f;
}

Module::~Module()
{
    // The order is fixed: the factory's release and the exit function are code in the library, so
    // unloading comes last.
    if (factory != nullptr)
        factory->release();

    if (moduleExit != nullptr)
        moduleExit();

    if (handle != nullptr)
        dlclose(handle);
}

//==============================================================================
std::string toUtf8(const vst::TChar* text)
{
    std::string s;

    // Stops at the terminating zero; null gives an empty string.
    for (; text != nullptr && *text != 0; ++text)
    {
        const auto c = (unsigned) *text;

        if (c < 0x80)
            s += (char) c;
        else if (c < 0x800)
        {
            // Two bytes, five bits and then six: 0xE9 becomes 0xC3 0xA9.
            s += (char) (0xc0 | (c >> 6));
            s += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            // Three bytes, four bits and then six and six: 0x20AC becomes 0xE2 0x82 0xAC.
            s += (char) (0xe0 | (c >> 12));
            s += (char) (0x80 | ((c >> 6) & 0x3f));
            s += (char) (0x80 | (c & 0x3f));
        }
    }

    return s;
}

Plugin::Plugin(Module& module, HostApplication& host, ComponentHandler* handler)
{
    using minimalhost::queryOrNull;
    auto& factory = module.getFactory();
    void* object = nullptr;

    // Each early return leaves created false and the pointers reached so far for the destructor to
    // release. Check isCreated before calling anything else, since the other methods use the
    // pointers unchecked.
    if (factory.createInstance(module.getClassId(), vst::IComponent_iid, &object) != kResultOk || object == nullptr)
        return;

    component = static_cast<vst::IComponent*>(object);

    if (component->initialize(&host) != kResultOk)
        return;

    processor = queryOrNull<vst::IAudioProcessor>(component, vst::IAudioProcessor_iid);
    Steinberg::TUID controllerId {};

    if (processor == nullptr || component->getControllerClassId(controllerId) != kResultOk)
        return;

    // Reset so that the null check below speaks of the controller and not of the component made
    // above.
    object = nullptr;

    if (factory.createInstance(controllerId, vst::IEditController_iid, &object) != kResultOk || object == nullptr)
        return;

    controller = static_cast<vst::IEditController*>(object);

    if (controller->initialize(&host) != kResultOk)
        return;

    if (handler != nullptr)
        controller->setComponentHandler(handler);

    componentPoint = queryOrNull<vst::IConnectionPoint>(component, vst::IConnectionPoint_iid);
    controllerPoint = queryOrNull<vst::IConnectionPoint>(controller, vst::IConnectionPoint_iid);

    // Messages run both ways, so each side is told of the other, and only when both offer a
    // connection point.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
    }

    // Hands the component's state to the controller, so both start from the same values. The
    // rewind is needed because writing left the stream at its end.
    auto* state = new HostStream();

    if (component->getState(state) == kResultOk)
    {
        state->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(state);
    }

    state->release();
    created = true;
}

Plugin::~Plugin()
{
    // Undoes the constructor in reverse: processing stops, the halves are disconnected, then the
    // controller goes before the component. Null checks let it also clean up an instance that was
    // only partly created.
    if (active)
        stop();

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }

    for (auto* p : { componentPoint, controllerPoint })
        if (p != nullptr)
            p->release();

    if (controller != nullptr)
    {
        // Detached first, so the controller no longer holds the host's handler while it
        // terminates.
        controller->setComponentHandler(nullptr);
        controller->terminate();
        controller->release();
    }

    if (processor != nullptr)
        processor->release();

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

std::vector<ParameterInfo> Plugin::readParameters() const
{
    std::vector<ParameterInfo> result;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        vst::ParameterInfo info {};

        // Entries that fail or are filtered out are skipped, so a position in the result need not
        // be the controller's index; refer to parameters by id.
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;

        ParameterInfo p;
        p.id = info.id;
        p.title = toUtf8(info.title);
        p.units = toUtf8(info.units);
        p.defaultValue = info.defaultNormalizedValue;
        p.stepCount = info.stepCount;
        p.flags = info.flags;

        // Finding the prefix at position 0 is a starts-with test: "MIDI CC 74" is dropped, "My
        // MIDI CC 74" is kept.
        if (p.title.rfind("MIDI CC ", 0) == 0 || (p.flags & (vst::ParameterInfo::kIsBypass | vst::ParameterInfo::kIsProgramChange)) != 0)
            continue;

        result.push_back(p);
    }

    return result;
}

std::string Plugin::getText(vst::ParamID id, double value) const
{
    vst::String128 text {};
    // An empty string means either that the controller refused or that its text is empty.
    return controller->getParamStringByValue(id, value, text) == kResultOk ? toUtf8(text) : std::string();
}

// Call before start: VST3 expects buses and processing setup to be settled while the component is
// inactive. The result reports setupProcessing alone.
bool Plugin::setup(double sampleRate, int maxBlock, bool offline)
{
    rate = sampleRate;
    // Kept because process must state the same mode in each block.
    offlineMode = offline;

    vst::ProcessSetup s {};
    s.processMode = offline ? vst::kOffline : vst::kRealtime;
    s.symbolicSampleSize = vst::kSample32;
    s.maxSamplesPerBlock = maxBlock;
    s.sampleRate = sampleRate;

    vst::SpeakerArrangement stereo = Steinberg::Vst::SpeakerArr::kStereo;
    // No audio input and one stereo output, as for an instrument; notes arrive through the event
    // input activated below.
    processor->setBusArrangements(nullptr, 0, &stereo, 1);
    component->activateBus(vst::kAudio, vst::kOutput, 0, true);
    component->activateBus(vst::kEvent, vst::kInput, 0, true);
    return processor->setupProcessing(s) == kResultOk;
}

bool Plugin::start()
{
    // Activation comes before processing, and stop goes the other way round. The flag tells the
    // destructor whether a stop is still due.
    active = component->setActive(true) == kResultOk;
    processor->setProcessing(true);
    return active;
}

void Plugin::stop()
{
    processor->setProcessing(false);
    component->setActive(false);
    active = false;
}

bool Plugin::process(int numSamples, ParamChanges* changes, EventList* events, std::vector<float>& left,
                     std::vector<float>& right, bool playing)
{
    // At least one sample, so a block of 0 still has valid channel pointers. Stay within the
    // maxBlock given to setup.
    left.assign((size_t) std::max(1, numSamples), 0.25f); // what the plug-in must overwrite
    right.assign((size_t) std::max(1, numSamples), -0.25f);
    float* channels[2] = { left.data(), right.data() };

    vst::AudioBusBuffers out {};
    out.numChannels = 2;
    out.channelBuffers32 = channels;

    vst::ProcessContext context {};
    // The valid bits tell the plug-in which fields it may read; without them it should ignore the
    // tempo and time signature set below.
    context.state = (playing ? vst::ProcessContext::kPlaying : 0) | vst::ProcessContext::kTempoValid
                    | vst::ProcessContext::kTimeSigValid;
    context.sampleRate = rate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.projectTimeSamples = position;

    vst::ProcessData data {};
    data.processMode = offlineMode ? vst::kOffline : vst::kRealtime;
    data.symbolicSampleSize = vst::kSample32;
    data.numSamples = numSamples;
    data.numOutputs = 1;
    data.outputs = &out;
    // Either pointer may be null for a block without changes or notes. All that data points to is
    // needed only during this call.
    data.inputParameterChanges = changes;
    data.inputEvents = events;
    data.processContext = &context;

    const auto result = processor->process(data);
    // Moves on before the result is checked, so a failed block still takes up its time: after two
    // blocks of 512 the next starts at 1024.
    position += numSamples;

    if (result != kResultOk)
        return false;

    // A single NaN or infinity in either channel fails the block.
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite(left[(size_t) i]) || ! std::isfinite(right[(size_t) i]))
            return false;

    return true;
}

std::vector<char> Plugin::getState()
{
    auto* stream = new HostStream();
    std::vector<char> bytes;

    // A failed call gives an empty vector, the same as a state without bytes.
    if (component->getState(stream) == kResultOk)
        bytes = stream->bytes;

    stream->release();
    return bytes;
}

bool Plugin::setState(const std::vector<char>& bytes)
{
    auto* stream = new HostStream();
    stream->bytes = bytes;
    bool ok = component->setState(stream) == kResultOk;
    // The component has read the stream forward; rewound, it gives the controller the same bytes
    // from the start.
    stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    // A controller may keep nothing of its own (JUCE's answers "not implemented"): only the
    // component's answer tells.
    controller->setComponentState(stream);
    stream->release();
    return ok;
}
} // namespace mivo::sdkhost
