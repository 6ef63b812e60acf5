/*
 * Gives a plug-in the host-side objects it calls back into and brings one component and its
 * controller up and down again. HostObject supplies the reference count and interface lookup to
 * the message, attribute list, application and stream classes, so each adds just its own
 * behaviour. The usual path is moduleFileOf for the library to load, findAudioClass for the class
 * id, then an Instance, whose constructor does the whole set-up and whose destructor undoes it.
 * State travels from the component to the controller through a HostStream. The module must stay
 * loaded until the Instance is gone, since its destructor still calls into it.
 */
#pragma once

// A VST3 host from the SDK's interface headers alone, for the programs that load the plug-in's module
// as a host does and look at what that costs or makes (the creation benchmark's probe, the identifier
// list's recorder): a component and its controller created, connected and given the component's state.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace mivo::minimalhost
{
namespace vst = Steinberg::Vst;
using Steinberg::tresult;
using Steinberg::kResultOk;
using Steinberg::kResultFalse;

// The size comes from the type: a and b are pointers here, so their own sizeof would compare only
// a pointer's width of the 16 bytes.
inline bool sameIid(const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp(a, b, sizeof(Steinberg::TUID)) == 0;
}

// An object is born with one reference, its creator's, and deletes itself when the last is
// released, so an object given out this way belongs on the heap.
template <typename Interface>
struct HostObject : public Interface
{
    // release() deletes through this base, so the destructor must be virtual for the derived
    // class's members to be destroyed.
    virtual ~HostObject() = default;

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++refCount; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        // The result of the one atomic decrement is kept: a second read of refCount could see
        // another thread's change, or memory already deleted.
        const auto n = --refCount;

        if (n == 0)
            delete this;

        return (Steinberg::uint32) n;
    }

    // The queryInterface of each host class: it knows the class's own interface and FUnknown. A
    // hit adds a reference that the caller must release; a miss clears the pointer.
    tresult answer(const Steinberg::TUID asked, const Steinberg::TUID own, void** obj)
    {
        if (sameIid(asked, own) || sameIid(asked, Steinberg::FUnknown_iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    std::atomic<int> refCount { 1 };
};

// The four types live in separate maps, so one id can hold an integer and a string side by side.
// Keys copy the id's text, and setting an id again replaces its value.
struct HostAttributes : public HostObject<vst::IAttributeList>
{
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { return answer(iid, vst::IAttributeList_iid, obj); }
    tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 v) override { ints[id] = v; return kResultOk; }
    tresult PLUGIN_API setFloat(AttrID id, double v) override { floats[id] = v; return kResultOk; }

    tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& v) override
    {
        const auto it = ints.find(id);
        // The comma expression writes v only on a hit; for an unknown id the caller's variable
        // keeps its value.
        return it == ints.end() ? kResultFalse : (v = it->second, kResultOk);
    }

    tresult PLUGIN_API getFloat(AttrID id, double& v) override
    {
        const auto it = floats.find(id);
        return it == floats.end() ? kResultFalse : (v = it->second, kResultOk);
    }

    tresult PLUGIN_API setString(AttrID id, const vst::TChar* s) override
    {
        // The entry is made before the text is looked at, so a null string is stored as an empty
        // one and getString then succeeds.
        auto& target = strings[id];
        target.clear();

        while (s != nullptr && *s != 0)
            target.push_back(*s++);

        return kResultOk;
    }

    tresult PLUGIN_API getString(AttrID id, vst::TChar* s, Steinberg::uint32 sizeInBytes) override
    {
        const auto it = strings.find(id);

        if (it == strings.end() || sizeInBytes < sizeof(vst::TChar))
            return kResultFalse;

        // The size counts bytes, and one unit is kept for the terminator: 256 bytes hold 127
        // characters and the zero. The check above keeps the subtraction from wrapping; longer
        // text is cut.
        const auto n = std::min<size_t>(it->second.size(), sizeInBytes / sizeof(vst::TChar) - 1);
        std::copy_n(it->second.begin(), n, s);
        s[n] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 size) override
    {
        const auto* bytes = static_cast<const char*>(data);
        binaries[id].assign(bytes, bytes + size);
        return kResultOk;
    }

    tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& size) override
    {
        const auto it = binaries.find(id);

        if (it == binaries.end())
            return kResultFalse;

        // The caller gets a view into the stored bytes, not a copy: it holds until the same id is
        // set again or the list is deleted.
        data = it->second.data();
        size = (Steinberg::uint32) it->second.size();
        return kResultOk;
    }

    std::map<std::string, Steinberg::int64> ints;
    std::map<std::string, double> floats;
    std::map<std::string, std::u16string> strings;
    std::map<std::string, std::vector<char>> binaries;
};

