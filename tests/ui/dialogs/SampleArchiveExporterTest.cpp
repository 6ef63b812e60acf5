#include <gtest/gtest.h>

#include "common/SettingsTestController.h"
#include "common/TestHelpers.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/SampleArchiveExporter.h"

using namespace mivo;
using mivo::test::SettingsTestController;

namespace
{
/** The export over sample files the test writes (the pool's collection is not what is checked here). */
struct FileExporter : public SampleArchiveExporter
{
    FileExporter(MainController& mc, juce::Array<juce::File> files) : SampleArchiveExporter(mc), samples(std::move(files)) {}
    juce::Array<juce::File> collectSampleFiles() override { return samples; }
    juce::Array<juce::File> samples;
};

juce::File writeSample(const juce::File& folder, const juce::String& name, int kib)
{
    juce::MemoryBlock data((size_t) kib * 1024);
    juce::Random r(kib);

    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) r.nextInt(256);

    auto f = folder.getChildFile(name);
    f.replaceWithData(data.getData(), data.getSize());
    return f;
}

juce::StringArray entriesOf(const juce::File& zip)
{
    juce::ZipFile z(zip);
    juce::StringArray names;

    for (int i = 0; i < z.getNumEntries(); ++i)
        names.add(z.getEntry(i)->filename);

    return names;
}

struct Boxes
{
    Boxes() : hook([this](const MessageBoxRequest& r) { list.add(r); return juce::var(true); }) {}
    ScopedMessageBoxHook hook;
    juce::Array<MessageBoxRequest> list;
};
} // namespace

TEST(SampleExport, ZipPartsSplitAtThePartSize)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    const auto source = temp.folder.getChildFile("source");
    const auto target = temp.folder.getChildFile("out");
    source.createDirectory();
    target.createDirectory();

    // Without a selection the part size is 1 MiB: 400 + 600 KiB fill one part exactly, 1500 KiB
    // is alone in the next, 100 KiB opens the third.
    Boxes boxes;
    auto* e = new FileExporter(mc, { writeSample(source, "a.ch1", 400), writeSample(source, "b.ch1", 624),
                                     writeSample(source, "big.ch1", 1500), writeSample(source, "c.ch1", 100) });
    juce::Component::SafePointer<juce::Component> safe(e);
    e->getTargetField().setCurrentFile(target, false, juce::dontSendNotification);
    e->getComboBoxComponent("split")->setSelectedId(0, juce::dontSendNotification);
    EXPECT_EQ(e->getPartSize(), 1048576);
    EXPECT_EQ(e->getArchiveFile(), target.getChildFile("orvandel_lumivex_samples_1_0_0.qjx"));

    e->buttonClicked(e->findButton("OK"));
    ASSERT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 20000));

    EXPECT_EQ(entriesOf(target.getChildFile("orvandel_lumivex_samples_1_0_0.qjx")), juce::StringArray({ "a.ch1", "b.ch1" }));
    EXPECT_EQ(entriesOf(target.getChildFile("orvandel_lumivex_samples_1_0_0(2).qjx")), juce::StringArray({ "big.ch1" }));
    EXPECT_EQ(entriesOf(target.getChildFile("orvandel_lumivex_samples_1_0_0(3).qjx")), juce::StringArray({ "c.ch1" }));
    EXPECT_EQ(target.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3) << "no temporary file is left";

    juce::ZipFile z(target.getChildFile("orvandel_lumivex_samples_1_0_0(2).qjx"));
    juce::MemoryBlock unpacked;
    std::unique_ptr<juce::InputStream>(z.createStreamForEntry(0))->readIntoMemoryBlock(unpacked);
    juce::MemoryBlock original;
    source.getChildFile("big.ch1").loadFileAsData(original);
    EXPECT_TRUE(unpacked == original);

    ASSERT_EQ(boxes.list.size(), 1);
    EXPECT_EQ(boxes.list[0].title, "Samples successfully exported");
    EXPECT_EQ(boxes.list[0].text, "All samples were exported without errors");
}

