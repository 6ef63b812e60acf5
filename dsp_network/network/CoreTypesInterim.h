/*
 * Holds the plain data that a network exchanges with its nodes (prepare specs, audio blocks,
 * errors, parameter ranges) and a type-erased wrapper that runs a node without knowing its type.
 * OpaqueNode::create<T>() builds T inside the wrapper's own buffer and stores one function pointer
 * per operation; prepare, reset and process then jump through those pointers. They start out null,
 * so create() has to come before any forwarded call. The math nodes at the end fit this scheme:
 * they publish their value as a parameter description whose callback writes straight into the node
 * object.
 */
#pragma once

// Stand-ins for the compiled-node layer until dsp_network/core/ lands; replaced by its headers.

#include "toolkit/events/MivoEvent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstring>
#include <new>

namespace scriptnode
{
class NodeBase;
}

namespace snex::Types
{
struct PolyHandler
{
    std::atomic<uint32_t> allVoicesThread { 0 };
    int voiceIndex = -1;
    int polyphonic = 0;
};

struct PrepareSpecs
{
    // A default-made value has zero rate, block size and channels, which
    // ProjectNodeHolder::setEnabled() takes as "not ready to prepare".
    double sampleRate = 0.0;
    int blockSize = 0;
    int numChannels = 0;
    PolyHandler* voiceIndex = nullptr;
};

// A view of one block that owns nothing: copying it copies pointers, so the channel and event
// memory has to outlive it.
struct ProcessDataDyn
{
    ProcessDataDyn() = default;
    ProcessDataDyn(float** d, int samples, int channels) : data(d), numSamples(samples), numChannels(channels) {}

    float** getRawDataPointers() const noexcept { return data; }
    int getNumSamples() const noexcept { return numSamples; }
    int getNumChannels() const noexcept { return numChannels; }
    mivo::MivoEvent* getEvents() const noexcept { return events; }
    int getNumEvents() const noexcept { return numEvents; }
    void setEvents(mivo::MivoEvent* e, int n) noexcept { events = e; numEvents = n; }

    float** data = nullptr;
    mivo::MivoEvent* events = nullptr;
    int numSamples = 0;
    int numEvents = 0;
    int numChannels = 0;
};
} // namespace snex::Types

namespace scriptnode
{
using PrepareSpecs = snex::Types::PrepareSpecs;
using ProcessDataDyn = snex::Types::ProcessDataDyn;

struct Error
{
    unsigned error = 0;
    int expected = 0;
    int actual = 0;

    // Throws by value, so callers catch an Error&, as DspNetwork does around prepare().
    static void throwError(unsigned kind, int expected = 0, int actual = 0) { throw Error { kind, expected, actual }; }
};

struct ParameterRange
{
    double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0;
    bool inverted = false;

    // Inversion is kept in the tree as swapped bounds: MinValue 1 and MaxValue 0 give start 0, end
    // 1 and inverted true, and store() swaps them back.
    static ParameterRange fromTree(const juce::ValueTree& t)
    {
        ParameterRange r;
        double a = t.getProperty("MinValue", 0.0), b = t.getProperty("MaxValue", 1.0);
        r.inverted = a > b;
        r.start = juce::jmin(a, b);
        r.end = juce::jmax(a, b);
        // An empty range is widened so that its length is not zero: 5 and 5 become 5 to 5.01.
        if (r.end == r.start)
            r.end = r.start + 0.01;
        r.interval = t.getProperty("StepSize", 0.0);
        r.skew = t.getProperty("SkewFactor", 1.0);
        return r;
    }

    void store(juce::ValueTree& t, juce::UndoManager* um) const
    {
        t.setProperty("MinValue", inverted ? end : start, um);
        t.setProperty("MaxValue", inverted ? start : end, um);
        t.setProperty("StepSize", interval, um);
        t.setProperty("SkewFactor", skew, um);
    }

    bool isIdentity() const noexcept { return start == 0.0 && end == 1.0 && skew == 1.0 && ! inverted; }
};

namespace parameter
{
// The callback expects object as its first argument; the description does not own that object.
struct description
{
    juce::String id;
    ParameterRange range;
    double defaultValue = 0.0;
    int index = 0;
    void* object = nullptr;
    void (*callback)(void*, double) = nullptr;
};
} // namespace parameter

/** A compiled node behind function pointers. */
struct OpaqueNode
{
    OpaqueNode() = default;
    ~OpaqueNode() { destroy(); }

