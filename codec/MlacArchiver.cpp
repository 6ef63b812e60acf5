/*
 * Packs samples and plain files into an archive that may span several numbered parts, and unpacks
 * it again. The archive is a run of integer flags with sizes, zero-ended texts and raw bytes
 * between them; reader and writer must keep the same order, because an unexpected flag ends the
 * extraction. Samples travel as FLAC: compressing decodes mlac to a temporary FLAC file and cuts
 * it into pieces, while extracting joins the pieces and encodes mlac from them. Output is written
 * to temporary files and moved into place when complete. The part index and the last flag read are
 * shared by the reading methods, so one archiver handles one job at a time.
 */
#include "codec/MlacArchiver.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "toolkit/text/CheckedText.h"

namespace mlac
{
namespace
{
// A zero-ended text. Bytes that are not UTF-8 never become a juce::String as they are (JUCE reads past the end
// of such data); the text then keeps only its ASCII characters, with '?' for the rest, and is marked invalid.
juce::String readText (juce::InputStream& input, bool* isValidUtf8 = nullptr)
{
    // A stream that ends without the zero also ends the text; the flag check that follows in the
    // callers then fails for lack of bytes.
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
    // Passes calls through to the source and remembers in ranOut that the end was met. The mark
    // stays set, even after a seek back, until the user of the stream clears it.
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
        // A request for zero bytes returns 0 without meaning the end, so it does not count.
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
    // An empty File means there is nothing to delete.
    explicit ScopedFileRemover (juce::File f) : file (std::move (f)) {}
    ~ScopedFileRemover() { if (file != juce::File()) file.deleteFile(); }
    juce::File file;
};
} // namespace

MlacArchiver::MlacArchiver (juce::Thread* threadToPoll) : thread (threadToPoll) {}

juce::String MlacArchiver::getFlagName (int flag)
{
    // Indexed by the flag's value, so the names must stay in the order of the flags. Values
    // outside the table, such as the -1 of readFlag, give "Undefined".
    static const char* const names[] = { "BeginMetadata", "EndMetadata", "BeginName", "EndName", "BeginTime", "EndTime",
                                         "BeginMonolithLength", "EndMonolithLength", "BeginMonolith", "EndMonolith",
                                         "SplitMonolith", "ResumeMonolith", "EndOfArchive" };

    return juce::isPositiveAndBelow (flag, (int) EndOfArchive + 1) ? juce::String (names[flag]) : juce::String ("Undefined");
}

// Used where more than one flag may follow and the caller picks the branch. The length test
// matters because readInt gives 0 at the end of a stream, and 0 is a flag of its own in the name
// table.
int MlacArchiver::readFlag (juce::InputStream& input)
{
    // A stream that ends gives a flag that matches nothing.
    currentFlag = input.getNumBytesRemaining() >= 4 ? input.readInt() : -1;
    verbose ("    R " + getFlagName (currentFlag));
    return currentFlag;
}

// Used where the format allows a single flag. It logs the expected flag rather than the one found,
// and takes four bytes from the stream even when they don't match. A missing or too short input
// leaves currentFlag as it was.
bool MlacArchiver::checkFlag (juce::InputStream* input, int expected)
{
    verbose ("    R " + getFlagName (expected));

    if (input == nullptr || input->getNumBytesRemaining() < 4)
        return false;

    currentFlag = input->readInt();
    return currentFlag == expected;
}

// Names the parts after the first: for Strings.mr1, index 2 gives Strings.mr2.
// ArchiveOutput::getTarget builds the same names when writing, so the two must change together.
juce::File MlacArchiver::getPartFile (const juce::File& archiveFile, int index)
{
    auto f = archiveFile.getSiblingFile (archiveFile.getFileNameWithoutExtension() + ".mr" + juce::String (index));
    verbose ("New Part " + f.getFileName());
    return f;
}

// Returns an empty File for a refused name, which callers must test for. "Loops\Kick.wav" becomes
// Loops/Kick.wav inside the folder; "/Kick.wav", "C:Kick.wav" and "Loops/../../Kick.wav" are
// refused. compressSampleData runs its entry names through here too, so it writes none that
// extraction would turn down.
juce::File MlacArchiver::resolveEntryName (const juce::File& targetDirectory, const juce::String& name)
{
    // Archives come from downloads: an entry must never reach outside the target folder.
    const auto path = name.replaceCharacter ('\\', '/');

    if (path.trim().isEmpty() || path.startsWithChar ('/') || path.containsChar (':') || juce::File::isAbsolutePath (path))
        return {};

    // Compares whole segments, so a name like "Kick..wav" is still accepted.
    for (const auto& segment : juce::StringArray::fromTokens (path, "/", ""))
        if (segment == "..")
            return {};

    auto f = targetDirectory.getChildFile (path);
    // Tests the finished path as well, which also refuses a name that resolves to the target
    // folder itself.
    return f.isAChildOf (targetDirectory) ? f : juce::File();
}

// A negative size counts as damage. Later code relies on this: JUCE's writeFromInputStream takes a
// negative count to mean everything up to the end.
bool MlacArchiver::readSize (juce::InputStream& input, juce::int64& size)
{
    if (input.getNumBytesRemaining() < 8)
        return false;

    size = input.readInt64();
    return size >= 0;
}

// Reads just the start of the first part, without extracting anything. Failures give a void var
// and are not reported.
juce::var MlacArchiver::getMetadataJSON (const juce::File& archiveFile)
{
    juce::FileInputStream input (archiveFile);

    if (! input.openedOk() || input.getNumBytesRemaining() < 4 || input.readInt() != BeginMetadata)
        return {};

    // Text that is not valid UTF-8 is refused here, while extractSampleData, which merely logs the
    // metadata, accepts the replaced form.
    bool validText = false;
    const auto text = readText (input, &validText);

    if (! validText || input.getNumBytesRemaining() < 4 || input.readInt() != EndMetadata)
        return {};

    juce::var metadata;
    mivo::CheckedText::parseJson (text, metadata);
    return metadata;
}

// Copies exactly size bytes from the current position and leaves the input behind them, at the
// entry's end flag.
bool MlacArchiver::copyToFile (juce::InputStream& input, juce::int64 size, const juce::File& target)
{
    // Checked before a file is created, so an entry cut short leaves an existing target as it was.
    if (size > input.getNumBytesRemaining())
        return readError();

    // Replace, never append: a second install must give the same file.
    target.getParentDirectory().createDirectory();
    juce::TemporaryFile temp (target, juce::TemporaryFile::putNumbersInBrackets);

    {
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk() || out.writeFromInputStream (input, size) != size)
            return critical ("File write error for " + target.getFileName());

        // Buffered bytes may not reach the disk until now, so the status is read after the flush.
        // The scope then closes the file, which has to happen before it is renamed.
        out.flush();

        if (! out.getStatus().wasOk())
            return critical ("File write error for " + target.getFileName());
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return critical ("File write error for " + target.getFileName());

    return true;
}

// Joins the pieces of one monolith, or steps over them when destination is null. A monolith of
// 1500 bytes with room for 1000 in part 1 is stored there as length 1000, begin flag, bytes and
// split flag; part 2 opens with length 500, resume flag, bytes and end flag. The input is passed
// by reference because a split replaces it: the caller goes on reading in the part where the
// monolith ended.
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

