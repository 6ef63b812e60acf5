// Input: mode byte, then lines: the reference text of an audio file as presets, the plug-in
// state and scripts carry it ("{XYZ::<id>}..." for multi-sample data), then up to four numbers:
// the sample range and the loop range asked for afterwards. Bit 0 of the mode installs a data
// provider that knows one file, bit 1 a multi-sample provider "SampleMap". Whatever was
// restored must keep its ranges inside the data and answer a failed load with a reason.

#include "FuzzSupport.h"

#include "toolkit/complex_data/MultiChannelAudioBuffer.h"

#include <cstdlib>

namespace
{
void check(bool condition)
{
    if (! condition)
        std::abort();
}

using Buffer = mivo::MultiChannelAudioBuffer;

struct OneFileProvider : public Buffer::DataProvider
{
    Buffer::SampleReference::Ptr loadReference(const juce::String& ref) override
    {
        if (ref != "{PROJECT_FOLDER}loop.wav")
            return ref.startsWith("{PROJECT_FOLDER}") ? new Buffer::SampleReference(false, ref) : nullptr;

        auto r = new Buffer::SampleReference(true, ref);
        r->buffer.setSize(2, 1000);
        r->buffer.clear();
        r->sampleRate = 44100.0;
        r->loopRange = { 100, 900 };
        return r;
    }
};

// One item per ';'-separated name after the id; "throw" fails like a broken map.
struct ListProvider : public Buffer::XYZProviderBase
{
    juce::Component* createProviderEditor() override { return nullptr; }
    juce::Identifier getProviderId() const override { return "SampleMap"; }

    bool parseReference(const juce::String& ref, Buffer::XYZItemList& items) override
    {
        const auto body = ref.fromFirstOccurrenceOf("}", false, false);

        if (body.contains("throw"))
            throw juce::String("broken");

        for (auto& name : juce::StringArray::fromTokens(body, ";", ""))
        {
            Buffer::XYZItem item;
            item.data = new Buffer::SampleReference(true, name);
            items.push_back(item);
        }

        return ! items.empty();
    }

    Buffer::DataProvider::Ptr getSampleLoader() override { return nullptr; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    fuzz::initialiseOnce();

    const auto input = fuzz::splitMode(data, size);
    auto lines = juce::StringArray::fromLines(fuzz::toText(input.data, input.size));

    Buffer::Ptr b = new Buffer();

    if ((input.mode & 1) != 0)
        b->setProvider(new OneFileProvider());

    if ((input.mode & 2) != 0)
        b->addXYZProviderFactory("SampleMap", [] { return new ListProvider(); });

    const auto reference = lines[0];
    const bool loaded = b->restoreFromString(reference);
    if (! loaded && reference.isNotEmpty() && ! b->hasXYZProvider())
        check(b->getLastError().isNotEmpty());
    check(b->exportAsText() == reference);
    check(! b->restoreFromString(reference)); // unchanged: nothing to do

    Buffer::parseXYZProviderId(reference);

    auto number = [&](int i) { return lines[i].getIntValue(); };
    b->setRange({ number(1), number(2) });
    b->setLoopRange({ number(3), number(4) });

    const auto total = b->getTotalRange();
    const auto range = b->getCurrentRange();
    check(range.getStart() >= 0 && range.getEnd() <= total.getEnd() && range.getStart() <= range.getEnd());
    check(b->getRangeBuffer().getNumSamples() == range.getLength() || range.isEmpty());

    const auto loop = b->getLoopRange(false);
    check(loop.getStart() >= range.getStart() && loop.getEnd() <= range.getEnd());
    check(b->getLoopRange(true).getStart() >= 0);
    check(b->copyRange(range).getNumSamples() == range.getLength() || range.isEmpty());

    for (int c = -1; c < 3; ++c)
        b->getChannelData(c, (c & 1) != 0);

    fuzz::dispatchPendingMessages();
    return 0;
}
