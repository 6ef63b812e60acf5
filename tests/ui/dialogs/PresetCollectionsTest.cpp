/*
 * Exercises the export and import of preset collections against a temporary preset folder, from
 * the clipboard text and the compressed file down to the single paths a collection may write to.
 * CollectionRig builds the folder, answers the questions and records the boxes, so a test starts
 * an operation, settles the message loop and then reads the boxes and the files. The lower-level
 * tests call the converters and the path check directly, with no boxes involved. Binary output is
 * compared with what zlib itself produces, and damaged, oversized or misdirected input must be
 * refused.
 */
#include "common/TestHelpers.h"
#include "controller/files/FrontendHandler.h"
#include "presets/UserPresetIO.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/dialogs/MessageBoxes.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"
#include "ui/dialogs/PresetCollections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <zlib.h>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** A preset root with two presets in one category and one in another, and the boxes answered. */
struct CollectionRig
{
    // Five files are written but three count as presets: the hidden one and the one with an
    // upper-case extension are there to be left out, so a count of 4 or 5 in a test would mean the
    // listing let them in.
    CollectionRig()
    {
        root = juce::File::createTempFile("presets");
        root.createDirectory();
        write("Bank A/Keys/Soft", "1");
        write("Bank A/Keys/Hard", "2");
        write("Bank B/Pads/Warm", "3");
        root.getChildFile("Bank A/Keys/.hidden.preset").replaceWithText("<Preset/>");
        root.getChildFile("Bank A/Keys/upper.PRESET").replaceWithText("<Preset/>");
    }

    ~CollectionRig() { root.deleteRecursively(); }

    // Creates the folders on the way and replaces a file that is already there, which lets a test
    // change a preset by writing it again. The value goes into the XML as it is, so it has to be
    // plain text without quotes or markup.
    juce::File write(const juce::String& path, const juce::String& value) const
    {
        const auto f = root.getChildFile(path + ".preset");
        f.getParentDirectory().createDirectory();
        f.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Preset Version=\"1.0.0\" Value=\"" + value
                          + "\"/>\n");
        return f;
    }

    // Gives "missing" when the file is absent or does not parse, and an empty string when only the
    // attribute is absent.
    static juce::String valueOf(const juce::File& f)
    {
        auto xml = juce::parseXML(f);
        return xml != nullptr ? xml->getStringAttribute("Value") : juce::String("missing");
    }

    /** Answers every question with the next answer (the last one repeats) and records the boxes. */
    ScopedMessageBoxHook hook { [this](const MessageBoxRequest& r)
                                {
                                    boxes.add(r.title + ": " + r.text);
                                    icons.add(r.iconType);

                                    // Notices are recorded but use up no answer, so the list of
                                    // answers counts questions only.
                                    if (r.kind != MessageBoxRequest::OkCancel)
                                        return juce::var();

                                    // With the answers { true, false } the first question gets
                                    // true, the second false, and a third would take index min(2,
                                    // 1) = 1, so false again. An empty list agrees to everything.
                                    const auto answer = answers.isEmpty() ? true : answers[juce::jmin(asked, answers.size() - 1)];
                                    ++asked;
                                    return juce::var(answer);
                                } };

    // Pumps for a fixed span instead of waiting for a condition, so the same call also suits tests
    // that check that no further box came.
    void settle() { pumpMessages(60); }

    juce::File root;
    juce::StringArray boxes;
    juce::Array<int> icons;
    juce::Array<bool> answers;
    int asked = 0;
};
} // namespace

