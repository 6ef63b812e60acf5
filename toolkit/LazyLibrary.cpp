#include "toolkit/LazyLibrary.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace mivo
{
juce::String LazyLibrary::open(const char* fileName, const std::vector<const char*>& names, std::vector<void*>& addresses)
{
    // Local: the library's symbols never take the place of a host's own copies.
    auto* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const char* reason = dlerror();
        return reason != nullptr ? juce::String::fromUTF8(reason) : juce::String("cannot load ") + fileName;
    }

    std::vector<void*> found;
    juce::StringArray missing;

    for (const auto* name : names)
    {
        // "function@version": a versioned library keeps old forms of some functions, so take the one
        // the engine was linked against.
        const auto* at = std::strchr(name, '@');
        found.push_back(at == nullptr ? dlsym(handle, name)
                                      : dlvsym(handle, std::string(name, at).c_str(), at + 1));

        if (found.back() == nullptr)
            missing.add(name);
    }

    if (! missing.isEmpty())
    {
        dlclose(handle);
        return juce::String(fileName) + " lacks " + missing.joinIntoString(", ");
    }

    // Never closed: such libraries register types and threads that outlive their users.
    addresses = std::move(found);
    return {};
}
} // namespace mivo
