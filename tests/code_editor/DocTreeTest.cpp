/*
 * Checks the path from a document edit to a visible outline: a builder makes a new item tree on
 * each change, tells its listeners, and the view turns the tree into rows. A builder with a tree
 * set by the test covers paths, notification and row handling without any parsing. The fold range
 * builder is then run on brace code and on Markdown to check which ranges become items and how
 * they nest.
 */
#include "code_editor/languages/LanguageManager.h"
#include "code_editor/languages/MarkdownLanguageManager.h"
#include "code_editor/maps/DocTreeView.h"
#include "code_editor/maps/FoldRangeTreeBuilder.h"
#include "DocumentFixture.h"

namespace mcl::test
{
namespace
{
/** A builder whose tree is set by the test. */
struct ListedBuilder : public DocTreeBuilder
{
    using DocTreeBuilder::DocTreeBuilder;
    Item::Ptr createRootItem() override
    {
        // Counts builds apart from listener calls. With names {"B"} the tree is A[B[B1 B2]].
        ++builds;
        Item::Ptr root = new Item("A");
        for (auto& n : names)
        {
            Item::Ptr i = new Item(n);
            i->addChild(new Item(n + "1"));
            i->addChild(new Item(n + "2"));
            root->addChild(i);
        }
        return root;
    }
    // Changing the names does nothing by itself; the tests edit the document afterwards to cause
    // the rebuild that reads them.
    juce::StringArray names;
    int builds = 0;
};

struct CountingListener : public DocTreeBuilder::Listener
{
    void treeWasRebuilt(DocTreeBuilder::Item::Ptr) override { ++calls; }
    int calls = 0;
};

juce::String describe(const DocTreeBuilder::Item& item)
{
    // Writes children in brackets after their parent, so the nesting can be compared as one string
    // such as "A[B[B1 B2]]".
    juce::String s = item.name;
    if (!item.children.isEmpty())
    {
        juce::StringArray c;
        for (auto* child : item.children)
            c.add(describe(*child));
        s << "[" << c.joinIntoString(" ") << "]";
    }
    return s;
}

juce::String rows(juce::TreeView& tree)
{
    juce::StringArray r;
    // Lists only the rows now showing, so the sub-rows of a closed item are missing from the
    // result.
    for (int i = 0; i < tree.getNumRowsInTree(); ++i)
        r.add(tree.getItemOnRow(i)->getUniqueName());
    return r.joinIntoString("|");
}

TEST(DocTreeBuilder, PathsJoinTheNamesFromTheTop)
{
    DocTreeBuilder::Item::Ptr a = new DocTreeBuilder::Item("A");
    DocTreeBuilder::Item::Ptr b = new DocTreeBuilder::Item("B");
    DocTreeBuilder::Item::Ptr c = new DocTreeBuilder::Item("C");
    a->addChild(b);
    b->addChild(c);
    EXPECT_EQ(c->getPath(), juce::String("A::B::C"));
    EXPECT_EQ(a->getPath(), juce::String("A"));
    // A path is built from names alone, so siblings with the same name share one. It can't serve
    // as a unique key.
    DocTreeBuilder::Item::Ptr twin = new DocTreeBuilder::Item("C");
    b->addChild(twin);
    EXPECT_EQ(twin->getPath(), c->getPath());
}

TEST(DocTreeBuilder, EveryChangeRebuildsAndGoneListenersAreSkipped)
{
    juce::CodeDocument code;
    ListedBuilder builder(code);
    CountingListener a;
    auto b = std::make_unique<CountingListener>();
    builder.addListener(&a);
    builder.addListener(b.get());
    // Registered a second time on purpose: each rebuild then calls it twice, while the tree is
    // built only once.
    builder.addListener(&a);

    code.insertText(0, "x");
    EXPECT_EQ(builder.builds, 1);
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b->calls, 1);

