/*
 * Shows the channel levels of a connected module's routing matrix as peak bars. The panel reads
 * its properties before the base class handles the connection, and createContent turns them into a
 * configured meter. From then on the meter's timer polls the matrix in refreshPeaks, which stores
 * the levels and held maxima and asks for a repaint when something has changed; paint draws from
 * these stored arrays. The matrix may disappear before the meter does, so the meter checks it for
 * null before each use. The meter also keeps the matrix informed of the channels it listens to.
 */
#include "ui/floating_tiles/panels/MatrixPeakMeterPanel.h"

#include "controller/MainController.h"

#include <cmath>

namespace mivo
{
namespace
{
// Reads a number from a layout and gives the fallback for NaN, which passes through jlimit
// unchanged. A huge value is clamped instead of replaced: 1e300 becomes 1e30.
float finiteOr(const juce::var& v, float fallback)
{
    // Checked as float: a double beyond the float range would turn infinite.
    const auto f = (float) juce::jlimit(-1.0e30, 1.0e30, (double) v);
    return std::isfinite(f) ? f : fallback;
}
} // namespace

// Meter ------------------------------------------------------------------------------------------

MatrixPeakMeterPanel::InternalComp::InternalComp(MainController* mc, RoutableProcessor::MatrixData* m)
    : ControlledObject(mc), SimpleTimer(mc != nullptr ? mc->getPooledUIUpdater() : nullptr), matrix(m)
{
}

MatrixPeakMeterPanel::InternalComp::~InternalComp()
{
    // The timer stops first, so no refresh runs while the meter is being taken apart.
    stop();
    // Swapping in an empty list takes the meter's listed channels out of the matrix's listener
    // counts.
    setChannelIndexes({});
}

// Takes the old channels out of the matrix's listener counts and adds the new ones. Both steps
// work on copies, since channelIndexes and the caller's list are still needed afterwards.
void MatrixPeakMeterPanel::InternalComp::setChannelIndexes(const juce::Array<int>& indexes)
{
    if (auto* m = matrix.get())
    {
        // The matrix's counter update empties the list it is given.
        auto old = channelIndexes;
        m->updatePeakListenerCounts(old, false);
        auto added = indexes;
        m->updatePeakListenerCounts(added, true);
    }

    // Stored exactly as it was counted, out-of-range entries included, because the next call must
    // take out the same list that this one added.
    channelIndexes = indexes;
}

void MatrixPeakMeterPanel::InternalComp::timerCallback()
{
    // A meter that is not on screen keeps its last values and does no work.
    if (isVisible() && isShowing())
        refreshPeaks();
}

void MatrixPeakMeterPanel::InternalComp::refreshPeaks()
{
    auto* m = matrix.get();

    if (m == nullptr)
        return;

    const int c = juce::jmin((int) maxMeterChannels, useSourceChannels ? m->getNumSourceChannels() : m->getNumDestinationChannels());
    // A list shorter than the channel count limits the bars; otherwise there is one bar per
    // channel. With 8 channels, the list 2, 3 gives two bars and an empty list gives eight; with 4
    // channels, a list of ten gives four. The cap by maxMeterChannels keeps the bar index within
    // the stored arrays.
    const int n = juce::jmin((int) maxMeterChannels, (! channelIndexes.isEmpty() && channelIndexes.size() < c) ? channelIndexes.size() : c);
    bool changed = n != numChannels;
    numChannels = n;

    for (int i = 0; i < n; ++i)
    {
        // With a list, n never exceeds its size, so the plain index is used only when the list is
        // empty. Entries are clamped to the matrix's channels: with 4 channels, 9 reads channel 3
        // and -1 reads channel 0.
        const int channel = i < channelIndexes.size() ? juce::jlimit(0, juce::jmax(0, c - 1), channelIndexes[i]) : i;
        // The skew bends the scale: a gain of 0.25 with a skew of 0.5 is shown as 0.5.
        float v = std::pow(m->getGainValue(channel, useSourceChannels), skew);

        // The power can be infinite, as for a gain of 0 with a negative skew, and such a value
        // must not reach the held maximum or the drawing.
        if (! std::isfinite(v))
            v = 0.0f;

        auto& maxPeak = maxPeaks[(size_t) i];
        auto& counter = holdCounters[(size_t) i];

        if (showMax)
        {
            // Only a strictly higher level restarts the hold; an equal one lets the countdown go
            // on.
            if (maxPeak < v)
            {
                maxPeak = v;
                counter = holdRefreshes;
                changed = true;
            }
            else if (counter-- == 1)
            {
                // The test sees the counter before it is decremented: from 3, the third refresh
                // without a higher level finds 1 and drops the maximum. The next level above zero
                // then starts a new hold.
                maxPeak = 0.0f;
                changed = true;
            }
        }

        // Has to come before the stored level is overwritten, as it compares with the previous
        // refresh.
        if (std::abs(v - values[(size_t) i]) > changeThreshold)
            changed = true;

        values[(size_t) i] = v;
    }

    if (changed)
        repaint();
}

void MatrixPeakMeterPanel::InternalComp::paint(juce::Graphics& g)
{
    if (matrix.get() == nullptr || numChannels <= 0)
        return;

    // A look and feel that implements the meter's drawing methods takes precedence; otherwise the
    // meter draws itself.
    auto* laf = dynamic_cast<MatrixPeakMeter::LookAndFeelMethods*>(&getLookAndFeel());

    if (laf == nullptr)
        laf = this;

    // The flag is true for a meter that is taller than wide, such as 20 by 100. Null for the
    // maxima means that none are shown.
    laf->drawPeakMeter(g, values.data(), showMax ? maxPeaks.data() : nullptr, numChannels, getWidth() < getHeight(),
                       segmentSize, padding, this);
}

// Panel ------------------------------------------------------------------------------------------

MatrixPeakMeterPanel::MatrixPeakMeterPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent)
{
    const std::pair<int, juce::Colour> colours[] = {
        { bgColour, juce::Colours::black },
        { itemColour1, juce::Colour(0xff555555) },
        { itemColour2, juce::Colour(0xff222222) },
        { textColour, juce::Colours::white },
    };

    for (const auto& c : colours)
        setPanelColour(c.first, c.second);
}