        // A piece never crosses a part's end, so its whole length must still be in this file.
        // Without this test a skip could seek beyond the data.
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

        // Opening the new stream closes the previous part. A part that is missing ends the
        // extraction.
        ++partIndex;
        input = std::make_unique<juce::FileInputStream> (getPartFile (archive, partIndex));

        if (! input->openedOk())
            return readError();
    }

    // readFlag left the flag after the last piece in currentFlag; whatever is neither a split nor
    // an end is damage.
    return currentFlag == EndMonolith ? true : readError();
}

// Turns the joined FLAC file into the mlac target. Failure or cancelling returns false with the
// old target still in place, since the rename comes last.
bool MlacArchiver::encodeMonolith (const DecompressData& data, const juce::File& flacFile, const juce::File& target, const juce::String& name)
{
    auto flacStream = flacFile.createInputStream();

    if (flacStream == nullptr)
        return critical ("Can't read monolith " + name);

    // Taken before the stream is moved into the watcher; both length estimates below depend on it.
    const auto flacBytes = flacStream->getTotalLength();
    // The reader owns the watcher, also when opening fails, so this pointer may be used only while
    // the reader lives.
    auto* watcher = new EndWatchingStream (std::move (flacStream));
    mivo::CheckedFlacAudioFormat flac;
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
        // The writer is declared after the temporary file, so on an early return it closes the
        // file before the temporary is deleted.
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), 16384);

        if (! stream->openedOk())
            return critical ("File write error for " + target.getFileName());

        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), reader->sampleRate,
                                                                                 reader->numChannels, 16, {}, 0));
        if (writer == nullptr)
            return critical ("File write error for " + target.getFileName());

        // The writer has owned the stream since it was created. Until then the unique_ptr kept it,
        // so a failed creation does not leak it.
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

            // Success here does not prove that the samples were decoded, because CheckedFlacReader
            // returns true for silence too. The watcher has to be asked after the read and before
            // the block is written.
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

        // Errors in the last writes can be reported here, but not from the writer's destructor
        // when the scope ends.
        if (! writer->flush())
            return critical ("File write error: Flushing file " + target.getFileName());
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return critical ("File write error for " + target.getFileName());

    return true;
}

