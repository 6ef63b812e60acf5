#pragma once

#include <limits>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "markdown/parser/MarkdownLinkRecord.h"

namespace mivo
{
struct MarkdownHeader;

/** The documentation as a tree of pages, folders and headlines, built from a folder of pages by
    item generators or read back from the cached "content.dat". */
class MarkdownDataBase
{
public:
    struct Item
    {
        struct IndexSorter
        {
            /** Explicit indexes first, ascending; then by title, ignoring case, digit runs by value. */
            static int compareElements(const Item& a, const Item& b);
            bool operator()(const Item& a, const Item& b) const { return compareElements(a, b) < 0; }
        };

        struct WeightSorter
        {
            static int compareElements(const Item& a, const Item& b);
            bool operator()(const Item& a, const Item& b) const { return a.getWeight() > b.getWeight(); }
        };

        Item() = default;
        Item(const juce::File& root, const juce::File& markdownFile, const juce::StringArray& keywords, const juce::String& summary);

        // A copy starts without parent; its children point to it.
        Item(const Item& other);
        Item(Item&& other) noexcept;
        Item& operator=(const Item& other);
        Item& operator=(Item&& other) noexcept;

        /** The sum in 64 bits, held to int: weights come from cache files. */
        int getWeight() const noexcept
        {
            const auto w = (juce::int64) (absoluteWeight != -1 ? absoluteWeight : inheritedWeight) + deltaWeight;
            return (int) juce::jlimit<juce::int64>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), w);
        }
        void setInheritedWeight(int w);

        void addChild(const Item& item);
        bool callRecursive(const std::function<bool(Item&)>& predicate);
        void addToList(std::vector<Item>& list) const;
        void sortChildren();

        juce::ValueTree toValueTree() const;
        void loadFromValueTree(const juce::ValueTree& tree);
        juce::var toJSON() const;
        int matchesSearch(const juce::String& searchText) const;

        void fillMetadataFromURL();
        void applyIndexFromHeader(const MarkdownHeader& header);
        void applyWeightFromHeader(const MarkdownHeader& header);
        void applyWeightString(const juce::String& text);
        void setDefaultColour(juce::Colour c);

        /** "#" and six upper-case digits of red, green and blue. */
        static juce::String getColourAsHtml(juce::Colour c);
        static juce::String normaliseSearchText(const juce::String& text);

        juce::String tocString;
        MarkdownLinkRecord link;
        juce::StringArray keywords;
        juce::String description;
        bool alwaysOpen = false;
        juce::Colour colour { 0x00000000 };
        juce::String icon;
        int index = -1;
        int deltaWeight = 0;
        int absoluteWeight = -1;
        int inheritedWeight = 100;
        Item* parent = nullptr;
        std::vector<Item> children;

    private:
        void relinkChildren() noexcept;
    };

    struct ItemGeneratorBase
    {
        ItemGeneratorBase(const juce::File& root, juce::Colour c) : colour(c), rootDirectory(root) {}
        virtual ~ItemGeneratorBase() = default;
        virtual Item createRootItem(MarkdownDataBase& database) = 0;

        juce::Colour colour;
        juce::File rootDirectory;
    };

    class DirectoryItemGenerator;

    MarkdownDataBase() = default;
    ~MarkdownDataBase();

    void setRoot(const juce::File& folder) { rootDirectory = folder; }
    const juce::File& getRoot() const noexcept { return rootDirectory; }

    void addItemGenerator(ItemGeneratorBase* generator);
    void clear();

    void buildDataBase(bool useCache);

    /** Takes the pages, generators and root folder of a database built aside (by a worker, while
        this one is read on the message thread); its own settings stay. */
    void adoptBuiltContent(MarkdownDataBase&& built);

    /** Hands over the tree of a cache file that was just read and checked (a download), so the
        next build from the cache takes it instead of reading and expanding the file again. It is
        used once, and only while the file still has the size and time it had when offered. */
    void offerCacheTree(const juce::File& file, juce::ValueTree tree);

    /** Moves a waiting offer to a database that is built aside to replace this one. */
    void passCacheOfferTo(MarkdownDataBase& target);

    const std::vector<Item>& getFlatList();

    /** A sorted copy: the flat list keeps its depth-first order. */
    std::vector<Item> sortByWeight(const juce::String& searchText, std::vector<Item> items) const;

    juce::var createSearchIndex();
    MarkdownLinkRecord getLink(const juce::String& linkText);
    MarkdownLinkRecord getDiscussionLink(const MarkdownLinkRecord& pageLink) const;

    /** Progress of a build, 0 to 1; null stops reporting. */
    void setProgressCounter(std::atomic<double>* counter) noexcept { progressCounter = counter; }

    int getNumItemGenerators() const noexcept { return (int) itemGenerators.size(); }

    Item rootItem;
    bool createFooter = true;
    std::vector<std::pair<MarkdownLinkRecord, MarkdownLinkRecord>> discussions;

private:
    std::vector<Item> cachedFlatList;
    juce::File rootDirectory;
    std::vector<std::unique_ptr<ItemGeneratorBase>> itemGenerators;
    std::atomic<double>* progressCounter = nullptr;

    /** Reads the cache file, or takes the offered tree when it still belongs to the file. */
    juce::Result takeCacheTree(const juce::File& file, juce::ValueTree& tree);

    struct OfferedTree
    {
        juce::File file;
        juce::int64 size = -1;
        juce::Time modified;
        juce::ValueTree tree;
    };

    juce::CriticalSection offerLock;
    OfferedTree offered;
};
} // namespace mivo
