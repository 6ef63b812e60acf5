/*
 * Builds the content of floating tiles from type ids, using one fixed list of rows that pairs an
 * id with an option number and a creator function. A registry copies ranges of those rows into its
 * table. createFromJson reads the type from a layout object and hands it to createById, which
 * looks up the creator and runs it for the parent tile. Tables sit behind a shared pointer: many
 * tiles can use one full table, and a registry takes its own copy before it adds to a table that
 * others hold. Registration has to come first, since lookups in an empty table give null or 0.
 */
#include "ui/floating_tiles/PanelTypeRegistry.h"

#include "sampler/module/ModulatorSampler.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/dialogs/settings/CustomSettingsWindowPanel.h"
#include "ui/dialogs/settings/MidiChannelPanel.h"
#include "ui/dialogs/settings/MidiSourcePanel.h"
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/HorizontalTile.h"
#include "ui/floating_tiles/VerticalTile.h"
#include "ui/floating_tiles/panels/AboutPagePanel.h"
#include "ui/floating_tiles/panels/ActivityLedPanel.h"
#include "ui/floating_tiles/panels/AhdsrGraphPanel.h"
#include "ui/floating_tiles/panels/AudioAnalyserPanel.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "ui/floating_tiles/panels/ExpansionEditBar.h"
#include "ui/floating_tiles/panels/ExternalFileTableBase.h"
#include "ui/floating_tiles/panels/FilterDragOverlayPanel.h"
#include "ui/floating_tiles/panels/FilterGraphPanel.h"
#include "ui/floating_tiles/panels/FrontendMacroPanel.h"
#include "ui/floating_tiles/panels/GlobalConnectorPanel.h"
#include "ui/floating_tiles/panels/InterfaceContentPanel.h"
#include "ui/floating_tiles/panels/MarkdownPreviewPanel.h"
#include "ui/floating_tiles/panels/MatrixPeakMeterPanel.h"
#include "ui/floating_tiles/panels/MidiKeyboardPanel.h"
#include "ui/floating_tiles/panels/MidiLearnPanel.h"
#include "ui/floating_tiles/panels/MPEPanel.h"
#include "ui/floating_tiles/panels/MidiOverlayPanel.h"
#include "ui/floating_tiles/panels/Note.h"
#include "ui/floating_tiles/panels/PerformanceLabelPanel.h"
#include "ui/floating_tiles/panels/PlotterPanel.h"
#include "ui/floating_tiles/panels/PopoutButtonPanel.h"
#include "ui/floating_tiles/panels/PresetBrowserPanel.h"
#include "ui/floating_tiles/panels/RLottieFloatingTile.h"
#include "ui/floating_tiles/panels/SampleMapBrowser.h"
#include "ui/floating_tiles/panels/SliderPackPanel.h"
#include "ui/floating_tiles/panels/SpacerPanel.h"
#include "ui/floating_tiles/panels/TableEditorPanel.h"
#include "ui/floating_tiles/panels/TooltipPanel.h"
#include "ui/floating_tiles/panels/VisibilityToggleBar.h"
#include "ui/floating_tiles/panels/WaterfallPanel.h"
#include "ui/floating_tiles/panels/WaveformPanel.h"

