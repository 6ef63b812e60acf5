#pragma once

#include "toolkit/graphics/PathFactory.h"

namespace scriptnode::data::ui
{
/** The icons of the data types, by their lower-case names ("table", "sliderpack", "audiofile",
    "filter", "displaybuffer"): the source buttons of the data editors draw them. */
class DataTypeIconFactory : public mivo::PathFactory
{
public:
    juce::String getId() const override { return "DataTypeIcons"; }
    juce::Path createPath (const juce::String& id) const override;
    juce::StringArray getIdList() const override { return { "table", "sliderpack", "audiofile", "filter", "displaybuffer" }; }
};
} // namespace scriptnode::data::ui
