/*
 * Drives the node menus of the graph editor: what they list, how clicks and keys open them, and
 * what a chosen id does to the network tree. MenuRig supplies a two-node chain with undo and a
 * menu bar, while MenuPicker stands in for the menu presenter, answers with a fixed id and records
 * what it was shown. A menu opens from a posted call, so a test creates its picker first, then
 * clicks or presses, and settles the rig before looking at the result. Edits are checked by
 * reading child ids and factory paths back from the tree and then undoing once.
 */
#include "GraphTestRig.h"
#include "dsp_network/editor/graph/NodeClipboard.h"
#include "dsp_network/editor/nodes/NodeMenuActions.h"
#include "dsp_network/editor/nodes/NodeMenuBar.h"
#include "dsp_network/editor/properties/PropertyEditor.h"
#include "ui/dialogs/AsyncFileChooser.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/widgets/PopupLookAndFeel.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** "id text" per entry, "[header]" per section header, in menu order. */
juce::StringArray entriesOf (const juce::PopupMenu& m)
{
    juce::StringArray list;

    // The iterator stays on the top level unless told to recurse, so entries inside a submenu
    // would not be listed.
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        const auto& i = it.getItem();

        // Headers are tested first because they carry no id worth comparing. An item with id 3
        // becomes "3 Export as snippet", and a disabled one gains " (off)", so a change of state
        // breaks a comparison as surely as a change of text.
        if (i.isSectionHeader)
            list.add ("[" + i.text + "]");
        else if (! i.isSeparator)
            list.add (juce::String (i.itemID) + " " + i.text + (i.isEnabled ? "" : " (off)"));
    }

    return list;
}

/** Answers every menu with a fixed choice and keeps what it was shown. */
struct MenuPicker : mivo::PopupLookAndFeel::MenuPresenter
{
    // Installing the picker returns the presenter it displaced, which the destructor puts back.
    // Nested pickers must therefore end in reverse order of creation, as scoped locals do.
    explicit MenuPicker (int choice) : result (choice) { previous = mivo::PopupLookAndFeel::setMenuPresenter (this); }
    ~MenuPicker() override { mivo::PopupLookAndFeel::setMenuPresenter (previous); }

    void showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& o, std::function<void (int)> done) override
    {
        ++numShown;
        entries = entriesOf (menu);
        target = o.getTargetComponent();
        // The answer is given inside this call, so the chosen action may run before showMenu
        // returns. The entries and target are recorded first for that reason.
        done (result);
    }

    // The item id to answer with; 0 is what JUCE reports for a menu that was dismissed.
    int result;
    int numShown = 0;
    juce::StringArray entries;
    // Not owned, and used just for comparing addresses with the clicked button.
    juce::Component* target = nullptr;
    mivo::PopupLookAndFeel::MenuPresenter* previous = nullptr;
};

/** A chain "net" of the math nodes "a" and "b", with undo, and a node menu bar over "b". */
struct MenuRig : public GraphRig
{
    MenuRig() : GraphRig (node ("container.chain", "net", { mathNode ("add", "a", 0.25), mathNode ("add", "b", 0.5) }))
    {
        // Undo is switched on before a test edits anything, since the tests take their edits back
        // through this manager.
        network->setEnableUndoManager (true);
        open();
        settle();
        // The bar is built for the box of "b", so the graph has to be open and settled by now.
        bar = std::make_unique<NodeMenuBar> (box ("b"));
        graph->addAndMakeVisible (*bar);
        // Over the root box's header, inside the graph's shown area.
        bar->setTopLeftPosition (box ("net")->getBounds().getTopLeft().translated (30, 0));
        bar->resized();
    }

    // Removes the bar while the inherited graph and the box it was built for still exist.
    ~MenuRig() { bar = nullptr; }

    // Lists the child ids in chain order. The name must belong to an existing container node,
    // because the result of the cast is used directly.
    juce::StringArray ids (const juce::String& container = "net")
    {
        juce::StringArray list;

        for (auto c : dynamic_cast<NodeContainer*> (network->getNodeWithId (container))->getNodeTree())
            list.add (c[GraphIds::ID].toString());

        return list;
    }

    juce::String pathOf (int index)
    {
        // An index past the last child gives an invalid tree and so an empty string, which fails a
        // comparison with a real path.
        return dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().getChild (index)[GraphIds::FactoryPath].toString();
    }

    /** Opens a stand-in for the popup the menu bar sits in. */
    void openPopup() { window.viewport->showPopup (new juce::Component(), { 10, 10, 100, 100 }); }

