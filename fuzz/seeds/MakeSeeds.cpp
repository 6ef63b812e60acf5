// Writes the fuzz targets' seed corpora with the engine's own writers:
//     mivo_fuzz_seeds <fuzz folder>
// writes <fuzz folder>/<target>/seeds/<name> for every target (the output is committed). Each
// seed is a small valid input in the target's input form, mode byte first where it has one.

#include "FuzzProductSupport.h"
#include "control_preset_file/ControlPresetRig.h"
#include "scripting/api/ScriptingApiEngine.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include "codec/MlacAudioFormat.h"
#include "codec/MlacArchiver.h"
#include "controller/automation/MPEData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "dsp_network/core/ParameterDescription.h"
#include "dsp_network/core/RangePresets.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/routing/OSCRouting.h"
#include "frontend/EmbeddedData.h"
#include "frontend/FrontendProcessor.h"
#include "modules/core/EffectProcessor.h"
#include "modules/core/EffectProcessorChain.h"
#include "modules/midi/MivoMidiSequence.h"
#include "scripting/modules/builtin/HardcodedScriptFactoryType.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "modules/synths/wavetable/WavetableMonolith.h"
#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionPackage.h"
#include "presets/UserPresetIO.h"
#include "toolkit/compression/DictionaryProviders.h"
#include "toolkit/compression/ZCompressor.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/objects/ScriptExpansionReference.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/ScriptModulationMatrix.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"
#include "scripting/graphics/CompressedText.h"
#include "scripting/interpreter/data/ScriptValueHelpers.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "ui/widgets/RLottieDevComponent.h"
#include "markdown/database/DirectoryItemGenerator.h"
#include "markdown/database/DocumentationCacheWriter.h"
#include "markdown/parser/MarkdownHeader.h"
#include "markdown/parser/MarkdownLinkRecord.h"
#include "tools/expansion/HydrogenKit.h"
#include "tools/expansion/KitExpansion.h"
#include "tools/expansion/SyntheticKit.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/dialogs/PresetCollections.h"
#include "ui/dialogs/docs/DocUpdater.h"
#include "ui/preset_browser/PresetBrowser.h"
#include "controller/settings/SettingsData.h"
#include "code_editor/editor/FullEditor.h"
#include "ui/script_debug/ScriptWatchTable.h"
#include "dsp_network/editor/graph/NodeClipboard.h"
#include "dsp_network/editor/graph/ParameterListEditor.h"
#include "dsp_network/network/NodeParameter.h"

#include <functional>
#include <iostream>
#include <utility>

using namespace mivo;

namespace
{
// Set once by main before the first generator runs. writeSeed builds its output paths from it, and
// markdownSeeds also reads inputs relative to it: a page from the neighbouring tests folder and a
// script seed from below it.
juce::File fuzzFolder;
// Counts writeSeed calls, not distinct files, so two seeds sharing a target and a name would count
// twice although one file remains. main prints it at the end, where a smaller number than on the
// last run shows that a generator skipped some of its seeds.
int numWritten = 0;

/** A node tree as networks store one: its id and factory path. */
juce::ValueTree nodeTree(const juce::String& path, const juce::String& id)
{
    // Both parameters are strings and the path comes first, so swapped arguments would compile and
    // give a node with a wrong factory. The tree has no "Nodes" or parameters; callers append
    // children, and a DspNetwork built on the tree adds the rest.
    juce::ValueTree t("Node");
    t.setProperty("ID", id, nullptr);
    t.setProperty("FactoryPath", path, nullptr);
    return t;
}

// The two overloads below end up here. A mode of -1 means that the target takes no mode byte; from
// 0 upwards the value becomes the first byte of the file and the payload follows unchanged.
void writeSeed(const juce::String& target, const juce::String& name, const void* data, size_t size, int mode = -1)
{
    // For example, target "codec" and name "stereo-memory.bin" give <fuzz
    // folder>/codec/seeds/stereo-memory.bin. The target string therefore has to be the folder name
    // of the fuzz target.
    const auto file = fuzzFolder.getChildFile(target).getChildFile("seeds").getChildFile(name);
    file.getParentDirectory().createDirectory();
    // A juce::FileOutputStream opens an existing file at its end. Without this delete, a second
    // run would append the new seed to the old one instead of replacing it.
    file.deleteFile();
    juce::FileOutputStream out(file);

    // Zero is a real mode, so the test is for a negative value, not for a set one. The cast keeps
    // the low eight bits: 0x80 is stored as the single byte 0x80.
    if (mode >= 0)
        out.writeByte((char) mode);

    out.write(data, size);
    // The stream is still open and buffers its output, while getSize() below asks the file system.
    // Without the flush the printed size could be too small.
    out.flush();
    std::cout << file.getFullPathName() << " (" << file.getSize() << " bytes)" << std::endl;
    ++numWritten;
}

// Writes the whole block, so the block must already be trimmed to its real size. That is why the
// helpers let their memory streams be destroyed, or call getMemoryBlock(), before they return.
void writeSeed(const juce::String& target, const juce::String& name, const juce::MemoryBlock& block, int mode = -1)
{
    writeSeed(target, name, block.getData(), block.getSize(), mode);
}

// Stores UTF-8 without a terminating zero; the length is in bytes, so a letter such as ü counts as
// two. Callers wrap a literal in juce::String when a mode follows, because a bare literal with an
// int would be ambiguous: the pointer overload takes a size in that position.
void writeSeed(const juce::String& target, const juce::String& name, const juce::String& text, int mode = -1)
{
    writeSeed(target, name, text.toRawUTF8(), text.getNumBytesAsUTF8(), mode);
}

// A deterministic test signal: the same arguments give the same samples, so regenerated audio
// seeds do not change without cause. Zero samples are allowed and give an empty buffer, which
// archiveSamplesSeeds uses.
juce::AudioBuffer<float> makeSignal(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);

    // Samples are rounded to whole steps of 1/32767, with at most 600 steps of amplitude. Channel
    // 0, sample 10: 0.3 * sin(0.5) * 2000 is about 287.7, so the value is 288/32767. A channel
    // runs 7 samples ahead of the one before it, so stereo channels are related but not equal.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, (float) std::round(0.3 * std::sin(0.05 * (i + 7 * c)) * 2000.0) / 32767.0f);

    return buffer;
}

// Writes the whole buffer at 44.1 kHz through the given format and returns the finished file as
// bytes. The format has to support the channel count and bit depth passed in, because the writer
// is used directly after it is created.
juce::MemoryBlock encode(juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, int bits = 16)
{
    juce::MemoryBlock result;
    {
        // The writer owns the memory stream. The block is complete only once both are destroyed at
        // the end of this scope: the writer finishes its headers then, and the stream trims the
        // block to the bytes written. Returning from inside the scope would give unfinished data.
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            new juce::MemoryOutputStream(result, false), 44100.0, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    return result;
}

// An orange ellipse inset by one pixel on a transparent ground, so the picture has both opaque and
// transparent areas. 12 by 9 gives an ellipse of 10 by 7 at (1, 1); width and height must be above
// 2 for anything to be drawn.
juce::Image makeImage(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::orange);
    g.fillEllipse(1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f);
    return image;
}

// Encodes into memory with default settings. getMemoryBlock() copies just the bytes written, not
// the stream's larger internal buffer.
juce::MemoryBlock writeImage(juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream(image, out);
    return out.getMemoryBlock();
}

// One track at 96 ticks per quarter note: a note held from tick 0 to 96, so one quarter long, with
// a controller change half way through at 48. The pool seeds use it both inside a pool and as a
// bare file.
juce::MemoryBlock makeMidiFile()
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0.0);
    track.addEvent(juce::MidiMessage::controllerEvent(1, 7, 90), 48.0);
    track.addEvent(juce::MidiMessage::noteOff(1, 60), 96.0);
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(96);
    midi.addTrack(track);
    juce::MemoryOutputStream out;
    midi.writeTo(out);
    return out.getMemoryBlock();
}

// Shared by the compressor seeds and the pool seeds, so an edit here changes several corpora. Its
// one zone spans the full key and velocity range, 0 to 127. It is a plain C string because one
// caller needs its bytes and strlen, while others wrap it in a juce::String.
const char* const sampleMapXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<samplemap ID=\"Seed\" SaveMode=\"0\" RRGroupAmount=\"1\" MicPositions=\";\">\n"
                                 "  <sample Root=\"60\" LoKey=\"0\" HiKey=\"127\" LoVel=\"0\" HiVel=\"127\" RRGroup=\"1\"\n"
                                 "          FileName=\"{PROJECT_FOLDER}seed.wav\"/>\n"
                                 "</samplemap>\n";

//==============================================================================
void codecSeeds()
{
    // The four modes go with the names: 0 memory, 1 mapped, 2 sub-section, 3 mapped and
    // sub-section. The lengths differ from seed to seed, so the files do not all end at the same
    // place relative to the codec's frames.
    mlac::MivoLosslessAudioFormat mlacFormat;
    writeSeed("codec", "stereo-memory.bin", encode(mlacFormat, makeSignal(2, 1200)), 0);
    writeSeed("codec", "mono-mapped.bin", encode(mlacFormat, makeSignal(1, 900)), 1);
    writeSeed("codec", "stereo-subsection.bin", encode(mlacFormat, makeSignal(2, 700)), 2);
    writeSeed("codec", "stereo-mapped-subsection.bin", encode(mlacFormat, makeSignal(2, 5000)), 3);
}

/** Monolith files as the sample export writes them: compressed frames, and the plain layout. */
void monolithSeeds()
{
    // Three source files are encoded once and then paired with different modes. The same bytes
    // under another mode make the target ask for another range, so one encoded file serves several
    // seeds.
    mlac::MivoLosslessAudioFormat mlacFormat;
    const auto compressed = encode(mlacFormat, makeSignal(1, 3000));
    const auto stereo = encode(mlacFormat, makeSignal(2, 2500));

    juce::MemoryBlock plain;
    {
        // The concrete writer is created directly because setOptions belongs to it and not to
        // juce::AudioFormatWriter. The options must be set before the first samples are written;
        // the base-class pointer then takes ownership and finishes the block at the end of the
        // scope.
        auto* writer = new mlac::MivoLosslessAudioFormatWriter(new juce::MemoryOutputStream(plain, false), 44100.0, 1);
        mlac::MlacEncoder::Options options;
        options.useCompression = false;
        writer->setOptions(options);
        std::unique_ptr<juce::AudioFormatWriter> owner(writer);
        const auto signal = makeSignal(1, 1500);
        owner->writeFromAudioSampleBuffer(signal, 0, signal.getNumSamples());
    }

    // Bit 0: stereo map; bits 1-2: halves, one sample, a range past the end, one before the start.
    writeSeed("monolith_samples", "halves.bin", compressed, 0);
    // Mode 3 is binary 011: bit 0 selects the stereo map and bits 1-2 hold 1, the one-sample
    // layout. The stereo bit is set only for the data that was encoded with two channels.
    writeSeed("monolith_samples", "whole-stereo.bin", stereo, 3);
    writeSeed("monolith_samples", "plain-halves.bin", plain, 0);
    // Mode 4 is binary 100: a mono map and layout 2, the range past the end. Mode 7 on the next
    // line is 111: a stereo map and layout 3, the range before the start.
    writeSeed("monolith_samples", "past-end.bin", compressed, 4);
    writeSeed("monolith_samples", "before-start-stereo.bin", stereo, 7);
}

/** The archive's own layout: 32-bit flags, 64-bit sizes, zero-terminated texts. */
struct ArchiveWriter
{
    // JUCE's writeInt and writeInt64 store little-endian values on every platform, so the archives
    // have the same byte order wherever this tool runs.
    void flag(int f) { out.writeInt(f); }
    void size(juce::int64 s) { out.writeInt64(s); }
    // The zero byte is what ends the text for a reader, since no length is stored. A text must
    // therefore not contain a zero itself. "LOGO" would take five bytes here, but four when
    // written as file content.
    void text(const juce::String& t) { out.write(t.toRawUTF8(), t.getNumBytesAsUTF8()); out.writeByte(0); }
    // The eight bytes are a separator between parts inside one seed. They are written without a
    // terminator, and the archive loops further down put the same marker between the part files
    // they join.
    void split() { out.write("MR1SPLIT", 8); }

    // The stored size covers the content, not the name. "Images/logo.txt" holding "LOGO" takes 4
    // bytes of flag, 8 of size (value 4), 16 of name with its zero, 4 of content and 4 of end
    // flag: 36 bytes.
    void file(int begin, int end, const juce::String& name, const juce::String& content)
    {
        flag(begin);
        size((juce::int64) content.getNumBytesAsUTF8());

        // The header file is passed with an empty name and then has no name field at all, not even
        // a lone zero byte. Writing one would shift the content by a byte against the stored size.
        if (name.isNotEmpty())
            text(name);

        out.write(content.toRawUTF8(), content.getNumBytesAsUTF8());
        flag(end);
    }

    // Opens a monolith with its name and a fixed time, so the seed does not depend on when the
    // tool runs. It is called once per monolith; a continuation after a split goes on with piece()
    // alone.
    void monolithStart(const juce::String& name)
    {
        flag(mlac::MlacArchiver::BeginName); text(name); flag(mlac::MlacArchiver::EndName);
        flag(mlac::MlacArchiver::BeginTime); text(juce::Time(2024, 1, 2, 3, 4).toISO8601(true)); flag(mlac::MlacArchiver::EndTime);
    }

    // Writes one stretch of a monolith: the length of this stretch, not of the whole, then the
    // begin or resume flag, then the raw bytes. start + n must not exceed the block size. No
    // closing flag is written; the caller adds SplitMonolith or EndMonolith, depending on whether
    // more follows.
    void piece(const juce::MemoryBlock& data, size_t start, size_t n, bool first)
    {
        flag(mlac::MlacArchiver::BeginMonolithLength); size((juce::int64) n); flag(mlac::MlacArchiver::EndMonolithLength);
        flag(first ? mlac::MlacArchiver::BeginMonolith : mlac::MlacArchiver::ResumeMonolith);
        out.write(static_cast<const char*>(data.getData()) + start, n);
    }

    juce::MemoryOutputStream out;
};

// Two archives are put together by hand with ArchiveWriter, which allows small, exactly known
// layouts. The third comes from the engine's own writer, so the corpus also follows what that
// writer really produces.
void archiveSeeds()
{
    using A = mlac::MlacArchiver;
    juce::FlacAudioFormat flac;
    const auto monolith = encode(flac, makeSignal(2, 600));

    {
        // The order is part of the format used here: metadata, header file, additional files,
        // monoliths, then the end-of-archive flag. With one part the monolith is a single piece
        // that begins and ends without a split flag.
        ArchiveWriter w;
        w.flag(A::BeginMetadata); w.text("{\"Name\": \"Seed\", \"Version\": \"1.0.0\"}"); w.flag(A::EndMetadata);
        w.file(A::BeginHeaderFile, A::EndHeaderFile, {}, "HEADER");
        w.file(A::BeginAdditionalFile, A::EndAdditionalFile, "Images/logo.txt", "LOGO");
        w.monolithStart("Seed.ch1");
        w.piece(monolith, 0, monolith.getSize(), true);
        w.flag(A::EndMonolith);
        w.flag(A::EndOfArchive);
        writeSeed("mr1_archive", "one-part.bin", w.out.getMemoryBlock());
    }

    {
        ArchiveWriter w;
        w.flag(A::BeginMetadata); w.text("{\"Name\": \"Split\"}"); w.flag(A::EndMetadata);
        w.monolithStart("Split.ch1");
        // The second piece takes size minus half rather than half again, so an odd size loses
        // nothing: 601 bytes become 300 and 301.
        const auto half = monolith.getSize() / 2;
        w.piece(monolith, 0, half, true);
        // The split flag closes the first part, the separator stands between the parts, and the
        // second part starts directly with the length of its own piece and the resume flag.
        // Metadata and monolith name are not repeated.
        w.flag(A::SplitMonolith);
        w.split();
        w.piece(monolith, half, monolith.getSize() - half, false);
        w.flag(A::EndMonolith);
        w.flag(A::EndOfArchive);
        writeSeed("mr1_archive", "two-parts.bin", w.out.getMemoryBlock());
    }

    // What the engine's archive writer makes of an export: header and wavetable files, a stereo and
    // a mono monolith, split at the smallest part size.
    {
        // The real archive writer works on files, so its inputs and its parts live in a temporary
        // run folder that belongs to this block.
        fuzz::ScopedRunFolder run;
        mlac::MivoLosslessAudioFormat mlacFormat;
        const auto stereo = run.folder.getChildFile("Seed_Stereo.ch1");
        const auto mono = run.folder.getChildFile("Seed_Mono.ch1");
        const auto stereoData = encode(mlacFormat, makeSignal(2, 3000));
        const auto monoData = encode(mlacFormat, makeSignal(1, 1500));
        stereo.replaceWithData(stereoData.getData(), stereoData.getSize());
        mono.replaceWithData(monoData.getData(), monoData.getSize());

        // The entries carry their files' times: fixed, so the seed is written the same every time.
        for (const auto& f : { stereo, mono })
            f.setLastModificationTime(juce::Time(2024, 1, 2, 3, 4));
        const auto info = run.folder.getChildFile("info.mxi");
        info.replaceWithText("<Expansion><ExpansionInfo Name=\"Seed\"/></Expansion>");
        const auto tables = run.folder.getChildFile("wavetables.mwm");
        tables.replaceWithText("TABLES");

        A::CompressData data;
        data.targetFile = run.folder.getChildFile("out/Seed.mr1");
        // The folder for the parts is made before the writer starts. It is separate from the input
        // files, so the parts do not mix with them.
        data.targetFile.getParentDirectory().createDirectory();
        data.sampleFiles = { stereo, mono };
        data.infoFile = info;
        data.wavetableFiles = { tables };
        data.metadataJSON = "{\"Name\": \"Seed\", \"Version\": \"1.0.0\", \"BitDepth\": 24}";
        data.partSize = A::minimumPartSize;

        A writer;

        // A failure ends the whole tool with exit code 1 rather than storing a seed made from
        // incomplete parts. Seeds written before this point stay on disk.
        if (! writer.compressSampleData(data))
        {
            std::cerr << "the archive writer failed" << std::endl;
            std::exit(1);
        }

        // The parts back to back, split where the fuzz target splits them.
        juce::MemoryOutputStream joined;

        // Parts are numbered from 1 in the file extension, and the loop stops at the first number
        // with no file. With Seed.mr1 and Seed.mr2 on disk, the seed is part 1, the eight marker
        // bytes, then part 2.
        for (int part = 1; data.targetFile.withFileExtension(".mr" + juce::String(part)).existsAsFile(); ++part)
        {
            if (part > 1)
                joined.write("MR1SPLIT", 8);

            juce::MemoryBlock bytes;
            data.targetFile.withFileExtension(".mr" + juce::String(part)).loadFileAsData(bytes);
            joined.write(bytes.getData(), bytes.getSize());
        }

        writeSeed("mr1_archive", "written-export.bin", joined.getMemoryBlock());
    }
}

