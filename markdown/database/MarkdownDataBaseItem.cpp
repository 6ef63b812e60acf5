#include "MarkdownDataBase.h"

#include "markdown/parser/MarkdownHeader.h"
#include "markdown/parser/MarkdownParser.h"

#include <algorithm>
#include <cstdlib>

namespace mivo
{
using Item = MarkdownDataBase::Item;

int Item::IndexSorter::compareElements(const Item& a, const Item& b)
{
    const bool aHas = a.index != -1, bHas = b.index != -1;

    if (aHas && bHas)
        return a.index < b.index ? -1 : (a.index > b.index ? 1 : 0);

    if (aHas != bHas)
        return aHas ? -1 : 1;

    return a.tocString.compareNatural(b.tocString, false);
}

int Item::WeightSorter::compareElements(const Item& a, const Item& b)
{
    return a.getWeight() > b.getWeight() ? -1 : (a.getWeight() < b.getWeight() ? 1 : 0);
}

Item::Item(const juce::File& root, const juce::File& markdownFile, const juce::StringArray& k, const juce::String& summary)
    : link(root, markdownFile.getRelativePathFrom(root)), keywords(k), description(summary)
{
}

Item::Item(const Item& other)
    : tocString(other.tocString), link(other.link), keywords(other.keywords), description(other.description),
      alwaysOpen(other.alwaysOpen), colour(other.colour), icon(other.icon), index(other.index),
      deltaWeight(other.deltaWeight), absoluteWeight(other.absoluteWeight), inheritedWeight(other.inheritedWeight),
      children(other.children)
{
    relinkChildren();
}

Item::Item(Item&& other) noexcept
    : tocString(std::move(other.tocString)), link(std::move(other.link)), keywords(std::move(other.keywords)),
      description(std::move(other.description)), alwaysOpen(other.alwaysOpen), colour(other.colour),
      icon(std::move(other.icon)), index(other.index), deltaWeight(other.deltaWeight),
      absoluteWeight(other.absoluteWeight), inheritedWeight(other.inheritedWeight), children(std::move(other.children))
{
    relinkChildren();
}

Item& Item::operator=(const Item& other)
{
    if (this != &other)
    {
        auto copy = other;
        *this = std::move(copy);
    }

    return *this;
}

Item& Item::operator=(Item&& other) noexcept
{
    tocString = std::move(other.tocString);
    link = std::move(other.link);
    keywords = std::move(other.keywords);
    description = std::move(other.description);
    alwaysOpen = other.alwaysOpen;
    colour = other.colour;
    icon = std::move(other.icon);
    index = other.index;
    deltaWeight = other.deltaWeight;
    absoluteWeight = other.absoluteWeight;
    inheritedWeight = other.inheritedWeight;
    children = std::move(other.children);
    relinkChildren();
    return *this;
}

// Moving a child only moves its own object: the buffers of deeper levels stay where they are.
void Item::relinkChildren() noexcept
{
    for (auto& c : children)
    {
        c.parent = this;

        for (auto& g : c.children)
            g.parent = &c;
    }
}

void Item::setInheritedWeight(int w)
{
    inheritedWeight = w;

    for (auto& c : children)
        c.setInheritedWeight(getWeight() - 10);
}

void Item::addChild(const Item& item)
{
    Item child(item);
    child.setInheritedWeight(getWeight() - 10);

    if (child.link.getType() == MarkdownLinkRecord::UnresolvedPage)
        child.link.setType(link.getType());

    children.push_back(std::move(child));
    relinkChildren();
}

bool Item::callRecursive(const std::function<bool(Item&)>& predicate)
{
    if (predicate(*this))
        return true;

    for (auto& c : children)
        if (c.callRecursive(predicate))
            return true;

    return false;
}

void Item::addToList(std::vector<Item>& list) const
{
    list.push_back(*this);

    for (const auto& c : children)
        c.addToList(list);
}

void Item::sortChildren()
{
    std::stable_sort(children.begin(), children.end(), IndexSorter());
    relinkChildren();
}

juce::ValueTree Item::toValueTree() const
{
    juce::ValueTree v("Item");
    v.setProperty("Description", description, nullptr);
    v.setProperty("Keywords", keywords.joinIntoString(";"), nullptr);
    v.setProperty("URL", link.toString(MarkdownLinkRecord::FullUrl), nullptr);
    v.setProperty("LinkType", (int) link.getType(), nullptr);
    v.setProperty("TocString", tocString, nullptr);
    v.setProperty("Colour", juce::String::toHexString((int) colour.getARGB()), nullptr);
    v.setProperty("Icon", icon, nullptr);
    v.setProperty("AlwaysOpen", alwaysOpen, nullptr);
    v.setProperty("Index", index, nullptr);
    v.setProperty("DeltaWeight", deltaWeight, nullptr);
    v.setProperty("AbsoluteWeight", absoluteWeight, nullptr);

    for (const auto& c : children)
        v.appendChild(c.toValueTree(), nullptr);

    return v;
}

void Item::loadFromValueTree(const juce::ValueTree& v)
{
    const auto keywordText = v.getProperty("Keywords").toString();
    keywords.clear();

    if (keywordText.isNotEmpty())
        keywords = juce::StringArray::fromTokens(keywordText, ";", "");

    description = v.getProperty("Description").toString();
    const auto typeNumber = (int) v.getProperty("LinkType", (int) MarkdownLinkRecord::UnresolvedPage);
    const auto type = typeNumber >= 0 && typeNumber < (int) MarkdownLinkRecord::NumTypes
                          ? (MarkdownLinkRecord::Type) typeNumber
                          : MarkdownLinkRecord::Invalid;
    link = MarkdownLinkRecord(v.getProperty("URL").toString(), type);
    tocString = v.getProperty("TocString").toString();
    colour = juce::Colour((juce::uint32) v.getProperty("Colour").toString().getHexValue32());
    icon = v.getProperty("Icon").toString();
    alwaysOpen = (bool) v.getProperty("AlwaysOpen", false);
    deltaWeight = (int) v.getProperty("DeltaWeight", 0);
    absoluteWeight = (int) v.getProperty("AbsoluteWeight", -1);
    index = (int) v.getProperty("Index", -1);

    children.clear();
    children.reserve((size_t) v.getNumChildren());

    for (const auto& childTree : v)
    {
        Item child;
        child.loadFromValueTree(childTree);
        addChild(child);
    }
}

juce::String Item::getColourAsHtml(juce::Colour c)
{
    return "#" + c.toDisplayString(false);
}

juce::var Item::toJSON() const
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty("URL", link.toString(MarkdownLinkRecord::HtmlPath));
    obj->setProperty("Title", tocString);
    obj->setProperty("Colour", getColourAsHtml(colour));