struct HostMessage : public HostObject<vst::IMessage>
{
    // Released, not deleted: a plug-in that took its own reference to the list keeps it beyond the
    // message.
    ~HostMessage() override { attributes->release(); }
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { return answer(iid, vst::IMessage_iid, obj); }
    Steinberg::FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    void PLUGIN_API setMessageID(Steinberg::FIDString newId) override { id = newId != nullptr ? newId : ""; }
    // Lent without an added reference, so the caller must not release it unless it added one
    // itself.
    vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes; }

    std::string id;
    HostAttributes* attributes = new HostAttributes();
};

struct HostApplication : public HostObject<vst::IHostApplication>
{
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { return answer(iid, vst::IHostApplication_iid, obj); }

    tresult PLUGIN_API getName(vst::String128 name) override
    {
        const char text[] = "mivo creation benchmark";

        // sizeof counts the terminating zero, so it is copied too: 24 units, well inside the 128
        // of the name.
        for (size_t i = 0; i < sizeof(text); ++i)
            name[i] = (vst::TChar) text[i];

        return kResultOk;
    }

    tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override
    {
        // Class and interface id must both name the same interface. The new object's first
        // reference passes to the caller, and the cast makes the untyped pointer the interface's
        // own address.
        if (sameIid(cid, vst::IMessage_iid) && sameIid(iid, vst::IMessage_iid))
        {
            *obj = static_cast<vst::IMessage*>(new HostMessage());
            return kResultOk;
        }

        if (sameIid(cid, vst::IAttributeList_iid) && sameIid(iid, vst::IAttributeList_iid))
        {
            *obj = static_cast<vst::IAttributeList*>(new HostAttributes());
            return kResultOk;
        }

        *obj = nullptr;
        return kResultFalse;
    }
};

// A growing memory stream. Its rule is that position never exceeds bytes.size(); read subtracts
// the two as unsigned numbers and relies on it.
struct HostStream : public HostObject<Steinberg::IBStream>
{
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { return answer(iid, Steinberg::IBStream_iid, obj); }

    tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numRead) override
    {
        // A short read still succeeds, and numRead tells the end: with 100 bytes and position 90,
        // asking for 20 gives 10. A negative count reads nothing.
        const auto n = (Steinberg::int32) std::min<size_t>((size_t) std::max(0, numBytes), bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, (size_t) n);
        position += (size_t) n;

        if (numRead != nullptr)
            *numRead = n;

        return kResultOk;
    }

    tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numWritten) override
    {
        const auto n = (size_t) std::max(0, numBytes);

        // Existing bytes are overwritten in place and the vector grows only past its end: 4 bytes
        // written at position 8 of 10 make 12.
        if (bytes.size() < position + n)
            bytes.resize(position + n);

        std::memcpy(bytes.data() + position, buffer, n);
        position += n;

        if (numWritten != nullptr)
            *numWritten = (Steinberg::int32) n;

        return kResultOk;
    }

    tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? (Steinberg::int64) position : (Steinberg::int64) bytes.size());
        // Clamped to the contents, so a seek never extends them: -4 from the end of 10 bytes gives
        // 6, +4 gives 10.
        position = (size_t) std::clamp<Steinberg::int64>(base + pos, 0, (Steinberg::int64) bytes.size());

        if (result != nullptr)
            *result = (Steinberg::int64) position;

        return kResultOk;
    }

    tresult PLUGIN_API tell(Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = (Steinberg::int64) position;

        return kResultOk;
    }

    std::vector<char> bytes;
    size_t position = 0;
};