// A tree with one property of each common kind: text, double, bool, int, binary data and an array
// of mixed values. Writing and reading it therefore exercises the different value encodings of a
// juce::ValueTree, and its two child nodes exercise nesting.
juce::ValueTree makeTree()
{
    juce::ValueTree tree("Preset");
    tree.setProperty("Version", "1.0.0", nullptr);
    tree.setProperty("Gain", -2.5, nullptr);
    tree.setProperty("Enabled", true, nullptr);
    tree.setProperty("Count", 12, nullptr);
    juce::ValueTree child("Control");
    child.setProperty("id", "Knob1", nullptr);
    child.setProperty("value", 0.25, nullptr);
    // The zero inside the block matters: code that treated the data as a C string would stop after
    // three bytes. sizeof gives the full five.
    const char blob[] = { 1, 2, 3, 0, 5 };
    child.setProperty("Data", juce::var(juce::MemoryBlock(blob, sizeof(blob))), nullptr);
    tree.appendChild(child, nullptr);
    juce::ValueTree list("List");
    list.setProperty("items", juce::Array<juce::var> { 1, "two", 3.5 }, nullptr);
    tree.appendChild(list, nullptr);
    return tree;
}

// JUCE's plain binary form of a tree, without any compression. It serves as a seed by itself and
// as the input of the compressor that works on blocks.
juce::MemoryBlock binaryOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

// Expansion packages as the package writer makes them of a small folder expansion: whole, split
// into parts, behind a link text for the expansions folder, and under a name that is no folder name.
void expansionPackageSeeds()
{
    fuzz::ScopedRunFolder run;
    mlac::MivoLosslessAudioFormat mlacFormat;
    const auto root = run.folder.getChildFile("Seed Keys");
    // Paths are relative to the expansion's root, and missing parent folders are created. An
    // existing file is replaced, which the last package relies on when it swaps the info file.
    const auto write = [&root](const juce::String& path, const juce::MemoryBlock& bytes)
    {
        const auto f = root.getChildFile(path);
        f.getParentDirectory().createDirectory();
        f.replaceWithData(bytes.getData(), bytes.getSize());
        // The entries carry their files' times: fixed, so the seeds are written the same every time.
        f.setLastModificationTime(juce::Time(2024, 1, 2, 3, 4));
    };
    const auto text = [](const char* t) { return juce::MemoryBlock(t, std::strlen(t)); };

    write("expansion_info.xml", text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"Seed Keys\" Version=\"1.0.0\"/>\n"));
    write("SampleMaps/Keys.xml", text("<samplemap ID=\"Keys\" SaveMode=\"2\"/>"));
    write("Images/logo.png", text("PNG"));
    write("Samples/wavetables.mwm", text("TABLES"));
    write("Samples/Keys.ch1", encode(mlacFormat, makeSignal(2, 3000)));

    // Packs the current content of the expansion folder and returns the parts joined as one seed.
    // The archives go to "out", beside the packed folder and not inside it, so a package cannot
    // swallow an earlier one. The names must differ from call to call, or the loop could pick up
    // parts left over from another package.
    const auto pack = [&](const juce::String& name, juce::int64 partSize)
    {
        const auto archive = run.folder.getChildFile("out").getChildFile(name + ".mr1");
        archive.getParentDirectory().createDirectory();
        // The raw pointer is taken over by the juce::var made from it in the call below, which
        // counts references and deletes the object. It must not be deleted by hand.
        auto* meta = new juce::DynamicObject();
        meta->setProperty("Name", "Seed");
        meta->setProperty("BitDepth", 24);

        if (const auto r = ExpansionPackage::write(root, archive, juce::var(meta), partSize); r.failed())
        {
            std::cerr << "the package writer failed: " << r.getErrorMessage() << std::endl;
            std::exit(1);
        }

        // The parts back to back, split where the fuzz target splits them.
        juce::MemoryOutputStream joined;

        // The same joining as for the written export above: parts are counted from 1 until a
        // number is missing, with the marker between neighbours but not before the first or after
        // the last.
        for (int part = 1; archive.withFileExtension(".mr" + juce::String(part)).existsAsFile(); ++part)
        {
            if (part > 1)
                joined.write("MR1SPLIT", 8);

            juce::MemoryBlock bytes;
            archive.withFileExtension(".mr" + juce::String(part)).loadFileAsData(bytes);
            joined.write(bytes.getData(), bytes.getSize());
        }

        return joined.getMemoryBlock();
    };

    // The part size is 1000 * 1048576 bytes, far more than these few small files need, so the
    // package stays in one part. The split seed uses the archiver's minimum part size on the same
    // content.
    const auto whole = pack("Whole", 1048576000);
    writeSeed("expansion_package", "whole.bin", whole, 0);
    writeSeed("expansion_package", "own-sample-folder.bin", whole, 1);
    writeSeed("expansion_package", "split-parts.bin", pack("Split", mlac::MlacArchiver::minimumPartSize), 0);

    // A text, a zero byte and then the complete package. The 19 is the byte length of
    // "relative/Expansions" (8 + 1 + 10) and has to change with the text, or the zero would no
    // longer stand right behind it.
    juce::MemoryOutputStream linked;
    linked.write("relative/Expansions", 19);
    linked.writeByte(0);
    linked.write(whole.getData(), whole.getSize());
    writeSeed("expansion_package", "link-text.bin", linked.getMemoryBlock(), 2);

    // A forged name that would climb out of the expansions folder: refused before anything is written.
    write("expansion_info.xml", text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExpansionInfo Name=\"../../Evil\" Version=\"1.0.0\"/>\n"));
    // The folder on disk keeps its ordinary name; only the Name attribute in the info file was
    // replaced before packing. The package is otherwise built like the whole one, so the name
    // alone makes the difference.
    writeSeed("expansion_package", "forged-name.bin", pack("Forged", 1048576000), 0);
}

// One seed for each mode from 0 to 9, with the mode repeated as the first character of the seed
// name. Keep both in step when adding one. main installs the product dictionaries before this
// runs, and the compressors with a dictionary provider depend on that.
void compressorSeeds()
{
    const auto tree = makeTree();
    const juce::String text = "function onInit() { Console.print(\"seed\"); }\n";
    juce::MemoryBlock out;

    zstd::ZCompressor<JavascriptDictionaryProvider>().compress(text, out);
    writeSeed("zstd_valuetree", "0-expand-text.bin", out, 0);
    zstd::ZCompressor<PresetDictionaryProvider>().compress(tree, out);
    writeSeed("zstd_valuetree", "1-expand-preset-tree.bin", out, 1);
    zstd::ZCompressor<UserPresetDictionaryProvider>().compress(tree, out);
    writeSeed("zstd_valuetree", "2-expand-user-preset-tree.bin", out, 2);
    zstd::ZCompressor<SampleMapDictionaryProvider>().compress(juce::String(sampleMapXml), out);
    writeSeed("zstd_valuetree", "3-expand-in-place.bin", out, 3);
    // Modes 4 to 7 get identical bytes, the uncompressed tree. What differs is what the target
    // does with them, so the corpus has a valid starting point for each of these paths.
    writeSeed("zstd_valuetree", "4-checked-tree.bin", binaryOf(tree), 4);
    writeSeed("zstd_valuetree", "5-tree-round-trip.bin", binaryOf(tree), 5);
    writeSeed("zstd_valuetree", "6-convert-tree.bin", binaryOf(tree), 6);
    writeSeed("zstd_valuetree", "7-block-round-trip.bin", binaryOf(tree), 7);
    writeSeed("zstd_valuetree", "8-text-round-trip.bin", text, 8);
    // The compressor without a template argument takes no named dictionary provider. Its input is
    // the binary tree as a plain block rather than a tree or a text.
    zstd::ZCompressor<>().compress(binaryOf(tree), out);
    writeSeed("zstd_valuetree", "9-expand-block.bin", out, 9);
}

// Loads one file into a pool and returns the pool in its written form. The loaded entry is not
// kept by this function, so the load asks for strong caching and the pool still has something to
// write. A pool used twice would also hold the first file; the callers pass a different pool each
// time.
template <typename PoolType>
juce::MemoryBlock writePoolWith(PoolType* pool, const juce::File& file)
{
    pool->loadFromReference(pool->createReference(file.getFullPathName(), pool->getFileType()), CacheStrong);
    juce::MemoryBlock result;
    // The stream is handed over with its ownership, and the result is trimmed when that stream is
    // destroyed. The function must not touch the stream afterwards.
    pool->getDataProvider()->writePool(std::make_unique<juce::MemoryOutputStream>(result, false));
    return result;
}

void poolSeeds()
{
    fuzz::ScopedRunFolder run;
    fuzz::RunFileHandler handler(run.folder);

    // The sub-folders are created first and the handler is told to look for them afterwards. The
    // put helper below depends on this, because it asks the handler for the folder of a type.
    for (int i = 0; i < FileHandlerBase::numSubDirectories; ++i)
        run.folder.getChildFile(FileHandlerBase::getSubDirectoryName(i)).createDirectory();

    handler.checkSubDirectories();
    PoolCollection pools(nullptr, &handler);

    juce::WavAudioFormat wav;
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    juce::AiffAudioFormat aiff;
    mlac::MivoLosslessAudioFormat mlacFormat;
    const auto wavData = encode(wav, makeSignal(2, 400));
    const auto pngData = writeImage(png, makeImage(12, 9));
    const auto midiData = makeMidiFile();

    // Stores the bytes in the folder that belongs to the pool's file type and returns the file, so
    // it can be used directly as the argument of writePoolWith.
    auto put = [&](FileHandlerBase::SubDirectories type, const juce::String& name, const juce::MemoryBlock& data) {
        auto f = handler.getSubDirectory(type).getChildFile(name);
        f.replaceWithData(data.getData(), data.getSize());
        return f;
    };

    writeSeed("pool_data", "audio.bin", writePoolWith(pools.getAudioSampleBufferPool(), put(FileHandlerBase::AudioFiles, "seed.wav", wavData)), 0);
    writeSeed("pool_data", "image.bin", writePoolWith(pools.getImagePool(), put(FileHandlerBase::Images, "seed.png", pngData)), 1);
    writeSeed("pool_data", "samplemap.bin", writePoolWith(pools.getSampleMapPool(), put(FileHandlerBase::SampleMaps, "seed.xml", juce::MemoryBlock(sampleMapXml, strlen(sampleMapXml)))), 2);
    // 3 | 4 is 7: pool type 3 with bit 2 set in addition. The two numbers are written apart to
    // show that they are separate fields of the mode byte.
    writeSeed("pool_data", "midi-from-file.bin", writePoolWith(pools.getMidiFilePool(), put(FileHandlerBase::MidiFiles, "seed.mid", midiData)), 3 | 4);
    const juce::String scriptText("const var x = 1;\n// zweite Zeile \xc3\xbc\n");
    PoolCollection::Options withExpansions;
    withExpansions.expansionsEnabled = true;
    // A second collection on the same folder, because the pool for additional data is taken from a
    // collection with expansions enabled. The first collection was made with default options.
    PoolCollection expansionPools(nullptr, &handler, withExpansions);
    writeSeed("pool_data", "text.bin", writePoolWith(expansionPools.getAdditionalDataPool(),
                                                     put(FileHandlerBase::AdditionalSourceCode, "seed.js",
                                                         juce::MemoryBlock(scriptText.toRawUTF8(), scriptText.getNumBytesAsUTF8()))), 8);

    // From here the seeds are bare files and not written pools. The mode names the loader: 0
    // audio, 1 image, 2 sample map, 3 MIDI. Five audio formats share mode 0, so the loader has to
    // find the format from the content.
    writeSeed("pool_loaders", "audio-wav.bin", wavData, 0);
    writeSeed("pool_loaders", "audio-aiff.bin", encode(aiff, makeSignal(1, 300)), 0);
    writeSeed("pool_loaders", "audio-flac.bin", encode(flac, makeSignal(2, 500)), 0);
    writeSeed("pool_loaders", "audio-ogg.bin", encode(ogg, makeSignal(1, 2000)), 0);
    writeSeed("pool_loaders", "audio-mlac.bin", encode(mlacFormat, makeSignal(2, 500)), 0);
    writeSeed("pool_loaders", "image-png.bin", pngData, 1);
    writeSeed("pool_loaders", "image-jpeg.bin", writeImage(jpeg, makeImage(16, 8)), 1);
    writeSeed("pool_loaders", "samplemap.bin", juce::String(sampleMapXml), 2);
    writeSeed("pool_loaders", "midi.bin", midiData, 3);
    // The text loader is chosen by the top bit, not by the next number. As a byte this is 128,
    // which passes through the char cast in writeSeed unchanged.
    writeSeed("pool_loaders", "text.bin", juce::String("const var x = 1;\n"), 0x80);
}

// Builds several corpora from the shared processor. Other generators use the same instance later,
// so changes made here for an export are taken back again: the MIDI assignments are cleared and
// MPE is switched off.
void processorSeeds()
{
    auto& processor = fuzz::getSharedProcessor();

    // The plug-in state chunk as a host stores it.
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    writeSeed("plugin_state", "product-state.bin", chunk);

    // A user preset as the user-preset layer writes it: the interface content and the states
    // of the instance's state managers.
    auto& presets = processor.getUserPresetHandler();
    juce::ValueTree preset("Preset");
    preset.setProperty("Version", UserPresetIO::currentVersion, nullptr);
    preset.setProperty("Tags", "Seed;Keys", nullptr);
    juce::ValueTree content("Content");
    juce::ValueTree control("Control");
    control.setProperty("type", "ScriptSlider", nullptr);
    control.setProperty("id", "Knob1", nullptr);
    control.setProperty("value", 0.5, nullptr);
    content.appendChild(control, nullptr);
    preset.appendChild(content, nullptr);

    // Adds the sections of these three state managers to the hand-made preset. The content part
    // above stands for the interface, so the preset holds both halves of what a stored file has.
    for (const auto* id : { "Modules", "MidiAutomation", "MPEData" })
        presets.exportStateManagers(preset, juce::Identifier(id));

    const auto presetFile = FrontendHandler::getUserPresetDirectory().getChildFile("Seed").getChildFile("Seed.preset");
    presetFile.getParentDirectory().createDirectory();
    // The preset is written to disk and read back instead of being turned into text here. The seed
    // then has exactly the header and layout that writePresetFile produces.
    UserPresetIO::writePresetFile(presetFile, *preset.createXml());
    writeSeed("preset_files", "user-preset.bin", presetFile.loadFileAsString(), 0);
    // The code editor's XML folds over the same file (bit 2: folded and edited).
    writeSeed("code_folding", "preset-xml.bin", presetFile.loadFileAsString(), 0);
    // Mode 4 has just bit 2 set: the same XML fold as mode 0, with an edit on top.
    writeSeed("code_folding", "preset-xml-edited.bin", presetFile.loadFileAsString(), 4);

    juce::ValueTree info("ExpansionInfo");
    info.setProperty("Name", "Seed Expansion", nullptr);
    info.setProperty("ProjectName", "Seed", nullptr);
    info.setProperty("Version", "1.0.0", nullptr);
    info.setProperty("Tags", "Keys;Pads", nullptr);
    writeSeed("preset_files", "expansion-info.bin", Expansion::toInfoFileText(info), 1);

    // The ".mxi" info file whose name the sample export reads, in its binary and its XML form.
    juce::ValueTree mxi("Expansion");
    // A copy is attached because a tree node has one parent. The original stays free of a parent
    // and can still be used by itself.
    mxi.appendChild(info.createCopy(), nullptr);
    // Both forms use mode 2, so the target has to recognise binary and XML by their content rather
    // than by being told.
    writeSeed("preset_files", "mxi-binary.bin", binaryOf(mxi), 2);
    writeSeed("preset_files", "mxi-xml.bin", mxi.toXmlString(), 2);

    // The packed user presets: a bank folder with the preset above, compressed as the product
    // embeds it and as the tree the compressor hands over.
    juce::ValueTree packed("UserPresets");
    juce::ValueTree bank("PresetFile");
    bank.setProperty("FileName", "Bank", nullptr);
    bank.setProperty("isDirectory", true, nullptr);
    juce::ValueTree file("PresetFile");
    file.setProperty("FileName", "Init", nullptr);
    file.setProperty("isDirectory", false, nullptr);
    // The preset built above is reused as the content of a packed file. The nesting is pack,
    // folder entry, file entry, preset; isDirectory tells the two kinds of "PresetFile" apart.
    file.appendChild(preset.createCopy(), nullptr);
    bank.appendChild(file, nullptr);
    packed.appendChild(bank, nullptr);

    juce::MemoryBlock compressedPresets;
    // The same packed tree is stored in two shapes: compressed with the user-preset dictionary
    // under mode 1, and as a plain binary tree under mode 0, which skips the decompression.
    zstd::ZCompressor<UserPresetDictionaryProvider>().compress(packed, compressedPresets);
    writeSeed("preset_pack", "bank-compressed.bin", compressedPresets, 1);
    writeSeed("preset_pack", "bank-tree.bin", binaryOf(packed), 0);

    // MIDI learn and MPE state trees as a preset carries them.
    auto& midi = processor.getMidiControllerAutomationHandler();
    auto* fx = processor.getMainSynthChain()->getEffectChain()->getHandler();

    // The assignment needs a module to point at. Without an effect in the chain the step is
    // skipped and the automation seed still gets written, but with no learned connection in it.
    if (fx->getNumProcessors() > 0)
    {
        // Learning is a pair of calls: the first names the module, parameter and range, the second
        // supplies the controller and completes the entry. The export below has to come after
        // both.
        midi.startLearning(fx->getProcessor(0), 0, juce::NormalisableRange<double>(0.0, 1.0), -1);
        midi.completeLearning(21);
    }

    writeSeed("midi_mpe", "midi-automation.bin", midi.exportAsValueTree().toXmlString(), 0);
    // The processor is shared, so the learned connection is removed once it has been exported. MPE
    // is treated the same way below: on for the export, off again after it.
    midi.clear();
    midi.getMPEData().setEnabled(true);
    writeSeed("midi_mpe", "mpe-data.bin", midi.getMPEData().exportAsValueTree().toXmlString(), 1);
    midi.getMPEData().setEnabled(false);

    // The settings files as the plug-in writes them.
    writeSeed("settings", "general-settings.bin", processor.createSettingsXmlText(), 1);
    writeSeed("settings", "device-settings.bin",
              juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                           "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\" audioInputDeviceName=\"\"\n"
                           "             audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\" audioDeviceOutChans=\"11\"/>\n"), 2);
    // The content is the bare path text, with no XML around it. It comes from the machine that
    // runs the tool, so this seed can differ between machines.
    writeSeed("settings", "link-file.bin", FrontendHandler::getDefaultSampleLocation().getFullPathName(), 4);

    // Slot descriptions with every kind of connection.
    const auto firstId = fx->getNumProcessors() > 0 ? fx->getProcessor(0)->getId() : juce::String("Dynamics");
    // One slot drives a module parameter; the second refers to the first by its ID and also to a
    // cable. The module ID is taken from the running product where possible, so that the
    // connection finds a real target; "Dynamics" is used when there is no effect.
    writeSeed("custom_automation", "slots.json",
              juce::String("[{\"ID\": \"Drive\", \"min\": 0.0, \"max\": 1.0, \"middlePosition\": 0.3, \"stepSize\": 0.01,\n"
                           "  \"connections\": [{\"processorId\": \"") + firstId + "\", \"parameterId\": \"Threshold\"}]},\n"
                           " {\"ID\": \"Macro\", \"min\": -1, \"max\": 1, \"allowHostAutomation\": false,\n"
                           "  \"connections\": [{\"automationId\": \"Drive\"}, {\"cableId\": \"seedCable\"}]}]\n");
}

