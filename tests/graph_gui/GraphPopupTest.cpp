/*
 * Checks the popup that the N key opens over the graph: where a new node would go, what the list
 * offers, how search text, arrow keys, tags and clicks change it, and what Return, Escape and F1
 * do. All tests but one build a PopupRig, call openFor to set the clipboard and the selection and
 * press the key, then drive the popup through its search field, its list or window events.
 * Insertion and closing happen on the message loop, so the tests settle the rig before they read
 * the network back. A popup pointer belongs to one opening, so openFor is called again after
 * Return or Escape.
 */
#include "GraphTestRig.h"

#include "dsp_network/editor/graph/KeyboardPopup.h"
#include "dsp_network/editor/graph/NodeClipboard.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
using Actions = DspNetworkGraph::Actions;

/** net { a, b, inner { x } } with undo on, and one unused node "spare". */
struct PopupRig : public GraphRig
{
    // The indices the tests expect come from this tree: "a" is 0, "b" is 1 and "inner" is 2 in
    // "net", and "x" is 0 in "inner".
    PopupRig()
        : GraphRig (node ("container.chain", "net", { mathNode ("add", "a", 0.0), mathNode ("add", "b", 0.0), node ("container.chain", "inner", { mathNode ("add", "x", 0.0) }) }))
    {
        // The node is created but put into no container, which is what makes the popup list it as
        // unused.
        network->create ("math.mul", "spare");
        network->setEnableUndoManager (true);
        open();
        settle();
    }

    // Looks the popup up anew on each call. Null means that no holder is open or that the holder
    // shows some other component.
    KeyboardPopup* popup()
    {
        auto* h = window.viewport->getPopupHolder();
        return h != nullptr ? dynamic_cast<KeyboardPopup*> (h->getContent()) : nullptr;
    }

    /** Puts the text on the clipboard, presses "N" with the node selected (nothing for null) and
        answers the open popup. */
    KeyboardPopup* openFor (const char* id, const juce::String& clipboardText = {})
    {
        // The clipboard and the selection are the popup's inputs, so both have to be in place
        // before the key press.
        juce::SystemClipboard::copyTextToClipboard (clipboardText);
        // Clears what an earlier call selected, so the id alone decides the target and a null id
        // means an empty selection.
        network->deselectAll();

        if (id != nullptr)
            network->addToSelection (network->getNodeWithId (id), 0);

        graph->keyPressed (juce::KeyPress ('n'));
        settle (30);
        return popup();
    }

    // Hands the key to the popup directly, naming the search field as its origin, so no keyboard
    // focus is needed. A popup must be open. The result is the popup's own answer on whether it
    // used the key.
    bool key (int code) { return popup()->keyPressed (juce::KeyPress (code), &popup()->getSearchField()); }

    // Reads the rows of the list, so the result is what the current search leaves visible, in
    // display order.
    juce::StringArray shown()
    {
        juce::StringArray names;
        auto& l = popup()->getList();

        for (int i = 0; i < l.getNumItems(); ++i)
            names.add (l.getItem (i)->entry.displayName);

        return names;
    }

    // Reads the children from the container's tree, so a comparison covers their order as well as
    // their number. The name must belong to an existing container.
    juce::StringArray ids (const juce::String& container)
    {
        juce::StringArray list;

        for (auto c : dynamic_cast<NodeContainer*> (network->getNodeWithId (container))->getNodeTree())
            list.add (c[GraphIds::ID].toString());

        return list;
    }
};
} // namespace

