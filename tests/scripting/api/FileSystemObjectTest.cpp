/*
 * Checks the script object FileSystem: its location constants, listings, free space, reference
 * strings and RSA calls, and which script modules offer it. Most tests evaluate script expressions
 * in an ObjectScriptRig and compare the file objects they return by full path, with the C++ side
 * working out the expected folder. Errors meant for the script's author are caught by a
 * RecordingErrorSink, so a refused call can be told from one that quietly gives undefined. The
 * tests work on actual folders, which they create before asking for them.
 */
#include "scripting/objects/ObjectScriptRig.h"

#include "scripting/modules/PolyScriptFX.h"
#include "scripting/modules/ScriptFX.h"
#include "scripting/modules/ScriptModuleRig.h"
#include "scripting/modules/ScriptModulators.h"
#include "scripting/modules/ScriptSynth.h"

#include "controller/files/FrontendHandler.h"
#include "scripting/api/ScriptingApiFileSystem.h"
#include "scripting/objects/ScriptFile.h"

#include <juce_cryptography/juce_cryptography.h>

#include <sys/statvfs.h>

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingObjects::ScriptFile;

namespace
{
// Gives a readable text for a value that is no file object, so a failed call shows up as a
// mismatch in the comparison instead of a null access.
juce::String pathOf(const juce::var& v)
{
    auto* f = ScriptFile::fromVar(v);
    return f != nullptr ? f->file.getFullPathName() : juce::String("(no file object)");
}

/** Points the user's XDG folders somewhere else for one test, as a desktop's settings do. */
struct ScopedUserDirs
{
    explicit ScopedUserDirs(const juce::String& lines) : file(juce::File("~/.config/user-dirs.dirs"))
    {
        // The settings folder may not exist yet, and the file cannot be written without it.
        file.getParentDirectory().createDirectory();
        file.replaceWithText(lines);
    }

    ~ScopedUserDirs() { file.deleteFile(); }

    juce::File file;
};
} // namespace

TEST(FileSystemObject, TheLocationConstantsNameTheProductsAndTheUsersFolders)
{
    ObjectScriptRig rig;
    const auto home = juce::File("~");
    // The folder names differ from the English defaults, so a lookup that ignored the settings
    // file would give other paths. Downloads has no entry in that file and is expected under its
    // default name.
    home.getChildFile("Dokumente").createDirectory();
    home.getChildFile("Schreibtisch").createDirectory();
    ScopedUserDirs dirs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");

    struct Case
    {
        const char* name;
        int value;
        juce::File folder;
    };

    // The rows stand in the order of registration, which is not the order of the values: Samples
    // comes first with 2, AudioFiles third with 0. The loop therefore takes the name by index and
    // the folder by value.
    const Case cases[] = {
        { "Samples", 2, rig.mc.getProjectHandler().getSubDirectory(FileHandlerBase::Samples) },
        { "Expansions", 1, FrontendHandler::getAppDataDirectory().getChildFile("Expansions") },
        { "AudioFiles", 0, FrontendHandler::getAudioFileDirectory() },
        { "UserPresets", 3, FrontendHandler::getUserPresetDirectory() },
        { "AppData", 4, FrontendHandler::getAppDataDirectory() },
        { "UserHome", 5, home },
        { "Documents", 6, home.getChildFile("Dokumente") },
        { "Desktop", 7, home.getChildFile("Schreibtisch") },
        { "Downloads", 8, home.getChildFile("Downloads") },
        { "Applications", 9, juce::File("/usr") },
        { "Temp", 10, juce::File::getSpecialLocation(juce::File::tempDirectory) },
    };

    ScriptingApi::FileSystem fs(rig.processor, &rig.mc);
    // The loop below reads eleven names by index, so another count ends the test here.
    ASSERT_EQ(fs.getNumConstants(), 11);

    for (int i = 0; i < 11; ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ(fs.getConstantName(i).toString(), c.name) << "registration order";
        EXPECT_EQ(rig.eval("FileSystem." + juce::String(c.name)), juce::var(c.value)) << c.name;
        EXPECT_EQ(fs.getFile(c.value), c.folder) << c.name;
        // Comes after the getFile check and before getFolder: the C++ call is compared as a plain
        // path, but the script call gives undefined for a folder that does not exist.
        c.folder.createDirectory();
        EXPECT_EQ(pathOf(rig.eval("FileSystem.getFolder(FileSystem." + juce::String(c.name) + ")")), c.folder.getFullPathName()) << c.name;
    }

    // A folder that does not exist, or no location at all, gives undefined; text is read as a number.
    home.getChildFile("Downloads").deleteRecursively();
    EXPECT_EQ(rig.json("[isDefined(FileSystem.getFolder(FileSystem.Downloads)), isDefined(FileSystem.getFolder(42)), isDefined(FileSystem.getFolder(-1))]"),
              "[false, false, false]");
    home.getChildFile("Downloads").createDirectory();
    // The text "8" is read as the number 8, the value of Downloads; the folder was made again just
    // above so that it can be found.
    EXPECT_EQ(pathOf(rig.eval("FileSystem.getFolder(\"8\")")), home.getChildFile("Downloads").getFullPathName());
}