void networkSeeds()
{
    // Network trees as a network leaves them: built from a small tree, with the defaults it writes.
    juce::ValueTree tree("Network");
    // The network and its root node carry the same ID, here "seed". The other network generators
    // keep to the same rule.
    tree.setProperty("ID", "seed", nullptr);
    auto root = nodeTree("container.chain", "seed");
    juce::ValueTree nodes("Nodes");

    // Each container type gets one multiplier of its own, named after the type: "chain" holds
    // "chain_mul". IDs have to be unique within a network, so the type name is part of the child's
    // name.
    for (auto* type : { "chain", "modchain", "midichain", "no_midi", "offline", "sidechain", "soft_bypass" })
    {
        auto c = nodeTree(juce::String("container.") + type, type);
        juce::ValueTree inner("Nodes");
        inner.addChild(nodeTree("math.mul", juce::String(type) + "_mul"), -1, nullptr);
        c.addChild(inner, -1, nullptr);
        nodes.addChild(c, -1, nullptr);
    }

    nodes.addChild(nodeTree("math.map", "map"), -1, nullptr);
    root.addChild(nodes, -1, nullptr);
    tree.addChild(root, -1, nullptr);

    {
        // The object is built and dropped at once; what matters is its effect on the tree. A
        // juce::ValueTree is a handle to shared data, so the defaults the network adds are visible
        // in "tree" afterwards. Writing the seeds before this block would store the bare tree.
        scriptnode::DspNetwork::Ptr network(new scriptnode::DspNetwork(&fuzz::getSharedProcessor(), nullptr, tree, false));
    }

    writeSeed("network_tree", "network.xml.bin", tree.toXmlString(), 0);
    // 2 + 12 is 14, written as a sum because the fields are separate. Shifted right by two it
    // gives 3 for the seed named 4ch; the container seed below uses 2 + 4, which gives 1 for 2ch.
    writeSeed("network_tree", "network-poly-4ch.xml.bin", tree.toXmlString(), 2 + 12);

    juce::MemoryOutputStream binary;
    tree.writeToStream(binary);
    // The same tree in binary form with bit 0 set, while the XML seeds have that bit clear. The
    // target thus reaches the same network by either reader.
    writeSeed("network_tree", "network.bin", binary.getMemoryBlock(), 1);
}

void containerSeeds()
{
    // The parallel, block, frame, oversampling and clone containers, each around math nodes, as a
    // network leaves them once built (so the saved defaults of every container are in the seed).
    auto container = [&](const juce::String& type, int numChildren) {
        // The container's ID is its type name, which works because each type appears once in this
        // network. Adding a type twice would need another ID.
        auto c = nodeTree("container." + type, type);
        juce::ValueTree inner("Nodes");

        // Children alternate between multiply and add and are numbered: container "split" gets
        // "split_0" (math.mul) and "split_1" (math.add). Containers that treat their children
        // differently then have two distinguishable ones.
        for (int i = 0; i < numChildren; ++i)
            inner.addChild(nodeTree(i % 2 == 0 ? "math.mul" : "math.add", type + "_" + juce::String(i)), -1, nullptr);

        c.addChild(inner, -1, nullptr);
        return c;
    };

    juce::ValueTree tree("Network");
    tree.setProperty("ID", "containers", nullptr);
    auto root = nodeTree("container.chain", "containers");
    juce::ValueTree nodes("Nodes");

    for (auto* type : { "split", "multi", "fix32_block", "fix_blockx", "frame2_block", "framex_block", "oversample2x",
                        "oversample", "clone", "soft_bypass" })
        nodes.addChild(container(type, 2), -1, nullptr);

    root.addChild(nodes, -1, nullptr);
    tree.addChild(root, -1, nullptr);

    {
        // As in networkSeeds, building the network completes the shared tree and must happen
        // before the tree is exported. That brings the containers' own parameters into the seed.
        scriptnode::DspNetwork::Ptr network(new scriptnode::DspNetwork(&fuzz::getSharedProcessor(), nullptr, tree, false));
    }

    writeSeed("network_tree", "containers.xml.bin", tree.toXmlString(), 0);
    writeSeed("network_tree", "containers-poly-2ch.xml.bin", tree.toXmlString(), 2 + 4);

    juce::MemoryOutputStream binary;
    tree.writeToStream(binary);
    writeSeed("network_tree", "containers.bin", binary.getMemoryBlock(), 1);
}

void connectionSeeds()
{
    // Connections as the graph editor leaves them: a container's macro parameter driving a math
    // node and a soft-bypass switch, and two modulation sources driving each other's value.
    auto connection = [](const juce::String& nodeId, const juce::String& parameterId) {
        // A connection names its target by node ID and parameter ID, both plain text. Nothing is
        // checked here, so the IDs have to match nodes built elsewhere in this function.
        juce::ValueTree c("Connection");
        c.setProperty("NodeId", nodeId, nullptr);
        c.setProperty("ParameterId", parameterId, nullptr);
        return c;
    };

    juce::ValueTree tree("Network");
    tree.setProperty("ID", "connections", nullptr);
    auto root = nodeTree("container.chain", "connections");
    juce::ValueTree nodes("Nodes");

    auto box = nodeTree("container.chain", "box");
    juce::ValueTree inner("Nodes");
    inner.addChild(nodeTree("math.mul", "target"), -1, nullptr);
    inner.addChild(nodeTree("container.soft_bypass", "soft"), -1, nullptr);
    box.addChild(inner, -1, nullptr);

    // The macro starts at 5 in a range of 0 to 10, so it is neither at a limit nor equal to a
    // normalised value. It drives two unlike targets: the value of a math node and the bypass
    // switch of a container inside the same box.
    juce::ValueTree macro("Parameter");
    macro.setProperty("ID", "Macro", nullptr);
    macro.setProperty("MinValue", 0.0, nullptr);
    macro.setProperty("MaxValue", 10.0, nullptr);
    macro.setProperty("Value", 5.0, nullptr);
    juce::ValueTree list("Connections");
    list.addChild(connection("target", "Value"), -1, nullptr);
    list.addChild(connection("soft", "Bypassed"), -1, nullptr);
    macro.addChild(list, -1, nullptr);
    juce::ValueTree parameters("Parameters");
    parameters.addChild(macro, -1, nullptr);
    box.addChild(parameters, -1, nullptr);
    nodes.addChild(box, -1, nullptr);

    // The loop makes two sources that point at each other: "first" modulates "second" and "second"
    // modulates "first". The cycle is deliberate, as code that follows connections has to stop on
    // such a network too.
    for (auto [id, other] : { std::pair { "first", "second" }, std::pair { "second", "first" } })
    {
        auto source = nodeTree("control.pma", id);
        juce::ValueTree targets("ModulationTargets");
        targets.addChild(connection(other, "Value"), -1, nullptr);
        source.addChild(targets, -1, nullptr);
        nodes.addChild(source, -1, nullptr);
    }

    root.addChild(nodes, -1, nullptr);
    tree.addChild(root, -1, nullptr);

    {
        scriptnode::DspNetwork::Ptr network(new scriptnode::DspNetwork(&fuzz::getSharedProcessor(), nullptr, tree, false));
    }

    writeSeed("network_tree", "connections.xml.bin", tree.toXmlString(), 0);

    juce::MemoryOutputStream binary;
    tree.writeToStream(binary);
    writeSeed("network_tree", "connections.bin", binary.getMemoryBlock(), 1);
}

void otherSeeds()
{
    // A seed here is the pattern, a zero byte and the text to search, with no mode byte in front.
    // strlen ends the pattern at its own first zero, so the separator is the first zero in the
    // file.
    auto pair = [](const juce::String& name, const char* pattern, const char* text) {
        juce::MemoryOutputStream out;
        out.write(pattern, strlen(pattern));
        out.writeByte(0);
        out.write(text, strlen(text));
        writeSeed("regex", name, out.getMemoryBlock());
    };

    pair("groups.bin", "(\\w+)@(\\w+)\\.com", "mail me at someone@example.com or other@test.com");
    // "Preset 12" matches in full: one capital, five lower-case letters where two are required, a
    // space, then the digits up to the end anchor.
    pair("classes.bin", "^[A-Z][a-z]{2,}\\s*\\d+$", "Preset 12");
    // "abcd" can be split in two ways, a + bcd + nothing or ab + c + d. Trying the alternatives in
    // order gives the first, so a matcher has to back up from "c" to "bcd" inside the second
    // group.
    pair("alternation.bin", "(a|ab)(c|bcd)(d*)", "abcd abcd");
    // "foo" matches in "foobar" because "bar" follows, but the lookahead does not consume "bar".
    // The second alternative then finds "baz" between word boundaries.
    pair("lookahead.bin", "foo(?=bar)|\\bbaz\\b", "foobar baz");
}
void holderSeeds()
{
    // A holder's "Networks" as saveNetworks writes them, with a modulation source driving a
    // parameter and a bypass, a node with a table slot, and an "ID"-only reference to a stored network.
    struct Holder : public scriptnode::DspNetwork::Holder
    {
        using scriptnode::DspNetwork::Holder::Holder;
    };

    juce::ValueTree state("Processor");

    {
        // The holder lives just long enough to save its networks into "state". The changes further
        // down are made to the saved tree and not to live networks, so they cannot be overwritten
        // by another save.
        Holder holder(&fuzz::getSharedProcessor());
        auto* a = holder.getOrCreate("a");
        // The arguments are factory path, node ID and parent ID. The parent is the root node,
        // which carries the network's own ID, hence "a" here and "b" for the second network.
        a->createAndAdd("math.mul", "m", "a");
        a->createAndAdd("container.soft_bypass", "sb", "a");
        holder.getOrCreate("b")->createAndAdd("math.add", "x", "b");
        holder.saveNetworks(state);
    }

    auto connection = [](const char* nodeId, const char* parameterId) {
        juce::ValueTree c("Connection");
        c.setProperty("NodeId", nodeId, nullptr);
        c.setProperty("ParameterId", parameterId, nullptr);
        return c;
    };

    juce::ValueTree mod("Node");
    mod.setProperty("ID", "mod", nullptr);
    mod.setProperty("FactoryPath", "project.mod", nullptr);
    juce::ValueTree targets("ModulationTargets");
    // The targets "m" and "sb" are the two nodes created in network "a" above. The modulation node
    // must therefore be inserted into that network, which the getChild chain below does.
    targets.addChild(connection("m", "Value"), -1, nullptr);
    targets.addChild(connection("sb", "Bypassed"), -1, nullptr);
    mod.addChild(targets, -1, nullptr);

    juce::ValueTree dataNode("Node");
    dataNode.setProperty("ID", "data", nullptr);
    dataNode.setProperty("FactoryPath", "project.data", nullptr);
    juce::ValueTree table("Table");
    table.setProperty("Index", -1, nullptr);
    table.setProperty("EmbeddedData", -1, nullptr);
    juce::ValueTree tables("Tables");
    tables.addChild(table, -1, nullptr);
    juce::ValueTree complexData("ComplexData");
    complexData.addChild(tables, -1, nullptr);
    dataNode.addChild(complexData, -1, nullptr);

    auto networks = state.getChildWithName("Networks");
    // Walks from the saved list to its first network and to that network's root node, then takes
    // or creates the "Nodes" list. It relies on "a" being saved as the first network; after a
    // change of the order above, the connections would point at nodes of the wrong network.
    auto nodes = networks.getChild(0).getChild(0).getOrCreateChildWithName("Nodes", nullptr);
    nodes.addChild(mod, -1, nullptr);
    nodes.addChild(dataNode, -1, nullptr);
    juce::ValueTree stored("Network");
    // A network entry with an ID and no node tree, which stands for a reference by name. It is
    // appended last, so the index used for network "a" stays 0.
    stored.setProperty("ID", "stored", nullptr);
    networks.addChild(stored, -1, nullptr);

    writeSeed("network_holder", "state.xml.bin", state.toXmlString(), 0);
    writeSeed("network_holder", "state-poly.xml.bin", state.toXmlString(), 2);

    juce::MemoryOutputStream binary;
    state.writeToStream(binary);
    writeSeed("network_holder", "state.bin", binary.getMemoryBlock(), 1);
}

void nodeParameterSeeds()
{
    // createTempFile only picks an unused name and creates nothing. The name is then used for a
    // folder, which is removed again at the end of this part.
    const auto folder = juce::File::createTempFile("rangepresets");
    folder.createDirectory();
    const auto file = folder.getChildFile("RangePresets.xml");
    // The file does not exist yet, and no save is called between this line and the read below. The
    // seed is thus the set of presets that constructing the object has put on disk.
    scriptnode::RangePresets presets(file);
    writeSeed("node_parameters", "range-presets.bin", file.loadFileAsString(), 0);
    folder.deleteRecursively();

    juce::MemoryOutputStream records;

    // The records are written back to back with no count in front, so a reader goes on until the
    // data ends. The first range has a skew as its fourth value; the second leaves it at its
    // default.
    for (const auto& p : { scriptnode::parameter::description(juce::String("Gain"), scriptnode::ParameterRange(-100.0, 0.0, 0.1, 5.4)),
                           scriptnode::parameter::description(juce::String("Mode"), scriptnode::ParameterRange(0.0, 3.0, 1.0)) })
        p.writeToStream(records);

    writeSeed("node_parameters", "descriptions.bin", records.getMemoryBlock(), 1);

    // The third form of the same kind of description, a parameter tree as XML under mode 2. The
    // skew below 1 gives the low end of the frequency range more room.
    auto tree = scriptnode::parameter::description(juce::String("Freq"), scriptnode::ParameterRange(20.0, 20000.0, 0.0, 0.2299))
                    .toParameterTree();
    writeSeed("node_parameters", "parameter-tree.bin", tree.toXmlString(), 2);
}

