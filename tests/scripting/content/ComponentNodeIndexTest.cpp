/*
 * Holds an index that finds component nodes by id to the answers of a plain depth-first search
 * over the same tree. searchDepthFirst is the reference, and expectSameAsSearch compares both for
 * a fixed list of ids. The tests edit the tree while the index follows it, replace the tree, or
 * move nodes through the index itself. Some look ids up between two changes and some do not, since
 * the index must answer correctly in both cases. A large set of ids covers growth and gaps.
 */
#include "scripting/content/ComponentNodeIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

using mivo::ScriptingApi::ComponentNodeIndex;

namespace
{
/** What the index must answer: the first node with that "id" in a depth-first walk. */
juce::ValueTree searchDepthFirst(const juce::ValueTree& node, const juce::String& id)
{
    // Without the hasProperty check a node that has no id would match a search for "", since a
    // missing property reads as an empty text. The comparison is by text, so the number 5 is found
    // as "5".
    if (node.hasProperty("id") && node["id"].toString() == id)
        return node;

    // Children come after their parent and in order, and the first hit ends the walk; this decides
    // which of two equal ids wins.
    for (int i = 0; i < node.getNumChildren(); ++i)
        if (auto found = searchDepthFirst(node.getChild(i), id); found.isValid())
            return found;

    return {};
}

juce::ValueTree component(const juce::String& id)
{
    juce::ValueTree c("Component");
    c.setProperty("id", id, nullptr);
    return c;
}

/** Root
      A
        B
          C
      D
      E (no id)
        F          */
juce::ValueTree makeTree()
{
    auto root = juce::ValueTree("ContentProperties");
    auto a = component("A");
    auto b = component("B");
    b.appendChild(component("C"), nullptr);
    a.appendChild(b, nullptr);
    root.appendChild(a, nullptr);
    root.appendChild(component("D"), nullptr);
    juce::ValueTree e("Component");
    e.appendChild(component("F"), nullptr);
    root.appendChild(e, nullptr);
    return root;
}

// G, X, the empty id and 5 are not in makeTree. They turn up only in later changes, and until then
// both sides must answer with an invalid tree.
const char* const allIds[] = { "A", "B", "C", "D", "F", "G", "X", "", "5" };

void expectSameAsSearch(const ComponentNodeIndex& index, const juce::ValueTree& root, const char* step)
{
    // Equality of ValueTrees means the same node, not equal content, so a wrong pick among nodes
    // with the same id fails here.
    for (auto* id : allIds)
        EXPECT_EQ(index.find(id), searchDepthFirst(root, id)) << step << ": id \"" << id << "\"";
}
} // namespace

TEST(ComponentNodeIndex, AnswersAsADepthFirstSearchWhateverTheTreeGoesThrough)
{
    struct Step
    {
        const char* name;
        std::function<void(juce::ValueTree&)> change;
    };

    // Each step works on the tree that the one before left, so the positions depend on the order.
    // The root's children are A, E, G once D has moved and E, G, B, A after the reordering. "An id
    // renamed" therefore gives E, which had no id, the id G, ahead of the node already called G.
    const Step steps[] = {
        { "nothing changed", [](juce::ValueTree&) {} },
        { "a node appended", [](juce::ValueTree& r) { r.appendChild(component("G"), nullptr); } },
        { "a subtree appended", [](juce::ValueTree& r) {
              auto x = component("X");
              x.appendChild(component("5"), nullptr);
              r.getChild(1).appendChild(x, nullptr);
          } },
        { "a node moved under another (parentComponent)", [](juce::ValueTree& r) {
              // The variable d keeps the node and its subtree alive between the removal and the
              // appending.
              auto d = r.getChild(1);
              r.removeChild(d, nullptr);
              r.getChild(0).getChild(0).appendChild(d, nullptr);
          } },
        { "an equal id appended later in the walk", [](juce::ValueTree& r) { r.appendChild(component("B"), nullptr); } },
        { "an equal id inserted earlier in the walk", [](juce::ValueTree& r) { r.addChild(component("C"), 0, nullptr); } },
        { "the first of two equal ids removed", [](juce::ValueTree& r) { r.removeChild(0, nullptr); } },
        { "children reordered", [](juce::ValueTree& r) { r.moveChild(0, r.getNumChildren() - 1, nullptr); } },
        { "an id renamed", [](juce::ValueTree& r) { r.getChild(0).setProperty("id", "G", nullptr); } },
        { "an id removed", [](juce::ValueTree& r) { r.getChild(0).removeProperty("id", nullptr); } },
        { "an id given to a node without one", [](juce::ValueTree& r) {
              for (auto child : r)
                  if (! child.hasProperty("id"))
                      child.setProperty("id", "", nullptr);
          } },
        { "a number as id", [](juce::ValueTree& r) { r.appendChild(juce::ValueTree("Component").setProperty("id", 5, nullptr), nullptr); } },
        { "a subtree removed", [](juce::ValueTree& r) { r.removeChild(r.getNumChildren() - 1, nullptr); } },
        { "a property that is no id", [](juce::ValueTree& r) { r.getChild(0).setProperty("x", 10, nullptr); } },
        { "every child removed", [](juce::ValueTree& r) { r.removeAllChildren(nullptr); } },
    };

    auto root = makeTree();
    ComponentNodeIndex index;
    index.setTree(root);

    for (const auto& s : steps)
    {
        s.change(root);
        expectSameAsSearch(index, root, s.name);
    }
}

