/*
 * Delivers mlac audio from a memory-mapped file, and from sections of either a mapped or a
 * streamed reader. Raw files are read by plain address or position arithmetic and converted by
 * rawToWords; compressed ones go through an MlacDecodingState, which needs an input and the place
 * of the frames in it. The mapped reader must have a section mapped before it can deliver
 * anything, and each new compressed mapping invalidates streams over the old one. Section readers
 * therefore hold decoding states of their own and compare a map generation before they use them
 * again.
 */
#include "codec/MlacMemoryMapped.h"
#include "codec/BitUnpacking.h"
#include "codec/PositionalInput.h"
#include "codec/UncachedStores.h"

#include <cstring>

#if JUCE_USE_SSE_INTRINSICS
 #include <immintrin.h>
#endif

namespace mlac
{
namespace
{
#if defined (__x86_64__) || defined (__i386__)
/** The split below, sixteen frames at a time where the processor has the wide vectors: a byte shuffle puts each
    half-lane's four left words before its four right ones, a qword permute makes a lane of eight of each, and the
    halves are stored as they are (past the cache on the same terms as below). */
__attribute__ ((target ("avx2"))) int splitStereoWordsAvx2 (const juce::uint8* source, juce::int16* left, juce::int16* right,
                                                             int numFrames, bool pastCache) noexcept
{
    // One load holds eight frames, L0 R0 to L7 R7. The shuffle turns it into L0-3 R0-3 | L4-7
    // R4-7, and the permute 0xd8 takes the qwords in the order 0, 2, 1, 3, so the low half ends up
    // as L0-7 and the high half as R0-7.
    const auto gather = _mm256_setr_epi8 (0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,
                                          0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    int i = 0;

    // Streaming stores fault on addresses that are not 16-byte aligned, so the caller must have
    // checked both channels. Each round moves them on by 32 bytes, which keeps the alignment.
    if (pastCache)
    {
        for (; i + 16 <= numFrames; i += 16)
        {
            const auto a = _mm256_permute4x64_epi64 (_mm256_shuffle_epi8 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + 4 * i)), gather), 0xd8);
            const auto b = _mm256_permute4x64_epi64 (_mm256_shuffle_epi8 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + 4 * i + 32)), gather), 0xd8);
            _mm_stream_si128 (reinterpret_cast<__m128i*> (left + i), _mm256_castsi256_si128 (a));
            _mm_stream_si128 (reinterpret_cast<__m128i*> (right + i), _mm256_extracti128_si256 (a, 1));
            _mm_stream_si128 (reinterpret_cast<__m128i*> (left + i + 8), _mm256_castsi256_si128 (b));
            _mm_stream_si128 (reinterpret_cast<__m128i*> (right + i + 8), _mm256_extracti128_si256 (b, 1));
        }

        // Streamed stores are weakly ordered. The fence puts them before any later store, such as
        // one that tells another thread the samples are there.
        _mm_sfence();
        return i;
    }

    for (; i + 16 <= numFrames; i += 16)
    {
        const auto a = _mm256_permute4x64_epi64 (_mm256_shuffle_epi8 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + 4 * i)), gather), 0xd8);
        const auto b = _mm256_permute4x64_epi64 (_mm256_shuffle_epi8 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + 4 * i + 32)), gather), 0xd8);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (left + i), _mm256_castsi256_si128 (a));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (right + i), _mm256_extracti128_si256 (a, 1));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (left + i + 8), _mm256_castsi256_si128 (b));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (right + i + 8), _mm256_extracti128_si256 (b, 1));
    }

    return i;
}

// The function above is built for AVX2 whatever the build's own target is, so it may run only
// after this check; other processors would stop at an illegal instruction. The result is fixed
// once, at static initialisation.
const bool hasWideVectors = BitCompressors::isUnpackPathAvailable (BitCompressors::UnpackPath::avx2);
#endif

/** Interleaved little-endian stereo words into two channels, eight frames at a time (sixteen with wide vectors);
    returns the frames done. */
