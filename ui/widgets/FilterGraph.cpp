/*
 * Turns sets of biquad coefficients into one decibel curve on a logarithmic frequency axis and
 * paints it. The sets come from a bound data object and its display events, or directly through
 * setCoefficients, and end up as FilterInfo entries. paint rebuilds the grid and the curve from
 * these entries and hands both paths to the look-and-feel methods for drawing. Grid and curve each
 * compute the spacing of the horizontal lines from numHorizontalLines, so their two formulas must
 * change together. The tooltip reuses the frequency mapping and the decibel limit of the curve.
 */
#include "ui/widgets/FilterGraph.h"

#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
namespace
{
/** Far below any grid: the floor of a response that reaches a notch or an all-zero set. */
constexpr double lowestDecibels = -300.0;

// Compares exactly, without a tolerance. A NaN never equals itself, so a set that holds one always
// counts as changed.
bool sameCoefficients(const float* a, const juce::IIRCoefficients& c)
{
    for (int i = 0; i < 5; ++i)
        if (a[i] != c.coefficients[i])
            return false;

    return true;
}
} // namespace

//==============================================================================
void FilterGraph::FilterInfo::setCoefficients(double newSampleRate, const juce::IIRCoefficients& c)
{
    sampleRate = newSampleRate;

    // The plain copy is kept for sameCoefficients; getResponse works on the numerator and
    // denominator below.
    for (int i = 0; i < 5; ++i)
        coefficients[i] = c.coefficients[i];

    numerator[0] = c.coefficients[0];
    numerator[1] = c.coefficients[1];
    numerator[2] = c.coefficients[2];
    // JUCE stores b0, b1, b2, a1, a2 already divided by a0, so the leading denominator term is 1
    // and has to be put back here.
    denominator[0] = 1.0;
    denominator[1] = c.coefficients[3];
    denominator[2] = c.coefficients[4];
    numNumerator = numDenominator = 3;
    gain = 1.0;
}

// Evaluates the transfer function on the unit circle, at z = e^(jw). At 44100 Hz a frequency of
// 11025 Hz gives w = pi/2, so zInv1 is -j and zInv2 is -1. An entry that never received
// coefficients has the single numerator term 0 and therefore answers 0.
std::complex<double> FilterGraph::FilterInfo::getResponse(double frequency) const
{
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const std::complex<double> zInv1 = std::polar(1.0, -w), zInv2 = zInv1 * zInv1;
    const std::complex<double> powers[3] = { 1.0, zInv1, zInv2 };

    std::complex<double> num, den;

    for (int i = 0; i < numNumerator; ++i)
        num += numerator[i] * powers[i];

    for (int i = 0; i < numDenominator; ++i)
        den += denominator[i] * powers[i];

    return num / den;
}

double FilterGraph::FilterInfo::getMagnitude(double frequency) const
{
    return std::abs(getResponse(frequency)) * gain;
}

//==============================================================================
void FilterGraph::LookAndFeelMethods::drawFilterBackground(juce::Graphics& g, FilterGraph& graph)
{
    // The graph is declared opaque, so either style has to fill the whole area, not just a part of
    // it.
    if (graph.useFlatDesign)
    {
        g.fillAll(graph.findColour(bgColour));
        return;
    }

    const float h = (float) graph.getHeight();
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff444444), 0.0f, 0.0f, juce::Colour(0xff222222), 0.0f, h, false));
    g.fillAll();
    g.setColour(juce::Colours::lightgrey.withAlpha((juce::uint8) 0x66));
    g.drawRect(graph.getLocalBounds(), 1);
}

