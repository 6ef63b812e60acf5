#pragma once

#include "toolkit/complex_data/FilterDataObject.h"
#include "ui/widgets/PopupLookAndFeel.h"
#include "ui/widgets/ComplexDataEditorBase.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <complex>

namespace mivo
{
/** The magnitude response of a chain of biquads on a logarithmic frequency axis, in decibels,
    over an optional grid, with a tooltip of the frequency and gain under the pointer. It edits a
    filter data object, shows the curve of a filter or equaliser module fed by setCoefficients,
    and lies under the band handles of the equaliser overlay. Nothing is cached: the response is
    evaluated once per pixel column on every paint. */
class FilterGraph : public juce::Component,
                    public juce::SettableTooltipClient,
                    public ComplexDataUIUpdaterBase::EventListener,
                    public ComplexDataUIBase::EditorBase
{
public:
    enum ColourIds
    {
        bgColour = 1024,
        itemColour1 = 1025,
        itemColour2 = 1026,
        itemColour3 = 1027,
        textColour = 1028,

        // Older names of the same ids.
        fillColour = itemColour1,
        lineColour = itemColour2,
        gridColour = itemColour3
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawFilterBackground(juce::Graphics& g, FilterGraph& graph);
        virtual void drawFilterPath(juce::Graphics& g, FilterGraph& graph, const juce::Path& path);
        virtual void drawFilterGridLines(juce::Graphics& g, FilterGraph& graph, const juce::Path& gridPath);
    };

    struct DefaultLookAndFeel : public PopupLookAndFeel, public LookAndFeelMethods
    {
    };

    /** One coefficient set: a biquad with its own sample rate, a gain factor and an on/off flag. */
    struct FilterInfo
    {
        void setCoefficients(double newSampleRate, const juce::IIRCoefficients& c);

        /** |H| x gain at f (Hz). */
        double getMagnitude(double frequency) const;
        std::complex<double> getResponse(double frequency) const;

        float coefficients[5] = {};
        double sampleRate = 44100.0;
        int numNumerator = 1;
        int numDenominator = 1;
        double numerator[3] = { 0.0, 0.0, 0.0 };
        double denominator[3] = { 1.0, 0.0, 0.0 };
        double gain = 1.0;
        bool enabled = true;
    };

    explicit FilterGraph(int numFilters = 0);
    ~FilterGraph() override;

    void bindDataObject(ComplexDataUIBase* data) override;
    FilterDataObject* getFilterData() const noexcept { return filterData.get(); }

    /** A second-order Butterworth at 100 Hz: 0 low-pass, 1 high-pass, other types all zero. */
    void addFilter(int type);

    /** A JUCE shelf or peak at 100 Hz, Q 1 and gain factor 0: 0 low shelf, 1 high shelf, 2 peak. */
    void addEqBand(int type);

    void clearFilters();
    void setCoefficients(int index, double newSampleRate, const juce::IIRCoefficients& c);
    void setFilterEnabled(int index, bool shouldBeEnabled);
    void setBypassed(bool shouldBeBypassed);
    bool isBypassed() const noexcept { return bypassed; }

    /** G dB at the top edge: the top grid line shows G - 6, with a line per 3 dB. */
    void setGainRange(float g);
    float getGainRange() const noexcept { return gainRange; }
    void setNumHorizontalLines(int n);
    int getNumHorizontalLines() const noexcept { return numHorizontalLines; }

    int getNumFilterInfos() const noexcept { return filters.size(); }
    const FilterInfo* getFilterInfo(int index) const { return filters[index]; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumRepaintRequests() const noexcept { return numRepaintRequests; }

    float freqToX(float f) const;
    float xToFreq(float x) const;
    float gainToY(float gainDb, float range) const;
    float yToGain(float y, float range) const;

    /** Rebuild the paths as paint does (kept for the look-and-feel and for tests). */
    void rebuildResponsePath();
    void rebuildGridPath();
    const juce::Path& getResponsePath() const noexcept { return responsePath; }

    /** The response of no filter for a graph of w x h: type 1 an open line across the middle
        (3 pixels beyond each side), type 2 the area below that line, any other type the same area
        one pixel beyond the left, right and bottom edges. */
    static juce::Path createFlatPath(int drawType, float w, float h);
    const juce::Path& getGridPath() const noexcept { return gridPath; }

    /** The text the tooltip shows for a pointer at x (empty without coefficient sets). */
    juce::String getTooltipTextAt(float x) const;

    void mouseMove(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}
    void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    float lowFreq = 20.0f;
    float highFreq = 20000.0f;
    int numFilters = 0;
    bool showGridLines = true;
    bool useFlatDesign = false;

private:
    /** A response far below anything drawn: a notch would else give minus infinity. */
    double limitDecibels(double db) const;
    void requestRepaint();

    float gainRange = 18.0f;
    int numHorizontalLines = 7;
    double sampleRate = 44100.0;
    FilterDataObject::Ptr filterData;
    juce::OwnedArray<FilterInfo> filters;
    juce::Path gridPath, responsePath;
    bool bypassed = false;
    int numRepaintRequests = 0;
};

/** The band handles of the parametric equaliser over its curve (see FilterDragOverlay.h). */
class FilterDragOverlay;
} // namespace mivo
