/*
 * Places the settings form in a scrolling viewport inside a floating tile and converts between
 * stored properties and the form's rows. Import passes the row switches, size, colour, font and
 * zoom list on to the form, and export reads the switches and the list back from it. The panel
 * keeps no copy of these switches. It owns the form, while the viewport merely shows it.
 */
#include "ui/dialogs/settings/CustomSettingsWindowPanel.h"

#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace mivo
{
namespace
{
// Relies on the panel's property enum running in the same order as the form's Row enum and
// getPropertyIds(). ScaleFactorList has an id there but is not a row.
int rowOf(int propertyIndex)
{
    return propertyIndex - CustomSettingsWindowPanel::Driver;
}

// The stored key order; it differs from the row order.
const int exportOrder[] = { CustomSettingsWindowPanel::Driver,        CustomSettingsWindowPanel::Device,
                            CustomSettingsWindowPanel::Output,        CustomSettingsWindowPanel::BufferSize,
                            CustomSettingsWindowPanel::SampleRate,    CustomSettingsWindowPanel::GlobalBPM,
                            CustomSettingsWindowPanel::StreamingMode, CustomSettingsWindowPanel::ScaleFactor,
                            CustomSettingsWindowPanel::VoiceAmountMultiplier, CustomSettingsWindowPanel::ClearMidiCC,
                            CustomSettingsWindowPanel::SampleLocation, CustomSettingsWindowPanel::DebugMode,
                            CustomSettingsWindowPanel::UseOpenGL };
} // namespace

CustomSettingsWindowPanel::CustomSettingsWindowPanel(FloatingTile* parent) : FloatingTileContent(parent)
{
    setPanelColour(bgColour, juce::Colours::black);
    setPanelColour(textColour, juce::Colours::white);

    viewport.setName({});
    addAndMakeVisible(viewport);
    // Only the vertical bar is shown, as resized() fits the form's width to the tile.
    viewport.setScrollBarsShown(true, false, false, false);

    window = std::make_unique<CustomSettingsWindow>(*getController(), true);
    // The false keeps ownership with the window member; the viewport would otherwise delete the
    // form as well.
    viewport.setViewedComponent(window.get(), false);

    if (ScriptingObjects::ScriptedLookAndFeel::getGlobal(getController()) != nullptr)
    {
        scriptLookAndFeel = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(getController());
        // Meant for the viewport and its scroll bar; the form gives its controls a look and feel
        // of their own.
        viewport.setLookAndFeel(scriptLookAndFeel.get());
    }

    window->setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
}

CustomSettingsWindowPanel::~CustomSettingsWindowPanel()
{
    // The viewport lets go of the form and of the look and feel before either is destroyed,
    // whatever the order of the members.
    viewport.setViewedComponent(nullptr, false);
    viewport.setLookAndFeel(nullptr);
    window.reset();
}

const juce::Identifier& CustomSettingsWindowPanel::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("CustomSettings");
    return id;
}

juce::Identifier CustomSettingsWindowPanel::getPropertyId(int index) const
{
    if (index >= Driver && index < numSpecialPanelIds)
        return CustomSettingsWindow::getPropertyIds()[rowOf(index)];

    return FloatingTileContent::getPropertyId(index);
}

juce::var CustomSettingsWindowPanel::getDefaultValue(int index) const
{
    if (index == ScaleFactorList)
        return juce::Array<juce::var> { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };

    // Covers the OpenGL row too, although a newly built form starts with that row off.
    if (index >= Driver && index < ScaleFactorList)
        return true;

    return FloatingTileContent::getDefaultValue(index);
}

juce::var CustomSettingsWindowPanel::exportProperties() const
{
    auto object = FloatingTileContent::exportProperties();

    // Writes the switch and not isRowShown(), so saving in a plug-in host does not turn off the
    // device rows that are merely hidden there.
    for (auto index : exportOrder)
        writeProperty(object, index, window->isRowEnabled(rowOf(index)), {});

    writeProperty(object, ScaleFactorList, window->getZoomList(), {});
    return object;
}

void CustomSettingsWindowPanel::importProperties(const juce::var& object)
{
    FloatingTileContent::importProperties(object);

    for (int index = Driver; index < ScaleFactorList; ++index)
        window->setRowEnabled(rowOf(index), (bool) readProperty(object, index));

    // The height counts the shown rows, so the switches have to be set before. The width of 320
    // holds until resized() fits the form to the tile.
    window->setSize(320, window->getHeightForRows());
    // Needed because setSize() does nothing when the size stays the same, as when one row is
    // switched off and another on.
    window->resized();
    window->repaint();

    window->setColour(CustomSettingsWindow::textColourId, getPanelColour(textColour));
    window->setFont(getFont());

    // Without a stored array the form keeps its present zoom list. With one, the selector is
    // refilled at once, since its items are matched to the list by index.
    if (auto* list = object.getProperty(getPropertyId(ScaleFactorList), {}).getArray())
    {
        window->setZoomList(*list);
        window->rebuildScaleFactorList();
    }
}

void CustomSettingsWindowPanel::resized()
{
    viewport.setBounds(5, 5, juce::jmax(0, getWidth() - 10), juce::jmax(0, getHeight() - 10));

    auto* tile = getParentTile();
    // A missing or folded tile counts as 0 wide, and the lower limit of 0 below keeps the form's
    // width from going negative. A tile of 400 with a scroll bar of 10 gives the form 385; its
    // height stays as imported.
    const int tileWidth = tile == nullptr || tile->isFolded() ? 0 : tile->getWidth();
    window->setSize(juce::jmax(0, tileWidth - viewport.getScrollBarThickness() - 5), window->getHeight());
}
} // namespace mivo