TEST(ComponentNodeIndex, FindsIdsByTheirTextNotTheirStorage)
{
    // Ids that share their start, differ in one multi-byte character or only in case, and one
    // given twice; every lookup uses a text of its own storage.
    auto utf8 = [](const char* bytes) { return juce::String(juce::CharPointer_UTF8(bytes)); };
    // Knob1 is stored at positions 1 and 6. The lookups include texts that are longer or shorter
    // than a stored one or differ in case, so an index that compares less than the whole text
    // gives itself away.
    const char* const stored[] = { "Knob", "Knob1", "Knob10", "knob", "\xc3\x84rger", "\xc3\xa4rger", "Knob1", "" };
    const char* const asked[] = { "Knob", "Knob1", "Knob10", "Knob100", "knob", "KNOB", "\xc3\x84rger", "\xc3\xa4rger",
                                  "\xc3\x84rgerlich", "rger", "", "Kno" };

    auto root = juce::ValueTree("ContentProperties");
    ComponentNodeIndex index;
    index.setTree(root);

    for (auto* id : stored)
        root.appendChild(component(utf8(id)), nullptr);

    for (auto* id : asked)
    {
        const auto text = utf8(id);
        EXPECT_EQ(index.find(text), searchDepthFirst(root, text)) << "id \"" << text << "\"";
        EXPECT_EQ(index.find(text).isValid(), std::any_of(std::begin(stored), std::end(stored), [&](const char* s) { return utf8(s) == text; }))
            << "id \"" << text << "\"";
    }

    EXPECT_EQ(index.find(utf8("Knob1")), root.getChild(1)) << "the first of two equal ids";
}

TEST(ComponentNodeIndex, FollowsChangesMadeBetweenLookupsAndAReplacedTree)
{
    auto root = makeTree();
    ComponentNodeIndex index;
    index.setTree(root);

    // Changes one after another without a lookup in between, then one lookup.
    root.getChild(0).setProperty("id", "Z", nullptr);
    root.appendChild(component("A"), nullptr);
    root.getChild(1).removeProperty("id", nullptr);
    // The root now holds Z, the former D without an id, E and the new A, so A must be found at the
    // end and D nowhere.
    expectSameAsSearch(index, root, "after three changes");
    EXPECT_EQ(index.find("A"), root.getChild(root.getNumChildren() - 1));

    auto other = makeTree();
    index.setTree(other);
    expectSameAsSearch(index, other, "another tree");
    // The current tree has no G, so a hit could come only from the tree that was replaced.
    root.appendChild(component("G"), nullptr);
    EXPECT_FALSE(index.find("G").isValid()) << "the old tree is no longer followed";

    index.setTree({});
    EXPECT_FALSE(index.find("A").isValid());
}