void importSeeds()
{
    // SFZ files with every header, the opcodes the importer reads, note names and comments.
    writeSeed("sfz", "regions.sfz", juce::String("<region> sample=kick.wav key=36\n<region> sample=snare.wav key=c2\n"));
    writeSeed("sfz", "full.sfz",
              juce::String("// a piano\r\n<control> default_path=samples\\\r\n<global> volume=-6 loop_mode=loop_continuous\r\n"
                           "<group> group_label=Soft lovel=0 hivel=63 group_volume=-3 seq_length=2 seq_position=1\r\n"
                           "<region> sample=Piano C4 soft.wav lokey=c4 hikey=C#4 pitch_keycenter=60 tune=-5 pan=20\r\n"
                           "<region> sample=..\\shared\\d4.wav key=62 offset=10 end=40000 loop_start=100 loop_end=3000\r\n"
                           "<group> lorand=0.5 hirand=1\r\n<region> sample=e4.wav lokey=64 hikey=65\r\n"));
    // A deliberately malformed opcode, with two equals signs. It gives the target a start on the
    // importer's error path, next to the two valid files.
    writeSeed("sfz", "error.sfz", juce::String("<region> sample=a.wav lokey==60\n"));

    // WAV and AIFF files with loop and instrument chunks, written by JUCE's writers.
    juce::StringPairArray wav;
    // JUCE's WAV writer turns these string pairs into sampler, instrument and cue chunks. The loop
    // of 100 to 900 and the cue at 100 lie inside the 1000 samples that the write helper produces.
    wav.set("NumSampleLoops", "1");
    wav.set("Loop0Start", "100");
    wav.set("Loop0End", "900");
    wav.set("MidiUnityNote", "62");
    wav.set("LowNote", "60");
    wav.set("HighNote", "64");
    wav.set("NumCuePoints", "1");
    wav.set("Cue0Identifier", "1");
    wav.set("Cue0Offset", "100");

    juce::StringPairArray aiff;
    aiff.set("MidiUnityNote", "62");
    aiff.set("LowNote", "60");
    aiff.set("HighNote", "64");
    aiff.set("LowVelocity", "10");
    aiff.set("HighVelocity", "100");
    // An AIFF loop refers to markers and not to sample positions. Start identifier 1 is cue 0 at
    // sample 100, and end identifier 2 is cue 1 at 900, so the loop matches the one in the WAV
    // file. The identifiers have to stay paired if a marker is changed.
    aiff.set("Loop0Type", "1");
    aiff.set("Loop0StartIdentifier", "1");
    aiff.set("Loop0EndIdentifier", "2");
    aiff.set("NumCuePoints", "2");
    aiff.set("NumCueLabels", "2");
    aiff.set("Cue0Identifier", "1");
    aiff.set("Cue0Offset", "100");
    aiff.set("CueLabel0Identifier", "1");
    aiff.set("CueLabel0Text", "start");
    aiff.set("Cue1Identifier", "2");
    aiff.set("Cue1Offset", "900");
    aiff.set("CueLabel1Identifier", "2");
    aiff.set("CueLabel1Text", "end");

    // Does the same as encode(), but passes metadata to the writer; the audio is fixed at 1000
    // mono samples of 16 bits. The inner scope again lets the writer finish the file before the
    // block is returned.
    auto write = [](juce::AudioFormat& format, const juce::StringPairArray& metadata) {
        juce::MemoryBlock result;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
                new juce::MemoryOutputStream(result, false), 44100.0, 1, 16, metadata, 0));
            writer->writeFromAudioSampleBuffer(makeSignal(1, 1000), 0, 1000);
        }
        return result;
    };

    juce::WavAudioFormat wavFormat;
    juce::AiffAudioFormat aiffFormat;
    writeSeed("sample_metadata", "loop.wav", write(wavFormat, wav), 0);
    writeSeed("sample_metadata", "inst.aiff", write(aiffFormat, aiff), 1);
}
} // namespace

/** "samplemap" trees as sample-map files hold them: single files, several microphones, a monolith. */
void sampleMapSeeds()
{
    namespace ids = SamplePropertyIds;

    // A zone reaches two keys to either side of its root: 60 gives 58 to 62, and 72 gives 70 to
    // 74. Roots at least 5 apart therefore do not overlap.
    auto zone = [] (const juce::String& file, int key)
    {
        juce::ValueTree s("sample");
        s.setProperty(ids::FileName, file, nullptr);
        s.setProperty(ids::Root, key, nullptr);
        s.setProperty(ids::LoKey, key - 2, nullptr);
        s.setProperty(ids::HiKey, key + 2, nullptr);
        s.setProperty(ids::LoVel, 0, nullptr);
        s.setProperty(ids::HiVel, 127, nullptr);
        return s;
    };

    juce::ValueTree single("samplemap");
    single.setProperty("ID", "Fuzz/Single", nullptr);
    single.setProperty("SaveMode", 0, nullptr);
    single.setProperty("RRGroupAmount", 2, nullptr);
    single.setProperty("MicPositions", "Close;", nullptr);
    auto first = zone("{PROJECT_FOLDER}a.wav", 60);
    first.setProperty(ids::LoopEnabled, true, nullptr);
    // The loop runs from 500 to 2500, and its crossfade of 200 samples fits before the loop start.
    // The round-robin group 2 set below is within the RRGroupAmount of 2 declared on the map.
    first.setProperty(ids::LoopStart, 500, nullptr);
    first.setProperty(ids::LoopEnd, 2500, nullptr);
    first.setProperty(ids::LoopXFade, 200, nullptr);
    first.setProperty(ids::RRGroup, 2, nullptr);
    first.setProperty(ids::UpperVelocityXFade, 20, nullptr);
    // The gain curve is a default table with one more point in the middle, exported in the table's
    // own text form. A hand-written string here would not follow a change of that form.
    SampleLookupTable curve;
    curve.addTablePoint(0.5f, 0.8f);
    first.setProperty(ids::GainTable, curve.exportAsText(), nullptr);
    single.appendChild(first, nullptr);
    auto second = zone("{PROJECT_FOLDER}b.wav", 72);
    second.setProperty(ids::Normalized, true, nullptr);
    second.setProperty(ids::Pan, -40, nullptr);
    second.setProperty(ids::Volume, -6, nullptr);
    second.setProperty(ids::SampleStart, 100, nullptr);
    second.setProperty(ids::SampleEnd, 2900, nullptr);
    single.appendChild(second, nullptr);
    writeSeed("sample_map", "single-files.bin", single.toXmlString(), 0);
    writeSeed("sample_map", "single-files-check.bin", single.toXmlString(), 1);

    juce::ValueTree multi("samplemap");
    multi.setProperty("ID", "Fuzz/Multi", nullptr);
    multi.setProperty("MicPositions", "Close;Room;", nullptr);
    // With several microphones the zone has no file name of its own. Its "file" children hold one
    // name per position, in the order of the "Close;Room;" list, so both lists need the same
    // length.
    auto m = zone({}, 64);
    for (auto* name : { "{PROJECT_FOLDER}a.wav", "{PROJECT_FOLDER}b.wav" })
    {
        juce::ValueTree mic("file");
        mic.setProperty(ids::FileName, name, nullptr);
        m.appendChild(mic, nullptr);
    }
    multi.appendChild(m, nullptr);
    writeSeed("sample_map", "multi-mic.bin", multi.toXmlString(), 1);

    juce::ValueTree mono("samplemap");
    mono.setProperty("ID", "Fuzz", nullptr);
    mono.setProperty("SaveMode", 2, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        auto s = zone("{PROJECT_FOLDER}z" + juce::String(i) + ".wav", 60 + i * 12);
        // The two zones lie back to back in the monolith: offset 0 with length 1500, then offset
        // 1500 with length 1500. Offset and length are counted in samples, matching the stated
        // sample rate.
        s.setProperty("MonolithOffset", i * 1500, nullptr);
        s.setProperty("MonolithLength", 1500, nullptr);
        s.setProperty("SampleRate", 44100.0, nullptr);
        mono.appendChild(s, nullptr);
    }
    writeSeed("sample_map", "monolith.bin", mono.toXmlString(), 0);
    // Bit 1: the zones' preview readers.
    writeSeed("sample_map", "single-files-preview.bin", single.toXmlString(), 2);
    writeSeed("sample_map", "multi-mic-preview.bin", multi.toXmlString(), 2);
    writeSeed("sample_map", "monolith-preview.bin", mono.toXmlString(), 2);
}

// What the global routing's OSC sender puts on the wire: cable values, a script's message with
// several arguments and a bundle, caught on a loopback socket.
void serverAnswerSeeds()
{
    // What the web services of installers and update checks answer: JSON from a writer, plain text.
    auto* file = new juce::DynamicObject();
    file->setProperty("name", "Hydrogen Drums.zip");
    file->setProperty("size", 1048576);
    // Two characters repeated 32 times give 64 hexadecimal digits, the length of a SHA-256 value
    // in text form.
    file->setProperty("hash", juce::String::repeatedString("ab", 32));
    auto* answer = new juce::DynamicObject();
    answer->setProperty("version", "1.0.2");
    answer->setProperty("files", juce::Array<juce::var> { juce::var(file) });
    answer->setProperty("ok", true);
    // The last argument of JSON::toString asks for a single line. The object is written over
    // several lines and the array below on one, so both layouts are in the corpus.
    writeSeed("server_answer", "object.json", juce::JSON::toString(juce::var(answer), false));
    writeSeed("server_answer", "array.json", juce::JSON::toString(juce::var(juce::Array<juce::var> { 1, 2 }), true));
    writeSeed("server_answer", "text.txt", juce::String("hello"));
}

void httpAnswerHeadSeeds()
{
    // Answer heads as the loopback server of the download tests writes them: a whole file, a
    // range answer, and a redirect followed by the answer it leads to.
    const juce::String whole = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1048576\r\n"
                               "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n";
    writeSeed("http_answer_head", "whole.txt", whole);
    // The numbers agree with one another: bytes 40 to 139 inclusive are 100 bytes, which is the
    // Content-Length, and the range ends at the last byte of a 140-byte file.
    writeSeed("http_answer_head", "range.txt",
              juce::String("HTTP/1.1 206 Partial Content\r\nContent-Length: 100\r\nContent-Range: bytes 40-139/140\r\n\r\n"));
    // Two heads in a row, as a reader sees them when it follows the redirect: the first ends at
    // its blank line and has no body, then the head for the whole file begins.
    writeSeed("http_answer_head", "redirect.txt", "HTTP/1.1 302 Status\r\nLocation: /target\r\nContent-Length: 0\r\n\r\n" + whole);
}

void oscSeeds()
{
    using namespace scriptnode::routing;
    juce::DatagramSocket peer(false);
    // Port 0 lets the system choose a free port, so the tool does not collide with other programs.
    // The socket must be bound before the settings are filled in, because they use the port it was
    // given.
    peer.bindToPort(0, "127.0.0.1");

    auto* settings = new juce::DynamicObject();
    settings->setProperty("SourcePort", peer.getBoundPort() + 1);
    settings->setProperty("TargetPort", peer.getBoundPort());
    GlobalRoutingManager::Ptr manager(new GlobalRoutingManager());
    // Connecting with these settings makes the manager send to the socket above, so the packets it
    // produces can be read back in this same process.
    manager->connectToOSC(new scriptnode::OSCConnectionData(juce::var(settings)));

    auto cable = manager->getSlotBase("/a", GlobalRoutingManager::SlotBase::SlotType::Cable);
    const auto receive = [&peer](const juce::String& name)
    {
        char buffer[2048];

        // Waits up to two seconds for one datagram and stores it as it came off the wire. If
        // nothing arrives, no seed is written and the run goes on. Each call takes a single
        // datagram, so a send and its receive have to stay in step, or packets would be stored
        // under the wrong names.
        if (peer.waitUntilReady(true, 2000) == 1)
            if (const auto n = peer.read(buffer, (int) sizeof(buffer), false); n > 0)
                writeSeed("osc_input", name, buffer, (size_t) n);
    };

    // Nothing has been sent explicitly yet, so this call takes whatever packet setting up the
    // connection and the cable has caused. The value 0.5 is sent only after it and stored under
    // its own name.
    receive("cable-value.bin");
    dynamic_cast<GlobalRoutingManager::Cable*>(cable.get())->sendValue(nullptr, 0.5);
    receive("cable-half.bin");

    // Three different argument types, a double, an int and a text, go into one message. The args
    // array is wrapped in a var because the message is built from a single value.
    juce::Array<juce::var> args{ 0.25, 1, juce::var("text") };
    GlobalRoutingManager::OSCBase::createMessageFromVar(*manager, "/xy", juce::var(args));
    receive("three-arguments.bin");

    // Both messages travel in one datagram, so a single receive call is enough for the bundle.
    juce::OSCBundle bundle;
    bundle.addElement(juce::OSCMessage("/mivo_osc_receiver/a", 0.75f));
    bundle.addElement(juce::OSCMessage("/mivo_osc_receiver/freq", 440.0f));
    manager->getSender()->send(bundle);
    receive("bundle.bin");
}

// What the demo expansion's generator reads and writes: drum-kit descriptions in the old and the
// new layout, the SFZ it writes for a kit, and the monolith sample map it makes of it.
void demoExpansionSeeds()
{
    fuzz::ScopedRunFolder run;
    const auto kitFolder = run.folder.getChildFile("Kit Folder");
    expansion::SyntheticKit::write(kitFolder);
    writeSeed("hydrogen_kit", "synthetic-kit.xml", kitFolder.getChildFile("drumkit.xml").loadFileAsString());

    // Covers the cases a reader has to tell apart: layers inside a component whose ranges overlap
    // between 0.5 and 0.55, an instrument without any layer, and an instrument whose layer stands
    // directly below it and has no limits.
    writeSeed("hydrogen_kit", "components.xml",
              juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<drumkit_info xmlns=\"http://www.hydrogen-music.org/drumkit\">\n"
                           " <name>Components</name>\n <instrumentList>\n  <instrument>\n   <name>Snare</name>\n"
                           "   <volume>0.8</volume>\n   <instrumentComponent>\n"
                           "    <layer><filename>snare 1.flac</filename><min>0</min><max>0.55</max><gain>1.2</gain><pitch>-1.5</pitch></layer>\n"
                           "    <layer><filename>kick.wav</filename><min>0.5</min><max>1</max><gain>0.9</gain><pitch>0</pitch></layer>\n"
                           "   </instrumentComponent>\n  </instrument>\n  <instrument><name>Empty</name></instrument>\n"
                           "  <instrument><name>Hat</name><layer><filename>hat.wav</filename></layer></instrument>\n"
                           " </instrumentList>\n</drumkit_info>\n"));
    // The older layout keeps the file name on the instrument itself, with no layers. The second
    // instrument names a file that is not there and leaves out the volume.
    writeSeed("hydrogen_kit", "one-file-per-instrument.xml",
              juce::String("<drumkit_info><name>Old</name><instrumentList>"
                           "<instrument><id>0</id><filename>kick.wav</filename><name>Kick</name><volume>1</volume></instrument>"
                           "<instrument><id>1</id><filename>missing.wav</filename><name>Gone</name></instrument>"
                           "</instrumentList></drumkit_info>"));

    expansion::HydrogenKit kit;
    // Reads back the kit that SyntheticKit has just written to disk, so the SFZ text below comes
    // from the same path a real kit would take.
    expansion::HydrogenKit::read(kitFolder, kit);
    writeSeed("sfz", "hydrogen-kit.sfz", kit.toSfz(run.folder.getChildFile("sfz")));

    const auto root = run.folder.getChildFile("Expansions/Seed Drums");
    expansion::KitExpansion::Report report;

    // The seed is stored only if the whole expansion could be built. The file name in the path
    // follows from the name of the synthetic kit and has to change with it.
    if (expansion::KitExpansion::build({ kitFolder }, root, "Seed Drums", report).wasOk())
        writeSeed("sample_map", "kit-monolith.bin", root.getChildFile("SampleMaps/Synthetic Kit.xml").loadFileAsString(), 0);
}

void samplerStateSeeds()
{
    auto& processor = fuzz::getSharedProcessor();
    auto* sampler = dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(processor.getMainSynthChain(), "Sampler"));

    // A product without a module called "Sampler", or with another type under that name, gives no
    // seeds for this target. That is not treated as an error, so the rest of the tool still runs.
    if (sampler == nullptr)
        return;

    // The product's sampler as its module tree builds it.
    writeSeed("sampler_state", "product.bin", sampler->exportAsValueTree().toXmlString());

    // A state with a map built at run time, three microphone positions and time stretching.
    auto state = sampler->exportAsValueTree();
    // This is a second export and not the one stored above, so the edits do not touch the first
    // seed. NumChannels must agree with the three channel entries and the three microphone names
    // built below.
    state.setProperty("NumChannels", 3, nullptr);
    state.setProperty("RRGroupAmount", 2, nullptr);
    state.setProperty("Purged", 2, nullptr);
    // The reference to a stored map is taken out because the state gets a complete map of its own
    // at the end of this function.
    state.removeProperty("SampleMapID", nullptr);
    auto channels = state.getChildWithName("channels");
    // The product's channel entries are replaced, not extended. "channels" is a handle into
    // "state", so clearing it and adding to it changes the state directly. The new levels are 0,
    // 0.5 and 1.
    channels.removeAllChildren(nullptr);

    for (int i = 0; i < 3; ++i)
    {
        ModulatorSampler::ChannelData c;
        c.level = 0.5f * (float) i;
        c.suffix = "Mic" + juce::String(i);
        channels.appendChild(c.exportAsValueTree(), nullptr);
    }

    TimestretchOptions options;
    options.mode = (int) TimestretchOptions::Mode::TempoSynced;
    options.numQuarters = 4.0;
    state.appendChild(options.exportAsValueTree(), nullptr);

    juce::ValueTree map("samplemap");
    map.setProperty("ID", "Seed", nullptr);
    map.setProperty("MicPositions", "Mic0;Mic1;Mic2;", nullptr);

    for (int z = 0; z < 2; ++z)
    {
        juce::ValueTree s("sample");
        s.setProperty(SamplePropertyIds::Root, 60 + z, nullptr);
        s.setProperty(SamplePropertyIds::LoKey, 60 + z, nullptr);
        s.setProperty(SamplePropertyIds::HiKey, 60 + z, nullptr);
        s.setProperty(SamplePropertyIds::RRGroup, z + 1, nullptr);

        for (int m = 0; m < 3; ++m)
        {
            juce::ValueTree f("file");
            // Zone z and microphone m give names such as "seed1_Mic2.wav". The suffix matches the
            // channel suffixes and the MicPositions text, and every zone has a file for each of
            // the three positions.
            f.setProperty(SamplePropertyIds::FileName, "{PROJECT_FOLDER}seed" + juce::String(z) + "_Mic" + juce::String(m) + ".wav", nullptr);
            s.appendChild(f, nullptr);
        }

        map.appendChild(s, nullptr);
    }

    state.appendChild(map, nullptr);
    writeSeed("sampler_state", "runtime-map.bin", state.toXmlString());
}

