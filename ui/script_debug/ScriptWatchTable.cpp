/*
 * Keeps a live table of a script's debug values: rebuild() turns the provider's entries into a
 * tree of Info nodes, refresh() flattens the tree into rows by pins, root, type filter and search,
 * and a timer compares row texts with their cached ones to highlight changes. ViewState holds the
 * user's choices by entry name rather than by node, so they outlast a rebuild and can be saved as
 * JSON. Rebuilding and polling both try the holder's debug lock and put the work off when it is
 * taken. Menus and file dialogs answer later and first check that the table still exists.
 */
#include "ui/script_debug/ScriptWatchTable.h"

#include "scripting/interpreter/debug/ScriptDebugInformation.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit/notifications/LambdaBroadcaster.h"
#include "toolkit/text/CheckedText.h"
#include "ui/widgets/PopupLookAndFeel.h"
#include "ui/widgets/ComponentWeakPointer.h"

namespace mivo
{
//==============================================================================
ScriptWatchTable::Info::Info(DebugInformationBase::Ptr s, Info* p, int d)
    : source(std::move(s)), depth(d), parent(p)
{
    type = source->getTypeNumber();
    typeName = source->getDataTypeText();

    auto rawName = source->getNameText();
    const juce::String marker("%PARENT%");

    // The marker and whatever precedes its last occurrence give way to the parent's name. A child
    // reporting "%PARENT%.gain" under "Synth" becomes "Synth.gain"; without a parent it becomes
    // ".gain".
    if (rawName.contains(marker))
        rawName = (p != nullptr ? p->name : juce::String()) + rawName.fromLastOccurrenceOf(marker, false, false);

    // The parent's name brings its own indentation, so the result is trimmed before one space per
    // level goes in front: "Synth.gain" at depth 1 becomes " Synth.gain". This padded string is
    // also the key in ViewState's lists and root, so a change to the padding would stop saved
    // configurations from matching.
    name = juce::String::repeatedString(" ", depth) + rawName.trim();

    // A node at maxDepth keeps its name and value but gets no children, which bounds the recursion
    // when an object refers back to itself.
    if (depth >= maxDepth)
        return;

    const auto numChildren = source->getNumChildren();

    for (int i = 0; i < numChildren; ++i)
    {
        auto child = source->getChild(i);

        // A hidden child takes its whole subtree with it. The name must be complete by now,
        // because the child's constructor reads it through the parent pointer.
        if (child != nullptr && child->isShownInWatchTable())
            children.add(new Info(child, this, depth + 1));
    }
}

// Calls f for the node first, then for its children in order, and ends the whole walk as soon as f
// returns true. Callers that want to see the full tree return false throughout. A collapsed node
// is itself visited, but its children only with includeCollapsed.
bool ScriptWatchTable::Info::visit(const std::function<bool(Ptr)>& f, bool includeCollapsed)
{
    if (f(this))
        return true;

    if (!expanded && !includeCollapsed)
        return false;

    for (auto* c : children)
        if (c->visit(f, includeCollapsed))
            return true;

    return false;
}

// Reads the source once and then answers from the cache, so repeated painting does not ask for the
// text again. Later updates come from checkValueChanged().
juce::String ScriptWatchTable::Info::getCachedValue()
{
    if (!valueCached)
    {
        cachedValue = source->getValueText();
        valueCached = true;
    }

    return cachedValue;
}

bool ScriptWatchTable::Info::checkValueChanged()
{
    if (source == nullptr)
        return false;

    // Fills an empty cache first, so a new row is not marked as changed merely because it had no
    // earlier value.
    getCachedValue();
    auto now = source->getValueText();

    if (now == cachedValue)
        return false;

    cachedValue = now;
    return true;
}

//==============================================================================
ScriptWatchTable::ViewState::ViewState(ScriptWatchTable& o) : owner(o)
{
    for (int i = 0; i < DebugInformation::numTypes; ++i)
    {
        // A type code without text is listed as "ApiClass". The names are what toVar() writes and
        // restoreFromVar() looks for, while the ids serve the menu and the filter.
        auto n = DebugInformation::getTextForTypeCode(i);
        dataTypes.push_back({ i, n.isEmpty() ? juce::String("ApiClass") : n, true });
    }
}

// An index other than Logged or Pinned selects the expanded list.
juce::StringArray& ScriptWatchTable::ViewState::getList(int listIndex)
{
    return listIndex == Logged ? loggedEntries : (listIndex == Pinned ? pinnedEntries : expandedEntries);
}

const juce::StringArray& ScriptWatchTable::ViewState::getList(int listIndex) const
{
    return listIndex == Logged ? loggedEntries : (listIndex == Pinned ? pinnedEntries : expandedEntries);
}

// Only the enabled types are written, by name, so restoring switches off each type absent from the
// "DataTypes" array. The expand-all and pinned-only modes are not stored.
juce::var ScriptWatchTable::ViewState::toVar() const
{
    auto toArray = [](const juce::StringArray& list)
    {
        juce::Array<juce::var> a;

        for (const auto& s : list)
            a.add(s);

        return juce::var(a);
    };

    juce::StringArray enabledTypes;

    for (const auto& t : dataTypes)
        if (t.enabled)
            enabledTypes.add(t.name);

    auto* obj = new juce::DynamicObject();
    obj->setProperty("Root", root);
    obj->setProperty("DebugEntries", toArray(loggedEntries));
    obj->setProperty("PinnedEntries", toArray(pinnedEntries));
    obj->setProperty("ExpandedEntries", toArray(expandedEntries));
    obj->setProperty("DataTypes", toArray(enabledTypes));
    return juce::var(obj);
}

juce::String ScriptWatchTable::ViewState::toJSONText() const
{
    // Line ends are reduced to a plain "\n", which exportToFile() keeps by passing the same line
    // end to the file writer.
    return juce::JSON::toString(toVar(), false, 15).replace("\r\n", "\n");
}

juce::var ScriptWatchTable::ViewState::parseConfigurationText(const juce::String& text)
{
    CheckedText::Limits limits;
    // toVar() writes one object holding arrays of strings, so the limit has to leave room for at
    // least those two levels.
    limits.maxDepth = maxConfigurationNesting;
    return CheckedText::parseJson(text, limits);
}

// Resets to the defaults before reading. A value that is not an object, or that lacks a key,
// therefore ends with empty lists, no root or all types enabled, not with what was set before.
void ScriptWatchTable::ViewState::restoreFromVar(const juce::var& value)
{
    loggedEntries.clear();
    pinnedEntries.clear();
    expandedEntries.clear();
    root = {};
    expandAll = false;

    for (auto& t : dataTypes)
        t.enabled = true;

    if (value.isObject())
    {
        root = value.getProperty("Root", "").toString();

        auto fill = [&value](const char* key, juce::StringArray& list)
        {
            if (auto* a = value.getProperty(key, {}).getArray())
                for (const auto& v : *a)
                    list.add(v.toString());
        };

        fill("DebugEntries", loggedEntries);
        fill("PinnedEntries", pinnedEntries);
        fill("ExpandedEntries", expandedEntries);

        // A missing "DataTypes" key leaves all types on; an empty array turns them all off.
        if (auto* types = value.getProperty("DataTypes", {}).getArray())
            for (auto& t : dataTypes)
                t.enabled = types->contains(juce::var(t.name));
    }

    // Fresh nodes take their expanded flags from the new list, whereas refresh() alone would keep
    // the old flags. A restored root that matches no entry is dropped on the way.
    owner.rebuild();
}

void ScriptWatchTable::ViewState::exportToFile()
{
    // The chooser is a member because launchAsync() returns at once and the dialog needs its
    // FileChooser to stay alive.
    chooser = std::make_unique<juce::FileChooser>("Save watch table configuration", juce::File(), "*.json");
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;
    juce::Component::SafePointer<ScriptWatchTable> safeOwner(&owner);

    chooser->launchAsync(flags, [safeOwner](const juce::FileChooser& fc)
    {
        const auto f = fc.getResult();

        // A cancelled dialog yields an empty File, and the table may have been deleted while the
        // dialog was open.
        if (safeOwner != nullptr && f != juce::File())
            f.replaceWithText(safeOwner->getViewState().toJSONText(), false, false, "\n");
    });
}

void ScriptWatchTable::ViewState::importFromFile()
{
    chooser = std::make_unique<juce::FileChooser>("Load watch table configuration", juce::File(), "*.json");
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<ScriptWatchTable> safeOwner(&owner);

    chooser->launchAsync(flags, [safeOwner](const juce::FileChooser& fc)
    {
        const auto f = fc.getResult();

        // existsAsFile() also covers a cancelled dialog, since an empty File does not exist.
        if (safeOwner != nullptr && f.existsAsFile())
            safeOwner->getViewState().restoreFromText(f.loadFileAsString());
    });
}

// Changes the list only, so a caller can toggle several entries and then call refresh() once.
// Matching is by name: two nodes with the same name share one state.
void ScriptWatchTable::ViewState::toggleEntry(const Info::Ptr& entry, int listIndex)
{
    if (entry == nullptr)
        return;

    auto& list = getList(listIndex);

    if (list.contains(entry->name))
        list.removeString(entry->name);
    else
        list.add(entry->name);
}

void ScriptWatchTable::ViewState::clearList(int listIndex)
{
    getList(listIndex).clear();
    // A rebuild rather than a refresh, because clearing the expanded list does not reset the flags
    // on the existing nodes.
    owner.rebuild();
}

bool ScriptWatchTable::ViewState::contains(const Info* entry, int listIndex) const
{
    return entry != nullptr && getList(listIndex).contains(entry->name);
}

void ScriptWatchTable::ViewState::setRoot(const Info::Ptr& entry)
{
    if (entry == nullptr)
        return;

    // Choosing the current root again removes it.
    root = (root == entry->name) ? juce::String() : entry->name;
    owner.refresh();
}

// With a root set, the entry itself or one of its ancestors has to carry that name. Without one,
// everything passes.
bool ScriptWatchTable::ViewState::isUnderRoot(const Info* entry) const
{
    if (root.isEmpty())
        return true;

    for (auto* e = entry; e != nullptr; e = e->parent.get())
        if (e->name == root)
            return true;

    return false;
}

bool ScriptWatchTable::ViewState::isTypeEnabled(const Info* entry) const
{
    for (const auto& t : dataTypes)
        if (t.id == entry->type)
            return t.enabled;

    // A type code that is not in the table is not filtered out.
    return true;
}

void ScriptWatchTable::ViewState::toggleExpandAll()
{
    expandAll = !expandAll;
    owner.refresh();
}

void ScriptWatchTable::ViewState::setShowPinnedOnly(bool shouldShowPinnedOnly)
{
    showPinnedOnly = shouldShowPinnedOnly;
    owner.refresh();
}

void ScriptWatchTable::ViewState::addDataTypeItems(juce::PopupMenu& menu) const
{
    bool anyEnabled = false;

    for (const auto& t : dataTypes)
    {
        menu.addItem(DataTypeBase + t.id, t.name, true, t.enabled);
        anyEnabled |= t.enabled;
    }

    // Ticked as soon as at least one type is on.
    menu.addItem(ToggleAllTypes, "Toggle all", true, anyEnabled);
}

bool ScriptWatchTable::ViewState::handleDataTypeMenuResult(int result)
{
    // Claims each result from DataTypeBase upwards, whether or not a type matches.
    // handleSettingsMenuResult() asks here first, so DataTypeBase has to lie above the refresh
    // rate ids, the largest of which is 10001.
    if (result < DataTypeBase)
        return false;

    if (result == ToggleAllTypes)
    {
        // Inverts each flag instead of setting them alike: with one type on and another off, the
        // two swap.
        for (auto& t : dataTypes)
            t.enabled = !t.enabled;
    }
    else
    {
        for (auto& t : dataTypes)
        {
            if (t.id == result - DataTypeBase)
            {
                t.enabled = !t.enabled;
                break;
            }
        }
    }

    owner.refresh();
    return true;
}

//==============================================================================
ScriptWatchTable::TooltipInfo::TooltipInfo(ScriptWatchTable& p) : parent(p)
{
    // The bubble stays hidden until the delay has passed; moving to another cell replaces this
    // object and starts a new delay.
    startTimer(delayMilliseconds);
}

void ScriptWatchTable::TooltipInfo::timerCallback()
{
    active = true;
    parent.repaint();
    // One shot: a running timer would go on repainting the whole table.
    stopTimer();
}

void ScriptWatchTable::TooltipInfo::draw(juce::Graphics& g) const
{
    if (!active)
        return;

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0xb2));
    g.fillRect(area);

    // The bubble is 6 pixels taller than the cell and keeps 3 pixels away from it. A 20 pixel cell
    // at y 40 in the upper half gets it below, from 63 to 89; one at y 300 in the lower half gets
    // it above, from 271 to 297.
    const auto bh = juce::jmax(0, h + 6);
    const auto top = (y <= parent.getHeight() / 2) ? (y + h + 6 - 3) : (y - h - 6 - 3);
    const auto font = BuiltInTypefaces::sansBold.withHeight((float) bh * 0.7f);
    const auto bw = font.getStringWidthFloat(text) + 10.0f;
    // Centred on the cell: x 100, width 60 and a 100 pixel bubble give 97 + (66 - 100) / 2 = 80,
    // so it spans 80 to 180 around the cell's centre at 130.
    auto left = (float) (x - 3) + ((float) (w + 6) - bw) / 2.0f;

    if (left + bw > (float) parent.getWidth())
        left = (float) parent.getWidth() - 2.0f - bw;

    // Tested after the right edge, so a bubble wider than the table keeps the start of its text in
    // view.
    if (left < 0.0f)
        left = 2.0f;

    const juce::Rectangle<float> bubble(left, (float) top, bw, (float) bh);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xe6));
    g.fillRoundedRectangle(bubble, 3.0f);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0xcc));
    g.drawRoundedRectangle(bubble, 3.0f, 1.0f);
    g.setFont(font);
    g.drawText(text, bubble, juce::Justification::centred);
}

