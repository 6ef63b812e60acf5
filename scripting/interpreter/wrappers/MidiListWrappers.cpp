#include "scripting/interpreter/wrappers/MidiListWrappers.h"

#include "scripting/interpreter/data/ScriptValueHelpers.h"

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
    // 512 bytes, little endian, standard Base64: always 684 characters.
    juce::MemoryOutputStream bytes(sizeof(entries));

    for (int v : entries)
        bytes.writeInt(v);

    return juce::Base64::toBase64(bytes.getData(), bytes.getDataSize());
}

void MidiListBase::restoreFromBase64String(const juce::String& text)
{
    // Decoding stops at the first character outside the alphabet (the padding included); the
    // decoded bytes overwrite the slots from the start and slots beyond them keep their values.
    static const juce::String alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    uint8_t bytes[sizeof(entries)];
    size_t numBytes = 0;
    uint32_t bits = 0;
    int numBits = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && numBytes < sizeof(bytes); ++p)
    {
        const int sextet = alphabet.indexOfChar(*p);

        if (sextet < 0)
            break;

        bits = (bits << 6) | (uint32_t) sextet;
        numBits += 6;

        if (numBits >= 8)
        {
            numBits -= 8;
            bytes[numBytes++] = (uint8_t) ((bits >> numBits) & 0xFF);
        }
    }

    for (size_t i = 0; i + 4 <= numBytes; i += 4)
        entries[i / 4] = (int) juce::ByteOrder::littleEndianInt(bytes + i);

    // A trailing partial value changes only its low bytes.
    if (const size_t rest = numBytes % 4; rest != 0)
    {
        uint8_t last[4];
        const auto current = (uint32_t) entries[numBytes / 4];

        for (int k = 0; k < 4; ++k)
            last[k] = (uint8_t) ((current >> (8 * k)) & 0xFF);

        std::copy(bytes + numBytes - rest, bytes + numBytes, last);
        entries[numBytes / 4] = (int) juce::ByteOrder::littleEndianInt(last);
    }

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
        if (auto* l = dynamic_cast<MidiListBase*>(a)) l->restoreFromBase64String(ScriptValueHelpers::toText(text));
        return var::undefined();
    });
    object.addFunction0("getBase64String", [](ApiClass* a) -> var {
        auto* l = dynamic_cast<MidiListBase*>(a);
        return l != nullptr ? l->getBase64String() : juce::String();
    });
}
} // namespace mivo