TEST(FileSystemObject, PathsListingsAndSpaceComeFromTheFileSystem)
{
    ObjectScriptRig rig;
    ScopedTempFolder temp;
    temp.folder.getChildFile("a.txt").replaceWithText("a");
    temp.folder.getChildFile("b.wav").replaceWithText("b");
    // Matches "*.txt" and "*" by name, yet none of the expected lists holds it: hidden files are
    // left out.
    temp.folder.getChildFile(".hidden.txt").replaceWithText("h");
    temp.folder.getChildFile("sub").createDirectory();
    temp.folder.getChildFile("sub/c.txt").replaceWithText("c");
    rig.exposeValue("dir", juce::var(new ScriptFile(rig.processor, temp.folder)));
    rig.exposeValue("dirPath", temp.folder.getFullPathName());

    // Turns a call's list into sorted paths relative to the temporary folder, joined by commas. It
    // needs an array back, so the calls that find nothing have to give an empty one and not
    // undefined.
    auto names = [&](const juce::String& call) {
        juce::StringArray result;
        const auto list = rig.eval(call);

        for (const auto& f : *list.getArray())
            result.add(juce::File(pathOf(f)).getRelativePathFrom(temp.folder));

        result.sort(false);
        return result.joinIntoString(",");
    };

    EXPECT_EQ(names("FileSystem.findFiles(dir, \"*.txt\", false)"), "a.txt");
    EXPECT_EQ(names("FileSystem.findFiles(dir, \"*.txt\", true)"), "a.txt,sub/c.txt");
    // Folders count as results too: "sub" is listed, while its content is left out without the
    // recursive flag.
    EXPECT_EQ(names("FileSystem.findFiles(dir, \"*\", false)"), "a.txt,b.wav,sub");
    // Searching below a file finds nothing, even with the recursive flag.
    EXPECT_EQ(names("FileSystem.findFiles(dir.getChildFile(\"a.txt\"), \"*\", true)"), "");
    EXPECT_EQ(names("FileSystem.findFiles(dirPath, \"*\", true)"), "") << "text is no file object";

    // A relative or empty path gives undefined, but a full path to a missing file still gives a
    // file object, whose isFile is false.
    EXPECT_EQ(rig.json("[isDefined(FileSystem.fromAbsolutePath(\"relative/a.txt\")), isDefined(FileSystem.fromAbsolutePath(\"\")),"
                       " FileSystem.fromAbsolutePath(dirPath + \"/missing.txt\").isFile()]"),
              "[false, false, false]");
    EXPECT_EQ(pathOf(rig.eval("FileSystem.fromAbsolutePath(dirPath + \"/missing.txt\")")), temp.folder.getChildFile("missing.txt").getFullPathName());

    struct statvfs info {};
    ASSERT_EQ(::statvfs(temp.folder.getFullPathName().toRawUTF8(), &info), 0);
    // Blocks open to ordinary users times the size of a block: 1000 blocks of 4096 bytes would be
    // 4096000 bytes. The multiplication is done in double, as the script's number is one.
    const auto expected = (double) info.f_bavail * (double) info.f_frsize;
    const auto reported = (double) rig.eval("FileSystem.getBytesFreeOnVolume(dir)");
    EXPECT_GT(reported, 0.0);
    EXPECT_NEAR(reported, expected, 64.0 * 1024 * 1024) << "other processes write meanwhile";
    EXPECT_GT((double) rig.eval("FileSystem.getBytesFreeOnVolume(FileSystem.Temp)"), 0.0);
    // Neither a path text nor an unknown constant names a volume; both give 0.
    EXPECT_EQ(rig.json("[FileSystem.getBytesFreeOnVolume(\"/\"), FileSystem.getBytesFreeOnVolume(99)]"), "[0, 0]");

    // Units step by 1024, so 2048 bytes are 2.0 KB.
    EXPECT_EQ(rig.json("[FileSystem.descriptionOfSizeInBytes(2048), FileSystem.descriptionOfSizeInBytes(3 * 1024 * 1024)]"), "[\"2.0 KB\", \"3.0 MB\"]");
    EXPECT_EQ(rig.json("FileSystem.findFileSystemRoots()[0].toString(0)"), "\"/\"");
    const auto id = rig.eval("FileSystem.getSystemId()").toString();
    EXPECT_TRUE(id.isNotEmpty());
    // A second call has to give the same text, so the id can be compared later.
    EXPECT_EQ(rig.eval("FileSystem.getSystemId()").toString(), id);
}