// Walks the archive in its fixed order: metadata, an optional header file, additional files,
// monoliths, end flag. Each step reads the flag that selects the next one, and a false return
// stops the whole run. Entries finished before that stay on disk.
bool MlacArchiver::extractSampleData (const DecompressData& data)
{
    partIndex = 1;
    currentFlag = -1;
    const auto& target = data.targetDirectory;

    if (! target.isDirectory() && ! target.createDirectory().wasOk())
        status ("Can't create target directory");

    const auto& archive = data.sourceFile;
    // Counts files that share the archive's name, for the total progress alone; reading itself
    // follows the split flags.
    const int numParts = juce::jmax (1, archive.getParentDirectory().getNumberOfChildFiles (
                                            juce::File::findFiles, archive.getFileNameWithoutExtension() + ".*"));

    auto input = std::make_unique<juce::FileInputStream> (archive);

    if (! input->openedOk())
        return readError();

    if (! checkFlag (input.get(), BeginMetadata))
        return readError();

    // Invalid text is tolerated because the metadata is just logged here.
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

    // The size comes before the name, as writePlainFile stores them.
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

        // copyToFile has reported its own failure, so this returns plain false instead of calling
        // readError again.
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

        // The name is judged after its end flag was read, and the replaced form of an invalid one
        // serves for the message alone.
        const auto targetFile = validName ? resolveEntryName (target, name) : juce::File();

        if (targetFile == juce::File())
            return critical ("Invalid file name in archive: " + name);

        // At least 1, so the division below is defined for an empty file.
        const auto partLength = juce::jmax ((juce::int64) 1, input->getTotalLength());
        const double partProgress = (double) input->getPosition() / (double) partLength;

        if (data.partProgress != nullptr)
            *data.partProgress = partProgress;

        // Halfway through the second of four parts this gives 0.5 / 4 + 1 / 4 = 0.375. partIndex
        // moves on when a monolith is split.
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

        // An existing file stays if the mode says so, or if it is as new as the archived time or
        // newer. With other modes it is replaced.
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

            // A skipped monolith must still be read through: its pieces may lead into later parts,
            // and the next entry begins after them.
            if (! readMonolithPieces (input, archive, nullptr, {}))
                return false;
        }
        else
        {
            verbose ("  Overwriting File ");
            targetFile.getParentDirectory().createDirectory();
            // A name not yet in use matters because a JUCE FileOutputStream opened on an existing
            // file appends to it.
            const auto flacFile = targetFile.getParentDirectory().getChildFile ("TmpFlac.flac").getNonexistentSibling (true);
            ScopedFileRemover removeFlac (flacFile);

            {
                juce::FileOutputStream flacOut (flacFile);

                if (! flacOut.openedOk())
                    return critical ("File write error for " + flacFile.getFileName());

                if (! readMonolithPieces (input, archive, &flacOut, flacFile.getFileName()))
                    return false;

                // Closing the scope below lets encodeMonolith open a complete file; the remover
                // deletes it when this entry is done or fails.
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

    // Archives end with their end flag: one cut short between entries (a download that stopped)
    // must not pass for a complete installation.
    return flag == EndOfArchive || readError();
}

//==============================================================================
int MlacArchiver::toFlacSample (float mlacSample) noexcept
{
    // mlac words read back as word / 32767. The extractor reads FLAC as value / 2^31 and the mlac
    // writer rounds that times 32767 to a word: 16-bit FLAC would lose a step on every word above
    // 16383, 24 bits land on each of them.
    const auto word = mlacSample == mlacSample ? juce::jlimit (-32767, 32767, juce::roundToInt (mlacSample * 32767.0f)) : 0;
    // Word 16384 gives 4194432, and 4194432 / 8388608 * 32767 rounds back to 16384. Word 32767
    // would give 8388608, one more than 24 bits hold, so it is limited to 8388607, which still
    // reads back as 32767. NaN has become word 0 above.
    const auto value = juce::jlimit (-8388608, 8388607, juce::roundToInt ((double) word * 8388608.0 / 32767.0));
    // Places the 24 bits at the top of the int, as JUCE's writers expect. The lowest value,
    // -8388608 * 256, is exactly the smallest int.
    return value * 256;
}

/** The parts of an archive being written: each goes to a temporary file beside its target. */
struct MlacArchiver::ArchiveOutput
{
    ArchiveOutput (MlacArchiver& a, const juce::File& first, juce::int64 limit) : archiver (a), firstPart (first), partLimit (limit) {}

    juce::File getTarget (int index) const
    {
        return index == 1 ? firstPart
                          : firstPart.getSiblingFile (firstPart.getFileNameWithoutExtension() + ".mr" + juce::String (index));
    }

    // The number of temporaries is also the number of the current part, so the new one is counted
    // before it is added. The finished part stays under its temporary name until commit.
    bool openNextPart()
    {
        if (! closeCurrentPart())
            return false;

        const auto target = getTarget (parts.size() + 1);
        archiver.verbose ("New Part " + target.getFileName());
        auto* temp = parts.add (new juce::TemporaryFile (target));
        stream = std::make_unique<juce::FileOutputStream> (temp->getFile(), 65536);

        if (! stream->openedOk())
            return fail();

        return true;
    }

    // Reports write errors that flag, size and text only noted in ok. With no stream open, as
    // before the first part, it returns the state so far.
    bool closeCurrentPart()
    {
        if (stream == nullptr)
            return ok;

        stream->flush();
        ok = ok && stream->getStatus().wasOk();
        stream.reset();
        return ok || fail();
    }

    /** Moves every part into place and removes parts left by an older archive of that name. */
    bool commit()
    {
        if (! closeCurrentPart())
            return false;

        // Reached only when every part was written and closed without an error.
        for (int i = 0; i < parts.size(); ++i)
        {
            if (getTarget (i + 1).isDirectory() || ! parts[i]->overwriteTargetFileWithTemporary())
                return archiver.critical ("File write error for " + getTarget (i + 1).getFileName());
        }

        const auto prefix = firstPart.getFileNameWithoutExtension() + ".mr";

        for (const auto& f : firstPart.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefix + "*"))
        {
            const auto number = f.getFileName().substring (prefix.length());

            // After writing two parts, an old .mr3 is deleted while .mr1 and .mr2 stay. A rest
            // that is not a number, as in .mr2x, is left alone.
            if (number.containsOnly ("0123456789") && number.getIntValue() > parts.size())
                f.deleteFile();
        }

        return true;
    }

    // Reports the first failure and stays quiet after that, so several callers may end with it. It
    // returns false for use in a return statement.
    bool fail()
    {
        if (! reported)
            archiver.critical ("File write error for " + getTarget (juce::jmax (1, parts.size())).getFileName());

        reported = true;
        ok = false;
        return false;
    }

    // Writing does nothing once ok is false, so a run of these calls needs a single check at its
    // end. It also keeps them off a stream that was closed after an error.
    void flag (int f)
    {
        archiver.verbose ("    W " + getFlagName (f));
        ok = ok && stream->writeInt (f);
    }

    void size (juce::int64 s) { ok = ok && stream->writeInt64 (s); }

    void text (const juce::String& t)
    {
        // The byte count leaves out the terminator, so the zero that readText stops at is written
        // separately.
        ok = ok && stream->write (t.toRawUTF8(), t.getNumBytesAsUTF8()) && stream->writeByte (0);
    }

    bool copy (juce::InputStream& input, juce::int64 numBytes)
    {
        ok = ok && stream->writeFromInputStream (input, numBytes) == numBytes;
        return ok || fail();
    }

    /** Room left in the current part for the data of a monolith piece. */
    juce::int64 getRoomForPiece() const
    {
        // Around a piece: its length item, the begin or resume flag, and the end or split flag after it.
        constexpr juce::int64 pieceOverhead = 4 + 8 + 4 + 4 + 4;
        // Asked before the piece's 24 bytes of flags and length are written. The result can be
        // negative near the end of a part, and writeMonolithEntry turns that into an empty piece.
        return partLimit - stream->getPosition() - pieceOverhead;
    }

    MlacArchiver& archiver;
    const juce::File firstPart;
    const juce::int64 partLimit;
    juce::OwnedArray<juce::TemporaryFile> parts;
    // Declared after parts so that it is destroyed first: the file is closed before its temporary
    // is deleted.
    std::unique_ptr<juce::FileOutputStream> stream;
    bool ok = true, reported = false;
};