    juce::Array<juce::var> childObjects;

    for (const auto& c : children)
        childObjects.add(c.toJSON());

    obj->setProperty("Children", juce::var(childObjects));
    return juce::var(obj);
}

juce::String Item::normaliseSearchText(const juce::String& text)
{
    return text.toLowerCase().removeCharacters("\\/[]()`* ").substring(0, 64);
}

int Item::matchesSearch(const juce::String& searchText) const
{
    const auto s = normaliseSearchText(searchText);

    auto matches = [&](const juce::String& candidate) { return normaliseSearchText(candidate).contains(s); };

    for (const auto& k : keywords)
        if (matches(k))
            return 1;

    return matches(description) || matches(tocString) ? 1 : 0;
}

void Item::fillMetadataFromURL()
{
    const auto f = link.toFile(MarkdownLinkRecord::PageContent);

    if (! f.existsAsFile())
        return;

    MarkdownParser p(link.toString(MarkdownLinkRecord::HeaderText));
    p.parse();
    const auto header = p.getHeader();

    keywords = header.getKeywords();
    tocString = keywords.isEmpty() ? juce::String() : keywords[0];
    description = header.getDescription();
    icon = header.getIcon();

    const auto c = header.getColour();

    if (c.getAlpha() != 0)
        colour = c;

    applyIndexFromHeader(header);
    applyWeightFromHeader(header);
}

static int readLeadingInteger(const juce::String& text)
{
    return (int) std::atol(text.toRawUTF8());
}

void Item::applyIndexFromHeader(const MarkdownHeader& header)
{
    const auto text = header.getFirstKeyValue("index");

    if (text.isNotEmpty())
        index = readLeadingInteger(text);
}

void Item::applyWeightFromHeader(const MarkdownHeader& header)
{
    const auto text = header.getFirstKeyValue("weight");

    if (text.isNotEmpty())
        applyWeightString(text);
}

void Item::applyWeightString(const juce::String& text)
{
    if (text.containsChar('!'))
        absoluteWeight = readLeadingInteger(text.upToFirstOccurrenceOf("!", false, false));
    else if (text.containsChar('+'))
        deltaWeight = readLeadingInteger(text.fromFirstOccurrenceOf("+", false, false));
    else if (text.containsChar('-'))
        deltaWeight = -readLeadingInteger(text.fromFirstOccurrenceOf("-", false, false));
}

void Item::setDefaultColour(juce::Colour c)
{
    if (colour.getAlpha() == 0)
        colour = c;

    for (auto& child : children)
        child.setDefaultColour(colour);
}
} // namespace mivo