MatrixPeakMeterPanel::~MatrixPeakMeterPanel()
{
    channelIndexes.clear();
}

void MatrixPeakMeterPanel::listConnectableModules(juce::StringArray& moduleList)
{
    listModulesOfType<RoutableProcessor>(moduleList);
}

// Builds a meter from the current members, so a changed property reaches the screen only through a
// new content. A missing or non-routable processor gives no content.
juce::Component* MatrixPeakMeterPanel::createContent(int)
{
    auto* p = getProcessor();
    auto* routable = dynamic_cast<RoutableProcessor*>(p);

    if (routable == nullptr)
        return nullptr;

    auto& matrix = routable->getMatrix();
    auto* meter = new InternalComp(getController(), &matrix);
    meter->setUseSourceChannels(useSourceChannels);

    // The last meter configured sets the smoothing of a matrix that several meters show.
    const auto up = MatrixPeakMeter::computeDecayCoefficient(p->getSampleRate(), p->getLargestBlockSize(), upDecayTime);
    const auto down = MatrixPeakMeter::computeDecayCoefficient(p->getSampleRate(), p->getLargestBlockSize(), downDecayTime);
    // The coefficients depend on the processor's sample rate and block size at this moment, and
    // are limited to the range 0 to 1.
    matrix.setDecayFactors(juce::jlimit(0.0f, 1.0f, up), juce::jlimit(0.0f, 1.0f, down));

    meter->setColour(MatrixPeakMeter::bgColour, getPanelColour(bgColour));
    meter->setColour(MatrixPeakMeter::trackColour, getPanelColour(itemColour2));
    meter->setColour(MatrixPeakMeter::peakColour, getPanelColour(itemColour1));
    meter->setColour(MatrixPeakMeter::maxPeakColour, getPanelColour(textColour));
    // An opaque component must fill its whole area itself, so the meter claims this only for a
    // background without any transparency.
    meter->setOpaque(getPanelColour(bgColour).getAlpha() == 0xff);

    meter->setSkewFactor(skewFactor);
    meter->setSegmentLedSize(segmentLedSize);
    meter->setPaddingSize(paddingSize);
    // The property is stored as a number but works as a switch: its default true is read as 1.0,
    // and any value other than 0 shows the maxima.
    meter->setShowMaxPeak(showMaxPeak != 0.0f);
    meter->setChannelIndexes(channelIndexes);
    return meter;
}

