/*
 * Runs the watch table against a fake script holder. Debug entries go into the holder's provider,
 * the table reads them into its own tree, and the view state (expansion, search, types, root,
 * pins) decides which parts of that tree become rows. New entries are picked up by a rebuild,
 * changed values by an update, and news from other threads once the message thread has run. The
 * Gui tests send mouse input through a real window, so they pump messages before they look at the
 * result.
 */
#include <gtest/gtest.h>

#include "ui/script_debug/ScriptWatchTable.h"
#include "ui/script_editor/FakeScriptHolder.h"
#include "ui/widgets/ChoosingMenuPresenter.h"
#include "ui/widgets/WidgetWindow.h"

#include <thread>

using mivo::ScriptWatchTable;
using mivo::test::FakeDebugEntry;
using mivo::test::FakeScriptHolder;
using ViewState = ScriptWatchTable::ViewState;

namespace script_watch_table_test
{
/** A holder with "Engine" (a namespace holding sampleRate and an object) and a constant. */
struct Rig
{
    // The entries go in before the table is made, because its constructor already reads them; one
    // added later needs a rebuild.
    Rig()
    {
        engine = holder.provider.add(new FakeDebugEntry("Engine", "Engine", 8, "Namespace"));
        // The placeholder becomes the parent's full name, so "%PARENT%[0]" below the voices ends
        // up as "Engine.voices[0]".
        sampleRate = engine->addChild(new FakeDebugEntry("%PARENT%.sampleRate", "44100"));
        auto* voices = engine->addChild(new FakeDebugEntry("%PARENT%.voices", "[Array]", 1, "Array"));
        voices->addChild(new FakeDebugEntry("%PARENT%[0]", "1"));
        hidden = engine->addChild(new FakeDebugEntry("%PARENT%.secret", "x"));
        // This entry stays out of the table although its child is not marked, which shows whether
        // the child goes with it.
        hidden->shownInWatchTable = false;
        hidden->addChild(new FakeDebugEntry("%PARENT%.inner", "y"));
        // The blanks around the name are there to be trimmed away.
        holder.provider.add(new FakeDebugEntry("  gain  ", "0.5", 2, "double"));
        table = std::make_unique<ScriptWatchTable>(&holder);
        table->setSize(500, 300);
    }

    // The names in row order, with one leading blank per level, as in " Engine.sampleRate".
    juce::StringArray rowNames() const
    {
        juce::StringArray names;
        for (auto* r : table->getRows())
            names.add(r->name);
        return names;
    }

    // Searches the whole tree, so it also finds entries that have no row at the moment, and gives
    // null when there is none. Names need their leading blanks. Look an entry up again after a
    // rebuild, which replaces the entries.
    ScriptWatchTable::Info* find(const juce::String& name) const
    {
        ScriptWatchTable::Info* found = nullptr;
        for (auto* top : table->getAllEntries())
            top->visit([&](ScriptWatchTable::Info::Ptr e)
            {
                if (e->name == name)
                    found = e.get();
                // Returning true ends the visit, so the search stops inside this branch once the
                // name is found.
                return found != nullptr;
            }, true);
        return found;
    }

    // Declared before the table and so destroyed after it, because the table was given its
    // address.
    FakeScriptHolder holder;
    // Pointers to entries in the provider, kept so that tests can change values behind the table's
    // back.
    FakeDebugEntry* engine = nullptr;
    FakeDebugEntry* sampleRate = nullptr;
    FakeDebugEntry* hidden = nullptr;
    std::unique_ptr<ScriptWatchTable> table;
};

TEST(ScriptWatchTable, EntriesTakeTheirParentsNameAndIndentation)
{
    Rig rig;
    auto* rate = rig.find(" Engine.sampleRate");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->depth, 1);
    EXPECT_EQ(rig.find("  Engine.voices[0]")->depth, 2);
    EXPECT_NE(rig.find("gain"), nullptr) << "names are trimmed";

    // A child left out of the table takes its subtree with it.
    EXPECT_EQ(rig.find(" Engine.secret"), nullptr);
    EXPECT_EQ(rig.find("  Engine.secret.inner"), nullptr);
    // Three children were added and the one left out of the table is not counted.
    EXPECT_EQ(rig.find("Engine")->children.size(), 2);

    // The cell text drops the parent's name but keeps the indentation, while the full text does
    // the reverse. The last argument chooses between the two.
    EXPECT_EQ(rig.table->getTextForColumn(ScriptWatchTable::Name, rate, false), " sampleRate");
    EXPECT_EQ(rig.table->getTextForColumn(ScriptWatchTable::Name, rate, true), "Engine.sampleRate");
    EXPECT_EQ(rig.table->getTextForColumn(ScriptWatchTable::DataType, rate, false), "double");
    EXPECT_EQ(rig.table->getTextForColumn(ScriptWatchTable::Value, rate, false), "44100");
    // A missing entry gives empty text, so a caller need not check for null first.
    EXPECT_EQ(rig.table->getTextForColumn(ScriptWatchTable::Name, nullptr, false), "");
}

