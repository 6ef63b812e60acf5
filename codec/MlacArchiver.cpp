#include "codec/MlacArchiver.h"

#include "toolkit/text/CheckedText.h"

namespace mlac
{
namespace
{
// A zero-ended text. Bytes that are not UTF-8 never become a juce::String as they are (JUCE reads past the end
// of such data); the text then keeps only its ASCII characters, with '?' for the rest, and is marked invalid.
juce::String readText (juce::InputStream& input, bool* isValidUtf8 = nullptr)
{
    juce::MemoryOutputStream text;

    while (! input.isExhausted())
    {
        const auto c = input.readByte();

        if (c == 0)
            break;

        text.writeByte (c);
    }

    const auto* data = static_cast<const char*> (text.getData());
    const auto size = (int) text.getDataSize();
    const bool valid = juce::CharPointer_UTF8::isValidString (data, size);

    if (isValidUtf8 != nullptr)
        *isValidUtf8 = valid;

    if (valid)
        return juce::String::fromUTF8 (data, size);

    juce::MemoryBlock ascii (data, (size_t) size);
    auto* bytes = static_cast<char*> (ascii.getData());

    for (int i = 0; i < size; ++i)
        if ((bytes[i] & 0x80) != 0)
            bytes[i] = '?';

    return juce::String::fromUTF8 (bytes, size);
}

// Tells whether the FLAC decoder asked for bytes after the entry's data had run out.
class EndWatchingStream : public juce::InputStream
{
public:
    explicit EndWatchingStream (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 pos) override { return source->setPosition (pos); }

    bool isExhausted() override
    {
        const bool exhausted = source->isExhausted();
        ranOut = ranOut || exhausted;
        return exhausted;
    }

    int read (void* dest, int numBytes) override
    {
        const int numRead = source->read (dest, numBytes);
        ranOut = ranOut || (numBytes > 0 && numRead <= 0);
        return numRead;
    }

    bool ranOut = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

// FLAC keeps real 16-bit audio in no less than a quarter of a byte per sample and channel.
constexpr juce::int64 plausibleSamplesPerFlacByte = 4;

// No FLAC stream holds more: a frame of 65535 constant 8-bit samples per channel takes about
// 12 bytes for two channels. A longer claim is damage, whatever the decoder makes of the bytes.
constexpr juce::int64 maxSampleFramesPerFlacByte = 8192;

// Deletes a file when the scope ends unless released.
struct ScopedFileRemover
{
    explicit ScopedFileRemover (juce::File f) : file (std::move (f)) {}
    ~ScopedFileRemover() { if (file != juce::File()) file.deleteFile(); }
    juce::File file;
};
} // namespace

MlacArchiver::MlacArchiver (juce::Thread* threadToPoll) : thread (threadToPoll) {}

juce::String MlacArchiver::getFlagName (int flag)
{
    static const char* const names[] = { "BeginMetadata", "EndMetadata", "BeginName", "EndName", "BeginTime", "EndTime",
                                         "BeginMonolithLength", "EndMonolithLength", "BeginMonolith", "EndMonolith",
                                         "SplitMonolith", "ResumeMonolith", "EndOfArchive" };

    return juce::isPositiveAndBelow (flag, (int) EndOfArchive + 1) ? juce::String (names[flag]) : juce::String ("Undefined");
}

int MlacArchiver::readFlag (juce::InputStream& input)
{
    // A stream that ends gives a flag that matches nothing.
    currentFlag = input.getNumBytesRemaining() >= 4 ? input.readInt() : -1;
    verbose ("    R " + getFlagName (currentFlag));
    return currentFlag;
}

bool MlacArchiver::checkFlag (juce::InputStream* input, int expected)
{
    verbose ("    R " + getFlagName (expected));

    if (input == nullptr || input->getNumBytesRemaining() < 4)
        return false;

    currentFlag = input->readInt();
    return currentFlag == expected;
}

juce::File MlacArchiver::getPartFile (const juce::File& archiveFile, int index)
{
    auto f = archiveFile.getSiblingFile (archiveFile.getFileNameWithoutExtension() + ".mr" + juce::String (index));
    verbose ("New Part " + f.getFileName());
    return f;
}

juce::File MlacArchiver::resolveEntryName (const juce::File& targetDirectory, const juce::String& name)
{
    // Archives come from downloads: an entry must never reach outside the target folder.
    const auto path = name.replaceCharacter ('\\', '/');

    if (path.trim().isEmpty() || path.startsWithChar ('/') || path.containsChar (':') || juce::File::isAbsolutePath (path))
        return {};

    for (const auto& segment : juce::StringArray::fromTokens (path, "/", ""))
        if (segment == "..")
            return {};

    auto f = targetDirectory.getChildFile (path);
    return f.isAChildOf (targetDirectory) ? f : juce::File();
}

bool MlacArchiver::readSize (juce::InputStream& input, juce::int64& size)
{
    if (input.getNumBytesRemaining() < 8)
        return false;

    size = input.readInt64();
    return size >= 0;
}

juce::var MlacArchiver::getMetadataJSON (const juce::File& archiveFile)
{
    juce::FileInputStream input (archiveFile);

    if (! input.openedOk() || input.getNumBytesRemaining() < 4 || input.readInt() != BeginMetadata)
        return {};

    bool validText = false;
    const auto text = readText (input, &validText);

    if (! validText || input.getNumBytesRemaining() < 4 || input.readInt() != EndMetadata)
        return {};

    juce::var metadata;
    mivo::CheckedText::parseJson (text, metadata);
    return metadata;
}

bool MlacArchiver::copyToFile (juce::InputStream& input, juce::int64 size, const juce::File& target)
{
    if (size > input.getNumBytesRemaining())
        return readError();

    // Replace, never append: a second install must give the same file.
    target.getParentDirectory().createDirectory();
    juce::TemporaryFile temp (target, juce::TemporaryFile::putNumbersInBrackets);

    {
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk() || out.writeFromInputStream (input, size) != size)
            return critical ("File write error for " + target.getFileName());

        out.flush();

        if (! out.getStatus().wasOk())
            return critical ("File write error for " + target.getFileName());
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return critical ("File write error for " + target.getFileName());

    return true;
}

bool MlacArchiver::readMonolithPieces (std::unique_ptr<juce::FileInputStream>& input, const juce::File& archive,
                                       juce::OutputStream* destination, const juce::String& destinationName)
{
    bool firstPiece = true;

    for (;;)
    {
        juce::int64 length = 0;

        if (! checkFlag (input.get(), BeginMonolithLength) || ! readSize (*input, length) || ! checkFlag (input.get(), EndMonolithLength))
            return readError();

        if (firstPiece && destination != nullptr)
            status ("Creating temp file");

        if (! checkFlag (input.get(), firstPiece ? BeginMonolith : ResumeMonolith))
            return readError();

        if (length > input->getNumBytesRemaining())
            return readError();

        if (destination != nullptr)
        {
            if (destination->writeFromInputStream (*input, length) != length)
                return critical ("File write error for " + destinationName);
        }
        else if (! input->setPosition (input->getPosition() + length))
        {
            return readError();
        }

        firstPiece = false;

        if (readFlag (*input) != SplitMonolith)
            break;

        ++partIndex;
        input = std::make_unique<juce::FileInputStream> (getPartFile (archive, partIndex));

        if (! input->openedOk())
            return readError();
    }

    return currentFlag == EndMonolith ? true : readError();
}

bool MlacArchiver::encodeMonolith (const DecompressData& data, const juce::File& flacFile, const juce::File& target, const juce::String& name)
{
    auto flacStream = flacFile.createInputStream();

    if (flacStream == nullptr)
        return critical ("Can't read monolith " + name);

    const auto flacBytes = flacStream->getTotalLength();
    auto* watcher = new EndWatchingStream (std::move (flacStream));
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (watcher, true));

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels < 1 || reader->numChannels > 2)
        return critical ("Can't read monolith " + name);