void FilterGraph::LookAndFeelMethods::drawFilterPath(juce::Graphics& g, FilterGraph& graph, const juce::Path& path)
{
    if (graph.useFlatDesign)
    {
        g.setColour(graph.findColour(itemColour2));
        // An open path is filled as if closed. The curve starts and ends at mid-height, so the
        // fill lies between the curve and the 0 dB line.
        g.fillPath(path);
        g.setColour(graph.findColour(itemColour1));
        g.strokePath(path, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        return;
    }

    GlobalMivoLookAndFeel::fillPathWithGlow(g, path);
}

void FilterGraph::LookAndFeelMethods::drawFilterGridLines(juce::Graphics& g, FilterGraph& graph, const juce::Path& gridPath)
{
    const juce::Colour gridColour(0x22ffffff);
    g.setColour(gridColour);

    // The labels show the value of the outermost grid lines: a gainRange of 18 gives "18.0dB" at
    // the top and "-18.0dB" at the bottom.
    const auto text = juce::String(graph.getGainRange(), 1) + "dB";
    g.setFont(juce::Font(13.0f));

    auto area = graph.getLocalBounds().withWidth(juce::jmin(graph.getWidth(), 300)).reduced(4);
    g.drawText(text, area.removeFromTop(18), juce::Justification::left, false);
    g.drawText("-" + text, area.removeFromBottom(18), juce::Justification::left, false);

    g.setColour(gridColour);
    g.strokePath(gridPath, juce::PathStrokeType(0.5f));
}

//==============================================================================
FilterGraph::FilterGraph(int initialNumFilters) : numFilters(initialNumFilters)
{
    // Colours set on the component itself take precedence over those of a look-and-feel, so
    // findColour returns these until someone sets others here.
    setColour(bgColour, juce::Colour(0xff333333));
    setColour(itemColour1, juce::Colour(0xffffffff));
    setColour(itemColour2, juce::Colour(0x80ffffff));
    setColour(itemColour3, juce::Colour(0x33ffffff));
    setColour(textColour, juce::Colour(0xffffffff));

    setOpaque(true);
    setSize(500, 300);
    setSpecialLookAndFeel(new DefaultLookAndFeel(), true);
}

FilterGraph::~FilterGraph()
{
    if (auto* d = filterData.get())
        d->removeEventListener(this);
}

void FilterGraph::requestRepaint()
{
    // Counts requests, not paints: JUCE may merge several repaint calls into one paint.
    ++numRepaintRequests;
    repaint();
}

void FilterGraph::bindDataObject(ComplexDataUIBase* data)
{
    // The old object is released from listening before filterData changes, as its pointer is gone
    // afterwards. Null or an object of another type fails the cast and leaves an empty graph.
    if (auto* old = filterData.get())
        old->removeEventListener(this);

    clearFilters();
    filterData = dynamic_cast<FilterDataObject*>(data);

    if (auto* d = filterData.get())
    {
        const int n = d->getNumCoefficients();
        // An object that has no sample rate yet falls back to the last rate the graph knows.
        const double rate = d->getSampleRate() > 0.0 ? d->getSampleRate() : sampleRate;

        for (int i = 0; i < n; ++i)
            filters.add(new FilterInfo())->setCoefficients(rate, d->getCoefficients(i));

        numFilters = n;
        d->addEventListener(this);
    }

    requestRepaint();
}

void FilterGraph::onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    auto* d = filterData.get();

    // Other event types carry no new curve for this graph and are ignored.
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayPosition || d == nullptr)
        return;

    const int n = d->getNumCoefficients();

    // numFilters is a public field and can differ from the array size, so both are compared. The
    // entries are rebuilt only on a mismatch; otherwise they are updated in place.
    if (n != numFilters || n != filters.size())
    {
        filters.clear();

        for (int i = 0; i < n; ++i)
            filters.add(new FilterInfo());

        numFilters = filters.size();
    }

    const double rate = d->getSampleRate();

    for (int i = 0; i < filters.size(); ++i)
    {
        auto* info = filters[i];
        const auto c = d->getCoefficients(i);

        // A broadcaster that never wrote has all zeros: hidden until it does.
        info->enabled = std::any_of(std::begin(c.coefficients), std::end(c.coefficients), [](float v) { return v != 0.0f; });
        // Without a valid rate the entry keeps its own, which is 44100 Hz for a new one. A rate of
        // 0 would make getResponse divide by zero.
        info->setCoefficients(rate > 0.0 ? rate : info->sampleRate, c);
    }

    if (rate > 0.0)
        sampleRate = rate;

    requestRepaint();
}

void FilterGraph::addFilter(int type)
{
    auto* info = filters.add(new FilterInfo());
    juce::IIRCoefficients c;
    std::fill(std::begin(c.coefficients), std::end(c.coefficients), 0.0f);

    if (type == 0 || type == 1)
    {
        const double ratio = juce::MathConstants<double>::pi * 100.0 / info->sampleRate;
        // k is the prewarped cutoff of the bilinear transform, inverted for the low-pass. Both
        // types then share n and the last coefficient, and differ only in the sign of the middle
        // terms. For the low-pass, numerator and denominator both sum to 4n at 0 Hz, which gives a
        // gain of 1; for the high-pass the numerator cancels there.
        const double k = type == 0 ? 1.0 / std::tan(ratio) : std::tan(ratio);
        const double n = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * k + k * k);
        const double sign = type == 0 ? 1.0 : -1.0;

        c.coefficients[0] = (float) n;
        c.coefficients[1] = (float) (sign * 2.0 * n);
        c.coefficients[2] = (float) n;
        c.coefficients[3] = (float) (sign * 2.0 * n * (1.0 - k * k));
        c.coefficients[4] = (float) (n * (1.0 - juce::MathConstants<double>::sqrt2 * k + k * k));
    }

    info->setCoefficients(info->sampleRate, c);
    numFilters = filters.size();
}

