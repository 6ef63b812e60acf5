#pragma once

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/properties/ComboBoxWithModeProperty.h"
#include "dsp_network/nodes/analysis/FileAnalyserNode.h"

namespace scriptnode::file_analysers
{
/** The file analyser's mode selector over the editor of the file it analyses. Both parts bind to
    the node once the editor sits in the node's box; it needs no refresh of its own. */
class dynamic::editor : public ScriptnodeExtraComponent<control::file_analyser>
{
public:
    editor (control::file_analyser* analyser, mivo::PooledUIUpdater* updater);
    ~editor() override;

    /** The slot editor of the analysed audio file (null until the editor is in the node's box). */
    juce::Component* getFileEditor() const noexcept { return fileEditor.get(); }

    void parentHierarchyChanged() override;
    void resized() override;
    void timerCallback() override {}

    ComboBoxWithModeProperty modeSelector;

private:
    mivo::PooledUIUpdater* updater = nullptr;
    std::unique_ptr<juce::Component> fileEditor;
};
} // namespace scriptnode::file_analysers
