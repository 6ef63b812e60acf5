/*
 * Checks the conversion of value trees to JSON-like vars and back, and helpers that walk trees,
 * compare their identity and make them fit for XML. A tree whose children share one type becomes
 * an object with "ChildId" and "Children"; with mixed types each child becomes a key named by its
 * type. The tests build small trees, compare the var's keys or JSON text, then convert back and
 * compare with isEquivalentTo. They also pin down what is lost on the way, and how cyclic, very
 * deep or invalid input ends.
 */
#include <gtest/gtest.h>

#include "toolkit/valuetree/ValueTreeConverters.h"

#include <cmath>
#include <limits>

using namespace mivo::ValueTreeConverters;
using juce::Identifier;
using juce::ValueTree;
using juce::var;

namespace
{
// Makes a tree with at most one property. Without a property name the tree stays empty, which
// several tests need as a special case.
ValueTree item(const char* type, const char* prop = nullptr, var value = {})
{
    ValueTree t { Identifier(type) };

    if (prop != nullptr)
        t.setProperty(prop, value, nullptr);

    return t;
}

// Lists the keys in their stored order, so a comparison checks order as well as presence. A var
// that holds no object gives an empty list.
juce::StringArray keysOf(const var& v)
{
    juce::StringArray keys;

    if (auto* o = v.getDynamicObject())
        for (const auto& nv : o->getProperties())
            keys.add(nv.name.toString());

    return keys;
}

var parse(const char* json)
{
    return juce::JSON::parse(juce::String(json));
}

// The second argument puts everything on one line, which lets the tests compare against literal
// strings.
juce::String toJson(const var& v)
{
    return juce::JSON::toString(v, true);
}
} // namespace

TEST(ValueTreeConverters, ChildrenOfOneTypeUseTheListForm)
{
    ValueTree root("Root");
    root.setProperty("a", 1, nullptr);
    root.appendChild(item("Item", "x", 1), nullptr);
    root.appendChild(item("Item", "x", 2), nullptr);

    const auto v = valueTreeToVar(root);
    EXPECT_EQ(toJson(v), R"({"a": 1, "ChildId": "Item", "Children": [{"x": 1}, {"x": 2}]})");
    EXPECT_EQ(keysOf(v), juce::StringArray({ "a", "ChildId", "Children" }));

    // The var doesn't hold the root's type, so the caller must name it. With false, the var itself
    // is the tree, not an object that holds the tree under that name.
    const auto back = varToValueTree(v, "Root", false);
    EXPECT_TRUE(back.isEquivalentTo(root)) << back.toXmlString();
}

TEST(ValueTreeConverters, MixedChildrenBecomeKeysNamedByType)
{
    ValueTree root("Root");
    root.appendChild(item("A", "x", 1), nullptr);
    root.appendChild(item("B", "y", 2), nullptr);

    // Two different types rule out the list form, as "ChildId" can name just one.
    const auto v = valueTreeToVar(root);
    EXPECT_EQ(toJson(v), R"({"A": {"x": 1}, "B": {"y": 2}})");

    const auto back = varToValueTree(v, "Root", false);
    EXPECT_TRUE(back.isEquivalentTo(root)) << back.toXmlString();
}

TEST(ValueTreeConverters, EmptyChildren)
{
    // Mixed: the empty child is an empty object and comes back as an empty child.
    {
        ValueTree root("Root");
        root.appendChild(item("A", "x", 1), nullptr);
        root.appendChild(item("B"), nullptr);

        const auto v = valueTreeToVar(root);
        EXPECT_EQ(toJson(v), R"({"A": {"x": 1}, "B": {}})");
        EXPECT_TRUE(varToValueTree(v, "Root", false).isEquivalentTo(root));
    }

    // List form: the empty Item sits outside "Children" and comes back as a property.
    {
        ValueTree root("Root");
        root.appendChild(item("Item", "x", 1), nullptr);
        root.appendChild(item("Item"), nullptr);
        root.appendChild(item("Item", "x", 3), nullptr);

        // Of the three children, the empty one becomes the key "Item" ahead of "ChildId", and the
        // other two fill the array. On the way back only the array gives children, so two remain
        // and this round trip isn't exact.
        const auto v = valueTreeToVar(root);
        EXPECT_EQ(toJson(v), R"({"Item": {}, "ChildId": "Item", "Children": [{"x": 1}, {"x": 3}]})");

        const auto back = varToValueTree(v, "Root", false);
        EXPECT_EQ(back.getNumChildren(), 2);
        ASSERT_TRUE(back.hasProperty("Item"));
        // With "ChildId" present, a key that holds an object stays a property. Without it, as in
        // the mixed form above, the same key would become a child.
        EXPECT_NE(back["Item"].getDynamicObject(), nullptr);
    }
}