TEST(ScriptWatchTable, TreeDepthStopsAtTenLevels)
{
    FakeScriptHolder holder;
    auto* e = holder.provider.add(new FakeDebugEntry("n0", "0"));
    // Makes a chain from n0 at depth 0 to n12 at depth 12. The tree ends at depth 10, so n11 and
    // n12 are cut off.
    for (int i = 1; i <= 12; ++i)
        e = e->addChild(new FakeDebugEntry("n" + juce::String(i), juce::String(i)));

    ScriptWatchTable table(&holder);
    int deepest = -1;
    table.getAllEntries().getFirst()->visit([&](ScriptWatchTable::Info::Ptr x)
    {
        deepest = juce::jmax(deepest, x->depth);
        // False keeps the visit going, so that it reaches every entry and not just the first
        // branch.
        return false;
    }, true);
    EXPECT_EQ(deepest, 10);
}

TEST(ScriptWatchTable, RowsFollowExpansionSearchTypesAndRoot)
{
    Rig rig;
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ "Engine", "gain" }));

    rig.table->getViewState().toggleEntry(rig.find("Engine"), ViewState::Expanded);
    rig.table->rebuild();
    // The voices are still collapsed, so their element has no row yet.
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ "Engine", " Engine.sampleRate", " Engine.voices", "gain" }));

    // A search shows matches inside collapsed entries, without their parents.
    // The search field tells the table of its changes in a later message.
    rig.table->getSearchEditor().setText("RATE", true);
    mivo::test::pumpMessages(20);
    // "RATE" finds sampleRate, so the search ignores upper and lower case.
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ " Engine.sampleRate" }));
    rig.table->getSearchEditor().setText("nothing like it", true);
    mivo::test::pumpMessages(20);
    EXPECT_TRUE(rig.table->getRows().isEmpty());
    EXPECT_EQ(rig.table->getEmptyText(), "No matching search results");
    // Cleared again because a search text would also filter the rows checked below.
    rig.table->getSearchEditor().setText("", true);
    mivo::test::pumpMessages(20);

    auto& state = rig.table->getViewState();
    state.setRoot(rig.find(" Engine.voices"));
    // The root narrows the rows to this entry, and no explicit rebuild is needed for it.
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ " Engine.voices" })) << rig.rowNames().joinIntoString("|");
    state.setRoot(rig.find(" Engine.voices"));
    EXPECT_EQ(state.root, "") << "a second call removes the root";

    // The type filter leaves out the entry itself; its children of other types stay.
    EXPECT_TRUE(state.handleDataTypeMenuResult(ScriptWatchTable::DataTypeBase + 8));
    // Type 8 is the one Engine was added with. Its row goes, but it still counts as expanded, so
    // the children keep their rows.
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ " Engine.sampleRate", " Engine.voices", "gain" }));
    EXPECT_TRUE(state.handleDataTypeMenuResult(ScriptWatchTable::DataTypeBase + 1));
    // Switching type 1 off as well takes out the sample rate and the voices; gain was added with
    // type 2 and stays.
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ "gain" }));

    // A root that disappears is cleared by the next rebuild.
    state.root = " Engine.gone";
    // The root was written into the field directly, because setRoot takes an entry and so cannot
    // name one that does not exist.
    rig.table->rebuild();
    EXPECT_EQ(state.root, "");
}

TEST(ScriptWatchTable, PinnedEntriesComeFirstAndCanStandAlone)
{
    Rig rig;
    auto& state = rig.table->getViewState();
    // Pins are kept by full name with its indentation, the same form that find uses.
    state.pinnedEntries.add(" Engine.sampleRate");
    rig.table->refresh();
    // The pinned entry has a row although Engine is collapsed.
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ " Engine.sampleRate", "Engine", "gain" }));
    // Elsewhere this entry reads " sampleRate". A pinned row does not stand below its parent, so
    // it shows the full name without indentation.
    EXPECT_EQ(rig.table->getTextForColumn(ScriptWatchTable::Name, rig.table->getRows()[0].get(), false),
              "Engine.sampleRate");

    state.setShowPinnedOnly(true);
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ " Engine.sampleRate" }));
    state.pinnedEntries.clear();
    rig.table->refresh();
    // With nothing pinned the table is empty for another reason than a failed search, and it has a
    // text of its own for that.
    EXPECT_EQ(rig.table->getEmptyText(), "No pinned values");
}

