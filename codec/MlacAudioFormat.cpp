/*
 * Reads and writes mlac audio as a juce audio format, in two layouts: compressed frames and plain
 * 16-bit words. A compressed read goes from the reader to its decoding state, which finds each
 * frame's bytes through the header's block offsets, decodes them, and keeps the last frame for a
 * next read that starts inside it; a plain file is copied from the stream without that state. The
 * writer holds its data back in memory or a temporary file until flush(), because the header that
 * goes first needs offsets known only at the end. The kernels at the bottom turn 16-bit words into
 * floats for the decoding state, with AVX2 where the processor has it.
 */
#include "codec/MlacAudioFormat.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "codec/MlacMemoryMapped.h"
#include "codec/BitUnpacking.h"
#include "codec/PositionalInput.h"
#include "codec/UncachedStores.h"

#include <limits>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
#endif

namespace mlac
{
namespace
{
const char* const mlacFormatName = "MLAC";

// The largest frame read in one go; larger (damaged) ones are decoded from the stream.
constexpr int maxFrameBytes = 20 * 1024;

// A lock that is only taken when there is one.
struct OptionalLock
{
    // juce::GenericScopedLock keeps a const reference to its lock, so both calls are const and the
    // OptionalLock has to be a named local that outlives the scoped lock.
    juce::CriticalSection* lock;
    void enter() const noexcept { if (lock != nullptr) lock->enter(); }
    void exit() const noexcept { if (lock != nullptr) lock->exit(); }
};

// For a plain file the version field stands for the channel count: 0 means two channels, anything
// else one. This is the coding flush() writes as the one-byte header.
int getRawChannels (const MlacHeader& header) noexcept
{
    return header.version == 0 ? 2 : 1;
}

// Interleaved little-endian words to float channels; missing destination channels are skipped.
void convertRawFrames (const juce::uint8* source, int numFileChannels, float* const* dest, int numDest,
                       int destOffset, int numFrames) noexcept
{
    // Word -32768 becomes exactly -1.0 and 16384 becomes 0.5.
    constexpr float scale = 1.0f / 32768.0f;

    for (int c = 0; c < numDest; ++c)
    {
        if (dest[c] == nullptr)
            continue;

        auto* d = dest[c] + destOffset;

        if (c >= numFileChannels)
        {
            // A destination channel the file does not have gets silence, not a copy of the first
            // channel.
            juce::FloatVectorOperations::clear (d, numFrames);
            continue;
        }

        // Words are interleaved, so in a stereo file the right channel starts at byte 2 and steps
        // by 4 bytes.
        const auto* s = source + 2 * c;

        for (int i = 0; i < numFrames; ++i)
        {
            // Joining the bytes by hand works for any alignment and byte order of the machine. The
            // cast brings the sign back: bytes 0x00 0x80 give 0x8000, which is -32768.
            const auto word = (juce::int16) (s[0] | (s[1] << 8));
            d[i] = (float) word * scale;
            s += 2 * numFileChannels;
        }
    }
}
} // namespace

//==============================================================================
MlacDecodingState::MlacDecodingState (juce::InputStream* stream, MlacHeader h)
    : input (stream), header (std::make_shared<const MlacHeader> (std::move (h)))
{
    decoder.setVersion (header->version);
}

// Makes a state for another stream that carries the same bytes at the same positions: the parsed
// header is shared instead of being read again, while the decoder and the kept frame start afresh.
// The lock pointer is taken over too, so the lock must outlive this state as well.
MlacDecodingState::MlacDecodingState (juce::InputStream* stream, const MlacDecodingState& source)
    : input (stream), header (source.header), floatOutput (source.floatOutput),
      offsetsFromHeaderEnd (source.offsetsFromHeaderEnd), frameBase (source.frameBase), streamLock (source.streamLock)
{
    decoder.setVersion (header->version);
}

// Drops whatever was learnt from the current stream. Clearing inputKindOf matters because
// refreshInputKind() compares addresses only, and a new stream may be allocated where the old one
// was.
void MlacDecodingState::invalidate() noexcept
{
    inputKindOf = nullptr;
    memoryInput = nullptr;
    positionalInput = nullptr;
    ownFrame.forget();
    streamPositionAfterFrame = -1;
    decoder.invalidateReadPosition();
}

void MlacDecodingState::readIntoReaderChannels (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                juce::int64 startSampleInFile, int numSamples)
{
    // The first channel must not be null; readSamples() checks this before it calls. A null second
    // channel makes the read mono.
    const int targetChannels = numDestChannels >= 2 && destChannels[1] != nullptr ? 2 : 1;

    if (floatOutput)
    {
        float* channels[2] = { reinterpret_cast<float*> (destChannels[0]),
                               targetChannels == 2 ? reinterpret_cast<float*> (destChannels[1]) : nullptr };
        mivo::SampleBuffer target (channels, targetChannels, startOffsetInDestBuffer, numSamples);
        readCompressed (target, startSampleInFile, numSamples);
    }
    else
    {
        // Without float output the int pointers stand for 16-bit buffers, so the offset is added
        // after the cast: an offset of 100 moves on by 200 bytes, not 400.
        juce::int16* channels[2] = { reinterpret_cast<juce::int16*> (destChannels[0]) + startOffsetInDestBuffer,
                                     targetChannels == 2 ? reinterpret_cast<juce::int16*> (destChannels[1]) + startOffsetInDestBuffer : nullptr };
        mivo::SampleBuffer target (channels, targetChannels, numSamples);
        readCompressed (target, startSampleInFile, numSamples);
    }

    // At most two channels are decoded, so further destination channels get silence.
    for (int c = 2; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            juce::zeromem (destChannels[c] + startOffsetInDestBuffer, sizeof (int) * (size_t) numSamples);
}

// Makes the current frame hold the frame with this index, at no cost when it already does. It
// tries the single read first and falls back to decoding from the stream. After a false return the
// frame holds nothing usable and its index says so.
bool MlacDecodingState::loadFrame (juce::int64 frameIndex)
{
    if (frameIndex == frame->index)
        return true;

    if (input == nullptr || frameIndex < 0 || frameIndex >= (juce::int64) header->blockAmount)
        return false;

    // The limit keeps the buffer and the loops below at one or two channels whatever count the
    // header gives.
    const int numFileChannels = juce::jlimit (1, 2, header->getNumChannels());
    auto& samples = frame->samples;

    // The buffer is kept between frames and only replaced when its shape does not fit, for
    // instance when the kept frame last served a file with another channel count.
    if (samples.isFloatingPoint() || samples.getNumSamples() != MlacHeader::samplesPerFrame || samples.getNumChannels() != numFileChannels)
        samples = mivo::SampleBuffer (false, numFileChannels, MlacHeader::samplesPerFrame);

    // The index is cleared before the samples are overwritten. If decoding stops half way, the
    // next call then does not take the mixed contents for a loaded frame.
    frame->index = -1;

    if (loadFrameFromOneRead (frameIndex, numFileChannels))
        return true;

    // This path pulls bytes from the stream while it decodes, so the lock is held through the
    // whole decode and not just for one read.
    const OptionalLock lock { streamLock };
    const juce::GenericScopedLock<OptionalLock> sl (lock);

    // Another state may have moved a shared stream since this one decoded.
    if (input->getPosition() != streamPositionAfterFrame)
        decoder.invalidateReadPosition();

    const auto first = frameIndex * MlacHeader::samplesPerFrame;

    if (! decoder.setupForRead (*input, *header, frameBase, first))
        return false;

    decoder.decode (samples, numFileChannels == 2, *input, first, MlacHeader::samplesPerFrame);
    // Remembered so the next call can tell whether the stream still stands where this decode left
    // it; if not, the decoder has to give up its read position.
    streamPositionAfterFrame = input->getPosition();
    takeFrameShifts (numFileChannels);
    frame->index = frameIndex;
    return true;
}

bool MlacDecodingState::loadFrameFromOneRead (juce::int64 frameIndex, int numFileChannels)
{
    // Damaged or cut data takes the stream's way, which reports it as it always did.
    if (decodeFrameFromOneRead (frame->samples, frameIndex, numFileChannels) < MlacHeader::samplesPerFrame)
        return false;

    // The index comes last, once samples and shifts both belong to the new frame.
    takeFrameShifts (numFileChannels);
    frame->index = frameIndex;
    return true;
}

// Decodes one frame from a contiguous run of bytes and returns the number of samples written;
// fewer than a full frame tells the caller to go another way. The bytes come from memory, from the
// span readCompressed() fetched, or from one read of their own. The callers have checked the index
// against the block amount.
int MlacDecodingState::decodeFrameFromOneRead (mivo::SampleBuffer& samples, juce::int64 frameIndex, int numFileChannels)
{
    // A frame runs from its own offset to that of the next one, and the last frame to the end of
    // the stream. Offsets count from frameBase: with a base of 100 and offsets 0 and 5000, frame 0
    // takes bytes 100 to 5099.
    const auto begin = (juce::int64) header->blockOffsets[(size_t) frameIndex] + frameBase;
    const auto end = frameIndex + 1 < (juce::int64) header->blockAmount
                         ? (juce::int64) header->blockOffsets[(size_t) frameIndex + 1] + frameBase
                         : input->getTotalLength();
    const auto numBytes = end - begin;

    // Offsets that do not rise give no bytes to decode, so the frame is refused here.
    if (begin < 0 || numBytes <= 0)
        return 0;

    const auto first = frameIndex * MlacHeader::samplesPerFrame;
    int written = 0;

    // Has to come before the tests below, which rely on the stream kind found for the current
    // input.
    refreshInputKind();

    if (memoryInput != nullptr)
    {
        // Bytes in memory are decoded where they lie: no lock, as the stream's position is not used.
        const auto size = (juce::int64) memoryInput->getDataSize();

        if (begin >= size)
            return 0;

        const auto* data = static_cast<const juce::uint8*> (memoryInput->getData()) + begin;
        // No stream position equals -1, so the next decode from the stream sees a mismatch in
        // loadFrame() and sets the decoder's read position up afresh.
        streamPositionAfterFrame = -1;
        // The size is cut to what the memory really holds, so offsets that point past its end
        // cannot lead the decoder out of it.
        written = decoder.decodeFromMemory (samples, numFileChannels == 2, data, (size_t) juce::jmin (numBytes, size - begin),
                                            first, MlacHeader::samplesPerFrame);
    }
    else if (spanBytes != nullptr && begin >= spanBegin && begin + numBytes <= spanBegin + spanSize)
    {
        // The frame lies in the bytes a stream buffer read for both its frames at once.
        written = decoder.decodeFromMemory (samples, numFileChannels == 2, spanBytes + (begin - spanBegin), (size_t) numBytes,
                                            first, MlacHeader::samplesPerFrame);
    }
    else
    {
        // A frame's bytes in one read instead of one per sub-block header and payload: on a file stream each
        // read is a system call, and the stream lock is held only for that read, not for the decoding.
        if (numBytes > maxFrameBytes)
            return 0;

        // On the stack, so a read allocates nothing here; the size check above guarantees that the
        // frame fits and that its size fits an int.
        juce::uint8 bytes[maxFrameBytes];
        int numRead = 0;

        if (auto* positional = positionalInput)
        {
            // Read at the frame's position without the stream lock, which other sections of the file share.
            numRead = juce::jmax (0, positional->readAt (begin, bytes, (int) numBytes));
            streamPositionAfterFrame = -1;
        }
        else
        {
            // The seek and the read must happen under one lock, or another user of the stream
            // could move it between them.
            const OptionalLock lock { streamLock };
            const juce::GenericScopedLock<OptionalLock> sl (lock);

            if (! input->setPosition (begin))
                return 0;

            // A failed read may return a negative count; it is raised to 0 before the cast to
            // size_t would turn it into a huge one.
            numRead = juce::jmax (0, input->read (bytes, (int) numBytes));
            streamPositionAfterFrame = -1;
        }

        // A short read (a file cut meanwhile) decodes as far as its bytes go, as a read from the stream would.
        written = decoder.decodeFromMemory (samples, numFileChannels == 2, bytes, (size_t) numRead, first, MlacHeader::samplesPerFrame);
    }

    return written;
}

// Finds out once per stream whether it is a memory stream or can be read at positions, which
// spares the dynamic casts on each frame. If both pointers end up null, the stream is read by
// seeking under the lock.
void MlacDecodingState::refreshInputKind() noexcept
{
    if (input == inputKindOf)
        return;

    inputKindOf = input;
    memoryInput = dynamic_cast<juce::MemoryInputStream*> (input);
    positionalInput = asPositionalInput (input);
}

// Packs a channel's four shifts, one for each quarter of the frame, into one word with the first
// quarter in the lowest byte: shifts 1, 2, 0, 3 become 0x03000201. Files below version 3 get 0,
// which means no shift anywhere.
void MlacDecodingState::takeFrameShifts (int numFileChannels) noexcept
{
    for (int c = 0; c < numFileChannels; ++c)
    {
        const auto* shifts = frame->samples.getInt16Channel (c).map.getShifts();
        frame->shifts[c] = header->version >= 3 ? (juce::uint32) shifts[0] | ((juce::uint32) shifts[1] << 8)
                                                    | ((juce::uint32) shifts[2] << 16) | ((juce::uint32) shifts[3] << 24)
                                              : 0u;
    }
}

// Copies part of the loaded frame into the target. A word target gets the words unchanged and,
// with setMaps, the shifts in its map for later use; a float target has the shifts applied here.
void MlacDecodingState::copyFromFrame (mivo::SampleBuffer& target, int targetStart, int frameStart, int numSamples,
                                       int frameNumberInRead, bool setMaps) const
{
    const auto& samples = frame->samples;
    const auto* shifts = frame->shifts;
    const int numChannels = juce::jmin (target.getNumChannels(), samples.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* words = samples.getInt16Channel (c).getData() + frameStart;

        if (! target.isFloatingPoint())
        {
            copyWordsPastCache (static_cast<juce::int16*> (target.getWritePointer (c, targetStart)), words, numSamples);

            if (setMaps)
            {
                auto& map = target.getInt16Channel (c).map;
                // The map holds four shifts a frame, counted from the start of the read and not of
                // the file: the second frame of a read starts at entry 4.
                map.setShifts (frameNumberInRead * 4, shifts[c]);

                // The flag is only ever set here, so a frame without shifts does not undo what an
                // earlier frame of the same read needed.
                if ((juce::int32) shifts[c] > 0)
                    map.isUsed = true;
            }

            continue;
        }

        auto* dest = static_cast<float*> (target.getWritePointer (c, targetStart));

        // Each quarter of 1024 samples has its own shift, so the range is cut at quarter borders.
        // For 100 samples from position 1000, 24 are converted with the shift of quarter 0 and 76
        // with that of quarter 1.
        for (int pos = frameStart, end = frameStart + numSamples; pos < end;)
        {
            const int quarter = pos / 1024;
            const int n = juce::jmin (end, (quarter + 1) * 1024) - pos;
            const auto shift = (int) ((shifts[c] >> (8 * quarter)) & 0xFF);
            BitCompressors::convertWordsToFloatWith (BitCompressors::getBestUnpackPath(), samples.getInt16Channel (c).getData() + pos, dest, n, shift);
            dest += n;
            pos += n;
        }
    }
}

// Decodes a whole frame straight into the target and leaves the kept frame alone. The target needs
// room for a full frame from targetStart. After a false return that room may be partly written, so
// the caller has to fill it again.
bool MlacDecodingState::decodeFrameInPlace (mivo::SampleBuffer& target, int targetStart, juce::int64 frameIndex,
                                            int frameNumberInRead, bool setMaps)
{
    if (input == nullptr || frameIndex < 0 || frameIndex >= (juce::int64) header->blockAmount)
        return false;

    const int numFileChannels = juce::jlimit (1, 2, header->getNumChannels());
    const int numChannels = juce::jmin (target.getNumChannels(), numFileChannels);

    // Wraps the target's own memory in a buffer that begins at this frame, so the decoder writes
    // in place. The type of the first pointer decides between a float and a word buffer.
    auto makeView = [&] (auto* first)
    {
        using Sample = std::remove_pointer_t<decltype (first)>;
        Sample* channels[2] = { first, numChannels > 1 ? static_cast<Sample*> (target.getWritePointer (1, targetStart)) : nullptr };

        if constexpr (std::is_same_v<Sample, float>)
            return mivo::SampleBuffer (channels, numChannels, 0, MlacHeader::samplesPerFrame);
        else
            return mivo::SampleBuffer (channels, numChannels, MlacHeader::samplesPerFrame);
    };

    // A float target takes the words as the decoder turns them into floats, straight from its scratch space.
    auto view = target.isFloatingPoint() ? makeView (static_cast<float*> (target.getWritePointer (0, targetStart)))
                                         : makeView (static_cast<juce::int16*> (target.getWritePointer (0, targetStart)));

    // Damaged data leaves the frame to loadFrame, which decodes it the usual way over what this wrote.
    if (decodeFrameFromOneRead (view, frameIndex, numFileChannels) < MlacHeader::samplesPerFrame)
        return false;

    if (setMaps)
    {
        // The view's map starts at this frame, so its first four shifts are packed and moved to
        // the frame's place in the target's map. Float targets do not come here, because setMaps
        // is false for them.
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* s = view.getInt16Channel (c).map.getShifts();
            const auto word = (juce::uint32) s[0] | ((juce::uint32) s[1] << 8) | ((juce::uint32) s[2] << 16) | ((juce::uint32) s[3] << 24);
            auto& map = target.getInt16Channel (c).map;
            map.setShifts (frameNumberInRead * 4, word);

            if ((juce::int32) word > 0)
                map.isUsed = true;
        }
    }

    return true;
}

// Fills the target with count samples from startSample, frame by frame, and returns false when
// some could not be decoded; those and the rest of the range are then silent. A caller may pass a
// frame of its own as kept, so that the last decoded frame stays with the caller and not with this
// state.
bool MlacDecodingState::readCompressed (mivo::SampleBuffer& target, juce::int64 startSample, int count, MlacDecodedFrame* kept)
{
    // A request longer than the target is cut to fit, so the target may be smaller than count.
    count = juce::jmin (count, target.getNumSamples());

    if (count <= 0)
        return true;

    // There is no audio before the start, and a negative position would give a wrong frame index;
    // the whole range becomes silence.
    if (startSample < 0)
    {
        target.clear (0, count);
        return false;
    }

    // A kept frame of another file (the reader moved on to another sample) is only good for this one's place.
    if (kept != nullptr && (kept->header != header || kept->frameBase != frameBase))
    {
        // The frame index alone does not name the file, so the frame must be emptied along with
        // the change of header. Otherwise frame 3 of the old file would pass for frame 3 of this
        // one.
        kept->forget();
        kept->header = header;
        kept->frameBase = frameBase;
    }

    frame = kept != nullptr ? kept : &ownFrame;
    // The caller's frame may be gone after this call, so the pointer goes back to the state's own
    // frame on every way out.
    const auto useOwnFrameAgain = juce::ScopeGuard { [this] { frame = &ownFrame; } };

    // Maps are for word targets only: float samples already have their shifts applied, and files
    // below version 3 have none.
    const bool setMaps = header->version >= 3 && ! target.isFloatingPoint();

    if (setMaps)
        target.prepareNormalisationMaps (startSample);

    // Over a file read at positions, the bytes of two frames that the range spans (as a stream buffer mostly
    // does) come in one read: a disk that is slow to answer then holds the range up once, not once a frame.
    juce::uint8 span[2 * maxFrameBytes];
    // The last sample of the range is startSample + count - 1. With frames of 4096 samples, 200
    // samples from 4000 end at 4199 and so touch frames 0 and 1, while 96 samples from 4000 stay
    // in frame 0.
    const auto firstFrame = startSample / MlacHeader::samplesPerFrame;
    const auto lastFrame = (startSample + count - 1) / MlacHeader::samplesPerFrame;

    refreshInputKind();

    // Worth doing only for exactly two frames where the first still has to be decoded; if it is
    // already loaded, just the second one is read.
    if (auto* positional = positionalInput;
        positional != nullptr && lastFrame == firstFrame + 1 && firstFrame != frame->index
        && lastFrame < (juce::int64) header->blockAmount)
    {
        const auto begin = (juce::int64) header->blockOffsets[(size_t) firstFrame] + frameBase;
        const auto end = lastFrame + 1 < (juce::int64) header->blockAmount
                             ? (juce::int64) header->blockOffsets[(size_t) lastFrame + 1] + frameBase
                             : input->getTotalLength();

        if (begin >= 0 && end > begin && end - begin <= (juce::int64) sizeof (span))
        {
            // spanSize is what was really read. After a short read, a frame that does not lie
            // wholly in these bytes fails the span test in decodeFrameFromOneRead() and is read by
            // itself.
            spanSize = juce::jmax (0, positional->readAt (begin, span, (int) (end - begin)));
            spanBegin = begin;
            spanBytes = span;
        }
    }

    // The span lives on this call's stack, so the pointer to it has to be cleared before the call
    // returns.
    const auto forgetSpan = juce::ScopeGuard { [this] { spanBytes = nullptr; spanSize = 0; } };
    bool ok = true;
    int done = 0;

    // With frames of 4096 samples, 5000 samples from 4000 take three rounds: 96 from the end of
    // frame 0, all 4096 of frame 1 in place, and 808 of frame 2, which stays loaded.
    for (int frameNumber = 0; done < count; ++frameNumber)
    {
        const auto position = startSample + done;
        const auto frameIndex = position / MlacHeader::samplesPerFrame;
        const int inFrame = (int) (position % MlacHeader::samplesPerFrame);
        const int n = juce::jmin (count - done, MlacHeader::samplesPerFrame - inFrame);

        // A whole frame that is not the read's last goes straight into the target, without a copy; the last
        // one is kept, for a next read that starts inside it.
        if (inFrame == 0 && n == MlacHeader::samplesPerFrame && done + n < count
            && frameIndex != frame->index && decodeFrameInPlace (target, done, frameIndex, frameNumber, setMaps))
        {
            done += n;
            continue;
        }

        if (! loadFrame (frameIndex))
        {
            // One bad frame ends the read: later frames are not tried, and everything from here on
            // is silence.
            target.clear (done, count - done);
            ok = false;
            break;
        }

        copyFromFrame (target, done, inFrame, n, frameNumber, setMaps);
        done += n;
    }

    // Needs the shifts of all frames in the map, so it has to follow the loop.
    if (setMaps)
        target.buildNormalisationRanges (0, count);

    return ok;
}

//==============================================================================
MivoLosslessAudioFormatReader::MivoLosslessAudioFormatReader (juce::InputStream* stream)
    : juce::AudioFormatReader (stream, mlacFormatName),
      state (stream, stream != nullptr ? MlacHeader (*stream) : MlacHeader (juce::File()))
{
    // A plain file has no blocks or offsets, so this flag sends its reads past the decoding state.
    rawFormat = state.getHeader().isValid && state.getHeader().isOldFormat;
    // Parsing the header has just left the stream at its end, and the block offsets count from
    // there. Nothing may move the stream before this line.
    state.frameBase = stream != nullptr ? stream->getPosition() : 0;
    // The state and readRaw() use the same stream, so both take the reader's lock.
    state.streamLock = &streamLock;

    numChannels = (unsigned int) state.getHeader().getNumChannels();
    sampleRate = state.getHeader().getSampleRate();
    bitsPerSample = (unsigned int) state.getHeader().getBitsPerSample();
    // The samples are 16-bit words in the file but leave the reader as floats, so the int pointers
    // given to readSamples() point to float buffers.
    usesFloatingPointData = true;

    if (rawFormat)
    {
        numChannels = (unsigned int) getRawChannels (state.getHeader());
        const auto total = stream->getTotalLength();
        // One header byte, then two bytes per sample and channel: a stereo file of 401 bytes holds
        // 400 / 2 / 2 = 100 samples per channel.
        lengthInSamples = total > 1 ? (total - 1) / (juce::int64) numChannels / 2 : 0;
    }
    else if (isValid())
    {
        lengthInSamples = state.getHeader().getLengthInSamples();
    }
    else
    {
        numChannels = 0;
        lengthInSamples = 0;
    }
}

MivoLosslessAudioFormatReader::~MivoLosslessAudioFormatReader() = default;

bool MivoLosslessAudioFormatReader::isValid() const noexcept
{
    if (! state.getHeader().isValid)
        return false;

    // getRawChannels() gives only 1 or 2, so a plain file needs no check of its channel count.
    if (rawFormat)
        return true;

    const auto channels = state.getHeader().getNumChannels();
    return channels == 1 || channels == 2;
}

// Samples past the end of the file are silent, and so is compressed data that cannot be decoded:
// the result of the decode is not passed on, and the read still returns true.
bool MivoLosslessAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                 juce::int64 startSampleInFile, int numSamples)
{
    if (! isValid() || destChannels == nullptr || numDestChannels <= 0)
        return false;

    if (rawFormat)
        return readRaw (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);

    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    // The call above clears the part beyond the file's end and lowers numSamples by it, which
    // leaves zero or less when the read starts at or past the end.
    if (numSamples <= 0 || destChannels[0] == nullptr)
        return true;

    state.readIntoReaderChannels (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    return true;
}

bool MivoLosslessAudioFormatReader::readRaw (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                             juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    const int fileChannels = (int) numChannels;
    const int bytesPerFrame = 2 * fileChannels;
    // Held for the whole loop, because each chunk relies on the stream standing where the previous
    // one ended.
    const juce::ScopedLock sl (streamLock);

    // The 1 skips the header byte: in a stereo file, sample 10 starts at byte 4 * 10 + 1 = 41.
    if (! input->setPosition (bytesPerFrame * startSampleInFile + 1))
        return false;

    auto* const* dest = reinterpret_cast<float* const*> (destChannels);
    // A chunk holds whole frames only, 1440 in stereo or 2880 in mono, so no sample is split
    // between two reads.
    const int maxFramesPerChunk = 5760 / bytesPerFrame;
    juce::uint8 chunk[5760];

    while (numSamples > 0)
    {
        const int numFrames = juce::jmin (numSamples, maxFramesPerChunk);
        const int numBytes = numFrames * bytesPerFrame;
        const int numRead = juce::jmax (0, input->read (chunk, numBytes));

        // A short read leaves old bytes in the chunk; zeroing them turns the rest into silence
        // while the loop runs on to the requested length.
        if (numRead < numBytes)
            juce::zeromem (chunk + numRead, (size_t) (numBytes - numRead));

        convertRawFrames (chunk, fileChannels, dest, numDestChannels, startOffsetInDestBuffer, numFrames);
        startOffsetInDestBuffer += numFrames;
        numSamples -= numFrames;
    }

    return true;
}

//==============================================================================
MivoLosslessAudioFormatWriter::MivoLosslessAudioFormatWriter (juce::OutputStream* output, double rate, int channels)
    : juce::AudioFormatWriter (output, mlacFormatName, rate, (unsigned int) channels, 16)
{
    // write() takes its int pointers for float samples because of this flag.
    usesFloatingPointData = true;
    auto memory = std::make_unique<juce::MemoryOutputStream>();
    memory->preallocate (256);
    dataStream = std::move (memory);
    options = encoder.getOptions();
}

// Finishes the file if flush() was not called before; a failure at this point goes unreported. The
// data stream is closed before the temporary file object, which deletes the file, is let go.
MivoLosslessAudioFormatWriter::~MivoLosslessAudioFormatWriter()
{
    flush();
    dataStream.reset();
    tempFile.reset();
}

// Encodes or converts the samples into the data store; the output itself is not touched before
// flush(). A failure is final, as hasFailed makes every later write and flush return false.
// Writing after a successful flush fails too, since the store is gone by then.
bool MivoLosslessAudioFormatWriter::write (const int** samplesToWrite, int numSamples)
{
    if (hasFailed || dataStream == nullptr || samplesToWrite == nullptr || samplesToWrite[0] == nullptr)
        return false;

    isFlushed = false;

    const auto* left = reinterpret_cast<const float*> (samplesToWrite[0]);
    // A two-channel writer that gets only one channel writes it to both sides.
    const auto* right = numChannels > 1 && samplesToWrite[1] != nullptr ? reinterpret_cast<const float*> (samplesToWrite[1]) : left;
    const float* channels[2] = { left, right };

    if (! options.useCompression)
        return writeRaw (channels, numSamples);

    // The encoder adds to offsets as it goes, and flush() copies them into the header.
    if (! encoder.encode (channels, juce::jmin (2, (int) numChannels), numSamples, *dataStream, offsets))
    {
        hasFailed = true;
        return false;
    }

    return true;
}

bool MivoLosslessAudioFormatWriter::writeRaw (const float* const* channels, int numSamples)
{
    // The plain layout: interleaved little-endian words, read with a copy instead of a decoder.
    const int numFileChannels = juce::jmin (2, (int) numChannels);
    constexpr int chunkFrames = 2048;
    juce::int16 words[2][chunkFrames];
    juce::uint8 bytes[2 * 2 * chunkFrames];

    for (int start = 0; start < numSamples; start += chunkFrames)
    {
        const int n = juce::jmin (chunkFrames, numSamples - start);

        for (int c = 0; c < numFileChannels; ++c)
            encoder.convertToWords (channels[c] + start, words[c], n);

        auto* b = bytes;

        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < numFileChannels; ++c)
            {
                // Unsigned, so that the split into bytes is plain: -2 becomes 0xFFFE and is stored
                // as 0xFE, 0xFF.
                const auto w = (juce::uint16) words[c][i];
                *b++ = (juce::uint8) (w & 0xFF);
                *b++ = (juce::uint8) (w >> 8);
            }
        }

        const auto numBytes = (size_t) (b - bytes);

        if (! dataStream->write (bytes, numBytes))
        {
            hasFailed = true;
            return false;
        }

        // flush() compares this count with what it copies back from a temporary file.
        rawBytesWritten += (juce::int64) numBytes;
    }

    return true;
}

