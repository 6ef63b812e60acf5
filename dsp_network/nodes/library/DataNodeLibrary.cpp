/*
 * Adds the slider-pack and table nodes to the control namespace and the audio file nodes to the
 * core namespace; other identifiers fall through without effect. The control nodes go in as cable
 * nodes, the file nodes as plain nodes or pairs. Both groups name an editor for the data they work
 * on.
 */
#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/network/NodeFactory.h"
#include "dsp_network/nodes/data/SliderPackNodes.h"
#include "dsp_network/nodes/file/FilePlayerNode.h"
#include "dsp_network/nodes/file/GranulatorNode.h"
#include "dsp_network/nodes/file/RecorderNode.h"
#include "dsp_network/nodes/file/StretchPlayerNode.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace scriptnode
{
namespace
{
using PackEditor = editors::data<editors::SliderPack>;
using FileEditor = editors::data<editors::AudioFileEditor>;
using editors::SliderBankEditor;
} // namespace

/** Slider-pack and table control nodes, and the nodes that play or record audio files. */
void registerDataNodes (NodeFactory& f, const juce::Identifier& ns)
{
    if (ns == MIVO_STATIC_ID("control"))
    {
        // The number is a template argument, so each size from 2 to 8 is a separate type with its
        // own entry; a further size needs another line here.
        f.addCableNode<control::pack_writer<2>, PackEditor>();
        f.addCableNode<control::pack_writer<3>, PackEditor>();
        f.addCableNode<control::pack_writer<4>, PackEditor>();
        f.addCableNode<control::pack_writer<5>, PackEditor>();
        f.addCableNode<control::pack_writer<6>, PackEditor>();
        f.addCableNode<control::pack_writer<7>, PackEditor>();
        f.addCableNode<control::pack_writer<8>, PackEditor>();
        f.addCableNode<control::pack_resizer, PackEditor>();
        f.addCableNode<control::sliderbank<parameter::dynamic_list>, SliderBankEditor>();
        f.addCableNode<control::cable_pack, PackEditor>();
        f.addCableNode<control::cable_table, editors::data<editors::TableEditor>>();
    }
    else if (ns == MIVO_STATIC_ID("core"))
    {
        // 256 voices for polyphonic networks, one voice for the others.
        f.addNodePair<core::file_player<256>, core::file_player<1>, FileEditor>();
        // One class for both kinds of network.
        f.addNodePair<core::stretch_player, core::stretch_player, FileEditor>();
        // A single class with no voice count, so no pair is formed.
        f.addNode<core::recorder, FileEditor>();
        f.addNode<core::granulator, FileEditor>();
    }
}
} // namespace scriptnode
