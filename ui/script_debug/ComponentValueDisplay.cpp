/*
 * Draws a component's text, object name and value bar, and lights the bar when the value changes.
 * The timer copies the value into lastValue and paint draws the bar from that copy, while both
 * texts are read anew on each paint. Once the component is gone, paint draws nothing.
 */
#include "ui/script_debug/ComponentValueDisplay.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo::ScriptingObjects
{
ComponentValueDisplay::ComponentValueDisplay(ScriptComponent* c)
    : MapItemWithScriptComponentConnection(c, preferredWidth, preferredHeight)
{
}

float ComponentValueDisplay::barWidthFor(float value)
{
    // A value of 0.5 gives 19.5, while 0.1 would give 3.9 and is raised to 8.
    return juce::jlimit(8.0f, 39.0f, value * 39.0f);
}

void ComponentValueDisplay::timerCallback()
{
    auto* c = getScriptComponent();
    const auto value = c != nullptr ? (float) (double) c->getValue() : 0.0f;

    if (value != lastValue)
    {
        lastValue = value;
        flash = 1.0f;
    }

    if (fade(flash))
        repaint();
}

void ComponentValueDisplay::paint(juce::Graphics& g)
{
    auto* c = getScriptComponent();

    if (c == nullptr)
        return;

    const int a = juce::jmax(getHeight() - 16, 0);
    const int b = juce::jmax(getWidth() - 16, 0);
    const int m = juce::jmin(b, 50);

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xcc));
    g.setFont(juce::Font(14.0f));
    g.drawText(c->getPropertyValue("text").toString(), 8, 8, b - m, a / 2, juce::Justification::centredLeft, true);

    g.setFont(PlatformFonts::getCodeFont(14.0f));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x4c));
    g.drawText(c->getObjectName().toString(), 8, a / 2 + 8, b - m, a - a / 2, juce::Justification::centredLeft, true);

    g.setColour(juce::Colours::white.withAlpha(0.2f + 0.8f * flash));
    // At the preferred 170 x 52, b is 154 and m is 50, so x is 2 + 104 + 8 = 114.
    const float x = (float) ((m - 45) / 2 + b - m + 8);
    const float y = (float) ((a - 14) / 2 + 8);
    g.drawRoundedRectangle(x, y, 45.0f, 14.0f, 7.0f, 1.0f);
    g.fillRoundedRectangle(x + 3.0f, y + 3.0f, barWidthFor(lastValue), 8.0f, 4.0f);
}
} // namespace mivo::ScriptingObjects