TEST(ScriptWatchTable, LoggedEntryReportsEachChangeOnce)
{
    Rig rig;
    juce::StringArray log;
    rig.table->setValueChangeLogger([&log](const juce::String& s) { log.add(s); });

    auto& state = rig.table->getViewState();
    state.loggedEntries.add(" Engine.sampleRate");
    // Expanding Engine gives the sample rate row 1, which is the bit read from the changed rows
    // below.
    state.expandedEntries.add("Engine");
    rig.table->rebuild();

    // The rebuild has already taken the current value, so the first update finds nothing new.
    rig.table->updateValues();
    EXPECT_TRUE(log.isEmpty()) << "no change, no line";

    rig.sampleRate->value = "48000";
    rig.table->updateValues();
    EXPECT_EQ(log, juce::StringArray({ " Engine.sampleRate: 48000" }));
    EXPECT_TRUE(rig.table->getChangedRows()[1]);
    // The star marks a value that changed in the last update. It appears in the cell text but not
    // in the full text.
    EXPECT_EQ(rig.table->getTextForColumn(ScriptWatchTable::Value, rig.find(" Engine.sampleRate"), false), "48000*");
    EXPECT_EQ(rig.table->getTextForColumn(ScriptWatchTable::Value, rig.find(" Engine.sampleRate"), true), "48000");

    rig.table->updateValues();
    EXPECT_EQ(log.size(), 1);
    // The same value read again writes no second line and clears the marks, so a mark lasts for
    // one update.
    EXPECT_TRUE(rig.table->getChangedRows().isZero());

    // A rebuild starts from fresh entries: their first read is no change.
    rig.sampleRate->value = "96000";
    rig.table->rebuild();
    rig.table->updateValues();
    EXPECT_EQ(log.size(), 1);

    rig.sampleRate->value = "22050";
    rig.table->updateValues();
    // The second line is for 22050: the step to 96000 fell together with the rebuild and was never
    // reported.
    EXPECT_EQ(log[1], " Engine.sampleRate: 22050");
}

TEST(ScriptWatchTable, ViewStateRoundTripsThroughJson)
{
    Rig rig;
    auto& state = rig.table->getViewState();
    state.expandedEntries.add("Engine");
    rig.table->rebuild();
    state.loggedEntries.add("gain");
    state.pinnedEntries.add(" Engine.sampleRate");
    state.setRoot(rig.find("Engine"));
    // Switches type 2 off, so the round trip has a type that differs from the default.
    state.handleDataTypeMenuResult(ScriptWatchTable::DataTypeBase + 2);
    state.toggleExpandAll();
    state.setShowPinnedOnly(true);

    const auto text = state.toJSONText();
    // Line ends are plain newlines, so the saved text does not vary with the platform.
    EXPECT_FALSE(text.containsChar('\r'));
    const auto keys = juce::StringArray({ "\"Root\"", "\"DebugEntries\"", "\"PinnedEntries\"", "\"ExpandedEntries\"", "\"DataTypes\"" });
    // Every key has to stand after the one before it. Starting at -1 lets the first key sit
    // anywhere, and a missing key fails because indexOf then gives -1, which is not greater than
    // last.
    int last = -1;
    for (const auto& k : keys)
    {
        const auto at = text.indexOf(k);
        EXPECT_GT(at, last) << k;
        last = at;
    }

    const auto saved = juce::JSON::parse(text);
    // Emptied first, so that whatever is found after the restore must come from the saved text.
    state.reset();
    EXPECT_EQ(state.root, "");
    EXPECT_TRUE(state.pinnedEntries.isEmpty());
    EXPECT_TRUE(state.dataTypes[2].enabled);

    state.restoreFromVar(saved);
    EXPECT_EQ(state.root, "Engine");
    EXPECT_EQ(state.loggedEntries, juce::StringArray({ "gain" }));
    EXPECT_EQ(state.pinnedEntries, juce::StringArray({ " Engine.sampleRate" }));
    EXPECT_EQ(state.expandedEntries, juce::StringArray({ "Engine" }));
    EXPECT_FALSE(state.dataTypes[2].enabled);
    EXPECT_TRUE(state.dataTypes[1].enabled);
    // Expand all was switched on before saving and is off after the restore, unlike the
    // pinned-only flag.
    EXPECT_FALSE(state.expandAll);
    EXPECT_TRUE(state.showPinnedOnly) << "a restore keeps this flag";

    // Text that is no JSON parses to a void value, which restores the defaults with every type on.
    state.restoreFromVar(juce::JSON::parse("not json"));
    EXPECT_TRUE(state.loggedEntries.isEmpty());
    EXPECT_EQ(state.root, "");
    for (const auto& t : state.dataTypes)
        EXPECT_TRUE(t.enabled);

    // An empty list is not the same as a missing one: it names no types, so all of them are
    // switched off.
    state.restoreFromVar(juce::JSON::parse("{\"DataTypes\": []}"));
    for (const auto& t : state.dataTypes)
        EXPECT_FALSE(t.enabled) << t.name;
}

TEST(ScriptWatchTable, ToggleAllInvertsEachType)
{
    Rig rig;
    auto& state = rig.table->getViewState();
    // Starts with one type off, so that inverting each type (0 goes on, 1 goes off) differs from
    // simply switching all of them the same way.
    state.handleDataTypeMenuResult(ScriptWatchTable::DataTypeBase + 0);
    state.handleDataTypeMenuResult(ScriptWatchTable::ToggleAllTypes);
    EXPECT_TRUE(state.dataTypes[0].enabled);
    EXPECT_FALSE(state.dataTypes[1].enabled);
    // An id that belongs to no type reports false, which tells the caller that it was not handled.
    EXPECT_FALSE(state.handleDataTypeMenuResult(69999));

    // Toggling removes every copy an imported file brought.
    state.restoreFromVar(juce::JSON::parse("{\"PinnedEntries\": [\"gain\", \"gain\", 3]}"));
    // A restore keeps duplicates and turns the number 3 into text; it does not tidy the list.
    EXPECT_EQ(state.pinnedEntries, juce::StringArray({ "gain", "gain", "3" }));
    state.toggleEntry(rig.find("gain"), ViewState::Pinned);
    // Removing just one copy would leave the entry pinned after it was toggled off.
    EXPECT_EQ(state.pinnedEntries, juce::StringArray({ "3" }));
}

