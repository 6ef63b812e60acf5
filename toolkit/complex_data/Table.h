#pragma once

#include "toolkit/complex_data/ComplexDataUIBase.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace mivo
{
/** A user-drawn curve over the unit square, kept as a few curve points, from which a fixed number
    of lookup values is rendered for the audio thread.
*/
class Table : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Table>;

    struct CurvePoint
    {
        float x = 0.0f;
        float y = 0.0f;
        float curve = 0.5f;

        bool operator==(const CurvePoint& o) const noexcept { return x == o.x && y == o.y && curve == o.curve; }
    };

    using GraphPoint = CurvePoint;
    using TextFunction = std::function<juce::String(float)>;

    /** Largest text block accepted when restoring; far more points than any editor makes. */
    static constexpr size_t maxTextBytes = 12 * 16384;

    class Listener : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value) override;
        virtual void displayPositionChanged(float position) {}
        virtual void curveChanged(int pointIndex) {}
    };

    Table();
    ~Table() override;

    bool restoreFromText(const juce::String& text) override;
    juce::String exportAsText() const override { return exportPointsAsText(); }

    virtual int lookupSize() const = 0;
    virtual float* lookupWriteData() = 0;
    virtual juce::String exportPointsAsText() const;
    virtual void restorePointsFromText(const juce::String& text);
    virtual void refreshLookup();
    virtual const float* lookupReadData() const = 0;

    juce::Array<CurvePoint> copyCurvePoints() const;
    int getNumPoints() const;
    juce::var getTablePointsAsArray() const;

    void buildCurvePath(juce::Path& path, bool closePath, bool addFillEdges) const;

    void setTablePoint(int index, float x, float y, float curve);
    void addTablePoint(float x, float y, float curve = 0.5f);
    void resetToDefaultPoints();

    /** The heights of the start and end points resetToDefaultPoints restores (0 and 1 unless set). */
    void setStartAndEndY(float startY, float endY);
    void replaceCurvePoints(const juce::Array<CurvePoint>& newPoints, int count = -1, bool refresh = true);

    static juce::var convertTextToPointArray(const juce::String& text);
    static juce::String convertPointArrayToText(const juce::var& array);

    /** The nearest whole percent, ties to even: 0.5 gives "50%". */
    static juce::String percentText(float v);

    void setPositionTextFunction(TextFunction f) { positionTextFunction = std::move(f); }
    void setValueTextFunction(TextFunction f) { valueTextFunction = std::move(f); }
    juce::String getPositionText(float position) const;
    juce::String getValueText(float value) const;

    // Names used by other parts of the engine.
    juce::String exportData() const { return exportPointsAsText(); }
    void restoreData(const juce::String& text) { restorePointsFromText(text); }
    void createPath(juce::Path& p, bool closePath = true, bool addFillEdges = true) const { buildCurvePath(p, closePath, addFillEdges); }
    void setGraphPoints(const juce::Array<CurvePoint>& newPoints, int count = -1, bool refresh = true) { replaceCurvePoints(newPoints, count, refresh); }

protected:
    /** Renders numValues lookup values from the current points into data. */
    void renderLookup(float* data, int numValues) const;

private:
    friend class SampleLookupTable; // renders the default lookup once for all tables

    static void buildPathFromPoints(const juce::Array<CurvePoint>& points, juce::Path& path, bool closePath, bool addFillEdges);
    static void renderPoints(const juce::Array<CurvePoint>& points, float* data, int numValues);

    static juce::String pointsToText(const juce::Array<CurvePoint>& points);
    static bool textToPoints(const juce::String& text, juce::Array<CurvePoint>& points);

    juce::Array<CurvePoint> points;
    float defaultStartY = 0.0f;
    float defaultEndY = 1.0f;
    mutable ReadWriteSpinLock lock;
    TextFunction positionTextFunction;
    TextFunction valueTextFunction;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Table)
};

/** The concrete table: 512 values, read with linear interpolation on the audio thread. */
class SampleLookupTable : public Table
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SampleLookupTable>;

    static constexpr int numLookupValues = 512;

    SampleLookupTable();
    ~SampleLookupTable() override;

    int lookupSize() const override { return numLookupValues; }
    float* lookupWriteData() override { return values; }
    const float* lookupReadData() const override { return values; }

    /** position is normalised; the index is position * 512, so the last value is reached at 511/512.
        NaN and negative positions read the first value. */
    float getInterpolatedValue(double position, juce::NotificationType notify);

    /** What getInterpolatedValue answers for a table of the default points (the plain ramp). */
    static float getDefaultInterpolatedValue(double position);

    /** The values of a table of the default points, rendered once. */
    static const float* getDefaultLookup();

private:
    static float interpolate(const float* lookup, double position) noexcept;

    float values[numLookupValues] = {};

    JUCE_DECLARE_WEAK_REFERENCEABLE(SampleLookupTable)
};
} // namespace mivo
