#include "networks/NetworkParameters.h"

namespace project
{
juce::Array<scriptnode::parameter::description> decodeParameterInfo(std::initializer_list<ParameterInfo> table)
{
    juce::Array<scriptnode::parameter::description> result;

    for (const auto& info : table)
    {
        scriptnode::parameter::description d(juce::String::fromUTF8(info.id));

        if (! d.isValid())
            continue;

        d.index = info.index;
        d.min = (float) info.min;
        d.max = (float) info.max;
        d.skew = (float) info.skew;
        d.step = (float) info.step;
        d.defaultValue = (float) info.defaultValue;

        if (info.tempo)
            d.valueNames = mivo::getTempoNames();

        result.add(d);
    }

    return result;
}
} // namespace project