//==============================================================================
juce::Path ScriptWatchTable::Icons::createPath(const juce::String& id) const
{
    // The icons use different coordinate ranges, so a path has to be scaled to its target before
    // drawing. An unknown id returns an empty path.
    juce::Path p;

    if (id == "expand")
    {
        // Points right, for a closed node; paintCell() turns it by a quarter so that it points
        // down for an open one.
        juce::Path chevron;
        chevron.startNewSubPath(0.0f, 0.0f);
        chevron.lineTo(1.0f, 0.5f);
        chevron.lineTo(0.0f, 1.0f);
        juce::PathStrokeType(0.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath(p, chevron);
    }
    else if (id == "menu")
    {
        p.addRectangle(0.0f, 0.0f, 1.0f, 1.0f);
        p.addRectangle(0.0f, 2.0f, 1.0f, 1.0f);
        p.addRectangle(0.0f, 4.0f, 1.0f, 1.0f);
    }
    else if (id == "search")
    {
        // A lens with its handle; drawn rotated by half a turn.
        p.addEllipse(0.0f, 0.0f, 10.0f, 10.0f);
        p.addEllipse(1.5f, 1.5f, 7.0f, 7.0f);
        // Even-odd filling makes the smaller circle a hole in the larger one, which leaves a ring
        // 1.5 units thick.
        p.setUsingNonZeroWinding(false);
        juce::Path handle;
        handle.addRoundedRectangle(10.0f, 4.0f, 7.0f, 2.0f, 1.0f);
        // The handle begins at the lens's right edge, x 10, and is swung by 45 degrees around the
        // lens centre at (5, 5).
        p.addPath(handle, juce::AffineTransform::rotation(juce::MathConstants<float>::pi / 4.0f, 5.0f, 5.0f));
    }
    else if (id == "pinned")
    {
        p.addEllipse(2.0f, 0.0f, 6.0f, 6.0f);
        p.addTriangle(1.0f, 5.0f, 9.0f, 5.0f, 5.0f, 9.0f);
        p.addRectangle(4.5f, 8.0f, 1.0f, 4.0f);
    }
    else if (id == "refresh")
    {
        juce::Path arc;
        // The arc leaves a gap of 0.8 radians at the top, from 0.3 before it to 0.5 after it,
        // where the arrowhead sits.
        arc.addCentredArc(5.0f, 5.0f, 4.0f, 4.0f, 0.0f, 0.5f, juce::MathConstants<float>::twoPi - 0.3f, true);
        juce::PathStrokeType(1.5f).createStrokedPath(p, arc);
        p.addTriangle(3.0f, -1.5f, 7.5f, 1.0f, 3.0f, 3.5f);
    }

    return p;
}

//==============================================================================
ScriptWatchTable::ScriptWatchTable(ApiProviderBase::Holder* holder)
    : ApiComponentBase(holder),
      viewState(*this),
      rebuildButton("refresh", this, iconFactory),
      showPinnedOnlyButton("pinned", this, iconFactory),
      expandAllButton("expand", this, iconFactory),
      menuButton("menu", this, iconFactory)
{
    auto& header = table.getHeader();
    // This width is also the area in which mouseDown() takes a click as expand or collapse, so the
    // two have to change together.
    header.addColumn("", Indicator, expansionAreaWidth, expansionAreaWidth, expansionAreaWidth, juce::TableHeaderComponent::notResizable);
    header.addColumn("", TypeBadge, 30, 30, 30, juce::TableHeaderComponent::notResizable);
    header.addColumn("Type", DataType, 80, 40, 200);
    header.addColumn("Name", Name, 150, 60, -1);
    header.addColumn("Value", Value, 200, 60, -1);
    header.setStretchToFitActive(true);

    expandIcon = iconFactory.createPath("expand");
    pinnedIcon = iconFactory.createPath("pinned");
    searchIcon = iconFactory.createPath("search");
    searchIcon.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::pi));
    // Fits the lens into the 24 pixels that resized() keeps free to the left of the search field.
    // paint() fills the path as it is, without a further transform.
    searchIcon.applyTransform(searchIcon.getTransformToScaleToFit(juce::Rectangle<float>(4.0f, 4.0f, 16.0f, 16.0f), true));
    labelFont = BuiltInTypefaces::sansRegular.withHeight(13.0f);
    boldFont = BuiltInTypefaces::sansBold.withHeight(14.0f);

    table.setModel(this);
    setRowHeight(minRowHeight);
    table.setMultipleSelectionEnabled(true);
    // Lets the background filled by paint() show through; hasPlainRowBackground() depends on it.
    table.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    // With true, the table's nested children report here as well, so the mouse handlers have to
    // convert positions from whichever component sent the event.
    table.addMouseListener(this, true);
    addAndMakeVisible(table);

    searchEditor.addListener(this);
    searchEditor.setTextToShowWhenEmpty("Search...", juce::Colours::white.withAlpha(0.4f));
    addAndMakeVisible(searchEditor);

    for (auto* b : { &rebuildButton, &showPinnedOnlyButton, &expandAllButton, &menuButton })
        addAndMakeVisible(b);

    showPinnedOnlyButton.enableToggleMode();
    expandAllButton.enableToggleMode();

    rebuild();
    restartRefreshTimer();
}