// Writes the header and then the collected data to the output, and returns true only when all of
// it arrived. Success ends the writer's work, since the stores are released; calling it again then
// just returns true.
bool MivoLosslessAudioFormatWriter::flush()
{
    if (isFlushed)
        return true;

    // A file whose data is incomplete must never look finished.
    if (hasFailed || dataStream == nullptr || output == nullptr)
        return false;

    const bool raw = ! options.useCompression;
    // Kept so that a failed copy can go back to this position.
    const auto startOfOutput = output->getPosition();

    if (raw)
    {
        // The plain layout's one-byte header names the channels: 0 stereo, 1 mono.
        if (! output->writeByte (numChannels > 1 ? 0 : 1))
            return false;
    }
    else
    {
        MlacHeader header (false, 0, sampleRate, (int) numChannels, 16, true, encoder.getBlockAmount());

        // Only now are the offsets complete. The loop relies on blockOffsets having room for every
        // entry of offsets.
        for (size_t i = 0; i < offsets.size(); ++i)
            header.blockOffsets[i] = offsets[i];

        if (! header.write (*output))
            return false;
    }

    bool copied = false;

    if (usesTemporaryFile)
    {
        // The file is read back through a second handle, so bytes still in this stream's buffer
        // have to reach it first.
        dataStream->flush();
        // The copy must have exactly this length; a temporary file that came out short counts as a
        // failure.
        const auto expected = raw ? rawBytesWritten : (juce::int64) encoder.getBytesWritten();
        juce::FileInputStream in (tempFile->getFile());
        copied = in.openedOk() && output->writeFromInputStream (in, expected) == expected;
    }
    else if (auto* memory = dynamic_cast<juce::MemoryOutputStream*> (dataStream.get()))
    {
        copied = output->write (memory->getData(), memory->getDataSize());
    }

    output->flush();

    // A file stream buffers its writes, so an error may show only once it is flushed. That is why
    // the status is checked after the flush and not after the write.
    if (auto* fileOut = dynamic_cast<juce::FileOutputStream*> (output))
        copied = copied && fileOut->getStatus().wasOk();

    if (! copied)
    {
        // Leave the output where it was so a later flush can try again.
        output->setPosition (startOfOutput);
        return false;
    }

    isFlushed = true;
    dataStream.reset();
    tempFile.reset();
    return true;
}

