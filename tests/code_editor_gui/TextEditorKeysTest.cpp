/*
 * Sends key presses and typed characters to a text editor and checks the text, selections,
 * clipboard text and return values that result. A test builds its own EditorWindowRig from
 * starting text, places carets or selections, presses keys and compares, so no document state
 * passes between tests. Positions are zero-based {row, column} pairs, and a two-point Selection
 * gives the moving end first and the anchor second. Longer key sequences have tests of their own,
 * while single presses sit in a parameterised table.
 */
#include "EditorWindowRig.h"

namespace mcl::test
{
namespace
{
using juce::KeyPress;
using juce::ModifierKeys;

TEST(TextEditorKeys, OpeningBracketClosesTypesOverAndBackspaceRemovesThePair)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("abc");
    rig.caret({0, 3});
    rig.type("(");
    EXPECT_EQ(rig.text(), "abc()");
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 4})));
    // The caret is at column 4, before the inserted bracket, so the typed one moves past it to
    // column 5 instead of making "abc())".
    rig.type(")");
    EXPECT_EQ(rig.text(), "abc()");
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 5})));

    rig.caret({0, 3});
    rig.code.replaceAllContent("abc");
    rig.caret({0, 3});
    rig.type("[");
    EXPECT_TRUE(rig.editor->isAutoClosedPair());
    rig.key(KeyPress::backspaceKey);
    EXPECT_EQ(rig.text(), "abc");

    // After a move the pair is no longer special: Backspace removes one character.
    rig.type("{");
    // Left then Right takes the caret from 4 to 3 and back to 4, so it is the move itself, not a
    // new position, that ends the pair.
    rig.key(KeyPress::leftKey);
    rig.key(KeyPress::rightKey);
    rig.key(KeyPress::backspaceKey);
    EXPECT_EQ(rig.text(), "abc}");
}

// A closing bracket without a partner becomes the partner of the new one; adding another would
// give "a())".
TEST(TextEditorKeys, OpeningBracketBeforeAnUnmatchedCloseInsertsOneCharacter)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("a)");
    rig.caret({0, 1});
    rig.type("(");
    EXPECT_EQ(rig.text(), "a()");
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 2})));
    EXPECT_FALSE(rig.editor->isAutoClosedPair());
}

// No quote stands before the caret at first, so the first one brings its partner. The last one has
// a single quote before it, an odd number, and steps over the waiting partner to column 8.
TEST(TextEditorKeys, QuotesCloseOnlyAfterAnEvenNumber)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("x = ");
    rig.caret({0, 4});
    rig.type("\"");
    EXPECT_EQ(rig.text(), "x = \"\"");
    rig.type("ab\"");
    EXPECT_EQ(rig.text(), "x = \"ab\"");
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 8})));
}

// Between braces, Return makes two breaks: the inner row gets the outer indent plus one tab, and
// the closing brace gets its own row at the outer indent. Elsewhere the new row repeats the
// leading blanks, here four spaces.
TEST(TextEditorKeys, ReturnInsideBracesIndentsTheInnerLine)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("\t{}");
    rig.caret({0, 2});
    rig.key(KeyPress::returnKey);
    EXPECT_EQ(rig.text(), "\t{\n\t\t\n\t}");
    EXPECT_EQ(str(rig.selection()), str(Selection({1, 2})));

    EditorWindowRig plain("    x");
    plain.caret({0, 5});
    plain.key(KeyPress::returnKey);
    EXPECT_EQ(plain.text(), "    x\n    ");
}

TEST(TextEditorKeys, TabIndentsSelectedRowsAndShiftTabLeavesUnindentedRows)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("ab\ncd");
    // The selection starts and ends inside the words, yet whole rows are indented. Shift+Tab comes
    // first, while there is no indent to remove, and must not eat into the letters.
    rig.select({Selection({0, 1}, {1, 1})});
    rig.key(KeyPress::tabKey, ModifierKeys(ModifierKeys::shiftModifier));
    EXPECT_EQ(rig.text(), "ab\ncd");

    rig.key(KeyPress::tabKey);
    EXPECT_EQ(rig.text(), "\tab\n\tcd");
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 2}, {1, 2})));
    rig.key(KeyPress::tabKey, ModifierKeys(ModifierKeys::shiftModifier));
    EXPECT_EQ(rig.text(), "ab\ncd");
}

