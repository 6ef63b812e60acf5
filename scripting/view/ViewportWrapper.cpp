/*
 * Shows a scripted viewport component as one of three widgets: a scrolling viewport, a list of
 * text lines or a table. The constructor picks the mode once, and the later methods branch on it
 * or on which model exists. Property changes come in by index and are sorted to the colour, font,
 * item or scroll bar updates, which read the component afresh. Clicked rows go out as the
 * control's value, and scroll bar moves as proportions from 0 to 1. The destructor takes apart in
 * order what the constructor connected, since the widget outlives the members.
 */
#include "scripting/view/ViewportWrapper.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"

#include "modules/core/Processor.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/view/ScriptComponentWrapperFactory.h"
#include "scripting/view/ScriptContentComponent.h"

namespace mivo::ScriptCreatedComponentWrappers
{
namespace
{
using ScriptedViewport = ScriptingApi::Content::ScriptedViewport;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

// A namespace-scope object, so it is constructed during static initialisation with the component's
// type name.
const ScriptComponentWrapperFactory::Registration<ViewportWrapper> r { ScriptedViewport::getStaticObjectName() };

// A viewport's table is a list-box model, made here for the engine's viewport.
[[maybe_unused]] const bool tableModelCreatorSet = [] {
    // The wrapper's constructor casts the component's model to this type; a creator returning
    // another one would leave it in list or viewport mode.
    ScriptTableModel::getCreator() = [](ScriptEngineOwner* owner, const juce::var& metadata, MainController* mc) {
        return ScriptTableModel::Ptr(new ScriptTableListModel(owner, metadata, mc));
    };
    return true;
}();

// The viewed component has to exceed the viewport for a scroll range to exist: 4000 with 500
// visible leaves 3500 to scroll.
constexpr int placeholderSize = 4000;
// The starting height only; updateFont() derives the list's row height from the font.
constexpr int listRowHeight = 30;

juce::Colour colourOf(ScriptComponent* c, int index)
{
    return juce::Colour(ContentHelpers::colourFromVar(c->getScriptObjectProperty(index)));
}
} // namespace

//==============================================================================
void ViewportWrapper::ColumnListBoxModel::paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height,
                                                           bool rowIsSelected)
{
    // A ListBox may ask for a row past the end, for instance while the lines have been replaced
    // but its content isn't updated yet.
    if (rowNumber >= items.size())
        return;

    // Leaves one pixel free at the top and bottom: a row 30 high is filled from 1 to 29, so
    // neighbouring rows are 2 apart.
    const juce::Rectangle<int> area(0, 1, width, height - 2);
    g.setColour(rowIsSelected ? itemColour : bgColour);
    g.fillRect(area);

    if (rowIsSelected)
    {
        g.setColour(itemColour2);
        g.drawRect(area, 1);
    }

    g.setColour(textColour);
    g.setFont(font);
    g.drawText(items[rowNumber], juce::Rectangle<int>(10, 0, width - 20, height), justification, true);
}

void ViewportWrapper::ColumnListBoxModel::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    // Hooked to the click rather than to a selection change, so clicking the selected row again
    // still reports it.
    parent.setRowClicked(row);
}

void ViewportWrapper::ColumnListBoxModel::returnKeyPressed(int lastRowSelected)
{
    parent.setRowClicked(lastRowSelected);
}

