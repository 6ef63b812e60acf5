#pragma once

#include "dsp_network/core/NodeBases.h"
#include "dsp_network/core/NodeFlagRegistry.h"

#include <initializer_list>
#include <type_traits>

namespace scriptnode
{
/** What control node types record about their modes and outputs besides the flags: the namespace
    their mode classes come from ("faders", "timer_logic"...) and the parameters whose values pass
    unnormalised. Process-wide, filled while node objects are constructed; guarded by its own lock. */
class ControlNodeRegistry
{
public:
    /** Records the namespace under "ModeNamespaces", a property named by the node id. */
    static void setModeNamespace(const juce::Identifier& nodeId, const juce::String& modeNamespace);
    /** The recorded mode namespace; empty when none. */
    static juce::String getModeNamespace(const juce::Identifier& nodeId);

    /** Appends a parameter id to the node's list (an id already listed is not added again). */
    static void addUnnormalisedParameter(const juce::Identifier& nodeId, const juce::Identifier& parameterId);
    static juce::Array<juce::Identifier> getUnnormalisedParameters(const juce::Identifier& nodeId);

private:
    ControlNodeRegistry() = default;
    static ControlNodeRegistry& getInstance();

    juce::CriticalSection lock;
    juce::DynamicObject::Ptr modeNamespaces;
    juce::HashMap<juce::String, juce::Array<juce::Identifier>> unnormalisedParameters;
};

namespace control::pimpl
{
/** Base of control node types whose logic is chosen by a mode: records the node id under
    "HasModeTemplateArgument" and the namespace its modes come from. */
class templated_mode
{
public:
    templated_mode(const juce::Identifier& nodeId, const juce::String& modeNamespace)
    {
        registerMode(nodeId, modeNamespace);
    }

    /** The same record for node types that do not derive from this class. */
    static void registerMode(const juce::Identifier& nodeId, const juce::String& modeNamespace)
    {
        NodeFlagRegistry::addNodeId(nodeId, NodeFlagRegistry::Flags::HasModeTemplateArgument);
        ControlNodeRegistry::setModeNamespace(nodeId, modeNamespace);
    }

    virtual ~templated_mode() = default;
};

/** Base of control node types whose output is not normalised: records the node id under
    "UseUnnormalisedModulation" and the parameters whose values pass unscaled. */
class no_mod_normalisation
{
public:
    no_mod_normalisation(const juce::Identifier& nodeId, std::initializer_list<const char*> unscaledParameterIds)
    {
        NodeFlagRegistry::addNodeId(nodeId, NodeFlagRegistry::Flags::UseUnnormalisedModulation);

        for (auto* p : unscaledParameterIds)
            ControlNodeRegistry::addUnnormalisedParameter(nodeId, juce::Identifier(p));
    }

    virtual ~no_mod_normalisation() = default;
};

/** The output of a control node whose target is fixed at compile time (a compiled network's
    connection such as parameter::plain): the node calls it directly, without the run-time
    holder's lock and virtual call. */
template <typename P>
class static_output
{
public:
    virtual ~static_output() = default;

    P& getParameter() noexcept { return output; }

private:
    P output;
};

/** The base that gives a control node its output P: the library's run-time holder (connected
    from the node tree) for parameter::dynamic_base_holder, else a compile-time target. */
template <typename P>
using output_base = std::conditional_t<std::is_same_v<P, parameter::dynamic_base_holder>, parameter_node_base, static_output<P>>;
} // namespace control::pimpl
} // namespace scriptnode
