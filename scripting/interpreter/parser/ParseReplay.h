#pragma once

#include "scripting/interpreter/parser/ScriptParser.h"

#include <unordered_map>

namespace mivo
{
/** What the first successful compilation of a long text built, as a list a later compilation of
    the same text in the same environment builds again without a parse: every instance of a
    plug-in compiles the same interface script. The nodes stand in it in the order they are
    built, with their positions as byte offsets, and whatever they point at as places in the
    tables the declaration pre-pass makes (namespaces, inline functions, constants, registers,
    callbacks, API classes). It also holds what the parse did to those tables and to the root, in
    order, and which bodies a later parse passes over. Immutable once published.
*/
struct ParseRecord
{
    /** Set when the text could not be recorded: later compilations parse. */
    bool failed = false;

    /** The environment the parse met (see ScriptParser::getReplayKey). */
    juce::uint64 key = 0;

    std::vector<juce::int32> ops;
    std::vector<juce::var> values;
    std::vector<juce::Identifier> names;

    /** A body a later parse passes over, and what its deferred body is given. */
    struct Deferral
    {
        juce::uint32 open = 0, close = 0;
        int namespaceIndex = -1;
        int depthOffset = 0;
        RootObject::DeclarationLimits limits;
    };

    std::vector<Deferral> deferrals;
};

/** What a parse that records notes as it goes: the bodies it reads that a later parse may pass
    over, what it does to the tables and the root, and the inline functions it names, each with
    the body it stands in.
*/
struct RootObject::ScriptParser::Recording
{
    juce::uint64 key = 0;
    int baseDepth = 0;
    bool failed = false;

    struct Body
    {
        const void* owner = nullptr;
        bool isInline = false;
        bool deferrable = false;
        juce::uint32 open = 0, close = 0;
        JavascriptNamespace* ns = nullptr;
        int depth = 0;
        DeclarationLimits limits;
        int parent = -1;

        // For an inline body whose deferral is asked when the text is done: the state here.
        bool asksLater = false;
        int numGlobals = 0;
        size_t numEffects = 0;
    };

    /** The root properties and API classes still to be made when the parse began. */
    std::vector<juce::Identifier> pendingAtStart;
    std::vector<int> apiClassesPendingAtStart;

    std::vector<Body> bodies;
    int currentBody = -1;

    enum EffectKind
    {
        lazyProperty,
        globalVariable,
        constant,
        inlineLocal,
        callbackLocal,
        apiClass
    };

    struct Effect
    {
        EffectKind kind;
        int body;
        const void* target;
        juce::Identifier name;
        juce::String comment;
        int index;
    };

    std::vector<Effect> effects;

    void note(EffectKind kind, const void* target, const juce::Identifier& name, int index = 0, const juce::String& comment = {})
    {
        effects.push_back({ kind, currentBody, target, name, comment, index });
    }

    std::vector<std::pair<const InlineFunction::Object*, int>> namings;
    std::vector<std::pair<InlineFunction::Object*, int>> inlineFunctions;
    std::vector<Callback*> callbacks;

    /** Opens a body entry for the body about to be read; returns the enclosing one. */
    int enterBody(const void* owner, bool isInline, bool deferrable, size_t open, JavascriptNamespace* ns, int depth,
                  const DeclarationLimits& limits)
    {
        Body b;
        b.owner = owner;
        b.isInline = isInline;
        b.deferrable = deferrable;
        b.open = static_cast<juce::uint32>(open);
        b.ns = ns;
        b.depth = depth;
        b.limits = limits;
        b.parent = currentBody;
        bodies.push_back(b);
        return std::exchange(currentBody, static_cast<int>(bodies.size()) - 1);
    }
};
} // namespace mivo
