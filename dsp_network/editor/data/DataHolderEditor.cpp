/*
 * Builds the component that shows all data slots of a node, with an optional drag handle for
 * modulation beneath them. The factory function decides on the handle and creates the editor,
 * whose constructor adds one child per supported slot, then the handle, and finally sets its own
 * size from the height and width summed up on the way. An odd number of slots is stacked in one
 * column and laid out again on each resize, while an even number is placed once, in two columns.
 */
#include "dsp_network/editor/data/DataHolderEditor.h"

#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/editor/data/ComplexDataEditor.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "dsp_network/editor/analysers/OscillatorDisplay.h"
#include "dsp_network/editor/analysers/SimpleFftDisplay.h"
#include "dsp_network/editor/analysers/SimpleGonDisplay.h"
#include "dsp_network/editor/analysers/SimpleOscDisplay.h"
#include "dsp_network/network/InterpretedNode.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "ui/widgets/FilterGraph.h"
#include "ui/widgets/RingBufferComponentBase.h"
#include "ui/widgets/XYZMultiChannelAudioBufferEditor.h"
#include "ui/widgets/SliderPack.h"
#include "ui/widgets/TableEditor.h"

namespace scriptnode
{
// The cast from void* is unchecked, so the object must have been passed as an OpaqueNodeDataHolder
// pointer. The caller takes ownership of the returned component and has to expect null.
juce::Component* editors::createDataHolderEditor (void* object, mivo::PooledUIUpdater* updater)
{
    auto* holder = static_cast<OpaqueNodeDataHolder*> (object);

    if (holder == nullptr)
        return nullptr;

    // Sources of modulation keep their drag handle under the data editors; the pack writers
    // ("pack2_writer" to "pack8_writer") only fill their pack and show none.
    auto* parent = holder->getParentNode();
    // Takes the part after the first dot, so a path ending in ".pack2_writer" gives
    // "pack2_writer". A path without a dot gives an empty id, which is not taken for a pack
    // writer.
    const auto id = parent != nullptr ? parent->getFactoryPath().fromFirstOccurrenceOf (".", false, false) : juce::String();
    const bool isPackWriter = id.startsWith ("pack") && id.endsWith ("_writer");
    const bool addDragger = dynamic_cast<ModulationSourceNode*> (parent) != nullptr && ! isPackWriter;
    // The unique_ptr deletes the editor again if no slot produced a child, even when it already
    // has a drag handle.
    auto editor = std::make_unique<OpaqueNodeDataHolder::Editor> (holder, updater, addDragger);

    // Types without an editor yet leave the node's box as it was.
    return editor->getNumEditors() > 0 ? editor.release() : nullptr;
}

OpaqueNodeDataHolder::Editor::Editor (OpaqueNodeDataHolder* holder, mivo::PooledUIUpdater* u, bool addDragger)
    : ScriptnodeExtraComponent<OpaqueNodeDataHolder> (holder, u), updater (u)
{
    if (holder != nullptr)
        for (int i = 0; i < holder->getNumSlots(); ++i)
            addEditor (holder->getSlotAt (i));

    if (addDragger)
    {
        // The handle comes after the loop because it needs the final width and height. With
        // editors 100 high in total it starts at 110, after a gap of 10, and the total becomes
        // 138.
        dragger = std::make_unique<ModulationSourceBaseComponent> (u);
        addAndMakeVisible (*dragger);
        totalHeight += 10;
        dragger->setBounds (0, totalHeight, totalWidth, 28);
        totalHeight += 28;
    }

    setSize (totalWidth, totalHeight);
    stop();
}

OpaqueNodeDataHolder::Editor::~Editor()
{
    stop();
    dragger = nullptr;
    editors.clear();
}

void OpaqueNodeDataHolder::Editor::addEditor (data::pimpl::dynamic_base* slot)
{
    using namespace data::ui::pimpl;
    using DT = snex::ExternalData::DataType;

    juce::Component* e = nullptr;

    // The embedded object's type picks the editor, so the choice does not depend on which object
    // the slot currently uses. Slots of other types are skipped without an entry in either list.
    switch (snex::ExternalData::getDataType (slot->getEmbeddedObject()))
    {
        case DT::Table: e = new editorT<data::dynamic::table, mivo::Table, mivo::TableEditor, false> (updater, slot); break;
        case DT::SliderPack: e = new editorT<data::dynamic::sliderpack, mivo::SliderPackData, mivo::SliderPack, false> (updater, slot); break;
        case DT::FilterCoefficients: e = new editorT<data::dynamic::filter, mivo::FilterDataObject, mivo::FilterGraph, false> (updater, slot); break;
        case DT::AudioFile: e = new editorT<data::dynamic::audiofile, mivo::MultiChannelAudioBuffer, mivo::XYZMultiChannelAudioBufferEditor, false> (updater, slot); break;
        case DT::DisplayBuffer: e = createDisplayBufferEditor (slot); break;
        default: return;
    }

    if (e == nullptr)
        return;

    addAndMakeVisible (editors.add (e));
    // Stored in step with editors, so that one index fits both lists. It records the height the
    // editor chose for itself, before any layout changes it.
    editorHeights.add (e->getHeight());

    auto* holder = getObject();
    const int numSlots = holder != nullptr ? holder->getNumSlots() : 1;

    if (numSlots % 2 == 1)
    {
        e->setTopLeftPosition (0, totalHeight);
        totalHeight += e->getHeight();
        totalWidth = juce::jmax (totalWidth, e->getWidth());
    }
    else if (editors.size() % 2 == 0)
    {
        // The first editor of a pair waits unplaced until its partner arrives. Both then share a
        // row as high as the taller one: heights of 100 and 60 add 100 to the total.
        auto* previous = editors[editors.size() - 2];
        previous->setBounds (0, totalHeight, columnWidth, previous->getHeight());
        e->setBounds (columnWidth, totalHeight, columnWidth, e->getHeight());
        totalHeight += juce::jmax (previous->getHeight(), e->getHeight());
        totalWidth = 2 * columnWidth;
    }
}

juce::Component* OpaqueNodeDataHolder::Editor::createDisplayBufferEditor (data::pimpl::dynamic_base* slot)
{
    using namespace data::ui::pimpl;
    using Ring = mivo::SimpleRingBuffer;
    using Slot = data::dynamic::displaybuffer;

    // The analysers name their display; every other node shows what its buffer's kind draws.
    auto* holder = getObject();
    // Only a WrapperNode can name a display; for any other parent the comparisons below fail and
    // the generic ring buffer editor at the end is used.
    auto* w = holder != nullptr ? dynamic_cast<WrapperNode*> (holder->getParentNode()) : nullptr;
    const juce::String name (w != nullptr ? w->getExtraEditor().name : "");

    if (name == editors::FftDisplay::name)
        return new editorT<Slot, Ring, analyse::ui::simple_fft_display, false> (updater, slot);

    if (name == editors::OscilloscopeDisplay::name)
        return new editorT<Slot, Ring, analyse::ui::simple_osc_display, false> (updater, slot);

    if (name == editors::GoniometerDisplay::name)
        return new editorT<Slot, Ring, analyse::ui::simple_gon_display, false> (updater, slot);

    if (name == editors::OscillatorDisplay::name)
        return new editorT<Slot, Ring, mivo::OscillatorDisplayProvider::osc_display, false> (updater, slot);

    return new editorT<Slot, Ring, mivo::RingBufferComponentBase, false> (updater, slot);
}

void OpaqueNodeDataHolder::Editor::resized()
{
    auto* holder = getObject();

    // With an even slot count the bounds set by addEditor stay as they are; stacking would break
    // up the two columns.
    if (holder == nullptr || holder->getNumSlots() % 2 == 0)
        return;

    auto area = getLocalBounds();

    // Uses the recorded heights and not the current ones, so editors squeezed by a small size
    // recover when it grows. Three editors of 100 in a height of 250 get 100, 100 and 50. The drag
    // handle is not moved here.
    for (int i = 0; i < editors.size(); ++i)
        editors[i]->setBounds (area.removeFromTop (juce::jmin (editorHeights[i], area.getHeight())));
}
} // namespace scriptnode