// Chooses the store by the expected size, counted as four bytes per sample and channel. Above the
// limit the data moves to a temporary file; below it a third is reserved in memory, so 48000
// stereo samples count as 384000 bytes and reserve 128000. Does nothing once a temporary file is
// in use.
void MivoLosslessAudioFormatWriter::preallocate (juce::int64 numSamples)
{
    auto* memory = dynamic_cast<juce::MemoryOutputStream*> (dataStream.get());

    if (memory == nullptr || usesTemporaryFile)
        return;

    const auto bytes = numSamples * (juce::int64) numChannels * 4;

    if (bytes > (juce::int64) 0x120000002LL)
        switchToTemporaryFile();
    else if (bytes > 0)
        memory->preallocate ((size_t) (bytes / 3));
}

void MivoLosslessAudioFormatWriter::switchToTemporaryFile()
{
    // Next to the output file, or in the system's temporary folder: never the working directory.
    if (auto* fileOut = dynamic_cast<juce::FileOutputStream*> (output))
        tempFile = std::make_unique<juce::TemporaryFile> (fileOut->getFile(), juce::TemporaryFile::putNumbersInBrackets);
    else
        tempFile = std::make_unique<juce::TemporaryFile> (juce::String(), juce::TemporaryFile::putNumbersInBrackets);

    auto fileStream = std::make_unique<juce::FileOutputStream> (tempFile->getFile(), 16384);

    // If the file cannot be opened, the data stays in the memory stream and writing goes on as
    // before.
    if (! fileStream->openedOk())
    {
        tempFile.reset();
        return;
    }

    // Keep what was already encoded.
    if (auto* memory = dynamic_cast<juce::MemoryOutputStream*> (dataStream.get()))
        if (memory->getDataSize() > 0 && ! fileStream->write (memory->getData(), memory->getDataSize()))
            hasFailed = true;

    // This frees the memory stream, so it has to come after the copy above.
    dataStream = std::move (fileStream);
    usesTemporaryFile = true;
}

