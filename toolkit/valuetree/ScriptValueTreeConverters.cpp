/*
 * Converts script values (juce::var objects and arrays) to juce::ValueTree and back, with shorter
 * routes for Base64 text, component and node JSON, and per-component table, slider pack and
 * waveform data. The generic pair mirrors itself: addObject and addArray call each other to write
 * the tree, and fill recognises the array shape they leave through isArrayTree. The public
 * functions mostly start these recursive helpers with an empty path or depth zero. Nothing is kept
 * between calls, and trees are changed without an undo manager.
 */
#include "toolkit/valuetree/ValueTreeConverters.h"

#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"
#include "toolkit/valuetree/ValueTreeBase64.h"

#include <limits>

namespace mivo::ValueTreeConverters
{
namespace
{
// Deeper data is dropped: the conversions recurse on the native stack.
constexpr int maxNesting = 256;

// Holds an array element that is neither an array nor an object. addArray writes it and fill
// unwraps it, so both directions depend on the same name.
const juce::Identifier valueId("value");

/** The objects on the path from the root, so a self-containing object is cut where it closes. */
using Path = juce::Array<const juce::DynamicObject*>;

void addArray(juce::ValueTree& parent, const juce::Identifier& name, const juce::var& array, Path& path);

// Turns plain values into properties and nested objects or arrays into children named after their
// property. Values that are not objects leave the tree as it was.
void addObject(juce::ValueTree& tree, const juce::var& value, Path& path)
{
    auto* obj = value.getDynamicObject();

    // Only ancestors are in the path, so an object used twice side by side is written twice, while
    // one that contains itself stops here. The caller has already made the child and still appends
    // it, so a cut object shows up as an empty node.
    if (obj == nullptr || path.contains(obj) || path.size() >= maxNesting)
        return;

    path.add(obj);

    // A copy: a property getter must not be able to change the set under our feet.
    const auto properties = obj->getProperties();

    for (const auto& nv : properties)
    {
        if (nv.value.isArray())
        {
            addArray(tree, nv.name, nv.value, path);
        }
        else if (nv.value.isObject())
        {
            juce::ValueTree child(nv.name);
            addObject(child, nv.value, path);
            tree.appendChild(child, nullptr);
        }
        else
        {
            tree.setProperty(nv.name, nv.value, nullptr);
        }
    }

    // Must undo the add above on the way out; otherwise a later sibling holding the same object
    // would be taken for a cycle.
    path.removeLast();
}

// Writes a list node whose elements are children of the same name: a = [1, 2] becomes a node "a"
// holding two "a" nodes with value 1 and value 2. Past the nesting bound no list node is appended
// at all, unlike a cut object.
void addArray(juce::ValueTree& parent, const juce::Identifier& name, const juce::var& array, Path& path)
{
    if (path.size() >= maxNesting)
        return;

    juce::ValueTree list(name);

    if (auto* elements = array.getArray())
    {
        // A null marker stands for the array level, so nested arrays count towards the bound.
        path.add(nullptr);

        for (const auto& element : *elements)
        {
            juce::ValueTree child(name);

            if (element.isArray())
                addArray(child, name, element, path);
            else if (element.isObject())
                addObject(child, element, path);
            else
                child.setProperty(valueId, element, nullptr);

            list.appendChild(child, nullptr);
        }

        path.removeLast();
    }

    parent.appendChild(list, nullptr);
}

// An array tree replaces the var itself, whereas any other tree is written into the object the var
// already holds; with no object there, nothing is written. At the bound the element made by the
// caller stays an empty object.
void fill(juce::var& value, const juce::ValueTree& tree, int depth)
{
    if (depth >= maxNesting)
        return;

    if (isArrayTree(tree))
    {
        juce::Array<juce::var> list;

        for (const auto& child : tree)
        {
            // A sole "value" property marks a plain element, so it goes into the list directly
            // instead of as an object.
            if (child.getNumProperties() == 1 && child.getPropertyName(0) == valueId)
            {
                list.add(convertNumericString(child.getProperty(valueId)));
            }
            else
            {
                juce::var element(new juce::DynamicObject());
                fill(element, child, depth + 1);
                list.add(element);
            }
        }

        value = juce::var(list);
        return;
    }

    auto* obj = value.getDynamicObject();

    if (obj == nullptr)
        return;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        obj->setProperty(name, convertNumericString(tree.getProperty(name)));
    }

