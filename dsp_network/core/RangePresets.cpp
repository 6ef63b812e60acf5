#include "dsp_network/core/RangePresets.h"

#include "controller/files/FrontendHandler.h"
#include "toolkit/text/CheckedText.h"

#include <cmath>

namespace scriptnode
{
RangePresets::Preset::Preset(Preset&& other) noexcept
    : range(other.range), id(std::move(other.id)), index(other.index)
{
    other.id = {};
}

RangePresets::Preset& RangePresets::Preset::operator=(Preset&& other) noexcept
{
    range = other.range;
    id = std::move(other.id);
    other.id = {};
    index = other.index;
    return *this;
}

juce::ValueTree RangePresets::Preset::exportAsValueTree() const
{
    juce::ValueTree v("Range");
    v.setProperty("ID", id, nullptr);
    range.storeToValueTree(v, nullptr);
    return v;
}

void RangePresets::Preset::restoreFromValueTree(const juce::ValueTree& v)
{
    range = ParameterRange::fromValueTree(v, ParameterRange::ValueTreeScheme);
    id = v.getProperty("ID").toString();
}

RangePresets::RangePresets(const juce::File& fileToUse) : presetFile(fileToUse)
{
    std::unique_ptr<juce::XmlElement> xml;

    if (presetFile.existsAsFile() && mivo::CheckedText::parseXmlFile(presetFile, xml).wasOk() && xml != nullptr)
    {
        const auto tree = juce::ValueTree::fromXml(*xml);

        for (const auto& child : tree)
        {
            Preset p;
            p.restoreFromValueTree(child);
            p.index = presets.size() + 1;
            presets.add(std::move(p));
        }

        return;
    }

    createBuiltInPresets();
    writeFile();
}

void RangePresets::createPreset(const juce::String& name, ParameterRange range, double midpoint)
{
    Preset p;
    p.id = name;
    p.index = presets.size() + 1;

    const auto start = range.rng.start;
    const auto end = range.rng.end;

    if (start < midpoint && midpoint < juce::jmax(end, start))
    {
        range.rng.symmetricSkew = false;
        range.rng.skew = std::log(0.5) / std::log((midpoint - start) / (end - start));
    }

    p.range = range;
    presets.add(std::move(p));
}

RangePresets::Preset RangePresets::getPreset(int index) const
{
    if (juce::isPositiveAndBelow(index, presets.size()))
        return presets.getReference(index);

    Preset p;
    p.range = ParameterRange(0.0, 1.0);
    p.range.identity = false;
    return p;
}

juce::File RangePresets::getRangePresetFile()
{
    return mivo::FrontendHandler::getEngineAppDataDirectory().getChildFile("RangePresets").withFileExtension("xml");
}

void RangePresets::createBuiltInPresets()
{
    createPreset("0-1", ParameterRange(0.0, 1.0), 0.5);
    createPreset("Inverted 0-1", ParameterRange(0.0, 1.0, 0.0, 1.0, true), -1.0);
    createPreset("Decibel Gain", ParameterRange(-100.0, 0.0, 0.1), -12.0);
    createPreset("1-16 steps", ParameterRange(1.0, 16.0, 1.0), -10000000.0);
    createPreset("Osc LFO", ParameterRange(0.0, 10.0), -10000000.0);
    createPreset("Osc Freq", ParameterRange(20.0, 20000.0), 1000.0);
    createPreset("Linear 0-20k Hz", ParameterRange(0.0, 20000.0), -10000000.0);
    createPreset("Freq Ratio Harmonics", ParameterRange(1.0, 16.0, 1.0), -10000000.0);
    createPreset("Freq Ratio Detune Coarse", ParameterRange(0.5, 2.0), 1.0);
    createPreset("Freq Ratio Detune Fine", ParameterRange(1.0 / 1.1, 1.1), 1.0);
}

void RangePresets::writeFile() const
{
    juce::ValueTree root("Ranges");

    for (const auto& p : presets)
        root.appendChild(p.exportAsValueTree(), nullptr);

    auto xml = root.createXml();

    if (xml == nullptr)
        return;

    juce::XmlElement::TextFormat format;
    format.newLineChars = "\n";
    const auto text = xml->toString(format);

    // Written beside the target and renamed over it, so a failed write never leaves half a file.
    juce::TemporaryFile temp(presetFile);

    if (temp.getFile().getParentDirectory().createDirectory().wasOk()
        && temp.getFile().replaceWithText(text, false, false, "\n"))
        temp.overwriteTargetFileWithTemporary();
}
} // namespace scriptnode
