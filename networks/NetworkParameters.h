#pragma once

#include "dsp_network/compiled/StaticParameters.h"
#include "toolkit/time/TempoTable.h"

#include <initializer_list>
#include <utility>

namespace project
{
/** How a knob shows a network parameter's value. */
enum class Display
{
    number,
    percent,   // 0..1 as whole percents
    hertz,     // a slow rate in Hz, with the decimals of its step
    frequency, // an audio frequency, in Hz or kHz (with a shown range, of a 0..1 value)
    milliseconds,
    noteValue, // the tempo table's note names (an index 0..18)
    onOff      // 0 or 1
};

/** The shown side of one network parameter: its id, range, default and how its value shows. A
    network lists one per root parameter; the connection behind it is the network's own (its root
    parameter list). */
struct ParameterInfo
{
    int index;
    const char* id;
    double min;
    double max;
    double defaultValue;
    Display display = Display::number;
    double skew = 1.0;
    double step = 0.0;

    // A 0..1 value that shows in units of its own (a cutoff behind a skewed map, in Hz): the
    // range it maps to and the map's skew; none where shownMax <= shownMin.
    double shownMin = 0.0;
    double shownMax = 0.0;
    double shownSkew = 1.0;
};

/** Turns a network's table into parameter descriptions (ids longer than 31 bytes are left out). */
juce::Array<scriptnode::parameter::description> decodeParameterInfo(std::initializer_list<ParameterInfo> table);

template <typename RootList, size_t... Is>
void addUnnamedEntries(RootList& root, scriptnode::ParameterDataList& list, std::index_sequence<Is...>)
{
    auto add = [&](scriptnode::parameter::callback cb) {
        scriptnode::parameter::description d("plainUnNamed");
        d.index = -1;
        d.callback = cb;
        list.add(d);
    };

    (add(root.template getCallback<(int) Is>()), ...);
}

/** Builds a network's parameter list: one unnamed 0..1 entry per root connection with that
    connection's callback, then each described entry whose index is below the entry count takes its
    id, range, default and index from the description (its callback stays). */
template <typename RootList>
void createNetworkParameters(RootList& root, const juce::Array<scriptnode::parameter::description>& described,
                             scriptnode::ParameterDataList& list)
{
    using namespace scriptnode;
    const int first = list.size();

    addUnnamedEntries(root, list, std::make_index_sequence<(size_t) RootList::size()>());

    for (const auto& d : described)
    {
        if (! juce::isPositiveAndBelow(d.index, RootList::size()))
            continue;

        auto& e = list.getReference(first + d.index);
        const auto cb = e.callback;
        e = d;
        e.callback = cb;
    }
}
} // namespace project