// The pointer returned carries a reference the caller must release. Interface and iid have to name
// the same interface, since the cast is unchecked.
template <typename Interface>
Interface* queryOrNull(Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface(iid, &result) == kResultOk ? static_cast<Interface*>(result) : nullptr;
}

/** What a created instance reports, compared between the product and its peer. */
struct InstanceShape
{
    // -1 means not read: a set-up that stopped early leaves all three, and a component without
    // audio outputs leaves outputChannels.
    int audioOutputs = -1, outputChannels = -1, eventInputs = -1;
    bool operator==(const InstanceShape& o) const
    {
        return audioOutputs == o.audioOutputs && outputChannels == o.outputChannels && eventInputs == o.eventInputs;
    }
};

/** One component and its controller, created, connected and synchronised as a host does. */
struct Instance
{
    // A failing step just returns: the object still counts as constructed, so the destructor runs
    // and gives back what the steps before had stored.
    Instance(Steinberg::IPluginFactory& factory, const Steinberg::TUID classId, HostApplication& host)
    {
        void* object = nullptr;

        if (factory.createInstance(classId, vst::IComponent_iid, &object) != kResultOk || object == nullptr)
            return;

        component = static_cast<vst::IComponent*>(object);

        if (component->initialize(&host) != kResultOk)
            return;

        Steinberg::TUID controllerId {};

        if (component->getControllerClassId(controllerId) != kResultOk)
            return;

        object = nullptr;

        if (factory.createInstance(controllerId, vst::IEditController_iid, &object) != kResultOk || object == nullptr)
            return;

        controller = static_cast<vst::IEditController*>(object);

        if (controller->initialize(&host) != kResultOk)
            return;

        // Connection points are optional: without both, the two sides stay unconnected and the
        // set-up goes on.
        componentPoint = queryOrNull<vst::IConnectionPoint>(component, vst::IConnectionPoint_iid);
        controllerPoint = queryOrNull<vst::IConnectionPoint>(controller, vst::IConnectionPoint_iid);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
        }

        // On the heap because it deletes itself at its last release; a plug-in that held on to it
        // could outlive this block.
        auto* state = new HostStream();

        if (component->getState(state) == kResultOk)
        {
            // getState leaves the position at the end of what it wrote; without the rewind the
            // controller would read nothing.
            state->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
            controller->setComponentState(state);
        }

        state->release();

        shape.audioOutputs = component->getBusCount(vst::kAudio, vst::kOutput);
        shape.eventInputs = component->getBusCount(vst::kEvent, vst::kInput);
        vst::BusInfo info {};

        if (shape.audioOutputs > 0 && component->getBusInfo(vst::kAudio, vst::kOutput, 0, info) == kResultOk)
            shape.outputChannels = info.channelCount;

        // Set last, so it vouches for both objects being initialised, but not for the state having
        // been accepted.
        created = true;
    }

    // Undoes the constructor backwards: the sides are disconnected while both still live, then
    // their points released, then the controller goes before the component.
    ~Instance()
    {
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
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    // Each pointer that is not null owns one reference, given back in the destructor.
    vst::IComponent* component = nullptr;
    vst::IEditController* controller = nullptr;
    vst::IConnectionPoint* componentPoint = nullptr;
    vst::IConnectionPoint* controllerPoint = nullptr;
    InstanceShape shape;
    bool created = false;
};

/** The shared object of a Linux VST3 bundle: "NAME.vst3/Contents/x86_64-linux/NAME.so". */
inline std::string moduleFileOf(std::string bundle)
{
    // Trailing slashes would leave the name empty: "/x/Foo.vst3/" becomes "/x/Foo.vst3", then
    // "/x/Foo.vst3/Contents/x86_64-linux/Foo.so".
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();

    auto name = bundle.substr(bundle.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

/** Finds the module's first audio processor class; false when it has none. */
inline bool findAudioClass(Steinberg::IPluginFactory& factory, Steinberg::TUID classId)
{
    // The lowest index wins, classes whose info cannot be read are passed over, and classId stays
    // untouched when nothing matches.
    for (Steinberg::int32 i = 0; i < factory.countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};

        if (factory.getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy(classId, info.cid, sizeof(Steinberg::TUID));
            return true;
        }
    }

    return false;
}
} // namespace mivo::minimalhost