ScriptWatchTable::~ScriptWatchTable()
{
    // The pending rebuild, the mouse listener and the model are detached while the members still
    // exist, so the table does not call back into an object that is being torn down.
    asyncRebuild.cancelPendingUpdate();
    allEntries.clear();
    rows.clear();
    tooltip = nullptr;
    pendingPopupContent = nullptr;
    table.removeMouseListener(this);
    table.setModel(nullptr);
    stopTimer();
}

// Replaces the whole tree. Expanded flags come back by name from ViewState, and refresh() then
// derives the rows from the new nodes.
void ScriptWatchTable::rebuild()
{
    bool rootFound = viewState.root.isEmpty();

    allEntries.clear();
    rows.clear();

    auto* holder = getHolder();
    auto* provider = holder != nullptr ? holder->getProviderBase() : nullptr;

    if (provider == nullptr)
        return;

    {
        // The script thread replaces the list under this lock while it recompiles: never wait
        // for it here, come back on a later tick instead.
        const juce::ScopedTryReadLock sl(holder->getDebugLock());

        if (!sl.isLocked() || holder->isRebuildingDebugList())
        {
            // The entries stay empty until the postponed rebuild runs. The root is kept, since
            // nothing has been searched for it yet.
            asyncRebuild.triggerAsyncUpdate();
            return;
        }

        for (int i = 0; i < provider->getNumDebugEntries(); ++i)
        {
            auto d = provider->getDebugEntry(i);

            if (d == nullptr || !d->isShownInWatchTable())
                continue;

            Info::Ptr entry = new Info(d, nullptr, 0);
            allEntries.add(entry);

            // Passing true walks collapsed nodes too: the root or a saved expansion may lie deep
            // inside one.
            entry->visit([&](Info::Ptr x)
            {
                if (x->name == viewState.root)
                    rootFound = true;

                if (viewState.expandedEntries.contains(x->name))
                    x->expanded = true;

                return false;
            }, true);
        }
    }

    // A root that matches no entry would hide all rows, because isUnderRoot() would reject each of
    // them.
    if (!rootFound)
        viewState.root = {};

    refresh();
}

