#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/NodeError.h"
#include "dsp_network/core/ParameterDescription.h"
#include "dsp_network/core/PolyData.h"
#include "dsp_network/core/ProcessData.h"
#include "dsp_network/data/DataCounts.h"
#include "toolkit/events/MivoEvent.h"

#include <type_traits>
#include <utility>

namespace snex
{
struct ExternalData;
}

namespace scriptnode
{
class NodeBase;

/** The signatures of the callbacks an opaque node stores. Each takes the node object's address
    first; none is ever null once a type is created (missing operations are no-ops). */
namespace prototypes
{
using handleMivoEvent = void (*)(void*, mivo::MivoEvent&);
using destruct = void (*)(void*);
using prepare = void (*)(void*, PrepareSpecs*);
using reset = void (*)(void*);
using process = void (*)(void*, ProcessDataDyn&);
using processFrame = void (*)(void*, float*);
/** A stereo frame by value: both samples travel in one register, in and out. */
using processStereoFrameValue = snex::Types::span<float, 2> (*)(void*, snex::Types::span<float, 2>);
using initialise = void (*)(void*, NodeBase*);
using setExternalData = void (*)(void*, const snex::ExternalData&, int);
using handleModulation = int (*)(void*, double&);
} // namespace prototypes

/** A node's frame work when it is one exact arithmetic step on every sample, by a value that
    only its parameter sets (no other state, one voice): serial containers run such children inline
    instead of calling them. A type declares it with `frame_operation getFrameOperation()`. */
struct frame_operation
{
    enum class Type : uint8_t
    {
        none,
        add,
        sub,
        mul
    };

    Type type = Type::none;
    const relaxed_value<float>* value = nullptr;
};

/** What a node type may declare. Operations are member functions; traits are static members:

    - `static juce::Identifier getStaticId()`               the node id
    - `static juce::String getDescription()`                 the one-line description
    - `static constexpr bool isPolyphonic()`                 the 256-voice instance
    - `static constexpr bool isProcessingMivoEvent()`        reacts to engine events
    - `static constexpr bool isNormalisedModulation()`       its modulation output is 0..1
    - `static constexpr bool hasTail()`                      keeps sounding after silence
    - `static constexpr int NumChannels`                     a fixed channel count
    - `static constexpr bool exposesObject()`                editors work on the object itself
      (types derived from mothernode are exposed as well)

    Anything a type leaves out takes the defaults of a fresh opaque node.
*/
namespace node_traits
{
#define MIVO_NODE_DETECT(name, expr)                                                                                     \
    template <typename T, typename = void>                                                                             \
    struct name : std::false_type                                                                                      \
    {                                                                                                                  \
    };                                                                                                                 \
    template <typename T>                                                                                              \
    struct name<T, std::void_t<decltype(expr)>> : std::true_type                                                       \
    {                                                                                                                  \
    };

MIVO_NODE_DETECT(has_prepare, std::declval<T&>().prepare(std::declval<PrepareSpecs>()))
MIVO_NODE_DETECT(has_reset, std::declval<T&>().reset())
MIVO_NODE_DETECT(has_process, std::declval<T&>().process(std::declval<ProcessDataDyn&>()))
MIVO_NODE_DETECT(has_mono_frame, std::declval<T&>().processFrame(std::declval<snex::Types::span<float, 1>&>()))
MIVO_NODE_DETECT(has_stereo_frame, std::declval<T&>().processFrame(std::declval<snex::Types::span<float, 2>&>()))
MIVO_NODE_DETECT(has_event, std::declval<T&>().handleMivoEvent(std::declval<mivo::MivoEvent&>()))
MIVO_NODE_DETECT(has_initialise, std::declval<T&>().initialise(std::declval<NodeBase*>()))
MIVO_NODE_DETECT(has_external_data,
                 std::declval<T&>().setExternalData(std::declval<const snex::ExternalData&>(), 0))
MIVO_NODE_DETECT(has_frame_operation, std::declval<T&>().getFrameOperation())
MIVO_NODE_DETECT(has_modulation, std::declval<T&>().handleModulation(std::declval<double&>()))
MIVO_NODE_DETECT(has_create_parameters, std::declval<T&>().createParameters(std::declval<ParameterDataList&>()))
MIVO_NODE_DETECT(has_description, T::getDescription())
MIVO_NODE_DETECT(has_polyphonic_trait, T::isPolyphonic())
MIVO_NODE_DETECT(has_event_trait, T::isProcessingMivoEvent())
MIVO_NODE_DETECT(has_normalised_trait, T::isNormalisedModulation())
MIVO_NODE_DETECT(has_tail_trait, T::hasTail())
MIVO_NODE_DETECT(has_num_channels, T::NumChannels)
MIVO_NODE_DETECT(has_exposes_object, T::exposesObject())
MIVO_NODE_DETECT(has_static_id, T::getStaticId())

#undef MIVO_NODE_DETECT

template <typename T>
constexpr bool isPolyphonic()
{
    if constexpr (has_polyphonic_trait<T>::value)
        return T::isPolyphonic();
    else
        return false;
}

template <typename T>
constexpr bool exposesObject()
{
    if constexpr (has_exposes_object<T>::value)
        return T::exposesObject();
    else
        return std::is_base_of_v<mothernode, T>;
}
} // namespace node_traits

/** The static callbacks of one node type: each forwards to the type's operation or does nothing. */
template <typename T>
struct static_functions
{
    static void destruct(void* obj) { static_cast<T*>(obj)->~T(); }

