// The tool dialogs of the settings: installing a sample archive against decoding the same FLAC
// audio with JUCE alone, the split zip export against Debian's `zip -0` over the same files, and
// the documentation updater's download of "content.dat" over loopback against the curl tool.
// Each pair does the same work on the same bytes and checks that both got the same result; every
// file lives in a temporary folder that is removed afterwards.

#include "bench/BenchCommon.h"

#include "codec/MlacArchiver.h"
#include "markdown/database/DocumentationCacheFile.h"
#include "markdown/database/ProjectDocDatabaseHolder.h"
#include "tests/common/ArchiveTestBuilder.h"
#include "tests/common/LoopbackHttpServer.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/SampleArchiveExporter.h"
#include "ui/dialogs/docs/DocUpdater.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace mivo;

/** A temporary folder for one benchmark's files. */
struct Scratch
{
    // Takes a name that is not in use yet, so the recursive delete in the destructor removes only
    // this object's files. Held by static material, the folder lasts until the program exits.
    Scratch() : folder(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("mivo_bench_tools", {}))
    {
        folder.createDirectory();
    }

    ~Scratch() { folder.deleteRecursively(); }

    juce::File folder;
};

/** Stereo 16-bit material that FLAC compresses about as far as real recordings. */
juce::AudioBuffer<float> makeAudio(int numSamples)
{
    juce::AudioBuffer<float> audio(2, numSamples);
    juce::Random r(7);

    // Each sample is rounded to a whole number over 32768, so 16-bit FLAC stores it without loss.
    // The peak is 0.4 + 0.025 = 0.425, well below clipping, and the second channel's sine has
    // twice the frequency of the first.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample(c, i, (float) std::round((0.4 * std::sin(i * 0.002 * (c + 1)) + 0.05 * (r.nextFloat() - 0.5)) * 32767.0) / 32768.0f);

    return audio;
}

// Decodes in blocks of 262,144 frames into one reused buffer and returns the number of frames per
// channel, which the caller compares with the material's total.
juce::int64 decodeAllWithFlac(const juce::MemoryBlock& flac)
{
    juce::FlacAudioFormat format;
    // The stream refers to the FLAC bytes without copying them, so flac must outlive the reader.
    // The reader takes over the stream.
    std::unique_ptr<juce::AudioFormatReader> r(format.createReaderFor(new juce::MemoryInputStream(flac, false), true));
    juce::AudioBuffer<float> block(2, 262144);
    juce::int64 pos = 0;

    while (pos < r->lengthInSamples)
    {
        // The minimum keeps a last, shorter block within the file; 5,242,880 frames divide into
        // exactly 20 full blocks.
        const auto n = (int) std::min<juce::int64>(block.getNumSamples(), r->lengthInSamples - pos);
        r->read(&block, 0, n, pos, true, true);
        pos += n;
    }

    return pos;
}

struct InstallMaterial
{
    // About 200 MB of archive: five monoliths of 20 MB of raw stereo audio each, FLAC-coded.
    InstallMaterial()
    {
        // 5,242,880 stereo frames of 16 bits are 20,971,520 bytes of raw audio per monolith.
        const auto audio = makeAudio(5 * 1024 * 1024);
        test::ArchiveBuilder b(scratch.folder, "Bench Resources");
        b.metadata("{\"Name\": \"Bench\"}");

        for (int m = 0; m < 10; ++m)
        {
            // The coded bytes are kept beside the archive so that the peer decodes exactly what
            // was packed into it.
            flac.push_back(test::makeFlac(audio, 44100));
            b.monolith("Map" + juce::String(m) + ".ch1", juce::Time(2024, 1, 1, 0, 0), flac.back());
        }

        archive = b.finish();
        // Frames per channel over all monoliths: 10 * 5,242,880 = 52,428,800. The cast makes the
        // product 64-bit.
        numSamples = 10 * (juce::int64) audio.getNumSamples();
    }

    Scratch scratch;
    std::vector<juce::MemoryBlock> flac;
    juce::File archive;
    juce::int64 numSamples = 0;
};

InstallMaterial& installMaterial()
{
    // Encoding is slow, so the install benchmark and its peer share one set, built before either
    // starts its timed loop.
    static InstallMaterial m;
    return m;
}