//==============================================================================
MivoLosslessAudioFormat::MivoLosslessAudioFormat()
    : juce::AudioFormat (mlacFormatName, juce::StringArray { ".mlac", ".ch1", ".ch2", ".ch3", ".ch4", ".ch5" })
{
}

MivoLosslessAudioFormat::~MivoLosslessAudioFormat() = default;

// Accepts ".mlac", or ".ch" followed by at least one digit and at most one lower-case letter:
// ".ch1", ".ch12" and ".ch3b" pass, while ".ch", ".chx" and ".ch3ab" do not. The comparison is
// case-sensitive.
bool MivoLosslessAudioFormat::canHandleFile (const juce::File& file)
{
    const auto extension = file.getFileExtension();

    if (extension == ".mlac")
        return true;

    if (! extension.startsWith (".ch"))
        return false;

    const auto rest = extension.substring (3);
    int i = 0;

    while (i < rest.length() && juce::CharacterFunctions::isDigit (rest[i]))
        ++i;

    if (i == 0)
        return false;

    if (i == rest.length())
        return true;

    return i == rest.length() - 1 && rest[i] >= 'a' && rest[i] <= 'z';
}

juce::Array<int> MivoLosslessAudioFormat::getPossibleSampleRates()
{
    return { 11025, 22050, 32000, 44100, 48000, 88200, 96000 };
}

