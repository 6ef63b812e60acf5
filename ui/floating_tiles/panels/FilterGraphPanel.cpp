/*
 * Draws the filter curves of the connected module and keeps them current in a way that depends on
 * the module's type. createContent builds the graph and picks the route: an equaliser is redrawn
 * from its change messages, a filter effect is polled by the timer, and a module with external
 * data has its filter data bound to the graph. The listener and the timer belong to one
 * connection, so both are ended before another is set up and when no graph is left.
 */
#include "ui/floating_tiles/panels/FilterGraphPanel.h"

#include "modules/core/ProcessorWithExternalData.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/PolyFilterEffect.h"
#include "ui/widgets/FilterGraph.h"

namespace mivo
{
namespace
{
// Coefficients need a positive sample rate to be drawn against. A module that reports 0 is treated
// as running at 44100, while 48000 is passed through.
double rateOf(const Processor& p)
{
    return p.getSampleRate() > 0.0 ? p.getSampleRate() : 44100.0;
}
} // namespace

FilterGraphPanel::FilterGraphPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent)
{
    const std::pair<int, juce::Colour> colours[] = {
        { bgColour, juce::Colour(0xff333333) },
        { textColour, juce::Colours::white },
        { itemColour1, juce::Colours::white },
        { itemColour2, juce::Colours::white.withAlpha((juce::uint8) 0x80) },
        { itemColour3, juce::Colours::white.withAlpha((juce::uint8) 0x33) },
    };

    for (const auto& c : colours)
    {
        colourData.setDefaultColourAt(c.first, c.second);
        colourData.setColourAt(c.first, c.second);
    }
}

FilterGraphPanel::~FilterGraphPanel()
{
    // The module may outlive the panel, so the panel must be off its listener list before it is
    // destroyed.
    stopListening();
    stopTimer();
}

void FilterGraphPanel::stopListening()
{
    // The weak reference gives null once the module is deleted, and then there is no list left to
    // leave.
    if (auto* p = listenedTo.get())
        p->removeChangeListener(this);

    listenedTo = nullptr;
}

void FilterGraphPanel::listConnectableModules(juce::StringArray& moduleList)
{
    listModulesOfType<CurveEq>(moduleList);
    listModulesOfType<FilterEffect>(moduleList);
}

FilterGraph* FilterGraphPanel::getGraph() const
{
    return dynamic_cast<FilterGraph*>(getContent());
}

juce::Component* FilterGraphPanel::createContent(int index)
{
    auto* p = getProcessor();
    // Both stop before the null check, so that a disconnection also ends them and a timer started
    // for a filter effect does not run on for an equaliser.
    stopListening();
    stopTimer();

    if (p == nullptr)
        return nullptr;

    // Registers with every type of module, but changeListenerCallback acts only on an equaliser.
    p->addChangeListener(this);
    listenedTo = p;

    auto* graph = new FilterGraph(1);
    const auto bg = getPanelColour(bgColour);
    graph->setColour(FilterGraph::bgColour, bg);
    graph->setColour(FilterGraph::itemColour1, getPanelColour(itemColour1));
    graph->setColour(FilterGraph::itemColour2, getPanelColour(itemColour2));
    graph->setColour(FilterGraph::itemColour3, getPanelColour(itemColour3));
    graph->setColour(FilterGraph::textColour, getPanelColour(textColour));
    graph->setOpaque(bg.getAlpha() == 0xff);
    graph->setGainRange((float) gainRange);

    if (auto* eq = dynamic_cast<CurveEq*>(p))
        rebuildEqBands(graph, eq);
    else if (dynamic_cast<FilterEffect*>(p) != nullptr)
    {
        graph->addFilter(0);
        // Forgets the previous module's attributes. The first tick then compares with zeros and
        // sends the coefficients if any attribute differs from 0.
        std::fill(std::begin(lastValues), std::end(lastValues), 0.0f);
        startTimer(30);
    }
    else if (auto* holder = dynamic_cast<snex::ExternalDataHolder*>(p))
    {
        const auto type = snex::ExternalDataHolder::DataType::FilterCoefficients;

        // The index matters only for this kind of module. With two filter data objects, 0 and 1
        // are bound, while -1 or 2 leaves the graph empty.
        if (juce::isPositiveAndBelow(index, holder->getNumDataObjects(type)))
            graph->bindDataObject(holder->getFilterData(index));
    }

    return graph;
}