// Decodes one mlac file and writes it as 24-bit FLAC, using toFlacSample so that extraction gets
// the same words back. The index is the file's place in sampleFiles and serves the progress value.
bool MlacArchiver::encodeFlac (const juce::File& source, const juce::File& flacFile, const CompressData& data, int index)
{
    const auto name = source.getFileName();
    auto input = source.createInputStream();
    MivoLosslessAudioFormat mlacFormat;
    std::unique_ptr<juce::AudioFormatReader> reader (input != nullptr ? mlacFormat.createReaderFor (input.release(), true) : nullptr);

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels < 1 || reader->numChannels > 2
        || reader->lengthInSamples < 0)
        return critical ("Can't read monolith " + name);

    const auto numChannels = (int) reader->numChannels;
    verbose ("    Samplerate: " + juce::String (reader->sampleRate, 1));
    verbose ("    Channels: " + juce::String (numChannels));
    verbose ("    Length: " + juce::String (reader->lengthInSamples));

    auto stream = std::make_unique<juce::FileOutputStream> (flacFile, 65536);

    if (! stream->openedOk())
        return critical ("File write error for " + flacFile.getFileName());

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), reader->sampleRate,
                                                                           (unsigned int) numChannels, 24, {}, 5));
    if (writer == nullptr)
        return critical ("File write error for " + flacFile.getFileName());

    stream.release();
    juce::AudioBuffer<float> buffer (numChannels, chunkSize);
    juce::HeapBlock<int> samples ((size_t) numChannels * (size_t) chunkSize);
    // A null-ended channel list, as JUCE's write expects. In stereo the second pointer is one
    // chunk further on; in mono it repeats the first, and the one-channel writer does not need it.
    const int* channels[3] = { samples.get(), samples.get() + (numChannels - 1) * chunkSize, nullptr };
    const auto length = reader->lengthInSamples;

    for (juce::int64 pos = 0; pos < length; pos += chunkSize)
    {
        const auto n = (int) juce::jmin ((juce::int64) chunkSize, length - pos);

        if (! reader->read (&buffer, 0, n, pos, true, true))
            return critical ("Can't read monolith " + name);

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* in = buffer.getReadPointer (c);
            auto* out = samples.get() + c * chunkSize;

            for (int i = 0; i < n; ++i)
                out[i] = toFlacSample (in[i]);
        }

        if (! writer->write (channels, n))
            return critical ("File write error for " + flacFile.getFileName());

        // With the second of four files half done this is (1 + 0.5) / 4 = 0.375. The loop does not
        // run for an empty file, so length is not 0 here.
        const auto done = ((double) index + (double) (pos + n) / (double) length) / (double) data.sampleFiles.size();

        if (data.progress != nullptr)
            *data.progress = done;

        if (data.sharedProgress != nullptr)
            data.sharedProgress->store (done);

        if (shouldExit())
            return false;
    }

    // The FLAC writer finishes its stream when it goes.
    writer.reset();

    // The size says something only after the writer has finished and closed the file.
    if (flacFile.getSize() <= 0)
        return critical ("File write error for " + flacFile.getFileName());

    return true;
}

