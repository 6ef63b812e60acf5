#include "EditorWindowRig.h"

#include "code_editor/languages/LanguageManager.h"
#include "ui/lookandfeel/GlContextHolder.h"
#include "ui/lookandfeel/KeyMappingWindow.h"

#include <sstream>

namespace mcl::test
{
namespace
{
using juce::KeyPress;

struct Entry
{
    juce::String text;
    juce::String description;
};

struct ListedTokens : TokenCollection::Provider
{
    explicit ListedTokens(std::vector<Entry> e) : entries(std::move(e)) {}
    void addTokens(TokenCollection::List& list) override
    {
        for (auto& e : entries)
        {
            auto* t = new TokenCollection::Token(e.text);
            t->markdownDescription = e.description;
            list.add(t);
        }
    }
    std::vector<Entry> entries;
};

struct BraceLanguage : LanguageManager
{
    juce::CodeTokeniser* createCodeTokeniser() override { return nullptr; }
    void processFoldTitle(juce::String&) override {}
};

/** An editor in a window whose token collection holds the given entries, built and idle. */
struct AutocompleteRig : EditorWindowRig
{
    AutocompleteRig(const juce::String& text, std::vector<Entry> entries, int width = 500, int height = 300)
        : EditorWindowRig(text, width, height)
    {
        // The X server may still hand the focus around after the windows of earlier tests went;
        // losing it would switch the collection off and close the list.
        juce::PopupMenu::dismissAllActiveMenus();
        mivo::test::pumpMessages(300);
        editor->grabKeyboardFocus();
        // Generous limits for a loaded machine (a sanitizer build beside other test areas).
        if (! mivo::test::pumpUntil([this] { return editor->hasKeyboardFocus(true); }, 10000))
            ADD_FAILURE() << "the editor never got the keyboard focus";

        // The component has the focus before the X server gives the window its own, and a loaded
        // server may still move it after: a later focus loss switches the collection off (and waits
        // for a held build). So the window must hold the server's focus for a while first.
        if (! holdsServerFocusFor(300, 10000))
            ADD_FAILURE() << "the window never kept the X server's focus";

        auto& c = editor->getTokenCollection();
        c.addTokenProvider(new ListedTokens(std::move(entries)));
        c.setEnabled(true);

        if (! mivo::test::pumpUntil([&c] { return !c.getTokens().isEmpty() && !c.isRebuildPending() && !c.isThreadRunning(); }, 30000))
            ADD_FAILURE() << "the token collection was not built";

        editor->focusCallback = [this](bool gained, juce::Component::FocusChangeType) {
            if (! gained)
                ++focusLosses;
        };
    }

    /** Times the editor lost the focus since the rig was ready: on a loaded X server a window may
        lose it to nothing the test did, which switches the collection off and closes the list. */
    int focusLosses = 0;

    bool holdsServerFocusFor(double heldMs, double timeoutMs)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto heldSince = start;

        while (juce::Time::getMillisecondCounterHiRes() - start < timeoutMs)
        {
            mivo::test::pumpMessages(20);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            auto* peer = editor->getPeer();

            if (peer == nullptr || ! peer->isFocused() || ! editor->hasKeyboardFocus(true))
            {
                editor->grabKeyboardFocus();
                heldSince = now;
            }
            else if (now - heldSince >= heldMs)
                return true;
        }

        return false;
    }