TEST(ScriptWatchTable, SettingsMenuRates)
{
    Rig rig;
    auto& t = *rig.table;
    t.handleSettingsMenuResult(500);
    EXPECT_EQ(t.valueRefreshInterval, 500);
    // A list rate has the id of its interval plus 1 and is stored as a multiple of the value rate:
    // 501 stands for 500 ms, which is 1 times 500. After the change to 1000, the id 2001 gives
    // 2000 / 1000 = 2.
    t.handleSettingsMenuResult(501);
    EXPECT_EQ(t.listRefreshMultiple, 1);
    t.handleSettingsMenuResult(1000);
    t.handleSettingsMenuResult(2001);
    EXPECT_EQ(t.listRefreshMultiple, 2);
    t.handleSettingsMenuResult(50);
    EXPECT_EQ(t.listRefreshMultiple, 2) << "a new value rate keeps the multiple";
    t.handleSettingsMenuResult(ScriptWatchTable::OnlyOnCompilation);
    // A multiple of 0 means that the timer never rebuilds the list.
    EXPECT_EQ(t.listRefreshMultiple, 0);

    t.handleSettingsMenuResult(500);
    const auto menu = t.createSettingsMenu();
    std::map<int, std::pair<bool, bool>> items; // id -> enabled, ticked
    // Held in a std::function because the lambda calls itself for submenus.
    std::function<void(const juce::PopupMenu&)> collect = [&](const juce::PopupMenu& m)
    {
        for (juce::PopupMenu::MenuItemIterator it(m); it.next();)
        {
            auto& item = it.getItem();
            if (item.subMenu != nullptr)
                collect(*item.subMenu);
            else if (item.itemID != 0)
                items[item.itemID] = { item.isEnabled, item.isTicked };
        }
    };
    collect(menu);
    // List rates of 50 and 100 ms would be faster than the value rate of 500 ms, so they cannot be
    // chosen. The equal rate, id 501, can.
    EXPECT_FALSE(items[51].first);
    EXPECT_FALSE(items[101].first);
    EXPECT_TRUE(items[501].first);
    EXPECT_TRUE(items[500].second);
    EXPECT_TRUE(items[ScriptWatchTable::OnlyOnCompilation].second);
    EXPECT_TRUE(items[ScriptWatchTable::ToggleAllTypes].second);
}

TEST(ScriptWatchTable, NoProviderLeavesTheTableEmpty)
{
    FakeScriptHolder holder;
    // The entry exists, but the holder gives out no provider to read it from.
    holder.withProvider = false;
    holder.provider.add(new FakeDebugEntry("x", "1"));
    ScriptWatchTable table(&holder);
    EXPECT_TRUE(table.getRows().isEmpty());
    EXPECT_EQ(table.getEmptyText(), "No data values");
    // Updating without a provider has to do nothing and leave the table usable.
    table.updateValues();

    holder.withProvider = true;
    // Sent from the message thread, so the rebuild is done by the time this returns and no pumping
    // is needed before the check.
    holder.notifyComponentsRebuilt();
    EXPECT_EQ(table.getRows().size(), 1);
}

TEST(ScriptWatchTable, SkipsWhileTheDebugListIsRebuiltAndCatchesUpLater)
{
    Rig rig;
    {
        // The flag holds for this block only. A rebuild during it leaves the table empty and does
        // not read a list that is being changed.
        mivo::ApiProviderBase::Holder::ScopedRebuildFlag rebuilding(rig.holder);
        rig.table->rebuild();
        EXPECT_TRUE(rig.table->getAllEntries().isEmpty());
    }

    // Another thread holding the lock for writing is not waited for either.
    std::atomic<bool> locked { false }, release { false };
    std::thread writer([&]
    {
        const juce::ScopedWriteLock sl(rig.holder.getDebugLock());
        locked = true;
        while (!release)
            std::this_thread::yield();
    });
    // Without this wait the rebuild could run before the writer has the lock and read the entries
    // as usual.
    while (!locked)
        std::this_thread::yield();
    // This must return at once: release is set afterwards, so a rebuild that waited for the lock
    // would hang the test.
    rig.table->rebuild();
    EXPECT_TRUE(rig.table->getAllEntries().isEmpty());
    release = true;
    writer.join();

    // Nobody asks for another rebuild here; the table has to come back to the skipped one by
    // itself once messages run.
    mivo::test::pumpUntil([&] { return rig.table->getAllEntries().size() == 2; }, 2000);
    EXPECT_EQ(rig.table->getAllEntries().size(), 2);
}

