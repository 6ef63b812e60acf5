/*
 * Small records of drawing effects whose const fields are filled by the constructor and read at
 * replay, so one record can be applied again and again. A layer effect passes its stored values to
 * the LayerEffectContext it is given and keeps no image itself. Floats are made finite on
 * construction, while integer radii and deltas are stored as they come. The noise record instead
 * paints through a juce::Graphics.
 */
#pragma once

#include "scripting/graphics/DrawActions.h"

namespace mivo::ScriptedPostDrawActions
{
using PostActionBase = DrawActions::PostActionBase;
using LayerEffectContext = DrawActions::LayerEffectContext;

/** Script values reach the effects as finite numbers: NaN and infinities become 0. */
float finiteOrZero(float v);

/** The script's name for the blur, kept as the product spells it. */
struct guassianBlur : PostActionBase
{
    explicit guassianBlur(int r) : radius(r) {}
    void apply(LayerEffectContext& c) override { c.gaussianBlur(radius); }
    const int radius;
};

// Ends in the same context call as guassianBlur; a radius of 0 leaves the image unchanged.
struct boxBlur : PostActionBase
{
    explicit boxBlur(int r) : radius(r) {}
    void apply(LayerEffectContext& c) override { c.boxBlur(radius); }
    const int radius;
};

struct desaturate : PostActionBase
{
    void apply(LayerEffectContext& c) override { c.desaturate(); }
};

struct applyHSL : PostActionBase
{
    applyHSL(float h, float s, float l) : hue(finiteOrZero(h)), saturation(finiteOrZero(s)), lightness(finiteOrZero(l)) {}
    void apply(LayerEffectContext& c) override { c.applyHSL(hue, saturation, lightness); }
    const float hue, saturation, lightness;
};

struct applyGamma : PostActionBase
{
    explicit applyGamma(float g) : gamma(finiteOrZero(g)) {}
    void apply(LayerEffectContext& c) override { c.applyGamma(gamma); }
    const float gamma;
};

struct applyGradientMap : PostActionBase
{
    applyGradientMap(juce::Colour dark, juce::Colour bright) : darkColour(dark), brightColour(bright) {}
    void apply(LayerEffectContext& c) override;
    const juce::Colour darkColour, brightColour;
};

// The sign picks the filter and the size the number of passes: 3 sharpens three times, -2 softens
// twice, 0 does nothing.
struct applySharpness : PostActionBase
{
    explicit applySharpness(int d) : delta(d) {}
    void apply(LayerEffectContext& c) override { c.applySharpness(delta); }
    const int delta;
};

struct applySepia : PostActionBase
{
    void apply(LayerEffectContext& c) override { c.applySepia(); }
};

struct applyMask : PostActionBase
{
    applyMask(const juce::Path& p, bool i) : path(p), invert(i) {}
    void apply(LayerEffectContext& c) override { c.applyMask(path, invert); }
    // The path is rasterised into a pooled buffer, which the layer can learn here before it
    // applies the effect.
    bool needsMaskBuffer() const override { return true; }
    // A copy, so later changes to the source path do not reach the recorded mask.
    const juce::Path path;
    const bool invert;
};

/** Recorded but leaves the image as it is. */
struct applyVignette : PostActionBase
{
    applyVignette(float a, float r, float f) : amount(finiteOrZero(a)), radius(finiteOrZero(r)), falloff(finiteOrZero(f)) {}
    void apply(LayerEffectContext&) override {}
    const float amount, radius, falloff;
};

/** A draw record (not a post effect) that paints a cached noise image over the area. */
struct addNoise : DrawActions::ActionBase
{
    addNoise(std::shared_ptr<DrawActions::NoiseMapManager> maps, float a, float scale, juce::Rectangle<int> r, bool mono)
        : noiseMaps(std::move(maps)), alpha(finiteOrZero(a)), noiseScale(finiteOrZero(scale)), area(r), monochrome(mono)
    {
    }

    void perform(juce::Graphics& g) override;

    // Shared ownership keeps the manager alive for as long as a record refers to it.
    const std::shared_ptr<DrawActions::NoiseMapManager> noiseMaps;
    const float alpha;
    const float noiseScale;
    const juce::Rectangle<int> area;
    const bool monochrome;
};
} // namespace mivo::ScriptedPostDrawActions