//==============================================================================
ViewportWrapper::ViewportWrapper(ScriptContentComponent& content, int index) : ScriptCreatedComponentWrapper(content, index)
{
    auto* vp = viewportComponent();

    // The wrapper then stays without a widget; the other methods check for that.
    if (vp == nullptr)
        return;

    // A table model takes precedence: the useList property is read only when there is none.
    tableModel = dynamic_cast<ScriptTableListModel*>(vp->getTableModel().get());

    if (tableModel != nullptr)
        mode = Table;
    else
        mode = (bool) vp->getScriptObjectProperty(ScriptedViewport::useList) ? List : Viewport;

    std::unique_ptr<juce::Component> widget;

    if (mode == Viewport)
    {
        auto v = std::make_unique<juce::Viewport>();
        auto placeholder = std::make_unique<juce::Component>();
        placeholder->setSize(placeholderSize, placeholderSize);
        // The flag hands ownership of the placeholder to the viewport, which deletes it.
        v->setViewedComponent(placeholder.release(), true);

        if (auto* mc = vp->getController(); mc != nullptr && ScriptingObjects::ScriptedLookAndFeel::getGlobal(mc) != nullptr)
        {
            // The look-and-feel is a member because a component keeps only a pointer to it; the
            // destructor detaches it before it goes.
            scriptedLookAndFeel = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc);
            v->setLookAndFeel(scriptedLookAndFeel.get());
        }

        viewport = v.get();
        widget = std::move(v);
    }
    else if (mode == Table)
    {
        auto table = std::make_unique<juce::TableListBox>();
        tableModel->setupTableListBox(*table);
        widget = std::move(table);
    }
    else
    {
        listModel = std::make_unique<ColumnListBoxModel>(*this);
        auto list = std::make_unique<juce::ListBox>(juce::String(), listModel.get());
        // A first background at about 15 % opacity (0x26 of 255); updateColours() replaces it with
        // the script's colour at the end of construction.
        list->setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff333333).withAlpha((juce::uint8) 0x26));
        list->setRowHeight(listRowHeight);
        list->getViewport()->setSingleStepSizes(20, 30);

        // Lists of presets and banks are scrolled by dragging them, on touch screens and with the mouse.
        if (juce::Desktop::getInstance().getMainMouseSource().isTouch())
            list->setMouseMoveSelectsRows(false);

        // JUCE's default scrolls on touch drags only.
        list->getViewport()->setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);

        widget = std::move(list);
    }

    widget->setName(vp->getName().toString());
    setWidget(std::move(widget));

    // The bars are observed in all three modes, so lists and tables store their scroll position
    // too.
    if (auto* scrolling = scrollingViewport())
    {
        scrolling->getVerticalScrollBar().addListener(this);
        scrolling->getHorizontalScrollBar().addListener(this);
    }

    if (mode == List)
        updateItems();

    if (tableModel != nullptr)
    {
        tableModel->tableRefreshBroadcaster.addListener(*this, [](ViewportWrapper& w, int) {
            if (auto* box = w.listBox())
            {
                // updateContent() takes in a new number of rows, and repaint() redraws cells whose
                // values changed while the number stayed.
                box->updateContent();
                box->repaint();
            }
        }, false);

        tableModel->cellRepaintBroadcaster.addListener(*this, [](ViewportWrapper& w, int columnId) {
            if (auto* box = dynamic_cast<juce::TableListBox*>(w.listBox()))
            {
                // Only the cell's x and width are used, so the row at the top will do. The
                // coordinates are relative to the table and include its horizontal scrolling; the
                // strip repainted is the whole column.
                const auto cell = box->getCellPosition(columnId, box->getRowContainingPosition(0, box->getHeaderHeight()), true);
                box->repaint(cell.getX(), 0, cell.getWidth(), box->getHeight());
            }
        }, false);
    }

    // Carries positions set by the script to the widget. Lists and tables ignore them.
    vp->positionBroadcaster.addListener(*this, [](ViewportWrapper& w, double x, double y) {
        if (w.mode == Viewport && w.viewport != nullptr)
            w.viewport->setViewPositionProportionately(x, y);
    });

    // While this runs, updateComponent(index, value) does only the base's share. The full pass on
    // the next line then sets colours, font and items once instead of once per property.
    applyInitialState();
    updateComponent();

    // After the full pass, because a ListBox can select only rows it already knows of.
    if (mode != Viewport)
        selectRowFromValue(vp->getValue());

    // A scripted look-and-feel installed by the initial pass draws the table's rows and cells.
    if (mode == Table && getComponent() != nullptr)
        if (auto* methods = dynamic_cast<ScriptTableListModel::LookAndFeelMethods*>(&getComponent()->getLookAndFeel()))
            if (dynamic_cast<ScriptTableListModel::DefaultLookAndFeel*>(methods) == nullptr)
                tableModel->setExternalLookAndFeel(methods);
}

ViewportWrapper::~ViewportWrapper()
{
    // Done while the widget still exists, since the scroll bars are reached through it.
    if (auto* scrolling = scrollingViewport())
    {
        scrolling->getVerticalScrollBar().removeListener(this);
        scrolling->getHorizontalScrollBar().removeListener(this);
    }

    if (auto* vp = viewportComponent())
        vp->positionBroadcaster.removeListener(*this);

    // The model comes from the script component, not from this wrapper, so it must not keep
    // listeners or a look-and-feel that go with the wrapper or its widget.
    if (tableModel != nullptr)
    {
        tableModel->tableRefreshBroadcaster.removeListener(*this);
        tableModel->cellRepaintBroadcaster.removeListener(*this);
        tableModel->setExternalLookAndFeel(nullptr);
    }

    // The base deletes the widget after this wrapper's members: it must no longer reach the
    // models or the table's look-and-feel by then.
    if (auto* table = dynamic_cast<juce::TableListBox*>(listBox()))
    {
        table->setModel(nullptr);
        table->setLookAndFeel(nullptr);
    }
    else if (auto* list = listBox())
        list->setModel(nullptr);

    // JUCE requires that no component still uses a look-and-feel when it is deleted, and
    // scriptedLookAndFeel goes with the members.
    if (viewport != nullptr)
        viewport->setLookAndFeel(nullptr);

    // Weak references to the wrapper read null from here on, before its members are destroyed.
    masterReference.clear();
}

