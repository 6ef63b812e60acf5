/*
 * Checks a script label against its widget in both directions: properties and values set on the
 * component must show in the MultilineLabel, and text typed into the label's editor must come back
 * as the component's value. LabelRig builds the view from a small script whose control callback
 * pushes what it receives into a script array, and sent() reads that array back. Changes travel
 * through the message loop, so the tests poll with waitFor for what must happen and pump for a
 * fixed time where nothing may. Typing needs an open editor, so click() comes before type().
 */
#include "scripting_gui/ContentViewRig.h"

#include "scripting/view/LabelWrapper.h"
#include "ui/widgets/MultilineLabel.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
const juce::String labelScript = R"(
const var L = Content.addLabel("L", 10, 10);
L.set("width", 200);
L.set("height", 30);
var sent = [];
)";

// The control callback records what the label sent.
const juce::String recordSent = "if (number == L) sent.push(value);";

struct LabelRig : public ContentViewRig
{
    // The extra script runs after the base one, so it can use L and set properties on it before
    // the test starts.
    explicit LabelRig(const juce::String& extra = {}) : ContentViewRig(labelScript + extra, recordSent) {}

    MultilineLabel& label() const { return *dynamic_cast<MultilineLabel*>(widget("L")); }

    // Copies the script's array into strings, in the order sent; the result is empty if the
    // variable holds no array.
    juce::StringArray sent() const
    {
        juce::StringArray texts;

        if (auto* a = scripts.get("sent").getArray())
            for (auto& v : *a)
                texts.add(v.toString());

        return texts;
    }

    /** A click on the label as the mouse makes it: down and up at its centre. */
    void click()
    {
        auto& l = label();
        const auto centre = l.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        // Press and release share one time and position, with a click count of 1 and no drag, so
        // they read as a single still click. The release carries no button modifier.
        const juce::MouseEvent down(source, centre, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &l,
                                    &l, now, centre, now, 1, false);
        const juce::MouseEvent up(source, centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &l, &l, now, centre, now, 1, false);
        // Through the component face: the label keeps its mouse handlers protected.
        juce::Component& c = l;
        c.mouseDown(down);
        c.mouseUp(up);
    }

    juce::TextEditor* editor() const { return label().getCurrentTextEditor(); }

    // Sends one key press per character straight to the open editor, without keyboard focus. The
    // editor must exist, since editor() is null when none is open.
    void type(const juce::String& text)
    {
        for (auto c : text)
            editor()->keyPressed(juce::KeyPress(c, {}, c));
    }
};
} // namespace

TEST(LabelWrapper, PropertiesReachTheLabel)
{
    LabelRig rig;
    auto* sc = rig.component("L");

    struct Case
    {
        const char* property;
        juce::var value;
        std::function<bool(MultilineLabel&)> holds;
    };

    // The rows run in order on one label, so a later row also has to undo an earlier one:
    // "editable" goes off and on again, and "Bold" must end the masking that "Password" began.
    const Case cases[] = {
        { "fontSize", 21.0, [](MultilineLabel& l) { return std::abs(l.getFont().getHeight() - 21.0f) < 0.01f; } },
        { "alignment", "left", [](MultilineLabel& l) { return l.getJustificationType() == juce::Justification::left; } },
        { "alignment", "topRight", [](MultilineLabel& l) { return l.getJustificationType() == juce::Justification::topRight; } },
        { "bgColour", (juce::int64) 0xff102030, [](MultilineLabel& l) { return l.findColour(juce::Label::backgroundColourId) == juce::Colour(0xff102030); } },
        { "textColour", (juce::int64) 0xff00ff00, [](MultilineLabel& l) {
             return l.findColour(juce::Label::textColourId) == juce::Colour(0xff00ff00)
                    && l.findColour(juce::TextEditor::highlightedTextColourId) == juce::Colours::black;
         } },
        { "itemColour", (juce::int64) 0xff0000ff, [](MultilineLabel& l) { return l.findColour(juce::Label::outlineColourId) == juce::Colour(0xff0000ff); } },
        { "editable", false, [](MultilineLabel& l) { return ! l.isEditableOnSingleClick() && ! l.getWantsKeyboardFocus(); } },
        { "editable", true, [](MultilineLabel& l) { return l.isEditableOnSingleClick() && ! l.isEditableOnDoubleClick(); } },
        { "multiline", true, [](MultilineLabel& l) { return l.isMultiline(); } },
        { "fontStyle", "Password", [](MultilineLabel& l) { return l.isUsingPasswordCharacter(); } },
        { "fontStyle", "Bold", [](MultilineLabel& l) { return ! l.isUsingPasswordCharacter() && l.getFont().isBold(); } },
        { "tooltip", "Tip", [](MultilineLabel& l) { return l.getTooltip() == "Tip"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.property) + " = " + c.value.toString());
        sc->set(c.property, c.value);
        // Polled, as the widget may take the change over only after set() has returned.
        EXPECT_TRUE(rig.waitFor([&] { return c.holds(rig.label()); }));
    }

    // The label shows the value; a label's "text" is its value, so both show.
    sc->setValue("shown");
    // Waits for the first value before setting the next; otherwise the second could replace it
    // before the label ever showed it.
    ASSERT_TRUE(rig.waitFor([&] { return rig.label().getText() == "shown"; }));
    sc->set("text", "as text");
    EXPECT_TRUE(rig.waitFor([&] { return rig.label().getText() == "as text"; }));
}

