#include "scripting/interpreter/wrappers/MidiListWrappers.h"

#include "toolkit/complex_data/SafeBase64.h"

namespace mivo
{
void MidiListBase::fill(int value)
{
    std::fill(std::begin(entries), std::end(entries), value);
    numSet = value == -1 ? 0 : numEntries;
}

int MidiListBase::getValueAmount(int value) const
{
    return (int) std::count(std::begin(entries), std::end(entries), value);
}

void MidiListBase::setValue(int index, int value)
{
    if (! juce::isPositiveAndBelow(index, numEntries))
        return;

    if (entries[index] == -1 && value != -1)
        ++numSet;
    else if (entries[index] != -1 && value == -1)
        --numSet;

    entries[index] = value;
}

void MidiListBase::setRange(int startIndex, int numToFill, int value)
{
    startIndex = juce::jlimit(0, numEntries - 1, startIndex);
    numToFill = juce::jmin(numToFill, numEntries - 1 - startIndex);

    for (int i = 0; i < numToFill; ++i)
        setValue(startIndex + i, value);
}

juce::String MidiListBase::getBase64String() const
{
    juce::MemoryBlock mb(entries, sizeof(entries));
    return mb.toBase64Encoding();
}

void MidiListBase::restoreFromBase64String(const juce::String& text)
{
    juce::MemoryBlock mb;

    if (! SafeBase64::decode(text, sizeof(entries), mb) || mb.getSize() != sizeof(entries))
        return;

    mb.copyTo(entries, 0, sizeof(entries));
    recount();
}

void MidiListBase::recount()
{
    numSet = numEntries - getValueAmount(-1);
}

void MidiListBase::addWrappers(ApiClass& object)
{
    using juce::var;

    object.addFunction1("fill", [](ApiClass* a, var v) -> var {
        if (auto* l = dynamic_cast<MidiListBase*>(a)) l->fill((int) v);
        return var::undefined();
    });
    object.addFunction0("clear", [](ApiClass* a) -> var {
        if (auto* l = dynamic_cast<MidiListBase*>(a)) l->fill(-1);
        return var::undefined();
    });
    object.addFunction1("getValue", [](ApiClass* a, var index) -> var {
        auto* l = dynamic_cast<MidiListBase*>(a);
        return l != nullptr ? l->getEntry((int) index) : -1;
    });
    object.addFunction1("getValueAmount", [](ApiClass* a, var v) -> var {
        auto* l = dynamic_cast<MidiListBase*>(a);
        return l != nullptr ? l->getValueAmount((int) v) : 0;
    });
    object.addFunction1("getIndex", [](ApiClass* a, var v) -> var {
        auto* l = dynamic_cast<MidiListBase*>(a);

        if (l == nullptr || l->getNumSet() == 0)
            return -1;

        for (int i = 0; i < numEntries; ++i)
            if (l->getEntry(i) == (int) v)
                return i;

        return -1;
    });
    object.addFunction0("isEmpty", [](ApiClass* a) -> var {
        auto* l = dynamic_cast<MidiListBase*>(a);
        return l == nullptr || l->getNumSet() == 0;
    });
    object.addFunction0("getNumSetValues", [](ApiClass* a) -> var {
        auto* l = dynamic_cast<MidiListBase*>(a);
        return l != nullptr ? l->getNumSet() : 0;
    });
    object.addFunction3("setRange", [](ApiClass* a, var start, var num, var v) -> var {
        if (auto* l = dynamic_cast<MidiListBase*>(a)) l->setRange((int) start, (int) num, (int) v);
        return var::undefined();
    });
    object.addFunction2("setValue", [](ApiClass* a, var index, var v) -> var {
        if (auto* l = dynamic_cast<MidiListBase*>(a)) l->setValue((int) index, (int) v);
        return var::undefined();
    });
    object.addFunction1("restoreFromBase64String", [](ApiClass* a, var text) -> var {
        if (auto* l = dynamic_cast<MidiListBase*>(a)) l->restoreFromBase64String(text.toString());
        return var::undefined();
    });
    object.addFunction0("getBase64String", [](ApiClass* a) -> var {
        auto* l = dynamic_cast<MidiListBase*>(a);
        return l != nullptr ? l->getBase64String() : juce::String();
    });
}

MidiListObject::MidiListObject(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 0)
{
    addWrappers(*this);
}
} // namespace mivo
