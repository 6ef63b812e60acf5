#pragma once

#include "scripting/interpreter/MivoJavascriptEngine.h"

#include <set>

namespace mivo
{
/** The array or object a value holds, as one pointer that tells containers apart; null for other values. */
const void* identityOf(const juce::var& v);

/** One run of the cyclic reference check: the links seen so far, the description of the
    first cycle found and the window that shows progress and may cancel the run.
*/
struct CycleCheckState
{
    static constexpr int maxDepth = 200;

    /** What the check needs of its progress window: a status text and the cancel request. */
    struct Window
    {
        virtual ~Window() = default;
        virtual void setStatusText(const juce::String& text) = 0;
        virtual bool threadShouldExit() const = 0;
    };

    struct Link
    {
        Link() = default;
        Link(const juce::var& p, const juce::var& c, const juce::Identifier& pId, const juce::Identifier& cId);

        bool isEmpty() const;
        juce::String getDescription() const;
        bool operator==(const Link& other) const;

        juce::var parent, child;
        juce::Identifier parentId, childId;
        juce::String description;
    };

    static bool areSameReference(const juce::var& a, const juce::var& b);

    /** Objects with an object or array among their values, arrays with one among their elements,
        and every check participant. */
    static bool isCheckable(const juce::var& v);

    /** The recursive step over a value whose path is id; false stops the whole check. */
    bool check(const juce::var& value, const juce::Identifier& id);

    /** Records a parent-child pair and detects the cycle it closes. */
    bool checkLink(const juce::var& parent, const juce::var& child, const juce::Identifier& parentId, const juce::Identifier& childId);

    /** True when the window asks the check to stop. */
    bool shouldStop() const { return window != nullptr && window->threadShouldExit(); }

    void setStatus(const juce::String& text)
    {
        if (window != nullptr)
            window->setStatusText(text);
    }

    double* progress = nullptr;
    Window* window = nullptr;
    juce::Array<Link> links;
    juce::String cycleDescription;

    /** The links as (parent, child) identities, so that a deep chain does not compare every pair. */
    std::set<std::pair<const void*, const void*>> linkKeys;

    void addLink(const Link& l);
    int numChecks = 0;
    int depth = 0;
    int linkDepth = 0;
    bool overflow = false;
};

/** Everything that holds script values it does not expose as plain properties takes part in
    the check through this interface.
*/
class MivoJavascriptEngine::CyclicReferenceCheckBase
{
public:
    virtual ~CyclicReferenceCheckBase() = default;

    virtual void prepareCycleCheck() = 0;

    /** Checks everything the object holds with id as its own path; false stops the check. */
    virtual bool collectReferences(CycleCheckState& state, const juce::Identifier& id) = 0;
};
} // namespace mivo
