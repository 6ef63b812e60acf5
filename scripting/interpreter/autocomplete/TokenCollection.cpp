#include "scripting/interpreter/autocomplete/TokenCollection.h"

#include <algorithm>

namespace mcl
{
bool TokenCollection::Token::matchesInput(const juce::String& input, const juce::String& content)
{
    if (input.length() > 2)
        return content.containsIgnoreCase(input);

    return content.startsWithIgnoreCase(input);
}

bool TokenCollection::Token::matches(const juce::String& input, const juce::String&, int lineNumber) const
{
    const bool lineOk = lineRange.isEmpty() || lineRange.contains(lineNumber);
    return lineOk && matchesInput(input, tokenContent);
}

juce::Array<juce::Range<int>> TokenCollection::Token::getArgumentRanges(const juce::String& input) const
{
    juce::Array<juce::Range<int>> ranges;
    const auto code = getCodeToInsert(input);
    int start = -1;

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
    providers.add(p);
}

void TokenCollection::setEnabled(bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;

    if (shouldBeEnabled)
        rebuild();
    else
        stopThread(-1);
}

void TokenCollection::rebuild()
{
    if (! enabled)
    {
        const juce::ScopedLock sl(lock);
        rebuildPending = true;
        return;
    }

    stopThread(-1);
    startThread();
}

void TokenCollection::clearTokens()
{
    const juce::ScopedLock sl(lock);
    tokens.clear();
    rebuildPending = false;
    cancelPendingUpdate();
}

TokenCollection::List TokenCollection::getTokens() const
{
    const juce::ScopedLock sl(lock);
    return tokens;
}

bool TokenCollection::isRebuildPending() const
{
    const juce::ScopedLock sl(lock);
    return rebuildPending;
}

void TokenCollection::run()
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
                     [](const Token* a, const Token* b)
                     {
                         if (a->priority != b->priority)
                             return a->priority > b->priority;

                         return a->tokenContent.compareIgnoreCase(b->tokenContent) < 0;
                     });

    const juce::ScopedLock sl(lock);
    rebuildPending = false;
    bool same = newTokens.size() == tokens.size();

    for (int i = 0; same && i < tokens.size(); ++i)
        same = tokens.getUnchecked(i)->equals(newTokens.getUnchecked(i).get());

    if (same)
        return;

    tokens.swapWith(newTokens);
    triggerAsyncUpdate();
}

void TokenCollection::handleAsyncUpdate()
{
    if (onTokensChanged)
        onTokensChanged();
}
} // namespace mcl
