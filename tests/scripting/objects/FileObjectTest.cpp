/*
 * Checks the script file object against real files in a temporary folder: paths, hashes,
 * enciphered objects, audio, MIDI and started processes. A test exposes the folder as "f", lets a
 * script derive files from it, and compares the script's answer, mostly as JSON text, with what
 * C++ or an independent tool finds on disk. Damaged input files are built byte by byte. The write
 * tests also check that a refused write leaves the old content. The file names, shell scripts and
 * openers used here assume a POSIX system with a case-sensitive file system.
 */
#include "scripting/objects/ObjectScriptRig.h"

#include "scripting/api/MessageHolder.h"
#include "scripting/objects/ScriptFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <string>

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::ScriptFile;

namespace
{
/** A script processor with "f", a file object of a fresh temporary folder. */
struct FileRig : public ObjectScriptRig
{
    FileRig()
    {
        folderObject = new ScriptFile(processor, temp.folder);
        expose("f", folderObject.get());
    }

    juce::File file(const juce::String& name) const { return temp.folder.getChildFile(name); }
    // Reports the script's message but lets the test go on; where later steps need the result, the
    // tests use ASSERT instead.
    void ok(const juce::Result& r) { EXPECT_TRUE(r.wasOk()) << r.getErrorMessage(); }

    // Must stay above folderObject: members are destroyed in reverse order, so the pointer to the
    // file object is released before the folder object goes.
    ScopedTempFolder temp;
    juce::ReferenceCountedObjectPtr<ScriptFile> folderObject;
};

// The command is a list of arguments, so no shell reads it. Reading the output waits for the tool
// to end. After a failed start the function still returns, so callers have to check the text they
// get.
juce::String runTool(const juce::StringArray& command)
{
    juce::ChildProcess p;
    EXPECT_TRUE(p.start(command));
    return p.readAllProcessOutput();
}

/** A message holder with a note event at a tick. */
juce::var holder(ScriptEngineOwner* owner, MivoEvent::Type type, int note, int tick)
{
    auto* h = new ScriptingObjects::ScriptingMessageHolder(owner);
    MivoEvent e(type, (uint8_t) note, 100, 1);
    e.setTimestamp(tick);
    h->setMessage(e);
    // The var takes a counted reference to the new object, which therefore needs no delete.
    return juce::var(h);
}
} // namespace

TEST(FileObject, HashEqualsTheSha256ToolAndIsZerosForNothing)
{
    FileRig rig;
    juce::MemoryBlock bytes;
    juce::Random r(7);
    // Appends one byte of the counter per step, so the content is 100000 bytes long and repeats
    // every 256.
    for (int i = 0; i < 100000; ++i)
        bytes.append(&i, 1);
    rig.file("data.bin").replaceWithData(bytes.getData(), bytes.getSize());
    rig.file("empty.bin").create();

    // The empty file has a real SHA-256 value, which keeps it apart from the zeros given for a
    // file that cannot be read.
    for (auto name : { "data.bin", "empty.bin" })
    {
        // The tool prints 64 hex digits followed by the file name, so only the first 64 characters
        // are compared. The length check stops the test if the tool gave no usable output.
        const auto tool = runTool({ "sha256sum", rig.file(name).getFullPathName() }).substring(0, 64);
        ASSERT_EQ(tool.length(), 64);
        EXPECT_EQ(rig.eval("f.getChildFile(\"" + juce::String(name) + "\").getHash()").toString(), tool) << name;
    }

    const auto zeros = juce::String::repeatedString("0", 64);
    EXPECT_EQ(rig.eval("f.getChildFile(\"missing.bin\").getHash()").toString(), zeros);
    EXPECT_EQ(rig.eval("f.getHash()").toString(), zeros) << "a folder cannot be read as a file";
}

