/*
 * Offers every module of the panel's processor type for connection and draws the connected one as
 * an envelope graph. Content creation takes the module's first display buffer, binds a new graph
 * to it and copies the panel colours into the graph. The constructor only sets default colours,
 * which createContent() reads back later.
 */
#include "ui/floating_tiles/panels/AhdsrGraphPanel.h"

#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"

#include "ui/floating_tiles/panels/AudioAnalyserComponent.h"
#include "ui/widgets/AhdsrGraph.h"

namespace mivo
{
AhdsrGraphPanel::AhdsrGraphPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent)
{
    setPanelColour(bgColour, juce::Colours::transparentBlack);
    setPanelColour(itemColour1, juce::Colours::white.withAlpha((juce::uint8) 0x1a));
    setPanelColour(itemColour2, juce::Colours::white.withAlpha((juce::uint8) 0x80));
    setPanelColour(itemColour3, juce::Colours::white.withAlpha((juce::uint8) 0x0d));
}

void AhdsrGraphPanel::listConnectableModules(juce::StringArray& moduleList)
{
    // The envelope modules by their type: any module of that type writes its state the same way.
    if (auto* root = getMainChainRoot())
    {
        ProcessorIterator<Processor> it(root);

        while (auto* p = it.getNextProcessor())
            if (p->getType() == getProcessorTypeId())
                moduleList.add(p->getId());
    }
}

AhdsrGraph* AhdsrGraphPanel::getGraph() const
{
    // Null while there is no content, as when createContent() found no buffer.
    return dynamic_cast<AhdsrGraph*>(getContent());
}

juce::Component* AhdsrGraphPanel::createContent(int)
{
    auto* rb = AudioAnalyserComponent::getDisplayBufferOf(getProcessor());

    if (rb == nullptr)
        return nullptr;

    auto* graph = new AhdsrGraph();
    graph->bindDataObject(rb);
    graph->setUseFlatStyle(true);
    graph->setColour(AhdsrGraph::bgColour, getPanelColour(bgColour));
    graph->setColour(AhdsrGraph::fillColour, getPanelColour(itemColour1));
    graph->setColour(AhdsrGraph::lineColour, getPanelColour(itemColour2));
    graph->setColour(AhdsrGraph::outlineColour, getPanelColour(itemColour3));
    // JUCE skips painting what lies behind an opaque component, so only a background with full
    // alpha may set this. The default transparentBlack leaves the graph non-opaque.
    graph->setOpaque(getPanelColour(bgColour).getAlpha() == 0xff);

    // An interface with its own look draws the graph through it; the graph owns its copy.
    if (auto* mc = getController(); mc != nullptr && ScriptingObjects::ScriptedLookAndFeel::getGlobal(mc) != nullptr)
    {
        std::unique_ptr<juce::LookAndFeel> laf = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc);

        // The unique_ptr keeps ownership until the cast shows that this look can draw the graph.
        // Only then does release() hand it over; otherwise it is deleted at the end of the block.
        if (dynamic_cast<AhdsrGraph::LookAndFeelMethods*>(laf.get()) != nullptr)
            graph->setSpecialLookAndFeel(laf.release(), true);
    }

    graph->repaint();
    return graph;
}
} // namespace mivo