/** Archives as scripts unpack them and the File object's enciphered JSON. */
void scriptFileSeeds()
{
    auto archive = [](std::initializer_list<std::pair<const char*, int>> entries, int compression) {
        // Builds a zip in memory from name and size pairs. The content is the digits 0 to 9
        // repeated, so size 3 gives "012" and size 10 one full round; a damaged entry is then easy
        // to recognise.
        juce::ZipFile::Builder builder;

        for (const auto& [name, size] : entries)
        {
            juce::MemoryBlock data;
            for (int i = 0; i < size; ++i)
                data.append(juce::String(i % 10).toRawUTF8(), 1);
            // The stream keeps its own copy of the data, because "data" ends with this loop pass
            // while the builder reads the streams later, in writeToStream. The builder takes
            // ownership of the stream. The fixed time keeps the archive the same from run to run.
            builder.addEntry(new juce::MemoryInputStream(data, true), compression, name, juce::Time(2024, 0, 1, 0, 0));
        }

        juce::MemoryOutputStream out;
        builder.writeToStream(out, nullptr);
        return out.getMemoryBlock();
    };

    writeSeed("zip_extract", "three-deflated.bin", archive({ { "a.txt", 10 }, { "b.txt", 20 }, { "c.txt", 30 } }, 9), 1);
    // Compression 0 stores the bytes as they are. "dir/" is an entry for the folder itself, while
    // "dir/sub" has no entry and exists only as part of a file's path.
    writeSeed("zip_extract", "folders-stored.bin", archive({ { "dir/", 0 }, { "dir/sub/x.bin", 700 }, { "y.txt", 3 } }, 0), 2);
    // An ordinary entry comes first and the one with a parent step in its path second, so the
    // unpacker has already begun its work when it meets the second name.
    writeSeed("zip_extract", "traversal.bin", archive({ { "fine.txt", 4 }, { "../evil.txt", 8 } }, 9), 3);
    writeSeed("zip_extract", "cancelled.bin", archive({ { "a.txt", 10 }, { "b.txt", 20 } }, 9), 4);

    {
        // A symbolic link entry, then an entry through it.
        fuzz::ScopedRunFolder run;
        const auto link = run.folder.getChildFile("link");
        juce::File::createSymbolicLink(link, "/tmp", true);
        juce::ZipFile::Builder builder;
        // The link itself is added, and the entry after it has a path that leads through that
        // link. The order matters: an unpacker that creates links would have this one in place by
        // the time it reaches the second entry.
        builder.addFile(link, 0, "link");
        builder.addEntry(new juce::MemoryInputStream("x", 1, true), 0, "link/through.txt", juce::Time(2024, 0, 1, 0, 0));
        juce::MemoryOutputStream out;
        builder.writeToStream(out, nullptr);
        writeSeed("zip_extract", "symlink.bin", out.getMemoryBlock(), 1);
    }

    using ScriptingObjects::ScriptFile;
    juce::var object(new juce::DynamicObject());
    object.getDynamicObject()->setProperty("licence", "abc-123");
    object.getDynamicObject()->setProperty("seats", juce::Array<juce::var> { 1, 2.5, true });
    // The values cover the kinds of JSON that can be enciphered: an object, a number, a text and
    // an array. The keys range from empty to 90 characters, ten repeats of a nine-character text.
    writeSeed("encrypted_json", "object-key.bin", ScriptFile::encipherJson(object, "key"), 0);
    writeSeed("encrypted_json", "number-key-file.bin", ScriptFile::encipherJson(1234567, "key"), 4);
    writeSeed("encrypted_json", "text-empty-key.bin", ScriptFile::encipherJson("text", {}), 2);
    writeSeed("encrypted_json", "array-long-key.bin", ScriptFile::encipherJson(juce::Array<juce::var> { "a", "b" }, juce::String::repeatedString("long key ", 10)), 3);
    // The bytes come from the same object and key as the first seed of this group. Only the mode
    // differs, so the target's handling and not the data makes this case.
    writeSeed("encrypted_json", "wrong-key.bin", ScriptFile::encipherJson(object, "key"), 1);

    // Files the File object's readers take, each written by its own writer (the mode picks the reader).
    {
        fuzz::ScopedRunFolder run;
        // Lets a ScriptFile write through the given function and returns the bytes found on disk.
        // If the writer reports a failure the tool stops, since an empty or partial file would be
        // a useless seed.
        auto written = [&run](const char* name, const std::function<bool(ScriptFile&)>& write) {
            const auto f = run.folder.getChildFile(name);
            juce::ReferenceCountedObjectPtr<ScriptFile> file(new ScriptFile(nullptr, f));

            if (! write(*file))
            {
                std::cerr << "the File object could not write " << name << std::endl;
                std::exit(1);
            }

            juce::MemoryBlock bytes;
            f.loadFileAsData(bytes);
            return bytes;
        };

        // The modes match the readers in the script_file target: 0 loadAsString, 1 loadAsObject, 2
        // loadFromXmlFile, 3 loadAudioMetadata, 4 the MIDI readers, 5 hash and zip count. A file
        // only makes a good start if it is paired with its own reader.
        writeSeed("script_file", "string.bin", written("a.txt", [](ScriptFile& f) { return f.writeString("first line\nzweite Zeile \xc3\xbc\n"); }), 0);
        writeSeed("script_file", "object.bin", written("a.json", [&object](ScriptFile& f) { return f.writeObject(object); }), 1);
        writeSeed("script_file", "xml.bin", written("a.xml", [&object](ScriptFile& f) { return f.writeAsXmlFile(object, "Settings"); }), 2);

        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        writeSeed("script_file", "audio.wav.bin", encode(wav, makeSignal(2, 300)), 3);
        writeSeed("script_file", "audio.flac.bin", encode(flac, makeSignal(1, 400)), 3);

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote(96);
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(3, 4));
        track.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90).withTimeStamp(0));
        track.addEvent(juce::MidiMessage::noteOff(1, 64).withTimeStamp(96));
        midi.addTrack(track);
        MivoMidiSequence::Ptr sequence = new MivoMidiSequence();
        // The MIDI file is loaded into the engine's sequence and written out again, so the seed is
        // a file in the engine's form and not the one JUCE would make of the events above.
        sequence->loadFrom(midi);
        juce::MemoryOutputStream midiBytes;
        sequence->createMidiFile().writeTo(midiBytes, 1);
        writeSeed("script_file", "midi.bin", midiBytes.getMemoryBlock(), 4);

        writeSeed("script_file", "zip.bin", archive({ { "a.txt", 10 }, { "dir/b.txt", 20 } }, 9), 5);
    }
}

void midiSequenceSeeds()
{
    // A format-1 file at division 96 (tempo, 3/4, a SysEx, a controller, a note, a named empty
    // track) as a host writes it, and the engine's own file and stored form of its sequence.
    juce::MidiFile file;
    // With 96 ticks per quarter the note lasts from 96 to 192, one quarter, and the track ends at
    // 288, which is three quarters or one bar in 3/4. The tempo of 500000 microseconds per quarter
    // is 120 beats per minute.
    file.setTicksPerQuarterNote(96);
    juce::MidiMessageSequence first, second;
    first.addEvent(juce::MidiMessage::tempoMetaEvent(500000));
    first.addEvent(juce::MidiMessage::timeSignatureMetaEvent(3, 4));
    const juce::uint8 sysex[] = { 0x7E, 0x7F, 0x09, 0x01 };
    first.addEvent(juce::MidiMessage::createSysExMessage(sysex, (int) sizeof(sysex)));
    first.addEvent(juce::MidiMessage::controllerEvent(1, 7, 64).withTimeStamp(48));
    first.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100).withTimeStamp(96));
    first.addEvent(juce::MidiMessage::noteOff(1, 60, (juce::uint8) 0).withTimeStamp(192));
    first.addEvent(juce::MidiMessage::pitchWheel(1, 9000).withTimeStamp(200));
    first.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(288));
    // The second track holds just a name, text event type 3, and no notes. A loader has to accept
    // such a track without taking it for the end of the file.
    second.addEvent(juce::MidiMessage::textMetaEvent(3, "Empty"));
    file.addTrack(first);
    file.addTrack(second);

    juce::MemoryOutputStream host;
    file.writeTo(host, 1);

    MivoMidiSequence::Ptr s = new MivoMidiSequence();
    // The engine's two forms, its MIDI file and its stored text, are both derived from the host
    // file. The three kinds of seed thus describe the same music.
    s->loadFrom(file);
    juce::MemoryOutputStream own;
    s->createMidiFile().writeTo(own, 1);
    const auto stored = s->exportAsValueTree()["Data"].toString();

    // The names pair the modes with their use: 0 loads a file, 1 the stored text, 2 adds playing
    // and 4 saves into the file. Mode 3 is therefore the stored text, played.
    writeSeed("midi_sequence", "host-file.bin", host.getMemoryBlock(), 0);
    writeSeed("midi_sequence", "host-file-saved-into.bin", host.getMemoryBlock(), 4);
    writeSeed("midi_sequence", "engine-file-saved-into.bin", own.getMemoryBlock(), 4);
    writeSeed("midi_sequence", "engine-file-played.bin", own.getMemoryBlock(), 2);
    writeSeed("midi_sequence", "stored-data.bin", stored, 1);
    writeSeed("midi_sequence", "stored-data-played.bin", stored, 3);
}

void lottieSeeds()
{
    // A shape layer that moves over 60 frames: JSON as scripts may pass it, the compressed text
    // the development panel writes, and the JSON again for the target to compress itself.
    const juce::String json = R"({"v":"5.5.2","fr":30,"ip":0,"op":60,"w":100,"h":100,"nm":"square","ddd":0,"assets":[],)"
                              R"("layers":[{"ddd":0,"ind":1,"ty":4,"nm":"box","sr":1,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},)"
                              R"("p":{"a":1,"k":[{"t":0,"s":[50,50,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":59,"s":[100,50,0]}]},)"
                              R"("a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,)"
                              R"("shapes":[{"ty":"gr","it":[{"ty":"el","d":1,"s":{"a":0,"k":[80,60]},"p":{"a":0,"k":[0,0]},"nm":"e"},)"
                              R"({"ty":"st","c":{"a":0,"k":[0,0,1,1]},"o":{"a":0,"k":100},"w":{"a":0,"k":4},"lc":2,"lj":2,"nm":"s"},)"
                              R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1,"nm":"f"},)"
                              R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100},"sk":{"a":0,"k":0},"sa":{"a":0,"k":0}}]}],)"
                              R"("ip":0,"op":60,"st":0,"bm":0}]})";
    // The layer moves from x = 50 at frame 0 to x = 100 at frame 59, and 60 frames at 30 per
    // second last two seconds. The raw string pieces are joined without separators, so each must
    // end where the next can continue valid JSON.
    writeSeed("lottie_animation", "json.bin", json, 0);
    writeSeed("lottie_animation", "compressed-text.bin", CompressedText::encode(json), 2);
    writeSeed("lottie_animation", "json-to-compress.bin", json, 5);
}

void webViewSeeds()
{
    // Folder requests as a page makes them, then the ones a hostile page would try.
    const juce::String pages = "\n/index.html\n/\n/app.js\n/sub/style.css\n/missing.txt\n";
    // Requests whose path would leave the folder: parent steps at the start and in the middle, a
    // doubled slash, a backslash, a link and a tilde. The plain "/" comes first, so a valid
    // request precedes them.
    const juce::String hostile = "\n/\n/../secret.txt\n/sub/../../secret.txt\n//etc/passwd\n/..\\secret.txt\n/link.txt\n/~/x\n";
    writeSeed("webview_resources", "folder-pages.txt", pages, 0);
    // "/app.js" is already in the list, so it is asked for twice here. That shows whether a second
    // request is answered like the first under mode 2.
    writeSeed("webview_resources", "folder-uncached.txt", pages + "/app.js\n", 2);
    writeSeed("webview_resources", "folder-traversal.txt", hostile, 0);
    // The first line is the root and the others are requests, one to a line. The folder seeds
    // above leave that line empty. "/stored.txt" appears twice, with another request in between.
    writeSeed("webview_resources", "stored.txt", juce::String("site\n/stored.txt\n/\n/stored.txt\n/app.js\n"), 1);
    writeSeed("webview_resources", "stored-outside.txt", juce::String("../..\n/stored.txt\n/\n/../secret.txt\n"), 1);
}

void webViewBridgeSeeds()
{
    // As the bridge script posts them: JSON.stringify({ name, id, args }).
    writeSeed("webview_bridge", "one-argument.json", juce::String(R"({"name":"report","id":1,"args":[7]})"));
    writeSeed("webview_bridge", "no-argument.json", juce::String(R"({"name":"ready","id":2,"args":[]})"));
    // The arguments mix a number, a text, an object, a nested array and a last text holding an
    // escaped letter, an escaped quote and closing brackets. That text must stay one value when
    // the bridge passes it on.
    writeSeed("webview_bridge", "arguments.json",
              juce::String(R"({"name":"report","id":3,"args":[1,"two",{"three":3},[null,true],"\u00e9\"});"]})"));
    // The id is a text and args is a number instead of an array. The JSON itself is valid, so the
    // parser accepts it and the check of the shape is what gets tested.
    writeSeed("webview_bridge", "wrong-shape.json", juce::String(R"({"name":"report","id":"x","args":5})"));
}

void complexDataTextSeeds()
{
    // The "data" texts of table and slider-pack components: mode 0 table, 1 slider pack, 2 the
    // point-array conversion.
    SampleLookupTable curve;
    curve.addTablePoint(0.3f, 0.8f, 0.7f);
    curve.addTablePoint(0.6f, 0.2f, 0.3f);
    const auto curveText = curve.exportAsText();
    writeSeed("complex_data_text", "table-curve.bin", curveText, 0);
    writeSeed("complex_data_text", "table-default.bin", SampleLookupTable().exportAsText(), 0);
    // The same text as the first seed, but mode 2 turns it into a point array and does not load it
    // into a table.
    writeSeed("complex_data_text", "point-array.bin", curveText, 2);

    SliderPackData pack;
    writeSeed("complex_data_text", "pack-default.bin", pack.exportAsText(), 1);
    // Values rise evenly from exactly 0 to exactly 1: slider i holds i / 1023, and the last index
    // is 1023. Dividing by the slider count would never reach 1.
    pack.setNumSliders(1024);

    for (int i = 0; i < pack.getNumSliders(); ++i)
        pack.setValue(i, (float) i / 1023.0f, juce::dontSendNotification);

    writeSeed("complex_data_text", "pack-1024.bin", pack.exportAsText(), 1);

    // Texts a preset may carry that must change nothing: sizes no payload can fill, sizes
    // beyond the limits, blocks too short for one value.
    const char* hostile[] = { "-1.A", "2000000000.A", "7.AAAA", "99999999999999999999.AAAA", "1x.AAAA", "12." };

    // Each text is given to both decoders, once as a table and once as a slider pack, because both
    // use the form of a count, a dot and a payload. The index in the seed name is the position in
    // the list above.
    for (int i = 0; i < (int) std::size(hostile); ++i)
    {
        writeSeed("complex_data_text", "hostile-table-" + juce::String(i) + ".bin", juce::String(hostile[i]), 0);
        writeSeed("complex_data_text", "hostile-pack-" + juce::String(i) + ".bin", juce::String(hostile[i]), 1);
    }

    writeSeed("complex_data_text", "short-table-block.bin", juce::MemoryBlock(8, true).toBase64Encoding(), 0);
}

void lottieClipboardSeeds()
{
    // What the development panel's clipboard holds: the stored form its "Compress" writes, the
    // pretty-printed JSON its editor shows, and JSON for the target to compress itself. The
    // document is a still green rectangle with a fading layer over 10 frames at 25 fps.
    const juce::String json = R"({"v":"5.7.0","fr":25,"ip":0,"op":10,"w":64,"h":32,"nm":"fade","ddd":0,"assets":[],)"
                              R"("layers":[{"ddd":0,"ind":1,"ty":4,"nm":"bar","sr":1,"ks":{"o":{"a":1,"k":[{"t":0,"s":[100],)"
                              R"("i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":9,"s":[0]}]},"r":{"a":0,"k":0},)"
                              R"("p":{"a":0,"k":[32,16,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,)"
                              R"("shapes":[{"ty":"rc","d":1,"s":{"a":0,"k":[48,20]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":4},"nm":"r"},)"
                              R"({"ty":"fl","c":{"a":0,"k":[0,0.8,0.2,1]},"o":{"a":0,"k":100},"r":1,"nm":"f"}],)"
                              R"("ip":0,"op":10,"st":0,"bm":0}]})";
    // Two steps of the panel are chained: the JSON becomes the stored text, and the editor text is
    // then made from that stored text. The second seed therefore shows what survives compressing
    // and unpacking.
    const auto stored = RLottieDevComponent::toStoredText(json);
    writeSeed("lottie_clipboard", "stored-form.bin", stored, 0);
    writeSeed("lottie_clipboard", "editor-text.bin", RLottieDevComponent::toEditorText(stored), 0);
    writeSeed("lottie_clipboard", "json-to-compress.bin", json, 1);
}

