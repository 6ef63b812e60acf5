#pragma once

#include "dsp_network/network/DspNetwork.h"
#include "scripting/content/ProcessorWithScriptingContent.h"

namespace mivo
{
/** The parameter routing of the scripted modules: the active network's parameters when it
    forwards the module's controls (the compiled node's while it runs), else the interface
    components. */
struct ScriptModuleParameters
{
    ScriptModuleParameters(scriptnode::DspNetwork::Holder& h, ProcessorWithScriptingContent& c) : holder(h), content(c) {}

    ScriptParameterHandler& forwarded() const;
    /** The parameter network's own handler when there is a parameter network, else the interface. */
    ScriptParameterHandler& direct() const;

    float get(int index) const { return forwarded().getParameter(index); }
    void set(int index, float value) const { forwarded().setParameter(index, value); }
    juce::Identifier name(int index) const { return forwarded().getParameterId(index); }
    int indexOf(const juce::Identifier& id) const { return direct().getParameterIndexForIdentifier(id); }
    int count() const { return direct().getNumParameters(); }

    scriptnode::DspNetwork::Holder& holder;
    ProcessorWithScriptingContent& content;
};
} // namespace mivo
