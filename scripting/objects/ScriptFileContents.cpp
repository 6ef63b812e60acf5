// The contents of a script file: text, JSON, enciphered JSON, XML, audio and MIDI files.

#include "scripting/objects/ScriptFile.h"
#include "codec/CheckedFlacAudioFormat.h"
#include "modules/midi/MivoMidiSequence.h"

#include "codec/MlacAudioFormat.h"
#include "scripting/api/MessageHolder.h"
#include "scripting/interpreter/builtins/StringClass.h"
#include "toolkit/valuetree/ValueTreeConverters.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/events/CheckedMidiFile.h"
#include "codec/AudioFileChunkCheck.h"
#include "toolkit/text/CheckedText.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cmath>

namespace mivo::ScriptingObjects
{
namespace
{
juce::var parseJsonText(const juce::String& text)
{
    juce::var result;
    return CheckedText::parseJsonValue(text, result).wasOk() ? result : juce::var();
}

/** The file's cipher key: the first 72 UTF-8 bytes of the text, one zero byte for an empty text. */
juce::BlowFish makeFileCipher(const juce::String& key)
{
    const auto numBytes = juce::jmin<size_t>(72, key.getNumBytesAsUTF8());

    if (numBytes == 0)
    {
        const char zero = 0;
        return juce::BlowFish(&zero, 1);
    }

    return juce::BlowFish(key.toRawUTF8(), static_cast<int>(numBytes));
}
} // namespace

bool ScriptFile::writeString(const juce::String& text) const
{
    return file.replaceWithText(text, false, false, "\n");
}

juce::String ScriptFile::loadAsString() const
{
    juce::String text;

    if (! file.existsAsFile() || CheckedText::readTextFile(file, text).wasOk())
        return text;

    // Not UTF-8 text (or past the size cap): UTF-16 as JUCE reads it, anything else with its
    // broken bytes replaced, since JUCE's decoder reads past the end of such bytes.
    const auto size = file.getSize();
    juce::MemoryBlock bytes;

    if (size <= 0 || (juce::uint64) size > (juce::uint64) CheckedText::Limits().maxBytes || ! file.loadFileAsData(bytes))
        return {};

    const auto* raw = static_cast<const uint8_t*>(bytes.getData());

    if (bytes.getSize() >= 2 && ((raw[0] == 0xff && raw[1] == 0xfe) || (raw[0] == 0xfe && raw[1] == 0xff)))
        return juce::String::createStringFromData(bytes.getData(), (int) bytes.getSize());

    return CheckedText::decodeUTF8Leniently(bytes.getData(), bytes.getSize());
}

bool ScriptFile::writeObject(const juce::var& jsonData) const
{
    return writeString(juce::JSON::toString(jsonData, false, 15));
}

juce::var ScriptFile::loadAsObject() const
{
    juce::String text;

    if (CheckedText::readTextFile(file, text).failed())
        return {};

    return parseJsonText(text);
}

juce::String ScriptFile::encipherJson(const juce::var& value, const juce::String& key)
{
    auto cipher = makeFileCipher(key);
    return StringClass::encrypt(juce::JSON::toString(value, true, 15), cipher);
}

juce::var ScriptFile::decipherJson(const juce::String& text, const juce::String& key)
{
    auto cipher = makeFileCipher(key);
    return parseJsonText(StringClass::decrypt(text.trim(), cipher));
}

bool ScriptFile::writeEncryptedObject(const juce::var& jsonData, const juce::String& key) const
{
    return writeString(encipherJson(jsonData, key));
}

juce::var ScriptFile::loadEncryptedObject(const juce::String& key) const
{
    juce::String text;

    if (CheckedText::readTextFile(file, text).failed())
        return {};

    return decipherJson(text, key);
}

juce::var ScriptFile::loadFromXmlFile() const
{
    const auto xml = CheckedText::parseXmlFile(file);

    if (xml == nullptr)
        return {};

    return ValueTreeConverters::convertValueTreeToDynamicObject(juce::ValueTree::fromXml(*xml));
}

bool ScriptFile::writeAsXmlFile(const juce::var& jsonData, const juce::String& tagName) const
{
    if (! juce::XmlElement::isValidXmlName(tagName))
        return false;

    const auto xml = ValueTreeConverters::convertVarToValueTree(jsonData, juce::Identifier(tagName)).createXml();

    if (xml == nullptr)
        return false;

    // The default format: a UTF-8 header, several lines wrapped at 60 characters.
    return writeString(xml->toString());
}

//==============================================================================
namespace
{
/** The channels of a script's audio data, checked before anything is written. */
struct AudioChannels
{
    juce::Array<const float*> buffers; // one entry per Buffer channel
    juce::AudioBuffer<float> numbers;  // the channels given as numbers
    int numChannels = 0;
    int numSamples = -1;