    template <typename T>
    void create()
    {
        // The old object has to be destructed first, because the new one is built in the same
        // bytes.
        destroy();
        object = new (storage) T();
        destructFunc = [](void* o) { static_cast<T*>(o)->~T(); };
        prepareFunc = [](void* o, PrepareSpecs ps) { static_cast<T*>(o)->prepare(ps); };
        resetFunc = [](void* o) { static_cast<T*>(o)->reset(); };
        processFunc = [](void* o, ProcessDataDyn& d) { static_cast<T*>(o)->process(d); };
        frame1Func = [](void* o, float* f) { static_cast<T*>(o)->processFrame(f, 1); };
        frame2Func = [](void* o, float* f) { static_cast<T*>(o)->processFrame(f, 2); };
        // Events are dropped for every T made here, so T needs no event method.
        eventFunc = [](void*, mivo::MivoEvent&) {};
        description = T::getDescription();
        // The old entries point to the object destroyed above, so they go before the new node adds
        // its own.
        parameters.clear();
        static_cast<T*>(object)->createParameters(parameters);
    }

    // Setting object to null makes a repeated call do nothing, so create() and the destructor can
    // both call this.
    void destroy()
    {
        if (object != nullptr)
            destructFunc(object);
        object = nullptr;
    }

    void prepare(PrepareSpecs ps) { prepareFunc(object, ps); }
    void reset() { resetFunc(object); }
    void process(ProcessDataDyn& d) { processFunc(object, d); }
    void processFrame1(float* f) { frame1Func(object, f); }
    void processFrame2(float* f) { frame2Func(object, f); }
    void handleMivoEvent(mivo::MivoEvent& e) { eventFunc(object, e); }
    void initialise(NodeBase*) {}

    // T is placed here without a heap allocation, so it must fit into 128 bytes and need no more
    // than 16-byte alignment.
    alignas(16) char storage[128] {};
    void* object = nullptr;
    void (*destructFunc)(void*) = nullptr;
    void (*prepareFunc)(void*, PrepareSpecs) = nullptr;
    void (*resetFunc)(void*) = nullptr;
    void (*processFunc)(void*, ProcessDataDyn&) = nullptr;
    void (*frame1Func)(void*, float*) = nullptr;
    void (*frame2Func)(void*, float*) = nullptr;
    void (*eventFunc)(void*, mivo::MivoEvent&) = nullptr;
    juce::String description;
    juce::Array<parameter::description> parameters;
    bool isPolyphonic = false;
    bool processesEvents = false;
};

namespace math
{
struct MulOp { static constexpr const char* id = "mul"; static constexpr double def = 1.0; static float op(float x, float v) { return x * v; } };
struct AddOp { static constexpr const char* id = "add"; static constexpr double def = 0.0; static float op(float x, float v) { return x + v; } };

// NV does not enter the code: both variants of an operation do the same work with one value.
template <typename Op, int NV>
struct OpNode
{
    static juce::Identifier getStaticId() { return Op::id; }
    static juce::String getDescription() { return {}; }
    void prepare(PrepareSpecs) {}
    void reset() {}
    void process(ProcessDataDyn& d)
    {
        for (int c = 0; c < d.getNumChannels(); ++c)
        {
            auto* p = d.getRawDataPointers()[c];
            for (int i = 0; i < d.getNumSamples(); ++i)
                p[i] = Op::op(p[i], value);
        }
    }
    void processFrame(float* f, int n)
    {
        for (int i = 0; i < n; ++i)
            f[i] = Op::op(f[i], value);
    }
    void createParameters(juce::Array<parameter::description>& list)
    {
        parameter::description d;
        d.id = "Value";
        d.defaultValue = Op::def;
        // The description keeps this node's address, so the node must stay in place while the list
        // is in use.
        d.object = this;
        d.callback = [](void* o, double v) { static_cast<OpNode*>(o)->value = (float) v; };
        list.add(d);
    }
    float value = (float) Op::def;
};

template <typename R>
void registerMathNodes(R& r)
{
    r.template addNodePair<OpNode<AddOp, 256>, OpNode<AddOp, 1>>();
    r.template addNodePair<OpNode<MulOp, 256>, OpNode<MulOp, 1>>();
}
} // namespace math
} // namespace scriptnode
