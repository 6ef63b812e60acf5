/*
 * Encodes pool items into the bytes of a chunk and decodes them again, with a write and a read
 * method per resource type. Writers append to a stream the caller supplies, while readers take
 * ownership of the stream they are given. Audio travels as 24-bit FLAC, images as PNG or in their
 * source's own encoding, and sample maps as compressed frames. Only readAudio reports a failure
 * through a Result; the MIDI and sample map readers leave their target as it was.
 */
#include "pools/PoolDataProvider.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "pools/PoolFrames.h"
#include "pools/PoolItemLoaders.h"
#include "toolkit/events/CheckedMidiFile.h"

namespace mivo
{
using Compressor = PoolBase::DataProvider::Compressor;

void Compressor::writeText(juce::OutputStream& output, const SharedFileReference<juce::String>& text,
                           const juce::File&) const
{
    auto& s = text.getFile();
    output.write(s.toRawUTF8(), s.getNumBytesAsUTF8());
    output.writeByte(0);
}

void Compressor::writeMidiFile(juce::OutputStream& output, const SharedFileReference<juce::MidiFile>& midiFile,
                               const juce::File&) const
{
    midiFile.getFile().writeTo(output, 1);
}

void Compressor::writeAudio(juce::OutputStream& output, const juce::AudioBuffer<float>& buffer, const juce::File&) const
{
    juce::FlacAudioFormat flac;

    if (!flac.getPossibleBitDepths().contains(24) || buffer.getNumChannels() <= 0)
        return;

    juce::MemoryBlock block;
    // The writer owns this stream once createWriterFor succeeds; a failed call leaves it with this
    // method, which then deletes it.
    auto* stream = new juce::MemoryOutputStream(block, false);

    // The stream header always says 44.1 kHz; the real rate travels in the item's metadata.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        flac.createWriterFor(stream, 44100.0, (unsigned int) buffer.getNumChannels(), 24, {}, 9));

    if (writer == nullptr)
    {
        delete stream;
        return;
    }

    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    // Destroying the writer finishes the FLAC data and deletes the memory stream, which trims
    // block to the bytes written. The block's size is right only after that.
    writer.reset();

    output.write(block.getData(), block.getSize());
}

void Compressor::writeImage(juce::OutputStream& output, const juce::Image& image, const juce::File& source) const
{
    juce::MemoryOutputStream png(256);
    juce::PNGImageFormat().writeImageToStream(image, png);

    // Keep the source's own bytes (a JPEG, say) when they are the smaller encoding.
    if (source.existsAsFile() && source.getSize() < (juce::int64) png.getDataSize())
    {
        // An 80 kB JPEG source against a 300 kB PNG comes here; at equal sizes the PNG is written.
        // The source must also decode as an image before its bytes are used.
        juce::FileInputStream in(source);

        if (in.openedOk() && PoolHelpers::decodeImageChecked(in).isValid())
        {
            // The trial decoding moved the read position, so the copy has to go back to the first
            // byte.
            in.setPosition(0);
            output.writeFromInputStream(in, -1);
            return;
        }
    }

    output.write(png.getData(), png.getDataSize());
}

void Compressor::writeValueTree(juce::OutputStream& output, const juce::ValueTree& tree, const juce::File&) const
{
    juce::MemoryBlock frame;

    // A tree that cannot be compressed adds no bytes to the output.
    if (PoolFrames::compressSampleMap(tree, frame).wasOk())
        output.write(frame.getData(), frame.getSize());
}

void Compressor::readText(std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::String>& text) const
{
    if (input == nullptr)
        return;

    juce::MemoryBlock bytes;
    input->readIntoMemoryBlock(bytes);

    // The text "abc" arrives as four bytes and is cut to three. A chunk without a terminator is
    // taken whole.
    auto size = bytes.getSize();

    // Drop the terminator the writer adds.
    if (size > 0 && bytes[size - 1] == 0)
        --size;

    text.getFile() = juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), (int) size);
}

void Compressor::readMidiFile(std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::MidiFile>& midiFile) const
{
    if (input == nullptr)
        return;

    // Parsed into a local first, so a chunk that fails to parse leaves the caller's file
    // untouched.
    juce::MidiFile file;

    if (CheckedMidiFile::read(*input, file).wasOk())
        midiFile.getFile() = std::move(file);
}

juce::Result Compressor::readAudio(std::unique_ptr<juce::InputStream> input, juce::AudioBuffer<float>& buffer) const
{
    if (input == nullptr)
        return juce::Result::fail("The audio chunk could not be opened");

    CheckedFlacAudioFormat flac;
    // The reader owns the stream from here; the true argument has the stream deleted when no
    // reader can be made for it.
    std::unique_ptr<juce::AudioFormatReader> reader(flac.createReaderFor(input.release(), true));

    if (reader == nullptr || reader->sampleRate <= 0)
        return juce::Result::fail("The audio chunk is no FLAC stream");

    return PoolHelpers::readAllSamples(*reader, buffer);
}

void Compressor::readImage(std::unique_ptr<juce::InputStream> input, juce::Image& image) const
{
    if (input == nullptr)
        return;

    // A chunk keeps its bytes: a PNG that waits for its first use holds the chunk, not a copy.
    if (auto* chunk = dynamic_cast<ChunkStream*>(input.get()))
    {
        // The chunk gets a new owner on the next line, so input must let go first or it would be
        // deleted twice.
        input.release();
        image = PoolHelpers::readPoolImage(std::unique_ptr<juce::MemoryInputStream>(chunk));
        return;
    }

    image = PoolHelpers::readPoolImage(*input);
}

void Compressor::readValueTree(std::unique_ptr<juce::InputStream> input, juce::ValueTree& tree) const
{
    if (input == nullptr)
        return;

    juce::MemoryBlock frame;
    input->readIntoMemoryBlock(frame);

    // Expanded into a local, so the caller's tree is replaced only after a complete success.
    juce::ValueTree expanded;

    if (PoolFrames::expandSampleMap(frame.getData(), frame.getSize(), expanded).wasOk())
        tree = expanded;
}
} // namespace mivo
