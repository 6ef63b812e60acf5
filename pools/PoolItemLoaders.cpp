/*
 * Turns opened streams into a pool's texts, MIDI files, sample maps, images and audio, and fills a
 * metadata object beside each. Images and audio are measured before they are decoded: an image by
 * the size in its header, audio by the length and channels its reader reports, held against the
 * bytes in the stream. Sample maps from disk pass through a process-wide cache behind a lock. The
 * remaining functions work out loop ranges, table sizes and load-mode tests.
 */
#include "pools/PoolItemLoaders.h"

#include "pools/GifImageDecoder.h"
#include "pools/JpegImageDecoder.h"
#include "pools/LazyPngImage.h"
#include "pools/PngImageDecoder.h"
#include "pools/PoolFrames.h"
#include "codec/AiffCueLabels.h"
#include "codec/AudioFileChunkCheck.h"
#include "toolkit/events/CheckedMidiFile.h"
#include "toolkit/text/CheckedText.h"

#include <cstring>
#include <map>
#include <mutex>

namespace mivo::PoolHelpers
{
namespace
{
// An object already in the var is kept, so properties set earlier survive; anything else is
// replaced. The reference is good while the var holds the object.
juce::DynamicObject& getOrCreateObject(juce::var& metadata)
{
    if (auto* obj = metadata.getDynamicObject())
        return *obj;

    metadata = juce::var(new juce::DynamicObject());
    return *metadata.getDynamicObject();
}

juce::String sizeText(int width, int height)
{
    return juce::String(width) + " px x " + juce::String(height) + " px";
}

/** Sample maps read from files in this process, by path, with the bytes they were parsed from.
    Every instance of the product lists the same expansion maps as it starts, and checking and
    parsing a map costs far more than reading its bytes again and copying its tree. An entry
    serves only a file whose bytes are the same now, so any change to the file is seen whatever
    its times say; each load gets a copy of its own. */
class ParsedSampleMaps
{
public:
    static ParsedSampleMaps& get()
    {
        static ParsedSampleMaps maps;
        return maps;
    }

    // A changed file and an unknown path both give an invalid tree. ValueTree handles share their
    // data, so without the copy a caller's edits would reach the cache.
    juce::ValueTree find(const juce::String& path, const juce::MemoryBlock& bytes)
    {
        const std::lock_guard<std::mutex> sl(lock);
        const auto it = entries.find(path);
        return it != entries.end() && it->second.bytes == bytes ? it->second.tree.createCopy() : juce::ValueTree();
    }

    void store(const juce::String& path, const juce::MemoryBlock& bytes, const juce::ValueTree& tree)
    {
        if (bytes.getSize() > maxTotalBytes)
            return;

        const std::lock_guard<std::mutex> sl(lock);

        // The old entry's bytes come off the total before the limit is tested. Replacing a 10 MB
        // map by a 12 MB one in an otherwise empty cache thus tests 12 MB against 16 MB, not 22
        // MB, and evicts nothing.
        if (const auto it = entries.find(path); it != entries.end())
        {
            totalBytes -= it->second.bytes.getSize();
            entries.erase(it);
        }

        // Far more maps than any set of expansions has: start again rather than grow.
        if (totalBytes + bytes.getSize() > maxTotalBytes || entries.size() >= maxEntries)
        {
            entries.clear();
            totalBytes = 0;
        }

        entries[path] = { bytes, tree.createCopy() };
        totalBytes += bytes.getSize();
    }

private:
    ParsedSampleMaps()
    {
        // The leak counters of what the entries hold must outlive this static, which is ended first
        // when it was made after them.
        const juce::MemoryBlock block(1);
        const juce::ValueTree tree("ParsedSampleMaps");
    }

    struct Entry
    {
        juce::MemoryBlock bytes;
        juce::ValueTree tree;
    };

    static constexpr size_t maxTotalBytes = 16 * 1024 * 1024;
    static constexpr size_t maxEntries = 1024;

