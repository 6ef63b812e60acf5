/*
 * Turns levels pushed in through setPeak into a drawn bar or a pair of segmented strips. The
 * stored peaks change unit with the style: linear values for the mono styles, decibels with a
 * floor of -100 for the stereo ones. paint brings either kind into the range 0 to 1 and hands it
 * to the look and feel if that implements the drawing methods, otherwise to the built-in ones.
 */
#include "ui/widgets/VuMeter.h"

#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo
{
void VuMeter::LookAndFeelMethods::drawMonoMeter(juce::Graphics& g, VuMeter& meter, int style, float value)
{
    const auto led = meter.getMeterColour(ledColour);
    const auto w = (float) meter.getWidth(), h = (float) meter.getHeight();

    g.fillAll(meter.getMeterColour(backgroundColour));
    g.setColour(meter.getMeterColour(outlineColour));
    g.drawRect(meter.getLocalBounds(), 1);

    if (style == monoHorizontal)
    {
        // At width 104 and value 0.5 the bar is 50 pixels wide; flipped, it starts at 104 - 2 - 50
        // = 52 and so grows from the right edge.
        const auto barW = value * (w - 4.0f);
        const auto x = meter.isFlipped() ? w - 2.0f - barW : 2.0f;
        g.setGradientFill(juce::ColourGradient(led.withMultipliedAlpha(0.5f), 0.0f, 0.0f, led.withMultipliedAlpha(0.2f), 0.0f, h, false));
        g.fillRect(juce::Rectangle<float>(x, 2.0f, barW, h - 4.0f));
        return;
    }

    const auto barH = value * h;
    const auto bar = juce::Rectangle<float>(2.0f, h - barH, w - 4.0f, barH);

    if (meter.getWidth() >= 16)
    {
        juce::Path p;
        p.addRectangle(bar);
        juce::DropShadow(juce::Colours::white.withAlpha((juce::uint8) 0x33), 5, {}).drawForPath(g, p);
    }

    g.setGradientFill(juce::ColourGradient(led, 0.0f, 0.0f, led.withMultipliedAlpha(0.5f), 0.0f, h, false));
    g.fillRect(bar);
}

void VuMeter::LookAndFeelMethods::drawStereoMeter(juce::Graphics& g, VuMeter& meter, int style, float left, float right)
{
    const auto led = meter.getMeterColour(ledColour);
    const auto b = meter.getLocalBounds().toFloat();
    const auto h = b.getHeight();

    g.fillAll(meter.getMeterColour(backgroundColour));
    g.setColour(meter.getMeterColour(outlineColour));
    g.drawRect(meter.getLocalBounds(), 1);

    const auto inner = b.reduced(2.0f);
    juce::Rectangle<float> areas[2];

    if (style == stereoHorizontal)
    {
        // A gap of 2 pixels separates the strips: an inner height of 20 gives two strips of 9.
        const auto half = (inner.getHeight() - 2.0f) / 2.0f;
        areas[0] = inner.withHeight(half);
        areas[1] = inner.withTrimmedTop(half + 2.0f);
    }
    else
    {
        const auto half = (inner.getWidth() - 2.0f) / 2.0f;
        areas[0] = inner.withWidth(half);
        areas[1] = inner.withTrimmedLeft(half + 2.0f);
    }

    // Both strips are first filled faintly over their whole length, so the unlit part of the scale
    // stays visible behind the segments.
    g.setGradientFill(juce::ColourGradient(led.withAlpha((juce::uint8) 0x33), 0.0f, 0.0f, led.withAlpha((juce::uint8) 0x0d), 0.0f, h, false));

    for (auto& a : areas)
        g.fillRect(a);

    g.setGradientFill(juce::ColourGradient(withBrightnessTimes(led.withAlpha(1.0f), 1.4f), 0.0f, 0.0f,
                                           withBrightnessTimes(led, 0.7f), 0.0f, h, false));

    const float levels[2] = { left, right };

    for (int c = 0; c < 2; ++c)
    {
        const auto& a = areas[c];

        if (style == stereoHorizontal)
        {
            // Segments are 1 pixel wide and 3 apart: an area 101 wide at level 0.1 ends at 13,
            // which lights 3, 6, 9 and 12. Level 0 lights none.
            const auto end = 3.0f + levels[c] * (a.getWidth() - 1.0f);

            for (float x = 3.0f; x < end; x += 3.0f)
                g.fillRect(x, a.getY(), 1.0f, a.getHeight());
        }
        else
        {
            const auto bottom = h - 4.0f;
            const auto top = bottom - levels[c] * (a.getHeight() - 2.0f);

            for (float y = bottom; y > top; y -= 3.0f)
                g.fillRect(a.getX(), y, a.getWidth(), 1.0f);
        }
    }
}

//==============================================================================
VuMeter::VuMeter(float left, float right, int newStyle)
{
    setOpaque(true);
    // Must run before the peaks are stored, because it clamps the style tested below and resets
    // both peaks for a stereo style.
    setType(newStyle);

    if (style >= stereoHorizontal)
    {
        leftPeak = toDecibels(left);
        rightPeak = toDecibels(right);
    }
    else
    {
        leftPeak = juce::jmax(0.0f, left);
        rightPeak = juce::jmax(0.0f, right);
    }
}

float VuMeter::toDecibels(double value) const
{
    // Linear mode only shifts the scale: 0.25 becomes -75, which paint maps back to 0.25.
    if (linearMode)
        return juce::jlimit(minDecibels, 0.0f, (float) (value * 100.0 - 100.0));

    // The negated test also catches NaN, so neither it nor zero or a negative value reaches log10.
    if (! (value > 0.0))
        return minDecibels;

    return juce::jmax(minDecibels, (float) (20.0 * std::log10(value)));
}

void VuMeter::requestRepaint()
{
    ++numRepaintRequests;
    repaint();
}

void VuMeter::setPeak(double left, double right)
{
    if (style < stereoHorizontal)
    {
        const auto v = (float) juce::jmax(0.0, left);

        if (v != leftPeak)
        {
            leftPeak = v;
            requestRepaint();
        }

        return;
    }

    // The old peak falls first, then the new level wins if it is higher: from -10 dB, an input of
    // 0.1 (-20 dB) leaves -13, while 0.5 gives about -6.
    leftPeak = juce::jmax(minDecibels, leftPeak - fallPerCall);
    rightPeak = juce::jmax(minDecibels, rightPeak - fallPerCall);
    leftPeak = juce::jmax(leftPeak, toDecibels(left));
    rightPeak = juce::jmax(rightPeak, toDecibels(right));
    requestRepaint();
}

void VuMeter::setType(int newStyle)
{
    style = juce::jlimit(0, 3, newStyle);

    // In decibels 0 would mean full level, so silence has to be the floor.
    if (style >= stereoHorizontal)
        leftPeak = rightPeak = minDecibels;
}

void VuMeter::setColour(int index, juce::Colour c)
{
    if (juce::isPositiveAndBelow(index, 3))
    {
        colours[index] = c;
        repaint();
    }
}

void VuMeter::paint(juce::Graphics& g)
{
    auto* methods = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel());

    if (methods == nullptr)
        methods = &defaultMethods;

    if (style < stereoHorizontal)
    {
        methods->drawMonoMeter(g, *this, style, juce::jlimit(0.0f, 1.0f, leftPeak));
        return;
    }

    // -100 dB maps to 0 and -50 dB to 0.5. Only the top needs a limit here, as toDecibels already
    // keeps the floor.
    const auto normalised = [](float db) { return juce::jmin(1.0f, (db + 100.0f) / 100.0f); };
    methods->drawStereoMeter(g, *this, style, normalised(leftPeak), normalised(rightPeak));
}
} // namespace mivo