TEST(ScriptWatchTable, AsyncRebuildFromAnotherThread)
{
    Rig rig;
    rig.holder.provider.add(new FakeDebugEntry("late", "1"));
    // Joined at once, so the trigger has been given when the test goes on. The rebuild itself
    // still waits for the message thread.
    std::thread([&] { rig.table->triggerAsyncRebuild(); }).join();
    mivo::test::pumpUntil([&] { return rig.table->getAllEntries().size() == 3; }, 2000);
    EXPECT_EQ(rig.table->getAllEntries().size(), 3);
}

TEST(ScriptWatchTableGui, ClicksExpandAndTheRowMenuPins)
{
    Rig rig;
    mivo::test::WidgetWindow window(600, 400);
    window.add(*rig.table, { 0, 0, 500, 300 });
    mivo::test::pumpMessages(30);

    auto& list = rig.table->getTable();
    // Takes x in the table's own coordinates and the height from the row's cell, then converts the
    // point for the window, which is what the input helper expects.
    auto rowCentre = [&](int row, int x)
    {
        const auto cell = list.getCellPosition(ScriptWatchTable::Name, row, true);
        return window.content.getLocalPoint(&list, juce::Point<int>(x, cell.getCentreY())).toFloat();
    };

    // A click in the first 30 pixels of a row expands it.
    window.input.click(rowCentre(0, 10));
    mivo::test::pumpMessages(30);
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ "Engine", " Engine.sampleRate", " Engine.voices", "gain" }));
    EXPECT_TRUE(rig.table->getViewState().expandedEntries.contains("Engine"));

    // Select the sample rate row, then pin it through the row menu.
    window.input.waitOutDoubleClick();
    // At x = 200 the click lies outside the strip that expands, so it just selects.
    window.input.click(rowCentre(1, 200));
    mivo::test::pumpMessages(30);
    ASSERT_EQ(rig.table->getSelectedEntries().size(), 1);

    {
        // Answers the next menu with this id while it is in scope and records which ids were
        // shown.
        mivo::test::ChoosingMenuPresenter presenter(ScriptWatchTable::PinValue);
        window.input.waitOutDoubleClick();
        window.input.rightPress(rowCentre(1, 200));
        // The menu's answer arrives through messages, so the test waits for its effect instead of
        // checking straight after the press.
        mivo::test::pumpUntil([&] { return !rig.table->getViewState().pinnedEntries.isEmpty(); }, 2000);
        EXPECT_EQ(presenter.numShown, 1);
        EXPECT_EQ(presenter.getShownIds(), juce::Array<int>({ 10000, 10001, 1010, 1011, 1000, 1001 }));
    }

    EXPECT_EQ(rig.table->getViewState().pinnedEntries, juce::StringArray({ " Engine.sampleRate" }));
    EXPECT_EQ(rig.rowNames()[0], " Engine.sampleRate");
    // Pinning moves the rows, so the selection is dropped instead of pointing at another entry.
    EXPECT_TRUE(rig.table->getSelectedEntries().isEmpty());

    // The pinned-only button shows only the pinned row.
    window.input.waitOutDoubleClick();
    window.input.click(window.input.centreOf(rig.table->getShowPinnedOnlyButton()));
    mivo::test::pumpMessages(30);
    // Engine is still expanded, yet neither it nor the voices are listed.
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ " Engine.sampleRate" }));
}

TEST(ScriptWatchTableGui, TooltipForTextThatDoesNotFit)
{
    Rig rig;
    // Entry 1 is gain, which also has row 1 while Engine is collapsed. The text is 20 * 11 = 220
    // characters long, too wide for its column.
    rig.holder.provider.entries[1]->value = juce::String::repeatedString("long value ", 20);
    rig.table->rebuild();
    mivo::test::WidgetWindow window(600, 400);
    window.add(*rig.table, { 0, 0, 500, 300 });
    mivo::test::pumpMessages(30);

    auto& list = rig.table->getTable();
    const auto cell = list.getCellPosition(ScriptWatchTable::Value, 1, true);
    // No modifiers means no button is held, so this is a plain mouse move.
    window.input.mouse(window.content.getLocalPoint(&list, cell.getCentre()).toFloat(), {});
    mivo::test::pumpMessages(30);

    auto* tip = rig.table->getTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->row, 1);
    EXPECT_EQ(tip->column, ScriptWatchTable::Value);
    // The tooltip is prepared as soon as the mouse rests on the cell, but it becomes active later.
    EXPECT_FALSE(tip->active);
    // Asked for again on every pass instead of using the pointer from above, which may not outlast
    // the pumping.
    mivo::test::pumpUntil([&] { return rig.table->getTooltip()->active; }, 2000);
    EXPECT_TRUE(rig.table->getTooltip()->active);

    // The short name of the first row fits: no tooltip there.
    const auto nameCell = list.getCellPosition(ScriptWatchTable::Name, 0, true);
    window.input.mouse(window.content.getLocalPoint(&list, nameCell.getCentre()).toFloat(), {});
    mivo::test::pumpMessages(30);
    EXPECT_EQ(rig.table->getTooltip(), nullptr);
}

