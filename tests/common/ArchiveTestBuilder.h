/*
 * Builds archives for tests item by item, with the flags of MlacArchiver, so that a test controls
 * the exact order and content of what a reader meets. The small writers put single values into the
 * open part, and the larger ones combine them into flagged blocks. The constructor opens the first
 * part, nextPart moves on to another, and finish must come last to end the archive and close its
 * file.
 */
#pragma once

#include "codec/MlacArchiver.h"

#include <cstring>
#include <memory>

namespace mivo::test
{
using mlac::MlacArchiver;

inline juce::MemoryBlock makeFlac (const juce::AudioBuffer<float>& audio, double rate)
{
    // The FLAC writer finishes its stream when it is deleted, so the data lives outside it.
    juce::FlacAudioFormat flac;
    juce::MemoryBlock result;
    {
        std::unique_ptr<juce::AudioFormatWriter> w (flac.createWriterFor (new juce::MemoryOutputStream (result, false), rate,
                                                                          (unsigned int) audio.getNumChannels(), 16, {}, 0));
        w->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return result;
}

/** Writes archive items across part files: name.mr1, name.mr2, ... */
struct ArchiveBuilder
{
    ArchiveBuilder (const juce::File& folder, const juce::String& name) : base (folder.getChildFile (name)) { nextPart(); }

    void nextPart()
    {
        // The old part is closed before the next one opens. A leftover file has to be deleted
        // because FileOutputStream would append to it.
        out.reset();
        auto f = base.withFileExtension (".mr" + juce::String (++part));
        f.deleteFile();
        out = std::make_unique<juce::FileOutputStream> (f);
    }

    void flag (int f) { out->writeInt (f); }
    void size (juce::int64 s) { out->writeInt64 (s); }
    void text (const juce::String& t) { rawText (t.toRawUTF8()); }
    // Text carries no length; a zero byte ends it, so a reader must scan for that byte.
    void rawText (const char* t) { out->write (t, std::strlen (t)); out->writeByte (0); }
    void bytes (const void* d, size_t n) { out->write (d, n); }

    void metadata (const juce::String& json) { flag (MlacArchiver::BeginMetadata); text (json); flag (MlacArchiver::EndMetadata); }

    void file (int begin, int end, const juce::String& name, const juce::String& content)
    {
        flag (begin);
        // The size counts the content's UTF-8 bytes only, not the name that may follow it, and the
        // content has no closing zero.
        size ((juce::int64) content.getNumBytesAsUTF8());
        if (name.isNotEmpty())
            text (name);
        bytes (content.toRawUTF8(), content.getNumBytesAsUTF8());
        flag (end);
    }

    void monolith (const juce::String& name, juce::Time time, const juce::MemoryBlock& data, int numPieces = 1)
    {
        monolith (name.toRawUTF8(), time, data, numPieces);
    }

    /** An entry whose name is given as bytes, valid UTF-8 or not. */
    void monolith (const char* name, juce::Time time, const juce::MemoryBlock& data, int numPieces = 1)
    {
        flag (MlacArchiver::BeginName); rawText (name); flag (MlacArchiver::EndName);
        flag (MlacArchiver::BeginTime); text (time.toISO8601 (true)); flag (MlacArchiver::EndTime);

        // The extra byte makes up for the rounded division, so the pieces cover all data: 10 bytes
        // in 3 pieces give a piece size of 4 and pieces of 4, 4 and 2.
        const size_t pieceSize = data.getSize() / (size_t) numPieces + 1;

        for (int p = 0; p < numPieces; ++p)
        {
            const auto start = (size_t) p * pieceSize;
            const auto n = juce::jmin (pieceSize, data.getSize() - start);

            if (p > 0)
            {
                // The split flag is the last item of the old part. The new part then opens with
                // its own piece length and ResumeMonolith, without repeating name or time.
                flag (MlacArchiver::SplitMonolith);
                nextPart();
            }

            flag (MlacArchiver::BeginMonolithLength); size ((juce::int64) n); flag (MlacArchiver::EndMonolithLength);
            flag (p == 0 ? MlacArchiver::BeginMonolith : MlacArchiver::ResumeMonolith);
            bytes (static_cast<const char*> (data.getData()) + start, n);
        }

        flag (MlacArchiver::EndMonolith);
    }

    // Returns the first part even when several were written. The stream is gone afterwards, so no
    // further item may be written.
    juce::File finish() { flag (MlacArchiver::EndOfArchive); out.reset(); return base.withFileExtension (".mr1"); }

    juce::File base;
    // Number of the part now open, counted from 1.
    int part = 0;
    std::unique_ptr<juce::FileOutputStream> out;
};
} // namespace mivo::test