void markdownSeeds()
{
    // Pages: the stub page our writer makes for a missing page, and the page that uses every
    // element type (the benchmarks' page), each plain and laid out.
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto stub = createEmptyMarkdownPage(folder.getFile(), "Readme", "A stub").loadFileAsString();
    // Read from the tests folder next to the fuzz folder, so the tool expects the project's own
    // folder layout. A missing page gives an empty text, and the seeds made from it would then
    // hold little more than their leading bytes.
    const auto every = fuzzFolder.getSiblingFile("tests").getChildFile("data/markdown/EveryElement.md").loadFileAsString();
    // The target takes the layout width from a byte in front of the page, so a seed is mode,
    // width, text. The value is put into a UTF-8 string and has to stay below 128, since a larger
    // character would take two bytes and shift the page.
    const char widthByte = 100;

    writeSeed("markdown_page", "stub.md", juce::String::charToString(widthByte) + stub, 0);
    writeSeed("markdown_page", "stub_laid_out.md", juce::String::charToString(widthByte) + stub, 1);
    writeSeed("markdown_page", "every_element.md", juce::String::charToString(widthByte) + every, 1);
    // The same page with Windows line ends, to check that a carriage return before the line feed
    // changes nothing in how blocks are found.
    writeSeed("markdown_page", "every_element_crlf.md", juce::String::charToString(widthByte) + every.replace("\n", "\r\n"), 2);
    writeSeed("code_folding", "markdown-stub.bin", stub, 1);
    writeSeed("code_folding", "markdown-every-element-edited.bin", every, 5);

    // The brace and comment folds over a script of the script target's seeds.
    const auto script = fuzzFolder.getChildFile("script/seeds/script-17.js").loadFileAsString();
    // Mode 2 picks the brace folds, and 6 is 2 with bit 2 set, the edited variant. The script
    // comes from the script target's corpus, which this tool reads but does not write.
    writeSeed("code_folding", "script-braces.bin", script, 2);
    writeSeed("code_folding", "script-braces-edited.bin", script, 6);

    // Links as the records print them.
    const auto root = folder.getFile();
    // The folder is created so that a link to "/manual" names something that exists. The records
    // are resolved against this root.
    root.getChildFile("manual").createDirectory();
    const MarkdownLinkRecord links[] = { { root, "/Manual/Intro#Usage" }, { root, "/images/icon_gear:32px" },
                                         { root, "#Anchor" },             { root, "https://example.org:8080/a#b" },
                                         { root, "/images/picture.png:50%" }, { root, "/manual" } };
    int n = 0;

    for (const auto& l : links)
    {
        // Both forms of a link share one number; n is raised in the second call only. Six links
        // give full_0 to full_5 and html_0 to html_5.
        writeSeed("markdown_link", "full_" + juce::String(n) + ".txt", l.toString(MarkdownLinkRecord::FullUrl));
        writeSeed("markdown_link", "html_" + juce::String(n++) + ".txt", l.toString(MarkdownLinkRecord::HtmlPath));
    }
}

void matrixStateSeeds()
{
    // Modulation matrix state texts as toBase64 writes them, for the targets of the fuzz rig.
    using Matrix = ScriptingObjects::ScriptModulationMatrix;

    // Intensity and inversion are passed as juce::var and not as double and bool. That lets the
    // cases below store a text or an int where a bool is usual, without a second helper.
    auto connection = [](const char* source, const char* target, const char* mode, const juce::var& intensity, const juce::var& inverted) {
        auto* o = new juce::DynamicObject();
        o->setProperty("Source", source);
        o->setProperty("Target", target);
        o->setProperty("Mode", mode);
        o->setProperty("Intensity", intensity);
        o->setProperty("Inverted", inverted);
        return juce::var(o);
    };

    auto state = [](std::initializer_list<juce::var> list) { return Matrix::encodeState(Matrix::createStateTree(juce::Array<juce::var>(list))); };

    writeSeed("matrix_state", "empty.bin", state({}));
    writeSeed("matrix_state", "parameter.bin", state({ connection("FuzzConstant", "P1", "Unipolar", 0.5, false) }));
    // Two sources on each of two targets, so entries must be matched by source and target
    // together. Inverted is given as a bool in some entries and as 1 or 0 in others, and both have
    // to be read.
    writeSeed("matrix_state", "both-targets.bin",
              state({ connection("FuzzConstant", "P1", "Bipolar", 0.25, true), connection("FuzzEnvelope", "P1", "Default", 1.0, false),
                      connection("FuzzConstant", "T1", "Scale", 0.75, 1), connection("FuzzEnvelope", "T1", "Scale", 0.3, 0) }));
    writeSeed("matrix_state", "unknown-target.bin", state({ connection("FuzzConstant", "Nope", "Scale", 1.0, false) }));
    // The mode differs from the usual one in its letter case, the intensity of 1.0e300 is a valid
    // double but far above what a float can hold, and the inversion is a text.
    writeSeed("matrix_state", "odd-values.bin", state({ connection("FuzzConstant", "P1", "scale", 1.0e300, "yes") }));
    // These two skip the encoder, which would not write such texts: a count with far too little
    // payload behind it, and a negative count.
    writeSeed("matrix_state", "hostile-count.bin", juce::String("2000000000.AAAA"));
    writeSeed("matrix_state", "negative-count.bin", juce::String("-1.A"));
}

void documentationCacheSeeds()
{
    // A documentation folder with a readme, two pages and an image, cached by our writer.
    juce::TemporaryFile folder;
    const auto root = folder.getFile();
    const auto guide = root.getChildFile("Guide");
    // Creates the root as well, since it is the parent of this folder. The files below depend on
    // it.
    guide.createDirectory();
    guide.getChildFile("Readme.md").replaceWithText("---\nkeywords: Guide\nsummary: S\ncolour: #ff90ffb1\n---\n\n# Guide\n\n## Part A\n\n![pic](/guide/pic.png)\n");
    guide.getChildFile("a.md").replaceWithText("---\nkeywords: Alpha\nweight: 80!\n---\n\n# Alpha\n\n## Usage\n");
    juce::Image pic(juce::Image::RGB, 4, 4, true);
    juce::FileOutputStream picOut(guide.getChildFile("pic.png"));
    juce::PNGImageFormat().writeImageToStream(pic, picOut);
    // The cache writer opens this picture while the stream object still exists. Without the flush
    // it could read a file whose last bytes are still in the stream's buffer.
    picOut.flush();

    MarkdownDataBase db;
    // The order is fixed: the root first, then the generator that walks the folder, then the
    // build. The two cache writers below need the finished database.
    db.setRoot(root);
    db.addItemGenerator(new MarkdownDataBase::DirectoryItemGenerator(root, juce::Colour(0xffffffff)));
    db.buildDataBase(false);

    const auto cache = root.getChildFile("cache");
    DocumentationCacheWriter::writeContentCache(db, root, cache, [](const juce::String&) {});
    DocumentationCacheWriter::writeImageCache(db, root, cache, [](const juce::String&) {});

    // Both files are loaded into memory before anything is removed. The cache lies inside the
    // temporary root, so deleting that root at the end takes the cache with it.
    juce::MemoryBlock content, images;
    cache.getChildFile("content.dat").loadFileAsData(content);
    cache.getChildFile("images.dat").loadFileAsData(images);
    writeSeed("documentation_cache", "content.dat", content, 0);
    writeSeed("documentation_cache", "images.dat", images, 1);
    root.deleteRecursively();
}

void engineJsonSeeds()
{
    using ScriptingApi::Engine;
    juce::var object(new juce::DynamicObject());
    object.getDynamicObject()->setProperty("name", "Init");
    object.getDynamicObject()->setProperty("values", juce::Array<juce::var> { 1, 2.5, true, "text" });
    const juce::var empty(new juce::DynamicObject());

    // Prints with eight decimals over several lines. JUCE ends its JSON lines with a carriage
    // return and a line feed; the former is removed so the text has plain line feeds.
    const auto jsonText = [](const juce::var& v) { return juce::JSON::toString(v, false, 8).removeCharacters("\r"); };
    // The pointer overload is used, so size and mode are separate arguments. The text is made
    // twice, once for the pointer and once for the length; both calls give the same text, and the
    // temporary behind the pointer lives until the statement ends.
    writeSeed("engine_json", "file-object.bin", jsonText(object).toRawUTF8(), jsonText(object).getNumBytesAsUTF8(), 0);
    writeSeed("engine_json", "file-empty-object.bin", jsonText(empty).toRawUTF8(), jsonText(empty).getNumBytesAsUTF8(), 0);
    writeSeed("engine_json", "compressed-object.bin", Engine::compressJSON(object).toRawUTF8(), Engine::compressJSON(object).getNumBytesAsUTF8(), 1);
    writeSeed("engine_json", "compressed-number.bin", Engine::compressJSON(5).toRawUTF8(), Engine::compressJSON(5).getNumBytesAsUTF8(), 1);

    juce::ValueTree tree("Preset");
    tree.setProperty("Name", "Init", nullptr);
    tree.appendChild(juce::ValueTree("Control"), nullptr);
    const auto gzipped = ValueTreeConverters::convertValueTreeToBase64(tree);
    writeSeed("engine_json", "tree-gzip.bin", gzipped.toRawUTF8(), gzipped.getNumBytesAsUTF8(), 2);
    juce::MemoryOutputStream raw;
    tree.writeToStream(raw);
    // The same tree as in the gzip seed, but uncompressed and in MemoryBlock's own base-64 form.
    // Both seeds have mode 2, so the reader has to tell the two apart from the text.
    const auto plain = raw.getMemoryBlock().toBase64Encoding();
    writeSeed("engine_json", "tree-plain.bin", plain.toRawUTF8(), plain.getNumBytesAsUTF8(), 2);
}

void audioReferenceSeeds()
{
    // Mode bit 0: a data provider knowing "{PROJECT_FOLDER}loop.wav", bit 1: the "SampleMap"
    // multi-sample provider. Lines: reference, sample range, loop range.
    writeSeed("audio_reference", "file.txt", juce::String("{PROJECT_FOLDER}loop.wav\n10\n500\n20\n400\n"), 1);
    // The sample range starts below zero and ends far past the file, and the loop runs backwards
    // from 5000 to -3. The reference itself is valid, so the provider finds the file and the
    // ranges are what needs limiting.
    writeSeed("audio_reference", "file-clamped.txt", juce::String("{PROJECT_FOLDER}loop.wav\n-10\n1000000\n5000\n-3\n"), 1);
    writeSeed("audio_reference", "missing-file.txt", juce::String("{PROJECT_FOLDER}missing.wav\n0\n10\n"), 1);
    writeSeed("audio_reference", "no-provider.txt", juce::String("C:\\Samples\\x.wav\n"), 0);
    writeSeed("audio_reference", "sample-map.txt", juce::String("{XYZ::SampleMap}a;b;c\n"), 2);
    writeSeed("audio_reference", "sample-map-broken.txt", juce::String("{XYZ::SampleMap}throw\n"), 3);
    // The provider name is not one the target registers, and the closing brace is missing too.
    // Mode 3 has both providers present, so the reference fails because of its own text.
    writeSeed("audio_reference", "unregistered.txt", juce::String("{XYZ::a:b:SFZ\n"), 3);
}

void presetConversionSeeds()
{
    // Mode value mod 4: 0 compressed tree text, 1 binary preset tree, 2 component data text,
    // 3 preset file XML; bit 2 unpacks packed values.
    juce::ValueTree preset("Preset");
    preset.setProperty("Version", "1.0.0", nullptr);
    juce::ValueTree content("Content");
    content.setProperty("Processor", "Interface", nullptr);

    auto addControl = [&content](const char* type, const char* id, const juce::var& value, const juce::String& data) {
        juce::ValueTree c("Control");
        c.setProperty("type", type, nullptr);
        c.setProperty("id", id, nullptr);
        c.setProperty("value", value, nullptr);

        // The data property is left out when there is none, so the slider and the label have no
        // empty "data" attribute that would make them look like table or waveform controls.
        if (data.isNotEmpty())
            c.setProperty("data", data, nullptr);

        content.appendChild(c, nullptr);
    };

    // Each point is x, y and curve, with x rising from 0 to 1. The table and slider-pack texts are
    // made by the converters themselves and then used twice: inside the preset and as seeds under
    // mode 2.
    const auto table = Table::convertPointArrayToText(juce::JSON::parse("[[0, 0, 0.5], [0.5, 1, 0.3], [1, 0, 0.5]]"));
    const auto pack = SliderPackData::dataVarToBase64(juce::JSON::parse("[0.25, 0.5, 0.75, 1]"));

    addControl("ScriptSlider", "Knob", 0.5, {});
    addControl("ScriptLabel", "Label", "JSON{\"a\": [1, 2]}", {});
    addControl("ScriptTable", "Table", 0, table);
    addControl("ScriptSliderPack", "Pack", 0, pack);
    addControl("ScriptAudioWaveform", "Wave", 0, "{PROJECT_FOLDER}loop.wav");
    preset.appendChild(content, nullptr);

    juce::ValueTree modules("Modules");
    juce::ValueTree module("Processor");
    module.setProperty("ID", "Delay", nullptr);
    module.setProperty("Type", "StereoDelay", nullptr);
    modules.appendChild(module, nullptr);
    preset.appendChild(modules, nullptr);

    zstd::ZCompressor<UserPresetDictionaryProvider> compressor;
    juce::String text;
    compressor.compressValueTreeToString(preset, text);
    writeSeed("preset_conversions", "compressed-preset.txt", text, 0);

    juce::MemoryOutputStream binary;
    preset.writeToStream(binary);
    writeSeed("preset_conversions", "binary-preset.bin", binary.getMemoryBlock(), 1);
    // Mode 5 is binary 101: 5 mod 4 is 1, the binary preset, and bit 2 asks for unpacking. The XML
    // seed with mode 7 works the same way: 7 mod 4 is 3.
    writeSeed("preset_conversions", "binary-preset-unpacked.bin", binary.getMemoryBlock(), 5);

    writeSeed("preset_conversions", "table-data.txt", table, 2);
    writeSeed("preset_conversions", "pack-data.txt", pack, 2);

    if (auto xml = preset.createXml())
    {
        writeSeed("preset_conversions", "preset-file.xml", UserPresetIO::createFileText(*xml), 3);
        writeSeed("preset_conversions", "preset-file-unpacked.xml", UserPresetIO::createFileText(*xml), 7);
    }

    juce::ValueTree state("ControlData");
    juce::ValueTree interfaceData("InterfaceData");
    // The content node already belongs to the preset tree, so a copy goes into the plug-in state.
    // Attaching the node itself would give it two parents.
    interfaceData.appendChild(content.createCopy(), nullptr);
    state.appendChild(interfaceData, nullptr);
    juce::MemoryOutputStream stateBinary;
    state.writeToStream(stateBinary);
    writeSeed("preset_conversions", "plugin-state.bin", stateBinary.getMemoryBlock(), 5);
}

/** Monoliths written without compression: the plain layout of interleaved words, as a file and as a sub-section. */
void plainCodecSeeds()
{
    mlac::MivoLosslessAudioFormat mlacFormat;

    for (int channels : { 1, 2 })
    {
        juce::MemoryBlock result;
        {
            std::unique_ptr<juce::AudioFormatWriter> writer(mlacFormat.createWriterFor(
                new juce::MemoryOutputStream(result, false), 48000.0, (unsigned int) channels, 16, {}, 0));
            mlac::MlacEncoder::Options options;
            options.useCompression = false;
            // The cast is valid because the writer was created by this very format. As in the
            // monolith seeds, compression has to be switched off before the first samples are
            // written.
            static_cast<mlac::MivoLosslessAudioFormatWriter*>(writer.get())->setOptions(options);
            writer->writeFromAudioSampleBuffer(makeSignal(channels, 700), 0, 700);
        }

        // One mode per channel count: stereo goes to the sub-section reader with mode 2, mono to
        // the reader in memory with mode 0.
        writeSeed("codec", channels == 2 ? "stereo-plain-subsection.bin" : "mono-plain-memory.bin", result, channels == 2 ? 2 : 0);
    }
}

void tileLayoutSeeds()
{
    // Layouts as the tiles write them: built from small descriptions, then exported.
    auto& processor = fuzz::getSharedProcessor();
    const char* layouts[][2] = {
        { "spacer.json", R"({"Type": "Spacer", "LayoutData": {"Size": 100}, "ColourData": {"bgColour": "0xFF80FF00"}})" },
        { "containers.json", R"({"Type": "VerticalTile", "Title": "Tools", "Content": [
            {"Type": "HorizontalTile", "LayoutData": {"Size": -0.6, "ID": "left"}, "Content": [
                {"Type": "Spacer", "LayoutData": {"Size": 30, "MinSize": 10}},
                {"Type": "PresetBrowser", "ShowSaveButton": false, "LayoutData": {"Size": -0.5, "Folded": 1}},
                {"Type": "Spacer", "LayoutData": {"Size": -0.5, "FoldKeyPress": "F4"}}]},
            {"Type": "PopupButton", "ButtonText": "Open", "Width": 200, "Height": 100,
             "PopoutData": {"Type": "Spacer"}, "LayoutData": {"Size": -0.4, "Visible": true}}]})" },
        { "fixed.json", R"({"Type": "HorizontalTile", "Dynamic": false, "StyleData": {"Rounded": 3}, "Font": "Lato", "FontSize": 16,
            "Content": [{"Type": "Empty"}, {"Type": "MatrixPeakMeter", "LayoutData": {"ForceShowTitle": 2}}]})" },
    };

    int mode = 0;

    for (const auto& l : layouts)
    {
        // A live tile is built from the short description and its export becomes the seed. The
        // export also has the keys the description leaves out, in the form the tiles use when they
        // save.
        FloatingTile root(&processor, nullptr, juce::JSON::parse(juce::String(l[1])));
        root.setSize(800, 600);
        // The mode goes up with each layout: 0, 1, 2. The remainder keeps it within four values if
        // layouts are added to the list.
        writeSeed("tile_layout", l[0], juce::JSON::toString(root.getPanel()->exportProperties(), false, 8), mode++ % 4);
    }
}