TEST(ValueTreeConverters, PropertiesKeepTheirValuesAndOrder)
{
    ValueTree t("T");
    t.setProperty("s", "text", nullptr);
    t.setProperty("d", 0.25, nullptr);
    t.setProperty("b", true, nullptr);
    t.setProperty("arr", juce::Array<var> { 1, "two" }, nullptr);
    // The cast applies before the shift, which would overflow a 32-bit int. The value,
    // 1099511627776, must come back as an int64 and not as a double.
    t.setProperty("i64", (juce::int64) 1 << 40, nullptr);

    const auto v = valueTreeToVar(t);
    EXPECT_EQ(keysOf(v), juce::StringArray({ "s", "d", "b", "arr", "i64" }));
    EXPECT_TRUE(v["s"].isString());
    EXPECT_TRUE(v["d"].isDouble());
    EXPECT_TRUE(v["b"].isBool());
    EXPECT_TRUE(v["arr"].isArray());
    EXPECT_TRUE(v["i64"].isInt64());
    EXPECT_EQ(v["i64"], var((juce::int64) 1 << 40));

    // A tree without children is a plain object; its type is not stored.
    EXPECT_FALSE(v.hasProperty("type"));
    EXPECT_FALSE(v.hasProperty("T"));
}

TEST(ValueTreeConverters, ListKeysReplacePropertiesOfTheSameName)
{
    ValueTree root("Root");
    root.setProperty("Children", 5, nullptr);
    root.setProperty("z", 1, nullptr);
    root.appendChild(item("Item", "x", 1), nullptr);

    const auto v = valueTreeToVar(root);
    // The property "Children" with the value 5 is gone, and the array stands at the end, not in
    // the property's old first place. So a tree with such a property loses it in the list form.
    EXPECT_EQ(keysOf(v), juce::StringArray({ "z", "ChildId", "Children" }));
    EXPECT_TRUE(v["Children"].isArray());
}

TEST(ValueTreeConverters, InvalidTreeGivesEmptyObject)
{
    const auto v = valueTreeToVar(ValueTree());
    // The result is an object without keys, not a void var, so callers can read it like any other.
    ASSERT_NE(v.getDynamicObject(), nullptr);
    EXPECT_EQ(v.getDynamicObject()->getProperties().size(), 0);
}

TEST(ValueTreeConverters, NestedRoundTrip)
{
    // Both forms occur in one tree: the root has children of two types and uses keys, while
    // Modules holds three Module children and uses the list.
    ValueTree root("Preset");
    root.setProperty("Version", "1.0", nullptr);
    ValueTree modules("Modules");
    for (int i = 0; i < 3; ++i)
    {
        ValueTree m("Module");
        m.setProperty("ID", "m" + juce::String(i), nullptr);
        ValueTree params("Params");
        params.setProperty("Gain", -6.0 * i, nullptr);
        params.appendChild(item("Curve", "points", "abc"), nullptr);
        m.appendChild(params, nullptr);
        modules.appendChild(m, nullptr);
    }
    root.appendChild(modules, nullptr);
    root.appendChild(item("Meta", "Author", "me"), nullptr);

    const auto v = valueTreeToVar(root);
    const auto back = varToValueTree(v, "Preset", false);
    EXPECT_TRUE(back.isEquivalentTo(root)) << back.toXmlString();

    // Through JSON text as scripts and stored state use it.
    const auto viaJson = varToValueTree(parse(toJson(v).toRawUTF8()), "Preset", false);
    EXPECT_TRUE(viaJson.isEquivalentTo(root)) << viaJson.toXmlString();
}