juce::Array<int> MivoLosslessAudioFormat::getPossibleBitDepths()
{
    return { 16 };
}

// On success the reader owns the stream. On failure the stream is deleted only if the caller asked
// for it, and otherwise stays with the caller.
juce::AudioFormatReader* MivoLosslessAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<MivoLosslessAudioFormatReader> (sourceStream);

    if (reader->isValid())
        return reader.release();

    // The reader's destructor deletes its input, so the stream is taken away first; else it would
    // be deleted against the caller's wish, or twice.
    reader->input = nullptr;

    if (deleteStreamIfOpeningFails)
        delete sourceStream;

    return nullptr;
}

juce::MemoryMappedAudioFormatReader* MivoLosslessAudioFormat::createMemoryMappedReader (const juce::File& file)
{
    return createMemoryMappedReader (file.createInputStream().release());
}

// Takes ownership of the stream in every case. An ordinary reader is opened first to parse the
// header, and its details then describe the mapped one.
juce::MemoryMappedAudioFormatReader* MivoLosslessAudioFormat::createMemoryMappedReader (juce::FileInputStream* fin)
{
    if (fin == nullptr)
        return nullptr;

    // Fetched before the stream is handed over, because a failed opening deletes it.
    const auto file = fin->getFile();
    std::unique_ptr<juce::AudioFormatReader> details (createReaderFor (fin, true));

    if (details == nullptr)
        return nullptr;

    // The ordinary reader is destroyed on return, so the mapped one must not hold on to the
    // reference.
    return new MlacMemoryMappedAudioFormatReader (file, *details, details->lengthInSamples);
}

