// Writes the names the VST3 module makes identifiers of while a host loads it and creates two
// instances, one per line in JUCE's String::compare order, for the module to pool first
// (cmake/plugin-identifiers.txt, written by scripts/plugin-identifiers.sh).
//
// Built from what the module is built from (the plug-in's shared code and JUCE's VST3 wrapper),
// hosted in this process as a host would (factory, component, controller, connection, state),
// with the identifier constructors wrapped by the linker (--wrap): every call from outside JUCE's
// core module is recorded. Run it with a fresh HOME, as a first load on a machine sees it.
// Usage: mivo_identifier_names <output file>

#include "tools/vst3host/MinimalHost.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

//==============================================================================
namespace
{
/** The names seen, from any thread, while recording is on. Never destroyed: static destructors
    may still make identifiers after main returns. */
struct Recording
{
    std::mutex lock;
    std::vector<std::string> names;
    bool on = true;
};

Recording& recording()
{
    static auto* r = new Recording();
    return *r;
}

void record(const char* text, size_t numBytes)
{
    if (text == nullptr || numBytes == 0)
        return;

    auto& r = recording();
    const std::lock_guard<std::mutex> guard(r.lock);

    if (r.on)
        r.names.emplace_back(text, numBytes);
}
} // namespace

// The constructors' complete-object and base-object symbols, as juce_core defines them.
extern "C"
{
void __real__ZN4juce10IdentifierC1EPKc(juce::Identifier*, const char*);
void __real__ZN4juce10IdentifierC2EPKc(juce::Identifier*, const char*);
void __real__ZN4juce10IdentifierC1ERKNS_6StringE(juce::Identifier*, const juce::String&);
void __real__ZN4juce10IdentifierC2ERKNS_6StringE(juce::Identifier*, const juce::String&);
void __real__ZN4juce10IdentifierC1ENS_16CharPointer_UTF8ES1_(juce::Identifier*, juce::CharPointer_UTF8, juce::CharPointer_UTF8);
void __real__ZN4juce10IdentifierC2ENS_16CharPointer_UTF8ES1_(juce::Identifier*, juce::CharPointer_UTF8, juce::CharPointer_UTF8);

void __wrap__ZN4juce10IdentifierC1EPKc(juce::Identifier* self, const char* text)
{
    record(text, text != nullptr ? std::strlen(text) : 0);
    __real__ZN4juce10IdentifierC1EPKc(self, text);
}

void __wrap__ZN4juce10IdentifierC2EPKc(juce::Identifier* self, const char* text)
{
    record(text, text != nullptr ? std::strlen(text) : 0);
    __real__ZN4juce10IdentifierC2EPKc(self, text);
}

void __wrap__ZN4juce10IdentifierC1ERKNS_6StringE(juce::Identifier* self, const juce::String& text)
{
    record(text.toRawUTF8(), text.getNumBytesAsUTF8());
    __real__ZN4juce10IdentifierC1ERKNS_6StringE(self, text);
}

void __wrap__ZN4juce10IdentifierC2ERKNS_6StringE(juce::Identifier* self, const juce::String& text)
{
    record(text.toRawUTF8(), text.getNumBytesAsUTF8());
    __real__ZN4juce10IdentifierC2ERKNS_6StringE(self, text);
}

void __wrap__ZN4juce10IdentifierC1ENS_16CharPointer_UTF8ES1_(juce::Identifier* self, juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end)
{
    if (start.getAddress() < end.getAddress())
        record(start.getAddress(), (size_t) (end.getAddress() - start.getAddress()));

    __real__ZN4juce10IdentifierC1ENS_16CharPointer_UTF8ES1_(self, start, end);
}

void __wrap__ZN4juce10IdentifierC2ENS_16CharPointer_UTF8ES1_(juce::Identifier* self, juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end)
{
    if (start.getAddress() < end.getAddress())
        record(start.getAddress(), (size_t) (end.getAddress() - start.getAddress()));

    __real__ZN4juce10IdentifierC2ENS_16CharPointer_UTF8ES1_(self, start, end);
}
}

//==============================================================================
// The module's entry points, from JUCE's VST3 wrapper linked into this program.
extern "C" bool ModuleEntry(void*);
extern "C" bool ModuleExit();
extern "C" Steinberg::IPluginFactory* GetPluginFactory();

namespace
{
using namespace mivo::minimalhost;

/** The recorded names, each once, in the order JUCE's pool keeps them; names that a line cannot
    hold are left out. */
std::vector<juce::String> sortedNames(const std::vector<std::string>& recorded)
{
    std::vector<juce::String> names;
    names.reserve(recorded.size());

    for (const auto& text : recorded)
        if (text.find_first_of("\r\n") == std::string::npos && text.find('\0') == std::string::npos)
            names.push_back(juce::String::fromUTF8(text.data(), (int) text.size()));

    const auto less = [](const juce::String& a, const juce::String& b) { return a.compare(b) < 0; };
    std::sort(names.begin(), names.end(), less);
    names.erase(std::unique(names.begin(), names.end(), [](const juce::String& a, const juce::String& b) { return a.compare(b) == 0; }),
                names.end());
    return names;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }

    auto* host = new HostApplication();
    bool created = false;

    if (ModuleEntry(nullptr))
    {
        if (auto* factory = GetPluginFactory())
        {
            if (auto* factory3 = queryOrNull<Steinberg::IPluginFactory3>(factory, Steinberg::IPluginFactory3_iid))
            {
                factory3->setHostContext(host);
                factory3->release();
            }

            Steinberg::TUID classId {};

            if (findAudioClass(*factory, classId))
            {
                // Two instances, as the benchmark creates them: the second must find every name.
                Instance first(*factory, classId, *host);
                Instance second(*factory, classId, *host);
                created = first.created && second.created;

                const std::lock_guard<std::mutex> guard(recording().lock);
                recording().on = false;
            }

            factory->release();
        }

        ModuleExit();
    }

    host->release();

    if (! created)
    {
        std::fprintf(stderr, "the plug-in's instances could not be created\n");
        return 1;
    }

    std::vector<std::string> recorded;
    {
        const std::lock_guard<std::mutex> guard(recording().lock);
        recorded.swap(recording().names);
    }

    const auto names = sortedNames(recorded);
    juce::String text;

    for (const auto& name : names)
        text << name << "\n";

    // Replaced whole, never left half written.
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));

    if (! output.replaceWithText(text, false, false, "\n"))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }

    std::printf("%d names written to %s\n", (int) names.size(), argv[1]);
    return 0;
}