TEST(PresetCollections, ClipboardTextRoundTripsTheCollection)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    CollectionRig rig;
    const auto keys = rig.root.getChildFile("Bank A/Keys");
    PresetCollections::exportToClipboard(rig.root, keys, nullptr);
    rig.settle();

    ASSERT_EQ(rig.boxes.size(), 2) << rig.boxes.joinIntoString("\n");
    EXPECT_EQ(rig.boxes[0], "Export Presets: Export all presets from the Category Bank A/Keys?");
    EXPECT_EQ(rig.icons[0], 2);
    EXPECT_EQ(rig.boxes[1], "Success: 2 presets were compressed and stored to the clipboard");

    const auto text = juce::SystemClipboard::getTextFromClipboard();
    ASSERT_TRUE(text.startsWith("[START_PRESETS]"));
    ASSERT_TRUE(text.endsWith("[END_PRESETS]"));
    const auto payload = text.fromFirstOccurrenceOf("[START_PRESETS]", false, false).upToFirstOccurrenceOf("[END_PRESETS]", false, false);
    // The text before the first dot is the byte count of the encoded data, so it has to read as a
    // positive number.
    EXPECT_GT(payload.upToFirstOccurrenceOf(".", false, false).getIntValue(), 0);

    bool tags = false;
    const auto collection = PresetCollections::fromClipboardText(text, tags);
    ASSERT_TRUE(collection.hasType("PresetCollection"));
    ASSERT_EQ(collection.getNumChildren(), 2);
    juce::StringArray paths;

    for (auto c : collection)
        paths.add(c["FilePath"].toString());

    // Sorted so that the comparison does not depend on the order in which the folder was listed.
    paths.sort(false);
    // The paths stay relative to the root, also when one category is exported.
    EXPECT_EQ(paths, juce::StringArray({ "Bank A/Keys/Hard.preset", "Bank A/Keys/Soft.preset" }));
}

TEST(PresetCollections, ImportIntoACategoryWritesEveryPresetThere)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    CollectionRig rig;
    juce::String error;
    const auto collection = PresetCollections::buildCollection(rig.root, rig.root.getChildFile("Bank A/Keys"), error);
    ASSERT_TRUE(error.isEmpty());
    juce::SystemClipboard::copyTextToClipboard(PresetCollections::toClipboardText(collection));

    // A category as target replaces the folders stored in the collection: Bank A/Keys/Soft.preset
    // lands as Bank B/Pads/Soft.preset, and only the file name is kept.
    const auto target = rig.root.getChildFile("Bank B/Pads");
    PresetCollections::importFromClipboard(rig.root, target, nullptr);
    rig.settle();

    ASSERT_EQ(rig.boxes.size(), 3) << rig.boxes.joinIntoString("\n");
    EXPECT_EQ(rig.boxes[0], "Import Presets: Import all presets from the collection into Bank B/Pads?");
    EXPECT_EQ(rig.boxes[1], "Replace existing presets: Do you want to replace existing presets? Press Cancel to keep the old ones.");
    EXPECT_EQ(rig.boxes[2], "Successful: 2 presets were imported from the collection");
    EXPECT_EQ(CollectionRig::valueOf(target.getChildFile("Soft.preset")), "1");
    EXPECT_EQ(CollectionRig::valueOf(target.getChildFile("Hard.preset")), "2");
    // The path is needed while the preset travels in a collection and is not left behind in the
    // imported file.
    EXPECT_FALSE(target.getChildFile("Soft.preset").loadFileAsString().contains("FilePath"));
}

TEST(PresetCollections, CancellingTheReplaceQuestionKeepsExistingPresets)
{
    CollectionRig rig;
    juce::String error;
    // An empty File in place of a category means the whole root, hence three presets and not two.
    const auto collection = PresetCollections::buildCollection(rig.root, {}, error);
    ASSERT_EQ(collection.getNumChildren(), 3);

    // The collection still holds the value "1" for this preset, so the file on disk now differs
    // from it. With Warm deleted, the import finds two existing presets to keep and one to write.
    rig.write("Bank A/Keys/Soft", "changed");
    rig.root.getChildFile("Bank B/Pads/Warm.preset").deleteFile();
    // The first answer agrees to the import, the second declines the replacing.
    rig.answers = { true, false };
    PresetCollections::importCollection(rig.root, {}, collection, nullptr);
    rig.settle();

    ASSERT_EQ(rig.boxes.size(), 3);
    EXPECT_EQ(rig.boxes[0], "Import Presets: Import All Presets from the collection?");
    EXPECT_EQ(rig.boxes[2], "Successful: 1 presets were imported from the collection\n2 presets were not updated.");
    EXPECT_EQ(CollectionRig::valueOf(rig.root.getChildFile("Bank A/Keys/Soft.preset")), "changed");
    EXPECT_EQ(CollectionRig::valueOf(rig.root.getChildFile("Bank B/Pads/Warm.preset")), "3");
}

