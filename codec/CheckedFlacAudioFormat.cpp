/*
 * Reads FLAC through libFLAC's callbacks and offers the result as a JUCE reader. A read copies
 * what the reservoir holds; for the rest it makes the decoder seek or take the next frame, and
 * libFLAC calls back for input bytes and hands over decoded samples, which replace the reservoir.
 * The start position is set before the decoder runs and the length by the write callback, and
 * together they say which part of the file is in memory. The stream header has to come before the
 * frames, because it fixes channel count and bit depth.
 */
#include "codec/CheckedFlacAudioFormat.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace mivo
{
namespace
{
/** Decodes a FLAC stream frame by frame into a reservoir of left-justified 32-bit samples, as
    JUCE's reader does; a read before the reservoir or far past it seeks. */
class CheckedFlacReader : public juce::AudioFormatReader
{
public:
    CheckedFlacReader (juce::InputStream* in, const juce::String& formatName) : juce::AudioFormatReader (in, formatName)
    {
        lengthInSamples = 0;
        decoder = FLAC__stream_decoder_new();

        ok = decoder != nullptr
             && FLAC__stream_decoder_init_stream (decoder, readCallback, seekCallback, tellCallback, lengthCallback, eofCallback,
                                                  writeCallback, metadataCallback, errorCallback, this)
                    == FLAC__STREAM_DECODER_INIT_STATUS_OK;

        // The sample rate is still 0 here, and createReaderFor takes that as a failed opening.
        if (! ok)
            return;

        FLAC__stream_decoder_process_until_end_of_metadata (decoder);

        // No length in the header: the frames are counted once.
        if (lengthInSamples == 0 && sampleRate > 0)
        {
            // While this is set, useFrame adds up block sizes and keeps no samples: three frames
            // of 4096 give a length of 12288.
            scanningForLength = true;
            FLAC__stream_decoder_process_until_end_of_stream (decoder);
            scanningForLength = false;
            const auto counted = lengthInSamples;

            // The scan leaves the decoder at the end of the stream. It has to go back to the start
            // and pass the metadata again before it can deliver sample 0.
            FLAC__stream_decoder_reset (decoder);
            FLAC__stream_decoder_process_until_end_of_metadata (decoder);
            lengthInSamples = counted;
        }
    }

    ~CheckedFlacReader() override
    {
        // The base class deletes the input stream after this body, so the decoder goes before the
        // stream its callbacks use.
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    // Alternates between copying from the reservoir and decoding more until the request is met. A
    // decoded frame need not hold the wanted position, so the loop checks again after each one.
    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        if (! ok)
            return false;

        int done = 0;

        while (done < numSamples)
        {
            const auto position = startSampleInFile + done;

            if (position >= bufferedStart && position < bufferedStart + bufferedLength)
            {
                // With 4096 samples buffered from 4096 on, a request for 1000 at 8000 gets offset
                // 3904 and n = 192; the other 808 wait for the next frame.
                const int offset = (int) (position - bufferedStart);
                const int n = juce::jmin (numSamples - done, bufferedLength - offset);

                for (int c = juce::jmin (numDestChannels, numReservoirChannels); --c >= 0;)
                    if (destSamples[c] != nullptr)
                        std::memcpy (destSamples[c] + startOffsetInDestBuffer + done, channel (c) + offset, (size_t) n * sizeof (int));

                done += n;
                continue;
            }

            if (position < 0 || position >= lengthInSamples || ! decodeFrameFor (position))
                break;
        }

        // The part that could not be decoded becomes silence and the call still returns true, so a
        // caller can't tell damage from the result.
        if (done < numSamples)
            for (int c = numDestChannels; --c >= 0;)
                if (destSamples[c] != nullptr)
                    std::fill (destSamples[c] + startOffsetInDestBuffer + done, destSamples[c] + startOffsetInDestBuffer + numSamples, 0);

        return true;
    }

private:
    /** Fills the reservoir with the frame that holds the position or the next one; false when
        no frame came (the end, a damaged stream or a failed seek). */
    bool decodeFrameFor (juce::int64 position)
    {
        // Taken before the length is cleared. The length must be 0 while decoding, since a value
        // above 0 afterwards is the sign that a frame arrived.
        const auto end = bufferedStart + bufferedLength;
        bufferedLength = 0;

        // Short steps forward decode on instead of seeking. With 0 to 4095 buffered, position 4096
        // takes the next frame, while 5000 seeks to 4608, the multiple of 512 below it.
        if (position < bufferedStart || juce::jmax (end, bufferedStart + (juce::int64) 511) < position)
        {
            bufferedStart = position & ~(juce::int64) 511;

            // The seek itself delivers samples from the target on through the write callback, so
            // the reservoir is already filled when it returns.
            if (FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) bufferedStart))
                return bufferedLength > 0;

            // A failed seek leaves the decoder unusable until it starts again from the top.
            FLAC__stream_decoder_reset (decoder);
            FLAC__stream_decoder_process_until_end_of_metadata (decoder);
            // An empty reservoir at 0 matches a decoder that will deliver the first frame next.
            bufferedStart = 0;
            bufferedLength = 0;
            return false;
        }

        // Frames follow each other without a gap, so the next one starts where the last one ended.
        bufferedStart = end;

        // A frame the decoder drops (lost sync) is followed by the next one: a few tries.
        for (int attempt = 0; attempt < 8 && bufferedLength == 0; ++attempt)
            if (! FLAC__stream_decoder_process_single (decoder))
                return false;

        return bufferedLength > 0;
    }

    void useMetadata (const FLAC__StreamMetadata_StreamInfo& info)
    {
        // A reset reads the header again: the first one stays, with the length counted from it.
        if (haveStreamInfo)
            return;

        haveStreamInfo = true;
        sampleRate = info.sample_rate;
        bitsPerSample = juce::jlimit (4u, 32u, info.bits_per_sample);
        // The cap leaves headroom for adding offsets to positions without overflowing 64 bits.
        lengthInSamples = (juce::int64) juce::jmin (info.total_samples, (FLAC__uint64) (LLONG_MAX / 2));
        numChannels = juce::jlimit (1u, (unsigned int) FLAC__MAX_CHANNELS, info.channels);
        numReservoirChannels = (int) numChannels;
        // Needs the channel count set above, which is part of the reservoir's size.
        ensureReservoir (2 * (int) info.max_blocksize);
    }

    void useFrame (const FLAC__Frame& frame, const FLAC__int32* const buffer[])
    {
        const int numFrameSamples = (int) frame.header.blocksize;

        if (scanningForLength)
        {
            lengthInSamples += numFrameSamples;
            return;
        }

        // Has to come before channel() is called: growing can move the storage and changes the
        // distance between channels.
        ensureReservoir (numFrameSamples);

        // Only the channels this frame has: the stream header may name more.
        const int frameChannels = (int) juce::jmin (frame.header.channels, (unsigned int) FLAC__MAX_CHANNELS);
        // Moves the sample to the top of the word: at 16 bits the shift is 16, and a value of 1
        // becomes 65536.
        const int shift = 32 - (int) bitsPerSample;

        for (int c = 0; c < numReservoirChannels; ++c)
        {
            auto* out = channel (c);
            const FLAC__int32* in = c < frameChannels ? buffer[c] : nullptr;

            if (in == nullptr)
            {
                std::fill (out, out + numFrameSamples, 0);
                continue;
            }

            // Shifted as unsigned: a frame that claims more bits than the header stays defined.
            for (int i = 0; i < numFrameSamples; ++i)
                out[i] = (int) ((juce::uint32) in[i] << shift);
        }

        bufferedLength = numFrameSamples;
    }

    void ensureReservoir (int numSamplesPerChannel)
    {
        // The second test catches a vector that is still empty or too small for the channel count.
        if (numSamplesPerChannel <= reservoirSize && (int) reservoir.size() >= numReservoirChannels * reservoirSize)
            return;

        reservoirSize = juce::jmax (reservoirSize, numSamplesPerChannel);
        reservoir.assign ((size_t) numReservoirChannels * (size_t) reservoirSize, 0);
        // The assign above wiped the samples, so nothing may be served from them.
        bufferedLength = 0;
    }

    // Channels lie one after another, reservoirSize apart, however short the current frame is.
    int* channel (int c) noexcept { return reservoir.data() + (size_t) c * (size_t) reservoirSize; }

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        auto* in = static_cast<CheckedFlacReader*> (data)->input;
        // JUCE's read takes an int, so a larger request is cut; libFLAC asks again for the rest.
        const int wanted = (int) std::min (*bytes, (size_t) INT_MAX);
        const int got = wanted > 0 ? in->read (buffer, wanted) : 0;

        if (got <= 0)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }

        *bytes = (size_t) got;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data)
    {
        auto* in = static_cast<CheckedFlacReader*> (data)->input;
        // An offset above LLONG_MAX would turn negative in the cast.
        return offset <= (FLAC__uint64) LLONG_MAX && in->setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                                             : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
    {
        const auto position = static_cast<CheckedFlacReader*> (data)->input->getPosition();

        if (position < 0)
            return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;

        *offset = (FLAC__uint64) position;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* data)
    {
        const auto total = static_cast<CheckedFlacReader*> (data)->input->getTotalLength();

        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

        *length = (FLAC__uint64) total;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* data)
    {
        return static_cast<CheckedFlacReader*> (data)->input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* data)
    {
        if (frame != nullptr && buffer != nullptr)
            static_cast<CheckedFlacReader*> (data)->useFrame (*frame, buffer);

        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
    {
        if (metadata != nullptr && metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
            static_cast<CheckedFlacReader*> (data)->useMetadata (metadata->data.stream_info);
    }

    // libFLAC refuses to start without an error callback. Errors show up as missing frames
    // instead, which decodeFrameFor handles.
    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    FLAC__StreamDecoder* decoder = nullptr;
    bool ok = false;
    bool scanningForLength = false;
    bool haveStreamInfo = false;

    std::vector<int> reservoir;
    int reservoirSize = 0;
    int numReservoirChannels = 1;
    juce::int64 bufferedStart = 0;
    int bufferedLength = 0;

    JUCE_DECLARE_NON_COPYABLE (CheckedFlacReader)
};
} // namespace

juce::AudioFormatReader* CheckedFlacAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<CheckedFlacReader> (sourceStream, getFormatName());

    if (reader->sampleRate > 0)
        return reader.release();

    // The reader owns its input and is deleted on return; clearing the pointer leaves the stream
    // to the caller.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

void CheckedFlacAudioFormat::registerBasicFormats (juce::AudioFormatManager& manager)
{
    // The manager takes ownership of the formats.
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
    manager.registerFormat (new CheckedFlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
}
} // namespace mivo
