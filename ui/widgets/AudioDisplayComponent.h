#pragma once

#include "ui/widgets/MivoAudioThumbnail.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The base of the waveform editors: a thumbnail over the whole component and coloured sample
    areas on top of it whose edges drag their ranges. Subclasses give the sample rate and pull
    the ranges from their data. */
class AudioDisplayComponent : public juce::Component
{
public:
    class SampleArea;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void areaRangeChanged(AudioDisplayComponent* display, int areaIndex) = 0;
    };

    struct DefaultLookAndFeel : public juce::LookAndFeel_V3, public MivoAudioThumbnail::LookAndFeelMethods
    {
    };

    class SampleArea : public juce::Component
    {
    public:
        SampleArea(int areaIndex, AudioDisplayComponent& parentWaveform);
        ~SampleArea() override;

        int sampleAtX(int x) const;
        int xForSample(int sample) const;

        void setSampleRange(juce::Range<int> r);
        juce::Range<int> getSampleRange() const noexcept { return sampleRange; }

        void setEditable(bool enabled);
        bool isEditable() const noexcept { return editable; }

        /** Allowed positions of the left and right edge, in samples; two empty ranges remove the limits. */
        void setLimits(juce::Range<int> startSamples, juce::Range<int> endSamples);
        void setCurveExponent(float e);
        float getCurveExponent() const noexcept { return curveExponent; }
        void setFadeOut(bool shouldFadeOut);
        bool isFadeOut() const noexcept { return fadeOut; }
        void applyLimits();

        int getAreaIndex() const noexcept { return areaIndex; }

        /** Where the coordinates of an area nested in other areas start in the display. */
        int getOffsetInDisplay() const;
        juce::Component* getEdge(bool left) const { return left ? leftEdge.get() : rightEdge.get(); }

        static juce::Colour colourForIndex(int index);

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;
        void resized() override;

    private:
        struct AreaEdge : public juce::ResizableEdgeComponent, public juce::SettableTooltipClient
        {
            AreaEdge(juce::Component* area, Edge e) : juce::ResizableEdgeComponent(area, nullptr, e) {}
        };

        struct EdgeLookAndFeel : public juce::LookAndFeel_V3
        {
            explicit EdgeLookAndFeel(SampleArea& a) : area(a) {}
            void drawStretchableLayoutResizerBar(juce::Graphics& g, int w, int h, bool isVertical, bool isMouseOver,
                                                 bool isMouseDragging) override;
            SampleArea& area;
        };

        bool pressedLeftEdge = false;
        EdgeLookAndFeel edgeLaf{ *this };
        std::unique_ptr<AreaEdge> leftEdge, rightEdge;
        float curveExponent = 1.0f;
        bool fadeOut = false;
        bool hasLimits = false;
        bool editable = false;
        int widthAtPress = 0;
        AudioDisplayComponent& parentWaveform;
        int areaIndex;
        juce::Range<int> sampleRange;
        juce::Range<int> startLimits, endLimits;

        friend class AudioDisplayComponent;
    };

    AudioDisplayComponent();
    ~AudioDisplayComponent() override;

    /** Reads the ranges of the data into the areas and lays them out, leaving areaToSkip alone. */
    virtual void pullRanges(SampleArea* areaToSkip) = 0;
    virtual double getSampleRate() const = 0;
    virtual float getGainFactor() const { return 1.0f; }

    SampleArea* getArea(int index) const { return juce::isPositiveAndBelow(index, areas.size()) ? areas[index] : nullptr; }
    int getNumAreas() const { return areas.size(); }
    int getTotalSampleCount() const;
    MivoAudioThumbnail* getThumbnail() const { return thumbnail.get(); }
    void setPreviewOnly() { previewOnly = true; }

    void setActiveArea(SampleArea* a) { activeArea = a; }
    void addAreaListener(Listener* l);
    void removeAreaListener(Listener* l) { areaListeners.removeFirstMatchingValue(l); }
    void notifyAreaChange();

    /** From any thread; repaints on the message thread. */
    void setPlayPosition(double p);

    /** The look that draws the thumbnail, the areas and the play position bar; null gives the
        display's own back. Not owned. */
    void setThumbnailLookAndFeel(juce::LookAndFeel* l);

    /** What the play position bar covered when it was painted last, in this component's
        coordinates: empty when it drew nothing or its drawing was not measured. */
    juce::Rectangle<int> getPaintedPlayPositionArea() const noexcept { return paintedBarArea; }
    double getPlayPosition() const noexcept { return playPosition; }
    float getHoverSample() const noexcept { return hoverSample; }

    void layoutAreas(SampleArea* areaToSkip);
    void drawPlayPosition(juce::Graphics& g);

    void mouseMove(const juce::MouseEvent& e) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

protected:
    /** Adds an area as the next index. */
    SampleArea* addArea();

    juce::OwnedArray<SampleArea> areas;
    juce::AudioFormatManager formatManager;
    bool previewOnly = false;

private:
    void repaintPlayPosition();
    int playPositionX(double p) const;

    DefaultLookAndFeel laf;
    std::unique_ptr<MivoAudioThumbnail> thumbnail;
    float hoverSample = 0.0f;
    std::atomic<double> playPosition{ 0.0 };
    SampleArea* activeArea = nullptr;
    juce::Array<Listener*> areaListeners;
    double barPosition = 0.0;
    juce::Rectangle<int> paintedBarArea;
    int paintedBarX = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(AudioDisplayComponent)
};
} // namespace mivo
