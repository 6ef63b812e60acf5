/*
 * Lists a component's properties as a column of live cells below its name. The constructor makes
 * one cell per identifier, measures them all and then sets the size, upon which resized stacks
 * them. Each cell gets its value through a function that holds the component weakly, so it yields
 * a void value once the component is gone.
 */
#include "ui/script_debug/ComponentPropertyMapItem.h"

#include "controller/MainController.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo::ScriptingObjects
{
ComponentPropertyMapItem::Cell::Cell(PooledUIUpdater* updater, const juce::Identifier& id, LiveUpdateVarState::ValueFunction f)
    : LiveUpdateVarBody(updater, id, std::move(f)), state(getLiveState())
{
    setName(id.toString());
}

ComponentPropertyMapItem::ComponentPropertyMapItem(ScriptComponent* c, const juce::Array<juce::Identifier>& properties)
    : MapItemWithScriptComponentConnection(c, 180, 24)
{
    auto* mc = c != nullptr ? c->getController() : nullptr;
    auto* updater = mc != nullptr ? mc->getPooledUIUpdater() : nullptr;
    juce::WeakReference<ScriptComponent> weak(c);
    int widest = 0, sum = 0;

    for (const auto& id : properties)
    {
        auto* cell = cells.add(new Cell(updater, id, [weak, id]() -> juce::var {
            if (auto* sc = weak.get())
                return sc->getPropertyValue(id);

            return juce::var();
        }));

        addAndMakeVisible(cell);
        widest = juce::jmax(widest, cell->getWidth());
        sum += cell->getHeight();
    }

    width = widest + 2 * margin;
    // Two cells of height 20 give 40 + 24 + 5 = 69, while an empty list gives 0, without even the
    // title strip.
    height = cells.isEmpty() ? 0 : sum + topMargin + margin;
    // This has to follow the loop, because resized places only cells already in the array.
    setSize(width, height);
}

ComponentPropertyMapItem::~ComponentPropertyMapItem()
{
    cells.clear();
}

void ComponentPropertyMapItem::resized()
{
    int y = topMargin;

    for (auto* cell : cells)
    {
        cell->setBounds(margin, y, juce::jmax(0, getWidth() - 2 * margin), cell->getHeight());
        y += cell->getHeight();
    }
}

void ComponentPropertyMapItem::paint(juce::Graphics& g)
{
    if (auto* c = getScriptComponent())
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xb2));
        g.setFont(juce::Font(14.0f));
        g.drawText(c->getName().toString(), 0, 0, getWidth(), juce::jmin(getHeight(), 28), juce::Justification::centred);
    }
}
} // namespace mivo::ScriptingObjects