    for (const auto& child : tree)
    {
        juce::var element(new juce::DynamicObject());
        fill(element, child, depth + 1);
        obj->setProperty(child.getType(), element);
    }
}

// An array becomes "ContentProperties", an object "Component", and anything else an invalid tree
// that callers skip. For example, [{id: "a", childComponents: [{id: "b"}]}, 5] gives a
// ContentProperties with one Component "a" that holds Component "b"; the 5 is dropped.
juce::ValueTree contentTree(const juce::var& json, int depth)
{
    if (depth >= maxNesting)
        return {};

    if (auto* elements = json.getArray())
    {
        juce::ValueTree tree("ContentProperties");

        for (const auto& element : *elements)
        {
            auto child = contentTree(element, depth + 1);

            if (child.isValid())
                tree.appendChild(child, nullptr);
        }

        return tree;
    }

    if (json.getDynamicObject() == nullptr)
        return {};

    juce::ValueTree tree("Component");
    // Arrays are skipped so that childComponents does not also end up as a property; its entries
    // become child trees below.
    copyPropertiesToTree(tree, json, true);

    if (auto* children = json.getProperty("childComponents", {}).getArray())
    {
        for (const auto& element : *children)
        {
            auto child = contentTree(element, depth + 1);

            if (child.isValid())
                tree.appendChild(child, nullptr);
        }
    }

    return tree;
}

// Always returns a valid "Node", but a bare one for a non-object or at the nesting bound.
// Otherwise the "Nodes" and "Parameters" children are both present, even when empty, in that
// order.
juce::ValueTree nodeTree(const juce::var& json, int depth)
{
    juce::ValueTree tree("Node");
    auto* obj = json.getDynamicObject();

    if (obj == nullptr || depth >= maxNesting)
        return tree;

    copyPropertiesToTree(tree, json, false);

    juce::ValueTree nodes("Nodes");
    juce::ValueTree parameters("Parameters");

    copyPropertiesToTree(parameters, obj->getProperty("Parameters"), false);

    if (auto* nodeObject = obj->getProperty("Nodes").getDynamicObject())
    {
        const auto properties = nodeObject->getProperties();

        // Only the values are used: the keys of the "Nodes" object do not reach the tree.
        for (const auto& nv : properties)
            nodes.appendChild(nodeTree(nv.value, depth + 1), nullptr);
    }

    tree.appendChild(nodes, nullptr);
    tree.appendChild(parameters, nullptr);
    return tree;
}
} // namespace

juce::ValueTree convertVarToValueTree(const juce::var& value, const juce::Identifier& type)
{
    juce::ValueTree root(type);
    Path path;

    if (value.isArray())
    {
        // addArray appends its list to a parent, so root serves as a temporary holder and the list
        // itself is returned. With an empty path the nesting bound cannot stop it, so child 0
        // exists.
        addArray(root, type, value, path);
        return root.getChild(0);
    }

    addObject(root, value, path);
    return root;
}

juce::var convertValueTreeToDynamicObject(const juce::ValueTree& tree)
{
    juce::var value(new juce::DynamicObject());
    fillVarFromTree(value, tree);
    return value;
}

// Properties already in the object stay unless the tree has the same name. For an array tree the
// caller's var is replaced, so other references to its old object see no change.
void fillVarFromTree(juce::var& value, const juce::ValueTree& tree)
{
    fill(value, tree, 0);
}

void addObjectToTree(juce::ValueTree& tree, const juce::var& object)
{
    Path path;
    addObject(tree, object, path);
}

void addArrayToTree(juce::ValueTree& parent, const juce::Identifier& name, const juce::var& array)
{
    Path path;
    addArray(parent, name, array, path);
}

// Gives an int, int64 or double for text made of digits with an optional leading minus and one
// point; all else is returned unchanged. "007" becomes 7 and ".5" becomes 0.5, but "1.", "1e5",
// "+5" and empty text stay text.
juce::var convertNumericString(const juce::var& value)
{
    if (! value.isString())
        return value;

    // Only plain numbers turn into numbers: a date such as "2024-01-05" or a lone "-" stays text.
    const auto text = value.toString();
    auto p = text.getCharPointer();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    int digitsBefore = 0, digitsAfter = 0;
    bool hasPoint = false;

    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c >= '0' && c <= '9')
            (hasPoint ? digitsAfter : digitsBefore)++;
        else if (c == '.' && ! hasPoint)
            hasPoint = true;
        else
            return value;
    }

    if (hasPoint)
        return digitsAfter > 0 ? juce::var(text.getDoubleValue()) : value;

    if (digitsBefore == 0)
        return value;

    // Beyond the 64-bit range the digits would wrap: keep the text.
    const auto magnitude = text.substring(negative ? 1 : 0).trimCharactersAtStart("0");

    // Leading zeros are gone, so two 19-digit texts compare in the same order as their numbers.
    // The negative limit is one higher, which lets the smallest int64 through to the next check.
    if (magnitude.length() > 19 || (magnitude.length() == 19 && magnitude.compare(negative ? "9223372036854775808" : "9223372036854775807") > 0))
        return value;

    // JUCE's reader would negate the smallest value, which overflows.
    if (negative && magnitude == "9223372036854775808")
        return std::numeric_limits<juce::int64>::min();

    const auto v = text.getLargeIntValue();

    // Values outside this range stay int64, including -2147483648, so the cast below never
    // narrows.
    if (v > 2147483647 || v < -2147483647)
        return v;

    return (int) v;
}