void FilterGraphPanel::rebuildEqBands(FilterGraph* graph, CurveEq* eq)
{
    if (graph == nullptr || eq == nullptr)
        return;

    // Bands are addressed by their position in the graph. Starting from an empty one makes the
    // band added in round i land at index i, where the next calls expect it.
    graph->clearFilters();

    for (int i = 0; i < eq->getNumFilterBands(); ++i)
    {
        auto* band = eq->getFilterBand(i);
        graph->addEqBand(0);
        graph->setCoefficients(i, rateOf(*eq), band->filter.getApproximateCoefficients());
        graph->setFilterEnabled(i, band->enabled);
    }

    graph->repaint();
}

void FilterGraphPanel::changeListenerCallback(SafeChangeBroadcaster*)
{
    auto* graph = getGraph();
    auto* eq = dynamic_cast<CurveEq*>(getProcessor());

    if (graph == nullptr || eq == nullptr)
        return;

    // Updating in place works only while the graph and the equaliser agree on the number of bands.
    // If the graph has 4 and the equaliser now has 5, index 4 does not exist in the graph yet, so
    // everything is rebuilt.
    if (graph->getNumFilterInfos() != eq->getNumFilterBands())
    {
        rebuildEqBands(graph, eq);
        return;
    }

    for (int i = 0; i < eq->getNumFilterBands(); ++i)
    {
        auto* band = eq->getFilterBand(i);
        graph->setFilterEnabled(i, band->enabled);
        graph->setCoefficients(i, rateOf(*eq), band->filter.getApproximateCoefficients());
    }

    graph->repaint();
}

void FilterGraphPanel::timerCallback()
{
    auto* graph = getGraph();
    auto* p = getProcessor();
    auto* fe = dynamic_cast<FilterEffect*>(p);

    if (graph == nullptr || fe == nullptr)
        return;

    // The bypass state is compared apart from the attributes, because switching it need not change
    // any of them.
    if (graph->isBypassed() != p->isBypassed())
    {
        graph->setBypassed(p->isBypassed());
        graph->repaint();
    }

    float values[5];
    bool changed = false;

    for (int i = 0; i < 5; ++i)
    {
        values[i] = p->getAttribute(i);
        // An exact comparison is intended: the values are copies from the last tick, so any
        // difference means that the attribute was set anew. Unchanged values cost no new
        // coefficients.
        changed = changed || values[i] != lastValues[i];
    }

    if (changed)
    {
        std::copy(std::begin(values), std::end(values), std::begin(lastValues));
        graph->setCoefficients(0, rateOf(*p), fe->getCurrentCoefficients());
    }
}

void FilterGraphPanel::onContentChanged()
{
    // A disconnected or deleted module leaves nothing to poll or listen to.
    if (getGraph() == nullptr)
    {
        stopListening();
        stopTimer();
    }
}

juce::var FilterGraphPanel::exportProperties() const
{
    auto obj = PanelWithProcessorConnection::exportProperties();

    // Without a graph, only the base class's properties are exported.
    if (getGraph() != nullptr)
    {
        writeProperty(obj, GainRange, gainRange, {});
        writeProperty(obj, ShowLines, showLines, {});
    }

    return obj;
}

void FilterGraphPanel::importProperties(const juce::var& object)
{
    // The base class goes first, so that a graph built by the connection exists when the settings
    // are applied below. Such a graph starts with the old gain range and gets the imported one a
    // few lines later.
    PanelWithProcessorConnection::importProperties(object);

    if (auto* graph = getGraph())
    {
        showLines = (bool) readProperty(object, ShowLines);
        const auto g = (double) readProperty(object, GainRange);
        gainRange = std::isfinite(g) ? g : 24.0;
        graph->setGainRange((float) gainRange);
        graph->repaint();
    }
}

juce::var FilterGraphPanel::getDefaultValue(int index) const
{
    switch (index)
    {
        case ShowLines: return false;
        case GainRange: return 24.0;
        default: return PanelWithProcessorConnection::getDefaultValue(index);
    }
}

juce::Identifier FilterGraphPanel::getPropertyId(int index) const
{
    switch (index)
    {
        case ShowLines: return "ShowLines";
        case GainRange: return "GainRange";
        default: return PanelWithProcessorConnection::getPropertyId(index);
    }
}
} // namespace mivo