// The break is stored before the row's text, so a paste at the end of row "c" puts the copied row
// below it.
TEST(TextEditorKeys, CopyOfACaretTakesTheRowWithTheBreakBeforeIt)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("a\nb\nc");
    rig.caret({1, 0});
    EXPECT_TRUE(rig.ctrl('C'));
    EXPECT_EQ(rig.clipboardText, "\nb");
    rig.caret({2, 1});
    rig.ctrl('V');
    EXPECT_EQ(rig.text(), "a\nb\nc\nb");
}

TEST(TextEditorKeys, MultiSelectionPasteKeepsOrderWhileTheClipboardIsUnchanged)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("one two six\nx y z");
    // Three copied pieces and three targets pair off in order: x becomes one, y becomes two, z
    // becomes six.
    rig.select({Selection({0, 0}, {0, 3}), Selection({0, 4}, {0, 7}), Selection({0, 8}, {0, 11})});
    rig.ctrl('C');
    rig.select({Selection({1, 0}, {1, 1}), Selection({1, 2}, {1, 3}), Selection({1, 4}, {1, 5})});
    rig.ctrl('V');
    EXPECT_EQ(rig.text(), "one two six\none two six");

    // Something else was copied since: the clipboard's text goes into every selection.
    rig.select({Selection({0, 0}, {0, 3}), Selection({0, 4}, {0, 7}), Selection({0, 8}, {0, 11})});
    rig.ctrl('C');
    // Writing the rig's clipboard text plays a copy made elsewhere. It no longer matches what the
    // editor copied, so the separate pieces must give way to "Q".
    rig.clipboardText = "Q";
    rig.select({Selection({1, 0}, {1, 3}), Selection({1, 4}, {1, 7}), Selection({1, 8}, {1, 11})});
    rig.ctrl('V');
    EXPECT_EQ(rig.text(), "one two six\nQ Q Q");
}

TEST(TextEditorKeys, SelectAllNextOccurrenceLineAndUndo)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("foo bar foo\nbaz");
    rig.ctrl('A');
    EXPECT_EQ(str(rig.selection()), str(Selection({1, 3}, {0, 0})));

    rig.select({Selection({0, 0}, {0, 3})});
    rig.ctrl('D');
    ASSERT_EQ(rig.doc->getNumSelections(), 2);
    EXPECT_EQ(str(rig.selection(1)), str(Selection({0, 8}, {0, 11})));

    rig.caret({1, 1});
    rig.ctrl('L');
    EXPECT_EQ(rig.doc->getSelectionContent(rig.selection()), "baz");

    rig.caret({1, 3});
    rig.type("!");
    EXPECT_EQ(rig.text(), "foo bar foo\nbaz!");
    rig.ctrl('Z');
    EXPECT_EQ(rig.text(), "foo bar foo\nbaz");
    rig.ctrl('Z', true);
    EXPECT_EQ(rig.text(), "foo bar foo\nbaz!");
}

TEST(TextEditorKeys, ZoomStaysInItsRange)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("a\nb");
    // The press counts have to be large enough to run into each limit; with a much finer zoom step
    // the loops could stop short and the comparisons would fail.
    for (int i = 0; i < 40; ++i)
        rig.key('+', ModifierKeys(ModifierKeys::commandModifier));
    EXPECT_FLOAT_EQ(rig.editor->getScaleFactor(), 4.0f);
    for (int i = 0; i < 60; ++i)
        rig.key('-', ModifierKeys(ModifierKeys::commandModifier));
    EXPECT_FLOAT_EQ(rig.editor->getScaleFactor(), 0.5f);
}

// Rows 1 to 4 form the fold, and folding at row 1 hides row 3. Selecting in row 3 has to open it,
// or the caret would sit in a hidden row.
TEST(TextEditorKeys, MovingIntoAFoldedRangeUnfoldsIt)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("a\n{\nb\nc\n}\nd");
    FoldableLineRange::List roots;
    roots.add(new FoldableLineRange(rig.code, {1, 4}));
    auto& tree = rig.doc->getFoldableLineRangeHolder();
    tree.setRanges(roots);
    tree.toggleFoldState(1);
    ASSERT_TRUE(tree.isFolded(3));
    rig.caret({1, 1});
    rig.doc->setSelections({Selection({3, 0})}, false);
    EXPECT_FALSE(tree.isFolded(3));
    EXPECT_EQ(tree.getLineState(1), FoldableLineRange::openStart);
}