    bool fromBuffers() const { return ! buffers.isEmpty(); }
};

int channelLength(const juce::var& channel)
{
    if (auto* b = dynamic_cast<juce::VariantBuffer*>(channel.getObject()))
        return b->getSize();

    if (auto* a = channel.getArray())
        return a->size();

    return -1;
}

float sampleFromNumber(const juce::var& v)
{
    const auto f = static_cast<float>((double) v);
    return std::isnormal(f) ? f : 0.0f;
}

/** Fills the channels; false (reported) when the data does not fit one audio buffer. */
bool readAudioChannels(const juce::var& audioData, AudioChannels& result)
{
    if (auto* b = dynamic_cast<juce::VariantBuffer*>(audioData.getObject()))
    {
        result.numChannels = 1;
        result.numSamples = b->getSize();
        result.buffers.add(b->getReadPointer());
        return true;
    }

    auto* array = audioData.getArray();

    if (array == nullptr)
    {
        reportScriptError("Incompatible data");
        return false;
    }

    const bool perChannel = ! array->isEmpty() && channelLength(array->getReference(0)) >= 0;

    if (! perChannel)
    {
        result.numChannels = 1;
        result.numSamples = array->size();
        result.numbers.setSize(1, result.numSamples);

        for (int i = 0; i < result.numSamples; ++i)
            result.numbers.setSample(0, i, sampleFromNumber(array->getReference(i)));

        return true;
    }

    result.numChannels = array->size();
    result.numSamples = channelLength(array->getReference(0));
    bool allBuffers = true;

    for (int c = 0; c < result.numChannels; ++c)
    {
        const auto& channel = array->getReference(c);

        // A shorter channel would be read past its end: refuse the whole write.
        if (channelLength(channel) != result.numSamples)
        {
            reportScriptError("Size mismatch at channel " + juce::String(c));
            return false;
        }

        allBuffers = allBuffers && dynamic_cast<juce::VariantBuffer*>(channel.getObject()) != nullptr;
    }

    if (allBuffers)
    {
        for (const auto& channel : *array)
            result.buffers.add(dynamic_cast<juce::VariantBuffer*>(channel.getObject())->getReadPointer());

        return true;
    }

    result.numbers.setSize(result.numChannels, result.numSamples);

    for (int c = 0; c < result.numChannels; ++c)
    {
        const auto& channel = array->getReference(c);

        if (auto* b = dynamic_cast<juce::VariantBuffer*>(channel.getObject()))
            result.numbers.copyFrom(c, 0, b->getReadPointer(), result.numSamples);
        else
            for (int i = 0; i < result.numSamples; ++i)
                result.numbers.setSample(c, i, sampleFromNumber(channel.getArray()->getReference(i)));
    }

    return true;
}
} // namespace

bool ScriptFile::writeAudioFile(const juce::var& audioData, double sampleRate, int bitDepth) const
{
    if (file.isDirectory())
    {
        reportScriptError("Can't write audio data to a directory target");
        return false;
    }

    AudioChannels channels;

    if (! readAudioChannels(audioData, channels))
        return false;

    juce::AudioFormatManager formats;
    mivo::CheckedFlacAudioFormat::registerBasicFormats(formats);

    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar('.');
    const auto extension = dot >= 0 ? name.substring(dot) : juce::String();
    auto* format = extension.isNotEmpty() ? formats.findFormatForFileExtension(extension) : nullptr;

    if (format == nullptr)
    {
        reportScriptError("Can't find audio format for file extension " + extension);
        return false;
    }

    if (! std::isfinite(sampleRate) || sampleRate <= 0.0 || file.getFullPathName().isEmpty())
        return false;

    // The old file is replaced only once the new one is complete.
    juce::TemporaryFile temporary(file);
    auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile(), 16384);