// Builds the rows in two passes, pinned entries first and the normal list after them. A pinned
// entry can therefore occupy two rows, one in each part.
void ScriptWatchTable::refresh()
{
    rows.clear();

    if (!viewState.pinnedEntries.isEmpty())
    {
        for (auto* top : allEntries)
        {
            top->visit([this](Info::Ptr e)
            {
                if (viewState.pinnedEntries.contains(e->name))
                {
                    // A pinned entry brings along the descendants that are reachable through
                    // expanded nodes. The contains() test avoids a second row for a child that is
                    // pinned itself and also came in with its pinned parent. Search and type
                    // filter do not apply to this part.
                    e->visit([this](Info::Ptr x)
                    {
                        if (viewState.isUnderRoot(x.get()) && !rows.contains(x.get()))
                            rows.add(x);

                        return false;
                    }, false);
                }

                return false;
            }, true);
        }
    }

    if (!viewState.showPinnedOnly)
    {
        const auto search = searchEditor.getText();
        // A search has to look into collapsed nodes, otherwise matches inside them would not turn
        // up.
        const bool includeCollapsed = search.isNotEmpty() || viewState.expandAll;

        for (auto* top : allEntries)
        {
            top->visit([&](Info::Ptr e)
            {
                const bool matches = search.isEmpty() || e->name.containsIgnoreCase(search)
                                     || e->typeName.containsIgnoreCase(search);

                // A rejected node does not end the walk, so a matching child is listed even when
                // its parent is filtered out.
                if (viewState.isTypeEnabled(e.get()) && viewState.isUnderRoot(e.get()) && matches)
                    rows.add(e);

                return false;
            }, includeCollapsed);
        }
    }

    table.updateContent();

    // With 10 rows of 20 pixels and a 28 pixel header the height becomes 200 + 28 + 24 = 252.
    if (fitHeightToContent)
        setSize(getWidth(), rows.size() * table.getRowHeight() + table.getHeader().getHeight() + 24);

    repaint();
}

// Compares only the entries in rows, so a logged entry that is filtered out or sits in a collapsed
// node is not reported. If the lock is busy, this tick is skipped and the next one tries again.
void ScriptWatchTable::updateValues()
{
    auto* holder = getHolder();

    if (holder == nullptr || holder->getProviderBase() == nullptr)
        return;

    const juce::ScopedTryReadLock sl(holder->getDebugLock());

    if (!sl.isLocked() || holder->isRebuildingDebugList())
        return;

    const auto previous = changedRows;
    changedRows = {};

    for (int r = 0; r < rows.size(); ++r)
    {
        auto* e = rows.getObjectPointerUnchecked(r);

        if (e->checkValueChanged())
        {
            // checkValueChanged() has already stored the new text, so the cached value logged here
            // is the current one.
            if (valueChangeLogger && viewState.loggedEntries.contains(e->name))
                valueChangeLogger(e->name + ": " + e->getCachedValue());

            changedRows.setBit(r);
        }
    }

    // The first test also catches rows that stopped changing and have to lose their highlight; the
    // second catches the same rows changing again.
    if (changedRows != previous || !changedRows.isZero())
        repaint();
}

void ScriptWatchTable::timerCallback()
{
    // Values are polled only while the table is on screen, but the count towards the next rebuild
    // goes on while it is hidden. An interval of 500 ms and a multiple of 4 rebuild the list every
    // 2000 ms; a multiple of 0 turns this off.
    if (isShowing())
        updateValues();

    if (listRefreshMultiple != 0 && ++refreshCounter >= listRefreshMultiple)
    {
        refreshCounter = 0;
        rebuild();
    }
}

