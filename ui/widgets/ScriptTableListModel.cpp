/*
 * Feeds a table from script-provided rows and columns, sorts it, builds the cell controls and
 * reports user actions back to the script. setTableColumns() derives keys and cell types that are
 * indexed from 0, while the table's column ids start at 1, hence the many "columnId - 1". Rows are
 * kept twice, as given and as shown, and rowLock guards both along with the row objects that cell
 * edits change. Clicks, keys and control changes meet in sendTableEvent(), which calls the table
 * callback and then, for chosen event types, the value callback. A TableRepainter per table box
 * tracks the pointer and keys and updates hoverCell and lastClickedCell, which painting and events
 * read.
 */
#include "ui/widgets/ScriptTableListModel.h"

#include "controller/MainController.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/widgets/ComponentUpdateHelpers.h"
#include "ui/widgets/MomentaryToggleButton.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace mivo
{
using juce::var;
using TableMethods = ScriptTableListModel::LookAndFeelMethods;

namespace
{
// setTableColumns() stores positions in this list and getCellType() casts them to CellType, so the
// order has to match the enum.
const juce::StringArray cellTypeNames { "Text", "Button", "Image", "Slider", "ComboBox", "Hidden" };

bool isComparable(const var& v)
{
    // Objects, arrays and undefined values are left out; defaultSortFunction() treats them as
    // equal to anything.
    return v.isVoid() || v.isBool() || v.isInt() || v.isInt64() || v.isDouble() || v.isString();
}

bool isNumeric(const var& v)
{
    return v.isVoid() || v.isBool() || v.isInt() || v.isInt64() || v.isDouble();
}

double asNumber(const var& v)
{
    // An empty cell counts as 0 and so sorts among the zeros.
    return v.isVoid() ? 0.0 : (double) v;
}

/** A stable radix sort of positions by numbers (no NaN): -0 and 0 count as equal. */
void radixSortPositions(std::vector<int>& order, const std::vector<double>& values, bool forwards)
{
    // Eleven bits per pass need six passes for 64 bits; the last one, at shift 55, sees the
    // remaining nine bits.
    constexpr int digitBits = 11;
    constexpr size_t numBuckets = size_t(1) << digitBits;
    constexpr auto signBit = std::uint64_t(1) << 63;

    // Needs at least one value, because the loop below reads items[0], and order must have room
    // for as many positions as there are values.
    const auto n = values.size();
    std::vector<std::pair<std::uint64_t, int>> items(n), scratch(n);

    for (size_t i = 0; i < n; ++i)
    {
        // Adding 0.0 turns -0 into +0, so both get the same bit pattern and keep their given
        // order.
        const auto v = values[i] + 0.0;
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof(bits));

        // The bit pattern that orders as the numbers do.
        bits = (bits & signBit) != 0 ? ~bits : (bits | signBit);
        // Descending order inverts the key instead of reversing the result, which would also
        // reverse the order of ties.
        items[i] = { forwards ? bits : ~bits, (int) i };
    }

    std::vector<size_t> count(numBuckets + 1);

    for (int shift = 0; shift < 64; shift += digitBits)
    {
        std::fill(count.begin(), count.end(), 0);

        // Counts go one slot above their digit, so the running sum below yields start positions.
        // Digits 3, 1, 3 give start 0 for digit 1 and start 1 for digit 3.
        for (const auto& e : items)
            ++count[((e.first >> shift) & (numBuckets - 1)) + 1];

        // A digit that all share changes nothing.
        if (count[((items[0].first >> shift) & (numBuckets - 1)) + 1] == n)
            continue;

        for (size_t b = 1; b <= numBuckets; ++b)
            count[b] += count[b - 1];

        // Items are placed in their current sequence, so equal digits keep the order of the
        // earlier passes. The whole sort depends on that.
        for (const auto& e : items)
            scratch[count[(e.first >> shift) & (numBuckets - 1)]++] = e;

        items.swap(scratch);
    }

    for (size_t i = 0; i < n; ++i)
        order[i] = items[i].second;
}

/** A merge sort of positions that stays inside the array whatever the comparison answers (a
    script function may be inconsistent). */
template <class Less>
void mergeSortPositions(std::vector<int>& order, Less less)
{
    const auto n = order.size();
    std::vector<int> buffer(n);

    // Works bottom-up, merging runs of 1, 2, 4 and so on; five positions take three passes.
    for (size_t width = 1; width < n; width *= 2)
    {
        for (size_t lo = 0; lo < n; lo += 2 * width)
        {
            // Clipping to n handles a short or missing right-hand run: with n = 5, width 2 and lo
            // 4, mid and hi are both 5 and the single item is copied.
            const auto mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t a = lo, b = mid, out = lo;

            // The right item goes first just when it is strictly less, so ties are taken from the
            // left and the sort stays stable. The index checks do not depend on the answer of
            // less.
            while (a < mid && b < hi)
                buffer[out++] = less(order[b], order[a]) ? order[b++] : order[a++];

            while (a < mid)
                buffer[out++] = order[a++];

            while (b < hi)
                buffer[out++] = order[b++];
        }

        // After the swap, order holds this pass's result and the old array becomes the next pass's
        // buffer.
        order.swap(buffer);
    }
}
} // namespace

//==============================================================================
void TableMethods::drawTableRowBackground(juce::Graphics& g, const LookAndFeelData& d, int rowNumber, int width, int height,
                                          bool rowIsSelected, bool)
{
    g.setColour(d.bgColour);
    g.fillRect(0, 0, width, height);

    if (rowNumber % 2 == 0)
    {
        g.setColour(juce::Colours::grey.withAlpha(0.05f));
        g.fillRect(0, 0, width, height);
    }

    if (rowIsSelected)
    {
        g.setColour(juce::Colours::grey.withAlpha(0.1f));
        g.fillRect(0, 0, width, height);
    }
}