TEST(ScriptWatchTableGui, CtrlWheelZoomsRowsWithinLimits)
{
    Rig rig;
    mivo::test::WidgetWindow window(600, 400);
    window.add(*rig.table, { 0, 0, 500, 300 });
    mivo::test::pumpMessages(30);

    juce::MouseWheelDetails up { 0.0f, 1.0f, false, false, false };
    const auto pos = juce::Point<float>(100.0f, 40.0f);
    // Builds a wheel event by hand in which nothing but the modifier keys varies.
    auto event = [&](juce::ModifierKeys mods)
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                rig.table.get(), rig.table.get(), juce::Time::getCurrentTime(), pos,
                                juce::Time::getCurrentTime(), 1, false);
    };

    // Without ctrl the wheel does not zoom, and 24 stays as the row height, which is also the
    // lower limit.
    rig.table->mouseWheelMove(event({}), up);
    EXPECT_EQ(rig.table->getTable().getRowHeight(), 24);
    // More steps than the range from 24 to 60 needs, so the height must stop at the limit in each
    // direction.
    for (int i = 0; i < 50; ++i)
        rig.table->mouseWheelMove(event(juce::ModifierKeys::ctrlModifier), up);
    EXPECT_EQ(rig.table->getTable().getRowHeight(), 60);
    auto down = up;
    down.deltaY = -1.0f;
    for (int i = 0; i < 50; ++i)
        rig.table->mouseWheelMove(event(juce::ModifierKeys::ctrlModifier), down);
    EXPECT_EQ(rig.table->getTable().getRowHeight(), 24);
}

TEST(ScriptWatchTableGui, LayoutOfTheTopBar)
{
    Rig rig;
    rig.table->setSize(300, 200);
    // The top bar takes 24 pixels and leaves 200 - 24 = 176 for the table.
    EXPECT_EQ(rig.table->getTable().getBounds(), juce::Rectangle<int>(0, 24, 300, 176));
    // The button ends at 279 + 18 = 297, which leaves 3 pixels to the right edge.
    EXPECT_EQ(rig.table->getMenuButton().getBounds(), juce::Rectangle<int>(279, 3, 18, 17));
    EXPECT_EQ(rig.table->getRebuildButton().getBounds(), juce::Rectangle<int>(207, 3, 18, 17));
    // The search field starts at 24 and ends at 204, 3 pixels before the rebuild button at 207.
    EXPECT_EQ(rig.table->getSearchEditor().getBounds(), juce::Rectangle<int>(24, 0, 180, 23));

    rig.table->setSize(300, 10);
    // A height of 10 is less than the bar needs: the table stops at 0 instead of going negative
    // and the search field is cut to 10.
    EXPECT_EQ(rig.table->getTable().getHeight(), 0);
    EXPECT_EQ(rig.table->getSearchEditor().getHeight(), 10);
}
} // namespace script_watch_table_test

namespace script_watch_table_test
{
TEST(ScriptWatchTable, ConfigurationTextThatNestsTooDeepRestoresDefaults)
{
    Rig rig;
    auto& state = rig.table->getViewState();
    state.restoreFromText("{\"Root\": \"gain\", \"PinnedEntries\": [\"gain\"], \"DebugEntries\": [\"[{not nesting}]\"]}");
    EXPECT_EQ(state.pinnedEntries, juce::StringArray({ "gain" }));
    EXPECT_EQ(state.loggedEntries, juce::StringArray({ "[{not nesting}]" })) << "brackets inside strings do not count";
    EXPECT_EQ(state.root, "gain");

    // Each bracket would take a recursive parser one level deeper, so 100000 of them could exhaust
    // the stack. The depth has to be found before the text is parsed.
    const auto deep = "{\"PinnedEntries\": " + juce::String::repeatedString("[", 100000) + "\"gain\""
                      + juce::String::repeatedString("]", 100000) + "}";
    state.restoreFromText(deep);
    // The earlier restore left a pin and a root, so this shows that refused text resets the state
    // instead of leaving it as it was.
    EXPECT_TRUE(state.pinnedEntries.isEmpty());
    EXPECT_EQ(state.root, "");
    EXPECT_TRUE(ViewState::parseConfigurationText(deep).isVoid());
}
} // namespace script_watch_table_test

