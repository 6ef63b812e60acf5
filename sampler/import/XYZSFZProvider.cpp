/*
 * Turns a reference to an SFZ file into sample items: parseReference sets up a loader for that
 * file, has the importer build a sample map tree and hands it to the inherited convertSampleMap.
 * The loader then reads each requested sample whole from disk.
 */
#include "sampler/import/XYZSFZProvider.h"

#include "codec/CheckedFlacAudioFormat.h"
#include "sampler/import/SfzImporter.h"

namespace mivo
{
XYZSFZProvider::XYZSFZProvider (Pools p, XYZPool::Ptr pool) : XYZSampleMapProvider (std::move (p), std::move (pool)) {}

XYZSFZProvider::~XYZSFZProvider()
{
    // Nulls outstanding weak references before the object's members are destroyed.
    masterReference.clear();
}

namespace
{
XYZSFZProvider::SFZEditorCreator& sfzEditorCreator()
{
    static XYZSFZProvider::SFZEditorCreator c;
    return c;
}
} // namespace

void XYZSFZProvider::setEditorCreator (SFZEditorCreator c)
{
    sfzEditorCreator() = std::move (c);
}

juce::Component* XYZSFZProvider::createProviderEditor()
{
    auto& c = sfzEditorCreator();
    return c ? c (*this) : nullptr;
}

bool XYZSFZProvider::parseReference (const juce::String& referenceText, XYZItemList& items)
{
    const auto wildcard = getWildcard();

    if (! referenceText.contains (wildcard))
        return false;

    const auto path = referenceText.fromFirstOccurrenceOf (wildcard, false, false);

    // Outside Windows, JUCE counts a path with a leading tilde as absolute, so that form is
    // refused separately.
    if (! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return false;

    const juce::File sfzFile (path);
    sfzLoader = new SFZFileLoader (sfzFile);

    juce::ValueTree map;

    try
    {
        SfzImporter importer (sfzFile);
        map = importer.importSfzFile();
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        // The buffer turns text exceptions into a failed load; the importer's own type would pass it.
        throw e.getErrorMessage();
    }

    convertSampleMap (map, items);
    return true;
}

XYZSFZProvider::SFZFileLoader::SFZFileLoader (const juce::File& f) : sfzFile (f)
{
    CheckedFlacAudioFormat::registerBasicFormats(formats);
}

// A text with a leading tilde is handled as relative; the "./" put before it keeps getChildFile
// from reading it as an absolute path.
XYZSFZProvider::SampleReference::Ptr XYZSFZProvider::SFZFileLoader::loadReference (const juce::String& referenceText)
{
    // The import writes full paths; a relative text is taken from the SFZ file's folder.
    const auto file = juce::File::isAbsolutePath (referenceText) && ! referenceText.startsWithChar ('~')
                          ? juce::File (referenceText)
                          : sfzFile.getParentDirectory().getChildFile ("./" + referenceText);

    return loadWholeFile (formats, file, referenceText);
}
} // namespace mivo
