#pragma once

#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "ui/widgets/AhdsrGraph.h"
#include "ui/widgets/CustomKeyboardLookAndFeelBase.h"
#include "ui/widgets/FilterDragOverlay.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/MatrixPeakMeter.h"
#include "ui/widgets/MessageWithIcon.h"
#include "ui/widgets/MidiFileDragAndDropper.h"
#include "ui/widgets/MivoAudioThumbnail.h"
#include "ui/widgets/NumberTag.h"
#include "ui/widgets/PresetBrowserLookAndFeelMethods.h"
#include "ui/widgets/RingBufferComponentBase.h"
#include "ui/widgets/ScriptTableListModel.h"
#include "ui/widgets/SliderPack.h"
#include "ui/widgets/TableEditor.h"
#include "ui/widgets/WaterfallComponent.h"

namespace mivo::ScriptingObjects
{
/** The look-and-feel whose hooks call the functions of a ScriptedLookAndFeel object: the
    controller's global one here, one bound object in LocalLaf. A hook without a usable
    function draws exactly what the base class draws. */
class ScriptedLookAndFeel::Laf : public GlobalMivoLookAndFeel,
                                 public PresetBrowserLookAndFeelMethods,
                                 public TableEditor::LookAndFeelMethods,
                                 public MivoAudioThumbnail::LookAndFeelMethods,
                                 public NumberTag::LookAndFeelMethods,
                                 public MessageWithIcon::LookAndFeelMethods,
                                 public ControlledObject,
                                 public FilterGraph::LookAndFeelMethods,
                                 public FilterDragOverlay::LookAndFeelMethods,
                                 public RingBufferComponentBase::LookAndFeelMethods,
                                 public AhdsrGraph::LookAndFeelMethods,
                                 public MidiFileDragAndDropper::LookAndFeelMethods,
                                 public SliderPack::LookAndFeelMethods,
                                 public CustomKeyboardLookAndFeelBase,
                                 public ScriptTableListModel::LookAndFeelMethods,
                                 public MatrixPeakMeter::LookAndFeelMethods,
                                 public WaterfallComponent::LookAndFeelMethods
{
public:
    explicit Laf(MainController* mc);
    ~Laf() override;

    /** The object whose functions this look-and-feel calls, or null. */
    virtual ScriptedLookAndFeel* getLookAndFeelObject();

    /** True when there is an object and it holds a function under the name. */
    bool isHookRegistered(const juce::Identifier& hookName);

    /** As above for a hook named by a literal; without a scripted look-and-feel the name is never
        looked up (every widget asks on every paint). */
    bool isHookRegistered(const char* hookName);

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

    /** The message-window style; a function answering an object replaces its colours, fonts
        and size, any other answer keeps the default. */
    MarkdownStyleData getAlertWindowMarkdownStyleData() override;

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

    // Table editors: without a "drawTableBackground" function the background stays undrawn.
    void drawTableBackground(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> area,
                             double rulerPosition) override;
    void drawTablePath(juce::Graphics& g, TableEditor& editor, const juce::Path& path, juce::Rectangle<float> area,
                       float lineThickness) override;
    void drawTablePoint(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> tablePoint, bool isEdge,
                        bool isHover, bool isDragged) override;
    void drawTableRuler(juce::Graphics& g, TableEditor& editor, juce::Rectangle<float> area, float lineThickness,
                        double rulerPosition) override;

    // Audio thumbnails: the rectangle list always keeps its default.
    void drawThumbnailBackground(juce::Graphics& g, MivoAudioThumbnail& thumbnail, bool areaIsEnabled,
                                 juce::Rectangle<int> area) override;
    void drawThumbnailPath(juce::Graphics& g, MivoAudioThumbnail& thumbnail, bool areaIsEnabled,
                           const juce::Path& path) override;
    void drawThumbnailText(juce::Graphics& g, MivoAudioThumbnail& thumbnail, const juce::String& text,
                           juce::Rectangle<float> area) override;
    void drawThumbnailRange(juce::Graphics& g, MivoAudioThumbnail& thumbnail, juce::Rectangle<float> area,
                            int rangeIndex, juce::Colour rangeColour, bool rangeEnabled) override;
    void drawThumbnailRuler(juce::Graphics& g, MivoAudioThumbnail& thumbnail, int xPosition) override;
    MivoAudioThumbnail::RenderOptions getThumbnailRenderOptions(
        MivoAudioThumbnail& thumbnail, const MivoAudioThumbnail::RenderOptions& defaultOptions) override;

    // Envelope graphs
    void drawAhdsrBackground(juce::Graphics& g, AhdsrGraph& graph) override;
    void drawAhdsrPath(juce::Graphics& g, AhdsrGraph& graph, const juce::Path& path, bool isActive) override;
    void drawAhdsrBall(juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition) override;

    // Ring-buffer displays: the rectangle lists always keep their default.
    void drawAnalyserBackground(juce::Graphics& g, RingBufferComponentBase& display,
                                    juce::Rectangle<float> area) override;
    void drawAnalyserPath(juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& path) override;
    void drawAnalyserGrid(juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& grid) override;

    // Filter graphs and their band handles
    void drawFilterBackground(juce::Graphics& g, FilterGraph& graph) override;
    void drawFilterPath(juce::Graphics& g, FilterGraph& graph, const juce::Path& path) override;
    void drawFilterGridLines(juce::Graphics& g, FilterGraph& graph, const juce::Path& gridPath) override;
    void drawFilterDragHandle(juce::Graphics& g, FilterDragOverlay& overlay, int index,
                              juce::Rectangle<float> handleBounds, const FilterDragOverlay::DragData& d) override;

    // Slider packs
    void drawSliderPackBackground(juce::Graphics& g, SliderPack& pack) override;
    void drawSliderPackFlashOverlay(juce::Graphics& g, SliderPack& pack, int sliderIndex,
                                    juce::Rectangle<int> sliderBounds, float intensity) override;
    void drawSliderPackRightClickLine(juce::Graphics& g, SliderPack& pack, juce::Line<float> lineToDraw) override;
    void drawSliderPackTextPopup(juce::Graphics& g, SliderPack& pack, const juce::String& textToDraw) override;

    // Keyboards: the further key colours reach only the default.
    void drawKeyboardBackground(juce::Graphics& g, juce::Component* keyboard, int width, int height) override;
    void drawWhiteNote(CustomKeyboardState* state, juce::Component* keyboard, int noteNumber, juce::Graphics& g, int x,
                       int y, int w, int h, bool isDown, bool isOver, juce::Colour lineColour,
                       juce::Colour textColour) override;
    void drawBlackNote(CustomKeyboardState* state, juce::Component* keyboard, int noteNumber, juce::Graphics& g, int x,
                       int y, int w, int h, bool isDown, bool isOver, juce::Colour noteFillColour) override;

    // Script tables and their headers
    void drawTableRowBackground(juce::Graphics& g, const ScriptTableListModel::LookAndFeelData& d, int rowNumber,
                                int width, int height, bool rowIsSelected, bool rowIsHovered) override;
    void drawTableCell(juce::Graphics& g, const ScriptTableListModel::LookAndFeelData& d, const juce::String& text,
                       int rowNumber, int columnId, int width, int height, bool rowIsSelected, bool cellIsClicked,
                       bool cellIsHovered) override;
    void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;

    // Peak meters and wavetable displays
    void drawPeakMeter(juce::Graphics& g, const float* peaks, const float* maxPeaks, int numChannels, bool isVertical,
                       float segmentSize, float paddingSize, juce::Component* meter) override;
    void drawWavetableBackground(juce::Graphics& g, WaterfallComponent& display, bool isEmpty) override;
    void drawWavetablePath(juce::Graphics& g, WaterfallComponent& display, const juce::Path& path, int tableIndex,
                           bool isStereo, int currentTableIndex, int numTables) override;

    /** The search icon handed to "drawPresetBrowserSearchBar": a magnifying glass turned by pi
        and fitted into (6, 5, 18, 18). */
    static juce::Path getSearchIcon();

    /** The colour the widget itself specifies for the id as a zero-extended 64-bit ARGB
        number, else the integer 0. */
    static void addColourProperty(juce::DynamicObject* obj, const juce::Identifier& key, const juce::Component* widget,
                                  int colourId);

    /** "parentType": the content type of the nearest enclosing floating tile, when there is one. */
    static void addParentTileType(const juce::Component* widget, juce::DynamicObject* obj);

    /** The content type of the nearest enclosing floating tile, empty when there is none. */
    static juce::String getParentTileType(const juce::Component* widget);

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

    /** A look-and-feel bound to the object (a script component's own one), null without one. */
    static std::unique_ptr<juce::LookAndFeel> createFor(ScriptedLookAndFeel* object);

    ScriptedLookAndFeel* getLookAndFeelObject() override { return scriptLaf.get(); }

private:
    juce::WeakReference<ScriptedLookAndFeel> scriptLaf;
};
} // namespace mivo::ScriptingObjects
