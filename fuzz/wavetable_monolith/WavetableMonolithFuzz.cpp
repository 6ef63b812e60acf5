// Input: mode byte (bit 0: read through a stream that does not know its length; bit 1: also the
// product's sample folder's "wavetables.mwm", listed by a wavetable synthesiser), then the file
// whose table of contents a wavetable synthesiser lists. Every entry read must lie inside the
// file, the synthesiser must list the names a read from memory finds, and the entries
// written back must read the same.

#include "FuzzSupport.h"

#include "controller/files/FrontendHandler.h"
#include "modules/synths/wavetable/WavetableMonolith.h"
#include "modules/synths/wavetable/WavetableSynth.h"

namespace
{
/** A memory stream that hides its length, as a pipe or a network file would. */
struct UnknownLengthStream : public juce::MemoryInputStream
{
    using juce::MemoryInputStream::MemoryInputStream;
    juce::int64 getTotalLength() override { return -1; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    const auto in = fuzz::splitMode(data, size);
    std::unique_ptr<juce::MemoryInputStream> stream;

    if ((in.mode & 1) != 0)
        stream = std::make_unique<UnknownLengthStream>(in.data, in.size, false);
    else
        stream = std::make_unique<juce::MemoryInputStream>(in.data, in.size, false);

    const auto entries = WavetableMonolith::readTableOfContents(*stream, FrontendHandler::productName,
                                                                WavetableMonolith::identityText);

    if ((in.mode & 1) == 0)
        for (const auto& e : entries)
            if (e.offset < 0 || e.size < 0 || e.offset + e.size > (juce::int64) in.size)
                __builtin_trap();

    juce::StringArray names;
    juce::Array<juce::MemoryBlock> blocks;

    for (const auto& e : entries)
    {
        names.add(e.name);
        blocks.add(juce::MemoryBlock());
    }

    if ((in.mode & 2) != 0)
    {
        // The synthesiser reads the file itself, as it does when a script asks for its list.
        WavetableSynth synth(&fuzz::getSharedController(), "FuzzWavetable", 1);
        const auto monolith = synth.getWavetableMonolithFile();
        monolith.getParentDirectory().createDirectory();
        fuzz::writeFile(monolith, in.data, in.size);
        const auto listed = synth.getWavetableList();
        monolith.deleteFile();

        // A file knows its length: the names are those of the read that knows it too.
        juce::MemoryInputStream known(in.data, in.size, false);
        juce::StringArray expected;

        for (const auto& e : WavetableMonolith::readTableOfContents(known, FrontendHandler::productName, WavetableMonolith::identityText))
            expected.add(e.name);

        if (listed != expected)
            __builtin_trap();
    }

    juce::MemoryOutputStream out;

    if (! WavetableMonolith::write(out, FrontendHandler::productName, WavetableMonolith::identityText, names, blocks))
        __builtin_trap();

    juce::MemoryInputStream again(out.getData(), out.getDataSize(), false);
    const auto reread = WavetableMonolith::readTableOfContents(again, FrontendHandler::productName,
                                                               WavetableMonolith::identityText);

    if (reread.size() != entries.size())
        __builtin_trap();

    for (int i = 0; i < entries.size(); ++i)
        if (reread[i].name != entries[i].name)
            __builtin_trap();

    return 0;
}
