#include "scripting/components/ScriptViewport.h"
#include "scripting/components/DefaultComponentSize.h"

#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/components/UndoableTableSelection.h"
#include "scripting/components/ValueControls.h"
#include "controller/MainController.h"

namespace mivo::ScriptingApi
{
using juce::Identifier;
using juce::var;

Content::ScriptedViewport::ScriptedViewport(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y)
    : ScriptComponent(p, c, name, 0, &sharedTablesOf<ScriptedViewport>())
{
    deactivate(MIVO_STATIC_ID("macroControl"));

    addPropertyIds(MIVO_STATIC_ID_LIST("scrollBarThickness", "autoHide", "useList", "viewPositionX", "viewPositionY", "items", "fontName",
                     "fontSize", "fontStyle", "alignment"));

    setDefaultPosition(x, y, DefaultComponentSize<ScriptedViewport>::width, DefaultComponentSize<ScriptedViewport>::height);
    setDefaultValue(viewPositionX, 0.0);
    setDefaultValue(viewPositionY, 0.0);
    setDefaultValue(scrollBarThickness, 16.0);
    setDefaultValue(autoHide, true);
    setDefaultValue(useList, false);
    setDefaultValue(Items, "");
    setDefaultValue(ScriptComponent::defaultValue, 0);
    setDefaultValue(FontStyle, "plain");
    setDefaultValue(FontSize, 13.0);
    setDefaultValue(FontName, "Arial");
    setDefaultValue(Alignment, "centred");

    deactivateTypeProperties();
    writePositionIntoTree();
    loadInitialProperty(Items);
    registerViewportFunctions();

    publishTables(sharedTablesOf<ScriptedViewport>());
}

Content::ScriptedViewport::~ScriptedViewport()
{
    listLines.clear();

    if (tableModel != nullptr)
        tableModel->setValueCallback({});

    tableModel = nullptr;
}

void Content::ScriptedViewport::registerViewportFunctions()
{
    using V = ScriptedViewport;
    addFunction1("setTableMode", [](ApiClass* a, var m) -> var { componentOf<V>(a)->setTableMode(m); return var::undefined(); });
    addFunction1("setTableColumns", [](ApiClass* a, var c) -> var { componentOf<V>(a)->setTableColumns(c); return var::undefined(); });
    addFunction1("setTableRowData", [](ApiClass* a, var r) -> var { componentOf<V>(a)->setTableRowData(r); return var::undefined(); });
    addFunction1("setTableCallback", [](ApiClass* a, var f) -> var { componentOf<V>(a)->setTableCallback(f); return var::undefined(); });
    addFunction1("getOriginalRowIndex", [](ApiClass* a, var i) -> var { return componentOf<V>(a)->getOriginalRowIndex((int) i); });
    addFunction1("setTableSortFunction", [](ApiClass* a, var f) -> var { componentOf<V>(a)->setTableSortFunction(f); return var::undefined(); });
    addFunction1("setEventTypesForValueCallback", [](ApiClass* a, var l) -> var {
        componentOf<V>(a)->setEventTypesForValueCallback(l);
        return var::undefined();
    });
}

// The misuses below are ignored without a message: scripts written for the table may call them
// at any time and rely on nothing happening.
void Content::ScriptedViewport::setTableMode(const var& metadata)
{
    if (! getParentContent()->isCreationAllowed())
        return;

    // The model is a list-box model of the interface, which registers how it is made.
    auto& create = ScriptTableModel::getCreator();
    tableModel = create ? create(getScriptProcessor(), metadata, getController()) : nullptr;

    if (tableModel != nullptr && tableModel->isMultiColumn())
    {
        juce::WeakReference<ScriptComponent> weakThis(this);

        tableModel->setValueCallback([weakThis](int column, int row) {
            if (auto* v = weakThis.get())
                v->setValue(var(juce::Array<var> { column, row }));
        });
    }
}

void Content::ScriptedViewport::setTableColumns(const var& columns)
{
    if (! getParentContent()->isCreationAllowed() || tableModel == nullptr)
        return;

    tableModel->setTableColumns(columns);
}

void Content::ScriptedViewport::setTableRowData(const var& rows)
{
    if (tableModel != nullptr)
        tableModel->setRowData(rows);
}

void Content::ScriptedViewport::setTableCallback(const var& function)
{
    if (tableModel == nullptr || ! getParentContent()->isCreationAllowed())
        return;

    tableModel->setTableCallback(function);
}

int Content::ScriptedViewport::getOriginalRowIndex(int rowIndex) const
{
    return tableModel != nullptr ? tableModel->getOriginalRowIndex(rowIndex) : 0;
}

void Content::ScriptedViewport::setTableSortFunction(const var& function)
{
    if (tableModel != nullptr)
        tableModel->setTableSortFunction(function);
}

void Content::ScriptedViewport::setEventTypesForValueCallback(const var& list)
{
    if (tableModel != nullptr)
        tableModel->setEventTypesForValueCallback(list);
}

void Content::ScriptedViewport::setValue(const var& newValue)
{
    if (tableModel != nullptr && newValue.isArray() && newValue.size() == 2)
    {
        const auto old = getValue();
        const auto hasOld = old.isArray() && old.size() >= 2;
        auto action = std::make_unique<UndoableTableSelection>(this, hasOld ? (int) old[0] : -1, hasOld ? (int) old[1] : -1,
                                                               (int) newValue[0], (int) newValue[1]);
        auto* mc = getController();

        if ((bool) getScriptObjectProperty(useUndoManager) && mc != nullptr)
            mc->getControlUndoManager()->perform(action.release());
        else
            action->perform();
    }

    ScriptComponent::setValue(newValue);
}

void Content::ScriptedViewport::deactivateTypeProperties()
{
    deactivate(MIVO_STATIC_ID("max"));
    deactivate(MIVO_STATIC_ID("min"));
}

void Content::ScriptedViewport::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    if (id == getIdFor(Items))
    {
        listLines.clear();

        // Splits at "\n", "\r\n" and a lone "\r"; a closing line break leaves a last empty line.
        const auto text = newValue.toString();

        if (text.isNotEmpty())
            listLines.addLines(text);
    }
    else if (id == getIdFor(viewPositionX))
        positionBroadcaster.sendMessage(juce::sendNotificationAsync, (double) newValue, (double) getScriptObjectProperty(viewPositionY));
    else if (id == getIdFor(viewPositionY))
        positionBroadcaster.sendMessage(juce::sendNotificationAsync, (double) getScriptObjectProperty(viewPositionX), (double) newValue);

    ScriptComponent::applyPropertyChange(id, newValue, notify);
}

juce::StringArray Content::ScriptedViewport::getOptionsFor(const Identifier& id)
{
    if (id == getIdFor(FontName) || id == getIdFor(FontStyle))
        return id == getIdFor(FontStyle) ? FontOptions::getStyles() : FontOptions::getNames(getParentContent());

    if (id == getIdFor(Alignment))
        return ScriptValueHelpers::getJustificationNames();

    return ScriptComponent::getOptionsFor(id);
}

int Content::ScriptedViewport::getJustification() const
{
    return ScriptValueHelpers::getJustification(getScriptObjectProperty(Alignment).toString());
}

juce::Array<std::pair<int, var>> Content::ScriptedViewport::getLinkedPropertyValues() const
{
    auto list = ScriptComponent::getLinkedPropertyValues();
    list.add({ Items, var::undefined() });
    list.add({ useList, var::undefined() });
    return list;
}
} // namespace mivo::ScriptingApi