    std::unique_ptr<NodeMenuBar> bar;
};
} // namespace

// An id means the same action in both places even where the wording differs: 10 is "Split" in the
// context menu and "Wrap into split" in the bar's menu.
TEST (NodeMenus, TheContextMenuAndTheBarMenusUseTheSharedIds)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MenuRig rig;

    juce::PopupMenu context;
    rig.box ("b")->fillContextMenu (context);
    EXPECT_EQ (entriesOf (context), juce::StringArray ({ "3 Export as snippet", "5 Edit Properties", "[Wrap into container]", "9 Chain", "10 Split",
                                                         "11 Multi", "12 Frame", "18 Oversample(4x)", "[Surround with nodes]", "19 send / receive",
                                                         "20 ms_encode / ms_decode" }));

    struct Case
    {
        int kind;
        juce::StringArray entries;
    };

    // Order counts as well as content: in kind 1, id 16 stands before 15. Kind 3 lies past the
    // three menus and must give an empty one.
    for (const auto& c : { Case { 0, { "[Export Node]", "1 Export as custom CPP class", "2 Export as project CPP class", "3 Export as Base64 snippet", "4 Create screenshot" } },
                           Case { 1, { "[Move into container]", "9 Wrap into chain", "10 Wrap into split", "11 Wrap into multi", "12 Wrap into frame",
                                       "13 Wrap into fix32", "14 Wrap into midichain", "16 Wrap into clone", "15 Wrap into nomidi",
                                       "17 Wrap into soft bypass", "18 Wrap into oversample4" } },
                           Case { 2, { "[Surround with Node pair]", "19 Surround with feedback", "20 Surround with M/S" } },
                           Case { 3, {} } })
        EXPECT_EQ (entriesOf (NodeComponent::createNodeMenu (c.kind)), c.entries) << c.kind;
}

TEST (NodeMenus, ClickingABarButtonShowsItsMenuAtTheButton)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MenuRig rig;
    mivo::test::PeerEvents ev (rig.window);

    struct Case
    {
        juce::Button* button;
        int kind;
        const char* header;
    };

    for (auto c : { Case { &rig.bar->exportButton, 0, "[Export Node]" }, Case { &rig.bar->wrapButton, 1, "[Move into container]" },
                    Case { &rig.bar->surroundButton, 2, "[Surround with Node pair]" } })
    {
        EXPECT_EQ (rig.bar->getMenuKind (c.button), c.kind);
        // A fresh picker for each pass restarts numShown at 0, and its answer of 0 counts as a
        // dismissal.
        MenuPicker picker (0);
        // Without the wait, the click could join the one from the previous pass into a double
        // click.
        ev.waitOutDoubleClick();
        ev.click (ev.centreOf (*c.button));
        // The menu opens from a posted call, after the click.
        EXPECT_EQ (picker.numShown, 0);
        // Confirms that the button is the topmost component at that point, so no other component
        // took the click.
        EXPECT_EQ (rig.window.getComponentAt (ev.centreOf (*c.button).toInt()), c.button);
        // The popup goes up between the click and the posted menu, so the checks below can show
        // that a dismissed menu leaves it open.
        rig.openPopup();
        rig.settle (30);
        ASSERT_EQ (picker.numShown, 1);
        EXPECT_EQ (picker.entries[0], c.header);
        EXPECT_EQ (picker.target, c.button);

        // Dismissed: the node and the open popup stay as they were.
        EXPECT_NE (rig.window.viewport->getPopupHolder(), nullptr);
        EXPECT_EQ (rig.ids(), juce::StringArray ({ "a", "b" }));
        rig.window.viewport->showPopup (nullptr, {});
    }
}

