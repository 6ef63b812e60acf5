// The documentation browser's search popup per keystroke (all 21 of "Engine.getSampleRate()"
// after the first) over a database of 2,000 items: the whole popup search (page matches, the
// weighted item search and the up to 50 result rows, each parsing and laying out its summary)
// against the bare search of the same items (a weighted copy of the list, then the keyword test
// until 50 matches), which makes no rows. Both must find the same items in the same order.
#include <benchmark/benchmark.h>

#include "markdown/browser/MarkdownPreview.h"
#include "markdown/browser/MarkdownPreviewTopbar.h"
#include "markdown/browser/MarkdownSearchResults.h"

namespace
{
using Item = mivo::MarkdownDataBase::Item;

const juce::String typed = "Engine.getSampleRate()";

juce::String summaryText(juce::Random& rng, int numWords)
{
    static const char* words[] = { "sample", "rate", "engine", "voice", "buffer", "script", "return", "value",
                                   "the", "of", "gain", "filter", "callback", "note", "**bold**", "`code`" };
    juce::String s;

    for (int i = 0; i < numWords; ++i)
        s << words[rng.nextInt(16)] << " ";

    return s;
}

/** 100 pages of 19 methods each, plus the pages: 2,000 items below the root. */
struct ApiItems : mivo::MarkdownDataBase::ItemGeneratorBase
{
    ApiItems() : ItemGeneratorBase({}, juce::Colours::white) {}

    Item createRootItem(mivo::MarkdownDataBase&) override
    {
        juce::Random rng(9);
        Item root;
        root.tocString = "Docs";
        root.link = mivo::MarkdownLinkRecord("/", mivo::MarkdownLinkRecord::UnresolvedPage);

        for (int p = 0; p < 105; ++p)
        {
            Item page;
            page.tocString = p == 3 ? juce::String("Engine") : "Class" + juce::String(p);
            page.keywords.addArray(juce::StringArray { page.tocString, "api" });
            page.description = summaryText(rng, 12);
            page.link = mivo::MarkdownLinkRecord("/api/" + page.tocString.toLowerCase(), mivo::MarkdownLinkRecord::UnresolvedPage);

            for (int m = 0; m < 18; ++m)
            {
                Item method;
                method.tocString = (m == 7 ? "getSampleRate" : "method" + juce::String(m)) + juce::String(p);
                method.keywords.add(p == 3 && m == 7 ? "Engine.getSampleRate()" : method.tocString);
                method.description = summaryText(rng, 8);
                method.link = page.link.withAnchor(method.tocString.toLowerCase());
                method.deltaWeight = rng.nextInt(20);
                page.children.push_back(method);
            }

            root.children.push_back(page);
        }

        return root;
    }
};

struct ApiHolder : mivo::MarkdownDatabaseHolder
{
    void registerContentProcessor(mivo::MarkdownContentProcessor*) override {}
    void registerItemGenerators() override { addItemGenerator(new ApiItems()); }
    juce::File getCachedDocFolder() const override { return {}; }
    juce::File getDatabaseRootDirectory() const override { return {}; }
    bool shouldUseCachedData() const override { return false; }
};

/** The bare search: the items the popup must list for the text, in its order. */
juce::StringArray bareSearch(mivo::MarkdownDataBase& db, const juce::String& text)
{
    const auto sorted = db.sortByWeight(text, db.getFlatList());
    juce::StringArray found;

    for (const auto& item : sorted)
    {
        if (found.size() == 50)
            break;

        if (item.matchesSearch(text))
            found.add(item.tocString);
    }

    return found;
}

juce::StringArray popupRows(mivo::MarkdownPreview::Topbar::SearchResults& popup)
{
    juce::StringArray rows;

    for (int i = 0; i < popup.getNumRows(); ++i)
        rows.add(popup.getRow(i)->item.tocString);

    return rows;
}

void BM_SearchPopupPerKeystroke(benchmark::State& state)
{
    ApiHolder holder;
    holder.rebuildDatabase();
    mivo::MarkdownPreview preview(holder);
    preview.setSize(1200, 800);
    preview.topbar->showPopup();
    auto* popup = preview.topbar->getSearchResults();

    if (popup == nullptr)
    {
        state.SkipWithError("no popup");
        return;
    }

    const auto items = holder.getDatabase().getFlatList().size();

    for (int len = 2; len <= typed.length(); ++len)
    {
        popup->setSearchString(typed.substring(0, len));
        popup->timerCallback();

        if (popupRows(*popup) != bareSearch(holder.getDatabase(), typed.substring(0, len)))
        {
            state.SkipWithError("the popup lists other items than the bare search");
            return;
        }
    }

    for (auto _ : state)
    {
        for (int len = 2; len <= typed.length(); ++len)
        {
            popup->setSearchString(typed.substring(0, len));
            popup->timerCallback();
            benchmark::DoNotOptimize(popup->getNumRows());
        }
    }

    preview.closeSearchResults();
    state.counters["items"] = double(items);
    // One iteration types the whole text: the time per keystroke is the time divided by this.
    state.counters["keystrokes"] = double(typed.length() - 1);
}

void BM_SearchPopupBareSearch(benchmark::State& state)
{
    ApiHolder holder;
    holder.rebuildDatabase();
    int matches = 0;

    for (auto _ : state)
    {
        for (int len = 2; len <= typed.length(); ++len)
        {
            matches = bareSearch(holder.getDatabase(), typed.substring(0, len)).size();
            benchmark::DoNotOptimize(matches);
        }
    }

    state.counters["items"] = double(holder.getDatabase().getFlatList().size());
    state.counters["keystrokes"] = double(typed.length() - 1);
}
} // namespace

BENCHMARK(BM_SearchPopupPerKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPopupBareSearch)->Unit(benchmark::kMillisecond);