    if (stream->failedToOpen())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), sampleRate, (unsigned int) channels.numChannels, bitDepth, {}, 9));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    bool ok;

    if (channels.fromBuffers())
    {
        juce::AudioBuffer<float> view(const_cast<float* const*>(channels.buffers.getRawDataPointer()),
                                      channels.numChannels, channels.numSamples);
        ok = writer->writeFromAudioSampleBuffer(view, 0, channels.numSamples);
    }
    else
    {
        ok = writer->writeFromAudioSampleBuffer(channels.numbers, 0, channels.numSamples);
    }

    writer.reset();
    return ok && temporary.overwriteTargetFileWithTemporary();
}

void ScriptFile::readAudioFile(const juce::File& file, juce::AudioBuffer<float>& buffer)
{
    // JUCE's WAV and AIFF readers trust the chunks they meet: the file is checked as the pools check theirs.
    if (file.existsAsFile())
        if (const auto chunks = AudioFileChunkCheck::check(file); chunks.failed())
            throw juce::String("File " + file.getFileName() + " can not be opened: " + chunks.getErrorMessage());

    mlac::loadFileAndMeasureSpeed(buffer, file);
}

juce::var ScriptFile::loadAsAudioFile() const
{
    juce::AudioBuffer<float> buffer;
    readAudioFile(file, buffer);

    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
        reportScriptError("No valid audio file");

    auto toVariant = [&buffer](int channel) {
        auto* b = new juce::VariantBuffer(buffer.getNumSamples());

        if (buffer.getNumSamples() > 0)
            juce::FloatVectorOperations::copy(b->getWritePointer(), buffer.getReadPointer(channel), buffer.getNumSamples());

        return juce::var(b);
    };

    if (buffer.getNumChannels() == 1)
        return toVariant(0);

    juce::Array<juce::var> channels;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.add(toVariant(c));

    return channels;
}

juce::var ScriptFile::loadAudioMetadata() const
{
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return {};

    juce::AudioFormatManager formats;
    mivo::CheckedFlacAudioFormat::registerBasicFormats(formats);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));

    if (reader == nullptr)
        return {};

    auto* metadata = new juce::DynamicObject();

    for (const auto& key : reader->metadataValues.getAllKeys())
        metadata->setProperty(key, reader->metadataValues[key]);

    auto* result = new juce::DynamicObject();
    result->setProperty("SampleRate", reader->sampleRate);
    result->setProperty("NumChannels", (juce::int64) reader->numChannels);
    result->setProperty("NumSamples", (juce::int64) reader->lengthInSamples);
    result->setProperty("BitDepth", (juce::int64) reader->bitsPerSample);
    result->setProperty("Format", reader->getFormatName());
    result->setProperty("File", file.getFullPathName());
    result->setProperty("Metadata", juce::var(metadata));
    return juce::var(result);
}

//==============================================================================
namespace
{
/** Largest MIDI file read whole: far above any real one. */
constexpr juce::int64 maxMidiFileBytes = 16 * 1024 * 1024;

/** A new sequence holding the standard MIDI file; null when the file is none. */
MivoMidiSequence::Ptr readMidiSequence(const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || file.getSize() > maxMidiFileBytes)
        return nullptr;

    juce::FileInputStream in(file);
    juce::MidiFile midi;

    if (! in.openedOk() || CheckedMidiFile::read(in, midi).failed())
        return nullptr;

    MivoMidiSequence::Ptr sequence = new MivoMidiSequence();
    sequence->loadFrom(midi);
    return sequence;
}

/** The sequence's tracks with the metre and tempo at the start of the first one, so that other
    programs and the next read see the script's time signature. */
