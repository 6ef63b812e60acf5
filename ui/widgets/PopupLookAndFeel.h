#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mivo
{
/** The base of almost every look-and-feel of the engine: dark, flat popup menus, menu bars,
    combo boxes, tooltips and property components. */
class PopupLookAndFeel : public juce::LookAndFeel_V3
{
public:
    PopupLookAndFeel();

    /** Shows the menus of showAtComponent. JUCE's asynchronous menus unless one is installed;
        tests install their own to choose a result. */
    class MenuPresenter
    {
    public:
        virtual ~MenuPresenter() = default;

        /** Shows the menu and calls onResult with the chosen item id, 0 when dismissed. */
        virtual void showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                              std::function<void(int)> onResult) = 0;
    };

    /** Shows a context menu for the target: over the target's bounds when aligned to it, else at
        the mouse. The chosen item id, 0 when dismissed, reaches onResult; menus never block on
        this platform, so the result comes in a later message. */
    static void showAtComponent(juce::PopupMenu& menu, juce::Component* target, bool alignToTarget,
                                std::function<void(int)> onResult);

    /** The options showAtComponent shows a menu with: the target decides parent and scaling, the
        area is the target's screen bounds or a zero-size rectangle at the mouse. */
    static juce::PopupMenu::Options getOptionsForMenuAt(juce::Component* target, bool alignToTarget);

    /** Installs the presenter of every menu shown through showAtComponent (none: JUCE's own);
        returns the one it replaces. */
    static MenuPresenter* setMenuPresenter(MenuPresenter* presenter);

    /** Replaces the combo box font (script combo boxes set their own). */
    static void setComboBoxFont(PopupLookAndFeel& laf, juce::Font f) { laf.comboBoxFont = std::move(f); }

    /** The gradient box with a one-pixel outline behind combo boxes, sliders and buttons, in
        the component's engine colours (fixed fallbacks without one). */
    static void drawShadedBox(juce::Graphics& g, int x, int y, int width, int height, const juce::Component* c,
                              bool isDown);

    /** A faint raised band for section headers and tile bars. */
    static void drawRaisedBar(juce::Graphics& g, juce::Rectangle<int> area);

    /** The label area of a combo box of that size. */
    static juce::Rectangle<int> getComboBoxTextArea(int width, int height);

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& menuBar) override;
    void drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                         bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                         juce::MenuBarComponent& menuBar) override;
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options& options) override;
    bool shouldPopupMenuScaleWithTargetComponent(const juce::PopupMenu::Options&) override { return true; }

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override { return comboBoxFont; }
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label) override;
    void drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;

    // juce::TooltipWindow::LookAndFeelMethods
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    // juce::PropertyComponent::LookAndFeelMethods
    juce::Rectangle<int> getPropertyComponentContentPosition(juce::PropertyComponent& component) override;

    juce::Font comboBoxFont;
};

/** The look of the engine's dialogs and message boxes: alert boxes, dialog buttons, fonts and
    progress bars on top of the popup look. */
class AlertWindowLookAndFeel : public PopupLookAndFeel
{
public:
    AlertWindowLookAndFeel();

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

    // juce::AlertWindow::LookAndFeelMethods
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // juce::ComboBox::LookAndFeelMethods
    juce::Font getComboBoxFont(juce::ComboBox&) override;

    // juce::ProgressBar::LookAndFeelMethods
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;

    juce::Colour darkColour { 0xff252525 };
    juce::Colour brightColour { 0xffaaaaaa };
};

/** c with its HSB brightness multiplied by k and capped at 1; hue, saturation and alpha kept. */
juce::Colour withBrightnessTimes(juce::Colour c, float k);
} // namespace mivo
