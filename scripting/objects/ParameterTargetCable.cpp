#include "scripting/objects/ParameterTargetCable.h"

#include "scripting/objects/ParameterTargetData.h"

namespace mivo::ScriptingObjects
{
using Matrix = ScriptModulationMatrix;

Matrix::ParameterTargetCable::ParameterTargetCable(ParameterTargetData& o, const juce::String& id) : sourceId(id), owner(&o) {}

Matrix::ParameterTargetCable::~ParameterTargetCable() = default;

void Matrix::ParameterTargetCable::sendValue(double v)
{
    if (cableValue.exchange(v) == v)
        return;

    // The owner outlives every connection it still lists; a lapsed one is already off its cable.
    if (auto* t = static_cast<ParameterTargetData*>(owner.get()))
        t->updateValue(false);
}
} // namespace mivo::ScriptingObjects