// The bit depth, metadata and quality arguments are ignored: a file is always written with 16
// bits. The writer owns the stream once it is made; when null is returned, the stream stays with
// the caller.
juce::AudioFormatWriter* MivoLosslessAudioFormat::createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                                                   unsigned int numberOfChannels, int, const juce::StringPairArray&, int)
{
    if (streamToWriteTo == nullptr || numberOfChannels < 1 || numberOfChannels > 2)
        return nullptr;

    return new MivoLosslessAudioFormatWriter (streamToWriteTo, sampleRateToUse, (int) numberOfChannels);
}

//==============================================================================
double loadFileAndMeasureSpeed (juce::AudioBuffer<float>& buffer, const juce::File& file)
{
    // Failures in this function are thrown as juce::String, so a caller has to catch that type.
    if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.existsAsFile())
        throw juce::String ("File " + file.getFullPathName() + " does not exist");

    // The whole file is loaded before the clock starts, so the measured time covers decoding and
    // not the disk.
    juce::MemoryBlock data;
    file.loadFileAsData (data);

    juce::AudioFormatManager manager;
    mivo::CheckedFlacAudioFormat::registerBasicFormats (manager);

    // The memory stream does not copy the data, so the block must outlive the reader; being
    // declared earlier, it is destroyed later.
    std::unique_ptr<juce::AudioFormatReader> reader (
        manager.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, false)));

    if (reader == nullptr)
        throw juce::String ("File " + file.getFileName() + " can not be opened");

    // The length is what the header says: an uncompressed file cannot hold more frames than its
    // bytes carry, and no buffer is sized past an int.
    auto length = reader->lengthInSamples;
    const auto name = reader->getFormatName();

    if (name == "WAV file" || name == "AIFF file")
    {
        // 16-bit stereo takes 4 bytes a frame, so a file of 4000 bytes is cut to at most 1000
        // frames whatever its header says. Both lower limits of 1 keep the division valid for odd
        // headers.
        const auto frameBytes = (juce::int64) reader->numChannels * juce::jmax (1, (int) reader->bitsPerSample / 8);
        length = juce::jmin (length, (juce::int64) data.getSize() / juce::jmax<juce::int64> (1, frameBytes));
    }

    // Everything below casts the length to int, so this check has to come first. It also keeps the
    // product of length and channels further down within 64 bits.
    if (length < 0 || length > std::numeric_limits<int>::max() || reader->numChannels < 1 || reader->numChannels > 64)
        throw juce::String ("File " + file.getFileName() + " can not be opened");

    // A compressed header's length is a claim too: even silence takes a few bytes per block of a
    // FLAC or Vorbis stream, so a claim far beyond the file's bytes is a broken file, and no file
    // is loaded into more memory than the limit, whatever it holds.
    constexpr juce::int64 maxFramesPerFileByte = 8192;
    // Counted over all channels: 268435456 samples, which is 134217728 frames in stereo.
    constexpr juce::int64 maxLoadedSamples = (juce::int64) 1 << 28;

    // By this measure a file of 1000 bytes may claim up to 8192000 frames.
    if (length > (juce::int64) data.getSize() * maxFramesPerFileByte)
        throw juce::String ("File " + file.getFileName() + " can not be opened: its header claims more audio than the file holds");

    if (length * (juce::int64) reader->numChannels > maxLoadedSamples)
        throw juce::String ("File " + file.getFileName() + " can not be opened: it holds more audio than can be loaded at once");

    buffer.setSize ((int) reader->numChannels, (int) length);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    reader->read (&buffer, 0, (int) length, 0, true, true);
    // The lower limit avoids a division by zero when a short file decodes faster than the clock
    // can tell.
    const auto seconds = juce::jmax (1.0e-6, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);

    // Seconds of audio per second of work: 10 seconds decoded in 0.05 give 200.
    return ((double) length / reader->sampleRate) / seconds;
}
//==============================================================================
#if defined (__x86_64__) || defined (__i386__)
namespace
{
// The two factors of the portable conversion for the usual shifts, known when compiling: scaling by a power
// of two is exact, so these equal the ldexp results.
struct ConversionFactors
{
    constexpr ConversionFactors()
    {
        // Covers shifts 0 to 15; the largest, 1 << 30, still fits an int. At shift 0 the two
        // factors add up to about 1/32767, so word 32767 comes out at about 1.0, and each further
        // shift halves both.
        for (int i = 0; i < 16; ++i)
        {
            high[i] = 1.0f / (float) (1 << (15 + i));
            low[i] = (float) (1.0 / 32767.0 - 1.0 / 32768.0) / (float) (1 << i);
        }
    }