TEST(ValueTreeConverters, VarToTreeRules)
{
    // Arrays without "ChildId" become an empty child: their elements are lost.
    auto t = varToValueTree(parse(R"({"k": [1, 2, 3], "n": 5, "o": {"p": "q"}})"), "Root", false);
    // The plain number becomes an attribute, while the array and the object both become children
    // named by their keys.
    EXPECT_EQ(t.toXmlString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              R"(<Root n="5"><k/><o p="q"/></Root>)");

    // Non-object elements of "Children" give empty children; a missing "Children" gives none.
    t = varToValueTree(parse(R"({"ChildId": "E", "Children": [{"a": 1}, 7, "s"], "x": 2})"), "L", false);
    EXPECT_EQ(t.toXmlString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              R"(<L x="2"><E a="1"/><E/><E/></L>)");

    t = varToValueTree(parse(R"({"ChildId": "E", "x": 2})"), "L", false);
    EXPECT_EQ(t.getNumChildren(), 0);
    // Just x counts as a property: "ChildId" is taken as part of the list form and isn't copied to
    // the tree.
    EXPECT_EQ(t.getNumProperties(), 1);

    // Not an object at all.
    for (const var& v : { var(), var(3), var("text"), parse("[1, 2]") })
    {
        t = varToValueTree(v, "X", false);
        EXPECT_EQ(t.getType(), Identifier("X"));
        EXPECT_EQ(t.getNumProperties() + t.getNumChildren(), 0);
    }
}

TEST(ValueTreeConverters, NamedChild)
{
    const auto v = parse(R"({"Root": {"a": 1}, "Other": {"b": 2}})");
    // With true, the tree is read from the member called "Root", so the content of "Other" beside
    // it must not appear.
    auto t = varToValueTree(v, "Root", true);
    EXPECT_EQ(t.getType(), Identifier("Root"));
    EXPECT_EQ(t["a"], var(1));
    EXPECT_FALSE(t.hasProperty("b"));

    t = varToValueTree(v, "Missing", true);
    // A missing member still gives a valid, empty tree of the requested type, so the type alone
    // doesn't tell whether the member was found.
    EXPECT_EQ(t.getType(), Identifier("Missing"));
    EXPECT_EQ(t.getNumProperties() + t.getNumChildren(), 0);
}

TEST(ValueTreeConverters, EmptyChildIdGivesNoUntypedChildren)
{
    // An empty "ChildId" leaves the array's elements without a type, so they are dropped, while
    // the ordinary property x is kept.
    const auto t = varToValueTree(parse(R"({"ChildId": "", "Children": [{"a": 1}], "x": 1})"), "L", false);
    EXPECT_EQ(t.getNumChildren(), 0);
    EXPECT_EQ(t["x"], var(1));
}

TEST(ValueTreeConverters, ObjectsContainingThemselvesStop)
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    juce::DynamicObject::Ptr inner = new juce::DynamicObject();
    o->setProperty("v", 1);
    // Two cycles are built: o holds itself directly, and again through inner.
    o->setProperty("self", var(o.get()));
    o->setProperty("inner", var(inner.get()));
    inner->setProperty("back", var(o.get()));
    inner->setProperty("w", 2);

    // The conversion enters o, meets it again under "self" and under inner's "back", and leaves an
    // empty child in both places. The values v and w around them are still converted.
    const auto t = varToValueTree(var(o.get()), "Root", false);
    EXPECT_EQ(t.toXmlString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              R"(<Root v="1"><self/><inner w="2"><back/></inner></Root>)");

    // A shared (not cyclic) object is converted everywhere it appears.
    juce::DynamicObject::Ptr shared = new juce::DynamicObject();
    shared->setProperty("s", 1);
    juce::DynamicObject::Ptr twice = new juce::DynamicObject();
    twice->setProperty("A", var(shared.get()));
    twice->setProperty("B", var(shared.get()));
    // The same object stands under A and B, but neither contains the other. Having been converted
    // once must therefore not be enough to stop; only an object inside itself is cut.
    const auto u = varToValueTree(var(twice.get()), "R", false);
    EXPECT_EQ(u.getChildWithName("A")["s"], var(1));
    EXPECT_EQ(u.getChildWithName("B")["s"], var(1));

    // Break the cycles so the objects can be freed.
    o->removeProperty("self");
    inner->removeProperty("back");
}