TEST (NodeMenus, KeysOnTheBarPressItsButtons)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MenuRig rig;

    struct Case
    {
        juce::juce_wchar key;
        bool consumed;
        const char* header;
    };

    // Both 'e' and 'E' open the export menu, so letter case does not matter there. A key that is
    // not consumed returns false, which in JUCE lets it travel on to the parent component.
    for (auto c : { Case { 'e', true, "[Export Node]" }, Case { 'E', true, "[Export Node]" }, Case { 'w', true, "[Move into container]" },
                    Case { 'S', true, "[Surround with Node pair]" }, Case { 'o', false, nullptr }, Case { 'O', false, nullptr }, Case { 'x', false, nullptr } })
    {
        MenuPicker picker (0);
        EXPECT_EQ (rig.bar->keyPressed (juce::KeyPress (c.key, {}, c.key)), c.consumed) << (char) c.key;
        // Unconsumed keys get the same wait, so a menu posted by mistake would have time to appear
        // and be counted.
        rig.settle (30);

        if (c.header == nullptr)
            EXPECT_EQ (picker.numShown, 0) << (char) c.key;
        else
        {
            ASSERT_EQ (picker.numShown, 1) << (char) c.key;
            EXPECT_EQ (picker.entries[0], c.header);
        }
    }

    // Tab hands the focus to the first button; with Shift it is left alone.
    EXPECT_FALSE (rig.bar->keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (rig.bar->keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    // Passing false asks about the button itself and ignores focus held by a child component.
    EXPECT_TRUE (rig.bar->exportButton.hasKeyboardFocus (false));
}

// Choosing id 10 turns the chain [a, b] into [a, split [b]]: the root still has two children, and
// the second is now the new container.
TEST (NodeMenus, AChosenWrapMovesTheNodeAndClosesThePopup)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MenuRig rig;

    MenuPicker picker (10);
    rig.openPopup();
    EXPECT_TRUE (rig.bar->keyPressed (juce::KeyPress ('w', {}, 'w')));
    rig.settle (50);

    EXPECT_EQ (rig.window.viewport->getPopupHolder(), nullptr);
    // Stops the test here on a wrong size, because the lines below index into the list.
    ASSERT_EQ (rig.ids().size(), 2);
    EXPECT_EQ (rig.ids()[0], "a");
    EXPECT_EQ (rig.pathOf (1), "container.split");
    // The id of the new container is not known beforehand, so it is read from the second place in
    // the chain.
    EXPECT_EQ (rig.ids (rig.ids()[1]), juce::StringArray ({ "b" }));

    // A single undo must restore the chain, so the wrap has to be recorded as one transaction
    // although it both adds a container and moves a node.
    rig.network->getUndoManager()->undo();
    EXPECT_EQ (rig.ids(), juce::StringArray ({ "a", "b" }));
}

TEST (NodeMenus, SurroundingPutsANodePairAroundTheNode)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        int id;
        const char* before;
        const char* after;
    };

    // Expected order for id 19 is a, receive, b, send; for id 20 it is a, ms_encode, b, ms_decode.
    // Both give four children with "b" third.
    for (auto c : { Case { 19, "routing.receive", "routing.send" }, Case { 20, "routing.ms_encode", "routing.ms_decode" } })
    {
        MenuRig rig;
        // Separates the edit from whatever was recorded while the rig was set up, so the single
        // undo below takes back the whole pair and nothing earlier.
        rig.network->getUndoManager()->beginNewTransaction();
        EXPECT_TRUE (NodeMenuActions::perform (*rig.box ("b"), c.id));

        ASSERT_EQ (rig.ids().size(), 4) << c.id;
        EXPECT_EQ (rig.ids()[0], "a");
        EXPECT_EQ (rig.pathOf (1), c.before);
        EXPECT_EQ (rig.ids()[2], "b");
        EXPECT_EQ (rig.pathOf (3), c.after);

        if (c.id == 19)
        {
            // The send feeds the receive in front of the node.
            auto* send = rig.network->getNodeWithId (rig.ids()[3]);
            EXPECT_EQ (send->getNodePropertyValue ("Connection").toString(), rig.ids()[1]);
        }

        rig.network->getUndoManager()->undo();
        EXPECT_EQ (rig.ids(), juce::StringArray ({ "a", "b" })) << c.id;
    }
}

TEST (NodeMenus, SnippetAndPropertyEntriesActOnTheNode)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MenuRig rig;

    // Overwrites the clipboard with text that is no snippet, so a valid tree read afterwards must
    // come from the export and not from older content.
    juce::SystemClipboard::copyTextToClipboard ("nothing");
    EXPECT_TRUE (NodeMenuActions::perform (*rig.box ("b"), 3));
    const auto pasted = NodeClipboard::readClipboard();
    ASSERT_TRUE (pasted.isValid());
    EXPECT_EQ (pasted[GraphIds::ID].toString(), "b");

    // A right click on the header edits the node's properties over its box.
    mivo::test::PeerEvents ev (rig.window);
    ev.waitOutDoubleClick();
    ev.rightPress (rig.headerCentre ("b"));
    auto* holder = rig.window.viewport->getPopupHolder();
    ASSERT_NE (holder, nullptr);
    auto* editor = dynamic_cast<PropertyEditor*> (holder->getContent());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Edit Properties");
    EXPECT_GT (editor->panel.getNumRows(), 0);

    // The class exporters have nothing to write with.
    for (int id : { 1, 2, 0, 21 })
        EXPECT_FALSE (NodeMenuActions::perform (*rig.box ("a"), id)) << id;

    // Ids 0 and 21 lie just outside the range 1 to 20 that the menus use. Neither the refused ids
    // nor the snippet and property entries may alter the chain.
    EXPECT_EQ (rig.ids(), juce::StringArray ({ "a", "b" }));
}