int splitStereoWords (const juce::uint8* source, juce::int16* left, juce::int16* right, int numFrames) noexcept
{
    int i = 0;

   #if JUCE_USE_SSE_INTRINSICS
    // A stream buffer's run goes past the cache (see copyWordsPastCache) when both channels line up for it.
    const bool pastCache = numFrames >= minWordsPastCache && ((reinterpret_cast<std::uintptr_t> (left) | reinterpret_cast<std::uintptr_t> (right)) & 15) == 0;

   #if defined (__x86_64__) || defined (__i386__)
    // Sixteen frames keep both channels' alignment, so the run's rest goes on below on the same terms.
    if (hasWideVectors)
    {
        // With 30 frames this does 16, the eight-frame loop below does 8 more, and the last 6 are
        // left to the caller.
        i = splitStereoWordsAvx2 (source, left, right, numFrames, pastCache);

        if (i == numFrames)
            return i;
    }
   #endif

    if (pastCache)
    {
        for (; i + 8 <= numFrames; i += 8)
        {
            // A frame with left -2 and right 3 is the lane 0x0003FFFE. Shifting left and then
            // arithmetically right by 16 gives -2 with its sign, and the right shift alone gives
            // 3.
            const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + 4 * i));
            const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + 4 * i + 16));
            _mm_stream_si128 (reinterpret_cast<__m128i*> (left + i),
                              _mm_packs_epi32 (_mm_srai_epi32 (_mm_slli_epi32 (a, 16), 16), _mm_srai_epi32 (_mm_slli_epi32 (b, 16), 16)));
            _mm_stream_si128 (reinterpret_cast<__m128i*> (right + i), _mm_packs_epi32 (_mm_srai_epi32 (a, 16), _mm_srai_epi32 (b, 16)));
        }

        _mm_sfence();
        return i;
    }

    for (; i + 8 <= numFrames; i += 8)
    {
        const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + 4 * i));
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + 4 * i + 16));

        // Each 32-bit lane holds a frame: left in its low half, right in its high half; the packs cannot saturate.
        const auto l = _mm_packs_epi32 (_mm_srai_epi32 (_mm_slli_epi32 (a, 16), 16), _mm_srai_epi32 (_mm_slli_epi32 (b, 16), 16));
        const auto r = _mm_packs_epi32 (_mm_srai_epi32 (a, 16), _mm_srai_epi32 (b, 16));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (left + i), l);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (right + i), r);
    }
   #else
    // Without the vector code the result is 0, and the caller's scalar loop converts every frame.
    juce::ignoreUnused (source, left, right, numFrames);
   #endif

    return i;
}

// Converts interleaved 16-bit little-endian frames to the target's own sample type. The source
// must hold 2 * numFileChannels * numFrames bytes and needs no alignment. The two common layouts
// have short cuts; the general loop at the end handles the rest, including float targets.
void rawToWords (const juce::uint8* source, int numFileChannels, mivo::SampleBuffer& target, int targetOffset, int numFrames)
{
    // The refills' common case, once per stream buffer: a stereo file into stereo words, or a mono one.
    if (! target.isFloatingPoint() && numFileChannels == 2 && target.getNumChannels() == 2)
    {
        auto* l = static_cast<juce::int16*> (target.getWritePointer (0, targetOffset));
        auto* r = static_cast<juce::int16*> (target.getWritePointer (1, targetOffset));
        const int done = splitStereoWords (source, l, r, numFrames);
        const auto* s = source + 4 * done;

        // Takes the frames that did not fill a vector. Building each word from its bytes gives the
        // right value on either byte order.
        for (int i = done; i < numFrames; ++i, s += 4)
        {
            l[i] = (juce::int16) (s[0] | (s[1] << 8));
            r[i] = (juce::int16) (s[2] | (s[3] << 8));
        }

        return;
    }

   #if JUCE_LITTLE_ENDIAN
    // The file's bytes are already native words here, so they can be copied whole. A mono file is
    // repeated in each target channel.
    if (! target.isFloatingPoint() && numFileChannels == 1)
    {
        for (int c = 0; c < target.getNumChannels(); ++c)
            std::memcpy (target.getWritePointer (c, targetOffset), source, sizeof (juce::int16) * (size_t) numFrames);

        return;
    }
   #endif

    for (int c = 0; c < target.getNumChannels(); ++c)
    {
        // Target channels beyond the file's take its last channel, so a mono file fills both sides
        // of a stereo target. A mono target gets just the first channel of a stereo file.
        const int fileChannel = juce::jmin (c, numFileChannels - 1);
        const auto* s = source + 2 * fileChannel;

        if (target.isFloatingPoint())
        {
            auto* d = static_cast<float*> (target.getWritePointer (c, targetOffset));

            // The cast to a signed word must come before the one to float: the bytes FF FF would
            // otherwise give 65535 instead of -1. Full scale maps -32768 to -1.0 and 16384 to 0.5.
            for (int i = 0; i < numFrames; ++i, s += 2 * numFileChannels)
                d[i] = (float) (juce::int16) (s[0] | (s[1] << 8)) * (1.0f / 32768.0f);
        }
        else
        {
            auto* d = static_cast<juce::int16*> (target.getWritePointer (c, targetOffset));

            for (int i = 0; i < numFrames; ++i, s += 2 * numFileChannels)
                d[i] = (juce::int16) (s[0] | (s[1] << 8));
        }
    }
}
} // namespace

