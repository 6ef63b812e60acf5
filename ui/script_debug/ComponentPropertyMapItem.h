#pragma once

#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "scripting/view/ValueViewers.h"
#include "ui/script_debug/LiveUpdateVarBody.h"
#include "ui/script_debug/MapItemWithScriptComponentConnection.h"

namespace mivo::ScriptingObjects
{
/** A debug body that lists properties of a component, one live cell per property, under the
    component's name; each cell follows its property and highlights a change. */
class ComponentPropertyMapItem : public MapItemWithScriptComponentConnection
{
public:
    static constexpr int topMargin = 24, margin = 5;

    class Cell;

    ComponentPropertyMapItem(ScriptComponent* c, const juce::Array<juce::Identifier>& properties);
    ~ComponentPropertyMapItem() override;

    void timerCallback() override {}
    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumCells() const noexcept { return cells.size(); }
    Cell* getCell(int index) const noexcept { return cells[index]; }

private:
    juce::OwnedArray<Cell> cells;
};

/** One property of the map: a live value body named after its property. */
class ComponentPropertyMapItem::Cell : public LiveUpdateVarBody
{
public:
    Cell(PooledUIUpdater* updater, const juce::Identifier& id, LiveUpdateVarState::ValueFunction f);

    LiveUpdateVarState& state;
};
} // namespace mivo::ScriptingObjects
