// The script table of a viewport: painting 20 rows of 5 columns through the script table model
// against a juce::TableListBox whose trivial model paints the same texts, and sorting 10,000 row
// objects by a column against std::sort of the same values (a script sort function on its own).
#include "bench/BenchCommon.h"

#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/interpreter/RootObject.h"
#include "ui/widgets/ScriptTableListModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <random>

namespace
{
using namespace mivo;

// With these sizes the box is 5 * 100 = 500 pixels wide and 24 + 20 * 20 = 424 high, so all 20
// rows fit below the header and are painted without scrolling.
constexpr int numRows = 20, numColumns = 5, columnWidth = 100, rowHeight = 20, headerHeight = 24;
constexpr int numSortRows = 10000;

// Both tables and the check before the timing take their texts from here, so the two paint the
// same strings; cell (19, 4) reads "Row 19 / 4".
juce::String cellText(int row, int column) { return "Row " + juce::String(row) + " / " + juce::String(column); }

// The IDs c0 to c4 have to match the property names that makeRows() gives each row object.
juce::var makeColumns()
{
    juce::Array<juce::var> columns;

    for (int c = 0; c < numColumns; ++c)
    {
        // A DynamicObject is reference-counted: the var made from it below becomes its owner, so
        // there is no delete.
        auto* o = new juce::DynamicObject();
        o->setProperty("ID", "c" + juce::String(c));
        o->setProperty("Width", columnWidth);
        columns.add(juce::var(o));
    }

    return columns;
}

juce::var makeRows()
{
    juce::Array<juce::var> rows;

    for (int r = 0; r < numRows; ++r)
    {
        auto* o = new juce::DynamicObject();

        for (int c = 0; c < numColumns; ++c)
            o->setProperty("c" + juce::String(c), cellText(r, c));

        rows.add(juce::var(o));
    }

    return rows;
}

/** The peer: a plain model that fills each row and draws each cell's text. */
struct PlainModel : public juce::TableListBoxModel
{
    int getNumRows() override { return numRows; }

    void paintRowBackground(juce::Graphics& g, int, int width, int height, bool) override
    {
        g.setColour(juce::Colours::black);
        g.fillRect(0, 0, width, height);
    }

    // JUCE reserves column id 0, so ids start at 1 and the index into the texts is one lower: id 5
    // reads texts[row][4].
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool) override
    {
        g.setColour(juce::Colours::white);
        g.setFont(font);
        // The inset of 3 pixels on each side leaves 94 x 14 of a 100 x 20 cell; the last argument
        // shortens longer texts with an ellipsis.
        g.drawText(texts[(size_t) row][(size_t) columnId - 1], juce::Rectangle<int>(3, 3, width - 6, height - 6),
                   juce::Justification::centredLeft, true);
    }

    juce::Font font { 14.0f };
    // Indexed by row, then column. It must hold numRows rows of numColumns texts before the first
    // paint, as paintCell() does no range check.
    std::vector<std::vector<juce::String>> texts;
};

void setUpBox(juce::TableListBox& box)
{
    box.setHeaderHeight(headerHeight);
    box.setRowHeight(rowHeight);
    box.setSize(numColumns * columnWidth, headerHeight + numRows * rowHeight);
}