namespace mivo
{
namespace
{
// A plain function rather than a capturing lambda, because Creator is a bare function pointer and
// can hold no state. The panel type is fixed at compile time, the parent comes in per call.
template <class PanelType>
std::unique_ptr<FloatingTileContent> create(FloatingTile& parent)
{
    return std::make_unique<PanelType>(&parent);
}

std::unique_ptr<FloatingTileContent> createSpacer(FloatingTile& parent)
{
    auto p = std::make_unique<SpacerPanel>(&parent);
    // Neither the spacer nor its children take the mouse, so a click on the gap reaches whatever
    // lies behind it.
    p->setInterceptsMouseClicks(false, false);
    return p;
}

std::unique_ptr<FloatingTileContent> createSamplerConnector(FloatingTile& parent)
{
    auto p = std::make_unique<GlobalConnectorPanel<ModulatorSampler>>(&parent);
    // This call needs the finished panel, so the type has its own creator instead of the plain
    // template.
    p->registerAtController();
    return p;
}

// One panel type. The id is the text that a layout's type entry is matched against, so changing it
// makes stored layouts fall back to the first registered type.
struct Row
{
    const char* id;
    int option;
    PanelTypeRegistry::Creator creator;
};

// The order is the stored contract: rows 1-5 layout, 6-12 tools and pools, 13-34 the front
// interface set, 35-41 the rest. Option numbers select icons and are not in order.
const Row rows[] = {
    { "Spacer", 2, createSpacer },
    { "VisibilityToggleBar", 3, create<VisibilityToggleBar> },
    { "HorizontalTile", 5, create<HorizontalTile> },
    { "VerticalTile", 6, create<VerticalTile> },
    { "Tabs", 7, create<FloatingTabComponent> },
    { "Note", 8, create<Note> },
    { "RLottieDevPanel", 33, create<RLottieFloatingTile> },
    { "ExpansionEditBar", 41, create<ExpansionEditBar> },
    { "ImagePool", 46, create<ImagePoolTable> },
    { "MidiFilePool", 50, create<MidiFilePoolTable> },
    { "AudioFilePool", 47, create<AudioFilePoolTable> },
    { "SampleMapPool", 49, create<SampleMapPoolTable> },
    { "Empty", 1, create<EmptyComponent> },
    { "PresetBrowser", 15, create<PresetBrowserPanel> },
    { "AboutPagePanel", 61, create<AboutPagePanel> },
    { "Keyboard", 12, create<MidiKeyboardPanel> },
    { "PerformanceLabel", 52, create<PerformanceLabelPanel> },
    { "MidiOverlayPanel", 13, create<MidiOverlayPanel> },
    { "ActivityLed", 53, create<ActivityLedPanel> },
    { "CustomSettings", 57, create<CustomSettingsWindowPanel> },
    { "MidiSources", 59, create<MidiSourcePanel> },
    { "MidiChannelList", 60, create<MidiChannelPanel> },
    { "TooltipPanel", 58, create<TooltipPanel> },
    { "MidiLearnPanel", 11, create<MidiLearnPanel> },
    { "FrontendMacroPanel", 14, create<FrontendMacroPanel> },
    { "AudioAnalyser", 30, create<AudioAnalyserPanel> },
    { "Waveform", 63, create<WaveformPanel> },
    { "FilterDisplay", 68, create<FilterGraphPanel> },
    { "DraggableFilterPanel", 69, create<FilterDragOverlayPanel> },
    { "WavetableWaterfall", 70, create<WaterfallPanel> },
    { "MPEPanel", 71, create<MPEPanel> },
    { "AHDSRGraph", 64, create<AhdsrGraphPanel> },
    { "MarkdownPanel", 67, create<MarkdownPreviewPanel> },
    { "MatrixPeakMeter", 54, create<MatrixPeakMeterPanel> },
    { "PopupButton", 51, create<PopoutButtonPanel> },
    { "InterfacePanel", 26, create<InterfaceContentPanel> },
    { "SampleMapBrowser", 62, create<SampleMapBrowser> },
    { "GlobalConnectorStreamingSampler", 16, createSamplerConnector },
    { "TableEditor", 27, create<TableEditorPanel> },
    { "SliderPackEditor", 28, create<SliderPackPanel> },
    { "Plotter", 29, create<PlotterPanel> },
};

constexpr int numRows = (int) (sizeof(rows) / sizeof(rows[0]));
// The ranges passed to addRange are written as plain numbers. A row added or removed stops the
// build here, as a reminder to adjust those ranges too.
static_assert(numRows == 41, "every panel type has its row");

const juce::Identifier& rowId(int row)
{
    // Built on the first call and kept for the whole run, so the texts become identifiers once and
    // the returned reference stays valid. The order is that of the rows, which lets both share one
    // index.
    static const auto ids = [] {
        std::vector<juce::Identifier> v;

        for (const auto& r : rows)
            v.emplace_back(r.id);

        return v;
    }();

    return ids[(size_t) row];
}

// Draws in a unit square, roughly 0 to 1 on both axes with y pointing down, so the caller has to
// scale the path. An option without a case, such as 33, gives an empty path.
juce::Path makeIcon(int option)
{
    juce::Path p;

    switch (option)
    {
        case 2: p.addRectangle(0.0f, 0.4f, 1.0f, 0.2f); break;                                          // spacer: a bar
        case 3: for (int i = 0; i < 3; ++i) p.addEllipse(0.35f * (float) i, 0.35f, 0.3f, 0.3f); break;  // toggle bar
        // Three bars of 0.28 with a step of 0.36 start at 0, 0.36 and 0.72, so the last one ends
        // exactly at 1.0.
        case 5: for (int i = 0; i < 3; ++i) p.addRectangle(0.0f, 0.36f * (float) i, 1.0f, 0.28f); break; // stacked
        case 6: for (int i = 0; i < 3; ++i) p.addRectangle(0.36f * (float) i, 0.0f, 0.28f, 1.0f); break; // side by side
        case 7: p.addRectangle(0.0f, 0.0f, 0.45f, 0.25f); p.addRectangle(0.0f, 0.3f, 1.0f, 0.7f); break; // tabs
        case 8: p.addTriangle(0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f); break;                                 // note
        case 15: for (int i = 0; i < 4; ++i) p.addRectangle(0.0f, 0.27f * (float) i, 1.0f, 0.18f); break; // preset list
        case 16: p.addEllipse(0.0f, 0.0f, 1.0f, 1.0f); break;                                             // connector
        case 27: p.startNewSubPath(0.0f, 1.0f); p.lineTo(0.5f, 0.2f); p.lineTo(1.0f, 0.6f); p.lineTo(1.0f, 1.0f); p.closeSubPath(); break;
        // Five bars that grow to the right: the first is 0.18 high, the last 0.9, and each starts
        // at 1 minus its height so that all stand on the bottom edge.
        case 28: for (int i = 0; i < 5; ++i) p.addRectangle(0.2f * (float) i, 1.0f - 0.18f * (float) (i + 1), 0.16f, 0.18f * (float) (i + 1)); break;
        case 29: p.addStar({ 0.5f, 0.5f }, 5, 0.2f, 0.5f); break;                                         // plotter
        case 67: p.addRoundedRectangle(0.0f, 0.0f, 0.8f, 1.0f, 0.1f); p.addRectangle(0.15f, 0.2f, 0.5f, 0.08f); break;
        default: break;
    }

    return p;
}
} // namespace

// Gives the table for writing. A registry that is the only holder writes in place. One that took
// the shared table of all types finds a count of at least 2, because the static copy holds it as
// well, so it changes a copy and the other tiles see nothing of it.
PanelTypeRegistry::Table& PanelTypeRegistry::ownTable()
{
    // Copy on the first change of a shared table.
    if (table.use_count() > 1)
        table = std::make_shared<const Table>(*table);

    return const_cast<Table&>(*table);
}

// Appends to three parallel arrays, where one index means the same type in each, so they must grow
// together. Duplicates are not filtered: an id added twice counts twice, and lookups find the
// first entry.
void PanelTypeRegistry::add(const juce::Identifier& id, int option, Creator creator)
{
    auto& t = ownTable();
    t.typeIds.add(id);
    t.options.add(option);
    t.creators.add(creator);
}

void PanelTypeRegistry::useSharedTableOfAllTypes()
{
    // Filled once, on the first call. The local registry goes away at the end of the lambda, but
    // its table lives on through the shared pointer, and later calls only copy that pointer.
    static const auto all = [] {
        PanelTypeRegistry r;
        r.registerAllTypes();
        return r.table;
    }();

    table = all;
}

// Row numbers count from 1 and both ends are included, matching the comment above the rows:
// addRange(1, 5) copies the indices 0 to 4. The range is not checked against the number of rows.
void PanelTypeRegistry::addRange(int firstRow, int lastRow)
{
    for (int i = firstRow - 1; i < lastRow; ++i)
        add(rowId(i), rows[i].option, rows[i].creator);
}

void PanelTypeRegistry::registerLayoutTypes() { addRange(1, 5); }

void PanelTypeRegistry::registerFrontendTypes() { addRange(13, 34); }

void PanelTypeRegistry::registerAllTypes()
{
    // The order of these four steps gives the order of the type ids and makes "Spacer" the first
    // entry, which is the fallback for unknown ids.
    registerLayoutTypes();
    addRange(6, 12);
    registerFrontendTypes();
    addRange(35, 41);
}

std::unique_ptr<FloatingTileContent> PanelTypeRegistry::createById(const juce::Identifier& id, FloatingTile& parent) const
{
    if (table->creators.isEmpty())
        return {};

    // The fallback depends on what was registered first: an unknown id gives a spacer in the full
    // table, but the "Empty" panel in a table that holds just the front interface set. The check
    // above keeps index 0 valid.
    const int index = table->typeIds.indexOf(id);
    return table->creators[index >= 0 ? index : 0](parent);
}

std::unique_ptr<FloatingTileContent> PanelTypeRegistry::createFromJson(const juce::var& json, FloatingTile& parent) const
{
    // Made directly and not through the table, so this case works in an empty registry too.
    if (json.getDynamicObject() == nullptr)
        return std::make_unique<EmptyComponent>(&parent);

    static const juce::Identifier typeKey = mivo::IdentifierTable::get("Type");
    auto type = json.getProperty(typeKey, juce::var()).toString();

    // An Identifier must not be built from an empty string, so the name is filled in before the
    // conversion. "Empty" is then looked up like other ids: a registry with just the layout types
    // does not know it and creates a spacer.
    if (type.isEmpty())
        type = "Empty";

    return createById(juce::Identifier(type), parent);
}

int PanelTypeRegistry::getOption(const juce::Identifier& id) const
{
    // An invalid id skips the search. No row uses option 0, so 0 clearly means "not registered".
    const int index = id.isValid() ? table->typeIds.indexOf(id) : -1;
    return index >= 0 ? table->options[index] : 0;
}

juce::Path PanelTypeRegistry::getIcon(int option)
{
    return makeIcon(option);
}

juce::StringArray PanelTypeRegistry::getFrontendTypeIds()
{
    // A temporary registry is filled just to read its ids, so the list follows the same row range
    // as the real registration and cannot drift from it.
    PanelTypeRegistry r;
    r.registerFrontendTypes();

    juce::StringArray ids;

    for (const auto& id : r.getTypeIds())
        ids.add(id.toString());

    return ids;
}
} // namespace mivo