    Autocomplete* popup() const { return editor->getAutocomplete(); }
    /** What decides whether the list opens, for a failure to say. */
    std::string listState()
    {
        auto& c = editor->getTokenCollection();
        std::ostringstream s;
        s << "focus " << editor->hasKeyboardFocus(true) << ", enabled " << c.isEnabled() << ", building " << c.isThreadRunning()
          << ", rebuild pending " << c.isRebuildPending() << ", timer " << editor->isAutocompleteTimerRunning();
        return s.str();
    }
    // Generous: a loaded machine can hold the editor's 400 ms timer back by seconds.
    bool waitForPopup(int ms = 10000)
    {
        return mivo::test::pumpUntil([this] { return popup() != nullptr; }, ms);
    }
    bool waitForNoPopup(int ms = 2000)
    {
        return mivo::test::pumpUntil([this] { return popup() == nullptr; }, ms);
    }
    /** Opens the list at once, as the "show_autocomplete" key does. */
    Autocomplete* open()
    {
        editor->updateAutocomplete(true);
        return popup();
    }
};

const std::vector<Entry> values { {"getValue", "Returns the value."}, {"getValueNormalized", ""}, {"setValue", "Sets it."} };

TEST(TextEditorAutocomplete, OpensFourHundredMillisecondsAfterTypingAndFollowsTheInput)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // A focus loss the test did not ask for closes the list by design: such an attempt is made
    // again in a new window.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        AutocompleteRig rig("", values);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        rig.type("getV");
        if (rig.focusLosses > 0)
            continue;
        EXPECT_EQ(rig.popup(), nullptr);
        EXPECT_TRUE(rig.editor->isAutocompleteTimerRunning());
        const bool opened = rig.waitForPopup();
        if (! opened && rig.focusLosses > 0)
            continue;
        ASSERT_TRUE(opened) << rig.listState();
        EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - start, 390.0);
        EXPECT_EQ(rig.popup()->getNumItems(), 2);
        EXPECT_EQ(rig.popup()->getParentComponent(), rig.editor.get());

        // An open list follows the next keystroke after a short refresh.
        rig.type("alueN");
        EXPECT_TRUE(mivo::test::pumpUntil([&rig] { return rig.popup() != nullptr && rig.popup()->getNumItems() == 1; }, 1000));

        // Without the automatic showing, typing starts no timer.
        rig.key(KeyPress::escapeKey);
        ASSERT_TRUE(rig.waitForNoPopup());
        rig.editor->showAutocompleteAutomatically = false;
        rig.type("x");
        EXPECT_FALSE(rig.editor->isAutocompleteTimerRunning());
        return;
    }

    FAIL() << "the window lost the focus in every attempt";
}

/** Holds the collection's next rebuild on its worker thread until released. */
struct HeldTokens : TokenCollection::Provider
{
    explicit HeldTokens(juce::WaitableEvent& r) : release(r) {}
    void addTokens(TokenCollection::List&) override
    {
        entered.signal();
        release.wait(30000);
        left = true;
    }
    juce::WaitableEvent& release;
    juce::WaitableEvent entered;
    std::atomic<bool> left { false };
};

/** Lets the held provider go before the rig goes: the editor's end waits for the worker. */
struct ReleaseAtEnd
{
    juce::WaitableEvent& e;
    ~ReleaseAtEnd() { e.signal(); }
};

/** Adds a provider that holds the rebuild until released, and starts a rebuild that is held. */
HeldTokens& startHeldRebuild(AutocompleteRig& rig, juce::WaitableEvent& release)
{
    auto* held = new HeldTokens(release);
    auto& c = rig.editor->getTokenCollection();
    c.addTokenProvider(held);
    c.rebuild();
    EXPECT_TRUE(held->entered.wait(30000));
    return *held;
}

TEST(TextEditorAutocomplete, ATimerThatFallsDueDuringARebuildOpensTheListWhenItEnds)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // A focus loss the test did not ask for closes the list by design: such an attempt tells
    // nothing and is made again in a new window; the checks hold for an attempt that kept it.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        AutocompleteRig rig("", values);
        juce::WaitableEvent release;
        const ReleaseAtEnd releaseAtEnd {release};
        auto* held = &startHeldRebuild(rig, release);
        auto& c = rig.editor->getTokenCollection();
        rig.type("getV");
        if (rig.focusLosses > 0)
            continue;
        ASSERT_TRUE(rig.editor->isAutocompleteTimerRunning());

        // The timer falls due while the worker is held: the list waits for the rebuild.
        const bool openedWhileHeld = rig.waitForPopup(1500);
        if (rig.focusLosses > 0)
            continue;
        ASSERT_FALSE(openedWhileHeld);
        EXPECT_TRUE(rig.editor->isAutocompleteTimerRunning());

        release.signal();
        const bool opened = rig.waitForPopup();
        if (! opened && rig.focusLosses > 0)
            continue;
        ASSERT_TRUE(opened) << rig.listState();
        EXPECT_EQ(rig.popup()->getNumItems(), 2);
        EXPECT_FALSE(c.isThreadRunning());
        return;
    }

    FAIL() << "the window lost the focus in every attempt";
}

