#pragma once

// The host side of a VST3 plug-in written against the SDK's interfaces alone, as a DAW drives it:
// the module loaded with dlopen, a component and its controller with the host's component handler,
// process calls on an audio thread of the host's with parameter changes and notes in them, the
// controller's values set on the host's own thread, and the state saved and restored.
#include "tools/vst3host/MinimalHost.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mivo::sdkhost
{
namespace vst = Steinberg::Vst;
using minimalhost::HostApplication;
using minimalhost::HostObject;
using minimalhost::HostStream;

struct ParamQueue : public HostObject<vst::IParamValueQueue>
{
    explicit ParamQueue(vst::ParamID p) : id(p) {}

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, vst::IParamValueQueue_iid, obj);
    }

    vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset, vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, vst::ParamValue value, Steinberg::int32& index) override;

    vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, vst::ParamValue>> points;
};

/** The parameter changes of one block: a queue per parameter, each with its points. */
struct ParamChanges : public HostObject<vst::IParameterChanges>
{
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, vst::IParameterChanges_iid, obj);
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    vst::IParamValueQueue* PLUGIN_API addParameterData(const vst::ParamID& id, Steinberg::int32& index) override;

    /** One point at the block's start. */
    void add(vst::ParamID id, double value);

    std::vector<std::unique_ptr<ParamQueue>> queues;
};

struct EventList : public HostObject<vst::IEventList>
{
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, vst::IEventList_iid, obj);
    }

    Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(vst::Event& e) override;

    void addNote(bool on, Steinberg::int32 offset, Steinberg::int16 pitch, float velocity = 0.8f);

    std::vector<vst::Event> events;
};

/** What the plug-in told the host through its component handler: edits, gestures and restarts. */
struct ComponentHandler : public HostObject<vst::IComponentHandler>
{
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return answer(iid, vst::IComponentHandler_iid, obj);
    }

    Steinberg::tresult PLUGIN_API beginEdit(vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(vst::ParamID id, vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    struct Counts
    {
        int performEdits = 0, performEditsOutsideGestures = 0, restarts = 0, valueRestarts = 0;
    };

    Counts takeCounts();

    std::mutex lock;
    std::multiset<vst::ParamID> openGestures;
    Counts counts;
};

/** A thread of the host's that runs the process calls: hosts never process on their UI thread. */
class AudioThread
{
public:
    AudioThread();
    ~AudioThread();

    /** Runs the job on the audio thread and returns when it is done. */
    void run(const std::function<void()>& job);

private:
    void loop();

    std::mutex lock;
    std::condition_variable wake, finished;
    std::function<void()> pending;
    bool hasJob = false, quit = false;
    std::thread thread;
};

/** The plug-in's module: loaded, entered and its factory found; left and unloaded at the end. */
class Module
{
public:
    explicit Module(const std::string& bundlePath);
    ~Module();

    bool isOpen() const noexcept { return factory != nullptr; }
    const std::string& getError() const noexcept { return error; }
    Steinberg::IPluginFactory& getFactory() { return *factory; }
    const Steinberg::TUID& getClassId() const noexcept { return classId; }

private:
    void* handle = nullptr;
    bool (*moduleExit)() = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::TUID classId {};
    std::string error;
};

/** The host's frame of an open editor and the run loop it offers the plug-in, as Linux hosts do:
    the plug-in's message thread is then the host's own, which serves the plug-in's file
    descriptors and timers whenever it pumps. */
class RunLoopFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    /** Serves what is ready and the timers that fell due, waiting at most the time given. */
    void pump(int milliseconds);

private:
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };

    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
};

/** The plug-in's editor open in a window of the host's: the view attached to an X11 window with
    the host's frame, removed and released when it goes. */
class EditorWindow
{
public:
    EditorWindow() = default;
    ~EditorWindow();

    /** False with the reason when there is no display or the plug-in gives no view. */
    bool open(vst::IEditController& controller, std::string& problem);

    /** The run loop's turn: what the plug-in's message thread has to do. */
    void pump(int milliseconds) { frame.pump(milliseconds); }

private:
    RunLoopFrame frame;
    Steinberg::IPlugView* view = nullptr;
    void* display = nullptr;
    unsigned long window = 0;
};

/** One parameter as the controller describes it. */
struct ParameterInfo
{
    vst::ParamID id = 0;
    std::string title, units;
    double defaultValue = 0.0;
    int stepCount = 0;
    Steinberg::int32 flags = 0;
};

std::string toUtf8(const vst::TChar* text);

/** One instance: component and controller, connected, with the host's component handler, as a
    DAW sets it up; torn down as one does. */
class Plugin
{
public:
    Plugin(Module& module, HostApplication& host, ComponentHandler* handler);
    ~Plugin();

    bool isCreated() const noexcept { return created; }

    /** The plug-in's own parameters: the wrapper's MIDI controller entries, its bypass and its
        program list left out. */
    std::vector<ParameterInfo> readParameters() const;
    double getNormalized(vst::ParamID id) const { return controller->getParamNormalized(id); }
    std::string getText(vst::ParamID id, double value) const;

    bool setup(double sampleRate, int maxBlock, bool offline);
    bool start();
    void stop();

    /** One block of numSamples into left and right (resized); false when the call failed or the
        output is not finite. */
    bool process(int numSamples, ParamChanges* changes, EventList* events, std::vector<float>& left,
                 std::vector<float>& right, bool playing = true);

    std::vector<char> getState();

    /** The component's state and then the controller's, as hosts restore a project. */
    bool setState(const std::vector<char>& bytes);

    vst::IComponent* component = nullptr;
    vst::IAudioProcessor* processor = nullptr;
    vst::IEditController* controller = nullptr;

private:
    vst::IConnectionPoint* componentPoint = nullptr;
    vst::IConnectionPoint* controllerPoint = nullptr;
    double rate = 48000.0;
    bool offlineMode = false, created = false, active = false;
    Steinberg::int64 position = 0;
};
} // namespace mivo::sdkhost
