/*
 * Paints keys in a flat or a shaded style, chosen by useFlatStyle. Flat keys are drawn straight to
 * the target; shaded ones go through drawCachedKey(), which renders an image per KeyLook and
 * copies it on later calls. The colour the keyboard state gives a note is laid over that copy, so
 * notes of different colours can share an image. The cache is a plain member without a lock, so
 * drawing calls must not overlap across threads.
 */
#include "ui/widgets/CustomKeyboardLookAndFeelBase.h"

#include "controller/services/ControllerServices.h"

namespace mivo
{
namespace
{
juce::Colour keyColourOf(CustomKeyboardState* state, int note)
{
    // Transparent stands for "no colour": the callers then skip the tint.
    return state != nullptr ? state->getKeyColour(note) : juce::Colours::transparentBlack;
}

// The flat style: a filled, outlined rounded key, filled again in the down colour while down.
void drawFlatKey(juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour fill, juce::Colour outline,
                 juce::Colour down, bool isDown)
{
    g.setColour(fill);
    g.fillRoundedRectangle(r, corner);
    g.setColour(outline);
    g.drawRoundedRectangle(r, corner, 1.0f);

    if (isDown)
    {
        g.setColour(down);
        g.fillRoundedRectangle(r, corner);
    }
}

// An opaque keyboard shows its white-note colour between and beneath the white keys.
juce::uint32 colourBeneathWhiteKeys(juce::Component* keyboard)
{
    constexpr int whiteNoteColourId = 0x1005000; // juce::MidiKeyboardComponent::whiteNoteColourId

    // 0 is fully transparent black, which makes drawCachedKey() keep an alpha channel in the
    // image.
    if (keyboard == nullptr || !keyboard->isOpaque())
        return 0;

    const auto c = keyboard->findColour(whiteNoteColourId);
    return c.isOpaque() ? c.getARGB() : 0;
}
} // namespace

// Looks up the image for this look, renders it if missing, then copies it to (x, y). The painter
// works in unscaled units with the key's top left corner at the origin, and must depend on nothing
// that the look leaves out, or a stale image would be shown.
template <typename Painter>
void CustomKeyboardLookAndFeelBase::drawCachedKey(juce::Graphics& g, KeyLook look, int x, int y, int w, int h,
                                                  Painter&& paintAtOrigin)
{
    if (w <= 0 || h <= 0)
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Callers leave this slot 0 and it is filled here, as a percentage: a scale of 1.5 becomes
    // 150. Displays with different scales thus get images of their own.
    std::get<5>(look) = juce::roundToInt(scale * 100.0f);
    // Inserts an empty image for a new look, so the size checked below already counts it.
    auto& image = keyImages[look];

    if (!image.isValid())
    {
        if (keyImages.size() > maxCachedKeys)
        {
            // The 65th look empties the whole cache. That destroys the entry the reference points
            // to, so the call starts over; the map then holds one entry and the second pass cannot
            // land here again.
            keyImages.clear();
            drawCachedKey(g, look, x, y, w, h, paintAtOrigin);
            return;
        }

        // Over an opaque background the key is composed in advance, and copied without blending.
        const auto beneath = juce::Colour(std::get<7>(look));
        image = juce::Image(beneath.isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                            juce::roundToInt((float) w * scale), juce::roundToInt((float) h * scale), true);
        juce::Graphics ig(image);

        if (beneath.isOpaque())
            ig.fillAll(beneath);

        // The image is in physical pixels: a 14 by 70 key at scale 2 gets 28 by 140, and this
        // transform lets the painter go on using 14 by 70.
        ig.addTransform(juce::AffineTransform::scale(scale));
        paintAtOrigin(ig);
    }

    // Images take the opacity of the current colour.
    g.setOpacity(1.0f);

    // At scale 1 the sizes match and the pixels are copied as they are. Otherwise the larger or
    // smaller image is fitted into the key's unscaled rectangle, and the target's own scale brings
    // it back to physical size.
    if (image.getWidth() == w && image.getHeight() == h)
        g.drawImageAt(image, x, y);
    else
        g.drawImage(image, juce::Rectangle<float>((float) x, (float) y, (float) w, (float) h));
}

void CustomKeyboardLookAndFeelBase::drawKeyboardBackground(juce::Graphics& g, juce::Component*, int width, int height)
{
    if (useFlatStyle)
        return;

    g.setGradientFill(juce::ColourGradient(juce::Colour(0x7d000000), 0.0f, 0.0f, juce::Colours::transparentBlack, 5.0f,
                                           0.0f, false));
    // The shadow fades out within 5 units of the edge; the rest of the 16-unit strip is filled
    // with the transparent end colour. The right edge mirrors this.
    g.fillRect(0, 0, 16, height);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x7d000000), (float) width, 0.0f, juce::Colours::transparentBlack,
                                           (float) width - 5.0f, 0.0f, false));
    g.fillRect(width - 16, 0, 16, height);
}

