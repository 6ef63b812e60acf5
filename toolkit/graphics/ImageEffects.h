#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace mivo
{
/** Per-pixel image operations of scripted graphics: soften, sharpen, hue/saturation/
    lightness and the 25 blend modes, for ARGB (premultiplied, as JUCE stores it) and
    RGB software images. Every operation runs its rows through forEachRow.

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
};
} // namespace mivo