void statusPanelSeeds()
{
    // The status panels and the keyboard, with a stored LED path, as the tiles export them.
    auto& processor = fuzz::getSharedProcessor();
    juce::Path led;
    led.addStar({ 5.0f, 5.0f }, 5, 2.0f, 5.0f);
    juce::MemoryOutputStream pathData;
    led.writePathToStream(pathData);

    auto layout = juce::JSON::parse(R"({"Type": "HorizontalTile", "Content": [
        {"Type": "Note", "Text": "first line\nsecond line"}, {"Type": "TooltipPanel"}, {"Type": "PerformanceLabel"},
        {"Type": "ActivityLed", "UseMidiPath": true, "MidiLabel": "IN"},
        {"Type": "Keyboard", "MPEKeyboard": true, "LowKey": 24, "MPEStartChannel": 5, "MPEEndChannel": 3}]})");
    // Index 3 is the activity LED, the fourth entry of the list above, so the number has to follow
    // when tiles are added or moved. The var refers to a shared object, so the change lands in
    // "layout" itself. The path is added here because its text is generated.
    layout["Content"][3].getDynamicObject()->setProperty("Base64MidiPath",
                                                          juce::Base64::toBase64(pathData.getData(), pathData.getDataSize()));

    FloatingTile root(&processor, nullptr, layout);
    root.setSize(800, 600);
    writeSeed("tile_layout", "status-panels.json", juce::JSON::toString(root.getPanel()->exportProperties(), false, 8), 1);
}

void presetCollectionSeeds()
{
    juce::ValueTree collection("PresetCollection");
    juce::ValueTree preset("Preset", { { "Version", "1.0.0" }, { "Tags", "Bass;Lead" }, { "FilePath", "Bank/Keys/Soft.preset" } });
    juce::ValueTree content("Content", { { "Processor", "Interface" } });
    content.appendChild(juce::ValueTree("Control", { { "type", "ScriptSlider" }, { "id", "K" }, { "value", 0.5 } }), nullptr);
    preset.appendChild(content, nullptr);
    collection.appendChild(preset, nullptr);
    // The second preset has neither tags nor content, next to a complete first one. Readers have
    // to cope with an entry that has just a version and a path.
    collection.appendChild(juce::ValueTree("Preset", { { "Version", "1.0.0" }, { "FilePath", "Bank/Pads/Warm.preset" } }), nullptr);

    // The same collection in its two carriers: the binary file under mode 0 and the clipboard text
    // under mode 1.
    writeSeed("preset_collection", "collection.mpa.bin", PresetCollections::toBinary(collection), 0);
    writeSeed("preset_collection", "clipboard.bin", PresetCollections::toClipboardText(collection), 1);
}

void builtInMidiStateSeeds()
{
    // Each built-in MIDI processor's state, once with its start values and once with its
    // controls moved, as a module tree stores it.
    auto& processor = fuzz::getSharedProcessor();
    HardcodedScriptFactoryType factory(processor.getMainSynthChain());

    for (int i = 0; i < HardcodedScriptFactoryType::numTypes; ++i)
    {
        // The factory wants the combined index, but the seed's mode byte is the plain i, counted
        // from 0. A new type inserted in the middle would shift the meaning of seeds already
        // written.
        std::unique_ptr<Processor> p(factory.createProcessor(HardcodedScriptFactoryType::firstCombinedIndex + i, "Seed"));

        // An index for which the factory makes nothing is passed over, which leaves a gap in the
        // modes but does not end the loop.
        if (p == nullptr)
            continue;

        const auto name = p->getType().toString();
        writeSeed("builtin_midi_state", name + "-start.bin", p->exportAsValueTree().toXmlString(), i);

        // Every parameter is raised by 2 from its current value, whatever its range, so the second
        // state differs from the start state. It can also hold values outside a control's usual
        // range, which a stored state may contain as well.
        for (int a = 0; a < p->getNumParameters(); ++a)
            p->setAttribute(a, p->getAttribute(a) + 2.0f, juce::dontSendNotification);

        writeSeed("builtin_midi_state", name + "-moved.bin", p->exportAsValueTree().toXmlString(), i);
    }
}

void settingsCategorySeeds()
{
    // A category file as Save writes it, and the product's zoom tile as its layout stores it.
    auto& processor = fuzz::getSharedProcessor();
    auto* settings = processor.getSettingsObject();
    const auto file = MivoSettings::Data::getFileForSetting(SettingFileIds::OtherSettings);

    // The file is read only if the settings object exists and saving worked; otherwise this seed
    // is skipped. The file is deleted after reading so that it does not remain as a setting for
    // later runs.
    if (settings != nullptr && settings->saveCategory(SettingFileIds::OtherSettings))
    {
        writeSeed("settings_category", "other-settings.xml", file.loadFileAsString());
        file.deleteFile();
    }

    auto layout = juce::JSON::parse(R"({"Type": "CustomSettings", "Driver": false, "Device": false, "Output": false,
        "BufferSize": false, "SampleRate": false, "GlobalBPM": false, "ScaleFactor": true, "UseOpenGL": false,
        "StreamingMode": false, "VoiceAmountMultiplier": false, "ClearMidiCC": false, "SampleLocation": false,
        "DebugMode": false, "ScaleFactorList": [0.5, 0.6, 0.7, 0.8, 0.9, 1.0]})");
    FloatingTile root(&processor, nullptr, layout);
    root.setSize(400, 60);
    writeSeed("tile_layout", "custom-settings.json", juce::JSON::toString(root.getPanel()->exportProperties(), false, 8), 1);
}

void modulePanelSeeds()
{
    // The module-connected panels with their own keys, as the tiles export them.
    auto& processor = fuzz::getSharedProcessor();
    FloatingTile root(&processor, nullptr, juce::JSON::parse(R"({"Type": "VerticalTile", "Content": [
        {"Type": "MatrixPeakMeter", "ProcessorId": "Master Chain", "SegmentLedSize": 4, "PaddingSize": 1,
         "ChannelIndexes": [1, 0], "UpDecayTime": 0, "DownDecayTime": 300, "ShowMaxPeak": true},
        {"Type": "AudioAnalyser", "Index": 2}, {"Type": "WavetableWaterfall", "Index": 0},
        {"Type": "Waveform"}, {"Type": "AHDSRGraph"}, {"Type": "Plotter"},
        {"Type": "MidiLearnPanel", "FontSize": 13}, {"Type": "FrontendMacroPanel"},
        {"Type": "MarkdownPanel", "ShowToc": false, "CustomContent": "# Help", "FixTocWidth": 200}]})"));
    root.setSize(800, 600);
    // As with the other tile seeds, the live panel's export is stored and not the description
    // above. The channel indexes are given in reverse order, so a reader that ignores the list
    // would show a difference.
    writeSeed("tile_layout", "module-panels.json", juce::JSON::toString(root.getPanel()->exportProperties(), false, 8), 2);
}

void tilePanelEditSeeds()
{
    // What a panel's JSON editor starts with: the panel's own export as text.
    auto& processor = fuzz::getSharedProcessor();
    const char* const layouts[][2] = {
        { "note.json", R"({"Type": "Note", "Text": "edited", "LayoutData": {"Size": 120}})" },
        { "container.json", R"({"Type": "HorizontalTile", "Content": [{"Type": "Spacer"}, {"Type": "ImagePool"}]})" },
        { "browser.json", R"({"Type": "SampleMapBrowser", "SamplerId": "Sampler1"})" },
    };
    int mode = 0;

    for (const auto& l : layouts)
    {
        FloatingTile root(&processor, nullptr, juce::JSON::parse(juce::String(l[1])));
        root.setSize(800, 600);
        // This stores the text of the panel's JSON editor, not the property export used by the
        // tile_layout seeds. The modes go up from 0, one per layout, and stay below 8.
        writeSeed("tile_panel_edit", l[0], root.getContentAsJSONText(), mode++ % 8);
    }
}

void codeEditorSettingsSeeds()
{
    // what the full editor writes: every key, and a file after a single save
    const auto tmp = juce::File::createTempFile("json");
    // A reference-counted pointer keeps the object alive while the var passed to the writer adds
    // its own reference. A var made from a bare pointer with no other owner would delete the
    // object when it went away.
    juce::DynamicObject::Ptr all = new juce::DynamicObject();
    all->setProperty("MapWidth", 150);
    all->setProperty("EnableMap", true);
    all->setProperty("LineBreaks", false);
    all->setProperty("EnableHover", true);
    all->setProperty("AutoAutocomplete", false);
    mcl::FullEditor::writeSettingsObject(tmp, juce::var(all.get()));
    writeSeed("code_editor_settings", "all-keys.json", tmp.loadFileAsString());
    juce::DynamicObject::Ptr one = new juce::DynamicObject();
    one->setProperty("MapWidth", 75);
    mcl::FullEditor::writeSettingsObject(tmp, juce::var(one.get()));
    writeSeed("code_editor_settings", "map-width.json", tmp.loadFileAsString());
    tmp.deleteFile();
}

/** Watch table configuration files as the table's export writes them. */
void watchTableSeeds()
{
    ScriptWatchTable table(nullptr);
    // A reference to the table's state, not a copy. The default seed must be written before the
    // changes below, because the later export shows the same state object.
    auto& state = table.getViewState();
    writeSeed("watch_table_config", "default.json", state.toJSONText());

    // The leading space is part of the entry's name, and the pinned list uses the same spelling.
    // Entries are plain texts, so leaving the space out would name something else.
    state.loggedEntries.add(" Engine.sampleRate");
    state.pinnedEntries.addArray({ "gain", " Engine.sampleRate" });
    state.expandedEntries.add("Engine");
    state.root = "Engine";
    state.dataTypes[2].enabled = false;
    writeSeed("watch_table_config", "lists.json", state.toJSONText());
}

void nodeClipboardSeeds()
{
    // Snippets as the graph editor's copy writes them: taken from the trees of a built network.
    juce::ValueTree tree("Network");
    tree.setProperty("ID", "clip", nullptr);
    auto root = nodeTree("container.chain", "clip");
    juce::ValueTree nodes("Nodes");
    nodes.addChild(nodeTree("math.add", "add"), -1, nullptr);
    nodes.addChild(nodeTree("control.normaliser", "norm"), -1, nullptr);
    auto split = nodeTree("container.split", "split");
    juce::ValueTree inner("Nodes");
    inner.addChild(nodeTree("math.mul", "mul"), -1, nullptr);
    inner.addChild(nodeTree("core.gain", "gain"), -1, nullptr);
    split.addChild(inner, -1, nullptr);
    nodes.addChild(split, -1, nullptr);
    root.addChild(nodes, -1, nullptr);
    tree.addChild(root, -1, nullptr);

    // Unlike in the network tree seeds, the network stays alive to the end of the function,
    // because the loop below asks it for nodes by ID.
    scriptnode::DspNetwork::Ptr network(new scriptnode::DspNetwork(&fuzz::getSharedProcessor(), nullptr, tree, false));

    for (auto* id : { "add", "norm", "split", "gain" })
    {
        // An ID the network does not know is skipped and gives no seed. "gain" lies inside
        // "split", so its snippet is a nested node copied alone, while the snippet of "split"
        // contains it.
        if (auto* n = network->getNodeWithId(id))
        {
            const auto text = scriptnode::NodeClipboard::toText(n->getValueTree());
            writeSeed("node_clipboard", juce::String(id) + ".txt", text);
        }
    }

    // Words before the snippet imitate text copied along with it. The reader has to find where the
    // snippet starts instead of expecting it at the first character.
    const auto framed = "copied from the graph: " + scriptnode::NodeClipboard::toText(network->getRootNode()->getValueTree());
    writeSeed("node_clipboard", "with-leading-text.txt", framed);
}

void parameterListSeeds()
{
    // The texts the parameter list editor opens with: the probed parameters of a small network.
    juce::ValueTree tree("Network");
    tree.setProperty("ID", "list", nullptr);
    auto root = nodeTree("container.chain", "list");
    juce::ValueTree nodes("Nodes");
    nodes.addChild(nodeTree("math.add", "add"), -1, nullptr);
    nodes.addChild(nodeTree("core.gain", "gain"), -1, nullptr);
    root.addChild(nodes, -1, nullptr);
    tree.addChild(root, -1, nullptr);

    scriptnode::DspNetwork::Ptr network(new scriptnode::DspNetwork(&fuzz::getSharedProcessor(), nullptr, tree, false));
    // The three texts come from one network whose probe flags add up: none set, then the first
    // parameter of "add", then all parameters of "gain" as well. The order of these steps is what
    // makes the seeds differ.
    writeSeed("parameter_list", "none.js", scriptnode::ParameterListEditor::createText(*network));

    if (auto* add = network->getNodeWithId("add"))
        add->getParameterFromIndex(0)->isProbed = true;

    writeSeed("parameter_list", "one.js", scriptnode::ParameterListEditor::createText(*network));

    if (auto* gain = network->getNodeWithId("gain"))
        for (int i = 0; i < gain->getNumParameters(); ++i)
            gain->getParameterFromIndex(i)->isProbed = true;

    writeSeed("parameter_list", "several.js", scriptnode::ParameterListEditor::createText(*network));
}

void wavetableMonolithSeeds()
{
    // A monolith of three tables and an empty one, each read with and without a known length.
    juce::StringArray names { "Sine", "Saw Stack", "Formant" };
    juce::Array<juce::MemoryBlock> blocks;

    for (int i = 0; i < names.size(); ++i)
    {
        // The tables have different sizes, 64, 128 and 192 bytes, so a wrong offset or length
        // shows. The bytes count up in steps of 7 and wrap at 256: in table 0, byte 37 is 259 and
        // is stored as 3. The table index shifts the pattern.
        juce::MemoryBlock b((size_t) (64 * (i + 1)));

        for (size_t k = 0; k < b.getSize(); ++k)
            b[k] = (char) (k * 7 + (size_t) i);

        blocks.add(b);
    }

    // Bit 1: also listed by a synthesiser from the product's sample folder.
    for (int mode : { 0, 1, 2, 3 })
    {
        juce::MemoryOutputStream three, none;
        // Names and blocks are parallel lists and must have the same length: name i belongs to
        // block i. The empty monolith passes two empty lists and still gets its header.
        WavetableMonolith::write(three, FrontendHandler::productName, WavetableMonolith::identityText, names, blocks);
        WavetableMonolith::write(none, FrontendHandler::productName, WavetableMonolith::identityText, {}, {});
        writeSeed("wavetable_monolith", "three-" + juce::String(mode) + ".mwm", three.getMemoryBlock(), mode);
        writeSeed("wavetable_monolith", "empty-" + juce::String(mode) + ".mwm", none.getMemoryBlock(), mode);
    }
}

// The hash files of the documentation updater: the server's answer (bit 1: at status 404) and
// the cache folder's copy, all as the updater writes its copy.
void documentationHashSeeds()
{
    const DocUpdater::CacheHashes both { 7250914853071124380, -1830498273465 };
    const DocUpdater::CacheHashes contentOnly { 912837465, 0 };
    writeSeed("documentation_hash", "server-answer.json", DocUpdater::writeHashes(both), 0);
    writeSeed("documentation_hash", "server-content-only.json", DocUpdater::writeHashes(contentOnly), 0);
    // The same text as the first seed; mode 2 sets bit 1, so the target presents it as the body of
    // a 404 answer. The status and not the content has to decide.
    writeSeed("documentation_hash", "server-not-found.json", DocUpdater::writeHashes(both), 2);
    writeSeed("documentation_hash", "local-copy.json", DocUpdater::writeHashes(both), 1);
    writeSeed("documentation_hash", "local-fresh.json", DocUpdater::writeHashes({}), 1);
}

// Control presets as a script's content stores them: its own part, another script's part alone
// (the target adds its own), and both in one file.
void controlPresetFileSeeds()
{
    fuzz::ScopedRunFolder run;
    const auto folder = run.folder.getChildFile("UserPresets");
    // Both scripts are added to the shared controller's MIDI chain and use the same preset folder.
    // They stay there until the end of this function, which removes them so that later generators
    // find the chain as it was.
    auto* mine = fuzz::addPresetScript(fuzz::controlPresetScriptId(), fuzz::controlPresetScript(), folder);
    auto* other = fuzz::addPresetScript("OtherScript",
                                        "const var Knob = Content.addKnob(\"Knob\", 0, 0);\n"
                                        "const var Level = Content.addKnob(\"Level\", 0, 50);\n",
                                        folder);

    if (mine == nullptr || other == nullptr)
    {
        std::cerr << "the preset scripts did not compile" << std::endl;
        std::exit(1);
    }

    auto& content = *mine->getScriptingContent();
    // The controls get values of different kinds, numbers and a text, before anything is stored.
    // Storing writes the current values, so these lines have to come first.
    content.getComponentWithName("Knob")->setValue(0.8);
    content.getComponentWithName("Button")->setValue(1);
    content.getComponentWithName("Label")->setValue("Stored text");
    content.getComponentWithName("Combo")->setValue(3);
    other->getScriptingContent()->getComponentWithName("Level")->setValue(0.4);

    // Stores one script's controls under the given name and returns the file. A failure ends the
    // tool, since the loop below would otherwise read a missing or old file.
    const auto store = [&folder](fuzz::PresetScriptProcessor* script, const juce::String& name) {
        if (! script->getScriptingContent()->storeAllControlsAsPreset(name))
        {
            std::cerr << "storing " << name << " failed" << std::endl;
            std::exit(1);
        }

        return folder.getChildFile(name);
    };

    const auto own = store(mine, "own.xml");
    const auto foreign = store(other, "other.xml");
    // Two scripts store into one file, one after the other. The second store has to keep the part
    // of the first for "both.xml" to hold two parts; the returned path is taken from the last
    // call.
    store(other, "both.xml");
    const auto both = store(mine, "both.xml");

    for (const auto& f : { own, foreign, both })
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData(bytes);
        writeSeed("control_preset_file", f.getFileName(), bytes);
    }

    auto* chain = fuzz::getSharedController().getMainSynthChain()->getMidiChain()->getHandler();
    chain->remove(other);
    chain->remove(mine);
}

