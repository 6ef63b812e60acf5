#pragma once

#include "toolkit/graphics/PathFactory.h"

namespace scriptnode
{
/** The icon factory of the graph's tool bar: no glyph set ships with the engine, so every id
    gives an empty path and the buttons draw their placeholder. */
class DspNetworkPathFactory : public mivo::PathFactory
{
public:
    juce::Path createPath(const juce::String&) const override { return {}; }
};
} // namespace scriptnode