TEST(SampleExport, OwnArchiveFormatReportsThatItIsMissing)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    Boxes boxes;
    auto* e = new FileExporter(mc, { writeSample(temp.folder, "a.ch1", 10) });
    juce::Component::SafePointer<juce::Component> safe(e);
    e->getTargetField().setCurrentFile(temp.folder, false, juce::dontSendNotification);
    e->getComboBoxComponent("format")->setSelectedItemIndex(0, juce::dontSendNotification);
    EXPECT_EQ(e->getArchiveFile().getFileName(), "Orvandel Lumivex_1_0_0_Samples.mr1");

    e->buttonClicked(e->findButton("OK"));
    ASSERT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 10000));
    ASSERT_EQ(boxes.list.size(), 1);
    EXPECT_EQ(boxes.list[0].title, "Export format not available");
    EXPECT_EQ(boxes.list[0].iconType, 3);
    EXPECT_FALSE(temp.folder.getChildFile("Orvandel Lumivex_1_0_0_Samples.mr1").exists());
}

TEST(SampleExport, AnUnwritablePartIsAnErrorWithALog)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    Boxes boxes;
    auto* e = new FileExporter(mc, { writeSample(temp.folder, "a.ch1", 10) });
    juce::Component::SafePointer<juce::Component> safe(e);
    e->getTargetField().setCurrentFile(temp.folder.getChildFile("no/such/folder"), false, juce::dontSendNotification);

    e->buttonClicked(e->findButton("OK"));
    ASSERT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 10000));
    ASSERT_EQ(boxes.list.size(), 1);
    EXPECT_EQ(boxes.list[0].title, "Export Error");
    EXPECT_EQ(boxes.list[0].iconType, 3);

    const auto log = SampleArchiveExporter::getLogFile();
    EXPECT_EQ(log.getFileName(), "MLACLog.txt");
    EXPECT_TRUE(log.loadFileAsString().contains("CRITICAL ERROR: Can't write"));
}

TEST(SampleExport, MetadataNamesTheProductAndTheInfoFile)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    auto* e = new FileExporter(mc, {});
    std::unique_ptr<juce::Component> owner(e);

    EXPECT_EQ(e->getMetadata(), R"({"Name": "Orvandel Lumivex", "Version": "1.0.0", "Company": "Orvandel", "BitDepth": 24})");

    const auto info = temp.folder.getChildFile("info.mxi");
    juce::ValueTree tree("Expansion");
    juce::ValueTree infoChild("ExpansionInfo");
    infoChild.setProperty("Name", "Bonus", nullptr);
    tree.appendChild(infoChild, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    info.replaceWithData(out.getData(), out.getDataSize());

    e->getInfoFileField().setCurrentFile(info, false, juce::dontSendNotification);
    e->getComboBoxComponent("supportFull")->setSelectedItemIndex(1, juce::dontSendNotification);
    EXPECT_EQ(e->getMetadata(), R"({"Name": "Orvandel Lumivex", "Version": "1.0.0", "Company": "Orvandel", "MxiName": "Bonus", "BitDepth": 16})");

    info.replaceWithText("<Expansion><ExpansionInfo Name=\"Xml Bonus\"/></Expansion>");
    EXPECT_TRUE(e->getMetadata().contains(R"("MxiName": "Xml Bonus")"));
}

TEST(SampleExport, AnEmptySampleListWritesNoPart)
{
    SettingsTestController mc;
    test::ScopedTempFolder temp;
    Boxes boxes;
    auto* e = new FileExporter(mc, {});
    juce::Component::SafePointer<juce::Component> safe(e);
    e->getTargetField().setCurrentFile(temp.folder, false, juce::dontSendNotification);
    e->buttonClicked(e->findButton("OK"));
    ASSERT_TRUE(test::pumpUntil([&] { return safe == nullptr; }, 10000));
    EXPECT_EQ(temp.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    ASSERT_EQ(boxes.list.size(), 1);
    EXPECT_EQ(boxes.list[0].title, "Samples successfully exported");
}
