/*
 * Draws the tables of a wavetable as a stack of offset waveforms. Each timer tick asks
 * displayDataFunction for the sound and position: another sound rebuilds the paths, another
 * position only moves the highlight. rebuildPaths does the costly sampling and fills paths and
 * pathTables in step, so the same entry of both describes the same table. paint only strokes the
 * stored paths, through the current look and feel if it has the drawing methods, otherwise through
 * the built-in one.
 */
#include "ui/widgets/WaterfallComponent.h"

#include "controller/MainController.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

#include <cmath>

namespace mivo
{
using Ids = ComponentColourIds;

WaterfallComponent::WaterfallComponent(MainController* mc, WavetableSound::Ptr s)
    : SimpleTimer(mc != nullptr ? mc->getPooledUIUpdater() : nullptr), ControlledObject(mc), sound(std::move(s))
{
    setColour(Ids::componentBackgroundColourId, juce::Colour(0xff222222));
    setColour(Ids::componentFillTopColourId, juce::Colours::white);
    setColour(Ids::componentOutlineColourId, juce::Colours::white.withAlpha((juce::uint8) 0x0d));
    setColour(Ids::componentTextColourId, juce::Colours::white.withAlpha((juce::uint8) 0x80));
    setOpaque(true);
    setLookAndFeel(&defaultLookAndFeel);
}

WaterfallComponent::~WaterfallComponent()
{
    stop();
    // The look and feel is a member of this component, so it is detached before the members are
    // destroyed.
    setLookAndFeel(nullptr);
}

void WaterfallComponent::setDisplacement(juce::Point<float> d)
{
    if (d == displacement)
        return;

    displacement = d;
    repaint();
}

void WaterfallComponent::timerCallback()
{
    if (! displayDataFunction)
        return;

    const auto data = displayDataFunction();

    if (data.sound != sound)
    {
        sound = data.sound;
        rebuildPaths();
    }

    // Taken after a possible rebuild so that it uses the new path count. It counts paths, not
    // tables of the sound: with 64 paths a position of 0.25 gives 15.75, rounded to 16.
    const auto index = juce::roundToInt((float) (paths.size() - 1) * data.tablePosition);

    if (index != currentTableIndex)
    {
        currentTableIndex = index;
        repaint();
    }
}

void WaterfallComponent::rebuildPaths()
{
    juce::Array<juce::Path> newPaths;
    juce::Array<int> newTables;

    // Without a sound both counts are 0, the loops are skipped and the empty arrays make paint
    // show the placeholder text.
    const int n = sound != nullptr ? sound->getNumTables() : 0;
    const int s = sound != nullptr ? sound->getSamplesPerTable() : 0;
    isStereo = sound != nullptr && sound->isStereo();

    if (n > 0 && s > 0)
    {
        const auto& peaks = sound->getPeaks();
        const int shown = juce::jmin(n, maxNumTables);
        // With 256 tables the step is 4 and every fourth one is taken; with 10 it stays at 1 and
        // none is passed over.
        const auto step = juce::jmax((double) n / (double) maxNumTables, 1.0);

        const auto usableHeight = (float) juce::jmax(0, getHeight() - 10);
        const auto usableWidth = (float) juce::jmax(0, getWidth() - 10);
        // The spreads are the room used up by shifting the tables; g and t are the height and
        // width left for one waveform. A height of 210 leaves 200 usable pixels, and 64 tables
        // shifted by 1 pixel each leave 136 for g.
        const auto verticalSpread = juce::jmin(usableHeight, (float) shown * displacement.y);
        const auto horizontalSpread = juce::jmin(usableWidth, (float) shown * displacement.x);
        const auto g = usableHeight - verticalSpread;
        const auto t = usableWidth - horizontalSpread;

        float largest = 0.0f;

        for (int i = 0; i < shown; ++i)
            largest = juce::jmax(largest, peaks[i]);

        if (largest > 0.0f)
        {
            // Stereo tables are laid end to end, so a single path shows the left channel in its
            // first half and the right channel in its second.
            const int bufferLength = isStereo ? 2 * s : s;
            juce::HeapBlock<float> work((size_t) bufferLength);

            for (int k = 0; (double) k * step < (double) n; ++k)
            {
                auto table = (int) ((double) k * step);

                // A nonzero reverse value turns the order round: of 256 tables the first path then
                // shows table 255.
                if (sound->getReverseValue() != 0.0f)
                    table = n - 1 - table;

                const auto peak = peaks[table];

                // A silent table gets no path, which also keeps the division by peak below valid.
                // Path indices can therefore differ from k, and pathTables records the real table.
                if (peak == 0.0f)
                    continue;

                juce::FloatVectorOperations::copy(work.get(), sound->getTableData(0) + table * s, s);

                if (isStereo)
                    juce::FloatVectorOperations::copy(work.get() + s, sound->getTableData(1) + table * s, s);

                const auto x0 = displacement.x * (float) k + 5.0f;
                const auto y0 = 5.0f + verticalSpread - displacement.y * (float) k;

                juce::Path p;
                p.startNewSubPath(x0, y0);
                // Each new sub-path start extends the path's bounds without drawing a line, so
                // they span the full height g even where the waveform does not. The stereo label
                // and divider in drawPath are placed by these bounds.
                p.startNewSubPath(x0, y0 + g);
                p.startNewSubPath(x0, y0 + g * 0.5f);

                for (int c = 0; (float) c < t; c += 2)
                {
                    // One point is made per 2 pixels, interpolated between neighbouring samples:
                    // with t = 300 and 2048 samples, c = 2 gives 13.65, that is sample 13 plus
                    // 0.65 of the way to sample 14.
                    const auto pos = (double) c / (double) t * (double) bufferLength;
                    const auto i0 = juce::jlimit(0, bufferLength - 1, (int) pos);
                    const auto i1 = juce::jlimit(0, bufferLength - 1, i0 + 1);
                    const auto frac = (float) (pos - (double) (int) pos);
                    const auto value = work[i0] + frac * (work[i1] - work[i0]);
                    // Each table is scaled by its own peak: a value equal to the peak lands on y0,
                    // zero on the middle and the negative peak on y0 + g.
                    p.lineTo(x0 + (float) c, y0 + (1.0f - value / peak) * g * 0.5f);
                }

                p.lineTo(x0 + t, y0 + g * 0.5f);
                newPaths.add(p);
                newTables.add(table);
            }
        }
    }

    paths.swapWith(newPaths);
    pathTables.swapWith(newTables);
    repaint();
}

void WaterfallComponent::paint(juce::Graphics& g)
{
    auto* l = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel());