void BM_SampleArchiveInstall(benchmark::State& state)
{
    auto& m = installMaterial();
    const auto target = m.scratch.folder.getChildFile("target");

    for (auto _ : state)
    {
        // Emptying the target is not timed, and it makes each pass write new files.
        state.PauseTiming();
        target.deleteRecursively();
        target.createDirectory();
        state.ResumeTiming();

        mlac::MlacArchiver archiver;
        mlac::MlacArchiver::DecompressData data;
        data.sourceFile = m.archive;
        data.targetDirectory = target;
        data.overwriteMode = mlac::MlacArchiver::ForceOverwrite;

        if (! archiver.extractSampleData(data))
            state.SkipWithError("extraction failed");
    }

    // The same number of samples must come out as the peer decodes.
    juce::int64 extracted = 0;
    mlac::MivoLosslessAudioFormat mlacFormat;

    // createReaderFor() takes the released stream and, because of true, deletes it when no reader
    // can be made. Such files give null and add nothing to the sum. Only files directly in the
    // target are counted.
    for (const auto& f : target.findChildFiles(juce::File::findFiles, false))
        if (std::unique_ptr<juce::AudioFormatReader> r { mlacFormat.createReaderFor(f.createInputStream().release(), true) })
            extracted += r->lengthInSamples;

    // Compares the lengths, not the sample values.
    if (extracted != m.numSamples)
        state.SkipWithError("extracted audio differs from the input");

    target.deleteRecursively();
    // Counts the compressed size of the archive, as the peer does, so the two throughputs share
    // one basis.
    state.SetBytesProcessed(state.iterations() * m.archive.getSize());
    state.counters["archive_MB"] = (double) m.archive.getSize() / 1e6;
}

void BM_SampleArchiveInstall_FlacDecodePeer(benchmark::State& state)
{
    auto& m = installMaterial();
    juce::int64 decoded = 0;

    for (auto _ : state)
    {
        // Reset in each pass, so the check after the loop sees the total of the last pass and not
        // a sum over all of them.
        decoded = 0;

        for (const auto& f : m.flac)
            decoded += decodeAllWithFlac(f);
    }

    if (decoded != m.numSamples)
        state.SkipWithError("decoded sample count differs");

    state.SetBytesProcessed(state.iterations() * m.archive.getSize());
}

// A fixed count of two passes, because each one handles all 52,428,800 frames.
BENCHMARK(BM_SampleArchiveInstall)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SampleArchiveInstall_FlacDecodePeer)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

//==============================================================================

struct ExportMaterial
{
    // 500 MB of monolith files: ten files of 50 MB.
    ExportMaterial()
    {
        const auto source = scratch.folder.getChildFile("monoliths");
        source.createDirectory();
        juce::MemoryBlock block(50 * 1024 * 1024);
        juce::Random r(3);

        // Fills the block with random 32-bit words so that it can hardly be compressed. Its size,
        // 52,428,800 bytes, is a multiple of 4, so the last word ends exactly at its end.
        for (size_t i = 0; i < block.getSize(); i += 4)
            *reinterpret_cast<juce::uint32*>(static_cast<char*>(block.getData()) + i) = (juce::uint32) r.nextInt();

        for (int i = 0; i < 10; ++i)
        {
            // Only the first byte changes from file to file. That makes the files differ while one
            // block serves for all of them.
            block[0] = (char) i;
            auto f = source.getChildFile("Map" + juce::String(i) + ".ch1");
            f.replaceWithData(block.getData(), block.getSize());
            files.add(f);
        }
    }

    Scratch scratch;
    juce::Array<juce::File> files;
};

ExportMaterial& exportMaterial()
{
    static ExportMaterial m;
    return m;
}

// Replaces the search for sample files with a given list, so the export works on the prepared
// files.
struct FileExporter : public SampleArchiveExporter
{
    FileExporter(MainController& mc, juce::Array<juce::File> f) : SampleArchiveExporter(mc), samples(std::move(f)) {}
    juce::Array<juce::File> collectSampleFiles() override { return samples; }
    juce::Array<juce::File> samples;
};

// Lists the entries in archive order as name and unpacked size, such as "Map0.ch1:52428800".
// Comparing two lists therefore checks names, sizes and order, but not the stored bytes.
juce::StringArray zipEntries(const juce::File& zip)
{
    juce::ZipFile z(zip);
    juce::StringArray names;

    for (int i = 0; i < z.getNumEntries(); ++i)
        names.add(z.getEntry(i)->filename + ":" + juce::String(z.getEntry(i)->uncompressedSize));

    return names;
}

/** Debian's zip tool storing the files without compression, by their bare names. */
bool runZipTool(const juce::File& zipFile, const juce::Array<juce::File>& files)
{
    // zip adds to an archive that already exists, so the old one has to go first.
    zipFile.deleteFile();
    // -0 stores without compression, -j drops the folder part of the paths, and -q keeps the tool
    // quiet, so the output pipe, which is not read here, does not fill up.
    juce::StringArray args { "zip", "-0", "-j", "-q", zipFile.getFullPathName() };

    for (const auto& f : files)
        args.add(f.getFullPathName());

    juce::ChildProcess zip;
    // The conditions run from left to right: a failed start or a timeout after 600 seconds returns
    // false before the exit code is looked at.
    return zip.start(args) && zip.waitForProcessToFinish(600000) && zip.getExitCode() == 0;
}

