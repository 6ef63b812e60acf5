#pragma once

#include "dsp_network/data/DataSlots.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"

namespace scriptnode
{
/** The editors of all data slots of a node: stacked for an odd number of slots, in pairs of
    220 pixel columns for an even one; with the node's drag handle below them when asked. */
class OpaqueNodeDataHolder::Editor : public ScriptnodeExtraComponent<OpaqueNodeDataHolder>
{
public:
    static constexpr int columnWidth = 220;

    Editor (OpaqueNodeDataHolder* holder, mivo::PooledUIUpdater* updater, bool addDragger);
    ~Editor() override;

    int getNumEditors() const { return editors.size(); }
    juce::Component* getEditor (int index) const { return editors[index]; }
    ModulationSourceBaseComponent* getDragger() const noexcept { return dragger.get(); }

    void resized() override;

private:
    void addEditor (data::pimpl::dynamic_base* slot);
    /** The display the node type names for its buffer (null for one not built here). */
    juce::Component* createDisplayBufferEditor (data::pimpl::dynamic_base* slot);

    juce::OwnedArray<juce::Component> editors;
    juce::Array<int> editorHeights; // the heights the editors came with, kept while a small box cuts them
    mivo::PooledUIUpdater* updater = nullptr;
    int totalHeight = 0;
    int totalWidth = 0;
    std::unique_ptr<ModulationSourceBaseComponent> dragger;
};
} // namespace scriptnode