ScriptedViewport* ViewportWrapper::viewportComponent() const
{
    return dynamic_cast<ScriptedViewport*>(getScriptComponent());
}

juce::Viewport* ViewportWrapper::scrollingViewport() const
{
    // A list or table scrolls through the viewport inside its ListBox; the separate pointer is for
    // viewport mode.
    if (auto* list = listBox())
        return list->getViewport();

    return viewport.getComponent();
}

void ViewportWrapper::setRowClicked(int row)
{
    // Through the processor's attribute, as every control's value: it sets the component's value
    // and runs the control callback.
    auto* owner = getContentComponent().getScriptProcessor();

    // The attribute is a float, which holds row numbers exactly up to 16777216. Without a
    // processor the branch below sets the value and reports the change itself.
    if (auto* p = owner != nullptr ? owner->getContentProcessor() : nullptr)
        p->setAttribute(getIndex(), (float) row, juce::sendNotification);
    else if (auto* vp = viewportComponent())
    {
        vp->setValue(row);
        vp->changed();
    }
}

void ViewportWrapper::selectRowFromValue(const juce::var& value)
{
    auto* list = listBox();

    // Anything but a number, such as an undefined value, a text or a bool, leaves the selection as
    // it is.
    if (list == nullptr || ! (value.isInt() || value.isInt64() || value.isDouble()))
        return;

    const auto row = (int) value;

    // A row that is already the only selected one is left alone, so a repeated value does not
    // scroll the list back to it. Otherwise the row is scrolled into view and replaces the old
    // selection.
    if (list->getSelectedRow() != row || list->getNumSelectedRows() != 1)
        list->selectRow(row, false, true);
}

void ViewportWrapper::setScrollBarThickness(const juce::var& value)
{
    // 0 or less: the look-and-feel's default.
    if (auto* scrolling = scrollingViewport())
        scrolling->setScrollBarThickness(juce::jmax(0, (int) value));
}

void ViewportWrapper::updateComponent(int index, const juce::var& newValue)
{
    // Indices below numProperties are common to all script components; the viewport's own start
    // there and mean nothing to the base.
    if (index < ScriptComponent::numProperties)
        ScriptCreatedComponentWrapper::updateComponent(index, newValue);

    // In the initial pass the constructor's call of updateComponent() does the rest.
    if (getComponent() == nullptr || isApplyingInitialState())
        return;

    if (mode == Viewport)
    {
        if (index == ScriptComponent::itemColour)
        {
            // The colour is read from the component, not from newValue, so the property must be
            // stored before this call.
            const auto c = colourOf(getScriptComponent(), ScriptComponent::itemColour);
            viewport->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, c);
            viewport->getHorizontalScrollBar().setColour(juce::ScrollBar::thumbColourId, c);
        }
        else if (index == ScriptedViewport::scrollBarThickness)
            setScrollBarThickness(newValue);

        return;
    }

    switch (index)
    {
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        // The four colours share one update that reads them all, so the order in which they change
        // doesn't matter.
        case ScriptComponent::textColour: updateColours(); break;
        case ScriptedViewport::scrollBarThickness: setScrollBarThickness(newValue); break;
        case ScriptedViewport::Items: updateItems(); break;
        case ScriptedViewport::FontName:
        case ScriptedViewport::FontSize:
        case ScriptedViewport::FontStyle:
        // Font and alignment are likewise applied together, as the row height of a list depends on
        // the resulting font.
        case ScriptedViewport::Alignment: updateFont(); break;
        default: break;
    }
}

void ViewportWrapper::updateComponent()
{
    auto* sc = getScriptComponent();

    if (getComponent() == nullptr || sc == nullptr)
        return;

    setScrollBarThickness(sc->getScriptObjectProperty(ScriptedViewport::scrollBarThickness));

    if (mode == Viewport)
    {
        // Goes through the indexed overload, which keeps the thumb colouring of viewport mode in
        // one place.
        updateComponent(ScriptComponent::itemColour, sc->getScriptObjectProperty(ScriptComponent::itemColour));
        return;
    }

    updateFont();
    updateColours();

    // updateItems() ends with updateContent() itself; a table has no lines here and needs the
    // direct call.
    if (mode == List)
        updateItems();
    else
        listBox()->updateContent();
}