    std::mutex lock;
    std::map<juce::String, Entry> entries;
    // Sum of the entries' XML bytes; the parsed trees are not counted. It must change together
    // with the entries, under the lock.
    size_t totalBytes = 0;
};

/** The tree of a sample map's XML bytes, checked as CheckedText reads a text file; invalid when
    they are no text or no XML. */
juce::ValueTree parseSampleMapXml(const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*>(bytes.getData());
    auto numBytes = bytes.getSize();

    if (numBytes >= 3 && std::memcmp(data, "\xef\xbb\xbf", 3) == 0)
    {
        data += 3;
        numBytes -= 3;
    }

    // A zero byte would end the string early and hide what follows it, so it rules the data out as
    // text.
    if (numBytes == 0 || std::memchr(data, 0, numBytes) != nullptr || ! CheckedText::isValidUTF8(data, numBytes))
        return {};

    std::unique_ptr<juce::XmlElement> xml;

    if (CheckedText::parseXml(juce::String::fromUTF8(data, (int) numBytes), xml).failed() || xml == nullptr)
        return {};

    return juce::ValueTree::fromXml(*xml);
}

juce::ValueTree loadSampleMapFile(juce::FileInputStream& input)
{
    const auto maxBytes = CheckedText::Limits().maxBytes;
    const auto length = input.getTotalLength();

    if (length < 0 || (juce::uint64) length > (juce::uint64) maxBytes)
        return {};

    juce::MemoryBlock bytes;
    input.setPosition(0);
    // One byte more than the limit is asked for: a block larger than maxBytes then shows that the
    // file is too long without reading all of it.
    input.readIntoMemoryBlock(bytes, (ssize_t) maxBytes + 1);

    // The file may have grown since its size was asked.
    if (bytes.getSize() > maxBytes)
        return {};

    const auto path = input.getFile().getFullPathName();
    auto& maps = ParsedSampleMaps::get();

    if (auto known = maps.find(path, bytes); known.isValid())
        return known;

    auto tree = parseSampleMapXml(bytes);

    if (tree.isValid())
        maps.store(path, bytes, tree);

    return tree;
}
} // namespace

void loadText(std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::String>& text, juce::var& metadata)
{
    if (input != nullptr)
        text.getFile() = input->readEntireStreamAsString();

    getOrCreateObject(metadata);
}

void loadMidiFile(std::unique_ptr<juce::InputStream> input, SharedFileReference<juce::MidiFile>& midiFile,
                  juce::var& metadata)
{
    if (input != nullptr)
    {
        // Parsed into a local first, so a file that fails the check leaves the previous MIDI data
        // in place.
        juce::MidiFile file;

        if (CheckedMidiFile::read(*input, file).wasOk())
            midiFile.getFile() = std::move(file);
    }

    getOrCreateObject(metadata).setProperty("ID", midiFile.getId());
}

// The stream's type picks the format: a file stream holds XML, any other the binary tree form. A
// failed load makes the target invalid, and the metadata is still written, with 0 samples and
// "Single files".
void loadSampleMap(std::unique_ptr<juce::InputStream> input, juce::ValueTree& tree, juce::var& metadata)
{
    juce::ValueTree loaded;

    if (auto* fileInput = dynamic_cast<juce::FileInputStream*>(input.get()))
    {
        if (fileInput->openedOk())
            loaded = loadSampleMapFile(*fileInput);
    }
    else if (input != nullptr)
    {
        juce::MemoryBlock data;
        input->readIntoMemoryBlock(data);
        loaded = PoolFrames::readValueTree(data.getData(), data.getSize());
    }

    input.reset();
    tree = loaded;

    auto& obj = getOrCreateObject(metadata);
    obj.setProperty("ID", tree.getProperty("ID"));
    obj.setProperty("Round Robin Groups", tree.getProperty("RRGroupAmount"));
    obj.setProperty("Sample Mode", (int) tree.getProperty("SaveMode") == 2 ? "Monolith" : "Single files");
    obj.setProperty("Mic Positions", tree.getProperty("MicPositions"));
    obj.setProperty("Samples", tree.getNumChildren());
}

// A null stream leaves the image alone, while a stream that fails to decode replaces it by a null
// image. Only a valid image enters JUCE's ImageCache, under the caller's hash code.
void loadImage(std::unique_ptr<juce::InputStream> input, juce::int64 hashCode, juce::Image& image, juce::var& metadata)
{
    if (input != nullptr)
        image = decodeImageChecked(*input);

    input.reset();

    if (image.isValid())
        juce::ImageCache::addImageToCache(image, hashCode);

    auto& obj = getOrCreateObject(metadata);
    auto w = image.getWidth();
    auto h = image.getHeight();

    obj.setProperty("Size", sizeText(w, h));

    // Halves are given only when both sides are even: 200 x 100 gives "100 px x 50 px", 201 x 100
    // gives no entry. A null image counts as 0 x 0.
    if (w % 2 == 0 && h % 2 == 0)
        obj.setProperty("Non-retina size: ", sizeText(w / 2, h / 2));
}

// Reads from the current position and puts it back at the end, so a decoder can start at the same
// place. Width and height are written only when the result is true.
bool readImageHeaderSize(juce::InputStream& input, juce::int64& width, juce::int64& height)
{
    const auto start = input.getPosition();
    uint8_t h[26] = {};
    const auto numRead = input.read(h, (int) sizeof(h));
    auto found = false;

    static const uint8_t pngSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    // The top byte is widened before the shift, so a value of 0x80000000 or more stays positive
    // instead of overflowing an int. The bytes 00 00 04 00 give 1024.
    auto be32 = [](const uint8_t* p) { return ((juce::int64) p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; };

    if (numRead >= 24 && std::memcmp(h, pngSignature, 8) == 0)
    {
        // The first chunk must be IHDR: width and height are its first two fields.
        if (std::memcmp(h + 12, "IHDR", 4) == 0)
        {
            width = be32(h + 16);
            height = be32(h + 20);
            found = true;
        }
    }
    else if (numRead >= 10 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0))
    {
        width = h[6] | (h[7] << 8);
        height = h[8] | (h[9] << 8);
        found = true;
    }
    else if (numRead >= 4 && h[0] == 0xff && h[1] == 0xd8)
    {
        // Walk the marker segments up to the first start-of-frame.
        auto position = start + 2;
        const auto total = input.getTotalLength();

        while (!found && (total < 0 || position + 4 <= total) && input.setPosition(position))
        {
            uint8_t m[9] = {};

            if (input.read(m, 4) != 4 || m[0] != 0xff)
                break;

            const auto marker = m[1];

            // Fill bytes before a marker.
            if (marker == 0xff)
            {
                // Moves one byte, not two, because the second 0xff may itself start the marker: in
                // ff ff c0 the marker begins at the second byte.
                ++position;
                continue;
            }

            // Markers without a length.
            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            {
                position += 2;
                continue;
            }

            if (marker == 0xd9 || marker == 0xda)
                break;

            // The length counts its own two bytes but not the marker, so a value below 2 is
            // malformed. For ff e0 00 10 the length is 16 and the next marker lies 18 bytes on.
            const auto length = (juce::int64) ((m[2] << 8) | m[3]);

            if (length < 2)
                break;

            // c4, c8 and cc lie in the frame range but start no frame: they are Huffman tables, a
            // reserved marker and arithmetic coding conditions.
            const bool isStartOfFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8
                                        && marker != 0xcc;

            if (isStartOfFrame)
            {
                if (input.read(m + 4, 5) != 5)
                    break;

                height = (m[5] << 8) | m[6];
                width = (m[7] << 8) | m[8];
                found = true;
                break;
            }

            position += 2 + length;
        }
    }

    input.setPosition(start);
    return found;
}

bool isImageSizeAcceptable(juce::InputStream& input)
{
    juce::int64 w = 0, h = 0;

    if (!readImageHeaderSize(input, w, h))
        return false;

    // Both limits matter: 1000 x 65535 is 65,535,000 pixels and passes, while 1025 x 65535 is
    // 67,173,375 and exceeds the 67,108,864 allowed. The product is taken in 64 bits.
    return w > 0 && h > 0 && w <= maxImageSide && h <= maxImageSide && w * h <= maxImagePixels;
}

juce::Image readPoolImage(juce::InputStream& input)
{
    if (!isImageSizeAcceptable(input))
        return {};

    if (isPngStream(input))
    {
        juce::MemoryBlock bytes;
        input.readIntoMemoryBlock(bytes);
        return LazyPngImage::create(std::move(bytes));
    }

    return decodeImageChecked(input);
}

juce::Image readPoolImage(std::unique_ptr<juce::MemoryInputStream> input)
{
    if (input == nullptr || !isImageSizeAcceptable(*input))
        return {};

    if (isPngStream(*input))
        return LazyPngImage::create(std::move(input));

    return decodeImageChecked(*input);
}

juce::Image decodeImageChecked(juce::InputStream& input)
{
    if (!isImageSizeAcceptable(input))
        return {};

    // JUCE's own decoders are never given outside data: each crashes on some corrupt files.
    if (isPngStream(input))
        return decodePngImage(input, maxImageSide, maxImagePixels);

    if (isJpegStream(input))
        return decodeJpegImage(input, maxImageSide, maxImagePixels);

    if (isGifStream(input))
        return decodeGifImage(input, maxImageSide, maxImagePixels);

    return {};
}

bool hasReadableSampleWidth(const juce::AudioFormatReader& reader)
{
    const auto format = reader.getFormatName();

    // These are the names JUCE's WAV and AIFF formats report. checkDeclaredLength picks its rule
    // by the same two strings, so both places must stay in step.
    if (format != "WAV file" && format != "AIFF file")
        return true;

    const auto width = reader.bitsPerSample;
    return width == 8 || width == 16 || width == 24 || width == 32;
}

// Channels and length are bounded first, so the byte count below cannot overflow: at the maxima,
// 2,147,483,647 frames of 64 channels at 32 bits need about 550 GB, well inside 64 bits.
juce::Result checkDeclaredLength(const juce::AudioFormatReader& reader, juce::int64 streamBytes)
{
    const auto length = reader.lengthInSamples;
    const auto numChannels = (juce::int64) reader.numChannels;

    if (numChannels <= 0 || numChannels > maxAudioChannels)
        return juce::Result::fail("The audio file has " + juce::String(numChannels) + " channels (1 to "
                                  + juce::String(maxAudioChannels) + " can be loaded)");

    if (length < 0 || length > maxAudioLength)
        return juce::Result::fail("The audio file declares a length of " + juce::String(length)
                                  + " samples, which cannot be loaded");

    if (streamBytes < 0)
        return juce::Result::fail("The size of the audio file is unknown, so its length cannot be checked");

    const auto format = reader.getFormatName();
    juce::int64 neededBytes = 0;

    if (format == "WAV file" || format == "AIFF file")
    {
        if (! hasReadableSampleWidth(reader))
            return juce::Result::fail("The audio file has " + juce::String(reader.bitsPerSample)
                                      + " bits per sample (8, 16, 24 or 32 can be loaded)");

        // Uncompressed: every frame takes its bytes, as the reader itself steps through them.
        const auto bits = (juce::int64) reader.bitsPerSample;
        // Frames times bytes per frame: 1000 samples of stereo 24-bit audio need 1000 * 6 = 6000
        // bytes.
        neededBytes = length * juce::jmax<juce::int64>(1, numChannels * bits / 8);
    }
    else
    {
        // Rounds up: 8192 samples need 1 byte, 8193 need 2 and 0 need none. It is a lower bound,
        // not the real size.
        neededBytes = (length + maxSamplesPerCompressedByte - 1) / maxSamplesPerCompressedByte;
    }

    if (neededBytes > streamBytes)
        return juce::Result::fail("The audio file declares " + juce::String(length) + " samples but holds only "
                                  + juce::String(streamBytes) + " bytes, too few for that length");

    return juce::Result::ok();
}

juce::Result readAllSamples(juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer)
{
    const auto streamBytes = reader.input != nullptr ? reader.input->getTotalLength() : (juce::int64) -1;
    auto check = checkDeclaredLength(reader, streamBytes);

    if (check.failed())
        return check;

    const auto length = (int) reader.lengthInSamples;
    const auto numChannels = (int) reader.numChannels;

    // A length that passed the check may still be too much for memory: a compressed file of
    // 100,000 bytes may declare 819,200,000 samples, about 3.3 GB per channel as floats.
    try
    {
        buffer.setSize(numChannels, length);
    }
    catch (const std::bad_alloc&)
    {
        buffer.setSize(0, 0);
        return juce::Result::fail("Not enough memory for " + juce::String(length) + " samples of audio");
    }

    reader.read(&buffer, 0, length, 0, true, true);
    return juce::Result::ok();
}

// The metadata is written after the samples are in the buffer, so a failed load leaves it alone.
// The chunk check has to run before a reader is made, and the stream is set back to its start
// between the two.
juce::Result loadAudio(juce::AudioFormatManager& formatManager, std::unique_ptr<juce::InputStream> input,
                       juce::AudioBuffer<float>& buffer, juce::var& metadata)
{
    if (input == nullptr)
        return juce::Result::fail("The audio file could not be opened");

    // JUCE's WAV and AIFF readers allocate what a metadata chunk claims before reading it.
    if (auto chunks = AudioFileChunkCheck::check(*input); chunks.failed())
        return chunks;

    if (! input->setPosition(0))
        return juce::Result::fail("The audio file could not be read from its start");

    std::unique_ptr<juce::AudioFormatReader> reader(formatManager.createReaderFor(std::move(input)));

    if (reader == nullptr)
        return juce::Result::fail("The data is no audio format that can be read");

    // A length the file cannot back is refused: the entry stays without data.
    if (auto result = readAllSamples(*reader, buffer); result.failed())
    {
        buffer.setSize(0, 0);
        return result;
    }

    auto& obj = getOrCreateObject(metadata);
    obj.setProperty("SampleRate", reader->sampleRate);
    obj.setProperty("LoopEnabled", false);
    obj.setProperty("LoopStart", 0);
    obj.setProperty("LoopEnd", 0);

    auto length = juce::jmax<juce::int64>(0, reader->lengthInSamples);
    auto& values = reader->metadataValues;

    // Loop points come from the file as text. A missing one becomes 0 and the rest are clamped to
    // the sample count, which fits an int: with 1000 samples, 5000 becomes 1000 and -5 becomes 0.
    auto clipped = [&](const juce::String& key) {
        auto value = values.getValue(key, {}).getLargeIntValue();
        return (int) juce::jlimit<juce::int64>(0, length, value);
    };

    auto source = values.getValue("MetaDataSource", {});

    if (source == "AIFF")
    {
        auto loopType = values.getValue("Loop0Type", {});
        auto enabled = loopType.isNotEmpty() && loopType != "0";

        // An AIFF loop names its ends by cue identifier, not by position. With a start identifier
        // of 7 and the label 7 at index 2, LoopStart is read from "Cue2Offset".
        auto startId = values.getValue("Loop0StartIdentifier", "-1");
        auto endId = values.getValue("Loop0EndIdentifier", "-1");
        auto numCues = values.getValue("NumCuePoints", "0").getIntValue();

        // The count comes from the file: never walk more cues than there are keys.
        numCues = juce::jlimit(0, values.size(), numCues);

        // One pass over the keys: a lookup per cue walks all keys, and a file may claim 65535 cues.
        const auto labels = AiffCueLabels::getIdentifiers(values, numCues, "-2");
        int startCue = -1, endCue = -1;

        for (int i = 0; i < (int) labels.size(); ++i)
        {
            if (labels[(size_t) i] == startId)
                startCue = i;
            else if (labels[(size_t) i] == endId)
                endCue = i;
        }

        if (startCue >= 0)
            obj.setProperty("LoopStart", clipped("Cue" + juce::String(startCue) + "Offset"));

        if (endCue >= 0)
            obj.setProperty("LoopEnd", clipped("Cue" + juce::String(endCue) + "Offset"));

        // An empty loop is switched off. This also covers a file where neither cue was found,
        // since both ends are then still 0.
        if ((int) obj.getProperty("LoopStart") == (int) obj.getProperty("LoopEnd"))
            enabled = false;

        obj.setProperty("LoopEnabled", enabled);
    }
    else if (source == "WAV")
    {
        // WAV loops hold sample positions directly. Equal ends after clamping turn the loop off:
        // in a file of 1000 samples, 5000 to 6000 becomes 1000 to 1000.
        auto start = clipped("Loop0Start");
        auto end = clipped("Loop0End");
        obj.setProperty("LoopStart", start);
        obj.setProperty("LoopEnd", end);
        obj.setProperty("LoopEnabled", start != end && end != 0);
    }

    return juce::Result::ok();
}

juce::Range<int> getLoopRange(const juce::var& metadata, int numSamples)
{
    auto* obj = metadata.getDynamicObject();

    if (obj == nullptr || !(bool) obj->getProperty("LoopEnabled") || numSamples <= 0)
        return {};

    // With 1000 samples, LoopStart 100 and LoopEnd 199 give [100, 200). A LoopEnd of 999 or more
    // gives an end of 1000, and one before the start gives an empty range.
    auto start = juce::jlimit<juce::int64>(0, numSamples, (juce::int64) obj->getProperty("LoopStart"));
    auto end = juce::jmax<juce::int64>(start, (juce::int64) obj->getProperty("LoopEnd") + 1);

    return { (int) start, (int) juce::jmin<juce::int64>(end, numSamples) };
}

int getDataSize(const SharedFileReference<juce::String>& text)
{
    return text.getFile().length();
}

int getDataSize(const SharedFileReference<juce::MidiFile>& midiFile)
{
    auto& file = midiFile.getFile();
    juce::int64 maxEnd = 0;

    for (int i = 0; i < file.getNumTracks(); ++i)
        if (auto* track = file.getTrack(i))
            maxEnd = juce::jmax(maxEnd, (juce::int64) track->getEndTime());

    auto timeFormat = (int) file.getTimeFormat();

    // A positive time format is ticks per quarter note, so the result counts sixteenth notes,
    // rounded down: an end at tick 1920 with 480 ticks gives 16. SMPTE formats are negative and,
    // like 0, are counted as 96 ticks.
    if (timeFormat <= 0)
        timeFormat = 96;

    return (int) (maxEnd * 4 / timeFormat);
}

int getDataSize(const juce::ValueTree& tree)
{
    return tree.getNumChildren();
}

juce::int64 getDataSize(const juce::Image& image)
{
    if (!image.isValid())
        return 0;

    // Four bytes per pixel whatever the image's own format, widened to 64 bits before multiplying.
    return (juce::int64) image.getWidth() * image.getHeight() * 4;
}

juce::int64 getDataSize(const juce::AudioBuffer<float>& buffer)
{
    return (juce::int64) buffer.getNumChannels() * buffer.getNumSamples() * 4;
}

// The three mode tests overlap: mode 3 passes all of them, mode 5 only the strong caching one, and
// modes 4 and 7 pass none.
bool isReloadMode(int mode) noexcept
{
    return mode == 2 || mode == 3;
}

bool isPoolSearchMode(int mode) noexcept
{
    return mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 6 || mode == 8 || mode == 9;
}

bool isStrongCachingMode(int mode) noexcept
{
    return mode == 1 || mode == 3 || mode == 5 || mode == 9;
}
} // namespace mivo::PoolHelpers