TEST(FileObject, PathsFollowTheRulesOfThisFileSystem)
{
    FileRig rig;
    rig.file("a.txt").replaceWithText("lower");
    rig.file("A.txt").replaceWithText("upper");
    rig.file("sub").createDirectory();

    struct Case
    {
        // A script expression whose value is compared as JSON text, so strings keep their quotes
        // in the expected column.
        const char* code;
        const char* expected;
    };

    // Names may hold backslashes and differ only in case: both are distinct files here.
    const Case cases[] = {
        { "(function() { var b = f.getChildFile(\"b.txt\"); return [b.toString(1), b.toString(2), b.toString(3), b.toString(f.Filename)]; })()",
          "[\"b\", \".txt\", \"b.txt\", \"b.txt\"]" },
        { "f.getChildFile(\"x\\\\y.txt\").toString(3)", "\"x\\\\y.txt\"" },
        { "f.getChildFile(\"a.txt\").isSameFileAs(f.getChildFile(\"A.txt\"))", "false" },
        { "[f.getChildFile(\"a.txt\").loadAsString(), f.getChildFile(\"A.txt\").loadAsString()]", "[\"lower\", \"upper\"]" },
        { "f.getChildFile(\"sub/q.txt\").isChildOf(f.getChildFile(\"SUB\"), false)", "false" },
        { "[f.getChildFile(\"sub/q.txt\").isChildOf(f.getChildFile(\"sub\"), false), f.getChildFile(\"sub/q.txt\").isChildOf(f, false),"
          " f.getChildFile(\"sub/q.txt\").isChildOf(f, true), f.getChildFile(\"sub/q.txt\").isChildOf(\"/\", true)]",
          "[true, false, true, false]" },
        { "f.getChildFile(\"sub/back\\\\slash.txt\").getRelativePathFrom(f)", "\"sub/back\\\\slash.txt\"" },
        { "f.getChildFile(\"sub\").getRedirectedFolder().isSameFileAs(f.getChildFile(\"sub\"))", "true" },
        { "[f.getChildFile(\"a.txt\").setExecutePermission(true), f.getChildFile(\"a.txt\").getSize(), f.getChildFile(\"nothing\").getSize()]",
          "[false, 5, 0]" },
    };

    // Some answers need care. isChildOf() with false accepts only the direct parent, so
    // "sub/q.txt" is a child of "sub" but not of f until true is passed. A plain string such as
    // "/" is not taken as a folder and gives false. The size of a missing file is 0, not an error.
    for (const auto& c : cases)
        EXPECT_EQ(rig.json(c.code), juce::String(c.expected)) << c.code;
}

TEST(FileObject, RenameMovesTheFileButTheObjectKeepsItsPath)
{
    FileRig rig;
    rig.file("x.txt").replaceWithText("content");

    // The extension in the new name is dropped in favour of the file's own, so "new.wav" produces
    // "new.txt". The object still points to "x.txt", which no longer exists, so a script needs a
    // new object to reach the renamed file.
    EXPECT_EQ(rig.json("(function() { var x = f.getChildFile(\"x.txt\"); var ok = x.rename(\"new.wav\");"
                       " return [ok, x.toString(3), x.isFile(), f.getChildFile(\"new.txt\").loadAsString()]; })()"),
              "[true, \"x.txt\", false, \"content\"]");

    // A folder in the way: the move fails and the file stays.
    rig.file("y.txt").replaceWithText("y");
    // Renaming to "busy" means "busy.txt", for the extension is kept. The folder holds a file, so
    // it cannot simply be replaced as an empty one might be.
    rig.file("busy.txt").createDirectory();
    rig.file("busy.txt").getChildFile("inside").replaceWithText("keep");
    EXPECT_EQ(rig.json("[f.getChildFile(\"y.txt\").rename(\"busy\"), f.getChildFile(\"y.txt\").isFile()]"), "[false, true]");
}