juce::MidiFile createMidiFileWithSignature(const MivoMidiSequence& sequence)
{
    const auto all = sequence.createMidiFile();
    const auto signature = sequence.getTimeSignature();
    juce::MidiFile result;
    result.setTicksPerQuarterNote(MivoMidiSequence::ticksPerQuarter);

    for (int i = 0; i < all.getNumTracks(); ++i)
    {
        juce::MidiMessageSequence track(*all.getTrack(i));

        if (i == 0)
        {
            track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(juce::jlimit(1, 255, juce::roundToInt(signature.nominator)),
                                                                     juce::jlimit(1, 128, juce::roundToInt(signature.denominator))),
                           0.0);
            // The file keeps microseconds per quarter in 24 bits.
            track.addEvent(juce::MidiMessage::tempoMetaEvent((int) juce::jlimit(1.0, (double) 0xFFFFFF, std::round(60.0e6 / signature.bpm))), 0.0);
            track.sort();
        }

        result.addTrack(track);
    }

    return result;
}
} // namespace

juce::var ScriptFile::loadMidiMetadata() const
{
    if (file.isDirectory())
        return {};

    if (auto sequence = readMidiSequence(file))
        return sequence->getTimeSignature().toDynamicObject();

    return {};
}

juce::var ScriptFile::loadAsMidiFile(int trackIndex) const
{
    // The extension is compared exactly, as the product's MIDI files are named.
    if (! file.existsAsFile() || file.getFileExtension() != ".mid")
        return {};

    auto sequence = readMidiSequence(file);

    if (sequence == nullptr)
        return {};

    sequence->setTimestampEditFormat(MivoMidiSequence::Ticks);
    sequence->setCurrentTrackIndex(trackIndex);

    juce::Array<juce::var> events;

    for (const auto& e : sequence->getEventList(44100.0, 120.0, MivoMidiSequence::OwnFormat))
    {
        auto* holder = new ScriptingMessageHolder(getScriptProcessor());
        holder->setMessage(e);
        events.add(juce::var(holder));
    }

    auto* result = new juce::DynamicObject();
    result->setProperty("TimeSignature", sequence->getTimeSignature().toDynamicObject());
    result->setProperty("Events", events);
    return juce::var(result);
}

bool ScriptFile::writeMidiFile(const juce::var& eventList, const juce::var& metadataObject) const
{
    auto* list = eventList.getArray();

    if (list == nullptr || file.getFullPathName().isEmpty() || file.isDirectory())
        return false;

    juce::Array<MivoEvent> events;

    for (const auto& v : *list)
        if (auto* h = dynamic_cast<ScriptingMessageHolder*>(v.getObject()))
            events.add(h->getMessageCopy());

    MivoMidiSequence::TimeSignature signature;

    if (metadataObject.isObject())
        signature.restoreFromValueTree(ValueTreeConverters::convertVarToValueTree(metadataObject, "TimeSignature"));

    // A zero or negative bar shape would divide by zero or give a negative length.
    if (! (signature.nominator > 0.0) || ! (signature.denominator > 0.0) || ! (signature.bpm > 0.0)
        || ! std::isfinite(signature.numBars) || signature.numBars < 0.0)
        return false;

    if (signature.numBars == 0.0)
    {
        int lastTick = 0;

        for (const auto& e : events)
            lastTick = juce::jmax(lastTick, e.getTimestamp());

        // Counts quarters, not bars: kept, scripts expect this length.
        signature.numBars = std::ceil((double) lastTick / MivoMidiSequence::ticksPerQuarter);
    }

    // Beyond the events' own timestamp range a tick count no longer fits the file's fields.
    if (! (signature.getNumQuarters() * MivoMidiSequence::ticksPerQuarter <= (double) MivoEvent::timestampWriteMask))
        return false;

    MivoMidiSequence::Ptr sequence = new MivoMidiSequence();
    sequence->setTimeSignature(signature);
    sequence->setTimestampEditFormat(MivoMidiSequence::Ticks);
    MivoMidiSequence::loadFromEventList(sequence, events, 120.0, 44100.0, MivoMidiSequence::OwnFormat);

    // Written next to the target and moved over it only when whole: a failed write keeps the old file.
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream out(temporary.getFile());

        if (out.failedToOpen() || ! createMidiFileWithSignature(*sequence).writeTo(out, 1))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.getFile().getSize() > 0 && temporary.overwriteTargetFileWithTemporary();
}
} // namespace mivo::ScriptingObjects
