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
        virtual juce::Array<juce::Range<int>> getSelectionRange(const juce::String& input) const;
        juce::Array<juce::Range<int>> getArgumentRanges(const juce::String& input) const { return getSelectionRange(input); }

        virtual juce::String getLink() const { return {}; }
        virtual juce::String getCodeToInsert(const juce::String& input) const { return tokenContent; }

        static bool matchesInput(const juce::String& input, const juce::String& content);

        /** Every field that decides matching, order or what the popup shows is equal. */
        bool hasSameFields(const Token& other) const;

        juce::String markdownDescription;
        juce::String tokenContent;
        juce::Colour colour { 0xFFFFFFFF };
        int priority = 0;
        /** Lines where the token is offered (end exclusive); empty for every line. */
        juce::Range<int> tokenScope;
    };

    using List = juce::ReferenceCountedArray<Token>;

    /** Appends suggestions of one source to a list that is being built. */
    class Provider
    {
    public:
        virtual ~Provider() = default;

        /** Called on the collection's worker thread. */
        virtual void addTokens(List& tokens) = 0;

        /** Asks the collection that owns the provider for a rebuild. */
        void signalRebuild();
        /** Empties the collection that owns the provider. */
        void signalClear();

        /** The collection the provider is attached to; set by addTokenProvider. */
        juce::WeakReference<TokenCollection> assignedCollection;
    };

    /** Told on the message thread when the list changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tokenListWasRebuilt() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    TokenCollection();
    ~TokenCollection() override;

    /** Takes ownership and attaches the provider. */
    void addTokenProvider(Provider* p);

    /** Switching on starts a rebuild; switching off tells the worker to stop, without waiting. */
    void setEnabled(bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled; }

    /** Restarts the worker when enabled, else marks a rebuild for the next switch-on. A run still
        in its providers is told to stop and restarted on the message thread once it returned:
        never killed (a killed run would keep its provider's locks for good), nor waited for. */
    void rebuild();
    void signalRebuild() { rebuild(); }

    /** Drops the published list, the pending rebuild mark and a pending update. */
    void clearTokens();

    /** A copy of the published list, sorted by priority (highest first), then by content. */
    List getTokens() const;

    bool isRebuildPending() const;

    /** Whether some token matches; false at once, without waiting, while a rebuild is pending or
        running or another thread holds the list, and after a number ("1." is no object). A false
        for the first reasons sets couldNotLook: asked again later, the state may have moved on. */
    bool hasEntries(const juce::String& input, const juce::String& previousToken, int lineNumber,
                    bool* couldNotLook = nullptr) const;

    /** Orders the list for a typed input: tokens containing it, then those starting with it,
        then by priority and text. */
    void sortForInput(const juce::String& input);
    static int compareForInput(const juce::String& input, const Token& a, const Token& b);
    static int compareByPriority(const Token& a, const Token& b);

    void addListener(Listener* l);
    void removeListener(Listener* l);

    /** Called on the message thread after a rebuild published a changed list (not after a clear,
        which only the listeners hear of). */
    std::function<void()> onTokensChanged;

    void run() override;
    void handleAsyncUpdate() override;

private:
    void sendListChange(bool published);
    void build();
    void endRun();

    juce::OwnedArray<Provider> providers;
    juce::Array<juce::WeakReference<Listener>> listeners;
    juce::CriticalSection lock;
    List tokens;
    std::atomic<bool> rebuildPending { false };
    std::atomic<bool> enabled { false };
    std::atomic<bool> clearedOffMessageThread { false };
    std::atomic<bool> listChanged { false };
    std::atomic<bool> restartRequested { false };
    // Whether the current run has left its providers, and whether it should be restarted then.
    juce::CriticalSection runLock;
    bool runEnded = true, restartAfterRun = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TokenCollection)
    JUCE_DECLARE_NON_COPYABLE(TokenCollection)
};
} // namespace mcl
