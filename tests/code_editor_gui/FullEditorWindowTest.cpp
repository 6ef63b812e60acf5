/*
 * Tests how the full editor's fold map opens, takes the keyboard and jumps to code, in a real
 * window. The editor sits inside a host component that registers the shortcut for showing the fold
 * map, so a key sent to the window can reach it. The fold map's rows come from the document's
 * foldable ranges, which each test sets itself from the braces in a fixed source text.
 */
#include "code_editor/editor/FullEditor.h"
#include "ui/lookandfeel/KeyMappingWindow.h"
#include "ui/widgets/WidgetWindow.h"

namespace mcl::test
{
namespace
{
struct Shortcuts : juce::Component, mivo::TopLevelWindowWithKeyMappings
{
    void initialiseAllKeyPresses() override
    {
        // The first test sends this same key press; change one and the other has to follow.
        addShortcut("Code Editor", "show_fold_map", "Show Fold Map", juce::KeyPress('m', juce::ModifierKeys::commandModifier, 0));
    }
};

struct FullEditorWindowRig
{
    explicit FullEditorWindowRig(const juce::String& text) : window(700, 400)
    {
        folder.getFile().createDirectory();
        code.replaceAllContent(text);
        doc = std::make_unique<TextDocument>(code);
        editor = std::make_unique<FullEditor>(*doc, folder.getFile().getChildFile("settings.json"));
        editor->editor.setLanguageManager(std::make_unique<BraceLanguage>());
        window.add(host, {0, 0, 700, 400});
        host.addAndMakeVisible(*editor);
        editor->setBounds(host.getLocalBounds());
        // A menu left open would take the keys meant for the editor, so it is dismissed and given
        // time to go before focus is requested.
        juce::PopupMenu::dismissAllActiveMenus();
        mivo::test::pumpMessages(100);
        editor->editor.grabKeyboardFocus();
        mivo::test::pumpUntil([this] { return editor->editor.hasKeyboardFocus(true); }, 2000);
    }

    ~FullEditorWindowRig()
    {
        // The editor is destroyed while its host, document and settings folder are all still
        // there.
        editor = nullptr;
        folder.getFile().deleteRecursively();
    }

    struct BraceLanguage : public LanguageManager
    {
        juce::CodeTokeniser* createCodeTokeniser() override { return new juce::CPlusPlusCodeTokeniser(); }
        // Leaves titles as they are, so the rows carry the names from the source text: dsp, Voice
        // and render().
        void processFoldTitle(juce::String&) override {}
    };

    juce::TemporaryFile folder;
    mivo::test::WidgetWindow window;
    Shortcuts host;
    juce::CodeDocument code;
    std::unique_ptr<TextDocument> doc;
    std::unique_ptr<FullEditor> editor;
};

const char* source = "namespace dsp\n{\nstruct Voice\n{\n    int a;\n    int b;\n};\n\nvoid render()\n{\n    x();\n}\n}\n";

TEST(FullEditorWindow, TheFoldMapKeyKeepsTheCodeMapAndTheEditorsWidth)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FullEditorWindowRig rig(source);
    auto& e = *rig.editor;
    e.foldMap.getDocument().getFoldableLineRangeHolder().setRanges(LanguageManager::createBraceAndCommentRanges(rig.code));
    ASSERT_TRUE(e.mapButton.getToggleState());
    // Taken before the fold map opens: it must end where the code map begins without making the
    // text narrower.
    const int editorWidth = e.editor.getWidth();

    EXPECT_TRUE(rig.window.input.key(juce::KeyPress('m', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE(e.foldMapButton.getToggleState());
    EXPECT_TRUE(e.mapButton.getToggleState());
    EXPECT_TRUE(e.foldMap.isVisible());
    EXPECT_EQ(e.editor.getWidth(), editorWidth);
    EXPECT_EQ(e.foldMap.getRight(), e.codeMap.getX());
    EXPECT_TRUE(e.foldMap.hasKeyboardFocus(true));
    ASSERT_FALSE(e.foldMap.getItems().isEmpty());

    // the arrow keys now step through the rows: from inside the struct to the function after it
    rig.doc->setSelections({Selection({2, 0})}, false);
    EXPECT_TRUE(rig.window.input.key(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(rig.doc->getSelection(0).head.x, 8);

    // a click on the map button closes the fold map again
    e.mapButton.setToggleState(false, juce::sendNotificationSync);
    e.mapButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_FALSE(e.foldMapButton.getToggleState());
    EXPECT_FALSE(e.foldMap.isVisible());
    EXPECT_TRUE(e.editor.hasKeyboardFocus(true));
}

TEST(FullEditorWindow, ADoubleClickOnAFoldMapRowJumpsToItsRange)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    FullEditorWindowRig rig(source);
    auto& e = *rig.editor;
    rig.doc->getFoldableLineRangeHolder().setRanges(LanguageManager::createBraceAndCommentRanges(rig.code));
    e.foldMapButton.setToggleState(true, juce::sendNotificationSync);
    // The flat list puts a range before the ones inside it, so dsp comes first and render() has
    // index 2.
    const auto list = e.foldMap.getFlatList();
    juce::StringArray names;
    for (auto* i : list)
        names.add(i->text);
    EXPECT_EQ(names.joinIntoString("|"), juce::String("dsp|Voice|render()"));

    auto* render = list[2];
    auto& input = rig.window.input;
    const auto p = rig.window.content.getLocalPoint(render, juce::Point<float>(40.0f, 12.0f));
    // Two clicks on one point with no wait between them count as a double click. The row's item is
    // read again afterwards, so the test also relies on the jump not rebuilding the list.
    input.click(p);
    input.click(p);
    EXPECT_FALSE(render->folded);
    EXPECT_TRUE(render->selected);
    EXPECT_EQ(rig.doc->getSelection(0).head.x, 8);
    EXPECT_TRUE(render->containsCaret);
    EXPECT_TRUE(e.editor.hasKeyboardFocus(true));
}
} // namespace
} // namespace mcl::test