// Renders into an off-screen image, so no window is needed. The image is made once outside the
// loop, which keeps its allocation out of the timing.
void paintTable(benchmark::State& state, juce::TableListBox& box)
{
    juce::Image image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g(image);
        box.paintEntireComponent(g, true);
        // The pixel at (10, 29) lies in the first row; reading it makes the painted image count as
        // used.
        benchmark::DoNotOptimize(image.getPixelAt(10, headerHeight + 5));
    }

    // The two flags multiply the rows by the iterations, divide by the time and invert the result,
    // which gives the time per row: a pass of 100 us shows as 5 us.
    state.counters["per_row"] = benchmark::Counter((double) numRows,
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScriptTablePaint(benchmark::State& state)
{
    ScriptTableListModel::Ptr model = new ScriptTableListModel(nullptr, juce::var(new juce::DynamicObject()));
    model->setTableColumns(makeColumns());
    model->setRowData(makeRows());
    // The same colours as in PlainModel, so that both tables draw white text on black.
    model->laf.bgColour = juce::Colours::black;
    model->laf.textColour = juce::Colours::white;

    juce::TableListBox box;
    model->setupTableListBox(box);
    // Runs after the model's own setup so that the header height, row height and size end up the
    // same as in the plain table.
    setUpBox(box);

    // The last cell exists only if all rows and columns arrived. An error set before the loop also
    // keeps the loop body from running.
    if (model->getCellValue(numRows - 1, numColumns - 1).toString() != cellText(numRows - 1, numColumns - 1))
        state.SkipWithError("the table shows other texts");

    paintTable(state, box);
    // The box lets go of the model and of the look and feel while the model is still held, so its
    // teardown cannot call into either.
    box.setModel(nullptr);
    box.setLookAndFeel(nullptr);
}

void BM_PlainTableListBoxPaint(benchmark::State& state)
{
    PlainModel model;

    for (int r = 0; r < numRows; ++r)
    {
        model.texts.emplace_back();

        for (int c = 0; c < numColumns; ++c)
            model.texts.back().push_back(cellText(r, c));
    }

    juce::TableListBox box("plain", &model);

    // Ids 1 to 5, matching the subtraction of one in paintCell().
    for (int c = 0; c < numColumns; ++c)
        box.getHeader().addColumn("c" + juce::String(c), c + 1, columnWidth);

    setUpBox(box);
    paintTable(state, box);
}

//==============================================================================
struct SortData
{
    SortData()
    {
        // The fixed seed gives the separate SortData of each benchmark the same values in the same
        // order.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> dist(0.0, 1000.0);
        juce::Array<juce::var> list;

        for (int i = 0; i < numSortRows; ++i)
        {
            values.push_back(dist(random));
            auto* o = new juce::DynamicObject();
            o->setProperty("name", "Row " + juce::String(i));
            o->setProperty("value", values.back());
            list.add(juce::var(o));
        }

        rows = list;

        // "value" is the second column: index 1 for getCellValue(), but id 2 for
        // sortOrderChanged().
        auto* c1 = new juce::DynamicObject();
        c1->setProperty("ID", "name");
        auto* c2 = new juce::DynamicObject();
        c2->setProperty("ID", "value");
        c2->setProperty("Sortable", true);
        columns = juce::Array<juce::var> { juce::var(c1), juce::var(c2) };

        sorted = values;
        std::sort(sorted.begin(), sorted.end());
    }

    // Exact comparison of doubles works here because the values are only copied, not calculated.
    // The row count is tested first, so a table with missing rows fails before its cells are read.
    bool shows(ScriptTableListModel& model) const
    {
        if (model.getNumRows() != numSortRows)
            return false;

        for (int i = 0; i < numSortRows; ++i)
            if ((double) model.getCellValue(i, 1) != sorted[(size_t) i])
                return false;

        return true;
    }

    std::vector<double> values, sorted;
    juce::var rows, columns;
};

/** Each pass installs the unsorted rows, which the table sorts by its sort column. */
void sortRows(benchmark::State& state, ScriptTableListModel& model, const SortData& data)
{
    // Column id 2 is "value" and true asks for ascending order. Later calls of setRowData() keep
    // this sort column, which is what the loop times.
    model.setTableColumns(data.columns);
    model.setRowData(data.rows);
    model.sortOrderChanged(2, true);

    if (! data.shows(model))
        state.SkipWithError("the table is not sorted like std::sort");

    // The timing relies on data.rows keeping its random order between passes; if it were sorted in
    // place, later passes would sort sorted input.
    for (auto _ : state)
        model.setRowData(data.rows);

    if (! data.shows(model))
        state.SkipWithError("the table is not sorted like std::sort");

    state.SetItemsProcessed(state.iterations() * numSortRows);
}

void BM_ScriptTableSort(benchmark::State& state)
{
    // Static because the library may call this function several times to find an iteration count;
    // the rows are then built only once.
    static const SortData data;
    ScriptTableListModel::Ptr model = new ScriptTableListModel();
    sortRows(state, *model, data);
}

void BM_StdSortSameValues(benchmark::State& state)
{
    static const SortData data;
    std::vector<double> v;

    for (auto _ : state)
    {
        // The copy is timed too, since each pass needs unsorted input; after the first pass it
        // reuses the vector's memory.
        v = data.values;
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }

    if (v != data.sorted)
        state.SkipWithError("std::sort gave another order");

    state.SetItemsProcessed(state.iterations() * numSortRows);
}

/** A script function as the comparison: one interpreter call per comparison. */
struct SortScriptOwner : public ScriptEngineOwner
{
    SortScriptOwner() : engine(this) {}
    MivoJavascriptEngine* getScriptEngine() const override { return const_cast<MivoJavascriptEngine*>(&engine); }
    MivoJavascriptEngine engine;
};

void BM_ScriptTableSortWithScriptFunction(benchmark::State& state)
{
    static const SortData data;
    SortScriptOwner owner;
    // Returns -1, 0 or 1 for ascending order, as in compare(3, 7) = -1, so the result can be
    // checked against the same sorted values.
    const auto r = owner.engine.execute("function compare(a, b) { return a < b ? -1 : (a > b ? 1 : 0); }", true, "onInit");

    if (r.failed())
    {
        state.SkipWithError(r.getErrorMessage().toRawUTF8());
        return;
    }

    ScriptTableListModel::Ptr model = new ScriptTableListModel(&owner);
    // Has to be set before sortRows(), which installs the rows and sorts them at once.
    model->setTableSortFunction(owner.engine.getRootObject()->getProperty("compare"));
    sortRows(state, *model, data);
    // The model was given a pointer to owner and a function from its engine, so it is released
    // before they are destroyed.
    model = nullptr;
}
} // namespace

BENCHMARK(BM_ScriptTablePaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTableListBoxPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptTableSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortSameValues)->Unit(benchmark::kMicrosecond);
// Sorting 10,000 rows takes on the order of 130,000 comparisons, each a script call, hence the
// small fixed number of passes.
BENCHMARK(BM_ScriptTableSortWithScriptFunction)->Unit(benchmark::kMillisecond)->Iterations(5);