void ViewportWrapper::updateColours()
{
    auto* sc = getScriptComponent();
    auto* list = listBox();

    if (list == nullptr)
        return;

    const auto item = colourOf(sc, ScriptComponent::itemColour), item2 = colourOf(sc, ScriptComponent::itemColour2);
    const auto bg = colourOf(sc, ScriptComponent::bgColour), text = colourOf(sc, ScriptComponent::textColour);

    // The list model paints with its own copies, while the table's go into the look-and-feel held
    // by its model, so they stay with the model.
    if (listModel != nullptr)
    {
        listModel->itemColour = item;
        listModel->itemColour2 = item2;
        listModel->bgColour = bg;
        listModel->textColour = text;
    }
    else if (tableModel != nullptr)
    {
        tableModel->laf.textColour = text;
        tableModel->laf.bgColour = bg;
        tableModel->laf.itemColour = item;
        tableModel->laf.itemColour2 = item2;
    }

    // Both thumbs take the item colour, as in viewport mode.
    list->getViewport()->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, item);
    list->getViewport()->getHorizontalScrollBar().setColour(juce::ScrollBar::thumbColourId, item);
    list->setColour(juce::ListBox::backgroundColourId, bg);
    list->setColour(juce::ListBox::outlineColourId, item2);
    list->repaint();
}

void ViewportWrapper::updateItems()
{
    auto* vp = viewportComponent();
    auto* list = listBox();

    if (listModel == nullptr || list == nullptr || vp == nullptr)
        return;

    // A selected index would point at another line once the lines differ, so it is dropped. With
    // unchanged lines the selection survives, which lets the full pass run repeatedly.
    if (vp->getListLines() != listModel->items)
    {
        // The lines must be in the model before updateContent() asks it for the number of rows.
        listModel->items = vp->getListLines();
        list->deselectAllRows();
        list->repaint();
    }

    list->updateContent();
}

void ViewportWrapper::updateFont()
{
    auto* vp = viewportComponent();
    auto* list = listBox();

    if (list == nullptr || vp == nullptr)
        return;

    const auto font = chooseFont(vp->getController(), vp->getScriptObjectProperty(ScriptedViewport::FontName).toString(),
                                 vp->getScriptObjectProperty(ScriptedViewport::FontStyle).toString(),
                                 (float) vp->getScriptObjectProperty(ScriptedViewport::FontSize));
    const juce::Justification justification(vp->getJustification());

    if (tableModel != nullptr)
    {
        tableModel->laf.font = font;
        tableModel->laf.justification = justification.getFlags();
    }
    else if (listModel != nullptr)
    {
        listModel->font = font;
        listModel->justification = justification;
        // A font of height 14 gives rows of 29. Only lists are resized here, a table keeps its row
        // height.
        list->setRowHeight(juce::roundToInt(font.getHeight()) + 15);
    }

    list->repaint();
}

void ViewportWrapper::updateValue(const juce::var& newValue)
{
    // The value is a row number, which a plain viewport has no use for.
    if (mode != Viewport)
        selectRowFromValue(newValue);
}

void ViewportWrapper::scrollBarMoved(juce::ScrollBar* bar, double)
{
    auto* vp = viewportComponent();

    if (vp == nullptr || bar == nullptr)
        return;

    // The distance the thumb can travel: limits 0 to 4000 with 500 visible give 3500, so a start
    // of 1750 becomes 0.5.
    const auto length = bar->getMaximumRangeLimit() - bar->getCurrentRangeSize() - bar->getMinimumRangeLimit();

    // The content fits, so there is no position to store and nothing to divide by.
    if (length <= 0.0)
        return;

    const auto proportion = juce::jlimit(0.0, 1.0, bar->getCurrentRangeStart() / length);
    // The broadcaster takes both axes at once, so the one that didn't move is filled in from the
    // stored property.
    auto x = (double) vp->getScriptObjectProperty(ScriptedViewport::viewPositionX);
    auto y = (double) vp->getScriptObjectProperty(ScriptedViewport::viewPositionY);
    const auto vertical = bar->isVertical();

    (vertical ? y : x) = proportion;

    // The widget is already there: the broadcaster keeps the pair without sending it back.
    vp->positionBroadcaster.sendMessage(juce::dontSendNotification, x, y);
    // Only the moved axis is written back; the other property keeps its value.
    setPropertyFromWidget(vertical ? ScriptedViewport::viewPositionY : ScriptedViewport::viewPositionX, proportion, false);
}
} // namespace mivo::ScriptCreatedComponentWrappers
