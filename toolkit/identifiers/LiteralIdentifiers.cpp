#include "toolkit/identifiers/LiteralIdentifiers.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace mivo
{
namespace
{
struct Remembered
{
    std::mutex lock;
    std::unordered_map<const char*, juce::Identifier> byAddress;
};

Remembered& remembered()
{
    static Remembered r;
    return r;
}

bool sameText(const juce::Identifier& id, const char* text)
{
    return std::strcmp(id.getCharPointer().getAddress(), text) == 0;
}
} // namespace

juce::Identifier LiteralIdentifiers::get(const char* text)
{
    if (text == nullptr)
        return {};

    auto& r = remembered();

    {
        const std::lock_guard<std::mutex> sl(r.lock);
        const auto it = r.byAddress.find(text);

        if (it != r.byAddress.end() && sameText(it->second, text))
            return it->second;
    }

    // The pool has a lock of its own: asked outside this one.
    const juce::Identifier id(text);
    const std::lock_guard<std::mutex> sl(r.lock);

    if (r.byAddress.size() >= maximumRemembered)
        r.byAddress.clear();

    r.byAddress.insert_or_assign(text, id);
    return id;
}
} // namespace mivo