TEST(TextEditorAutocomplete, AFocusLossDuringAHeldRebuildLeavesTheMessageThreadFreeAndTheListOpensLater)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // The test moves the focus away and back itself; a further loss it did not ask for (a late X
    // focus event on a busy machine) closes the list by design, and the attempt is made again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        AutocompleteRig rig("", values);
        juce::TextEditor other;
        other.setWantsKeyboardFocus(true);
        rig.window.add(other, {0, 280, 100, 20});
        juce::WaitableEvent release {true}; // stays open for the run restarted after the stopped one
        const ReleaseAtEnd releaseAtEnd {release};
        auto* held = &startHeldRebuild(rig, release);
        auto& c = rig.editor->getTokenCollection();
        other.grabKeyboardFocus();
        EXPECT_FALSE(c.isEnabled());
        EXPECT_FALSE(held->left.load()) << "the focus change waited for the provider";

        // Back in the editor and typing: the list waits for the held rebuild, then opens.
        rig.editor->grabKeyboardFocus();
        ASSERT_TRUE(mivo::test::pumpUntil([&rig] { return rig.editor->hasKeyboardFocus(true); }, 10000));
        const int askedLosses = rig.focusLosses;
        rig.type("getV");
        EXPECT_TRUE(c.isEnabled());
        EXPECT_FALSE(held->left.load());
        const bool openedWhileHeld = rig.waitForPopup(500);
        if (rig.focusLosses > askedLosses)
            continue;
        EXPECT_FALSE(openedWhileHeld);
        release.signal();
        const bool opened = rig.waitForPopup();
        if (! opened && rig.focusLosses > askedLosses)
            continue;
        ASSERT_TRUE(opened) << rig.listState();
        EXPECT_EQ(rig.popup()->getNumItems(), 2);
        return;
    }

    FAIL() << "the window lost the focus in every attempt";
}

TEST(TextEditorAutocomplete, StaysClosedInsideCommentsAndAfterNumbers)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    struct Case
    {
        const char* text;
        juce::Point<int> caret;
        bool opens;
    };
    const Case cases[] = {
        {"getV", {0, 4}, true},
        {"x = 1; // getV", {0, 14}, false},
        {"  /* getV", {0, 9}, false},
        {"obj.", {0, 4}, true},
        {"1.", {0, 2}, false},
        {"getV // later", {0, 4}, true},
    };
    for (auto& c : cases)
    {
        AutocompleteRig rig(c.text, values);
        rig.caret(c.caret);
        rig.editor->updateAutocomplete(false);
        EXPECT_EQ(rig.popup() != nullptr, c.opens) << c.text;
    }
}

TEST(TextEditorAutocomplete, EscapeIsConsumedAndRightClosesAndStillMovesTheCaret)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    AutocompleteRig rig("getV\nx", values);
    rig.caret({0, 2});
    ASSERT_NE(rig.open(), nullptr);
    EXPECT_TRUE(rig.key(KeyPress::escapeKey));
    EXPECT_TRUE(rig.waitForNoPopup());
    EXPECT_EQ(rig.text(), "getV\nx");

    ASSERT_NE(rig.open(), nullptr);
    rig.key(KeyPress::rightKey);
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 3})));
    EXPECT_TRUE(rig.waitForNoPopup());

    // Down moves inside the list, not the caret.
    ASSERT_NE(rig.open(), nullptr);
    rig.key(KeyPress::downKey);
    EXPECT_EQ(rig.popup()->getSelectedIndex(), 1);
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 3})));
}

