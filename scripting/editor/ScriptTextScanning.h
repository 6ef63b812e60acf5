#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace mivo
{
/** Reads script text around a caret for the script editor and its autocomplete: the token and
    argument list at the caret, the enclosing namespace, embedded JSON blocks of interface
    components and the indentation of the current block. Stateless. */
struct ScriptTextScanning
{
    using Position = juce::CodeDocument::Position;

    /** Letters and digits, and the characters that glue an expression into one token: " . [ ] _ */
    static bool isTokenCharacter(juce::juce_wchar c);

    /** The run of token characters around pos; start never leaves pos's line. */
    static void getTokenRange(const Position& pos, Position& start, Position& end);

    /** The argument text of the call just before pos (to select it), or an empty range whose
        start is where the caret should go; 0..0 when there is nothing. */
    static juce::Range<int> getArgumentRange(const Position& pos);

    /** The namespace whose block holds pos, or empty. */
    static juce::String getCurrentNamespace(const Position& pos);

    /** From "// [JSON id]" to the end of "// [/JSON id]"; 0..0 when either marker is missing. */
    static juce::Range<int> getJSONBlockRange(const juce::CodeDocument& doc, const juce::String& id);

    /** Opening minus closing braces, ignoring quoted text and anything after "//". */
    static int getBraceCount(const juce::String& line);

    /** The whitespace a line starts with (its line break ignored). */
    static juce::String getLeadingWhitespace(const juce::String& line);

    /** Walks up from pos's line: true with the indentation of the enclosing block; lineIndent is
        the indentation a new line there gets (one tab step inside the block, else that of the
        nearest non-blank line above). */
    static bool getIndentForCurrentBlock(const Position& pos, const juce::String& tab,
                                         juce::String& blockIndent, juce::String& lineIndent);
};
} // namespace mivo
