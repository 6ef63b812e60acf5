/*
 * Shows a script table in a curve editor and supplies the text and position of the popup that
 * follows the edited point. The constructor builds the editor, registers the wrapper as its edit
 * listener and connects it to the table data. Edit callbacks store popupText and popupPosition,
 * which the popup then uses, and property changes go straight to the editor or renew the data
 * connection.
 */
#include "scripting/view/TableWrapper.h"

#include "controller/MainController.h"
#include "controller/ScopedTryEngineLock.h"
#include "scripting/components/ComplexDataComponents.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "scripting/view/ScriptContentComponent.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
using ScriptTable = ScriptingApi::Content::ScriptTable;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

const ScriptComponentWrapperFactory::Registration<TableWrapper> tableRegistration { ScriptTable::getStaticObjectName() };

MainController* controllerOf(ScriptComponent* sc)
{
    return sc != nullptr ? sc->getController() : nullptr;
}
} // namespace

TableWrapper::TableWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    auto* table = dynamic_cast<ScriptTable*>(getScriptComponent());
    auto* mc = controllerOf(getScriptComponent());
    auto editor = std::make_unique<TableEditor>(mc != nullptr ? mc->getControlUndoManager() : nullptr,
                                                table != nullptr ? table->getTable(0) : nullptr);

    if (table != nullptr)
        editor->setName(table->getName().toString());

    // The editor keeps this function, so it holds the wrapper weakly and returns an empty text
    // once the wrapper is gone.
    editor->setValueTextFunction([safe = juce::WeakReference<TableWrapper>(this)](float x, float y) {
        return safe != nullptr ? safe->getPopupText(x, y) : juce::String();
    });

    // The value popup shows the point's text; the editor's own label would repeat it.
    editor->hideValueLabel();
    editor->addEditListener(this);
    auto* e = editor.get();
    setWidget(std::move(editor));
    applyInitialState();
    applyDataEditorLookAndFeel<TableEditor::LookAndFeelMethods>(*e);
    updateComplexDataConnection();
}

TableWrapper::~TableWrapper()
{
    if (auto* e = getEditor())
        e->removeEditListener(this);

    // Makes the weak references null now, before the base class part is destroyed, so a late text
    // request can't reach a half-destroyed wrapper.
    masterReference.clear();
}

// Asks the script's popup function first and uses the editor's own text if there is none, the
// script lock is taken or the call fails.
juce::String TableWrapper::getPopupText(float x, float y)
{
    auto* table = dynamic_cast<ScriptTable*>(getScriptComponent());
    auto* mc = controllerOf(table);

    if (table != nullptr && mc != nullptr && WeakCallbackHolder::isCallable(table->getPopupFunction())
        && table->getScriptProcessor() != nullptr)
    {
        // The message thread never waits for a script, which may be waiting for it: while one
        // runs, the point shows the editor's own text until the next move.
        if (const ScopedTryEngineLock sl(*mc, LockHelpers::ScriptLock); sl)
        {
            WeakCallbackHolder f(table->getScriptProcessor(), table, table->getPopupFunction(), 2);
            f.setThisObject(table);
            f.keepCallableAlive();
            // The script function receives the point's x and y, in that order, matching the count
            // of 2 given to the holder.
            juce::var args[2] = { x, y };
            juce::var result;

            if (f.canBeCalled() && f.callSync(args, 2, &result).wasOk())
                return result.toString();
        }
    }

    auto* e = getEditor();
    return e != nullptr ? e->getPointValueText(x, y) : juce::String();
}

void TableWrapper::updateComponent(int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent(propertyIndex, newValue);
    auto* e = getEditor();
    auto* table = dynamic_cast<ScriptTable*>(getScriptComponent());

    if (e == nullptr || table == nullptr)
        return;

    if (propertyIndex == ScriptComponent::processorId || propertyIndex == ScriptTable::TableIndex)
    {
        updateComplexDataConnection();
        return;
    }

    // Converted on demand, because newValue holds a colour only in the colour cases.
    auto colour = [&] { return juce::Colour(ContentHelpers::colourFromVar(newValue)); };

    switch (propertyIndex)
    {
        case ScriptComponent::tooltip: e->setTooltip(newValue.toString()); break;
        case ScriptComponent::bgColour: e->setColour(TableEditor::bgColour, colour()); e->repaint(); break;
        case ScriptComponent::itemColour: e->setColour(TableEditor::fillColour, colour()); e->repaint(); break;
        case ScriptComponent::itemColour2: e->setColour(TableEditor::lineColour, colour()); e->repaint(); break;
        // The snap values come from the table, as newValue carries only the parameter's id.
        case ScriptComponent::parameterId: e->setSnapValues(table->getSnapValues()); break;
        case ScriptTable::customColours: e->setUseFlatDesign((bool) newValue); break;
        default: break;
    }
}

juce::Point<int> TableWrapper::getValuePopupPosition(juce::Rectangle<int> widgetBounds) const
{
    // popupPosition is relative to the editor: a widget at (100, 50) and a stored (30, 20) give
    // (130, 70).
    return widgetBounds.getTopLeft() + popupPosition;
}

void TableWrapper::pointDragStarted(juce::Point<int> position, float x, float y)
{
    // Lifts the popup 20 pixels above the point, so (30, 40) is stored as (30, 20).
    popupPosition = position.translated(0, -20);
    popupText = getPopupText(x, y);

    if (getScriptComponent() != nullptr)
        showValuePopup();
}

void TableWrapper::pointDragged(juce::Point<int> position, float x, float y)
{
    if (getScriptComponent() != nullptr)
    {
        popupText = getPopupText(x, y);
        showValuePopup();
    }

    // Stored before updatePopupPosition(), so that the popup moves to the new point and not the
    // previous one.
    popupPosition = position.translated(0, -20);
    updatePopupPosition();
}

// Shows the curve as a rounded percentage: 0.256 gives "26%". The hiding timer starts at once,
// without waiting for pointDragEnded(), and each further change shows the popup and starts the
// timer again.
void TableWrapper::curveChanged(juce::Point<int> position, float curveValue)
{
    popupPosition = position;
    popupText = juce::String(juce::roundToInt(curveValue * 100.0f)) + "%";
    showValuePopup();
    startPopupHidingTimer();
}

void TableWrapper::pointDragEnded()
{
    startPopupHidingTimer();
}
} // namespace mivo::ScriptCreatedComponentWrappers