TEST(TextEditorKeys, CommentToggleAndControlCharacters)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("  x;\n  y;");
    // One caret in each row makes the toggle work on both. The marks go in after the indent, at
    // column 2, not at the carets.
    rig.select({Selection({0, 3}), Selection({1, 3})});
    EXPECT_TRUE(rig.editor->toggleComments());
    EXPECT_EQ(rig.text(), "  //x;\n  //y;");
    EXPECT_TRUE(rig.editor->toggleComments());
    EXPECT_EQ(rig.text(), "  x;\n  y;");
    // A control character and an unused combination are refused: the result is false and the text
    // stays as it was.
    EXPECT_FALSE(rig.key(0, {}, 7));
    EXPECT_FALSE(rig.key(KeyPress::backspaceKey, ModifierKeys(ModifierKeys::shiftModifier)));
    EXPECT_EQ(rig.text(), "  x;\n  y;");
}

// Home has two stops: from column 7 it goes to 4, the first letter after the indent, and from
// there to 0. Shift+End then keeps 0 as the anchor.
TEST(TextEditorKeys, HomeGoesToTheIndentThenTheRowStart)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("    abc");
    rig.caret({0, 7});
    rig.key(KeyPress::homeKey);
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 4})));
    rig.key(KeyPress::homeKey);
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 0})));
    rig.key(KeyPress::endKey, ModifierKeys(ModifierKeys::shiftModifier));
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 7}, {0, 0})));
}
} // namespace
} // namespace mcl::test

namespace mcl::test
{
namespace
{
TEST(TextEditorNavigation, GotoDefinitionAsksForTheExpressionAndJumps)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("var a = 1;\n  const b = 2;\nx = obj.member + 1;");
    // No gotoFunction is set yet, so there is nothing to ask and the call reports false.
    EXPECT_FALSE(rig.editor->gotoDefinition(Selection({2, 6})));
    juce::String asked;
    int askedRow = -1;
    // The callback gets a zero-based row but answers with a one-based line number: 2 means row 1.
    // The caret then lands at column 2, behind that row's indent.
    rig.editor->gotoFunction = [&](int row, const juce::String& token) {
        asked = token;
        askedRow = row;
        return 2;
    };
    EXPECT_TRUE(rig.editor->gotoDefinition(Selection({2, 9})));
    EXPECT_EQ(asked, "obj.member");
    EXPECT_EQ(askedRow, 2);
    EXPECT_EQ(str(rig.selection()), str(Selection({1, 2})));
}
} // namespace
} // namespace mcl::test

namespace mcl::test
{
namespace
{
// One press with the state before and after it. character is 0 for keys that type nothing, and
// keyCode is 0 where the character alone matters. name becomes part of the test's name, so it must
// be unique and free of spaces.
struct KeyCase
{
    const char* name;
    const char* text;
    Selection start;
    int keyCode;
    int mods;
    juce::juce_wchar character;
    const char* expectedText;
    Selection expected;
};

class KeyTable : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyTable, KeyGivesTextAndCaret)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    const auto& c = GetParam();
    EditorWindowRig rig(c.text);
    rig.select({c.start});
    EXPECT_TRUE(rig.key(c.keyCode, juce::ModifierKeys(c.mods), c.character));
    EXPECT_EQ(rig.text(), juce::String(c.expectedText));
    EXPECT_EQ(str(rig.selection()), str(c.expected));
}

// commandModifier is Ctrl on Windows and Linux and Cmd on macOS.
constexpr int ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