void TableMethods::drawTableCell(juce::Graphics& g, const LookAndFeelData& d, const juce::String& text, int, int, int width,
                                 int height, bool, bool, bool)
{
    g.setColour(d.textColour);
    g.setFont(d.font);
    // The text is inset by 3 pixels per side; a cell narrower than 6 pixels gets an empty
    // rectangle rather than a negative size.
    g.drawText(text, juce::Rectangle<int>(3, 3, juce::jmax(0, width - 6), juce::jmax(0, height - 6)),
               juce::Justification(d.justification), true);
}

void TableMethods::drawDefaultTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto d = getLookAndFeelDataFor(&header);
    g.setColour(d.itemColour2);
    g.fillRect(g.getClipBounds());
}

void TableMethods::drawDefaultTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                                const juce::String& columnName, int columnId, int width, int height,
                                                bool, bool, int)
{
    const auto d = getLookAndFeelDataFor(&header);

    g.setFont(d.font);
    g.setColour(d.itemColour);
    // One pixel on the right stays unfilled, so the background shows as a divider between columns.
    g.fillRect(0, 0, width - 1, height);
    g.setColour(d.textColour);
    g.drawText(columnName, juce::Rectangle<int>(3, 3, juce::jmax(0, width - 1 - 6), juce::jmax(0, height - 6)),
               juce::Justification(d.justification), true);

    if (columnId == d.sortColumnId)
    {
        // The arrow sits in a square at the right end, inset by 8 pixels. Width 101 and height 24
        // give a side of 24, with x from 84 to 92 and y from 8 to 16.
        const auto side = (float) juce::jmin(width - 1, height);
        const auto left = (float) (width - 1) - side + 8.0f, right = (float) (width - 1) - 8.0f;
        const auto top = 8.0f, bottom = (float) height - 8.0f, centre = (left + right) * 0.5f;

        juce::Path arrow;

        // The arrow points down for a forward sort and up for a backward one.
        if (d.sortForwards)
            arrow.addTriangle(left, top, centre, bottom, right, top);
        else
            arrow.addTriangle(left, bottom, centre, top, right, bottom);

        g.fillPath(arrow);
    }
}

ScriptTableListModel::LookAndFeelData ScriptTableListModel::getLookAndFeelDataFor(juce::Component* c)
{
    // Climbs from the header to its table box and takes the style from the model. A component
    // outside such a table gets default values.
    if (c != nullptr)
        if (auto* box = c->findParentComponentOfClass<juce::TableListBox>())
            if (auto* model = dynamic_cast<ScriptTableListModel*>(box->getModel()))
                return model->laf;

    return {};
}

//==============================================================================
ScriptTableListModel::ScriptTableListModel(ScriptEngineOwner* owner, const var& metadata, MainController* mc)
    : SimpleTimer(mc != nullptr ? mc->getPooledUIUpdater() : nullptr, true),
      sortComparator(defaultSortFunction),
      tableMetadata(metadata),
      processor(owner)
{
    if (mc != nullptr)
        tableRefreshBroadcaster.enableLockFreeUpdate(mc->getPooledUIUpdater());

    for (auto t : { EventType::Click, EventType::DoubleClick, EventType::ReturnKey, EventType::SpaceKey })
        eventTypesForValueCallback.add((int) t);

    processSpaceKey = (bool) metadata.getProperty("ProcessSpaceKey", false);

    // The position in this list becomes rangeIdSet, so "MidiAutomation" gives 2. An unknown name
    // gives -1, which is raised to 0, the same as the first entry.
    if (metadata.hasProperty("SliderRangeIdSet"))
        rangeIdSet = juce::jmax(0, juce::StringArray { "scriptnode", "ScriptComponent", "MidiAutomation", "MidiAutomationFull" }
                                       .indexOf(metadata["SliderRangeIdSet"].toString()));
}

ScriptTableListModel::~ScriptTableListModel()
{
    // The timer and the pending update stop first, so neither can fire while the callbacks are
    // being dropped.
    stop();
    cancelPendingUpdate();
    tableCallback.reset();
    sortCallback.reset();
    externalLookAndFeel = nullptr;
    // Destroying the repainters takes their mouse and key listeners off the tables that still
    // exist.
    repainters.clear();
    // The cell controls hold weak references to this model; once cleared, their callbacks return
    // without doing anything.
    masterReference.clear();
}

const juce::StringArray& ScriptTableListModel::getEventTypeNames()
{
    // sendTableEvent() indexes this list with the event type's number, so the order has to match
    // the EventType enum.
    static const juce::StringArray names { "Slider", "Button", "ComboBox", "Selection", "Click", "DoubleClick",
                                           "ReturnKey", "SpaceKey", "SetValue", "Undo", "DeleteRow" };
    return names;
}

bool ScriptTableListModel::isMultiColumn() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("MultiColumnMode");
    return (bool) tableMetadata.getProperty(id, false);
}

bool ScriptTableListModel::isCallbackOnSliderDrag() const
{
    static const juce::Identifier id = mivo::IdentifierTable::get("CallbackOnSliderDrag");
    return (bool) tableMetadata.getProperty(id, true);
}