void BM_SampleZipExport(benchmark::State& state)
{
    auto& m = exportMaterial();
    bench::Controller<> mc;
    const auto target = m.scratch.folder.getChildFile("export");
    // Answers message boxes with true for as long as it exists, so no dialog waits for a user. It
    // has to be in place before the first click.
    ScopedMessageBoxHook quiet([](const MessageBoxRequest&) { return juce::var(true); });

    for (auto _ : state)
    {
        state.PauseTiming();
        target.deleteRecursively();
        target.createDirectory();
        // A click on OK ends the dialog's life, so each pass makes a new one, and e must not be
        // used or deleted after the click.
        auto* e = new FileExporter(mc, m.files);
        e->getTargetField().setCurrentFile(target, false, juce::dontSendNotification);
        e->getComboBoxComponent("split")->setSelectedItemIndex(0, juce::dontSendNotification); // 500 MB parts
        // Makes the export finish within buttonClicked(). Otherwise the timing would miss it, and
        // the next pass would empty the target under a running export.
        e->setSynchronous(true);
        state.ResumeTiming();

        e->buttonClicked(e->findButton("OK")); // runs, completes and deletes the dialog
    }

    // Holds the result of the last pass, as the target is emptied before each one.
    const auto ours = zipEntries(target.getChildFile("orvandel_lumivex_samples_1_0_0.qjx"));
    // One pass counts 10 * 52,428,800 = 524,288,000 bytes, the same figure as in the peer.
    state.SetBytesProcessed(state.iterations() * 10 * 50 * 1024 * 1024);

    // The peer over the same files must store the same entries.
    const auto peerZip = m.scratch.folder.getChildFile("peer.zip");

    // The tool has to run before its archive is read, which the order of the || operands ensures.
    // This run lies outside the loop and is not timed.
    if (! runZipTool(peerZip, m.files) || zipEntries(peerZip) != ours)
        state.SkipWithError("the zip tool stored other entries");

    peerZip.deleteFile();
    target.deleteRecursively();
}

void BM_SampleZipExport_ZipToolPeer(benchmark::State& state)
{
    auto& m = exportMaterial();
    const auto peerZip = m.scratch.folder.getChildFile("peer.zip");

    // The tool's start and its removal of an old archive are part of its run.
    for (auto _ : state)
        if (! runZipTool(peerZip, m.files))
            state.SkipWithError("zip failed");

    peerZip.deleteFile();
    state.SetBytesProcessed(state.iterations() * 10 * 50 * 1024 * 1024);
}

BENCHMARK(BM_SampleZipExport)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SampleZipExport_ZipToolPeer)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

//==============================================================================

struct DownloadMaterial
{
    // A "content.dat" of about 50 MB: a tree holding incompressible bytes.
    DownloadMaterial()
    {
        // 50,000,000 bytes of pattern, wrapped in a tree so that the served file has the format
        // written by DocumentationCacheFile.
        juce::MemoryBlock bytes = test::LoopbackHttpServer::makePattern(50 * 1000 * 1000, 9);
        juce::ValueTree tree("Content");
        tree.setProperty("Blob", bytes, nullptr);
        DocumentationCacheFile::writeTree(tree, content);
        server.serveBytes("/cache/content.dat", content);
        // The updater is served a hash file and an images file besides the content; the images
        // tree has no children or properties, so nearly all transferred bytes belong to
        // "content.dat".
        server.serveText("/cache/hash.json", "{\"content-hash\": 2, \"image-hash\": 0}", 200, "application/json");
        juce::ValueTree images("Images");
        juce::MemoryBlock imageData;
        DocumentationCacheFile::writeTree(images, imageData);
        server.serveBytes("/cache/images.dat", imageData);
    }

    Scratch scratch;
    juce::MemoryBlock content;
    // Declared last, so it is destroyed first, while the content and the folder still exist.
    test::LoopbackHttpServer server;
};

DownloadMaterial& downloadMaterial()
{
    static DownloadMaterial m;
    return m;
}