    if (l == nullptr)
        l = &defaultLookAndFeel;

    l->drawWavetableBackground(g, *this, paths.isEmpty());

    for (int i = 0; i < paths.size(); ++i)
        l->drawWavetablePath(g, *this, paths.getReference(i), i, isStereo, currentTableIndex, paths.size());
}

void WaterfallComponent::DefaultLookAndFeel::drawBackground(juce::Graphics& g, WaterfallComponent& display, bool isEmpty)
{
    g.setColour(findColourOr(display, Ids::componentBackgroundColourId, juce::Colour(0xff222222)));
    g.fillRect(display.getLocalBounds());
    g.setColour(findColourOr(display, Ids::componentOutlineColourId, juce::Colours::white.withAlpha((juce::uint8) 0x0d)));
    g.drawRect(display.getLocalBounds(), 1);

    if (isEmpty)
    {
        const auto text = findColourOr(display, Ids::componentTextColourId, juce::Colours::white.withAlpha((juce::uint8) 0x80));
        g.setColour(text.withMultipliedAlpha(0.1f));
        g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
        g.drawText("No preview available", display.getLocalBounds(), juce::Justification::centred, false);
    }
}

float WaterfallComponent::DefaultLookAndFeel::getAlphaFactor(int tableIndex, int currentTableIndex, int numTables)
{
    if (tableIndex == currentTableIndex)
        return 1.0f;

    // Odd paths are left out to thin the stack; the current one was handled above, so it shows
    // even when odd.
    if (tableIndex % 2 != 0)
        return 0.0f;

    const auto distance = juce::jlimit(0.0f, 1.0f, (float) std::abs(tableIndex - currentTableIndex) / (float) juce::jmax(1, numTables));
    // The strength drops steeply with distance, down to a floor of 0.08, and a little more with
    // the index. With path 0 of 64 current, path 2 gets about 0.38 and path 16 about 0.066.
    return juce::jmax(0.5f * std::pow(1.0f - distance, 8.0f), 0.08f) * std::pow(0.988f, (float) tableIndex);
}

void WaterfallComponent::DefaultLookAndFeel::drawPath(juce::Graphics& g, WaterfallComponent& display,
                                                      const juce::Path& path, int tableIndex, bool isStereo,
                                                      int currentTableIndex, int numTables)
{
    const auto factor = getAlphaFactor(tableIndex, currentTableIndex, numTables);

    if (factor <= 0.0f)
        return;

    const auto current = tableIndex == currentTableIndex;

    if (current && isStereo)
    {
        const auto b = path.getBounds();
        g.setColour(findColourOr(display, Ids::componentTextColourId, juce::Colours::white.withAlpha((juce::uint8) 0x80)));
        g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
        g.drawText("L    R", b.withHeight(14.0f), juce::Justification::centredTop, false);
        // The middle of the bounds is where the left channel ends and the right one begins.
        g.drawVerticalLine(juce::roundToInt(b.getCentreX()), b.getY(), b.getBottom());
    }

    const auto colour = findColourOr(display, Ids::componentFillTopColourId, juce::Colours::white);
    g.setColour(colour.withMultipliedAlpha(factor));
    g.strokePath(path, juce::PathStrokeType(current ? 2.0f : 1.0f));
}
} // namespace mivo