void ScriptTableListModel::setTableColumns(const var& columns)
{
    columnMetadata = columns;
    cellTypes.clear();
    columnKeys.clear();

    if (auto* list = columns.getArray())
        for (const auto& c : *list)
        {
            const auto text = c["ID"].toString();
            // A column without an ID still gets an entry, an invalid key, so later keys stay
            // aligned with their columns.
            columnKeys.add(text.isEmpty() ? juce::Identifier() : juce::Identifier(text));
        }

    if (auto* list = columns.getArray())
    {
        periodicRepaintColumns.clear();
        // Repaint columns are stored as table ids starting at 1, because timerCallback()
        // broadcasts them unchanged.
        int id = 1;

        for (const auto& c : *list)
        {
            if ((bool) c.getProperty("PeriodicRepaint", false))
                periodicRepaintColumns.add(id);

            // A definition that is no object gets its own entry, so later columns keep their types.
            const auto name = c.isObject() ? c["Type"].toString() : juce::String("Hidden");
            // A missing type means text. An unknown name is stored as -1, which matches no cell
            // type, so createCellComponent() makes no control for it.
            cellTypes.add(name.isEmpty() ? (int) CellType::Text : cellTypeNames.indexOf(name));
            ++id;
        }

        // The timer runs just while at least one column asks for periodic repainting.
        setActive(! periodicRepaintColumns.isEmpty());
    }
}

void ScriptTableListModel::setRowData(const var& rows)
{
    juce::Array<var> shown;

    if (auto* a = rows.getArray())
    {
        // With no sort column the index is -1, which yields an invalid key, and the rows stay in
        // the given order.
        const auto key = getColumnKey(laf.sortColumnId - 1);

        // Sorted again by the current sort column before anyone sees them.
        if (laf.sortColumnId != 0 && key.isValid())
            shown = sortedCopy(*a, key, laf.sortForwards);
        else
            shown = *a;
    }

    {
        // Sorting is finished before this lock is taken: sortedCopy() takes the read side itself
        // and may call a script function.
        ReadWriteSpinLock::ScopedWriteLock sl(rowLock);
        // The given order is kept for getOriginalRowIndex(). Both arrays refer to the same row
        // objects, so a cell edit shows in both.
        originalRowData = rows;
        rowData = var(std::move(shown));
        // Tells a sortRows() call that is still sorting the previous rows to discard its result.
        ++rowGeneration;
    }

    // Sent after the lock is released, so a listener can read the new rows.
    tableRefreshBroadcaster.sendMessage(juce::sendNotificationAsync, -1);
}

void ScriptTableListModel::setTableCallback(const var& function)
{
    // A value that cannot be called leaves the present callback in place.
    if (! WeakCallbackHolder::isCallable(function))
        return;

    tableCallback = std::make_unique<WeakCallbackHolder>(processor.get(), nullptr, function, 1);
    tableCallback->keepCallableAlive();
}

void ScriptTableListModel::setTableSortFunction(const var& function)
{
    // Unlike the table callback, a value that cannot be called here switches back to the default
    // order.
    if (! WeakCallbackHolder::isCallable(function))
    {
        sortCallback.reset();
        sortComparator = defaultSortFunction;
        return;
    }

    sortCallback = std::make_unique<WeakCallbackHolder>(processor.get(), nullptr, function, 2);
    sortCallback->keepCallableAlive();

    sortComparator = [this](const var& a, const var& b) {
        // Checked on each comparison, so if the function stops being callable during a sort, the
        // remaining pairs use the default order.
        if (sortCallback == nullptr || ! sortCallback->canBeCalled())
            return defaultSortFunction(a, b);

        var args[2] = { a, b };
        var result;
        // Called synchronously because the sort needs the answer at once. A result left void
        // converts to 0 and counts as equal.
        sortCallback->callSync(args, 2, &result);
        return (int) result;
    };
}

juce::String ScriptTableListModel::setEventTypesForValueCallback(const var& list)
{
    // The set is emptied first, so after an error it holds just the names accepted before the bad
    // one.
    eventTypesForValueCallback.clear();

    auto* a = list.getArray();

    if (a == nullptr)
        return "event type list is not an array";

    // These are the names a script passes in; some differ from those in getEventTypeNames(), such
    // as "SliderCallback" against "Slider".
    static const std::pair<const char*, EventType> names[] = {
        { "SliderCallback", EventType::Slider }, { "ButtonCallback", EventType::Button },
        { "Selection", EventType::Selection },   { "SingleClick", EventType::Click },
        { "DoubleClick", EventType::DoubleClick }, { "ReturnKey", EventType::ReturnKey },
        { "SetValue", EventType::SetValue },     { "Undo", EventType::Undo },
        { "DeleteRow", EventType::DeleteRow }
    };

    for (const auto& e : *a)
    {
        const auto name = e.toString();
        auto type = EventType::numEventTypes;

        for (const auto& [n, t] : names)
            if (name == n)
                type = t;

        if (type == EventType::numEventTypes)
            return "unknown event type: " + name;

        // These names are known but not allowed here, so they get a message of their own rather
        // than "unknown event type".
        if (type == EventType::Slider || type == EventType::Button || type == EventType::SetValue
            || type == EventType::Undo || type == EventType::DeleteRow)
            return "illegal event type for value callback: " + name;

        eventTypesForValueCallback.add((int) type);
    }

    return {};
}

int ScriptTableListModel::getOriginalRowIndex(int rowIndex) const
{
    ReadWriteSpinLock::ScopedReadLock sl(rowLock);

    auto* shown = rowData.getArray();
    auto* original = originalRowData.getArray();

    if (shown == nullptr || original == nullptr || ! juce::isPositiveAndBelow(rowIndex, shown->size()))
        return -1;

    // Row objects are matched by identity, so the sorted position leads back to the given one. If
    // the same row occurs twice, the first position is returned.
    return original->indexOf(shown->getReference(rowIndex));
}