//==============================================================================
MlacMemoryMappedAudioFormatReader::MlacMemoryMappedAudioFormatReader (const juce::File& f, const juce::AudioFormatReader& details,
                                                                      juce::int64 length)
    : juce::MemoryMappedAudioFormatReader (f, details, 0, length, 1),
      state (nullptr, MlacHeader (f))
{
    // An invalid header is not reported here; mapSectionOfFile refuses to map such a file.
    rawFormat = state.getHeader().isValid && state.getHeader().isOldFormat;
    fileSize = f.getSize();
    state.offsetsFromHeaderEnd = true;

    if (rawFormat)
    {
        // Gives the base class what it needs to turn samples into file positions: 16-bit frames
        // that start after the version byte. In a stereo file sample 100 lies at byte 1 + 4 * 100
        // = 401.
        bytesPerFrame = 2 * (int) numChannels;
        dataChunkStart = 1;
        dataLength = fileSize - 1;
    }
}

MlacMemoryMappedAudioFormatReader::~MlacMemoryMappedAudioFormatReader()
{
    // The state points at the mapped stream, so it lets go before the stream is freed. The map
    // itself belongs to the base class and outlives both.
    state.input = nullptr;
    mappedStream.reset();
}

const juce::uint8* MlacMemoryMappedAudioFormatReader::getRawFramePointer (juce::int64 sample) const noexcept
{
    if (map == nullptr || ! rawFormat)
        return nullptr;

    const auto pos = sampleToFilePos (sample);

    // The whole frame has to lie inside the map, not just its first byte. A caller that gets
    // pointers for the first and the last frame of a run can read everything between them.
    if (pos < map->getRange().getStart() || pos + bytesPerFrame > map->getRange().getEnd())
        return nullptr;

    return static_cast<const juce::uint8*> (sampleToPointer (sample));
}

