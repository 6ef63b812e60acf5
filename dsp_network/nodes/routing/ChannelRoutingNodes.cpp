#include "dsp_network/nodes/routing/ChannelRoutingNodes.h"

#include "toolkit/text/CheckedText.h"

namespace scriptnode::routing
{
bool dynamic_matrix::restoreFromText(const juce::String& text)
{
    if (text.isEmpty())
        return false;

    std::unique_ptr<juce::XmlElement> xml;

    if (mivo::CheckedText::parseXml(text, xml).failed() || xml == nullptr)
        return false;

    const auto tree = juce::ValueTree::fromXml(*xml);

    if (tree.getType() != juce::Identifier("RoutingMatrix"))
        return false;

    matrix.restoreFromValueTree(tree);
    syncFromMatrix();
    return true;
}

void dynamic_matrix::syncFromMatrix()
{
    auto checked = [](int target) { return (int8_t) (juce::isPositiveAndBelow(target, (int) maxChannels) ? target : -1); };

    for (int c = 0; c < maxChannels; ++c)
    {
        const bool used = c < matrix.getNumSourceChannels();
        primary[(size_t) c].store(used ? checked(matrix.getConnectionForSourceChannel(c)) : (int8_t) -1);
        sends[(size_t) c].store(used ? checked(matrix.getSendForSourceChannel(c)) : (int8_t) -1);
    }
}

void dynamic_matrix::setTargets(int source, int primaryTarget, int sendTarget)
{
    if (! juce::isPositiveAndBelow(source, (int) maxChannels))
        return;

    for (int d = 0; d < maxChannels; ++d)
    {
        matrix.removeConnection(source, d);
        matrix.removeSendConnection(source, d);
    }

    if (primaryTarget >= 0)
        matrix.addConnection(source, primaryTarget);

    if (sendTarget >= 0)
        matrix.addSendConnection(source, sendTarget);

    syncFromMatrix();
    embeddedData.storeValue(matrix.exportAsValueTree().toXmlString(juce::XmlElement::TextFormat().singleLine()), nullptr);
}
} // namespace scriptnode::routing
