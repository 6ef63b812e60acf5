#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/data/SliderPackNodes.h"
#include "dsp_network/nodes/file/FilePlayerNode.h"
#include "dsp_network/nodes/file/GranulatorNode.h"
#include "dsp_network/nodes/file/RecorderNode.h"
#include "dsp_network/nodes/file/StretchPlayerNode.h"

namespace scriptnode
{
/** Slider-pack and table control nodes, and the nodes that play or record audio files. */
void registerDataNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns == juce::Identifier ("control"))
    {
        f.addCableNode<control::pack_writer<2>>();
        f.addCableNode<control::pack_writer<3>>();
        f.addCableNode<control::pack_writer<4>>();
        f.addCableNode<control::pack_writer<5>>();
        f.addCableNode<control::pack_writer<6>>();
        f.addCableNode<control::pack_writer<7>>();
        f.addCableNode<control::pack_writer<8>>();
        f.addCableNode<control::pack_resizer>();
        f.addCableNode<control::sliderbank<parameter::dynamic_list>>();
        f.addCableNode<control::cable_pack>();
        f.addCableNode<control::cable_table>();
    }
    else if (ns == juce::Identifier ("core"))
    {
        f.addNodePair<core::file_player<256>, core::file_player<1>>();
        // One class for both kinds of network.
        f.addNodePair<core::stretch_player, core::stretch_player>();
        f.addNode<core::recorder>();
        f.addNode<core::granulator>();
    }
}
} // namespace scriptnode
