#pragma once

#include "code_editor/document/Selection.h"

namespace mcl
{
class TextDocument;

/** One text change: replace a selection by new content. Accepting it yields the reverse
    transaction, which restores the old text when accepted in turn. */
class Transaction
{
public:
    enum class Direction
    {
        forward = 0,
        reverse
    };

    /** A content ending in this character removes the character before an empty selection. */
    static constexpr juce::juce_wchar backspaceCharacter = 8;
    /** A content ending in this character removes the character after an empty selection. */
    static constexpr juce::juce_wchar deleteCharacter = 0x1002E;

    class Undoable;

    /** A copy in which a removal request became a plain replacement of the range it removes. */
    Transaction fixed(TextDocument& doc) const;
    /** Applies the change and returns its reverse. */
    Transaction accept(TextDocument& doc) const;

    Selection selection;
    juce::String content;
    juce::Rectangle<float> affectedArea;
    Direction direction = Direction::forward;
};

/** Wraps a transaction for an undo manager; the callback gets each result to place carets. */
class Transaction::Undoable : public juce::UndoableAction
{
public:
    using Callback = std::function<void(const Transaction&)>;

    Undoable(TextDocument& doc, Callback f, Transaction forward);
    bool perform() override;
    bool undo() override;

private:
    TextDocument& document;
    Callback callback;
    Transaction forwardTransaction;
    Transaction reverseTransaction;
};
} // namespace mcl