void BM_DocumentationDownload(benchmark::State& state)
{
    auto& m = downloadMaterial();
    bench::Controller<> mc;
    // The folder function is static and so shared by the whole program. It is kept here and put
    // back at the end, or later code would go on using the temporary folder.
    const auto previous = ProjectDocDatabaseHolder::documentationFolder;
    const auto folder = m.scratch.folder.getChildFile("docs");
    ProjectDocDatabaseHolder::documentationFolder = [folder] { return folder; };
    ScopedMessageBoxHook quiet([](const MessageBoxRequest&) { return juce::var(true); });

    {
        // Created after the folder function is replaced and destroyed with this block, before the
        // old function returns, so the holder sees only the temporary folder.
        ProjectDocDatabaseHolder holder(&mc);
        // Sends the requests to the loopback server, which keeps the network's speed out of the
        // result.
        holder.baseURL = juce::URL(m.server.getBaseURL());

        for (auto _ : state)
        {
            state.PauseTiming();
            folder.deleteRecursively();
            folder.createDirectory();
            auto* updater = new DocUpdater(holder, false, false, &mc);
            // Without this the click could return before the update is done, and the time would
            // not cover the transfer.
            updater->setSynchronous(true);
            state.ResumeTiming();

            updater->buttonClicked(updater->findButton("OK"));
        }

        // A missing file leaves this block empty, so the comparison also catches a download that
        // wrote nothing.
        juce::MemoryBlock local;
        folder.getChildFile("content.dat").loadFileAsData(local);

        if (! (local == m.content))
            state.SkipWithError("the downloaded file differs");
    }

    ProjectDocDatabaseHolder::documentationFolder = previous;
    state.SetBytesProcessed(state.iterations() * (juce::int64) m.content.getSize());
}

void BM_DocumentationDownload_CurlPeer(benchmark::State& state)
{
    auto& m = downloadMaterial();
    const auto target = m.scratch.folder.getChildFile("curl.dat");

    for (auto _ : state)
    {
        juce::ChildProcess curl;

        // The path is appended without a slash, so the base URL has to end with one. -s turns off
        // the progress output, and -o replaces the file of the previous pass. A run over 120
        // seconds counts as failed.
        if (! curl.start(juce::StringArray { "curl", "-s", "-o", target.getFullPathName(), m.server.getBaseURL() + "cache/content.dat" })
            || ! curl.waitForProcessToFinish(120000) || curl.getExitCode() != 0)
            state.SkipWithError("curl failed");
    }

    juce::MemoryBlock local;
    target.loadFileAsData(local);

    if (! (local == m.content))
        state.SkipWithError("curl got other bytes");

    state.SetBytesProcessed(state.iterations() * (juce::int64) m.content.getSize());
}

/** The download step alone: transfer, check and rename of "content.dat", without the rebuild. */
void BM_DocumentationDownloadStep(benchmark::State& state)
{
    auto& m = downloadMaterial();
    bench::Controller<> mc;
    const auto previous = ProjectDocDatabaseHolder::documentationFolder;
    const auto folder = m.scratch.folder.getChildFile("docs");
    ProjectDocDatabaseHolder::documentationFolder = [folder] { return folder; };
    bool passed = true;

    {
        ProjectDocDatabaseHolder holder(&mc);
        holder.baseURL = juce::URL(m.server.getBaseURL());

        for (auto _ : state)
        {
            state.PauseTiming();
            folder.deleteRecursively();
            folder.createDirectory();
            // Not in fast mode: that one starts a whole update of its own at once.
            auto updater = std::make_unique<DocUpdater>(holder, false, false, &mc);
            state.ResumeTiming();

            // The call stands left of && so that it still runs after an earlier failure; reversed,
            // later passes would time no download.
            passed = updater->downloadCacheFile(DocumentationCacheFile::contentFileName) && passed;

            // Destroying the updater is not part of the step, so it happens with the timer
            // stopped.
            state.PauseTiming();
            updater.reset();
            state.ResumeTiming();
        }

        juce::MemoryBlock local;
        // Asks the holder for the folder, so this has to stay inside the block where the holder
        // exists.
        holder.getCachedDocFolder().getChildFile("content.dat").loadFileAsData(local);

        // A reported failure comes first; the message about differing bytes thus means that the
        // downloads claimed success.
        if (! passed)
            state.SkipWithError("a download failed");
        else if (! (local == m.content))
            state.SkipWithError("the downloaded file differs");
    }

    // Uses the local copy of the path, so it works after the holder is gone.
    folder.deleteRecursively();
    ProjectDocDatabaseHolder::documentationFolder = previous;
    state.SetBytesProcessed(state.iterations() * (juce::int64) m.content.getSize());
}

BENCHMARK(BM_DocumentationDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DocumentationDownload_CurlPeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DocumentationDownloadStep)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Registers the curl function a second time under another name, so that the download step also has
// a peer listed next to it.
BENCHMARK(BM_DocumentationDownload_CurlPeer)->Name("BM_DocumentationDownloadStep_CurlPeer")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
