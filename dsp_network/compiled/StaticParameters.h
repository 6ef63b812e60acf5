#pragma once

#include "dsp_network/core/ParameterDescription.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace snex::Types
{
class PolyHandler;
}

namespace scriptnode
{
class NodeBase;

/** A value range fixed at compile time: a struct with `static constexpr double start, end, skew`. */
#define MIVO_STATIC_RANGE(name, startValue, endValue, skewValue)                                                       \
    struct name                                                                                                        \
    {                                                                                                                  \
        static constexpr double start = startValue;                                                                    \
        static constexpr double end = endValue;                                                                        \
        static constexpr double skew = skewValue;                                                                      \
    };

/** Compile-time connections from a value to node parameters. Each connection knows its targets by
    type: `call(v)` runs the range conversion and the targets' static setters directly, so a compiled
    network sets its parameters without any look-up, list or virtual call.

    A target is a node's static setter (`void (*)(void*, double)`) and the node object it is bound to
    with connect(); the setter is a template argument, so the compiler sees through the call.
*/
namespace parameter
{
/** The normalised value (clamped to 0..1) converted into the range: start + (end - start) v^(1/skew). */
template <typename Range>
inline double convertFrom0To1(double v) noexcept
{
    v = v == v ? juce::jlimit(0.0, 1.0, v) : 0.0;

    if constexpr (Range::skew != 1.0)
        v = std::pow(v, 1.0 / Range::skew);

    return Range::start + (Range::end - Range::start) * v;
}

/** The value as it is. */
template <auto Setter>
struct plain
{
    template <typename NodeType>
    void connect(NodeType& n) noexcept
    {
        obj = &n;
    }

    void call(double v) const { Setter(obj, v); }
    bool isConnected() const noexcept { return obj != nullptr; }

    void* obj = nullptr;
};

/** A normalised value scaled into Range. */
template <auto Setter, typename Range>
struct from0To1 : plain<Setter>
{
    void call(double v) const { Setter(this->obj, convertFrom0To1<Range>(v)); }
};

/** As from0To1 applied to 1 - v. */
template <auto Setter, typename Range>
struct from0To1_inv : plain<Setter>
{
    void call(double v) const { Setter(this->obj, convertFrom0To1<Range>(1.0 - v)); }
};

/** No target: the parameter exists and does nothing. */
struct empty
{
    void call(double) const noexcept {}
    bool isConnected() const noexcept { return false; }
};

/** The same value to every target, in order. */
template <typename... Targets>
struct chain
{
    template <int I>
    auto& getParameter() noexcept
    {
        return std::get<I>(targets);
    }

    void call(double v) const
    {
        std::apply([v](const auto&... t) { (t.call(v), ...); }, targets);
    }

    std::tuple<Targets...> targets;
};

/** A list of outputs addressed by index: the parameters of a network, or the outputs of a control
    node (countOutputs() / call(index, v) as the run-time output list has them). */
template <typename... Outputs>
struct list
{
    static constexpr int size() noexcept { return (int) sizeof...(Outputs); }
    int countOutputs() const noexcept { return size(); }

    template <int I>
    auto& getParameter() noexcept
    {
        return std::get<I>(outputs);
    }

    template <int I>
    void call(double v) const
    {
        std::get<I>(outputs).call(v);
    }

    /** A run-time index; outside the list nothing happens. */
    void call(int index, double v) const { callIndexed(index, v, std::index_sequence_for<Outputs...>()); }

    /** Static connections need no node. */
    void initialise(NodeBase*) noexcept {}

    /** The callback of output I for a parameter description: its object and a function that calls it. */
    template <int I>
    parameter::callback getCallback() noexcept
    {
        using T = std::tuple_element_t<I, std::tuple<Outputs...>>;
        return { &std::get<I>(outputs), [](void* o, double v) { static_cast<const T*>(o)->call(v); } };
    }

    std::tuple<Outputs...> outputs;

private:
    template <size_t... Is>
    void callIndexed(int index, double v, std::index_sequence<Is...>) const
    {
        ((index == (int) Is ? std::get<Is>(outputs).call(v) : (void) 0), ...);
    }
};
} // namespace parameter
} // namespace scriptnode