// Sample monoliths the export hands to the archive writer (bit 0: parts of the smallest size).
void archiveSamplesSeeds()
{
    mlac::MivoLosslessAudioFormat mlacFormat;
    writeSeed("archive_samples", "stereo.ch1", encode(mlacFormat, makeSignal(2, 1800)), 0);
    writeSeed("archive_samples", "mono-small-parts.ch1", encode(mlacFormat, makeSignal(1, 2500)), 1);
    // No samples at all: the file consists of what the writer stores around the audio. It covers
    // an export of an empty sample.
    writeSeed("archive_samples", "empty.ch1", encode(mlacFormat, makeSignal(1, 0)), 0);
}

void documentationImageSeeds()
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const auto pngData = writeImage(png, makeImage(12, 9));
    const auto jpegData = writeImage(jpeg, makeImage(16, 8));
    const juce::String svg("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\"><rect width=\"20\" height=\"10\" fill=\"#808080\"/>"
                           "<circle cx=\"5\" cy=\"5\" r=\"3\"/></svg>");

    // Bit 0: an SVG link; bits 1-2: the file, the web cache, the downloaded images.dat.
    for (int provider = 0; provider < 3; ++provider)
    {
        const auto suffix = juce::String(provider);
        // The provider number moves up one bit to leave bit 0 for the link type: the providers 0,
        // 1 and 2 give modes 0, 2 and 4 for pictures, and 1, 3 and 5 for the SVG.
        writeSeed("documentation_images", "png-" + suffix + ".bin", pngData, provider << 1);
        writeSeed("documentation_images", "jpeg-" + suffix + ".bin", jpegData, provider << 1);
        writeSeed("documentation_images", "svg-" + suffix + ".bin", svg, (provider << 1) | 1);
    }
}

void scriptAudioFileSeeds()
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    juce::AiffAudioFormat aiff;
    // No mode byte here: the script_audio_file target writes its whole input to a file. That file
    // is called "in.audio" whatever the seed is named, so the format has to be found from the
    // content. An extra byte in front would spoil the file's header.
    writeSeed("script_audio_file", "stereo.wav", encode(wav, makeSignal(2, 400)));
    writeSeed("script_audio_file", "mono.aiff", encode(aiff, makeSignal(1, 300)));
    writeSeed("script_audio_file", "stereo.flac", encode(flac, makeSignal(2, 500)));
    writeSeed("script_audio_file", "mono.ogg", encode(ogg, makeSignal(1, 2000)));
}

/** Sample files as audio editors write them: longer than the streaming preload, in each format by its extension. */
void sampleFileSeeds()
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    writeSeed("sample_file", "stereo.wav.bin", encode(wav, makeSignal(2, 6000)), 0);
    // The one seed with 24 bits per sample, so that a sample width other than 16 bits is read too.
    // The mode selects the extension under which the target stores the file and must match the
    // format written here.
    writeSeed("sample_file", "mono-24.aif.bin", encode(aiff, makeSignal(1, 5000), 24), 1);
    writeSeed("sample_file", "stereo.flac.bin", encode(flac, makeSignal(2, 7000)), 2);
    writeSeed("sample_file", "mono.ogg.bin", encode(ogg, makeSignal(1, 6000)), 3);
}

/** Every master effect's default state as the module writes it, with its type index as the mode. */
void effectStateSeeds()
{
    auto& processor = fuzz::getSharedProcessor();
    auto* factory = processor.getMainSynthChain()->getEffectChain()->getFactoryType();

    for (int i = 0; i < factory->getTypeNames().size(); ++i)
    {
        // The mode stored below is this index into the factory's type list. If the list is
        // reordered, older seeds would load their state into another effect, so the corpus has to
        // be written anew.
        std::unique_ptr<Processor> module(factory->createProcessor(i, "Seed"));

        // Skips effects that are not master effects. A null module fails the cast as well, so no
        // separate check is needed before the export below.
        if (dynamic_cast<MasterEffectProcessor*>(module.get()) == nullptr)
            continue;

        // Type names can contain spaces; they become underscores to keep the seed file names
        // simple.
        const auto name = factory->getTypeNames()[i].type.toString().replaceCharacter(' ', '_');
        writeSeed("effect_state", name + ".bin", module->exportAsValueTree().toXmlString(), i);
    }
}

/** Texts the script decoders take, each from the writer of its form. */
void scriptDataTextSeeds()
{
    const juce::String svg("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\"><rect width=\"20\" height=\"10\" fill=\"#808080\"/>"
                           "<circle cx=\"5\" cy=\"5\" r=\"3\"/></svg>");
    writeSeed("script_data_text", "svg.bin", CompressedText::encode(svg), 0);

    juce::Path path;
    // Finite shapes with an extent of 10 by 5, as the target requires finite bounds of a loaded
    // path. The ellipse adds curves and the quadrilateral straight lines, so the stream holds both
    // kinds of segment.
    path.addEllipse(0.0f, 0.0f, 10.0f, 5.0f);
    path.addQuadrilateral(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    juce::MemoryOutputStream pathData;
    path.writePathToStream(pathData);
    writeSeed("script_data_text", "path.bin", pathData.getMemoryBlock().toBase64Encoding(), 1);

    // Eight samples rising from 0 to 0.875 in steps of 0.125, values a float holds exactly. The
    // target decodes them, encodes them again and compares the sizes.
    juce::VariantBuffer::Ptr buffer(new juce::VariantBuffer(8));
    for (int i = 0; i < buffer->getSize(); ++i)
        buffer->setSampleChecked(i, 0.125f * (float) i);
    writeSeed("script_data_text", "buffer.bin", buffer->toBase64(), 2);

    juce::ValueTree pack("Component"), table("Component");
    pack.setProperty("type", "ScriptSliderPack", nullptr);
    table.setProperty("type", "ScriptTable", nullptr);
    const juce::var sliders(juce::Array<juce::var> { 0.25, 0.5, 1.0 });
    const juce::var points(juce::Array<juce::var> { juce::Array<juce::var> { 0.0, 0.0, 0.5 }, juce::Array<juce::var> { 0.5, 0.8, 0.5 },
                                                      juce::Array<juce::var> { 1.0, 1.0, 0.5 } });
    // The component's type picks the text form: a list of numbers for a slider pack, a list of
    // points for a table. The target reads either seed under both types, so each text is also
    // tried with the decoder it was not made for.
    writeSeed("script_data_text", "slider-pack.bin", ScriptValueHelpers::componentValueToString(sliders, pack), 3);
    writeSeed("script_data_text", "table.bin", ScriptValueHelpers::componentValueToString(points, table), 3);

    juce::ValueTree map("samplemap");
    map.setProperty("ID", "Seed", nullptr);
    juce::ValueTree sample("sample");
    sample.setProperty("FileName", "{PROJECT_FOLDER}a.wav", nullptr);
    sample.setProperty("Root", 60, nullptr);
    map.appendChild(sample, nullptr);
    // The target expands this text, compresses the tree again and expects the same text back after
    // another round. The map needs just an ID and one zone for that.
    writeSeed("script_data_text", "sample-map.bin", ScriptingApi::Sampler::compressSampleMap(map), 4);
}

void hostInputSeeds()
{
    // Operation bytes of the host_input target: 0 MIDI, 1 sysex, 2 transport, 3 parameter, 4 block, 5 prepare.
    auto record = [](juce::MemoryOutputStream& out, std::initializer_list<int> bytes) {
        // Bytes are appended with no framing, so one call can hold several records: { 4, 5, 4, 5 }
        // is two block operations of two bytes each. A record with a byte too many or too few
        // would shift the meaning of everything after it.
        for (auto b : bytes)
            out.writeByte((char) b);
    };

    auto parameter = [](juce::MemoryOutputStream& out, int index, float value) {
        // A parameter record takes six bytes: the operation, the index and the four raw bytes of
        // the float in the machine's own order. The index has one byte, so it can tell 256
        // parameters apart.
        out.writeByte(3);
        out.writeByte((char) index);
        out.write(&value, sizeof(value));
    };

    juce::MemoryOutputStream notes;
    record(notes, { 2, 1, 50, 0, 0, 3, 2 });     // playing at 120 BPM from the start, 4/4
    record(notes, { 0, 0x10, 60, 100, 0 });      // note on, channel 1
    record(notes, { 0, 0x10, 64, 80, 20 });
    record(notes, { 4, 5, 4, 5 });               // two blocks of 512
    record(notes, { 0, 0x60, 0, 96, 4 });        // pitch wheel
    record(notes, { 0, 0x30, 1, 64, 0 });        // modulation wheel
    record(notes, { 4, 4, 0, 0, 60, 0, 10 });    // a block of 256, then the note off
    record(notes, { 0, 0x00, 64, 0, 0, 4, 5, 4, 5 });
    writeSeed("host_input", "notes-and-controllers.bin", notes.getMemoryBlock());

    const auto* processor = &fuzz::getSharedProcessor();
    juce::MemoryOutputStream params;
    record(params, { 2, 1, 40, 16, 0, 2, 2 });

    // For each parameter: set 0.25, run a block, set 1.0. The 1.0 takes effect in the block of the
    // following parameter, or for the last one in the blocks appended after the loop. That makes
    // 14 bytes per parameter.
    for (int i = 0; i < processor->getParameters().size(); ++i)
    {
        parameter(params, i, 0.25f);
        record(params, { 4, 3 });
        parameter(params, i, 1.0f);
    }

    record(params, { 0, 0x10, 48, 127, 0, 4, 5, 5, 9, 4, 6, 4, 6 }); // a note, then 48 kHz with blocks of 16
    writeSeed("host_input", "every-parameter.bin", params.getMemoryBlock());

    juce::MemoryOutputStream transport;
    record(transport, { 2, 5, 70, 0, 32, 7, 3, 0, 0x10, 67, 90, 0, 4, 7 }); // looping in 7/8, a block of 2048
    record(transport, { 1, 6, 0x7e, 0x7f, 0x09, 0x01, 0x00, 0x00, 4, 1, 2, 0, 0, 0, 0, 0, 0, 4, 2, 4, 0 });
    writeSeed("host_input", "transport-and-sysex.bin", transport.getMemoryBlock());
}

void presetDatabaseSeeds()
{
    // The browser's own database file: written for presets of the layout the target makes.
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("presetdb", "");
    const juce::File warm = root.getChildFile("Bank A/Pads/Warm.preset");
    const juce::File saw = root.getChildFile("Second Bank/Leads/Saw 2.preset");

    // The preset files have to exist on disk, since the favourites are stored for real files below
    // the root. Their content is the smallest valid preset.
    for (const auto& preset : { warm, saw })
    {
        preset.getParentDirectory().createDirectory();
        preset.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\"/>\n");
    }

    juce::var database(new juce::DynamicObject());
    // The var refers to a shared object, so the call changes "database" in place. The path is
    // stored for the preset file given, relative folders included, which is why the bank layout
    // has to match the one the target makes.
    UserPresetIO::setFavorite(database, warm, true);
    PresetBrowser::savePresetDatabase(root, database);
    writeSeed("preset_database", "one-favourite.json", root.getChildFile("db.json").loadFileAsString());

    // The favourite is switched off and the other preset switched on in the same database, so that
    // the second seed has an entry of either kind. It must follow the first save, or both files
    // would be the same.
    UserPresetIO::setFavorite(database, warm, false);
    UserPresetIO::setFavorite(database, saw, true);
    PresetBrowser::savePresetDatabase(root, database);
    writeSeed("preset_database", "two-entries.json", root.getChildFile("db.json").loadFileAsString());
    root.deleteRecursively();
}

void scriptIncludeSeeds()
{
    // The target saves this text as "Fuzz.js" and gives "Other.js" a line that includes "Fuzz.js"
    // again. The two files thus include each other, and the inliner has to insert each of them
    // once and stop.
    const juce::String body = "include(\"Other.js\");\nconst var included = 1;\n"
                              "inline function scaled(x) { return x * 2; }\n";
    writeSeed("script_include", "included-file.js", body, 0);

    // The encoded form a product embeds: byte count, dot, base-64 of the zlib stream of the script.
    const juce::String script = "include(\"Fuzz.js\");\nconst var Knob1 = Content.addKnob(\"Knob1\", 0, 0);\n"
                                "function onNoteOn() {}\nfunction onNoteOff() {}\nfunction onController() {}\n"
                                "function onTimer() {}\nfunction onControl(n, v) {}\n";
    juce::MemoryBlock zlib;
    {
        // Objects are destroyed in reverse order: first the deflater, which writes the end of the
        // zlib stream, then the memory stream, which trims the block. The base-64 text is
        // therefore made after this scope and not inside it.
        juce::MemoryOutputStream out(zlib, false);
        juce::GZIPCompressorOutputStream deflater(out, 9);
        deflater.write(script.toRawUTF8(), script.getNumBytesAsUTF8());
    }
    // toBase64Encoding writes the byte count, a dot and the payload, just the form described
    // above. Mode 1 sets bit 0, so the target splits the text as an encoded script and fills
    // "Fuzz.js" itself.
    writeSeed("script_include", "encoded-script.cjs", zlib.toBase64Encoding(), 1);
}

void expansionDataFileSeeds()
{
    // Data files as a script's expansion object writes them.
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("expansiondata", "");
    root.createDirectory();
    Expansion expansion(&fuzz::getSharedController(), root);
    expansion.initialise();
    const auto folder = expansion.getSubDirectory(FileHandlerBase::AdditionalSourceCode);
    // The sub-folder is made before writing, as the second data file goes to
    // "Levels/velocity.json".
    folder.getChildFile("Levels").createDirectory();
    ScriptingObjects::ScriptExpansionReference reference(nullptr, &fuzz::getSharedController(), &expansion);

    auto* object = new juce::DynamicObject();
    object->setProperty("name", "Keys");
    object->setProperty("levels", juce::Array<juce::var> { 0.5, 1, -3 });
    object->setProperty("nested", juce::var(new juce::DynamicObject()));
    const juce::var data(object);

    for (const auto& path : { juce::String("settings.json"), juce::String("Levels/velocity.json") })
    {
        reference.writeDataFile(path, data);
        // A seed is the relative path on its first line and the file's JSON after it. The slash in
        // the path would make a sub-folder in the corpus, so the seed's own name has a hyphen
        // instead: Levels-velocity.json.
        writeSeed("expansion_data_file", path.replaceCharacter('/', '-'), path + "\n" + reference.getDataFile(path).loadFileAsString());
    }

    root.deleteRecursively();
}

int main(int argc, char** argv)
{
    // The program's own name counts as the first argument, so 2 means exactly one folder was
    // given. Nothing has been written or set up at this point.
    if (argc != 2)
    {
        std::cerr << "usage: mivo_fuzz_seeds <fuzz folder>" << std::endl;
        return 1;
    }

    // getChildFile takes an absolute path as it is and resolves a relative one against the working
    // directory, so both work on the command line.
    fuzzFolder = juce::File(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    fuzz::initialiseOnce();
    // Must run before the generators, as the compressors with dictionary providers are used from
    // compressorSeeds onwards.
    fuzz::installProductDictionaries();

    // The generators run one after another in this process and share one processor and one
    // controller. A new one should leave both as it found them, and needs a line here to run at
    // all.
    codecSeeds();
    monolithSeeds();
    archiveSeeds();
    expansionPackageSeeds();
    compressorSeeds();
    poolSeeds();
    processorSeeds();
    networkSeeds();
    containerSeeds();
    connectionSeeds();
    holderSeeds();
    otherSeeds();
    nodeParameterSeeds();
    importSeeds();
    sampleMapSeeds();
    oscSeeds();
    serverAnswerSeeds();
    httpAnswerHeadSeeds();
    demoExpansionSeeds();
    samplerStateSeeds();
    scriptFileSeeds();
    midiSequenceSeeds();
    lottieSeeds();
    webViewSeeds();
    webViewBridgeSeeds();
    complexDataTextSeeds();
    lottieClipboardSeeds();
    markdownSeeds();
    matrixStateSeeds();
    documentationCacheSeeds();
    engineJsonSeeds();
    audioReferenceSeeds();
    presetConversionSeeds();
    plainCodecSeeds();
    tileLayoutSeeds();
    statusPanelSeeds();
    presetCollectionSeeds();
    builtInMidiStateSeeds();
    settingsCategorySeeds();
    modulePanelSeeds();
    tilePanelEditSeeds();
    codeEditorSettingsSeeds();
    watchTableSeeds();
    nodeClipboardSeeds();
    parameterListSeeds();
    wavetableMonolithSeeds();
    documentationHashSeeds();
    controlPresetFileSeeds();
    archiveSamplesSeeds();
    documentationImageSeeds();
    scriptAudioFileSeeds();
    hostInputSeeds();
    scriptDataTextSeeds();
    effectStateSeeds();
    sampleFileSeeds();
    presetDatabaseSeeds();
    scriptIncludeSeeds();
    expansionDataFileSeeds();

    std::cout << numWritten << " seeds written" << std::endl;
    // Comes after the last generator because they all may use the shared objects. Seeds are
    // flushed to disk by then, since writeSeed closes its stream on each call.
    fuzz::shutdown();
    return 0;
}
