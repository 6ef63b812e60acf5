#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A thin bar that shows the tooltip of whatever lies under the mouse, with an information icon,
    instead of floating tooltip windows. A new text shows at once; an old one is held for about
    600 ms and then fades out over about 300 ms. It only works inside a ModalBaseWindow. */
class TooltipBar : public juce::Component,
                   public juce::Timer
{
public:
    static constexpr int pollIntervalMs = 30;
    static constexpr float fullAlpha = 3.0f;
    static constexpr float fadeDecrement = 0.1f;

    enum ColourIds
    {
        backgroundColour = 0x100,
        iconColour = 1,
        textColour = 16
    };

    class LookAndFeelMethods
    {
    public:
        LookAndFeelMethods();
        virtual ~LookAndFeelMethods() = default;

        virtual void paintTooltipBar(juce::Graphics& g, TooltipBar& bar, float alpha, const juce::String& text);

        /** Where the text of a bar of that size goes, after the icon when it is shown. */
        static juce::Rectangle<int> getTextArea(juce::Rectangle<int> bounds, bool withIcon);

        juce::Path infoIcon;
    };

    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public LookAndFeelMethods
    {
    };

    TooltipBar();
    ~TooltipBar() override;

    void setFont(juce::Font f);
    const juce::Font& getFont() const noexcept { return font; }

    void setShowInfoIcon(bool shouldShow) { showInfoIcon = shouldShow; repaint(); }
    bool isShowingInfoIcon() const noexcept { return showInfoIcon; }

    const juce::String& getCurrentText() const noexcept { return currentText; }
    float getAlpha() const noexcept { return alpha; }
    bool isFadingOut() const noexcept { return isFading; }

    /** A new text shows at once; an empty one fades the current text. */
    void showText(const juce::String& text);

    /** One step of holding and fading the current text. */
    void fadeStep();

    /** One poll of the mouse, as the timer does it. */
    void timerCallback() override;

    void mouseDown(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;

private:
    DefaultLookAndFeel laf;
    juce::Font font;
    float alpha = 0.0f;
    bool showInfoIcon = true;
    bool isFading = false;
    juce::String currentText;
    juce::Point<float> lastMousePosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TooltipBar)
};
} // namespace mivo