TEST(TextEditorAutocomplete, AWordEqualToTheOnlyMatchClosesTheList)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    AutocompleteRig rig("setVal", values);
    rig.caret({0, 6});
    ASSERT_NE(rig.open(), nullptr);
    rig.type("ue");
    EXPECT_EQ(rig.text(), "setValue");
    EXPECT_TRUE(rig.waitForNoPopup());
}

TEST(TextEditorAutocomplete, ReturnReplacesTheWordAndTabStepsThroughTheParameters)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    AutocompleteRig rig("x = ran;", {{"range(value, lower, upper)", ""}});
    rig.caret({0, 7});
    ASSERT_NE(rig.open(), nullptr);
    rig.key(KeyPress::returnKey);
    ASSERT_TRUE(rig.waitForNoPopup());
    EXPECT_EQ(rig.text(), "x = range(value, lower, upper);");
    ASSERT_EQ(rig.editor->getParameterSelections().size(), 3);
    EXPECT_EQ(str(rig.selection()), str(Selection(0, 10, 0, 15)));
    EXPECT_EQ(rig.editor->getParameterSelections()[0]->text, "value");

    // The editor closes an undo step on its own timer; closed here as between slow keystrokes,
    // each step is one undo step however fast the keys come.
    auto& um = rig.code.getUndoManager();
    const auto step = [&] { um.beginNewTransaction(); };
    step();
    rig.key(KeyPress::tabKey);
    EXPECT_EQ(str(rig.selection()), str(Selection(0, 17, 0, 22)));
    step();
    rig.key(KeyPress::tabKey);
    EXPECT_EQ(str(rig.selection()), str(Selection(0, 24, 0, 29)));
    step();
    rig.key(KeyPress::tabKey);
    EXPECT_EQ(rig.editor->getCurrentParameterSelection(), nullptr);
    EXPECT_EQ(str(rig.selection()), str(Selection({0, 30})));
    EXPECT_EQ(rig.text(), "x = range(value, lower, upper);");

    // Undo walks back through the parameter states before it takes the text back.
    rig.code.undo();
    ASSERT_EQ(rig.editor->getParameterSelections().size(), 3);
    EXPECT_EQ(rig.editor->getCurrentParameterSelection(), rig.editor->getParameterSelections()[2]);
    rig.code.undo();
    EXPECT_EQ(rig.editor->getCurrentParameterSelection(), rig.editor->getParameterSelections()[1]);
    rig.code.undo();
    EXPECT_EQ(rig.editor->getCurrentParameterSelection(), rig.editor->getParameterSelections()[0]);
    EXPECT_EQ(rig.text(), "x = range(value, lower, upper);");
    while (um.canUndo() && rig.text() != "x = ran;")
        rig.code.undo();
    EXPECT_EQ(rig.text(), "x = ran;");
    EXPECT_TRUE(rig.editor->getParameterSelections().isEmpty());
}

TEST(TextEditorAutocomplete, TypingIntoAParameterKeepsItAndAClickedEntryLandsInTheCurrentOne)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    AutocompleteRig rig("ran", {{"range(value, lower, upper)", ""}, {"levelMeter", ""}});
    rig.caret({0, 3});
    ASSERT_NE(rig.open(), nullptr);
    rig.key(KeyPress::returnKey);
    ASSERT_TRUE(rig.waitForNoPopup());
    rig.type("42");
    EXPECT_EQ(rig.text(), "range(42, lower, upper)");
    ASSERT_NE(rig.editor->getCurrentParameterSelection(), nullptr);
    EXPECT_EQ(str(rig.editor->getCurrentParameterSelection()->getSelection()), str(Selection(0, 6, 0, 8)));
    EXPECT_EQ(rig.editor->getParameterSelections().size(), 3);
    rig.key(KeyPress::tabKey);
    EXPECT_EQ(str(rig.selection()), str(Selection(0, 10, 0, 15)));

    // An entry clicked while a parameter is current lands in it and the parameter stays current.
    rig.type("lev");
    EXPECT_EQ(rig.text(), "range(42, lev, upper)");
    auto* p = rig.open();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->getNumItems(), 1);
    rig.window.input.waitOutDoubleClick();
    rig.window.input.click(rig.window.input.centreOf(*p->getItem(0)));
    ASSERT_TRUE(rig.waitForNoPopup());
    EXPECT_EQ(rig.text(), "range(42, levelMeter, upper)");
    ASSERT_NE(rig.editor->getCurrentParameterSelection(), nullptr);
    EXPECT_EQ(str(rig.editor->getCurrentParameterSelection()->getSelection()), str(Selection(0, 10, 0, 20)));
    EXPECT_EQ(str(rig.selection()), str(Selection(0, 10, 0, 20)));
}