void ScriptWatchTable::restartRefreshTimer()
{
    startTimer(valueRefreshInterval);
    // Counting starts over, so the next periodic rebuild comes a full period after a rate change.
    refreshCounter = 0;
}

// The returned array holds references, so its entries stay valid when a rebuild replaces the tree.
juce::ReferenceCountedArray<ScriptWatchTable::Info> ScriptWatchTable::getSelectedEntries() const
{
    juce::ReferenceCountedArray<Info> list;
    const auto selection = table.getSelectedRows();

    for (int i = 0; i < selection.size(); ++i)
        if (auto* e = getEntry(selection[i]))
            list.add(e);

    return list;
}

void ScriptWatchTable::providerWasRebuilt()
{
    // rebuild() touches components, which belong to the message thread; from another thread it is
    // only requested.
    if (juce::MessageManager::existsAndIsCurrentThread())
        rebuild();
    else
        triggerAsyncRebuild();
}

// Off the message thread the call only posts itself again. On it, the nodes go at once, which
// releases their references to the debug information, while the table's update follows in a posted
// call.
void ScriptWatchTable::providerCleared()
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        SafeAsyncCall::call(this, [](ScriptWatchTable& t) { t.providerCleared(); });
        return;
    }

    allEntries.clear();
    rows.clear();

    SafeAsyncCall::call(this, [](ScriptWatchTable& t)
    {
        t.table.updateContent();
        t.repaint();
    });
}

juce::String ScriptWatchTable::getTextForColumn(int columnId, const Info* entry, bool fullText) const
{
    if (entry == nullptr)
        return {};

    if (columnId == DataType)
        return entry->typeName;

    if (columnId == Name)
    {
        // Pinned rows and tooltips show the full path without indentation, as the parent's row may
        // not be right above them. Elsewhere " Synth.gain" at depth 1 shrinks to " gain".
        if (viewState.contains(entry, ViewState::Pinned) || fullText)
            return entry->name.trimStart();

        if (entry->name.containsChar('.'))
            return juce::String::repeatedString(" ", entry->depth) + entry->name.fromLastOccurrenceOf(".", false, false);

        return entry->name;
    }

    // getCachedValue() may fill the cache, which is why the const has to be cast away. The
    // indicator and badge columns end up here too, so their tooltip text is the value.
    auto value = const_cast<Info*>(entry)->getCachedValue();

    if (columnId == Value && !fullText && viewState.contains(entry, ViewState::Logged))
        value << "*";

    return value;
}

DebugInformationBase::Ptr ScriptWatchTable::getDebugInformationForRow(int row) const
{
    if (auto* e = getEntry(row))
        return e->source;

    return nullptr;
}

// The first reason that holds is shown: pinned-only mode comes before an empty tree, and an empty
// tree before a search without hits.
juce::String ScriptWatchTable::getEmptyText() const
{
    if (viewState.showPinnedOnly)
        return "No pinned values";

    if (allEntries.isEmpty())
        return "No data values";

    if (searchEditor.getText().isNotEmpty())
        return "No matching search results";

    return "No data";
}

//==============================================================================
void ScriptWatchTable::setRowHeight(int h)
{
    table.setRowHeight(h);
    // The font follows the row: a height of 20 gives a font height of 14.
    cellFont = PlatformFonts::getCodeFont((float) h * 0.7f);
}

void ScriptWatchTable::resized()
{
    const auto w = getWidth(), h = getHeight();

    table.getHeader().resizeAllColumnsToFit(w);
    table.setBounds(0, topBarHeight, w, juce::jmax(0, h - topBarHeight));

    auto bar = juce::Rectangle<int>(0, 0, w, juce::jmin(h, 23));
    bar.removeFromLeft(24);

    // Slots are cut from the right, so the first button listed ends up rightmost. A slot of 24 by
    // 23 holds a button of 18 by 17, set in by 3 pixels.
    for (auto* b : { &menuButton, &expandAllButton, &showPinnedOnlyButton, &rebuildButton })
    {
        auto slot = bar.removeFromRight(24);
        b->setBounds(slot.getX() + 3, 3, juce::jmax(0, slot.getWidth() - 6), juce::jmax(0, slot.getHeight() - 6));
    }

    searchEditor.setBounds(bar);
}

void ScriptWatchTable::paint(juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    g.setColour(juce::Colour(0xff353535));
    g.fillRect(0, 0, w, 25);

    // The background below covers the shadow under the bar unless it lets it through.
    if (! backgroundColour.isOpaque())
    {
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha((juce::uint8) 0x80), 0.0f, 25.0f,
                                               juce::Colours::transparentBlack, 0.0f, 30.0f, false));
        g.fillRect(0, 25, w, 25);
    }

    g.setColour(backgroundColour);
    g.fillRect(0, 25, w, h);

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x99));
    g.fillPath(searchIcon);

    if (rows.isEmpty())
    {
        auto area = table.getBounds();
        // Keeps the message near the header when the table is tall.
        area.setHeight(juce::jmin(area.getHeight(), 80));
        g.setFont(BuiltInTypefaces::sansRegular.withHeight(13.0f));
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x66));
        g.drawText(getEmptyText(), area, juce::Justification::centred, true);
    }
}

void ScriptWatchTable::paintOverChildren(juce::Graphics& g)
{
    // The tooltip has to be drawn here, since the table is a child and would cover it if paint()
    // drew it.
    if (tooltip != nullptr)
        tooltip->draw(g);
}

namespace
{
const juce::Colour pinnedRowColour(0x0d90ffb1), oddRowColour(juce::Colours::white.withAlpha((juce::uint8) 0x03)),
    selectedRowColour(0x1a90ffb1);

// The bits add up: 1 for pinned, 2 for odd, 4 for selected, so a selected pinned odd row has kind
// 7. The fills are translucent and their order affects the result, so the direct and the composed
// painting both go through this function.
void fillRowKind(juce::Graphics& g, int rowKind)
{
    if ((rowKind & 1) != 0)
        g.fillAll(pinnedRowColour);

    if ((rowKind & 2) != 0)
        g.fillAll(oddRowColour);

    if ((rowKind & 4) != 0)
        g.fillAll(selectedRowColour);
}
} // namespace