    float high[16] {}, low[16] {};
};

constexpr ConversionFactors conversionFactors;

// The same two products and sum as the portable conversion, sixteen words at a time; written to dest, or added to
// what it holds (one pass where a conversion and a mix take two).
template <bool addToDest>
__attribute__ ((target ("avx2"))) int wordsToFloatAvx2 (const juce::int16* source, float* dest, int numSamples, float high, float low) noexcept
{
    const auto highs = _mm256_set1_ps (high);
    const auto lows = _mm256_set1_ps (low);
    int i = 0;

    // Takes full groups of sixteen only and returns how many words it did: of 100 it does 96, and
    // the caller converts the last 4. Source and dest need no alignment.
    for (; i + 16 <= numSamples; i += 16)
    {
        const auto f1 = _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i))));
        const auto f2 = _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i + 8))));
        // The products are formed apart and then added so that they round as in the portable code.
        // Merging the factors into one could change the last bit, and results would then depend on
        // the processor.
        auto v1 = _mm256_add_ps (_mm256_mul_ps (f1, highs), _mm256_mul_ps (f1, lows));
        auto v2 = _mm256_add_ps (_mm256_mul_ps (f2, highs), _mm256_mul_ps (f2, lows));

        if constexpr (addToDest)
        {
            v1 = _mm256_add_ps (_mm256_loadu_ps (dest + i), v1);
            v2 = _mm256_add_ps (_mm256_loadu_ps (dest + i + 8), v2);
        }

        _mm256_storeu_ps (dest + i, v1);
        _mm256_storeu_ps (dest + i + 8, v2);
    }

    return i;
}
} // namespace
#endif

