// The classic script editor and the watch table against plain JUCE peers doing the same work: a
// keystroke (edit and repaint) with a popup open over an API tree of 3,000 methods against a
// keystroke in a plain juce::CodeEditorComponent; opening that popup; and one watch table tick
// over 1,000 changing rows against a juce::TableListBox whose trivial model re-reads and paints
// the same cells.

#include "toolkit/debug/DebugInformation.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "ui/script_debug/ScriptWatchTable.h"
#include "ui/script_editor/JavascriptCodeEditor.h"
#include "ui/script_editor/JavascriptCodeEditorAutoCompletePopup.h"

#include <benchmark/benchmark.h>

namespace
{
// The tree holds 60 * 50 = 3,000 methods. Together with the 1,000 debug values, the popup is
// expected to list 4,000 rows, and the checks below are computed from these constants.
constexpr int numClasses = 60, methodsPerClass = 50, numRows = 1000;

struct Entry : public mivo::SettableDebugInfo
{
    explicit Entry(int i)
    {
        name = "value" + juce::String(i);
        dataTypeText = "double";
        value = "0";
    }
};

struct Provider : public mivo::ApiProviderBase
{
    int getNumDebugEntries() const override { return entries.size(); }
    // An index outside the array yields a null pointer, because JUCE's ReferenceCountedArray
    // checks the range in its subscript operator.
    mivo::DebugInformationBase::Ptr getDebugEntry(int index) const override { return entries[index].get(); }

    juce::ReferenceCountedArray<Entry> entries;
};

/** A holder with the API tree of a full engine's size and a debug list of 1,000 values. */
struct Holder : public mivo::ApiProviderBase::Holder
{
    // Builds everything up front, outside the timed loops. Method names repeat from class to class
    // (each class has method0 to method49), so only the class name tells two equally named methods
    // apart.
    Holder()
    {
        for (int c = 0; c < numClasses; ++c)
        {
            juce::ValueTree classTree { juce::Identifier("Class" + juce::String(c)) };

            for (int m = 0; m < methodsPerClass; ++m)
            {
                juce::ValueTree method("method");
                method.setProperty("name", "method" + juce::String(m), nullptr);
                method.setProperty("arguments", "(int a, var b)", nullptr);
                method.setProperty("description", "Does the thing number " + juce::String(m) + ".", nullptr);
                classTree.appendChild(method, nullptr);
            }

            apiTree.appendChild(classTree, nullptr);
        }

        for (int i = 0; i < numRows; ++i)
            provider.entries.add(new Entry(i));
    }

    // Hands out the address of a member, so the holder has to outlive every editor or table built
    // on it.
    mivo::ApiProviderBase* getProviderBase() override { return &provider; }
    juce::ValueTree getApiTree() override { return apiTree; }

    Provider provider;
    juce::ValueTree apiTree { "Api" };
};

juce::String makeScript()
{
    juce::String s;
    for (int i = 0; i < 2000; ++i)
        s << "var v" << i << " = Class1.method" << (i % 50) << "(1, 2);\n";
    return s;
}

// Draws the component and its children synchronously into a new, cleared image, so no window or
// message loop is needed. Allocating the image is part of the measured time, equally for both
// sides of a comparison. The component needs a size beforehand, since the image takes its
// dimensions from it.
void paintInto(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
}

/** Either the script editor with an open popup over the API tree, or JUCE's plain editor. */
struct EditorRig
{
    explicit EditorRig(bool scriptEditor)
    {
        doc.setNewLineCharacters("\n");
        doc.replaceAllContent(makeScript());
        host.setSize(900, 700);

        if (scriptEditor)
            editor = std::make_unique<mivo::JavascriptCodeEditor>(doc, &holder);
        else
            editor = std::make_unique<juce::CodeEditorComponent>(doc, &tokeniser);

        editor->setFont(mivo::PlatformFonts::getCodeFont(15.0f));
        host.addAndMakeVisible(*editor);
        editor->setBounds(0, 0, 800, 600);
        // An empty line: its empty token offers every candidate.
        editor->moveCaretTo(juce::CodeDocument::Position(doc, 1000, 0), false);
        doc.insertText(editor->getCaretPos(), "\n");
        editor->moveCaretTo(juce::CodeDocument::Position(doc, 1000, 0), false);
    }

    // Returns null for the plain editor. keystrokeWithAutocomplete uses that to decide whether
    // there is a popup to open.
    mivo::JavascriptCodeEditor* script() { return dynamic_cast<mivo::JavascriptCodeEditor*>(editor.get()); }