// A chosen name keeps its dots: the collection is written to the name with ".mpa" after it.
TEST(PresetCollections, AnExportedCollectionKeepsTheDotsOfItsName)
{
    const char* names[] = { "Drums 1.0", "a.b.c", "Trailing.", "Named.mpa" };

    for (const auto* name : names)
    {
        SCOPED_TRACE(name);
        CollectionRig rig;
        // A sibling of the root lies outside the folder the rig deletes, which is why the test
        // deletes the file itself. It also keeps the exported file out of the preset folder.
        const auto chosen = rig.root.getSiblingFile(name);
        // "Drums 1.0" has to become "Drums 1.0.mpa" and "Trailing." has to become "Trailing..mpa".
        // Replacing the extension would turn the first into "Drums 1.mpa", so the ending is
        // appended, except where the name already has it.
        const auto file = juce::String(name).endsWith(".mpa") ? chosen : chosen.getSiblingFile(juce::String(name) + ".mpa");
        PresetCollections::ScopedChooserHook chooser([&](bool saving) { return saving ? chosen : file; });

        PresetCollections::exportToFile(rig.root, {}, nullptr);
        rig.settle();
        ASSERT_TRUE(file.existsAsFile());
        EXPECT_EQ(rig.boxes[1], "Success: 3 presets were compressed and stored to " + file.getFullPathName());
        file.deleteFile();
    }
}

TEST(PresetCollections, ACollectionFileIsAZlibStreamOfTheTree)
{
    CollectionRig rig;
    const auto chosen = rig.root.getSiblingFile("exported");
    // One hook serves both directions: saving gets the name without an extension, as a user would
    // type it, and opening gets the file that the export made of it.
    PresetCollections::ScopedChooserHook chooser([&](bool saving) { return saving ? chosen : chosen.withFileExtension(".mpa"); });

    PresetCollections::exportToFile(rig.root, {}, nullptr);
    rig.settle();
    const auto file = chosen.withFileExtension(".mpa");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(rig.boxes[1], "Success: 3 presets were compressed and stored to " + file.getFullPathName());

    // Inflated with zlib itself, the stream starts with the tree's type.
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    std::vector<unsigned char> out(1 << 20);
    // Goes in as the capacity of the buffer, 1 MiB, and comes back as the inflated length. A
    // larger stream would make uncompress fail instead of writing past the end.
    uLongf outSize = (uLongf) out.size();
    ASSERT_EQ(uncompress(out.data(), &outSize, (const Bytef*) data.getData(), (uLong) data.getSize()), Z_OK);
    // A serialised ValueTree begins with its type name as text, and "PresetCollection" has 16
    // characters.
    EXPECT_EQ(juce::String((const char*) out.data(), 16), "PresetCollection");

    // With the bank gone, Warm can only come back from the file, so its value at the end proves
    // that the import wrote it.
    rig.root.getChildFile("Bank B").deleteRecursively();
    rig.boxes.clear();
    PresetCollections::importFromFile(rig.root, {}, nullptr);
    rig.settle();
    EXPECT_EQ(rig.boxes.joinIntoString("|").fromLastOccurrenceOf("|", false, false),
              "Successful: 3 presets were imported from the collection");
    EXPECT_EQ(CollectionRig::valueOf(rig.root.getChildFile("Bank B/Pads/Warm.preset")), "3");
    file.deleteFile();
}

