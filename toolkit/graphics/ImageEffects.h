#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace mivo
{
/** Per-pixel image operations of scripted graphics: soften, sharpen, hue/saturation/
    lightness, gamma, sepia, gradient maps, stack blur and the 25 blend modes, for ARGB
    (premultiplied, as JUCE stores it) and RGB software images. The per-pixel colour
    operations run their rows through forEachRow.

    The routines work on the stored bytes; no conversion between premultiplied and
    straight colour takes place.
*/
struct ImageEffects
{
    enum BlendMode : int
    {
        Normal = 0,
        Lighten,
        Darken,
        Multiply,
        Average,
        Add,
        Subtract,
        Difference,
        Negation,
        Screen,
        Exclusion,
        Overlay,
        SoftLight,
        HardLight,
        ColorDodge,
        ColorBurn,
        LinearDodge,
        LinearBurn,
        LinearLight,
        VividLight,
        PinLight,
        HardMix,
        Reflect,
        Glow,
        Phoenix,
        numBlendModes
    };

    /** "Normal" to "Phoenix", in mode order. */
    static const juce::StringArray& getBlendModeNames();

    /** The mode of an exact (case-sensitive) name, or -1. */
    static int getBlendModeIndex(const juce::String& name);

    /** Calls rowFunction(i) for i = 0 .. rowCount - 1 in order on this thread, then
        destroys the function before returning. */
    static void forEachRow(int rowCount, std::function<void(int)> rowFunction);

    //==============================================================================
    /** Composites source, its top-left pixel placed at offset, onto destination in place.

        A source of another format is converted to the destination's format first.
        An ARGB source over an ARGB destination uses the source-alpha routines; an RGB
        source, or any source over an RGB destination, the opaque-source routines.
        alpha is clamped to 0..1. Invalid images, other formats, modes outside 0..24
        and empty overlaps leave the destination unchanged.
    */
    static void blendImages(juce::Image& destination, const juce::Image& source, int mode,
                            float alpha, juce::Point<int> offset);

    /** Runs the routine of the table matching the destination's format (ARGB: the
        4-byte source-alpha table, RGB: the 3-byte table); both images must have that
        format, otherwise nothing happens. */
    static void blendWithMode(juce::Image& destination, const juce::Image& source, int mode,
                              float alpha, juce::Point<int> position);

    /** Source-alpha routines: both images ARGB. */
    static void blendWithSourceAlpha(juce::Image& destination, const juce::Image& source, int mode,
                                     float alpha, juce::Point<int> offset);

    /** Opaque-source routines: touch three colour bytes per pixel; both images ARGB or
        RGB (the destination's alpha is neither read nor changed). */
    static void blendOpaqueSource(juce::Image& destination, const juce::Image& source, int mode,
                                  float alpha, juce::Point<int> offset);

    //==============================================================================
    /** One 3 by 3 box-average pass; ARGB keeps every pixel's alpha. The image object is
        made to refer to new pixel data; other objects sharing the old data keep it. */
    static void softenImage(juce::Image& image);

    /** One 5-point sharpen pass (5c minus the four edge neighbours), same replacement
        rule as softenImage. */
    static void sharpenImage(juce::Image& image);

    static void applySoften(juce::Image& image) { softenImage(image); }
    static void applySharpen(juce::Image& image) { sharpenImage(image); }

    /** Adjusts one row of an ARGB or RGB bitmap in place.
        @param saturationFactor  1024 leaves saturation as it is
        @param hueShift          in turns (1 = 360 degrees)
        @param lightness         percent, -100 (black) to 100 (white); 0 leaves it
    */
    static void adjustHslRow(juce::Image::BitmapData& bitmap, int width, float saturationFactor,
                             float hueShift, float lightness, int row);

    /** Hue in degrees, saturation in percent (100 leaves it), lightness in percent. */
    static void adjustHueSaturationLightness(juce::Image& image, float hue, float saturation, float lightness);

    static void applyHSL(juce::Image& image, float hue, float saturation, float lightness)
    {
        adjustHueSaturationLightness(image, hue, saturation, lightness);
    }

    //==============================================================================
    /** Stack blur in place: a separable triangle kernel of 2r + 1 pixels, computed with
        running sums so that the cost per pixel does not depend on the radius. The radius
        is clamped to 2..254. ARGB blurs all four bytes, RGB three, single channel one;
        a null image or another format is left alone. */
    static void stackBlur(juce::Image& image, int radius);

    /** The routines of one format; each does nothing unless the image has that format. */
    static void stackBlurARGB(juce::Image& image, unsigned radius);
    static void stackBlurRGB(juce::Image& image, unsigned radius);
    static void stackBlurSingleChannel(juce::Image& image, unsigned radius);

    //==============================================================================
    /** Replaces the colour of each ARGB or RGB pixel by the gradient's colour at its grey
        level / 256; alpha is kept. */
    static void applyGradientMap(juce::Image& image, const juce::ColourGradient& gradient);

    /** The gradient from first (position 0) to second (position 1). */
    static void applyGradientMap(juce::Image& image, juce::Colour first, juce::Colour second);

    /** c' = 255 (c / 255)^gamma, rounded and clamped; a non-finite gamma counts as 0. */
    static void applyGamma(juce::Image& image, float gamma);

    /** The classic sepia matrix on the three colour bytes, clamped and truncated. */
    static void applySepia(juce::Image& image);

    //==============================================================================
    /** A shadow of the colour with no offset and the radius (a negative one counts as 0). Built
        field by field: JUCE's constructor asserts a positive radius, and 0 is a valid value. */
    static juce::DropShadow makeDropShadow(juce::Colour colour, int radius);
};
} // namespace mivo
