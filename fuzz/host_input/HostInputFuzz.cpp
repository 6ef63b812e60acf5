// Input: what a host feeds the plug-in's processor while it plays, as records of an operation byte
// (value mod 6) and its bytes:
//   0 a short MIDI message: status, two data bytes, a sample offset (any, also past the block);
//   1 a system-exclusive message: a length byte (at most 32), then that many bytes;
//   2 a transport change: flags (bit 0 playing, 1 recording, 2 looping, 3 raw numbers), then the
//     tempo, the position in quarters and the time signature as small integers, or raw float and
//     double bits (NaN, infinity, negative) when bit 3 is set;
//   3 a parameter change: an index byte (mod the number of parameters), four bytes of a float as
//     the host passes it (not always within 0..1);
//   4 one block processed with the messages so far: a size byte picks 0 to 2048 samples (bits
//     0-2), bit 7 has the host bypass the plug-in for the block;
//   5 a new preparation on the message thread: a byte picks the sample rate and the block size.
// Blocks render on a thread of their own, as a host's audio thread.

#include "FuzzProductSupport.h"

#include "frontend/FrontendProcessor.h"

#include <cstring>
#include <thread>

namespace
{
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool atEnd() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }

    template <typename T>
    T raw()
    {
        T value {};
        uint8_t bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
};

/** The host's transport as the last change left it. */
struct FuzzPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

void changeTransport(Reader& r, FuzzPlayHead& head)
{
    const auto flags = r.byte();
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying((flags & 1) != 0);
    info.setIsRecording((flags & 2) != 0);
    info.setIsLooping((flags & 4) != 0);

    if ((flags & 8) != 0)
    {
        info.setBpm((double) r.raw<float>());
        info.setPpqPosition(r.raw<double>());
        info.setTimeInSamples(r.raw<juce::int64>());
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature { (int) r.raw<int8_t>(), (int) r.raw<int8_t>() });
        info.setLoopPoints(juce::AudioPlayHead::LoopPoints { r.raw<double>(), r.raw<double>() });
    }
    else
    {
        info.setBpm(20.0 + r.byte() * 2.0);
        const auto quarters = r.raw<uint16_t>();
        info.setPpqPosition(quarters / 16.0);
        info.setTimeInSamples((juce::int64) quarters * 1378);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature { 1 + r.byte() % 16, 1 << (r.byte() % 5) });
        info.setLoopPoints(juce::AudioPlayHead::LoopPoints { 0.0, 16.0 });
    }

    head.info = info;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    auto& processor = getSharedProcessor();
    auto& parameters = processor.getParameters();

    // The previous input's parameter changes are undone, as a fresh project would have them.
    for (auto* p : parameters)
        p->setValue(p->getDefaultValue());

    FuzzPlayHead head;
    processor.setPlayHead(&head);
    processor.prepareToPlay(44100.0, 512);

    constexpr int blockSizes[] = { 0, 1, 16, 64, 256, 512, 1000, 2048 };
    constexpr double sampleRates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    constexpr int maxBlocks = 48, maxPreparations = 4;

    Reader r { data, size };
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 2048);
    int numBlocks = 0, numPreparations = 0;

    while (! r.atEnd() && numBlocks < maxBlocks)
    {
        // Everything up to the next preparation runs on the audio thread.
        std::thread audio([&] {
            while (! r.atEnd() && numBlocks < maxBlocks)
            {
                const auto op = r.byte() % 6;

                if (op == 0)
                {
                    const auto status = (uint8_t) (0x80 | r.byte());
                    const auto d1 = (uint8_t) (r.byte() & 0x7f), d2 = (uint8_t) (r.byte() & 0x7f);
                    const auto offset = (int) r.byte() * 12;
                    const auto length = juce::MidiMessage::getMessageLengthFromFirstByte(status);
                    const uint8_t bytes[3] = { status, d1, d2 };

                    if (status != 0xf0 && status != 0xf7)
                        midi.addEvent(bytes, length, offset);
                }
                else if (op == 1)
                {
                    uint8_t bytes[34] = { 0xf0 };
                    const int n = r.byte() % 33;
                    for (int i = 0; i < n; ++i)
                        bytes[1 + i] = (uint8_t) (r.byte() & 0x7f);
                    bytes[1 + n] = 0xf7;
                    midi.addEvent(bytes, n + 2, 0);
                }
                else if (op == 2)
                {
                    changeTransport(r, head);
                }
                else if (op == 3)
                {
                    const auto index = r.byte();
                    const auto value = r.raw<float>();

                    if (! parameters.isEmpty())
                        parameters[(int) index % parameters.size()]->setValue(value);
                }
                else if (op == 4)
                {
                    const auto choice = r.byte();
                    juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, blockSizes[choice % 8]);
                    block.clear();

                    if ((choice & 0x80) != 0)
                        processor.processBlockBypassed(block, midi);
                    else
                        processor.processBlock(block, midi);

                    midi.clear();
                    ++numBlocks;
                }
                else
                {
                    return;
                }
            }
        });

        audio.join();

        if (! r.atEnd() && numPreparations++ < maxPreparations)
        {
            const auto choice = r.byte();
            processor.prepareToPlay(sampleRates[choice % 5], juce::jmax(16, blockSizes[(choice >> 3) % 8]));
        }

        dispatchPendingMessages();
    }

    // Back to the common preparation and a stopped transport for the next input.
    processor.setPlayHead(nullptr);
    processor.prepareToPlay(44100.0, 512);
    dispatchPendingMessages();
    return 0;
}