// Writes name, time and pieces in the order extractSampleData and readMonolithPieces read them.
// The stored time is the source's modification time, which the overwrite mode compares on
// extraction.
bool MlacArchiver::writeMonolithEntry (ArchiveOutput& out, const juce::File& source, const juce::File& flacFile)
{
    juce::FileInputStream flac (flacFile);

    if (! flac.openedOk())
        return critical ("Can't read monolith " + source.getFileName());

    out.flag (BeginName);
    out.text (source.getFileName());
    out.flag (EndName);
    out.flag (BeginTime);
    out.text (source.getLastModificationTime().toISO8601 (true));
    out.flag (EndTime);

    auto remaining = flac.getTotalLength();
    bool firstPiece = true;

    for (;;)
    {
        // Pieces split only where a part is full; a fresh part always has room.
        const auto piece = juce::jlimit ((juce::int64) 0, remaining, out.getRoomForPiece());

        out.flag (BeginMonolithLength);
        out.size (piece);
        out.flag (EndMonolithLength);
        out.flag (firstPiece ? BeginMonolith : ResumeMonolith);

        if (! out.copy (flac, piece))
            return false;

        remaining -= piece;

        if (remaining == 0)
            break;

        out.flag (SplitMonolith);
        firstPiece = false;

        // The new part starts directly with the next length item; name and time are not repeated.
        if (! out.openNextPart())
            return false;
    }

    out.flag (EndMonolith);
    return out.ok || out.fail();
}