    // A header without a length makes the reader scan to the end once; only the decoding below counts.
    watcher->ranOut = false;

    // The reader fills what it cannot decode with silence, also while its decoder has lost the
    // stream before its end: a claimed length beyond what the bytes can hold would be written out.
    if (reader->lengthInSamples > flacBytes * maxSampleFramesPerFlacByte)
        return critical ("Can't read monolith " + name);

    verbose ("    Samplerate: " + juce::String (reader->sampleRate, 1));
    verbose ("    Channels: " + juce::String (reader->numChannels));
    verbose ("    Length: " + juce::String (reader->lengthInSamples));

    // Encode next to the target and rename at the end, so a failed or cancelled run leaves no short file behind.
    target.getParentDirectory().createDirectory();
    juce::TemporaryFile temp (target, juce::TemporaryFile::putNumbersInBrackets);
    MivoLosslessAudioFormat format;

    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), 16384);

        if (! stream->openedOk())
            return critical ("File write error for " + target.getFileName());

        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), reader->sampleRate,
                                                                                 reader->numChannels, 16, {}, 0));
        if (writer == nullptr)
            return critical ("File write error for " + target.getFileName());

        stream.release();
        auto* mlacWriter = static_cast<MivoLosslessAudioFormatWriter*> (writer.get());
        status ("Decompressing " + name);

        auto options = mlacWriter->getOptions();
        options.normalisationMode = data.normaliseSamples ? 2 : 0;
        mlacWriter->setOptions (options);
        // The declared length is only a claim: reserve for what the entry's bytes plausibly hold.
        mlacWriter->preallocate (juce::jmin (reader->lengthInSamples,
                                             flacBytes * plausibleSamplesPerFlacByte / (juce::int64) reader->numChannels));

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, chunkSize);

        for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += chunkSize)
        {
            const auto n = (int) juce::jmin ((juce::int64) chunkSize, reader->lengthInSamples - pos);

            if (! reader->read (&buffer, 0, n, pos, true, true))
                return critical ("File write error for " + target.getFileName());

            // The reader fills what it cannot decode with silence; data that ends before its declared length is damage.
            if (watcher->ranOut)
                return critical ("Can't read monolith " + name);

            if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
                return critical ("File write error for " + target.getFileName());

            if (data.progress != nullptr)
                *data.progress = (double) pos / (double) reader->lengthInSamples;

            if (data.sharedProgress != nullptr)
                data.sharedProgress->store ((double) pos / (double) reader->lengthInSamples);

            if (shouldExit())
                return false;
        }

        if (! writer->flush())
            return critical ("File write error: Flushing file " + target.getFileName());
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return critical ("File write error for " + target.getFileName());

    return true;
}

