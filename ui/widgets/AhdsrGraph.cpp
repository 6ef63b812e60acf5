/*
 * Turns an envelope's parameter snapshot into a filled curve and marks on it the section being
 * played. Buffer events go through refresh, which copies the values under the read lock and
 * rebuilds the paths when a value differs, while position events only store a number and repaint.
 * The rebuild makes one outline of the whole envelope and one closed shape per section from the
 * same points, so the highlight and the ball in paint line up with the curve. The drawing itself
 * goes through a replaceable set of look methods.
 */
#include "ui/widgets/AhdsrGraph.h"

#include "dsp_network/nodes/envelope/AhdsrNode.h"

#include <cmath>

namespace mivo
{
namespace
{
/** A time on the graph's fifth-root scale of 20 seconds, as a share of a segment. */
float timeShare(float ms)
{
    // 625 ms is 1/32 of 20 seconds and gives 0.5, so short times stay readable. Negative times
    // count as 0; times above 20 seconds are not capped and give more than 1.
    return std::pow(juce::jmax(0.0f, ms) / 20000.0f, 0.2f);
}

/** A level of -100..0 dB as a share of the height from the top, on a 0.4-power scale. */
float levelShare(float db)
{
    // 0 dB gives 0 (top), -100 dB gives 1 (bottom) and -10 dB about 0.4. The clamp comes before
    // the power because a level above 0 dB would make the base negative and the result not a
    // number.
    return std::pow(juce::jlimit(0.0f, 1.0f, 1.0f - (db + 100.0f) / 100.0f), 0.4f);
}
} // namespace

void AhdsrGraph::LookAndFeelMethods::drawAhdsrBackground(juce::Graphics& g, AhdsrGraph& graph)
{
    g.setColour(graph.getColourForAnalyserBase(RingBufferComponentBase::bgColour));
    g.fillRect(graph.getLocalBounds());
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrPath(juce::Graphics& g, AhdsrGraph& graph, const juce::Path& path,
                                                   bool isActive)
{
    // The active section is a faint white layer over the envelope that paint has already drawn, so
    // it needs no background or outline.
    if (isActive)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x1a));
        g.fillPath(path);
        return;
    }

    const auto colour = [&graph](int id) { return findColourOr(graph, id, juce::Colours::transparentBlack); };

    if (graph.isUsingFlatStyle())
    {
        // Fills the whole clip again, on top of what drawAhdsrBackground has painted.
        g.fillAll(colour(bgColour));
        g.setColour(colour(fillColour));
        g.fillPath(path);
        g.setColour(colour(lineColour));
        g.strokePath(path, juce::PathStrokeType(1.0f));
        g.setColour(colour(outlineColour));
        g.drawRect(graph.getLocalBounds(), 1);
        return;
    }

    GlobalMivoLookAndFeel::fillPathWithGlow(g, path);
    g.setColour(colour(lineColour));
    g.strokePath(path, juce::PathStrokeType(1.0f));
    g.setColour(juce::Colours::lightgrey.withAlpha((juce::uint8) 0x1a));
    g.drawRect(graph.getLocalBounds(), 1);
}

void AhdsrGraph::LookAndFeelMethods::drawAhdsrBall(juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> ballPosition)
{
    // The line colour set in the constructor is translucent; the ball takes its hue but is drawn
    // opaque.
    g.setColour(findColourOr(graph, lineColour, juce::Colours::lightgrey).withAlpha(1.0f));
    g.drawEllipse(juce::Rectangle<float>(6.0f, 6.0f).withCentre(ballPosition), 2.0f);
}

AhdsrGraph::AhdsrGraph()
{
    setSpecialLookAndFeel(new DefaultLookAndFeel(), true);
    setColour(lineColour, juce::Colour(0xffd3d3d3).withAlpha((juce::uint8) 0x4c));
    // The drawing is cached in an image, so a change shows only after a repaint() call.
    setBufferedToImage(true);
}

void AhdsrGraph::refresh()
{
    if (rb == nullptr)
        return;

    float values[7] = {};

    {
        // The lock covers only the copy; comparing and building paths happen after it is released,
        // so whoever writes the buffer is not held up by them.
        const juce::ScopedLock sl(rb->getReadBufferLock());
        const auto& b = rb->getReadBuffer();

        // Only the envelope's parameter snapshot is drawn.
        if (b.getNumChannels() == 0 || b.getNumSamples() != numSnapshotValues)
            return;

        for (int i = 0; i < 7; ++i)
            values[i] = b.getSample(0, i);
    }

    // The order must match the snapshot's channel layout, because values are paired by index
    // alone.
    float* stored[7] = { &attack, &attackLevel, &hold, &decay, &sustain, &release, &attackCurve };
    bool changed = false;

    for (int i = 0; i < 7; ++i)
        changed = changed || *stored[i] != values[i];

    if (changed)
    {
        for (int i = 0; i < 7; ++i)
            *stored[i] = values[i];

        rebuildGraph();
    }

    repaint();
}

