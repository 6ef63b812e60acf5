// Writes the names the VST3 module makes identifiers of while a host loads it and creates two
// instances, one per line in JUCE's String::compare order, for the module to pool first
// (cmake/plugin-identifiers.txt, written by scripts/plugin-identifiers.sh).
//
// Built from what the module is built from (the plug-in's shared code and JUCE's VST3 wrapper),
// hosted in this process as a host would (factory, component, controller, connection, state),
// with the identifier constructors wrapped by the linker (--wrap): every call from outside JUCE's
// core module is recorded. Run it with a fresh HOME, as a first load on a machine sees it.
// Usage: mivo_identifier_names <output file>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

//==============================================================================
namespace
{
/** The names seen, from any thread, while recording is on. Never destroyed: static destructors
    may still make identifiers after main returns. */
struct Recording
{
    std::mutex lock;
    std::vector<std::string> names;
    bool on = true;
};

Recording& recording()
{
    static auto* r = new Recording();
    return *r;
}

void record(const char* text, size_t numBytes)
{
    if (text == nullptr || numBytes == 0)
        return;

    auto& r = recording();
    const std::lock_guard<std::mutex> guard(r.lock);

    if (r.on)
        r.names.emplace_back(text, numBytes);
}
} // namespace

// The constructors' complete-object and base-object symbols, as juce_core defines them.
extern "C"
{
void __real__ZN4juce10IdentifierC1EPKc(juce::Identifier*, const char*);
void __real__ZN4juce10IdentifierC2EPKc(juce::Identifier*, const char*);
void __real__ZN4juce10IdentifierC1ERKNS_6StringE(juce::Identifier*, const juce::String&);
void __real__ZN4juce10IdentifierC2ERKNS_6StringE(juce::Identifier*, const juce::String&);
void __real__ZN4juce10IdentifierC1ENS_16CharPointer_UTF8ES1_(juce::Identifier*, juce::CharPointer_UTF8, juce::CharPointer_UTF8);
void __real__ZN4juce10IdentifierC2ENS_16CharPointer_UTF8ES1_(juce::Identifier*, juce::CharPointer_UTF8, juce::CharPointer_UTF8);

void __wrap__ZN4juce10IdentifierC1EPKc(juce::Identifier* self, const char* text)
{
    record(text, text != nullptr ? std::strlen(text) : 0);
    __real__ZN4juce10IdentifierC1EPKc(self, text);
}

void __wrap__ZN4juce10IdentifierC2EPKc(juce::Identifier* self, const char* text)
{
    record(text, text != nullptr ? std::strlen(text) : 0);
    __real__ZN4juce10IdentifierC2EPKc(self, text);
}

void __wrap__ZN4juce10IdentifierC1ERKNS_6StringE(juce::Identifier* self, const juce::String& text)
{
    record(text.toRawUTF8(), text.getNumBytesAsUTF8());
    __real__ZN4juce10IdentifierC1ERKNS_6StringE(self, text);
}

void __wrap__ZN4juce10IdentifierC2ERKNS_6StringE(juce::Identifier* self, const juce::String& text)
{
    record(text.toRawUTF8(), text.getNumBytesAsUTF8());
    __real__ZN4juce10IdentifierC2ERKNS_6StringE(self, text);
}

void __wrap__ZN4juce10IdentifierC1ENS_16CharPointer_UTF8ES1_(juce::Identifier* self, juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end)
{
    if (start.getAddress() < end.getAddress())
        record(start.getAddress(), (size_t) (end.getAddress() - start.getAddress()));

    __real__ZN4juce10IdentifierC1ENS_16CharPointer_UTF8ES1_(self, start, end);
}

void __wrap__ZN4juce10IdentifierC2ENS_16CharPointer_UTF8ES1_(juce::Identifier* self, juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end)
{
    if (start.getAddress() < end.getAddress())
        record(start.getAddress(), (size_t) (end.getAddress() - start.getAddress()));

    __real__ZN4juce10IdentifierC2ENS_16CharPointer_UTF8ES1_(self, start, end);
}
}

//==============================================================================
// The module's entry points, from JUCE's VST3 wrapper linked into this program.
extern "C" bool ModuleEntry(void*);
extern "C" bool ModuleExit();
extern "C" Steinberg::IPluginFactory* GetPluginFactory();

namespace
{
namespace vst = Steinberg::Vst;
using Steinberg::kResultOk;
using Steinberg::tresult;

bool sameIid(const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp(a, b, sizeof(Steinberg::TUID)) == 0;
}

template <typename Interface>
struct HostObject : public Interface
{
    virtual ~HostObject() = default;
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++refCount; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto n = --refCount;

        if (n == 0)
            delete this;

        return (Steinberg::uint32) n;
    }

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

/** A host that makes no objects for the plug-in: component and controller share the one process
    and find each other without messages. */
struct Host : public HostObject<vst::IHostApplication>
{
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { return answer(iid, vst::IHostApplication_iid, obj); }

    tresult PLUGIN_API getName(vst::String128 name) override
    {
        const char text[] = "mivo identifier names";

        for (size_t i = 0; i < sizeof(text); ++i)
            name[i] = (vst::TChar) text[i];

        return kResultOk;
    }

    tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kResultFalse;
    }
};

