/*
 * Turns a constant table of parameter rows into scriptnode descriptions, kept in table order. A
 * row has its id checked first, then its numbers narrowed from double to float, then its display
 * kind turned into a text mode. createNetworkParameters later pairs the results with root
 * connections by their index field, so a dropped row does not shift the others.
 */
#include "networks/NetworkParameters.h"

#include "toolkit/text/DisplayModeText.h"

namespace project
{
juce::Array<scriptnode::parameter::description> decodeParameterInfo(std::initializer_list<ParameterInfo> table)
{
    juce::Array<scriptnode::parameter::description> result;

    for (const auto& info : table)
    {
        scriptnode::parameter::description d(juce::String::fromUTF8(info.id));

        // The description is built from the id alone, so a refused id drops the whole row before
        // its range is read.
        if (! d.isValid())
            continue;

        d.index = info.index;
        d.min = (float) info.min;
        d.max = (float) info.max;
        d.skew = (float) info.skew;
        d.step = (float) info.step;
        d.defaultValue = (float) info.defaultValue;
        d.shownMin = (float) info.shownMin;
        d.shownMax = (float) info.shownMax;
        d.shownSkew = (float) info.shownSkew;

        using Mode = mivo::DisplayModeText::Mode;

        switch (info.display)
        {
            case Display::number: d.displayMode = Mode::Linear; break;
            case Display::percent: d.displayMode = Mode::NormalizedPercentage; break;
            case Display::hertz:
                d.displayMode = Mode::Linear;
                d.displaySuffix = " Hz";
                break;
            case Display::frequency: d.displayMode = Mode::Frequency; break;
            case Display::milliseconds: d.displayMode = Mode::Time; break;
            case Display::noteValue:
                d.displayMode = Mode::TempoSync;
                d.valueNames = mivo::getTempoNames();
                break;
            case Display::onOff: d.displayMode = Mode::Discrete; break;
        }

        result.add(d);
    }

    return result;
}
} // namespace project
