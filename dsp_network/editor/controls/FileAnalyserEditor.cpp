/*
 * Stacks a mode selector on the editor of the audio file that the node analyses. The constructor
 * creates only the selector, because the data slot is reached through the node, which is known
 * once the editor sits inside a node component. parentHierarchyChanged() then fills in both parts,
 * each once.
 */
#include "dsp_network/editor/controls/FileAnalyserEditor.h"

#include "dsp_network/editor/data/ComplexDataEditor.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/network/InterpretedNode.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "ui/widgets/XYZMultiChannelAudioBufferEditor.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::FileAnalyserEditor> (void* object, mivo::PooledUIUpdater* updater)
{
    return new file_analysers::dynamic::editor (static_cast<control::file_analyser*> (object), updater);
}

namespace file_analysers
{
using FileEditorType = data::ui::pimpl::editorT<data::dynamic::audiofile, mivo::MultiChannelAudioBuffer, mivo::XYZMultiChannelAudioBufferEditor, false>;

dynamic::editor::editor (control::file_analyser* analyser, mivo::PooledUIUpdater* u)
    : ScriptnodeExtraComponent<control::file_analyser> (analyser, u), modeSelector ("Peak", "Mode"), updater (u)
{
    // The parts are bound from parentHierarchyChanged(), so there is nothing to poll.
    stop();
    addAndMakeVisible (modeSelector);
    setSize (500, 128);
}

dynamic::editor::~editor()
{
    stop();
    fileEditor = nullptr;
}

void dynamic::editor::parentHierarchyChanged()
{
    auto* nc = findParentComponentOfClass<NodeComponent>();
    auto* w = nc != nullptr ? dynamic_cast<WrapperNode*> (nc->getNode()) : nullptr;

    if (w == nullptr)
        return;

    if (! modeSelector.isInitialised())
        modeSelector.initModes (getFileAnalyserNames(), w);

    // A missing data holder or slot is no final state: fileEditor stays null, and the next
    // hierarchy change tries again.
    if (fileEditor != nullptr || w->getDataHolder() == nullptr)
        return;

    if (auto* slot = w->getDataHolder()->getSlot ((int) snex::ExternalData::DataType::AudioFile, 0))
    {
        fileEditor = std::make_unique<FileEditorType> (updater, slot);
        addAndMakeVisible (*fileEditor);
        // Adding a child does not change the editor's size, so the layout has to be run by hand.
        resized();
    }
}

void dynamic::editor::resized()
{
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 28)));

    // setSize() in the constructor already comes through here, before a file editor exists.
    if (fileEditor != nullptr)
        fileEditor->setBounds (b);
}
} // namespace file_analysers
} // namespace scriptnode