void FilterGraph::addEqBand(int type)
{
    auto* info = filters.add(new FilterInfo());
    juce::IIRCoefficients c;
    std::fill(std::begin(c.coefficients), std::end(c.coefficients), 0.0f);

    // A gain factor of 1: a factor of 0 divides by zero in the peak formula.
    switch (type)
    {
        case 0: c = juce::IIRCoefficients::makeLowShelf(info->sampleRate, 100.0, 1.0, 1.0f); break;
        case 1: c = juce::IIRCoefficients::makeHighShelf(info->sampleRate, 100.0, 1.0, 1.0f); break;
        case 2: c = juce::IIRCoefficients::makePeakFilter(info->sampleRate, 100.0, 1.0, 1.0f); break;
        default: break;
    }

    info->setCoefficients(info->sampleRate, c);
    numFilters = filters.size();
}

void FilterGraph::clearFilters()
{
    filters.clear();
    numFilters = 0;
    requestRepaint();
}

void FilterGraph::setCoefficients(int index, double newSampleRate, const juce::IIRCoefficients& c)
{
    // An index outside the array yields a null pointer, so it is ignored.
    auto* info = filters[index];

    if (info == nullptr || sameCoefficients(info->coefficients, c))
        return;

    sampleRate = newSampleRate;
    info->setCoefficients(newSampleRate, c);
    requestRepaint();
}

void FilterGraph::setFilterEnabled(int index, bool shouldBeEnabled)
{
    if (auto* info = filters[index])
        info->enabled = shouldBeEnabled;

    requestRepaint();
}

void FilterGraph::setBypassed(bool shouldBeBypassed)
{
    if (bypassed == shouldBeBypassed)
        return;

    bypassed = shouldBeBypassed;
    requestRepaint();
}

void FilterGraph::setGainRange(float g)
{
    // Keeps 6 dB of headroom above the top grid line, and getGainRange returns the reduced value.
    // For example, 24 gives a range of 18 and 18 / 3 + 1 = 7 lines, which run from +18 to -18 dB
    // in steps of 6 dB.
    gainRange = g - 6.0f;
    numHorizontalLines = juce::roundToInt(gainRange / 3.0f) + 1;
    requestRepaint();
}

void FilterGraph::setNumHorizontalLines(int n)
{
    // This also rescales the curve, because the top line stands for gainRange wherever it lies. At
    // a height of 300, 7 lines put it at y = 39.375 and 3 lines at 76.25. The next setGainRange
    // overwrites the count.
    numHorizontalLines = n;
    requestRepaint();
}

float FilterGraph::freqToX(float f) const
{
    // The axis is inset by 2.5 pixels on both sides. At a width of 500, 20 Hz falls on 2.5, 20000
    // Hz on 497.5 and their geometric mean, about 632.5 Hz, on 250. xToFreq is the exact inverse,
    // so the two must change together.
    return std::log(f / lowFreq) / std::log(highFreq / lowFreq) * ((float) getWidth() - 5.0f) + 2.5f;
}

float FilterGraph::xToFreq(float x) const
{
    return lowFreq * std::pow(highFreq / lowFreq, (x - 2.5f) / ((float) getWidth() - 5.0f));
}

float FilterGraph::gainToY(float gainDb, float range) const
{
    // Here range is the value at the very edge, unlike the gainRange of the curve. At a height of
    // 300 and a range of 24, 12 dB gives 0.5 - 12 / 48 = 0.25, so y = 75. Gains beyond the range
    // stick to the edge.
    return (float) getHeight() * juce::jlimit(0.0f, 1.0f, 0.5f - gainDb / (2.0f * range));
}

float FilterGraph::yToGain(float y, float range) const
{
    const float h = (float) getHeight();
    return h == 0.0f ? 0.0f : range - 2.0f * range * juce::jlimit(0.0f, 1.0f, y / h);
}

double FilterGraph::limitDecibels(double db) const
{
    // A product of 0 gives minus infinity and becomes -300, while 0 / 0 gives NaN and becomes 0
    // dB. Neither may reach a path as a coordinate.
    return std::isnan(db) ? 0.0 : juce::jmax(lowestDecibels, db);
}

juce::Path FilterGraph::createFlatPath(int drawType, float w, float h)
{
    juce::Path p;

    if (drawType == 1)
    {
        p.startNewSubPath(-3.0f, h * 0.5f);
        p.lineTo(w + 3.0f, h * 0.5f);
        return p;
    }

    // The extra pixel moves the side and bottom edges out of view when the area is outlined.
    const float edge = drawType == 2 ? 0.0f : 1.0f;
    p.startNewSubPath(-edge, h + edge);
    p.lineTo(-edge, h * 0.5f);
    p.lineTo(w + edge, h * 0.5f);
    p.lineTo(w + edge, h + edge);
    p.closeSubPath();
    return p;
}

