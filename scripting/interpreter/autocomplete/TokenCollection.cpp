/*
 * Keeps the sorted list of autocomplete tokens that a worker thread builds from the providers.
 * rebuild starts a run, build gathers and sorts into a list of its own and swaps it in when it
 * differs, and handleAsyncUpdate then tells the listeners on the message thread. A rebuild during
 * a run does not wait: it asks the run to stop, and endRun hands the restart to the next async
 * update. lock guards the token list, runLock the hand-over between a run's end and a new start.
 */
#include "scripting/interpreter/autocomplete/TokenCollection.h"

#include <algorithm>

namespace mcl
{
// Input of up to two characters must begin the content, longer input may sit inside it: "ge" finds
// getValue but not target, "get" finds both. Empty input matches everything.
bool TokenCollection::Token::matchesInput(const juce::String& input, const juce::String& content)
{
    if (input.length() > 2)
        return content.containsIgnoreCase(input);

    return content.startsWithIgnoreCase(input);
}

bool TokenCollection::Token::matches(const juce::String& input, const juce::String&, int lineNumber) const
{
    const bool lineOk = tokenScope.isEmpty() || tokenScope.contains(lineNumber);
    return lineOk && matchesInput(input, tokenContent);
}

bool TokenCollection::Token::hasSameFields(const Token& other) const
{
    return tokenContent == other.tokenContent && tokenScope == other.tokenScope && priority == other.priority
           && colour == other.colour && markdownDescription == other.markdownDescription
           && getCodeToInsert({}) == other.getCodeToInsert({}) && equals(&other);
}

juce::Array<juce::Range<int>> TokenCollection::Token::getSelectionRange(const juce::String& input) const
{
    juce::Array<juce::Range<int>> ranges;
    const auto code = getCodeToInsert(input);
    int start = -1;

    // For "f(a, bc)" the opening bracket sets start to 2, the comma at 3 yields [2, 3) and moves
    // start past the blank to 5, and the closing bracket yields [5, 7). An empty argument list, as
    // in "f()", yields no range.
    for (int i = 0; i < code.length(); ++i)
    {
        const auto c = code[i];

        if (c == '(' || c == '<')
            start = i + 1;
        else if (start >= 0 && (c == ',' || c == ')' || c == '>'))
        {
            if (i > start)
                ranges.add({ start, i });

            start = c == ',' ? i + 1 : -1;

            // The blank after a comma belongs to no argument.
            if (c == ',' && juce::CharacterFunctions::isWhitespace(code[i + 1]))
                ++start;
        }
    }

    return ranges;
}

//==============================================================================
TokenCollection::TokenCollection() : Thread("Autocomplete tokens") {}

TokenCollection::~TokenCollection()
{
    cancelPendingUpdate();
    stopThread(-1);
    masterReference.clear();
}

void TokenCollection::addTokenProvider(Provider* p)
{
    p->assignedCollection = this;
    // build walks the providers without a lock, so add them before a run can start.
    providers.add(p);
}

void TokenCollection::setEnabled(bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;

    if (shouldBeEnabled)
        rebuild();
    else
        signalThreadShouldExit(); // a focus loss never waits for a slow provider
}

void TokenCollection::rebuild()
{
    // Set even while disabled, so hasEntries reports that it could not look instead of answering
    // from an old list.
    rebuildPending = true;

    if (! enabled)
        return;

    // endRun sets runEnded under this lock. Seeing it true here means the worker is done with
    // runLock, so the stopThread below cannot deadlock while holding it.
    const juce::ScopedLock sl(runLock);

    // A run still in its providers is told to stop and restarted when it has returned: waiting
    // for it here would hold the message thread as long as the slowest provider.
    if (isThreadRunning() && ! runEnded)
    {
        restartAfterRun = true;
        signalThreadShouldExit();
        return;
    }

    // Nothing runs, or only the thread's end after its run: a short wait.
    stopThread(-1);
    // Both flags are reset before the start, as the new worker may reach endRun at once.
    runEnded = false;
    restartAfterRun = false;
    startThread();
}

void TokenCollection::endRun()
{
    const juce::ScopedLock sl(runLock);
    runEnded = true;

    // A thread cannot restart itself, so the message thread does it through handleAsyncUpdate.
    // Several rebuild calls during one run end in a single restart.
    if (restartAfterRun && enabled)
    {
        restartAfterRun = false;
        restartRequested = true;
        triggerAsyncUpdate();
    }
}

void TokenCollection::clearTokens()
{
    {
        const juce::ScopedLock sl(lock);
        tokens.clear();
        // With nothing pending and no run active, hasEntries answers from the empty list instead
        // of reporting busy.
        rebuildPending = false;
        restartRequested = false;
        listChanged = false;
        cancelPendingUpdate();
    }

    // Listeners touch components: they hear of it on the message thread only.
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendListChange(false);
    else
    {
        clearedOffMessageThread = true;
        listChanged = true;
        triggerAsyncUpdate();
    }
}

void TokenCollection::Provider::signalRebuild()
{
    if (auto* c = assignedCollection.get())
        c->rebuild();
}

void TokenCollection::Provider::signalClear()
{
    if (auto* c = assignedCollection.get())
        c->clearTokens();
}

void TokenCollection::addListener(Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;
    listeners.add(l);
}

void TokenCollection::removeListener(Listener* l)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference(i).get() == l || listeners.getReference(i) == nullptr)
            listeners.remove(i);
}