    // Destroyed without being removed. The next rebuild has to skip it and still reach both
    // entries of the other listener, taking its calls from 2 to 4.
    b = nullptr;
    code.insertText(1, "y");
    EXPECT_EQ(a.calls, 4);

    // removing a listener registered twice removes both entries
    builder.removeListener(&a);
    code.deleteSection(0, 1);
    EXPECT_EQ(a.calls, 4);
    EXPECT_EQ(builder.builds, 3);
    ASSERT_NE(builder.getRoot(), nullptr);
}

TEST(DocTreeView, ShowsTheWholeTreeOpenWithoutItsRootAndFollowsRebuilds)
{
    juce::CodeDocument code;
    auto builder = std::make_unique<ListedBuilder>(code);
    // The view takes ownership of the builder below; this plain pointer stays usable for as long
    // as the view lives.
    auto* b = builder.get();
    DocTreeView view(std::move(builder));
    view.setSize(200, 300);
    auto& tree = view.getTreeView();
    EXPECT_EQ(tree.getNumRowsInTree(), 0);

    b->names = {"B", "C"};
    code.insertText(0, "x");
    // The root has no row of its own, but its name still begins each path.
    EXPECT_EQ(rows(tree), juce::String("A::B|A::B::B1|A::B::B2|A::C|A::C::C1|A::C::C2"));
    EXPECT_EQ(tree.getBounds(), view.getLocalBounds());

    // closing a row deletes its sub-rows; reopening creates them again in order
    auto* first = tree.getItemOnRow(0);
    first->setOpen(false);
    EXPECT_EQ(first->getNumSubItems(), 0);
    EXPECT_EQ(rows(tree), juce::String("A::B|A::C|A::C::C1|A::C::C2"));
    first->setOpen(true);
    EXPECT_EQ(rows(tree), juce::String("A::B|A::B::B1|A::B::B2|A::C|A::C::C1|A::C::C2"));

    // a rebuild opens everything again
    tree.getItemOnRow(0)->setOpen(false);
    b->names = {"D"};
    code.insertText(0, "y");
    EXPECT_EQ(rows(tree), juce::String("A::D|A::D::D1|A::D::D2"));
}

TEST(FoldRangeTreeBuilder, OutlinesTheNamedRangesOfALanguage)
{
    struct Braces : public LanguageManager
    {
        // Supplies only what the interface demands. Leaving the titles untouched shows what the
        // builder itself makes of them.
        juce::CodeTokeniser* createCodeTokeniser() override { return nullptr; }
        void processFoldTitle(juce::String&) override {}
    };
    juce::CodeDocument code;
    code.replaceAllContent("namespace dsp\n{\nclass Voice\n{\n    void start()\n    {\n        if (x)\n        {\n            y();\n        }\n    }\n};\n}\n");
    FoldRangeTreeBuilder builder(code, std::make_unique<Braces>());
    // The text was set before the builder existed, so no change reached it and the first build has
    // to be asked for.
    builder.rebuild();
    ASSERT_NE(builder.getRoot(), nullptr);
    // "namespace" and "class" are dropped from the titles, while the function keeps its whole
    // signature. The if block inside it gives no item.
    EXPECT_EQ(describe(*builder.getRoot()), juce::String("Document[dsp[Voice[void start()]]]"));
    // Line numbers count from zero: "class Voice" is the third line.
    EXPECT_EQ(builder.getRoot()->children[0]->children[0]->lineNumber, 2);

    juce::CodeDocument md;
    md.replaceAllContent("# Intro\ntext\n## Setup\nmore\n```\ncode\n```\n# Usage\nx");
    FoldRangeTreeBuilder headings(md, std::make_unique<MarkdownLanguageManager>());
    headings.rebuild();
    // "## Setup" nests under the heading before it, and "# Usage" returns to the top level. The
    // fenced code adds no item.
    EXPECT_EQ(describe(*headings.getRoot()), juce::String("Document[# Intro[## Setup] # Usage]"));
}
} // namespace
} // namespace mcl::test