TEST(TextEditorAutocomplete, TheQualifierOfTheEnclosingNamespaceIsLeftOut)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    AutocompleteRig rig("namespace Tools\n{\n    hel\n}\n", {{"Tools.help(topic)", ""}});
    rig.editor->setLanguageManager(std::make_unique<BraceLanguage>());
    ASSERT_NE(rig.doc->getFoldableLineRangeHolder().getRangeForLine(2), nullptr);
    rig.caret({2, 7});
    ASSERT_NE(rig.open(), nullptr);
    rig.key(KeyPress::returnKey);
    ASSERT_TRUE(rig.waitForNoPopup());
    EXPECT_EQ(rig.text(), "namespace Tools\n{\n    help(topic)\n}\n");
    ASSERT_EQ(rig.editor->getParameterSelections().size(), 1);
    EXPECT_EQ(rig.editor->getParameterSelections()[0]->text, "topic");
    EXPECT_EQ(str(rig.selection()), str(Selection(2, 9, 2, 14)));

    // Outside the namespace the qualifier stays.
    rig.code.insertText(rig.code.getNumCharacters(), "hel");
    rig.caret({4, 3});
    ASSERT_NE(rig.open(), nullptr);
    rig.key(KeyPress::returnKey);
    ASSERT_TRUE(rig.waitForNoPopup());
    EXPECT_EQ(rig.doc->getLine(4), "Tools.help(topic)");
}

TEST(TextEditorAutocomplete, AMultiLineEntryIsIndentedLikeItsLine)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    AutocompleteRig rig("\t\tloo", {{"loop(i)\n{\n}", ""}});
    rig.caret({0, 5});
    ASSERT_NE(rig.open(), nullptr);
    rig.key(KeyPress::returnKey);
    ASSERT_TRUE(rig.waitForNoPopup());
    EXPECT_EQ(rig.text(), "\t\tloop(i)\n\t\t{\n\t\t}");
    EXPECT_TRUE(rig.editor->getParameterSelections().isEmpty());
}

TEST(TextEditorAutocomplete, SitsBelowTheWordAndFlipsAboveNearTheBottom)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::String text = "getV\n";
    for (int i = 0; i < 40; ++i)
        text << "row" << i << "\n";
    AutocompleteRig rig(text, values, 500, 300);
    const auto boxOf = [&rig](int row) {
        return rig.doc->getBoundsOnRow(row, {0, 1}, PastEndMode::afterLastCharacter).getRectangle(0).transformedBy(rig.editor->getTransform());
    };
    rig.caret({0, 4});
    auto* p = rig.open();
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->getX(), boxOf(0).getX(), 1.0f);
    EXPECT_NEAR(p->getY(), boxOf(0).getBottom(), 1.0f);

    rig.key(KeyPress::escapeKey);
    ASSERT_TRUE(rig.waitForNoPopup());

    // Rows whose list would reach past the editor's bottom get it above the word.
    for (int row = 40; --row > 0;)
        rig.code.insertText(juce::CodeDocument::Position(rig.code, row, 0), "getV ");
    int flipped = 0, below = 0;
    for (int row = 1; row < 40; ++row)
    {
        rig.caret({row, 4});
        const auto box = boxOf(row);
        if (box.getBottom() > (float) rig.editor->getHeight())
            break;
        p = rig.open();
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->getX(), box.getX(), 1.0f);
        if (box.getBottom() + (float) p->getHeight() > (float) rig.editor->getHeight())
        {
            ++flipped;
            EXPECT_NEAR(p->getBottom(), box.getY(), 2.0f) << row;
        }
        else
        {
            ++below;
            EXPECT_NEAR(p->getY(), box.getBottom(), 1.0f) << row;
        }
    }
    EXPECT_GT(flipped, 0);
    EXPECT_GT(below, 0);
}