TEST(PresetCollections, DamagedClipboardTextsGiveTheirMessages)
{
    ASSERT_TRUE(hasDisplay()) << "needs a display: run under xvfb-run";
    // Tags that are absent or in the wrong order count as no preset data; once both are in place,
    // a bad payload counts as corrupt. In the fourth case the length is plausible, since 11
    // characters of 6 bits carry 66 bits and 8 bytes need 64, so it has to be refused for its
    // content.
    const struct { const char* text; const char* title; } cases[] = {
        { "no tags here", "No preset data found in clipboard" },
        { "[START_PRESETS][END_PRESETS]", "Preset Data is corrupt" },
        { "[START_PRESETS]12.garbage[END_PRESETS]", "Preset Data is corrupt" },
        { "[START_PRESETS]8.AAAAAAAAAAA[END_PRESETS]", "Preset Data is corrupt" },
        { "[END_PRESETS][START_PRESETS]", "No preset data found in clipboard" },
    };

    for (const auto& c : cases)
    {
        CollectionRig rig;
        juce::SystemClipboard::copyTextToClipboard(c.text);
        PresetCollections::importFromClipboard(rig.root, {}, nullptr);
        rig.settle();
        // Exactly one box: a text that cannot be read ends the import before the user is asked
        // anything.
        ASSERT_EQ(rig.boxes.size(), 1) << c.text;
        EXPECT_TRUE(rig.boxes[0].startsWith(c.title)) << c.text << ": " << rig.boxes[0];
        EXPECT_EQ(rig.icons[0], 3);
    }
}

TEST(PresetCollections, ClipboardBytesThatAreNoUtf8AreNoCollection)
{
    // Tags around a payload that ends in a cut multi-byte sequence: JUCE's searches would read on.
    const char bytes[] = "[START_PRESETS]8.AAAA[END_PRESETS]\xe2\x82";
    const auto text = juce::String(juce::CharPointer_UTF8(bytes));
    // Starts as true, so the function has to clear it itself; the tags are reported as not found
    // although the bytes contain them.
    bool tags = true;
    EXPECT_FALSE(PresetCollections::fromClipboardText(text, tags).isValid());
    EXPECT_FALSE(tags);
}

TEST(PresetCollections, AClipboardByteCountThePayloadCannotCarryAllocatesNothing)
{
    // JUCE's decoder allocates the count written before the dot before it reads the payload.
    for (const char* text : { "[START_PRESETS]-179.RFwB[END_PRESETS]", "[START_PRESETS]99999999999.AAAA[END_PRESETS]",
                              "[START_PRESETS]4000.AAAA[END_PRESETS]" })
    {
        bool tags = false;
        EXPECT_FALSE(PresetCollections::fromClipboardText(text, tags).isValid()) << text;
        // The tags were found even though the payload is refused, which lets a caller tell damaged
        // data from a text without any.
        EXPECT_TRUE(tags) << text;
    }
}

TEST(PresetCollections, PathsFromOutsideStayInsideTheRootAndNamePresets)
{
    CollectionRig rig;
    const auto category = rig.root.getChildFile("Bank A/Keys");
    // A null expectation means refused. Backslashes count as separators, and with a category only
    // the last part of the path is used, which is why ".." is tried there too. The upper-case
    // extension is refused just as the listing leaves it out.
    const struct { const char* path; bool toCategory; const char* expected; } cases[] = {
        { "Bank/Cat/Name.preset", false, "Bank/Cat/Name.preset" },
        { "Bank\\Cat\\Name.preset", false, "Bank/Cat/Name.preset" },
        { "Bank/Cat/Name.preset", true, "Bank A/Keys/Name.preset" },
        { "../../evil.preset", false, nullptr },
        { "Bank/../../evil.preset", false, nullptr },
        { "/etc/evil.preset", false, nullptr },
        { "C:/evil.preset", false, nullptr },
        { "~/evil.preset", false, nullptr },
        { "Bank/Cat/script.sh", false, nullptr },
        { "Bank/Cat/Name.PRESET", false, nullptr },
        { "Bank/Cat/..", true, nullptr },
        { "", false, nullptr },
    };

    for (const auto& c : cases)
    {
        // Refusal is reported as an empty File, so a caller has to test for that before it writes.
        const auto target = PresetCollections::getImportTarget(rig.root, c.toCategory ? category : juce::File(), c.path);

        if (c.expected == nullptr)
            EXPECT_EQ(target, juce::File()) << c.path;
        else
            EXPECT_EQ(target, rig.root.getChildFile(c.expected)) << c.path;
    }

    juce::ValueTree collection("PresetCollection");
    collection.appendChild(juce::ValueTree("Preset", { { "FilePath", "../../escaped.preset" } }), nullptr);
    collection.appendChild(juce::ValueTree("Preset", { { "FilePath", "New/Inside.preset" } }), nullptr);
    // A refused entry is counted and skipped, and the entries after it are still written: here the
    // first is refused and the second imported.
    const auto counts = PresetCollections::writeCollection(rig.root, {}, collection, true);
    EXPECT_EQ(counts.imported, 1);
    EXPECT_EQ(counts.refused, 1);
    EXPECT_FALSE(rig.root.getParentDirectory().getChildFile("escaped.preset").exists());
    EXPECT_TRUE(rig.root.getChildFile("New/Inside.preset").existsAsFile());
}

