// Input: mode byte, then node parameter data from outside. Mode value mod 3: 0 the range preset
// file "RangePresets.xml" read as the range editors do; 1 a block of parameter description
// records as compiled networks carry them; 2 the XML text of a "Parameter" tree, read as a
// description and as a range in every naming scheme.

#include "FuzzSupport.h"

#include "dsp_network/core/ParameterDescription.h"
#include "dsp_network/core/RangePresets.h"
#include "toolkit/text/CheckedText.h"

#include <cmath>

namespace
{
void exercise(const scriptnode::ParameterRange& r)
{
    for (const double x : { -1.0, 0.0, 0.5, 1.0, 2.0 })
    {
        const auto v = r.convertFrom0to1(x, true);
        juce::ignoreUnused(r.convertTo0to1(v, true));
    }

    juce::ignoreUnused(r.toDisplayString());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);

    switch (input.mode % 3)
    {
    case 0:
    {
        ScopedRunFolder run;
        const auto file = run.folder.getChildFile("RangePresets.xml");
        writeFile(file, input.data, input.size);
        scriptnode::RangePresets presets(file);

        for (int i = 0; i < presets.getNumPresets(); ++i)
            exercise(presets.getPreset(i).range);

        break;
    }
    case 1:
    {
        for (auto& d : scriptnode::parameter::parseParameterDescriptions(input.data, input.size))
            exercise(d.getRange());

        break;
    }
    default:
    {
        std::unique_ptr<juce::XmlElement> xml;

        if (mivo::CheckedText::parseXml(toText(input.data, input.size), xml).failed())
            break;

        auto tree = juce::ValueTree::fromXml(*xml);
        const auto d = scriptnode::parameter::description::fromParameterTree(tree);
        exercise(d.getRange());
        juce::ignoreUnused(d.toParameterTree());

        for (int scheme = 0; scheme < 4; ++scheme)
            exercise(scriptnode::ParameterRange::fromValueTree(tree, scheme));

        break;
    }
    }

    return 0;
}
