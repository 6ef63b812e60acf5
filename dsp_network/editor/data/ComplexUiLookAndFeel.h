#pragma once

#include "ui/widgets/AhdsrGraph.h"
#include "ui/widgets/FilterGraph.h"
#include "ui/widgets/MivoAudioThumbnail.h"
#include "ui/widgets/RingBufferComponentBase.h"
#include "ui/widgets/ScriptnodeComboBoxLookAndFeel.h"
#include "ui/widgets/SliderPack.h"
#include "ui/widgets/TableEditor.h"

namespace scriptnode::data::ui::pimpl
{
/** The look of the data editors inside node boxes: dark panels with the accent colour of the
    node the editor belongs to. */
class complex_ui_laf : public mivo::ScriptnodeComboBoxLookAndFeel,
                       public mivo::TableEditor::LookAndFeelMethods,
                       public mivo::SliderPack::LookAndFeelMethods,
                       public mivo::MivoAudioThumbnail::LookAndFeelMethods,
                       public mivo::FilterGraph::LookAndFeelMethods,
                       public mivo::RingBufferComponentBase::LookAndFeelMethods,
                       public mivo::AhdsrGraph::LookAndFeelMethods
{
public:
    /** The colour of the node box around c; light grey outside a box or for a box without colour. */
    static juce::Colour getNodeColour (const juce::Component& c);
    /** The square a table point is drawn in: 15 pixels for the ends, 10 for the others, centred. */
    static juce::Rectangle<float> getPointSquare (juce::Rectangle<float> area, bool isEdge);
    /** One physical pixel in the component's coordinates. */
    static float getOnePixel (const juce::Component& c);
    static void drawEditorBackground (juce::Graphics& g, juce::Rectangle<float> area);

    void drawTableBackground (juce::Graphics& g, mivo::TableEditor& editor, juce::Rectangle<float> area, double rulerPosition) override;
    void drawTablePath (juce::Graphics& g, mivo::TableEditor& editor, const juce::Path& path, juce::Rectangle<float> area,
                        float lineThickness) override;
    void drawTablePoint (juce::Graphics& g, mivo::TableEditor& editor, juce::Rectangle<float> tablePoint, bool isEdge, bool isHover,
                         bool isDragged) override;
    void drawTableRuler (juce::Graphics& g, mivo::TableEditor& editor, juce::Rectangle<float> area, float lineThickness,
                         double rulerPosition) override;
    void drawTableValueLabel (juce::Graphics& g, mivo::TableEditor& editor, juce::Font f, const juce::String& text,
                              juce::Rectangle<int> textBox) override;

    void drawSliderPackBackground (juce::Graphics& g, mivo::SliderPack& pack) override;
    void drawSliderPackFlashOverlay (juce::Graphics& g, mivo::SliderPack& pack, int sliderIndex, juce::Rectangle<int> sliderBounds,
                                     float intensity) override;

    void drawFilterBackground (juce::Graphics& g, mivo::FilterGraph& graph) override;
    void drawFilterPath (juce::Graphics& g, mivo::FilterGraph& graph, const juce::Path& path) override;
    void drawFilterGridLines (juce::Graphics& g, mivo::FilterGraph& graph, const juce::Path& gridPath) override;

    void drawThumbnailBackground (juce::Graphics& g, mivo::MivoAudioThumbnail& thumbnail, bool areaIsEnabled,
                                  juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics& g, mivo::MivoAudioThumbnail& thumbnail, bool areaIsEnabled, const juce::Path& path) override;
    void drawThumbnailText (juce::Graphics& g, mivo::MivoAudioThumbnail& thumbnail, const juce::String& text,
                            juce::Rectangle<float> area) override;

    void drawAnalyserBackground (juce::Graphics& g, mivo::RingBufferComponentBase& display, juce::Rectangle<float> area) override;
    void drawAnalyserPath (juce::Graphics& g, mivo::RingBufferComponentBase& display, const juce::Path& path) override;
    /** The trails of a goniometer: index 0 is the newest and opaque, older ones fainter, up to 5. */
    void drawGridLines (juce::Graphics& g, mivo::RingBufferComponentBase& display, const juce::RectangleList<float>& rectangles,
                        int lineIndex) override;
    void drawAnalyserGrid (juce::Graphics& g, mivo::RingBufferComponentBase& display, const juce::Path& grid) override;

    void drawAhdsrBackground (juce::Graphics& g, mivo::AhdsrGraph& graph) override;
    void drawAhdsrPath (juce::Graphics& g, mivo::AhdsrGraph& graph, const juce::Path& path, bool isActive) override;
    void drawAhdsrBall (juce::Graphics& g, mivo::AhdsrGraph& graph, juce::Point<float> ballPosition) override;

    /** The alpha of a goniometer trail index (0 for an index it does not draw). */
    static float getTrailAlpha (int lineIndex);
};
} // namespace scriptnode::data::ui::pimpl