TEST(FileObject, EncipheredObjectsAreOneLineThatOnlyTheSameKeyOpens)
{
    FileRig rig;
    EXPECT_EQ(rig.json("f.getChildFile(\"secret.dat\").writeEncryptedObject(1234567, \"key\")"), "true");

    const auto text = rig.file("secret.dat").loadFileAsString();
    // JUCE's base64 text for a memory block starts with the byte count and a dot, here 16.
    EXPECT_TRUE(text.startsWith("16.")) << text;
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    // The format: Blowfish with the key's bytes over the JSON text, a zero byte and the padding.
    juce::MemoryBlock cipher;
    ASSERT_TRUE(cipher.fromBase64Encoding(text));
    ASSERT_EQ(cipher.getSize(), 16u);
    juce::BlowFish bf("key", 3);
    // Decrypts in place and returns the size without the padding. Seven digits and the zero byte
    // fill one Blowfish block of 8 exactly, so the padding takes a whole further block, which
    // makes the 16 bytes of cipher.
    const auto plainSize = bf.decrypt(cipher.getData(), cipher.getSize());
    ASSERT_EQ(plainSize, 8);
    EXPECT_EQ(juce::String::fromUTF8(static_cast<const char*>(cipher.getData())), "1234567");
    EXPECT_EQ(static_cast<const char*>(cipher.getData())[7], 0);

    // A key that differs in one letter gives null, just like a missing file, so a script cannot
    // tell the two cases apart by the result.
    EXPECT_EQ(rig.json("[f.getChildFile(\"secret.dat\").loadEncryptedObject(\"key\"), f.getChildFile(\"secret.dat\").loadEncryptedObject(\"kez\"),"
                       " f.getChildFile(\"secret.dat\").loadEncryptedObject(\"\"), f.getChildFile(\"nothing.dat\").loadEncryptedObject(\"key\")]"),
              "[1234567, null, null, null]");

    // Keys beyond 72 bytes count with their first 72 only; a key of other characters counts by its UTF-8 bytes.
    // (Blowfish repeats a short key, so the last byte must differ for the 71-byte key to be another one.)
    const auto longKey = juce::String::repeatedString("k", 71) + "Z";
    // The long key has exactly 72 bytes. Adding "tail" when writing changes nothing, so the key
    // without it opens the file, while a different 72nd byte does not.
    EXPECT_EQ(rig.json("(function() { var g = f.getChildFile(\"long.dat\"); g.writeEncryptedObject({a: [1, 2]}, \"" + longKey + "tail\");"
                       " return [g.loadEncryptedObject(\"" + longKey + "\").a, g.loadEncryptedObject(\"" + longKey.dropLastCharacters(1) + "Y\")]; })()"),
              "[[1, 2], null]");
    // The two characters take four bytes in UTF-8. The first one alone is a different key of two
    // bytes, which the next check shows.
    EXPECT_EQ(ScriptFile::decipherJson(ScriptFile::encipherJson("text", juce::CharPointer_UTF8("\xc3\xa4\xc3\xb6")), juce::CharPointer_UTF8("\xc3\xa4\xc3\xb6")),
              juce::var("text"));
    EXPECT_TRUE(ScriptFile::decipherJson(ScriptFile::encipherJson("text", juce::CharPointer_UTF8("\xc3\xa4\xc3\xb6")), juce::CharPointer_UTF8("\xc3\xa4")).isVoid());
}

TEST(FileObject, AudioFilesRoundTripWithTheirMetadata)
{
    FileRig rig;
    auto* left = rig.exposeBuffer("left", 1000);
    auto* right = rig.exposeBuffer("right", 1000);

    for (int i = 0; i < 1000; ++i)
    {
        left->getWritePointer()[i] = 0.5f * std::sin(0.01f * (float) i);
        // The constant in the right channel differs clearly from the sine in the left, so swapped
        // channels would show.
        right->getWritePointer()[i] = -0.25f;
    }

    ASSERT_EQ(rig.json("f.getChildFile(\"stereo.wav\").writeAudioFile([left, right], 44100, 16)"), "true");
    EXPECT_EQ(rig.json("(function() { var m = f.getChildFile(\"stereo.wav\").loadAudioMetadata();"
                       " return [m.SampleRate, m.NumChannels, m.NumSamples, m.BitDepth, m.Format, m.File == f.getChildFile(\"stereo.wav\").toString(0)]; })()"),
              "[44100.0, 2, 1000, 16, \"WAV file\", true]");

    rig.ok(rig.run("r = f.getChildFile(\"stereo.wav\").loadAsAudioFile();"));
    auto channels = rig.get("r");
    ASSERT_TRUE(channels.isArray());
    ASSERT_EQ(channels.size(), 2);

    for (int c = 0; c < 2; ++c)
    {
        auto* b = dynamic_cast<juce::VariantBuffer*>(channels[c].getObject());
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->getSize(), 1000);
        const auto* source = c == 0 ? left : right;

        // One step of a 16-bit sample is 1 / 32768, which is the largest error that storing at
        // this depth may add.
        for (int i = 0; i < 1000; ++i)
            ASSERT_NEAR(b->getReadPointer()[i], source->getReadPointer()[i], 1.0 / 32768.0) << c << " " << i;
    }

    // Numbers: one channel, non-normal values written as silence; a mono file comes back as one Buffer.
    ASSERT_EQ(rig.json("f.getChildFile(\"mono.aif\").writeAudioFile([0.5, Math.sqrt(-1), 1.0 / 0.0, -0.5], 48000, 24)"), "true");
    rig.ok(rig.run("r = f.getChildFile(\"mono.aif\").loadAsAudioFile();"));
    // A mono file gives the buffer itself, not an array with one entry, so scripts have to handle
    // both shapes.
    auto* mono = dynamic_cast<juce::VariantBuffer*>(rig.get("r").getObject());
    ASSERT_NE(mono, nullptr);
    ASSERT_EQ(mono->getSize(), 4);
    // The file has 24 bits, whose steps are far smaller than this tolerance. The two samples after
    // it were not a number and infinity, and must be exactly 0.
    EXPECT_NEAR(mono->getReadPointer()[0], 0.5f, 1.0e-6);
    EXPECT_EQ(mono->getReadPointer()[1], 0.0f);
    EXPECT_EQ(mono->getReadPointer()[2], 0.0f);
    EXPECT_NEAR(mono->getReadPointer()[3], -0.5f, 1.0e-6);
    EXPECT_EQ(rig.json("f.getChildFile(\"mono.aif\").loadAudioMetadata().SampleRate"), "48000.0");
}