// Maps the bytes needed for the given samples. Raw files leave the arithmetic to the base class.
// For compressed files the range is widened to whole frames, and the previous map is dropped
// first, so a failed call leaves nothing mapped.
bool MlacMemoryMappedAudioFormatReader::mapSectionOfFile (juce::Range<juce::int64> samplesToMap)
{
    if (! state.getHeader().isValid)
        return false;

    if (rawFormat)
    {
        dataChunkStart = 1;
        dataLength = fileSize - 1;
        const bool ok = juce::MemoryMappedAudioFormatReader::mapSectionOfFile (samplesToMap);
        mappedBytes = map != nullptr ? map->getRange() : juce::Range<juce::int64>();
        return ok && map != nullptr && map->getSize() > 0;
    }

    const auto& header = state.getHeader();
    // Frame offsets count from the end of the header, so the header size is added to get a file
    // position.
    dataChunkStart = header.blockAmount > 0 ? (juce::int64) header.headerSize + header.blockOffsets[0] : 0;
    dataLength = fileSize - dataChunkStart;

    const auto first = juce::jmax ((juce::int64) 0, samplesToMap.getStart());
    const auto firstFrame = first >> 12;

    // Taken down from user to owner: the state reads from the stream, and the stream reads the
    // map's memory without a copy.
    state.input = nullptr;
    state.invalidate();
    mappedStream.reset();
    map.reset();
    mappedBytes = {};
    mappedSection = {};
    // Counted before the early returns below, so section readers notice that their old streams are
    // gone even when no new map follows.
    ++mapGeneration;

    if (firstFrame >= (juce::int64) header.blockAmount)
        return false;

    const auto b = (juce::int64) header.getOffsetForReadPosition (first, true);
    const auto endSample = samplesToMap.getEnd();
    // For a section end of 5000, which lies in frame 1, the bytes stop where frame 2 begins. A
    // lookup result of 0 means there is no next frame and keeps the end of the file.
    juce::int64 e = fileSize;

    // An end inside the file stops after the frame that holds it; the last frame runs to the end of the file.
    if (endSample < lengthInSamples)
        if (auto next = header.getOffsetForNextBlock (juce::jmax ((juce::int64) 0, endSample)))
            e = next;

    // Offsets from a damaged table can run backwards or past the file. The limits turn those cases
    // into an empty range, which is refused below.
    const juce::Range<juce::int64> byteRange (b, juce::jmax (b, juce::jmin (fileSize, juce::jmax (b, e))));

    if (byteRange.isEmpty())
        return false;

    map = std::make_unique<juce::MemoryMappedFile> (file, byteRange, juce::MemoryMappedFile::readOnly);

    // A map shorter than the range is refused too, as the stream below is given the full length
    // and would run over its end.
    if (map->getData() == nullptr || map->getSize() == 0 || map->getRange().getEnd() < byteRange.getEnd())
    {
        map.reset();
        return false;
    }

    mappedBytes = byteRange;
    // A map starts on a page boundary at or before the wanted byte. With pages of 4096 bytes, a
    // range from byte 5000 is mapped from 4096, and 904 bytes are skipped.
    const auto skip = (size_t) (byteRange.getStart() - map->getRange().getStart());
    mappedStream = std::make_unique<juce::MemoryInputStream> (static_cast<const char*> (map->getData()) + skip,
                                                              (size_t) byteRange.getLength(), false);

    // Decoding starts at a frame boundary, so the section does too: a request from sample 5000 is
    // recorded as starting at 4096. The end is not rounded up.
    mappedSection = { firstFrame * MlacHeader::samplesPerFrame, juce::jmin (endSample, lengthInSamples) };

    state.input = mappedStream.get();
    state.offsetsFromHeaderEnd = false;
    // Makes the first mapped frame lie at position 0 of the stream. If it has offset 900 and the
    // next one 1400, the base is -900 and the next frame is found at 500.
    state.frameBase = -(juce::int64) header.blockOffsets[(size_t) firstFrame];
    state.invalidate();
    return true;
}

std::unique_ptr<juce::MemoryInputStream> MlacMemoryMappedAudioFormatReader::createMappedStream() const
{
    if (mappedStream == nullptr)
        return {};

    // Shares the mapped bytes but has its own read position, so its user does not disturb the
    // reader's state. It must not be used after the next mapping.
    return std::make_unique<juce::MemoryInputStream> (mappedStream->getData(), mappedStream->getDataSize(), false);
}