    // Members are destroyed in reverse order, so the editor goes first, while the host, tokeniser,
    // document and holder it refers to still exist. Keep the editor last.
    Holder holder;
    juce::CodeDocument doc;
    juce::CPlusPlusCodeTokeniser tokeniser;
    juce::Component host;
    std::unique_ptr<juce::CodeEditorComponent> editor;
};

void keystrokeWithAutocomplete(benchmark::State& state, bool scriptEditor)
{
    // Declared before any component so that JUCE's message manager exists when they are created
    // and is shut down only after they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    EditorRig rig(scriptEditor);

    if (auto* s = rig.script())
    {
        s->showAutoCompletePopup();

        // A lower bound is enough here: the popup may also list the debug values, but fewer than
        // 3,000 rows means that part of the tree is absent and the timing would cover less work
        // than claimed.
        if (s->getCurrentPopup() == nullptr || s->getCurrentPopup()->getAllRows().size() < numClasses * methodsPerClass)
        {
            state.SkipWithError("the popup did not open over the whole tree");
            return;
        }
    }

    // The third argument is the text character, which is what the editor inserts; the key code
    // alone would not type anything.
    const juce::KeyPress key('1', {}, '1');
    int typed = 0;

    for (auto _ : state)
    {
        // A digit keeps every name out of the filter's way and the popup open.
        rig.editor->keyPressed(key);
        paintInto(*rig.editor);
        ++typed;
    }

    // After three iterations the line must start with "111". A prefix test is used because getLine
    // also returns the line's trailing newline.
    const auto expected = juce::String::repeatedString("1", typed);

    if (!rig.doc.getLine(1000).startsWith(expected))
        state.SkipWithError("the typed text did not land at the caret");
}

void openPopupOnTree(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EditorRig rig(true);
    int rows = 0;

    for (auto _ : state)
    {
        // Both opening the popup and reading its row count are on the clock; closing it is not, as
        // timing is paused around that call.
        rig.script()->showAutoCompletePopup();
        rows = rig.script()->getCurrentPopup()->getAllRows().size();
        state.PauseTiming();
        rig.script()->closeAutoCompletePopup({});
        state.ResumeTiming();
    }

    // Unlike the keystroke check, this one is exact: 3,000 methods plus 1,000 values make 4,000
    // rows.
    if (rows != numClasses * methodsPerClass + numRows)
        state.SkipWithError("the popup missed rows");

    state.counters["rows"] = rows;
}

/** The trivial peer: a table that re-reads each value text and paints the same five cells
    (type, name and value texts) in the same font. */
struct PlainModel : public juce::TableListBoxModel
{
    int getNumRows() override { return numRows; }
    void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
    void paintCell(juce::Graphics& g, int row, int columnId, int w, int h, bool) override
    {
        g.setFont(font);
        // Column 3 shows the fixed type and column 4 the name; the remaining ids 1, 2 and 5 all
        // draw the value text. The text is inset by 5 pixels on both sides, hence w - 10.
        g.drawText(columnId == 3 ? juce::String("double") : (columnId == 4 ? names[row] : texts[row]), 5, 0, w - 10, h,
                   juce::Justification::centredLeft, true);
    }

    // 24 is the row height that watchTableTick gives the table, so the font is 16.8 high.
    juce::Font font { mivo::PlatformFonts::getCodeFont(24.0f * 0.7f) };
    juce::StringArray names;

    // Reads all 1,000 values on each call without testing which of them changed. The slots already
    // exist, so set replaces the strings in place.
    void refresh(Provider& p)
    {
        for (int i = 0; i < numRows; ++i)
            texts.set(i, p.entries[i]->getValueText());
    }

    juce::StringArray texts;
};

void watchTableTick(benchmark::State& state, bool engine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The holder and the model are declared before the tables that point to them and are therefore
    // destroyed after them.
    Holder holder;
    std::unique_ptr<mivo::ScriptWatchTable> table;
    PlainModel model;
    model.texts.ensureStorageAllocated(numRows);
    for (int i = 0; i < numRows; ++i)
    {
        model.texts.add({});
        model.names.add(holder.provider.entries[i]->getNameText());
    }

    juce::TableListBox plain("plain", &model);
    plain.setRowHeight(24);
    // The columns add up to 490 pixels, which fits the width of 500 set below, so all five cells
    // of a visible row get painted.
    plain.getHeader().addColumn("", 1, 30);
    plain.getHeader().addColumn("", 2, 30);
    plain.getHeader().addColumn("Type", 3, 80);
    plain.getHeader().addColumn("Name", 4, 150);
    plain.getHeader().addColumn("Value", 5, 200);

    if (engine)
    {
        table = std::make_unique<mivo::ScriptWatchTable>(&holder);
        // The loop calls updateValues itself, so the table's own timer is stopped to keep updates
        // tied to the ticks.
        table->stopTimer();
        table->setSize(500, 600);
    }
    else
        plain.setSize(500, 600);

    int tick = 0;

    for (auto _ : state)
    {
        // Incrementing first makes the first tick write "1" over the initial "0", so every row
        // really changes in every iteration. Writing the values is timed on both sides alike.
        ++tick;
        for (auto* e : holder.provider.entries)
            e->value = juce::String(tick);

        if (engine)
        {
            table->updateValues();
            paintInto(*table);
        }
        else
        {
            model.refresh(holder.provider);
            plain.repaint();
            paintInto(plain);
        }
    }

    // After 300 ticks, row 999 must hold "300". Checking the last row shows that the update
    // reached the end of the list, including rows that lie outside the visible area.
    const auto expected = juce::String(tick);
    const auto got = engine ? table->getRows()[numRows - 1]->cachedValue : model.texts[numRows - 1];

    if ((engine && table->getRows().size() != numRows) || got != expected)
        state.SkipWithError("the last row does not show the last value");
}
} // namespace

BENCHMARK_CAPTURE(keystrokeWithAutocomplete, ScriptEditorWithPopupOver3000Methods, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystrokeWithAutocomplete, JuceCodeEditorComponent, false)->Unit(benchmark::kMicrosecond);
// The iteration count is fixed at five instead of being chosen by the benchmark library.
BENCHMARK(openPopupOnTree)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(watchTableTick, ScriptWatchTable1000Rows, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(watchTableTick, TableListBoxTrivialModel1000Rows, false)->Unit(benchmark::kMicrosecond);
