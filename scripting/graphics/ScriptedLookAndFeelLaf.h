#pragma once

#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/MessageWithIcon.h"
#include "ui/widgets/MidiFileDragAndDropper.h"
#include "ui/widgets/NumberTag.h"
#include "ui/widgets/PresetBrowserLookAndFeelMethods.h"

namespace mivo::ScriptingObjects
{
/** The look-and-feel whose hooks call the functions of a ScriptedLookAndFeel object: the
    controller's global one here, one bound object in LocalLaf. A hook without a usable
    function draws exactly what the base class draws. */
class ScriptedLookAndFeel::Laf : public GlobalMivoLookAndFeel,
                                 public PresetBrowserLookAndFeelMethods,
                                 public NumberTag::LookAndFeelMethods,
                                 public MessageWithIcon::LookAndFeelMethods,
                                 public ControlledObject,
                                 public MidiFileDragAndDropper::LookAndFeelMethods
{
public:
    explicit Laf(MainController* mc);
    ~Laf() override;

    /** The object whose functions this look-and-feel calls, or null. */
    virtual ScriptedLookAndFeel* getLookAndFeelObject();

    /** True when there is an object and it holds a function under the name. */
    bool isHookRegistered(const juce::Identifier& hookName);

    // Fonts: the object's global font, the default font at height 14 without an object.
    juce::Font getTextButtonFont(juce::TextButton&, int) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // Sliders and toggle buttons
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown) override;

    // Popup menus and alert windows
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;

    // Combo boxes, dialog buttons, scrollbars
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    void drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;
    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;

    // Preset browser
    juce::Path createPresetBrowserIcons(const juce::String& id) override;
    void drawPresetBrowserBackground(juce::Graphics& g, juce::Component* browser) override;
    void drawPresetBrowserColumnBackground(juce::Graphics& g, int columnIndex, juce::Rectangle<int> listArea,
                                           const juce::String& emptyText) override;
    void drawPresetBrowserListItem(juce::Graphics& g, int columnIndex, int rowIndex, const juce::String& itemName,
                                   juce::Rectangle<int> position, bool rowIsSelected, bool deleteMode,
                                   bool hover) override;
    void drawPresetBrowserSearchBar(juce::Graphics& g, juce::Rectangle<int> area) override;
    void drawPresetBrowserDialog(juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> labelArea,
                                 const juce::String& title, const juce::String& text) override;
    void drawPresetBrowserTag(juce::Graphics& g, bool blinking, bool value, bool selected, const juce::String& text,
                              juce::Rectangle<int> area) override;

    // Number tags, message icons, MIDI drop areas
    void drawNumberTag(juce::Graphics& g, juce::Colour& colour, juce::Rectangle<int> area, int offset, int size,
                       int number) override;
    juce::Image createIcon(int type) override;
    void drawMidiDropper(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                         MidiFileDragAndDropper& dropper) override;

    /** The search icon handed to "drawPresetBrowserSearchBar": a magnifying glass turned by pi
        and fitted into (6, 5, 18, 18). */
    static juce::Path getSearchIcon();

private:
    /** Runs the hook's function; false when the caller must draw its default. */
    bool draw(juce::Graphics& g, const juce::Identifier& hookName, juce::DynamicObject* obj, juce::Component* widget);

    /** A new script Path object holding a copy of p, for the object's script processor. */
    juce::var makePathObject(const juce::Path& p);

    JUCE_DECLARE_WEAK_REFERENCEABLE(Laf)
};

class ScriptedLookAndFeel::LocalLaf : public ScriptedLookAndFeel::Laf
{
public:
    explicit LocalLaf(ScriptedLookAndFeel& object);
    ~LocalLaf() override;

    ScriptedLookAndFeel* getLookAndFeelObject() override { return scriptLaf.get(); }

private:
    juce::WeakReference<ScriptedLookAndFeel> scriptLaf;
};
} // namespace mivo::ScriptingObjects
