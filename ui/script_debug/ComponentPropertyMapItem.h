#pragma once

#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "scripting/view/ValueViewers.h"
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

/** One property of the map: the live state of the value viewers, drawn as text. */
class ComponentPropertyMapItem::Cell : public juce::Component
{
public:
    Cell(PooledUIUpdater* updater, const juce::Identifier& id, LiveUpdateVarState::ValueFunction f);

    void paint(juce::Graphics& g) override;

    LiveUpdateVarState state;
};
} // namespace mivo::ScriptingObjects