TEST(ValueTreeConverters, VeryDeepInputIsCut)
{
    var root(new juce::DynamicObject());
    // Copying the var copies a reference, so current starts at the root's own object and each step
    // hangs a new one below the last.
    var current = root;

    for (int i = 0; i < 5000; ++i)
    {
        var next(new juce::DynamicObject());
        current.getDynamicObject()->setProperty("c", next);
        current = next;
    }

    const auto t = varToValueTree(root, "R", false);
    int depth = 0;

    // Follows the first child down and counts the levels. A full conversion would give 5000, so
    // the upper bound proves a cut and the lower one that reasonable depths survive. The exact
    // limit is left open.
    for (auto n = t; n.getNumChildren() > 0; n = n.getChild(0))
        ++depth;

    EXPECT_GT(depth, 100);
    EXPECT_LT(depth, 5000);
}

TEST(ValueTreeConverters, ForEachTreeVisitsDepthFirstAndStops)
{
    ValueTree root("R");
    ValueTree a("A"), b("B");
    a.appendChild(item("A1"), nullptr);
    a.appendChild(item("A2"), nullptr);
    b.appendChild(item("B1"), nullptr);
    root.appendChild(a, nullptr);
    root.appendChild(b, nullptr);

    juce::StringArray order;
    // A visitor that returns false lets the walk go on. The walk's own result is false when no
    // visit stopped it.
    EXPECT_FALSE(forEachTree(root, [&](ValueTree& t) { order.add(t.getType().toString()); return false; }));
    EXPECT_EQ(order, juce::StringArray({ "R", "A", "A1", "A2", "B", "B1" }));

    order.clear();
    // Returning true at A2 ends the whole walk, not just the branch of A, so B and B1 are never
    // reached.
    EXPECT_TRUE(forEachTree(root, [&](ValueTree& t) { order.add(t.getType().toString()); return t.getType() == Identifier("A2"); }));
    EXPECT_EQ(order, juce::StringArray({ "R", "A", "A1", "A2" }));

    int visits = 0;
    EXPECT_TRUE(forEachTree(root, [&](ValueTree&) { ++visits; return true; }));
    EXPECT_EQ(visits, 1);

    // The visitor would return true at once, so false shows that it isn't called for an invalid
    // tree.
    EXPECT_FALSE(forEachTree(ValueTree(), [&](ValueTree&) { return true; }));

    // The visitor may change what it walks.
    EXPECT_FALSE(forEachTree(root, [](ValueTree& t) { t.removeAllChildren(nullptr); t.setProperty("seen", true, nullptr); return false; }));
    EXPECT_TRUE(root["seen"]);
    EXPECT_EQ(root.getNumChildren(), 0);
}

TEST(ValueTreeConverters, SameOrDescendant)
{
    ValueTree t("T");
    ValueTree c("C");
    ValueTree g("G");
    c.appendChild(g, nullptr);
    t.appendChild(c, nullptr);
    // Has the same type as t and is just as empty of properties, but is a separate tree.
    ValueTree stranger("T");

    EXPECT_TRUE(isSameOrDescendantOf(t, t));
    EXPECT_FALSE(isSameOrDescendantOf(t, c));
    EXPECT_TRUE(isSameOrDescendantOf(c, t));
    EXPECT_TRUE(isSameOrDescendantOf(g, t));
    EXPECT_FALSE(isSameOrDescendantOf(g, stranger));
    EXPECT_FALSE(isSameOrDescendantOf(t, stranger)); // equal content is not the same tree
    // Two invalid trees don't count as the same tree, and an invalid one is no descendant of a
    // valid one.
    EXPECT_FALSE(isSameOrDescendantOf(ValueTree(), ValueTree()));
    EXPECT_FALSE(isSameOrDescendantOf(ValueTree(), t));
    EXPECT_FALSE(isSameOrDescendantOf(t, ValueTree()));
}

