#pragma once

#include "pools/SharedFileReference.h"
#include "pools/SubDirectoryType.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace mivo::PoolHelpers
{
/** Longest audio a pool loads, in samples; longer (or corrupt) lengths are refused. */
constexpr juce::int64 maxAudioLength = std::numeric_limits<int>::max();

/** Most channels a pool loads. */
constexpr int maxAudioChannels = 64;

//==============================================================================
// Loaders: each takes the stream (and destroys it), fills the data and the metadata object.

void loadText(std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::String>& text, juce::var& metadata);
void loadMidiFile(std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::MidiFile>& midiFile,
                  juce::var& metadata);
void loadSampleMap(std::unique_ptr<juce::InputStream> input, juce::ValueTree& tree, juce::var& metadata);
void loadImage(std::unique_ptr<juce::InputStream> input, juce::int64 hashCode, juce::Image& image, juce::var& metadata);

/** Fails, with the reason, when the stream is no readable audio (buffer and metadata left alone)
    or its declared length is refused by readAllSamples (the buffer emptied). */
juce::Result loadAudio(juce::AudioFormatManager& formatManager, std::unique_ptr<juce::InputStream> input,
                       juce::AudioBuffer<float>& buffer, juce::var& metadata);

/** Widest and tallest image a pool decodes (filmstrips of many frames are tall), and the most
    pixels (256 MB as ARGB). */
constexpr int maxImageSide = 65535;
constexpr juce::int64 maxImagePixels = 64 * 1024 * 1024;

/** Reads the size a PNG (IHDR), JPEG (first SOF) or GIF header declares, leaving the stream where
    it was. False when the stream declares no readable size; the sizes are as written. */
bool readImageHeaderSize(juce::InputStream& input, juce::int64& width, juce::int64& height);

/** True when the header declares a size the pool will decode: 1..maxImageSide on each side and
    at most maxImagePixels. Checked before decoding, so a forged header never makes the decoder
    allocate a huge image. */
bool isImageSizeAcceptable(juce::InputStream& input);

/** Decodes a PNG, JPEG or GIF stream after checking its declared size; a null image otherwise. */
juce::Image decodeImageChecked(juce::InputStream& input);

/** An image of a pool's embedded data: as decodeImageChecked, except that a PNG's pixels are
    decoded on their first use (LazyPngImage, which checks the structure now). Files from disk
    are decoded at once, so a broken one is refused when it loads. */
juce::Image readPoolImage(juce::InputStream& input);

/** As readPoolImage, for a stream whose bytes live as long as it does: a PNG keeps the stream and
    reads its bytes where they lie instead of a copy. */
juce::Image readPoolImage(std::unique_ptr<juce::MemoryInputStream> input);

/** No codec we read packs more sample frames into one byte: a FLAC frame of at most 65,535
    samples takes at least 8 bytes, a Vorbis packet of at most 4,096 samples at least its lacing
    byte, a codec frame of 4,096 samples its 4-byte offset. */
constexpr juce::int64 maxSamplesPerCompressedByte = 8192;

/** False for a WAV or AIFF reader whose sample width JUCE's reader cannot copy (anything but 8,
    16, 24 or 32 bits): it steps through the data in blocks that a wider frame never advances, so
    reading such a file never ends. Other formats pass. */
bool hasReadableSampleWidth(const juce::AudioFormatReader& reader);

/** Checks the length and channel count a reader took from a file's header against what can be
    loaded and against the bytes the file really has: an uncompressed WAV or AIFF needs every
    frame's bytes (and a readable width), any other format at least one byte per
    maxSamplesPerCompressedByte samples. streamBytes is the stream's total length (negative when unknown, which fails). The failure
    text says what is wrong. */
juce::Result checkDeclaredLength(const juce::AudioFormatReader& reader, juce::int64 streamBytes);

/** Reads every sample of a reader into the buffer after checkDeclaredLength against the reader's
    stream; on failure the buffer is left as it was and the result says why. Every loader that
    reads a whole audio file from outside reads it through this. */
juce::Result readAllSamples(juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer);

/** The half-open loop range of audio metadata, never past the buffer's end: the stored "LoopEnd"
    is the last sample inside the loop. Empty when the loop is off or the metadata is no object. */
juce::Range<int> getLoopRange(const juce::var& metadata, int numSamples);

//==============================================================================
// Data sizes shown by the pool tables.

int getDataSize(const SharedFileReference<juce::String>& text);
int getDataSize(const SharedFileReference<juce::MidiFile>& midiFile);
int getDataSize(const juce::ValueTree& tree);
juce::int64 getDataSize(const juce::Image& image);
juce::int64 getDataSize(const juce::AudioBuffer<float>& buffer);

//==============================================================================
// Load-mode tests (modes 0..9; anything else passes none).

/** Modes 2 and 3: an existing entry is read again. */
bool isReloadMode(int loadMode) noexcept;

/** Modes 0, 1, 2, 3, 6, 8, 9: look for an existing entry first. */
bool isPoolSearchMode(int loadMode) noexcept;

/** Modes 1, 3, 5, 9: a new entry also gets a strong handle in the pool. */
bool isStrongCachingMode(int loadMode) noexcept;

//==============================================================================
template <typename T>
struct DataTypeInfo;

template <> struct DataTypeInfo<juce::AudioBuffer<float>> { static constexpr auto type = SubDirectoryType::AudioFiles; };
template <> struct DataTypeInfo<juce::Image> { static constexpr auto type = SubDirectoryType::Images; };
template <> struct DataTypeInfo<juce::ValueTree> { static constexpr auto type = SubDirectoryType::SampleMaps; };
template <> struct DataTypeInfo<SharedFileReference<juce::MidiFile>> { static constexpr auto type = SubDirectoryType::MidiFiles; };
template <> struct DataTypeInfo<SharedFileReference<juce::String>> { static constexpr auto type = SubDirectoryType::AdditionalSourceCode; };

template <typename T>
constexpr SubDirectoryType getSubDirectoryType() noexcept { return DataTypeInfo<T>::type; }
} // namespace mivo::PoolHelpers
