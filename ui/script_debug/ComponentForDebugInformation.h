#pragma once

#include "toolkit/debug/DebugInformation.h"

namespace mivo
{
/** The base of popup components that show one object and refresh while it lives. */
class ComponentForDebugInformation
{
public:
    explicit ComponentForDebugInformation(DebugableObjectBase* object)
        : expression(object != nullptr ? object->currentExpression : juce::String()), obj(object) {}

    virtual ~ComponentForDebugInformation() = default;

    /** Called after the component has found its object again. */
    virtual void refresh() {}

    /** "name: expression" while the object lives, the expression alone afterwards. */
    juce::String getTextForDebugInformation() const;

    DebugableObjectBase* getObject() const { return obj.get(); }
    const juce::String& getExpression() const noexcept { return expression; }

    /** Takes obj as the shown object again (after a lookup by expression) and refreshes. */
    void setObject(DebugableObjectBase* o);

protected:
    juce::ReadWriteLock lock;

private:
    juce::String expression;
    juce::WeakReference<DebugableObjectBase> obj;
};
} // namespace mivo
