/*
 * Builds the two-colour gradient for the layer context and passes noise records on to their map
 * manager.
 */
#include "scripting/graphics/ScriptedPostDrawActions.h"

#include "toolkit/FloatSanitizers.h"

namespace mivo::ScriptedPostDrawActions
{
float finiteOrZero(float v)
{
    return FloatSanitizers::sanitizeSingle(v);
}

void applyGradientMap::apply(LayerEffectContext& c)
{
    juce::ColourGradient gradient;
    // Added in position order, so the context finds dark at index 0 and bright at index 1.
    gradient.addColour(0.0, darkColour);
    gradient.addColour(1.0, brightColour);
    c.applyGradientMap(gradient);
}

void addNoise::perform(juce::Graphics& g)
{
    if (noiseMaps != nullptr)
        noiseMaps->drawNoiseMap(g, area, alpha, monochrome, noiseScale);
}
} // namespace mivo::ScriptedPostDrawActions
