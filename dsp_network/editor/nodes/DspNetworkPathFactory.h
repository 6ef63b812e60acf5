#pragma once

#include "ui/widgets/PathFactory.h"

namespace scriptnode
{
/** The icon source type of the graph toolbar's buttons, which draw their own shapes: no id and an
    empty path for every id. */
class DspNetworkPathFactory : public mivo::PathFactory
{
public:
    juce::Path createPath (const juce::String&) const override { return {}; }
};
} // namespace scriptnode
