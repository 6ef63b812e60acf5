#include "ui/widgets/CustomKeyboardLookAndFeelBase.h"

#include "controller/services/ControllerServices.h"

namespace mivo
{
namespace
{
juce::Colour keyColourOf(CustomKeyboardState* state, int note)
{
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
} // namespace

void CustomKeyboardLookAndFeelBase::drawKeyboardBackground(juce::Graphics& g, juce::Component*, int width, int height)
{
    if (useFlatStyle)
        return;

    g.setGradientFill(juce::ColourGradient(juce::Colour(0x7d000000), 0.0f, 0.0f, juce::Colours::transparentBlack, 5.0f,
                                           0.0f, false));
    g.fillRect(0, 0, 16, height);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x7d000000), (float) width, 0.0f, juce::Colours::transparentBlack,
                                           (float) width - 5.0f, 0.0f, false));
    g.fillRect(width - 16, 0, 16, height);
}

void CustomKeyboardLookAndFeelBase::drawWhiteNote(CustomKeyboardState* state, juce::Component*, int noteNumber,
                                                  juce::Graphics& g, int x, int y, int w, int h, bool isDown, bool isOver,
                                                  juce::Colour, juce::Colour)
{
    if (useFlatStyle)
    {
        const auto t = h < 3 ? 0 : h - 2;
        const auto m = juce::jmin(t, 4);
        const auto r = juce::Rectangle<float>((float) (x + 2), (float) (y + m + 1), (float) juce::jmax(0, w - 4),
                                              (float) (t - m));
        drawFlatKey(g, r, (float) juce::roundToInt(0.05f * (float) w), whiteKeyColour, overlayColour, keyDownColour,
                    isDown);
        return;
    }

    const auto length = isDown ? (float) h : (float) h * 0.95f;
    const auto key = juce::Rectangle<float>((float) x + 1.0f, (float) y, (float) w - 2.0f, length);
    const auto corner = 0.1f * (float) w;

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffeeeeee), 0.0f, (float) y,
                                           juce::Colour(isDown ? 0xffaaaaaa : 0xffcccccc), 0.0f, (float) y + length,
                                           false));
    g.fillRoundedRectangle(key, corner);

    if (isOver)
    {
        g.setColour(overlayColour);
        g.fillRoundedRectangle(key, corner);
    }

    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha((juce::uint8) 0x33), 0.0f, (float) y,
                                           juce::Colours::transparentBlack, 0.0f, (float) y + 8.0f, false));
    g.fillRect((float) x, (float) y, (float) w, 8.0f);

    g.setColour(juce::Colour(0xff646464));
    g.drawLine((float) x, (float) y, (float) (x + w), (float) y, 2.0f);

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
    const auto body = juce::Rectangle<float>((float) x, (float) y - c, (float) w, ((float) h - c) * 0.9f);
    g.setColour(juce::Colour(0xff333333));
    g.fillRoundedRectangle(body, c);

    const auto insetY = isDown ? 0.05f : 0.18f * (float) h;
    const auto face = body.reduced(0.22f * (float) w, 0.0f).withTrimmedTop(insetY).withTrimmedBottom(insetY);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff333333), 0.0f, (float) y,
                                           juce::Colour(isDown ? 0xff333333 : 0xff505050), 0.0f, (float) (y + h), false));
    g.fillRect(face);

    if (isOver)
    {
        g.setColour(overlayColour);
        g.fillRoundedRectangle(body, c);
    }

    juce::Path shine;
    shine.startNewSubPath(body.getBottomLeft());
    shine.lineTo(body.getBottomRight());
    shine.lineTo(face.getBottomRight());
    shine.lineTo(face.getBottomLeft());
    shine.closeSubPath();
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha((juce::uint8) 0x36), 0.0f, body.getBottom(),
                                           juce::Colours::white.withAlpha(0.0f), 0.0f, face.getBottom(), false));
    g.fillPath(shine);

    const auto noteColour = keyColourOf(state, noteNumber);

    if (!noteColour.isTransparent())
    {
        g.setColour(noteColour);
        g.fillRoundedRectangle(body, c);
    }
}
} // namespace mivo