var ScriptTableListModel::getRowValue(int rowIndex) const
{
    // The value is copied out under the lock, but a row object is still shared with the table
    // after the return.
    ReadWriteSpinLock::ScopedReadLock sl(rowLock);

    if (auto* a = rowData.getArray())
        if (juce::isPositiveAndBelow(rowIndex, a->size()))
            return a->getReference(rowIndex);

    return {};
}

int ScriptTableListModel::getNumColumns() const
{
    if (auto* a = columnMetadata.getArray())
        return a->size();

    return 0;
}

var ScriptTableListModel::getColumnDefinition(int columnIndex) const
{
    if (auto* a = columnMetadata.getArray())
        if (juce::isPositiveAndBelow(columnIndex, a->size()))
            return a->getReference(columnIndex);

    return {};
}

juce::Identifier ScriptTableListModel::getColumnKey(int columnIndex) const
{
    return juce::isPositiveAndBelow(columnIndex, columnKeys.size()) ? columnKeys.getReference(columnIndex) : juce::Identifier();
}

ScriptTableListModel::CellType ScriptTableListModel::getCellType(int columnIndex) const
{
    // An index outside the columns gives numCellTypes, which refreshComponentForCell() treats as a
    // cell without a control.
    if (! juce::isPositiveAndBelow(columnIndex, cellTypes.size()))
        return CellType::numCellTypes;

    return (CellType) cellTypes[columnIndex];
}

var ScriptTableListModel::getCellValue(int rowIndex, int columnIndex) const
{
    if (! juce::isPositiveAndBelow(columnIndex, getNumColumns()))
        return {};

    const auto id = getColumnKey(columnIndex);

    if (! id.isValid())
        return {};

    // Under the lock: a cell write-back may be changing the row object.
    ReadWriteSpinLock::ScopedReadLock sl(rowLock);

    if (auto* a = rowData.getArray(); a != nullptr && juce::isPositiveAndBelow(rowIndex, a->size()))
        if (auto* o = a->getReference(rowIndex).getDynamicObject())
            return o->getProperty(id);

    return {};
}

int ScriptTableListModel::getNumRows()
{
    ReadWriteSpinLock::ScopedReadLock sl(rowLock);

    if (auto* a = rowData.getArray())
        return a->size();

    return 0;
}