void TokenCollection::sendListChange(bool published)
{
    // A copy, as a listener may add or remove listeners while being called; the weak references
    // skip one deleted meanwhile.
    auto copy = listeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->tokenListWasRebuilt();

    if (published && onTokensChanged)
        onTokensChanged();
}

// False has two meanings: no token matches, or, with couldNotLook set, the list was being rebuilt
// or locked and the caller may ask again. The lock is only tried, so a lookup does not wait for a
// publication.
bool TokenCollection::hasEntries(const juce::String& input, const juce::String& previousToken, int lineNumber,
                                 bool* couldNotLook) const
{
    if (couldNotLook != nullptr)
        *couldNotLook = false;

    if (juce::CharacterFunctions::isDigit(previousToken[0]))
        return false;

    const auto busy = [this, couldNotLook] {
        if (couldNotLook != nullptr)
            *couldNotLook = true;

        return false;
    };

    if (rebuildPending || isThreadRunning())
        return busy();

    const juce::ScopedTryLock sl(lock);

    if (! sl.isLocked())
        return busy();

    for (auto* t : tokens)
    {
        if (rebuildPending || isThreadRunning())
            return busy();

        if (t->matches(input, previousToken, lineNumber))
            return true;
    }

    return false;
}

int TokenCollection::compareByPriority(const Token& a, const Token& b)
{
    if (a.priority != b.priority)
        return a.priority > b.priority ? -1 : 1;

    return a.tokenContent.compareIgnoreCase(b.tokenContent);
}

int TokenCollection::compareForInput(const juce::String& input, const Token& a, const Token& b)
{
    if (input.isNotEmpty())
    {
        const bool ac = a.tokenContent.contains(input), bc = b.tokenContent.contains(input);

        if (ac != bc)
            return ac ? -1 : 1;
    }

    const bool as = a.tokenContent.startsWith(input), bs = b.tokenContent.startsWith(input);

    if (as != bs)
        return as ? -1 : 1;

    return compareByPriority(a, b);
}

void TokenCollection::sortForInput(const juce::String& input)
{
    // The same order as compareForInput, with the text tests made once per token instead of
    // once per comparison.
    struct Key
    {
        int rank;
        int priority;
        Token* token;
    };

    const juce::ScopedLock sl(lock);
    std::vector<Key> keys;
    keys.reserve((size_t) tokens.size());

    for (auto* t : tokens)
    {
        // Rank 0 starts with the input, 1 only contains it, 3 does neither: "get" puts getValue
        // before target before GetX, as case counts. Empty input gives every token rank 2, so
        // priority decides.
        const bool contains = input.isNotEmpty() && t->tokenContent.contains(input);
        const bool starts = t->tokenContent.startsWith(input);
        keys.push_back({ (contains ? 0 : 2) + (starts ? 0 : 1), t->priority, t });
    }

    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b)
              {
                  if (a.rank != b.rank)
                      return a.rank < b.rank;

                  if (a.priority != b.priority)
                      return a.priority > b.priority;

                  return a.token->tokenContent.compareIgnoreCase(b.token->tokenContent) < 0;
              });

    List sorted;
    sorted.ensureStorageAllocated((int) keys.size());

    for (auto& k : keys)
        sorted.add(k.token);

    tokens.swapWith(sorted);
}

TokenCollection::List TokenCollection::getTokens() const
{
    const juce::ScopedLock sl(lock);
    return tokens;
}

bool TokenCollection::isRebuildPending() const
{
    return rebuildPending;
}

void TokenCollection::run()
{
    build();
    // Called after build whichever way it returned, so a restart requested during a stopped run is
    // not lost.
    endRun();
}

void TokenCollection::build()
{
    List newTokens;

    for (auto* p : providers)
    {
        if (threadShouldExit())
            return;

        p->addTokens(newTokens);
    }

    // A run that was asked to stop is incomplete; the restarted one publishes.
    if (threadShouldExit())
        return;

    std::stable_sort(newTokens.begin(), newTokens.end(),
                     [](const Token* a, const Token* b) { return compareByPriority(*a, *b) < 0; });

    const juce::ScopedLock sl(lock);
    rebuildPending = false;
    // Compared by position, so a list that sortForInput has reordered can count as changed with
    // the same tokens in it.
    bool same = newTokens.size() == tokens.size();

    // Field by field: a token whose scope or help moved must replace the old one.
    for (int i = 0; same && i < tokens.size(); ++i)
        same = tokens.getUnchecked(i)->hasSameFields(*newTokens.getUnchecked(i));

    if (same)
        return;

    // The old tokens move to newTokens, which is declared before sl and so releases them after the
    // lock is open again.
    tokens.swapWith(newTokens);
    clearedOffMessageThread = false;
    listChanged = true;
    triggerAsyncUpdate();
}

void TokenCollection::handleAsyncUpdate()
{
    if (restartRequested.exchange(false) && enabled)
        rebuild();

    // The update may only have carried the restart.
    if (! listChanged.exchange(false))
        return;

    // A clear from another thread may share this update with a publication.
    bool published = ! clearedOffMessageThread.exchange(false);

    // clearTokens sets its flag after releasing lock, so build may have filled the list in
    // between. What the list holds now decides whether onTokensChanged is called.
    if (! published)
    {
        const juce::ScopedLock sl(lock);
        published = ! tokens.isEmpty();
    }

    sendListChange(published);
}
} // namespace mcl