TEST (GraphPopup, TheSelectionDecidesWhereTheNewNodeGoes)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PopupRig rig;

    struct Case
    {
        const char* selected;
        const char* container; // null: nothing opens
        int index;
    };

    // A selected container takes the new node at its end, written as -1, while a selected leaf
    // puts it right behind itself in its parent: "a" sits at 0 in "net", which gives 1, and "x" at
    // 0 in "inner", which gives 1 too. The root and an empty selection open nothing.
    for (auto c : { Case { "inner", "inner", -1 }, Case { "a", "net", 1 }, Case { "x", "inner", 1 }, Case { "net", nullptr, -1 }, Case { nullptr, nullptr, -1 } })
    {
        // Closes the popup of the previous round. Otherwise the cases that expect null would find
        // the old one still open.
        rig.window.viewport->showPopup (nullptr, {});
        auto* p = rig.openFor (c.selected);

        if (c.container == nullptr)
        {
            EXPECT_EQ (p, nullptr) << (c.selected != nullptr ? c.selected : "none");
            continue;
        }

        ASSERT_NE (p, nullptr) << c.selected;
        EXPECT_EQ (p->getTargetNode(), rig.network->getNodeWithId (c.container));
        EXPECT_EQ (p->getInsertIndex(), c.index);
        EXPECT_EQ (p->getName(), "Create Node");
        EXPECT_EQ (p->getHeight(), 324);
    }
}

TEST (GraphPopup, ListsTheClipboardTheUnusedNodesAndTheFactoriesAndInsertsOnReturn)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PopupRig rig;
    auto gain = node ("core.gain", "loud");
    auto* p = rig.openFor ("a", NodeClipboard::toText (gain));
    ASSERT_NE (p, nullptr);

    const auto& entries = p->getList().entries;
    ASSERT_GT (entries.size(), 3);
    EXPECT_EQ (entries[0].type, KeyboardPopup::Entry::Clipboard);
    EXPECT_EQ (entries[0].displayName, "loud");
    EXPECT_EQ (entries[1].type, KeyboardPopup::Entry::UnusedNode);
    EXPECT_EQ (entries[1].id, "spare");
    EXPECT_EQ (entries.getLast().type, KeyboardPopup::Entry::FactoryNode);
    // The clipboard entry and "spare" take one place each, so the rest has to equal the number of
    // factory paths.
    EXPECT_EQ (entries.size() - 2, rig.network->listFactoryPaths().size());
    EXPECT_EQ (rig.popup()->getList().selectedIndex, 0);
    EXPECT_EQ (rig.popup()->getList().getItem (0)->selected, true);

    // Return pastes the clipboard's node after "a" once the message loop runs, selects it and closes.
    EXPECT_TRUE (rig.key (juce::KeyPress::returnKey));
    EXPECT_EQ (rig.ids ("net"), juce::StringArray ({ "a", "b", "inner" }));
    rig.settle (30);
    EXPECT_EQ (rig.popup(), nullptr);

    const auto list = rig.ids ("net");
    ASSERT_EQ (list.size(), 4);
    // The pasted node is found by its position, as index 1 is the place right behind "a". The test
    // does not assume that it keeps the ID "loud".
    auto* pasted = rig.network->getNodeWithId (list[1]);
    ASSERT_NE (pasted, nullptr);
    EXPECT_EQ (pasted->getFactoryPath(), "core.gain");
    ASSERT_EQ (rig.network->getSelection().size(), 1);
    EXPECT_EQ (rig.network->getSelection()[0].get(), pasted);
    // A single undo step has to take back the whole paste.
    EXPECT_TRUE (Actions::undo (*rig.graph));
    EXPECT_EQ (rig.ids ("net"), juce::StringArray ({ "a", "b", "inner" }));
}