TEST(LabelWrapper, AnEditReportsItsTextAfterReturn)
{
    LabelRig rig;
    rig.click();
    ASSERT_NE(rig.editor(), nullptr);

    rig.type("abc");
    // Gives a report sent with a delay time to arrive, so the empty list below means something.
    pumpMessages(400);
    EXPECT_TRUE(rig.sent().isEmpty()) << "nothing while typing without updateEachKey";

    rig.editor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(rig.waitFor([&] { return rig.sent().size() == 1; }));
    EXPECT_EQ(rig.sent()[0], "abc");
    EXPECT_EQ(rig.component("L")->getValue().toString(), "abc");
    EXPECT_EQ(rig.editor(), nullptr);

    // Leaves time for a second report of the same edit, such as one caused by the closing editor.
    pumpMessages(100);
    EXPECT_EQ(rig.sent().size(), 1);
}

TEST(LabelWrapper, UpdateEachKeySendsWhileTypingAndKeepsTheEditor)
{
    LabelRig rig("L.set(\"updateEachKey\", true);");
    rig.click();
    ASSERT_NE(rig.editor(), nullptr);

    rig.type("a");
    ASSERT_TRUE(rig.waitFor([&] { return rig.sent().size() == 1; }, 1000));
    EXPECT_EQ(rig.sent()[0], "a");

    // A value set by the script while the user types does not reset the editor.
    rig.component("L")->setValue("from script");
    pumpMessages(100);
    ASSERT_NE(rig.editor(), nullptr);
    EXPECT_EQ(rig.editor()->getText(), "a");

    rig.type("b");
    ASSERT_TRUE(rig.waitFor([&] { return rig.sent().size() == 2; }, 1000));
    // The whole text is sent, not just the new key. It also shows that "from script" did not get
    // into the edit.
    EXPECT_EQ(rig.sent()[1], "ab");

    // No change, nothing more.
    pumpMessages(400);
    EXPECT_EQ(rig.sent().size(), 2);
}

TEST(LabelWrapper, APasswordLabelShowsItsTextMasked)
{
    LabelRig rig("L.set(\"fontStyle\", \"Password\");");
    rig.component("L")->setValue("abc");
    ASSERT_TRUE(rig.waitFor([&] { return rig.label().getText() == "abc"; }));

    EXPECT_EQ(rig.label().getDisplayedText(), "***");

    // Sets the text without notifying listeners and renders the label at scale 1 into an image.
    auto drawn = [&](const juce::String& text) {
        rig.label().setText(text, juce::dontSendNotification);
        return rig.label().createComponentSnapshot(rig.label().getLocalBounds(), true, 1.0f);
    };

    // Same length, same mask: the pictures agree; the plain text differs from its mask.
    const auto abc = drawn("abc");
    const auto xyz = drawn("xyz");
    rig.label().setUsePasswordCharacter(false);
    const auto plain = drawn("abc");

    // Compares pixel by pixel over the size of the first image; both must have the same size,
    // which holds here because the label's bounds do not change between pictures.
    auto same = [](const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };

    EXPECT_TRUE(same(abc, xyz));
    EXPECT_FALSE(same(abc, plain));

    // Masking goes back on before the click, so that the editor opens with the mask character.
    rig.label().setUsePasswordCharacter(true);
    rig.click();
    ASSERT_NE(rig.editor(), nullptr);
    EXPECT_EQ(rig.editor()->getPasswordCharacter(), (juce::juce_wchar) MultilineLabel::maskCharacter);
}

TEST(LabelWrapper, AFocusRequestOpensTheEditorOnlyWhenEditable)
{
    LabelRig rig("L.set(\"editable\", false);");
    rig.component("L")->grabFocus();
    pumpMessages(100);
    EXPECT_EQ(rig.editor(), nullptr);

    rig.component("L")->set("editable", true);
    // The focus request has to wait for this: sent earlier, it could still meet a label that is
    // not editable.
    ASSERT_TRUE(rig.waitFor([&] { return rig.label().isEditableOnSingleClick(); }));
    rig.component("L")->grabFocus();
    EXPECT_TRUE(rig.waitFor([&] { return rig.editor() != nullptr; }));
}

TEST(LabelWrapper, MultilineLetsReturnStartANewLine)
{
    LabelRig rig("L.set(\"multiline\", true);");
    rig.click();
    ASSERT_NE(rig.editor(), nullptr);
    rig.type("a");
    rig.editor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    rig.type("b");
    // The editor is still open after return, and the key has become a line break inside the text
    // instead of ending the edit.
    EXPECT_EQ(rig.editor()->getText(), "a\nb");
    EXPECT_TRUE(rig.sent().isEmpty());
}