void FilterGraph::rebuildResponsePath()
{
    responsePath.clear();

    const float w = (float) getWidth(), h = (float) getHeight();
    const float centre = h * 0.5f;
    // Pixels from the centre to the top grid line, divided by the dB that line stands for. At a
    // height of 300 with 7 lines and a range of 18 this is (150 - 36.875 - 2.5) / 18, about 6.15,
    // so +6 dB is drawn near y = 113.
    const float pixelsPerDb = (centre - (h - 5.0f) / (float) (numHorizontalLines + 1) - 2.5f) / gainRange;

    auto flatLine = [&] { responsePath = createFlatPath(1, w, h); };

    // Five pixels or less leave no room for the frequency axis: it would divide by zero.
    if (numFilters == 0 || bypassed || w <= 5.0f)
    {
        flatLine();
        return;
    }

    juce::Array<const FilterInfo*> active;
    // The constructor can set numFilters without adding entries, so the array size limits the
    // loop.
    const int n = juce::jmin(numFilters, filters.size());

    for (int i = 0; i < n; ++i)
        if (filters[i]->enabled)
            active.add(filters[i]);

    if (active.isEmpty())
    {
        flatLine();
        return;
    }

    // A first active set with no output at lowFreq, such as an all-zero one, leaves the path
    // empty, so no curve is drawn at all.
    if (active.getFirst()->getMagnitude(lowFreq) == 0.0)
        return;

    // Both ends lie 3 pixels outside the graph at the 0 dB line, which keeps the closing edges out
    // of sight.
    responsePath.startNewSubPath(-3.0f, centre);

    for (int x = 0; x < (int) w; ++x)
    {
        const double f = xToFreq((float) x);
        double product = 1.0;

        // The filters run in series, so their magnitudes multiply; the sum in decibels follows
        // from the logarithm.
        for (auto* info : active)
            product *= info->getMagnitude(f);

        const double db = limitDecibels(20.0 * std::log10(product));
        responsePath.lineTo((float) x, centre - (float) db * pixelsPerDb);
    }

    responsePath.lineTo(w + 3.0f, centre);
}

void FilterGraph::rebuildGridPath()
{
    gridPath.clear();

    const float w = (float) getWidth(), h = (float) getHeight();

    for (int i = 1; i <= numHorizontalLines; ++i)
    {
        const float y = (float) i * (h - 5.0f) / (float) (numHorizontalLines + 1) + 2.5f;
        gridPath.startNewSubPath(0.0f, y);
        gridPath.lineTo(w, y);
    }

    if (w <= 5.0f || lowFreq <= 0.0f)
        return;

    // Vertical lines start at the first multiple of the decade above lowFreq and step by the
    // decade they are in. From 20 Hz this gives 30, 40 and so on to 100, then 200, 300 and so on;
    // a line at highFreq itself is left out.
    const double decade = std::pow(10.0, std::floor(std::log10((double) lowFreq)));
    double f = (std::floor((double) lowFreq / decade) + 1.0) * decade;

    while ((double) highFreq > f)
    {
        const float x = freqToX((float) f);
        gridPath.startNewSubPath(x, 2.5f);
        gridPath.lineTo(x, h - 2.5f);
        f += std::pow(10.0, std::floor(std::log10(f)));
    }
}

juce::String FilterGraph::getTooltipTextAt(float x) const
{
    if (filters.isEmpty())
        return {};

    const double f = xToFreq(x);
    double product = 1.0;

    for (int i = 0; i < juce::jmin(numFilters, filters.size()); ++i)
        product *= filters[i]->getMagnitude(f);

    // A total factor of 2 reads as "6.0dB", after the frequency with one decimal.
    const double db = limitDecibels(20.0 * std::log10(product));
    return juce::String(f, 1) + "Hz, " + juce::String(db, 1) + "dB";
}

void FilterGraph::mouseMove(const juce::MouseEvent& e)
{
    if (! filters.isEmpty())
        setTooltip(getTooltipTextAt((float) e.x));
}

void FilterGraph::paint(juce::Graphics& g)
{
    // The special look is installed as the component's own, which forgets it safely when it goes.
    auto* methods = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel());

    if (methods == nullptr)
        return;

    // The order sets the layers: background, then grid, then the curve on top. Both paths are
    // rebuilt here, so a new size or public field value takes effect with the next paint.
    methods->drawFilterBackground(g, *this);

    if (showGridLines)
    {
        rebuildGridPath();
        methods->drawFilterGridLines(g, *this, gridPath);
    }

    rebuildResponsePath();
    methods->drawFilterPath(g, *this, responsePath);
}
} // namespace mivo