TEST(FileSystemObject, ReferenceStringsResolveInTheProductFolders)
{
    ObjectScriptRig rig;
    const auto audio = FrontendHandler::getAudioFileDirectory();
    audio.getChildFile("loop.wav").replaceWithText("x");
    audio.getChildFile("folder").createDirectory();
    rig.exposeValue("audio", audio.getFullPathName());
    RecordingErrorSink errors;

    EXPECT_EQ(pathOf(rig.eval("FileSystem.fromReferenceString(audio + \"/loop.wav\", FileSystem.AudioFiles)")), audio.getChildFile("loop.wav").getFullPathName());
    EXPECT_EQ(pathOf(rig.eval("FileSystem.fromReferenceString(\"{AUDIO_FILES}loop.wav\", FileSystem.AudioFiles)")),
              audio.getChildFile("loop.wav").getFullPathName());
    // A folder is no valid reference and gives undefined, but it reports no error, as the check
    // after it shows. A wrong location type, further down, gives undefined and an error as well.
    EXPECT_EQ(rig.json("isDefined(FileSystem.fromReferenceString(audio + \"/folder\", FileSystem.AudioFiles))"), "false");
    EXPECT_TRUE(errors.get().isEmpty()) << errors.get().joinIntoString("|");

    EXPECT_EQ(rig.json("isDefined(FileSystem.fromReferenceString(audio + \"/loop.wav\", FileSystem.Expansions))"), "false");
    EXPECT_TRUE(errors.contains("\"Expansions\" is not a valid locationType"));
    // The location has to be the constant itself; its name as a text is refused with a message of
    // its own.
    EXPECT_EQ(rig.json("isDefined(FileSystem.fromReferenceString(audio + \"/loop.wav\", \"AudioFiles\"))"), "false");
    EXPECT_TRUE(errors.contains("You need to pass in a constant from FileSystem (eg. FileSystem.AudioFiles) as locationType)"));

    // The file object's reference text is the one the product's pools store: its full path here.
    errors.clear();
    EXPECT_EQ(rig.eval("FileSystem.fromAbsolutePath(audio + \"/loop.wav\").toReferenceString(\"AudioFiles\")").toString(),
              audio.getChildFile("loop.wav").getFullPathName());
    // A slash at the end of the folder name makes no difference, and the text made from a file
    // leads back to an existing file.
    EXPECT_EQ(rig.json("[FileSystem.fromAbsolutePath(audio + \"/loop.wav\").toReferenceString(\"AudioFiles/\") =="
                       " FileSystem.fromAbsolutePath(audio + \"/loop.wav\").toReferenceString(\"AudioFiles\"),"
                       " FileSystem.fromReferenceString(FileSystem.fromAbsolutePath(audio + \"/loop.wav\").toReferenceString(\"AudioFiles\"), FileSystem.AudioFiles).isFile()]"),
              "[true, true]");
    EXPECT_TRUE(errors.get().isEmpty()) << errors.get().joinIntoString("|");
    // The folder name is case-sensitive: in lower case it gives an empty text and an error. This
    // comes after the check for no errors, which it would otherwise break.
    EXPECT_EQ(rig.json("FileSystem.fromAbsolutePath(audio + \"/loop.wav\").toReferenceString(\"audiofiles\")"), "\"\"");
    EXPECT_TRUE(errors.contains("Illegal folder type"));
}