// A composed colour is only right when one known colour lies under the row: this table's
// background must be opaque and the list box must let it through.
bool ScriptWatchTable::hasPlainRowBackground() const
{
    return backgroundColour.isOpaque() && table.findColour(juce::ListBox::backgroundColourId).isTransparent();
}

juce::Colour ScriptWatchTable::getComposedRowColour(int rowKind)
{
    // The cached colours include the background, so a new one invalidates all kinds at once.
    if (composedFor != backgroundColour.getARGB())
    {
        composedFor = backgroundColour.getARGB();
        composedRowColourKnown.fill(false);
    }

    if (! composedRowColourKnown[(size_t) rowKind])
    {
        // Painting one pixel with the real fills gives the renderer's own rounding instead of a
        // calculated blend. The inner block ends the Graphics before the pixel is read.
        juce::Image pixel(juce::Image::ARGB, 1, 1, false);
        {
            juce::Graphics g(pixel);
            g.fillAll(backgroundColour);
            fillRowKind(g, rowKind);
        }
        composedRowColours[(size_t) rowKind] = pixel.getPixelAt(0, 0);
        composedRowColourKnown[(size_t) rowKind] = true;
    }

    return composedRowColours[(size_t) rowKind];
}

void ScriptWatchTable::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected)
{
    auto* e = getEntry(row);
    const int rowKind = getRowKind(e != nullptr && viewState.contains(e, ViewState::Pinned), row % 2 == 1, selected);

    // Over the plain background one opaque fill gives the pixels of the translucent ones: a tick
    // repaints every visible row.
    if (rowKind != 0 && useComposedPainting && hasPlainRowBackground())
        g.fillAll(getComposedRowColour(rowKind));
    else
        fillRowKind(g, rowKind);

    // Composed colours hold only the fills, so the outline is drawn after either branch.
    if (selected)
    {
        g.setColour(juce::Colour(0xff90ffb1));
        g.drawRect(0, 0, width - 1, height - 1, 1);
    }
}

void ScriptWatchTable::paintCell(juce::Graphics& g, int row, int columnId, int w, int h, bool selected)
{
    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x1a));
    g.fillRect(0, 0, w, 1);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xcc));
    g.setFont(labelFont);

    auto* provider = getProviderBase();
    auto* e = getEntry(row);

    // A row can be without an entry between providerCleared() dropping the nodes and the table's
    // posted update.
    if (provider == nullptr || e == nullptr)
        return;

    auto fitInto = [&g](juce::Path p, juce::Rectangle<int> area)
    {
        // Margins can exceed a small cell: 10 pixels less 14 would be -4 and count as 0.
        area = area.withWidth(juce::jmax(0, area.getWidth())).withHeight(juce::jmax(0, area.getHeight()));
        p.applyTransform(p.getTransformToScaleToFit(area.toFloat(), true));
        g.fillPath(p);
    };

    if (columnId == Indicator)
    {
        // The first match wins. An entry with children shows "R" or its arrow even when it is
        // pinned, so the pin appears only on a childless entry.
        if (!e->children.isEmpty() && viewState.isRoot(e))
        {
            g.setFont(boldFont);
            g.drawText("R", 0, 0, w, h, juce::Justification::centred);
        }
        else if (!e->children.isEmpty())
        {
            auto p = expandIcon;
            const bool open = e->expanded || viewState.expandAll;

            if (open)
                p.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi));

            g.setColour(juce::Colours::white.withAlpha((juce::uint8) (open ? 0xcc : 0x66)));
            fitInto(p, { 7, 7, w - 14, h - 14 });
        }
        else if (viewState.contains(e, ViewState::Pinned))
        {
            fitInto(pinnedIcon, { 3, 3, w - 6, h - 6 });
        }
        else
        {
            g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x4c));
            g.fillEllipse((float) (w - 3) / 2.0f, (float) (h - 3) / 2.0f, 3.0f, 3.0f);
        }

        return;
    }

    if (columnId == TypeBadge)
    {
        juce::Colour c;
        char letter = 'U';
        provider->getColourAndLetter(e->type, c, letter);
        drawTypeBadge(g, row, selected, c, letter, w, h);
        return;
    }

    g.setFont(getCellFont());

    // Marks values that differed on the latest poll.
    if (columnId == Value && changedRows[row])
        g.setColour(juce::Colour(0xffffffdd));

    g.drawText(getTextForColumn(columnId, e, false), 5, 0, w - 10, h, juce::Justification::centredLeft, true);
}

void ScriptWatchTable::paintTypeBadge(juce::Graphics& g, juce::Colour c, char letter, juce::Rectangle<float> badge) const
{
    g.setColour(c.withSaturation(juce::jmin(1.0f, c.getSaturation() * 0.5f)));
    g.fillRoundedRectangle(badge, 5.0f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x66));
    g.drawRoundedRectangle(badge, 5.0f, 1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(boldFont);
    // Going through uint8 keeps a char above 127 from turning negative where char is signed.
    g.drawText(juce::String::charToString((juce::juce_wchar) (juce::uint8) letter), badge, juce::Justification::centred);
}