void AhdsrGraph::rebuildGraph()
{
    // Without a size the old paths stay; resized() calls this again once there is one.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = (float) getWidth() - 6.0f;
    const auto h = (float) getHeight() - 6.0f;
    // One segment is a fifth of the width: attack, hold and release get up to one each and decay
    // up to four, cut off at 0.8 of the width where release starts. At 506 pixels w is 500 and s
    // is 100, so an attack of 625 ms ends at 53 and a decay of 625 ms is 200 wide.
    const auto s = 0.2f * w;
    const auto bottom = h + 3.0f;
    const auto plateauEnd = 0.8f * w;

    const auto attackFactor = levelShare(attackLevel);
    const auto sustainFactor = levelShare(sustain);
    // A smaller share is a louder level, so this picks the louder of the two. An attack level
    // below sustain is drawn at the sustain height, and the decay is then flat.
    const auto higher = juce::jmin(attackFactor, sustainFactor);
    const auto peakY = h * higher + 3.0f;
    const auto sustainY = h * sustainFactor + 3.0f;

    const auto attackEnd = timeShare(attack) * s + 3.0f;
    // A curve of 0 puts the control point at peak height for a fast rise, 1 puts it on the
    // baseline for a slow one, and 0.5 puts it midway, which gives a straight line.
    const juce::Point<float> attackControl((3.0f + attackEnd) * 0.5f, (h - h * higher) * attackCurve + peakY);
    const auto holdEnd = attackEnd + timeShare(hold) * s;
    const auto decayEnd = juce::jmin(holdEnd + timeShare(decay) * 4.0f * s, plateauEnd);
    const auto releaseEnd = plateauEnd + timeShare(release) * s;

    attackPath.clear();
    attackPath.startNewSubPath(3.0f, bottom);
    attackPath.quadraticTo(attackControl, { attackEnd, peakY });
    attackPath.lineTo(attackEnd, bottom);
    attackPath.closeSubPath();

    holdPath.clear();
    holdPath.addRectangle(juce::Rectangle<float>::leftTopRightBottom(attackEnd, peakY, holdEnd, bottom));

    decayPath.clear();
    decayPath.startNewSubPath(holdEnd, bottom);
    decayPath.lineTo(holdEnd, peakY);
    decayPath.quadraticTo({ holdEnd, sustainY }, { decayEnd, sustainY });
    decayPath.lineTo(plateauEnd, sustainY);
    decayPath.lineTo(plateauEnd, bottom);
    decayPath.closeSubPath();

    releasePath.clear();
    releasePath.startNewSubPath(plateauEnd, bottom);
    releasePath.lineTo(plateauEnd, sustainY);
    releasePath.quadraticTo({ plateauEnd, bottom }, { releaseEnd, bottom });
    releasePath.closeSubPath();

    // Repeats the points of the sections without the inner walls. Change both together, or the
    // highlight and the ball leave the outline.
    envelopePath.clear();
    envelopePath.startNewSubPath(3.0f, bottom);
    envelopePath.quadraticTo(attackControl, { attackEnd, peakY });
    envelopePath.lineTo(holdEnd, peakY);
    envelopePath.quadraticTo({ holdEnd, sustainY }, { decayEnd, sustainY });
    envelopePath.lineTo(plateauEnd, sustainY);
    envelopePath.quadraticTo({ plateauEnd, bottom }, { releaseEnd, bottom });
    envelopePath.closeSubPath();
}

void AhdsrGraph::setUseFlatStyle(bool shouldUseFlatStyle)
{
    flatStyle = shouldUseFlatStyle;
    repaint();
}

void AhdsrGraph::handleComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, const juce::var& value)
{
    if (type == ComplexDataUIUpdaterBase::EventType::DisplayPosition)
    {
        // The parameters are unchanged by a position, so the buffer is not read.
        stateValue = (float) value;
        repaint();
        return;
    }

    refresh();
}

const juce::Path* AhdsrGraph::getSectionPath(int index) const
{
    switch (index)
    {
        case 0: return &attackPath;
        case 1: return &holdPath;
        case 2: return &decayPath;
        case 3:
        case 5: return &releasePath;
        default: return nullptr;
    }
}

AhdsrGraph::LookAndFeelMethods& AhdsrGraph::getAhdsrMethods()
{
    // A look set on the component or its parents wins over the graph's special one; the plain
    // member makes sure there is a result.
    if (auto* m = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel()))
        return *m;

    if (auto* m = dynamic_cast<LookAndFeelMethods*>(getSpecialLookAndFeel()))
        return *m;

    return fallbackAhdsrMethods;
}

void AhdsrGraph::paint(juce::Graphics& g)
{
    auto& m = getAhdsrMethods();
    m.drawAhdsrBackground(g, *this);
    m.drawAhdsrPath(g, *this, envelopePath, false);

    const auto section = (int) stateValue;
    // The sign is tested apart from the index because a value such as -0.5 would truncate to
    // section 0.
    const auto* path = stateValue < 0.0f ? nullptr : getSectionPath(section);

    if (path == nullptr)
        return;

    m.drawAhdsrPath(g, *this, *path, true);

    const auto area = path->getBounds();
    // With 2.25 the ball stands a quarter of the way across the decay shape, whose bounds include
    // the sustain plateau.
    const auto x = area.getX() + (stateValue - (float) section) * area.getWidth();
    // Keeps the part of a vertical line that lies inside the envelope; its upper end is the point
    // on the curve. A line that misses the envelope has no length and gives no ball.
    const auto inside = envelopePath.getClippedLine({ x, 0.0f, x, (float) getHeight() - 4.0f }, false);

    if (inside.getLength() > 0.0f)
        m.drawAhdsrBall(g, *this, inside.getStart().y <= inside.getEnd().y ? inside.getStart() : inside.getEnd());
}
} // namespace mivo

namespace
{
// The envelope node's display: the node library asks for it by the kind's id.
const bool ahdsrDisplayRegistered = []
{
    scriptnode::data::RingBufferDisplays::registerDisplay(scriptnode::envelope::pimpl::ahdsr_base::PropertyObjectId,
                                                          []() -> mivo::RingBufferComponentBase* { return new mivo::AhdsrGraph(); });
    return true;
}();
} // namespace
