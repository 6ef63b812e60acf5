/*
 * Turns value trees into script objects and back, and prepares trees for text formats that cannot
 * hold every value. One direction keeps the path of open objects to cut cycles, the other chooses
 * between named keys and a "ChildId" / "Children" list. Both text helpers search with the shared
 * depth-first walk first and copy the tree only when something has to change, so the caller's tree
 * is not modified.
 */
#include "toolkit/valuetree/ValueTreeConverters.h"

#include "toolkit/identifiers/IdentifierTable.h"

#include <cmath>
#include <vector>

namespace mivo
{
namespace ValueTreeConverters
{
namespace
{
const juce::Identifier childIdKey = IdentifierTable::get("ChildId");
const juce::Identifier childrenKey = IdentifierTable::get("Children");

// Far deeper than any real state; it only stops runaway input.
constexpr int maxDepth = 512;

bool isEmptyTree(const juce::ValueTree& t)
{
    return t.getNumProperties() == 0 && t.getNumChildren() == 0;
}

// One conversion from script value to tree. It holds the recursion's state, so varToValueTree
// makes a new one for each call.
struct VarToTree
{
    // The objects on the path from the root: meeting one again means the object contains itself.
    std::vector<const juce::DynamicObject*> path;

    juce::ValueTree convert(const juce::var& value, const juce::Identifier& type)
    {
        juce::ValueTree tree(type);
        auto* object = value.getDynamicObject();

        // The path holds one entry per enclosing object, so its size is the current depth. A value
        // without an object, or one at the limit, still gives a tree of the right type, only
        // empty.
        if (object == nullptr || static_cast<int>(path.size()) >= maxDepth)
            return tree;

        // Compares identity, and only with enclosing objects: an object referenced twice side by
        // side is converted twice, while one that is its own ancestor ends here as an empty tree.
        for (auto* p : path)
            if (p == object)
                return tree;

        // Paired with the pop_back at the end; the early returns above come before it, so the path
        // stays balanced.
        path.push_back(object);
        const auto& properties = object->getProperties();

        // The list form that valueTreeToVar writes: "Children" elements become children of the
        // type named by "ChildId", and the remaining keys become properties whatever they hold.
        if (properties.contains(childIdKey))
        {
            const auto childType = properties[childIdKey].toString();

            for (const auto& nv : properties)
                if (nv.name != childIdKey && nv.name != childrenKey)
                    tree.setProperty(nv.name, nv.value, nullptr);

            // Children need a type name; an empty "ChildId" cannot give them one.
            if (auto* children = properties[childrenKey].getArray(); children != nullptr && childType.isNotEmpty())
            {
                const juce::Identifier childId(childType);

                for (const auto& element : *children)
                    tree.appendChild(convert(element, childId), nullptr);
            }
        }
        else
        {
            for (const auto& nv : properties)
            {
                if (nv.value.isObject() || nv.value.isArray())
                    tree.appendChild(convert(nv.value, nv.name), nullptr);
                else
                    tree.setProperty(nv.name, nv.value, nullptr);
            }
        }

        path.pop_back();
        return tree;
    }
};
} // namespace

juce::var valueTreeToVar(const juce::ValueTree& tree)
{
    auto* object = new juce::DynamicObject();
    // Takes the reference-counted object over at once, so each return releases or hands it on
    // correctly.
    juce::var result(object);

    if (! tree.isValid())
        return result;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        object->setProperty(name, tree.getProperty(name));
    }

    const int numChildren = tree.getNumChildren();
    const auto firstType = numChildren > 0 ? tree.getChild(0).getType().toString() : juce::String();
    // A single child counts as a list too, because the loop below has nothing to compare. Children
    // A, A give "ChildId" = "A" and a "Children" array; children A, B give the keys A and B.
    bool listForm = numChildren > 0;

    for (int i = 1; i < numChildren && listForm; ++i)
        listForm = tree.getChild(i).getType().toString() == firstType;

    juce::Array<juce::var> children;

    for (int i = 0; i < numChildren; ++i)
    {
        const auto child = tree.getChild(i);

        if (isEmptyTree(child))
            object->setProperty(child.getType(), juce::var(new juce::DynamicObject()));
        else if (listForm)
            children.add(valueTreeToVar(child));
        else
            object->setProperty(child.getType(), valueTreeToVar(child));
    }

