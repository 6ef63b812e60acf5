#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace mcl
{
/** The pixels behind a graphics context that is JUCE's software renderer, for the drawing the editor does many
    times a frame: a glyph's coverage or an opaque fill written straight into the image the way the renderer's
    solid fill writes it, without the renderer's per-call shape and clip work or a blitted image in between.
    Found only while the context draws in whole-pixel steps with a clip made of rectangles; elsewhere it is
    invalid and the caller draws through the context. Valid until the context's state changes; copying is not
    allowed. */
class SoftwarePixels
{
public:
    explicit SoftwarePixels(juce::Graphics& g);

    bool isValid() const { return data.has_value(); }
    /** The context is JUCE's software renderer, whether or not its pixels could be had. */
    bool isSoftwareRenderer() const { return software; }

    /** The context's origin in the image's pixels. */
    juce::Point<int> getOrigin() const { return origin; }
    /** The clip in the image's pixels. */
    const juce::Array<juce::Rectangle<int>>& getClip() const { return clip; }
    juce::Image::BitmapData& getData() { return *data; }

    /** Fills an area of the context (its own coordinates) with an opaque colour, as fillRect would; false, with
        nothing drawn, for a colour that is not opaque. */
    bool fillOpaque(juce::Rectangle<int> area, juce::Colour colour);

private:
    juce::Image image;
    std::optional<juce::Image::BitmapData> data;
    juce::Point<int> origin;
    juce::Array<juce::Rectangle<int>> clip;
    bool software = false;

    JUCE_DECLARE_NON_COPYABLE(SoftwarePixels)
};
} // namespace mcl
