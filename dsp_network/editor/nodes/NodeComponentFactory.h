#pragma once

#include "ui/widgets/PathFactory.h"

namespace scriptnode
{
/** The icons of node boxes: header buttons, marks and the container toolbar. */
class NodeComponentFactory : public mivo::PathFactory
{
public:
    juce::String getId() const override { return "NodeIcons"; }
    juce::Path createPath (const juce::String& id) const override;
    juce::StringArray getIdList() const override;
};
} // namespace scriptnode