void ScriptWatchTable::drawTypeBadge(juce::Graphics& g, int row, bool selected, juce::Colour c, char letter, int w, int h)
{
    const auto badge = juce::Rectangle<float>(18.0f, 18.0f).withCentre({ (float) w / 2.0f, (float) h / 2.0f });
    // A cell 30 wide and 20 high puts the badge at (6, 1); with a height of 21 it lies at (6,
    // 1.5). The cached image is placed at whole pixels, so the second case is drawn directly, as
    // are scaled displays and vector devices.
    const bool wholePixels = badge.getX() == std::floor(badge.getX()) && badge.getY() == std::floor(badge.getY());
    if (! useComposedPainting || ! wholePixels || ! hasPlainRowBackground() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f
        || g.getInternalContext().isVectorDevice())
    {
        paintTypeBadge(g, c, letter, badge);
        return;
    }

    // What lies under the badge: the background and the row's own fills (its outline and the
    // cell separator stay outside the image).
    auto* e = getEntry(row);
    const int rowKind = getRowKind(e != nullptr && viewState.contains(e, ViewState::Pinned), row % 2 == 1, selected);
    // The outline reaches half a pixel past the badge: one pixel of margin on each side.
    constexpr int margin = 1, side = 18 + 2 * margin;
    // Steps back by the margin: a badge at (6, 1) gives an image origin of (5, 0).
    const auto origin = badge.getTopLeft().toInt() - juce::Point<int>(margin, margin);
    const BadgeImage* cached = nullptr;

    for (const auto& b : badgeImages)
        if (b.colour == c.getARGB() && b.letter == letter && b.rowKind == rowKind)
            cached = &b;

    if (cached == nullptr)
    {
        BadgeImage b;
        b.colour = c.getARGB();
        b.letter = letter;
        b.rowKind = rowKind;
        b.image = juce::Image(juce::Image::ARGB, side, side, true);
        juce::Graphics ig(b.image);
        ig.setColour(backgroundColour);
        ig.fillAll();
        const int cellX = table.getHeader().getColumnPosition(table.getHeader().getIndexOfColumnId(TypeBadge, true)).getX();
        {
            // The row's fills exactly as the row paints them, moved so the image sits where the badge does.
            juce::Graphics::ScopedSaveState state(ig);
            // With the badge column at x 20 and an origin of (5, 0) the row moves left by 25, so
            // its pixel 25 becomes pixel 0 of the image.
            ig.setOrigin(-(cellX + origin.x), -origin.y);
            paintRowBackground(ig, row, table.getVisibleRowWidth(), h, selected);
        }
        paintTypeBadge(ig, c, letter, badge.withPosition((float) margin, (float) margin));
        badgeImages.add(b);
        // The pointer is taken after add(), which may move the array's storage. The stored copy
        // shares its pixels with the image painted above, as juce::Image is a counted handle.
        cached = &badgeImages.getReference(badgeImages.size() - 1);
    }

    // Images are drawn with the opacity of the current colour, which paintCell() has set to 0xcc.
    g.setOpacity(1.0f);
    g.drawImageAt(cached->image, origin.x, origin.y);
}

//==============================================================================
void ScriptWatchTable::mouseMove(const juce::MouseEvent& e)
{
    const auto pos = e.getEventRelativeTo(&table).getPosition();
    const auto row = (pos.x >= 0 && pos.x < table.getWidth()) ? table.getRowContainingPosition(pos.x, pos.y) : -1;
    auto* entry = getEntry(row);

    if (entry == nullptr)
        return;

    int column = -1;

    for (int id = Indicator; id <= Value; ++id)
    {
        if (table.getCellPosition(id, row, true).contains(pos))
        {
            column = id;
            break;
        }
    }

    if (column < 0)
        return;

    // Movement within the same cell keeps the tooltip, otherwise its delay would start over each
    // time.
    if (tooltip != nullptr && tooltip->column == column && tooltip->row == row)
        return;

    tooltip = nullptr;
    repaint();

    const auto text = getTextForColumn(column, entry, true);
    const auto cell = table.getCellPosition(column, row, true);

    // The text has to be wider than the cell less 30 pixels. In the 30 pixel badge column that
    // leaves 0, so even a short value gets a tooltip and an empty one does not.
    if ((float) cell.getWidth() - 30.0f < getCellFont().getStringWidthFloat(text))
    {
        tooltip = std::make_unique<TooltipInfo>(*this);
        // getLocalArea() converts the cell from the table's coordinates to this component's, in
        // which paintOverChildren() draws.
        tooltip->area = getLocalArea(&table, cell);
        tooltip->column = column;
        tooltip->row = row;
        tooltip->text = text;
    }

    repaint();
}

void ScriptWatchTable::mouseExit(const juce::MouseEvent& e)
{
    // Exits from child components arrive here too, and moving from one child to another must not
    // drop the tooltip.
    if (!getLocalBounds().contains(e.getEventRelativeTo(this).getPosition()))
    {
        tooltip = nullptr;
        repaint();
    }
}

void ScriptWatchTable::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!e.mods.isCommandDown())
        return;

    // One pixel per wheel event, however far the wheel turned, kept between the two limits.
    const auto h = juce::jlimit(minRowHeight, maxRowHeight, table.getRowHeight() + (wheel.deltaY > 0.0f ? 1 : -1));
    setRowHeight(h);
    table.getVerticalScrollBar().setSingleStepSize(1.0);
    table.updateContent();
}

void ScriptWatchTable::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (auto* entry = getEntry(table.getSelectedRow(0)))
        entry->source->handleDoubleClick(e, &table);
}

bool ScriptWatchTable::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && !(key.getModifiers().isShiftDown() || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown()))
        table.deselectAllRows();

    // The key is reported as unused even after a deselect, so that others can still react to it.
    return false;
}

void ScriptWatchTable::mouseDown(const juce::MouseEvent& e)
{
    auto* source = e.eventComponent;

    if (source != &table && !table.isParentOf(source))
        return;

    // The header is a child of the table and its clicks arrive here as well, but they do not
    // belong to a row.
    if (source == &table.getHeader() || table.getHeader().isParentOf(source))
        return;

    const auto pos = e.getEventRelativeTo(&table).getPosition();
    const auto row = table.getRowContainingPosition(pos.x, pos.y);
    auto* entry = getEntry(row);

    if (pos.x < expansionAreaWidth && entry != nullptr)
    {
        // The flag opens the node in the present tree, while the list carries the choice over to
        // the next rebuild. Both have to flip together.
        entry->expanded = !entry->expanded;
        viewState.toggleEntry(entry, ViewState::Expanded);
        refresh();
        repaint();
        return;
    }

    if (!e.mods.isRightButtonDown())
    {
        // A click that hits no entry clears the selection.
        if (entry == nullptr)
            table.deselectAllRows();

        return;
    }

    showRowMenu(e, row);
}

void ScriptWatchTable::showRowMenu(const juce::MouseEvent& e, int rowUnderMouse)
{
    const auto selection = getSelectedEntries();
    pendingPopupContent = nullptr;

    // The view is created before the menu, because its existence decides whether "View in popup"
    // is enabled. It waits in pendingPopupContent until the menu's result arrives.
    if (auto* entry = getEntry(rowUnderMouse))
        pendingPopupContent.reset(entry->source->createPopupComponent(e, &table));

    auto menu = createRowMenu(selection, pendingPopupContent != nullptr);
    const juce::Point<int> popupPosition(getWidth() / 2, juce::roundToInt(e.getEventRelativeTo(this).position.y) + 16);
    juce::Component::SafePointer<ScriptWatchTable> safeThis(this);

    // The selection is captured by value: its references keep the entries alive if a rebuild
    // replaces the tree while the menu is open.
    PopupLookAndFeel::showAtComponent(menu, this, false, [safeThis, selection, popupPosition](int result)
    {
        if (safeThis != nullptr)
            safeThis->handleRowMenuResult(result, selection, popupPosition);
    });
}