TEST(FileObject, LoadingAudioThatIsNotThereThrowsThePathMessage)
{
    FileRig rig;
    rig.file("text.wav").replaceWithText("no audio here");

    const auto missing = rig.file("missing.wav");
    // A missing file and a folder give the same message with the full path. A file that exists but
    // holds no audio is reported by its name alone.
    auto r = rig.run("f.getChildFile(\"missing.wav\").loadAsAudioFile();");
    ASSERT_TRUE(r.failed());
    EXPECT_TRUE(r.getErrorMessage().contains("File " + missing.getFullPathName() + " does not exist")) << r.getErrorMessage();

    r = rig.run("f.loadAsAudioFile();");
    ASSERT_TRUE(r.failed());
    EXPECT_TRUE(r.getErrorMessage().contains("File " + rig.temp.folder.getFullPathName() + " does not exist")) << r.getErrorMessage();

    r = rig.run("f.getChildFile(\"text.wav\").loadAsAudioFile();");
    ASSERT_TRUE(r.failed());
    EXPECT_TRUE(r.getErrorMessage().contains("File text.wav can not be opened")) << r.getErrorMessage();

    // Unlike loading the samples, asking for metadata does not throw: the answer is null.
    EXPECT_EQ(rig.json("[f.getChildFile(\"text.wav\").loadAudioMetadata(), f.loadAudioMetadata()]"), "[null, null]");
}

TEST(FileObject, AnAudioHeaderThatPromisesMoreThanTheFileHoldsLoadsWhatIsThere)
{
    FileRig rig;
    // Two channels of three 16-bit samples make 12 bytes of real data, far below what the changed
    // header will claim.
    ASSERT_EQ(rig.json("f.getChildFile(\"lying.wav\").writeAudioFile([[0.5, 0.5, 0.5], [0.25, 0.25, 0.25]], 44100, 16)"), "true");

    // The data chunk claims two billion bytes.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(rig.file("lying.wav").loadFileAsData(bytes));
    auto* raw = static_cast<uint8_t*>(bytes.getData());
    int dataChunk = -1;
    // Looks for the chunk by its name, not at a fixed offset, because a writer may put other
    // chunks before it. The limit of i + 8 keeps the name and the size field behind it inside the
    // block.
    for (int i = 0; i + 8 <= (int) bytes.getSize() && dataChunk < 0; ++i)
        if (memcmp(raw + i, "data", 4) == 0)
            dataChunk = i;
    ASSERT_GE(dataChunk, 0);
    // WAV sizes are little-endian, so these bytes read as 0x7FFFFFF0, or 2147483632.
    const uint8_t huge[] = { 0xF0, 0xFF, 0xFF, 0x7F };
    memcpy(raw + dataChunk + 4, huge, 4);
    ASSERT_TRUE(rig.file("lying.wav").replaceWithData(bytes.getData(), bytes.getSize()));

    ASSERT_TRUE(rig.run("r = f.getChildFile(\"lying.wav\").loadAsAudioFile();").wasOk());
    const auto channels = rig.get("r");
    ASSERT_EQ(channels.size(), 2);
    auto* left = dynamic_cast<juce::VariantBuffer*>(channels[0].getObject());
    ASSERT_NE(left, nullptr);
    // A stereo frame of 16-bit samples takes 4 bytes, so the file cannot hold more frames than its
    // size divided by 4. The buffer has to follow the file, not the header.
    EXPECT_LE(left->getSize(), (int) bytes.getSize() / 4);
    EXPECT_NEAR(left->getReadPointer()[0], 0.5f, 1.0e-4);
}