namespace script_watch_table_test
{
TEST(ScriptWatchTableGui, MenusSetTheRootAndTheRatesAndEscapeDeselects)
{
    Rig rig;
    mivo::test::WidgetWindow window(600, 400);
    window.add(*rig.table, { 0, 0, 500, 300 });
    mivo::test::pumpMessages(30);

    auto& list = rig.table->getTable();
    const auto row0 = window.content.getLocalPoint(&list, list.getCellPosition(ScriptWatchTable::Name, 0, true).getCentre()).toFloat();
    // The middle of the name cell lies outside the expanding strip, so this selects the row.
    window.input.click(row0);
    mivo::test::pumpMessages(20);
    ASSERT_EQ(rig.table->getSelectedEntries().size(), 1);

    {
        mivo::test::ChoosingMenuPresenter presenter(ScriptWatchTable::SetAsRoot);
        window.input.waitOutDoubleClick();
        window.input.rightPress(row0);
        mivo::test::pumpUntil([&] { return rig.table->getViewState().root.isNotEmpty(); }, 2000);
    }
    EXPECT_EQ(rig.table->getViewState().root, "Engine");
    // The root itself is listed, but it is collapsed, so its children have no rows.
    EXPECT_EQ(rig.rowNames(), juce::StringArray({ "Engine" }));

    // Escape deselects without taking the key from others.
    list.selectRow(0);
    EXPECT_FALSE(rig.table->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(list.getNumSelectedRows(), 0);

    {
        // The settings menu uses the value rate in milliseconds as the id, so 500 picks that rate.
        mivo::test::ChoosingMenuPresenter presenter(500);
        window.input.waitOutDoubleClick();
        window.input.click(window.input.centreOf(rig.table->getMenuButton()));
        mivo::test::pumpUntil([&] { return rig.table->valueRefreshInterval == 500; }, 2000);
        EXPECT_TRUE(presenter.getShownIds().contains(ScriptWatchTable::ToggleAllTypes));
    }
    EXPECT_EQ(rig.table->valueRefreshInterval, 500);
    // The running timer has to take over the new rate, not just the field.
    EXPECT_EQ(rig.table->getTimerInterval(), 500);
}
} // namespace script_watch_table_test

namespace script_watch_table_test
{
TEST(ScriptWatchTable, ProviderNewsFromAnotherThreadReachTheMessageThread)
{
    Rig rig;
    rig.holder.provider.add(new FakeDebugEntry("late", "1"));
    std::thread([&] { rig.holder.notifyComponentsRebuilt(); }).join();
    // The thread has finished, yet the tree is unchanged: a notification from outside is passed on
    // to the message thread. On the message thread the same call rebuilds directly.
    EXPECT_EQ(rig.table->getAllEntries().size(), 2) << "not touched from the other thread";
    mivo::test::pumpUntil([&] { return rig.table->getAllEntries().size() == 3; }, 2000);
    EXPECT_EQ(rig.table->getAllEntries().size(), 3);

    std::thread([&] { rig.table->providerCleared(); }).join();
    // Clearing takes the same path, so the old entries remain until messages are pumped.
    EXPECT_EQ(rig.table->getAllEntries().size(), 3);
    mivo::test::pumpUntil([&] { return rig.table->getAllEntries().isEmpty(); }, 2000);
    EXPECT_TRUE(rig.table->getRows().isEmpty());
}

TEST(ScriptWatchTable, TimerRebuildsEveryNTicksOnlyWhenAsked)
{
    Rig rig;
    rig.table->valueRefreshInterval = 20;
    // Writing the field does not touch the running timer; this call makes it use the 20 ms.
    rig.table->restartRefreshTimer();
    rig.holder.provider.add(new FakeDebugEntry("late", "1"));
    // Long enough for several ticks at 20 ms, so a rebuild by the timer would have shown by now.
    mivo::test::pumpMessages(150);
    EXPECT_EQ(rig.table->getAllEntries().size(), 2) << "only on compilation";

    // Every second tick now rebuilds, about every 40 ms. The timer need not be restarted for this.
    rig.table->listRefreshMultiple = 2;
    mivo::test::pumpUntil([&] { return rig.table->getAllEntries().size() == 3; }, 2000);
    EXPECT_EQ(rig.table->getAllEntries().size(), 3);
}
} // namespace script_watch_table_test

namespace script_watch_table_test
{
/** An entry whose popup view is a plain component it counts. */
struct EntryWithPopup : public FakeDebugEntry
{
    using FakeDebugEntry::FakeDebugEntry;

    // Makes a new component on each call and hands it to the caller, who has to delete it.
    juce::Component* createPopupComponent(const juce::MouseEvent&, juce::Component*) override
    {
        ++made;
        return new juce::Component("popup view");
    }

    int made = 0;
};

TEST(ScriptWatchTableGui, ViewInPopupHandsTheComponentOver)
{
    FakeScriptHolder holder;
    auto* entry = new EntryWithPopup("buffer", "[Buffer]");
    holder.provider.add(entry);
    ScriptWatchTable table(&holder);
    mivo::test::WidgetWindow window(600, 400);
    window.add(table, { 0, 0, 500, 300 });
    mivo::test::pumpMessages(30);

    std::unique_ptr<juce::Component> shown;
    juce::Point<int> shownAt;
    table.setPopupCallback([&](juce::Component* c, juce::Component*, juce::Point<int> p)
    {
        // The callback becomes the owner of the component, so it goes straight into the unique
        // pointer.
        shown.reset(c);
        shownAt = p;
    });

    auto& list = table.getTable();
    const auto cell = list.getCellPosition(ScriptWatchTable::Name, 0, true);
    const auto point = window.content.getLocalPoint(&list, cell.getCentre()).toFloat();

    {
        mivo::test::ChoosingMenuPresenter presenter(ScriptWatchTable::ViewInPopup);
        window.input.rightPress(point);
        mivo::test::pumpUntil([&] { return shown != nullptr; }, 2000);
    }

    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getName(), "popup view");
    EXPECT_EQ(shownAt.x, 250);
    // The popup is placed 16 pixels below the middle of the cell, in the table's coordinates and
    // not those of its list.
    EXPECT_EQ(shownAt.y, table.getLocalPoint(&list, cell.getCentre()).y + 16);