int ScriptTableListModel::defaultSortFunction(const var& first, const var& second)
{
    if (! isComparable(first) || ! isComparable(second))
        return 0;

    if (first.isString() && second.isString())
    {
        // compare() promises just a sign, so the result is reduced to -1, 0 or 1.
        const auto c = first.toString().compare(second.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

    // A text paired with a number is read as a number. Mixed columns can therefore run in circles:
    // "9" is below 9.5 and 9.5 below "10", yet as texts "10" comes before "9".
    const auto a = asNumber(first), b = asNumber(second);
    return a < b ? -1 : (a > b ? 1 : 0);
}

void ScriptTableListModel::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    const auto key = getColumnKey(newSortColumnId - 1);
    // Stored even without a valid key, because the header arrow and the next setRowData() call
    // read these two fields.
    laf.sortColumnId = newSortColumnId;
    laf.sortForwards = isForwards;

    if (key.isValid())
        sortRows(key, isForwards);
}

void ScriptTableListModel::sortRows(const juce::Identifier& key, bool forwards)
{
    var shown;
    juce::uint32 generation;

    {
        ReadWriteSpinLock::ScopedReadLock sl(rowLock);
        // Copying the var shares the array and keeps it alive. setRowData() replaces the array
        // instead of editing it, so the snapshot can be sorted without holding the lock.
        shown = rowData;
        generation = rowGeneration;
    }

    auto* rows = shown.getArray();

    if (rows == nullptr || rows->size() < 2)
        return;

    // Must run with no lock held here, since sortedCopy() takes the read side and a script
    // comparison may take long or read the rows.
    auto sorted = sortedCopy(*rows, key, forwards);

    ReadWriteSpinLock::ScopedWriteLock sl(rowLock);

    // Rows that arrived meanwhile were sorted by their own call.
    if (generation == rowGeneration)
        rowData = var(std::move(sorted));
}

juce::Array<var> ScriptTableListModel::sortedCopy(const juce::Array<var>& rows, const juce::Identifier& key, bool forwards) const
{
    const auto n = rows.size();

    if (n < 2)
        return rows;

    // A usable script function rules out both direct sorts below, as just the function knows the
    // order.
    const auto useDefault = sortCallback == nullptr || ! sortCallback->canBeCalled();
    std::vector<double> numbers((size_t) n);
    std::vector<var> keys;
    // Starting from useDefault skips the number pass when a script function decides; its loop
    // condition is then false from the start.
    bool allNumbers = useDefault, allStrings = true;

    {
        // Cell write-backs change the row objects under the write side.
        ReadWriteSpinLock::ScopedReadLock sl(rowLock);
        static const var none;

        // Returns a reference to avoid copying a var per row. Rows that are no objects or lack the
        // property share one void value, which is why none must outlive the lambda's call.
        auto keyOf = [&](int i) -> const var& {
            if (auto* o = rows.getReference(i).getDynamicObject())
                if (auto* v = o->getProperties().getVarPointer(key))
                    return *v;

            return none;
        };

        for (int i = 0; i < n && allNumbers; ++i)
        {
            const auto& k = keyOf(i);
            // NaN is turned away because the radix sort would place it by its bits; such a column
            // goes through the merge sort instead.
            allNumbers = isNumeric(k) && ! std::isnan(asNumber(k));
            numbers[(size_t) i] = allNumbers ? asNumber(k) : 0.0;
        }

        if (! allNumbers)
        {
            // Keys are copied while the lock is held, so the comparisons below, script calls
            // included, run without it and see values that do not change.
            keys.resize((size_t) n);

            for (int i = 0; i < n; ++i)
            {
                keys[(size_t) i] = keyOf(i);
                allStrings = allStrings && keys[(size_t) i].isString();
            }
        }
    }

    std::vector<int> order((size_t) n);

    // Sorting moves positions rather than rows, so the row values are copied once, at the end.
    for (int i = 0; i < n; ++i)
        order[(size_t) i] = i;

    // The default order on plain numbers or plain texts is a strict order: those sort directly,
    // ties kept in their given order. Anything else (mixed values, a script function) goes
    // through the merge sort, which stays in bounds whatever the comparison answers.
    if (allNumbers)
        radixSortPositions(order, numbers, forwards);
    else if (useDefault && allStrings)
    {
        std::vector<juce::String> texts((size_t) n);

        for (int i = 0; i < n; ++i)
            texts[(size_t) i] = keys[(size_t) i].toString();

        std::sort(order.begin(), order.end(), [&](int a, int b) {
            // Ties fall back to the position in both directions, which gives std::sort the strict
            // order it needs. Texts b, a, b yield positions 1, 0, 2 forwards and 0, 2, 1
            // backwards.
            const auto c = texts[(size_t) a].compare(texts[(size_t) b]);
            if (c != 0)
                return forwards ? c < 0 : c > 0;
            return a < b;
        });
    }
    else
    {
        const auto& compare = sortComparator;
        // Backwards swaps the arguments instead of negating the answer, so equal rows still
        // compare as not less and keep their order.
        mergeSortPositions(order, [&](int a, int b) {
            return forwards ? compare(keys[(size_t) a], keys[(size_t) b]) < 0
                            : compare(keys[(size_t) b], keys[(size_t) a]) < 0;
        });
    }

    juce::Array<var> sorted;
    sorted.ensureStorageAllocated(n);

    for (auto i : order)
        sorted.add(rows.getReference(i));

    return sorted;
}

int ScriptTableListModel::getColumnAutoSizeWidth(int columnId)
{
    return (int) getColumnDefinition(columnId - 1).getProperty("MaxWidth", 10000);
}

void ScriptTableListModel::sendTableEvent(int rowIndex, int columnId, const var& value, EventType type,
                                          juce::NotificationType n)
{
    if (tableCallback == nullptr || ! tableCallback->canBeCalled())
        return;

    // In multi-column mode these events wait in a single slot, so a selection and a click in quick
    // succession reach the script as one event, the later one.
    if (isMultiColumn() && (type == EventType::Selection || type == EventType::Click) && n == juce::sendNotificationAsync)
    {
        pendingEvent = { rowIndex, columnId, value, type };
        triggerAsyncUpdate();
        return;
    }

    auto eventValue = value;

    if (type == EventType::SetValue || type == EventType::Undo)
    {
        const Cell cell { columnId, rowIndex };

        // A repeated event for the cell recorded last is dropped; any other cell becomes the
        // recorded one.
        if (cell == lastClickedCell)
            return;

        lastClickedCell = cell;

        // The event carries the whole row instead of the value passed in. The lock ends with this
        // block, before the script is called, so the callback can use the rows.
        ReadWriteSpinLock::ScopedReadLock sl(rowLock);

        if (auto* a = rowData.getArray())
            if (juce::isPositiveAndBelow(rowIndex, a->size()))
                eventValue = a->getReference(rowIndex);
    }

    auto* obj = new juce::DynamicObject();
    var event(obj);
    obj->setProperty("Type", getEventTypeNames()[(int) type]);
    obj->setProperty("rowIndex", rowIndex);

    // Events without a real column, such as DeleteRow with id 0 or a background click with -1,
    // carry no columnID property.
    if (columnId >= 1 && columnId <= getNumColumns())
        obj->setProperty("columnID", getColumnDefinition(columnId - 1)["ID"]);

    obj->setProperty("value", eventValue);

    tableCallback->call(&event, 1);

    // The value callback takes a column index starting at 0, unlike the table's ids.
    if (eventTypesForValueCallback.contains((int) type) && valueCallback)
        valueCallback(columnId - 1, rowIndex);
}

void ScriptTableListModel::handleAsyncUpdate()
{
    // The slot is emptied before sending, so an event that the callback itself triggers is kept
    // and not wiped afterwards.
    auto e = pendingEvent;
    pendingEvent = {};

    // numEventTypes marks an empty slot. Sending synchronously gets past the deferring branch,
    // which would otherwise queue the event again.
    if (e.type != EventType::numEventTypes)
        sendTableEvent(e.rowIndex, e.columnId, e.value, e.type, juce::sendNotificationSync);
}

void ScriptTableListModel::cellClicked(int rowNumber, int columnId, const juce::MouseEvent&)
{
    const auto v = getCellValue(rowNumber, columnId - 1);

    // A cell without a value does not react to a click and leaves the recorded cell as it was.
    if (v.isVoid() || v.isUndefined())
        return;

    lastClickedCell = { columnId, rowNumber };
    // The event value is the whole row; the column tells the script which cell was meant.
    sendTableEvent(rowNumber, columnId, getRowValue(rowNumber), EventType::Click, juce::sendNotificationAsync);
}

void ScriptTableListModel::cellDoubleClicked(int rowNumber, int columnId, const juce::MouseEvent&)
{
    lastClickedCell = { columnId, rowNumber };
    sendTableEvent(rowNumber, columnId, getRowValue(rowNumber), EventType::DoubleClick, juce::sendNotificationAsync);
}

void ScriptTableListModel::backgroundClicked(const juce::MouseEvent&)
{
    lastClickedCell = { 0, 0 };
    // Row -1 with an empty array as value tells the script that no row was hit.
    sendTableEvent(-1, -1, var(juce::Array<var>()), EventType::Selection, juce::sendNotificationAsync);
}

void ScriptTableListModel::selectedRowsChanged(int lastRowSelected)
{
    // A row that is already recorded is not reported again, for instance when a click has set it
    // before the selection changes.
    if (lastRowSelected == lastClickedCell.row)
        return;

    // Recorded before the test for -1, so after a deselection the same row can be selected and
    // reported anew.
    lastClickedCell.row = lastRowSelected;

    if (lastRowSelected == -1)
        return;

    sendTableEvent(lastRowSelected, lastClickedCell.columnId, getRowValue(lastRowSelected), EventType::Selection,
                   juce::sendNotificationAsync);
}

void ScriptTableListModel::returnKeyPressed(int lastRowSelected)
{
    sendTableEvent(lastRowSelected, lastClickedCell.columnId, getRowValue(lastRowSelected), EventType::ReturnKey,
                   juce::sendNotificationAsync);
}

void ScriptTableListModel::deleteKeyPressed(int lastRowSelected)
{
    // Deleting concerns the row, hence column id 0.
    sendTableEvent(lastRowSelected, 0, getRowValue(lastRowSelected), EventType::DeleteRow, juce::sendNotificationAsync);
}

void ScriptTableListModel::setupTableListBox(juce::TableListBox& box)
{
    if (&box.getLookAndFeel() != &defaultLookAndFeel)
        box.setLookAndFeel(&defaultLookAndFeel);

    // Created once per call and owned by this model; it attaches itself to the box as mouse and
    // key listener.
    repainters.push_back(std::make_unique<TableRepainter>(box, *this));

    if (auto* columns = columnMetadata.getArray())
    {
        int id = 1;

        for (const auto& c : *columns)
        {
            const auto label = c.getProperty("Label", c["ID"]).toString();
            const auto minWidth = juce::jmax(1, (int) c.getProperty("MinWidth", 0));
            const auto maxWidth = (int) c.getProperty("MaxWidth", -1);
            auto width = (int) c.getProperty("Width", 0);

            // A maximum of -1 means no upper limit. With minimum 50 and maximum 100, widths 20, 80
            // and 300 become 50, 80 and 100. A maximum below the minimum gives way to the minimum.
            if (maxWidth == -1)
                width = juce::jmax(width, minWidth);
            else
                width = width < minWidth ? minWidth : juce::jmin(width, juce::jmax(minWidth, maxWidth));

            auto flags = (int) juce::TableHeaderComponent::visible;

            if ((bool) c.getProperty("Sortable", false))
                flags |= juce::TableHeaderComponent::sortable;

            // Ids are handed out in list order from 1, which is what lets "columnId - 1" index the
            // definitions.
            box.getHeader().addColumn(label, id++, width, minWidth, maxWidth, flags);
        }
    }

    box.getHeader().setPopupMenuActive(false);
    box.setHeaderHeight((int) tableMetadata.getProperty("HeaderHeight", 24));

    const auto rowHeight = juce::jmax(1, (int) tableMetadata.getProperty("RowHeight", 20));
    box.setRowHeight(rowHeight);
    box.getViewport()->setSingleStepSizes(20, rowHeight);
    box.setMultipleSelectionEnabled((bool) tableMetadata.getProperty("MultiSelection", false));
    box.getViewport()->setScrollOnDragMode((bool) tableMetadata.getProperty("ScrollOnDrag", false)
                                               ? juce::Viewport::ScrollOnDragMode::all
                                               : juce::Viewport::ScrollOnDragMode::never);

    // Set last, so the box has its columns and row height before it starts asking this model for
    // cells.
    if (box.getModel() != this)
        box.setModel(this);
}

//==============================================================================
TableMethods& ScriptTableListModel::methods()
{
    if (auto* l = externalLookAndFeel.get())
        return *l;

    return defaultLookAndFeel;
}

void ScriptTableListModel::paintRowBackground(juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected)
{
    methods().drawTableRowBackground(g, laf, rowNumber, width, height, rowIsSelected, rowNumber == hoverCell.row);
}

void ScriptTableListModel::paintCell(juce::Graphics& g, int rowNumber, int columnId, int width, int height,
                                     bool rowIsSelected)
{
    const auto value = getCellValue(rowNumber, columnId - 1);

    if (value.isVoid() || value.isUndefined())
        return;

    const auto clicked = rowNumber == lastClickedCell.row && columnId == lastClickedCell.columnId;
    // In single-column mode the whole row counts as hovered, since mouseMove() then reports column
    // 0.
    const auto hovered = rowNumber == hoverCell.row && (columnId == hoverCell.columnId || ! isMultiColumn());

    methods().drawTableCell(g, laf, value.toString(), rowNumber, columnId, width, height, rowIsSelected, clicked,
                            hovered);
}

void ScriptTableListModel::timerCallback()
{
    for (auto id : periodicRepaintColumns)
        cellRepaintBroadcaster.sendMessage(juce::sendNotificationSync, id);
}

var ScriptTableListModel::sliderRangeSource(int rowNumber, const var& value) const
{
    // With a set other than 0 the slider range is read from the row object; otherwise the cell's
    // own value supplies it.
    return rangeIdSet != 0 ? getRowValue(rowNumber) : value;
}

juce::Component* ScriptTableListModel::refreshComponentForCell(int rowNumber, int columnId, bool,
                                                               juce::Component* existing)
{
    const auto columnIndex = columnId - 1;
    const auto type = getCellType(columnIndex);

    if (type == CellType::Text || type == CellType::Hidden || type == CellType::numCellTypes)
        return nullptr;

    const auto value = getCellValue(rowNumber, columnIndex);

    if (value.isVoid() || value.isUndefined())
    {
        // The table hands over the old control with this call, so it has to be deleted when no
        // control is returned.
        delete existing;
        return nullptr;
    }

    if (existing != nullptr)
        return updateCellComponent(type, rowNumber, columnIndex, value, existing);

    return createCellComponent(type, rowNumber, columnIndex, value);
}

juce::Component* ScriptTableListModel::updateCellComponent(CellType type, int rowNumber, int columnIndex,
                                                           const var& value, juce::Component* existing)
{
    using namespace ComponentUpdateHelpers;

    // A control whose class does not fit the column type is returned unchanged.
    switch (type)
    {
        case CellType::Button:
            if (auto* b = dynamic_cast<MomentaryToggleButton*>(existing))
            {
                // The table reuses controls for other rows while scrolling. The callbacks read the
                // row from this property, so a stale one would write to the wrong row.
                b->getProperties().set("RowIndex", rowNumber);
                // No notification, otherwise refreshing the cell would look like a user click and
                // write back.
                b->setToggleState((bool) value, juce::dontSendNotification);
            }
            break;
        case CellType::Slider:
            if (auto* s = dynamic_cast<ShiftSlider*>(existing))
            {
                s->getProperties().set("RowIndex", rowNumber);
                // The range comes before the value, because a slider clamps its value to the range
                // in force.
                setupSlider(*s, sliderRangeSource(rowNumber, value), rangeIdSet, isCallbackOnSliderDrag());
                setSliderValue(*s, value);
            }
            break;
        case CellType::ComboBox:
            if (auto* c = dynamic_cast<juce::ComboBox*>(existing))
            {
                c->getProperties().set("RowIndex", rowNumber);
                // The items have to be there before one of them can be selected.
                setComboBoxItems(*c, value);
                setComboBoxValue(*c, getValueMode(columnMetadata, columnIndex), value);
            }
            break;
        default: break;
    }

    return existing;
}

juce::Component* ScriptTableListModel::createCellComponent(CellType type, int rowNumber, int columnIndex, const var& value)
{
    using namespace ComponentUpdateHelpers;

    const auto definition = getColumnDefinition(columnIndex);
    const auto columnId = columnIndex + 1;
    const auto id = definition["ID"].toString();
    // A control belongs to the table box and may outlive this model, so its callbacks hold the
    // model weakly.
    juce::WeakReference<ScriptTableListModel> weakThis(this);

    switch (type)
    {
        case CellType::Button:
        {
            auto* b = new MomentaryToggleButton(definition.getProperty("Text", "Button").toString());
            const auto toggle = (bool) definition.getProperty("Toggle", false);
            b->setButtonText(definition.getProperty("Text", "Button").toString());
            b->setMomentary(! toggle);
            b->getProperties().set("RowIndex", rowNumber);
            GlobalMivoLookAndFeel::setDefaultColours(*b);

            if (toggle)
                b->setToggleState((bool) value, juce::dontSendNotification);

            // A momentary button reports its press and its release: both change the toggle state
            // with a click message.
            juce::Component::SafePointer<MomentaryToggleButton> sb(b);
            // The column is fixed when the control is made, but the row is read at click time
            // because the control may have moved to another row.
            b->onClick = [weakThis, sb, columnId] {
                if (weakThis != nullptr && sb != nullptr)
                    weakThis->writeBack(columnId, (int) sb->getProperties()["RowIndex"], sb->getToggleState(),
                                        EventType::Button);
            };

            return b;
        }
        case CellType::Slider:
        {
            auto* s = new ShiftSlider(id + juce::String(rowNumber));
            s->getProperties().set("RowIndex", rowNumber);
            s->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
            // Leaves the mouse wheel to the table, so scrolling over a slider does not change its
            // value.
            s->setScrollWheelEnabled(false);
            GlobalMivoLookAndFeel::setDefaultColours(*s);

            // A range given by the cell or row wins; the column definition is the fallback when
            // that source has none.
            if (! setupSlider(*s, sliderRangeSource(rowNumber, value), rangeIdSet, isCallbackOnSliderDrag()))
                setupSlider(*s, definition, rangeIdSet, isCallbackOnSliderDrag());

            // Set before onValueChange is assigned, so the initial value is not written back as a
            // user change.
            setSliderValue(*s, value);

            juce::Component::SafePointer<ShiftSlider> ss(s);
            s->onValueChange = [weakThis, ss, columnId] {
                if (weakThis != nullptr && ss != nullptr)
                    weakThis->writeBack(columnId, (int) ss->getProperties()["RowIndex"], ss->getValue(), EventType::Slider);
            };

            return s;
        }
        case CellType::ComboBox:
        {
            auto* c = new juce::ComboBox(id + juce::String(rowNumber));
            const auto mode = getValueMode(columnMetadata, columnIndex);
            c->getProperties().set("RowIndex", rowNumber);
            c->setTextWhenNothingSelected(definition.getProperty("Text", "No selection").toString());
            GlobalMivoLookAndFeel::setDefaultColours(*c);

            // Items come from the cell value if it has them, else from the column definition.
            if (! setComboBoxItems(*c, value))
                setComboBoxItems(*c, definition);

            setComboBoxValue(*c, mode, value);

            juce::Component::SafePointer<juce::ComboBox> sc(c);
            c->onChange = [weakThis, sc, columnId, mode] {
                if (weakThis == nullptr || sc == nullptr)
                    return;

                var v;

                // The column's mode decides what the row stores: the item's id, its position
                // counted from 0, or its text.
                switch (mode)
                {
                    case ID: v = sc->getSelectedId(); break;
                    case Index: v = sc->getSelectedItemIndex(); break;
                    case Text: v = sc->getText(); break;
                    default: v = var::undefined(); break;
                }

                weakThis->writeBack(columnId, (int) sc->getProperties()["RowIndex"], v, EventType::ComboBox);
            };

            return c;
        }
        default: return nullptr;
    }
}

void ScriptTableListModel::writeBack(int columnId, int rowIndex, const var& newValue, EventType type)
{
    const auto id = getColumnKey(columnId - 1);

    {
        // Row objects are shared with the script: written under the write side only.
        ReadWriteSpinLock::ScopedWriteLock sl(rowLock);

        if (auto* a = rowData.getArray())
            if (juce::isPositiveAndBelow(rowIndex, a->size()))
                if (auto* o = a->getReference(rowIndex).getDynamicObject(); o != nullptr && id.isValid())
                    o->setProperty(id, newValue);
    }

    // Sent after the lock is released, because the callback may read or replace the rows, which
    // would wait for the lock held here.
    sendTableEvent(rowIndex, columnId, newValue, type, juce::sendNotificationAsync);
}

//==============================================================================
ScriptTableListModel::TableRepainter::TableRepainter(juce::TableListBox& box, ScriptTableListModel& model)
    : table(&box), parent(model)
{
    // The flag includes the child components, so moves and clicks over rows and cell controls
    // arrive here too.
    box.addMouseListener(this, true);
    box.addKeyListener(this);
}

ScriptTableListModel::TableRepainter::~TableRepainter()
{
    // The box may have been deleted before this object; the pointer is then null and there is
    // nothing to detach from.
    if (auto* t = table.getComponent())
    {
        t->removeMouseListener(this);
        t->removeKeyListener(this);
    }
}

void ScriptTableListModel::TableRepainter::repaintRow(int row)
{
    if (auto* t = table.getComponent(); t != nullptr && row != -1)
        t->repaintRow(row);
}

void ScriptTableListModel::TableRepainter::mouseMove(const juce::MouseEvent& e)
{
    auto* t = table.getComponent();

    if (t == nullptr)
        return;

    // The event may come from a nested child, so its position is converted to the table's
    // coordinates first.
    const auto pos = e.getEventRelativeTo(t).getPosition();
    const auto row = t->getRowContainingPosition(pos.x, pos.y);
    int column = 0;

    if (parent.isMultiColumn())
    {
        for (int id = 1; id <= parent.getNumColumns(); ++id)
        {
            const auto r = t->getCellPosition(id, row, true);

            // An empty rectangle ends the search, and the column stays 0.
            if (r.isEmpty())
                break;

            if (r.contains(pos))
            {
                column = id;
                break;
            }
        }
    }

    const Cell cell { column, row };

    // Repainting happens just when the pointer enters another cell: the row left behind, then the
    // new one.
    if (! (cell == parent.hoverCell))
    {
        repaintRow(parent.hoverCell.row);
        parent.hoverCell = cell;
        repaintRow(row);
    }
}

void ScriptTableListModel::TableRepainter::mouseExit(const juce::MouseEvent&)
{
    repaintRow(parent.hoverCell.row);
    // repaintRow() merely marks the row, so by the time it is painted the cleared cell removes the
    // highlight.
    parent.hoverCell = { 0, -1 };
}

void ScriptTableListModel::TableRepainter::mouseDown(const juce::MouseEvent& e)
{
    auto* under = e.originalComponent;

    // These controls report through writeBack(), so pressing them leaves the recorded cell alone.
    if (dynamic_cast<juce::Button*>(under) != nullptr || dynamic_cast<juce::Slider*>(under) != nullptr)
        return;

    // Dragging a scroll bar is no click on a cell; for other targets the hovered cell becomes the
    // clicked one.
    if (dynamic_cast<juce::ScrollBar*>(under) == nullptr)
        parent.lastClickedCell = parent.hoverCell;

    repaintRow(parent.hoverCell.row);
}

bool ScriptTableListModel::TableRepainter::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();

    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const auto direction = code == juce::KeyPress::leftKey ? -1 : 1;
        auto column = parent.lastClickedCell.columnId;

        // Skips columns whose Focus is false: moving right from column 2 with column 3 excluded
        // lands on 4. If no column qualifies, the present one is kept.
        for (auto id = column + direction; id >= 1 && id <= parent.getNumColumns(); id += direction)
        {
            if ((bool) parent.getColumnDefinition(id - 1).getProperty("Focus", true))
            {
                column = id;
                break;
            }
        }

        const auto previousRow = parent.lastClickedCell.row;
        // The row is set to -1 so that selectedRowsChanged() sees a change, restores the row and
        // reports the selection with the new column. If no row was recorded, nothing is sent.
        parent.lastClickedCell = { column, -1 };
        parent.selectedRowsChanged(previousRow);
        repaintRow(previousRow);
        return true;
    }

    if (code == juce::KeyPress::spaceKey)
    {
        // Returning false leaves the key to other handlers when the table was not set up to use
        // it.
        if (! parent.processSpaceKey)
            return false;

        const auto row = parent.lastClickedCell.row;
        const auto rowValue = parent.getRowValue(row);

        // Without a shown row at the clicked position there is nothing to report.
        if (juce::isPositiveAndBelow(row, parent.getNumRows()))
            parent.sendTableEvent(row, parent.lastClickedCell.columnId, rowValue, EventType::SpaceKey,
                                  juce::sendNotificationAsync);

        return true;
    }

    return false;
}
} // namespace mivo
