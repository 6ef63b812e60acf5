#include "toolkit/identifiers/TextIdentifiers.h"

#include "toolkit/identifiers/IdentifierTable.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace mivo
{
namespace
{
/** A remembered identifier. Trivially destructible, so that a thread's first use registers no
    destructor (which allocates): a thread that ends leaves its few names referenced in the pool. */
struct RememberedText
{
    const char* address;
    alignas(juce::Identifier) unsigned char storage[sizeof(juce::Identifier)];
    bool used;

    juce::Identifier& id() noexcept { return *std::launder(reinterpret_cast<juce::Identifier*>(storage)); }
};

thread_local RememberedText rememberedTexts[TextIdentifiers::numRemembered] = {};

size_t placeOf(const char* address) noexcept
{
    // Strings start at aligned addresses: the low bits say nothing.
    return (size_t) ((reinterpret_cast<std::uintptr_t>(address) >> 4) % TextIdentifiers::numRemembered);
}
} // namespace

juce::Identifier TextIdentifiers::get(const juce::String& text)
{
    if (text.isEmpty())
        return {};

    const char* address = text.toRawUTF8();
    auto& r = rememberedTexts[placeOf(address)];

    // The address alone is not enough: a freed string's place may hold other characters now.
    if (r.used && r.address == address && std::strcmp(r.id().getCharPointer().getAddress(), address) == 0)
        return r.id();

    // Texts this thread forgot, or another string object of the same text, are usually known to the process.
    const auto id = IdentifierTable::get(text);

    if (r.used)
        r.id() = id;
    else
        new (r.storage) juce::Identifier(id);

    r.address = address;
    r.used = true;
    return id;
}
} // namespace mivo