namespace
{
/** Words to floats, written or added: the AVX2 kernel where the path asks for it and the processor has it, the
    portable one for the rest. */
template <bool addToDest>
void wordsToFloatWith (BitCompressors::UnpackPath path, const juce::int16* source, float* dest, int numSamples, int shift) noexcept
{
    using namespace BitCompressors;
    // Stays 0 where the AVX2 branch is not built or not taken, and the portable code then does all
    // the words.
    int done = 0;

   #if defined (__x86_64__) || defined (__i386__)
    // The shift check keeps the table index in range; shifts from 16 on go to the portable code.
    // Comparing with the best path first spares the availability check in the usual case, and that
    // check keeps a path the processor lacks from being run.
    if (path == UnpackPath::avx2 && numSamples >= 16 && juce::isPositiveAndBelow (shift, 16)
        && (path == getBestUnpackPath() || isUnpackPathAvailable (path)))
    {
        const auto high = conversionFactors.high[shift], low = conversionFactors.low[shift];
        done = wordsToFloatAvx2<addToDest> (source, dest, numSamples, high, low);
    }
   #endif

    // Continues where the kernel stopped, with the same shift; both use the same formula, so the
    // seam cannot be heard.
    if (done < numSamples)
        mivo::wordsToFloat<addToDest> (source + done, dest + done, numSamples - done, shift);
}
} // namespace

// Adds to what dest holds, so dest must be filled beforehand.
void BitCompressors::addWordsAsFloatWith (UnpackPath path, const juce::int16* source, float* dest, int numSamples, int shift) noexcept
{
    wordsToFloatWith<true> (path, source, dest, numSamples, shift);
}

// Overwrites dest, which may hold anything before the call.
void BitCompressors::convertWordsToFloatWith (UnpackPath path, const juce::int16* source, float* dest, int numSamples, int shift) noexcept
{
    wordsToFloatWith<false> (path, source, dest, numSamples, shift);
}

} // namespace mlac
