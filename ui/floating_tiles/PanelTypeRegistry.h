#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mivo
{
class FloatingTile;
class FloatingTileContent;

/** A tile's table of panel types: type ids, option numbers (icon selectors) and creators, in
    registration order. Filled once when the tile is built. */
class PanelTypeRegistry
{
public:
    using Creator = std::unique_ptr<FloatingTileContent> (*)(FloatingTile& parent);

    /** "Spacer" to "Tabs". */
    void registerLayoutTypes();

    /** The panels a scripted interface may place, "Empty" to "MatrixPeakMeter". */
    void registerFrontendTypes();

    /** Every type: layout, tools and pools, front interface, then the rest. */
    void registerAllTypes();

    /** The first registered type when the id is unknown; null in an empty registry. */
    std::unique_ptr<FloatingTileContent> createById(const juce::Identifier& id, FloatingTile& parent) const;

    /** No object gives the empty panel, a missing or empty "Type" means "Empty". */
    std::unique_ptr<FloatingTileContent> createFromJson(const juce::var& json, FloatingTile& parent) const;

    /** 0 for an id that is not registered. */
    int getOption(const juce::Identifier& id) const;

    /** Empty for an option without an icon. */
    static juce::Path getIcon(int option);

    /** The same table as registerAllTypes fills, shared by every tile (it never changes). */
    void useSharedTableOfAllTypes();

    const juce::Array<juce::Identifier>& getTypeIds() const noexcept { return table->typeIds; }
    int getNumTypes() const noexcept { return table->typeIds.size(); }

    /** The ids of the front-interface set, in order. */
    static juce::StringArray getFrontendTypeIds();

private:
    void add(const juce::Identifier& id, int option, Creator creator);
    void addRange(int firstRow, int lastRow);

    struct Table
    {
        juce::Array<juce::Identifier> typeIds;
        juce::Array<int> options;
        juce::Array<Creator> creators;
    };

    Table& ownTable();

    std::shared_ptr<const Table> table = std::make_shared<const Table>();
};
} // namespace mivo