TEST (GraphPopup, TypingFiltersWithoutCaseAndArrowsMoveTheSelection)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PopupRig rig;
    // This name and "core.gain" differ in case from the typed text, and they come from two
    // sources: an unused node and a factory.
    rig.network->create ("math.add", "GainStage");
    auto* p = rig.openFor ("x");
    ASSERT_NE (p, nullptr);

    // Typing goes through the search field; capitals on either side do not matter.
    p->getSearchField().grabKeyboardFocus();
    // The focus has to arrive before the typing, because the events go to the window, which passes
    // keys on to the focused component.
    rig.settle (30);
    mivo::test::PeerEvents ev (rig.window);
    ev.type ("GAIN");
    rig.settle (30);
    EXPECT_EQ (p->getSearchField().getText(), "GAIN");
    const auto names = rig.shown();
    ASSERT_FALSE (names.isEmpty());

    for (const auto& n : names)
        EXPECT_TRUE (n.containsIgnoreCase ("gain")) << n;

    EXPECT_TRUE (names.contains ("GainStage"));
    EXPECT_TRUE (names.contains ("core.gain"));
    EXPECT_EQ (p->getList().selectedIndex, 0);
    EXPECT_EQ (p->getPreviewText(), names[0]);

    // The first entry is previewed once the loop has run and the picture's delay has passed.
    rig.settle (120);
    ASSERT_NE (p->getPreviewCreator(), nullptr);
    EXPECT_NE (p->getPreviewCreator()->getNode(), nullptr);
    EXPECT_TRUE (p->getPreviewImage().isValid());

    // Down past the last entry selects nothing; Return then only closes.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE (rig.key (juce::KeyPress::downKey));

    // The first entry is selected at the start, so n entries take n - 1 presses to reach the last
    // and one more to leave the list. With three names the index goes 1, 2, -1.
    EXPECT_EQ (p->getList().selectedIndex, -1);
    EXPECT_EQ (p->getPreviewText(), "Nothing selected");
    EXPECT_EQ (p->getSearchField().getText(), "");
    // Up from no selection goes to the first entry, not to the last.
    EXPECT_TRUE (rig.key (juce::KeyPress::upKey));
    EXPECT_EQ (p->getList().selectedIndex, 0);
    rig.key (juce::KeyPress::downKey);
    rig.key (juce::KeyPress::downKey);
    rig.key (juce::KeyPress::downKey);
    for (int i = 0; i < names.size(); ++i)
        rig.key (juce::KeyPress::downKey);

    EXPECT_TRUE (rig.key (juce::KeyPress::returnKey));
    rig.settle (30);
    EXPECT_EQ (rig.popup(), nullptr);
    EXPECT_EQ (rig.ids ("inner"), juce::StringArray ({ "x" }));
}

TEST (GraphPopup, AnExistingIdInsertsThatNodeAndAFactoryPathANewOne)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PopupRig rig;
    // Kept to tell the node apart from a copy: after the insertion the same ID must still lead to
    // this very object.
    auto* spare = rig.network->getNodeWithId ("spare");

    auto* p = rig.openFor ("inner");
    ASSERT_NE (p, nullptr);
    p->setSearchText ("spare");
    EXPECT_EQ (rig.shown(), juce::StringArray ({ "spare" }));
    rig.key (juce::KeyPress::returnKey);
    rig.settle (30);
    // "inner" itself was selected, so the node is appended and lands behind "x".
    EXPECT_EQ (rig.ids ("inner"), juce::StringArray ({ "x", "spare" }));
    EXPECT_EQ (rig.network->getNodeWithId ("spare"), spare);

    // An exact name selects its entry among longer ones.
    p = rig.openFor ("inner");
    ASSERT_NE (p, nullptr);
    p->setSearchText ("math.add");
    EXPECT_EQ (p->getList().getSelectedId(), "math.add");
    rig.key (juce::KeyPress::returnKey);
    rig.settle (30);

    const auto list = rig.ids ("inner");
    ASSERT_EQ (list.size(), 3);
    // A factory path makes a new node under an ID the test does not know, so it is reached as the
    // third child, behind "x" and "spare".
    EXPECT_EQ (rig.network->getNodeWithId (list[2])->getFactoryPath(), "math.add");

    // Escape closes without inserting.
    p = rig.openFor ("inner");
    ASSERT_NE (p, nullptr);
    // Unlike Return, Escape is reported as not used, and the popup still goes away.
    EXPECT_FALSE (rig.key (juce::KeyPress::escapeKey));
    rig.settle (30);
    EXPECT_EQ (rig.popup(), nullptr);
    EXPECT_EQ (rig.ids ("inner").size(), 3);
}