// Ctrl+Return and Shift+Return act at the end of the row although the caret is at column 3.
// Ctrl+Delete at column 3 takes the blank together with the word after it. A wrapped selection
// leaves the caret at 2, before the closing bracket. Ctrl+Right stops at the end of the word, 3,
// not at the start of the next. Down from column 5 into a row of two letters is held at 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTable,
    ::testing::Values(
        KeyCase {"CtrlReturnOpensABlock", "\tif (x)", Selection({0, 3}), juce::KeyPress::returnKey, ctrl, 0,
                 "\tif (x)\n\t{\n\t\t\n\t}", Selection({2, 2})},
        KeyCase {"ShiftReturnEndsTheStatement", "  call(a", Selection({0, 3}), juce::KeyPress::returnKey, shift, 0,
                 "  call(a;\n  ", Selection({1, 2})},
        KeyCase {"CtrlBackspaceDeletesTheWord", "foo barbaz", Selection({0, 10}), juce::KeyPress::backspaceKey, ctrl, 0,
                 "foo ", Selection({0, 4})},
        KeyCase {"CtrlDeleteDeletesToTheWordEnd", "foo barbaz", Selection({0, 3}), juce::KeyPress::deleteKey, ctrl, 0, "foo",
                 Selection({0, 3})},
        KeyCase {"DeleteJoinsRows", "ab\ncd", Selection({0, 2}), juce::KeyPress::deleteKey, 0, 0, "abcd", Selection({0, 2})},
        KeyCase {"TypingReplacesTheSelection", "hello", Selection({0, 1}, {0, 4}), 0, 0, 'x', "hxo", Selection({0, 2})},
        KeyCase {"BracketWrapsTheSelection", "a b", Selection({0, 0}, {0, 1}), 0, 0, '(', "(a) b", Selection({0, 2})},
        KeyCase {"CtrlRightStepsOverAWord", "foo bar", Selection({0, 0}), juce::KeyPress::rightKey, ctrl, 0, "foo bar",
                 Selection({0, 3})},
        KeyCase {"ShiftLeftExtends", "abc", Selection({0, 3}), juce::KeyPress::leftKey, shift, 0, "abc",
                 Selection({0, 2}, {0, 3})},
        KeyCase {"DownKeepsTheColumnInAShortRow", "abcdef\nab", Selection({0, 5}), juce::KeyPress::downKey, 0, 0, "abcdef\nab",
                 Selection({1, 2})}),
    [](const auto& info) { return std::string(info.param.name); });

// The break before the row goes with it, so no empty row stays between "a" and "c".
TEST(TextEditorKeys, CutOfACaretRemovesTheWholeRow)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("a\nbb\nc");
    rig.caret({1, 1});
    rig.ctrl('X');
    EXPECT_EQ(rig.clipboardText, "\nbb");
    EXPECT_EQ(rig.text(), "a\nc");
}

TEST(TextEditorKeys, AltDownAddsACaretBelowAndTypingUsesBoth)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("ab\ncd");
    rig.caret({0, 1});
    rig.key(juce::KeyPress::downKey, juce::ModifierKeys(juce::ModifierKeys::altModifier));
    ASSERT_EQ(rig.doc->getNumSelections(), 2);
    rig.type("x");
    EXPECT_EQ(rig.text(), "axb\ncxd");
}
} // namespace
} // namespace mcl::test

namespace mcl::test
{
namespace
{
// Match positions lie just behind the bracket, with the opening one at index 0 and the closing one
// at index 1. In "f(a, [b])" the inner pair is skipped, and the bracket at column 1 gives {0, 2}.
TEST(TextEditorKeys, ClosingBracketsFindTheirMatch)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    EditorWindowRig rig("f(a, [b]");
    rig.caret({0, 8});
    rig.type(")");
    EXPECT_EQ(rig.text(), "f(a, [b])");
    EXPECT_TRUE(rig.editor->isBracketMatchActive());
    EXPECT_EQ(str(rig.editor->getBracketMatch(0)), str(Selection({0, 2})));

    EditorWindowRig lone("x");
    lone.caret({0, 1});
    // Active does not mean that a partner was found: for a lone bracket, index 0 holds a default
    // Selection and index 1 the bracket itself.
    lone.type("]");
    EXPECT_TRUE(lone.editor->isBracketMatchActive());
    EXPECT_EQ(str(lone.editor->getBracketMatch(0)), str(Selection()));
    EXPECT_EQ(str(lone.editor->getBracketMatch(1)), str(Selection({0, 2})));

    lone.caret({0, 1});
    EXPECT_FALSE(lone.editor->isBracketMatchActive());
}
} // namespace
} // namespace mcl::test
