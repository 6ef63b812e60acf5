#include "toolkit/identifiers/IdentifierTable.h"
#include "toolkit/identifiers/IdentifierTableReader.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace mivo
{
namespace
{
/** Open addressing over the identifiers themselves: a slot is one pointer, and a name's text (the
    pooled one the slot holds) is its key, so a few hundred names take a few kilobytes. */
struct Table
{
    static constexpr size_t initialSize = 256;

    std::mutex lock;
    std::vector<juce::Identifier> slots = std::vector<juce::Identifier>(initialSize);
    size_t numUsed = 0;
};

Table& table()
{
    static Table t;
    return t;
}

size_t hashOf(std::string_view text) noexcept
{
    // Eight bytes at a step; the bytes after the last whole word are read as one word that
    // overlaps it (a short name in two or three smaller reads), never past the text's end. The
    // multiply's high half is folded down: the table uses the low bits.
    const auto mix = [](juce::uint64 h, juce::uint64 word) noexcept {
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        return h ^ (h >> 32);
    };

    const auto load = [](const char* at, auto word) noexcept {
        std::memcpy(&word, at, sizeof(word));
        return (juce::uint64) word;
    };

    const auto* p = text.data();
    const auto n = text.size();
    auto h = mix(0x9e3779b97f4a7c15ull, n);

    if (n >= 8)
    {
        size_t i = 0;

        for (; i + 8 <= n; i += 8)
            h = mix(h, load(p + i, juce::uint64()));

        if (i < n)
            h = mix(h, load(p + n - 8, juce::uint64()));
    }
    else if (n >= 4)
    {
        h = mix(h, load(p, juce::uint32()) | (load(p + n - 4, juce::uint32()) << 32));
    }
    else if (n > 0)
    {
        const auto byte = [p](size_t i) noexcept { return (juce::uint64) (unsigned char) p[i]; };
        h = mix(h, byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16));
    }

    return (size_t) h;
}

bool holds(const juce::Identifier& slot, std::string_view text) noexcept
{
    // Stops at the stored text's end: a shorter name is never read past.
    const auto* stored = slot.getCharPointer().getAddress();
    return std::strncmp(stored, text.data(), text.size()) == 0 && stored[text.size()] == 0;
}

/** The slot holding the text, or the empty slot where it belongs. */
juce::Identifier& slotFor(std::vector<juce::Identifier>& slots, std::string_view text, size_t hash) noexcept
{
    const size_t mask = slots.size() - 1;

    for (size_t i = hash & mask;; i = (i + 1) & mask)
        if (slots[i].isNull() || holds(slots[i], text))
            return slots[i];
}

void grow(Table& t, size_t newSize)
{
    std::vector<juce::Identifier> bigger(newSize);

    for (auto& id : t.slots)
    {
        if (id.isNull())
            continue;

        const std::string_view text(id.getCharPointer().getAddress());
        slotFor(bigger, text, hashOf(text)) = std::move(id);
    }

    t.slots.swap(bigger);
}

/** Room for one more name: past the maximum the table starts again. Called under the lock. */
void makeRoomForOne(Table& t)
{
    if (t.numUsed >= IdentifierTable::maximumRemembered)
    {
        t.slots.assign(Table::initialSize, juce::Identifier());
        t.numUsed = 0;
    }
    else if ((t.numUsed + 1) * 4 > t.slots.size() * 3)
    {
        grow(t, t.slots.size() * 2);
    }
}

/** The text's identifier from the table, or made by makeIdentifier() and remembered. */
template <typename MakeIdentifier>
juce::Identifier find(std::string_view text, MakeIdentifier&& makeIdentifier)
{
    if (text.empty())
        return {};

    auto& t = table();
    const auto hash = hashOf(text);

    {
        const std::lock_guard<std::mutex> sl(t.lock);

        if (const auto& found = slotFor(t.slots, text, hash); ! found.isNull())
            return found;
    }

    // The pool has a lock of its own: asked outside this one.
    const juce::Identifier id = makeIdentifier();
    const std::lock_guard<std::mutex> sl(t.lock);
    makeRoomForOne(t);
    auto& slot = slotFor(t.slots, text, hash);

    // Another thread may have put the name in meanwhile: the pool gave it the same identifier.
    if (slot.isNull())
    {
        slot = id;
        ++t.numUsed;
    }

    return slot;
}

// The text ends with a zero byte after its size.
juce::Identifier find(std::string_view text)
{
    return find(text, [&text] { return juce::Identifier(text.data()); });
}
} // namespace

juce::Identifier IdentifierTable::get(const juce::String& text)
{
    // The text ends at its first zero byte, so strlen finds its size faster than the UTF-8 walk.
    return find(std::string_view(text.toRawUTF8()));
}

juce::Identifier IdentifierTable::get(const char* text)
{
    return text != nullptr ? find(std::string_view(text)) : juce::Identifier();
}

juce::Identifier IdentifierTable::get(const char* start, const char* end)
{
    return find(std::string_view(start, (size_t) (end - start)), [start, end] {
        return juce::Identifier(juce::CharPointer_UTF8(start), juce::CharPointer_UTF8(end));
    });
}

IdentifierTableReader::IdentifierTableReader() : hold(table().lock) {}

juce::Identifier IdentifierTableReader::find(const char* start, const char* end) const
{
    const std::string_view text(start, (size_t) (end - start));

    if (text.empty())
        return {};

    return slotFor(table().slots, text, hashOf(text));
}

void IdentifierTable::remember(const juce::Identifier* ids, size_t count)
{
    auto& t = table();
    const std::lock_guard<std::mutex> sl(t.lock);

    // Room for all at once, with short probes: a list is remembered when the module loads.
    const auto wanted = juce::jmin(t.numUsed + count, maximumRemembered);

    auto size = t.slots.size();

    while (wanted * 2 > size)
        size *= 2;

    if (size != t.slots.size())
        grow(t, size);

    for (size_t i = 0; i < count && t.numUsed < maximumRemembered; ++i)
    {
        if (ids[i].isNull())
            continue;

        const std::string_view text(ids[i].getCharPointer().getAddress());

        if (auto& slot = slotFor(t.slots, text, hashOf(text)); slot.isNull())
        {
            slot = ids[i];
            ++t.numUsed;
        }
    }
}
} // namespace mivo