bool MlacMemoryMappedAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                     juce::int64 startSampleInFile, int numSamples)
{
    if (map == nullptr || destChannels == nullptr || numDestChannels <= 0)
        return false;

    // Zeroes what lies beyond the file's length and shortens numSamples to what remains, possibly
    // to nothing.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    if (rawFormat)
    {
        // The run must lie wholly inside the mapped section, since the loop below reads the map
        // without further checks.
        if (! mappedSection.contains (juce::Range<juce::int64> (startSampleInFile, startSampleInFile + numSamples)))
            return false;

        const auto* source = static_cast<const juce::uint8*> (sampleToPointer (startSampleInFile));
        const int fileChannels = (int) numChannels;
        auto* const* dest = reinterpret_cast<float* const*> (destChannels);

        for (int c = 0; c < numDestChannels; ++c)
        {
            if (dest[c] == nullptr)
                continue;

            auto* d = dest[c] + startOffsetInDestBuffer;

            // Channels the file lacks are silent here, unlike in rawToWords, which repeats the
            // last one.
            if (c >= fileChannels)
            {
                juce::FloatVectorOperations::clear (d, numSamples);
                continue;
            }

            const auto* s = source + 2 * c;

            for (int i = 0; i < numSamples; ++i, s += bytesPerFrame)
                d[i] = (float) (juce::int16) (s[0] | (s[1] << 8)) * (1.0f / 32768.0f);
        }

        return true;
    }

    if (destChannels[0] == nullptr)
        return true;

    state.readIntoReaderChannels (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    return true;
}

//==============================================================================
MlacSubSectionReader::MlacSubSectionReader (juce::AudioFormatReader* source, juce::int64 startSample, juce::int64 numSamples)
    : juce::AudioFormatReader (nullptr, source != nullptr ? source->getFormatName() : juce::String ("MLAC")),
      start (startSample)
{
    if (source != nullptr)
    {
        sampleRate = source->sampleRate;
        bitsPerSample = source->bitsPerSample;
        numChannels = source->numChannels;
        usesFloatingPointData = source->usesFloatingPointData;

        // Only these two kinds of reader have a decoding state to build on. With any other source,
        // or none, sourceState stays null and the read methods return false.
        if ((memorySource = dynamic_cast<MlacMemoryMappedAudioFormatReader*> (source)) != nullptr)
        {
            sourceState = &memorySource->getDecodingState();
            rawFormat = memorySource->isRawFormat();
        }
        else if ((streamSource = dynamic_cast<MivoLosslessAudioFormatReader*> (source)) != nullptr)
        {
            sourceState = &streamSource->getDecodingState();
            rawFormat = streamSource->isRawFormat();
            positionalSource = asPositionalInput (sourceState->input);
        }

        if (sourceState != nullptr)
            length = juce::jmin (numSamples, juce::jmax ((juce::int64) 0, source->lengthInSamples - startSample));
    }

    lengthInSamples = length;
}

// Gives the section a decoding position of its own, built on first use from the source's state.
// The result is null while a mapped source has nothing mapped.
MlacDecodingState* MlacSubSectionReader::getOwnState()
{
    if (memorySource != nullptr)
    {
        if (! memorySource->isMapped())
            return nullptr;

        if (ownState == nullptr || ownStateGeneration != memorySource->getMapGeneration())
        {
            // The old state goes first because it points at ownStream, which the next line
            // replaces.
            ownState.reset();
            ownStream = memorySource->createMappedStream();
            ownState = std::make_unique<MlacDecodingState> (ownStream.get(), *sourceState);
            ownStateGeneration = memorySource->getMapGeneration();
        }
    }
    else if (ownState == nullptr)
    {
        // A plain stream cannot be shared without its lock; the state takes it around every frame.
        ownState = std::make_unique<MlacDecodingState> (sourceState->input, *sourceState);
    }

    // Copied on each call, so a later change of the source's setting reaches states that already
    // exist.
    ownState->floatOutput = sourceState->floatOutput;
    return ownState.get();
}

bool MlacSubSectionReader::canReadOnAnyThread() const noexcept
{
    // True just for streamed sources whose input can be read at given positions, as threads then
    // share no read position. Sections of a mapped source answer false.
    return positionalSource != nullptr;
}

// Finds or builds a decoding state that belongs to the calling thread, so several threads can
// decode one section without sharing a state. The result stays valid until this thread gives the
// slot to another source.
MlacDecodingState* MlacSubSectionReader::getThreadState()
{
    if (! canReadOnAnyThread())
        return nullptr;

    // A few sources per thread. A slot is known by the source's state and header: a header stays alive while
    // a slot holds it, so a new source at an old address never finds the old slot.
    struct Slot
    {
        const MlacDecodingState* source = nullptr;
        const MlacHeader* header = nullptr;
        std::unique_ptr<MlacDecodingState> state;
    };

    constexpr int numSlots = 4;
    // The slots belong to the thread, not to this reader, so sections of the same source share a
    // state on each thread.
    thread_local Slot slots[numSlots];
    thread_local int nextSlot = 0;
    Slot* slot = nullptr;

    for (auto& candidate : slots)
        if (candidate.state != nullptr && candidate.source == sourceState && candidate.header == sourceState->header.get())
            slot = &candidate;

    if (slot == nullptr)
    {
        // Slots are reused in turn: a fifth source takes the first slot, and the state there is
        // built anew if its source comes back.
        slot = &slots[nextSlot];
        nextSlot = (nextSlot + 1) % numSlots;
        slot->state = std::make_unique<MlacDecodingState> (sourceState->input, *sourceState);
        slot->source = sourceState;
        slot->header = sourceState->header.get();
    }

    // A slot can be older than the source's present input, so the pointer is renewed each time.
    slot->state->input = sourceState->input;
    slot->state->floatOutput = sourceState->floatOutput;
    return slot->state.get();
}

bool MlacSubSectionReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                        juce::int64 startSampleInFile, int numSamples)
{
    if (sourceState == nullptr)
        return false;

    if (destChannels != nullptr)
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, length);

    if (numSamples <= 0)
        return true;

    auto* source = memorySource != nullptr ? static_cast<juce::AudioFormatReader*> (memorySource) : streamSource;

    // Raw data is read without state (from the map, or from the stream under its lock).
    if (rawFormat)
        return source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile + start, numSamples);

    if (destChannels == nullptr || numDestChannels <= 0)
        return false;

    auto* state = getOwnState();

    if (state == nullptr)
        return false;

    if (destChannels[0] != nullptr)
        state->readIntoReaderChannels (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile + start, numSamples);

    return true;
}