TEST(FileObject, ACompressedAudioHeaderThatClaimsMoreThanTheFileHoldsIsAScriptError)
{
    FileRig rig;

    // A FLAC stream header alone: a STREAMINFO block with the channels and the total length.
    auto writeFlacHeader = [&rig](const juce::String& name, int numChannels, juce::int64 numFrames) {
        juce::MemoryOutputStream out;
        out.write("fLaC", 4);
        const uint8_t blockHeader[] = { 0x80, 0x00, 0x00, 0x22, 0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0 };
        out.write(blockHeader, sizeof(blockHeader));
        // Packs sample rate, channels less one, bits less one (15 for 16 bits) and the frame count
        // into one 64-bit word. The count has the low 36 bits; the largest one used here needs 31,
        // so it does not spill into the fields above.
        const auto packed = ((uint64_t) 44100 << 44) | ((uint64_t) (numChannels - 1) << 41) | ((uint64_t) 15 << 36) | (uint64_t) numFrames;
        // Writes the highest byte first, as FLAC expects, whatever the byte order of the machine.
        for (int shift = 56; shift >= 0; shift -= 8)
            out.writeByte((char) (packed >> shift));
        // Fills the block to its declared length: 10 bytes above, 8 packed bytes and these 16 make
        // 34. With the mark and the block's own header the file has 42 bytes.
        for (int i = 0; i < 16; ++i)
            out.writeByte(0);
        EXPECT_TRUE(rig.file(name).replaceWithData(out.getData(), out.getDataSize()));
    };

    struct Case
    {
        const char* name;
        int numChannels;
        juce::int64 numFrames;
    };

    // 2.4 GB and 68.7 GB of samples asked for by 42 bytes.
    const Case cases[] = { { "mono.flac", 1, 600000000 }, { "eight.flac", 8, 2147483646 } };

    for (const auto& c : cases)
    {
        writeFlacHeader(c.name, c.numChannels, c.numFrames);
        const auto r = rig.run("f.getChildFile(\"" + juce::String(c.name) + "\").loadAsAudioFile();");
        // The claim must be refused before memory is reserved for it: 600000000 mono frames as
        // 4-byte floats would need 2.4 GB.
        ASSERT_TRUE(r.failed()) << c.name;
        EXPECT_TRUE(r.getErrorMessage().contains("File " + juce::String(c.name) + " can not be opened: its header claims more audio than the file holds"))
            << r.getErrorMessage();
    }

    // A real FLAC file of silence packs many frames into few bytes and still loads.
    {
        juce::FlacAudioFormat flac;
        auto out = rig.file("silence.flac").createOutputStream();
        ASSERT_NE(out, nullptr);
        // The writer takes over the stream, hence release(). It is destroyed at the end of this
        // block, which finishes the file before the script opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer(flac.createWriterFor(out.release(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        juce::AudioBuffer<float> silence(2, 441000);
        silence.clear();
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(silence, 0, silence.getNumSamples()));
    }

    ASSERT_TRUE(rig.run("r = f.getChildFile(\"silence.flac\").loadAsAudioFile();").wasOk());
    ASSERT_EQ(rig.get("r").size(), 2);
    auto* left = dynamic_cast<juce::VariantBuffer*>(rig.get("r")[0].getObject());
    ASSERT_NE(left, nullptr);
    // Guards against a check that merely compares the file size with the unpacked size: this small
    // file really holds 441000 frames per channel.
    EXPECT_EQ(left->getSize(), 441000);
}

TEST(FileObject, AnAudioFileThatDeclaresMoreChannelsThanCanBeLoadedIsAScriptError)
{
    FileRig rig;

    // A WAV header for 200 channels of 16 bits, and one frame of data.
    juce::MemoryOutputStream out;
    const int channels = 200, frameBytes = channels * 2;
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk, 8 for the
    // data chunk's header and 400 of samples, 436 together.
    out.writeInt(4 + 24 + 8 + frameBytes);
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);
    out.writeShort((short) channels);
    out.writeInt(44100);
    out.writeInt(44100 * frameBytes);
    out.writeShort((short) frameBytes);
    out.writeShort(16);
    out.write("data", 4);
    out.writeInt(frameBytes);
    out.writeRepeatedByte(0, (size_t) frameBytes);
    ASSERT_TRUE(rig.file("many.wav").replaceWithData(out.getData(), out.getDataSize()));

    // The header agrees with the data that follows, so the refusal must come from the channel
    // limit and not from a damaged file.
    const auto r = rig.run("f.getChildFile(\"many.wav\").loadAsAudioFile();");
    ASSERT_TRUE(r.failed());
    EXPECT_TRUE(r.getErrorMessage().contains("File many.wav can not be opened: The audio file declares 200 channels (1 to 64 can be loaded)"))
        << r.getErrorMessage();
}