// Stores a file in one go. Plain files are not split at the part limit, because copyToFile expects
// the whole size in the current stream. A null name is for the header file, whose name the
// extractor sets itself.
bool MlacArchiver::writePlainFile (ArchiveOutput& out, int beginFlag, int endFlag, const juce::File& file, const juce::String* name)
{
    juce::FileInputStream input (file);

    if (! input.openedOk())
        return critical ("Can't read " + file.getFileName());

    const auto size = input.getTotalLength();
    out.flag (beginFlag);
    out.size (size);

    if (name != nullptr)
        out.text (*name);

    if (! out.copy (input, size))
        return false;

    out.flag (endFlag);
    return out.ok || out.fail();
}

// Checks all named entries before the first output file is created, then writes them and commits.
// Returning early destroys the ArchiveOutput, whose temporaries go with it, so an existing archive
// remains until commit.
bool MlacArchiver::compressSampleData (const CompressData& data)
{
    partIndex = 1;
    const auto& target = data.targetFile;

    if (target == juce::File() || target.isDirectory())
        return critical ("File write error for " + target.getFileName());

    // Refuse what the extractor would refuse, or would write over another entry.
    juce::StringArray names;
    // Only a base for the name test; nothing is written for it.
    const auto anyFolder = target.getParentDirectory();

    const auto checkEntry = [&] (const juce::File& f, const juce::String& name)
    {
        if (resolveEntryName (anyFolder, name) == juce::File())
            return critical ("Invalid file name for the archive: " + name);

        // Wavetables, samples and named files share one list, since they are extracted into the
        // same folder.
        if (names.contains (name))
            return critical ("Two files in the archive are named " + name);

        if (! f.existsAsFile())
            return critical ("Can't read " + name);

        names.add (name);
        return true;
    };

    for (const auto& list : { &data.wavetableFiles, &data.sampleFiles })
        for (const auto& f : *list)
            if (! checkEntry (f, f.getFileName()))
                return false;

    for (const auto& named : data.namedFiles)
        if (! checkEntry (named.file, named.name.replaceCharacter ('\\', '/')))
            return false;

    // The minimum keeps a fresh part larger than a piece's overhead. Otherwise writeMonolithEntry
    // could open part after part without storing a byte.
    ArchiveOutput out (*this, target, juce::jmax (minimumPartSize, data.partSize));

    if (! out.openNextPart())
        return false;

    out.flag (BeginMetadata);
    out.text (data.metadataJSON);
    out.flag (EndMetadata);

    // Header, additional files and monoliths must keep this order: the extractor looks for each
    // kind once, in turn, and does not go back.
    if (data.infoFile.existsAsFile() && ! writePlainFile (out, BeginHeaderFile, EndHeaderFile, data.infoFile, nullptr))
        return false;

    for (const auto& f : data.wavetableFiles)
    {
        const auto name = f.getFileName();

        if (! writePlainFile (out, BeginAdditionalFile, EndAdditionalFile, f, &name))
            return false;
    }

    for (const auto& named : data.namedFiles)
    {
        // The same replacement as in the check above, so the stored name is the one that was
        // tested.
        const auto name = named.name.replaceCharacter ('\\', '/');

        if (! writePlainFile (out, BeginAdditionalFile, EndAdditionalFile, named.file, &name))
            return false;
    }

    for (int i = 0; i < data.sampleFiles.size(); ++i)
    {
        const auto& source = data.sampleFiles.getReference (i);
        status ("Compressing " + source.getFileName());

        // The FLAC stream goes to a file first: its length comes before its bytes.
        juce::TemporaryFile flac (target.getSiblingFile ("TmpFlac.flac"));

        if (! encodeFlac (source, flac.getFile(), data, i) || ! writeMonolithEntry (out, source, flac.getFile()))
            return false;

        if (shouldExit())
            return false;
    }

    // The write is not checked here; closing the last part inside commit reports a failure.
    out.flag (EndOfArchive);

    if (! out.commit())
        return false;

    if (data.progress != nullptr)
        *data.progress = 1.0;

    if (data.sharedProgress != nullptr)
        data.sharedProgress->store (1.0);

    status ("Archive written");
    return true;
}
} // namespace mlac
