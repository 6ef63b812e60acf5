#pragma once

#include "dsp_network/data/DataSlots.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/data/DataTypeIconFactory.h"
#include "dsp_network/editor/nodes/ModulationSourceBaseComponent.h"
#include "ui/widgets/MivoShapeButton.h"

namespace scriptnode::data::ui::pimpl
{
/** The part of every data-slot editor that knows only the slot: polls on the pooled timer and
    hears when the slot switches to another object. */
class editor_base : public ScriptnodeExtraComponent<data::pimpl::dynamic_base>,
                    public mivo::ComplexDataUIBase::SourceListener
{
public:
    editor_base (data::pimpl::dynamic_base* slot, mivo::PooledUIUpdater* updater);
    ~editor_base() override;
};

/** Shows one data slot of a node: the data editor of the slot's current object and a source
    button that picks the embedded object or one of the hosting module's objects. An external
    object is framed by a dashed outline with its number. */
template <typename SlotType, typename DataType, typename ComponentType, bool AddDragHandle>
class editorT : public editor_base,
                public juce::Button::Listener
{
public:
    /** The id of the display buffers' property entry in the source menu. */
    static constexpr int editPropertiesId = 9000;

    editorT (mivo::PooledUIUpdater* updater, data::pimpl::dynamic_base* slot);
    ~editorT() override;

    void rebuildEditor();
    void updateExternalButton();

    /** The source menu as the button shows it. */
    juce::PopupMenu createSourceMenu() const;
    /** Applies a choice of the source menu (0: nothing). */
    void handleSourceMenuResult (int result);
    /** The text of an external slot's label ("#1" for the first). */
    static juce::String getIndexLabel (int index) { return "#" + juce::String (index + 1); }

    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void dataSourceReplaced (mivo::ComplexDataUIBase* oldSource, mivo::ComplexDataUIBase* newSource) override;
    void buttonClicked (juce::Button*) override;

    ComponentType* getEditorComponent() const noexcept { return editorComponent.get(); }
    ModulationSourceBaseComponent* getDragHandle() const noexcept { return dragHandle.get(); }
    const juce::Path& getDashedOutline() const noexcept { return dashedOutline; }
    float getLastScale() const noexcept { return lastScale; }

private:
    /** A new editing component for the data (ring buffers: the one their property object makes). */
    static ComponentType* createComponent (mivo::ComplexDataUIBase* data);
    int getNumExternalObjects() const;

    DataTypeIconFactory iconFactory;

public:
    mivo::MivoShapeButton externalButton;

private:
    juce::Path dashedOutline;
    mivo::PooledUIUpdater* updater = nullptr;
    juce::WeakReference<mivo::ComplexDataUIBase> shownData;
    std::unique_ptr<ComponentType> editorComponent;
    std::unique_ptr<ModulationSourceBaseComponent> dragHandle;
    float lastScale = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (editorT)
};
} // namespace scriptnode::data::ui::pimpl
