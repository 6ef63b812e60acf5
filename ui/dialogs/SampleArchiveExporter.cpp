/*
 * Exports the samples of the product or of one expansion. The choices are copied from the rows
 * before the job starts; run() then collects the files and hands them either to the archive writer
 * or to the zip splitter. A non-empty criticalError is the failure signal between the steps: it
 * stops run() after collecting, makes the zip splitter remove its parts and selects the error box
 * in threadFinished(). The log gathers messages along the way and reaches the disk only after a
 * failure.
 */
#include "ui/dialogs/SampleArchiveExporter.h"

#include "controller/MainController.h"
#include "controller/files/FrontendHandler.h"
#include "pools/PoolCollection.h"
#include "pools/SharedPoolBase.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "sampler/streaming/MonolithInfo.h"
#include "toolkit/text/CheckedText.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"
#include "ui/dialogs/MessageBoxes.h"

namespace mivo
{
namespace
{
// Indexed by the row of the "split" box, so order and count must match its entries. An entry of
// 500 MB is 500 * 1048576 = 524288000 bytes, and the largest stays below 2^31.
const juce::int64 partSizes[] = { 524288000, 1048576000, 1572864000, 2097152000 };
constexpr juce::int64 partSizeWithoutSelection = 1048576;
} // namespace

SampleArchiveExporter::SampleArchiveExporter(MainController& controller)
    : DialogWindowWithBackgroundThread("Export Samples", &controller), mc(controller)
{
    // The ids given to the boxes are the keys by which the other methods find them. The code tests
    // row indices, not texts: row 0 of "format" is the engine's own archive, and row 0 of
    // "supportFull" means 24 bit. Reordering entries changes what is exported.
    addComboBox("split", { "500 MB", "1000 MB", "1500 MB", "2000 MB" }, "Split archive size");
    getComboBoxComponent("split")->setSelectedItemIndex(1, juce::dontSendNotification);

    addComboBox("format", { "Sample archive (.mr1)", "Split zip archive (.qjx)" }, "Archive format");
    getComboBoxComponent("format")->setSelectedItemIndex(1, juce::dontSendNotification);

    addComboBox("supportFull", { "Yes", "No" }, "Support full dynamics");
    getComboBoxComponent("supportFull")->setSelectedItemIndex(0, juce::dontSendNotification);

    juce::StringArray expansions { "Product samples" };

    // Without an expansion handler the list keeps its single product entry, which
    // getExpansionName() reports as an empty name.
    if (auto* handler = mc.getExpansionHandlerIfCreated())
        for (int i = 0; i < handler->getNumExpansions(); ++i)
            if (auto* e = handler->getExpansion(i))
                expansions.add(e->getName());

    addComboBox("expansions", expansions, "Samples of");
    getComboBoxComponent("expansions")->setSelectedItemIndex(0, juce::dontSendNotification);

    infoField = std::make_unique<juce::FilenameComponent>("Info File", juce::File(), true, false, false, "*.mxi",
                                                          juce::String(), "Choose an expansion info file (optional)");
    infoField->setSize(300, 24);
    // The window gets a plain pointer while the unique_ptr keeps ownership, so the destructor must
    // take the row out before the field is deleted.
    addCustomComponent(infoField.get());

    targetField = std::make_unique<juce::FilenameComponent>("Target folder", juce::File(), true, true, true, juce::String(),
                                                            juce::String(), "Choose the target folder");
    targetField->setSize(300, 24);
    addCustomComponent(targetField.get());

    addBasicComponents(true);
}

SampleArchiveExporter::~SampleArchiveExporter()
{
    // The job reads and writes members of this object, so it has to end before any of them goes
    // away.
    stopThreadAndWait();

    // Removing row 0 moves the others up, so the loop takes index 0 until none is left.
    while (getNumCustomComponents() > 0)
        removeCustomComponent(0);
}

juce::String SampleArchiveExporter::getExpansionName() const
{
    auto* box = getComboBoxComponent("expansions");

    // Row 0 is "Product samples" and -1 means no selection; both give the empty name that stands
    // for the product itself.
    if (box == nullptr || box->getNumItems() == 1 || box->getSelectedItemIndex() <= 0)
        return {};

    return box->getText();
}

FileHandlerBase* SampleArchiveExporter::getExportHandler(const juce::String& name) const
{
    // Expansions are matched by name and the first match wins. An empty or unknown name falls
    // through to the project handler, so the result is not null.
    if (auto* handler = mc.getExpansionHandlerIfCreated(); handler != nullptr && name.isNotEmpty())
        for (int i = 0; i < handler->getNumExpansions(); ++i)
            if (auto* e = handler->getExpansion(i); e != nullptr && e->getName() == name)
                return e;

    return &mc.getProjectHandler();
}

juce::File SampleArchiveExporter::getArchiveFile() const
{
    const auto folder = targetField->getCurrentFile();
    const auto version = juce::String(FrontendHandler::productVersion).replace(".", "_");
    const auto expansion = getExpansionName();

    // For a product "My Synth" at version "1.2.0" the zip is named "my_synth_samples_1_2_0.qjx",
    // while the own archive below becomes "My Synth_1_2_0_Samples.mr1".
    if (getComboBoxComponent("format")->getSelectedItemIndex() != 0)
        return folder.getChildFile(juce::String(FrontendHandler::productName).toLowerCase().replace(" ", "_") + "_samples_"
                                   + version + ".qjx");

    if (expansion.isNotEmpty())
        return folder.getChildFile(expansion + "_Samples.mr1");

    return folder.getChildFile(juce::String(FrontendHandler::productName) + "_" + version + "_Samples.mr1");
}

juce::int64 SampleArchiveExporter::getPartSize() const
{
    const int index = getComboBoxComponent("split")->getSelectedItemIndex();
    // No selection gives index -1, which the range check turns away before the array is read. The
    // 4 has to follow the number of entries in partSizes.
    return juce::isPositiveAndBelow(index, 4) ? partSizes[index] : partSizeWithoutSelection;
}

juce::String SampleArchiveExporter::getMetadata()
{
    // The object is reference-counted: the var built in the last line takes it over and frees it
    // once the text is made.
    auto* o = new juce::DynamicObject();
    o->setProperty("Name", FrontendHandler::productName);
    o->setProperty("Version", FrontendHandler::productVersion);
    o->setProperty("Company", FrontendHandler::companyName);

    if (const auto expansion = getExpansionName(); expansion.isNotEmpty())
        o->setProperty("Expansion", expansion);

    // The property is left out when the info file is missing or unreadable, so a bad info file
    // does not stop the export here.
    if (const auto mxiName = readInfoFileName(infoField->getCurrentFile()); mxiName.isNotEmpty())
    {
        showStatusMessage("Writing MXI name");
        o->setProperty("MxiName", mxiName);
    }

    // Only row 0 gives 24; "No" and a missing selection both give 16.
    o->setProperty("BitDepth", getComboBoxComponent("supportFull")->getSelectedItemIndex() == 0 ? 24 : 16);
    return juce::JSON::toString(juce::var(o), true, 15);
}

juce::String SampleArchiveExporter::readInfoFileName(const juce::File& info)
{
    // The info file comes from anywhere the user picks it: the parsers see it only once its
    // size, text and tree structure passed the checks.
    if (!info.existsAsFile() || info.getSize() <= 0 || info.getSize() > maxInfoFileSize)
        return {};

    juce::MemoryBlock bytes;

    if (!info.loadFileAsData(bytes) || bytes.isEmpty())
        return {};

    // The first byte picks the parser, and the emptiness check above makes reading it valid.
    // Anything other than '<' in front, even a space, goes to the binary reader.
    if (bytes[0] == '<')
    {
        std::unique_ptr<juce::XmlElement> xml;
        const auto text = CheckedText::decodeUTF8Leniently(bytes.getData(), bytes.getSize());

        if (CheckedText::parseXml(text, xml).failed())
            return {};

        const auto* child = xml->getChildByName("ExpansionInfo");
        return child != nullptr ? child->getStringAttribute("Name") : juce::String();
    }

    juce::ValueTree tree;

    if (!ValueTreeConverters::readBinaryValueTreeIfSafe(bytes.getData(), bytes.getSize(), tree))
        return {};

    // A missing child gives an invalid tree, whose property reads as void and turns into an empty
    // string, so no separate check is needed.
    return tree.getChildWithName("ExpansionInfo")["Name"].toString();
}

juce::Array<juce::File> SampleArchiveExporter::collectSampleFiles()
{
    juce::Array<juce::File> result;
    // The combo box may be read only on the message thread. On the worker the name copied before
    // the start is used instead.
    auto* handler = getExportHandler(juce::MessageManager::existsAndIsCurrentThread() ? getExpansionName() : jobExpansionName);
    // The static_cast holds because getExportHandler() returns either the project handler or an
    // Expansion; a third kind of handler would break it.
    auto* pools = handler == &mc.getProjectHandler() ? mc.getProductPoolCollection()
                                                      : static_cast<Expansion*>(handler)->getPoolCollection();
    auto* pool = pools != nullptr ? pools->getSampleMapPool() : nullptr;
    const auto samples = handler->getSubDirectory(FileHandlerBase::Samples);

    if (pool != nullptr)
    {
        for (int i = 0; i < pool->getNumLoadedFiles(); ++i)
        {
            auto entry = pool->getWeakHandle(pool->getReference(i));
            auto* map = entry.getData();

            if (map == nullptr)
                continue;

            try
            {
                MonolithFileReference reference(*map);

                if (! reference.isMonolith)
                    continue;

                // The samples folder of the export joins the search roots before getAllFiles() is
                // asked for the files.
                reference.sampleRoots.add(samples);

                // Sample maps can share a monolith, so each file is added once; a duplicate would
                // be packed twice.
                for (const auto& f : reference.getAllFiles())
                    if (f.existsAsFile())
                        result.addIfNotAlreadyThere(f);
            }
            catch (const juce::Result& r)
            {
                criticalErrorOccurred(r.getErrorMessage());
                return {};
            }
        }
    }

    struct ByPath
    {
        static int compareElements(const juce::File& a, const juce::File& b) { return a.getFullPathName().compare(b.getFullPathName()); }
    } order;

    // The zip splitter fills its parts in this order, so sorting makes the same files split the
    // same way each time.
    result.sort(order);
    numSampleFiles = result.size();
    return result;
}

juce::Array<juce::File> SampleArchiveExporter::collectWavetableFiles() const
{
    const auto name = juce::MessageManager::existsAndIsCurrentThread() ? getExpansionName() : jobExpansionName;
    return getExportHandler(name)->getSubDirectory(FileHandlerBase::Samples).findChildFiles(juce::File::findFiles, false, "*.mwm");
}

bool SampleArchiveExporter::checkConditionsBeforeStartingThread()
{
    // These copies are what the worker uses, so later changes to the rows do not reach a running
    // job.
    jobArchive = getArchiveFile();
    jobPartSize = getPartSize();
    jobFormat = getComboBoxComponent("format")->getSelectedItemIndex();
    jobExpansionName = getExpansionName();
    jobInfoFile = infoField->getCurrentFile();
    // getMetadata() reads combo boxes and the info file field, so it has to run here and not in
    // the job. The zip format does not use the text.
    jobMetadata = jobFormat == 0 ? getMetadata() : juce::String();
    return true;
}

void SampleArchiveExporter::run()
{
    // The results of an earlier run are cleared first; an old critical error would otherwise end
    // this run right after collecting.
    exportLog = {};
    criticalError = {};
    writtenParts.clear();

    showStatusMessage("Collecting samples");
    const auto samples = collectSampleFiles();
    showStatusMessage("Exporting");

    if (criticalError.isNotEmpty())
        return;

    if (jobFormat == 0)
        writeOwnArchive(samples);
    else
        writeZipParts(samples);
}

bool SampleArchiveExporter::writeOwnArchive(const juce::Array<juce::File>& samples)
{
    mlac::MlacArchiver::CompressData data;
    data.targetFile = jobArchive;
    data.infoFile = jobInfoFile;
    data.wavetableFiles = collectWavetableFiles();
    data.metadataJSON = jobMetadata;
    data.sampleFiles = samples;
    data.sharedProgress = &getProgressCounter();
    data.partSize = jobPartSize;

    mlac::MlacArchiver archiver(getCurrentThread());
    // Through the listener the writer's messages and errors arrive in logStatusMessage() and
    // criticalErrorOccurred() below.
    archiver.setListener(this);

    if (! archiver.compressSampleData(data))
    {
        // The writer reports its own errors; a stop request leaves nothing to report.
        if (criticalError.isEmpty() && ! threadShouldExit())
            criticalErrorOccurred("The sample archive could not be written");

        return false;
    }

    // The parts are found by probing the disk: ".mr1", ".mr2" and so on, ending at the first
    // number that does not exist.
    for (int part = 1; jobArchive.withFileExtension(".mr" + juce::String(part)).existsAsFile(); ++part)
        writtenParts.add(jobArchive.withFileExtension(".mr" + juce::String(part)));

    return true;
}

bool SampleArchiveExporter::writePart(juce::ZipFile::Builder& builder, const juce::File& part)
{
    // A part appears only complete: written to a temporary file that then replaces it.
    juce::TemporaryFile temp(part);
    double writeProgress = 0.0;
    bool ok = false;

    // The stream lives only in this block, so the file is closed before it is moved over the
    // target. Failing to open it leaves ok false.
    if (auto out = temp.getFile().createOutputStream())
    {
        ok = builder.writeToStream(*out, &writeProgress);
        // Buffered bytes may reach the disk only with the flush, so a full disk can show up in the
        // status after it and not in the builder's result.
        out->flush();
        ok = ok && out->getStatus().wasOk();
    }

    if (part.isDirectory())
        part.deleteRecursively();

    // When this fails, the temporary file is deleted by the destructor of temp.
    if (! ok || ! temp.overwriteTargetFileWithTemporary())
    {
        criticalErrorOccurred("Can't write " + part.getFileName());
        return false;
    }

    writtenParts.add(part);
    return true;
}

bool SampleArchiveExporter::writeZipParts(const juce::Array<juce::File>& samples)
{
    const auto limit = jobPartSize;
    // The first free name is taken, so an archive from an earlier export is kept and this one gets
    // a number.
    const auto first = jobArchive.getNonexistentSibling(false);
    auto part = first;
    auto builder = std::make_unique<juce::ZipFile::Builder>();
    juce::int64 count = 0, total = 0, done = 0;

    for (const auto& f : samples)
        total += f.getSize();

    for (const auto& f : samples)
    {
        const auto size = f.getSize();

        if (threadShouldExit())
            break;

        // Sizes are summed before a file is added. With a limit of 1048576000 and files of
        // 600000000, 400000000 and 100000000 bytes, the first two make 1000000000 and fit; the
        // third would make 1100000000, so they are written and it opens the next part. A single
        // file above the limit still gets a part of its own, because count is 0 then.
        if (count != 0 && count + size > limit)
        {
            showStatusMessage("Write " + f.getFileName());

            if (! writePart(*builder, part))
                break;

            // Progress moves once per finished part; in the example above it goes to 1000000000 /
            // 1100000000, about 0.91.
            done += count;
            setProgress(total > 0 ? (double) done / (double) total : 1.0);
            builder = std::make_unique<juce::ZipFile::Builder>();
            // The next name is chosen only after the previous part is on disk, since the search
            // for a free name relies on finding that file. A bracketed number tells the parts
            // apart.
            part = first.getNonexistentSibling(true);
            count = 0;
        }

        // Level 0 stores the data uncompressed, which is why input sizes can be compared with the
        // limit; zip headers come on top. The file is only registered here and is read when the
        // part is written.
        builder->addFile(f, 0, f.getFileName());
        count += size;
    }

    // Writes the last, partly filled part. Without samples count is 0 and no file is made; after a
    // failed part the error check keeps the same builder from being written again.
    if (count != 0 && criticalError.isEmpty() && ! threadShouldExit())
        writePart(*builder, part);

    // A stopped or failed export leaves nothing that looks like a complete archive.
    if (threadShouldExit() || criticalError.isNotEmpty())
    {
        for (const auto& p : writtenParts)
            p.deleteFile();

        writtenParts.clear();
        return false;
    }

    setProgress(1.0);
    return true;
}

juce::File SampleArchiveExporter::getLogFile()
{
    const auto desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    const auto folder = desktop.isDirectory() ? desktop : FrontendHandler::getAppDataDirectory();
    return folder.getChildFile("MLACLog.txt");
}

void SampleArchiveExporter::threadFinished()
{
    if (criticalError.isNotEmpty())
    {
        showMessageBox("Export Error", criticalError, 3, &mc);
        // Only a failed export writes the log. Carriage returns are dropped first, leaving plain
        // "\n" line ends in the text.
        FileHandlerBase::replaceTextFile(getLogFile(), exportLog.removeCharacters("\r"));
        return;
    }

    showMessageBox("Samples successfully exported", "All samples were exported without errors", 0, &mc);
}

void SampleArchiveExporter::logStatusMessage(const juce::String& message)
{
    exportLog << message << "\n";
    showStatusMessage(message);
}

void SampleArchiveExporter::criticalErrorOccurred(const juce::String& message)
{
    // The latest message replaces earlier ones, while the log keeps them all. The text doubles as
    // the failure flag, so an empty message would count as no error.
    criticalError = message;
    exportLog << "CRITICAL ERROR: " << message;
}
} // namespace mivo