TEST(FileSystemObject, RsaOpensWithThePublicKeyWhatThePrivateKeyMade)
{
    juce::RSAKey publicKey, privateKey;
    juce::RSAKey::createKeyPair(publicKey, privateKey, 512);

    // The u umlaut takes two bytes in UTF-8, so the round trip below also covers text beyond
    // ASCII.
    const juce::String text = juce::CharPointer_UTF8("licence f\xc3\xbcr one");
    const auto cipher = ScriptingApi::FileSystem::encryptWithRSA(text, privateKey.toString());
    EXPECT_TRUE(cipher.containsOnly("0123456789abcdef")) << cipher;
    // Rules out that the result is just the text's own bytes in hex; group size 0 writes them
    // without spaces, in the same form as the cipher.
    EXPECT_NE(cipher, juce::String::toHexString(text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), 0));
    EXPECT_EQ(ScriptingApi::FileSystem::decryptWithRSA(cipher, publicKey.toString()), text);

    struct Case
    {
        juce::String data, key;
    };

    // Wrong keys and unreadable data give an empty text. So does the last row: the private key
    // does not open what it made itself, the public half is needed for that.
    const Case broken[] = { { cipher, "no key" }, { cipher, "" }, { "not hex", publicKey.toString() }, { "", publicKey.toString() },
                            { cipher, privateKey.toString() } };

    for (const auto& c : broken)
        EXPECT_EQ(ScriptingApi::FileSystem::decryptWithRSA(c.data, c.key), "") << c.data << " / " << c.key;

    EXPECT_EQ(ScriptingApi::FileSystem::encryptWithRSA(text, "garbage"), "");
}

TEST(FileSystemObject, TheEffectsTheSynthesiserAndTheEnvelopeModulatorHaveItTheVoiceModulatorsNot)
{
    // Needs rig.module to be set. Takes any of the rig types, compiles a script and reads
    // FileSystem.Temp, which is 10 where the object exists.
    auto registered = [&](auto& rig) {
        // An init line and every other callback empty, as a new module's editor shows them.
        juce::String script = "const var unused = 0;\n";
        // Starts at 1 because snippet 0 is the init code, which the constant line above stands in
        // for.
        for (int k = 1; k < rig.module->getNumSnippets(); ++k)
            script << rig.module->getSnippet(k)->getEmptyText() << "\n";

        // The script does not mention FileSystem, so it has to compile in every module; a missing
        // object then shows in the value read below and not as a failed compilation.
        EXPECT_TRUE(rig.compile(script).r.wasOk());
        return rig.get("FileSystem.Temp") == juce::var(10);
    };

    FxRig fx;
    EXPECT_TRUE(registered(fx)) << "ScriptFX";

    ScriptModuleRigOf<JavascriptPolyphonicEffect> poly;
    // The module has to be in place before registered is called, as it walks the module's snippets
    // at once.
    poly.module = createEffectByType<JavascriptPolyphonicEffect>(poly.mc, "PolyScriptFX", "poly");
    EXPECT_TRUE(registered(poly)) << "PolyScriptFX";

    ScriptModuleRigOf<JavascriptEnvelopeModulator> envelope;
    envelope.module.reset(new JavascriptEnvelopeModulator(&envelope.mc, "env", 8, Modulation::GainMode));
    EXPECT_TRUE(registered(envelope)) << "envelope modulator";

    ScriptModuleRigOf<JavascriptSynthesiser> synth;
    synth.module.reset(new JavascriptSynthesiser(&synth.mc, "synth", 8));
    EXPECT_TRUE(registered(synth)) << "scripted synthesiser";

    ScriptModuleRigOf<JavascriptVoiceStartModulator> voiceStart;
    voiceStart.module.reset(new JavascriptVoiceStartModulator(&voiceStart.mc, "vs", 8, Modulation::GainMode));
    // Voice-start and time-variant modulators compile the same kind of script, but reading the
    // constant does not give 10 there.
    EXPECT_FALSE(registered(voiceStart)) << "voice-start modulator";

    ScriptModuleRigOf<JavascriptTimeVariantModulator> timeVariant;
    timeVariant.module.reset(new JavascriptTimeVariantModulator(&timeVariant.mc, "tv", Modulation::GainMode));
    EXPECT_FALSE(registered(timeVariant)) << "time-variant modulator";
}