TEST(ComponentNodeIndex, MovesANodeAsRemovingAndAppendingItWould)
{
    using Pick = std::function<juce::ValueTree(juce::ValueTree&, juce::ValueTree& outside)>;

    struct Move
    {
        const char* name;
        Pick node, newParent;
    };

    // Besides plain moves there are odd ones: D already sits under the root and goes from A, D, E
    // to A, E, D; nodes enter from or leave for a tree the index does not follow; and the target
    // for A lies within A itself.
    const Move moves[] = {
        { "D under C", [](auto& r, auto&) { return r.getChild(1); }, [](auto& r, auto&) { return r.getChild(0).getChild(0).getChild(0); } },
        { "C to the root", [](auto& r, auto&) { return r.getChild(0).getChild(0).getChild(0); }, [](auto& r, auto&) { return r; } },
        { "B and its child under D", [](auto& r, auto&) { return r.getChild(0).getChild(0); }, [](auto& r, auto&) { return r.getChild(1); } },
        { "F from a node without id to A", [](auto& r, auto&) { return r.getChild(2).getChild(0); }, [](auto& r, auto&) { return r.getChild(0); } },
        { "D to the end of the parent it has", [](auto& r, auto&) { return r.getChild(1); }, [](auto& r, auto&) { return r; } },
        { "a node of another tree joins", [](auto&, auto& o) { return o.getChild(0); }, [](auto& r, auto&) { return r.getChild(1); } },
        { "a node leaves for another tree", [](auto& r, auto&) { return r.getChild(0).getChild(0); }, [](auto&, auto& o) { return o; } },
        { "a detached node joins", [](auto&, auto&) { return component("G"); }, [](auto& r, auto&) { return r.getChild(0); } },
        { "A under its own child", [](auto& r, auto&) { return r.getChild(0); }, [](auto& r, auto&) { return r.getChild(0).getChild(0); } },
    };

    struct Before
    {
        const char* name;
        std::function<void(juce::ValueTree&)> change;
        // False leaves out both checks ahead of the move, so moveNode meets an index that has not
        // been asked for anything yet.
        bool lookUp;
    };

    // The picks go by position. With B added at index 0, getChild(1) is A and not D, and some
    // picks give an invalid node, so the names of the moves no longer fit. What counts is that
    // both trees end up alike.
    const Before befores[] = {
        { "looked up", [](juce::ValueTree&) {}, true },
        { "an equal id of the moved node's subtree elsewhere", [](juce::ValueTree& r) { r.appendChild(component("C"), nullptr); }, true },
        { "an equal id of a node first in the walk", [](juce::ValueTree& r) { r.addChild(component("B"), 0, nullptr); }, true },
        { "never looked up", [](juce::ValueTree&) {}, false },
        { "an id renamed since the last lookup", [](juce::ValueTree& r) { r.getChild(1).setProperty("id", "X", nullptr); }, false },
    };

    auto makeOutside = [] {
        juce::ValueTree o("Other");
        auto x = component("X");
        x.appendChild(component("5"), nullptr);
        o.appendChild(x, nullptr);
        return o;
    };

    for (const auto& before : befores)
    {
        for (const auto& move : moves)
        {
            const auto step = juce::String(move.name) + ", " + before.name;

            // The same change on a tree without an index, by removing and appending.
            auto expected = makeTree();
            auto expectedOutside = makeOutside();
            before.change(expected);
            // Both nodes are picked before anything is removed, since a removal would shift the
            // positions. A detached node has an invalid parent, on which removeChild does nothing.
            auto plainNode = move.node(expected, expectedOutside);
            auto plainParent = move.newParent(expected, expectedOutside);
            plainNode.getParent().removeChild(plainNode, nullptr);
            plainParent.appendChild(plainNode, nullptr);

            auto root = makeTree();
            auto outside = makeOutside();
            ComponentNodeIndex index;
            index.setTree(root);

            if (before.lookUp)
                expectSameAsSearch(index, root, "before the change");

            before.change(root);

            if (before.lookUp)
                expectSameAsSearch(index, root, "before the move");

            index.moveNode(move.node(root, outside), move.newParent(root, outside));

            // The two trees are built separately and share no nodes, so they are compared by their
            // XML text, which also covers order and nesting.
            EXPECT_EQ(root.toXmlString(), expected.toXmlString()) << step;
            EXPECT_EQ(outside.toXmlString(), expectedOutside.toXmlString()) << step;
            expectSameAsSearch(index, root, step.toRawUTF8());

            // The index keeps following the tree after a move.
            root.getChild(0).appendChild(component("G"), nullptr);
            root.getChild(root.getNumChildren() - 1).setProperty("id", "5", nullptr);
            expectSameAsSearch(index, root, (step + ", then changed").toRawUTF8());
        }
    }
}

TEST(ComponentNodeIndex, KeepsAnsweringThroughManyIdsAddedRemovedAndAddedAgain)
{
    // More ids than an interface usually has, so that the index grows, and removals that leave
    // gaps later additions and lookups must see past.
    constexpr int numIds = 600;
    auto root = juce::ValueTree("ContentProperties");
    ComponentNodeIndex index;
    index.setTree(root);
    EXPECT_FALSE(index.find("K0").isValid());

    const auto idOf = [](int i) { return "K" + juce::String(i); };

    const auto expectAll = [&](const char* step) {
        // The ten ids past the end, K600 to K609, are never added and must not be found.
        for (int i = 0; i < numIds + 10; ++i)
        {
            const auto id = idOf(i);
            EXPECT_EQ(index.find(id), searchDepthFirst(root, id)) << step << ": id \"" << id << "\"";
        }
    };

    for (int i = 0; i < numIds; ++i)
        root.appendChild(component(idOf(i)), nullptr);

    expectAll("all added");

    // Going backwards keeps the positions still to visit unchanged. Child i is the node "K" + i
    // here, so K0, K3, K6 and so on stay, 200 of the 600.
    for (int i = root.getNumChildren(); --i >= 0;)
        if (i % 3 != 0)
            root.removeChild(i, nullptr);

    expectAll("two in three removed");

    // Brings back K1, K4, K7 and so on at the end, while K2, K5 and the like stay missing.
    for (int i = 0; i < numIds; ++i)
        if (i % 3 == 1)
            root.appendChild(component(idOf(i)), nullptr);

    expectAll("some added again");

    // An id already held: the first in the walk stays the answer.
    root.appendChild(component(idOf(3)), nullptr);
    expectAll("an equal id added");

    root.removeAllChildren(nullptr);
    expectAll("all removed");

    // Adds K0, K7 and so on up to K595, 86 ids; the others must stay absent although the index
    // once held them.
    for (int i = 0; i < numIds; i += 7)
        root.appendChild(component(idOf(i)), nullptr);

    expectAll("added to an emptied index");
}