    static void prepare(void* obj, PrepareSpecs* ps)
    {
        if constexpr (node_traits::has_prepare<T>::value)
            static_cast<T*>(obj)->prepare(*ps);
    }

    static void reset(void* obj)
    {
        if constexpr (node_traits::has_reset<T>::value)
            static_cast<T*>(obj)->reset();
    }

    static void process(void* obj, ProcessDataDyn& d)
    {
        if constexpr (node_traits::has_process<T>::value)
            static_cast<T*>(obj)->process(d);
    }

    static void processMonoFrame(void* obj, float* frame)
    {
        if constexpr (node_traits::has_mono_frame<T>::value)
            static_cast<T*>(obj)->processFrame(snex::Types::span<float, 1>::fromPointer(frame));
    }

    static void processStereoFrame(void* obj, float* frame)
    {
        if constexpr (node_traits::has_stereo_frame<T>::value)
            static_cast<T*>(obj)->processFrame(snex::Types::span<float, 2>::fromPointer(frame));
    }

    static snex::Types::span<float, 2> processStereoFrameValue(void* obj, snex::Types::span<float, 2> frame)
    {
        if constexpr (node_traits::has_stereo_frame<T>::value)
            static_cast<T*>(obj)->processFrame(frame);

        return frame;
    }

    static void handleMivoEvent(void* obj, mivo::MivoEvent& e)
    {
        if constexpr (node_traits::has_event<T>::value)
            static_cast<T*>(obj)->handleMivoEvent(e);
    }

    static void initialise(void* obj, NodeBase* n)
    {
        if constexpr (node_traits::has_initialise<T>::value)
            static_cast<T*>(obj)->initialise(n);
    }

    static void setExternalData(void* obj, const snex::ExternalData& d, int index)
    {
        if constexpr (node_traits::has_external_data<T>::value)
            static_cast<T*>(obj)->setExternalData(d, index);
    }

    static int handleModulation(void* obj, double& value)
    {
        if constexpr (node_traits::has_modulation<T>::value)
            return (int) static_cast<T*>(obj)->handleModulation(value);
        else
            return 0;
    }

    static void createParameters(void* obj, ParameterDataList& list)
    {
        if constexpr (node_traits::has_create_parameters<T>::value)
            static_cast<T*>(obj)->createParameters(list);
    }
};

namespace wrap
{
/** Stands in the 256-voice slot of a node type that runs with one voice only: it can be created and
    edited in a polyphonic network, but its prepare fails with node error 15 and it processes nothing. */
template <typename T>
class illegal_poly
{
public:
    static constexpr bool isPolyphonic() { return true; }
    static juce::String getDescription() { return "(not available in a poly network)"; }

    // The wrapped node's data slots, so the placeholder shows the same data as the node.
    static constexpr int NumTables = scriptnode::data::getNumDataObjectsOf<T>(0);
    static constexpr int NumSliderPacks = scriptnode::data::getNumDataObjectsOf<T>(1);
    static constexpr int NumAudioFiles = scriptnode::data::getNumDataObjectsOf<T>(2);
    static constexpr int NumFilters = scriptnode::data::getNumDataObjectsOf<T>(3);
    static constexpr int NumDisplayBuffers = scriptnode::data::getNumDataObjectsOf<T>(4);

    template <typename U = T>
    static auto getStaticId() -> decltype(U::getStaticId())
    {
        return T::getStaticId();
    }

    void prepare(PrepareSpecs) { Error::throwError(Error::IllegalPolyphony); }

    void initialise(NodeBase* n) { static_functions<T>::initialise(&obj, n); }

    void setExternalData(const snex::ExternalData& d, int index) { static_functions<T>::setExternalData(&obj, d, index); }

    void createParameters(ParameterDataList& list) { static_functions<T>::createParameters(&obj, list); }

    T obj;
};
} // namespace wrap
} // namespace scriptnode