// Tells lists from objects by shape alone. Property names in an object are unique, so two or more
// children of one type point to a list. A single child is ambiguous and counts only if it shares
// the parent's type: "x" holding one "y" is read as an object. A tree without children is not a
// list.
bool isArrayTree(const juce::ValueTree& tree)
{
    const int numChildren = tree.getNumChildren();

    if (tree.getNumProperties() != 0 || numChildren == 0)
        return false;

    if (numChildren == 1)
        return tree.getChild(0).getType() == tree.getType();

    const auto type = tree.getChild(0).getType();

    for (const auto& child : tree)
        if (child.getType() != type)
            return false;

    return true;
}

juce::String convertValueTreeToBase64(const juce::ValueTree& tree)
{
    return ValueTreeBase64::encode(tree);
}

juce::ValueTree convertBase64ToValueTree(const juce::String& text)
{
    return ValueTreeBase64::decode(text);
}

juce::String convertDynamicObjectToBase64(const juce::var& value, const juce::Identifier& type)
{
    return convertValueTreeToBase64(convertVarToValueTree(value, type));
}

juce::var convertBase64ToDynamicObject(const juce::String& text)
{
    return convertValueTreeToDynamicObject(convertBase64ToValueTree(text));
}

// Works one level deep: nested values stay properties rather than becoming child trees. An element
// that is not an object still yields an empty child, so child indices match array indices.
juce::ValueTree convertArrayOfObjectsToValueTree(const juce::var& array, const juce::Identifier& type,
                                                 const juce::Identifier& childType)
{
    juce::ValueTree tree(type);

    if (auto* elements = array.getArray())
    {
        for (const auto& element : *elements)
        {
            juce::ValueTree child(childType);
            copyPropertiesToTree(child, element, false);
            tree.appendChild(child, nullptr);
        }
    }

    return tree;
}

// The child types are not recorded and deeper children are left out. Unlike fill, numeric text
// stays text.
juce::var convertValueTreeToArrayOfObjects(const juce::ValueTree& tree)
{
    juce::Array<juce::var> list;

    for (const auto& child : tree)
    {
        juce::var element(new juce::DynamicObject());
        copyPropertiesToObject(child, element);
        list.add(element);
    }

    return juce::var(list);
}

// The var is const, but it refers to a shared DynamicObject, so the caller's object is changed.
void copyPropertiesToObject(const juce::ValueTree& tree, const juce::var& object)
{
    if (auto* obj = object.getDynamicObject())
    {
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName(i);
            obj->setProperty(name, tree.getProperty(name));
        }
    }
}

void copyPropertiesToTree(juce::ValueTree& tree, const juce::var& object, bool skipArrays)
{
    if (auto* obj = object.getDynamicObject())
    {
        const auto properties = obj->getProperties();

        for (const auto& nv : properties)
            if (! (skipArrays && nv.value.isArray()))
                tree.setProperty(nv.name, nv.value, nullptr);
    }
}

juce::ValueTree convertJSONToComponentTree(const juce::var& json)
{
    return contentTree(json, 0);
}

juce::ValueTree convertJsonToNodeTree(const juce::var& json)
{
    return nodeTree(json, 0);
}

// The component's "type" property selects the format. Empty text gives undefined for a slider pack
// but an empty array for a waveform, whose text is otherwise wrapped as the only element.
juce::var convertStringToComplexData(const juce::String& text, const juce::ValueTree& component)
{
    const auto type = component["type"].toString();

    if (type == "ScriptTable")
        return Table::convertTextToPointArray(text);

    if (type == "ScriptSliderPack")
        return text.isEmpty() ? juce::var::undefined() : SliderPackData::base64ToDataVar(text);

    if (type == "ScriptAudioWaveform")
        return text.isEmpty() ? juce::var(juce::Array<juce::var>()) : juce::var(juce::Array<juce::var> { text });

    return juce::var::undefined();
}

juce::String convertComplexDataToString(const juce::var& value, const juce::ValueTree& component)
{
    auto* list = value.getArray();

    // This also takes the undefined value that stands for an empty slider pack back to empty text.
    if (list == nullptr)
        return {};

    const auto type = component["type"].toString();

    if (type == "ScriptTable")
        return Table::convertPointArrayToText(value);

    if (type == "ScriptSliderPack")
        return SliderPackData::dataVarToBase64(value);

    // Reverses the one-element wrapping; further elements are ignored.
    if (type == "ScriptAudioWaveform")
        return list->isEmpty() ? juce::String() : list->getFirst().toString();

    return {};
}
} // namespace mivo::ValueTreeConverters
