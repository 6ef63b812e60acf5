#pragma once

#include "toolkit/complex_data/SliderPackData.h"
#include "ui/widgets/BiPolarSliderLookAndFeel.h"
#include "ui/widgets/ComplexDataEditorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** Edits slider-pack data as a row of vertical bars: drags (interpolating skipped bars), a
    right-button line over many bars, double-click resets, a flash on the displayed index and a
    value popup. The bars are display-only sliders; the pack takes all mouse input. Its colours
    are JUCE's slider colour ids. */
class SliderPack : public juce::Component,
                   public juce::Slider::Listener,
                   public SliderPackData::Listener,
                   public juce::Timer,
                   public ComplexDataUIBase::EditorBase
{
public:
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawSliderPackBackground(juce::Graphics& g, SliderPack& pack);
        virtual void drawSliderPackFlashOverlay(juce::Graphics& g, SliderPack& pack, int sliderIndex,
                                                juce::Rectangle<int> sliderBounds, float intensity);
        virtual void drawSliderPackRightClickLine(juce::Graphics& g, SliderPack& pack, juce::Line<float> lineToDraw);
        virtual void drawSliderPackTextPopup(juce::Graphics& g, SliderPack& pack, const juce::String& textToDraw);
    };

    /** The look the pack installs on itself and its bars: vertical bars in the thumb colour,
        growing from the middle for ranges around zero, and the pack's default drawing. */
    class SliderLookAndFeel : public BiPolarSliderLookAndFeel,
                              public LookAndFeelMethods
    {
    public:
        juce::Font getLabelFont(juce::Label&) override;

        void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                              juce::Slider& slider) override;
        void drawLinearSliderBackground(juce::Graphics&, int, int, int, int, float, float, float,
                                        juce::Slider::SliderStyle, juce::Slider&) override
        {
        }

        /** The vertical bar of a slider of that size, from its top edge (y) and height. */
        static juce::Range<float> getVerticalBar(const juce::Slider& slider, int height);
    };

    /** One bar of the pack: a slider that keeps its colours at hand, since a repaint draws every
        bar and a colour lookup builds its property name each time. */
    class BarSlider : public juce::Slider
    {
    public:
        explicit BarSlider(const juce::String& name);

        /** The look-and-feel's linear slider in the slider's bounds; JUCE's outline of a bar
            without a text box only when its colour shows. */
        void paint(juce::Graphics& g) override;
        void colourChanged() override;
        void lookAndFeelChanged() override;

        juce::Colour getBarColour(int colourId) const;

    private:
        void updateColours();

        juce::Colour background, thumb, track, outline;
    };

    static constexpr int numSlidersWithoutData = 128;

    /** Gives a slider the data's range in the form JUCE needs: finite, its start below its end and
        a step of zero or more. A collapsed range gets one step (or 1) of width, its values all at
        its start. */
    static void applyDataRange(juce::Slider& slider, const SliderPackData& data);
    static constexpr int timerInterval = 30;
    static constexpr float flashStart = 0.4f;
    static constexpr float flashDecay = 0.05f;

    explicit SliderPack(SliderPackData* data = nullptr);
    ~SliderPack() override;

    SliderPackData* getData() const { return data.get(); }

    void bindDataObject(ComplexDataUIBase* newData) override;
    void setSliderPackData(SliderPackData* newData) { bindDataObject(newData); }
    void applyEditorLookAndFeel(juce::LookAndFeel* l, bool shouldOwn) override;

    int getNumSliders() const noexcept { return sliders.size(); }
    double getValue(int index) const;
    int getCurrentlyDraggedSliderIndex() const noexcept { return draggedSliderIndex; }
    double getCurrentlyDraggedSliderValue() const noexcept { return draggedSliderValue; }
    juce::Slider* getSlider(int index) const { return sliders[index]; }

    void setCallbackOnMouseUp(bool shouldFireOnMouseUp) noexcept { callbackOnMouseUp = shouldFireOnMouseUp; }
    void setFlashActive(bool shouldFlash);
    void setShowValueOverlay(bool shouldShow);
    void setSuffix(const juce::String& s) { suffix = s; }

    /** Cumulative positions 0..1, one more than the number of sliders; anything else means equal widths. */
    void setSliderWidths(const juce::var& widths);
    void setColourForSliders(int colourId, juce::Colour c);

    void updateSliders();
    void updateSliderRange();

    /** The slider under the event's x, honouring the width array. */
    int getSliderIndexForMouseEvent(const juce::MouseEvent& e) const;

    /** The text the value popup shows for the current drag. */
    juce::String getPopupText() const;

    float getFlashIntensity(int index) const { return flashAlphas[index]; }
    juce::Line<float> getRightClickLine() const noexcept { return rightClickLine; }

    void mouseMove(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged(juce::Slider* s) override;

    void sliderPackChanged(SliderPackData*, int index) override;
    void sliderAmountChanged(SliderPackData*) override;
    void displayedIndexChanged(SliderPackData*, int index) override;

    void timerCallback() override;

    /** Mirrors of the edit state that the scripted look reads. */
    int numSliders = 0;
    int draggedSliderIndex = -1;
    double draggedSliderValue = 0.0;

private:
    LookAndFeelMethods* getMethods() const;
    void rebuildSliders();
    void applyRightClickLine();
    double valueForY(juce::Slider& s, float y) const;

    int lastDraggedIndex = -1;
    float lastDraggedValue = -1.0f;
    bool rebuildPending = false;
    int lastDisplayedIndex = -1;
    SliderPackData::Ptr ownedData;
    juce::String suffix;
    juce::Array<float> flashAlphas;
    juce::Array<juce::var> sliderWidths;
    juce::Line<float> rightClickLine;
    bool currentlyDragged = false;
    bool callbackOnMouseUp = false;
    juce::WeakReference<SliderPackData> data;
    juce::OwnedArray<juce::Slider> sliders;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SliderPack)
};
} // namespace mivo