TEST(FileObject, TextThatIsNoUTF8LoadsWithItsBrokenBytesReplaced)
{
    FileRig rig;

    struct Case
    {
        // A std::string, because one case contains zero bytes, where a plain C string would end.
        std::string bytes;
        juce::String text;
    };

    // The split literal keeps "b" out of the hex escape, which would otherwise swallow it as a
    // digit. The last case gives its length, 6, explicitly and starts with the UTF-16 byte order
    // mark, so it must be read as UTF-16 and give "hi".
    const Case cases[] = {
        { "plain", "plain" },
        // A lead byte at the very end: JUCE's decoder read past the file's bytes.
        { "<svg>\xe6", juce::String("<svg>") + juce::String::charToString(0xfffd) },
        { "a\xff" "b", juce::String("a") + juce::String::charToString(0xfffd) + "b" },
        { std::string("\xff\xfeh\0i\0", 6), "hi" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE(rig.file("text.txt").replaceWithData(c.bytes.data(), c.bytes.size()));
        // Both sides go through the JSON writer, so quotes and any escaping of the replacement
        // character match.
        EXPECT_EQ(rig.json("f.getChildFile(\"text.txt\").loadAsString()"), juce::JSON::toString(c.text)) << c.bytes;
    }
}

TEST(FileObject, AFailedAudioWriteLeavesTheOldFileAsItWas)
{
    FileRig rig;
    rig.exposeBuffer("a", 1000);
    rig.exposeBuffer("b", 900);
    rig.file("busy.wav").createDirectory();

    struct Case
    {
        const char* target;
        // Data, rate and depth are pasted into the script as source text, so a case can pass a
        // buffer name, a nested array or a bare number.
        const char* data;
        const char* rate;
        const char* depth;
        // Part of the error message that must arrive; it is checked only where a case gives one.
        const char* reported;
    };

    // Buffer a has 1000 samples and b has 900, and channels count from 0, so the second one is
    // named as channel 1.
    const Case cases[] = {
        { "old.wav", "[a, b]", "44100", "16", "Size mismatch at channel 1" },
        { "old.wav", "[[0.1, 0.2], [0.1]]", "44100", "16", "Size mismatch at channel 1" },
        { "old.wav", "[a]", "44100", "12", "" },   // no writer for that depth
        { "old.wav", "[a]", "0", "16", "" },       // no sample rate
        { "old.wav", "5", "44100", "16", "Incompatible data" },
        { "old.xyz", "[a]", "44100", "16", "Can't find audio format for file extension .xyz" },
        { "busy.wav", "[a]", "44100", "16", "Can't write audio data to a directory target" },
    };

    for (const auto& c : cases)
    {
        // Both files are restored for each case, so a case that did overwrite one cannot affect
        // the next.
        rig.file("old.wav").replaceWithText("previous");
        rig.file("old.xyz").replaceWithText("previous");
        // A new sink per case, so a message from an earlier case cannot satisfy this one.
        RecordingErrorSink errors;

        EXPECT_EQ(rig.json("f.getChildFile(\"" + juce::String(c.target) + "\").writeAudioFile(" + c.data + ", " + c.rate + ", " + c.depth + ")"),
                  "false")
            << c.data << " " << c.depth;
        EXPECT_EQ(rig.file("old.wav").loadFileAsString(), "previous") << c.data;
        EXPECT_EQ(rig.file("old.xyz").loadFileAsString(), "previous");
        // Only the two old files may be there. "busy.wav" is a folder and is not counted, and a
        // leftover temporary file would be the third.
        EXPECT_EQ(rig.temp.folder.findChildFiles(juce::File::findFiles, false).size(), 2) << "no temporary file is left behind";

        if (juce::String(c.reported).isNotEmpty())
            EXPECT_TRUE(errors.contains(c.reported)) << c.reported << ": " << errors.get().joinIntoString("|");
    }

    EXPECT_TRUE(rig.file("busy.wav").isDirectory());
}

TEST(FileObject, MidiFilesRoundTripAtNineHundredSixtyTicksPerQuarter)
{
    FileRig rig;
    juce::Array<juce::var> events;

    for (int i = 0; i < 4; ++i)
    {
        // Four quarter notes in a row: each ends at the tick where the next begins, so a later
        // check can see the order of events that share a tick.
        events.add(holder(rig.processor, MivoEvent::Type::NoteOn, 60 + i, i * 960));
        events.add(holder(rig.processor, MivoEvent::Type::NoteOff, 60 + i, i * 960 + 960));
    }

    rig.exposeValue("events", events);

    ASSERT_EQ(rig.json("f.getChildFile(\"notes.mid\").writeMidiFile(events, 0)"), "true");
    EXPECT_EQ(rig.json("(function() { var m = f.getChildFile(\"notes.mid\").loadMidiMetadata(); return [m.Nominator, m.Denominator, m.NumBars, m.Tempo]; })()"),
              "[4.0, 4.0, 4.0, 120.0]");

    // An independent reader sees the same file: 960 ticks per quarter, 16 quarters long.
    juce::MidiFile midi;
    juce::FileInputStream in(rig.file("notes.mid"));
    ASSERT_TRUE(midi.readFrom(in));
    EXPECT_EQ(midi.getTimeFormat(), 960);
    ASSERT_EQ(midi.getNumTracks(), 1);
    // The track ends with the last bar, not with the last note: 4 bars of 4 quarters are 16 * 960
    // = 15360 ticks, while the notes stop at 3840.
    EXPECT_EQ(midi.getTrack(0)->getEndTime(), 16.0 * 960.0);

    // At a shared tick the note-off comes before the next note-on, as at 960 for notes 60 and 61.
    // The end of the track and the time signature do not appear among the events.
    EXPECT_EQ(rig.json("(function() { var m = f.getChildFile(\"notes.mid\").loadAsMidiFile(0); var out = [];"
                       " for (var i = 0; i < m.Events.length; i++) { var e = m.Events[i]; out.push([e.isNoteOn(), e.getNoteNumber(), e.getTimestamp()]); } return [m.TimeSignature.NumBars, out]; })()"),
              "[4.0, [[true, 60, 0], [false, 60, 960], [true, 61, 960], [false, 61, 1920], [true, 62, 1920], [false, 62, 2880], [true, 63, 2880], "
              "[false, 63, 3840]]]");

    // The time signature object of a file, changed, is the metadata of the next one.
    ASSERT_EQ(rig.json("(function() { var m = f.getChildFile(\"notes.mid\").loadMidiMetadata(); m.Nominator = 3; m.NumBars = 2; m.Tempo = 90;"
                       " return f.getChildFile(\"waltz.mid\").writeMidiFile(events, m); })()"),
              "true");
    EXPECT_EQ(rig.json("(function() { var m = f.getChildFile(\"waltz.mid\").loadMidiMetadata(); return [m.Nominator, m.Denominator, m.NumBars, m.Tempo]; })()"),
              "[3.0, 4.0, 2.0, 90.0]");
}

TEST(FileObject, MidiWritesRefuseBrokenTimeSignaturesAndKeepTheOldFile)
{
    FileRig rig;
    rig.exposeValue("events", juce::Array<juce::var> { holder(rig.processor, MivoEvent::Type::NoteOn, 60, 0),
                                                       holder(rig.processor, MivoEvent::Type::NoteOff, 60, 480) });
    rig.file("old.mid").replaceWithText("previous");

    // Each text breaks one field and leaves out the others. Besides zero and negative values there
    // are numbers far beyond the range of an int, which must be refused before they are converted.
    for (auto metadata : { "{Nominator: 0}", "{Denominator: -4}", "{NumBars: -1}", "{Tempo: 0}", "{NumBars: 1.0e12}", "{Nominator: 1.0e300}" })
    {
        EXPECT_EQ(rig.json("f.getChildFile(\"old.mid\").writeMidiFile(events, " + juce::String(metadata) + ")"), "false") << metadata;
        EXPECT_EQ(rig.file("old.mid").loadFileAsString(), "previous") << metadata;
    }

    // The first call passes a number in place of the event list, the second uses a folder as its
    // target. Both answer false.
    EXPECT_EQ(rig.json("[f.getChildFile(\"old.mid\").writeMidiFile(5, {}), f.writeMidiFile(events, {})]"), "[false, false]");

    // Loading: the extension must be ".mid" exactly; other files are no MIDI files.
    ASSERT_EQ(rig.json("f.getChildFile(\"good.mid\").writeMidiFile(events, {LoopStart: 0.8, LoopEnd: 0.5})"), "true");
    // The copy has the same bytes under another extension. loadAsMidiFile() rejects it for the
    // name alone, while loadMidiMetadata() still reads it. The loop start behind the loop end does
    // not stop the write.
    ASSERT_TRUE(rig.file("good.mid").copyFileTo(rig.file("CAPS.MID")));
    EXPECT_EQ(rig.json("[f.getChildFile(\"CAPS.MID\").loadAsMidiFile(0), f.getChildFile(\"old.mid\").loadAsMidiFile(0),"
                       " f.getChildFile(\"old.mid\").loadMidiMetadata(), f.getChildFile(\"CAPS.MID\").loadMidiMetadata().NumBars]"),
              "[null, null, null, 1.0]");
}

TEST(FileObject, ProcessesStartWithoutAShell)
{
    FileRig rig;
    // The program's own name contains spaces and a command substitution, which a shell would split
    // and run.
    const auto script = rig.file("echo args $(touch injected1).sh");
    // Writes each argument on a line of its own, into a file beside the script, so the test can
    // see where the parameter string was split.
    script.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/out.txt\"\n", false, false, "\n");
    ASSERT_TRUE(script.setExecutePermission(true));

    rig.exposeValue("script", juce::var(new ScriptFile(rig.processor, script)));
    EXPECT_EQ(rig.json("script.startAsProcess(\"plain '; touch injected2' `touch injected3` \\\"$(touch injected4)\\\"\")"), "true");

    // The process runs on its own, so the test has to wait. The shell creates the file before
    // printf fills it, hence the check for a size above 0.
    ASSERT_TRUE(pumpUntil([&] { return rig.file("out.txt").existsAsFile() && rig.file("out.txt").getSize() > 0; }, 5000));
    // Single and double quotes group words and are removed. Backticks have no meaning, so `touch
    // injected3` is split at its space into two arguments. That makes five in all.
    EXPECT_EQ(rig.file("out.txt").loadFileAsString(), "plain\n; touch injected2\n`touch\ninjected3`\n$(touch injected4)\n");

    for (auto name : { "injected1", "injected2", "injected3", "injected4" })
        EXPECT_FALSE(rig.file(name).exists()) << name;

    EXPECT_EQ(rig.json("[f.getChildFile(\"missing\").startAsProcess(\"\"), isDefined(f.getChildFile(\"missing\").show())]"), "[false, false]");

    // A program that cannot be executed is a failed start, not a launch.
    const auto broken = rig.file("broken.sh");
    // The file exists and is executable, but its interpreter does not exist, so the failure
    // appears only when the system tries to run it. That has to come back to the caller as false.
    broken.replaceWithText("#!/no/such/interpreter\n", false, false, "\n");
    ASSERT_TRUE(broken.setExecutePermission(true));
    rig.exposeValue("broken", juce::var(new ScriptFile(rig.processor, broken)));
    EXPECT_EQ(rig.json("broken.startAsProcess(\"\")"), "false");
}

