#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>

namespace mcl
{
/** The code editor's autocomplete list: its providers append suggestions on a worker thread,
    the list is sorted and published when it changed, and the editor hears about it on the
    message thread. Only the part the script interpreter's providers rely on lives here; the
    popup that shows the list belongs to the code editor.
*/
class TokenCollection : public juce::Thread,
                        public juce::AsyncUpdater
{
public:
    /** A reference-counted suggestion with its match, insert text, argument ranges and link. */
    struct Token : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Token>;

        explicit Token(const juce::String& content) : tokenContent(content) {}
        ~Token() override = default;

        /** Case-insensitive: longer inputs anywhere in the content, up to 2 characters at its start. */
        virtual bool matches(const juce::String& input, const juce::String& previousToken, int lineNumber) const;
        virtual bool equals(const Token* other) const { return other != nullptr && other->tokenContent == tokenContent; }

        /** The ranges of the parameters between "(" or "<" and "," or ")" or ">". */
        virtual juce::Array<juce::Range<int>> getArgumentRanges(const juce::String& input) const;

        virtual juce::String getLink() const { return {}; }
        virtual juce::String getCodeToInsert(const juce::String& input) const { return tokenContent; }

        static bool matchesInput(const juce::String& input, const juce::String& content);

        juce::String description;
        juce::String tokenContent;
        juce::Colour colour { 0xFFFFFFFF };
        int priority = 0;
        juce::Range<int> lineRange;
    };

    using List = juce::ReferenceCountedArray<Token>;

    /** Appends suggestions of one source to a list that is being built. */
    class Provider
    {
    public:
        virtual ~Provider() = default;

        /** Called on the collection's worker thread. */
        virtual void addTokens(List& tokens) = 0;

        /** The collection the provider is attached to; set by addTokenProvider. */
        juce::WeakReference<TokenCollection> assignedCollection;
    };

    TokenCollection();
    ~TokenCollection() override;

    /** Takes ownership and attaches the provider. */
    void addTokenProvider(Provider* p);

    /** Switching on starts a rebuild; switching off stops the worker. */
    void setEnabled(bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled; }

    /** Restarts the worker when enabled, else marks a rebuild for the next switch-on. The worker
        is waited for, never killed: a killed run would keep its provider's locks for good. */
    void rebuild();

    /** Drops the published list, the pending rebuild mark and a pending update. */
    void clearTokens();

    /** A copy of the published list, sorted by priority (highest first), then by content. */
    List getTokens() const;

    bool isRebuildPending() const;

    /** Called on the message thread after a rebuild published a changed list. */
    std::function<void()> onTokensChanged;

    void run() override;
    void handleAsyncUpdate() override;

private:
    juce::OwnedArray<Provider> providers;
    juce::CriticalSection lock;
    List tokens;
    bool rebuildPending = false;
    std::atomic<bool> enabled { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE(TokenCollection)
    JUCE_DECLARE_NON_COPYABLE(TokenCollection)
};
} // namespace mcl