void CustomKeyboardLookAndFeelBase::drawWhiteNote(CustomKeyboardState* state, juce::Component* keyboard, int noteNumber,
                                                  juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                                  juce::Colour, juce::Colour)
{
    if (useFlatStyle)
    {
        // Leaves a gap around the key: with h = 70, t is 68 and m is 4, so the key runs from y + 5
        // to y + 69. Below a height of 3 both become 0 and the rectangle is empty instead of
        // negative.
        const auto t = h < 3 ? 0 : h - 2;
        const auto m = juce::jmin(t, 4);
        const auto r = juce::Rectangle<float>((float) (x + 2), (float) (y + m + 1), (float) juce::jmax(0, w - 4),
                                              (float) (t - m));
        drawFlatKey(g, r, (float) juce::roundToInt(0.05f * (float) w), whiteKeyColour, overlayColour, keyDownColour,
                    isDown);
        return;
    }

    // A released key is shorter than a pressed one: 95 against 100 for h = 100.
    const auto length = isDown ? (float) h : (float) h * 0.95f;
    const auto key = juce::Rectangle<float>((float) x + 1.0f, (float) y, (float) w - 2.0f, length);
    const auto corner = 0.1f * (float) w;

    // Everything the painter below reads is part of the look, including the overlay colour, so
    // changing that public field leads to a new image.
    const KeyLook look { false, isDown, isOver, w, h, 0, overlayColour.getARGB(), colourBeneathWhiteKeys(keyboard) };

    drawCachedKey(g, look, x, y, w, h, [&](juce::Graphics& kg) {
        // The same shape as key, moved to the image's origin but keeping its 1-unit inset on the
        // left.
        const auto k = key.withPosition(1.0f, 0.0f);
        kg.setGradientFill(juce::ColourGradient(juce::Colour(0xffeeeeee), 0.0f, 0.0f,
                                                juce::Colour(isDown ? 0xffaaaaaa : 0xffcccccc), 0.0f, length, false));
        kg.fillRoundedRectangle(k, corner);

        if (isOver)
        {
            kg.setColour(overlayColour);
            kg.fillRoundedRectangle(k, corner);
        }

        kg.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha((juce::uint8) 0x33), 0.0f, 0.0f,
                                                juce::Colours::transparentBlack, 0.0f, 8.0f, false));
        kg.fillRect(0.0f, 0.0f, (float) w, 8.0f);

        kg.setColour(juce::Colour(0xff646464));
        kg.drawLine(0.0f, 0.0f, (float) w, 0.0f, 2.0f);
    });

    // Drawn on every call because the look has no note number; baked into the image, one note's
    // colour would appear on others.
    const auto c = keyColourOf(state, noteNumber);

    if (!c.isTransparent())
    {
        g.setColour(c);
        g.fillRoundedRectangle(key, corner);
    }
}

void CustomKeyboardLookAndFeelBase::drawBlackNote(CustomKeyboardState* state, juce::Component*, int noteNumber,
                                                  juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                                  juce::Colour)
{
    if (useFlatStyle)
    {
        const auto r = juce::Rectangle<float>((float) (x + 1), (float) (y + 1), (float) juce::jmax(0, w - 2),
                                              (float) juce::jmax(0, h - 2));
        drawFlatKey(g, r, (float) juce::roundToInt(0.09f * (float) w), blackKeyColour, overlayColour, keyDownColour,
                    isDown);
        return;
    }

    const auto c = 0.1f * (float) w;
    // The body starts c above the key, so the cached image cuts off its rounded top corners and
    // the key looks square at the top. With w = 10 and h = 50, c is 1 and the body runs from y - 1
    // to y + 43.1.
    const auto body = juce::Rectangle<float>((float) x, (float) y - c, (float) w, ((float) h - c) * 0.9f);

    // The last value is 0 because black keys lie over white ones: the image needs alpha for its
    // rounded lower corners and the space below the body.
    drawCachedKey(g, { true, isDown, isOver, w, h, 0, overlayColour.getARGB(), 0 }, x, y, w, h, [&](juce::Graphics& kg) {
        const auto b = body.withPosition(0.0f, -c);
        kg.setColour(juce::Colour(0xff333333));
        kg.fillRoundedRectangle(b, c);

        const auto insetY = isDown ? 0.05f : 0.18f * (float) h;
        const auto face = b.reduced(0.22f * (float) w, 0.0f).withTrimmedTop(insetY).withTrimmedBottom(insetY);
        kg.setGradientFill(juce::ColourGradient(juce::Colour(0xff333333), 0.0f, 0.0f,
                                                juce::Colour(isDown ? 0xff333333 : 0xff505050), 0.0f, (float) h, false));
        kg.fillRect(face);

        if (isOver)
        {
            kg.setColour(overlayColour);
            kg.fillRoundedRectangle(b, c);
        }

        // The shine along the lower end of the body, up to the face.
        juce::Path shine;
        shine.startNewSubPath(b.getBottomLeft());
        shine.lineTo(b.getBottomRight());
        shine.lineTo(face.getBottomRight());
        shine.lineTo(face.getBottomLeft());
        shine.closeSubPath();
        kg.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha((juce::uint8) 0x36), 0.0f, b.getBottom(),
                                                juce::Colours::white.withAlpha(0.0f), 0.0f, face.getBottom(), false));
        kg.fillPath(shine);
    });

    const auto noteColour = keyColourOf(state, noteNumber);

    if (!noteColour.isTransparent())
    {
        g.setColour(noteColour);
        g.fillRoundedRectangle(body, c);
    }
}
} // namespace mivo
