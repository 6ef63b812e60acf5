/*
 * Packs an expansion folder into one sample archive, and reads from an archive's metadata which
 * expansion it holds. The writing side validates the info file, sorts the folder's content into
 * named files, monoliths and other sample files, and hands all of it to the archiver in one call.
 * Nothing is kept between calls. The folder list and the name lookup are also used when a package
 * is installed, so changing either one changes which packages can be installed.
 */
#include "pools/expansion/ExpansionPackage.h"

#include "codec/MlacArchiver.h"
#include "controller/files/FileHandlerBase.h"
#include "pools/expansion/Expansion.h"
#include "toolkit/identifiers/EngineIdentifiers.h"

namespace mivo
{
namespace
{
struct ErrorCollector : mlac::MlacArchiver::Listener
{
    void logStatusMessage(const juce::String&) override {}
    void logVerboseMessage(const juce::String&) override {}
    void criticalErrorOccurred(const juce::String& message) override
    {
        // Keeps the first message only, so that later errors of the same run don't replace the one
        // that came first.
        if (error.isEmpty())
            error = message;
    }

    juce::String error;
};
} // namespace

juce::String ExpansionPackage::getExpansionName(const juce::File& package)
{
    return getExpansionName(mlac::MlacArchiver::getMetadataJSON(package));
}

juce::String ExpansionPackage::getExpansionName(const juce::var& metadata)
{
    // Anything but a JSON object, such as the void value of missing metadata, falls through to the
    // empty name.
    if (auto* o = metadata.getDynamicObject())
    {
        // The order matters: "MxiName" counts only when "Expansion" is missing, no string or
        // blank. With "Expansion" = "  " and "MxiName" = "Kit " the result is "Kit".
        for (const auto* key : { "Expansion", "MxiName" })
        {
            const auto& v = o->getProperty(key);

            if (v.isString() && v.toString().trim().isNotEmpty())
                return v.toString().trim();
        }
    }

    return {};
}

juce::StringArray ExpansionPackage::getPackedFolderNames()
{
    juce::StringArray names;

    // The installer accepts entries below these folders only, so a type added here is both packed
    // and let in again.
    for (auto type : { FileHandlerBase::AdditionalSourceCode, FileHandlerBase::Images, FileHandlerBase::AudioFiles,
                       FileHandlerBase::SampleMaps, FileHandlerBase::MidiFiles, FileHandlerBase::UserPresets })
        names.add(FileHandlerBase::getSubDirectoryName(type));

    return names;
}

bool ExpansionPackage::isMonolithFile(const juce::File& f)
{
    const auto ext = f.getFileExtension();
    // ".ch1" and ".CH2" pass; ".ch0" fails on the digit and ".ch10" on the length of 5.
    return ext.length() == 4 && ext.startsWithIgnoreCase(".ch") && juce::CharacterFunctions::isDigit(ext[3]) && ext[3] != '0';
}

juce::Result ExpansionPackage::write(const juce::File& root, const juce::File& archive, const juce::var& metadata,
                                     juce::int64 partSize)
{
    const auto content = Expansion::readInfoFileWithResult(root);
    const auto name = content.tree[ExpansionIds::Name].toString();

    if (! Expansion::getInfoFile(root).existsAsFile() || content.result.failed() || name.trim().isEmpty())
        return juce::Result::fail(root.getFullPathName() + " is no expansion with a name");

    mlac::MlacArchiver::CompressData data;
    data.targetFile = archive;
    data.partSize = partSize;

    // The info file travels inside an "Expansion" element, as the sample export reads it.
    juce::TemporaryFile info(archive.getSiblingFile("info.mxi"));
    {
        juce::XmlElement wrapper("Expansion");

        if (auto xml = content.tree.createXml())
            wrapper.addChildElement(xml.release());

        if (! wrapper.writeTo(info.getFile()))
            return juce::Result::fail("Can't write " + info.getFile().getFullPathName());
    }

    // The temporary file is deleted when it leaves scope at the end of this function, so it still
    // exists while the archiver reads it.
    data.infoFile = info.getFile();

    for (const auto& folderName : getPackedFolderNames())
    {
        const auto folder = root.getChildFile(folderName);

        if (! folder.isDirectory())
            continue;

        // Paths use forward slashes on each platform, because the installer takes the part up to
        // the first "/" as the folder: "SampleMaps\Drums\Kit.xml" is stored as
        // "SampleMaps/Drums/Kit.xml". Link files stay out, since they name a folder on this
        // machine.
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, true))
            if (f.getFileName() != FileHandlerBase::linkFileName)
                data.namedFiles.add({ f, f.getRelativePathFrom(root).replaceCharacter('\\', '/') });
    }

    const auto samples = FileHandlerBase::resolveLinkFile(root.getChildFile(FileHandlerBase::getSubDirectoryName(FileHandlerBase::Samples)));

    if (samples.isDirectory())
    {
        auto files = samples.findChildFiles(juce::File::findFiles, false);
        // A directory listing has no guaranteed order; sorting gives the archiver the same order
        // for the same files.
        files.sort();

        for (const auto& f : files)
        {
            if (f.getFileName() == FileHandlerBase::linkFileName)
                continue;

            if (isMonolithFile(f))
                data.sampleFiles.add(f);
            else
                data.wavetableFiles.add(f);
        }
    }

    // A clone, so the caller's metadata object doesn't get the two names set below.
    auto meta = metadata.getDynamicObject() != nullptr ? metadata.getDynamicObject()->clone() : juce::DynamicObject::Ptr(new juce::DynamicObject());
    meta->setProperty("Expansion", name);
    meta->setProperty("MxiName", name);
    data.metadataJSON = juce::JSON::toString(juce::var(meta.get()), true, 15);

    ErrorCollector errors;
    mlac::MlacArchiver writer;
    writer.setListener(&errors);

    if (! writer.compressSampleData(data))
        return juce::Result::fail(errors.error.isNotEmpty() ? errors.error : "The package could not be written");

    return juce::Result::ok();
}
} // namespace mivo
