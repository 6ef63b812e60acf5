#pragma once

#include "toolkit/identifiers/IdentifierTable.h"

#include <juce_core/juce_core.h>

// The node graph's vocabulary: tree types and property keys of the network format, network-wide
// options and the flag keys of node types. Inline variables, so one instance per process made
// before any static object of a unit that includes this header; keys are case-sensitive.
#define SCRIPTNODE_GRAPH_ID(name) inline const juce::Identifier name = ::mivo::IdentifierTable::get(#name);

namespace scriptnode::GraphIds
{
// Tree types
SCRIPTNODE_GRAPH_ID (Network)
SCRIPTNODE_GRAPH_ID (Node)
SCRIPTNODE_GRAPH_ID (Nodes)
SCRIPTNODE_GRAPH_ID (Parameter)
SCRIPTNODE_GRAPH_ID (Parameters)
SCRIPTNODE_GRAPH_ID (Connection)
SCRIPTNODE_GRAPH_ID (Connections)
SCRIPTNODE_GRAPH_ID (Property)
SCRIPTNODE_GRAPH_ID (Properties)
SCRIPTNODE_GRAPH_ID (ModulationTarget)
SCRIPTNODE_GRAPH_ID (ModulationTargets)
SCRIPTNODE_GRAPH_ID (SwitchTarget)
SCRIPTNODE_GRAPH_ID (SwitchTargets)
SCRIPTNODE_GRAPH_ID (ComplexData)
SCRIPTNODE_GRAPH_ID (Bookmark)
SCRIPTNODE_GRAPH_ID (Bookmarks)

// Node and property-entry properties
SCRIPTNODE_GRAPH_ID (ID)
SCRIPTNODE_GRAPH_ID (FactoryPath)
SCRIPTNODE_GRAPH_ID (Bypassed)
SCRIPTNODE_GRAPH_ID (Folded)
SCRIPTNODE_GRAPH_ID (NodeColour)
SCRIPTNODE_GRAPH_ID (Comment)
SCRIPTNODE_GRAPH_ID (Frozen)
SCRIPTNODE_GRAPH_ID (ShowParameters)
SCRIPTNODE_GRAPH_ID (ShowClones)
SCRIPTNODE_GRAPH_ID (DisplayedClones)
SCRIPTNODE_GRAPH_ID (NumClones)
SCRIPTNODE_GRAPH_ID (SplitSignal)
SCRIPTNODE_GRAPH_ID (IsVertical)
SCRIPTNODE_GRAPH_ID (BlockSize)
SCRIPTNODE_GRAPH_ID (SmoothingTime)
SCRIPTNODE_GRAPH_ID (Mode)
SCRIPTNODE_GRAPH_ID (EmbeddedData)
SCRIPTNODE_GRAPH_ID (Index)
SCRIPTNODE_GRAPH_ID (NumParameters)
SCRIPTNODE_GRAPH_ID (Callback)
SCRIPTNODE_GRAPH_ID (FillMode)
SCRIPTNODE_GRAPH_ID (UseFreqDomain)
SCRIPTNODE_GRAPH_ID (UseResetValue)
SCRIPTNODE_GRAPH_ID (Expression)
SCRIPTNODE_GRAPH_ID (Value)

// Parameter properties
SCRIPTNODE_GRAPH_ID (MinValue)
SCRIPTNODE_GRAPH_ID (MaxValue)
SCRIPTNODE_GRAPH_ID (StepSize)
SCRIPTNODE_GRAPH_ID (SkewFactor)
SCRIPTNODE_GRAPH_ID (MidPoint)
SCRIPTNODE_GRAPH_ID (Inverted)
SCRIPTNODE_GRAPH_ID (Automated)

// Connection properties
SCRIPTNODE_GRAPH_ID (NodeId)
SCRIPTNODE_GRAPH_ID (ParameterId)

// Network-wide options
SCRIPTNODE_GRAPH_ID (AllowPolyphonic)
SCRIPTNODE_GRAPH_ID (AllowCompilation)
SCRIPTNODE_GRAPH_ID (CompileChannelAmount)
SCRIPTNODE_GRAPH_ID (HasTail)
SCRIPTNODE_GRAPH_ID (SuspendOnSilence)

// Flag keys of node types
SCRIPTNODE_GRAPH_ID (IsPolyphonic)
SCRIPTNODE_GRAPH_ID (IsProcessingMivoEvent)
SCRIPTNODE_GRAPH_ID (IsControlNode)
SCRIPTNODE_GRAPH_ID (IsRoutingNode)
SCRIPTNODE_GRAPH_ID (IsCloneCableNode)
SCRIPTNODE_GRAPH_ID (IsOptionalSnexNode)
SCRIPTNODE_GRAPH_ID (HasModeTemplateArgument)
SCRIPTNODE_GRAPH_ID (TemplateArgumentIsPolyphonic)
SCRIPTNODE_GRAPH_ID (ModeNamespaces)
SCRIPTNODE_GRAPH_ID (UseRingBuffer)
SCRIPTNODE_GRAPH_ID (UseUnnormalisedModulation)
SCRIPTNODE_GRAPH_ID (IsPublicMod)
SCRIPTNODE_GRAPH_ID (UncompileableNode)

// Also the cell type key of scripted table columns
SCRIPTNODE_GRAPH_ID (Type)

/** What a graph key reads as when a tree lacks it; undefined for keys without a default. */
juce::var getDefaultValue (const juce::Identifier& id);
} // namespace scriptnode::GraphIds

#undef SCRIPTNODE_GRAPH_ID