TEST (GraphPopup, TagsFilterByTheirFactory)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PopupRig rig;
    auto* p = rig.openFor ("a");
    ASSERT_NE (p, nullptr);
    auto& tags = p->getTagList();
    // The tags stand in the order of the factory IDs, one for each, which lets the next step find
    // the "math" tag by index. An absent ID would give -1, for which the array yields null.
    ASSERT_EQ (tags.tags.size(), rig.network->getFactoryIds().size());

    auto* math = tags.tags[rig.network->getFactoryIds().indexOf ("math")];
    ASSERT_NE (math, nullptr);
    const int all = rig.shown().size();

    mivo::test::PeerEvents ev (rig.window);
    // Clicks that follow each other closely would count as a double click, so the test lets that
    // time pass before each one.
    ev.waitOutDoubleClick();
    ev.click (ev.centreOf (*math));
    EXPECT_EQ (p->getSearchField().getText(), "math");
    EXPECT_TRUE (math->active);
    // Looks at a tag other than "math": the second if "math" comes first, else the first. While
    // one tag is active the others drop to 0.2; with none active the value is 0.5, as the end of
    // the test checks.
    EXPECT_FLOAT_EQ (tags.tags.getFirst() == math ? tags.tags[1]->emphasis : tags.tags[0]->emphasis, 0.2f);

    for (const auto& n : rig.shown())
        EXPECT_TRUE (n.contains ("math")) << n;

    ev.waitOutDoubleClick();
    ev.click (ev.centreOf (*math));
    // A second click on the active tag takes its text out again, so the list returns to its
    // earlier length.
    EXPECT_EQ (p->getSearchField().getText(), "");
    EXPECT_EQ (rig.shown().size(), all);
    EXPECT_FLOAT_EQ (math->emphasis, 0.5f);
}

TEST (GraphPopup, HelpOpensOnlyFactoryPagesWithEscapedSegments)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PopupRig rig;
    auto gain = node ("core.gain", "loud");

    juce::StringArray opened;
    // The hook is a reference to state shared beyond this test, so the previous function is kept
    // and put back at the end. The replacement just records the addresses.
    auto& hook = KeyboardPopup::getBrowserHook();
    auto previous = hook;
    hook = [&] (const juce::URL& u) { opened.add (u.toString (true)); };

    auto* p = rig.openFor ("a", NodeClipboard::toText (gain));
    ASSERT_NE (p, nullptr);

    // The clipboard entry and the unused node have no page.
    EXPECT_TRUE (rig.key (juce::KeyPress::F1Key));
    rig.key (juce::KeyPress::downKey);
    EXPECT_TRUE (rig.key (juce::KeyPress::F1Key));
    EXPECT_TRUE (opened.isEmpty());

    p->setSearchText ("math.add");
    EXPECT_TRUE (rig.key (juce::KeyPress::F1Key));
    // One address in total also confirms that the two earlier presses added none.
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], juce::String (KeyboardPopup::documentationBaseUrl) + "/scriptnode/list/math/add.html");

    // The address is one argument of the browser process, so only the URL's own escaping applies.
    EXPECT_EQ (KeyboardPopup::getHelpUrl ("a b.\"c;$(x)").toString (true),
               juce::String (KeyboardPopup::documentationBaseUrl) + "/scriptnode/list/a%20b/%22c%3B$(x).html");
    hook = previous;
}