TEST(TextEditorAutocomplete, InsideAWindowTheListIsPlacedInTheWindowsCoordinates)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    struct Host : juce::Component, mivo::TopLevelWindowWithOptionalOpenGL
    {
    };
    Host host;
    juce::Component inner;
    mivo::test::WidgetWindow window(600, 400);
    window.add(host, {0, 0, 600, 400});
    host.addAndMakeVisible(inner);
    inner.setBounds(30, 40, 520, 320);
    juce::CodeDocument code;
    code.replaceAllContent("x\n  getV");
    TextDocument doc(code);
    TextEditor editor(doc);
    inner.addAndMakeVisible(editor);
    editor.setBounds(20, 10, 480, 280);
    editor.grabKeyboardFocus();
    ASSERT_TRUE(mivo::test::pumpUntil([&editor] { return editor.hasKeyboardFocus(true); }, 2000));
    auto& c = editor.getTokenCollection();
    c.addTokenProvider(new ListedTokens(values));
    c.setEnabled(true);
    ASSERT_TRUE(mivo::test::pumpUntil([&c] { return !c.getTokens().isEmpty() && !c.isThreadRunning() && !c.isRebuildPending(); }, 5000));

    doc.setSelections({Selection({1, 6})}, false);
    editor.updateAutocomplete(true);
    auto* p = editor.getAutocomplete();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getParentComponent(), &host);
    const auto word = doc.getBoundsOnRow(1, {2, 3}, PastEndMode::afterLastCharacter).getRectangle(0).transformedBy(editor.getTransform());
    const auto expected = host.getLocalPoint(&editor, word.getBottomLeft());
    EXPECT_NEAR(p->getX(), expected.x, 1.0f);
    EXPECT_NEAR(p->getY(), expected.y, 1.0f);
    editor.disableAutocomplete();
    EXPECT_EQ(host.getNumChildComponents(), 1);
}

TEST(TextEditorAutocomplete, TheShowAutocompleteKeyOpensTheListAtOnceOrFirstCollapsesTheSelections)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    struct Shortcuts : juce::Component, mivo::TopLevelWindowWithKeyMappings
    {
        void initialiseAllKeyPresses() override
        {
            addShortcut("Code Editor", "show_autocomplete", "Show Autocomplete", juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::commandModifier, 0));
        }
    };
    Shortcuts host;
    mivo::test::WidgetWindow window(500, 300);
    window.add(host, {0, 0, 500, 300});
    juce::CodeDocument code;
    code.replaceAllContent("getV = 1;\nxy");
    TextDocument doc(code);
    TextEditor editor(doc);
    editor.showAutocompleteAutomatically = false;
    host.addAndMakeVisible(editor);
    editor.setBounds(host.getLocalBounds());
    juce::PopupMenu::dismissAllActiveMenus();
    mivo::test::pumpMessages(300);
    editor.grabKeyboardFocus();
    ASSERT_TRUE(mivo::test::pumpUntil([&editor] { return editor.hasKeyboardFocus(true); }, 2000));
    auto& c = editor.getTokenCollection();
    c.addTokenProvider(new ListedTokens(values));
    c.setEnabled(true);
    ASSERT_TRUE(mivo::test::pumpUntil([&c] { return !c.getTokens().isEmpty() && !c.isThreadRunning() && !c.isRebuildPending(); }, 5000));
    const juce::KeyPress ctrlSpace(juce::KeyPress::spaceKey, juce::ModifierKeys::commandModifier, ' ');

    // A selection first collapses onto its head; the next press opens the list.
    doc.setSelections({Selection({0, 4}, {0, 0})}, false);
    EXPECT_TRUE(window.input.key(ctrlSpace));
    EXPECT_EQ(str(doc.getSelection(0)), str(Selection({0, 4})));
    EXPECT_EQ(editor.getAutocomplete(), nullptr);
    EXPECT_TRUE(window.input.key(ctrlSpace));
    ASSERT_NE(editor.getAutocomplete(), nullptr);
    EXPECT_EQ(editor.getAutocomplete()->getNumItems(), 2);
    EXPECT_EQ(code.getAllContent(), "getV = 1;\nxy");
}

