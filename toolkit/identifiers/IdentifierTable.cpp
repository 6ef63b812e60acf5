#include "toolkit/identifiers/IdentifierTable.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace mivo
{
namespace
{
struct Table
{
    std::mutex lock;
    // The keys point into the identifiers' own pooled texts, which the values keep alive.
    std::unordered_map<std::string_view, juce::Identifier> byText;
};

Table& table()
{
    static Table t;
    return t;
}

// The text ends with a zero byte after its size.
juce::Identifier find(std::string_view text)
{
    if (text.empty())
        return {};

    auto& t = table();

    {
        const std::lock_guard<std::mutex> sl(t.lock);
        const auto it = t.byText.find(text);

        if (it != t.byText.end())
            return it->second;
    }

    // The pool has a lock of its own: asked outside this one.
    const juce::Identifier id(text.data());
    const std::string_view key(id.getCharPointer().getAddress(), text.size());
    const std::lock_guard<std::mutex> sl(t.lock);

    if (t.byText.size() >= IdentifierTable::maximumRemembered)
        t.byText.clear();

    return t.byText.try_emplace(key, id).first->second;
}
} // namespace

juce::Identifier IdentifierTable::get(const juce::String& text)
{
    return find(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::Identifier IdentifierTable::get(const char* text)
{
    return text != nullptr ? find(std::string_view(text)) : juce::Identifier();
}
} // namespace mivo