TEST (NodeMenus, TheBarIconsFollowTheirIds)
{
    NodeMenuBar::Factory f;
    // The shapes are compared through their bounds: "export" is expected to share the icon that
    // the component factory calls "freeze".
    EXPECT_EQ (f.createPath ("export").getBounds(), NodeComponentFactory().createPath ("freeze").getBounds());
    EXPECT_FALSE (f.createPath ("wrap").isEmpty());
    EXPECT_FALSE (f.createPath ("surround").isEmpty());
    EXPECT_TRUE (f.createPath ("unknown").isEmpty());
    // An id that looks like a URL must pass through unchanged, keeping its colon, slashes and
    // capital letter.
    EXPECT_EQ (NodeMenuBar::Factory::normaliseId ("https://x.y/Z"), "https://x.y/Z");
}

TEST (NodeMenus, TheScreenshotEntrySavesTheBoxAsAPngWhereTheUserChooses)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    MenuRig rig;
    auto& box = *rig.box ("b");
    // TemporaryFile picks an unused path without creating anything there, so the test can make a
    // folder of that name.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    // The hook below captures this by reference, so assigning to it between calls changes the next
    // answer. A default File stands for a cancelled dialog.
    juce::File answer;
    std::vector<mivo::FileChooserRequest> asked;
    const mivo::ScopedFileChooserHook chooser ([&] (const mivo::FileChooserRequest& r)
    {
        asked.push_back (r);
        return answer;
    });
    std::vector<mivo::MessageBoxRequest> boxes;
    const mivo::ScopedMessageBoxHook messages ([&] (const mivo::MessageBoxRequest& r)
    {
        boxes.push_back (r);
        return juce::var();
    });

    // The chosen name gets the extension; the file holds what the box shows.
    answer = folder.getFile().getChildFile ("shot");
    EXPECT_TRUE (NodeMenuActions::perform (box, NodeMenuActions::createScreenshot));
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_TRUE (asked[0].saveMode);
    EXPECT_EQ (asked[0].patterns, "*.png");
    // The proposed file name comes from the id of the node.
    EXPECT_EQ (asked[0].start.getFileName(), "b.png");

    const auto written = folder.getFile().getChildFile ("shot.png");
    // The file may appear after perform has returned, so messages are pumped for up to two
    // seconds.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return written.existsAsFile(); }, 2000));
    const auto image = juce::ImageFileFormat::loadFrom (written);
    ASSERT_TRUE (image.isValid());
    // Equal bounds mean one image pixel per component unit, which the pixel comparison below
    // depends on.
    EXPECT_EQ (image.getBounds(), box.getLocalBounds());

    const auto shown = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
    int differing = 0;

    // Samples every third pixel in both directions, about one in nine, to keep the loop short.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            differing += image.getPixelAt (x, y) != shown.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
    // Two blank images would also match each other, so a pixel near the corner has to differ from
    // the one in the centre.
    EXPECT_NE (image.getPixelAt (1, 1), image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2)) << "the box is drawn, not blank";
    EXPECT_TRUE (boxes.empty());

    // Cancelled: nothing written. A folder that cannot be written to: a warning, and nothing else changes.
    answer = juce::File();
    EXPECT_TRUE (NodeMenuActions::perform (box, NodeMenuActions::createScreenshot));
    // The one file is shot.png from the first round.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 1);

    // The parent folder "missing" does not exist, so the image cannot be written there.
    answer = folder.getFile().getChildFile ("missing/shot.png");
    EXPECT_TRUE (NodeMenuActions::perform (box, NodeMenuActions::createScreenshot));
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return ! boxes.empty(); }, 2000));
    EXPECT_TRUE (boxes.back().text.startsWith ("The screenshot could not be written to ")) << boxes.back().text;
    EXPECT_FALSE (answer.exists());
    EXPECT_EQ (rig.ids(), juce::StringArray ({ "a", "b" }));
    // The folder still holds shot.png, and a plain delete does not remove a folder with contents.
    folder.getFile().deleteRecursively();
}