bool MlacArchiver::extractSampleData (const DecompressData& data)
{
    partIndex = 1;
    currentFlag = -1;
    const auto& target = data.targetDirectory;

    if (! target.isDirectory() && ! target.createDirectory().wasOk())
        status ("Can't create target directory");

    const auto& archive = data.sourceFile;
    const int numParts = juce::jmax (1, archive.getParentDirectory().getNumberOfChildFiles (
                                            juce::File::findFiles, archive.getFileNameWithoutExtension() + ".*"));

    auto input = std::make_unique<juce::FileInputStream> (archive);

    if (! input->openedOk())
        return readError();

    if (! checkFlag (input.get(), BeginMetadata))
        return readError();

    const auto metadata = readText (*input);

    if (! checkFlag (input.get(), EndMetadata))
        return readError();

    verbose (metadata);

    auto flag = readFlag (*input);

    if (flag == BeginHeaderFile)
    {
        verbose ("    Read Header file");
        juce::int64 size = 0;

        if (! readSize (*input, size))
            return readError();

        verbose (juce::String (size) + " bytes");

        if (! copyToFile (*input, size, target.getChildFile ("header.dat")))
            return false;

        if (! checkFlag (input.get(), EndHeaderFile))
            return readError();

        flag = readFlag (*input);
    }

    while (flag == BeginAdditionalFile)
    {
        verbose ("    Read Additional file");
        juce::int64 size = 0;

        if (! readSize (*input, size))
            return readError();

        verbose (juce::String (size) + " bytes");
        bool validName = false;
        const auto name = readText (*input, &validName);
        const auto file = validName ? resolveEntryName (target, name) : juce::File();

        if (file == juce::File())
            return critical ("Invalid file name in archive: " + name);

        if (! copyToFile (*input, size, file))
            return false;

        if (! checkFlag (input.get(), EndAdditionalFile))
            return readError();

        flag = readFlag (*input);
    }

    while (flag == BeginName)
    {
        bool validName = false;
        const auto name = readText (*input, &validName);

        if (! checkFlag (input.get(), EndName))
            return readError();

        verbose ("  Reading Monolith " + name);
        status ("Extracting " + name);

        const auto targetFile = validName ? resolveEntryName (target, name) : juce::File();

        if (targetFile == juce::File())
            return critical ("Invalid file name in archive: " + name);

        const auto partLength = juce::jmax ((juce::int64) 1, input->getTotalLength());
        const double partProgress = (double) input->getPosition() / (double) partLength;

        if (data.partProgress != nullptr)
            *data.partProgress = partProgress;

        if (data.totalProgress != nullptr)
            *data.totalProgress = partProgress / numParts + (double) (partIndex - 1) / numParts;

        if (! checkFlag (input.get(), BeginTime))
            return readError();

        const auto time = juce::Time::fromISO8601 (readText (*input));

        if (! checkFlag (input.get(), EndTime))
            return readError();

        if (shouldExit())
            return false;

        bool extract = true;

        if (targetFile.existsAsFile())
        {
            if (data.overwriteMode == LeaveExisting)
                extract = false;
            else if (data.overwriteMode == OverwriteIfNewer)
                extract = targetFile.getLastModificationTime() < time;
        }

        if (! extract)
        {
            verbose ("  Skipping File ");

            if (! readMonolithPieces (input, archive, nullptr, {}))
                return false;
        }
        else
        {
            verbose ("  Overwriting File ");
            targetFile.getParentDirectory().createDirectory();
            const auto flacFile = targetFile.getParentDirectory().getChildFile ("TmpFlac.flac").getNonexistentSibling (true);
            ScopedFileRemover removeFlac (flacFile);

            {
                juce::FileOutputStream flacOut (flacFile);

                if (! flacOut.openedOk())
                    return critical ("File write error for " + flacFile.getFileName());

                if (! readMonolithPieces (input, archive, &flacOut, flacFile.getFileName()))
                    return false;

                flacOut.flush();

                if (! flacOut.getStatus().wasOk())
                    return critical ("File write error for " + flacFile.getFileName());
            }

            if (shouldExit())
                return false;

            if (! encodeMonolith (data, flacFile, targetFile, name))
                return false;
        }

        flag = readFlag (*input);
    }

    return true;
}
} // namespace mlac
