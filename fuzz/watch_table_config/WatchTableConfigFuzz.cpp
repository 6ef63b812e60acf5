// Input: the text of a watch table configuration file as the table's import reads it. It is
// restored into a table over a small fixed debug list; the state it leaves must export a text
// that restores the same state into a second table.

#include "FuzzSupport.h"

#include "toolkit/debug/DebugInformation.h"
#include "ui/script_debug/ScriptWatchTable.h"

#include <cstdlib>

namespace
{
void check(bool condition)
{
    if (! condition)
        std::abort();
}

struct Entry : public mivo::SettableDebugInfo
{
    Entry(const juce::String& n, int type)
    {
        name = n;
        typeNumber = type;
        value = "1";
    }

    int getNumChildren() const override { return children.size(); }
    Ptr getChild(int index) override { return children[index].get(); }

    juce::ReferenceCountedArray<Entry> children;
};

struct Provider : public mivo::ApiProviderBase
{
    Provider()
    {
        auto* engine = new Entry("Engine", 8);
        engine->children.add(new Entry("%PARENT%.sampleRate", 1));
        entries.add(engine);
        entries.add(new Entry("gain", 2));
    }

    int getNumDebugEntries() const override { return entries.size(); }
    mivo::DebugInformationBase::Ptr getDebugEntry(int index) const override { return entries[index].get(); }

    juce::ReferenceCountedArray<Entry> entries;
};

struct Holder : public mivo::ApiProviderBase::Holder
{
    mivo::ApiProviderBase* getProviderBase() override { return &provider; }
    Provider provider;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mivo::fuzz::initialiseOnce();

    // As the configuration file is read: text that is no UTF-8 is taken byte by byte.
    const auto text = mivo::fuzz::toText(data, size);

    Holder holder;
    mivo::ScriptWatchTable first(&holder), second(&holder);
    first.getViewState().restoreFromText(text);
    first.refresh();

    const auto exported = first.getViewState().toJSONText();
    second.getViewState().restoreFromText(exported);
    check(second.getViewState().toJSONText() == exported);
    check(second.getRows().size() == first.getRows().size());
    return 0;
}
