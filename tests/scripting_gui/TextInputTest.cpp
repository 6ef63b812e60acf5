/*
 * Drives the modal text input along two paths: from a script in a full content view, and directly
 * on a bare host component. On the first path a script call makes an input, the input puts a
 * TextEditor into the named panel, and ending the edit calls back into the script, which records
 * the answer. On the second path the input is built from a JSON object and shown on a component of
 * the test's own. Answers, focus changes and removals may come through the message loop, so the
 * tests pump messages before they judge the outcome.
 */
#include "scripting_gui/ScriptCalls.h"

#include "scripting/view/TextInputData.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
// onText pushes a pair per call, so the array's size counts the answers and answers[0] holds the
// first one as [ok, text].
const juce::String inputScript = R"(
const var P = Content.addPanel("P", 10, 20);
P.set("width", 200);
P.set("height", 100);
var answers = [];
inline function onText(ok, text) { answers.push([ok, text]); }
)";


// Gives null for no input as well as for an input of another type, so it can be polled while the
// view is still without one.
TextInputData* currentInput(ContentViewRig& rig)
{
    return dynamic_cast<TextInputData*>(rig.view->getCurrentTextInput());
}
} // namespace

TEST(TextInput, ReturnEscapeAndFocusLossEachAnswerOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(ContentViewRig&, juce::TextEditor&)> end;
        bool ok;
        const char* text;
    };

    // Only Return confirms, and it delivers the edited text. Escape and focus loss answer false
    // with the starting text.
    const Case cases[] = {
        { "return", [](ContentViewRig&, juce::TextEditor& e) { e.setText("abc", false); e.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); }, true, "abc" },
        { "escape", [](ContentViewRig&, juce::TextEditor& e) { e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }, false, "start" },
        { "focus loss", [](ContentViewRig& r, juce::TextEditor&) { r.view->grabKeyboardFocus(); }, false, "start" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ContentViewRig rig(inputScript);
        rig.tile->toFront(true);
        runScript(rig, "Content.showModalTextInput({\"parentComponent\": \"P\", \"text\": \"start\"}, onText);");
        // The input can be current before its editor exists, so both are awaited; the lines below
        // dereference both.
        ASSERT_TRUE(rig.waitFor([&] { return currentInput(rig) != nullptr && currentInput(rig)->getEditor() != nullptr; }));

        auto* input = currentInput(rig);
        auto* editor = input->getEditor();
        EXPECT_EQ(editor->getParentComponent(), rig.widget("P"));
        ASSERT_TRUE(rig.waitFor([&] { return editor->hasKeyboardFocus(true); }));
        // The whole starting text is selected, so the first typed character would replace it.
        EXPECT_EQ(editor->getHighlightedText(), "start");

        // The editor is not touched after this call, because ending the input removes it; the
        // later checks ask the input instead.
        c.end(rig, *editor);
        ASSERT_TRUE(rig.waitFor([&] { return rig.scripts.get("answers").size() == 1; }));
        // The first answer has arrived by now. Pumping on gives a second one, such as from the
        // focus lost with the editor, time to show up in the exact count below.
        pumpMessages(100);

        const auto answers = rig.scripts.get("answers");
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ((bool) answers[0][0], c.ok);
        EXPECT_EQ(answers[0][1].toString(), c.text);
        EXPECT_EQ(input->getEditor(), nullptr);
        EXPECT_TRUE(input->isDone());
        EXPECT_EQ(rig.widget("P")->getNumChildComponents(), 0); // the editor went, and a panel that is no popup has no close button

        // A finished input shows nothing again and answers nothing again.
        input->show(rig.widget("P"));
        input->finishInput(true);
        EXPECT_EQ(input->getEditor(), nullptr);
        pumpMessages(50);
        EXPECT_EQ(rig.scripts.get("answers").size(), 1);
    }
}

TEST(TextInput, ThePropertiesPlaceAndStyleTheEditor)
{
    juce::Component host;
    host.setSize(200, 100);

    struct Case
    {
        juce::String properties;
        juce::Rectangle<int> bounds;
        int justification;
        bool builtInFont;
    };

    // An editor without a positive size ignores x and y too: a height of 0 gives the full host
    // width, 20 high and centred, at (100 - 20) / 2 = 40. An unknown alignment name gives the same
    // flags as none. A fontSize without a fontName has no effect, so the size of 30 still ends in
    // a font height of 14.
    const Case cases[] = {
        { "{}", { 0, 40, 200, 20 }, 36, true },
        { R"({"x": 5, "y": 6, "width": 50, "height": 0})", { 0, 40, 200, 20 }, 36, true },
        { R"({"x": 5, "y": 6, "width": 50, "height": 30, "alignment": "left", "fontSize": 30})", { 5, 6, 50, 30 }, juce::Justification::left, true },
        { R"({"x": 5, "y": 6, "width": 50, "height": 30, "alignment": "nowhere"})", { 5, 6, 50, 30 }, 36, true },
        { R"({"width": 50, "height": 30, "fontName": "DejaVu Sans", "fontSize": 20})", { 0, 0, 50, 30 }, 36, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.properties);
        juce::ReferenceCountedObjectPtr<TextInputData> input = new TextInputData(nullptr, nullptr, juce::JSON::parse(c.properties), {});
        input->show(&host);
        auto* editor = input->getEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getBounds(), c.bounds);
        EXPECT_EQ(input->getJustification(), c.justification);
        EXPECT_EQ(editor->getJustificationType().getFlags(), c.justification);

        if (c.builtInFont)
        {
            EXPECT_EQ(input->getFont().getTypefacePtr(), BuiltInTypefaces::sansBold.get());
            EXPECT_EQ(input->getFont().getHeight(), 14.0f);
        }
        else
            EXPECT_EQ(input->getFont().getHeight(), 20.0f);

        EXPECT_EQ(editor->findColour(juce::TextEditor::backgroundColourId), juce::Colour(0x88000000));
        EXPECT_EQ(editor->findColour(juce::TextEditor::textColourId), juce::Colour(0xaaffffff));
        EXPECT_EQ(editor->findColour(juce::TextEditor::highlightColourId), juce::Colour(0x80ffffff));
    }

    struct ColourCase
    {
        juce::var value;
        juce::uint32 colour;
    };

    // Integers and hex strings, with or without 0x, are read as ARGB. A double is neither and
    // gives 0, not the second argument.
    for (const auto& c : { ColourCase { (juce::int64) 0xff112233, 0xff112233 }, ColourCase { "0xff445566", 0xff445566 },
                           ColourCase { "ff778899", 0xff778899 }, ColourCase { 0.5, 0 } })
    {
        SCOPED_TRACE(c.value.toString());
        EXPECT_EQ(TextInputData::colourFromProperty(c.value, 0x12345678).getARGB(), c.colour);
    }
}

TEST(TextInput, AShownInputDroppedOnAnotherThreadLeavesItsEditorToTheMessageThread)
{
    juce::Component host;
    host.setSize(200, 100);
    juce::ReferenceCountedObjectPtr<TextInputData> input = new TextInputData(nullptr, nullptr, juce::JSON::parse("{}"), {});
    input->show(&host);
    ASSERT_EQ(host.getNumChildComponents(), 1);

    // The message thread waits here: a destructor that waited for its lock would never end.
    std::thread scripting([&input] { input = nullptr; });
    scripting.join();

    // The editor is still a child, as its removal has to wait for the message thread; the pumping
    // below lets it happen while the host is alive.
    EXPECT_EQ(host.getNumChildComponents(), 1);
    EXPECT_TRUE(pumpUntil([&] { return host.getNumChildComponents() == 0; }));
}
