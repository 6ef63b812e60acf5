#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mivo::DrawActions
{
/** A reusable mask image of a layer; layers keep these between replays so that a repaint
    does not allocate new masks. */
struct MaskBuffer
{
    juce::Image image;
    juce::HeapBlock<juce::uint8> data;
};

using MaskBufferPool = juce::OwnedArray<MaskBuffer>;

/** What a layer hands to its post effects during one replay: the layer image (ARGB), a
    read-write bitmap of it, the replay scale and the layer's pool of mask buffers.
    Operations that cannot apply (other formats, empty images) do nothing. */
class LayerEffectContext
{
public:
    LayerEffectContext(MaskBufferPool* pool, juce::Image& image, float scale);

    /** Grows the pool to at least count entries. */
    void ensureMaskBuffers(int count);

    /** The entry at the cursor (then advances it); beyond the pool the last entry, or a
        new one when the pool is empty. */
    MaskBuffer& getNextMaskBuffer();

    /** Makes the entry's image a cleared single-channel image of that size, reusing it
        when the size matches. */
    static void prepareMaskImage(MaskBuffer& buffer, int width, int height);

    void stackBlur(int radius);
    void boxBlur(int radius);
    void gaussianBlur(int radius);
    void applyHSL(float hue, float saturation, float lightness);
    void applyGamma(float gamma);
    void applySepia();

    /** Maps onto a two-stop gradient from the first two stop colours of gradient. */
    void applyGradientMap(const juce::ColourGradient& gradient);

    /** amount sharpen passes, or -amount soften passes. */
    void applySharpness(int amount);

    /** R, G and B become R / 3 + G / 3 + B / 3. */
    void desaturate();

    /** Adds one grey offset of up to amount * 128 per pixel. */
    void addNoise(float amount);

    /** Multiplies all four bytes by the coverage of path (in layer pixels), or by its
        complement when invert is set. */
    void applyMask(const juce::Path& path, bool invert);

    juce::Image& getImage() noexcept { return image; }
    float getScale() const noexcept { return scale; }

private:
    MaskBufferPool* pool;
    int cursor = 0;
    juce::Image image;
    juce::Image::BitmapData bitmap;
    float scale;
};

/** The name the draw-action layers use for this context. */
using PostGraphics = LayerEffectContext;

/** A layer post effect, applied in recording order to the layer's image. */
class PostActionBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PostActionBase>;

    ~PostActionBase() override = default;

    virtual void apply(LayerEffectContext& context) = 0;

    /** True when the effect takes one of the layer's mask buffers. */
    virtual bool needsMaskBuffer() const { return false; }
};
} // namespace mivo::DrawActions
