#pragma once

#include "dsp_network/network/NodeParameter.h"
#include "scripting/interpreter/core/ScriptingObject.h"

namespace scriptnode
{
/** The face through which scripts reach one node parameter ("Parameter"): its value, its range
    and its incoming connection. One face per parameter (getFace); it holds the parameter weakly.

    Its constants "MinValue", "MaxValue", "MidPoint" and "StepSize" hold their own names, so a
    script can write p.setRangeProperty(p.MinValue, 0.5).
*/
class ScriptParameter : public mivo::ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptParameter>;

    /** The one face of the parameter (null for null). */
    static Ptr getFace (Parameter* p);

    ~ScriptParameter() override;

    Parameter* getParameter() const { return parameter.get(); }
    Parameter* getTarget() const { return parameter.get(); }

    // ---- the script methods
    double getValue() const;
    void setValueSync (double v);
    void setValueAsync (double v);
    /** "MinValue", "MaxValue", "StepSize" or "SkewFactor" without undo; other ids do nothing. */
    void setRangeProperty (const juce::String& id, const juce::var& value);
    juce::String getId() const;
    void setRangeFromObject (const juce::var& object);
    juce::var getRangeObject() const;
    juce::var addConnectionFrom (const juce::var& connectionData);

    // ---- ApiClass / debugger
    juce::Identifier getObjectName() const override { return "Parameter"; }
    juce::String getValueText() const override;
    bool objectExists() const override { return parameter != nullptr; }
    bool objectDeleted() const override { return parameter == nullptr; }

    /** Orders two parameters by the positions of their trees in their lists: -1, 0 or 1. */
    static int compareByTreeIndex (const Parameter* a, const Parameter* b);
    static bool isAutomated (const Parameter& p);

private:
    explicit ScriptParameter (Parameter* p);

    juce::WeakReference<Parameter> parameter;
    Parameter* registeredAs;

    JUCE_DECLARE_NON_COPYABLE (ScriptParameter)
};
} // namespace scriptnode