void MlacSubSectionReader::readMaxLevels (juce::int64 startSample, juce::int64 numSamples,
                                          juce::Range<float>* results, int numChannelsToRead)
{
    // Keeps the request inside the section; one that starts past the end is left with no samples.
    startSample = juce::jmax ((juce::int64) 0, startSample);
    numSamples = juce::jmax ((juce::int64) 0, juce::jmin (numSamples, length - startSample));

    if (sourceState == nullptr)
    {
        for (int i = 0; i < numChannelsToRead; ++i)
            results[i] = {};

        return;
    }

    // Through this reader's own state, so levels can be read while other sections of the source decode.
    juce::AudioFormatReader::readMaxLevels (startSample, numSamples, results, numChannelsToRead);
}

// Fills part of the target from the section, with silence where the section or the file has no
// samples. Raw data is converted from the map, from positional reads or from the locked stream, in
// that order of preference; compressed data is decoded by a state chosen through onThisThread.
bool MlacSubSectionReader::readIntoSampleBuffer (mivo::SampleBuffer& target, int numChannelsToFill, int targetOffset,
                                                 juce::int64 startSample, int numSamples, bool onThisThread,
                                                 MlacDecodedFrame* kept)
{
    if (sourceState == nullptr || targetOffset < 0)
        return false;

    numSamples = juce::jmin (numSamples, target.getNumSamples() - targetOffset);

    if (numSamples <= 0)
        return true;

    // Past the end of the section there is silence.
    if (startSample + numSamples > length)
    {
        // In a section of 1000 samples, a request for 256 from 900 has 100 available, and the
        // other 156 are cleared.
        const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, length - startSample);
        target.clear (targetOffset + available, numSamples - available);
        numSamples = available;
    }

    auto fileStart = startSample + start;

    // Before the start of the file there is silence too.
    if (fileStart < 0)
    {
        // If the section starts at -50, a read of 256 from its beginning clears 50 samples and
        // goes on with 206 from sample 0 of the file.
        const auto numBefore = (int) juce::jmin ((juce::int64) numSamples, -fileStart);
        target.clear (targetOffset, numBefore);
        targetOffset += numBefore;
        numSamples -= numBefore;
        fileStart += numBefore;
    }

    if (numSamples <= 0)
        return true;

    const int fileChannels = (int) numChannels;

    if (rawFormat)
    {
        const int bytesPerFrame = 2 * fileChannels;

        if (memorySource != nullptr)
        {
            const auto* first = memorySource->getRawFramePointer (fileStart);
            const auto* last = memorySource->getRawFramePointer (fileStart + numSamples - 1);

            // Part of the run is not mapped, so the whole of it becomes silence and the caller is
            // told.
            if (first == nullptr || last == nullptr)
            {
                target.clear (targetOffset, numSamples);
                return false;
            }

            rawToWords (first, fileChannels, target, targetOffset, numSamples);
            return true;
        }

        auto* input = sourceState->input;

        // A file read at positions needs no lock: sections of one monolith stream side by side.
        if (auto* positional = positionalSource)
        {
            constexpr int chunkBytes = 16384;
            // A chunk holds whole frames, 4096 in stereo, so no frame is split between two reads.
            // The position skips the version byte: stereo frame 1000 starts at byte 4001.
            const int framesPerChunk = chunkBytes / bytesPerFrame;
            juce::uint8 chunk[chunkBytes];
            auto position = bytesPerFrame * fileStart + 1;

            while (numSamples > 0)
            {
                const int numFrames = juce::jmin (numSamples, framesPerChunk);
                const int numBytes = numFrames * bytesPerFrame;
                // A failed read counts as no bytes. Whatever is missing becomes silence, and the
                // position still moves on by the full chunk, which keeps later frames in their
                // place.
                const int numRead = juce::jmax (0, positional->readAt (position, chunk, numBytes));

                if (numRead < numBytes)
                    juce::zeromem (chunk + numRead, (size_t) (numBytes - numRead));

                rawToWords (chunk, fileChannels, target, targetOffset, numFrames);
                position += numBytes;
                targetOffset += numFrames;
                numSamples -= numFrames;
            }

            return true;
        }

        // The stream has a single read position, so the lock is held from the seek to the last
        // read; another reader's seek in between would mix up the data.
        const juce::ScopedLock sl (streamSource->getStreamLock());

        if (input == nullptr || ! input->setPosition (bytesPerFrame * fileStart + 1))
            return false;

        const int maxFramesPerChunk = 5760 / bytesPerFrame;
        juce::uint8 chunk[5760];

        while (numSamples > 0)
        {
            const int numFrames = juce::jmin (numSamples, maxFramesPerChunk);
            const int numBytes = numFrames * bytesPerFrame;
            const int numRead = juce::jmax (0, input->read (chunk, numBytes));

            if (numRead < numBytes)
                juce::zeromem (chunk + numRead, (size_t) (numBytes - numRead));

            rawToWords (chunk, fileChannels, target, targetOffset, numFrames);
            targetOffset += numFrames;
            numSamples -= numFrames;
        }

        return true;
    }

    // There is no fallback: with onThisThread set, a source that canReadOnAnyThread denies makes
    // this return false.
    auto* state = onThisThread ? getThreadState() : getOwnState();

    if (state == nullptr)
        return false;

    // A mono target, a mono file or a request for one channel is each enough, and the setting is
    // not switched back here.
    if (target.getNumChannels() == 1 || fileChannels == 1 || numChannelsToFill == 1)
        target.setUseOneMap (true);

    if (target.isFloatingPoint())
    {
        auto& floats = target.getFloatBuffer();
        // The region refers to the target's own float memory, so the decoder writes in place and
        // nothing has to be taken over afterwards.
        float* channels[2] = { floats.getWritePointer (0), target.getNumChannels() > 1 ? floats.getWritePointer (1) : nullptr };
        mivo::SampleBuffer region (channels, target.getNumChannels(), targetOffset, numSamples);
        return state->readCompressed (region, fileStart, numSamples, kept);
    }

    // Decode into a view of the target and take over the view's normalisation ranges.
    auto view = mivo::SampleBuffer::createView (target, targetOffset);
    const bool ok = state->readCompressed (view, fileStart, numSamples, kept);
    // Done even when decoding failed, so the target's ranges match whatever the view now holds.
    target.takeOverViewRanges (view, targetOffset, numSamples);
    return ok;
}
} // namespace mlac
