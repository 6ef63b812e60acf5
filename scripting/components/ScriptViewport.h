#pragma once

#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "scripting/components/ScriptTableModel.h"

namespace mivo::ScriptingApi
{
/** A scrolling area: plain, a list of the lines of "items", or (after setTableMode in onInit) a
    script-driven table whose model it owns. Scroll positions reach the widget through the
    position broadcaster; in table mode a value [column, row] selects a cell, undoably when
    "useUndoManager" is set. */
class Content::ScriptedViewport : public Content::ScriptComponent
{
public:
    enum Properties
    {
        scrollBarThickness = ScriptComponent::numProperties,
        autoHide,
        useList,
        viewPositionX,
        viewPositionY,
        Items,
        FontName,
        FontSize,
        FontStyle,
        Alignment,
        numViewportProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptedViewport");
        return typeName;
    }

    ScriptedViewport(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptedViewport() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void restoreDefaultValue() override { setValue((int) getScriptObjectProperty(ScriptComponent::defaultValue)); }
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;
    void deactivateTypeProperties() override;
    void setValue(const juce::var& newValue) override;
    juce::Array<std::pair<int, juce::var>> getLinkedPropertyValues() const override;

    const juce::StringArray& getListLines() const noexcept { return listLines; }

    /** The "alignment" as JUCE flags. */
    int getJustification() const;

    LambdaBroadcaster<double, double> positionBroadcaster;

    /** The table model, null until setTableMode succeeded (always in the engine alone). */
    ScriptTableModel::Ptr getTableModel() const { return tableModel; }

    // The table face of the script -----------------------------------------------------------

    void setTableMode(const juce::var& metadata);
    void setTableColumns(const juce::var& columns);
    void setTableRowData(const juce::var& rows);
    void setTableCallback(const juce::var& function);
    int getOriginalRowIndex(int rowIndex) const;
    void setTableSortFunction(const juce::var& function);
    void setEventTypesForValueCallback(const juce::var& list);

private:
    void registerViewportFunctions();

    ScriptTableModel::Ptr tableModel;
    juce::StringArray listLines;
};
} // namespace mivo::ScriptingApi