struct Stream : public HostObject<Steinberg::IBStream>
{
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override { return answer(iid, Steinberg::IBStream_iid, obj); }

    tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numRead) override
    {
        const auto n = std::min<size_t>((size_t) std::max(0, numBytes), bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;

        if (numRead != nullptr)
            *numRead = (Steinberg::int32) n;

        return kResultOk;
    }

    tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numWritten) override
    {
        const auto n = (size_t) std::max(0, numBytes);
        bytes.resize(std::max(bytes.size(), position + n));
        std::memcpy(bytes.data() + position, buffer, n);
        position += n;

        if (numWritten != nullptr)
            *numWritten = (Steinberg::int32) n;

        return kResultOk;
    }

    tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? (Steinberg::int64) position : (Steinberg::int64) bytes.size());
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

template <typename Interface>
Interface* queryOrNull(Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface(iid, &result) == kResultOk ? static_cast<Interface*>(result) : nullptr;
}

/** A component and its controller, created, connected and given the component's state, as the
    creation benchmark's host does; torn down when destroyed. */
struct Instance
{
    Instance(Steinberg::IPluginFactory& factory, const Steinberg::TUID classId, Host& host)
    {
        void* object = nullptr;

        if (factory.createInstance(classId, vst::IComponent_iid, &object) != kResultOk || object == nullptr)
            return;

        component = static_cast<vst::IComponent*>(object);
        Steinberg::TUID controllerId {};

        if (component->initialize(&host) != kResultOk || component->getControllerClassId(controllerId) != kResultOk)
            return;

        object = nullptr;

        if (factory.createInstance(controllerId, vst::IEditController_iid, &object) != kResultOk || object == nullptr)
            return;

        controller = static_cast<vst::IEditController*>(object);

        if (controller->initialize(&host) != kResultOk)
            return;

        componentPoint = queryOrNull<vst::IConnectionPoint>(component, vst::IConnectionPoint_iid);
        controllerPoint = queryOrNull<vst::IConnectionPoint>(controller, vst::IConnectionPoint_iid);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
        }

        auto* state = new Stream();

        if (component->getState(state) == kResultOk)
        {
            state->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
            controller->setComponentState(state);
        }

        state->release();
        vst::BusInfo info {};
        created = component->getBusCount(vst::kAudio, vst::kOutput) > 0
                  && component->getBusInfo(vst::kAudio, vst::kOutput, 0, info) == kResultOk;
    }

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

        for (auto* part : { static_cast<Steinberg::IPluginBase*>(controller), static_cast<Steinberg::IPluginBase*>(component) })
            if (part != nullptr)
            {
                part->terminate();
                part->release();
            }
    }

    vst::IComponent* component = nullptr;
    vst::IEditController* controller = nullptr;
    vst::IConnectionPoint* componentPoint = nullptr;
    vst::IConnectionPoint* controllerPoint = nullptr;
    bool created = false;
};

/** The recorded names, each once, in the order JUCE's pool keeps them; names that a line cannot
    hold are left out. */
std::vector<juce::String> sortedNames(const std::vector<std::string>& recorded)
{
    std::vector<juce::String> names;
    names.reserve(recorded.size());

    for (const auto& text : recorded)
        if (text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos)
            names.push_back(juce::String::fromUTF8(text.data(), (int) text.size()));

    const auto less = [](const juce::String& a, const juce::String& b) { return a.compare(b) < 0; };
    std::sort(names.begin(), names.end(), less);
    names.erase(std::unique(names.begin(), names.end(), [](const juce::String& a, const juce::String& b) { return a.compare(b) == 0; }),
                names.end());
    return names;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }

    auto* host = new Host();
    bool created = false;

    if (ModuleEntry(nullptr))
    {
        if (auto* factory = GetPluginFactory())
        {
            if (auto* factory3 = queryOrNull<Steinberg::IPluginFactory3>(factory, Steinberg::IPluginFactory3_iid))
            {
                factory3->setHostContext(host);
                factory3->release();
            }

            Steinberg::TUID classId {};
            bool found = false;

            for (Steinberg::int32 i = 0; i < factory->countClasses() && ! found; ++i)
            {
                Steinberg::PClassInfo info {};

                if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
                {
                    std::memcpy(classId, info.cid, sizeof(classId));
                    found = true;
                }
            }

            if (found)
            {
                // Two instances, as the benchmark creates them: the second must find every name.
                Instance first(*factory, classId, *host);
                Instance second(*factory, classId, *host);
                created = first.created && second.created;

                const std::lock_guard<std::mutex> guard(recording().lock);
                recording().on = false;
            }

            factory->release();
        }

        ModuleExit();
    }

    host->release();

    if (! created)
    {
        std::fprintf(stderr, "the plug-in's instances could not be created\n");
        return 1;
    }

    std::vector<std::string> recorded;
    {
        const std::lock_guard<std::mutex> guard(recording().lock);
        recorded.swap(recording().names);
    }

    const auto names = sortedNames(recorded);
    juce::String text;

    for (const auto& name : names)
        text << name << "\n";

    // Replaced whole, never left half written.
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));

    if (! output.replaceWithText(text, false, false, "\n"))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }

    std::printf("%d names written to %s\n", (int) names.size(), argv[1]);
    return 0;
}