TEST(TextEditorAutocomplete, HelpFollowsTheSelectionOnlyAfterAKeyPressInTheList)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    AutocompleteRig rig("getV", values);
    rig.caret({0, 4});
    auto* p = rig.open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getHelpPopup(), nullptr);

    // getValue first (its description), then getValueNormalized (none): the help hides.
    rig.key(KeyPress::downKey);
    rig.key(KeyPress::upKey);
    auto* help = p->getHelpPopup();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->getParentComponent(), p->getParentComponent());
    EXPECT_EQ(help->getPosition(), juce::Point<int>(p->getX(), p->getBottom()));
    EXPECT_GE(help->getWidth(), 300);
    EXPECT_LE(help->getHeight(), 250);
    EXPECT_GT(help->getHeight(), 20);
    EXPECT_TRUE(help->getDisplay().getRenderer().getCurrentText().contains("Returns the value."));
    rig.key(KeyPress::downKey);
    EXPECT_FALSE(help->isVisible());

    // The link of the selected entry is the editor's documentation link (none for these).
    EXPECT_EQ(rig.editor->getDocumentationLink(), mivo::MarkdownLinkRecord());
}

TEST(TextEditorAutocomplete, FocusElsewhereClosesTheListAndDisablingRemovesItAtOnce)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    AutocompleteRig rig("getV", values);
    juce::TextEditor other;
    other.setWantsKeyboardFocus(true);
    rig.window.add(other, {0, 280, 100, 20});
    rig.caret({0, 4});
    ASSERT_NE(rig.open(), nullptr);
    other.grabKeyboardFocus();
    EXPECT_TRUE(rig.waitForNoPopup());
    EXPECT_FALSE(rig.editor->getTokenCollection().isEnabled());

    rig.editor->grabFocusAndActivate();
    mivo::test::pumpUntil([&rig] { return rig.editor->hasKeyboardFocus(true) && !rig.editor->getTokenCollection().isThreadRunning(); }, 3000);
    ASSERT_NE(rig.open(), nullptr);
    rig.editor->disableAutocomplete();
    EXPECT_EQ(rig.popup(), nullptr);
    rig.editor->updateAutocomplete(true);
    EXPECT_EQ(rig.popup(), nullptr);
}

TEST(TextEditorAutocomplete, ClickingAPlaceholderMakesItCurrentAndElsewhereClearsIt)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    AutocompleteRig rig("ran\n\n\n", {{"range(value, lower, upper)", ""}});
    rig.caret({0, 3});
    ASSERT_NE(rig.open(), nullptr);
    rig.key(KeyPress::returnKey);
    ASSERT_TRUE(rig.waitForNoPopup());
    // Clicks test the placeholders' outlines as the last paint drew them.
    juce::Image image(juce::Image::ARGB, 500, 300, true);
    juce::Graphics g(image);
    rig.editor->paintEntireComponent(g, false);
    auto third = rig.editor->getParameterSelections()[2];
    rig.window.input.waitOutDoubleClick();
    rig.window.input.click(rig.pointOf({0, 21}));
    EXPECT_EQ(rig.editor->getCurrentParameterSelection(), third);
    EXPECT_EQ(str(rig.selection()), str(Selection(0, 20, 0, 25)));
    rig.window.input.waitOutDoubleClick();
    rig.window.input.click(rig.pointOf({2, 0}));
    EXPECT_EQ(rig.editor->getCurrentParameterSelection(), nullptr);
    EXPECT_EQ(str(rig.selection()), str(Selection({2, 0})));
}
} // namespace
} // namespace mcl::test
