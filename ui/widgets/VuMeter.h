#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A level meter fed by calls: styles 0 (horizontal) and 1 (vertical) show one linear value,
    styles 2 (two strips) and 3 (two columns) show stereo levels in decibels that fall by 3 dB
    per call unless a higher value arrives. */
class VuMeter : public juce::Component,
               public juce::SettableTooltipClient
{
public:
    enum Style
    {
        monoHorizontal = 0,
        monoVertical,
        stereoHorizontal,
        stereoVertical
    };

    enum ColourIndex
    {
        outlineColour = 0,
        ledColour,
        backgroundColour
    };

    static constexpr float minDecibels = -100.0f;
    static constexpr float fallPerCall = 3.0f;

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawMonoMeter(juce::Graphics& g, VuMeter& meter, int style, float value);
        virtual void drawStereoMeter(juce::Graphics& g, VuMeter& meter, int style, float left, float right);
    };

    VuMeter(float left = 0.0f, float right = 0.0f, int style = monoHorizontal);

    void setPeak(double left, double right = 0.0);
    void setType(int newStyle);
    int getType() const noexcept { return style; }
    void setColour(int index, juce::Colour c);
    juce::Colour getMeterColour(int index) const { return colours[juce::jlimit(0, 2, index)]; }
    void setLinearMode(bool shouldBeLinear) noexcept { linearMode = shouldBeLinear; }
    void setFlipped(bool shouldBeFlipped) noexcept { flipped = shouldBeFlipped; }
    bool isFlipped() const noexcept { return flipped; }

    /** The stored values: linear for styles 0 and 1 (left only), decibels for 2 and 3. */
    float getLeftPeak() const noexcept { return leftPeak; }
    float getRightPeak() const noexcept { return rightPeak; }
    int getNumRepaintRequests() const noexcept { return numRepaintRequests; }

    void paint(juce::Graphics& g) override;

private:
    float toDecibels(double value) const;
    void requestRepaint();

    LookAndFeelMethods defaultMethods;
    bool linearMode = false;
    bool flipped = false;
    juce::Colour colours[3] = { juce::Colour(0x00000000), juce::Colour(0x0090bbb8), juce::Colour(0xff000000) };
    float leftPeak = 0.0f, rightPeak = 0.0f;
    int style = monoHorizontal;
    int numRepaintRequests = 0;
};
} // namespace mivo