TEST(FileObject, ShowAndOpeningDocumentsHandThePathToTheOpenerAsOneArgument)
{
    FileRig rig;

    // A stand-in for the desktop's opener, first on the search path: it records its arguments.
    const auto bin = rig.file("bin");
    ASSERT_TRUE(bin.createDirectory());
    // One file per call: the two openers run at the same time, and appends to one file interleave.
    const auto record = rig.file("opened");
    ASSERT_TRUE(record.createDirectory());
    const auto opener = bin.getChildFile("xdg-open");
    // Ends each argument with a bar, so a path split in two would show a second one. The text goes
    // into a temporary name first and is then moved, so a file ending in .txt is complete when the
    // test sees it. The shell's process number keeps the two calls apart.
    opener.replaceWithText("#!/bin/sh\nprintf '%s|' \"$@\" > \"" + record.getFullPathName() + "/$$.tmp\"\nmv \"" + record.getFullPathName()
                               + "/$$.tmp\" \"" + record.getFullPathName() + "/$$.txt\"\n",
                           false, false, "\n");
    ASSERT_TRUE(opener.setExecutePermission(true));

    const juce::String oldPath = std::getenv("PATH");
    ::setenv("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // Quotes, spaces, a substitution and, in the document's name, a semicolon would each change
    // the command if a shell or a quoted command line were involved.
    const auto folder = rig.file("a \"folder\" $(touch injected1)");
    ASSERT_TRUE(folder.createDirectory());
    const auto document = folder.getChildFile("notes; touch injected2.txt");
    ASSERT_TRUE(document.replaceWithText("text"));
    rig.exposeValue("document", juce::var(new ScriptFile(rig.processor, document)));

    // show() passes the parent folder to the opener and returns nothing. startAsProcess() on a
    // document that is not a program passes the document itself and drops the parameters.
    EXPECT_EQ(rig.json("[isDefined(document.show()), document.startAsProcess(\"ignored $(touch injected3)\")]"), "[false, true]");
    // The result is kept in a variable so that the old search path is restored before the
    // assertion, which would leave the test at once and let the changed path reach later tests.
    const bool opened = pumpUntil([&] { return record.getNumberOfChildFiles(juce::File::findFiles, "*.txt") == 2; }, 5000);
    ::setenv("PATH", oldPath.toRawUTF8(), 1);
    ASSERT_TRUE(opened);

    juce::StringArray lines;
    for (const auto& f : record.findChildFiles(juce::File::findFiles, false, "*.txt"))
        lines.add(f.loadFileAsString());
    // The openers finish in no fixed order and their file names depend on process numbers, so both
    // lists are sorted before they are compared.
    lines.sort(false);
    juce::StringArray expected { folder.getFullPathName() + "|", document.getFullPathName() + "|" };
    expected.sort(false);
    EXPECT_EQ(lines, expected);

    for (auto name : { "injected1", "injected2", "injected3" })
    {
        EXPECT_FALSE(rig.file(name).exists()) << name;
        EXPECT_FALSE(folder.getChildFile(name).exists()) << name;
    }
}
