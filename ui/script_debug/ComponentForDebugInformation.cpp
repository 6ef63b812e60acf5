/*
 * Labels a weakly held object and lets a later lookup replace it; setting null clears it without a
 * refresh.
 */
#include "ui/script_debug/ComponentForDebugInformation.h"

namespace mivo
{
juce::String ComponentForDebugInformation::getTextForDebugInformation() const
{
    if (auto* o = obj.get())
        return o->getNameText() + ": " + expression;

    return expression;
}

void ComponentForDebugInformation::setObject(DebugableObjectBase* o)
{
    obj = o;

    if (o != nullptr)
        refresh();
}
} // namespace mivo