TEST(ValueTreeConverters, NonFiniteNumbersAreWrittenAsZero)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    ValueTree root("Root");
    root.setProperty("a", nan, nullptr);
    root.setProperty("b", 0.5, nullptr);
    root.setProperty("c", "text", nullptr);
    // NaN and both infinities are spread over three levels, so the replacement has to reach
    // children and grandchildren too.
    auto child = item("Child", "d", -inf);
    child.appendChild(item("Grandchild", "e", inf), nullptr);
    root.appendChild(child, nullptr);

    const auto finite = withFiniteNumbers(root);
    // Comparing ValueTrees asks whether both refer to the same data, not whether their content is
    // equal.
    EXPECT_NE(finite, root) << "a copy, the given tree stays as it was";
    EXPECT_TRUE(std::isnan((double) root["a"]));
    EXPECT_EQ((double) finite["a"], 0.0);
    EXPECT_EQ((double) finite["b"], 0.5);
    EXPECT_EQ(finite["c"].toString(), "text");
    EXPECT_EQ((double) finite.getChild(0)["d"], 0.0);
    EXPECT_EQ((double) finite.getChild(0).getChild(0)["e"], 0.0);

    auto xml = createFiniteXml(root);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("a"), "0.0");
    EXPECT_EQ(xml->getChildElement(0)->getChildElement(0)->getStringAttribute("e"), "0.0");

    // A finite tree is handed back as it is.
    const auto plain = item("Plain", "x", 1.5);
    // Equality here means the very same tree, so nothing was copied. A caller who changes the
    // result may therefore change the tree that was passed in.
    EXPECT_EQ(withFiniteNumbers(plain), plain);
    EXPECT_EQ(createFiniteXml(plain)->toString(), plain.createXml()->toString());
    // An invalid tree gives a null pointer, so the result must be checked before use.
    EXPECT_EQ(createFiniteXml(ValueTree()), nullptr);
}

TEST(ValueTreeConverters, FiniteXmlHoldsOnlyWhatXmlCanCarry)
{
    // Arrays and objects as their JSON text, beside a NaN made finite.
    ValueTree lists("Lists");
    lists.setProperty("items", juce::Array<juce::var> { 1, "two" }, nullptr);
    auto* object = new juce::DynamicObject();
    object->setProperty("k", 5);
    // The var shares ownership of the object by reference count, so the raw pointer needs no
    // delete.
    lists.setProperty("object", juce::var(object), nullptr);
    lists.setProperty("nan", std::numeric_limits<double>::quiet_NaN(), nullptr);
    ValueTree root("Root");
    root.appendChild(lists, nullptr);

    auto xml = createFiniteXml(root);
    ASSERT_NE(xml, nullptr);
    const auto* element = xml->getChildByName("Lists");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getStringAttribute("items"), "[1, \"two\"]");
    // Parsing the attribute again checks the content without depending on how the JSON text is
    // spaced.
    EXPECT_EQ(juce::JSON::parse(element->getStringAttribute("object"))["k"], juce::var(5));
    EXPECT_EQ(element->getStringAttribute("nan"), "0.0");
    EXPECT_TRUE(root.getChild(0)["items"].isArray()) << "the given tree stays as it was";

    // Names that are no XML names make no document at all.
    struct Case
    {
        const char* type;
        const char* property;
    };

    // The first case has a bad type, starting with a digit; the others have a bad property name,
    // with a space or a "<".
    for (const auto& c : { Case { "1Type", "a" }, Case { "Type", "bad name" }, Case { "Type", "<" } })
    {
        ValueTree bad(c.type);
        bad.setProperty(c.property, 1, nullptr);
        ValueTree parent("Parent");
        // The bad tree sits below a valid parent, so one unusable name further down is enough to
        // give null for the whole document.
        parent.appendChild(bad, nullptr);
        EXPECT_EQ(createFiniteXml(parent), nullptr) << c.type << " / " << c.property;
    }
}
