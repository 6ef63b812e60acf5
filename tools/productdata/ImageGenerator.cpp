/*
 * Draws the interface's images in memory and returns them as a list of file names with pixels.
 * drawInterfaceImages calls one helper per kind of picture with fixed sizes, and each helper
 * creates its own image, paints it and hands it back. The helpers share only the constant colours
 * and frame counts at the top, so the calls do not depend on one another. Pictures with several
 * states stack their frames downwards in one tall image, and every frame has to stay inside its
 * own band. Nothing is read from disk and nothing is random, which keeps the output repeatable.
 */
#include "tools/productdata/ImageGenerator.h"

#include <cmath>

namespace mivo::productdata
{
namespace
{
const juce::Colour background { 0xff15181d };
const juce::Colour panel { 0xff23272e };
const juce::Colour accent { 0xff4fc3b8 };
const juce::Colour accentDark { 0xff2a6f69 };
const juce::Colour light { 0xffdde3ea };

// Must be at least 2, because a frame's value is frame / (knobFrames - 1). The scripts built in
// ProductData.cpp also write 128 as numStrips for KnobFilmstrip.png, so the numbers belong
// together.
constexpr int knobFrames = 128;
constexpr int sliderFrames = 128;

juce::Image makeImage(int w, int h)
{
    // The image is cleared, so pixels that no helper paints stay transparent. The software image
    // type keeps drawing in JUCE's own renderer instead of a platform's native one.
    return juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

juce::Image drawBackground(int w, int h, juce::Colour top, juce::Colour bottom)
{
    auto img = makeImage(w, h);
    juce::Graphics g(img);
    // Both gradient points have x = 0, so the colour changes only from top to bottom.
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
    g.fillAll();

    // A fine grid, so the surface is not a flat fill.
    g.setColour(juce::Colours::white.withAlpha(0.025f));
    // At a width of 1000 this gives 63 lines, at x = 0, 16 and so on up to 992.
    for (int x = 0; x < w; x += 16)
        g.drawVerticalLine(x, 0.0f, (float) h);
    for (int y = 0; y < h; y += 16)
        g.drawHorizontalLine(y, 0.0f, (float) w);

    // Opaque, so stored without alpha: the interface copies its rows instead of blending them.
    return img.convertedToFormat(juce::Image::RGB);
}

juce::Image drawPanel(int w, int h, float corner)
{
    auto img = makeImage(w, h);
    juce::Graphics g(img);
    // The outline is centred on the edge of r and reaches half a pixel beyond it. The one pixel
    // inset keeps it from being clipped.
    const auto r = img.getBounds().toFloat().reduced(1.0f);
    g.setColour(panel);
    g.fillRoundedRectangle(r, corner);
    g.setColour(light.withAlpha(0.12f));
    g.drawRoundedRectangle(r, corner, 1.0f);
    return img;
}

juce::Image drawKnobFilmstrip(int size)
{
    // One square per frame, stacked downwards: size 96 gives an image of 96 x 12288.
    auto img = makeImage(size, size * knobFrames);
    juce::Graphics g(img);
    const float start = juce::MathConstants<float>::pi * 1.25f;
    const float range = juce::MathConstants<float>::pi * 1.5f;

    for (int frame = 0; frame < knobFrames; ++frame)
    {
        // The frame's own square, inset by 8% on each side. The ring is centred at 0.9 of the
        // radius and is 0.12 wide, so it ends at 0.96 and does not spill into the neighbouring
        // frames.
        const auto area = juce::Rectangle<float>(0.0f, (float) (frame * size), (float) size, (float) size).reduced(size * 0.08f);
        // Frame 0 is exactly 0 and frame 127 exactly 1, so both ends of the control have a
        // picture.
        const float value = (float) frame / (float) (knobFrames - 1);
        const auto centre = area.getCentre();
        const float radius = area.getWidth() * 0.5f;

        g.setColour(panel.brighter(0.2f));
        // The body ends at 0.78 of the radius and the ring begins at 0.84, which leaves a narrow
        // gap between them.
        g.fillEllipse(area.reduced(radius * 0.22f));

        juce::Path track, arc;
        track.addCentredArc(centre.x, centre.y, radius * 0.9f, radius * 0.9f, 0.0f, -start + juce::MathConstants<float>::twoPi, -start + juce::MathConstants<float>::twoPi + range, true);
        g.setColour(background.brighter(0.3f));
        g.strokePath(track, juce::PathStrokeType(radius * 0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // Frame 0 shows the bare track without a value arc.
        if (value > 0.0f)
        {
            arc.addCentredArc(centre.x, centre.y, radius * 0.9f, radius * 0.9f, 0.0f, -start + juce::MathConstants<float>::twoPi,
                              -start + juce::MathConstants<float>::twoPi + range * value, true);
            g.setColour(accent);
            g.strokePath(arc, juce::PathStrokeType(radius * 0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // The same angle as the end of the value arc, so pointer and arc move together. Change
        // both expressions at once.
        const float angle = -start + juce::MathConstants<float>::twoPi + range * value;
        juce::Path pointer;
        // Built around the origin and pointing up, because the transform below first rotates about
        // the origin and then moves the result to the knob's centre. The reverse order would swing
        // the pointer away from the knob.
        pointer.addRoundedRectangle(-radius * 0.04f, -radius * 0.7f, radius * 0.08f, radius * 0.35f, radius * 0.04f);
        g.setColour(light);
        g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(centre.x, centre.y));
    }

    return img;
}

// Frames are stacked downwards for both orientations; the flag decides the direction in which the
// fill grows.
juce::Image drawSliderFilmstrip(int w, int h, bool horizontal)
{
    auto img = horizontal ? makeImage(w, h * sliderFrames) : makeImage(w, h * sliderFrames);
    juce::Graphics g(img);

    for (int frame = 0; frame < sliderFrames; ++frame)
    {
        const auto area = juce::Rectangle<float>(0.0f, (float) (frame * h), (float) w, (float) h).reduced(2.0f);
        const float value = (float) frame / (float) (sliderFrames - 1);

        g.setColour(background.brighter(0.25f));
        g.fillRoundedRectangle(area, 3.0f);
        g.setColour(accent);

        if (horizontal)
            g.fillRoundedRectangle(area.withWidth(juce::jmax(4.0f, area.getWidth() * value)), 3.0f);
        else
            g.fillRoundedRectangle(area.withTrimmedTop(area.getHeight() * (1.0f - value)).withHeight(juce::jmax(4.0f, area.getHeight() * value)), 3.0f);
    }

    return img;
}

/** Two frames on top of each other: off, on. */
juce::Image drawToggleButton(int size, const std::function<void(juce::Graphics&, juce::Rectangle<float>)>& symbol)
{
    auto img = makeImage(size, size * 2);
    juce::Graphics g(img);

    for (int frame = 0; frame < 2; ++frame)
    {
        const auto area = juce::Rectangle<float>(0.0f, (float) (frame * size), (float) size, (float) size).reduced(2.0f);
        g.setColour(frame == 0 ? panel.brighter(0.1f) : accentDark);
        g.fillRoundedRectangle(area, 4.0f);
        // Set before the callback runs, so a symbol only adds shapes and takes its colour from the
        // state: dimmed for off, full for on.
        g.setColour(frame == 0 ? light.withAlpha(0.5f) : light);
        // The rectangle lies in the current frame's band, so a symbol must place itself relative
        // to it and not to the image's origin.
        symbol(g, area.reduced(size * 0.22f));
    }

    return img;
}

void powerSymbol(juce::Graphics& g, juce::Rectangle<float> r)
{
    juce::Path p;
    // Angles run clockwise from the top. Starting at 0.6 and stopping 0.6 short of a full turn
    // leaves a gap of 1.2 radians for the bar drawn below.
    p.addCentredArc(r.getCentreX(), r.getCentreY(), r.getWidth() * 0.45f, r.getHeight() * 0.45f, 0.0f, 0.6f,
                    juce::MathConstants<float>::twoPi - 0.6f, true);
    g.strokePath(p, juce::PathStrokeType(2.0f));
    g.drawLine(r.getCentreX(), r.getY(), r.getCentreX(), r.getCentreY(), 2.0f);
}

void arrowSymbol(juce::Graphics& g, juce::Rectangle<float> r, bool right)
{
    juce::Path p;
    // The first two points form the upright base and the third is the tip at mid-height. The flag
    // swaps the sides of base and tip.
    p.addTriangle(right ? r.getX() : r.getRight(), r.getY(), right ? r.getX() : r.getRight(), r.getBottom(),
                  right ? r.getRight() : r.getX(), r.getCentreY());
    g.fillPath(p);
}

/** A floppy disk, which users read as "save": a body with its top right corner cut off, the
    shutter and the label cut out of it. */
void saveSymbol(juce::Graphics& g, juce::Rectangle<float> r)
{
    // A little larger than the other symbols: its cut-outs need the room.
    const float s = juce::jmin(r.getWidth(), r.getHeight()) * 1.2f;
    // Centred again after the enlargement, so the extra size spreads evenly to all sides.
    const float x = r.getCentreX() - s * 0.5f;
    const float y = r.getCentreY() - s * 0.5f;
    const float cut = s * 0.28f;

    juce::Path p;
    p.startNewSubPath(x, y);
    p.lineTo(x + s - cut, y);
    p.lineTo(x + s, y + cut);
    p.lineTo(x + s, y + s);
    p.lineTo(x, y + s);
    p.closeSubPath();
    // The shutter spans 0.22 to 0.64 of the width and the cut corner starts at 0.72, so the hole
    // stays within the straight part of the top edge.
    p.addRectangle(x + s * 0.22f, y, s * 0.42f, s * 0.3f);
    p.addRectangle(x + s * 0.16f, y + s * 0.52f, s * 0.68f, s * 0.34f);
    // With the even-odd rule, an area covered by both the body and a rectangle counts as outside.
    // That turns the two rectangles into holes; it has to be set before the fill.
    p.setUsingNonZeroWinding(false);
    g.fillPath(p);
}

juce::Image drawMeter(int w, int h, bool fill)
{
    auto img = makeImage(w, h);
    juce::Graphics g(img);

    if (! fill)
    {
        g.setColour(background.brighter(0.15f));
        g.fillRoundedRectangle(img.getBounds().toFloat(), 2.0f);
        return img;
    }

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffe0524c), 0.0f, 0.0f, accent, 0.0f, (float) h, false));
    // Segments of 3 pixels with a transparent row between them, 40 at a height of 160. The
    // gradient spans the whole image, so each segment takes the colour of its height.
    for (int y = 0; y < h; y += 4)
        g.fillRect(0, y, w, 3);

    return img;
}

juce::Image drawLogo(int w, int h)
{
    auto img = makeImage(w, h);
    juce::Graphics g(img);
    // Everything is measured in heights. The wave needs w to be greater than 1.2 * h, or it would
    // not run to the right.
    const float unit = (float) h;

    // An "O" ring and a stylised "L" wave, in the accent colours.
    g.setColour(accent);
    g.drawEllipse(unit * 0.1f, unit * 0.1f, unit * 0.8f, unit * 0.8f, unit * 0.12f);

    juce::Path wave;
    wave.startNewSubPath(unit * 1.1f, unit * 0.5f);

    for (int i = 1; i <= 64; ++i)
    {
        const float x = unit * 1.1f + (float) i / 64.0f * ((float) w - unit * 1.2f);
        // Two sine periods whose height shrinks to 20% at the last point. For h = 80 and i = 8 the
        // sine is 1 and the factor 0.9, so y = 40 - 21.6 = 18.4, above the middle because y grows
        // downwards.
        const float y = unit * 0.5f - std::sin((float) i / 64.0f * juce::MathConstants<float>::twoPi * 2.0f) * unit * 0.3f * (1.0f - (float) i / 80.0f);
        wave.lineTo(x, y);
    }

    g.setColour(light);
    g.strokePath(wave, juce::PathStrokeType(unit * 0.08f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return img;
}

/** Icons of the nine effects: small line drawings of what each does. */
juce::Image drawEffectIcon(int effect, int size)
{
    auto img = makeImage(size, size);
    juce::Graphics g(img);
    const auto r = img.getBounds().toFloat().reduced(size * 0.15f);
    const float s = r.getWidth();
    juce::Path p;

    // Samples fn for t from 0 to 1 in 48 straight steps and adds the line to p. A value of 1 lies
    // 0.4 * s above the middle, so results within -1.25 to 1.25 stay inside r.
    auto curve = [&](auto fn) {
        p.startNewSubPath(r.getX(), r.getCentreY() - fn(0.0f) * s * 0.4f);
        for (int i = 1; i <= 48; ++i)
        {
            const float t = (float) i / 48.0f;
            p.lineTo(r.getX() + t * s, r.getCentreY() - fn(t) * s * 0.4f);
        }
    };

    // The numbers are positions in the effects array of drawInterfaceImages. Reordering one
    // without the other would put icons under the wrong names.
    switch (effect)
    {
        case 0: curve([](float t) { return std::sin(t * 12.0f) * 0.5f + std::sin(t * 7.0f) * 0.3f; }); break; // Chorus
        case 1: // Delay: fading pulses
            // Each bar stays centred on the middle line while its height drops: 0.8, 0.624, 0.448
            // and 0.272 of s.
            for (int i = 0; i < 4; ++i)
                p.addRectangle(r.getX() + (float) i * s * 0.25f, r.getCentreY() - s * 0.4f * (1.0f - (float) i * 0.22f),
                               s * 0.08f, s * 0.8f * (1.0f - (float) i * 0.22f));
            break;
        case 2: curve([](float t) { return t < 0.6f ? 0.4f : 0.4f - (t - 0.6f) * 2.5f; }); break; // Filter
        // The edges lean slightly, since the jump falls between two samples: t = 12/48 is still
        // low and 13/48 is high.
        case 3: curve([](float t) { return (t > 0.25f && t < 0.75f) ? 0.6f : -0.6f; }); break; // Gate
        case 4: curve([](float t) { return std::sin(t * 40.0f) * std::exp(-t * 3.0f); }); break; // Reverb
        case 5: curve([](float t) { return std::tanh(std::sin(t * 6.283f) * 4.0f) * 0.8f; }); break; // Saturation
        case 6: curve([](float t) { return std::sin(t * 3.1416f) * 0.5f - 0.2f; }); break; // Tone
        case 7: // Width: two diverging arrows
            p.addArrow({ r.getCentreX(), r.getCentreY(), r.getX(), r.getCentreY() }, s * 0.08f, s * 0.25f, s * 0.2f);
            p.addArrow({ r.getCentreX(), r.getCentreY(), r.getRight(), r.getCentreY() }, s * 0.08f, s * 0.25f, s * 0.2f);
            break;
        default: curve([](float t) { return std::sin(t * 6.283f * 3.0f) * (0.3f + 0.5f * t); }); break; // Wobble
    }

    g.setColour(light);

    // Bars and arrows are closed shapes and get filled. The curves are open lines, and filling
    // them would paint the area between the curve and its closing chord. A new icon made of closed
    // shapes must be added to this condition.
    if (effect == 1 || effect == 7)
        g.fillPath(p);
    else
        g.strokePath(p, juce::PathStrokeType(juce::jmax(2.0f, s * 0.05f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    return img;
}
} // namespace

// pack in ProductData.cpp puts "{PROJECT_FOLDER}" before each name and stores the result as the
// item's ID, so renaming an image changes the ID and hash it is stored under.
std::vector<NamedImage> drawInterfaceImages()
{
    std::vector<NamedImage> images;
    images.push_back({ "Background.png", drawBackground(1000, 640, background.brighter(0.08f), background) });
    images.push_back({ "BackgroundPresetBrowser.png", drawBackground(1000, 640, panel, background) });
    images.push_back({ "PanelEffectSlot.png", drawPanel(300, 180, 8.0f) });
    images.push_back({ "PanelDisplay.png", drawPanel(420, 60, 6.0f) });
    images.push_back({ "PanelFooter.png", drawPanel(1000, 40, 0.0f) });
    images.push_back({ "ComboBox.png", drawPanel(180, 28, 4.0f) });
    images.push_back({ "KnobFilmstrip.png", drawKnobFilmstrip(96) });
    // Drawn again at its own size instead of scaled down, so line widths follow the smaller
    // radius.
    images.push_back({ "KnobSmallFilmstrip.png", drawKnobFilmstrip(48) });
    images.push_back({ "SliderHorizontal.png", drawSliderFilmstrip(160, 20, true) });
    images.push_back({ "SliderVertical.png", drawSliderFilmstrip(20, 160, false) });
    images.push_back({ "ButtonPower.png", drawToggleButton(32, powerSymbol) });
    // drawToggleButton passes only the graphics context and the rectangle, so the lambda supplies
    // the direction.
    images.push_back({ "ButtonPrevious.png", drawToggleButton(28, [](juce::Graphics& g, juce::Rectangle<float> r) { arrowSymbol(g, r, false); }) });
    images.push_back({ "ButtonNext.png", drawToggleButton(28, [](juce::Graphics& g, juce::Rectangle<float> r) { arrowSymbol(g, r, true); }) });
    images.push_back({ "ButtonSave.png", drawToggleButton(28, saveSymbol) });
    images.push_back({ "ButtonMenu.png", drawToggleButton(28, [](juce::Graphics& g, juce::Rectangle<float> r) {
                           for (int i = 0; i < 3; ++i)
                               g.fillRect(r.getX(), r.getY() + (float) i * r.getHeight() * 0.4f, r.getWidth(), r.getHeight() * 0.15f);
                       }) });
    images.push_back({ "ButtonBypass.png", drawToggleButton(24, [](juce::Graphics& g, juce::Rectangle<float> r) { g.fillEllipse(r); }) });
    images.push_back({ "MeterBackground.png", drawMeter(12, 160, false) });
    images.push_back({ "MeterFill.png", drawMeter(12, 160, true) });
    images.push_back({ "Logo.png", drawLogo(360, 80) });

    // Same order as the cases in drawEffectIcon: index 1 is both the name "Delay" and the picture
    // with the bars.
    const char* const effects[] = { "Chorus", "Delay", "Filter", "Gate", "Reverb", "Saturation", "Tone", "Width", "Wobble" };

    for (int i = 0; i < 9; ++i)
        images.push_back({ juce::String("Icon") + effects[i] + ".png", drawEffectIcon(i, 64) });

    return images;
}
} // namespace mivo::productdata
