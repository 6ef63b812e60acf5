#pragma once

#include "scripting/view/ScriptCreatedComponentWrapper.h"
// Up into the interface layer: the wrapper shows the engine's table editor.
#include "ui/widgets/TableEditor.h"

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script table: the table editor over the component's table, with the
    script's popup text shown in the value popup while a point is dragged. */
class TableWrapper : public ScriptCreatedComponentWrapper,
                     public TableEditor::EditListener
{
public:
    TableWrapper(ScriptContentComponent& content, int index);
    ~TableWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override {}

    juce::Point<int> getValuePopupPosition(juce::Rectangle<int> widgetBounds) const override;
    juce::String getTextForValuePopup() override { return popupText; }

    void pointDragStarted(juce::Point<int> position, float x, float y) override;
    void pointDragEnded() override;
    void pointDragged(juce::Point<int> position, float x, float y) override;
    void curveChanged(juce::Point<int> position, float curveValue) override;

    TableEditor* getEditor() const { return dynamic_cast<TableEditor*>(getComponent()); }

    /** The script's popup text for a point, or the editor's own. */
    juce::String getPopupText(float x, float y);

private:
    juce::String popupText;
    juce::Point<int> popupPosition;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TableWrapper)
};
} // namespace mivo::ScriptCreatedComponentWrappers