    if (listForm)
    {
        // These two keys come last, even over properties of the same names.
        object->removeProperty(childIdKey);
        object->removeProperty(childrenKey);
        object->setProperty(childIdKey, firstType);
        object->setProperty(childrenKey, children);
    }

    return result;
}

juce::ValueTree varToValueTree(const juce::var& value, const juce::Identifier& type, bool useNamedChild)
{
    VarToTree converter;
    return converter.convert(useNamedChild ? value[type] : value, type);
}

bool forEachTree(const juce::ValueTree& tree, const std::function<bool(juce::ValueTree&)>& visitor)
{
    if (! tree.isValid())
        return false;

    // A second handle to the same data, not a copy: what the visitor changes here changes the tree
    // that is being walked. The visitor runs before the children are counted, so children it adds
    // to this node are visited as well.
    juce::ValueTree node(tree);

    if (visitor(node))
        return true;

    // By index: the visitor may add or remove children while we walk.
    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (forEachTree(tree.getChild(i), visitor))
            return true;

    return false;
}

bool isSameOrDescendantOf(const juce::ValueTree& tree, const juce::ValueTree& other)
{
    return tree.isValid() && (tree == other || tree.isAChildOf(other));
}

// The result can share its data with the argument, so a caller that wants to change it must copy
// it first, as createFiniteXml does.
juce::ValueTree withFiniteNumbers(const juce::ValueTree& tree)
{
    auto isNonFinite = [](const juce::var& v) { return v.isDouble() && ! std::isfinite((double) v); };

    auto hasNonFinite = [&](juce::ValueTree& t)
    {
        for (int i = 0; i < t.getNumProperties(); ++i)
            if (isNonFinite(t[t.getPropertyName(i)]))
                return true;

        return false;
    };

    if (! forEachTree(tree, hasNonFinite))
        return tree;

    auto copy = tree.createCopy();

    forEachTree(copy, [&](juce::ValueTree& t)
    {
        for (int i = 0; i < t.getNumProperties(); ++i)
        {
            const auto name = t.getPropertyName(i);

            // Replacing an existing property keeps the number and order of the properties, so the
            // loop by index stays valid.
            if (isNonFinite(t[name]))
                t.setProperty(name, 0.0, nullptr);
        }

        return false;
    });

    return copy;
}

std::unique_ptr<juce::XmlElement> createFiniteXml(const juce::ValueTree& tree)
{
    // JUCE writes what XML cannot hold without complaint: a name that is no XML name makes a
    // document nobody reads back, and an array or object loses its contents.
    auto isXmlName = [](const juce::Identifier& name) { return juce::XmlElement::isValidXmlName(name.toString()); };
    auto isNoText = [](const juce::var& v) { return v.isArray() || v.isObject() || v.isMethod(); };
    bool hasValuesThatAreNoText = false;

    // Returning true stops the walk at the first bad name. The flag for arrays and objects may
    // then be incomplete, but it is not used, since the function returns null.
    const bool hasBadName = forEachTree(tree, [&](juce::ValueTree& t)
    {
        if (! isXmlName(t.getType()))
            return true;

        for (int i = 0; i < t.getNumProperties(); ++i)
        {
            const auto name = t.getPropertyName(i);

            if (! isXmlName(name))
                return true;

            hasValuesThatAreNoText = hasValuesThatAreNoText || isNoText(t[name]);
        }

        return false;
    });

    if (hasBadName)
        return nullptr;

    // Still the caller's own data when no number had to be replaced. The comparison below detects
    // that and copies before values are rewritten; a tree that was copied already is not copied
    // again.
    auto finite = withFiniteNumbers(tree);

    if (! hasValuesThatAreNoText)
        return finite.createXml();

    // Arrays and objects are written as their JSON text, functions not at all.
    auto copy = finite == tree ? tree.createCopy() : finite;

    forEachTree(copy, [&](juce::ValueTree& t)
    {
        // Runs backwards because removing a property moves the later ones down: after removing
        // index 1 of 3, the old index 2 sits at 1 and has been handled already.
        for (int i = t.getNumProperties(); --i >= 0;)
        {
            const auto name = t.getPropertyName(i);
            const auto value = t[name];

            if (value.isMethod())
                t.removeProperty(name, nullptr);
            else if (isNoText(value))
                t.setProperty(name, juce::JSON::toString(value, true), nullptr);
        }

        return false;
    });

    return copy.createXml();
}

} // namespace ValueTreeConverters
} // namespace mivo
