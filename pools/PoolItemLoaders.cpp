#include "pools/PoolItemLoaders.h"

#include "pools/PoolFrames.h"

namespace mivo::PoolHelpers
{
namespace
{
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
        juce::MidiFile file;

        if (file.readFrom(*input))
            midiFile.getFile() = std::move(file);
    }

    getOrCreateObject(metadata).setProperty("ID", midiFile.getId());
}

void loadSampleMap(std::unique_ptr<juce::InputStream> input, juce::ValueTree& tree, juce::var& metadata)
{
    juce::ValueTree loaded;

    if (auto* fileInput = dynamic_cast<juce::FileInputStream*>(input.get()))
    {
        if (auto xml = juce::XmlDocument::parse(fileInput->getFile()))
            loaded = juce::ValueTree::fromXml(*xml);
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

void loadImage(std::unique_ptr<juce::InputStream> input, juce::int64 hashCode, juce::Image& image, juce::var& metadata)
{
    if (input != nullptr)
    {
        if (auto* format = juce::ImageFileFormat::findImageFormatForStream(*input))
            image = format->decodeImage(*input);
    }

    input.reset();

    if (image.isValid())
        juce::ImageCache::addImageToCache(image, hashCode);

    auto& obj = getOrCreateObject(metadata);
    auto w = image.getWidth();
    auto h = image.getHeight();

    obj.setProperty("Size", sizeText(w, h));

    if (w % 2 == 0 && h % 2 == 0)
        obj.setProperty("Non-retina size: ", sizeText(w / 2, h / 2));
}

bool readAllSamples(juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer)
{
    auto length = reader.lengthInSamples;
    auto numChannels = (int) reader.numChannels;

    if (length < 0 || length > maxAudioLength || numChannels <= 0 || numChannels > maxAudioChannels)
        return false;

    try
    {
        buffer.setSize(numChannels, (int) length);
    }
    catch (const std::bad_alloc&)
    {
        buffer.setSize(0, 0);
        return false;
    }

    reader.read(&buffer, 0, (int) length, 0, true, true);
    return true;
}

void loadAudio(juce::AudioFormatManager& formatManager, std::unique_ptr<juce::InputStream> input,
               juce::AudioBuffer<float>& buffer, juce::var& metadata)
{
    if (input == nullptr)
        return;

    std::unique_ptr<juce::AudioFormatReader> reader(formatManager.createReaderFor(std::move(input)));

    if (reader == nullptr)
        return;

    // A length no buffer can hold is undecodable: the entry stays without data.
    if (!readAllSamples(*reader, buffer))
    {
        buffer.setSize(0, 0);
        return;
    }

    auto& obj = getOrCreateObject(metadata);
    obj.setProperty("SampleRate", reader->sampleRate);
    obj.setProperty("LoopEnabled", false);
    obj.setProperty("LoopStart", 0);
    obj.setProperty("LoopEnd", 0);

    auto length = juce::jmax<juce::int64>(0, reader->lengthInSamples);
    auto& values = reader->metadataValues;

    auto clipped = [&](const juce::String& key) {
        auto value = values.getValue(key, {}).getLargeIntValue();
        return (int) juce::jlimit<juce::int64>(0, length, value);
    };

    auto source = values.getValue("MetaDataSource", {});

    if (source == "AIFF")
    {
        auto loopType = values.getValue("Loop0Type", {});
        auto enabled = loopType.isNotEmpty() && loopType != "0";

        auto startId = values.getValue("Loop0StartIdentifier", "-1");
        auto endId = values.getValue("Loop0EndIdentifier", "-1");
        auto numCues = values.getValue("NumCuePoints", "0").getIntValue();

        // The count comes from the file: never walk more cues than there are keys.
        numCues = juce::jlimit(0, values.size(), numCues);

        for (int i = 0; i < numCues; ++i)
        {
            auto id = values.getValue("CueLabel" + juce::String(i) + "Identifier", "-2");
            auto offsetKey = "Cue" + juce::String(i) + "Offset";

            if (id == startId)
                obj.setProperty("LoopStart", clipped(offsetKey));
            else if (id == endId)
                obj.setProperty("LoopEnd", clipped(offsetKey));
        }

        if ((int) obj.getProperty("LoopStart") == (int) obj.getProperty("LoopEnd"))
            enabled = false;

        obj.setProperty("LoopEnabled", enabled);
    }
    else if (source == "WAV")
    {
        auto start = clipped("Loop0Start");
        auto end = clipped("Loop0End");
        obj.setProperty("LoopStart", start);
        obj.setProperty("LoopEnd", end);
        obj.setProperty("LoopEnabled", start != end && end != 0);
    }
}

juce::Range<int> getLoopRange(const juce::var& metadata, int numSamples)
{
    auto* obj = metadata.getDynamicObject();

    if (obj == nullptr || !(bool) obj->getProperty("LoopEnabled") || numSamples <= 0)
        return {};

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

    return (juce::int64) image.getWidth() * image.getHeight() * 4;
}

juce::int64 getDataSize(const juce::AudioBuffer<float>& buffer)
{
    return (juce::int64) buffer.getNumChannels() * buffer.getNumSamples() * 4;
}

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