TEST(PresetCollections, ASymbolicLinkInsideThePresetFolderDoesNotLeadOut)
{
    CollectionRig rig;
    juce::TemporaryFile outsideFolder;
    // The temporary file supplies just an unused path; the folder is made there by the test.
    const auto outside = outsideFolder.getFile();
    ASSERT_TRUE(outside.createDirectory());
    ASSERT_TRUE(rig.root.getChildFile("Bank").createDirectory());
    ASSERT_TRUE(rig.root.getChildFile("Inner").createDirectory());
    ASSERT_TRUE(outside.createSymbolicLink(rig.root.getChildFile("Bank/Out"), true));
    ASSERT_TRUE(rig.root.getChildFile("Inner").createSymbolicLink(rig.root.getChildFile("Bank/In"), true));
    // The targets of this link and the next do not exist. JUCE's exists() follows links and
    // reports false for them, so a check that looks only at existing paths would take them for new
    // names inside the root.
    ASSERT_TRUE(outside.getChildFile("gone").createSymbolicLink(rig.root.getChildFile("Bank/Dangling"), true));
    ASSERT_TRUE(outside.getChildFile("Target.preset").createSymbolicLink(rig.root.getChildFile("Bank/Link.preset"), true));

    // Links are judged by where they lead: Bank/In points to another folder of the root and stays
    // allowed. The last case shows that a folder which does not exist yet is no reason to refuse.
    const struct { const char* path; bool allowed; } cases[] = {
        { "Bank/Out/Escaped.preset", false },
        { "Bank/Out/Deeper/Escaped.preset", false },
        { "Bank/Dangling/Escaped.preset", false },
        { "Bank/Link.preset", false },
        { "Bank/In/Inside.preset", true },
        { "Bank/New/Inside.preset", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ(PresetCollections::getImportTarget(rig.root, {}, c.path) != juce::File(), c.allowed) << c.path;

    juce::ValueTree collection("PresetCollection");
    collection.appendChild(juce::ValueTree("Preset", { { "FilePath", "Bank/Out/Escaped.preset" } }), nullptr);
    collection.appendChild(juce::ValueTree("Preset", { { "FilePath", "Bank/In/Inside.preset" } }), nullptr);
    const auto counts = PresetCollections::writeCollection(rig.root, {}, collection, true);
    EXPECT_EQ(counts.imported, 1);
    EXPECT_EQ(counts.refused, 1);
    EXPECT_FALSE(outside.getChildFile("Escaped.preset").exists());
    // The file was written through the link, so it turns up in the folder the link points to.
    EXPECT_TRUE(rig.root.getChildFile("Inner/Inside.preset").existsAsFile());
    outside.deleteRecursively();
}

TEST(PresetCollections, TheReaderRefusesBombsAndOtherTrees)
{
    // 80 MiB of zeros inflate past the limit.
    juce::MemoryOutputStream mos;
    {
        // The compressor writes its last bytes when it is destroyed, so the inner scope has to end
        // before the output is read.
        juce::GZIPCompressorOutputStream zip(mos, 9);
        std::vector<char> zeros(1 << 20, 0);

        for (int i = 0; i < 80; ++i)
            zip.write(zeros.data(), zeros.size());
    }

    EXPECT_FALSE(PresetCollections::fromBinary(mos.getData(), mos.getDataSize()).isValid());

    // This stream is intact and decompresses well; it is refused for the type of its root alone.
    const auto other = PresetCollections::toBinary(juce::ValueTree("Other"));
    EXPECT_FALSE(PresetCollections::fromBinary(other.getData(), other.getSize()).isValid());

    juce::ValueTree collection("PresetCollection");
    collection.appendChild(juce::ValueTree("Preset", { { "FilePath", "a.preset" } }), nullptr);
    auto good = PresetCollections::toBinary(collection);
    // The counterpart to the refusals: the same reader accepts an intact collection unchanged, so
    // the cut version below fails because of the cut.
    EXPECT_TRUE(PresetCollections::fromBinary(good.getData(), good.getSize()).isEquivalentTo(collection));

    // Cut short: no tree.
    EXPECT_FALSE(PresetCollections::fromBinary(good.getData(), good.getSize() / 2).isValid());
    EXPECT_FALSE(PresetCollections::fromBinary(nullptr, 0).isValid());
}

TEST(PresetCollections, AnUnreadablePresetAbortsTheWholeExport)
{
    CollectionRig rig;
    const auto broken = rig.root.getChildFile("Bank A/Keys/Broken.preset");
    broken.replaceWithText("<Preset");
    PresetCollections::exportToClipboard(rig.root, {}, nullptr);
    rig.settle();

    ASSERT_EQ(rig.boxes.size(), 2);
    // The error follows the export question directly, and no success box comes after it, although
    // the other presets could be read.
    EXPECT_EQ(rig.boxes[1], "Error: The preset " + broken.getFullPathName() + " could not be found");

    // The listing leaves out hidden files and other letter cases.
    auto listed = PresetCollections::listPresetFiles(rig.root);
    // Soft, Hard, Warm and the broken one. Listing goes by file name and does not parse, so a
    // damaged preset is still listed and fails only when the collection is built.
    EXPECT_EQ(listed.size(), 4);
}

TEST(PresetCollections, TheBinaryFormIsCompress2OverTheTreeStream)
{
    // Collections spanning no, one and many of the chunks the writer compresses as it goes: the
    // bytes must be those compress2 at level 9 writes over the whole stream.
    const auto collectionOf = [](int numPresets)
    {
        juce::ValueTree collection("PresetCollection");
        // The fixed seed makes the tree, and with it the expected bytes, the same on each run.
        juce::Random random(numPresets);

        for (int i = 0; i < numPresets; ++i)
        {
            juce::ValueTree preset("Preset");
            preset.setProperty("Version", "1.0.0", nullptr);
            preset.setProperty("FilePath", "Bank " + juce::String(i / 100) + "/Preset " + juce::String(i) + ".preset", nullptr);
            juce::ValueTree content("Content");

            for (int c = 0; c < 8; ++c)
            {
                juce::ValueTree control("Control");
                control.setProperty("id", "Knob" + juce::String(c), nullptr);
                control.setProperty("value", random.nextDouble(), nullptr);
                content.appendChild(control, nullptr);
            }

            preset.appendChild(content, nullptr);
            collection.appendChild(preset, nullptr);
        }

        return collection;
    };

    for (const int numPresets : { 0, 3, 3000 })
    {
        const auto collection = collectionOf(numPresets);
        const auto raw = ValueTreeConverters::writeBinaryValueTree(collection);
        // Holds the largest possible compressed size going in and the real length after compress2.
        // The vector keeps the larger size, so later comparisons use this variable and not
        // expected.size().
        uLongf size = compressBound((uLong) raw.getSize());
        std::vector<Bytef> expected(size);
        ASSERT_EQ(compress2(expected.data(), &size, (const Bytef*) raw.getData(), (uLong) raw.getSize(), 9), Z_OK);

        // Guards the test itself: 4 * 65536 is 262144 bytes, and a smaller stream would no longer
        // cover the case of many chunks.
        if (numPresets == 3000)
            EXPECT_GT(raw.getSize(), (size_t) 4 * 65536) << "several chunks";

        const auto ours = PresetCollections::toBinary(collection);
        // Stops the test when the lengths differ, because the memcmp below reads that many bytes
        // from both buffers.
        ASSERT_EQ(ours.getSize(), (size_t) size) << numPresets;
        EXPECT_EQ(std::memcmp(ours.getData(), expected.data(), size), 0) << numPresets;
        EXPECT_TRUE(PresetCollections::fromBinary(ours.getData(), ours.getSize()).isEquivalentTo(collection)) << numPresets;
    }
}

TEST(PresetCollections, TheDocumentsAnExportWritesGiveTheBytesOfTheirTree)
{
    CollectionRig rig;
    const auto keys = rig.root.getChildFile("Bank A/Keys");

    for (const auto& category : { juce::File(), keys })
    {
        juce::String error;
        const auto documents = PresetCollections::buildCollectionXml(rig.root, category, error);
        const auto tree = PresetCollections::buildCollection(rig.root, category, error);
        ASSERT_NE(documents, nullptr);
        ASSERT_TRUE(error.isEmpty()) << error;
        EXPECT_EQ(documents->getNumChildElements(), category == keys ? 2 : 3);
        EXPECT_TRUE(juce::ValueTree::fromXml(*documents).isEquivalentTo(tree));
        // The two overloads must agree to the byte, so an export may compress the XML documents
        // directly without building the tree first.
        EXPECT_EQ(PresetCollections::toBinary(*documents), PresetCollections::toBinary(tree));
    }

    // A preset that does not parse gives no documents at all.
    const auto broken = rig.root.getChildFile("Bank B/Pads/Broken.preset");
    broken.replaceWithText("<Preset Version=\"1.0.0\"");
    juce::String error;
    // One unreadable preset voids the whole result: the caller gets null and the reason in the
    // error text, not a shorter collection.
    EXPECT_EQ(PresetCollections::buildCollectionXml(rig.root, {}, error), nullptr);
    EXPECT_EQ(error, "The preset " + broken.getFullPathName() + " could not be found");
}

TEST(PresetCollections, DocumentsAreCompressedAsCompress2OverTheirTreeStream)
{
    // As read from preset files: every value a text, with escapes, letters beyond ASCII and text
    // between elements (which the tree leaves out), over no, one and many compressed chunks.
    const auto documentsOf = [](int numPresets)
    {
        auto collection = std::make_unique<juce::XmlElement>("PresetCollection");
        juce::Random random(numPresets);

        for (int i = 0; i < numPresets; ++i)
        {
            auto preset = std::make_unique<juce::XmlElement>("Preset");
            preset->setAttribute("Version", "1.0.0");
            // The quotes, ampersand and line break would need escaping in an XML file, but the
            // tree stream stores plain text, so they must arrive there as they are.
            preset->setAttribute("Notes", juce::String::fromUTF8("Warm & \"gr\xc3\xbc\xc3\x9f\"\n") + juce::String(i));
            auto* content = preset->createNewChildElement("Content");
            content->setAttribute("Processor", "Interface");

            for (int c = 0; c < 8; ++c)
            {
                auto* control = content->createNewChildElement("Control");
                control->setAttribute("id", "Knob" + juce::String(c));
                control->setAttribute("value", juce::String(random.nextDouble()));
            }

            content->addTextElement("left out");
            // Properties are streamed in the order they were set, so the position of this
            // attribute is part of the bytes that are compared.
            preset->setAttribute("FilePath", "Bank " + juce::String(i / 100) + "/Preset " + juce::String(i) + ".preset");
            // The collection takes ownership of the element, hence the release.
            collection->addChildElement(preset.release());
        }

        return collection;
    };

    for (const int numPresets : { 0, 3, 3000 })
    {
        const auto documents = documentsOf(numPresets);
        // The expected bytes take the long way, through a ValueTree and its own stream writer,
        // while the converter under test gets the documents themselves.
        const auto tree = juce::ValueTree::fromXml(*documents);
        juce::MemoryOutputStream raw;
        tree.writeToStream(raw);
        uLongf size = compressBound((uLong) raw.getDataSize());
        std::vector<Bytef> expected(size);
        ASSERT_EQ(compress2(expected.data(), &size, (const Bytef*) raw.getData(), (uLong) raw.getDataSize(), 9), Z_OK);

        const auto ours = PresetCollections::toBinary(*documents);
        ASSERT_EQ(ours.getSize(), (size_t) size) << numPresets;
        EXPECT_EQ(std::memcmp(ours.getData(), expected.data(), size), 0) << numPresets;
        EXPECT_TRUE(PresetCollections::fromBinary(ours.getData(), ours.getSize()).isEquivalentTo(tree)) << numPresets;
    }
}
