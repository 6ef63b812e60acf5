#pragma once

#include "codec/MlacAudioFormat.h"

#include <atomic>

namespace mlac
{
/** Writes and extracts sample archives (".mr1" and its part files): the writer packs mlac monoliths
    as FLAC streams, the extractor re-encodes them as mlac files in a folder. */
class MlacArchiver
{
public:
    enum Flag : int
    {
        BeginMetadata = 0,
        EndMetadata,
        BeginName,
        EndName,
        BeginTime,
        EndTime,
        BeginMonolithLength,
        EndMonolithLength,
        BeginMonolith,
        EndMonolith,
        SplitMonolith,
        ResumeMonolith,
        EndOfArchive,
        BeginHeaderFile,
        EndHeaderFile,
        BeginAdditionalFile,
        EndAdditionalFile,
        numFlags
    };

    enum OverwriteMode
    {
        OverwriteIfNewer = 0,
        LeaveExisting,
        ForceOverwrite
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void logStatusMessage (const juce::String& message) = 0;
        virtual void logVerboseMessage (const juce::String& message) = 0;
        virtual void criticalErrorOccurred (const juce::String& message) = 0;
    };

    struct DecompressData
    {
        OverwriteMode overwriteMode = OverwriteIfNewer;
        bool normaliseSamples = false;
        juce::File sourceFile;
        juce::File targetDirectory;
        double* progress = nullptr;
        double* partProgress = nullptr;
        double* totalProgress = nullptr;
        /** The progress again, for a reader on another thread (a dialog's progress bar). */
        std::atomic<double>* sharedProgress = nullptr;
    };

    /** A file packed as an additional file under a relative name of its own (sub-folders allowed). */
    struct NamedFile
    {
        juce::File file;
        juce::String name;
    };

    /** What the archive writer packs. Sample files are mlac monoliths; the info file (when it names a
        file) becomes the header file, the wavetable files additional files beside the samples, the
        named files additional files under their names. */
    struct CompressData
    {
        juce::Array<juce::File> sampleFiles;
        juce::File targetFile;
        juce::File infoFile;
        juce::Array<juce::File> wavetableFiles;
        juce::Array<NamedFile> namedFiles;
        juce::String metadataJSON;
        /** A part grows past this only by items that cannot be split (metadata, plain files, entry names). */
        juce::int64 partSize = 1048576000;
        double* progress = nullptr;
        /** The progress again, for a reader on another thread (a dialog's progress bar). */
        std::atomic<double>* sharedProgress = nullptr;
    };

    /** Smaller part sizes are raised to this, so every part carries data. */
    static constexpr juce::int64 minimumPartSize = 4096;

    /** Samples per chunk when a monolith is re-encoded. */
    static constexpr int chunkSize = 262144;

    /** The thread whose exit request stops an extraction; may be null. */
    explicit MlacArchiver (juce::Thread* threadToPoll = nullptr);

    void setListener (Listener* l) noexcept { listener = l; }

    /** True when the archive was read to its end flag; an archive cut short is a read error. */
    bool extractSampleData (const DecompressData& data);

    /** Writes the archive and its parts, which replace the target files only when the whole archive
        was written; parts of an older, longer archive of that name are removed. False after a
        critical error or a stop request, with nothing left behind. */
    bool compressSampleData (const CompressData& data);

    /** The FLAC sample (24 bits, left-justified in 32) that extraction turns back into the mlac
        word of an mlac sample value. */
    static int toFlacSample (float mlacSample) noexcept;

    /** The parsed metadata of an archive, or an undefined value. */
    static juce::var getMetadataJSON (const juce::File& archiveFile);

    int readFlag (juce::InputStream& input);
    bool checkFlag (juce::InputStream* input, int expected);
    juce::File getPartFile (const juce::File& archiveFile, int partIndex);
    static juce::String getFlagName (int flag);

    /** The file an entry name stands for inside the target folder, or an empty file when the name leaves it. */
    static juce::File resolveEntryName (const juce::File& targetDirectory, const juce::String& name);

    Listener* listener = nullptr;
    int currentFlag = -1;
    juce::Thread* thread = nullptr;

private:
    bool shouldExit() const { return thread != nullptr && thread->threadShouldExit(); }
    void status (const juce::String& m) { if (listener != nullptr) listener->logStatusMessage (m); }
    void verbose (const juce::String& m) { if (listener != nullptr) listener->logVerboseMessage (m); }
    bool critical (const juce::String& m) { if (listener != nullptr) listener->criticalErrorOccurred (m); return false; }
    bool readError() { return critical ("Read error"); }

    bool readSize (juce::InputStream& input, juce::int64& size);
    bool copyToFile (juce::InputStream& input, juce::int64 size, const juce::File& target);
    bool readMonolithPieces (std::unique_ptr<juce::FileInputStream>& input, const juce::File& archive,
                             juce::OutputStream* destination, const juce::String& destinationName);
    bool encodeMonolith (const DecompressData& data, const juce::File& flacFile, const juce::File& target, const juce::String& name);

    struct ArchiveOutput;
    bool encodeFlac (const juce::File& source, const juce::File& flacFile, const CompressData& data, int index);
    bool writeMonolithEntry (ArchiveOutput& out, const juce::File& source, const juce::File& flacFile);
    bool writePlainFile (ArchiveOutput& out, int beginFlag, int endFlag, const juce::File& file, const juce::String* name);

    int partIndex = 1;
};
} // namespace mlac