juce::PopupMenu ScriptWatchTable::createRowMenu(const juce::ReferenceCountedArray<Info>& selection, bool hasPopupContent) const
{
    auto* first = selection.getFirst().get();
    const bool hasSelection = first != nullptr;

    juce::PopupMenu m;
    m.addItem(ViewInPopup, "View in popup", hasPopupContent);
    // The ticks reflect the first selected entry only, while pinning and logging apply to the
    // whole selection.
    m.addItem(SetAsRoot, "Set as root", hasSelection, viewState.isRoot(first));
    m.addSeparator();
    m.addItem(PinValue, "Pin value", hasSelection, viewState.contains(first, ViewState::Pinned));
    m.addItem(ClearPinned, "Clear all pinned values", viewState.isListNotEmpty(ViewState::Pinned));
    m.addSeparator();
    m.addItem(LogValue, "Log value changes", hasSelection, viewState.contains(first, ViewState::Logged));
    m.addItem(ClearLogged, "Clear all value changes", viewState.isListNotEmpty(ViewState::Logged));
    return m;
}

void ScriptWatchTable::handleRowMenuResult(int result, const juce::ReferenceCountedArray<Info>& selection,
                                           juce::Point<int> popupPosition)
{
    // Taking the view out of the member means that a dismissed menu or another choice deletes it
    // on return. Only the popup branch releases it, as a raw pointer for popupCallback.
    auto content = std::move(pendingPopupContent);

    if (result == ViewInPopup && content != nullptr && popupCallback)
    {
        popupCallback(content.release(), &table, popupPosition);
        return;
    }

    switch (result)
    {
        case SetAsRoot:
            if (!selection.isEmpty())
                viewState.setRoot(selection.getFirst());
            break;
        case PinValue:
        case LogValue:
            // Pinning shifts the row numbers, so the table's selection is dropped first; the
            // entries come from the copy made when the menu opened.
            table.deselectAllRows();

            // Each entry flips on its own: with one pinned and one unpinned entry selected, the
            // two swap.
            for (auto* s : selection)
                viewState.toggleEntry(s, result == PinValue ? ViewState::Pinned : ViewState::Logged);

            refresh();
            break;
        case ClearPinned:
        case ClearLogged:
            table.deselectAllRows();
            viewState.clearList(result == ClearPinned ? ViewState::Pinned : ViewState::Logged);
            break;
        default:
            break;
    }
}

juce::PopupMenu ScriptWatchTable::createSettingsMenu() const
{
    juce::PopupMenu m;
    m.addSectionHeader("Refresh Rate");

    const int rates[] = { 50, 100, 500, 1000, 2000 };
    juce::PopupMenu valueRates;

    // The item id is the interval itself in milliseconds. These ids must stay multiples of 10,
    // which is how the result handler recognises them.
    for (auto r : rates)
        valueRates.addItem(r, juce::String(r) + " ms", true, valueRefreshInterval == r);

    juce::PopupMenu listRates;
    listRates.addItem(OnlyOnCompilation, "Only on compilation", true, listRefreshMultiple == 0);

    const std::pair<int, const char*> listPeriods[] = { { 50, "50 ms" }, { 100, "100 ms" }, { 500, "500 ms" },
                                                        { 1000, "1000 ms" }, { 2000, "2000 ms" }, { 10000, "10 seconds" } };

    // The id is one above the period, so 501 can be told from the value rate 500. Periods shorter
    // than the value interval are disabled, since the list is refreshed on value ticks: at 500 ms
    // the 100 ms item fails 500 < 101.
    for (const auto& [period, text] : listPeriods)
        listRates.addItem(period + 1, text, valueRefreshInterval < period + 1,
                          listRefreshMultiple != 0 && valueRefreshInterval * listRefreshMultiple == period);

    m.addSubMenu("Value Refresh rate", valueRates);
    m.addSubMenu("List refresh rate", listRates);
    m.addSeparator();
    m.addSectionHeader("Displayed Data Types");
    viewState.addDataTypeItems(m);
    m.addSeparator();
    m.addSectionHeader("Load / Save Configuration");
    m.addItem(ResetView, "Reset view settings");
    m.addItem(ExportView, "Export view settings");
    m.addItem(ImportView, "Import view settings");
    return m;
}

void ScriptWatchTable::handleSettingsMenuResult(int result)
{
    if (viewState.handleDataTypeMenuResult(result))
        return;

    switch (result)
    {
        case ExportView: viewState.exportToFile(); return;
        case ImportView: viewState.importFromFile(); return;
        case ResetView: viewState.reset(); return;
        case OnlyOnCompilation:
            listRefreshMultiple = 0;
            restartRefreshTimer();
            return;
        default: break;
    }

    if (result >= 50)
    {
        // At an interval of 500, id 2001 gives 4.002 and rounds to 4 ticks. The multiple stays
        // when the interval changes, so 5 ticks mean 500 ms at an interval of 100 and 2500 ms at
        // 500.
        if (result % 10 == 0)
            valueRefreshInterval = result;
        else
            listRefreshMultiple = juce::roundToInt((double) result / (double) valueRefreshInterval);

        restartRefreshTimer();
    }
}

void ScriptWatchTable::buttonClicked(juce::Button* b)
{
    if (b == &menuButton)
    {
        auto menu = createSettingsMenu();
        // The result arrives after this call has returned, when the table may already be gone.
        juce::Component::SafePointer<ScriptWatchTable> safeThis(this);

        PopupLookAndFeel::showAtComponent(menu, &menuButton, true, [safeThis](int result)
        {
            if (safeThis != nullptr)
                safeThis->handleSettingsMenuResult(result);
        });
    }
    else if (b == &expandAllButton)
        viewState.toggleExpandAll();
    else if (b == &showPinnedOnlyButton)
        viewState.setShowPinnedOnly(showPinnedOnlyButton.getToggleState());
    else if (b == &rebuildButton)
        rebuild();
}
} // namespace mivo