    // Dismissing the menu deletes the component that was made for it.
    {
        // The answer 0 is what a menu gives when it is closed without a choice, so the callback is
        // not used and the table has to delete the component.
        mivo::test::ChoosingMenuPresenter presenter(0);
        window.input.waitOutDoubleClick();
        window.input.rightPress(point);
        mivo::test::pumpUntil([&] { return presenter.numShown == 1; }, 2000);
        mivo::test::pumpMessages(30);
    }
    // One component per opened menu, the dismissed one included: it is made before the choice is
    // known.
    EXPECT_EQ(entry->made, 2);
}
} // namespace script_watch_table_test

namespace script_watch_table_test
{
namespace
{
// Paints a component with its children into a transparent image. With a scale of 2 the image has
// twice the width and height and the drawing is enlarged by a transform, as on a dense display.
juce::Image paintOf(juce::Component& c, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt((float) c.getWidth() * scale), juce::roundToInt((float) c.getHeight() * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    c.paintEntireComponent(g, true);
    return image;
}

// The largest difference in a colour channel over all pixels, 0 for equal pictures. Alpha is left
// out, and the first image sets the size to compare.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int d = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            d = juce::jmax(d, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()), std::abs(p.getBlue() - q.getBlue()));
        }
    return d;
}
} // namespace
} // namespace script_watch_table_test

TEST(ScriptWatchTable, ComposedRowsAndBadgeImagesLookLikeTheirSeparateFills)
{
    using namespace script_watch_table_test;
    Rig rig;
    ASSERT_GE(rig.table->getRows().size(), 2);

    // Plain, odd, selected and pinned rows.
    rig.table->getTable().selectRow(1);
    rig.table->getViewState().toggleEntry(rig.find("  gain  "), ScriptWatchTable::ViewState::Pinned);
    // Paints the same state both ways, so that differences can only come from the painting itself.
    rig.table->useComposedPainting = false;
    const auto separate = paintOf(*rig.table);
    rig.table->useComposedPainting = true;
    const auto composed = paintOf(*rig.table);
    const auto again = paintOf(*rig.table);
    // Painting again without any change must give exactly the same pixels.
    EXPECT_EQ(largestDifference(composed, again), 0);

    // Outside the badges every pixel is the same; a badge's curves flattened at other
    // coordinates may round a soft corner pixel slightly differently.
    auto& list = rig.table->getTable();
    // The header takes an index here, so 1 is the second column, the one with the badges.
    const auto badgeColumn = list.getHeader().getColumnPosition(1);
    // The images are painted from the whole table component, so the list's position has to be
    // converted into its coordinates.
    const auto columnX = rig.table->getLocalPoint(&list, badgeColumn.getPosition()).x;
    int outside = 0, inside = 0;
    for (int y = 0; y < separate.getHeight(); ++y)
        for (int x = 0; x < separate.getWidth(); ++x)
        {
            const auto a = separate.getPixelAt(x, y), b = composed.getPixelAt(x, y);
            const int d = juce::jmax(std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()), std::abs(a.getBlue() - b.getBlue()));
            // A reference to the maximum this pixel belongs to, so that both areas are measured in
            // one pass.
            auto& largest = x >= columnX && x < columnX + badgeColumn.getWidth() ? inside : outside;
            largest = juce::jmax(largest, d);
        }
    EXPECT_EQ(outside, 0);
    EXPECT_LE(inside, 4);

    // The badge of the first row is there: its centre differs from the row background.
    const auto row = list.getRowPosition(0, true);
    const auto centre = rig.table->getLocalPoint(&list, juce::Point<int>(badgeColumn.getCentreX(), row.getCentreY()));
    // The point 13 pixels to the left is still in the same row and column but beside the badge, so
    // it shows the background.
    EXPECT_NE(composed.getPixelAt(centre.x, centre.y), composed.getPixelAt(centre.x - 13, centre.y));

    // A scaled context paints the paths themselves.
    const auto scaled = paintOf(*rig.table, 2.0f);
    // Image positions double with the scale, and so does the step of 13 to the background.
    EXPECT_NE(scaled.getPixelAt(centre.x * 2, centre.y * 2), scaled.getPixelAt((centre.x - 13) * 2, centre.y * 2));

    // A background that lets the rows' parent through turns the composed colours off.
    rig.table->backgroundColour = juce::Colour(0x80262626);
    rig.table->useComposedPainting = false;
    const auto translucentSeparate = paintOf(*rig.table);
    rig.table->useComposedPainting = true;
    // No allowance for the badge column this time: both pictures have to match exactly, badges
    // included.
    EXPECT_EQ(largestDifference(translucentSeparate, paintOf(*rig.table)), 0);
}
