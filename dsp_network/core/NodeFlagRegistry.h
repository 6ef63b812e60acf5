#pragma once

#include <juce_core/juce_core.h>

namespace scriptnode
{
/** The process-wide lists of node ids per flag: node types record facts about themselves here when
    they are constructed (which ids have a 256-voice variant, process events, are control nodes...).
    Filled and read on the message thread; guarded by its own lock all the same. */
class NodeFlagRegistry
{
public:
    /** The flag ids in use. */
    struct Flags
    {
        static constexpr const char* IsPolyphonic = "IsPolyphonic";
        static constexpr const char* IsProcessingMivoEvent = "IsProcessingMivoEvent";
        static constexpr const char* IsControlNode = "IsControlNode";
        static constexpr const char* UseUnnormalisedModulation = "UseUnnormalisedModulation";
        static constexpr const char* TemplateArgumentIsPolyphonic = "TemplateArgumentIsPolyphonic";
        static constexpr const char* HasModeTemplateArgument = "HasModeTemplateArgument";
        static constexpr const char* UncompileableNode = "UncompileableNode";
        static constexpr const char* UseRingBuffer = "UseRingBuffer";
        static constexpr const char* IsOptionalSnexNode = "IsOptionalSnexNode";
        static constexpr const char* IsCloneCableNode = "IsCloneCableNode";
        static constexpr const char* IsRoutingNode = "IsRoutingNode";
        static constexpr const char* IsPublicMod = "IsPublicMod";
        static constexpr const char* AllowPolyphonic = "AllowPolyphonic";
    };

    /** Adds the node id under the flag unless it is listed there already. */
    static void addNodeId(const juce::Identifier& nodeId, const juce::Identifier& flagId);

    /** Whether the flag's list holds the node id. */
    static bool hasFlag(const juce::Identifier& nodeId, const juce::Identifier& flagId);

    /** A copy of the flag's list, in the order of registration. */
    static juce::Array<juce::Identifier> getNodeIds(const juce::Identifier& flagId);

private:
    NodeFlagRegistry() = default;
    static NodeFlagRegistry& getInstance();

    juce::CriticalSection lock;
    juce::HashMap<juce::String, juce::Array<juce::Identifier>> lists;
};
} // namespace scriptnode