juce::var MatrixPeakMeterPanel::exportProperties() const
{
    auto obj = PanelWithProcessorConnection::exportProperties();
    writeProperty(obj, SegmentLedSize, segmentLedSize, {});
    writeProperty(obj, UpDecayTime, upDecayTime, {});
    writeProperty(obj, DownDecayTime, downDecayTime, {});
    writeProperty(obj, UseSourceChannels, useSourceChannels, {});
    writeProperty(obj, SkewFactor, skewFactor, {});
    writeProperty(obj, PaddingSize, paddingSize, {});
    writeProperty(obj, ShowMaxPeak, showMaxPeak, {});

    // Stays null for an empty list.
    juce::var indexes;

    if (! channelIndexes.isEmpty())
    {
        juce::Array<juce::var> list;

        for (int i : channelIndexes)
            list.add(i);

        indexes = list;
    }

    // A null value is still written: the key is always present.
    if (auto* o = obj.getDynamicObject())
        o->setProperty(getPropertyId(ChannelIndexes), indexes);

    return obj;
}

void MatrixPeakMeterPanel::importProperties(const juce::var& object)
{
    // Before the connection: the content it builds reads these.
    segmentLedSize = finiteOr(readProperty(object, SegmentLedSize), 0.0f);
    upDecayTime = finiteOr(readProperty(object, UpDecayTime), 0.0f);
    downDecayTime = finiteOr(readProperty(object, DownDecayTime), 0.0f);
    useSourceChannels = (bool) readProperty(object, UseSourceChannels);
    skewFactor = finiteOr(readProperty(object, SkewFactor), 1.0f);
    paddingSize = finiteOr(readProperty(object, PaddingSize), 1.0f);
    showMaxPeak = finiteOr(readProperty(object, ShowMaxPeak), 1.0f);

    const auto indexes = readProperty(object, ChannelIndexes);

    // A value that is not an array, null included, leaves the present list as it is, while an
    // empty array clears it.
    if (auto* list = indexes.getArray())
    {
        channelIndexes.clearQuick();

        // A layout from outside may hold any list: more than the matrix's channels is never shown.
        for (const auto& v : *list)
            if (channelIndexes.size() < RoutableProcessor::maxChannels)
                channelIndexes.add(toInt(v));
    }

    PanelWithProcessorConnection::importProperties(object);
}

// Indexes not listed here belong to the base class. Each property of this panel needs an entry
// both here and in getPropertyId.
juce::var MatrixPeakMeterPanel::getDefaultValue(int index) const
{
    switch (index)
    {
        case SegmentLedSize: return 0.0;
        case UseSourceChannels: return false;
        case ChannelIndexes: return juce::Array<juce::var>();
        case UpDecayTime: return 0.0;
        case DownDecayTime: return 0.0;
        case SkewFactor: return 1.0;
        case PaddingSize: return 1.0;
        case ShowMaxPeak: return true;
        default: return PanelWithProcessorConnection::getDefaultValue(index);
    }
}

juce::Identifier MatrixPeakMeterPanel::getPropertyId(int index) const
{
    switch (index)
    {
        case SegmentLedSize: return "SegmentLedSize";
        case UseSourceChannels: return "UseSourceChannels";
        case ChannelIndexes: return "ChannelIndexes";
        case UpDecayTime: return "UpDecayTime";
        case DownDecayTime: return "DownDecayTime";
        case SkewFactor: return "SkewFactor";
        case PaddingSize: return "PaddingSize";
        case ShowMaxPeak: return "ShowMaxPeak";
        default: return PanelWithProcessorConnection::getPropertyId(index);
    }
}
} // namespace mivo
