#pragma once

#include "dsp_network/core/ParameterDescription.h"

#include <limits>

namespace scriptnode::parameter
{
/** Appends a description with its index and the node's static setter for that index
    (`NodeType::setParameterStatic<P>`), as the signal nodes declare their parameters. */
template <typename NodeType, int P>
void add(ParameterDataList& list, NodeType* node, description p)
{
    p.index = P;
    p.setCallback(node, NodeType::template setParameterStatic<P>);
    list.add(p);
}

/** Appends a description with its index and a setter that the node names itself. */
template <typename NodeType>
void add(ParameterDataList& list, NodeType* node, int index, description p, callback::Function f)
{
    p.index = index;
    p.setCallback(node, f);
    list.add(p);
}

/** A description with range, step and default; a centre value (other than none) sets the skew. */
inline description make(const char* id, double min, double max, double step, double defaultValue,
                        double centre = std::numeric_limits<double>::quiet_NaN())
{
    description p(juce::String::fromUTF8(id), ParameterRange(min, max, step));

    if (centre == centre)
        p.setSkewForCentre(centre);

    p.setDefaultValue(defaultValue);
    return p;
}

/** A stepped choice over value names (0 to the number of names - 1) with its default. */
inline description makeChoice(const char* id, const juce::StringArray& names, double defaultValue = 0.0)
{
    description p(juce::String::fromUTF8(id));
    p.setParameterValueNames(names);
    p.setDefaultValue(defaultValue);
    return p;
}
} // namespace scriptnode::parameter