TEST (GraphPopup, ThePreviewBuildsItsOwnNodeAndLeavesANodeOfTheSameIdAlone)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    // A plain GraphRig serves here because the test needs a node whose ID "add" matches the last
    // part of "math.add". The value 0.125 is a mark that would change if the preview reset or
    // replaced that node.
    GraphRig rig (node ("container.chain", "net", { mathNode ("add", "add", 0.125) }));
    rig.open();
    rig.settle();
    juce::SystemClipboard::copyTextToClipboard ("");
    auto* existing = rig.network->getNodeWithId ("add");
    auto* spare = rig.network->create ("math.mul", "spare");
    // Counted after "spare" has been created, so a later difference can't come from that node.
    const int numNodes = rig.network->nodes.size();

    rig.network->addToSelection (existing, 0);
    rig.graph->keyPressed (juce::KeyPress ('n'));
    rig.settle (30);
    auto* h = rig.window.viewport->getPopupHolder();
    auto* p = h != nullptr ? dynamic_cast<KeyboardPopup*> (h->getContent()) : nullptr;
    ASSERT_NE (p, nullptr);

    // Building the same preview three times would expose a node that one round leaves behind for
    // the next.
    for (int round = 0; round < 3; ++round)
    {
        p->setSearchText ("math.add");
        // Builds the preview at once, so its node can be examined before the loop has run.
        p->updatePreviewNow();
        auto* creator = p->getPreviewCreator();
        ASSERT_NE (creator, nullptr);
        ASSERT_NE (creator->getNode(), nullptr);
        EXPECT_NE (creator->getNode(), existing);
        EXPECT_EQ (creator->getNode()->getFactoryPath(), "math.add");
        rig.settle (100);
    }

    // The picture came after the delay; the real node kept its value and the network its list.
    EXPECT_TRUE (p->getPreviewImage().isValid());
    EXPECT_DOUBLE_EQ ((double) existing->getParameterFromIndex (0)->getValue(), 0.125);
    EXPECT_EQ (rig.network->nodes.size(), numNodes);
    EXPECT_EQ (rig.network->getNodeWithId ("add"), existing);

    // An entry naming an existing node previews that node itself.
    p->setSearchText ("spare");
    rig.settle (30);
    ASSERT_NE (p->getPreviewCreator(), nullptr);
    EXPECT_EQ (p->getPreviewCreator()->getNode(), spare);
}

TEST (GraphPopup, AClipboardClaimingHugeSizesIsNotDecoded)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PopupRig rig;
    // The text declares a size of 2000000000 but carries eight characters after the dot.
    auto* p = rig.openFor ("a", "ScriptNode2000000000.AAAAAAAA");
    ASSERT_NE (p, nullptr);

    const auto& entries = p->getList().entries;
    ASSERT_FALSE (entries.isEmpty());
    // Such text still gets its entry at the top of the list, so the Return below has an entry to
    // act on.
    EXPECT_EQ (entries[0].type, KeyboardPopup::Entry::Clipboard);
    EXPECT_EQ (entries[0].displayName, "");

    // Return on it closes without inserting anything.
    rig.key (juce::KeyPress::returnKey);
    rig.settle (30);
    EXPECT_EQ (rig.popup(), nullptr);
    EXPECT_EQ (rig.ids ("net"), juce::StringArray ({ "a", "b", "inner" }));
}

TEST (GraphPopup, AnUnusedNodeCanBeDeletedFromTheList)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    PopupRig rig;
    auto* p = rig.openFor ("a");
    ASSERT_NE (p, nullptr);
    p->setSearchText ("spare");
    ASSERT_EQ (rig.shown(), juce::StringArray ({ "spare" }));

    auto* item = p->getList().getItem (0);
    // The button depends on the kind of entry: it shows for an unused node and is hidden for a
    // factory path.
    EXPECT_TRUE (item->deleteButton.isVisible());
    p->setSearchText ("math.add");
    EXPECT_FALSE (p->getList().getItem (0)->deleteButton.isVisible());

    p->setSearchText ("spare");
    mivo::test::PeerEvents ev (rig.window);
    ev.waitOutDoubleClick();
    // The row is fetched again, because two searches have changed the list since item was taken.
    ev.click (ev.centreOf (p->getList().getItem (0)->deleteButton));
    rig.settle (30);

    // The click deletes the node from the network, and the open popup drops its entry without
    // being opened again.
    EXPECT_EQ (rig.network->getNodeWithId ("spare"), nullptr);
    for (const auto& e : p->getList().entries)
        EXPECT_NE (e.id, "spare");
}
